// Definitions of the 837 claim interchanges in testsupport/x12, one per
// implementation guide: institutional 005010X223A3, institutional
// 004010X096A1 and professional 005010X222A2.
//
// Each definition has three sets, like a real interchange: "Interchange"
// (ISA, the functional groups, IEA), "FunctionalGroup" (GS, the transactions,
// GE) and "837" (ST to SE). The interchange header carries the separators:
// the element separator right after the tag "ISA", the component separator in
// ISA16, the repetition separator in ISA11 (005010 only) and the segment
// terminator right after ISA16. The inner sets take them over from the
// interchange.
//
// Line feeds: the sample files end every segment with "~" and a line feed,
// the last one without. The line feed is read and written as the first
// character of the next segment's tag: every tag but ISA's begins with "\n"
// (a segment definition keeps its tag apart from its name, so names and
// element paths stay "GS", "NM1" and so on). The files therefore round-trip
// byte for byte, with no line feed after IEA.
//
// Every field is a string field (data type 4, no alignment), so values come
// back exactly as they stood; numeric types would be normalised when
// presented. Loops are groups; HL loops are told apart by HL03 and name
// loops by NM101, both as match entries of the message items.
#pragma once

#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include "msglib/defs/SeparatorDefn.h"

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testsupport::msglib {

enum class Guide837 { Institutional5010, Institutional4010, Professional5010 };

// The guide a sample file of testsupport/x12 follows, by its name.
inline Guide837 GuideOfSample(const std::string& fileName) {
    if (fileName.find("X223A3") != std::string::npos) return Guide837::Institutional5010;
    if (fileName.find("X096A1") != std::string::npos) return Guide837::Institutional4010;
    return Guide837::Professional5010;
}

namespace x12detail {

using namespace defwriter;

inline Separator FromIsa(const std::string& value, const std::string& path, int32_t position,
                         int32_t code) {
    Separator s;
    s.definitionKind = 1;
    s.value = value;
    s.fieldPath = path;
    s.position = position;
    s.positionCode = code;
    return s;
}

// The fields NAME01 to NAMEnn; the indexes (from 1) in `composites` are
// composite fields of the given composite ids.
inline std::vector<Field> Numbered(const std::string& name, int count,
                                   const std::map<int, uint32_t>& composites = {}) {
    std::vector<Field> fields;
    for (int i = 1; i <= count; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%02d", name.c_str(), i);
        auto c = composites.find(i);
        fields.push_back(c == composites.end() ? TextField(text) : CompositeField(text, c->second));
    }
    return fields;
}

// The segments a set knows, by name; each tag but ISA's starts with a line
// feed.
class SegmentTable {
public:
    explicit SegmentTable(MessageSet& set) : set_(set) {}
    void Add(const std::string& name, std::vector<Field> fields) {
        const uint32_t id = uint32_t(ids_.size() + 1);
        ids_[name] = int32_t(id);
        set_.segments.push_back(
            SegmentOf(id, name, std::move(fields), name == "ISA" ? name : "\n" + name));
    }
    Item Use(const std::string& name, bool required = false, uint32_t maxRepeats = 1) const {
        auto it = ids_.find(name);
        if (it == ids_.end()) throw std::logic_error("no segment " + name);
        return SegmentItem(name, it->second, required, maxRepeats);
    }

private:
    MessageSet& set_;
    std::map<std::string, int32_t> ids_;
};

inline Item Matching(Item item, const std::string& path, const std::u16string& value) {
    item.matches.push_back(Match{path, value});
    return item;
}

// A name loop: NM1 with its NM101 code, then the items that follow it.
inline Item NameLoop(const SegmentTable& t, const std::string& name, const std::u16string& code,
                     std::vector<Item> rest, bool required = false) {
    std::vector<Item> items{Matching(t.Use("NM1", true), "NM101", code)};
    for (Item& i : rest)
        items.push_back(std::move(i));
    return GroupItem(name, std::move(items), required);
}

// A hierarchical loop: HL with its HL03 level code, then the items.
inline Item HlLoop(const SegmentTable& t, const std::string& name, const std::u16string& level,
                   std::vector<Item> rest, bool required = false) {
    std::vector<Item> items{Matching(t.Use("HL", true), "HL03", level)};
    for (Item& i : rest)
        items.push_back(std::move(i));
    return GroupItem(name, std::move(items), required, 0);
}

inline Item Repeated(Item item, uint32_t least, uint32_t most) {
    item.minRepeats = least;
    item.maxRepeats = most;
    return item;
}

inline Item Loop2300(const SegmentTable& t, Guide837 guide) {
    const bool institutional = guide != Guide837::Professional5010;
    std::vector<Item> items{t.Use("CLM", true), t.Use("DTP", false, 0)};
    if (institutional) items.push_back(t.Use("CL1"));
    for (const char* name : {"PWK", "CN1", "AMT", "REF", "K3", "NTE"})
        items.push_back(t.Use(name, false, 0));
    if (!institutional) items.push_back(t.Use("CR1"));
    items.push_back(t.Use("CRC", false, 0));
    items.push_back(t.Use("HI", false, 0));
    items.push_back(t.Use("HCP"));
    auto provider = [&](const std::string& loop, const std::u16string& code) {
        return NameLoop(t, loop, code, {t.Use("PRV"), t.Use("REF", false, 0)});
    };
    auto located = [&](const std::string& loop, const std::u16string& code) {
        return NameLoop(t, loop, code,
                        {t.Use("N3"), t.Use("N4"), t.Use("REF", false, 0), t.Use("PER")});
    };
    if (institutional) {
        items.push_back(provider("Loop2310A", u"71"));
        items.push_back(provider("Loop2310B", u"72"));
        items.push_back(provider("Loop2310C", u"ZZ"));
        items.push_back(provider("Loop2310D", u"82"));
        items.push_back(located("Loop2310E", u"77"));
        items.push_back(provider("Loop2310F", u"DN"));
    } else {
        items.push_back(provider("Loop2310A", u"DN|P3"));
        items.push_back(provider("Loop2310B", u"82"));
        items.push_back(located("Loop2310C", u"77"));
        items.push_back(provider("Loop2310D", u"DQ"));
        items.push_back(located("Loop2310E", u"PW"));
        items.push_back(located("Loop2310F", u"45"));
    }
    std::vector<Item> otherPayer{t.Use("SBR", true), t.Use("CAS", false, 0),
                                 t.Use("AMT", false, 0)};
    if (guide == Guide837::Institutional4010) otherPayer.push_back(t.Use("DMG"));
    otherPayer.push_back(t.Use("OI"));
    otherPayer.push_back(t.Use("MOA"));
    otherPayer.push_back(
        NameLoop(t, "Loop2330A", u"IL", {t.Use("N3"), t.Use("N4"), t.Use("REF", false, 0)}));
    otherPayer.push_back(
        NameLoop(t, "Loop2330B", u"PR",
                 {t.Use("N3"), t.Use("N4"), t.Use("DTP", false, 0), t.Use("REF", false, 0)}));
    items.push_back(GroupItem("Loop2320", std::move(otherPayer), false, 10));
    std::vector<Item> line{t.Use("LX", true),      t.Use(institutional ? "SV2" : "SV1", true),
                           t.Use("PWK", false, 0), t.Use("DTP", false, 0),
                           t.Use("AMT", false, 0), t.Use("REF", false, 0),
                           t.Use("NTE", false, 0)};
    items.push_back(GroupItem("Loop2400", std::move(line), false, 0));
    return GroupItem("Loop2300", std::move(items), false, 100);
}

inline MessageSet X12Set(const std::string& name, uint32_t id, Guide837 guide, bool outermost) {
    MessageSet set = BareSet();
    set.name = name;
    set.id = id;
    set.trimSegments = true;
    const bool repeats = guide != Guide837::Institutional4010;
    if (outermost) {
        set.separators[v3SepSegment] = FromIsa("~", "ISA", -1, kAfter);
        set.separators[v3SepField1] = FromIsa("*", "ISA", 1, kBefore);
        set.separators[v3SepField2] = FromIsa(":", "ISA/ISA16", 0, kBetween);
        if (repeats) set.separators[v3SepRepeat] = FromIsa("^", "ISA/ISA11", 0, kBetween);
    } else {
        set.initializeSeparatorsFromParent = true;
        set.separators[v3SepSegment] = Fixed("~", kAfter);
        set.separators[v3SepField1] = Fixed("*", kBefore);
        set.separators[v3SepField2] = Fixed(":", kBetween);
        if (repeats) set.separators[v3SepRepeat] = Fixed("^", kBetween);
    }
    return set;
}

} // namespace x12detail

inline constexpr uint32_t kInterchangeSetId = 1;
inline constexpr uint32_t kFunctionalGroupSetId = 2;
inline constexpr uint32_t kClaimSetId = 3;

inline defwriter::Definition Claim837Definition(Guide837 guide) {
    using namespace defwriter;
    using namespace x12detail;
    const bool institutional = guide != Guide837::Professional5010;

    MessageSet interchange = X12Set("Interchange", kInterchangeSetId, guide, true);
    {
        SegmentTable t(interchange);
        std::vector<Field> isa = Numbered("ISA", 16);
        isa[15].maxLength = 1; // ISA16 is one character; the terminator follows it
        t.Add("ISA", std::move(isa));
        t.Add("IEA", Numbered("IEA", 2));
        interchange.messages.push_back(MessageOf(
            "Interchange",
            {t.Use("ISA", true),
             Repeated(MessageSetItem("FunctionalGroups", int32_t(kFunctionalGroupSetId), true), 1,
                      0),
             t.Use("IEA", true)}));
    }

    MessageSet group = X12Set("FunctionalGroup", kFunctionalGroupSetId, guide, false);
    {
        SegmentTable t(group);
        t.Add("GS", Numbered("GS", 8));
        t.Add("GE", Numbered("GE", 2));
        group.messages.push_back(
            MessageOf("FunctionalGroup",
                      {t.Use("GS", true),
                       Repeated(MessageSetItem("Transactions", int32_t(kClaimSetId), true), 1, 0),
                       t.Use("GE", true)}));
    }

    MessageSet claim = X12Set("837", kClaimSetId, guide, false);
    // Composites: CLM05 facility code, HI diagnosis and code lists, SV101 and
    // SV202 procedure, SV107 diagnosis pointers.
    claim.composites = {
        CompositeOf(1, "C023", Numbered("C023", 3)), CompositeOf(2, "C022", Numbered("C022", 9)),
        CompositeOf(3, "C003", Numbered("C003", 8)), CompositeOf(4, "C004", Numbered("C004", 4))};
    SegmentTable t(claim);
    t.Add("ST", Numbered("ST", 3));
    t.Add("BHT", Numbered("BHT", 6));
    t.Add("REF", Numbered("REF", 4));
    t.Add("NM1", Numbered("NM1", 12));
    t.Add("PER", Numbered("PER", 9));
    t.Add("HL", Numbered("HL", 4));
    t.Add("PRV", Numbered("PRV", 6));
    t.Add("CUR", Numbered("CUR", 21));
    t.Add("N3", Numbered("N3", 2));
    t.Add("N4", Numbered("N4", 7));
    t.Add("SBR", Numbered("SBR", 9));
    t.Add("PAT", Numbered("PAT", 9));
    t.Add("DMG", Numbered("DMG", 11));
    t.Add("CLM", Numbered("CLM", 20, {{5, 1}}));
    t.Add("DTP", Numbered("DTP", 3));
    t.Add("CL1", Numbered("CL1", 4));
    t.Add("PWK", Numbered("PWK", 9));
    t.Add("CN1", Numbered("CN1", 6));
    t.Add("AMT", Numbered("AMT", 3));
    t.Add("K3", Numbered("K3", 3));
    t.Add("NTE", Numbered("NTE", 2));
    t.Add("CR1", Numbered("CR1", 10));
    t.Add("CRC", Numbered("CRC", 7));
    std::map<int, uint32_t> hi;
    for (int i = 1; i <= 12; ++i)
        hi[i] = 2;
    t.Add("HI", Numbered("HI", 12, hi));
    t.Add("HCP", Numbered("HCP", 15));
    t.Add("CAS", Numbered("CAS", 19));
    t.Add("OI", Numbered("OI", 6));
    t.Add("MOA", Numbered("MOA", 9));
    t.Add("LX", Numbered("LX", 1));
    if (institutional)
        t.Add("SV2", Numbered("SV2", 10, {{2, 3}}));
    else
        t.Add("SV1", Numbered("SV1", 21, {{1, 3}, {7, 4}}));
    t.Add("SE", Numbered("SE", 2));

    std::vector<Item> items{t.Use("ST", true), t.Use("BHT", true)};
    if (guide == Guide837::Institutional4010) items.push_back(t.Use("REF"));
    items.push_back(NameLoop(t, "Loop1000A", u"41", {t.Use("PER", false, 2)}, true));
    items.push_back(NameLoop(t, "Loop1000B", u"40", {}, true));

    Item patient =
        HlLoop(t, "Loop2000C", u"23",
               {t.Use("PAT", true),
                NameLoop(t, "Loop2010CA", u"QC",
                         {t.Use("N3"), t.Use("N4"), t.Use("DMG"), t.Use("REF", false, 0)}, true),
                Loop2300(t, guide)});
    Item subscriber = HlLoop(
        t, "Loop2000B", u"22",
        {t.Use("SBR", true), t.Use("PAT"),
         NameLoop(t, "Loop2010BA", u"IL",
                  {t.Use("N3"), t.Use("N4"), t.Use("DMG"), t.Use("REF", false, 0)}, true),
         NameLoop(t, "Loop2010BB", u"PR", {t.Use("N3"), t.Use("N4"), t.Use("REF", false, 0)}, true),
         Loop2300(t, guide), patient});
    Item billing = HlLoop(
        t, "Loop2000A", u"20",
        {t.Use("PRV"), t.Use("CUR"),
         NameLoop(t, "Loop2010AA", u"85",
                  {t.Use("N3"), t.Use("N4"), t.Use("REF", false, 0), t.Use("PER", false, 2)}, true),
         NameLoop(t, "Loop2010AB", u"87", {t.Use("N3"), t.Use("N4")}),
         NameLoop(t, "Loop2010AC", u"PE", {t.Use("N3"), t.Use("N4"), t.Use("REF", false, 0)}),
         subscriber},
        true);
    billing.minRepeats = 1;
    items.push_back(billing);
    items.push_back(t.Use("SE", true));
    claim.messages.push_back(MessageOf("837", std::move(items)));

    Definition d;
    d.sets = {std::move(interchange), std::move(group), std::move(claim)};
    return d;
}

} // namespace testsupport::msglib
