// Fuzz target over the field value decoders and the number pictures: binary
// texts of every encoding, pictures and texts read and written through them,
// and the field text rules.
#include "msglib/format/BinaryEncoding.h"
#include "msglib/format/FieldText.h"
#include "msglib/format/Formatter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds the same bytes to the binary encodings and to the number pictures and text rules. The
// decoders get them both as arbitrary text to decode and as data to encode; only that second way
// has a checked result, and a mismatch aborts. The picture checks discard their results and look
// for crashes alone. The two checks share no state, so their order does not matter.
std::u16string ToText(const uint8_t* data, size_t size) {
    std::u16string out;
    for (size_t i = 0; i + 1 < size; i += 2)
        out.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    // An odd last byte becomes a character by itself: 41 42 43 in hex gives U+4241 and U+0043.
    if (size % 2) out.push_back(char16_t(data[size - 1]));
    return out;
}

void CheckDecoders(const uint8_t* data, size_t size) {
    std::u16string text = ToText(data, size);
    std::u16string narrow(data, data + size); // one character per byte
    for (int32_t encoding :
         {msglib::kEncodingBase64, msglib::kEncodingUUEncode, msglib::kEncodingHex}) {
        // Paired bytes mostly give characters outside the encodings' alphabets, while single bytes
        // reach well-formed text more easily.
        for (const std::u16string* t : {&text, &narrow}) {
            std::vector<unsigned char> bytes;
            if (msglib::DecodeBinary(encoding, *t, bytes) && !bytes.empty()) {
                std::u16string again;
                msglib::EncodeBinary(encoding, bytes.data(), int32_t(bytes.size()), again);
            }
        }
        // Whatever is encoded decodes back to the same bytes.
        std::u16string encoded;
        if (msglib::EncodeBinary(encoding, data, int32_t(size), encoded)) {
            std::vector<unsigned char> back;
            if (!msglib::DecodeBinary(encoding, encoded, back)) abort();
            // The sizes are compared first, so memcmp never reads past the decoded bytes.
            if (back.size() != size || std::memcmp(back.data(), data, size) != 0) abort();
        }
    }
}

void CheckPictures(const uint8_t* data, size_t size) {
    // The first line is the picture, the rest the text.
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    // Without a line feed the whole input is the picture and the text is empty.
    size_t pictureSize = split ? size_t(split - data) : size;
    std::u16string picture(data, data + pictureSize);
    std::u16string text = split ? std::u16string(split + 1, data + size) : std::u16string();
    msglib::SectionedNumberFormatter formatter(picture);
    double value = 0;
    std::u16string out;
    if (formatter.ParseValue(text, value)) formatter.FormatValue(value, out);
    double raw = 0;
    // The last eight bytes are also taken as a double, which reaches NaN, infinities and extreme
    // values that parsed text seldom gives. The copy avoids an unaligned read, and the size test
    // keeps it inside the input.
    if (size >= sizeof raw) {
        std::memcpy(&raw, data + size - sizeof raw, sizeof raw);
        formatter.FormatValue(raw, out);
    }
    formatter.Parse(text);
    formatter.GetInt();
    for (int32_t type = 0; type <= 4; ++type) {
        std::u16string t = text;
        msglib::NormalizeNumber(formatter, type, t);
        // Set back to the text, so the second call does not start from what the first left.
        t = text;
        msglib::FormatFieldText(formatter, type, t);
        msglib::HasValidNumericCharacters(text, type, picture);
    }
    msglib::TrimZeroAligned(text);
    for (int32_t alignment = 0; alignment <= 7; ++alignment) {
        msglib::TrimFill(text, alignment, u' ', alignment % 2 == 0);
        std::u16string t = text;
        msglib::LengthShape shape;
        shape.alignment = alignment;
        // Lengths come from the input size and may contradict each other: size 24 gives minimum 7,
        // maximum 1 and padding on.
        shape.minLength = int32_t(size % 17);
        shape.maxLength = int32_t(size % 23);
        shape.pad = size % 3 == 0;
        msglib::ShapeLength(t, shape);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The limit also keeps the casts of the size to int32_t exact.
    if (size > 4096) return 0;
    CheckDecoders(data, size);
    CheckPictures(data, size);
    return 0;
}
