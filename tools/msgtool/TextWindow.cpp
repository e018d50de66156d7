#include "TextWindow.h"

#include "msglib/defs/SeparatorTrieNode.h"
#include "platform/text/text.h"

#include <algorithm>
#include <vector>

namespace msgtool {

// ---- TextWindow -------------------------------------------------------------------------------

TextWindow::TextWindow(platform::fs::File& file, size_t chars)
    : file_(file), chars_(std::clamp<size_t>(chars, 1, kMaxChars)) {}

void TextWindow::ReadUpTo(size_t chars) {
    constexpr size_t kChunk = 1 << 16;
    // Each chunk is widened in a small buffer and appended: the window's
    // memory is written once, not cleared first and then filled.
    while (!atEnd_ && text_.size() < chars) {
        bytes_.resize(std::min(kChunk, chars - text_.size()));
        const int64_t got = file_.Read(bytes_.data(), bytes_.size());
        if (got < 0) throw InputFailed(file_.ErrorText());
        if (got == 0) {
            atEnd_ = true;
            break;
        }
        wide_.resize(size_t(got));
        for (size_t i = 0; i < size_t(got); ++i)
            wide_[i] =
                char16_t(platform::text::Cp1252ToCodePoint(static_cast<unsigned char>(bytes_[i])));
        text_.append(wide_);
    }
}

void TextWindow::MoveTo(uint64_t offset) {
    const uint64_t held = begin_ + text_.size();
    start_ = size_t(std::clamp(offset, begin_, held) - begin_);
    if (atEnd_ || Available() >= std::max<size_t>(chars_ / 2, 1)) return;
    DropRead();
    ReadUpTo(chars_);
}

bool TextWindow::Grow() {
    if (atEnd_ || Available() >= kMaxChars) return false;
    DropRead();
    ReadUpTo(std::min(kMaxChars, std::max(chars_, 4 * text_.size())));
    return true;
}

void TextWindow::DropRead() {
    text_.erase(0, start_);
    begin_ += start_;
    start_ = 0;
}

// ---- WindowStream ---------------------------------------------------------------------------

namespace {

// The most characters a walk down the trie can take: its longest sequence.
uint64_t TrieDepth(const msglib::SeparatorTrieNode* root) {
    if (!root) return 0;
    uint64_t deepest = 0;
    std::vector<std::pair<const msglib::SeparatorTrieNode*, uint64_t>> open{{root, 0}};
    while (!open.empty()) {
        const auto [node, depth] = open.back();
        open.pop_back();
        deepest = std::max(deepest, depth);
        for (int32_t i = 0; i < node->childCount; ++i)
            open.emplace_back(node->children[i], depth + 1);
    }
    return deepest;
}

// Whether a walk down the trie can take `count` characters or more. Asked
// for every token, so the usual shallow trie is walked without allocating;
// a deeper one is measured whole.
bool TrieReaches(const msglib::SeparatorTrieNode* root, uint64_t count) {
    if (count == 0) return true;
    if (!root) return false;
    constexpr int kInline = 16;
    const msglib::SeparatorTrieNode* path[kInline];
    int32_t next[kInline];
    int depth = 0;
    path[0] = root;
    next[0] = 0;
    while (depth >= 0) {
        if (uint64_t(depth) >= count) return true;
        const msglib::SeparatorTrieNode* node = path[depth];
        if (next[depth] >= node->childCount) {
            --depth;
            continue;
        }
        if (depth + 1 == kInline) return TrieDepth(root) >= count;
        path[depth + 1] = node->children[next[depth]++];
        next[depth + 1] = 0;
        ++depth;
    }
    return false;
}

} // namespace

WindowStream::WindowStream(const char16_t* text, uint32_t length, bool more)
    : StringParserStream(text, std::min<uint32_t>(length, uint32_t(TextWindow::kMaxChars))),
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
    StringParserStream::ReadToken(root, out, maxLength, flags);
    // The token ends at a separator, or where the scan ran out of text; the
    // scan may have followed the trie from a character before the end for
    // at most the trie's longest sequence, and looked at one more.
    if (more_ && TrieReaches(root, remaining_)) Reached();
}

bool WindowStream::LookingAt(const std::u16string& text) {
    Needs(text.size());
    return StringParserStream::LookingAt(text);
}

bool WindowStream::Consume(const std::u16string& text) {
    Needs(text.size());
    return StringParserStream::Consume(text);
}

std::u16string WindowStream::ReadRest() {
    Reached();
    return StringParserStream::ReadRest();
}

char16_t* WindowStream::ReadRestCopy() {
    Reached();
    return StringParserStream::ReadRestCopy();
}

std::u16string WindowStream::Peek(uint32_t count) {
    Needs(count);
    return StringParserStream::Peek(count);
}

std::u16string WindowStream::Read(uint32_t count) {
    Needs(count);
    return StringParserStream::Read(count);
}

bool WindowStream::AtEnd() {
    Needs(1);
    return StringParserStream::AtEnd();
}

bool WindowStream::Fill(const char16_t* from, uint32_t needed) {
    Reached();
    return StringParserStream::Fill(from, needed);
}

} // namespace msgtool
