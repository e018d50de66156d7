#!/usr/bin/env python3
"""A second, deliberately simple decoder of the Brevant compressed stream.

It reads the stream bit by bit and looks codes up by (length, code) pairs, so
it shares no table or tree machinery with the program's decoder. It is strict:
anything a correct encoder would not write (an incomplete code, a run past the
end of an alphabet, a match reaching before the data or beyond the window,
non-zero padding, trailing bytes) raises StreamError.

Usage as a program:  brevant_reference.py LEVEL < stream > data
"""

import sys

NUM_C = 511
NUM_T = 19
NUM_P = 15
END_CODE = 510


class StreamError(Exception):
    pass


class BitReader:
    def __init__(self, data):
        self.data = data
        self.pos = 0  # in bits

    def bit(self):
        byte = self.pos >> 3
        if byte >= len(self.data):
            raise StreamError("stream ends before the end code")
        value = (self.data[byte] >> (7 - (self.pos & 7))) & 1
        self.pos += 1
        return value

    def bits(self, n):
        value = 0
        for _ in range(n):
            value = (value << 1) | self.bit()
        return value


class Code:
    """A canonical prefix code given by its lengths, or a single symbol that
    costs no bits."""

    def __init__(self, lengths=None, single=None):
        self.single = single
        self.lookup = {}
        if single is not None:
            return
        kraft = sum(1 << (16 - n) for n in lengths if n)
        if kraft != 1 << 16:
            raise StreamError("code lengths do not form a complete code")
        count = [0] * 18
        for n in lengths:
            count[n] += 1
        start = [0] * 18
        for d in range(1, 17):
            start[d + 1] = (start[d] + count[d]) * 2
        for symbol, n in enumerate(lengths):
            if n:
                self.lookup[(n, start[n])] = symbol
                start[n] += 1

    def decode(self, reader):
        if self.single is not None:
            return self.single
        code = 0
        for n in range(1, 17):
            code = (code << 1) | reader.bit()
            symbol = self.lookup.get((n, code))
            if symbol is not None:
                return symbol
        raise StreamError("no code matches")


def read_small_lengths(reader, n, special):
    """Lengths of the T or P alphabet."""
    m = reader.bits(5)
    if m == 0:
        symbol = reader.bits(5)
        if symbol >= n:
            raise StreamError("single code out of range")
        return Code(single=symbol)
    if m > n:
        raise StreamError("too many lengths")
    lengths = []
    while len(lengths) < m:
        value = reader.bits(3)
        if value == 7:
            while reader.bit() == 1:
                value += 1
                if value > 16:
                    raise StreamError("length above 16")
        lengths.append(value)
        if len(lengths) == special:
            lengths.extend([0] * reader.bits(2))
    if len(lengths) > n:
        raise StreamError("zero run past the alphabet")
    lengths.extend([0] * (n - len(lengths)))
    return Code(lengths)


def read_c_lengths(reader, t_code):
    m = reader.bits(9)
    if m == 0:
        symbol = reader.bits(9)
        if symbol >= NUM_C:
            raise StreamError("single code out of range")
        return Code(single=symbol)
    lengths = []
    while len(lengths) < m:
        t = t_code.decode(reader)
        if t >= 3:
            lengths.append(t - 2)
        elif t == 0:
            lengths.append(0)
        elif t == 1:
            lengths.extend([0] * (3 + reader.bits(4)))
        else:
            lengths.extend([0] * (20 + reader.bits(9)))
        if len(lengths) > NUM_C:
            raise StreamError("zero run past the alphabet")
    lengths.extend([0] * (NUM_C - len(lengths)))
    return Code(lengths)


def decode(data, level=4, return_blocks=False):
    """Returns the decoded bytes (and, when asked, the code count of each
    block)."""
    if not 0 <= level <= 4:
        raise StreamError("level out of range")
    window = 1 << (level + 10)
    reader = BitReader(bytes(data))
    out = bytearray()
    blocks = []
    left = 0
    c_code = p_code = None
    while True:
        if left == 0:
            left = reader.bits(16)
            blocks.append(left)
            if left == 0:
                raise StreamError("empty block")
            t_code = read_small_lengths(reader, NUM_T, 3)
            c_code = read_c_lengths(reader, t_code)
            p_code = read_small_lengths(reader, NUM_P, None)
        left -= 1
        c = c_code.decode(reader)
        if c < 256:
            out.append(c)
            continue
        k = p_code.decode(reader)
        value = 0 if k == 0 else (1 << (k - 1)) + reader.bits(k - 1)
        if c == END_CODE:
            break
        length = c - 253
        distance = value + 1
        if distance > len(out) or value >= window:
            raise StreamError("match reaches outside the data or the window")
        for _ in range(length):
            out.append(out[-distance])
    if left != 0:
        raise StreamError("end code before the end of its block")
    # The writer pads with zero bits to a byte boundary and stops there.
    used = reader.pos
    if len(data) != (used + 7) // 8:
        raise StreamError("stream is %d bytes, expected %d" % (len(data), (used + 7) // 8))
    while reader.pos % 8:
        if reader.bit():
            raise StreamError("padding bits are not zero")
    return (bytes(out), blocks) if return_blocks else bytes(out)


def main(argv):
    level = int(argv[1]) if len(argv) > 1 else 4
    data = sys.stdin.buffer.read()
    try:
        sys.stdout.buffer.write(decode(data, level))
    except StreamError as error:
        print("brevant_reference: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
