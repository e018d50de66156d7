#include "msglib/defs/MessageDefn.h"
#include "LoadBudget.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentGroupDefn.h"
#include "msglib/format/StringValidator.h"
#include "msglib/text/Exceptions.h"

#include "testsupport/msglib/DefnTestSupport.h"

#include <gtest/gtest.h>

#include <latch>
#include <sstream>
#include <thread>

using namespace msglib;
using namespace testsupport::defwriter;
using testsupport::msglib::Load;
using testsupport::msglib::LoadBytes;
using testsupport::msglib::LoadError;
using testsupport::msglib::Ov;

namespace {

const char* kGeneric = "Unexpected error occurred while loading parser control file";

// A set with segments SA, SB, SC, SX, SY (ids 1 to 5), each named with an
// "S" before the letter so that labels show whether they came from the
// segment or from the item.
Definition WithMessage(std::vector<Item> items) {
    Definition d;
    MessageSet s = MessageSetNamed("SET", 1);
    int id = 1;
    for (const char* name : {"SA", "SB", "SC", "SX", "SY"})
        s.segments.push_back(SegmentOf(uint32_t(id++), name, {TextField("F1"), TextField("F2")}));
    s.messages.push_back(MessageOf("M", std::move(items)));
    d.sets.push_back(std::move(s));
    return d;
}

Item Seg(const std::string& name, bool required = false, uint32_t maxRepeats = 1) {
    static const std::map<std::string, int32_t> ids = {
        {"A", 1}, {"B", 2}, {"C", 3}, {"X", 4}, {"Y", 5}};
    return SegmentItem(name, ids.at(name.substr(0, 1)), required, maxRepeats);
}

// Edges as "from>to label count" lines in node and edge order.
std::string Edges(const LookaheadAutomaton& a) {
    std::ostringstream out;
    for (const auto& node : a)
        for (const auto& e : node->edges) {
            out << node->index << ">" << e.target->index << " " << e.Label();
            if (e.count != kUnboundedCount) out << " " << e.count;
            out << "\n";
        }
    return out.str();
}

const MessageDefn& FirstMessage(const MessageWarehouseDefn& w) {
    return w.MessageSet(0).Message(0);
}

TEST(LookaheadBuild, RequiredOptionalRequired) {
    auto w = Load(WithMessage({Seg("A", true), Seg("B", false, 5), Seg("C", true)}), 850);
    const MessageDefn& m = FirstMessage(*w);
    EXPECT_EQ(Edges(m.Lookahead()), "0>1 SA\n"
                                    "1>2 SB\n1>3 SC\n"
                                    "2>2 SB\n2>3 SC\n"
                                    "3>4 $ 0\n");
    EXPECT_EQ(Edges(m.SequenceLookahead()), "0>1 SA 1\n0>2 SB 2\n0>3 SC 2\n0>4 $ 3\n"
                                            "1>2 SB 1\n1>3 SC 1\n1>4 $ 2\n"
                                            "2>3 SC 1\n2>4 $ 2\n"
                                            "3>4 $ 1\n");
    EXPECT_EQ(m.LookaheadNodeCount(), 5);
    ASSERT_EQ(m.SequenceLookahead().size(), 5u);
    EXPECT_EQ(m.Lookahead()[2]->item, &m.Item(1));
    EXPECT_EQ(m.Lookahead()[2]->itemPath, std::vector<int32_t>{1});
    EXPECT_EQ(m.SequenceLookahead()[2]->item, &m.Item(1));
    EXPECT_EQ(m.Lookahead()[0]->item, nullptr);
    EXPECT_EQ(m.Lookahead()[4]->item, nullptr);
}

TEST(LookaheadBuild, OptionalOrderedGroupBetweenRequiredItems) {
    auto w = Load(
        WithMessage({Seg("A", true), GroupItem("G", {Seg("X"), Seg("Y")}), Seg("C", true)}), 850);
    const MessageDefn& m = FirstMessage(*w);
    EXPECT_EQ(Edges(m.Lookahead()), "0>1 SA\n"
                                    "1>2 X\n1>3 Y\n1>4 SC\n"
                                    "2>3 Y\n2>4 SC\n"
                                    "3>4 SC\n"
                                    "4>5 $ 0\n");
    EXPECT_EQ(m.Lookahead()[3]->itemPath, (std::vector<int32_t>{1, 1}));
    // Entering the group in the sequence automaton is a group step: item names.
    EXPECT_EQ(Edges(m.SequenceLookahead()), "0>1 SA 1\n0>2 X 2\n0>3 Y 2\n0>4 SC 2\n0>5 $ 3\n"
                                            "1>2 X 1\n1>3 Y 1\n1>4 SC 1\n1>5 $ 2\n"
                                            "2>3 Y 1\n2>4 SC 1\n2>5 $ 2\n"
                                            "3>4 SC 1\n3>5 $ 2\n"
                                            "4>5 $ 1\n");
}

TEST(LookaheadBuild, RepeatingOrderedGroupLoopsBackToItsFirstItem) {
    auto w = Load(
        WithMessage({Seg("A", true), GroupItem("G", {Seg("X", true), Seg("Y")}, false, 9)}), 850);
    const MessageDefn& m = FirstMessage(*w);
    EXPECT_EQ(Edges(m.Lookahead()), "0>1 SA\n"
                                    "1>2 X\n1>4 $ 0\n"
                                    "2>3 Y\n2>2 X\n2>4 $ 0\n"
                                    "3>2 X\n3>4 $ 0\n");
    // Repeat loops of the sequence automaton run both ways, self edges
    // included; backward counts follow the lookahead walk.
    EXPECT_EQ(Edges(m.SequenceLookahead()), "0>1 SA 1\n0>2 X 2\n0>3 Y 3\n0>4 $ 2\n"
                                            "1>2 X 1\n1>3 Y 2\n1>4 $ 1\n"
                                            "2>3 Y 1\n2>2 X 1\n2>3 Y 1\n2>4 $ 1\n"
                                            "3>2 X 1\n3>3 Y 2\n3>4 $ 1\n");
}

// Nested repeating groups give a node several loop edges to the same
// target, one per level that loops; each carries the steps of the lookahead
// walk from its node, and the budget counts every edge.
TEST(LookaheadBuild, NestedRepeatingGroupsRepeatLoopEdgesWithTheirCounts) {
    auto w = Load(
        WithMessage(
            {Seg("A", true),
             GroupItem("G", {Seg("X", true), GroupItem("H", {Seg("Y", true), Seg("B")}, false, 5)},
                       false, 9),
             Seg("C")}),
        850);
    auto& m = const_cast<MessageDefn&>(FirstMessage(*w));
    EXPECT_EQ(Edges(m.SequenceLookahead()),
              "0>1 SA 1\n0>2 X 2\n0>3 Y 3\n0>4 B 4\n0>5 SC 2\n0>6 $ 2\n"
              "1>2 X 1\n1>3 Y 2\n1>4 B 3\n1>5 SC 1\n1>6 $ 1\n"
              "2>3 Y 1\n2>4 B 2\n2>2 X 1\n2>3 Y 1\n2>4 B 2\n2>5 SC 1\n2>6 $ 1\n"
              "3>4 B 1\n3>3 Y 1\n3>4 B 1\n3>2 X 1\n3>3 Y 1\n3>4 B 1\n3>5 SC 1\n3>6 $ 1\n"
              "4>3 Y 1\n4>4 B 2\n4>2 X 1\n4>3 Y 1\n4>4 B 2\n4>5 SC 1\n4>6 $ 1\n"
              "5>6 $ 1\n");
    LoadBudget probe(uint64_t(1) << 40);
    m.BuildMatchLists(&probe);
    EXPECT_EQ(probe.Used(), 2976u);
}

// A load counts the automata and leaves them to the first use; threads that
// first use them together all find them built whole, the same as a build
// asked for.
TEST(LookaheadBuild, AutomataFirstUsedByTwoThreadsAreBuiltOnce) {
    const Definition d = WithMessage(
        {Seg("A", true),
         GroupItem("G", {Seg("X", true), GroupItem("H", {Seg("Y", true), Seg("B")}, false, 5)},
                   false, 9),
         Seg("C")});
    auto built = Load(d, 850);
    auto& eager = const_cast<MessageDefn&>(FirstMessage(*built));
    eager.BuildMatchLists();
    const std::string lookahead = Edges(eager.Lookahead());
    const std::string sequence = Edges(eager.SequenceLookahead());

    for (int round = 0; round < 20; ++round) {
        auto loaded = Load(d, 850);
        const MessageDefn& m = FirstMessage(*loaded);
        std::latch start(2);
        std::string seen[2][2];
        int32_t nodes[2] = {};
        auto use = [&](int k) {
            start.arrive_and_wait();
            nodes[k] = m.LookaheadNodeCount();
            seen[k][0] = Edges(m.Lookahead());
            seen[k][1] = Edges(m.SequenceLookahead());
        };
        std::thread first(use, 0);
        std::thread second(use, 1);
        first.join();
        second.join();
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(nodes[k], eager.LookaheadNodeCount());
            EXPECT_EQ(seen[k][0], lookahead);
            EXPECT_EQ(seen[k][1], sequence);
        }
    }
}

// What the load counts is what a build counts: a file whose automata do not
// fit its budget still fails to load.
TEST(LookaheadBuild, CountingAtLoadChargesWhatABuildCharges) {
    Definition d = WithMessage(std::vector<Item>(60, Seg("A")));
    auto loaded = Load(d, 850);
    auto& m = const_cast<MessageDefn&>(FirstMessage(*loaded));
    LoadBudget counted(uint64_t(1) << 40);
    m.CountMatchLists(&counted);
    LoadBudget built(uint64_t(1) << 40);
    m.BuildMatchLists(&built);
    EXPECT_EQ(counted.Used(), built.Used());
    EXPECT_GT(counted.Used(), 0u);
    LoadBudget tooSmall(counted.Used() - 1);
    EXPECT_THROW(m.CountMatchLists(&tooSmall), InvalidFile);
}

TEST(LookaheadBuild, ChoiceGroup) {
    auto w = Load(
        WithMessage({Seg("A", true), ChoiceItem("CH", {Seg("X"), Seg("Y")}, true), Seg("C")}), 850);
    const MessageDefn& m = FirstMessage(*w);
    EXPECT_EQ(Edges(m.Lookahead()), "0>1 SA\n"
                                    "1>2 SX\n1>3 SY\n"
                                    "2>4 SC\n2>5 $ 0\n"
                                    "3>4 SC\n3>5 $ 0\n"
                                    "4>5 $ 0\n");
    // No sequence edge between the alternatives.
    EXPECT_EQ(Edges(m.SequenceLookahead()).find("2>3"), std::string::npos);
}

TEST(LookaheadBuild, UnorderedGroupMembersFollowEachOther) {
    auto w = Load(WithMessage({Seg("A", true), UnorderedItem("U", {Seg("X"), Seg("Y")})}), 850);
    const MessageDefn& m = FirstMessage(*w);
    EXPECT_EQ(Edges(m.Lookahead()), "0>1 SA\n"
                                    "1>2 SX\n1>3 SY\n1>4 $ 0\n"
                                    "2>2 X\n2>3 Y\n2>4 $ 0\n"
                                    "3>2 X\n3>3 Y\n3>4 $ 0\n");
}

TEST(LookaheadBuild, LabelsAreCutAtTheColon) {
    Item nm1 = Seg("X");
    nm1.name = "NM1:2";
    Definition d = WithMessage({GroupItem("G", {nm1}, true)});
    d.sets[0].segments[3].name = "N1:seg";
    auto w = Load(d, 850);
    // The group is required but its only item is not: the start node stays
    // in the frontier.
    EXPECT_EQ(Edges(FirstMessage(*w).Lookahead()), "0>1 NM1\n0>2 $ 0\n1>2 $ 0\n");
    auto top = Load(
        [&] {
            Definition t = WithMessage({Seg("X", true)});
            t.sets[0].segments[3].name = "N1:seg";
            return t;
        }(),
        850);
    EXPECT_EQ(Edges(FirstMessage(*top).Lookahead()), "0>1 N1\n1>2 $ 0\n");
}

TEST(LookaheadBuild, EmbeddedSetsAreLabelledWithTheirFirstItem) {
    Definition d = WithMessage({Seg("A", true), MessageSetItem("INNER", 2, false, 3)});
    MessageSet inner = MessageSetNamed("IN", 2);
    inner.segments.push_back(SegmentOf(1, "HDR", {}));
    inner.messages.push_back(MessageOf("IM", {SegmentItem("HDR:1", 1, true)}));
    d.sets.push_back(inner);
    auto w = Load(d, 850);
    const MessageDefn& m = FirstMessage(*w);
    // The item names a set read after it: bound once the file is read.
    EXPECT_EQ(m.Item(1).EmbeddedSet(), &w->MessageSet(1));
    EXPECT_EQ(w->MessageSet(1).Id(), 1);
    EXPECT_EQ(Edges(m.Lookahead()), "0>1 SA\n1>2 HDR\n1>3 $ 0\n2>2 HDR\n2>3 $ 0\n");
    // In a repeating group the loop leads to no embedded set.
    Definition g = WithMessage({GroupItem("G", {MessageSetItem("INNER", 2), Seg("X")}, true, 9)});
    g.sets.push_back(inner);
    auto wg = Load(g, 850);
    EXPECT_EQ(Edges(FirstMessage(*wg).Lookahead()),
              "0>1 HDR\n0>2 X\n0>2 X\n0>3 $ 0\n1>2 X\n1>2 X\n1>3 $ 0\n2>2 X\n2>3 $ 0\n");
}

TEST(LookaheadBuild, UnorderedGroupWithAnEmbeddedSetFailsWhenBuilt) {
    Definition d = WithMessage({UnorderedItem("U", {Seg("X"), MessageSetItem("E", 1)})});
    d.sets[0].messages[0].items[0].group->items[0].itemId = 1;
    d.sets[0].messages[0].items[0].itemId = 3;
    d.sets[0].messages[0].items[0].group->items[1].itemId = 2;
    EXPECT_EQ(LoadError(d, 850), "Invalid message item type in unordered group");
    // Stored automata are taken as stored.
    StoredAutomaton a;
    a.nodes = {StoredNode{{}, 0, {{kUnboundedCount, 1}}}, StoredNode{{0, 0}, 1, {{0, 2}}},
               StoredNode{{}, 0, {}}};
    d.sets[0].messages[0].automata = std::make_pair(a, a);
    EXPECT_EQ(LoadError(d, 857), "");

    // Automata whose nodes are not twins, or that have no start node.
    StoredAutomaton shorter = a;
    shorter.nodes.pop_back();
    shorter.nodes[1].edges.clear();
    d.sets[0].messages[0].automata = std::make_pair(a, shorter);
    EXPECT_EQ(LoadError(d, 857), kGeneric);
    d.sets[0].messages[0].automata = std::make_pair(StoredAutomaton{}, StoredAutomaton{});
    EXPECT_EQ(LoadError(d, 857), kGeneric);
}

TEST(LookaheadRead, EdgeCountFormsAndLabels) {
    // Hand-written message: one segment item (id 7) and a stored automaton.
    Definition d = WithMessage({});
    auto head = WriteDefinition(d, 857);
    // Drop the message count 1, the empty message and the set user data, and
    // write the message by hand.
    Definition empty = WithMessage({});
    empty.sets[0].messages.clear();
    std::vector<uint8_t> bytes = WriteDefinition(empty, 857);
    bytes.resize(bytes.size() - 5); // message count (4) and set user data (1)
    const std::vector<uint8_t> message = {
        0, 0,    0,    1,                            // one message
        0, 1,    'M',  0,    0,                      // name "M", empty type value
        0, 0,    0,    1,                            // one item
        1, 0,    0,    0,    1,    0, 0,    0,    5, // required, min 1, max 5
        0, 0,    0,    7,                            // item id 7
        0, 1,    'A',  0,    0,    0, 0,    0,       // name "A", not hidden, segment
        0, 0,    0,    1,                            // segment id 1
        0, 0xFF, 0xFF, 0xFF, 0xFF,                   // no override
        0, 0,    0,    0,    0,    0, 0,       // no match, no rules, no equation, no user data
        0,                                     // no condition
        0, 0,    0,    0,                      // no match entry
        0,                                     // no width table
        1,                                     // stored automata
        0, 0,    0,    3,                      // lookahead: three nodes
        0, 0,    0,    0,    0,    1, 0x7F, 1, // start: -> 1 unbounded
        1, 0,    0,    0,    0,    7, 2,    0xFF, 0,    0x7F, 1, 0, 2,    // A: -> 1 (127), -> 2 (0)
        0, 0,    0,    0,    0,    0,                                     // end
        0, 0,    0,    0,                                                 // unused
        0, 0,    0,    3,                                                 // sequence automaton
        0, 0,    0,    0,    0,    1, 0xFF, 0xFF, 0xFF, 0,    1, 0, 0, 1, // -> 1 (65536)
        1, 0,    0,    0,    0,    7, 1,    0xFF, 0,    0xFF, 2,          // -> 2 (255)
        0, 0,    0,    0,    0,    0, 0,    0,    0,    0,
        0, // no message user data
        0, // set user data
    };
    bytes.insert(bytes.end(), message.begin(), message.end());
    auto w = LoadBytes(bytes);
    const MessageDefn& m = FirstMessage(*w);
    EXPECT_EQ(Edges(m.Lookahead()), "0>1 SA\n1>1 SA 127\n1>2 $ 0\n");
    EXPECT_EQ(Edges(m.SequenceLookahead()), "0>1 SA 65536\n1>2 $ 255\n");
    EXPECT_EQ(m.LookaheadNodeCount(), 3);
    EXPECT_EQ(m.Lookahead()[1]->item, &m.Item(0));
    EXPECT_EQ(m.Lookahead()[1]->itemPath, std::vector<int32_t>{0});

    // A target outside the block, or an item id that names no item.
    auto badTarget = bytes;
    auto at = std::search(badTarget.begin(), badTarget.end(), message.begin(), message.end());
    size_t offset = size_t(at - badTarget.begin());
    auto patch = [&](size_t messageOffset, uint8_t value) {
        auto copy = bytes;
        copy[offset + messageOffset] = value;
        MemoryInputStream in(copy.data(), copy.size());
        MessageWarehouseDefn wh;
        try {
            wh.LoadFrom(in);
        } catch (const InvalidFile& e) {
            return e.Text();
        }
        return std::string();
    };
    size_t firstTarget = 4 + 5 + 4 + 9 + 4 + 8 + 4 + 5 + 7 + 1 + 4 + 1 + 1 + 4 + 7;
    ASSERT_EQ(bytes[offset + firstTarget], 1);
    EXPECT_EQ(patch(firstTarget, 3), kGeneric);
    EXPECT_EQ(patch(firstTarget + 6, 8), kGeneric); // item id 8
}

TEST(MessageDefnLoad, TypeValuesAreSplitAtSpacesAndOneCharacterSeparators) {
    Definition d = WithMessage({});
    MessageSet& s = d.sets[0];
    s.messageTypeFields = {"SA.F1", "SA.F2"};
    s.messages.clear();
    s.messages.push_back(MessageOf("one", {}, "850 004010"));
    s.messages.push_back(MessageOf("two", {}, "850*004010"));
    s.messages.push_back(MessageOf("three", {}, "A*B*C"));
    s.messages.push_back(MessageOf("empty", {}, ""));
    s.messages.push_back(MessageOf("again", {}, "850:X"));
    auto w = Load(d, 857);
    const MessageSetDefn& set = w->MessageSet(0);
    auto values = [&](int i) {
        std::string out;
        for (const auto& v : set.Message(i).TypeValues())
            out += std::string(v.begin(), v.end()) + "|";
        return out;
    };
    EXPECT_EQ(values(0), "850|004010|");
    EXPECT_EQ(values(1), "850|004010|");
    EXPECT_EQ(values(2), "A|B*C|");
    EXPECT_EQ(values(3), "empty|");
    EXPECT_EQ(values(4), "850|X|");
    auto [first, last] = set.MessagesByTypeValue().equal_range(u"850");
    ASSERT_EQ(std::distance(first, last), 3);
    EXPECT_EQ(first->second, &set.Message(0));
    EXPECT_EQ(std::next(first)->second, &set.Message(1));

    // One message-type field: the whole text; version 512: the name.
    s.messageTypeFields = {"SA.F1"};
    auto single = Load(d, 857);
    EXPECT_EQ(single->MessageSet(0).Message(0).TypeValues().front(), u"850 004010");
    auto v512 = Load(d, 512);
    EXPECT_EQ(v512->MessageSet(0).Message(0).TypeValues().front(), u"one");
}

TEST(MessageDefnLoad, ItemsByVersion) {
    Item a = Seg("A", true);
    a.minRepeats = 0;
    a.hidden = true;
    a.matches = {Match{"F1", u"X[0-9]"}};
    a.rules = SyntaxRuleSetRecord{{SyntaxRule{3, 1, 0, {0, 1}}}, {}, {}};
    EqTermList terms;
    terms.operands.emplace_back(Number(2), 0);
    Equation e;
    e.target = 1;
    e.expression.termLists.emplace_back(terms, 0);
    a.equations = {e};
    a.userData = {{0, u"u"}};
    Condition c;
    CondTermList t;
    t.operands.emplace_back(IsPresent("SA/F1"), 0);
    c.termLists.emplace_back(t, 0);
    a.condition = std::make_shared<Condition>(c);
    Definition d = WithMessage({a, Seg("B")});
    d.userDataKeys = {u"key"};

    auto w = Load(d, 857);
    const MessageItemDefn& item = FirstMessage(*w).Item(0);
    EXPECT_EQ(item.MinRepeats(), 1);
    EXPECT_TRUE(item.IsHidden());
    ASSERT_EQ(item.MatchCount(), 1);
    ASSERT_NE(item.Match(0).Validator(), nullptr);
    EXPECT_TRUE(item.Match(0).Validator()->Test(u"X5"));
    ASSERT_NE(item.SyntaxRules(), nullptr);
    ASSERT_NE(item.GetFieldEquation(1), nullptr);
    EXPECT_EQ(item.Segment()->Field(1).Flags() & FieldDefn::kItemEquation,
              FieldDefn::kItemEquation);
    EXPECT_EQ(item.Segment()->Field(0).Flags() & FieldDefn::kItemEquation, 0u);
    EXPECT_EQ(item.UserData().at(0).ToWString(), u"u");
    EXPECT_NE(item.Condition(), nullptr);
    EXPECT_EQ(item.GetMetaData().metaType, 2);
    EXPECT_EQ(item.GetMetaData().childCount, 2);

    auto old = Load(d, 511);
    const MessageItemDefn& oldItem = FirstMessage(*old).Item(0);
    EXPECT_FALSE(oldItem.IsHidden());
    EXPECT_EQ(oldItem.MatchCount(), 0);
    EXPECT_EQ(oldItem.SyntaxRules(), nullptr);
    EXPECT_FALSE(oldItem.HasEquations());
    EXPECT_EQ(oldItem.Condition(), nullptr);
    auto v815 = Load(d, 815);
    EXPECT_EQ(FirstMessage(*v815).Item(0).MatchCount(), 0);
    EXPECT_EQ(FirstMessage(*Load(d, 816)).Item(0).MatchCount(), 1);

    // A rule of the item naming a field the segment lacks.
    d.sets[0].messages[0].items[0].rules =
        SyntaxRuleSetRecord{{SyntaxRule{3, 1, 0, {0, 7}}}, {}, {}};
    EXPECT_EQ(LoadError(d, 857), kGeneric);
}

TEST(MessageDefnLoad, MatchRecordsByVersion) {
    Definition d = WithMessage({Seg("A")});
    d.sets[0].messages[0].matches = {Match{"SA.F1", u"850"}, Match{"", u"x"}};
    auto w = Load(d, 857);
    const MessageDefn& m = FirstMessage(*w);
    ASSERT_EQ(m.MatchCount(), 2);
    EXPECT_EQ(m.Match(0).Path().View(), "SA/F1");
    EXPECT_NE(m.Match(0).Validator(), nullptr);
    EXPECT_EQ(m.Match(1).Validator(), nullptr);
    auto v511 = Load(d, 511);
    ASSERT_EQ(FirstMessage(*v511).MatchCount(), 2);
    EXPECT_TRUE(FirstMessage(*v511).Match(0).Path().Empty());
    EXPECT_TRUE(FirstMessage(*v511).Match(0).Value().Empty());
    // A pattern that does not compile.
    d.sets[0].messages[0].matches = {Match{"SA.F1", u"(("}};
    EXPECT_EQ(LoadError(d, 857), kGeneric);
}

TEST(MessageDefnLoad, ItemOverridesWithCompositePaths) {
    Definition d = WithMessage({});
    MessageSet& s = d.sets[0];
    s.composites.push_back(CompositeOf(9, "C", {TextField("c0"), TextField("c1", true)}));
    s.segments[0].fields.push_back(CompositeField("F3", 9));
    s.tables.push_back(ValidationTable{"TAB", {u"1"}});
    Item a = Seg("A");
    a.overrides.flags = 0;
    ItemOverride f0;
    f0.index = 0;
    f0.flags = 0x01 | 0x04 | 0x10;
    f0.defaultValue = u"dv";
    f0.table = "TAB";
    f0.hidden = true;
    ItemOverride f2;
    f2.index = 2;
    f2.targetIsComposite = true;
    f2.nested = std::make_shared<ItemOverrideLevel>();
    f2.nested->flags = 0x08;
    f2.nested->required = true;
    ItemOverride c1;
    c1.index = 1;
    c1.flags = 0x08;
    c1.required = false;
    f2.nested->entries = {c1};
    a.overrides.entries = {f0, f2};
    s.messages[0].items = {a};
    for (int32_t version : {857, 831, 803}) {
        SCOPED_TRACE(version);
        auto w = Load(d, version);
        const SegmentFieldInstancesControl* o = FirstMessage(*w).Item(0).FieldInstances();
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->HasInstances());
        EXPECT_EQ(o->GetDefaultValue({0}).ToWString(), u"dv");
        EXPECT_TRUE(o->IsHidden({0}));
        EXPECT_EQ(o->GetValidationTable({0}), &w->MessageSet(0).Table(0));
        EXPECT_EQ(o->GetValidationTable({1}), nullptr);
        EXPECT_TRUE(o->IsRequired({2}));
        EXPECT_TRUE(o->IsRequiredAt(2));
        EXPECT_FALSE(o->IsRequired({2, 1})); // overridden
        EXPECT_FALSE(o->IsRequired({2, 0})); // the definition's own
        EXPECT_FALSE(o->IsHidden({1}));
    }
    // An override for a field the segment does not have.
    d.sets[0].messages[0].items[0].overrides.entries[0].index = 9;
    EXPECT_EQ(LoadError(d, 857), kGeneric);
}

// Where the item's override table says nothing about a field below a
// composite field, the composite field's own table (from its override
// records) answers, level by level, before the definitions do.
TEST(MessageDefnLoad, ItemOverridesFallBackToTheCompositeFieldsOwn) {
    Definition d = WithMessage({});
    MessageSet& s = d.sets[0];
    s.tables = {ValidationTable{"ITEM", {u"1"}}, ValidationTable{"OWN", {u"2"}}};
    Field c4 = CompositeField("c4", 8);
    c4.overrides = {Ov(1, false, 0x01, u"DEEP")};
    s.composites = {
        CompositeOf(8, "D", {TextField("d0"), TextField("d1")}),
        CompositeOf(9, "C",
                    {TextField("c0"), TextField("c1"), NumberField("c2", 1), TextField("c3"), c4})};
    Field cf = CompositeField("CF", 9);
    cf.overrides = {Ov(1, false, 0x01 | 0x04 | 0x08 | 0x10, u"FROMDEF", u"", "OWN", true, true),
                    Ov(2, false, 0x01, u"#LX#S"), Ov(3, false, 0x02, u"", u"@[A-Z]+")};
    s.segments.push_back(SegmentOf(6, "SZ", {cf}));
    // The item overrides component 0, and component 0 of c4.
    Item item = SegmentItem("SZ", 6);
    ItemOverride c0;
    c0.index = 0;
    c0.flags = 0x01 | 0x04;
    c0.defaultValue = u"ITEM";
    c0.table = "ITEM";
    ItemOverride d0 = c0;
    d0.defaultValue = u"ITEMDEEP";
    ItemOverride c4Item;
    c4Item.index = 4;
    c4Item.targetIsComposite = true;
    c4Item.nested = std::make_shared<ItemOverrideLevel>();
    c4Item.nested->entries = {d0};
    ItemOverride field;
    field.index = 0;
    field.targetIsComposite = true;
    field.nested = std::make_shared<ItemOverrideLevel>();
    field.nested->entries = {c0, c4Item};
    item.overrides.entries = {field};
    s.messages[0].items = {item};

    auto w = Load(d, 857);
    const SegmentFieldInstancesControl* o = FirstMessage(*w).Item(0).FieldInstances();
    ASSERT_NE(o, nullptr);
    const ValidationTableDefn* itemTable = &w->MessageSet(0).Table(0);
    const ValidationTableDefn* ownTable = &w->MessageSet(0).Table(1);
    struct Case {
        std::vector<int32_t> path;
        std::u16string defaultValue;
        const ValidationTableDefn* table;
        bool required;
        bool hidden;
        int32_t countKind;
    } cases[] = {
        {{0, 0}, u"ITEM", itemTable, false, false, 0},        // the item's
        {{0, 1}, u"FROMDEF", ownTable, true, true, 0},        // the field's own
        {{0, 2}, u"LX", nullptr, false, false, 2},            // the field's own count
        {{0, 3}, u"", nullptr, false, false, 0},              // the definition's
        {{0, 4, 0}, u"ITEMDEEP", itemTable, false, false, 0}, // the item's, two down
        {{0, 4, 1}, u"DEEP", nullptr, false, false, 0},       // c4's own, two down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size() * 10 + size_t(c.path.back()));
        EXPECT_EQ(o->GetDefaultValue(c.path).ToWString(), c.defaultValue);
        EXPECT_EQ(o->GetValidationTable(c.path), c.table);
        EXPECT_EQ(o->IsRequired(c.path), c.required);
        EXPECT_EQ(o->IsHidden(c.path), c.hidden);
        EXPECT_EQ(o->GetCountKind(c.path), c.countKind);
        // Asked at once, each setting answers as its own question does.
        const FieldInstancesControl::CheckedSettings checked = o->GetCheckedSettings(c.path);
        EXPECT_EQ(checked.table, c.table);
        EXPECT_EQ(checked.required, c.required);
        EXPECT_EQ(checked.countKind, c.countKind);
        EXPECT_EQ(checked.formatter, o->GetFormatter(c.path));
    }
    // The formatters: the composite field's own picture, and none.
    EXPECT_NE(o->GetCheckedSettings({0, 3}).formatter, nullptr);
    EXPECT_EQ(o->GetCheckedSettings({0, 3}).formatter, o->GetFormatter({0, 3}));
    EXPECT_EQ(o->GetCheckedSettings({0, 0}).formatter, nullptr);
    // The composite field itself, and from a later start.
    for (const std::vector<int32_t>& path : {std::vector<int32_t>{0}, {0, 4}}) {
        const FieldInstancesControl::CheckedSettings checked = o->GetCheckedSettings(path);
        EXPECT_EQ(checked.required, o->IsRequired(path));
        EXPECT_EQ(checked.table, o->GetValidationTable(path));
        EXPECT_EQ(checked.countKind, o->GetCountKind(path));
        EXPECT_EQ(checked.formatter, o->GetFormatter(path));
    }
    // Paths the table refuses are refused as a whole.
    EXPECT_THROW(o->GetCheckedSettings({}), BadParameter);
    EXPECT_THROW(o->GetCheckedSettings({0, 5}), BadParameter);
    EXPECT_THROW(o->GetCheckedSettings({1}), BadParameter);
    EXPECT_THROW(o->GetCheckedSettings({0, 0}, 2), BadParameter);
    // An item's table answers before a step past the fields is looked at,
    // as GetValidationTable answers; the other settings then answer as for
    // no field.
    EXPECT_EQ(o->GetValidationTable({0, 0, 7}), itemTable);
    const FieldInstancesControl::CheckedSettings past = o->GetCheckedSettings({0, 0, 7});
    EXPECT_EQ(past.table, itemTable);
    EXPECT_EQ(past.required, o->IsRequired({0, 0, 7}));
    EXPECT_EQ(past.countKind, o->GetCountKind({0, 0, 7}));
    EXPECT_EQ(past.formatter, o->GetFormatter({0, 0, 7}));
    const auto* validator = dynamic_cast<const StringValidator*>(o->GetFormatter({0, 3}));
    ASSERT_NE(validator, nullptr);
    EXPECT_TRUE(validator->Matches(u"ABC"));
    EXPECT_EQ(o->GetFormatter({0, 0}), nullptr);
    EXPECT_TRUE(o->IsComponentRequired({0}, 1));
    EXPECT_FALSE(o->IsComponentRequired({0}, 0));
    // A table is asked for a field: no path, or one outside the fields, is
    // a bad parameter.
    EXPECT_THROW(o->GetValidationTable({}), BadParameter);
    EXPECT_THROW(o->GetValidationTable({0, 5}), BadParameter);
    EXPECT_THROW(o->GetValidationTable({1}), BadParameter);
    EXPECT_THROW(o->GetValidationTable({0, 0}, 2), BadParameter);
}

// The required flag of a component, asked for by the composite field's path
// and the component's index, at each depth of composite nesting: the item's
// override, else the composite field's own, else the definition answers,
// and never the composite field the path names.
TEST(MessageDefnLoad, ComponentRequiredFlagsAtEveryNesting) {
    Definition d = WithMessage({});
    MessageSet& s = d.sets[0];
    Field e0 = TextField("e0");
    e0.required = true;
    Field d1 = TextField("d1");
    d1.required = true;
    Field d2 = CompositeField("d2", 7);
    d2.required = true;
    Field c1 = TextField("c1");
    c1.required = true;
    Field c3 = TextField("c3");
    c3.required = true;
    s.composites = {CompositeOf(7, "E", {e0, TextField("e1")}),
                    CompositeOf(8, "D", {TextField("d0"), d1, d2}),
                    CompositeOf(9, "C", {TextField("c0"), c1, CompositeField("c2", 8), c3})};
    Field cf = CompositeField("CF", 9);
    cf.required = true;
    // The composite field's own: c0 and c2/d0 required.
    cf.overrides = {Ov(0, false, 0x08, u"", u"", "", true), Ov(2, true, 0x00),
                    Ov(0, false, 0x08, u"", u"", "", true), Ov(-2)};
    s.segments.push_back(SegmentOf(6, "SZ", {cf}));
    // The item's: c1, c2/d1 and c2/d2/e0 not required, c2/d2/e1 required.
    auto requiredAs = [](uint32_t index, bool required) {
        ItemOverride o;
        o.index = index;
        o.flags = 0x08;
        o.required = required;
        return o;
    };
    auto level = [](uint32_t index, std::vector<ItemOverride> entries) {
        ItemOverride o;
        o.index = index;
        o.targetIsComposite = true;
        o.nested = std::make_shared<ItemOverrideLevel>();
        o.nested->entries = std::move(entries);
        return o;
    };
    Item item = SegmentItem("SZ", 6);
    item.overrides.entries = {level(
        0,
        {requiredAs(1, false),
         level(2, {requiredAs(1, false), level(2, {requiredAs(0, false), requiredAs(1, true)})})})};
    s.messages[0].items = {item};

    auto w = Load(d, 857);
    const SegmentFieldInstancesControl* o = FirstMessage(*w).Item(0).FieldInstances();
    ASSERT_NE(o, nullptr);
    struct Case {
        std::vector<int32_t> path;
        int32_t component;
        bool required;
    } cases[] = {
        {{0}, 0, true},        // the composite field's own
        {{0}, 1, false},       // the item's, over the definition's
        {{0}, 2, false},       // the definition's, a composite component
        {{0}, 3, true},        // the definition's
        {{0, 2}, 0, true},     // the composite field's own, one down
        {{0, 2}, 1, false},    // the item's, one down
        {{0, 2}, 2, true},     // the definition's, one down
        {{0, 2, 2}, 0, false}, // the item's, two down, over the definition's
        {{0, 2, 2}, 1, true},  // the item's, two down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.path.size() << "/" << c.component);
        EXPECT_EQ(o->IsComponentRequired(c.path, c.component), c.required);
        std::vector<int32_t> extended = c.path;
        extended.push_back(c.component);
        EXPECT_EQ(o->IsRequired(extended), c.required);
    }
    // A component past the composite's last.
    EXPECT_THROW(o->IsComponentRequired({0}, 4), BadParameter);
    EXPECT_THROW(o->IsComponentRequired({0, 2}, 3), BadParameter);
    EXPECT_THROW(o->IsComponentRequired({0, 2, 2}, 2), BadParameter);
}

// The automata of all messages of a file are counted against one budget: a
// budget that holds one message's holds the second's only when it holds both.
TEST(LookaheadBuild, AutomataAreCountedAgainstOneBudgetAcrossMessages) {
    Definition d = WithMessage(std::vector<Item>(60, Seg("A")));
    d.sets[0].messages.push_back(d.sets[0].messages[0]);
    auto loaded = Load(d, 850);
    auto& first = const_cast<MessageDefn&>(loaded->MessageSet(0).Message(0));
    auto& second = const_cast<MessageDefn&>(loaded->MessageSet(0).Message(1));
    const std::string built = Edges(first.Lookahead());

    LoadBudget probe(uint64_t(1) << 40);
    first.BuildMatchLists(&probe);
    EXPECT_EQ(Edges(first.Lookahead()), built);
    const uint64_t one = probe.Used();
    EXPECT_GT(one, 60u * 60u * sizeof(LookaheadEntry)); // about 3,700 edges

    LoadBudget both(2 * one);
    first.BuildMatchLists(&both);
    second.BuildMatchLists(&both);
    EXPECT_EQ(both.Used(), 2 * one);
    LoadBudget oneAndAHalf(one + one / 2);
    first.BuildMatchLists(&oneAndAHalf);
    EXPECT_THROW(second.BuildMatchLists(&oneAndAHalf), InvalidFile);
    // Nothing of the refused automata was built.
    EXPECT_TRUE(second.Lookahead().empty());
    EXPECT_TRUE(second.SequenceLookahead().empty());
}

TEST(SegmentGroupDefn, FlatItemsFollowTheWidths) {
    Item inner = GroupItem("IN", {Seg("X"), Seg("Y"), Seg("C")});
    Item outer = GroupItem("OUT", {Seg("A"), inner, Seg("B")});
    outer.group->widths = WidthTable{{{1, 3}}, 5};
    auto w = Load(WithMessage({outer}), 857);
    const SegmentGroupDefn* g = FirstMessage(*w).Item(0).Group();
    ASSERT_NE(g, nullptr);
    const SegmentGroupDefn* in = g->Item(1).Group();
    EXPECT_EQ(g->GetFlatItem(0), &g->Item(0));
    EXPECT_EQ(g->GetFlatItem(1), &in->Item(0));
    EXPECT_EQ(g->GetFlatItem(2), &in->Item(1));
    EXPECT_EQ(g->GetFlatItem(3), &in->Item(2));
    EXPECT_EQ(g->GetFlatItem(4), &g->Item(2));
    EXPECT_THROW(g->GetFlatItem(5), BadParameter);
    EXPECT_THROW(g->GetFlatItem(-1), BadParameter);

    // Widths that do not add up, or name an item the group lacks.
    outer.group->widths = WidthTable{{{1, 3}}, 6};
    EXPECT_EQ(LoadError(WithMessage({outer}), 857), kGeneric);
    outer.group->widths = WidthTable{{{3, 1}}, 3};
    EXPECT_EQ(LoadError(WithMessage({outer}), 857), kGeneric);
}

// Every item of a definition gets an id, so that automata built from it can be
// stored and read back.
void NumberItems(std::vector<Item>& items, int32_t& next) {
    for (auto& item : items) {
        item.itemId = next++;
        if (item.group) NumberItems(item.group->items, next);
    }
}

const Item& ItemAt(const std::vector<Item>& items, const std::vector<int32_t>& path, size_t k = 0) {
    const Item& item = items[size_t(path[k])];
    return k + 1 == path.size() ? item : ItemAt(item.group->items, path, k + 1);
}

StoredAutomaton Store(const LookaheadAutomaton& a, const std::vector<Item>& items) {
    StoredAutomaton s;
    for (const auto& node : a) {
        StoredNode n;
        for (int32_t p : node->itemPath)
            n.path.push_back(uint32_t(p));
        n.itemId = node->item ? ItemAt(items, node->itemPath).itemId : 0;
        for (const auto& e : node->edges) {
            n.edges.emplace_back(e.count, uint32_t(e.target->index));
            if (e.target->item && e.target->item->GetKind() == MessageItemDefn::kMessageSet)
                s.labels.emplace_back(e.Label());
        }
        s.nodes.push_back(n);
    }
    return s;
}

TEST(LookaheadRead, StoredAutomataReadBackEqualToBuiltOnes) {
    // Item names equal segment names, as the stored form labels segment edges
    // with the segment's name.
    auto item = [](const char* name, int32_t id, bool required, uint32_t max) {
        return SegmentItem(name, id, required, max);
    };
    std::vector<Item> items = {
        item("SA", 1, true, 1),
        GroupItem(
            "LOOP1",
            {item("SB", 2, true, 1), item("SC", 3, false, 2),
             ChoiceItem("CH", {item("SX", 4, false, 1), item("SY", 5, false, 1)}),
             GroupItem("LOOP2", {item("SX", 4, true, 1), item("SY", 5, false, 200)}, false, 99)},
            false, 1000),
        UnorderedItem("UN", {item("SB", 2, false, 1), item("SC", 3, false, 1)}),
        MessageSetItem("EMB", 2, false, 5),
        item("SC", 3, true, 1),
    };
    Definition d = WithMessage(items);
    MessageSet inner = MessageSetNamed("IN", 2);
    inner.segments.push_back(SegmentOf(1, "HDR", {}));
    inner.messages.push_back(MessageOf("IM", {SegmentItem("HDR", 1, true)}));
    d.sets.push_back(inner);
    int32_t next = 1;
    NumberItems(d.sets[0].messages[0].items, next);

    auto built = Load(d, 850);
    const MessageDefn& b = FirstMessage(*built);
    d.sets[0].messages[0].automata =
        std::make_pair(Store(b.Lookahead(), d.sets[0].messages[0].items),
                       Store(b.SequenceLookahead(), d.sets[0].messages[0].items));
    auto read = Load(d, 857);
    const MessageDefn& r = FirstMessage(*read);
    EXPECT_EQ(Edges(r.Lookahead()), Edges(b.Lookahead()));
    EXPECT_EQ(Edges(r.SequenceLookahead()), Edges(b.SequenceLookahead()));
    EXPECT_EQ(r.LookaheadNodeCount(), b.LookaheadNodeCount());
    ASSERT_EQ(r.Lookahead().size(), b.Lookahead().size());
    for (size_t i = 0; i < r.Lookahead().size(); ++i) {
        EXPECT_EQ(r.Lookahead()[i]->itemPath, b.Lookahead()[i]->itemPath);
        EXPECT_EQ(r.SequenceLookahead()[i]->itemPath, b.SequenceLookahead()[i]->itemPath);
        ASSERT_EQ(r.Lookahead()[i]->item == nullptr, b.Lookahead()[i]->item == nullptr);
        if (r.Lookahead()[i]->item) {
            EXPECT_EQ(r.Lookahead()[i]->item->Name().View(), b.Lookahead()[i]->item->Name().View());
        }
    }
    EXPECT_GT(Edges(b.SequenceLookahead()).size(), 500u);
}

// A definition using every record, loaded at the versions the format changed
// most.
Definition RichDefinition() {
    Definition d;
    d.customTypes = {CustomType{"Zip", 1, 4, false, {true}, 0, u"[0-9]+"}};
    d.arrayTypes = {ArrayType{"Zips", 1, 9, 1, 6, ""}};
    d.userDataKeys = {u"k0", u"k1"};
    d.userData = {{1, u"def"}};
    MessageSet s = MessageSetNamed("X12", 10);
    s.messageTypeFields = {"ST.ST01"};
    s.tables = {ValidationTable{"IDS", {u"A", u"B"}}};
    s.composites = {CompositeOf(1, "C040", {TextField("C04001", true), TextField("C04002")})};
    Field cf = CompositeField("REF04", 1);
    cf.overrides = {Ov(1, false, 0x01, u"x")};
    Field zip = NumberField("ZIP", 9);
    zip.typeId = 1;
    Field count = NumberField("SE01", 1);
    count.defaultValue = u"#ST#s";
    s.segments = {SegmentOf(1, "ST", {TextField("ST01"), TextField("ST02")}),
                  SegmentOf(2, "REF", {TextField("REF01"), cf, zip}),
                  SegmentOf(3, "N1", {TextField("N101")}), SegmentOf(4, "SE", {count})};
    s.segments[1].fields[0].table = "IDS";
    Item ref = SegmentItem("REF", 2, false, 9);
    ref.matches = {Match{"REF01", u"IA"}};
    s.messages = {MessageOf(
        "850",
        {SegmentItem("ST", 1, true), ref,
         GroupItem("N1", {SegmentItem("N1", 3, true), MessageSetItem("HL", 20)}, false, 200),
         SegmentItem("SE", 4, true)},
        "850")};
    s.userData = {{0, u"set"}};
    d.sets.push_back(s);
    MessageSet later = MessageSetNamed("HL7", 20);
    later.segments = {SegmentOf(1, "MSH", {TextField("MSH1")})};
    later.messages = {MessageOf("ADT", {SegmentItem("MSH", 1, true)})};
    d.sets.push_back(later);
    return d;
}

TEST(MessageWarehouseLoad, SyntheticFilesOfEveryFormatGenerationLoad) {
    for (int32_t version : {512, 783, 850, 857}) {
        SCOPED_TRACE(version);
        Definition d = RichDefinition();
        if (version >= 851) {
            // Store what the builder makes.
            int32_t next = 1;
            NumberItems(d.sets[0].messages[0].items, next);
            NumberItems(d.sets[1].messages[0].items, next);
            auto built = Load(d, 850);
            for (int k = 0; k < 2; ++k) {
                const MessageDefn& m = built->MessageSet(k).Message(0);
                auto& items = d.sets[size_t(k)].messages[0].items;
                d.sets[size_t(k)].messages[0].automata = std::make_pair(
                    Store(m.Lookahead(), items), Store(m.SequenceLookahead(), items));
            }
        }
        auto w = Load(d, version);
        ASSERT_EQ(w->MessageSetCount(), 2);
        const MessageSetDefn& s = w->MessageSet(0);
        EXPECT_EQ(s.Id(), 0);
        EXPECT_EQ(w->MessageSet(1).Id(), 1);
        EXPECT_EQ(s.SegmentCount(), 4);
        const MessageDefn& m = s.Message(0);
        EXPECT_EQ(m.ItemCount(), 4);
        const MessageItemDefn& hl = m.Item(2).Group()->Item(1);
        EXPECT_EQ(hl.EmbeddedSet(), &w->MessageSet(1));
        EXPECT_EQ(m.LookaheadNodeCount(), 7);
        EXPECT_EQ(Edges(m.Lookahead()), "0>1 ST\n1>2 REF\n1>3 N1\n1>5 SE\n2>2 REF\n2>3 N1\n2>5 SE\n"
                                        "3>4 MSH\n3>3 N1\n3>5 SE\n4>3 N1\n4>5 SE\n5>6 $ 0\n");
        EXPECT_TRUE(s.Segment(0).Field(0).IsRequired()); // the message-type field
        EXPECT_EQ(s.Segment(2).Tag().ToWString(), u"N1");
        if (version >= 769) {
            EXPECT_EQ(s.Segment(3).Field(0).CountKind(), 2);
        }
        if (version >= 515) {
            EXPECT_EQ(s.Segment(1).Field(0).ValidationTable(), &s.Table(0));
        }
        if (version >= 800) {
            ASSERT_NE(s.Segment(1).Field(1).SubFieldOverrides(), nullptr);
            EXPECT_EQ(s.Segment(1).Field(1).SubFieldOverrides()->GetDefaultValue({1}).ToWString(),
                      u"x");
        }
        if (version >= 853) {
            EXPECT_EQ(s.Segment(1).Field(2).CustomType(), w->FindCustomType(1));
        }
        EXPECT_EQ(m.Item(1).MatchCount(), version >= 816 ? 1 : 0);
        EXPECT_EQ(m.TypeValues().front(), version > 512 ? u"850" : u"850");
        EXPECT_EQ(w->MessageSet(1).Message(0).Lookahead().size(), 3u);
    }
}

} // namespace
