/*
 * Tests the trie that holds separator and escape sequences, one node per UTF-16 unit. Insert
 * follows existing children from the node it is called on, adds the missing ones and gives the
 * last node a token kind, a priority and, for an escape, a replacement text; it returns 1 when
 * something was inserted and 0 for empty text. The tests read the node fields directly after such
 * calls.
 */
#include "msglib/defs/SeparatorTrieNode.h"

#include <gtest/gtest.h>

#include <string>

using namespace msglib;

TEST(SeparatorTrie, SeparatorAndItsEscapeShareTheFirstNode) {
    SeparatorTrieNode root;
    EXPECT_EQ(root.Insert(u"+", SeparatorTrieNode::kSeparatorEnd, 2), 1);
    // The second sequence reuses the + node, so the root still has one child. That node keeps its
    // separator mark while its child ends the escape.
    EXPECT_EQ(root.Insert(u"+?", SeparatorTrieNode::kEscapeEnd, 2, u"+"), 1);
    ASSERT_EQ(root.childCount, 1);
    SeparatorTrieNode* plus = root.children[0];
    EXPECT_EQ(plus->character, u'+');
    EXPECT_EQ(plus->tokenKind, SeparatorTrieNode::kSeparatorEnd);
    ASSERT_EQ(plus->childCount, 1);
    SeparatorTrieNode* question = plus->children[0];
    EXPECT_EQ(question->character, u'?');
    EXPECT_EQ(question->tokenKind, SeparatorTrieNode::kEscapeEnd);
    ASSERT_TRUE(question->replacement.has_value());
    EXPECT_EQ(*question->replacement, u"+");
    EXPECT_TRUE(root.changed);
    EXPECT_TRUE(plus->changed);
    // A fresh leaf starts with the stale flag set and with the initial capacity, though it has no
    // children yet.
    EXPECT_TRUE(question->firstCharactersStale);
    EXPECT_EQ(question->childCapacity, SeparatorTrieNode::kInitialCapacity);
}

TEST(SeparatorTrie, LaterInsertionSetsTheEndPriorityAndLowersThePath) {
    SeparatorTrieNode root;
    root.Insert(u"ab", SeparatorTrieNode::kSeparatorEnd, 3);
    // The end node takes the latest value, so its priority goes 3, 1 and later 999, while
    // lowestPriority comes down to at most 1 along the path.
    root.Insert(u"ab", SeparatorTrieNode::kSeparatorEnd, 1);
    SeparatorTrieNode* a = root.FindChild(u'a');
    ASSERT_NE(a, nullptr);
    SeparatorTrieNode* b = a->FindChild(u'b');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->priority, 1);
    EXPECT_LE(a->lowestPriority, 1);
    EXPECT_LE(b->lowestPriority, 1);
    // Deactivating a token raises only its end node's priority.
    root.Insert(u"ab", SeparatorTrieNode::kSeparatorEnd, 999);
    EXPECT_EQ(b->priority, 999);
    // The path keeps 1 although the token now has 999, so lowestPriority is a lower bound and not
    // the exact minimum of the priorities below.
    EXPECT_EQ(a->lowestPriority, 1);
}

TEST(SeparatorTrie, ChildrenGrowByDoubling) {
    SeparatorTrieNode root;
    for (char16_t c : std::u16string(u"abcd"))
        root.Insert(std::u16string(1, c), 0, 1);
    // Four children fill the array, so the fifth insertion is the one that doubles it from 4 to 8.
    EXPECT_EQ(root.childCapacity, 4);
    root.Insert(u"e", 0, 1);
    EXPECT_EQ(root.childCount, 5);
    EXPECT_EQ(root.childCapacity, 8);
    EXPECT_EQ(root.children[4]->character, u'e');
    // An explicit growth takes the requested size and does not round 20 to a power of two.
    // Existing children keep their slots, and with five children slot 5 is the first unused one,
    // which must be null.
    root.GrowChildren(20);
    EXPECT_EQ(root.childCapacity, 20);
    EXPECT_EQ(root.children[0]->character, u'a');
    EXPECT_EQ(root.children[5], nullptr);
}

TEST(SeparatorTrie, ReplacementIsReplacedOnlyWhenItDiffers) {
    SeparatorTrieNode root;
    root.Insert(u"?:", SeparatorTrieNode::kEscapeEnd, 1, u":");
    // The pointer is taken before the second insertion and read after it, which works because
    // inserting the same text reaches the same node instead of building another.
    SeparatorTrieNode* end = root.FindChild(u'?')->FindChild(u':');
    root.Insert(u"?:", SeparatorTrieNode::kEscapeEnd, 1, u"::");
    EXPECT_EQ(*end->replacement, u"::");
    // A separator insertion keeps no replacement.
    root.Insert(u"*", SeparatorTrieNode::kSeparatorEnd, 1, u"x");
    EXPECT_FALSE(root.FindChild(u'*')->replacement.has_value());
}

TEST(SeparatorTrie, TextStopsAtZeroAndEmptyTextChangesNothing) {
    SeparatorTrieNode root(0, 5);
    // The explicit length 3 is needed: built from the literal alone, the string would hold just x
    // and the zero would not be tested.
    EXPECT_EQ(root.Insert(std::u16string(u"x\0y", 3), 0, 1), 1);
    ASSERT_NE(root.FindChild(u'x'), nullptr);
    EXPECT_EQ(root.FindChild(u'x')->childCount, 0);
    // Empty text has no end node to mark. If the root were treated as one, its priority 5 would be
    // overwritten and it would become a token.
    EXPECT_EQ(root.Insert(u"", 0, 1), 0);
    EXPECT_EQ(root.Insert(std::u16string(1, u'\0'), 0, 1), 0);
    EXPECT_EQ(root.priority, 5); // the root's level is untouched
    EXPECT_EQ(root.tokenKind, SeparatorTrieNode::kNoToken);
}

TEST(SeparatorTrie, DepthIsTheLongestSequenceInserted) {
    SeparatorTrieNode root;
    EXPECT_EQ(root.depth, 0);
    root.Insert(u"~", SeparatorTrieNode::kSeparatorEnd, 0);
    EXPECT_EQ(root.depth, 1);
    root.Insert(u"\r\n", SeparatorTrieNode::kSeparatorEnd, 0);
    EXPECT_EQ(root.depth, 2);
    // Shorter, empty or cut at a zero unit: no deeper than what it adds.
    root.Insert(u"*", SeparatorTrieNode::kSeparatorEnd, 0);
    root.Insert(u"", SeparatorTrieNode::kSeparatorEnd, 0);
    // The view has 8 units, but the zero cuts it after the first, which adds one level and leaves
    // the depth at 2.
    root.Insert(std::u16string_view(u"?\0abcdef", 8), SeparatorTrieNode::kEscapeEnd, 0, u"~");
    EXPECT_EQ(root.depth, 2);
    root.Insert(u"!!!", SeparatorTrieNode::kSeparatorEnd, 5);
    EXPECT_EQ(root.depth, 3);
    // Only the node inserted into counts it.
    EXPECT_EQ(root.FindChild(u'!')->depth, 0);
}

TEST(SeparatorTrie, VeryLongTokenFreesWithoutRecursion) {
    SeparatorTrieNode root;
    // The check that counts is the destruction of root at the end of the test: the chain is 200000
    // nodes deep, and a destructor that called itself for each level could exhaust the stack.
    std::u16string longText(200000, u'-');
    EXPECT_EQ(root.Insert(longText, 0, 1), 1);
}

namespace msglib {
namespace {

TEST(SeparatorTrie, AddSequenceMarksTheFirstCharactersStale) {
    SeparatorTrieNode root;
    // The flag is cleared by hand because a new node starts with it set; otherwise the expectation
    // below would hold even if AddSequence left it alone.
    root.firstCharactersStale = false;
    EXPECT_EQ(root.AddSequence(u"*", SeparatorTrieNode::kSeparatorEnd, 0), 1);
    EXPECT_TRUE(root.firstCharactersStale);
    root.firstCharactersStale = false;
    // An empty sequence sets the flag too, although it returns 0 and adds no child.
    EXPECT_EQ(root.AddSequence(u"", SeparatorTrieNode::kSeparatorEnd, 0), 0);
    EXPECT_TRUE(root.firstCharactersStale);
    EXPECT_EQ(root.childCount, 1);
}

} // namespace
} // namespace msglib
