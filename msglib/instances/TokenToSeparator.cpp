#include "msglib/instances/TokenToSeparator.h"

#include "msglib/defs/SeparatorTrieNode.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace msglib {

std::optional<std::string_view> ReadTokenToSeparator(NarrowParserStream& in,
                                                     SeparatorTrieNode* root, char16_t separator) {
    if (!root) return std::nullopt;
    // The separator ends a token by itself where it stands, as
    // SeparatorStandsFirst asks of it.
    const SeparatorTrieNode* end = root->FindChild(separator);
    if (!end || end->childCount > 0 || end->tokenKind != SeparatorTrieNode::kSeparatorEnd ||
        end->priority > root->priority)
        return std::nullopt;
    // The token read scans for the characters that begin a sequence active
    // at the root's limit: the first one met must be the separator. A byte
    // below 0x80 stands for the character of its own code.
    const int32_t limit = root->priority;
    const SeparatorTrieNode::FirstCharacterTable& first = root->FirstCharacters();
    const uint32_t depth = uint32_t(std::max(root->depth, 0));
    const char* const from = in.GetCurrent();
    const uint32_t remaining = in.Remaining();
    for (uint32_t k = 0; k < remaining; ++k) {
        const auto byte = static_cast<unsigned char>(from[k]);
        const char16_t c = byte < 0x80 ? char16_t(byte) : NarrowParserStream::Widen(char(byte));
        if (!first.Starts(c, limit)) continue;
        // More input than the trie's longest sequence must be held from the
        // separator on, as where it is taken by itself.
        if (c != separator || remaining - k <= depth) return std::nullopt;
        const ParserPosition after(from + k + 1, remaining - k - 1);
        in.RestorePosition(&after);
        return std::string_view(from, k);
    }
    return std::nullopt;
}

std::optional<std::string_view>
ReadTokenToFieldSeparator(SeparatorList& list, NarrowParserStream& in, const std::u16string& text) {
    const int32_t crlf = list.crlfReplacementIndex();
    if (text.size() != 1 || (crlf >= 0 && crlf == list.CurrentLevel())) return std::nullopt;
    if (list.triesChanged()) list.RebuildTokenTrie();
    return ReadTokenToSeparator(in, list.MainTrie(), text[0]);
}

} // namespace msglib
