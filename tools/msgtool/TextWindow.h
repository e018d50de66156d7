// The part of a large text file that msgtool holds at a time, as the bytes
// read, and the parser stream over it that notes when a read
// depended on text past the part held. A message is parsed from the window;
// when the parse looked at the window's end while the file goes on, the
// window grows and the message is parsed again, so every result is the one
// the whole file would give while only about one window (or the largest
// message, when that is bigger) is held.
#pragma once

#include "msglib/instances/ParserStream.h"
#include "platform/fs/file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace msgtool {

// Reading the file failed; what() is the system's reason.
class InputFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Characters of a file read forward from its start, one Windows-1252 byte
// per character, held as read, from Begin() to Begin() + Available(). Reads failing throw
// InputFailed. The file is read in order only, so a pipe serves as well.
class TextWindow {
public:
    // The most characters a window holds: what a parser stream can count.
    static constexpr size_t kMaxChars = 0xFFFFFFFEu;

    // `chars`: how many characters a window normally holds (at least 1).
    TextWindow(platform::fs::File& file, size_t chars);

    // Drops the characters before file offset `offset` (not before Begin(),
    // not past what was read) and reads on until the window holds its normal
    // size from there, or the file ends. The held text is only refilled once
    // less than half a window is left, so most moves copy nothing.
    void MoveTo(uint64_t offset);
    // Reads on until the window holds four times as many characters (at least its
    // normal size, at most kMaxChars); false when it cannot grow (at the
    // file's end, or at kMaxChars).
    bool Grow();

    // The file offset of the first character held.
    uint64_t Begin() const { return begin_ + start_; }
    const char* Data() const { return text_.get() + start_; }
    // Keeps the bytes held now where they are while it lives: the window
    // then moves or grows into new room instead of over them, so that a
    // message may refer to the text it was read from.
    std::shared_ptr<const void> Holder() const { return text_; }
    size_t Available() const { return size_ - start_; }
    // True when the window reaches the end of the file.
    bool AtFileEnd() const { return atEnd_; }

private:
    // Reads until `chars` characters are held or the file ends.
    void ReadUpTo(size_t chars);
    // Forgets the characters before the first one held.
    void DropRead();

    platform::fs::File& file_;
    const size_t chars_;
    // Makes room for `chars` characters, keeping those held.
    void Reserve(size_t chars);

    // text_ holds size_ bytes of the file from offset begin_, in room for
    // capacity_; the window starts start_ characters into it. The room is
    // made once for the normal size, and again only for a larger message;
    // reads go straight into it. While a holder shares it, the held bytes
    // are never moved or overwritten.
    uint64_t begin_ = 0;
    size_t start_ = 0;
    std::shared_ptr<char[]> text_;
    size_t size_ = 0;
    size_t capacity_ = 0;
    bool atEnd_ = false;
};

// A parser stream over a window of a text. When more text follows the
// window, every read that looks at the window's end or past it (a token that
// reaches it, a look-ahead or read past it, the end test at it, the rest of
// the text) is noted: its answer could differ for the whole text.
class WindowStream : public msglib::NarrowParserStream {
public:
    struct PastWindow {};

    WindowStream(const char* text, uint32_t length, bool more);

    // True when some read depended on what lies past the window.
    bool ReachedEnd() const { return reached_; }

    void ReadToken(msglib::SeparatorTrieNode* root, std::u16string& out, int32_t maxLength,
                   int32_t flags) override;
    std::optional<std::string_view> ReadTokenBytes(msglib::SeparatorTrieNode* root,
                                                   std::u16string& out, int32_t maxLength,
                                                   int32_t flags) override;
    bool LookingAt(const std::u16string& text) override;
    bool Consume(const std::u16string& text) override;
    bool ConsumeText(const msglib::WCharString& text) override;
    std::u16string ReadRest() override;
    char16_t* ReadRestCopy() override;
    std::u16string Peek(uint32_t count) override;
    std::u16string Read(uint32_t count) override;
    bool AtEnd() override;
    // The characters left counted as if the text went on to the longest a
    // stream counts: readers compare counts taken before and after a read,
    // or bound a read by it (which is then noted as reaching the end).
    uint32_t GetRemaining() const { return remaining_ + beyond_; }
    std::optional<uint32_t> KnownRemaining() override { return GetRemaining(); }

private:
    // Notes a read whose answer depends on `count` characters from the
    // current position.
    void Needs(uint64_t count);
    // Notes a read that depended on text past the window.
    void Reached();

    bool more_;
    uint32_t beyond_;
    bool reached_ = false;
};

} // namespace msgtool
