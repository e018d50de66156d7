#!/usr/bin/env python3
"""Runs the sysinfo tool: every line is name=value, and the operating
system, the user and the physical memory are there.

usage: sysinfo_check.py SYSINFO
"""
import os
import pwd
import subprocess
import sys


def main():
    p = subprocess.run([sys.argv[1]], stdout=subprocess.PIPE, timeout=300)
    values = {}
    failures = []
    for line in p.stdout.decode("latin-1").splitlines():
        name, sep, value = line.partition("=")
        if not sep:
            failures.append("not name=value: %r" % line)
        values[name] = value
    if p.returncode != 0:
        failures.append("exit %d" % p.returncode)
    if "Linux" not in values.get("operatingSystem", ""):
        failures.append("operatingSystem: %r" % values.get("operatingSystem"))
    if values.get("userName") != pwd.getpwuid(os.geteuid()).pw_name:
        failures.append("userName: %r" % values.get("userName"))
    if int(values.get("totalPhysical", "0")) <= 0:
        failures.append("totalPhysical: %r" % values.get("totalPhysical"))
    if values.get("programDirectory") != os.path.dirname(os.path.realpath(sys.argv[1])) + "/":
        failures.append("programDirectory: %r" % values.get("programDirectory"))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
