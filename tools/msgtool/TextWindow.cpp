#include "TextWindow.h"

#include "msglib/defs/SeparatorTrieNode.h"

#include <algorithm>
#include <cstring>

namespace msgtool {

// ---- TextWindow -------------------------------------------------------------------------------

TextWindow::TextWindow(platform::fs::File& file, size_t chars)
    : file_(file), chars_(std::clamp<size_t>(chars, 1, kMaxChars)) {}

void TextWindow::Reserve(size_t chars) {
    if (chars <= capacity_) return;
    // Not cleared: every byte is read into before it is looked at.
    auto room = std::make_shared_for_overwrite<char[]>(chars);
    if (size_ > 0) std::memcpy(room.get(), text_.get(), size_);
    text_ = std::move(room);
    capacity_ = chars;
}

void TextWindow::ReadUpTo(size_t chars) {
    Reserve(chars);
    while (!atEnd_ && size_ < chars) {
        const int64_t got = file_.Read(text_.get() + size_, chars - size_);
        if (got < 0) throw InputFailed(file_.ErrorText());
        if (got == 0) {
            atEnd_ = true;
            break;
        }
        size_ += size_t(got);
    }
}

void TextWindow::MoveTo(uint64_t offset) {
    const uint64_t held = begin_ + size_;
    start_ = size_t(std::clamp(offset, begin_, held) - begin_);
    if (atEnd_ || Available() >= std::max<size_t>(chars_ / 2, 1)) return;
    DropRead();
    ReadUpTo(chars_);
}

bool TextWindow::Grow() {
    if (atEnd_ || Available() >= kMaxChars) return false;
    DropRead();
    ReadUpTo(std::min(kMaxChars, std::max(chars_, 4 * size_)));
    return true;
}

void TextWindow::DropRead() {
    if (start_ > 0 && text_.use_count() > 1) {
        // A holder still refers to these bytes: the rest goes to new room.
        auto room = std::make_shared_for_overwrite<char[]>(capacity_);
        if (start_ < size_) std::memcpy(room.get(), text_.get() + start_, size_ - start_);
        text_ = std::move(room);
    } else if (start_ > 0 && start_ < size_) {
        std::memmove(text_.get(), text_.get() + start_, size_ - start_);
    }
    size_ -= start_;
    begin_ += start_;
    start_ = 0;
}

// ---- WindowStream ---------------------------------------------------------------------------

namespace {

// Whether a walk down the trie can take `count` characters or more: the
// root knows its longest sequence.
bool TrieReaches(const msglib::SeparatorTrieNode* root, uint64_t count) {
    if (count == 0) return true;
    return root && uint64_t(root->depth) >= count;
}

} // namespace

WindowStream::WindowStream(const char* text, uint32_t length, bool more)
    : NarrowParserStream(text, std::min<uint32_t>(length, uint32_t(TextWindow::kMaxChars))),
      more_(more), beyond_(more ? uint32_t(TextWindow::kMaxChars) - remaining_ : 0) {}

void WindowStream::Needs(uint64_t count) {
    if (more_ && count > remaining_) Reached();
}

void WindowStream::Reached() {
    if (!more_ || reached_) return;
    reached_ = true;
    // The parse is of no use any more: end it now (the parser gives no
    // message for an exception it does not expect). Only the first time, so
    // that nothing throws while the parse unwinds.
    throw PastWindow();
}

void WindowStream::ReadToken(msglib::SeparatorTrieNode* root, std::u16string& out,
                             int32_t maxLength, int32_t flags) {
    NarrowParserStream::ReadToken(root, out, maxLength, flags);
    // The token ends at a separator, or where the scan ran out of text; the
    // scan may have followed the trie from a character before the end for
    // at most the trie's longest sequence, and looked at one more.
    if (more_ && TrieReaches(root, remaining_)) Reached();
}

std::optional<std::string_view> WindowStream::ReadTokenBytes(msglib::SeparatorTrieNode* root,
                                                             std::u16string& out, int32_t maxLength,
                                                             int32_t flags) {
    std::optional<std::string_view> bytes =
        NarrowParserStream::ReadTokenBytes(root, out, maxLength, flags);
    // As ReadToken notes it.
    if (more_ && TrieReaches(root, remaining_)) Reached();
    return bytes;
}

bool WindowStream::LookingAt(const std::u16string& text) {
    Needs(text.size());
    return NarrowParserStream::LookingAt(text);
}

bool WindowStream::Consume(const std::u16string& text) {
    Needs(text.size());
    return NarrowParserStream::Consume(text);
}

bool WindowStream::ConsumeText(const msglib::WCharString& text) {
    Needs(text.View().size());
    return NarrowParserStream::ConsumeText(text);
}

std::u16string WindowStream::ReadRest() {
    Reached();
    return NarrowParserStream::ReadRest();
}

char16_t* WindowStream::ReadRestCopy() {
    Reached();
    return NarrowParserStream::ReadRestCopy();
}

std::u16string WindowStream::Peek(uint32_t count) {
    Needs(count);
    return NarrowParserStream::Peek(count);
}

std::u16string WindowStream::Read(uint32_t count) {
    Needs(count);
    return NarrowParserStream::Read(count);
}

bool WindowStream::AtEnd() {
    Needs(1);
    return NarrowParserStream::AtEnd();
}

} // namespace msgtool
