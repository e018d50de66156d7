// A character trie over separator texts and their escape sequences, with
// which the parser stream finds where a token ends. The root's character
// plays no part; the root's priority is the current separator level.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace msglib {

class SeparatorTrieNode {
public:
    enum TokenKind : int32_t { kSeparatorEnd = 0, kEscapeEnd = 1, kNoToken = 2 };
    static constexpr int32_t kInitialCapacity = 4;

    explicit SeparatorTrieNode(char16_t character = 0, int32_t priority = 0);
    // Deletes the whole subtree without recursing, so that long tokens cannot
    // exhaust the stack.
    ~SeparatorTrieNode();
    SeparatorTrieNode(const SeparatorTrieNode&) = delete;
    SeparatorTrieNode& operator=(const SeparatorTrieNode&) = delete;

    // Adds a token below this node, one node per character up to the first
    // zero unit. The node of the last character takes the priority and the
    // kind; an escape sequence (kind 1) with a replacement keeps a copy of it.
    // Returns 1, or 0 when the text is empty (nothing is changed). Running out
    // of memory throws std::bad_alloc: a trie without one of its separators
    // would read the text wrongly, so the reading that needed it ends. The
    // caller marks the root's first characters for rebuilding.
    int Insert(std::u16string_view text, int32_t kind, int32_t priority,
               std::optional<std::u16string_view> replacement = std::nullopt);

    // Insert, then marks this node's first characters for rebuilding: how
    // the separator list adds a sequence to a root.
    int AddSequence(std::u16string_view text, int32_t kind, int32_t priority,
                    std::optional<std::u16string_view> replacement = std::nullopt);

    // Makes room for more children: `size` entries, or twice the current
    // capacity when it is 0 (never fewer than the children held).
    void GrowChildren(int32_t size);

    // The child with that character, or null.
    SeparatorTrieNode* FindChild(char16_t character) const;

    char16_t character;
    int32_t tokenKind = kNoToken;
    int32_t childCount = 0;
    int32_t childCapacity = 0;
    SeparatorTrieNode** children = nullptr;
    int32_t priority;
    int32_t lowestPriority;
    bool changed = false;
    // For an escape sequence, the separator text it stands for.
    std::optional<std::u16string> replacement;
    // Set by the separator list on the second node of the CR LF sequence.
    bool marker = false;
    std::u16string firstCharacters;
    bool firstCharactersStale = true;
    // For a root, rebuilt with firstCharacters: bit c is set for each first
    // character c below U+0100, so that a reader tests a character with one
    // look-up; `wideFirstCharacters` when any first character is wider.
    std::array<uint64_t, 4> firstCharacterTable{};
    bool wideFirstCharacters = false;

    // Rebuilds firstCharacters and the table from the children whose tokens
    // (or longer tokens through them) are active at `limit`.
    void RebuildFirstCharacters(int32_t limit);
    // True when `c` is one of the first characters (which must be current).
    bool IsFirstCharacter(char16_t c) const {
        if (c < 0x100) return (firstCharacterTable[c >> 6] >> (c & 63)) & 1;
        return wideFirstCharacters && firstCharacters.find(c) != std::u16string::npos;
    }
};

} // namespace msglib
