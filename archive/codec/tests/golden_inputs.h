// The inputs of the compressor's golden streams: edge sizes, runs, random
// bytes, text whose hash chains are long, claim-like text at every window's
// and the first block's boundaries, and real claim files. Each input is
// compressed at levels 0 to 4 and the streams compared with the files under
// golden/, which hold the streams of a plain, byte-at-a-time encoder.
//
// A golden file is the five streams in level order, each a 4-byte
// big-endian length and the stream's bytes.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/brevant/sample_data.h"

namespace golden {

struct Input {
    std::string name;
    std::string bytes;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t NextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Text of a few short tokens that share their first bytes: nearly every
// position has a long chain of candidates that match a few bytes only.
inline std::string TokenText(size_t size, uint32_t seed) {
    static const char* const tokens[] = {"AB", "ABC", "A", "BCA", "CAB", "\r\n", "  ", "ABAB"};
    std::string text;
    while (text.size() < size)
        text += tokens[NextRandom(seed) % 8];
    text.resize(size);
    return text;
}

inline std::string RandomBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(NextRandom(seed) >> 24);
    return bytes;
}

// `sourceDir` is the source tree: the real claim files are read from it.
inline std::vector<Input> Inputs(const std::string& sourceDir) {
    std::vector<Input> inputs;
    auto add = [&](std::string name, std::string bytes) {
        inputs.push_back({std::move(name), std::move(bytes)});
    };
    add("empty", "");
    add("one-byte", "Z");
    add("two-bytes", std::string("\x00\xff", 2));
    add("run-1000", std::string(1000, 'a'));
    add("zero-run-70000", std::string(70000, '\0'));
    std::string zeroRuns;
    for (int i = 0; i < 30; ++i)
        zeroRuns += std::string(700, '\0') + "x";
    add("zero-runs", zeroRuns);
    std::string ramp;
    for (int i = 0; i < 40 * 256; ++i)
        ramp += static_cast<char>(i & 0xFF);
    add("byte-ramp", ramp);
    // A block is sent once its codes fill 8162 bytes: with literals only,
    // after 7256 codes.
    for (size_t size : {7255, 7256, 7257})
        add("random-" + std::to_string(size), RandomBytes(size, 12));
    add("tokens-30000", TokenText(30000, 13));
    for (size_t window : {1024, 2048, 4096, 8192, 16384}) {
        for (int delta : {-1, 0, 1}) {
            const size_t size = window + static_cast<size_t>(delta);
            add("text-" + std::to_string(size),
                testsupport::brevant::MakeClaimLikeText(size, static_cast<uint32_t>(size)));
        }
    }
    for (size_t size : {16123, 16641})
        add("text-" + std::to_string(size),
            testsupport::brevant::MakeClaimLikeText(size, static_cast<uint32_t>(size)));
    add("text-60000", testsupport::brevant::MakeClaimLikeText(60000, 5));
    add("text-then-random", testsupport::brevant::MakeClaimLikeText(20000, 6) +
                                RandomBytes(6000, 14) +
                                testsupport::brevant::MakeClaimLikeText(20000, 6));
    add("practice-inpt0304", ReadWholeFile(sourceDir + "/samples/practice/claims/inpt0304.txt"));
    add("practice-hosp0304",
        ReadWholeFile(sourceDir + "/samples/practice-nsf/claims/hosp0304.nsf"));
    add("carrier-sections",
        ReadWholeFile(sourceDir + "/archive/codec/tests/golden/carrier-sections.txt"));
    return inputs;
}

// The five streams of a golden file, level 0 first.
inline std::vector<std::string> SplitStreams(const std::string& file) {
    std::vector<std::string> streams;
    size_t at = 0;
    while (at + 4 <= file.size()) {
        const size_t length = (size_t{static_cast<unsigned char>(file[at])} << 24) |
                              (size_t{static_cast<unsigned char>(file[at + 1])} << 16) |
                              (size_t{static_cast<unsigned char>(file[at + 2])} << 8) |
                              size_t{static_cast<unsigned char>(file[at + 3])};
        at += 4;
        streams.push_back(file.substr(at, length));
        at += length;
    }
    return streams;
}

inline std::string JoinStreams(const std::vector<std::string>& streams) {
    std::string file;
    for (const std::string& s : streams) {
        const size_t n = s.size();
        file += static_cast<char>((n >> 24) & 0xFF);
        file += static_cast<char>((n >> 16) & 0xFF);
        file += static_cast<char>((n >> 8) & 0xFF);
        file += static_cast<char>(n & 0xFF);
        file += s;
    }
    return file;
}

} // namespace golden
