// Owned narrow and wide text records with their length, and the free helpers
// that copy, convert, split and compare such texts. Names and element paths
// are narrow; tags, values and separator texts are wide (UTF-16).
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

namespace msglib {

// The owned buffer behind CharString and WCharString: `length` units and a
// terminating NUL, or null after Clear. A copy copies the buffer (a null text
// stays null); a move takes it and leaves the source null with length 0.
template <class Ch> class OwnedText {
public:
    const Ch* Text() const { return text_; }
    int32_t Length() const { return length_; }
    std::basic_string_view<Ch> View() const {
        return text_ ? std::basic_string_view<Ch>(text_, size_t(length_))
                     : std::basic_string_view<Ch>();
    }
    bool Empty() const { return length_ == 0; }
    // Frees the text; afterwards the text is null and the length 0.
    void Clear();
    // Takes ownership of a buffer of length + 1 units (used by WidenInto and
    // NarrowInto).
    void Adopt(Ch* text, int32_t length);

protected:
    OwnedText(Ch* text, int32_t length) : text_(text), length_(length) {}
    OwnedText(const OwnedText& other);
    OwnedText(OwnedText&& other) noexcept;
    OwnedText& operator=(const OwnedText& other);
    OwnedText& operator=(OwnedText&& other) noexcept;
    ~OwnedText();

    Ch* text_;
    int32_t length_;
};

extern template class OwnedText<char>;
extern template class OwnedText<char16_t>;

// Narrow text with its length. The buffer always holds length + 1 bytes with
// a terminating NUL; only after Clear is the text null.
class CharString : public OwnedText<char> {
public:
    CharString();
    // Copies the first `length` characters of `text` (which may be null when
    // length is 0).
    CharString(const char* text, int32_t length);
    explicit CharString(std::string_view text);
    CharString(const CharString& other) = default;
    CharString(CharString&& other) noexcept = default;
    CharString& operator=(const CharString& other) = default;
    CharString& operator=(CharString&& other) noexcept = default;
    ~CharString() = default;

    // The characters from `position`; a length of -1, or one that runs past
    // the end, takes the rest. A position outside 0..Length() is BadParameter.
    std::string Substring(int32_t position, int32_t length) const;
    // Exact (case-sensitive) comparison with a NUL-terminated text.
    bool Equals(const char* text) const;
};

// Wide (UTF-16) text with its length, the same shape as CharString.
class WCharString : public OwnedText<char16_t> {
public:
    WCharString();
    WCharString(const char16_t* text, int32_t length);
    explicit WCharString(const char16_t* text);
    explicit WCharString(std::u16string_view text);
    WCharString(const WCharString& other) = default;
    WCharString(WCharString&& other) noexcept = default;
    WCharString& operator=(const WCharString& other) = default;
    WCharString& operator=(WCharString&& other) noexcept = default;
    // Frees the old text and copies the string's characters.
    WCharString& operator=(const std::u16string& text);
    ~WCharString() = default;

    // The units from `index`; a length of -1, or one that runs past the end,
    // takes the rest. An index outside 0..Length() is BadParameter.
    WCharString Substring(int32_t index, int32_t length) const;
    std::u16string ToWString() const { return std::u16string(View()); }
};

// Copies characters until the source's NUL or until `count` characters (-1:
// no limit); writes no terminator; returns the source position after the last
// character copied.
const char* CopyText(char* destination, const char* source, int32_t count);
const char16_t* CopyWideText(char16_t* destination, const char16_t* source, int32_t count);

// One unit per byte, each byte taken as signed (0xE9 becomes U+FFE9). A
// negative length means up to the NUL.
void WidenInto(const char* text, WCharString& out, int32_t length);
// The low byte of each unit. A negative length means up to the NUL.
void NarrowInto(const char16_t* text, CharString& out, int32_t length);

// Appends to `out` the parts of `text` between any of the delimiter
// characters, at most `maximumParts` of them; the last part keeps the rest of
// the text unsplit. A trailing delimiter gives no empty last part; an empty
// text gives no part.
void SplitAtAny(const std::u16string& text, const std::u16string& delimiters,
                std::list<std::u16string>& out, int32_t maximumParts);

// True when `name` equals `path`, or a tail of it that starts right after a
// slash, ignoring ASCII case: "B/C" matches "B/C", "A/B/C" and "x/b/c" but
// not "AB/C".
bool MatchesPathTail(const CharString& name, const std::string& path);

// The path keyword that steps up one level.
const CharString& ParentKeyword();

} // namespace msglib
