#!/usr/bin/env python3
"""Runs the corvix program headless over practices written by the practice
writer and checks what start-up and the batch flow leave behind.

- "BATCHRUN NOSEND EXIT" in a practice exits 0, starts options.err and
  corvix.out afresh, runs the claims with the practice's titles (a name that
  begins with one is logged), and creates the application profile with mode
  0600; a second such run leaves the user's viewer fonts in the profile as
  they were;
- while another process holds the single-instance lock, corvix says so on
  standard error and exits non-zero; two runs one after the other both work;
- "BATCHRUN EXIT" sends after Process: the transfer runs on the
  communication worker with the bulletin-board library beside the program,
  and without a logon in Corvlink.ini it says so and moves no claim file;
- "TEST BATCHRUN NOSEND EXIT" runs Process: corvix.out holds the run's header,
  its lines and footer and the end line as the golden has them, the
  practice's path masked;
- a batch run that its checks refuse (a folder without corvix1.ini, a
  practice without its payer list) exits 3 and says why in a last line on
  standard error;
- without any display a batch run with EXIT runs headless and exits 0, while
  a run that needs the window says so in one line and exits 2.

usage: corvix_check.py CORVIX SCRAMBLE WRITER GOLDEN
"""
import fcntl
import json
import os
import stat
import subprocess
import sys
import tempfile

ALREADY = ("An instance of Pellora Claims Claim Processor is already running! "
           "Can't run more than one at a time.")

HEAD = {
    "PRACTICE_NAME": "GENERAL HOSPITAL", "PRACTICE_ADDRESS": "100 MAIN ST",
    "PRACTICE_CITY": "ALBUQUERQUE", "PRACTICE_STATE": "NM", "PRACTICE_ZIP": "87101",
    "FEDERAL_TAX_ID": "85-0123456", "COVERS_PERIOD_FROM": "06/01/04",
    "COVERS_PERIOD_TO": "06/03/04", "TYPE_OF_BILL": "131", "PRIN_DIAG_CODE": "25000",
    "PAYER_1": "MEDICARE", "PROVIDER_NO_1": "32-0001", "CERT_SSN_HIC_ID_NO_1": "123456789A",
}


def claim(account, name):
    return [{"PATIENT_CONTROL_NUMBER": account, "PATIENT_NAME": name,
             "REVENUE_CODE_1": "0300", "TOTAL_CHARGES_1": "10.00",
             "REVENUE_CODE_2": "0001", "TOTAL_CHARGES_2": "10.00"}]


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


class Check:
    def __init__(self, corvix, scramble, writer, root):
        self.corvix, self.scramble, self.writer, self.root = corvix, scramble, writer, root
        self.failures = []
        self.env = dict(os.environ)
        self.env["QT_QPA_PLATFORM"] = "offscreen"
        self.env["XDG_CONFIG_HOME"] = os.path.join(root, "config")
        self.env["XDG_RUNTIME_DIR"] = os.path.join(root, "run")
        os.mkdir(self.env["XDG_RUNTIME_DIR"], 0o700)
        self.lock_path = os.path.join(self.env["XDG_RUNTIME_DIR"], "corvix.lock")
        self.profile = os.path.join(self.env["XDG_CONFIG_HOME"], "corvix", "corvix.ini")

    def check(self, case, cond, text):
        if not cond:
            self.failures.append("%s: %s" % (case, text))

    def practice(self, name, description):
        practice = os.path.join(self.root, name)
        path = practice + ".json"
        with open(path, "w") as f:
            json.dump(description, f)
        subprocess.run([sys.executable, self.writer, self.scramble, path, practice], check=True)
        return practice

    def run(self, practice, *args, env=None):
        p = subprocess.run([self.corvix] + list(args), cwd=practice,
                           env=self.env if env is None else env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        return p.returncode, p.stderr.decode("latin-1")

    def batch_case(self):
        case = "batch"
        practice = self.practice(case, {"files": {
            "claims.a": {"defaults": HEAD, "claims": [claim("ACCTA", "MR SMITH, JOHN")]}}})
        for name in ("options.err", "corvix.out"):
            with open(os.path.join(practice, name), "w") as f:
                f.write("left over from the last start\n")
        status, err = self.run(practice, "BATCHRUN", "NOSEND", "EXIT")
        self.check(case, status == 0, "exit %d, stderr:\n%s" % (status, err))
        options_err = read(os.path.join(practice, "options.err"))
        log = read(os.path.join(practice, "corvix.out"))
        self.check(case, "left over" not in options_err, "options.err not started afresh")
        self.check(case, options_err == "", "start-up found problems:\n%s" % options_err)
        self.check(case, "left over" not in log, "corvix.out not started afresh")
        self.check(case, "Found what might be a title at the beginning of a name: 'MR SMITH"
                   in log, "the run did not get the practice's titles; log:\n%s" % log)
        self.check(case, os.path.isfile(self.profile), "no profile at %s" % self.profile)
        if os.path.isfile(self.profile):
            mode = stat.S_IMODE(os.stat(self.profile).st_mode)
            self.check(case, mode == 0o600, "profile mode %o" % mode)
            fonts = ("[Font]\r\nHeight=-16\r\nWeight=700\r\nItalic=0\r\nUnderline=0\r\n"
                     "PitchAndFamily=49\r\nFaceName=Lucida Console\r\n")
            with open(self.profile, "w", newline="") as f:
                f.write(fonts)
            status, err = self.run(practice, "BATCHRUN", "NOSEND", "EXIT")
            self.check(case, status == 0, "second run: exit %d, stderr:\n%s" % (status, err))
            self.check(case, read(self.profile) == fonts,
                       "the batch run changed the user's fonts:\n%s" % read(self.profile))

    def send_case(self):
        case = "send"
        practice = self.practice(case, {"files": {
            "claims.a": {"defaults": HEAD, "claims": [claim("ACCTA", "DOE, JANE")]}}})
        with open(os.path.join(practice, "Corvlink.ini"), "w") as f:
            f.write("UserID=\r\nPassword=\r\nOutsideTown=0\r\n")
        status, err = self.run(practice, "BATCHRUN", "EXIT")
        self.check(case, status == 0, "exit %d, stderr:\n%s" % (status, err))
        self.check(case, "Before you can try to connect and send claims, you need to enter a "
                   "user-ID and password in the communication section of the Setup dialog box "
                   "(called from the Process menu)." in err, "stderr was:\n%s" % err)
        self.check(case, "could not be loaded" not in err, "stderr was:\n%s" % err)
        self.check(case, os.path.isfile(os.path.join(practice, "claims", "claims.a")),
                   "the claim file was moved")

    def test_batch_case(self, golden):
        case = "TEST batch"
        practice = self.practice("test_batch", {"files": {"claims.a": {"defaults": HEAD, "claims": [
            claim("ACCT1", "DOE, JANE"), claim("", "ROE, RICHARD")]}}})
        status, err = self.run(practice, "TEST", "BATCHRUN", "NOSEND", "EXIT")
        self.check(case, status == 0, "exit %d, stderr:\n%s" % (status, err))
        log = read(os.path.join(practice, "corvix.out")).replace("\r\n", "\n")
        start = log.find("============================================================\n")
        self.check(case, start > 0, "no run header in corvix.out:\n%s" % log)
        run = log[start:].replace(practice, "<DIR>")
        expected = read(golden)
        # The golden begins right after the blank that opens the run.
        self.check(case, run == expected, "corvix.out from the run header:\n%s" % run)

    def refused_case(self):
        case = "refused"
        # The wrong folder: no practice at all.
        empty = os.path.join(self.root, "empty")
        os.mkdir(empty)
        status, err = self.run(empty, "BATCHRUN", "NOSEND", "EXIT")
        self.check(case, status == 3, "empty folder: exit %d, stderr:\n%s" % (status, err))
        last = err.splitlines()[-1] if err.splitlines() else ""
        self.check(case, last.startswith("corvix: Process was refused: the setup is not "
                                          "complete"), "empty folder: last line %r" % last)
        # A practice whose pre-run checks fail.
        practice = self.practice("nopayers", {"files": {
            "claims.a": {"defaults": HEAD, "claims": [claim("ACCTA", "DOE, JANE")]}}})
        os.remove(os.path.join(practice, "payor.dat"))
        status, err = self.run(practice, "BATCHRUN", "NOSEND", "EXIT")
        self.check(case, status == 3, "no payor.dat: exit %d, stderr:\n%s" % (status, err))
        self.check(case, "corvix: Process was refused: the checks before the run found" in err,
                   "no payor.dat: stderr was:\n%s" % err)
        self.check(case, os.path.isfile(os.path.join(practice, "claims", "claims.a")),
                   "no payor.dat: the claim file was moved")

    def display_case(self):
        case = "no display"
        env = dict(self.env)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        practice = self.practice("nodisplay", {"files": {
            "claims.a": {"defaults": HEAD, "claims": [claim("ACCTA", "DOE, JANE")]}}})
        status, err = self.run(practice, "BATCHRUN", "NOSEND", "EXIT", env=env)
        self.check(case, status == 0, "batch run: exit %d, stderr:\n%s" % (status, err))
        log_path = os.path.join(practice, "corvix.out")
        self.check(case, os.path.isfile(log_path) and "UB92: Now begin PROCESS." in read(log_path),
                   "batch run: no run in corvix.out")
        for args in ((), ("BATCHRUN", "NOSEND"), ("-nochk",)):
            status, err = self.run(practice, *args, env=env)
            self.check(case, status == 2, "%s: exit %d, stderr:\n%s" % (args, status, err))
            lines = err.splitlines()
            self.check(case, len(lines) == 1 and lines[0].startswith("corvix: needs a display"),
                       "%s: stderr was:\n%s" % (args, err))

    def lock_case(self):
        case = "single instance"
        practice = self.practice("lock", {})
        fd = os.open(self.lock_path, os.O_RDWR | os.O_CREAT, 0o600)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            status, err = self.run(practice, "BATCHRUN", "NOSEND", "EXIT")
        finally:
            os.close(fd)
        self.check(case, status != 0, "a second instance exited 0")
        self.check(case, ALREADY in err.splitlines(), "stderr was:\n%s" % err)
        for turn in (1, 2):
            status, err = self.run(practice, "BATCHRUN", "NOSEND", "EXIT")
            self.check(case, status == 0, "run %d exit %d, stderr:\n%s" % (turn, status, err))


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="corvix-check-") as root:
        c = Check(argv[1], argv[2], argv[3], root)
        c.batch_case()
        c.send_case()
        c.test_batch_case(argv[4])
        c.lock_case()
        c.refused_case()
        c.display_case()
        for failure in c.failures:
            print("FAIL " + failure)
        if c.failures:
            return 1
    print("corvix checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
