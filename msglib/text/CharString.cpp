/*
 * Implements the owned narrow and wide text records and the free functions that copy, convert,
 * split and match text. A record's buffers come from CopyBuffer, which adds the terminating NUL,
 * and belong to that record until it frees them or a move takes them. Lengths are kept as int32_t,
 * so sizes held in size_t pass through CheckedLength before they are stored. Substring requests on
 * both kinds of record share the clamping in SubRange.
 */
#include "msglib/text/CharString.h"

#include "msglib/text/Exceptions.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace msglib {

namespace {

// The caller owns the result and must release it with delete[]. With length 0 the source is not
// read, so null is fine and the result is a lone NUL; a negative length is not allowed.
template <class Ch> Ch* CopyBuffer(const Ch* text, int32_t length) {
    Ch* buffer = new Ch[size_t(length) + 1];
    if (length > 0) std::copy(text, text + length, buffer);
    buffer[length] = Ch(0);
    return buffer;
}

int32_t CheckedLength(size_t size) {
    // The limit is one below the int32_t maximum, so that length + 1, the buffer size with its
    // NUL, still fits in int32_t.
    if (size > size_t(std::numeric_limits<int32_t>::max() - 1))
        throw std::length_error("text too long");
    return int32_t(size);
}

template <class Ch> int32_t LengthToNul(const Ch* text) {
    size_t n = 0;
    if (text)
        while (text[n] != Ch(0))
            ++n;
    return CheckedLength(n);
}

// Start and length of a substring request, with -1 or an overlong length
// taking the rest.
std::pair<int32_t, int32_t> SubRange(int32_t position, int32_t length, int32_t total) {
    if (position < 0 || position > total) throw BadParameter();
    // Comparing against the rest avoids adding position and length, which could overflow. With
    // total 10, position 7 and length 5, rest is 3 and the result is {7, 3}; position 10 is still
    // valid and gives {10, 0}.
    int32_t rest = total - position;
    if (length < 0 || length > rest) length = rest;
    return {position, length};
}

} // namespace

// ---- OwnedText -----------------------------------------------------------------

template <class Ch>
OwnedText<Ch>::OwnedText(const OwnedText& other)
    : text_(other.text_ ? CopyBuffer(other.text_, other.length_) : nullptr),
      length_(other.length_) {}

template <class Ch>
OwnedText<Ch>::OwnedText(OwnedText&& other) noexcept : text_(other.text_), length_(other.length_) {
    // Without this both destructors would free the same buffer.
    other.text_ = nullptr;
    other.length_ = 0;
}

template <class Ch> OwnedText<Ch>& OwnedText<Ch>::operator=(const OwnedText& other) {
    if (this != &other) {
        // Copied before the old text is freed, so a failed allocation leaves this record
        // unchanged.
        Ch* copy = other.text_ ? CopyBuffer(other.text_, other.length_) : nullptr;
        delete[] text_;
        text_ = copy;
        length_ = other.length_;
    }
    return *this;
}

template <class Ch> OwnedText<Ch>& OwnedText<Ch>::operator=(OwnedText&& other) noexcept {
    // Self-move must be skipped: the steps below would free the text and then null it.
    if (this != &other) {
        delete[] text_;
        text_ = other.text_;
        length_ = other.length_;
        other.text_ = nullptr;
        other.length_ = 0;
    }
    return *this;
}

template <class Ch> OwnedText<Ch>::~OwnedText() {
    delete[] text_;
}

template <class Ch> void OwnedText<Ch>::Clear() {
    delete[] text_;
    text_ = nullptr;
    length_ = 0;
}

template <class Ch> void OwnedText<Ch>::Adopt(Ch* text, int32_t length) {
    // The adopted buffer must come from new[], since it is later freed with delete[], and must not
    // be the one already held.
    delete[] text_;
    text_ = text;
    length_ = length;
}

template class OwnedText<char>;
template class OwnedText<char16_t>;

// ---- CharString ----------------------------------------------------------------

CharString::CharString() : OwnedText(CopyBuffer<char>(nullptr, 0), 0) {}

// A negative length gives an empty text here; it does not mean "up to the NUL".
CharString::CharString(const char* text, int32_t length)
    : OwnedText(CopyBuffer(text, length < 0 ? 0 : length), length < 0 ? 0 : length) {}

CharString::CharString(std::string_view text)
    : OwnedText(CopyBuffer(text.data(), CheckedLength(text.size())), int32_t(text.size())) {}

std::string CharString::Substring(int32_t position, int32_t length) const {
    auto [start, count] = SubRange(position, length, length_);
    return count > 0 ? std::string(text_ + start, size_t(count)) : std::string();
}

bool CharString::Equals(const char* text) const {
    if (!text) return false;
    // Testing for NUL at each step stops before reading past a shorter text. Comparing "ab" with
    // "abc" passes the loop, then fails because text[2] is 'c'.
    for (int32_t i = 0; i < length_; ++i)
        if (text[i] == '\0' || text[i] != text_[i]) return false;
    return text[length_] == '\0';
}

// ---- WCharString ---------------------------------------------------------------

WCharString::WCharString() : OwnedText(CopyBuffer<char16_t>(nullptr, 0), 0) {}

WCharString::WCharString(const char16_t* text, int32_t length)
    : OwnedText(CopyBuffer(text, length < 0 ? 0 : length), length < 0 ? 0 : length) {}

WCharString::WCharString(const char16_t* text) : WCharString(text, LengthToNul(text)) {}

WCharString::WCharString(std::u16string_view text)
    : OwnedText(CopyBuffer(text.data(), CheckedLength(text.size())), int32_t(text.size())) {}

WCharString& WCharString::operator=(const std::u16string& text) {
    // The old text goes first, so a failed allocation leaves the record
    // cleared rather than half-assigned.
    Clear();
    int32_t length = CheckedLength(text.size());
    text_ = CopyBuffer(text.data(), length);
    length_ = length;
    return *this;
}

WCharString WCharString::Substring(int32_t index, int32_t length) const {
    auto [start, count] = SubRange(index, length, length_);
    return WCharString(count > 0 ? text_ + start : nullptr, count);
}

// ---- free helpers ------------------------------------------------------------------

const char* CopyText(char* destination, const char* source, int32_t count) {
    // A negative count is never decremented, so only the NUL ends the loop.
    while (count != 0 && *source != '\0') {
        *destination++ = *source++;
        if (count > 0) --count;
    }
    return source;
}

const char16_t* CopyWideText(char16_t* destination, const char16_t* source, int32_t count) {
    while (count != 0 && *source != u'\0') {
        *destination++ = *source++;
        if (count > 0) --count;
    }
    return source;
}

void WidenInto(const char* text, WCharString& out, int32_t length) {
    if (length < 0) length = LengthToNul(text);
    out.Clear();
    std::u16string wide = platform::text::Widen(std::string_view(text ? text : "", size_t(length)));
    // Copies `length` units, relying on Widen to give one unit per byte.
    out.Adopt(CopyBuffer(wide.data(), length), length);
}

void NarrowInto(const char16_t* text, CharString& out, int32_t length) {
    if (length < 0) length = LengthToNul(text);
    out.Clear();
    std::string narrow =
        platform::text::Narrow(std::u16string_view(text ? text : u"", size_t(length)));
    out.Adopt(CopyBuffer(narrow.data(), length), length);
}

void SplitAtAny(const std::u16string& text, const std::u16string& delimiters,
                std::list<std::u16string>& out, int32_t maximumParts) {
    size_t start = 0;
    int32_t parts = 0;
    size_t found = text.find_first_of(delimiters);
    // Stops one part early to leave room for the remainder: "a,b,c" with a maximum of 2 gives "a"
    // and "b,c". Adjacent delimiters produce an empty part between them.
    while (found != std::u16string::npos && parts < maximumParts - 1) {
        out.push_back(text.substr(start, found - start));
        ++parts;
        start = found + 1;
        found = start < text.size() ? text.find_first_of(delimiters, start) : std::u16string::npos;
    }
    if (start < text.size()) out.push_back(text.substr(start));
}

bool MatchesPathTail(const CharString& name, const std::string& path) {
    size_t p = path.size();
    size_t n = size_t(name.Length());
    // An empty name or path never matches, and a longer name is refused before p - n could wrap
    // around.
    if (p == 0 || n == 0 || n > p) return false;
    if (n == p) return platform::text::EqualsNoCase(name.View(), path);
    // For "B/C" in "A/B/C", p is 5 and n is 3, so path[1] must be the slash. Equal lengths were
    // handled above because this index would wrap.
    if (path[p - n - 1] != '/') return false;
    return platform::text::EqualsNoCase(name.View(), std::string_view(path).substr(p - n));
}

const CharString& ParentKeyword() {
    // Built on the first call, so it is ready even for callers running during static
    // initialization.
    static const CharString keyword("(parent)", 8);
    return keyword;
}

} // namespace msglib
