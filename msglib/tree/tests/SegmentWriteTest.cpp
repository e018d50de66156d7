// Writing and checking one segment: trimmed and untrimmed trailing fields,
// fixed-width padding, absent optional and required segments, missing
// required fields, syntax rules, situational rules, and the private lists
// that GetEncodedValue and Validate work on.
#include "SegmentTestSupport.h"

#include "msglib/fields/FullBuild.h"
#include "msglib/text/Exceptions.h"

#include <gtest/gtest.h>

namespace msglib {
namespace {

using segtest::Numbers;
using segtest::Value;
using segtest::World;
using testsupport::defwriter::Field;
using testsupport::defwriter::SegmentOf;
using testsupport::defwriter::TextField;

std::vector<Field> FiveOptional() {
    return {TextField("F1"), TextField("F2"), TextField("F3"), TextField("F4"), TextField("F5")};
}

// "*" only between elements: the tag is the first element of the segment.
testsupport::defwriter::MessageSet BetweenOnly(bool trim) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::BareSet();
    set.separators[v3SepSegment] = testsupport::msglib::Fixed("~", testsupport::msglib::kAfter);
    set.separators[v3SepField1] = testsupport::msglib::Fixed("*", testsupport::msglib::kBetween);
    set.trimSegments = trim;
    set.segments.push_back(SegmentOf(1, "S5", FiveOptional()));
    return set;
}

TEST(SegmentWrite, TrimSegmentsDecidesTheTrailingSeparators) {
    struct Case {
        bool trim;
        std::u16string text;
    } cases[] = {{true, u"S5*B~"}, {false, u"S5*B***~"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trim);
        World w(BetweenOnly(c.trim));
        auto s = w.Segment();
        s->GetElementAt(1)->SetValue(u"B");
        EXPECT_EQ(s->GetEncodedValue(), c.text);
    }
}

TEST(SegmentWrite, TrailingFieldsWithoutTrimInAnX12Set) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set(false);
    set.segments.push_back(SegmentOf(1, "S5", FiveOptional()));
    World w(set);
    auto s = w.Segment();
    s->GetElementAt(0)->SetValue(u"A");
    s->GetElementAt(2)->SetValue(u"C");
    EXPECT_EQ(s->GetEncodedValue(), u"S5*A**C**~");
}

TEST(SegmentWrite, FixedWidthSegmentsWriteEveryFieldPadded) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::BareSet();
    set.separators[v3SepSegment] = testsupport::msglib::Fixed("\n", testsupport::msglib::kAfter);
    set.separators[v3SepFiller] = testsupport::msglib::Fixed(" ", testsupport::msglib::kBetween);
    testsupport::defwriter::Segment rec = SegmentOf(
        1, "R", {TextField("A", false, 3), TextField("B", false, 4), TextField("C", false, 2)});
    rec.fixedWidth = true;
    set.segments.push_back(rec);
    World w(set);
    auto s = w.Segment();
    EXPECT_EQ(s->GetEncodedValue(), u"");
    s->GetElementAt(1)->SetValue(u"XY");
    EXPECT_EQ(s->GetEncodedValue(), u"R   XY    \n");
}

testsupport::defwriter::MessageSet OptionalAndRequired() {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    Field required = TextField("R1", true);
    required.defaultValue = u"D";
    set.segments.push_back(SegmentOf(1, "OPT", {TextField("O1"), TextField("O2")}));
    set.segments.push_back(SegmentOf(2, "REQ", {TextField("O1"), required, TextField("O3")}));
    set.segments.push_back(SegmentOf(3, "NOD", {TextField("O1"), TextField("R1", true)}));
    set.messages.push_back(testsupport::defwriter::MessageOf(
        "M", {testsupport::defwriter::SegmentItem("OPT", 1, false),
              testsupport::defwriter::SegmentItem("REQ", 2, true),
              testsupport::defwriter::SegmentItem("NOD", 3, true)}));
    return set;
}

TEST(SegmentWrite, AbsentSegmentsWriteNothingUnlessTheirItemIsRequired) {
    World w(OptionalAndRequired());
    auto optional = w.Segment(0);
    EXPECT_EQ(optional->GetEncodedValue(), u"");
    std::list<ValidationError> errors;
    optional->Validate(errors);
    EXPECT_TRUE(errors.empty());

    auto required = w.Segment(1);
    // The tag and the required field (its default value), nothing after it.
    EXPECT_EQ(required->GetEncodedValue(), u"REQ**D~");
    required->Validate(errors);
    EXPECT_TRUE(errors.empty());

    // A missing required field without a default is reported by the
    // field's own check.
    auto noDefault = w.Segment(2);
    EXPECT_EQ(noDefault->GetEncodedValue(), u"NOD**~");
    noDefault->Validate(errors);
    ASSERT_EQ(Numbers(errors), (std::vector<int32_t>{1006}));
    EXPECT_EQ(errors.front().path, "NOD/R1");
}

TEST(SegmentWrite, AMissingRequiredRepeatedFieldIsReportedWithItsPosition) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    Field repeated = TextField("RP", true);
    repeated.maxRepeats = 5;
    repeated.minRepeats = 1;
    set.segments.push_back(SegmentOf(1, "SR", {repeated, TextField("F2")}));
    World w(set);
    auto s = w.Segment(0, 12);
    s->GetElementAt(1)->SetValue(u"X");
    std::list<ValidationError> errors;
    s->Validate(errors);
    ASSERT_EQ(errors.size(), 1u);
    const ValidationError& e = errors.front();
    EXPECT_EQ(e.errorNumber, 1006);
    EXPECT_EQ(e.text, u"Required field missing");
    EXPECT_EQ(e.path, "SR/RP");
    EXPECT_EQ(e.numericalPath, "0");
    EXPECT_EQ(e.segmentNumber, 12);
}

TEST(SegmentWrite, AFalseSituationalRuleIsReportedOnceWithoutSegmentNumber) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    set.segments.push_back(SegmentOf(1, "SIT", {TextField("F1"), TextField("F2")}));
    testsupport::defwriter::Item item = testsupport::defwriter::SegmentItem("SIT", 1);
    auto condition = std::make_shared<testsupport::defwriter::Condition>();
    testsupport::defwriter::CondTermList terms;
    terms.operands.push_back({testsupport::defwriter::IsPresent("F2"), 0});
    condition->termLists.push_back({terms, 0});
    item.condition = condition;
    set.messages.push_back(testsupport::defwriter::MessageOf("M", {item}));
    World w(set);
    auto s = w.Segment(0, 4);
    s->GetElementAt(0)->SetValue(u"A");
    std::list<ValidationError> errors;
    s->Validate(errors);
    ASSERT_EQ(Numbers(errors), (std::vector<int32_t>{1035}));
    EXPECT_EQ(errors.front().text, u"Situational Rule Violated");
    EXPECT_EQ(errors.front().path, "SIT");
    EXPECT_EQ(errors.front().numericalPath, "");
    EXPECT_EQ(errors.front().segmentNumber, -1);

    errors.clear();
    s->GetElementAt(1)->SetValue(u"B");
    s->Validate(errors);
    EXPECT_TRUE(errors.empty());
}

TEST(SegmentWrite, SyntaxRulesOfTheSegmentAreChecked) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    testsupport::defwriter::Segment segment =
        SegmentOf(1, "SY", {TextField("F1"), TextField("F2")});
    testsupport::defwriter::SyntaxRuleSetRecord rules;
    testsupport::defwriter::SyntaxRule paired;
    paired.type = 0;
    paired.fields = {0, 1};
    rules.rules.push_back(paired);
    segment.rules = rules;
    set.segments.push_back(segment);
    World w(set);
    auto s = w.Segment();
    s->GetElementAt(0)->SetValue(u"A");
    std::list<ValidationError> errors;
    s->Validate(errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_GE(errors.front().errorNumber, 1024);
    EXPECT_LE(errors.front().errorNumber, 1028);
}

TEST(SegmentWrite, FindingsComeInFieldOrderThenRulesThenTheSituationalRule) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    Field shortField = TextField("F1");
    shortField.minLength = 3;
    testsupport::defwriter::Segment segment =
        SegmentOf(1, "ORD", {shortField, TextField("F2"), TextField("F3")});
    testsupport::defwriter::SyntaxRuleSetRecord rules;
    testsupport::defwriter::SyntaxRule paired;
    paired.type = 0;
    paired.fields = {0, 1};
    rules.rules.push_back(paired);
    segment.rules = rules;
    set.segments.push_back(segment);
    testsupport::defwriter::Item item = testsupport::defwriter::SegmentItem("ORD", 1);
    auto condition = std::make_shared<testsupport::defwriter::Condition>();
    testsupport::defwriter::CondTermList terms;
    terms.operands.push_back({testsupport::defwriter::IsPresent("F3"), 0});
    condition->termLists.push_back({terms, 0});
    item.condition = condition;
    set.messages.push_back(testsupport::defwriter::MessageOf("M", {item}));
    World w(set);
    auto s = w.Segment();
    s->GetElementAt(0)->SetValue(u"A");
    std::list<ValidationError> errors;
    s->Validate(errors);
    const std::vector<int32_t> numbers = Numbers(errors);
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(numbers.back(), 1035);
    EXPECT_GE(numbers[1], 1024);
    EXPECT_LE(numbers[1], 1028);
}

TEST(SegmentWrite, GetEncodedValueLeavesTheMessagesListAlone) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    set.segments.push_back(SegmentOf(1, "S2", {TextField("F1"), TextField("F2")}));
    World w(set);
    auto s = w.Segment();
    ASSERT_TRUE(w.Parse(*s, u"S2*A*B~"));
    w.list->PushLevel(v3SepField1, false);
    w.list->Output() = u"so far";
    const auto levels = w.list->Levels();
    EXPECT_EQ(s->GetEncodedValue(), u"S2*A*B~");
    EXPECT_EQ(w.list->Output(), u"so far");
    EXPECT_EQ(w.list->Levels(), levels);
    EXPECT_EQ(w.list->PendingCount(), 0u);
}

TEST(SegmentWrite, WriteStructureAppendsToTheWritersOutputAndKeepsItsLevel) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    set.segments.push_back(SegmentOf(1, "S2", {TextField("F1"), TextField("F2")}));
    World w(set);
    auto a = w.Segment();
    auto b = w.Segment();
    a->GetElementAt(0)->SetValue(u"A");
    b->GetElementAt(1)->SetValue(u"B");
    SeparatorList writer(*w.list);
    writer.Reset(true, true);
    const auto levels = writer.Levels();
    a->WriteStructure(&writer);
    b->WriteStructure(&writer);
    EXPECT_EQ(writer.Output(), u"S2*A~S2**B~");
    EXPECT_EQ(writer.Levels(), levels);
    EXPECT_TRUE(writer.currentFieldRequired);
}

struct Finding {
    int32_t number;
    std::string path;
    std::u16string text;
    bool operator==(const Finding&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Finding& f) {
        return out << f.number << " " << f.path << " (" << f.text.size() << " characters)";
    }
};

// The findings of checking the segment `text` reads into, under `set`.
std::vector<Finding> FindingsOfRead(const testsupport::defwriter::MessageSet& set,
                                    const std::u16string& text) {
    World w(set);
    auto s = w.Segment();
    EXPECT_TRUE(w.Parse(*s, text));
    std::list<ValidationError> errors;
    s->Validate(errors);
    std::vector<Finding> got;
    for (const ValidationError& e : errors)
        got.push_back({e.errorNumber, e.path, e.text});
    return got;
}

// Findings inside fields and components left as read text: each at its own
// path, in field order, a composite's length the sum of its components'
// own encoded lengths. Read as kept text and read with every element made,
// the same.
TEST(SegmentWrite, FindingsOfReadFieldsKeepTheirPathsOrderAndLengths) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    set.composites.push_back(testsupport::defwriter::CompositeOf(
        1, "C", {TextField("C1"), TextField("C2"), TextField("C3")}));
    Field composite = testsupport::defwriter::CompositeField("CF", 1);
    composite.minLength = 2;
    composite.maxLength = 4;
    set.segments.push_back(
        SegmentOf(1, "KF", {TextField("F1"), TextField("F2", false, 3), composite}));
    const struct Case {
        std::u16string text;
        std::vector<Finding> expected;
    } cases[] = {
        {u"KF*A*B*AB:CD~", {}},
        {u"KF*A*B*A:B:CD~", {}},
        {u"KF*A*B*A::D~", {}},
        {u"KF*A*B*AB:CD:E~", {{1008, "KF/CF", u"Field too long: 5 > 4"}}},
        {u"KF*A*B*::D~", {{1007, "KF/CF", u"Field too short: 1 < 2"}}},
        {u"KF*A:B*WXYZ*A:BCDE~",
         {{1015, "KF/F1", u"Invalid characters in field"},
          {1008, "KF/F2", u"Field too long: 4 > 3"},
          {1008, "KF/CF", u"Field too long: 5 > 4"}}},
    };
    for (bool full : {false, true}) {
        SetFullBuildForTesting(full);
        for (const Case& c : cases) {
            World w(set);
            auto s = w.Segment();
            EXPECT_TRUE(w.Parse(*s, c.text));
            std::list<ValidationError> errors;
            s->Validate(errors);
            std::vector<Finding> got;
            for (const ValidationError& e : errors)
                got.push_back({e.errorNumber, e.path, e.text});
            EXPECT_EQ(got, c.expected) << (full ? "full, case " : "kept, case ") << (&c - cases);
        }
    }
    SetFullBuildForTesting(false);
}

// The checks of fields and components left as read text, each against its
// definition and the message item's settings at its place: values at their
// length and past it, a value that escaping makes longer (counted only
// with the written-length option), a table, number characters, a pattern,
// separators a value may not hold, and several findings of one segment in
// field order. Read as kept text and read with every element made, the
// same.
TEST(SegmentWrite, ReadValuesAreCheckedAtTheirPlaces) {
    using testsupport::defwriter::CompositeOf;
    using testsupport::defwriter::ItemOverride;
    using testsupport::defwriter::ItemOverrideLevel;
    using testsupport::defwriter::NumberField;
    // The item holds F5 and component C1 to the table, and makes F6
    // required.
    const auto setting = [](uint32_t index, int8_t flags) {
        ItemOverride o;
        o.index = index;
        o.flags = flags;
        o.table = flags & 0x04 ? "CODES" : "";
        o.required = (flags & 0x08) != 0;
        return o;
    };
    ItemOverride cf = setting(6, 0);
    cf.targetIsComposite = true;
    cf.nested = std::make_shared<ItemOverrideLevel>();
    cf.nested->entries = {setting(0, 0x04)};
    testsupport::defwriter::Item item = testsupport::defwriter::SegmentItem("KV", 1);
    item.overrides.entries = {setting(4, 0x04), setting(5, 0x08), cf};

    const auto setWith = [&](bool lengthAsWritten) {
        testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
        set.flag6 = lengthAsWritten;
        set.separators[v3SepRepeat] =
            testsupport::msglib::Fixed("^", testsupport::msglib::kBetween, "?^");
        set.tables.push_back({"CODES", {u"AA", u"BB"}});
        Field coded = TextField("C2");
        coded.table = "CODES";
        set.composites.push_back(
            CompositeOf(1, "C", {TextField("C1", false, 2), coded, NumberField("C3", 0)}));
        coded.name = "F2";
        Field pattern = TextField("F4");
        pattern.picture = u"@[A-Z]+";
        set.segments.push_back(SegmentOf(1, "KV",
                                         {TextField("F1", false, 3), coded, NumberField("F3", 0),
                                          pattern, TextField("F5"), TextField("F6"),
                                          testsupport::defwriter::CompositeField("CF", 1)}));
        set.messages.push_back(testsupport::defwriter::MessageOf("M", {item}));
        return set;
    };
    const std::u16string tooLong = u"Field too long: 4 > 3";
    const std::u16string notInTable = u"Field value not found in validation table";
    const struct Case {
        bool lengthAsWritten;
        std::u16string text;
        std::vector<Finding> expected;
    } cases[] = {
        {false, u"KV*ABC*AA*12*XY*BB*Z*BB:AA:7~", {}},
        {false, u"KV*ABCD*****Z~", {{1008, "KV/F1", tooLong}}},
        {false, u"KV*A?^B*****Z~", {}},
        {true, u"KV*A?^B*****Z~", {{1008, "KV/F1", tooLong}}},
        {true, u"KV*AB*****Z~", {}},
        {false, u"KV*A:B*****Z~", {{1015, "KV/F1", u"Invalid characters in field"}}},
        {false, u"KV**CC****Z~", {{1014, "KV/F2", notInTable}}},
        {false, u"KV***1X***Z~", {{1015, "KV/F3", u"Invalid character in field"}}},
        {false,
         u"KV****X1**Z~",
         {{1012, "KV/F4", u"Field value does not match regular expression"}}},
        {false, u"KV*****CC*Z~", {{1014, "KV/F5", notInTable}}},
        {false, u"KV*A~", {{1006, "KV/F6", u"Required field missing"}}},
        {false,
         u"KV******Z*ABC:DD:X~",
         {{1008, "KV/CF/C1", u"Field too long: 3 > 2"},
          {1014, "KV/CF/C1", notInTable},
          {1014, "KV/CF/C2", notInTable},
          {1015, "KV/CF/C3", u"Invalid character in field"}}},
        {false,
         u"KV*ABCD*CC*1X*x*CC*Z*:BB~",
         {{1008, "KV/F1", tooLong},
          {1014, "KV/F2", notInTable},
          {1015, "KV/F3", u"Invalid character in field"},
          {1012, "KV/F4", u"Field value does not match regular expression"},
          {1014, "KV/F5", notInTable}}},
        // Text past ASCII: kept one byte per character below U+0100, as
        // UTF-16 from there up; checked alike either way.
        {false, u"KV*\u00e9BC*AA*12*XY*BB*Z*BB:AA:7~", {}},
        {false, u"KV*\u00e9BCD*****Z~", {{1008, "KV/F1", tooLong}}},
        {false, u"KV*\u0394BC*AA*12*XY*BB*Z*BB:AA:7~", {}},
        {false,
         u"KV*\u0394BCD*\u0394A***\u0394*Z~",
         {{1008, "KV/F1", tooLong}, {1014, "KV/F2", notInTable}, {1014, "KV/F5", notInTable}}},
    };
    for (bool full : {false, true}) {
        SetFullBuildForTesting(full);
        for (const Case& c : cases)
            EXPECT_EQ(FindingsOfRead(setWith(c.lengthAsWritten), c.text), c.expected)
                << (full ? "full, case " : "kept, case ") << (&c - cases);
    }
    SetFullBuildForTesting(false);
}

// A composite holds to a least or a most length given alone.
TEST(SegmentWrite, CompositeLengthsHoldToEitherLimitAlone) {
    const struct Case {
        uint32_t minLength;
        uint32_t maxLength;
        std::vector<Finding> expected;
    } cases[] = {
        {0, 3, {{1008, "KL/LF", u"Field too long: 4 > 3"}}},
        {0, 4, {}},
        {5, 0, {{1007, "KL/LF", u"Field too short: 4 < 5"}}},
        {4, 0, {}},
    };
    for (bool full : {false, true}) {
        SetFullBuildForTesting(full);
        for (const Case& c : cases) {
            testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
            set.composites.push_back(testsupport::defwriter::CompositeOf(
                1, "L", {TextField("L1"), TextField("L2"), TextField("L3")}));
            Field field = testsupport::defwriter::CompositeField("LF", 1);
            field.minLength = c.minLength;
            field.maxLength = c.maxLength;
            set.segments.push_back(SegmentOf(1, "KL", {field}));
            EXPECT_EQ(FindingsOfRead(set, u"KL*AB:CD~"), c.expected)
                << (full ? "full, case " : "kept, case ") << (&c - cases);
        }
    }
    SetFullBuildForTesting(false);
}

// A composite checked with no length to hold to makes and writes its
// components as one with a length does: a count component takes its count
// and counts as present, and absent components are made. Its rules find
// the same either way.
TEST(SegmentWrite, CompositeRulesFindTheSameWithOrWithoutALength) {
    using testsupport::defwriter::NumberField;
    testsupport::defwriter::SyntaxRule paired;
    paired.type = 0;
    paired.fields = {0, 1};
    testsupport::defwriter::SyntaxRule conditional;
    conditional.type = 1;
    conditional.testField = 3;
    conditional.fields = {2};
    Field count = NumberField("R2", 1);
    count.defaultValue = u"#LX#S";
    const auto setWith = [&](uint32_t maxLength) {
        testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
        testsupport::defwriter::Composite composite = testsupport::defwriter::CompositeOf(
            1, "R", {TextField("R1"), count, TextField("R3"), TextField("R4")});
        testsupport::defwriter::SyntaxRuleSetRecord rules;
        rules.rules = {paired, conditional};
        composite.rules = rules;
        set.composites.push_back(composite);
        Field field = testsupport::defwriter::CompositeField("RF", 1);
        field.maxLength = maxLength;
        set.segments.push_back(SegmentOf(1, "KR", {TextField("F1"), field}));
        return set;
    };
    for (bool full : {false, true}) {
        SetFullBuildForTesting(full);
        for (const std::u16string text : {u"KR*A*B~", u"KR*A*B::C~", u"KR*A*B:7:C:D~"})
            EXPECT_EQ(FindingsOfRead(setWith(0), text), FindingsOfRead(setWith(99), text))
                << (full ? "full " : "kept ") << text.size();
    }
    SetFullBuildForTesting(false);
}

// A composite left as read text is checked from its kept components where
// that finds nothing, and through its element otherwise; either way the
// findings are those of the composite read with every element made: each
// component's length, number characters, table and pattern, the item's
// settings at each component, absent required components, the composite's
// length (as written or by components), its rules, and the findings of the
// fields after it, which the check leaves the list ready for.
TEST(SegmentWrite, ReadCompositesAreCheckedAsTheirElementsCheckThem) {
    using testsupport::defwriter::CompositeOf;
    using testsupport::defwriter::ItemOverride;
    using testsupport::defwriter::ItemOverrideLevel;
    using testsupport::defwriter::NumberField;
    struct Variant {
        bool lengthAsWritten;
        uint32_t minLength;
        uint32_t maxLength;
        bool rules;
        bool itemSettings;
    };
    const auto setWith = [](const Variant& v) {
        testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
        set.flag6 = v.lengthAsWritten;
        set.tables.push_back({"CODES", {u"AA", u"BB"}});
        Field coded = TextField("C2");
        coded.table = "CODES";
        Field pattern = TextField("C4");
        pattern.picture = u"@[A-Z]{2}[0-9]?";
        Field required = TextField("C5");
        testsupport::defwriter::Composite composite = CompositeOf(
            1, "C", {TextField("C1", false, 3), coded, NumberField("C3", 0), pattern, required});
        if (v.rules) {
            testsupport::defwriter::SyntaxRule paired;
            paired.type = 0;
            paired.fields = {0, 1};
            testsupport::defwriter::SyntaxRuleSetRecord rules;
            rules.rules = {paired};
            composite.rules = rules;
        }
        set.composites.push_back(composite);
        Field field = testsupport::defwriter::CompositeField("CF", 1);
        field.minLength = v.minLength;
        field.maxLength = v.maxLength;
        Field after = TextField("F3", false, 2);
        after.table = "CODES";
        set.segments.push_back(SegmentOf(1, "KC", {TextField("F1", false, 2), field, after}));
        if (v.itemSettings) {
            // The item holds C1 to the table and makes C5 required.
            ItemOverride c1;
            c1.index = 0;
            c1.flags = 0x04;
            c1.table = "CODES";
            ItemOverride c5;
            c5.index = 4;
            c5.flags = 0x08;
            c5.required = true;
            ItemOverride cf;
            cf.index = 1;
            cf.targetIsComposite = true;
            cf.nested = std::make_shared<ItemOverrideLevel>();
            cf.nested->entries = {c1, c5};
            testsupport::defwriter::Item item = testsupport::defwriter::SegmentItem("KC", 1);
            item.overrides.entries = {cf};
            set.messages.push_back(testsupport::defwriter::MessageOf("M", {item}));
        }
        return set;
    };
    const Variant variants[] = {
        {false, 0, 0, false, false}, {true, 0, 0, false, false}, {true, 4, 9, false, false},
        {false, 4, 9, false, false}, {false, 0, 0, true, false}, {false, 0, 0, false, true},
        {true, 3, 12, true, true},
    };
    const struct Case {
        std::u16string text;
        bool clean; // finds nothing under the first variant
    } cases[] = {
        {u"KC*A*AB:AA:12:XY1:Q*BB~", true},
        {u"KC*A*AB:AA~", true},
        {u"KC*A*AB~", true},
        {u"KC*A*:AA~", true},
        {u"KC*A*AB:AA:12:XY:Q~", true},
        {u"KC*A*A:BB::XY~", true},
        {u"KC*A*ABCD:AA~", false},            // C1 too long
        {u"KC*A*AB:CC~", false},              // C2 not in the table
        {u"KC*A*AB:AA:1X~", false},           // C3 not a number
        {u"KC*A*AB:AA::X1~", false},          // C4 off its pattern
        {u"KC*A*AB:AA::XY12~", false},        // C4 off its pattern
        {u"KC*A*ABCD:CC:1X:x~", false},       // all four
        {u"KC*A*AB:AA*CC~", false},           // the field after it
        {u"KC*ABC*AB:AA:12*CCC~", false},     // before, in and after it
        {u"KC*A*A:B:C:D:E:F~", false},        // more components than defined
        {u"KC*A*AB:AA:12:XY1:QQQQQQ~", true}, // long but holding no limit
        {u"KC*A*AB:AA::XY1~", true},          // written 10 long: one past 9
        {u"KC*A*AB:AA:1:XY~", true},          // the same with a number in it
        {u"KC*A*AB:AA:1:X~", false},          // written 9 long, C4 off its pattern
        {u"KC*A*AB:AA::XY~", true},           // written 9 long
        {u"KC*A*AB:AA:1~", true},             // written 7 long
        {u"KC*A*ABC~", true},                 // written 3 long: one short of 4
        {u"KC*A*AB?:AA~", true},              // "?" is plain text here
        {u"KC*A*\u00e9B:AA~", true},          // past ASCII, kept one byte wide
        {u"KC*A*\u0394B:AA~", true},          // past ASCII, kept as UTF-16
        {u"KC*A*\u0394B:\u0394A~", false},    // ... and off the table
        {u"KC*A***BB~", true},                // no composite
        {u"KC*A*:~", true},                   // an empty composite
        {u"KC*A*::::~", true},                // an empty composite, every separator
    };
    size_t found = 0;
    for (const Variant& v : variants) {
        const testsupport::defwriter::MessageSet set = setWith(v);
        for (const Case& c : cases) {
            SetFullBuildForTesting(false);
            const std::vector<Finding> kept = FindingsOfRead(set, c.text);
            SetFullBuildForTesting(true);
            const std::vector<Finding> full = FindingsOfRead(set, c.text);
            EXPECT_EQ(kept, full) << "variant " << (&v - variants) << ", case " << (&c - cases);
            if (&v == variants) {
                EXPECT_EQ(kept.empty(), c.clean) << "case " << (&c - cases);
            }
            found += kept.size();
        }
    }
    SetFullBuildForTesting(false);
    // The limits, rules and settings of the other variants find more.
    EXPECT_GT(found, 0u);
}

} // namespace
} // namespace msglib
