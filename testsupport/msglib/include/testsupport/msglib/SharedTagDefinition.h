// One segment tag shared by several segment definitions told apart by their
// match entries, for tests of how the segment reader picks among them.
#pragma once

#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport::msglib {

// Set S, message M: a header "H*1~", then segments of tag "S" (fields K,
// A, composite P of C1:C2, number N) that FIRST tells apart by K = "V1",
// LATER by A, BOTH by K = "V2" and a numeric N, COMPONENT by P/C2 = "Z",
// and PLAIN by nothing; each an optional item of up to nine occurrences, in
// that order.
inline defwriter::Definition SharedTagDefinition() {
    namespace dw = defwriter;
    dw::MessageSet set = X12Set();
    set.composites.push_back(dw::CompositeOf(1, "CP", {dw::TextField("C1"), dw::TextField("C2")}));
    set.segments.push_back(dw::SegmentOf(1, "H", {dw::TextField("H1")}, "H"));
    auto shared = [](uint32_t id, const std::string& name) {
        return dw::SegmentOf(id, name,
                             {dw::TextField("K", true, 3), dw::TextField("A"),
                              dw::CompositeField("P", 1), dw::NumberField("N", 1)},
                             "S");
    };
    dw::Segment first = shared(2, "FIRST");
    first.matches.push_back(dw::Match{"K", u"V1"});
    dw::Segment later = shared(3, "LATER");
    later.matches.push_back(dw::Match{"A", u"AA|AB"});
    dw::Segment both = shared(4, "BOTH");
    both.matches.push_back(dw::Match{"K", u"V2"});
    both.matches.push_back(dw::Match{"N", u"[0-9]+"});
    dw::Segment component = shared(5, "COMPONENT");
    component.matches.push_back(dw::Match{"P/C2", u"Z"});
    dw::Segment plain = shared(6, "PLAIN");
    for (dw::Segment* s : {&first, &later, &both, &component, &plain})
        set.segments.push_back(*s);
    std::vector<dw::Item> items = {dw::SegmentItem("H", 1, true)};
    for (int id = 2; id <= 6; ++id)
        items.push_back(dw::SegmentItem(set.segments[size_t(id - 1)].name, id, false, 9));
    set.messages.push_back(dw::MessageOf("M", std::move(items)));
    dw::Definition d;
    d.sets.push_back(std::move(set));
    return d;
}

// A fixed-width set, each record ended by a line feed: a header "H" (4
// wide), then records of tag "D" whose first field, Code, is 3 wide in LONG,
// LATE and ANY and 2 wide in SHORT, SHORT2 and OTHER, so that the same text
// gives a different Code to each width. LONG is told apart by Code = "V12",
// SHORT by Code = "V1" and Mid = "KEEP", SHORT2 by Code = "V1" alone, OTHER
// by Code matching "V[24]", LATE by Code = "V3X", ANY by nothing; each an
// optional item of up to nine occurrences, in that order.
inline defwriter::Definition SharedTagWidthsDefinition() {
    namespace dw = defwriter;
    dw::MessageSet set = BareSet();
    set.fixedWidth = true;
    set.separators[v3SepSegment] = Fixed("\n", kAfter);
    set.separators[v3SepFiller] = Fixed(" ", kBetween);
    auto field = [](const std::string& name, uint32_t width) {
        dw::Field f = dw::TextField(name, true, width);
        f.minLength = width;
        return f;
    };
    set.segments.push_back(dw::SegmentOf(1, "H", {field("H1", 4)}, "H"));
    struct Record {
        const char* name;
        uint32_t codeWidth;
        std::vector<dw::Match> matches;
    };
    const std::vector<Record> records = {
        {"LONG", 3, {{"Code", u"V12"}}},  {"SHORT", 2, {{"Code", u"V1"}, {"Mid", u"KEEP"}}},
        {"SHORT2", 2, {{"Code", u"V1"}}}, {"OTHER", 2, {{"Code", u"V[24]"}}},
        {"LATE", 3, {{"Code", u"V3X"}}},  {"ANY", 3, {}},
    };
    std::vector<dw::Item> items = {dw::SegmentItem("H", 1, true)};
    uint32_t id = 2;
    for (const Record& r : records) {
        dw::Segment d = dw::SegmentOf(
            id, r.name,
            {field("Code", r.codeWidth), field("Mid", 4), field("Rest", 8 - r.codeWidth)}, "D");
        d.matches = r.matches;
        set.segments.push_back(std::move(d));
        items.push_back(dw::SegmentItem(r.name, int32_t(id), false, 9));
        ++id;
    }
    set.messages.push_back(dw::MessageOf("M", std::move(items)));
    dw::Definition d;
    d.sets.push_back(std::move(set));
    return d;
}

} // namespace testsupport::msglib
