// Composites under a stand-in segment: components read from the composite's
// token, the findings about text the reader skips, writing back byte for
// byte, component access, validation lengths and syntax rules, nested
// sub-components and raw binary components with their length component.
#include "msglib/fields/CompositeImpl.h"

#include "PackedComponents.h"

#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/KeptFields.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/SeparatorFixture.h"
#include "testsupport/msglib/StandInSegment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace msglib {
namespace {

using testsupport::defwriter::CompositeField;
using testsupport::defwriter::CompositeOf;
using testsupport::defwriter::Field;
using testsupport::defwriter::NumberField;
using testsupport::defwriter::SegmentOf;
using testsupport::defwriter::TextField;
using testsupport::msglib::StandInSegment;

// "*" between fields, ":" between components ("?:" inside a value), "&"
// between sub-components, "~" after segments, a Null value and a space as
// filler.
struct Separators {
    // The flat trie is set up before the list is made, so the list starts from the finished
    // separator set. The fixture is declared ahead of the list and therefore outlives it.
    explicit Separators(bool flat = false) {
        fixture.Fixed(v3SepSegment, "~", testsupport::msglib::kPosAfter)
            .Fixed(v3SepField1, "*")
            .Fixed(v3SepField2, ":", testsupport::msglib::kPosBetween, "?:")
            .Fixed(v3SepField3, "&")
            .Fixed(v3SepNull, "\"\"")
            .Fixed(v3SepFiller, " ");
        if (flat) fixture.StructureTrie();
        list = fixture.NewList();
        list->PushLevel(v3SepField1, false);
    }
    testsupport::msglib::SeparatorSetFixture fixture;
    std::unique_ptr<SeparatorList> list;
};

// A segment S whose field 1 is composite field COMP of the given composite.
struct World {
    // The separators come first because the segment takes their list. The members are declared in
    // order of use, so the segment is destroyed before the warehouse and the list. The default
    // field refers to composite id 1, so the definition passed in needs that id.
    World(testsupport::defwriter::Composite compositeDefn, bool flat = false,
          bool countWritten = false, Field compositeField = CompositeField("COMP", 1))
        : separators(flat) {
        testsupport::defwriter::Definition d = testsupport::msglib::OneSet(
            {SegmentOf(1, "S", {TextField("ID"), compositeField})}, {std::move(compositeDefn)});
        // The message set's option follows the same flag as the fixture's trie, so the definitions
        // and the separators agree on the reading mode.
        d.sets[0].separatorOption = flat;
        // Decides whether separators count towards a composite's length; the length test below
        // shows 4 against 5 for "AB:CD".
        d.sets[0].flag6 = countWritten;
        warehouse = testsupport::msglib::Load(d, 857);
        segment = std::make_unique<StandInSegment>(warehouse->MessageSet(0).Segment(0),
                                                   separators.list.get());
        // Position 1 is COMP, after ID at 0. The pointer is borrowed from the segment.
        composite = &segment->AddComposite(1);
    }
    // Parses the composite's own token.
    void Parse(const std::u16string& token) {
        StringParserStream in(token);
        // Findings go to this struct's errors. Tests that parse through the segment look at its
        // parseErrors instead.
        composite->ParseFrom(&in, &errors);
    }
    // Returns what the composite alone writes. Pending separators are flushed before the output is
    // cleared; in the other order a leftover one would show up in front of the composite's text.
    std::u16string Write() {
        SeparatorList* list = separators.list.get();
        list->FlushPendingSeparators();
        list->Output().clear();
        composite->WriteField(true, list);
        return list->Output();
    }
    // Lists what parsing reported, as number and text. Validate fills a list of its own, so its
    // findings do not show here.
    std::vector<std::pair<int32_t, std::u16string>> Findings() const {
        std::vector<std::pair<int32_t, std::u16string>> out;
        for (const auto& e : errors)
            out.emplace_back(e.error.errorNumber, e.error.text);
        return out;
    }
    Separators separators;
    std::unique_ptr<MessageWarehouseDefn> warehouse;
    std::unique_ptr<StandInSegment> segment;
    CompositeImpl* composite;
    ParseErrorMap errors;
};

testsupport::defwriter::Composite FourTexts() {
    return CompositeOf(1, "C",
                       {TextField("C1"), TextField("C2"), TextField("C3"), TextField("C4")});
}

std::u16string Value(CompositeImpl& c, int32_t i) {
    return c.GetElementAt(i)->GetValue();
}

using Findings = std::vector<std::pair<int32_t, std::u16string>>;

TEST(Composites, ReadsComponentsOfItsTokenAndLeavesTheRestAbsent) {
    World w(FourTexts());
    w.segment->ParseDelimited(u"X*A:B", u'*');
    CompositeImpl& c = *w.composite;
    EXPECT_TRUE(c.HasItem(0) && c.HasItem(1));
    // Absence is asked through HasItem because GetElementAt hands out a component that can be set
    // even where nothing was read, as the writing tests do.
    EXPECT_FALSE(c.HasItem(2) || c.HasItem(3));
    EXPECT_EQ(Value(c, 0), u"A");
    EXPECT_EQ(Value(c, 1), u"B");
    EXPECT_TRUE(w.segment->parseErrors.Empty());
    EXPECT_EQ(w.segment->WriteDelimited(u'*'), u"X*A:B");
}

TEST(Composites, TextAfterTheLastComponentIsReportedInBothModes) {
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat);
        World w(FourTexts(), flat);
        // Four components are defined, so "E" is a fifth piece with nowhere to go. The first four
        // are still read normally.
        w.Parse(u"A:B:C:D:E");
        EXPECT_EQ(Value(*w.composite, 3), u"D");
        EXPECT_EQ(w.Findings(), (Findings{{1010, u"Extra data found at end of composite: E"}}));
        const ValidationError& e = w.errors.begin()->error;
        // The finding belongs to no component, so its path is empty and its segment number stays
        // -1. Finding 1009 below, by contrast, names the component.
        EXPECT_EQ(e.path, "");
        EXPECT_EQ(e.segmentNumber, -1);
    }
}

TEST(Composites, ExtraDataLongerThanEightyCharactersIsShortened) {
    // Exactly 80 characters are shown whole. With 85, the first 80 are shown and followed by
    // "...", so the cut starts at the 81st.
    const std::u16string eighty(80, u'x');
    struct Case {
        std::u16string rest;
        std::u16string shown;
    } cases[] = {
        {eighty, eighty},
        {eighty + u"yyyyy", eighty + u"..."},
    };
    for (const Case& c : cases) {
        World w(FourTexts());
        w.Parse(u"A:B:C:D:" + c.rest);
        EXPECT_EQ(w.Findings(),
                  (Findings{{1010, u"Extra data found at end of composite: " + c.shown}}));
    }
}

// A length component and a raw binary component whose length it gives.
testsupport::defwriter::Composite LengthAndData() {
    Field data = NumberField("DATA", 5);
    // The default "#LEN" links DATA to the component named LEN: reading takes the number of bytes
    // from there, and setting bytes stores their number there.
    data.defaultValue = u"#LEN";
    return CompositeOf(1, "C", {TextField("LEN"), data, TextField("AFTER")});
}

TEST(Composites, TextSkippedAfterAComponentIsReportedInBothModes) {
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat);
        // A length of 2 bytes is one character: "YZ" is skipped.
        World w(LengthAndData(), flat);
        // LEN is 2, so DATA takes "X". The reader then skips "YZ" up to the next ":", which keeps
        // AFTER aligned with "Q".
        w.Parse(u"2:XYZ:Q");
        EXPECT_EQ(w.Findings(), (Findings{{1009, u"Extra data found after field: YZ"}}));
        const ValidationError& e = w.errors.begin()->error;
        // The finding is placed on the component whose text was skipped and carries the segment's
        // number.
        EXPECT_EQ(e.path, "DATA");
        EXPECT_EQ(e.segmentNumber, 3);
        EXPECT_EQ(Value(*w.composite, 2), u"Q");
    }
}

TEST(Composites, FlatReadingReportsWhatTheFlatTrieCutOff) {
    // The flat trie ends the component at "&", a separator of no level
    // being read; the text up to ":" is reported, then reading goes on.
    World w(FourTexts(), /*flat=*/true);
    w.Parse(u"A&X:B");
    EXPECT_EQ(Value(*w.composite, 0), u"A");
    EXPECT_EQ(Value(*w.composite, 1), u"B");
    EXPECT_EQ(w.Findings(), (Findings{{1009, u"Extra data found after field: &X"}}));

    // Without the flat trie only the separators of the levels being read end a component, so "&"
    // stays in the value and nothing is reported.
    World plain(FourTexts());
    plain.Parse(u"A&X:B");
    EXPECT_EQ(Value(*plain.composite, 0), u"A&X");
    EXPECT_TRUE(plain.errors.Empty());
}

TEST(Composites, KeptAsTextPacksWhatItsComponentsRead) {
    // A composite its segment keeps as text is read from its token straight
    // into the packed form: each component as its element would hold it.
    // Where that read would make an element, give a finding or leave the
    // composite null or empty, nothing is kept.
    using Component = fieldtest::PackedExpected;
    // One token with the expected outcome. A case that is not kept has no components listed,
    // because the loop stops before comparing them.
    struct Case {
        const char* name;
        std::u16string token;
        bool flat;
        bool kept;
        std::vector<Component> components;
    };
    // A component that is empty is left out of the packed form, but the later ones keep their
    // index: "X::Z" gives 0 and 2. "?:" is stored as ":". A Null first component makes the whole
    // composite Null when it stands alone, yet is kept when another component follows it.
    const std::vector<Case> cases = {
        {"two components", u"X:Y", false, true, {{0, u"X"}, {1, u"Y"}}},
        {"an empty component between", u"X::Z", false, true, {{0, u"X"}, {2, u"Z"}}},
        {"a released separator", u"A?:B:C", false, true, {{0, u"A:B"}, {1, u"C"}}},
        {"past one byte", u"\u0100:B", false, true, {{0, u"\u0100"}, {1, u"B"}}},
        {"a number awaiting normalising",
         u"A:::01.50",
         false,
         true,
         {{0, u"A"}, {3, u"01.50", false, true}}},
        {"a null first component beside another",
         u"\"\":B",
         false,
         true,
         {{0, u"", true}, {1, u"B"}}},
        {"a null composite", u"\"\"", false, false, {}},
        {"separators only", u"::", false, false, {}},
        {"text after the last component", u"A:B:C:1:E", false, false, {}},
        {"text the flat trie cut off", u"X&Y:B", true, false, {}},
        {"read flat", u"X:Y", true, true, {{0, u"X"}, {1, u"Y"}}},
    };
    // The fourth component is a number, so "01.50" at index 3 is packed as read and marked as
    // awaiting normalising. The text components carry no such mark.
    Field number = NumberField("C4", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w(CompositeOf(1, "C", {TextField("C1"), TextField("C2"), TextField("C3"), number}),
                c.flat);
        // Describes where the composite would stand: field 1 of the segment, inside the
        // v3SepField1 level. No composite element is built for it.
        const KeptFieldPlace place{nullptr,
                                   &w.warehouse->MessageSet(0).Segment(0).Field(1),
                                   w.separators.list.get(),
                                   v3SepField1,
                                   w.segment.get(),
                                   1};
        KeptFields into;
        // The depth is taken before the call so that the check afterwards also covers the refused
        // cases. A level left behind by an early return would upset whatever is read next with the
        // same list.
        const size_t levels = w.separators.list->Levels().size();
        EXPECT_EQ(CompositeImpl::KeepAsText(place, c.token, into, 2, 0), c.kept);
        EXPECT_EQ(w.separators.list->Levels().size(), levels) << "the level is left";
        // The 1 is the field's index in the segment, the same as in the place above.
        ASSERT_EQ(into.Holds(1), c.kept);
        if (!c.kept) continue;
        const bool rewrites = std::any_of(c.components.begin(), c.components.end(),
                                          [](const Component& e) { return e.normalizePending; });
        // The flag must be set exactly when some component is still awaiting normalising, since
        // writing such a component may change its text.
        EXPECT_EQ((into.CompositeChecksOf(1) & KeptFields::kComponentMayRewrite) != 0, rewrites);
        fieldtest::ExpectPacked(into, 1, c.components);
    }
}

TEST(Composites, RawBinaryLengthsComeFromAndGoToTheLengthComponent) {
    World w(LengthAndData());
    // Four bytes are two characters of two bytes each.
    w.Parse(u"4:WX");
    int32_t n = 0;
    const auto* bytes =
        static_cast<const unsigned char*>(w.composite->GetElementAt(1)->GetBinaryValue(&n));
    ASSERT_EQ(n, 4);
    // Each character gives its low byte first, so "W" becomes 'W', 0.
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + n),
              (std::vector<unsigned char>{'W', 0, 'X', 0}));
    EXPECT_TRUE(w.errors.Empty());

    const unsigned char three[] = {1, 2, 3};
    // The length component receives the number of bytes, 3, replacing the 4 read from the token.
    // An odd number is accepted here although reading works in two-byte characters.
    w.composite->GetElementAt(1)->SetBinaryValue(three, 3);
    EXPECT_EQ(Value(*w.composite, 0), u"3");
}

TEST(Composites, RawBinaryLengthsThatCannotBeReadTakeNothing) {
    // A negative, non-numeric or zero length leaves DATA absent and not merely empty. A length
    // beyond the input is cut to the two remaining characters, which are 4 bytes.
    struct Case {
        std::u16string token;
        std::u16string data; // the characters taken
    } cases[] = {
        {u"-4:WX", u""},
        {u"abc:WX", u""},
        {u"0:WX", u""},
        // Beyond the input: cut to what remains.
        {u"2000000000:WX", u"WX"},
    };
    for (const Case& c : cases) {
        // The tokens are plain ASCII, so narrowing their characters for the trace loses nothing.
        SCOPED_TRACE(std::string(c.token.begin(), c.token.end()));
        World w(LengthAndData());
        w.Parse(c.token);
        EXPECT_EQ(w.composite->HasItem(1), !c.data.empty());
        if (!c.data.empty()) {
            int32_t n = 0;
            w.composite->GetElementAt(1)->GetBinaryValue(&n);
            EXPECT_EQ(n, int32_t(c.data.size() * 2));
        }
    }
}

TEST(Composites, NullFirstComponentReadsAndWritesAsTheNullSeparator) {
    World w(FourTexts());
    // The token is just the Null separator text, so the first component is Null, and the composite
    // counts as Null through it.
    w.Parse(u"\"\"");
    EXPECT_TRUE(w.composite->IsNull());
    EXPECT_TRUE(w.composite->GetElementAt(0)->IsNull());
    EXPECT_EQ(w.Write(), u"\"\"");

    World set(FourTexts());
    // Setting Null directly has to give the same state and the same output as reading it.
    set.composite->SetNull();
    EXPECT_TRUE(set.composite->IsNull());
    EXPECT_EQ(set.Write(), u"\"\"");
}

TEST(Composites, WritesUpToTheLastNonEmptyComponent) {
    World w(FourTexts());
    w.composite->GetElementAt(0)->SetValue(u"A");
    w.composite->GetElementAt(2)->SetValue(u"C");
    // Setting components 0 and 2 does not create the one between them. Its separator is still
    // written, giving "A::C", because "C" would otherwise be read back as the second component.
    EXPECT_FALSE(w.composite->HasItem(1));
    EXPECT_EQ(w.Write(), u"A::C");

    // A required component after the last non-empty one is not written.
    testsupport::defwriter::Composite withRequired = FourTexts();
    withRequired.fields[3].required = true;
    World r(withRequired);
    r.composite->GetElementAt(0)->SetValue(u"A");
    EXPECT_EQ(r.Write(), u"A");

    // An empty optional composite writes nothing.
    World empty(FourTexts());
    EXPECT_EQ(empty.Write(), u"");
}

TEST(Composites, ReadComponentsWriteBackAsRead) {
    // Components read from the token are written back from what was read,
    // each with its own settings at its place.
    testsupport::defwriter::Composite secondRequired = FourTexts();
    // An empty required component before the last filled one writes its default, so "A::C" becomes
    // "A:D:C". When it is filled, as in "A:B", the default plays no part.
    secondRequired.fields[1].required = true;
    secondRequired.fields[1].defaultValue = u"D";
    testsupport::defwriter::Composite fixed = FourTexts();
    // With a width of 2, "A" is written as "A " using the filler. The last component loses its
    // trailing filler when it is optional and keeps it when it is required, which is the
    // difference between the two fixed-width cases.
    fixed.fixedWidth = true;
    for (Field& f : fixed.fields)
        f.maxLength = 2;
    testsupport::defwriter::Composite fixedLastRequired = fixed;
    fixedLastRequired.fields[3].required = true;
    struct Case {
        const char* what;
        testsupport::defwriter::Composite defn;
        std::u16string token;
        std::u16string written;
    } cases[] = {
        {"plain", FourTexts(), u"A:B:C:D", u"A:B:C:D"},
        {"a separator inside a component", FourTexts(), u"A?:B:C", u"A?:B:C"},
        {"trailing empty components", FourTexts(), u"A:B::", u"A:B"},
        {"an empty component between", FourTexts(), u"A::C", u"A::C"},
        {"an empty required component", secondRequired, u"A::C", u"A:D:C"},
        {"a filled required component", secondRequired, u"A:B", u"A:B"},
        {"a Null component", FourTexts(), u"A:\"\":C", u"A:\"\":C"},
        {"a Null last component", FourTexts(), u"A:\"\"", u"A:\"\""},
        {"fixed width", fixed, u"A:B:C:D", u"A :B :C :D"},
        {"fixed width, last required", fixedLastRequired, u"A:B:C:D", u"A :B :C :D "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w(c.defn);
        // Parsing comes first so that Write works on components that were read, not on ones set
        // through their elements. Trailing empty components are dropped: "A:B::" comes back as
        // "A:B".
        w.Parse(c.token);
        EXPECT_TRUE(w.errors.Empty());
        EXPECT_EQ(w.Write(), c.written);
    }
}

TEST(Composites, OneComponentCompositesActOnTheirComponent) {
    World text(CompositeOf(1, "C", {TextField("ONLY")}));
    // With one component nothing needs splitting, so the ":" is kept as part of the value instead
    // of starting a second component.
    text.composite->SetValue(u"A:B");
    EXPECT_EQ(Value(*text.composite, 0), u"A:B");
    EXPECT_EQ(text.composite->GetValue(), u"A:B");

    Field hex = NumberField("HEX", 8);
    World binary(CompositeOf(1, "C", {hex}));
    const unsigned char bytes[] = {0xAB, 0x01};
    // Bytes are passed on to the single component in the same way as text.
    binary.composite->SetBinaryValue(bytes, 2);
    int32_t n = 0;
    const auto* got =
        static_cast<const unsigned char*>(binary.composite->GetElementAt(0)->GetBinaryValue(&n));
    ASSERT_EQ(n, 2);
    EXPECT_EQ(got[0], 0xAB);

    // A larger composite parses the text and refuses bytes.
    World four(FourTexts());
    // With several components the text is parsed like a token. Bytes have no one component to go
    // to, so the binary calls throw.
    four.composite->SetValue(u"A:B");
    EXPECT_EQ(Value(*four.composite, 1), u"B");
    EXPECT_THROW(four.composite->SetBinaryValue(bytes, 2), IllegalOperation);
    EXPECT_THROW(four.composite->GetBinaryValue(&n), IllegalOperation);
}

TEST(Composites, IndexesOutsideTheComponentsAnswerTheComposite) {
    World w(FourTexts());
    // An index outside 0 to 3 answers the composite itself, neither null nor an exception. Code
    // that walks by index has to compare the result with the composite to notice a miss.
    EXPECT_EQ(w.composite->GetElementAt(-1), w.composite);
    EXPECT_EQ(w.composite->GetElementAt(4), w.composite);
    EXPECT_NE(w.composite->GetElementAt(3), w.composite);
    // Component names are matched without regard to case: "c2" finds C2.
    EXPECT_EQ(w.composite->GetElementByPath("c2"), w.composite->GetElementAt(1));
    EXPECT_EQ(w.composite->GetElementByPath("(parent)"), w.segment.get());
    EXPECT_THROW(w.composite->GetElementByPath("NOPE"), BadParameter);
    // The definition fixes the components, so adding one is refused, unlike with an array.
    EXPECT_THROW(w.composite->AppendElement(nullptr), IllegalOperation);
}

TEST(Composites, LengthsLeaveTheSeparatorsOutUnlessWrittenLengthCounts) {
    // The value is "AB:CD", 4 characters without the separator and 5 with it. A maximum of 4
    // therefore fails when the written length counts, while 4 to 4 passes when it does not. A
    // bound of 0 switches that check off.
    struct Case {
        bool countWritten;
        uint32_t minLength, maxLength;
        Findings expected;
    } cases[] = {
        {false, 0, 3, {{1008, u"Field too long: 4 > 3"}}},
        {false, 6, 0, {{1007, u"Field too short: 4 < 6"}}},
        {false, 4, 4, {}},
        {true, 0, 4, {{1008, u"Field too long: 5 > 4"}}},
        {true, 5, 5, {}},
    };
    for (const Case& c : cases) {
        Field field = CompositeField("COMP", 1);
        field.minLength = c.minLength;
        field.maxLength = c.maxLength;
        World w(FourTexts(), false, c.countWritten, field);
        w.composite->GetElementAt(0)->SetValue(u"AB");
        w.composite->GetElementAt(1)->SetValue(u"CD");
        std::list<ValidationError> errors;
        w.composite->Validate(errors);
        Findings got;
        for (const ValidationError& e : errors)
            got.emplace_back(e.errorNumber, e.text);
        EXPECT_EQ(got, c.expected) << c.countWritten << " " << c.minLength << " " << c.maxLength;
    }
}

TEST(Composites, RequiredEmptyCompositeIsMissing) {
    World w(FourTexts(), false, false, CompositeField("COMP", 1, /*required=*/true));
    std::list<ValidationError> errors;
    // No component is set, so the one finding is that the composite is missing. It is placed on
    // the composite's own path, not on a component.
    w.composite->Validate(errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().errorNumber, 1006);
    EXPECT_EQ(errors.front().path, w.composite->GetPath());
    EXPECT_EQ(errors.front().segmentNumber, 3);
}

TEST(Composites, FailingSyntaxRuleOfTheCompositeIsReported) {
    testsupport::defwriter::Composite composite = FourTexts();
    testsupport::defwriter::SyntaxRuleSetRecord rules;
    testsupport::defwriter::SyntaxRule paired;
    paired.type = 0;
    // The rule's fields are zero-based component indexes, here C1 and C2.
    paired.fields = {0, 1};
    rules.rules.push_back(paired);
    composite.rules = rules;
    World w(composite);
    // C1 without C2 breaks the rule, and the finding points at the component that is missing: its
    // path ends in "/C2".
    w.composite->GetElementAt(0)->SetValue(u"A");
    std::list<ValidationError> errors;
    w.composite->Validate(errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().errorNumber, 1024);
    EXPECT_EQ(errors.front().path, w.composite->GetPath() + "/C2");

    // Both present: the rule holds.
    w.composite->GetElementAt(1)->SetValue(u"B");
    // The list is emptied so that the last check sees just the findings of the second run.
    errors.clear();
    w.composite->Validate(errors);
    EXPECT_TRUE(errors.empty());
}

TEST(Composites, SubComponentsRoundTrip) {
    // HL7 shape: "|" between fields, "^" between components, "&" between
    // sub-components; every composite takes the kind below its container's.
    testsupport::msglib::SeparatorSetFixture hl7;
    hl7.Fixed(v3SepSegment, "\r", testsupport::msglib::kPosAfter)
        .Fixed(v3SepField1, "|")
        .Fixed(v3SepField2, "^")
        .Fixed(v3SepField3, "&");
    auto list = hl7.NewList();
    // The list stands at field level before the composite is added, just as the separator fixture
    // above does it for the other tests.
    list->PushLevel(v3SepField1, false);
    testsupport::defwriter::Composite inner =
        CompositeOf(2, "IN", {TextField("I1"), TextField("I2")});
    // Neither composite names its separator. The outer one sits at field level and gets
    // v3SepField2, "^"; the inner one sits in that and gets v3SepField3, "&".
    inner.separatorKind = v3SepAuto;
    testsupport::defwriter::Composite outer =
        CompositeOf(1, "OUT", {CompositeField("SUB", 2), TextField("O2")});
    outer.separatorKind = v3SepAuto;
    auto warehouse = testsupport::msglib::Load(
        testsupport::msglib::OneSet(
            {SegmentOf(1, "PID", {TextField("ID"), CompositeField("COMP", 1)})}, {outer, inner}),
        857);
    StandInSegment seg(warehouse->MessageSet(0).Segment(0), list.get());
    CompositeImpl& c = seg.AddComposite(1);
    EXPECT_EQ(c.ComponentSeparatorKind(), v3SepField2);
    // "|" leaves "A&B^C" to COMP, "^" splits it into "A&B" for SUB and "C" for O2, and "&" splits
    // SUB into I1 and I2. Writing has to go back through the same levels to give the same text.
    seg.ParseDelimited(u"1|A&B^C", u'|');
    EXPECT_EQ(c.GetElementByPath("SUB/I2")->GetValue(), u"B");
    EXPECT_EQ(c.GetElementByPath("O2")->GetValue(), u"C");
    EXPECT_TRUE(seg.parseErrors.Empty());
    EXPECT_EQ(seg.WriteDelimited(u'|'), u"1|A&B^C");
}

TEST(Composites, AutoComponentSeparatorFollowsTheOuterKind) {
    // The component kind is the one below the outer kind. A repeat stands at the same depth as a
    // field, so v3SepRepeat and v3SepField1 both lead to v3SepField2.
    struct Case {
        int32_t outer, component;
    } cases[] = {
        {v3SepSegment, v3SepField1},
        {v3SepRepeat, v3SepField2},
        {v3SepField1, v3SepField2},
        {v3SepField2, v3SepField3},
    };
    testsupport::defwriter::Composite composite = FourTexts();
    composite.separatorKind = v3SepAuto;
    World w(composite);
    for (const Case& c : cases) {
        // Built directly instead of through the segment, so that the outer kind can be chosen
        // freely for each case.
        CompositeImpl built(nullptr, &w.warehouse->MessageSet(0).Segment(0).Field(1),
                            w.separators.list.get(), c.outer, w.segment.get(), 1);
        EXPECT_EQ(built.ComponentSeparatorKind(), c.component) << c.outer;
    }
}

TEST(Composites, ClonesAndEmptiesKeepTheirComponentsApart) {
    World w(FourTexts());
    w.Parse(u"A:B");
    // The clone is made before the source is emptied. It still answers "B", and its component's
    // parent is the clone, so the two share no components.
    std::unique_ptr<MessageElement> clone(w.composite->Clone());
    w.composite->SetEmpty();
    EXPECT_TRUE(w.composite->IsEmpty());
    EXPECT_FALSE(w.composite->HasItem(0));
    EXPECT_EQ(clone->GetElementAt(1)->GetValue(), u"B");
    EXPECT_EQ(clone->GetElementAt(1)->GetParent(), clone.get());
}

// Composites nested `depth` deep below the segment's field 1: in composite k
// the next composite is field k % 3 (after as many text fields), and the
// innermost holds text fields T0 to T2. The item's settings for the
// innermost T1 are found by the path of those indexes, however deep; its
// siblings answer from their definitions.
TEST(Composites, PlaceSettingsReachComponentsAtAnyDepth) {
    // The path has one index more than the depth, so these depths give paths of 2 to 10 indexes.
    // For depth 4 the path is 1, 1, 2, 0, 1.
    for (int depth : {1, 4, 5, 6, 9}) {
        SCOPED_TRACE(depth);
        std::vector<testsupport::defwriter::Composite> composites;
        std::vector<int32_t> path{1};
        for (int k = 1; k <= depth; ++k) {
            std::vector<Field> fields;
            if (k < depth) {
                // Putting k % 3 text fields in front moves the nested composite to that index, so
                // the path varies from level to level and a lookup that mixed up the levels would
                // go astray.
                for (int i = 0; i < k % 3; ++i)
                    fields.push_back(TextField("P" + std::to_string(i)));
                // Refers to the composite that the next round of the loop adds, with id k + 1.
                fields.push_back(CompositeField("N", uint32_t(k + 1)));
                path.push_back(k % 3);
            } else {
                fields = {TextField("T0"), TextField("T1"), TextField("T2")};
                // The last index picks T1, the middle one of the three, which leaves a sibling on
                // either side to compare with.
                path.push_back(1);
            }
            composites.push_back(CompositeOf(uint32_t(k), "C" + std::to_string(k), fields));
        }
        auto w = testsupport::msglib::Load(
            testsupport::msglib::OneSet(
                {SegmentOf(1, "S", {TextField("ID"), CompositeField("COMP", 1)})}, composites),
            857);
        const SegmentDefn& defn = w->MessageSet(0).Segment(0);
        auto control = SegmentFieldInstancesControl::Create(defn);
        // The flags name the settings that this entry gives: the default value, required and
        // hidden. The other two texts are empty and have no flag.
        control->AddInstance(
            path, FieldOverride::kDefaultValue | FieldOverride::kRequired | FieldOverride::kHidden,
            WCharString(std::u16string_view(u"DEF")), WCharString(), CharString(), true, true);
        Separators separators;
        StandInSegment seg(defn, separators.list.get());
        // Set before the composite is added, so the settings are in place when the components are
        // made. The segment holds a plain pointer; the control is declared earlier and outlives
        // it.
        seg.overrides = control.get();
        MessageElement* element = &seg.AddComposite(1);
        // Starts at 1 because path[0] is the field's index in the segment, which AddComposite(1)
        // has already used. The remaining indexes lead down to T1.
        for (size_t k = 1; k < path.size(); ++k)
            element = element->GetElementAt(path[k]);
        auto* field = dynamic_cast<FieldImplBase*>(element);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->IsRequired());
        // Nothing was parsed or set, so the value can come only from the default given at this
        // place.
        EXPECT_EQ(field->GetValue(), u"DEF");
        EXPECT_TRUE(field->GetMetaData()->hidden);
        // T0 and T2 share their parent with T1 and differ in the last index alone, so they show
        // that the settings apply to the full path and do not spread to the whole composite.
        for (int32_t sibling : {0, 2}) {
            auto* other = dynamic_cast<FieldImplBase*>(element->GetParent()->GetElementAt(sibling));
            ASSERT_NE(other, nullptr);
            EXPECT_FALSE(other->IsRequired());
            EXPECT_FALSE(other->GetMetaData()->hidden);
        }
    }
}

} // namespace
} // namespace msglib
