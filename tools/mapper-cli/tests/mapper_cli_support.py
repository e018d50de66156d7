"""What the whole-mapping checks of mapper-cli share: the failures collected
by name, a run of the tool with its standard output and exit status, the
mapping files assembled with qfbuild over the mapper's test definition, and
files read and written whole."""
import os
import subprocess
import sys


class Checks:
    """One script's checks of one mapper-cli: failures are collected, and
    finish() prints them and fails the script."""

    def __init__(self, cli):
        self.cli = cli
        self.failures = []

    def check(self, name, actual, expected):
        if actual != expected:
            self.failures.append('%s:\n  expected %r\n  actual   %r' % (name, expected, actual))

    def run(self, args, stdin=b''):
        """(standard output as text, exit status) of mapper-cli ARGS."""
        r = subprocess.run([self.cli] + args, input=stdin, capture_output=True, timeout=120)
        return r.stdout.decode('utf-8', 'replace'), r.returncode

    def finish(self):
        if self.failures:
            print('\n'.join(self.failures))
            sys.exit(1)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def write(directory, name, data):
    """Writes the bytes to DIRECTORY/NAME (making its folders); returns the path."""
    path = os.path.join(directory, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
    return path


def build_maps(qfbuild, write_defs, directory, programs):
    """Writes the test definitions into DIRECTORY and assembles each (key,
    program text) there; returns the mapping file of each key."""
    subprocess.run([write_defs, directory], check=True, capture_output=True)
    maps = {}
    for key, text in programs:
        src = os.path.join(directory, key + '.src')
        with open(src, 'w') as f:
            f.write(text)
        maps[key] = os.path.join(directory, key + '.qf')
        subprocess.run([qfbuild, src, '-o', maps[key]], check=True)
    return maps
