// Reading one segment: how much text each field gets, which separator ends
// it, the last-field and end-of-segment rules, the findings about skipped
// text in both reading modes, length-taken binary fields, variable fields
// read before their selector and match entries.
#include "SegmentTestSupport.h"

#include "msglib/fields/CompositeImpl.h"
#include "msglib/text/Exceptions.h"

#include <gtest/gtest.h>

namespace msglib {
namespace {

using segtest::Findings;
using segtest::Value;
using segtest::World;
using testsupport::defwriter::CompositeOf;
using testsupport::defwriter::Field;
using testsupport::defwriter::NumberField;
using testsupport::defwriter::SegmentOf;
using testsupport::defwriter::TextField;

testsupport::defwriter::MessageSet WithSegment(testsupport::defwriter::MessageSet set,
                                               testsupport::defwriter::Segment segment) {
    set.segments.push_back(std::move(segment));
    return set;
}

testsupport::defwriter::Segment FourTexts(const std::string& name = "S4") {
    return SegmentOf(1, name, {TextField("F1"), TextField("F2"), TextField("F3"), TextField("F4")});
}

TEST(SegmentParse, InputEndingAfterTheTagGivesNoFields) {
    World w(WithSegment(testsupport::msglib::X12Set(), FourTexts()));
    auto s = w.Segment();
    EXPECT_TRUE(w.Parse(*s, u"S4"));
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(s->HasItem(i));
    EXPECT_TRUE(w.errors.Empty());
}

TEST(SegmentParse, AnotherTagIsNotThisSegment) {
    World w(WithSegment(testsupport::msglib::X12Set(), FourTexts()));
    auto s = w.Segment();
    EXPECT_FALSE(w.Parse(*s, u"S5*A~"));
    EXPECT_EQ(w.rest, u"S5*A~");
}

TEST(SegmentParse, FieldsAfterTheSegmentTerminatorStayAbsent) {
    World w(WithSegment(testsupport::msglib::X12Set(), FourTexts()));
    auto s = w.Segment();
    ASSERT_TRUE(w.Parse(*s, u"S4*A*B~NEXT"));
    EXPECT_EQ(Value(*s, 0), u"A");
    EXPECT_EQ(Value(*s, 1), u"B");
    EXPECT_FALSE(s->HasItem(2));
    EXPECT_FALSE(s->HasItem(3));
    EXPECT_EQ(w.rest, u"NEXT");
    EXPECT_TRUE(w.errors.Empty());
}

TEST(SegmentParse, WithoutAFieldSeparatorFieldsTakeTheirMaximumLength) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::BareSet();
    set.separators[v3SepSegment] = testsupport::msglib::Fixed("~", testsupport::msglib::kAfter);
    World w(WithSegment(
        set, SegmentOf(1, "FX", {TextField("F1", false, 5), TextField("F2", false, 3)})));
    auto s = w.Segment();
    ASSERT_TRUE(w.Parse(*s, u"FXABCDEFGH~"));
    EXPECT_EQ(Value(*s, 0), u"ABCDE");
    EXPECT_EQ(Value(*s, 1), u"FGH");
    EXPECT_EQ(w.rest, u"");
    // At the end of the input a field takes what is left.
    auto shorter = w.Segment();
    ASSERT_TRUE(w.Parse(*shorter, u"FXABC"));
    EXPECT_EQ(Value(*shorter, 0), u"ABC");
    EXPECT_FALSE(shorter->HasItem(1));
}

TEST(SegmentParse, SurplusFieldsAreQuotedWithTheirSeparators) {
    for (bool structureTrie : {false, true}) {
        SCOPED_TRACE(structureTrie);
        testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
        set.separatorOption = structureTrie;
        World w(WithSegment(set, SegmentOf(1, "S2", {TextField("F1"), TextField("F2")})));
        auto s = w.Segment();
        // No field separator is consumed after the last field: the rest up
        // to the terminator is reported, in both reading modes.
        ASSERT_TRUE(w.Parse(*s, u"S2*A*B*C*D~X"));
        EXPECT_EQ(Value(*s, 1), u"B");
        EXPECT_EQ(w.Findings(), (Findings{{1022, u"Extra data found at end of segment: *C*D"}}));
        const ValidationError& e = w.errors.begin()->error;
        EXPECT_EQ(e.path, "");
        EXPECT_EQ(e.numericalPath, "");
        EXPECT_EQ(e.segmentNumber, 7);
        EXPECT_EQ(w.errors.begin()->element, s.get());
        EXPECT_EQ(w.rest, u"X");
    }
}

TEST(SegmentParse, WithoutASegmentTerminatorTheLastFieldReadsToTheEnclosingSeparator) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::BareSet();
    set.separators[v3SepField1] = testsupport::msglib::Fixed("*", testsupport::msglib::kBefore);
    set.separators[v3SepMessage] = testsupport::msglib::Fixed("#", testsupport::msglib::kAfter);
    World w(WithSegment(set, SegmentOf(1, "S2", {TextField("F1"), TextField("F2")})));
    auto s = w.Segment();
    ASSERT_TRUE(w.Parse(*s, u"S2*A*B*C#"));
    EXPECT_EQ(Value(*s, 0), u"A");
    // The field level was left before the last field: its separator no
    // longer ends the field.
    EXPECT_EQ(Value(*s, 1), u"B*C");
    EXPECT_EQ(w.rest, u"");
    EXPECT_TRUE(w.errors.Empty());
}

TEST(SegmentParse, TheStructureTrieStopsAFieldAtItsComponentSeparator) {
    for (bool structureTrie : {false, true}) {
        SCOPED_TRACE(structureTrie);
        testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
        set.separatorOption = structureTrie;
        World w(WithSegment(set, SegmentOf(1, "S", {TextField("F1"), TextField("F2")})));
        auto s = w.Segment();
        ASSERT_TRUE(w.Parse(*s, u"S*A:B*C~"));
        EXPECT_EQ(Value(*s, 1), u"C");
        if (structureTrie) {
            EXPECT_EQ(Value(*s, 0), u"A");
            EXPECT_EQ(w.Findings(), (Findings{{1009, u"Extra data found after field: :B"}}));
            EXPECT_EQ(w.errors.begin()->error.path, "F1");
            EXPECT_EQ(w.errors.begin()->error.segmentNumber, 7);
        } else {
            EXPECT_EQ(Value(*s, 0), u"A:B");
            EXPECT_TRUE(w.errors.Empty());
        }
    }
}

testsupport::defwriter::Segment LengthAndData(const std::string& name = "SB") {
    Field data = NumberField("DATA", 5);
    data.defaultValue = u"#LEN";
    return SegmentOf(1, name, {TextField("LEN"), data, TextField("AFTER")});
}

TEST(SegmentParse, LengthTakenFieldsTakeTheirCharactersSeparatorsIncluded) {
    World w(WithSegment(testsupport::msglib::X12Set(), LengthAndData()));
    auto s = w.Segment();
    // Six bytes are three characters of two bytes each.
    ASSERT_TRUE(w.Parse(*s, u"SB*6*A*B*C~"));
    int32_t n = 0;
    const auto* bytes = static_cast<const unsigned char*>(s->GetElementAt(1)->GetBinaryValue(&n));
    ASSERT_EQ(n, 6);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + n),
              (std::vector<unsigned char>{'A', 0, '*', 0, 'B', 0}));
    EXPECT_EQ(Value(*s, 2), u"C");
    EXPECT_TRUE(w.errors.Empty());
}

TEST(SegmentParse, LengthsFromTheDataAreClampedOrRefused) {
    struct Case {
        std::u16string text;
        int32_t bytes; // taken into DATA
    } cases[] = {
        {u"SB*-4*WX~", 0},
        {u"SB*abc*WX~", 0},
        {u"SB*0*WX~", 0},
        // Beyond the input: cut to what remains.
        {u"SB*2000000000*WX", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        World w(WithSegment(testsupport::msglib::X12Set(), LengthAndData()));
        auto s = w.Segment();
        ASSERT_TRUE(w.Parse(*s, c.text));
        int32_t n = 0;
        if (c.bytes == 0) {
            EXPECT_FALSE(s->HasItem(1));
        } else {
            s->GetElementAt(1)->GetBinaryValue(&n);
            EXPECT_EQ(n, c.bytes);
        }
    }
}

TEST(SegmentParse, TextSkippedAfterAFieldIsReportedWithoutTheStructureTrie) {
    World w(WithSegment(testsupport::msglib::X12Set(), LengthAndData()));
    auto s = w.Segment();
    // Two bytes are one character; the rest of the field's text is skipped.
    ASSERT_TRUE(w.Parse(*s, u"SB*2*XYZ*C~"));
    EXPECT_EQ(Value(*s, 2), u"C");
    EXPECT_EQ(w.Findings(), (Findings{{1009, u"Extra data found after field: YZ"}}));
    EXPECT_EQ(w.errors.begin()->error.path, "DATA");
}

TEST(SegmentParse, ExtraTextIsQuotedWholeUpToEightyFourCharacters) {
    struct Case {
        size_t length;
        size_t shown;
        bool cut;
    } cases[] = {{83, 83, false}, {84, 84, false}, {85, 80, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        World w(WithSegment(testsupport::msglib::X12Set(),
                            SegmentOf(1, "S2", {TextField("F1"), TextField("F2")})));
        auto s = w.Segment();
        std::u16string extra = u"*";
        for (size_t i = 1; i < c.length; ++i)
            extra.push_back(char16_t(u'a' + i % 26));
        ASSERT_TRUE(w.Parse(*s, u"S2*A*B" + extra + u"~"));
        const std::u16string expected = u"Extra data found at end of segment: " +
                                        extra.substr(0, c.shown) + (c.cut ? u"..." : u"");
        EXPECT_EQ(w.Findings(), (Findings{{1022, expected}}));
    }
}

// VAR's type is chosen by SEL, which comes after it: "C" a composite of two
// components, "N" a number.
testsupport::defwriter::MessageSet VariableFirst() {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    set.composites.push_back(CompositeOf(5, "PAIR", {TextField("P1"), TextField("P2")}));
    Field variable = NumberField("VAR", 11);
    variable.variable.selectorField = 1;
    variable.variable.basicTypes = {{u"N", 1}};
    variable.variable.namedTypes = {{u"C", 5}};
    set.segments.push_back(SegmentOf(1, "SV", {variable, TextField("SEL"), TextField("LAST")}));
    return set;
}

TEST(SegmentParse, AVariableFieldBeforeItsSelectorIsReadAfterIt) {
    testsupport::defwriter::Definition base;
    base.hasVariableFields = true;
    World w(VariableFirst(), base);
    auto s = w.Segment();
    const SegmentDefn& defn = *s->Definition();
    EXPECT_TRUE(defn.Field(0).Flags() & FieldDefn::kSelectorAfter);
    EXPECT_TRUE(defn.Field(1).Flags() & FieldDefn::kTypeSelector);

    ASSERT_TRUE(w.Parse(*s, u"SV*X:Y*C*Z~"));
    auto* var = dynamic_cast<InternalElement*>(s->GetElementAt(0));
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->GetElementKind(), kCompositeElement);
    EXPECT_EQ(Value(*var, 0), u"X");
    EXPECT_EQ(Value(*var, 1), u"Y");
    EXPECT_EQ(Value(*s, 2), u"Z");
    EXPECT_TRUE(w.errors.Empty());
    EXPECT_EQ(s->GetEncodedValue(), u"SV*X:Y*C*Z~");

    auto number = w.Segment();
    ASSERT_TRUE(w.Parse(*number, u"SV*12*N~"));
    auto* simple = dynamic_cast<InternalElement*>(number->GetElementAt(0));
    EXPECT_EQ(simple->GetElementKind(), kFieldElement);
    EXPECT_EQ(simple->GetValue(), u"12");
}

// A composite whose second component's type its first chooses: "N" an
// integer, which its element writes in its own form.
testsupport::defwriter::MessageSet SelectingComposite() {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    Field variable = NumberField("VAL", 11);
    variable.variable.selectorField = 0;
    variable.variable.basicTypes = {{u"N", 1}};
    set.composites.push_back(CompositeOf(5, "SP", {TextField("SEL"), variable}));
    set.segments.push_back(
        SegmentOf(1, "SC", {testsupport::defwriter::CompositeField("C", 5), TextField("T")}));
    return set;
}

TEST(SegmentParse, ACompositeThatSelectsATypeReadsAlikeBeforeAndAfterItsFirstElement) {
    testsupport::defwriter::Definition base;
    base.hasVariableFields = true;
    World w(SelectingComposite(), base);
    // The selector is known from the definitions alone, before any element
    // of the composite exists.
    const CompositeDefn& composite = *w.Segment()->Definition()->Field(0).Composite();
    EXPECT_TRUE(composite.Field(0).Flags() & FieldDefn::kSelectsType);
    EXPECT_FALSE(composite.Field(1).Flags() & FieldDefn::kSelectsType);

    auto first = w.Segment();
    ASSERT_TRUE(w.Parse(*first, u"SC*N:007*X~"));
    const std::u16string firstWritten = first->GetEncodedValue();
    // Making the composite's element changes nothing a later read sees.
    auto* c = dynamic_cast<InternalElement*>(first->GetElementAt(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetElementKind(), kCompositeElement);
    auto second = w.Segment();
    ASSERT_TRUE(w.Parse(*second, u"SC*N:007*X~"));
    EXPECT_EQ(second->GetEncodedValue(), firstWritten);
    EXPECT_EQ(first->GetEncodedValue(), firstWritten);
}

TEST(SegmentParse, AFailingMatchEntryLeavesNoFindings) {
    testsupport::defwriter::Segment segment = LengthAndData("SM");
    segment.matches.push_back(testsupport::defwriter::Match{"AFTER", u""});
    World w(WithSegment(testsupport::msglib::X12Set(), segment));
    auto s = w.Segment();
    // DATA's skipped text would be reported, but AFTER is absent: the
    // segment is not this one, and nothing of it stays in the map.
    EXPECT_FALSE(w.Parse(*s, u"SM*2*XYZ~"));
    EXPECT_TRUE(w.errors.Empty());
    // Its fields were consumed; the terminator is left to the caller.
    EXPECT_EQ(w.rest, u"~");

    auto matching = w.Segment();
    EXPECT_TRUE(w.Parse(*matching, u"SM*2*XYZ*Q~"));
    EXPECT_EQ(w.errors.Size(), 1u);
}

TEST(SegmentParse, MatchEntriesWithAValueCheckTheValue) {
    testsupport::defwriter::Segment segment = FourTexts("SQ");
    segment.matches.push_back(testsupport::defwriter::Match{"F2", u"AB"});
    World w(WithSegment(testsupport::msglib::X12Set(), segment));
    auto yes = w.Segment();
    EXPECT_TRUE(w.Parse(*yes, u"SQ*1*AB~"));
    auto no = w.Segment();
    EXPECT_FALSE(w.Parse(*no, u"SQ*1*AC~"));
}

TEST(SegmentParse, ParseTextEmptiesTheSegmentAndReturnsWhereItStopped) {
    World w(WithSegment(testsupport::msglib::X12Set(), FourTexts()));
    auto s = w.Segment();
    ASSERT_TRUE(w.Parse(*s, u"S4*A*B*C*D~"));
    w.list->Reset(false, true);
    ParseErrorMap errors;
    const char16_t* text = u"S4*X~NEXT";
    const char16_t* stop = s->ParseText(text, &errors);
    EXPECT_EQ(std::u16string(stop), u"NEXT");
    EXPECT_EQ(Value(*s, 0), u"X");
    EXPECT_FALSE(s->HasItem(1));
}

TEST(SegmentParse, SetEncodedValueReadsTheSegmentsOwnText) {
    World w(WithSegment(testsupport::msglib::X12Set(), FourTexts()));
    auto s = w.Segment();
    const char16_t* stop = s->SetEncodedValue(u"S4*P*Q*R~");
    EXPECT_EQ(*stop, u'\0');
    EXPECT_EQ(Value(*s, 2), u"R");
    s->SetValue(u"S4*Z~");
    EXPECT_EQ(Value(*s, 0), u"Z");
    EXPECT_FALSE(s->HasItem(2));
    s->SetValue(u"");
    EXPECT_TRUE(s->IsEmpty());
}

TEST(SegmentParse, TheListLeavesAtTheLevelWhereItEntered) {
    World w(WithSegment(testsupport::msglib::X12Set(), FourTexts()));
    auto s = w.Segment();
    w.list->Reset(false, true);
    const auto before = w.list->Levels();
    const std::u16string text = u"S4*A*B*C*D*E~";
    StringParserStream in(text);
    ASSERT_TRUE(s->ParseFrom(&in, &w.errors));
    EXPECT_EQ(w.list->Levels(), before);
}

} // namespace
} // namespace msglib
