/*
 * Allocates, measures, converts and frees length-prefixed UTF-16 strings. Allocation ends in
 * AllocateBytes, which lays out the block; callers hold a pointer to the text, and the length and
 * free functions step back from it to the prefix. Once a string exists, its length comes from the
 * stored byte count, not from a search for a zero, so the text may contain zero units.
 */
#include "platform/com/bstr.h"

#include "platform/text/text.h"

#include <cstdlib>
#include <cstring>

namespace platform::com {
namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

// The byte count lives in the four bytes before the text; two zero bytes
// follow it (so a text of an odd byte count still ends in a zero unit).
BSTR AllocateBytes(const void* data, uint32_t byteCount) {
    if (byteCount > UINT32_MAX - kPrefix - 2) return nullptr;
    char* block = static_cast<char*>(std::malloc(kPrefix + size_t(byteCount) + 2 + 1));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &byteCount, kPrefix);
    char* text = block + kPrefix;
    if (data != nullptr)
        std::memcpy(text, data, byteCount);
    else
        std::memset(text, 0, byteCount);
    // Three bytes cover an odd count: after 5 bytes, zeros at offsets 5, 6 and 7 complete the
    // third unit and leave a whole zero unit behind it.
    std::memset(text + byteCount, 0, 3);
    return reinterpret_cast<BSTR>(text);
}

} // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    if (n > UINT32_MAX / 2) return nullptr;
    return SysAllocStringLen(text, UINT(n));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // Checked before doubling, because length * 2 could wrap round and ask for too small a block.
    if (length > (UINT32_MAX - kPrefix - 2) / 2) return nullptr;
    return AllocateBytes(text, length * 2);
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) {
    return AllocateBytes(bytes, length);
}

bool SysReAllocString(BSTR* target, const OLECHAR* text) {
    if (target == nullptr) return false;
    // Copied before the old string is freed, so text may point into *target, and a failed
    // allocation leaves *target as it was.
    BSTR fresh = SysAllocString(text);
    if (fresh == nullptr && text != nullptr) return false;
    SysFreeString(*target);
    *target = fresh;
    return true;
}

bool SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
    if (target == nullptr) return false;
    BSTR fresh = SysAllocStringLen(text, length);
    // A null text is no special case here: it gives a zero-filled string of that length, so null
    // means failure.
    if (fresh == nullptr) return false;
    SysFreeString(*target);
    *target = fresh;
    return true;
}

void SysFreeString(BSTR text) {
    if (text != nullptr) std::free(reinterpret_cast<char*>(text) - kPrefix);
}

UINT SysStringByteLen(BSTR text) {
    if (text == nullptr) return 0;
    uint32_t n;
    std::memcpy(&n, reinterpret_cast<char*>(text) - kPrefix, kPrefix);
    return n;
}

UINT SysStringLen(BSTR text) {
    // An odd last byte is not counted: 5 bytes give 2 units.
    return SysStringByteLen(text) / 2;
}

BSTR BstrFromU16(std::u16string_view text) {
    if (text.size() > UINT32_MAX / 2) return nullptr;
    return SysAllocStringLen(text.data(), UINT(text.size()));
}

// The view borrows the string's memory, so it must not be used after SysFreeString.
std::u16string_view BstrView(BSTR text) {
    if (text == nullptr) return {};
    return std::u16string_view(text, SysStringLen(text));
}

BSTR BstrFromAnsi(std::string_view bytes) {
    return BstrFromU16(text::Cp1252ToUtf16(bytes));
}

std::string BstrToAnsi(BSTR text) {
    return text::Utf16ToCp1252(BstrView(text));
}

} // namespace platform::com
