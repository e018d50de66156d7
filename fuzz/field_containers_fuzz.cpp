// Fuzz target over the container fields: random tokens read into composites
// (text, number, nested and raw binary components) and arrays (separator
// text of two characters, or the repeat separator) under X12-, EDIFACT- and
// HL7-shaped separator lists, in level and flat reading, then presented,
// written, validated, looked up and read back from their encoded value.
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/fields/ArrayFieldImpl.h"
#include "msglib/fields/CompositeImpl.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/SeparatorFixture.h"
#include "testsupport/msglib/StandInSegment.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace {

using namespace msglib;

// Reads one random token into a composite field and two array fields, then drives each through its
// other operations. The static World is built once and holds two definitions that differ in their
// reading option, and three separator shapes; the first input byte picks one of the six pairings.
// The remaining byte pairs become the UTF-16 text, which the composite and then each array read
// from the start through a stream of their own. No result is compared, so a run fails only through
// a crash or an exception that is not caught here.
constexpr int kShapes = 3;

struct World {
    World() {
        testsupport::defwriter::Field raw = testsupport::defwriter::NumberField("RAW", 5);
        // The default names the component LEN, which stands before RAW in the composite, so the
        // length is read before the bytes it governs.
        raw.defaultValue = u"#LEN";
        testsupport::defwriter::Field limited = testsupport::defwriter::TextField("LIM");
        limited.maxLength = 3;
        testsupport::defwriter::Composite inner =
            testsupport::defwriter::CompositeOf(2, "IN",
                                                {testsupport::defwriter::TextField("I1"),
                                                 testsupport::defwriter::NumberField("I2", 3)});
        inner.separatorKind = v3SepAuto;
        testsupport::defwriter::Composite outer = testsupport::defwriter::CompositeOf(
            1, "OUT",
            {testsupport::defwriter::TextField("A", true),
             testsupport::defwriter::CompositeField("SUB", 2),
             testsupport::defwriter::TextField("LEN"), raw, limited,
             testsupport::defwriter::NumberField("N", 1)});
        outer.separatorKind = v3SepAuto;
        testsupport::defwriter::SyntaxRuleSetRecord rules;
        testsupport::defwriter::SyntaxRule paired;
        paired.fields = {2, 3};
        rules.rules.push_back(paired);
        outer.rules = rules;
        testsupport::defwriter::Field field = testsupport::defwriter::CompositeField("COMP", 1);
        field.maxLength = 40;
        testsupport::defwriter::Field byText = testsupport::defwriter::NumberField("ARR", 10);
        // The type id ties ARR to array type T and, further down, REP to K; the ids must match
        // those declared in the loop.
        byText.typeId = 3;
        byText.maxLength = 4;
        testsupport::defwriter::Field byKind = testsupport::defwriter::NumberField("REP", 10);
        byKind.typeId = 4;
        for (bool flat : {false, true}) {
            testsupport::defwriter::Definition d = testsupport::msglib::OneSet(
                {testsupport::defwriter::SegmentOf(
                    1, "S", {testsupport::defwriter::TextField("ID"), field, byText, byKind})},
                {outer, inner});
            d.arrayTypes.push_back(testsupport::defwriter::ArrayType{"T", 3, 1, 0, -1, ",;"});
            // K takes its separator from the list by kind. Shapes 0 and 2 define a repeat
            // separator, but shape 1 does not, so that case is covered too.
            d.arrayTypes.push_back(
                testsupport::defwriter::ArrayType{"K", 4, 4, 0, v3SepRepeat, ""});
            d.sets[0].separatorOption = flat;
            warehouses[flat] = testsupport::msglib::Load(d, 857);
        }
        // X12, EDIFACT and HL7 shapes.
        shapes[0]
            .Fixed(v3SepSegment, "~", testsupport::msglib::kPosAfter)
            .Fixed(v3SepField1, "*")
            .Fixed(v3SepField2, ":")
            .Fixed(v3SepRepeat, "^");
        // The last argument is the released form of each separator: "?+" stands for a plus sign
        // that belongs to the data.
        shapes[1]
            .Fixed(v3SepSegment, "'", testsupport::msglib::kPosAfter, "?'")
            .Fixed(v3SepField1, "+", testsupport::msglib::kPosBetween, "?+")
            .Fixed(v3SepField2, ":", testsupport::msglib::kPosBetween, "?:")
            .Fixed(v3SepDecimal, ",");
        // The only shape with a third field separator, which gives the composite nested in OUT a
        // level of its own.
        shapes[2]
            .Fixed(v3SepSegment, "\r", testsupport::msglib::kPosAfter)
            .Fixed(v3SepField1, "|")
            .Fixed(v3SepField2, "^")
            .Fixed(v3SepField3, "&")
            .Fixed(v3SepRepeat, "~")
            .Fixed(v3SepNull, "\"\"");
        for (auto& shape : shapes)
            shape.Fixed(v3SepFiller, " ");
    }
    std::unique_ptr<MessageWarehouseDefn> warehouses[2];
    testsupport::msglib::SeparatorSetFixture shapes[kShapes];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size < 1 || size > 2048) return 0;
    const int shape = data[0] % kShapes;
    // Byte 4 gives shape 1 and, as 4 / 3 is 1, flat reading; byte 6 gives shape 0 and level
    // reading. The choice repeats every six values.
    const bool flat = (data[0] / kShapes) % 2 == 1;
    std::u16string text;
    // Pairs are low byte first, starting after the selector. A last byte without a partner is
    // dropped, and a size of 1 or 2 leaves an empty text, which is still run.
    for (size_t i = 1; i + 1 < size; i += 2)
        text.push_back(char16_t(data[i] | (data[i + 1] << 8)));

    testsupport::msglib::SeparatorSetFixture& separators = world.shapes[shape];
    // Flat reading goes through the list's structure trie.
    separators.set.separatorOption = flat;
    // The shapes outlive the input, so the option must be written each time before the list is
    // made, or the previous input's choice would remain.
    auto list = separators.NewList();
    list->PushLevel(v3SepField1, false);
    const SegmentDefn& defn = world.warehouses[flat]->MessageSet(0).Segment(0);
    // Declared after the list, so it is destroyed first, while the plain pointer it was given is
    // still valid.
    testsupport::msglib::StandInSegment segment(defn, list.get());
    CompositeImpl& composite = segment.AddComposite(1);

    StringParserStream in(text);
    ParseErrorMap errors;
    composite.ParseFrom(&in, &errors);
    composite.GetValue();
    list->Output().clear();
    composite.WriteField(true, list.get());
    std::list<ValidationError> findings;
    composite.Validate(findings);
    composite.GetElementCollection("*");
    // The clone lives to the end of the function, so the original is set anew while its copy
    // exists.
    std::unique_ptr<MessageElement> clone(composite.Clone());
    std::u16string encoded = composite.GetEncodedValue();
    // Only a pointer is passed, so a zero character within the encoded value ends it early.
    composite.SetEncodedValue(encoded.c_str());

    // Positions in segment S: ID is 0 and COMP is 1, which leaves ARR at 2 and REP at 3.
    for (int32_t field : {2, 3}) {
        ArrayFieldImpl& array = segment.AddArray(field);
        StringParserStream token(text);
        array.ParseFrom(&token, &errors);
        list->Output().clear();
        array.WriteField(true, list.get());
        findings.clear();
        array.Validate(findings);
        try {
            array.GetElementByPath("[1]");
        } catch (const BadParameter&) {
            // fewer than two items
        }
        array.GetElementCollection("[*]");
        std::u16string value = array.GetValue();
        array.SetValue(value.c_str());
        // The count is taken after SetValue, which may have left the array with no item to remove.
        if (array.GetElementCount() > 0) array.RemoveElementAt(0);
    }
    return 0;
}
