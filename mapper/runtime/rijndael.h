// The Rijndael block cipher with a 256-bit key and a block of 128 or 256
// bits, one block at a time. Encrypted database passwords in mapping files
// use 256-bit blocks, which the common AES implementations do not offer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mapper::runtime {

class Rijndael {
public:
    // `blockBytes` is 16 or 32; the key is always 32 bytes.
    Rijndael(const uint8_t* key, size_t blockBytes);
    ~Rijndael();
    Rijndael(const Rijndael&) = delete;
    Rijndael& operator=(const Rijndael&) = delete;

    size_t blockBytes() const { return size_t(columns_) * 4; }
    // One block in place.
    void encryptBlock(uint8_t* block) const;
    void decryptBlock(uint8_t* block) const;

private:
    static constexpr int kKeyWords = 8;
    static constexpr int kMaxColumns = 8;
    static constexpr int kMaxRounds = 14;
    int columns_;
    int rounds_;
    // Round keys as bytes, one block per round.
    std::array<uint8_t, 4 * kMaxColumns*(kMaxRounds + 1)> roundKeys_{};
};

} // namespace mapper::runtime
