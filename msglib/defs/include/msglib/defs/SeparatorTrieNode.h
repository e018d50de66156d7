// A character trie over separator texts and their escape sequences, with
// which the parser stream finds where a token ends. The root's character
// plays no part; the root's priority is the current separator level.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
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

    // AddSequence for a separator of one character that already has its
    // child below this node, as every level entered or left gives it again:
    // only its end changes. False, changing nothing, for any other text.
    // Kept here so the level changes of a parse make no call for it.
    bool SetSeparatorEnd(std::u16string_view text, int32_t priority) {
        if (text.size() != 1 || text[0] == u'\0') return false;
        const char16_t c = text[0];
        for (int32_t i = 0; i < childCount; ++i) {
            SeparatorTrieNode* child = children[i];
            if (child->character != c) continue;
            depth = std::max(depth, 1);
            changed = true;
            if (priority < child->lowestPriority) {
                child->lowestPriority = priority;
                ++firstVersion_;
            }
            child->priority = priority;
            child->tokenKind = kSeparatorEnd;
            firstCharactersStale = true;
            return true;
        }
        return false;
    }

    // Makes room for more children: `size` entries, or twice the current
    // capacity when it is 0 (never fewer than the children held).
    void GrowChildren(int32_t size);

    // The child with that character, or null. Asked for every field read:
    // kept here so that it makes no call.
    SeparatorTrieNode* FindChild(char16_t c) const {
        for (int32_t i = 0; i < childCount; ++i)
            if (children[i]->character == c) return children[i];
        return nullptr;
    }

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
    // The longest sequence Insert added below this node: how far a walk
    // down from it can go, known without walking it.
    int32_t depth = 0;

    // For a root: which characters start a sequence active at a limit (a
    // token of that priority or below, or a longer one through it), one
    // look-up for a character below U+0100. The table keeps the lowest
    // priority each such character starts; it follows the children Insert
    // adds or lowers, so a change of limit needs no rebuild.
    class FirstCharacterTable {
    public:
        bool Starts(char16_t c, int32_t limit) const {
            if (c < 0x100) return lowest_[c] <= limit && lowest_[c] != kNone;
            return wide_ && root_->WideStartsActiveSequence(c, limit);
        }

    private:
        friend class SeparatorTrieNode;
        static constexpr int32_t kNone = INT32_MAX;
        std::array<int32_t, 256> lowest_;
        // Some child's character is U+0100 or above.
        bool wide_ = false;
        uint32_t version_ = 0;
        const SeparatorTrieNode* root_ = nullptr;
    };
    // The table of this node's children, rebuilt where they changed.
    const FirstCharacterTable& FirstCharacters() {
        if (!firstTable_ || firstTable_->version_ != firstVersion_) RebuildFirstTable();
        return *firstTable_;
    }

private:
    // Makes this node the end of a sequence of that kind and priority.
    void SetEnd(int32_t kind, int32_t priority, std::optional<std::u16string_view> replacement);
    void RebuildFirstTable();
    bool WideStartsActiveSequence(char16_t c, int32_t limit) const;

    // Counts the changes to this node's children that the table follows.
    uint32_t firstVersion_ = 0;
    std::unique_ptr<FirstCharacterTable> firstTable_;
};

} // namespace msglib
