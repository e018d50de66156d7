// Groups and repeated items of every shape, read from text and worked through
// the element interface: which elements they hold, in what order and at what
// positions, and what they write, copy, remove and take when an empty item is
// set. A wide group holds a few of its 130 items; a choice one of its
// alternatives; repeated items none, one, two or many occurrences.
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/text/Exceptions.h"
#include "msglib/tree/MessageImpl.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msglib {
namespace {

namespace dw = testsupport::defwriter;

constexpr int kWideItems = 130;

// M: H (required); Small, a group of three; Wide, a group of 130 segments
// W0..W129; Pick, a choice of PA or PB; Any, an unordered group of UA and UB;
// R, a repeated segment; G, a repeated group of GA (required) and GB; T.
// Every segment has one field, K.
std::unique_ptr<MessageWarehouseDefn> ShapesDefinition() {
    dw::MessageSet set = testsupport::msglib::X12Set();
    auto segment = [&](const std::string& tag) {
        const int32_t id = int32_t(set.segments.size() + 1);
        set.segments.push_back(dw::SegmentOf(uint32_t(id), tag, {dw::TextField("K")}, tag));
        return id;
    };
    std::vector<dw::Item> items;
    items.push_back(dw::SegmentItem("H", segment("H"), true));
    std::vector<dw::Item> small;
    for (const std::string tag : {"SA", "SB", "SC"})
        small.push_back(dw::SegmentItem(tag, segment(tag)));
    items.push_back(dw::GroupItem("Small", std::move(small)));
    std::vector<dw::Item> wide;
    for (int i = 0; i < kWideItems; ++i) {
        const std::string tag = "W" + std::to_string(i);
        wide.push_back(dw::SegmentItem(tag, segment(tag)));
    }
    items.push_back(dw::GroupItem("Wide", std::move(wide)));
    items.push_back(dw::ChoiceItem(
        "Pick", {dw::SegmentItem("PA", segment("PA")), dw::SegmentItem("PB", segment("PB"))}));
    items.push_back(dw::UnorderedItem(
        "Any", {dw::SegmentItem("UA", segment("UA")), dw::SegmentItem("UB", segment("UB"))}));
    items.push_back(dw::SegmentItem("R", segment("R"), false, 0));
    const int32_t ga = segment("GA");
    const int32_t gb = segment("GB");
    items.push_back(
        dw::GroupItem("G", {dw::SegmentItem("GA", ga, true), dw::SegmentItem("GB", gb)}, false, 0));
    items.push_back(dw::SegmentItem("T", segment("T"), true));
    set.messages.push_back(dw::MessageOf("M", std::move(items)));
    dw::Definition d;
    d.sets.push_back(std::move(set));
    return testsupport::msglib::Load(d, 857);
}

// The paths of every element below `e` down to the segments, as selections
// see them (they build nothing), each checked against the position its
// parent gives it and the path from `root`: both lead to the element itself.
void List(MessageElement& root, MessageElement& e, std::vector<std::string>& out) {
    const int32_t type = e.GetNodeType();
    const bool occurrences = type == v3Repeating;
    const ElementCollection children = e.GetElementCollection(occurrences ? "[*]" : "*");
    for (int32_t i = 0; i < children.GetElementCount(); ++i) {
        MessageElement* child = children.GetElementAt(i);
        out.push_back(child->GetPath());
        EXPECT_EQ(e.GetElementAt(child->GetElementIndex()), child) << child->GetPath();
        EXPECT_EQ(root.GetElementByPath(child->GetPath().c_str()), child) << child->GetPath();
        if (static_cast<InternalElement*>(child)->GetElementKind() != kSegmentElement)
            List(root, *child, out);
    }
}

std::vector<std::string> Listing(MessageElement& m) {
    std::vector<std::string> out;
    List(m, m, out);
    return out;
}

struct ShapeCase {
    const char* what;
    std::u16string text;
    // What the message writes (an unordered group writes in item order).
    std::u16string written;
    std::vector<std::string> listing;
};

TEST(ContainerShapes, ElementsReadFromTextKeepTheirItemsPositionsAndText) {
    auto warehouse = ShapesDefinition();
    const MessageDefn* defn = &warehouse->MessageSet(0).Message(0);
    const std::vector<ShapeCase> cases = {
        {"a small group with every item, one occurrence of each repeat",
         u"H*h~SA*1~SB*2~SC*3~R*r0~GA*a0~GB*b0~T*t~",
         u"H*h~SA*1~SB*2~SC*3~R*r0~GA*a0~GB*b0~T*t~",
         {"H", "Small", "Small/SA", "Small/SB", "Small/SC", "R", "R[0]", "G", "G[0]", "G[0]/GA",
          "G[0]/GB", "T"}},
        {"a wide group holding items in three words of its 130, no repeats",
         u"H*h~W0*a~W63*b~W64*c~W100*d~W129*e~T*t~",
         u"H*h~W0*a~W63*b~W64*c~W100*d~W129*e~T*t~",
         {"H", "Wide", "Wide/W0", "Wide/W63", "Wide/W64", "Wide/W100", "Wide/W129", "T"}},
        {"a wide group holding more items than a first store has room for",
         u"H*h~W1*1~W2*2~W3*3~W4*4~W5*5~W70*6~W71*7~W72*8~W73*9~T*t~",
         u"H*h~W1*1~W2*2~W3*3~W4*4~W5*5~W70*6~W71*7~W72*8~W73*9~T*t~",
         {"H", "Wide", "Wide/W1", "Wide/W2", "Wide/W3", "Wide/W4", "Wide/W5", "Wide/W70",
          "Wide/W71", "Wide/W72", "Wide/W73", "T"}},
        {"a choice holding its second alternative, an unordered group out of order",
         u"H*h~PB*p~UB*u2~UA*u1~T*t~",
         u"H*h~PB*p~UA*u1~UB*u2~T*t~",
         {"H", "Pick", "Pick/PB", "Any", "Any/UA", "Any/UB", "T"}},
        {"two occurrences of each repeat",
         u"H*h~R*r0~R*r1~GA*a0~GA*a1~GB*b1~T*t~",
         u"H*h~R*r0~R*r1~GA*a0~GA*a1~GB*b1~T*t~",
         {"H", "R", "R[0]", "R[1]", "G", "G[0]", "G[0]/GA", "G[1]", "G[1]/GA", "G[1]/GB", "T"}},
        {"three and five occurrences",
         u"H*h~R*r0~R*r1~R*r2~GA*0~GA*1~GA*2~GA*3~GA*4~T*t~",
         u"H*h~R*r0~R*r1~R*r2~GA*0~GA*1~GA*2~GA*3~GA*4~T*t~",
         {"H", "R", "R[0]", "R[1]", "R[2]", "G", "G[0]", "G[0]/GA", "G[1]", "G[1]/GA", "G[2]",
          "G[2]/GA", "G[3]", "G[3]/GA", "G[4]", "G[4]/GA", "T"}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        MessageImpl m(defn);
        EXPECT_EQ(std::u16string(m.SetEncodedValue(c.text.c_str())), u"");
        EXPECT_TRUE(m.ParseErrors().Empty());
        EXPECT_EQ(Listing(m), c.listing);
        EXPECT_EQ(m.GetEncodedValue(), c.written);

        // A copy holds the same elements, its own, and writes the same.
        std::unique_ptr<MessageElement> copy(m.Clone());
        EXPECT_EQ(Listing(*copy), c.listing);
        EXPECT_EQ(copy->GetEncodedValue(), c.written);
        for (const std::string& path : c.listing)
            EXPECT_NE(copy->GetElementByPath(path.c_str()), m.GetElementByPath(path.c_str()))
                << path;
    }
}

// Setting a field of an item that has no element makes the element in its
// place among the items held: before, between and after them, in the first
// and later words of a wide group, in an empty choice and unordered group.
TEST(ContainerShapes, SettingAnEmptyItemPutsItInItsPlace) {
    auto warehouse = ShapesDefinition();
    const MessageDefn* defn = &warehouse->MessageSet(0).Message(0);
    struct Case {
        std::u16string text;
        std::vector<const char*> set;
        std::u16string written;
    };
    const std::vector<Case> cases = {
        {u"H*h~W5*a~W100*b~T*t~",
         {"Wide/W0/K", "Wide/W64/K", "Wide/W129/K", "Wide/W6/K"},
         u"H*h~W0*x~W5*a~W6*x~W64*x~W100*b~W129*x~T*t~"},
        {u"H*h~T*t~", {"Wide/W99/K", "Wide/W3/K"}, u"H*h~W3*x~W99*x~T*t~"},
        {u"H*h~SB*2~T*t~", {"Small/SC/K", "Small/SA/K"}, u"H*h~SA*x~SB*2~SC*x~T*t~"},
        {u"H*h~T*t~", {"Pick/PA/K", "Any/UB/K", "Any/UA/K"}, u"H*h~PA*x~UA*x~UB*x~T*t~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        MessageImpl m(defn);
        m.SetEncodedValue(c.text.c_str());
        for (const char* path : c.set)
            m.GetElementByPath(path)->SetValue(u"x");
        EXPECT_EQ(m.GetEncodedValue(), c.written);
        for (const char* path : c.set)
            EXPECT_EQ(m.GetElementByPath(path)->GetValue(), u"x") << path;
    }
}

// A wide group holding n of its items, for n on each side of every room its
// slot store grows through: read in item order, or set from the last item
// to the first (each a slot before all the others), it holds, writes and
// copies every one of them.
TEST(ContainerShapes, WideGroupsHoldEveryItemPastEachGrowth) {
    auto warehouse = ShapesDefinition();
    const MessageDefn* defn = &warehouse->MessageSet(0).Message(0);
    for (int32_t n : {1,  2,  3,  4,  5,  6,  7,  8,  9,  12, 13,  16,  17,
                      24, 25, 32, 33, 48, 49, 64, 65, 96, 97, 128, 129, 130}) {
        SCOPED_TRACE(n);
        std::u16string text = u"H*h~";
        for (int32_t i = 0; i < n; ++i) {
            const std::string item = std::to_string(i);
            text += u"W" + std::u16string(item.begin(), item.end()) + u"*" +
                    std::u16string(item.begin(), item.end()) + u"~";
        }
        text += u"T*t~";
        MessageImpl read(defn);
        EXPECT_EQ(std::u16string(read.SetEncodedValue(text.c_str())), u"");
        EXPECT_EQ(read.GetEncodedValue(), text);
        MessageElement* wide = read.GetElementByPath("Wide");
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(wide->GetElementCollection("*").GetElementCount(), n);
        EXPECT_EQ(read.GetSegmentCount(), n + 2);

        MessageImpl set(defn);
        set.SetEncodedValue(u"H*h~T*t~");
        for (int32_t i = n - 1; i >= 0; --i) {
            const std::string item = std::to_string(i);
            set.GetElementByPath(("Wide/W" + item + "/K").c_str())
                ->SetValue(std::u16string(item.begin(), item.end()).c_str());
        }
        EXPECT_EQ(set.GetEncodedValue(), text);
        std::unique_ptr<MessageElement> copy(set.Clone());
        EXPECT_EQ(copy->GetEncodedValue(), text);
        for (int32_t i = 0; i < n; ++i) {
            const std::string item = std::to_string(i);
            EXPECT_EQ(copy->GetElementByPath(("Wide/W" + item + "/K").c_str())->GetValue(),
                      std::u16string(item.begin(), item.end()))
                << item;
        }
    }
}

// Occurrences removed one at a time, from the middle, the front and the end,
// through the counts where the item keeps them itself and where it keeps an
// array: those after move down, keep their paths' new positions, and write.
TEST(ContainerShapes, RemovedOccurrencesLeaveTheOthersRenumbered) {
    auto warehouse = ShapesDefinition();
    const MessageDefn* defn = &warehouse->MessageSet(0).Message(0);
    MessageImpl m(defn);
    m.SetEncodedValue(u"H*h~R*0~R*1~R*2~R*3~R*4~T*t~");
    MessageElement* r = m.GetElementByPath("R");
    std::vector<std::u16string> held = {u"0", u"1", u"2", u"3", u"4"};
    for (int32_t at : {1, 2, 0, 1, 0}) {
        SCOPED_TRACE(at);
        MessageElement* after = at + 1 < r->GetElementCount() ? r->GetElementAt(at + 1) : nullptr;
        r->RemoveElementAt(at);
        held.erase(held.begin() + at);
        ASSERT_EQ(r->GetElementCount(), int32_t(held.size()));
        if (after) {
            EXPECT_EQ(r->GetElementAt(at), after);
        }
        std::u16string written = u"H*h~";
        for (size_t i = 0; i < held.size(); ++i) {
            const std::string path = "R[" + std::to_string(i) + "]";
            EXPECT_EQ(r->GetElementAt(int32_t(i))->GetPath(), path);
            EXPECT_EQ(m.GetElementByPath((path + "/K").c_str())->GetValue(), held[i]);
            written += u"R*" + held[i] + u"~";
        }
        EXPECT_EQ(m.GetEncodedValue(), written + u"T*t~");
    }
    EXPECT_THROW(r->GetElementAt(0), BadParameter);
    // Appended again, past two, the occurrences come back in order.
    for (const char16_t* value : {u"a", u"b", u"c", u"d", u"e"})
        r->AppendElement("")->GetElementByPath("K")->SetValue(value);
    EXPECT_EQ(m.GetEncodedValue(), u"H*h~R*a~R*b~R*c~R*d~R*e~T*t~");
    std::unique_ptr<MessageElement> copy(r->Clone());
    ASSERT_EQ(copy->GetElementCount(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_NE(copy->GetElementAt(i), r->GetElementAt(i));
        EXPECT_EQ(copy->GetElementAt(i)->GetEncodedValue(), r->GetElementAt(i)->GetEncodedValue());
    }
    r->RemoveAllElements();
    EXPECT_EQ(r->GetElementCount(), 0);
    EXPECT_EQ(m.GetEncodedValue(), u"H*h~T*t~");
    EXPECT_EQ(copy->GetElementCount(), 5);
}

// M: H (required); Opt, a repeated group never filled; Req, a required group
// of RA (required) and RB; Least, a required repeated group of LA (required)
// and LB, at least two; RS, a repeated segment, at least three; Wide, a
// group of 130 segments; T (required).
std::unique_ptr<MessageWarehouseDefn> CountsDefinition() {
    dw::MessageSet set = testsupport::msglib::X12Set();
    auto segment = [&](const std::string& tag) {
        const int32_t id = int32_t(set.segments.size() + 1);
        set.segments.push_back(dw::SegmentOf(uint32_t(id), tag, {dw::TextField("K")}, tag));
        return id;
    };
    std::vector<dw::Item> items;
    items.push_back(dw::SegmentItem("H", segment("H"), true));
    items.push_back(dw::GroupItem(
        "Opt", {dw::SegmentItem("OA", segment("OA"), true), dw::SegmentItem("OB", segment("OB"))},
        false, 0));
    items.push_back(dw::GroupItem(
        "Req", {dw::SegmentItem("RA", segment("RA"), true), dw::SegmentItem("RB", segment("RB"))},
        true));
    dw::Item least = dw::GroupItem(
        "Least", {dw::SegmentItem("LA", segment("LA"), true), dw::SegmentItem("LB", segment("LB"))},
        true, 0);
    least.minRepeats = 2;
    items.push_back(std::move(least));
    dw::Item repeated = dw::SegmentItem("RS", segment("RS"), false, 0);
    repeated.minRepeats = 3;
    items.push_back(std::move(repeated));
    std::vector<dw::Item> wide;
    for (int i = 0; i < kWideItems; ++i) {
        const std::string tag = "W" + std::to_string(i);
        wide.push_back(dw::SegmentItem(tag, segment(tag)));
    }
    items.push_back(dw::GroupItem("Wide", std::move(wide)));
    items.push_back(dw::SegmentItem("T", segment("T"), true));
    set.messages.push_back(dw::MessageOf("M", std::move(items)));
    dw::Definition d;
    d.sets.push_back(std::move(set));
    return testsupport::msglib::Load(d, 857);
}

// The segment count (what SE01 holds) counts what writing gives, with the
// least repeats of every item: a required item absent counts through a
// temporary element, an optional repeat never filled counts nothing, a
// repeat short of its least counts its least, and asking leaves the tree
// as it was.
TEST(ContainerShapes, SegmentCountsFollowRequiredItemsAndLeastRepeats) {
    auto warehouse = CountsDefinition();
    const MessageDefn* defn = &warehouse->MessageSet(0).Message(0);
    struct Case {
        const char* what;
        std::u16string text;
        int32_t count;
    };
    const std::vector<Case> cases = {
        // H, Req's RA, two of Least's LA, T.
        {"nothing but the required segments", u"H*h~T*t~", 5},
        // H, RA RB, LA LB and one more LA, three RS, W70 W129, T.
        {"one of each, past the first words of a wide group",
         u"H*h~RA*1~RB*2~LA*1~LB*1~RS*1~W70*w~W129*x~T*t~", 12},
        // H, RA, three LA, four RS, T.
        {"more than the least of each repeat", u"H*h~LA*1~LA*2~LA*3~RS*1~RS*2~RS*3~RS*4~T*t~", 10},
        // H, RA, two LA, W0 W63 W64 W128, T.
        {"a wide group in three words", u"H*h~W0*a~W63*b~W64*c~W128*d~T*t~", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageImpl m(defn);
        EXPECT_EQ(std::u16string(m.SetEncodedValue(c.text.c_str())), u"");
        const std::u16string written = m.GetEncodedValue();
        EXPECT_EQ(m.GetSegmentCount(), c.count);
        EXPECT_EQ(m.CountByPath("", kCountSegments), c.count);
        // Counting made no element: the tree writes and counts the same.
        EXPECT_EQ(m.GetEncodedValue(), written);
        EXPECT_EQ(m.GetSegmentCount(), c.count);
        std::unique_ptr<MessageElement> copy(m.Clone());
        EXPECT_EQ(static_cast<InternalElement&>(*copy).GetSegmentCount(), c.count);
    }

    // Filling an occurrence of the optional repeat counts it, with its
    // required segment; emptying it again takes it out.
    MessageImpl m(defn);
    m.SetEncodedValue(u"H*h~T*t~");
    MessageElement* opt = m.GetElementByPath("Opt");
    MessageElement* occurrence = opt->AppendElement("");
    EXPECT_EQ(m.GetSegmentCount(), 5);
    occurrence->GetElementByPath("OB/K")->SetValue(u"x");
    EXPECT_EQ(m.GetSegmentCount(), 7);
    occurrence->SetEmpty();
    EXPECT_EQ(m.GetSegmentCount(), 5);
    // Filling Req's optional segment and a wide group item counts them.
    m.GetElementByPath("Req/RB/K")->SetValue(u"y");
    m.GetElementByPath("Wide/W100/K")->SetValue(u"z");
    EXPECT_EQ(m.GetSegmentCount(), 7);
}

} // namespace
} // namespace msglib
