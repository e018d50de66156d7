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

} // namespace testsupport::msglib
