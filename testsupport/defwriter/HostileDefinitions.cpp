/*
 * Builds definitions whose nesting, repetition or count is set by the caller, or whose stored
 * automaton carries a chosen fault, for tests of code that reads or expands them. Apart from
 * ManyEmptySets, which assembles file bytes, the public functions return plain Definition values.
 * Parts refer to each other by numeric id, so the ids given out in the loops have to line up with
 * the references to them.
 */
#include "testsupport/defwriter/HostileDefinitions.h"

#include <string>

namespace testsupport::defwriter::hostile {

namespace {

SyntaxRuleSetRecord OneRule(uint32_t anchor, std::vector<uint32_t> fields) {
    SyntaxRuleSetRecord set;
    SyntaxRule rule;
    rule.type = 0; // paired
    rule.anchor = anchor;
    rule.fields = std::move(fields);
    set.rules.push_back(rule);
    return set;
}

MessageSet OneSet() {
    return MessageSetNamed("SET", 1);
}

} // namespace

// Each composite above the bottom one refers twice to the one below, so the description grows
// linearly while full expansion doubles per level: depth 4 has four composites but reaches C1 by 8
// routes. Depth must be at least 1 for TOP to refer to a composite that exists.
Definition SharedCompositeChain(int depth) {
    MessageSet set = OneSet();
    Composite bottom = CompositeOf(1, "C1", {TextField("A"), TextField("B")});
    bottom.rules = OneRule(1, {0, 1});
    set.composites.push_back(bottom);
    for (int k = 2; k <= depth; ++k) {
        std::string name = "C" + std::to_string(k);
        Composite c = CompositeOf(
            uint32_t(k), name,
            {CompositeField("L", uint32_t(k - 1)), CompositeField("R", uint32_t(k - 1))});
        c.rules = OneRule(uint32_t(k), {0, 1});
        set.composites.push_back(c);
    }
    set.segments.push_back(SegmentOf(1, "S", {CompositeField("TOP", uint32_t(depth))}));
    Item item = SegmentItem("S", 1, true);
    SyntaxRuleSetRecord own;
    own.anchors = {99};
    item.rules = own;
    set.messages.push_back(MessageOf("M", {item}));
    Definition d;
    d.sets.push_back(set);
    return d;
}

// The path length is independent of the depth. With depth 3 the text field sits at S/F/F/F/F, four
// steps down, so 3 steps stop at a composite and 5 run past the end.
Definition DeepCompositeChain(int depth, int pathSteps) {
    MessageSet set = OneSet();
    for (int k = 1; k <= depth; ++k) {
        Field f = k == depth ? TextField("F") : CompositeField("F", uint32_t(k + 1));
        set.composites.push_back(CompositeOf(uint32_t(k), "C" + std::to_string(k), {f}));
    }
    set.segments.push_back(SegmentOf(1, "S", {CompositeField("F", 1)}));
    std::string path = "S";
    for (int i = 0; i < pathSteps; ++i)
        path += "/F";
    set.messageTypeFields = {path};
    Definition d;
    d.sets.push_back(set);
    return d;
}

Definition EmbeddedSetChain(int depth) {
    Definition d;
    d.sets.reserve(size_t(depth));
    for (int k = 1; k <= depth; ++k) {
        const std::string n = std::to_string(k);
        MessageSet set = MessageSetNamed("S" + n, uint32_t(k));
        // Indexes 0 and 5 rely on MessageSetNamed supplying at least six separators.
        set.separators[0].positionCode = 2; // "~" after each segment
        set.separators[5].positionCode = 0; // "*" before each field
        set.trimSegments = true;
        set.segments.push_back(SegmentOf(1, "H" + n, {TextField("H" + n + "01")}));
        std::vector<Item> items{SegmentItem("H" + n, 1, true)};
        // The last set embeds nothing, which ends the chain: at depth 3, set 1 embeds 2 and set 2
        // embeds 3.
        if (k < depth) items.push_back(MessageSetItem("S" + std::to_string(k + 1), k + 1));
        set.messages.push_back(MessageOf("M" + n, items));
        d.sets.push_back(std::move(set));
    }
    return d;
}

Definition OptionalItemMessages(int messages, int items) {
    MessageSet set = OneSet();
    set.segments.push_back(SegmentOf(1, "S", {TextField("F")}));
    for (int m = 0; m < messages; ++m) {
        // The items are identical and optional, so the input does not settle which of them
        // matched: two S segments fit three items in 3 ways.
        std::vector<Item> list(size_t(items), SegmentItem("S", 1, false));
        set.messages.push_back(MessageOf("M" + std::to_string(m), list));
    }
    Definition d;
    d.sets.push_back(set);
    return d;
}

std::vector<uint8_t> ManyEmptySets(uint32_t count, int32_t version) {
    // The record of one empty set is what one set adds to a file of none.
    Definition none;
    Definition one;
    one.sets.push_back(MessageSet{});
    const std::vector<uint8_t> head = WriteDefinition(none, version);
    const std::vector<uint8_t> withOne = WriteDefinition(one, version);
    // Relies on the sets coming last in the file, right after their count, so that the bytes
    // beyond the length of the empty file are exactly one record.
    const std::vector<uint8_t> record(withOne.begin() + std::ptrdiff_t(head.size()), withOne.end());
    ByteWriter out;
    out.Raw(std::vector<uint8_t>(head.begin(), head.end() - 4)); // all but the set count
    out.UInt32(count);
    std::vector<uint8_t> bytes = out.Bytes();
    bytes.reserve(bytes.size() + size_t(count) * record.size());
    for (uint32_t i = 0; i < count; ++i)
        bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

Definition StoredAutomatonWith(StoredFault fault) {
    MessageSet set = OneSet();
    set.segments.push_back(SegmentOf(1, "S", {TextField("F")}));
    Item segment = SegmentItem("S", 1, true);
    // The id must be set before the segment goes into the group, which receives a copy.
    segment.itemId = 2;
    Item group = GroupItem("G", {segment}, true);
    group.itemId = 1;
    Message message = MessageOf("M", {group});
    // start -> S -> end; S is item 0 of the group that is item 0.
    StoredAutomaton a;
    a.nodes = {StoredNode{{}, 0, {{2147483647, 1}}}, StoredNode{{0, 0}, 2, {{0, 2}}},
               StoredNode{{}, 0, {}}};
    // Copied before the switch, so the second automaton keeps the unaltered nodes whichever fault
    // goes into the first.
    StoredAutomaton sequence = a;
    switch (fault) {
    case StoredFault::kNone:
        break;
    case StoredFault::kNodeOnGroup:
        // Path {0} with item id 1 is the group itself, not the segment inside it.
        a.nodes[1] = StoredNode{{0}, 1, {{0, 2}}};
        break;
    case StoredFault::kPathToNoItem:
        // The group holds a single item, so index 5 within it names nothing, while the item id
        // stays 2.
        a.nodes[1].path = {0, 5};
        break;
    case StoredFault::kNegativeCount:
        a.nodes[0].edges[0].first = -5;
        break;
    }
    message.automata = std::make_pair(a, sequence);
    set.messages.push_back(message);
    Definition d;
    d.sets.push_back(set);
    return d;
}

} // namespace testsupport::defwriter::hostile
