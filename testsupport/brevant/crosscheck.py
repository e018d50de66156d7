#!/usr/bin/env python3
"""Checks the brevant tool against the reference decoder and encoder.

Our encoder and decoder could agree on a wrong stream; the reference decoder
(brevant_reference.py, written apart from the program's decoder) must read
every stream the tool writes, at every level, back to the input. The
reference encoder (brevant_reference_encoder.py, a plain step-by-step writer)
must produce the same bytes as the tool.

Usage: crosscheck.py PATH_TO_BREVANT
"""

import os
import random
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import brevant_reference  # noqa: E402
import brevant_reference_encoder  # noqa: E402

TOOL = None


def run(args, data):
    return subprocess.run([TOOL] + args, input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False)


def claim_text(size, seed):
    rng = random.Random(seed)
    names = ["SMITH", "NGUYEN", "OKAFOR", "MUELLER", "ROSSI", "TANAKA", "SILVA"]
    codes = ["99213", "80053", "36415", "J1100", "0250", "0300"]
    lines = []
    total = 0
    claim = 5000
    while total < size:
        claim += 1
        line = "CA0%08d%-20s%04d%02d%02d%c\r\n" % (
            claim, rng.choice(names), rng.randint(1920, 2004), rng.randint(1, 12),
            rng.randint(1, 28), rng.choice("MF"))
        for i in range(rng.randint(1, 4)):
            line += "FA0%08d%02d%-5s%9.2f\r\n" % (claim, i + 1, rng.choice(codes),
                                                 rng.random() * 3000)
        lines.append(line)
        total += len(line)
    return "".join(lines).encode("ascii")[:size]


def inputs():
    rng = random.Random(42)
    cases = {
        "empty": b"",
        "one byte": b"Z",
        "two bytes": b"\x00\xff",
        "1000 equal bytes": b"a" * 1000,
        "byte values": bytes(range(256)) * 40,
        "zero runs": (b"\x00" * 700 + b"x") * 30,
        "random 30000": bytes(rng.getrandbits(8) for _ in range(30000)),
        "text 200000": claim_text(200000, 1),
    }
    for window in (1024, 16384):
        for delta in (-261, -1, 0, 1, 257):
            cases["text %d" % (window + delta)] = claim_text(window + delta, window + delta)
    return cases


class CrossCheck(unittest.TestCase):
    def test_reference_decoder_reads_every_level(self):
        for name, data in inputs().items():
            for level in range(5):
                with self.subTest(input=name, level=level):
                    packed = run(["-c", str(level)], data)
                    self.assertEqual(packed.returncode, 0, packed.stderr)
                    decoded = brevant_reference.decode(packed.stdout, level)
                    self.assertEqual(decoded, data)
                    back = run(["-d", str(len(data))], packed.stdout)
                    self.assertEqual(back.returncode, 0, back.stderr)
                    self.assertEqual(back.stdout, data)

    def test_reference_encoder_writes_the_same_bytes(self):
        for name, data in inputs().items():
            if len(data) > 60000:
                continue
            for level in range(5):
                with self.subTest(input=name, level=level):
                    packed = run(["-c", str(level)], data)
                    self.assertEqual(packed.returncode, 0, packed.stderr)
                    expected = brevant_reference_encoder.encode(data, level)
                    self.assertEqual(packed.stdout.hex(), expected.hex())

    def test_empty_input_stream(self):
        packed = run(["-c", "4"], b"")
        self.assertEqual(packed.stdout.hex(), "000100001fe000")
        self.assertEqual(brevant_reference.decode(packed.stdout, 4), b"")
        back = run(["-d", "0"], packed.stdout)
        self.assertEqual((back.returncode, back.stdout), (0, b""))

    def test_stored_level(self):
        data = b"stored as it stands"
        packed = run(["-c", "-1"], data)
        self.assertEqual((packed.returncode, packed.stdout), (0, data))
        back = run(["-d", str(len(data)), "-1"], data)
        self.assertEqual((back.returncode, back.stdout), (0, data))

    def test_errors_exit_non_zero_with_the_status_text(self):
        bad_level = run(["-c", "5"], b"data")
        self.assertNotEqual(bad_level.returncode, 0)
        self.assertIn(b"Incorrect compression level parameter passed to compressor.  "
                      b"Compression level = 5", bad_level.stderr)
        # T lengths that do not form a code.
        damaged = run(["-d", "10"], bytes.fromhex("000108400000"))
        self.assertNotEqual(damaged.returncode, 0)
        self.assertIn(b"Internal 1 error in Brevant Decompression routine", damaged.stderr)
        packed = run(["-c", "4"], b"hello hello hello").stdout
        wrong_size = run(["-d", "5"], packed)
        self.assertNotEqual(wrong_size.returncode, 0)
        truncated = run(["-d", "17"], packed[:3])
        self.assertNotEqual(truncated.returncode, 0)
        usage = run(["-x"], b"")
        self.assertNotEqual(usage.returncode, 0)


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main(verbosity=1)
