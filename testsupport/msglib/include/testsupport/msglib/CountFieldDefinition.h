// Fields whose value is computed when they are presented, in every place a
// segment may hold one, for tests that read and write such fields: a count
// of segments as a component, as a component by the item's setting, as a
// simple field, as a component of a repeated composite, and a field an
// equation of its item gives.
#pragma once

#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include <memory>
#include <utility>
#include <vector>

namespace testsupport::msglib {

// Set S, message M: a required header "H*1~", then at most one each, in this
// order, of segments with a text field A first:
// - KQ: composite P of C1, N, C3, where N (a long) counts the LX segments;
// - KU: the same composite but N counts the segments of NOSUCH, an item the
//   message lacks, so N cannot be counted;
// - KO: composite P of C1, N, C3 with a plain N, which the KO item's setting
//   makes count the LX segments;
// - KC: simple fields A, N (counting the LX segments) and B;
// - KR: composite P as KQ's, repeated up to three times;
// - KE: longs A, B and S, whose item sets S by the equation 2 + 3;
// - KL: composite P of at most 99 characters, of C1, N and C3, where N is
//   required and counts the LX segments;
// then up to nine LX segments (field L1).
inline defwriter::Definition CountFieldDefinition() {
    namespace dw = defwriter;
    dw::MessageSet set = X12Set();
    auto counting = [](const char* name, const char16_t* path) {
        dw::Field f = dw::NumberField(name, 1);
        f.defaultValue = path;
        return f;
    };
    set.composites.push_back(dw::CompositeOf(
        1, "CP", {dw::TextField("C1"), counting("N", u"#LX#S"), dw::TextField("C3")}));
    set.composites.push_back(dw::CompositeOf(
        2, "CU", {dw::TextField("C1"), counting("N", u"#NOSUCH#S"), dw::TextField("C3")}));
    set.composites.push_back(dw::CompositeOf(
        3, "CQ", {dw::TextField("C1"), dw::NumberField("N", 1), dw::TextField("C3")}));
    dw::Field repeated = dw::CompositeField("P", 1);
    repeated.maxRepeats = 3;
    dw::Field requiredCount = counting("N", u"#LX#S");
    requiredCount.required = true;
    set.composites.push_back(
        dw::CompositeOf(4, "CV", {dw::TextField("C1"), requiredCount, dw::TextField("C3")}));
    dw::Field bounded = dw::CompositeField("P", 4);
    bounded.maxLength = 99;
    set.segments = {
        dw::SegmentOf(1, "H", {dw::TextField("H1")}, "H"),
        dw::SegmentOf(2, "KQ", {dw::TextField("A"), dw::CompositeField("P", 1)}, "KQ"),
        dw::SegmentOf(3, "KU", {dw::TextField("A"), dw::CompositeField("P", 2)}, "KU"),
        dw::SegmentOf(4, "KO", {dw::TextField("A"), dw::CompositeField("P", 3)}, "KO"),
        dw::SegmentOf(5, "KC", {dw::TextField("A"), counting("N", u"#LX#S"), dw::TextField("B")},
                      "KC"),
        dw::SegmentOf(6, "KR", {dw::TextField("A"), repeated}, "KR"),
        dw::SegmentOf(7, "KE",
                      {dw::NumberField("A", 1), dw::NumberField("B", 1), dw::NumberField("S", 1)},
                      "KE"),
        dw::SegmentOf(8, "LX", {dw::TextField("L1")}, "LX"),
        dw::SegmentOf(9, "KL", {dw::TextField("A"), bounded}, "KL"),
    };

    dw::Item ko = dw::SegmentItem("KO", 4);
    dw::ItemOverride component;
    component.index = 1;
    component.flags = 0x01; // a default value: a count, as it begins with "#"
    component.defaultValue = u"#LX#S";
    dw::ItemOverride field;
    field.index = 1;
    field.targetIsComposite = true;
    field.nested = std::make_shared<dw::ItemOverrideLevel>();
    field.nested->entries = {component};
    ko.overrides.entries = {field};

    dw::Item ke = dw::SegmentItem("KE", 7);
    dw::Equation sum;
    sum.target = 2;
    sum.expression.termLists.push_back({dw::EqTermList{{{dw::Number(2), 0}}}, 1});
    sum.expression.termLists.push_back({dw::EqTermList{{{dw::Number(3), 0}}}, 0});
    ke.equations.push_back(sum);

    set.messages.push_back(dw::MessageOf(
        "M", {dw::SegmentItem("H", 1, true), dw::SegmentItem("KQ", 2), dw::SegmentItem("KU", 3), ko,
              dw::SegmentItem("KC", 5), dw::SegmentItem("KR", 6), ke, dw::SegmentItem("KL", 9),
              dw::SegmentItem("LX", 8, false, 9)}));
    dw::Definition d;
    d.sets.push_back(std::move(set));
    return d;
}

} // namespace testsupport::msglib
