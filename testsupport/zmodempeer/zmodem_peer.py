#!/usr/bin/env python3
"""A scripted Zmodem peer that misbehaves on purpose, for tests of a Zmodem
engine's limits. It speaks on standard input and output (one side of a
pseudo-terminal, or a pair of pipes) and writes its frames itself, from the
protocol's rules, independently of the engine under test.

  zmodem_peer.py receiver [--window N] [--keep NAME] [--eof-inits N]
                         [--miss-first-offer] --answer ACT
  zmodem_peer.py sender [--name NAME] [--size N] --then ACT [--repeat N]

receiver: announces a receive buffer of N bytes (0: none, the sender may
stream), asks for every offered file from its start and reads the data. The
end of each window (a subpacket ending in ZCRCW) is answered with ACT:
  nak      ZNAK; said again every 50 ms for as long as nothing more comes
  zcan     a ZCAN header          zabort   a ZABORT header
  cancel   the cancel sequence (eight CANs)
  silent   nothing; it goes on reading
  skip     ZSKIP: it will not keep the file; it then waits for the next
           offer or the end of the session
  stall    (at once after asking for the file) nothing, and it stops reading
           altogether while keeping the line open
  skip-eof (with no window) takes the whole file, then answers its ZEOF with
           ZSKIP
An offer of a file named NAME (--keep) is answered with ZSKIP, each offer on
its own, as a receiver that keeps the file it holds does. A file's ZEOF is
answered with N inits (--eof-inits, 1 by default), as a receiver does that
heard the end twice. With --miss-first-offer the first offer is answered with
an init, as if it had not been heard.
sender: offers one file of N bytes (a pattern with every byte value) under
NAME and sends its first half from where the receiver asks, ending the frame;
then ACT:
  wrong-eof  ZEOF at a position past the end, --repeat times (1000)
  zcan       a ZCAN header        zabort   a ZABORT header

After its act the peer reads until the other side cancels (five CANs) or
hangs up, at most LIMIT seconds, and ends with status 0 (1 when the other side
did something the script cannot follow). Standard error gets one line per
event: "ZNAK <n>" for each ZNAK said, "ZSKIP", "KEPT <name>" (an offer of the
kept file refused), "MISSED" (the first offer answered with an init), "EOF
<name>" (a file's end reached the receiver), "ZFIN" (the session's close
reached the receiver), "CANCELLED", "GONE", "TIMEOUT".
"""

import argparse
import binascii
import os
import select
import signal
import sys
import time
import zlib

ZPAD, ZDLE, ZBIN, ZHEX, ZBIN32 = 0x2A, 0x18, 0x41, 0x42, 0x43
(ZRQINIT, ZRINIT, ZSINIT, ZACK, ZFILE, ZSKIP, ZNAK, ZABORT, ZFIN, ZRPOS, ZDATA, ZEOF,
 ZFERR, ZCRC, ZCHALLENGE, ZCOMPL, ZCAN) = range(17)
ZCRCE, ZCRCG, ZCRCQ, ZCRCW = 0x68, 0x69, 0x6A, 0x6B
CANFDX, CANOVIO, CANFC32 = 0x01, 0x02, 0x20
XON = 0x11
ESCAPED = {0x10, 0x11, 0x13, 0x18, 0x90, 0x91, 0x93}
LIMIT = 300.0  # seconds; the C++ side waits as long (testsupport::common::kPeerWaitMs)


class Cancelled(Exception):
    pass


class Gone(Exception):
    pass


class TimedOut(Exception):
    pass


def event(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


class Line:
    def __init__(self):
        self.buf = b""
        self.pos = 0
        self.cans = 0
        self.deadline = time.monotonic() + LIMIT

    def byte(self, idle=None, idle_s=0.05):
        """The next byte; `idle()` is called each `idle_s` seconds without one."""
        while self.pos >= len(self.buf):
            left = self.deadline - time.monotonic()
            if left <= 0:
                raise TimedOut()
            wait = min(left, idle_s) if idle else left
            ready, _, _ = select.select([0], [], [], wait)
            if not ready:
                if idle:
                    idle()
                continue
            try:
                data = os.read(0, 65536)
            except OSError:
                raise Gone()  # a hung-up terminal
            if not data:
                raise Gone()
            self.buf, self.pos = data, 0
        c = self.buf[self.pos]
        self.pos += 1
        self.cans = self.cans + 1 if c == ZDLE else 0
        if self.cans >= 5:
            raise Cancelled()
        return c

    def zdl(self):
        """One unescaped byte, or ("end", kind) at a subpacket end."""
        while True:
            c = self.byte()
            if c != ZDLE:
                if c & 0x7F in (0x11, 0x13):
                    continue  # flow control
                return c
            c = self.byte()
            while c & 0x7F in (0x11, 0x13):
                c = self.byte()
            if c in (ZCRCE, ZCRCG, ZCRCQ, ZCRCW):
                return ("end", c)
            if c == 0x6C:
                return 0x7F
            if c == 0x6D:
                return 0xFF
            return c ^ 0x40

    def header(self, idle=None):
        """(type, four data bytes) of the next header."""
        state = 0
        while True:
            c = self.byte(idle)
            if state == 2:
                if c == ZHEX:
                    digits = bytes(self.byte() for _ in range(14))
                    raw = binascii.unhexlify(digits)
                    return raw[0], raw[1:5]
                if c in (ZBIN, ZBIN32):
                    raw = bytes(self.zdl() for _ in range(9 if c == ZBIN32 else 7))
                    return raw[0], raw[1:5]
                state = 0
            elif c == ZPAD:
                state = 1
            elif c == ZDLE and state == 1:
                state = 2
            else:
                state = 0

    def data(self, crc32):
        """(bytes, end kind) of the next data subpacket."""
        out = bytearray()
        while True:
            c = self.zdl()
            if isinstance(c, tuple):
                for _ in range(4 if crc32 else 2):
                    self.zdl()
                return bytes(out), c[1]
            out.append(c)


def put(data):
    while data:
        try:
            n = os.write(1, data)
        except OSError:
            raise Gone()  # a hung-up terminal, a closed pipe
        data = data[n:]


def position(pos):
    return bytes([pos & 0xFF, (pos >> 8) & 0xFF, (pos >> 16) & 0xFF, (pos >> 24) & 0xFF])


def escape(data):
    out = bytearray()
    for c in data:
        if c in ESCAPED:
            out += bytes([ZDLE, c ^ 0x40])
        else:
            out.append(c)
    return bytes(out)


def hex_header(kind, four=b"\0\0\0\0"):
    raw = bytes([kind]) + four
    crc = binascii.crc_hqx(raw, 0)
    text = binascii.hexlify(raw + bytes([crc >> 8, crc & 0xFF]))
    tail = b"\r\x8a" + (b"" if kind in (ZACK, ZFIN) else bytes([XON]))
    return b"**\x18B" + text + tail


def binary_header(kind, four, crc32):
    raw = bytes([kind]) + four
    if crc32:
        check = zlib.crc32(raw).to_bytes(4, "little")
        return b"*\x18C" + escape(raw + check)
    crc = binascii.crc_hqx(raw, 0)
    return b"*\x18A" + escape(raw + bytes([crc >> 8, crc & 0xFF]))


def subpacket(data, end, crc32):
    if crc32:
        check = zlib.crc32(data + bytes([end])).to_bytes(4, "little")
    else:
        crc = binascii.crc_hqx(data + bytes([end]), 0)
        check = bytes([crc >> 8, crc & 0xFF])
    return escape(data) + bytes([ZDLE, end]) + escape(check)


def wait_for_end(line):
    """Reads until the other side cancels or hangs up, at most the limit."""
    try:
        while True:
            line.byte()
    except Cancelled:
        event("CANCELLED")
    except Gone:
        event("GONE")
    except TimedOut:
        event("TIMEOUT")
    return 0


def receiver(args):
    line = Line()
    window = args.window
    init = hex_header(ZRINIT, bytes([window & 0xFF, window >> 8, 0, CANFDX | CANOVIO | CANFC32]))
    put(init)
    naks = 0
    offers = 0
    name = ""
    try:
        while True:
            kind, four = line.header()
            if kind == ZRQINIT:
                put(init)
            elif kind == ZFILE:
                info, _ = line.data(True)
                offers += 1
                name = info.split(b"\0")[0].decode("latin-1")
                if args.miss_first_offer and offers == 1:
                    event("MISSED")
                    put(init)
                    continue
                if args.keep is not None and name == args.keep:
                    event("KEPT " + name)
                    put(hex_header(ZSKIP))
                    continue
                put(hex_header(ZRPOS, position(0)))
                if args.answer == "stall":
                    # Silent from here on: reads nothing, and ends once the
                    # other side has closed its end of our output.
                    event("STALLED")
                    watch = select.poll()
                    watch.register(1, select.POLLERR)
                    watch.poll(LIMIT * 1000)
                    return 0
            elif kind == ZDATA:
                while True:
                    data, end = line.data(True)
                    if end == ZCRCW:
                        break
                    if end == ZCRCE:
                        end = None
                        break
                if end is None:
                    continue
                if args.answer == "nak":
                    def say_nak():
                        nonlocal naks
                        naks += 1
                        event("ZNAK %d" % naks)
                        put(hex_header(ZNAK))
                    say_nak()
                    # Said again until the sender sends something.
                    line.byte(idle=say_nak)
                    line.pos -= 1
                    line.cans = 0
                elif args.answer == "silent":
                    continue
                elif args.answer == "skip":
                    event("ZSKIP")
                    put(hex_header(ZSKIP))
                    continue
                else:
                    if args.answer == "zcan":
                        put(hex_header(ZCAN))
                    elif args.answer == "zabort":
                        put(hex_header(ZABORT))
                    elif args.answer == "cancel":
                        put(b"\x18" * 8 + b"\x08" * 8)
                    return wait_for_end(line)
            elif kind == ZEOF:
                if args.answer == "skip-eof":
                    event("ZSKIP")
                    put(hex_header(ZSKIP))
                else:
                    event("EOF " + name)
                    put(init * args.eof_inits)
            elif kind == ZFIN:
                event("ZFIN")
                put(hex_header(ZFIN))
                return 0
    except Cancelled:
        event("CANCELLED")
    except Gone:
        event("GONE")
    except TimedOut:
        event("TIMEOUT")
    return 0


def sender(args):
    line = Line()
    pattern = bytes(range(256)) * (args.size // 256 + 1)
    content = pattern[: args.size]
    put(b"rz\r" + hex_header(ZRQINIT))
    try:
        while True:
            kind, four = line.header()
            if kind == ZRINIT:
                crc32 = bool(four[3] & CANFC32)
                break
        info = args.name.encode("latin-1") + b"\0" + b"%d 0 100644 0 1 %d" % (args.size, args.size) + b"\0"
        put(binary_header(ZFILE, b"\0\0\0\x01", crc32) + subpacket(info, ZCRCW, crc32))
        while True:
            kind, four = line.header()
            if kind == ZRPOS:
                pos = int.from_bytes(four, "little")
                break
        half = args.size // 2
        frame = bytearray(binary_header(ZDATA, position(pos), crc32))
        while pos < half:
            piece = content[pos: min(half, pos + 1024)]
            pos += len(piece)
            frame += subpacket(piece, ZCRCE if pos >= half else ZCRCG, crc32)
        put(bytes(frame))
        if args.then == "wrong-eof":
            wrong = binary_header(ZEOF, position(args.size + 1000), crc32)
            for _ in range(args.repeat):
                put(wrong)
        elif args.then == "zcan":
            put(hex_header(ZCAN))
        elif args.then == "zabort":
            put(hex_header(ZABORT))
        return wait_for_end(line)
    except Cancelled:
        event("CANCELLED")
    except Gone:
        event("GONE")
    except TimedOut:
        event("TIMEOUT")
    return 0


def main():
    # The other side hanging up is an event to report, not the end of the program.
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="role", required=True)
    r = sub.add_parser("receiver")
    r.add_argument("--window", type=int, default=0)
    r.add_argument("--keep")
    r.add_argument("--eof-inits", type=int, default=1)
    r.add_argument("--miss-first-offer", action="store_true")
    r.add_argument("--answer", required=True,
                   choices=["nak", "zcan", "zabort", "cancel", "silent", "skip", "stall",
                            "skip-eof"])
    s = sub.add_parser("sender")
    s.add_argument("--name", default="peer.bin")
    s.add_argument("--size", type=int, default=100000)
    s.add_argument("--then", required=True, choices=["wrong-eof", "zcan", "zabort"])
    s.add_argument("--repeat", type=int, default=1000)
    args = parser.parse_args()
    sys.exit(receiver(args) if args.role == "receiver" else sender(args))


if __name__ == "__main__":
    main()
