// The text forms of binary field values: base64 (data type 6), uuencoded
// lines (7) and hexadecimal (8).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {

constexpr int32_t kEncodingBase64 = 6;
constexpr int32_t kEncodingUUEncode = 7;
constexpr int32_t kEncodingHex = 8;

// Appends the text form of `length` bytes to `out`. False, with `out`
// unchanged, when data is null, length is below 1 or the encoding is not 6, 7
// or 8.
bool EncodeBinary(int32_t encoding, const unsigned char* data, int32_t length, std::u16string& out);

// Decodes a whole text into `bytes` (replacing its content). False, with
// `bytes` emptied, when the text is empty or the encoding is not 6, 7 or 8,
// and for uuencode when a line announces more bytes than its characters hold.
// Malformed base64 and hexadecimal text is not rejected: it decodes to what
// the rules give.
bool DecodeBinary(int32_t encoding, std::u16string_view text, std::vector<unsigned char>& bytes);

// The building blocks.
void Base64Encode(const unsigned char* data, int32_t length, std::u16string& out);
void Base64Decode(std::u16string_view text, std::vector<unsigned char>& bytes);
// "A"-"Z" 0-25, "a"-"z" 26-51, "0"-"9" 52-61, "+" 62, "/" 63, else 64.
int32_t Base64DigitValue(char16_t c);
void UUEncode(const unsigned char* data, int32_t length, std::u16string& out);
bool UUDecode(std::u16string_view text, std::vector<unsigned char>& bytes);
// A 6-bit value as a uuencode character: v + 32, and a grave accent for 0.
char16_t UUEncodeChar(unsigned value);
void HexEncode(const unsigned char* data, int32_t length, std::u16string& out);
void HexDecode(std::u16string_view text, std::vector<unsigned char>& bytes);

} // namespace msglib
