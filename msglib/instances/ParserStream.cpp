#include "msglib/instances/ParserStream.h"

#include "msglib/defs/SeparatorTrieNode.h"
#include "platform/text/text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace msglib {

std::optional<char16_t> ParserStream::NextInHand() {
    if (NarrowParserStream* narrow = AsNarrow()) {
        if (narrow->Remaining() == 0) return std::nullopt;
        return NarrowParserStream::Widen(*narrow->GetCurrent());
    }
    if (std::optional<std::u16string_view> rest = RestInMemory(); rest && !rest->empty())
        return rest->front();
    return std::nullopt;
}

// ---- BufferedParserStream --------------------------------------------------------------

bool BufferedParserStream::Available(uint32_t count) {
    if (remaining_ >= count) return true;
    return Fill(current_, count - remaining_) && remaining_ >= count;
}

bool BufferedParserStream::LookingAt(const std::u16string& text) {
    if (text.empty()) return true;
    if (!Available(uint32_t(text.size()))) return false;
    return std::equal(text.begin(), text.end(), current_);
}

bool BufferedParserStream::ConsumeText(const WCharString& text) {
    return Consume(std::u16string(text.View()));
}

bool BufferedParserStream::Consume(const std::u16string& text) {
    if (!BufferedParserStream::LookingAt(text)) return false;
    Advance(uint32_t(text.size()));
    return true;
}

bool BufferedParserStream::ConsumeEither(const std::u16string& a, const std::u16string& b) {
    const std::u16string& first = a.size() > b.size() ? a : b;
    const std::u16string& second = a.size() > b.size() ? b : a;
    return Consume(first) || Consume(second);
}

std::u16string BufferedParserStream::Peek(uint32_t count) {
    Available(count);
    return std::u16string(current_, std::min(count, remaining_));
}

std::u16string BufferedParserStream::Read(uint32_t count) {
    std::u16string text = Peek(count);
    Advance(uint32_t(text.size()));
    return text;
}

// ---- StringParserStream ------------------------------------------------------------------

namespace {
const char16_t kEmptyText[1] = {0};
}

StringParserStream::StringParserStream(const char16_t* text, uint32_t length) {
    if (!text) {
        text = kEmptyText;
        length = 0;
    }
    if (length == kUpToNul) {
        length = 0;
        while (text[length] != 0)
            ++length;
    }
    start_ = current_ = text;
    remaining_ = length;
}

StringParserStream::StringParserStream(const std::u16string& text) {
    start_ = current_ = text.empty() ? kEmptyText : text.data();
    remaining_ = uint32_t(text.size());
}

bool StringParserStream::Fill(const char16_t*, uint32_t) {
    return false;
}

bool StringParserStream::LookingAt(const std::u16string& text) {
    if (text.size() > remaining_) return false;
    // Most texts asked about are not there: the first character tells.
    return text.empty() ||
           (current_[0] == text[0] && std::equal(text.begin() + 1, text.end(), current_ + 1));
}

bool StringParserStream::Consume(const std::u16string& text) {
    if (!LookingAt(text)) return false;
    Advance(uint32_t(text.size()));
    return true;
}

std::u16string StringParserStream::ReadRest() {
    std::u16string rest(current_, remaining_);
    Advance(remaining_);
    return rest;
}

char16_t* StringParserStream::ReadRestCopy() {
    auto* copy = new char16_t[size_t(remaining_) + 1];
    std::copy(current_, current_ + remaining_, copy);
    copy[remaining_] = 0;
    Advance(remaining_);
    return copy;
}

ParserPosition* StringParserStream::SavePosition() {
    return new ParserPosition(Position());
}

void StringParserStream::RestorePosition(const ParserPosition* position) {
    if (!position) return;
    current_ = position->Current();
    remaining_ = position->Remaining();
}

namespace {

bool HasChildren(const SeparatorTrieNode* node) {
    return node->childCount > 0;
}

// A child the walk may enter: its token is active, or longer tokens pass
// through it.
const SeparatorTrieNode* EnterableChild(const SeparatorTrieNode* node, char16_t c, int32_t limit) {
    for (int32_t i = 0; i < node->childCount; ++i) {
        const SeparatorTrieNode* child = node->children[i];
        if (child->character == c && (child->priority <= limit || HasChildren(child))) return child;
    }
    return nullptr;
}

// The token read of both in-memory streams, over text of either width:
// `widen` gives the character a unit of the text stands for, `append` adds
// a range of the text to the token, `replace` adds the text an escape
// sequence stands for, `advance` moves the stream. Reads up to the next
// separator of the trie, as ParserStream::ReadToken says.
template <class Unit, class Widen, class Append, class Replace, class Advance>
void ReadTokenOver(const Unit* const& current_, const uint32_t& remaining_, SeparatorTrieNode* root,
                   int32_t maxLength, int32_t flags, Widen widen, Append append, Replace replace,
                   Advance advance) {
    const uint32_t length =
        (maxLength <= 0 || uint32_t(maxLength) > remaining_) ? remaining_ : uint32_t(maxLength);
    const Unit* const windowEnd = current_ + length;
    const Unit* const textEnd = current_ + remaining_;
    const bool replacing = (flags & 0xFF) != 0;
    const Unit* tokenEnd = windowEnd;

    if (root) {
        const int32_t limit = root->priority;
        const SeparatorTrieNode::FirstCharacterTable& first = root->FirstCharacters();
        auto starts = [&first, limit](char16_t c) { return first.Starts(c, limit); };
        // A separator of one character, which no longer sequence continues,
        // standing first: the token is empty. Every field's separator is
        // met so, after the field is read, and the walk below would come to
        // the same end.
        if (length > 0) {
            const char16_t lead = widen(*current_);
            if (starts(lead)) {
                const SeparatorTrieNode* child = EnterableChild(root, lead, limit);
                if (child && !HasChildren(child) &&
                    child->tokenKind == SeparatorTrieNode::kSeparatorEnd &&
                    child->priority <= limit)
                    return;
            }
        }
        auto startsUnit = [&starts, &widen](Unit u) { return starts(widen(u)); };

        // Every pass moves `scan` forward by at least one character, so the
        // loop ends however the trie is shaped.
        const Unit* scan = current_;
        while (scan < windowEnd) {
            const Unit* candidate = std::find_if(scan, windowEnd, startsUnit);
            if (candidate == windowEnd) break;

            // Follow the trie as far as the input matches; `depth` counts the
            // characters of the sequence reached.
            const SeparatorTrieNode* node = root;
            const Unit* p = candidate;
            bool reachedWindowEnd = false;
            while (HasChildren(node)) {
                if (p == windowEnd) {
                    reachedWindowEnd = true;
                    break;
                }
                const SeparatorTrieNode* child = EnterableChild(node, widen(*p), limit);
                if (!child) break;
                node = child;
                ++p;
            }
            if (reachedWindowEnd && length < remaining_ && HasChildren(node)) {
                // A separator may start inside the window and end after it.
                while (HasChildren(node) && p < textEnd) {
                    const SeparatorTrieNode* child = EnterableChild(node, widen(*p), limit);
                    if (!child) break;
                    node = child;
                    ++p;
                }
                if (!HasChildren(node)) {
                    tokenEnd = candidate;
                    break;
                }
            }
            const Unit* const sequenceEnd = p;

            if (node->tokenKind == SeparatorTrieNode::kSeparatorEnd && node->priority <= limit &&
                node != root) {
                tokenEnd = candidate;
                break;
            }
            if (node->tokenKind == SeparatorTrieNode::kEscapeEnd) {
                const bool crlfStandsIn =
                    node->marker && node->replacement &&
                    std::any_of(node->replacement->begin(), node->replacement->end(), starts);
                if (replacing) {
                    append(current_, candidate);
                    advance(uint32_t(candidate - current_));
                    if (crlfStandsIn) {
                        tokenEnd = candidate;
                        break;
                    }
                    if (node->replacement) {
                        replace(*node->replacement);
                        advance(uint32_t(sequenceEnd - current_));
                    }
                    scan = sequenceEnd;
                    continue;
                }
                if (crlfStandsIn) {
                    const char16_t lead = (*node->replacement)[0];
                    if (EnterableChild(root, lead, limit)) {
                        tokenEnd = candidate;
                        break;
                    }
                    scan = std::min(candidate + 2, windowEnd);
                    continue;
                }
                scan = sequenceEnd;
                continue;
            }
            scan = candidate + 1;
        }
    }

    // A replaced escape sequence may reach past the window: nothing more
    // belongs to this token then.
    if (tokenEnd < current_) tokenEnd = current_;
    append(current_, tokenEnd);
    advance(uint32_t(tokenEnd - current_));
}

} // namespace

void StringParserStream::ReadToken(SeparatorTrieNode* root, std::u16string& out, int32_t maxLength,
                                   int32_t flags) {
    ReadTokenOver(
        current_, remaining_, root, maxLength, flags, [](char16_t c) { return c; },
        [&out](const char16_t* from, const char16_t* to) { out.append(from, to); },
        [&out](const std::u16string& text) { out.append(text); },
        [this](uint32_t count) { Advance(count); });
}

// ---- NarrowParserStream ------------------------------------------------------------------

namespace {

// Appends the characters that the bytes stand for, after `table`.
void AppendWidened(std::u16string& out, const char* from, const char* to, const char16_t* table) {
    const size_t at = out.size();
    out.resize(at + size_t(to - from));
    char16_t* into = out.data() + at;
    for (; from != to; ++from)
        *into++ = table[static_cast<unsigned char>(*from)];
}

bool BytesMatch(const char* bytes, std::u16string_view text, const char16_t* table) {
    for (size_t i = 0; i < text.size(); ++i)
        if (table[static_cast<unsigned char>(bytes[i])] != text[i]) return false;
    return true;
}

const char kEmptyBytes[1] = {0};

} // namespace

namespace {

// Made when the library loads, so that asking for it costs no check of a
// first use: it is asked for by every token and every look ahead.
const std::array<char16_t, 256> kWidening = [] {
    std::array<char16_t, 256> t{};
    for (size_t b = 0; b < t.size(); ++b)
        t[b] = char16_t(platform::text::Cp1252ToCodePoint(static_cast<unsigned char>(b)));
    return t;
}();

} // namespace

const char16_t* NarrowParserStream::WideningTable() {
    return kWidening.data();
}

NarrowParserStream::NarrowParserStream(const char* text, uint32_t length) {
    if (!text) {
        text = kEmptyBytes;
        length = 0;
    }
    current_ = text;
    remaining_ = length;
}

void NarrowParserStream::ReadToken(SeparatorTrieNode* root, std::u16string& out, int32_t maxLength,
                                   int32_t flags) {
    const char16_t* table = WideningTable();
    ReadTokenOver(
        current_, remaining_, root, maxLength, flags,
        [table](char byte) { return table[static_cast<unsigned char>(byte)]; },
        [&out, table](const char* from, const char* to) { AppendWidened(out, from, to, table); },
        [&out](const std::u16string& text) { out.append(text); },
        [this](uint32_t count) { Advance(count); });
}

std::optional<std::string_view> NarrowParserStream::ReadTokenBytes(SeparatorTrieNode* root,
                                                                   std::u16string& out,
                                                                   int32_t maxLength,
                                                                   int32_t flags) {
    const char16_t* table = WideningTable();
    // The token's bytes while they are one run of the input from where the
    // read began; once an escape sequence is replaced, or the token is not
    // one run, the token is made in `out` as ReadToken makes it.
    const char* const start = current_;
    const char* runEnd = start;
    bool widened = false;
    auto widen = [&] {
        AppendWidened(out, start, runEnd, table);
        widened = true;
    };
    ReadTokenOver(
        current_, remaining_, root, maxLength, flags,
        [table](char byte) { return table[static_cast<unsigned char>(byte)]; },
        [&](const char* from, const char* to) {
            if (from == to) return;
            if (!widened) {
                if (from == runEnd) {
                    runEnd = to;
                    return;
                }
                widen();
            }
            AppendWidened(out, from, to, table);
        },
        [&](const std::u16string& text) {
            if (!widened) widen();
            out.append(text);
        },
        [this](uint32_t count) { Advance(count); });
    if (widened) return std::nullopt;
    return std::string_view(start, size_t(runEnd - start));
}

void NarrowParserStream::AppendWidenedBytes(std::u16string& out, std::string_view bytes) {
    AppendWidened(out, bytes.data(), bytes.data() + bytes.size(), WideningTable());
}

bool NarrowParserStream::SeparatorStandsFirst(SeparatorTrieNode* root) const {
    if (!root || remaining_ <= uint32_t(std::max(root->depth, 0))) return false;
    // As the token read decides before it scans: a character has one child
    // at most, and an active one without children is such a separator.
    const SeparatorTrieNode* child =
        root->FindChild(kWidening[static_cast<unsigned char>(*current_)]);
    return child && !HasChildren(child) && child->tokenKind == SeparatorTrieNode::kSeparatorEnd &&
           child->priority <= root->priority;
}

bool NarrowParserStream::LooksAt(std::u16string_view text) const {
    if (text.size() > remaining_) return false;
    return text.empty() || (kWidening[static_cast<unsigned char>(current_[0])] == text[0] &&
                            BytesMatch(current_ + 1, text.substr(1), kWidening.data()));
}

bool NarrowParserStream::LookingAt(const std::u16string& text) {
    return LooksAt(text);
}

bool NarrowParserStream::ConsumeText(const WCharString& text) {
    const std::u16string_view view = text.View();
    if (!LooksAt(view)) return false;
    Advance(uint32_t(view.size()));
    return true;
}

bool NarrowParserStream::Consume(const std::u16string& text) {
    if (!LooksAt(text)) return false;
    Advance(uint32_t(text.size()));
    return true;
}

bool NarrowParserStream::ConsumeEither(const std::u16string& a, const std::u16string& b) {
    const std::u16string& first = a.size() > b.size() ? a : b;
    const std::u16string& second = a.size() > b.size() ? b : a;
    return Consume(first) || Consume(second);
}

std::u16string NarrowParserStream::ReadRest() {
    std::u16string rest;
    AppendWidened(rest, current_, current_ + remaining_, WideningTable());
    Advance(remaining_);
    return rest;
}

char16_t* NarrowParserStream::ReadRestCopy() {
    auto* copy = new char16_t[size_t(remaining_) + 1];
    const char16_t* table = WideningTable();
    for (uint32_t i = 0; i < remaining_; ++i)
        copy[i] = table[static_cast<unsigned char>(current_[i])];
    copy[remaining_] = 0;
    Advance(remaining_);
    return copy;
}

std::u16string NarrowParserStream::Peek(uint32_t count) {
    std::u16string text;
    AppendWidened(text, current_, current_ + std::min(count, remaining_), WideningTable());
    return text;
}

std::u16string NarrowParserStream::Read(uint32_t count) {
    std::u16string text = Peek(count);
    Advance(uint32_t(text.size()));
    return text;
}

ParserPosition* NarrowParserStream::SavePosition() {
    return new ParserPosition(Position());
}

void NarrowParserStream::RestorePosition(const ParserPosition* position) {
    if (!position) return;
    current_ = position->NarrowCurrent();
    remaining_ = position->Remaining();
}

} // namespace msglib
