/*
 * XORs a buffer in place with a repeating key, so a second call with the same key restores the
 * bytes.
 */
#include "claims/shell/scrambler.h"

namespace corvix {

void ScrambleBuffer(char* data, size_t length, std::string_view key) {
    if (key.empty() || data == nullptr) return;
    size_t k = 0;
    for (size_t i = 0; i < length; ++i) {
        data[i] = static_cast<char>(static_cast<unsigned char>(data[i]) ^
                                    static_cast<unsigned char>(key[k]));
        if (++k == key.size()) k = 0;
    }
}

} // namespace corvix
