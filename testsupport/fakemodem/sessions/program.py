"""A far end that is a program, such as rz or sz, on a pseudo-terminal of its
own: the script's "program" (an argument list) runs in "program_dir" once the
modem is on line, and the data passes between it and the line. With
"drop_after_bytes" in the script, the carrier drops once that many bytes of
data came from the line (the program is ended first)."""

import os
import subprocess
import tty


class Session:
    def __init__(self, modem, script):
        self.modem = modem
        self.script = script
        self.received = 0
        self.master = None
        self.child = None

    def start(self):
        master, slave = os.openpty()
        tty.setraw(slave)
        self.child = subprocess.Popen(self.script["program"], cwd=self.script.get("program_dir"),
                                      stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                                      start_new_session=True)
        os.close(slave)
        self.master = master

    def fds(self):
        return [self.master] if self.master is not None else []

    def readable(self, fd):
        try:
            data = os.read(fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.close()
            return
        self.modem.write(data)

    def data(self, chunk):
        if self.master is None:
            return
        os.write(self.master, chunk)
        self.received += len(chunk)
        limit = self.script.get("drop_after_bytes")
        if limit and self.received >= limit:
            self.close()
            self.modem.drop_carrier()

    def close(self):
        if self.child is not None:
            self.child.kill()
            self.child.wait()
            self.child = None
        if self.master is not None:
            os.close(self.master)
            self.master = None
