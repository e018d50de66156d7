// The character sources every parser of the library reads message text from:
// token reads up to the next separator (through a separator trie), literal
// look-ahead and consumption, fixed-length reads and saved positions for
// back-tracking. What a stream reads comes out as UTF-16; the text itself is
// UTF-16 in memory, or one Windows-1252 byte per character for the narrow
// stream. Streams never copy it.
#pragma once

#include "msglib/text/CharString.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace msglib {

class SeparatorTrieNode;
class NarrowParserStream;

// A saved stream position: where the stream stood and how much input was
// left there. A plain value, so that the segments read ahead can keep theirs
// without an allocation each.
class ParserPosition {
public:
    ParserPosition(const char16_t* current, uint32_t remaining)
        : current_(current), remaining_(remaining) {}
    // A position in a text of one byte per character.
    ParserPosition(const char* current, uint32_t remaining)
        : current_(current), remaining_(remaining) {}
    // Where a stream over UTF-16 text stood.
    const char16_t* Current() const { return static_cast<const char16_t*>(current_); }
    // Where a stream over bytes stood.
    const char* NarrowCurrent() const { return static_cast<const char*>(current_); }
    uint32_t Remaining() const { return remaining_; }

private:
    const void* current_;
    uint32_t remaining_;
};

class ParserStream {
public:
    virtual ~ParserStream() = default;

    // Reads up to the next separator that the trie recognises and appends
    // what it read to `out`; the separator stays unread. A non-zero low byte
    // of `flags` replaces escape sequences by the text they stand for. A
    // `maxLength` of 0 means no limit. Reads nothing when a separator stands
    // at the current position.
    virtual void ReadToken(SeparatorTrieNode* root, std::u16string& out, int32_t maxLength,
                           int32_t flags) = 0;
    // True when the remaining input begins with the text; consumes nothing.
    virtual bool LookingAt(const std::u16string& text) = 0;
    virtual bool ConsumeText(const WCharString& text) = 0;
    // Consumes the text when the remaining input begins with it.
    virtual bool Consume(const std::u16string& text) = 0;
    // Tries the longer text first (the second one when both are as long).
    virtual bool ConsumeEither(const std::u16string& a, const std::u16string& b) = 0;
    virtual std::u16string ReadRest() = 0;
    // The rest in a new NUL-terminated buffer that the caller frees with delete[].
    virtual char16_t* ReadRestCopy() = 0;
    virtual std::u16string Peek(uint32_t count) = 0;
    virtual std::u16string Read(uint32_t count) = 0;
    // The current position.
    virtual ParserPosition Position() = 0;
    // A new holder of the current position, owned by the caller.
    virtual ParserPosition* SavePosition() = 0;
    // Returns to a position saved from this stream; the holder stays the caller's.
    virtual void RestorePosition(const ParserPosition* position) = 0;
    virtual bool AtEnd() = 0;
    // How much input is left, where the stream can tell.
    virtual std::optional<uint32_t> KnownRemaining() { return std::nullopt; }
    // All the input that is left, where the stream holds it in memory: a
    // view valid until the stream moves.
    virtual std::optional<std::u16string_view> RestInMemory() { return std::nullopt; }
    // This stream as one that reads bytes, when it is one; asked for every
    // segment read, where a dynamic_cast would cost a walk of the classes.
    virtual NarrowParserStream* AsNarrow() { return nullptr; }
    // The next character where the stream holds it in memory, read from
    // nothing; nullopt at the end or where the stream cannot tell. A text
    // that does not begin with it is not there, whatever follows.
    std::optional<char16_t> NextInHand();
};

// Implements the literal operations over a window of characters; a derived
// stream supplies more text through Fill.
class BufferedParserStream : public ParserStream {
public:
    BufferedParserStream() = default;

    bool LookingAt(const std::u16string& text) override;
    bool ConsumeText(const WCharString& text) override;
    bool Consume(const std::u16string& text) override;
    bool ConsumeEither(const std::u16string& a, const std::u16string& b) override;
    std::u16string Peek(uint32_t count) override;
    std::u16string Read(uint32_t count) override;

    // Makes at least `needed` more characters available after `from`; false
    // when there is no more text.
    virtual bool Fill(const char16_t* from, uint32_t needed) = 0;
    virtual uint32_t GetRemaining() { return remaining_; }
    std::optional<uint32_t> KnownRemaining() override { return GetRemaining(); }

protected:
    // True when at least `count` characters are available.
    bool Available(uint32_t count);
    void Advance(uint32_t count) {
        current_ += count;
        remaining_ -= count;
    }

    const char16_t* start_ = nullptr;
    const char16_t* current_ = nullptr;
    uint32_t remaining_ = 0;
};

// A stream over an in-memory text that the caller keeps alive.
class StringParserStream : public BufferedParserStream {
public:
    static constexpr uint32_t kUpToNul = 0xFFFFFFFFu;

    // `length` kUpToNul reads up to the terminating NUL.
    StringParserStream(const char16_t* text, uint32_t length);
    explicit StringParserStream(const std::u16string& text);

    void ReadToken(SeparatorTrieNode* root, std::u16string& out, int32_t maxLength,
                   int32_t flags) override;
    bool LookingAt(const std::u16string& text) override;
    bool Consume(const std::u16string& text) override;
    std::u16string ReadRest() override;
    char16_t* ReadRestCopy() override;
    ParserPosition Position() override { return ParserPosition(current_, remaining_); }
    ParserPosition* SavePosition() override;
    void RestorePosition(const ParserPosition* position) override;
    bool AtEnd() override { return remaining_ == 0; }
    std::optional<std::u16string_view> RestInMemory() override {
        return std::u16string_view(current_, remaining_);
    }
    bool Fill(const char16_t* from, uint32_t needed) override;

    // The first unconsumed character.
    const char16_t* GetCurrent() const { return current_; }
};

// A stream over in-memory bytes that the caller keeps alive, each byte one
// Windows-1252 character (NUL included; the bytes no character is assigned
// to stand for the control characters of the same number), so that a file's
// text is parsed as it was read, without a widened copy. It reads exactly
// what a StringParserStream over the widened text reads.
class NarrowParserStream : public ParserStream {
public:
    NarrowParserStream(const char* text, uint32_t length);

    void ReadToken(SeparatorTrieNode* root, std::u16string& out, int32_t maxLength,
                   int32_t flags) override;
    // Reads a token as ReadToken does. Where the token is the bytes it was
    // read from (no escape sequence in it replaced), gives them, leaving
    // `out` as it is; otherwise appends the token to `out`, as ReadToken
    // would, and gives nullopt.
    virtual std::optional<std::string_view>
    ReadTokenBytes(SeparatorTrieNode* root, std::u16string& out, int32_t maxLength, int32_t flags);
    // Appends the characters the bytes stand for.
    static void AppendWidenedBytes(std::u16string& out, std::string_view bytes);
    bool LookingAt(const std::u16string& text) override;
    bool ConsumeText(const WCharString& text) override;
    bool Consume(const std::u16string& text) override;
    bool ConsumeEither(const std::u16string& a, const std::u16string& b) override;
    std::u16string ReadRest() override;
    char16_t* ReadRestCopy() override;
    std::u16string Peek(uint32_t count) override;
    std::u16string Read(uint32_t count) override;
    ParserPosition Position() override { return ParserPosition(current_, remaining_); }
    ParserPosition* SavePosition() override;
    void RestorePosition(const ParserPosition* position) override;
    bool AtEnd() override { return remaining_ == 0; }
    std::optional<uint32_t> KnownRemaining() override { return remaining_; }
    NarrowParserStream* AsNarrow() override { return this; }

    // True when a separator of one character that no longer sequence of
    // the trie continues stands first, with more input held than the trie's
    // longest sequence: ReadToken would read nothing then, and look at
    // nothing but that character.
    bool SeparatorStandsFirst(SeparatorTrieNode* root) const;
    // Takes the byte that stands first where it is `separator` and
    // SeparatorStandsFirst holds: what reading the token before it (which
    // is nothing) and consuming the separator would do. False, taking
    // nothing, otherwise.
    bool TakeSeparatorFirst(SeparatorTrieNode* root, char16_t separator) {
        if (remaining_ == 0 || Widen(*current_) != separator || !SeparatorStandsFirst(root))
            return false;
        Advance(1);
        return true;
    }
    // The first unconsumed byte.
    const char* GetCurrent() const { return current_; }
    // How many bytes are left from it.
    uint32_t Remaining() const { return remaining_; }
    // Whoever keeps the bytes alive and unmoved for as long as it is held;
    // given, the text a message reads may be referred to by the message
    // (which then holds it) instead of copied. Null by default.
    void HoldInput(std::shared_ptr<const void> owner) { owner_ = std::move(owner); }
    const std::shared_ptr<const void>& InputOwner() const { return owner_; }
    // The character a byte stands for.
    static char16_t Widen(char byte) { return WideningTable()[static_cast<unsigned char>(byte)]; }

protected:
    static const char16_t* WideningTable();
    // True when the input left begins with the text; asks no override.
    bool LooksAt(std::u16string_view text) const;
    void Advance(uint32_t count) {
        current_ += count;
        remaining_ -= count;
    }

    const char* current_ = nullptr;
    uint32_t remaining_ = 0;
    std::shared_ptr<const void> owner_;
};

} // namespace msglib
