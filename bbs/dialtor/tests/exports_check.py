#!/usr/bin/env python3
"""libdialtor.so exports its seventeen entry points and the setter of its box
prompter, and nothing else of ours:
every other defined dynamic symbol is one the linker adds to every library."""
import subprocess
import sys

ENTRY_POINTS = {
    "QnxFindAndInstall", "QnxCallAndConnect", "QnxCallAndConnectForValidation",
    "QnxDisconnectAndHangUp", "QnxGetUserList", "QnxSubmitEligibility", "GetUpgrade",
    "GetUbUpgrade", "GetZavHuxStatus", "UploadNSFFiles", "UploadNSFFilesChoice",
    "UploadZipStatsFile", "Upload837Files", "UploadNSXFiles", "UploadZbkStatsFile",
    "GetReports", "Get837Reports", "DialtorSetApplicationPrompter",
}
LINKER = {"_init", "_fini", "_edata", "_end", "__bss_start"}

out = subprocess.run(["nm", "-D", "--defined-only", sys.argv[1]], check=True,
                     capture_output=True, text=True).stdout
names = {line.split()[-1].split("@")[0] for line in out.splitlines() if line.strip()}
missing = ENTRY_POINTS - names
extra = names - ENTRY_POINTS - LINKER
for name in sorted(missing):
    print(f"missing entry point: {name}")
for name in sorted(extra):
    print(f"exported, not an entry point: {name}")
sys.exit(1 if missing or extra else 0)
