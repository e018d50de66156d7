// A definition shaped like an X12 837 claim interchange, for the tests of the
// message tree, the message parser and the factory: an interchange set whose
// message embeds a functional-group set, which embeds the claim transaction
// set. The claim message has a hidden header group presented at message
// level through a width table, HL loops as repeated groups, a choice group,
// an unordered group and situational rules.
//
// Claim message items (item index: name, what it is):
//   0 Header     hidden group of ST and BHT, required, width 2
//   1 Loop1000A  group: NM1 required, PER repeated (at most 2), required
//   2 BatchRef   REF, optional; required when Loop1000A/PER is present
//   3 Loop2000A  repeated group (at least 1, unbounded), required:
//                HL required; PRV optional, required when HL03 is "20";
//                Loop2010AA group (NM1 required, N3); Loop2000B repeated
//                group: HL required, SBR required, Loop2300 repeated group
//                (at most 100): CLM required, HI, ClaimRef choice of REF or
//                DTP (present only when CLM02 is not "0", required then),
//                Dates unordered group of DTP (repeated) and REF, 2 to 3
//                items
//   4 SE         required; SE01 counts the message's segments
// The user-data key "Usage" has texts on Loop2300, the claim message and the
// claim set.
#pragma once

#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport::msglib {

inline defwriter::Condition When(defwriter::CondOperand operand) {
    defwriter::CondTermList terms;
    terms.operands.emplace_back(std::move(operand), 0);
    defwriter::Condition condition;
    condition.termLists.emplace_back(std::move(terms), 0);
    return condition;
}

inline defwriter::Item WithRule(defwriter::Item item, const defwriter::Condition& condition) {
    item.condition = std::make_shared<defwriter::Condition>(condition);
    return item;
}

inline defwriter::Item WithRepeats(defwriter::Item item, uint32_t least, uint32_t most) {
    item.minRepeats = least;
    item.maxRepeats = most;
    return item;
}

inline defwriter::Item HiddenItem(defwriter::Item item) {
    item.hidden = true;
    return item;
}

// An X12-shaped set: "~" after each segment, "*" before each field, ":"
// between components, "^" between repeats.
inline defwriter::MessageSet X12Shaped(const std::string& name, uint32_t id) {
    defwriter::MessageSet set = X12Set();
    set.name = name;
    set.id = id;
    return set;
}

inline defwriter::Segment Seg(uint32_t id, const std::string& name,
                              const std::vector<std::string>& fields) {
    std::vector<defwriter::Field> list;
    for (const std::string& f : fields)
        list.push_back(defwriter::TextField(f));
    return defwriter::SegmentOf(id, name, std::move(list), name);
}

inline defwriter::Definition ClaimTreeDefinition() {
    using namespace defwriter;
    // Set ids.
    constexpr uint32_t kInterchangeSet = 1;
    constexpr uint32_t kFunctionalGroupSet = 2;
    constexpr uint32_t kClaimSet = 3;
    Definition d;

    MessageSet interchange = X12Shaped("Interchange", kInterchangeSet);
    interchange.segments = {Seg(1, "ISA", {"ISA01", "ISA02"}), Seg(2, "IEA", {"IEA01"})};
    interchange.messages.push_back(MessageOf(
        "Interchange",
        {SegmentItem("ISA", 1, true),
         WithRule(WithRepeats(
                      MessageSetItem("FunctionalGroups", int32_t(kFunctionalGroupSet), true), 1, 0),
                  When(Compare(PathSide("ISA/ISA01", 1), 1, LiteralSide(u"XX")))),
         SegmentItem("IEA", 2, true)}));

    MessageSet group = X12Shaped("FunctionalGroup", kFunctionalGroupSet);
    group.segments = {Seg(1, "GS", {"GS01"}), Seg(2, "GE", {"GE01"})};
    group.messages.push_back(
        MessageOf("FunctionalGroup",
                  {SegmentItem("GS", 1, true),
                   WithRepeats(MessageSetItem("Transactions", int32_t(kClaimSet), true), 1, 2),
                   SegmentItem("GE", 2, true)}));

    MessageSet claim = X12Shaped("Claim", kClaimSet);
    Segment se = SegmentOf(13, "SE", {NumberField("SE01", 0, true), TextField("SE02")}, "SE");
    se.fields[0].defaultValue = u"##S";
    claim.segments = {Seg(1, "ST", {"ST01", "ST02"}),
                      Seg(2, "BHT", {"BHT01", "BHT02"}),
                      Seg(3, "NM1", {"NM101", "NM102", "NM103"}),
                      Seg(4, "PER", {"PER01", "PER02"}),
                      Seg(5, "HL", {"HL01", "HL02", "HL03"}),
                      Seg(6, "PRV", {"PRV01"}),
                      Seg(7, "SBR", {"SBR01"}),
                      Seg(8, "CLM", {"CLM01", "CLM02"}),
                      Seg(9, "HI", {"HI01"}),
                      Seg(10, "REF", {"REF01", "REF02"}),
                      Seg(11, "DTP", {"DTP01", "DTP02"}),
                      Seg(12, "N3", {"N301"}),
                      se};

    Item loop2300 = GroupItem(
        "Loop2300",
        {SegmentItem("CLM", 8, true), SegmentItem("HI", 9),
         WithRule(ChoiceItem("ClaimRef", {SegmentItem("REF", 10), SegmentItem("DTP", 11)}),
                  When(Compare(PathSide("(parent)/CLM/CLM02"), 1, LiteralSide(u"0")))),
         WithRepeats(
             UnorderedItem("Dates", {SegmentItem("DTP", 11, false, 0), SegmentItem("REF", 10)}), 2,
             3)},
        false, 100);
    loop2300.userData = {{0, u"claim"}};
    Item loop2000b = GroupItem(
        "Loop2000B", {SegmentItem("HL", 5, true), SegmentItem("SBR", 7, true), loop2300}, false, 0);
    Item loop2000a = WithRepeats(
        GroupItem(
            "Loop2000A",
            {SegmentItem("HL", 5, true),
             WithRule(SegmentItem("PRV", 6),
                      When(Compare(PathSide("(parent)/HL/HL03"), 0, LiteralSide(u"20")))),
             GroupItem("Loop2010AA", {SegmentItem("NM1", 3, true), SegmentItem("N3", 12)}, true),
             loop2000b},
            true, 0),
        1, 0);
    Message message = MessageOf(
        "837", {HiddenItem(GroupItem(
                    "Header", {SegmentItem("ST", 1, true), SegmentItem("BHT", 2, true)}, true)),
                GroupItem("Loop1000A",
                          {SegmentItem("NM1", 3, true), SegmentItem("PER", 4, false, 2)}, true),
                WithRule(SegmentItem("BatchRef", 10), When(IsPresent("Loop1000A/PER", false, 1))),
                loop2000a, SegmentItem("SE", 13, true)});
    message.widths = WidthTable{{{0, 2}}, 6};
    message.userData = {{0, u"transaction"}};
    claim.userData = {{0, u"claims"}};
    claim.messages.push_back(std::move(message));

    d.userDataKeys = {u"Usage"};
    d.sets = {std::move(interchange), std::move(group), std::move(claim)};
    return d;
}

} // namespace testsupport::msglib
