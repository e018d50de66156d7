// An X12-shaped definition for the mapper's message-side tests, with one of
// each structure a mapping program walks: a repeating group, composites, a
// repeated field, an array field, a custom-typed field, numeric fields, an
// embedded message set that does not repeat and one that does.
//
// Set "Orders" ("~" after segments, "*" before fields, ":" between
// components, "^" between repeats):
//   HDR: H01 text, H02 short, H03 double, H04 composite AMT (required),
//        H05 text repeated (unbounded), H06 array of texts split by "|",
//        H07 custom type "Amount" (base double), H08 composite AMT
//        (optional), H09 text repeated (unbounded, required)
//   LIN: L01 text, L02 long;  NTE: N01 text;  VAR: SEL text, V variable
//        (SEL "N" makes it a long, "C" the composite AMT), B base64 bytes
//   AMT composite: AMT01 text, AMT02 double
//   messages INVOICE (HDR, group Lines of LIN and NTE repeating without
//   limit, embedded set Notes of "NoteSet" at most once, VAR) and ORDER
//   (HDR)
// Set "NoteSet": TXT (T01 text); message NOTE (TXT).
// Set "Batch": BHD (B01 text); message BATCH (BHD, embedded set Docs of
// "Orders" repeating without limit).
#pragma once

#include "msglib/defs/SeparatorDefn.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include <utility>

namespace testsupport::msglib {

inline constexpr uint32_t kOrdersSetId = 1;
inline constexpr uint32_t kNoteSetId = 2;
inline constexpr uint32_t kBatchSetId = 3;

inline defwriter::Definition MapperDefinition() {
    using namespace defwriter;
    auto separators = [](MessageSet& set) {
        set.separators[v3SepSegment] = Fixed("~", kAfter);
        set.separators[v3SepField1] = Fixed("*", kBefore);
        set.separators[v3SepField2] = Fixed(":", kBetween);
        set.separators[v3SepRepeat] = Fixed("^", kBetween);
        set.trimSegments = true;
    };
    Definition d;
    d.hasVariableFields = true;
    CustomType amount;
    amount.name = "Amount";
    amount.id = 1;
    amount.baseType = 3;
    d.customTypes.push_back(amount);
    ArrayType codes;
    codes.name = "Codes";
    codes.id = 1;
    codes.dataType = 4;
    codes.separatorKind = -1;
    codes.separatorText = "|";
    d.arrayTypes.push_back(codes);

    MessageSet orders = BareSet();
    orders.name = "Orders";
    orders.id = kOrdersSetId;
    separators(orders);
    orders.composites.push_back(
        CompositeOf(1, "AMT", {TextField("AMT01"), NumberField("AMT02", 3)}));
    Field repeated = TextField("H05");
    repeated.maxRepeats = 0;
    Field array = TextField("H06");
    array.dataType = 10;
    array.typeId = 1;
    Field custom = TextField("H07");
    custom.dataType = 9;
    custom.typeId = 1;
    Field requiredRepeat = TextField("H09", true);
    requiredRepeat.maxRepeats = 0;
    orders.segments.push_back(
        SegmentOf(1, "HDR",
                  {TextField("H01"), NumberField("H02", 0), NumberField("H03", 3),
                   CompositeField("H04", 1, true), repeated, array, custom,
                   CompositeField("H08", 1), requiredRepeat},
                  "HDR"));
    orders.segments.push_back(
        SegmentOf(2, "LIN", {TextField("L01"), NumberField("L02", 1)}, "LIN"));
    orders.segments.push_back(SegmentOf(3, "NTE", {TextField("N01")}, "NTE"));
    // V's type follows SEL: "N" a long, "C" the composite AMT.
    Field variable = NumberField("V", 11);
    variable.variable.selectorField = 0;
    variable.variable.basicTypes = {{u"N", 1}};
    variable.variable.namedTypes = {{u"C", 1}};
    orders.segments.push_back(
        SegmentOf(4, "VAR", {TextField("SEL"), variable, NumberField("B", 6)}, "VAR"));
    orders.messages.push_back(MessageOf(
        "INVOICE",
        {SegmentItem("HDR", 1, true),
         GroupItem("Lines", {SegmentItem("LIN", 2, true), SegmentItem("NTE", 3)}, false, 0),
         MessageSetItem("Notes", int32_t(kNoteSetId)), SegmentItem("VAR", 4)}));
    orders.messages.push_back(MessageOf("ORDER", {SegmentItem("HDR", 1, true)}));

    MessageSet notes = BareSet();
    notes.name = "NoteSet";
    notes.id = kNoteSetId;
    separators(notes);
    notes.initializeSeparatorsFromParent = true;
    notes.segments.push_back(SegmentOf(1, "TXT", {TextField("T01")}, "TXT"));
    notes.messages.push_back(MessageOf("NOTE", {SegmentItem("TXT", 1, true)}));

    MessageSet batch = BareSet();
    batch.name = "Batch";
    batch.id = kBatchSetId;
    separators(batch);
    batch.segments.push_back(SegmentOf(1, "BHD", {TextField("B01")}, "BHD"));
    Item docs = MessageSetItem("Docs", int32_t(kOrdersSetId), false, 0);
    batch.messages.push_back(MessageOf("BATCH", {SegmentItem("BHD", 1, true), docs}));

    d.sets = {std::move(orders), std::move(notes), std::move(batch)};
    return d;
}

} // namespace testsupport::msglib
