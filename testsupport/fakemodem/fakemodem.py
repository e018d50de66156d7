#!/usr/bin/env python3
"""A Hayes-style modem that answers from a script, for tests.

It runs on the master side of a pseudo-terminal that the test made and
passes in by descriptor (--fd); the program under test opens the slave side
as if it were a serial modem. The script (--script, JSON) says what the
modem answers:

    {
      "rules": [
        {"match": "ATD", "replies": [["BUSY"], ["BUSY"], ["CONNECT 33600"]]},
        {"match": "ATZ", "replies": [["OK"]]}
      ],
      "default": ["OK"]
    }

A command (the text up to a carriage return, upper-cased) takes the first
rule whose "match" it starts with; each use of a rule takes its next reply
and the last reply repeats once they are used up. A reply is a list of
result lines; an empty list is silence. Commands no rule matches get
"default". A reply line beginning with CONNECT puts the modem on line: what
arrives then is data for the online session (OnlineSession below, which a
richer far end can replace), except the hang-up command ATH, which puts the
modem back in command mode (a pseudo-terminal cannot show the DTR drop that
comes before it). A far end with a dialogue of its own is a Python file
given with --session that defines a class Session(modem, script) with the
methods start() and data(chunk); it answers through modem.write(bytes). A
session that reads descriptors of its own also has fds() (the list to watch)
and readable(fd); one that keeps time has tick(), called every 50 ms or
sooner; one that runs programs has stop(), called when the call ends. A
session may drop the carrier (modem.drop_carrier()): a pseudo-terminal has
no carrier line, so the line then goes dead the only way it can show, by the
fake modem closing its side; it stays closed.

Events go to standard output, one a line, for the test to follow:
READY, RX <command>, TX <line>, ONLINE, OFFLINE, CARRIER LOST. The program
ends when its standard input is closed.
"""

import argparse
import importlib.util
import json
import os
import select
import sys
import time


def emit(event):
    sys.stdout.write(event + "\n")
    sys.stdout.flush()


class OnlineSession:
    """What the far end does with data once connected. This one ignores it."""

    def __init__(self, modem, script):
        self.modem = modem
        self.script = script

    def start(self):
        pass

    def data(self, chunk):
        pass


class FakeModem:
    def __init__(self, fd, script, session_class=OnlineSession):
        self.fd = fd
        self.script = script
        self.rules = [dict(r, used=0) for r in script.get("rules", [])]
        self.default = script.get("default", ["OK"])
        self.online = False
        self.pending = b""
        self.session_class = session_class
        self.session = None

    def write_line(self, line):
        emit("TX " + line)
        self.write(("\r\n" + line + "\r\n").encode("latin-1"))

    def write(self, data):
        while data and self.fd is not None:
            try:
                n = os.write(self.fd, data)
            except BlockingIOError:
                select.select([], [self.fd], [], 1.0)
                continue
            data = data[n:]

    def reply_for(self, command):
        for rule in self.rules:
            if command.startswith(rule["match"].upper()):
                replies = rule.get("replies", [])
                if not replies:
                    return []
                reply = replies[min(rule["used"], len(replies) - 1)]
                rule["used"] += 1
                return reply
        return self.default

    def command(self, command):
        emit("RX " + command)
        for line in self.reply_for(command.upper()):
            self.write_line(line)
            if line.startswith("CONNECT"):
                self.go_online()

    def go_online(self):
        # What came after the command that connected (already in `pending`)
        # is the first thing on line: the hang-up the program sends at once,
        # say, is not lost.
        self.online = True
        emit("ONLINE")
        self.session = self.session_class(self, self.script)
        self.session.start()

    def end_session(self):
        if self.session is not None and hasattr(self.session, "stop"):
            self.session.stop()
        self.session = None

    def go_offline(self):
        self.online = False
        self.end_session()
        emit("OFFLINE")

    def drop_carrier(self):
        if self.fd is None:
            return
        os.close(self.fd)
        self.fd = None
        self.online = False
        self.end_session()
        self.pending = b""
        emit("CARRIER LOST")

    def feed(self, data):
        self.pending += data
        while self.pending and self.fd is not None:
            cut = self.pending.find(b"\r")
            if cut < 0:
                # An unfinished line: on line it is data unless it may still
                # become the hang-up command.
                if self.online and not self.may_be_hangup(self.pending):
                    self.session.data(self.pending)
                    self.pending = b""
                return
            chunk = self.pending[:cut + 1]
            self.pending = self.pending[cut + 1:]
            text = chunk.decode("latin-1").strip("\r\n ")
            if self.online:
                if self.is_hangup(text):
                    self.go_offline()
                    self.command(text)
                else:
                    self.session.data(chunk)
            elif text:
                self.command(text)

    @staticmethod
    def is_hangup(text):
        # What a transfer sent just before (a cancel's CAN and backspace
        # bytes) may be on the same line: a pseudo-terminal cannot show the
        # DTR drop that would have cut it off.
        return text.lstrip("*\x18\x08\x11\x13\r\n ").upper().startswith("ATH")

    @staticmethod
    def may_be_hangup(partial):
        text = partial.lstrip(b"\n").upper()
        return text.startswith(b"ATH") or (len(text) < 3 and b"ATH".startswith(text))

    def run(self, control):
        os.set_blocking(self.fd, False)
        emit("READY")
        while True:
            watched = [control] + ([self.fd] if self.fd is not None else [])
            session = self.session
            if session is not None and hasattr(session, "fds"):
                watched += session.fds()
            ticking = session is not None and hasattr(session, "tick")
            readable, _, _ = select.select(watched, [], [], 0.05 if ticking else 1.0)
            if ticking and self.session is session:
                session.tick()
            if control in readable:
                if not os.read(control, 4096):
                    self.end_session()
                    return
            if session is not None and hasattr(session, "readable"):
                for fd in readable:
                    if fd != control and fd != self.fd and self.session is session:
                        session.readable(fd)
            if self.fd is not None and self.fd in readable:
                try:
                    data = os.read(self.fd, 4096)
                except BlockingIOError:
                    continue
                except OSError:
                    # Nobody has the slave side open just now.
                    time.sleep(0.01)
                    continue
                if data:
                    self.feed(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fd", type=int, required=True, help="master side of the pseudo-terminal")
    parser.add_argument("--script", required=True, help="the script, as JSON text")
    parser.add_argument("--session", help="Python file whose class Session is the far end on line")
    args = parser.parse_args()
    session_class = OnlineSession
    if args.session:
        found = importlib.util.spec_from_file_location("fakemodem_session", args.session)
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        session_class = module.Session
    FakeModem(args.fd, json.loads(args.script), session_class).run(sys.stdin.fileno())


if __name__ == "__main__":
    main()
