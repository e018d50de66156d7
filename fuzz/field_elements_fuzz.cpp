// Fuzz target over the field elements: tokens of a segment read into fields of
// every data type and alignment, presented, written in a delimited and a
// fixed-width level, validated, and read back from their encoded value.
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/FakeElement.h"
#include "testsupport/msglib/SeparatorFixture.h"
#include "testsupport/msglib/StandInSegment.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace msglib;

// Runs a segment's worth of tokens through 28 fields: nine data types at three alignments, and one
// custom field. The static World holds the definition and the separators; each input is then
// handled twice with a new list and segment, first delimited and then fixed-width. The text is cut
// at asterisks, one token per field, and every field is read before the first is written or
// validated, so a field that refers to another finds it already filled. Nothing is compared; a
// crash or an uncaught exception is what fails the run.
struct World {
    World() {
        std::vector<testsupport::defwriter::Field> fields;
        for (uint32_t type = 0; type <= 8; ++type) {
            // Steps through 0, 3 and 6. The lengths below follow from it: minimum and maximum are
            // 0 and 0, 3 and 6, or 6 and 12.
            for (uint32_t alignment = 0; alignment <= 7; alignment += 3) {
                testsupport::defwriter::Field f =
                    testsupport::defwriter::NumberField("F", type, alignment == 3);
                // Other fields refer to these names, so the scheme must stay: type 1 at alignment
                // 0 is F1_0. It has index 3, ahead of the first raw binary field at 15, and is
                // therefore read earlier.
                f.name = "F" + std::to_string(type) + "_" + std::to_string(alignment);
                f.alignment = alignment;
                f.minLength = alignment;
                f.maxLength = 2 * alignment;
                if (type <= 3 && alignment == 3) f.picture = u"@#,##0.00;(#,##0.00)";
                if (type == 4 && alignment == 6) f.picture = u"@[A-Z]*";
                if (type == 1 && alignment == 6) f.defaultValue = u"#X#S";
                // A raw binary field names the field that holds its length.
                if (type == 5) f.defaultValue = u"#F1_0";
                fields.push_back(f);
            }
        }
        testsupport::defwriter::Definition d =
            testsupport::msglib::OneSet({testsupport::defwriter::SegmentOf(1, "S", fields)});
        d.customTypes.push_back(testsupport::defwriter::CustomType{
            "C", 7, 4, false, std::vector<bool>(22, false), 1, u"[a-z']+"});
        testsupport::defwriter::Field custom = testsupport::defwriter::NumberField("CUST", 9);
        // Matches the id of custom type C above, whose pattern validation applies to this field.
        custom.typeId = 7;
        // Appended last, so it has index 27 and gets the 28th token.
        d.sets[0].segments[0].fields.push_back(custom);
        warehouse = testsupport::msglib::Load(d, 857);
        separators.Fixed(v3SepSegment, "~", testsupport::msglib::kPosAfter, "?~")
            .Fixed(v3SepField1, "*")
            .Fixed(v3SepNull, "\"\"")
            .Fixed(v3SepFiller, " ")
            .Fixed(v3SepDecimal, ",");
    }
    std::unique_ptr<MessageWarehouseDefn> warehouse;
    testsupport::msglib::SeparatorSetFixture separators;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    // There is no selector byte here, and an empty input is let through: every field then reads an
    // empty token.
    if (size > 2048) return 0;
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    const SegmentDefn& defn = world.warehouse->MessageSet(0).Segment(0);
    for (bool fixed : {false, true}) {
        auto list = world.separators.NewList();
        list->PushLevel(fixed ? v3SepNone : v3SepField1, fixed);
        testsupport::msglib::StandInSegment segment(defn, list.get());
        segment.belongsToItem = true;
        // Starts from an empty vector, so that a field's place in it equals its index in the
        // definition.
        segment.fields.clear();
        for (int32_t i = 0; i < defn.GetFieldCount(); ++i) {
            if (defn.Field(i).DataType() == 9)
                segment.fields.push_back(std::make_unique<CustomFieldImpl>(
                    nullptr, &defn.Field(i), list.get(), v3SepField1, &segment, i));
            else
                segment.fields.push_back(std::make_unique<FieldImpl>(
                    nullptr, &defn.Field(i), list.get(), v3SepField1, &segment, i));
        }
        size_t start = 0;
        for (auto& field : segment.fields) {
            // For "A*BC" the first field gets "A" and start moves to 2; the second gets "BC" and
            // start stays at 4, the text's size, where substr is still valid and gives every later
            // field an empty token. Tokens beyond the last field are not read.
            size_t end = text.find(u'*', start);
            if (end == std::u16string::npos) end = text.size();
            const std::u16string token = text.substr(start, end - start);
            StringParserStream in(token);
            ParseErrorMap errors;
            field->ParseFrom(&in, &errors);
            start = end < text.size() ? end + 1 : end;
        }
        for (auto& field : segment.fields) {
            field->GetValue();
            list->Output().clear();
            field->WriteField(!fixed, list.get());
            std::list<ValidationError> findings;
            // The try block covers validation alone, so a field whose pattern fails to compile
            // still goes through the encoded value below.
            try {
                field->Validate(findings);
            } catch (int) {
                // a custom pattern that does not compile
            }
            std::u16string encoded = field->GetEncodedValue();
            field->SetEncodedValue(encoded.c_str());
        }
    }
    return 0;
}
