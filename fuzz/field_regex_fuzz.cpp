// Fuzz target over the regular-expression validator: a pattern from a
// definition file (first line) checked against a field value (the rest).
#include "msglib/format/StringValidator.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 512) return 0;
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    size_t patternSize = split ? size_t(split - data) : size;
    std::u16string pattern(data, data + patternSize);
    std::u16string text = split ? std::u16string(split + 1, data + size) : std::u16string();
    try {
        msglib::StringValidator validator(pattern);
        validator.IsValid(text);
        validator.IsValid(pattern);
    } catch (int) {
        // a pattern that does not compile
    }
    return 0;
}
