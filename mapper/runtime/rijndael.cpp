/*
 * Implements the cipher on a flat byte array, using arithmetic in GF(2^8) for both the
 * substitution tables and the column mixing. Constructing an object expands the key into one round
 * key per round plus an initial one. Encryption walks these keys forwards and decryption walks
 * them backwards, undoing each step. The tables are shared by all objects, while the round keys
 * belong to one object and are wiped with it.
 */
#include "rijndael.h"

#include <openssl/crypto.h>

#include <stdexcept>

namespace mapper::runtime {

namespace {

// Doubles in the field: a bit shifted out at the top is folded back as 0x1B, so 0x80 gives 0x1B
// while 0x57 simply gives 0xAE.
uint8_t Times2(uint8_t x) {
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// Adds, by XOR, the doublings of `a` that the bits of `b` select: for b = 11 these are a, 2a and
// 8a.
uint8_t Multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b) {
        if (b & 1) product ^= a;
        a = Times2(a);
        b >>= 1;
    }
    return product;
}

struct Boxes {
    uint8_t forward[256];
    uint8_t inverse[256];
    Boxes() {
        // The multiplicative inverse in GF(2^8) followed by the affine map.
        for (int i = 0; i < 256; ++i) {
            uint8_t inv = 0;
            // Zero has no inverse and keeps 0, so forward[0] is 0x63. For 1, the rotations 2, 4, 8
            // and 16 make 0x1F, and the final XOR gives 0x7C.
            if (i)
                for (int j = 1; j < 256; ++j)
                    if (Multiply(uint8_t(i), uint8_t(j)) == 1) {
                        inv = uint8_t(j);
                        break;
                    }
            uint8_t s = inv;
            uint8_t r = inv;
            for (int k = 0; k < 4; ++k) {
                r = uint8_t((r << 1) | (r >> 7));
                s ^= r;
            }
            s ^= 0x63;
            forward[i] = s;
            inverse[s] = uint8_t(i);
        }
    }
};

const Boxes& SBoxes() {
    // Built on the first call only, since the inverse search is slow.
    static const Boxes boxes;
    return boxes;
}

// Row shifts: rows 1 to 3 move left by 1, 2, 3 columns for blocks of four to
// six columns and by 1, 3, 4 for eight.
int Shift(int row, int columns) {
    if (columns == 8) return row == 1 ? 1 : row == 2 ? 3 : 4;
    return row;
}

// The state keeps the block's bytes in their order: byte r + 4c is row r of
// column c.
void AddRoundKey(uint8_t* state, const uint8_t* key, int columns) {
    for (int i = 0; i < 4 * columns; ++i)
        state[i] ^= key[i];
}

void ShiftRows(uint8_t* state, int columns, bool inverse) {
    // The row is copied out first because writing in place would overwrite bytes still to be
    // moved; eight is the widest block's column count.
    uint8_t row[8];
    for (int r = 1; r < 4; ++r) {
        const int s = Shift(r, columns);
        for (int c = 0; c < columns; ++c)
            row[c] = state[r + 4 * c];
        for (int c = 0; c < columns; ++c) {
            // Adding `columns` keeps the remainder from going negative: c = 0, s = 3 in four
            // columns reads column 1.
            const int from = inverse ? (c - s + columns) % columns : (c + s) % columns;
            state[r + 4 * c] = row[from];
        }
    }
}

void MixColumns(uint8_t* state, int columns, bool inverse) {
    for (int c = 0; c < columns; ++c) {
        uint8_t* a = state + 4 * c;
        // Each result needs all four old bytes, so they are saved before the first is overwritten.
        const uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        if (!inverse) {
            a[0] = uint8_t(Times2(a0) ^ Times2(a1) ^ a1 ^ a2 ^ a3);
            a[1] = uint8_t(a0 ^ Times2(a1) ^ Times2(a2) ^ a2 ^ a3);
            a[2] = uint8_t(a0 ^ a1 ^ Times2(a2) ^ Times2(a3) ^ a3);
            a[3] = uint8_t(Times2(a0) ^ a0 ^ a1 ^ a2 ^ Times2(a3));
        } else {
            a[0] =
                uint8_t(Multiply(a0, 14) ^ Multiply(a1, 11) ^ Multiply(a2, 13) ^ Multiply(a3, 9));
            a[1] =
                uint8_t(Multiply(a0, 9) ^ Multiply(a1, 14) ^ Multiply(a2, 11) ^ Multiply(a3, 13));
            a[2] =
                uint8_t(Multiply(a0, 13) ^ Multiply(a1, 9) ^ Multiply(a2, 14) ^ Multiply(a3, 11));
            a[3] =
                uint8_t(Multiply(a0, 11) ^ Multiply(a1, 13) ^ Multiply(a2, 9) ^ Multiply(a3, 14));
        }
    }
}

} // namespace

Rijndael::Rijndael(const uint8_t* key, size_t blockBytes) {
    if (blockBytes != 16 && blockBytes != 32)
        throw std::invalid_argument("Rijndael block of 16 or 32 bytes");
    columns_ = int(blockBytes / 4);
    // With an eight-word key both block sizes get 14 rounds, hence 60 words of round keys for
    // 16-byte blocks and 120 for 32-byte ones, which fill the array exactly.
    rounds_ = (columns_ > kKeyWords ? columns_ : kKeyWords) + 6;
    const Boxes& boxes = SBoxes();
    const int total = columns_ * (rounds_ + 1);
    uint8_t* w = roundKeys_.data();
    for (int i = 0; i < 4 * kKeyWords; ++i)
        w[i] = key[i];
    uint8_t rcon = 1;
    for (int i = kKeyWords; i < total; ++i) {
        uint8_t t[4] = {w[4 * (i - 1)], w[4 * (i - 1) + 1], w[4 * (i - 1) + 2], w[4 * (i - 1) + 3]};
        if (i % kKeyWords == 0) {
            // Saved because t[0] is overwritten before the rotation needs it for t[3].
            const uint8_t first = t[0];
            t[0] = uint8_t(boxes.forward[t[1]] ^ rcon);
            t[1] = boxes.forward[t[2]];
            t[2] = boxes.forward[t[3]];
            t[3] = boxes.forward[first];
            // Field doubling matters here: 32-byte blocks use 14 constants, and the one after 0x80
            // is 0x1B.
            rcon = Times2(rcon);
        } else if (i % kKeyWords == 4) {
            for (uint8_t& b : t)
                b = boxes.forward[b];
        }
        for (int k = 0; k < 4; ++k)
            w[4 * i + k] = uint8_t(w[4 * (i - kKeyWords) + k] ^ t[k]);
    }
}

Rijndael::~Rijndael() {
    // A plain memset just before destruction could be optimised away, leaving the keys in memory.
    OPENSSL_cleanse(roundKeys_.data(), roundKeys_.size());
}

void Rijndael::encryptBlock(uint8_t* state) const {
    const Boxes& boxes = SBoxes();
    const int n = 4 * columns_;
    AddRoundKey(state, roundKeys_.data(), columns_);
    for (int round = 1; round <= rounds_; ++round) {
        for (int i = 0; i < n; ++i)
            state[i] = boxes.forward[state[i]];
        ShiftRows(state, columns_, false);
        // The last round has no column mixing, which is why decryption starts without undoing one.
        if (round != rounds_) MixColumns(state, columns_, false);
        AddRoundKey(state, roundKeys_.data() + n * round, columns_);
    }
}

void Rijndael::decryptBlock(uint8_t* state) const {
    const Boxes& boxes = SBoxes();
    const int n = 4 * columns_;
    AddRoundKey(state, roundKeys_.data() + n * rounds_, columns_);
    for (int round = rounds_ - 1; round >= 0; --round) {
        ShiftRows(state, columns_, true);
        for (int i = 0; i < n; ++i)
            state[i] = boxes.inverse[state[i]];
        AddRoundKey(state, roundKeys_.data() + n * round, columns_);
        // The mixing came before the key was added, so it is undone after the key is removed. Key
        // 0 was added before any round and has no mixing to undo.
        if (round != 0) MixColumns(state, columns_, true);
    }
}

} // namespace mapper::runtime
