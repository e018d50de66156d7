// The stored form of the files scrambled with the options key (insurance
// options files, corvixc.opt), written independently of the program's
// scrambler: each byte XORed with the 5-byte key, repeated.
#pragma once

#include <string>

namespace testsupport::claims {

inline std::string XorScramble(std::string data) {
    static const char key[] = {'C', 'x', '7', 'q', '#'};
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(data[i] ^ key[i % 5]);
    return data;
}

} // namespace testsupport::claims
