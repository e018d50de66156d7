#include "msglib/defs/SeparatorTrieNode.h"

#include <algorithm>
#include <new>
#include <vector>

namespace msglib {

SeparatorTrieNode::SeparatorTrieNode(char16_t c, int32_t p)
    : character(c), childCapacity(kInitialCapacity),
      children(new SeparatorTrieNode*[kInitialCapacity]()), priority(p), lowestPriority(p) {}

SeparatorTrieNode::~SeparatorTrieNode() {
    // Detach the children of every node before deleting it, so each delete
    // sees a node without children and long texts recurse no deeper. Nothing
    // is allocated: a trie goes while memory runs out too. A node that finds
    // the local stack full is deleted with its children, by its own
    // destructor, which only a trie wider than the stack ever needs.
    constexpr size_t kStackSize = 256;
    SeparatorTrieNode* pending[kStackSize];
    size_t top = 0;
    auto push = [&](SeparatorTrieNode* node) {
        if (top < kStackSize)
            pending[top++] = node;
        else
            delete node;
    };
    for (int32_t i = 0; i < childCount; ++i)
        push(children[i]);
    childCount = 0;
    while (top > 0) {
        SeparatorTrieNode* node = pending[--top];
        for (int32_t i = 0; i < node->childCount; ++i)
            push(node->children[i]);
        node->childCount = 0;
        delete node;
    }
    delete[] children;
}

void SeparatorTrieNode::GrowChildren(int32_t size) {
    if (size <= 0) size = childCapacity > 0 ? childCapacity * 2 : kInitialCapacity;
    size = std::max(size, childCount);
    auto** grown = new SeparatorTrieNode*[size]();
    std::copy(children, children + childCount, grown);
    delete[] children;
    children = grown;
    childCapacity = size;
}

void SeparatorTrieNode::RebuildFirstTable() {
    if (!firstTable_) firstTable_ = std::make_unique<FirstCharacterTable>();
    FirstCharacterTable& table = *firstTable_;
    table.lowest_.fill(FirstCharacterTable::kNone);
    table.wide_ = false;
    for (int32_t i = 0; i < childCount; ++i) {
        const SeparatorTrieNode* child = children[i];
        if (child->character < 0x100)
            table.lowest_[child->character] = child->lowestPriority;
        else
            table.wide_ = true;
    }
    table.version_ = firstVersion_;
    table.root_ = this;
}

bool SeparatorTrieNode::WideStartsActiveSequence(char16_t c, int32_t limit) const {
    const SeparatorTrieNode* child = FindChild(c);
    return child && child->lowestPriority <= limit;
}

int SeparatorTrieNode::Insert(std::u16string_view text, int32_t kind, int32_t prio,
                              std::optional<std::u16string_view> replacementText) {
    // A separator of one character already in the trie, as every level
    // entered or left gives it again: only its end changes.
    if (text.size() == 1 && text[0] != u'\0') {
        if (SeparatorTrieNode* child = FindChild(text[0])) {
            depth = std::max(depth, 1);
            changed = true;
            if (prio < child->lowestPriority) {
                child->lowestPriority = prio;
                ++firstVersion_;
            }
            child->SetEnd(kind, prio, replacementText);
            return 1;
        }
    }
    text = text.substr(0, std::min(text.size(), text.find(u'\0')));
    // An empty token would make this node its end and overwrite its
    // priority, which for the root is the current level.
    if (text.empty()) return 0;
    depth = std::max(depth, int32_t(std::min<size_t>(text.size(), INT32_MAX)));
    SeparatorTrieNode* node = this;
    for (char16_t c : text) {
        node->changed = true;
        SeparatorTrieNode* child = node->FindChild(c);
        if (child) {
            if (prio < child->lowestPriority) {
                child->lowestPriority = prio;
                ++node->firstVersion_;
            }
        } else {
            if (node->childCount == node->childCapacity) node->GrowChildren(0);
            child = new SeparatorTrieNode(c, prio);
            node->children[node->childCount++] = child;
            ++node->firstVersion_;
        }
        node = child;
    }
    node->SetEnd(kind, prio, replacementText);
    return 1;
}

void SeparatorTrieNode::SetEnd(int32_t kind, int32_t prio,
                               std::optional<std::u16string_view> replacementText) {
    priority = prio;
    tokenKind = kind;
    if (kind == kEscapeEnd && replacementText) {
        if (!replacement || *replacement != *replacementText)
            replacement = std::u16string(*replacementText);
    }
}

int SeparatorTrieNode::AddSequence(std::u16string_view text, int32_t kind, int32_t prio,
                                   std::optional<std::u16string_view> replacementText) {
    const int result = Insert(text, kind, prio, replacementText);
    firstCharactersStale = true;
    return result;
}

} // namespace msglib
