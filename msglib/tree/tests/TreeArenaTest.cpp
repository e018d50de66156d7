// Where a parsed tree's objects live: the segments, groups and repeated
// items a parse makes come from the message's arena, and any of them that
// leaves the tree (a clone, a removed occurrence) stays valid after the
// message is gone.
#include "ParseDriver.h"
#include "RepeatItemImpl.h"
#include "SegmentGroupImpl.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/text/ParseArena.h"
#include "msglib/tree/MessageImpl.h"
#include "msglib/tree/SegmentImpl.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/EnvelopeDefinitions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msglib {
namespace {

namespace dw = testsupport::defwriter;

// H (one field), up to 9999 S (three fields), then up to 99 groups G of a
// T and an optional S.
dw::Definition TreeDefinition() {
    dw::MessageSet set = testsupport::msglib::X12Set();
    set.segments.push_back(dw::SegmentOf(1, "H", {dw::TextField("H1")}, "H"));
    set.segments.push_back(
        dw::SegmentOf(2, "S", {dw::TextField("A"), dw::TextField("B"), dw::TextField("C")}, "S"));
    set.segments.push_back(dw::SegmentOf(3, "T", {dw::TextField("T1")}, "T"));
    set.messages.push_back(dw::MessageOf(
        "M",
        {dw::SegmentItem("H", 1, true), dw::SegmentItem("S", 2, false, 9999),
         dw::GroupItem("G", {dw::SegmentItem("T", 3, true), dw::SegmentItem("S", 2)}, false, 99)}));
    dw::Definition d;
    d.sets.push_back(std::move(set));
    return d;
}

const std::u16string kText = u"H*1~S*a1*b1*c1~S*a2*b2*c2~T*x~S*g1~T*y~";

struct Parsed {
    Parsed() : warehouse(testsupport::msglib::Load(TreeDefinition(), 857)) {}

    std::unique_ptr<MessageImpl> Parse(const std::u16string& text) const {
        StringParserStream in(text);
        return ParseMessage(*warehouse, in, MessageCallback());
    }

    std::unique_ptr<MessageWarehouseDefn> warehouse;
};

TEST(TreeArena, AParsedTreeComesFromItsMessagesArena) {
    Parsed p;
    const size_t before = ParseArena::LiveArenasForTesting();
    std::unique_ptr<MessageImpl> m = p.Parse(kText);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetEncodedValue(), kText);
    const ParseArena* arena = m->Arena().get();
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before + 1);
    for (const char* path : {"H", "S", "S[0]", "S[1]", "G", "G[0]", "G[0]/T", "G[0]/S", "G[1]/T"})
        EXPECT_EQ(ParseArena::Of(m->GetElementByPath(path)), arena) << path;
    // No scope is left open behind the parse.
    EXPECT_EQ(ParseArena::Current(), nullptr);
    m.reset();
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before);
}

TEST(TreeArena, TextSetIntoAMessageComesFromItsArenaAndReplacesTheOldTree) {
    Parsed p;
    const size_t before = ParseArena::LiveArenasForTesting();
    {
        MessageImpl m(&p.warehouse->MessageSet(0).Message(0));
        // Items made through the element interface come from the heap.
        m.GetElementByPath("H/H1")->SetValue(u"7");
        EXPECT_EQ(ParseArena::Of(m.GetElementByPath("H")), nullptr);
        m.SetEncodedValue(kText.c_str());
        EXPECT_EQ(m.GetEncodedValue(), kText);
        const ParseArena* arena = m.Arena().get();
        EXPECT_EQ(ParseArena::Of(m.GetElementByPath("S[1]")), arena);
        // Setting text again, many times, reuses the arena's storage: the
        // same arena serves, and the text reads back each time.
        for (int i = 0; i < 50; ++i) {
            const std::u16string text =
                u"H*" + std::u16string(1, char16_t(u'a' + i % 26)) + u"~S*x*y*z~T*t~S*s~";
            m.SetEncodedValue(text.c_str());
            ASSERT_EQ(m.GetEncodedValue(), text);
        }
        EXPECT_EQ(m.Arena().get(), arena);
        EXPECT_EQ(ParseArena::Of(m.GetElementByPath("G[0]/S")), arena);
        EXPECT_EQ(ParseArena::LiveArenasForTesting(), before + 1);
    }
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before);
}

TEST(TreeArena, ClonesOutliveTheMessageWhereverTheyWereMade) {
    Parsed p;
    const size_t before = ParseArena::LiveArenasForTesting();
    std::unique_ptr<MessageImpl> m = p.Parse(kText);
    ASSERT_NE(m, nullptr);
    // An element of each kind, and a value inside it.
    struct Kept {
        const char* path;
        const char* valuePath;
        std::u16string value;
        std::unique_ptr<MessageElement> clone;
    };
    struct Place {
        const char* path;
        const char* valuePath;
        const char16_t* value;
    };
    const Place places[] = {{"H", "H1", u"1"},      {"S", "[1]/B", u"b2"},
                            {"S[1]", "C", u"c2"},   {"G", "[1]/T/T1", u"y"},
                            {"G[0]", "S/A", u"g1"}, {"G[1]/T", "T1", u"y"}};
    std::vector<Kept> kept;
    for (const Place& place : places)
        kept.push_back({place.path, place.valuePath, place.value, nullptr});
    // Made outside any parse: from the heap.
    for (Kept& k : kept) {
        const std::u16string text = m->GetElementByPath(k.path)->GetEncodedValue();
        k.clone.reset(m->GetElementByPath(k.path)->Clone());
        EXPECT_EQ(ParseArena::Of(k.clone.get()), nullptr) << k.path;
        EXPECT_EQ(k.clone->GetEncodedValue(), text) << k.path;
    }
    // Made while the message's arena is current: from the arena.
    std::vector<Kept> inArena;
    {
        ParseArenaScope scope(m->Arena());
        for (const Kept& k : kept) {
            inArena.push_back({k.path, k.valuePath, k.value, nullptr});
            inArena.back().clone.reset(m->GetElementByPath(k.path)->Clone());
            EXPECT_EQ(ParseArena::Of(inArena.back().clone.get()), m->Arena().get()) << k.path;
        }
    }
    m.reset();
    // A clone writes with its message's separators, which went with it; its
    // values stay.
    for (const std::vector<Kept>* all : {&kept, &inArena}) {
        for (const Kept& k : *all)
            EXPECT_EQ(k.clone->GetElementByPath(k.valuePath)->GetValue(), k.value) << k.path;
    }
    // The arena's clones hold it; the heap's do not.
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before + 1);
    inArena.clear();
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before);
    for (const Kept& k : kept)
        EXPECT_EQ(k.clone->GetElementByPath(k.valuePath)->GetValue(), k.value) << k.path;
}

// A group keeps its path once built, in its message's arena: the paths
// follow the occurrences as earlier ones go, and a group cloned out of the
// tree builds and keeps its own after the message is gone.
TEST(TreeArena, GroupPathsFollowTheirOccurrencesAndOutliveTheMessage) {
    Parsed p;
    std::u16string text = u"H*1~";
    for (int i = 0; i < 40; ++i)
        text += u"T*" + std::u16string(1, char16_t(u'a' + i % 26)) + u"~S*s~";
    std::unique_ptr<MessageImpl> m = p.Parse(text);
    ASSERT_NE(m, nullptr);
    MessageElement* groups = m->GetElementByPath("G");
    ASSERT_EQ(groups->GetElementCount(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(groups->GetElementAt(i)->GetElementAt(1)->GetPath(),
                  "G[" + std::to_string(i) + "]/S");
    for (int i = 0; i < 30; ++i)
        groups->RemoveElementAt(0);
    std::unique_ptr<MessageElement> clone;
    for (int i = 0; i < 10; ++i) {
        MessageElement* group = groups->GetElementAt(i);
        EXPECT_EQ(group->GetPath(), "G[" + std::to_string(i) + "]");
        EXPECT_EQ(group->GetElementAt(0)->GetValue(),
                  u"T*" + std::u16string(1, char16_t(u'a' + (i + 30) % 26)) + u"~");
    }
    clone.reset(groups->GetElementAt(9)->Clone());
    EXPECT_EQ(clone->GetPath(), "G[9]");
    m.reset();
    // Without its message the copy names itself alone.
    const std::string alone = clone->GetPath();
    EXPECT_EQ(clone->GetElementAt(1)->GetPath(), alone + "/S");
    EXPECT_EQ(clone->GetPath(), alone);
}

TEST(TreeArena, RemovedOccurrencesGoAndTheRestOfTheTreeStays) {
    Parsed p;
    const size_t before = ParseArena::LiveArenasForTesting();
    std::u16string text = u"H*1~";
    for (int i = 0; i < 500; ++i)
        text += u"S*" + std::u16string(1, char16_t(u'a' + i % 26)) + u"*b*c~";
    text += u"T*x~S*g~";
    std::unique_ptr<MessageImpl> m = p.Parse(text);
    ASSERT_NE(m, nullptr);
    MessageElement* repeat = m->GetElementByPath("S");
    ASSERT_EQ(repeat->GetElementCount(), 500);
    // Every other occurrence, then the whole group item.
    for (int i = 499; i >= 0; i -= 2)
        repeat->RemoveElementAt(i);
    m->GetElementByPath("G")->RemoveAllElements();
    std::u16string expected = u"H*1~";
    for (int i = 0; i < 500; i += 2)
        expected += u"S*" + std::u16string(1, char16_t(u'a' + i % 26)) + u"*b*c~";
    EXPECT_EQ(m->GetEncodedValue(), expected);
    // New occurrences, made outside a parse, sit beside the arena's.
    repeat->AppendElement("")->SetEncodedValue(u"S*n*e*w~");
    expected += u"S*n*e*w~";
    EXPECT_EQ(m->GetEncodedValue(), expected);
    m.reset();
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before);
}

} // namespace
} // namespace msglib
