// A definition with something of every kind the definition browser shows:
// syntax rules of all five types, custom and array field types, a
// validation table, field equations, a variable field, composites, groups.
#pragma once

#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/DefnTestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport::msglib {

// Custom type "Digits" (id 7): digits only, checked by a regular expression.
inline defwriter::CustomType DigitsType() {
    defwriter::CustomType digits;
    digits.name = "Digits";
    digits.id = 7;
    digits.baseType = 6;
    digits.plain = false;
    digits.separatorFlags = std::vector<bool>(22, false);
    digits.flags = 1;
    digits.regularExpression = u"[0-9]+";
    return digits;
}

// An array type of Digits items, separated by the first field separator.
inline defwriter::ArrayType DigitsArrayType(const std::string& name, uint32_t id) {
    defwriter::ArrayType array;
    array.name = name;
    array.id = id;
    array.dataType = 9;
    array.customTypeId = 7;
    array.separatorKind = 5;
    return array;
}

// Composite "Comp" (id 1): C1 and C2, a paired rule over both and C2 = C1.
inline defwriter::Composite PairedComposite() {
    using namespace defwriter;
    Composite comp = CompositeOf(1, "Comp", {TextField("C1"), TextField("C2")});
    SyntaxRuleSetRecord rules;
    rules.rules.push_back({0, 0, 0, {0, 1}});
    comp.rules = rules;
    comp.equations = {FieldEquation(1, "C1")};
    return comp;
}

inline defwriter::Field TypedField(const std::string& name, uint32_t dataType, uint32_t typeId) {
    defwriter::Field f = defwriter::TextField(name);
    f.dataType = dataType;
    f.typeId = typeId;
    return f;
}

// Set "Alpha": composite "Comp" with a paired rule over both fields and an
// equation on C2, composite "Bare" without rules, segment "Seg" (tag "SG")
// with a table-checked field (table "T1"), a composite field, custom
// ("Digits") and array ("List") fields, a conditional, an exclusive, a
// conditional-list and a required rule (in that order) and an equation on
// field 2; segment "Other"; segment "VarSeg" with a variable field whose type
// the field after it selects; message "Msg" with a segment item, a group
// item and a segment item.
inline defwriter::Definition ViewsDefinition() {
    using namespace defwriter;
    Definition d;
    d.customTypes.push_back(DigitsType());
    d.arrayTypes.push_back(DigitsArrayType("List", 9));

    MessageSet alpha = MessageSetNamed("Alpha", 1);
    alpha.tables = {{"T1", {u"A", u"B"}}};
    alpha.composites.push_back(PairedComposite());
    alpha.composites.push_back(CompositeOf(2, "Bare", {TextField("E1")}));

    Field plain = TextField("Plain", false, 5);
    plain.table = "T1";
    plain.defaultValue = u"dflt";
    Segment seg = SegmentOf(1, "Seg",
                            {plain, CompositeField("Cf", 1), TextField("NoTable"),
                             TypedField("Custom", 9, 7), TypedField("Array", 10, 9)},
                            "SG");
    SyntaxRuleSetRecord segRules;
    segRules.rules.push_back({1, 0, 2, {0}});
    segRules.rules.push_back({4, 0, 0, {0, 2}});
    segRules.rules.push_back({2, 0, 3, {0, 1}});
    segRules.rules.push_back({3, 0, 0, {2, 4}});
    seg.rules = segRules;
    seg.equations = {FieldEquation(2, "Plain")};
    alpha.segments.push_back(seg);
    alpha.segments.push_back(SegmentOf(2, "Other", {TextField("Z")}, "OT"));
    Field variable = TextField("Var");
    variable.dataType = 11;
    variable.variable.selectorField = 1;
    variable.variable.basicTypes = {{u"N", 1}, {u"S", 4}};
    alpha.segments.push_back(SegmentOf(3, "VarSeg", {variable, TextField("Sel")}, "VS"));
    d.hasVariableFields = true;
    alpha.messages.push_back(
        MessageOf("Msg", {SegmentItem("First", 1, true), GroupItem("Loop", {SegmentItem("In", 2)}),
                          SegmentItem("Vars", 3, true)}));
    d.sets.push_back(alpha);
    return d;
}

} // namespace testsupport::msglib
