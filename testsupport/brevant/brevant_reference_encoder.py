#!/usr/bin/env python3
"""A second writer of the Brevant compressed stream, for checking that the
program's encoder produces the exact bytes the format's peers expect.

It follows the encoder's rules step by step in plain Python (hash chains with
their cut-off, greedy matching, the block trigger, the heap-ordered tree
builder with its 16-bit length limit, canonical codes and the header forms)
and is slow: use it on inputs of some tens of kilobytes.

Usage as a program:  brevant_reference_encoder.py LEVEL < data > stream
"""

import sys

NIL = -1
NUM_C, NUM_T, NUM_P = 511, 19, 15
END_CODE = 510


class BitSink:
    def __init__(self):
        self.bits = []

    def put(self, n, value):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def finish(self):
        # Seven zero bits complete a started byte; what is left is dropped.
        self.put(7, 0)
        whole = len(self.bits) // 8
        out = bytearray()
        for i in range(whole):
            byte = 0
            for b in self.bits[8 * i:8 * i + 8]:
                byte = (byte << 1) | b
            out.append(byte)
        return bytes(out)


def build_code(freq_in, n):
    """Returns (root, lengths, codes) as the tree builder defines them."""
    freq = list(freq_in[:n]) + [0] * (n - 1)
    lengths = [0] * n
    codes = [0] * n
    heap = [0]
    for s in range(n):
        if freq[s]:
            heap.append(s)
    if len(heap) - 1 < 2:
        symbol = heap[1] if len(heap) > 1 else 0
        codes[symbol] = 0
        return symbol, lengths, codes

    def sift(i):
        size = len(heap) - 1
        x = heap[i]
        while 2 * i <= size:
            j = 2 * i
            if j + 1 <= size and freq[heap[j]] > freq[heap[j + 1]]:
                j += 1
            if freq[x] <= freq[heap[j]]:
                break
            heap[i] = heap[j]
            i = j
        heap[i] = x

    for i in range((len(heap) - 1) // 2, 0, -1):
        sift(i)
    left, right = {}, {}
    order = []
    node = n
    while len(heap) - 1 > 1:
        i = heap[1]
        if i < n:
            order.append(i)
        heap[1] = heap[-1]
        heap.pop()
        sift(1)
        j = heap[1]
        if j < n:
            order.append(j)
        k = node
        node += 1
        freq[k] = (freq[i] + freq[j]) & 0xFFFF
        heap[1] = k
        sift(1)
        left[k], right[k] = i, j
    root = node - 1

    count = [0] * 17
    stack = [(root, 0)]
    while stack:
        x, depth = stack.pop()
        if x < n:
            count[min(depth, 16)] += 1
        else:
            stack.append((right[x], depth + 1))
            stack.append((left[x], depth + 1))
    while sum(count[d] << (16 - d) for d in range(1, 17)) != 1 << 16:
        count[16] -= 1
        for d in range(15, 0, -1):
            if count[d]:
                count[d] -= 1
                count[d + 1] += 2
                break
    position = 0
    for d in range(16, 0, -1):
        for _ in range(count[d]):
            lengths[order[position]] = d
            position += 1

    per_length = [0] * 18
    for length in lengths:
        per_length[length] += 1
    start = [0] * 18
    for d in range(1, 17):
        start[d + 1] = ((start[d] + per_length[d]) * 2) & 0xFFFF
    for s in range(n):
        if lengths[s]:
            codes[s] = start[lengths[s]]
            start[lengths[s]] += 1
    return root, lengths, codes


def c_length_tokens(c_lengths):
    """The T codes (with their extra bits) that carry the C lengths."""
    m = NUM_C
    while m > 0 and c_lengths[m - 1] == 0:
        m -= 1
    tokens = []
    i = 0
    while i < m:
        if c_lengths[i]:
            tokens.append((c_lengths[i] + 2, 0, 0))
            i += 1
            continue
        run = 0
        while i < m and c_lengths[i] == 0:
            run += 1
            i += 1
        if run <= 2:
            tokens.extend([(0, 0, 0)] * run)
        elif run <= 18:
            tokens.append((1, 4, run - 3))
        elif run == 19:
            tokens.append((0, 0, 0))
            tokens.append((1, 4, 15))
        else:
            tokens.append((2, 9, run - 20))
    return m, tokens


def put_small_lengths(sink, lengths, n, special):
    m = n
    while m > 0 and lengths[m - 1] == 0:
        m -= 1
    sink.put(5, m)
    i = 0
    while i < m:
        length = lengths[i]
        if length <= 6:
            sink.put(3, length)
        else:
            sink.put(length - 3, (1 << (length - 3)) - 2)
        i += 1
        if special is not None and i == special:
            k = i
            while k < 6 and lengths[k] == 0:
                k += 1
            sink.put(2, k - i)
            i = k


def send_block(sink, items, c_freq, p_freq):
    c_root, c_len, c_code = build_code(c_freq, NUM_C)
    sink.put(16, len(items))
    if c_root >= NUM_C:
        m, tokens = c_length_tokens(c_len)
        t_freq = [0] * NUM_T
        for t, _, _ in tokens:
            t_freq[t] += 1
        t_root, t_len, t_code = build_code(t_freq, NUM_T)
        if t_root >= NUM_T:
            put_small_lengths(sink, t_len, NUM_T, 3)
        else:
            sink.put(5, 0)
            sink.put(5, t_root)
        sink.put(9, m)
        for t, extra_bits, extra in tokens:
            sink.put(t_len[t], t_code[t])
            sink.put(extra_bits, extra)
    else:
        sink.put(5, 0)
        sink.put(5, 0)
        sink.put(9, 0)
        sink.put(9, c_root)
    p_root, p_len, p_code = build_code(p_freq, NUM_P)
    if p_root >= NUM_P:
        put_small_lengths(sink, p_len, NUM_P, None)
    else:
        sink.put(5, 0)
        sink.put(5, p_root)
    for code, value in items:
        sink.put(c_len[code], c_code[code])
        if code >= 256:
            k = value.bit_length()
            sink.put(p_len[k], p_code[k])
            if k >= 2:
                sink.put(k - 1, value & ((1 << (k - 1)) - 1))


def encode(data, level=4):
    W = 1 << (level + 10)
    text = [0] * (W + 258)
    link = [NIL] * (W + 4096)
    back = [NIL] * W
    source = iter(data)
    sink = BitSink()

    # Block collection: the code buffer's byte count decides when a block goes.
    state = {"items": [], "buffer": 0, "in_group": 8,
             "c_freq": [0] * NUM_C, "p_freq": [0] * NUM_P}

    def emit(code, value=0):
        if state["in_group"] == 8:
            if state["buffer"] >= 8162:
                send_block(sink, state["items"], state["c_freq"], state["p_freq"])
                state["items"], state["buffer"] = [], 0
                state["c_freq"], state["p_freq"] = [0] * NUM_C, [0] * NUM_P
            state["buffer"] += 1  # flag byte
            state["in_group"] = 0
        state["in_group"] += 1
        state["items"].append((code, value))
        state["c_freq"][code] += 1
        if code >= 256:
            state["buffer"] += 3
            state["p_freq"][value.bit_length()] += 1
        else:
            state["buffer"] += 1

    def store(position, byte):
        text[position] = byte
        if position < 255:
            text[W + position] = byte

    def next_byte():
        return next(source, None)

    def hash_at(p):
        return ((((text[p] & 0x0F) << 4) ^ text[p + 1]) << 4) ^ text[p + 2]

    def insert(p, h):
        older = link[W + h]
        if older != NIL:
            back[older] = p
        back[p] = W + h
        link[p] = older
        link[W + h] = p

    def search(p, h):
        best, best_value = 0, 0
        c = link[W + h]
        tried = 0
        while c != NIL and tried < 128:
            tried += 1
            if (text[p + best] == text[c + best] and text[p] == text[c]
                    and text[p + 1] == text[c + 1] and text[p + 2] == text[c + 2]):
                length = 3
                while length < 256 and text[p + length] == text[c + length]:
                    length += 1
                if length > best:
                    value = (p - c - 1) % W
                    best, best_value = length, value
                    if length == 256:
                        break
            c = link[c]
        return best, best_value

    # Step 1.
    ahead = 0
    while ahead < W:
        byte = next_byte()
        if byte is None:
            break
        store(ahead, byte)
        ahead += 1
    end = ahead % W
    p = 0
    h = hash_at(0)
    ended = False

    def write_new(byte):
        nonlocal end
        store(end, byte)
        if back[end] != NIL:
            link[back[end]] = NIL
            back[end] = NIL
        end = (end + 1) % W

    def advance():
        nonlocal p, h
        p = (p + 1) % W
        h = ((h & 0xFF) << 4) ^ text[p + 2]

    # Step 2.
    while ahead > 260:
        length, value = search(p, h)
        if length < 3:
            emit(text[p])
            insert(p, h)
            advance()
            ahead -= 1
        else:
            emit(length + 253, value)
            ahead -= length
            for _ in range(length):
                insert(p, h)
                advance()
    # Step 3.
    while ahead < 256:
        byte = next_byte()
        if byte is None:
            ended = True
            break
        write_new(byte)
        ahead += 1
    # Step 4.
    while ahead >= 1:
        length, value = search(p, h)
        length = min(length, ahead)
        if length < 3:
            emit(text[p])
            length = 1
        else:
            emit(length + 253, value)
        for _ in range(length):
            if not ended:
                byte = next_byte()
                if byte is None:
                    ended = True
                else:
                    write_new(byte)
            if ended:
                ahead -= 1
            insert(p, h)
            advance()
    # Step 5.
    emit(END_CODE, 0)
    send_block(sink, state["items"], state["c_freq"], state["p_freq"])
    return sink.finish()


def main(argv):
    level = int(argv[1]) if len(argv) > 1 else 4
    sys.stdout.buffer.write(encode(sys.stdin.buffer.read(), level))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
