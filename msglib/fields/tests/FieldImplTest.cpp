// Field elements under a stand-in segment: values read from a segment's
// delimited or fixed-width text and written back byte for byte, the value
// checks with their findings, presentation, counts and the custom-type rules.
#include "msglib/fields/FieldImpl.h"

#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/format/FieldText.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"
#include "platform/text/text.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/FakeElement.h"
#include "testsupport/msglib/SeparatorFixture.h"
#include "testsupport/msglib/StandInSegment.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace msglib {
namespace {

using testsupport::defwriter::Field;
using testsupport::defwriter::NumberField;
using testsupport::defwriter::SegmentOf;
using testsupport::defwriter::TextField;

using testsupport::msglib::StandInSegment;

Field Shaped(Field f, uint32_t alignment, uint32_t minLength, uint32_t maxLength) {
    f.alignment = alignment;
    f.minLength = minLength;
    f.maxLength = maxLength;
    return f;
}

// Delimited fields: "*" between fields, space as Filler, "~" as segment
// separator with "?~" standing for it inside values, and a Null value.
struct DelimitedFixture {
    DelimitedFixture() {
        separators.Fixed(v3SepSegment, "~", testsupport::msglib::kPosAfter, "?~")
            .Fixed(v3SepField1, "*", testsupport::msglib::kPosBetween)
            .Fixed(v3SepNull, "\"\"")
            .Fixed(v3SepFiller, " ");
        list = separators.NewList();
        list->PushLevel(v3SepField1, false);
    }
    testsupport::msglib::SeparatorSetFixture separators;
    std::unique_ptr<SeparatorList> list;
};

std::vector<int32_t> Numbers(const std::list<ValidationError>& errors) {
    std::vector<int32_t> out;
    for (const ValidationError& e : errors)
        out.push_back(e.errorNumber);
    return out;
}

TEST(FieldElements, DelimitedSegmentRoundTrip) {
    Field money = NumberField("AMT", 3);
    money.picture = u"@0.00";
    auto w = testsupport::msglib::Load(
        testsupport::msglib::OneSet(
            {SegmentOf(1, "NM1",
                       {TextField("A"), TextField("B"), money, NumberField("N", 1),
                        TextField("NUL"), Shaped(TextField("MIN"), 2, 4, 6)})}),
        857);
    DelimitedFixture fx;
    StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get());
    const std::u16string text = u"IL* A B *12.50*-42*\"\"*ab  ";
    seg.ParseDelimited(text, u'*');
    EXPECT_EQ(seg.F(1).GetValue(), u" A B ");
    EXPECT_EQ(seg.F(2).GetValue(), u"12.5"); // normalised through its picture
    EXPECT_TRUE(seg.F(4).IsNull());
    EXPECT_FALSE(seg.F(4).IsEmpty());
    EXPECT_EQ(seg.F(4).GetValue(), u"\"\"");
    EXPECT_EQ(seg.F(5).GetValue(), u"ab");
    EXPECT_EQ(seg.WriteDelimited(u'*'), text);
}

TEST(FieldElements, FixedWidthSegmentRoundTrip) {
    auto w = testsupport::msglib::Load(
        testsupport::msglib::OneSet(
            {SegmentOf(1, "FX",
                       {Shaped(TextField("A"), 0, 0, 5), Shaped(NumberField("B", 1), 7, 0, 6),
                        Shaped(NumberField("C", 1), 1, 0, 4), Shaped(TextField("D"), 1, 0, 3)})}),
        857);
    DelimitedFixture fx;
    fx.list->PushLevel(v3SepNone, true);
    StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get());
    const std::u16string text = u"AB   -00120  42   ";
    seg.ParseFixed(text);
    EXPECT_EQ(seg.F(0).GetValue(), u"AB");
    EXPECT_EQ(seg.F(1).GetValue(), u"-120");
    EXPECT_EQ(seg.F(2).GetValue(), u"42");
    EXPECT_EQ(seg.F(3).GetValue(), u"");
    // Not trimmable: every field is padded to its width.
    EXPECT_EQ(seg.WriteFixed(), text);
}

TEST(FieldElements, NullTokenNeedsTheNullSeparator) {
    auto w = testsupport::msglib::Load(
        testsupport::msglib::OneSet({SegmentOf(1, "S", {TextField("A")})}), 857);
    testsupport::msglib::SeparatorSetFixture plain;
    plain.Fixed(v3SepField1, "*");
    auto list = plain.NewList();
    list->PushLevel(v3SepField1, false);
    StandInSegment seg(w->MessageSet(0).Segment(0), list.get());
    seg.ParseDelimited(u"\"\"", u'*');
    EXPECT_FALSE(seg.F(0).IsNull());
    EXPECT_EQ(seg.F(0).GetValue(), u"\"\"");
}

TEST(FieldElements, SetValueOnlyMarksRealChanges) {
    auto w = testsupport::msglib::Load(
        testsupport::msglib::OneSet({SegmentOf(1, "S", {TextField("A")})}), 857);
    DelimitedFixture fx;
    StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get());
    // The message above keeps the modified flag.
    testsupport::msglib::FakeElement message(kMessageElement, "M", fx.list.get());
    seg.SetInternalParent(&message);
    seg.F(0).SetValue(u"X");
    EXPECT_TRUE(message.modified);
    message.modified = false;
    seg.F(0).SetValue(u"X");
    EXPECT_FALSE(message.modified);
    seg.F(0).SetValue(u"Y");
    EXPECT_TRUE(message.modified);
    seg.F(0).SetNull();
    EXPECT_TRUE(seg.F(0).IsNull());
    seg.F(0).SetEmpty();
    EXPECT_TRUE(seg.F(0).IsEmpty());
    EXPECT_FALSE(seg.F(0).IsNull());
}

TEST(FieldElements, UnsupportedOperationsThrow) {
    auto w = testsupport::msglib::Load(
        testsupport::msglib::OneSet({SegmentOf(1, "S", {TextField("A"), NumberField("B", 6)})}),
        857);
    DelimitedFixture fx;
    StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get());
    FieldImplBase& text = seg.F(0);
    EXPECT_THROW(text.AppendElement(nullptr), IllegalOperation);
    EXPECT_THROW(text.GetElementAt(0), IllegalOperation);
    EXPECT_THROW(text.GetElementCollection("*"), IllegalOperation);
    EXPECT_THROW(text.CountByPath("X", 1), IllegalOperation);
    EXPECT_THROW(text.GetElementByPath("X"), IllegalOperation);
    EXPECT_EQ(text.GetElementByPath("(parent)"), &seg);
    EXPECT_THROW(text.SetBinaryValue("ab", 2), IllegalOperation);
    EXPECT_THROW(text.GetBinaryValue(nullptr), IllegalOperation);
    EXPECT_THROW(seg.F(1).SetBinaryValue("ab", -1), BadParameter);
    EXPECT_EQ(text.GetElementCount(), 0);
    EXPECT_EQ(text.GetPath(), "S/A");
}

TEST(FieldElements, EncodedBinaryFieldsReadAndWriteTheirText) {
    auto w = testsupport::msglib::Load(
        testsupport::msglib::OneSet(
            {SegmentOf(1, "S", {NumberField("B64", 6), NumberField("HEX", 8)})}),
        857);
    DelimitedFixture fx;
    StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get());
    seg.ParseDelimited(u"YWJj*01AB", u'*');
    int32_t length = 0;
    const auto* bytes = static_cast<const unsigned char*>(seg.F(0).GetBinaryValue(&length));
    ASSERT_EQ(length, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 3), "abc");
    seg.F(1).GetBinaryValue(&length);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(seg.WriteDelimited(u'*'), u"YWJj*01AB");
    const unsigned char raw[] = {0x00};
    seg.F(1).SetBinaryValue(raw, 1);
    EXPECT_EQ(seg.WriteDelimited(u'*'), u"YWJj*00");
}

TEST(FieldElements, RawBinaryFieldsKeepTheirLengthField) {
    Field raw = NumberField("RAW", 5);
    raw.defaultValue = u"#LEN";
    auto w = testsupport::msglib::Load(
        testsupport::msglib::OneSet({SegmentOf(1, "S", {NumberField("LEN", 1), raw})}), 857);
    DelimitedFixture fx;
    StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get());
    const unsigned char bytes[] = {'a', 0, 'b'};
    seg.F(1).SetBinaryValue(bytes, 3);
    EXPECT_EQ(seg.F(0).GetValue(), u"3");
    // An odd last byte is the low byte of a last character.
    EXPECT_EQ(seg.F(1).GetValue(), u"ab");
    seg.F(1).SetValue(u"XYZ");
    EXPECT_EQ(seg.F(0).GetValue(), u"6");
    EXPECT_EQ(seg.F(1).GetValue(), u"XYZ");
    // Read from a token: two bytes per character, shown back as the text.
    seg.ParseDelimited(u"2*Q\u00E9", u'*');
    int32_t length = 0;
    seg.F(1).GetBinaryValue(&length);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(seg.F(1).GetValue(), u"Q\u00E9");
}

TEST(FieldElements, ValueChecks) {
    Field required = TextField("REQ", true);
    Field longText = Shaped(TextField("LONG"), 0, 0, 5);
    Field number = NumberField("NUM", 1);
    Field real = NumberField("REAL", 3);
    auto w = testsupport::msglib::Load(
        testsupport::msglib::OneSet({SegmentOf(1, "S", {required, longText, number, real})}), 857);
    DelimitedFixture fx;
    StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get());
    seg.ParseDelimited(u"*ABCDEFG*12a*1.5e-3", u'*');

    std::list<ValidationError> errors;
    seg.F(0).Validate(errors);
    EXPECT_EQ(Numbers(errors), std::vector<int32_t>({1006}));
    EXPECT_EQ(errors.front().path, "S/REQ");
    EXPECT_EQ(errors.front().segmentNumber, 3);
    EXPECT_EQ(errors.front().numericalPath, "1");

    errors.clear();
    seg.F(1).Validate(errors);
    ASSERT_EQ(Numbers(errors), std::vector<int32_t>({1008}));
    EXPECT_EQ(platform::text::Narrow(errors.front().text), "Field too long: 7 > 5");

    errors.clear();
    seg.F(2).Validate(errors);
    EXPECT_EQ(Numbers(errors), std::vector<int32_t>({1015}));
    errors.clear();
    seg.F(3).Validate(errors);
    EXPECT_TRUE(errors.empty());
}

TEST(FieldElements, TooLongInAFixedWidthLevel) {
    Field optional = Shaped(TextField("OPT"), 0, 0, 5);
    Field required = Shaped(TextField("REQ", true), 0, 0, 5);
    auto w = testsupport::msglib::Load(
        testsupport::msglib::OneSet({SegmentOf(1, "S", {optional, required})}), 857);
    DelimitedFixture fx;
    fx.list->PushLevel(v3SepNone, true);
    StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get());
    seg.F(0).SetValue(u"ABCDEFG");
    seg.F(1).SetValue(u"ABCDEFG");
    std::list<ValidationError> errors;
    seg.F(0).ValidateInto(errors, fx.list.get());
    ASSERT_EQ(Numbers(errors), std::vector<int32_t>({1013}));
    EXPECT_EQ(platform::text::Narrow(errors.front().text), "Field too long, truncated: 7 > 5");
    // A required field is cut by the writer before it is measured.
    errors.clear();
    seg.F(1).ValidateInto(errors, fx.list.get());
    EXPECT_TRUE(errors.empty());
}

TEST(FieldElements, CustomFieldsEscapeUnderTheirOwnRules) {
    testsupport::defwriter::Definition d =
        testsupport::msglib::OneSet({SegmentOf(1, "S", {NumberField("C", 9)})});
    d.sets[0].segments[0].fields[0].typeId = 7;
    std::vector<bool> exempt(22, false);
    // Flags 0: values are checked against the pattern.
    d.customTypes.push_back(
        testsupport::defwriter::CustomType{"NAME", 7, 4, false, exempt, 0, u"[A-Za-z'?]+"});
    auto w = testsupport::msglib::Load(d, 857);
    DelimitedFixture fx;
    StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get(), /*custom=*/true);
    seg.F(0).SetValue(u"O'Neil");
    fx.list->Slot(v3SepSegment).value = u"'";
    fx.list->Slot(v3SepSegment).escapeText = u"?'";
    EXPECT_EQ(seg.WriteDelimited(u'*'), u"O?'Neil");

    std::list<ValidationError> errors;
    seg.F(0).ValidateInto(errors, fx.list.get());
    EXPECT_TRUE(errors.empty());
    // An empty value is not tested against the expression.
    seg.F(0).SetValue(u"");
    seg.F(0).ValidateInto(errors, fx.list.get());
    EXPECT_TRUE(errors.empty());
    seg.F(0).SetValue(u"O'Neil 2");
    seg.F(0).ValidateInto(errors, fx.list.get());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().errorNumber, 1034);
    EXPECT_EQ(platform::text::Narrow(errors.front().text),
              "Field value violates validation regular expression");
}

// Bit 0 of a custom type's flags turns the pattern check off; the other bits
// play no part in it.
TEST(FieldElements, CustomTypeFlagBitZeroTurnsThePatternCheckOff) {
    struct Case {
        uint32_t flags;
        std::u16string value;
        std::vector<int32_t> findings;
    } cases[] = {
        {0, u"ABCDE", {1034}}, {0, u"12345", {}},     {1, u"ABCDE", {}},
        {1, u"12345", {}},     {2, u"ABCDE", {1034}}, {3, u"ABCDE", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        testsupport::defwriter::Definition d =
            testsupport::msglib::OneSet({SegmentOf(1, "S", {NumberField("Z", 9)})});
        d.sets[0].segments[0].fields[0].typeId = 7;
        d.customTypes.push_back(testsupport::defwriter::CustomType{
            "ZIP", 7, 4, false, std::vector<bool>(22), c.flags, u"[0-9]{5}"});
        auto w = testsupport::msglib::Load(d, 857);
        DelimitedFixture fx;
        StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get(), /*custom=*/true);
        seg.F(0).SetValue(c.value.c_str());
        std::list<ValidationError> errors;
        seg.F(0).ValidateInto(errors, fx.list.get());
        EXPECT_EQ(Numbers(errors), c.findings);
    }
}

// A field that carries a separator keeps the text the separator list made of
// it: an empty ISA16 becomes ":", the separator in force, and is written so;
// a value too short for its separator is padded with the Filler.
TEST(FieldElements, FieldsThatCarrySeparatorsKeepTheTextTheyDefine) {
    struct Case {
        const char* how; // "parse" or "set"
        std::u16string given;
        std::u16string kept;
        std::u16string separator;
        std::u16string written;
    } cases[] = {
        // ISA16, the component separator at offset 0. Parsing reads an
        // empty ISA17 too, which becomes its separator after two fillers.
        {"parse", u"", u":", u":", u"P*:*__^"},
        {"parse", u">", u">", u">", u"P*>*__^"},
        {"set", u">", u">", u">", u"P*>*"},
        // ISA17, the repetition separator at offset 2.
        {"parse", u"AB^", u"AB^", u"^", u"P*:*AB^"},
        {"set", u"A", u"A_^", u"^", u"P**A_^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + platform::text::Narrow(c.given));
        testsupport::msglib::SeparatorSetFixture separators;
        separators.Fixed(v3SepSegment, "~", testsupport::msglib::kPosAfter)
            .Fixed(v3SepField1, "*", testsupport::msglib::kPosBetween)
            .Fixed(v3SepFiller, "_")
            .FromData(v3SepField2, ":", "ISA/ISA16", 0)
            .FromData(v3SepRepeat, "^", "ISA/ISA17", 2);
        auto list = separators.NewList();
        list->PushLevel(v3SepField1, false);
        ASSERT_TRUE(list->unresolved());
        auto w = testsupport::msglib::Load(
            testsupport::msglib::OneSet({SegmentOf(
                1, "ISA", {TextField("ISA15"), TextField("ISA16"), TextField("ISA17")})}),
            857);
        StandInSegment seg(w->MessageSet(0).Segment(0), list.get());
        const bool isa17 = c.separator == u"^";
        const size_t field = isa17 ? 2 : 1;
        if (std::string(c.how) == "parse") {
            seg.ParseDelimited(isa17 ? u"P**" + c.given : u"P*" + c.given + u"*", u'*');
        } else {
            seg.F(0).SetValue(u"P");
            seg.F(field).SetValue(c.given.c_str());
        }
        EXPECT_EQ(seg.F(field).GetValue(), c.kept);
        EXPECT_EQ(list->GetSeparatorSlot(isa17 ? v3SepRepeat : v3SepField2), c.separator);
        // The header written out names the separators in force.
        list->DefaultUnresolvedSeparators();
        EXPECT_EQ(seg.WriteDelimited(u'*'), c.written);
    }
}

// A variable-typed field reads the type resolved for the element itself,
// which the segment keeps, not the one the definition last resolved.
TEST(FieldElements, VariableFieldsReadTheirOwnResolvedType) {
    testsupport::defwriter::Field variable = NumberField("V", 11);
    variable.variable.selectorField = 0;
    variable.variable.basicTypes = {{u"N", 1}, {u"T", 4}};
    variable.variable.namedTypes = {{u"Z", 7}};
    testsupport::defwriter::Definition d =
        testsupport::msglib::OneSet({SegmentOf(1, "S", {TextField("SEL"), variable, variable})});
    d.customTypes.push_back(testsupport::defwriter::CustomType{
        "ZIP", 7, 0, false, std::vector<bool>(22), 0, u"[0-9]{5}"});
    auto w = testsupport::msglib::Load(d, 857);
    const SegmentDefn& defn = w->MessageSet(0).Segment(0);
    DelimitedFixture fx;
    StandInSegment seg(defn, fx.list.get(), /*custom=*/true);
    std::vector<std::unique_ptr<VariableFieldDefn>> copies;
    for (const char16_t* selector : {u"N", u"Z"}) {
        copies.push_back(defn.Field(1).Variable()->Clone());
        copies.back()->ResolveType(selector, &w->MessageSet(0));
    }
    seg.variableTypes[&seg.F(1)] = copies[0].get();
    seg.variableTypes[&seg.F(2)] = copies[1].get();
    // The definition's own description is never resolved by an element.
    EXPECT_EQ(defn.Field(1).Variable()->ResolvedKind(), VariableFieldDefn::kUnresolved);
    EXPECT_EQ(seg.F(1).GetBaseDataType(), 1);
    EXPECT_EQ(seg.F(2).GetBaseDataType(), 0); // the custom type's base type
    EXPECT_EQ(seg.F(0).GetBaseDataType(), 4);
    // Only the element resolved to the custom type checks its pattern.
    seg.F(1).SetValue(u"ABCDE");
    seg.F(2).SetValue(u"ABCDE");
    std::list<ValidationError> errors;
    seg.F(2).ValidateInto(errors, fx.list.get());
    EXPECT_EQ(Numbers(errors).front(), 1034);
    errors.clear();
    seg.F(1).ValidateInto(errors, fx.list.get());
    for (int32_t n : Numbers(errors))
        EXPECT_NE(n, 1034);
    // Without a copy of its own a variable field is a text field.
    seg.variableTypes.clear();
    EXPECT_EQ(seg.F(1).GetBaseDataType(), 4);
}

// A message that answers counts.
class CountingMessage : public testsupport::msglib::FakeElement {
public:
    explicit CountingMessage(SeparatorList* list) : FakeElement(kMessageElement, "M", list) {}
    int32_t CountByPath(const char* path, int32_t kind) override {
        ++counted;
        lastPath = path;
        lastKind = kind;
        if (lastPath == "BAD") throw BadParameter();
        return 4;
    }
    std::string lastPath;
    int32_t lastKind = 0;
    int32_t counted = 0;
};

TEST(FieldElements, CountFieldsPresentTheCountAndCheckTheStoredOne) {
    Field count = NumberField("CNT", 1);
    count.defaultValue = u"#LX#S";
    Field bad = NumberField("BAD", 1);
    bad.defaultValue = u"#BAD";
    auto w = testsupport::msglib::Load(
        testsupport::msglib::OneSet({SegmentOf(1, "S", {count, bad})}), 857);
    DelimitedFixture fx;
    StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get());
    CountingMessage message(fx.list.get());
    seg.SetInternalParent(&message);

    seg.ParseDelimited(u"3*", u'*');
    std::list<ValidationError> errors;
    seg.F(0).Validate(errors);
    EXPECT_EQ(Numbers(errors), std::vector<int32_t>({1011}));
    EXPECT_EQ(message.lastPath, "LX");
    EXPECT_EQ(message.lastKind, 2);
    // The computed count is now the value; an empty value gets it too.
    EXPECT_EQ(seg.F(0).GetValue(), u"4");
    EXPECT_EQ(seg.F(1).GetValue(), u"-1"); // a path that cannot be counted
    errors.clear();
    seg.F(0).Validate(errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(seg.WriteDelimited(u'*'), u"4*-1");
}

// A count field's check counts once: the count it compares with the stored
// one is the count the write that measures it uses. The findings are those
// of the count: a mismatch, and the length of the count as written.
TEST(FieldElements, ACountFieldIsCheckedOnItsCountWorkedOutOnce) {
    struct Case {
        const char16_t* stored;
        uint32_t maxLength;
        std::vector<int32_t> findings;
    };
    const std::vector<Case> cases = {
        {u"3", 0, {1011}}, // stored 3, counted 4
        {u"4", 0, {}},     // as counted
        {u"04", 0, {}},    // the same number
        {u"", 0, {}},      // nothing stored: nothing to compare
        {u"x", 0, {1011}}, // not a number
        {u"4", 1, {}},     // the count written fits
        {u"3", 0, {1011}}, // once more, after a clean one
    };
    for (const Case& c : cases) {
        Field count = NumberField("CNT", 1);
        count.defaultValue = u"#LX#S";
        count.maxLength = c.maxLength;
        auto w = testsupport::msglib::Load(
            testsupport::msglib::OneSet({SegmentOf(1, "S", {count, TextField("T")})}), 857);
        DelimitedFixture fx;
        StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get());
        CountingMessage message(fx.list.get());
        seg.SetInternalParent(&message);
        seg.ParseDelimited(std::u16string(c.stored) + u"*x", u'*');

        std::list<ValidationError> errors;
        seg.F(0).ValidateInto(errors, fx.list.get());
        EXPECT_EQ(Numbers(errors), c.findings) << platform::text::Narrow(c.stored);
        EXPECT_EQ(message.counted, 1) << platform::text::Narrow(c.stored);
        // What the write measured was the count.
        EXPECT_EQ(fx.list->Output(), u"4") << platform::text::Narrow(c.stored);
        EXPECT_EQ(message.lastKind, 2);
    }
}

TEST(FieldElements, PerInstanceOverridesOfTheSegmentItem) {
    auto w = testsupport::msglib::Load(
        testsupport::msglib::OneSet({SegmentOf(1, "S", {TextField("A"), NumberField("CNT", 1)})}),
        857);
    const SegmentDefn& defn = w->MessageSet(0).Segment(0);
    auto control = SegmentFieldInstancesControl::Create(defn);
    control->AddInstance({0}, 0x09, WCharString(std::u16string_view(u"DEF")), WCharString(),
                         CharString(), true, false);
    control->AddInstance({1}, 0x01, WCharString(std::u16string_view(u"#LX#G")), WCharString(),
                         CharString(), false, false);
    DelimitedFixture fx;
    StandInSegment seg(defn, fx.list.get());
    seg.overrides = control.get();
    seg.belongsToItem = true;
    CountingMessage message(fx.list.get());
    seg.SetInternalParent(&message);
    // Built after the overrides are known, as a segment builds its fields.
    seg.fields.clear();
    for (int32_t i = 0; i < defn.GetFieldCount(); ++i)
        seg.fields.push_back(std::make_unique<FieldImpl>(nullptr, &defn.Field(i), fx.list.get(),
                                                         v3SepField1, &seg, i));
    EXPECT_TRUE(seg.F(0).IsRequired());
    EXPECT_EQ(seg.F(0).GetValue(), u"DEF");
    EXPECT_TRUE(seg.F(0).GetMetaData()->required);
    EXPECT_EQ(seg.F(1).GetValue(), u"4");
    EXPECT_EQ(message.lastKind, 3);
    // Paths are kept once the segment belongs to an item.
    EXPECT_EQ(seg.F(0).GetPath(), "S/A");
    EXPECT_EQ(seg.F(0).GetPath(), "S/A");
    EXPECT_EQ(seg.F(0).GetCachedPath(), "S/A");
}

TEST(FieldElements, MessageTypeFieldsWriteTheMessagesValue) {
    Field type = TextField("TYPE", true);
    type.defaultValue = u"DEFAULT";
    testsupport::defwriter::Definition d =
        testsupport::msglib::OneSet({SegmentOf(1, "HDR", {type, TextField("X", true)})});
    d.sets[0].messageTypeFields = {"HDR/TYPE"};
    d.sets[0].messages.push_back(testsupport::defwriter::MessageOf(
        "ORDER", {testsupport::defwriter::SegmentItem("HDR", 1, true)}, "850"));
    auto w = testsupport::msglib::Load(d, 857);
    const MessageDefn* message = &w->MessageSet(0).Message(0);
    const SegmentDefn& defn = w->MessageSet(0).Segment(0);
    DelimitedFixture fx;
    StandInSegment seg(defn, fx.list.get());
    seg.fields.clear();
    for (int32_t i = 0; i < defn.GetFieldCount(); ++i)
        seg.fields.push_back(std::make_unique<FieldImpl>(message, &defn.Field(i), fx.list.get(),
                                                         v3SepField1, &seg, i));
    // The message's type value, not the default; the required field without
    // a value is missing, the message-type field is not.
    EXPECT_EQ(seg.WriteDelimited(u'*'), u"850*");
    std::list<ValidationError> errors;
    seg.F(0).Validate(errors);
    seg.F(1).Validate(errors);
    EXPECT_EQ(Numbers(errors), std::vector<int32_t>({1006}));
    EXPECT_EQ(errors.front().path, "HDR/X");
}

TEST(FieldElements, RequiredEmptyFieldsWriteTheirDefault) {
    Field withDefault = TextField("D", true);
    withDefault.defaultValue = u"A~B";
    Field optional = TextField("O");
    optional.defaultValue = u"X";
    auto w = testsupport::msglib::Load(
        testsupport::msglib::OneSet({SegmentOf(1, "S", {withDefault, optional})}), 857);
    DelimitedFixture fx;
    StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get());
    // The default is escaped; a field that is not required writes nothing.
    EXPECT_EQ(seg.WriteDelimited(u'*'), u"A?~B*");
    EXPECT_EQ(seg.F(0).GetValue(), u"A~B");
    EXPECT_EQ(seg.F(1).GetValue(), u"");
    std::list<ValidationError> errors;
    seg.F(0).Validate(errors);
    EXPECT_TRUE(errors.empty()); // a required field with a default is not missing
}

TEST(FieldElements, CustomTypeExemptionsKeepSeparators) {
    testsupport::defwriter::Definition d =
        testsupport::msglib::OneSet({SegmentOf(1, "S", {NumberField("C", 9)})});
    d.sets[0].segments[0].fields[0].typeId = 7;
    d.sets[0].segments[0].fields[0].required = true;
    std::vector<bool> exempt(22, false);
    exempt[0] = true;
    d.customTypes.push_back(
        testsupport::defwriter::CustomType{"NAME", 7, 4, false, exempt, 0, u"[A-Z]+"});
    auto w = testsupport::msglib::Load(d, 857);
    DelimitedFixture fx;
    StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get(), /*custom=*/true);
    fx.list->Slot(v3SepSegment).value = u"'";
    fx.list->Slot(v3SepSegment).escapeText = u"?'";
    // A required empty custom field is missing; its pattern is not tried.
    std::list<ValidationError> errors;
    seg.F(0).ValidateInto(errors, fx.list.get());
    EXPECT_EQ(Numbers(errors), std::vector<int32_t>({1006}));
    seg.F(0).SetValue(u"O'Neil");
    EXPECT_EQ(seg.WriteDelimited(u'*'), u"O'Neil");
}

TEST(FieldElements, TableAndPatternChecks) {
    Field coded = TextField("CODE");
    coded.table = "T";
    Field digits = TextField("DIG");
    digits.picture = u"@[0-9]+";
    testsupport::defwriter::Definition d =
        testsupport::msglib::OneSet({SegmentOf(1, "S", {coded, digits})});
    d.sets[0].tables.push_back(testsupport::defwriter::ValidationTable{"T", {u"ABC", u"DEF"}});
    auto w = testsupport::msglib::Load(d, 857);
    DelimitedFixture fx;
    StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get());
    seg.ParseDelimited(u"abc*12a", u'*');
    std::list<ValidationError> errors;
    seg.F(0).Validate(errors);
    EXPECT_EQ(Numbers(errors), std::vector<int32_t>({1014}));
    errors.clear();
    seg.F(1).Validate(errors);
    EXPECT_EQ(Numbers(errors), std::vector<int32_t>({1012}));
    seg.F(0).SetValue(u"ABC");
    seg.F(1).SetValue(u"");
    errors.clear();
    seg.F(0).Validate(errors);
    seg.F(1).Validate(errors); // empty and all separators resolved: not checked
    EXPECT_TRUE(errors.empty());
}

TEST(FieldElements, EncodedValueOfOneField) {
    Field amount = Shaped(NumberField("AMT", 3), 5, 0, 8);
    amount.picture = u"@#,##0.00";
    auto w = testsupport::msglib::Load(
        testsupport::msglib::OneSet({SegmentOf(1, "S", {TextField("A"), amount})}), 857);
    DelimitedFixture fx;
    StandInSegment seg(w->MessageSet(0).Segment(0), fx.list.get());
    seg.F(0).SetValue(u"x~y");
    EXPECT_EQ(seg.F(0).GetEncodedValue(), u"x?~y");
    seg.F(1).SetValue(u"1234.5");
    EXPECT_EQ(seg.F(1).GetEncodedValue(), u"1,234.50");
    // Reading it back normalises through the picture.
    seg.F(1).SetEncodedValue(u"2,000.10");
    EXPECT_EQ(seg.F(1).GetValue(), u"2000.1");
}

// The value read from a token without a field, as a segment keeps it: the
// view answers wherever the value is a piece of the token, and the full read
// gives the same answer there; only zero-aligned numbers with leading zeros
// are made anew.
TEST(FieldElements, ParsedTextAndItsViewGiveOneAnswer) {
    auto w = testsupport::msglib::Load(
        testsupport::msglib::OneSet({SegmentOf(
            1, "PV",
            {Shaped(TextField("L"), v3Left, 0, 0), Shaped(TextField("LM"), v3LeftMin, 0, 0),
             Shaped(TextField("RM"), v3RightMin, 0, 0),
             Shaped(NumberField("Z7", 1), v3ZeroMax, 0, 0),
             Shaped(NumberField("Z6", 1), v3ZeroMin, 0, 0), Shaped(TextField("R"), v3Right, 0, 0),
             NumberField("N", 1)})}),
        857);
    const SegmentDefn& defn = w->MessageSet(0).Segment(0);
    struct Case {
        int32_t field;
        bool fixedWidth;
        std::u16string token;
        std::u16string text;
        bool null;
        bool normalizePending;
        bool viewAnswers;
    };
    const std::vector<Case> cases = {
        {0, false, u" ab ", u" ab ", false, false, true},
        {1, false, u" ab  ", u" ab", false, false, true},
        {2, false, u"  ab ", u"ab ", false, false, true},
        {3, false, u"-00120", u"-120", false, true, false},
        {4, false, u"000", u"0", false, true, false},
        {4, false, u"00.5", u"0.5", false, true, false},
        {3, false, u"120", u"120", false, true, false},
        {3, false, u"", u"", false, false, true},
        {6, false, u"", u"", false, false, true},
        {6, false, u"12", u"12", false, true, true},
        {0, false, u"\"\"", u"", true, false, true},
        {0, true, u"ab   ", u"ab", false, false, true},
        {5, true, u"   ab", u"ab", false, false, true},
        // Characters of bytes 0xA0 to 0xFF, which stand for themselves.
        {1, false, u"\u00e9\u00ff  ", u"\u00e9\u00ff", false, false, true},
        {2, false, u"  \u00a0x\u00fe", u"\u00a0x\u00fe", false, false, true},
        {0, true, u"\u00c0b  ", u"\u00c0b", false, false, true},
        {6, false, u"\u00bd", u"\u00bd", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(defn.Field(c.field).Name().View()) + " [" +
                     platform::text::Utf16ToUtf8(c.token) + "]");
        DelimitedFixture fx;
        if (c.fixedWidth) fx.list->PushLevel(v3SepNone, true);
        const FieldDefn& field = defn.Field(c.field);
        const int32_t baseType = field.DataType();
        const ParsedFieldText text =
            FieldImplBase::ReadParsedText(field, baseType, fx.list.get(), c.token);
        EXPECT_EQ(text.text, c.text);
        EXPECT_EQ(text.null, c.null);
        EXPECT_EQ(text.normalizePending, c.normalizePending);
        const std::optional<ParsedFieldView> view =
            FieldImplBase::ReadParsedView(field, baseType, fx.list.get(), c.token);
        ASSERT_EQ(view.has_value(), c.viewAnswers);
        std::string bytes;
        for (const char16_t ch : c.token)
            bytes.push_back(char(ch));
        if (!view) {
            EXPECT_FALSE(FieldImplBase::ReadParsedBytes(field, baseType, fx.list.get(), bytes));
            continue;
        }
        EXPECT_EQ(view->text, std::u16string_view(c.text));
        EXPECT_EQ(view->null, c.null);
        EXPECT_EQ(view->normalizePending, c.normalizePending);
        // A piece of the token itself, not a copy.
        EXPECT_TRUE(view->text.empty() ||
                    (view->text.data() >= c.token.data() &&
                     view->text.data() + view->text.size() <= c.token.data() + c.token.size()));
        // Read from the token's bytes, each of which here stands for the
        // character of its value: the same answer, a piece of the bytes.
        const std::optional<ParsedBytesView> read =
            FieldImplBase::ReadParsedBytes(field, baseType, fx.list.get(), bytes);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(platform::text::Cp1252ToUtf16(read->text), c.text);
        EXPECT_EQ(read->null, c.null);
        EXPECT_EQ(read->normalizePending, c.normalizePending);
        EXPECT_TRUE(read->text.empty() ||
                    (read->text.data() >= bytes.data() &&
                     read->text.data() + read->text.size() <= bytes.data() + bytes.size()));
    }
}
} // namespace
} // namespace msglib
