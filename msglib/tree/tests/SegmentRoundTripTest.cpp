// Single segments of X12, HL7, EDIFACT and fixed-width definitions read
// from their text and written back byte for byte.
#include "SegmentTestSupport.h"

#include "msglib/fields/FullBuild.h"
#include "msglib/format/FieldText.h"
#include "msglib/text/Exceptions.h"

#include <gtest/gtest.h>

namespace msglib {
namespace {

using segtest::Value;
using segtest::World;
using testsupport::defwriter::CompositeField;
using testsupport::defwriter::CompositeOf;
using testsupport::defwriter::Field;
using testsupport::defwriter::SegmentOf;
using testsupport::defwriter::TextField;

std::vector<Field> Texts(const std::string& prefix, int n) {
    std::vector<Field> out;
    for (int i = 1; i <= n; ++i)
        out.push_back(TextField(prefix + (i < 10 ? "0" : "") + std::to_string(i)));
    return out;
}

Field Repeated(Field f, uint32_t maxRepeats) {
    f.maxRepeats = maxRepeats;
    return f;
}

testsupport::defwriter::MessageSet X12Segments() {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    set.composites.push_back(CompositeOf(1, "C023", Texts("C023", 3)));
    set.composites.push_back(CompositeOf(2, "C022", Texts("C022", 2)));
    set.segments.push_back(SegmentOf(1, "NM1", Texts("NM1", 9)));
    std::vector<Field> clm = Texts("CLM", 9);
    clm[4] = CompositeField("CLM05", 1);
    set.segments.push_back(SegmentOf(2, "CLM", clm));
    std::vector<Field> hi;
    for (int i = 1; i <= 12; ++i)
        hi.push_back(CompositeField("HI" + std::string(i < 10 ? "0" : "") + std::to_string(i), 2));
    set.segments.push_back(SegmentOf(3, "HI", hi));
    std::vector<Field> eb = Texts("EB", 5);
    eb[2] = Repeated(TextField("EB03"), 99);
    set.segments.push_back(SegmentOf(4, "EB", eb));
    return set;
}

struct RoundTrip {
    int32_t item;
    std::u16string text;
};

TEST(SegmentRoundTrip, X12SegmentsWriteBackByteForByte) {
    World w(X12Segments());
    const RoundTrip cases[] = {
        {0, u"NM1*85*2*ACME HOSPITAL*****XX*1234567890~"},
        {1, u"CLM*A37YH556*500***11:B:1*Y*A*Y*I~"},
        {2, u"HI*ABK:I10*ABF:E119*ABF:I509*ABF:Z794~"},
        {3, u"EB*1**30^1^35^AL~"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        auto s = w.Segment(c.item);
        ASSERT_TRUE(w.Parse(*s, c.text));
        EXPECT_TRUE(w.errors.Empty());
        EXPECT_EQ(w.rest, u"");
        EXPECT_EQ(s->GetEncodedValue(), c.text);
    }
}

TEST(SegmentRoundTrip, X12ElementsHoldTheirValues) {
    World w(X12Segments());
    auto nm1 = w.Segment(0);
    ASSERT_TRUE(w.Parse(*nm1, u"NM1*85*2*ACME HOSPITAL*****XX*1234567890~"));
    EXPECT_EQ(Value(*nm1, 2), u"ACME HOSPITAL");
    EXPECT_EQ(Value(*nm1, 8), u"1234567890");
    EXPECT_FALSE(nm1->HasItem(3));
    EXPECT_FALSE(nm1->HasItem(6));

    auto clm = w.Segment(1);
    ASSERT_TRUE(w.Parse(*clm, u"CLM*A37YH556*500***11:B:1*Y*A*Y*I~"));
    MessageElement* composite = clm->GetElementAt(4);
    EXPECT_EQ(Value(*composite, 0), u"11");
    EXPECT_EQ(Value(*composite, 2), u"1");

    auto eb = w.Segment(3);
    ASSERT_TRUE(w.Parse(*eb, u"EB*1**30^1^35^AL~"));
    MessageElement* repeat = eb->GetElementAt(2);
    ASSERT_EQ(repeat->GetElementCount(), 4);
    EXPECT_EQ(Value(*repeat, 0), u"30");
    EXPECT_EQ(Value(*repeat, 3), u"AL");
    EXPECT_EQ(repeat->GetNodeType(), v3Repeating);
}

testsupport::defwriter::MessageSet Hl7Segments() {
    testsupport::defwriter::MessageSet set = testsupport::msglib::Hl7Set();
    testsupport::defwriter::Composite hd = CompositeOf(3, "HD", Texts("HD", 3));
    hd.separatorKind = v3SepField3;
    set.composites.push_back(hd);
    std::vector<Field> cx = Texts("CX", 5);
    cx[3] = CompositeField("CX04", 3);
    set.composites.push_back(CompositeOf(1, "CX", cx));
    set.composites.push_back(CompositeOf(2, "XPN", Texts("XPN", 3)));
    std::vector<Field> pid = Texts("PID", 5);
    pid[2] = Repeated(CompositeField("PID03", 1), 0);
    pid[4] = CompositeField("PID05", 2);
    set.segments.push_back(SegmentOf(1, "PID", pid));
    return set;
}

TEST(SegmentRoundTrip, Hl7SegmentsWriteBackByteForByte) {
    World w(Hl7Segments());
    const std::u16string cases[] = {
        u"PID|1||12345^^^MRN^MR~67890^^^SSN^SS||DOE^JOHN^Q\r",
        u"PID|1||12345^^^MRN&1.2.3&ISO^MR||DOE\\F\\X^JOHN\r",
    };
    for (const std::u16string& text : cases) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        auto s = w.Segment();
        ASSERT_TRUE(w.Parse(*s, text));
        EXPECT_TRUE(w.errors.Empty());
        EXPECT_EQ(w.rest, u"");
        EXPECT_EQ(s->GetEncodedValue(), text);
    }
}

TEST(SegmentRoundTrip, Hl7RepeatsSubComponentsAndEscapes) {
    World w(Hl7Segments());
    auto s = w.Segment();
    ASSERT_TRUE(w.Parse(*s, u"PID|1||12345^^^MRN&1.2.3&ISO^MR~67890^^^SSN^SS||DOE\\F\\X^JOHN\r"));
    MessageElement* ids = s->GetElementAt(2);
    ASSERT_EQ(ids->GetElementCount(), 2);
    EXPECT_EQ(Value(*ids->GetElementAt(0), 0), u"12345");
    MessageElement* authority = ids->GetElementAt(0)->GetElementAt(3);
    EXPECT_EQ(Value(*authority, 0), u"MRN");
    EXPECT_EQ(Value(*authority, 1), u"1.2.3");
    EXPECT_EQ(Value(*authority, 2), u"ISO");
    EXPECT_EQ(Value(*ids->GetElementAt(1), 4), u"SS");
    // The escape stands for the field separator inside the value.
    EXPECT_EQ(Value(*s->GetElementAt(4), 0), u"DOE|X");
}

testsupport::defwriter::MessageSet EdifactSegments() {
    testsupport::defwriter::MessageSet set = testsupport::msglib::EdifactSet();
    set.composites.push_back(CompositeOf(1, "C082", Texts("C082", 3)));
    std::vector<Field> nad = Texts("NAD", 3);
    nad[1] = CompositeField("NAD02", 1);
    set.segments.push_back(SegmentOf(1, "NAD", nad));
    return set;
}

TEST(SegmentRoundTrip, EdifactSegmentsWriteBackByteForByte) {
    World w(EdifactSegments());
    struct Case {
        std::u16string text;
        std::u16string third; // NAD03 as read
    } cases[] = {
        {u"NAD+BY+5412345000013::9'", u""},
        {u"NAD+BY+5412345000013::9+ACME?+SONS?'S'", u"ACME+SONS'S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        auto s = w.Segment();
        ASSERT_TRUE(w.Parse(*s, c.text));
        EXPECT_TRUE(w.errors.Empty());
        EXPECT_EQ(w.rest, u"");
        EXPECT_EQ(Value(*s->GetElementAt(1), 0), u"5412345000013");
        EXPECT_EQ(Value(*s->GetElementAt(1), 2), u"9");
        if (!c.third.empty()) {
            EXPECT_EQ(Value(*s, 2), c.third);
        }
        EXPECT_EQ(s->GetEncodedValue(), c.text);
    }
}

TEST(SegmentRoundTrip, FixedWidthRecordsWriteBackByteForByte) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::BareSet();
    set.separators[v3SepSegment] = testsupport::msglib::Fixed("\n", testsupport::msglib::kAfter);
    set.separators[v3SepFiller] = testsupport::msglib::Fixed(" ", testsupport::msglib::kBetween);
    testsupport::defwriter::Segment rec = SegmentOf(
        1, "REC",
        {TextField("ID", false, 4), TextField("NAME", false, 10), TextField("AMT", false, 6)}, "R");
    rec.fixedWidth = true;
    set.segments.push_back(rec);
    World w(set);
    auto s = w.Segment();
    const std::u16string text = u"RA001JOHN DOE  000500\n";
    ASSERT_TRUE(w.Parse(*s, text));
    EXPECT_TRUE(w.errors.Empty());
    EXPECT_EQ(w.rest, u"");
    EXPECT_EQ(Value(*s, 0), u"A001");
    EXPECT_EQ(Value(*s, 1), u"JOHN DOE");
    EXPECT_EQ(Value(*s, 2), u"000500");
    EXPECT_EQ(s->GetEncodedValue(), text);
    // Missing fields are written as their padded empty form.
    s->GetElementAt(1)->SetValue(u"");
    EXPECT_EQ(s->GetEncodedValue(), u"RA001          000500\n");
}

// Null "", each separator released by "?"; S5 five text fields, S3 a required
// field with default "D", one of at least 4 characters and a plain one.
testsupport::defwriter::MessageSet ReleasedSet(bool trim) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::EdifactSet();
    set.separators[v3SepNull] = testsupport::msglib::Fixed("\"\"", testsupport::msglib::kBetween);
    set.separators[v3SepFiller] = testsupport::msglib::Fixed(" ", testsupport::msglib::kBetween);
    set.trimSegments = trim;
    set.segments.push_back(SegmentOf(1, "S5", Texts("F", 5), "S5"));
    Field required = TextField("R", true);
    required.defaultValue = u"D";
    Field least = TextField("L", false, 6);
    least.alignment = v3LeftMin;
    least.minLength = 4;
    set.segments.push_back(SegmentOf(2, "S3", {required, least, TextField("T")}, "S3"));
    return set;
}

// Fixed-width records: ID of 4, NAME of 10, AMT of 6 right aligned.
testsupport::defwriter::MessageSet FixedWidthSet() {
    testsupport::defwriter::MessageSet set = testsupport::msglib::BareSet();
    set.separators[v3SepSegment] = testsupport::msglib::Fixed("\n", testsupport::msglib::kAfter);
    set.separators[v3SepFiller] = testsupport::msglib::Fixed(" ", testsupport::msglib::kBetween);
    Field right = TextField("AMT", false, 6);
    right.alignment = v3RightMax;
    testsupport::defwriter::Segment rec =
        SegmentOf(1, "REC", {TextField("ID", false, 4), TextField("NAME", false, 10), right}, "R");
    rec.fixedWidth = true;
    set.segments.push_back(rec);
    return set;
}

std::u16string ReadAndWrite(testsupport::defwriter::MessageSet set, int32_t item,
                            const std::u16string& text, bool fullBuild) {
    struct FullBuildScope {
        explicit FullBuildScope(bool on) { SetFullBuildForTesting(on); }
        ~FullBuildScope() { SetFullBuildForTesting(false); }
    } scope(fullBuild);
    World w(std::move(set));
    auto s = w.Segment(item);
    EXPECT_TRUE(w.Parse(*s, text));
    EXPECT_EQ(w.rest, u"");
    return s->GetEncodedValue();
}

// Fields read are written from their read text until something asks for
// their elements; that must give what the elements write. Each text is read
// and written once that way, without touching an element, and once with
// every element made as it is read.
TEST(SegmentRoundTrip, FieldsWrittenFromTheirReadTextMatchTheirElements) {
    struct Case {
        const char* what;
        testsupport::defwriter::MessageSet set;
        int32_t item;
        std::u16string text;
        std::u16string written;
    } cases[] = {
        {"separators inside values", ReleasedSet(true), 0, u"S5+A?+B+C?'D?:E'",
         u"S5+A?+B+C?'D?:E'"},
        {"the release text alone", ReleasedSet(true), 0, u"S5+A?B'", u"S5+A?B'"},
        {"null values", ReleasedSet(true), 0, u"S5+\"\"++X+\"\"'", u"S5+\"\"++X+\"\"'"},
        {"trailing empty fields trimmed", ReleasedSet(true), 0, u"S5+A++++'", u"S5+A'"},
        {"trailing empty fields kept", ReleasedSet(false), 0, u"S5+A'", u"S5+A++++'"},
        {"a required empty field and a short one", ReleasedSet(true), 1, u"S3++ab+x'",
         u"S3+D+ab  +x'"},
        {"fixed width", FixedWidthSet(), 0, u"RA001JOHN DOE     500\n", u"RA001JOHN DOE     500\n"},
        {"fixed width with empty fields", FixedWidthSet(), 0, u"R    BOB             \n",
         u"R    BOB             \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadAndWrite(c.set, c.item, c.text, false), c.written);
        EXPECT_EQ(ReadAndWrite(c.set, c.item, c.text, true), c.written);
    }
}

// Composites a segment keeps as text, their settings given by the item:
// "SC" a text, C1 (four texts, the item requiring the second with default
// "ITEM") and a text; "SF" the fixed-width C2 (four texts of two characters,
// the item requiring the last); "SD" C3 (texts, the second required with
// default "D" by its definition, and an amount its picture "#,##0.00" reads
// and writes).
testsupport::defwriter::MessageSet KeptCompositeSet(bool trim) {
    testsupport::defwriter::MessageSet set = ReleasedSet(trim);
    set.segments.clear();
    set.composites.push_back(CompositeOf(1, "C1", Texts("K", 4)));
    testsupport::defwriter::Composite fixed = CompositeOf(2, "C2", Texts("W", 4));
    fixed.fixedWidth = true;
    for (Field& f : fixed.fields)
        f.maxLength = 2;
    set.composites.push_back(fixed);
    Field required = TextField("D2", true);
    required.defaultValue = u"D";
    Field amount = testsupport::defwriter::NumberField("D4", 3);
    amount.picture = u"@#,##0.00";
    set.composites.push_back(
        CompositeOf(3, "C3", {TextField("D1"), required, TextField("D3"), amount}));
    set.segments.push_back(
        SegmentOf(1, "SC", {TextField("T1"), CompositeField("CF", 1), TextField("T3")}, "SC"));
    set.segments.push_back(SegmentOf(2, "SF", {CompositeField("WF", 2)}, "SF"));
    set.segments.push_back(SegmentOf(3, "SD", {CompositeField("DF", 3)}, "SD"));

    // An item setting on component `component` of the segment's field 0 or 1.
    auto setting = [](uint32_t field, uint32_t component, int8_t flags, std::u16string value) {
        testsupport::defwriter::ItemOverride inner;
        inner.index = component;
        inner.flags = flags;
        inner.defaultValue = std::move(value);
        inner.required = true;
        testsupport::defwriter::ItemOverride outer;
        outer.index = field;
        outer.targetIsComposite = true;
        outer.nested = std::make_shared<testsupport::defwriter::ItemOverrideLevel>();
        outer.nested->entries = {inner};
        return outer;
    };
    testsupport::defwriter::Item sc = testsupport::defwriter::SegmentItem("SC", 1);
    sc.overrides.entries = {setting(1, 1, 0x01 | 0x08, u"ITEM")};
    testsupport::defwriter::Item sf = testsupport::defwriter::SegmentItem("SF", 2);
    sf.overrides.entries = {setting(0, 3, 0x08, u"")};
    set.messages.push_back(testsupport::defwriter::MessageOf(
        "M", {sc, sf, testsupport::defwriter::SegmentItem("SD", 3)}));
    return set;
}

// A composite its segment keeps as text is written straight from that text
// where it can be, and through its element where only the element can tell
// what to write; both must give what the element writes. Each text is read
// and written once that way and once with every element made as it is read.
TEST(SegmentRoundTrip, CompositesWrittenFromTheirReadTextMatchTheirElements) {
    struct Case {
        const char* what;
        bool trim;
        int32_t item;
        std::u16string text;
        std::u16string written;
    } cases[] = {
        {"every component", true, 0, u"SC+x+A:B:C:D+y'", u"SC+x+A:B:C:D+y'"},
        {"separators inside components", true, 0, u"SC+x+A?:B:C?+?'+y'", u"SC+x+A?:B:C?+?'+y'"},
        {"trailing empty components trimmed", true, 0, u"SC+x+A:B::+y'", u"SC+x+A:B+y'"},
        {"trailing empty components, segments not trimmed", false, 0, u"SC+x+A:B::+y'",
         u"SC+x+A:B+y'"},
        {"the last field a composite", true, 0, u"SC+x+A:B'", u"SC+x+A:B'"},
        {"a Null component", true, 0, u"SC+x+A:\"\":C+y'", u"SC+x+A:\"\":C+y'"},
        {"a Null first component", true, 0, u"SC+x+\"\":B+y'", u"SC+x+\"\":B+y'"},
        {"an empty component the item requires", true, 0, u"SC+x+A::C+y'", u"SC+x+A:ITEM:C+y'"},
        {"an empty component the definition requires", true, 2, u"SD+A::C'", u"SD+A:D:C'"},
        {"an empty component not required", true, 2, u"SD+:B'", u"SD+:B'"},
        {"an amount its picture reads", true, 2, u"SD+A:B:C:1,234.5'", u"SD+A:B:C:1,234.50'"},
        {"fixed width, the last required by the item", true, 1, u"SF+A:B:C:D'", u"SF+A :B :C :D '"},
        {"fixed width, components missing", true, 1, u"SF+A::C:D'", u"SF+A :  :C :D '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadAndWrite(KeptCompositeSet(c.trim), c.item, c.text, false), c.written);
        EXPECT_EQ(ReadAndWrite(KeptCompositeSet(c.trim), c.item, c.text, true), c.written);
    }
}

// "SN" two amounts and a composite of a text and two amounts; the item
// gives the first field and the composite's first amount the picture
// "#,##0.00", leaving the others without one. The Null value is "0": a
// Null number is written as that text, formatted for its place.
testsupport::defwriter::MessageSet PlacePictureSet() {
    testsupport::defwriter::MessageSet set = ReleasedSet(true);
    set.separators[v3SepNull] = testsupport::msglib::Fixed("0", testsupport::msglib::kBetween);
    set.segments.clear();
    auto amount = [](const std::string& name) {
        return testsupport::defwriter::NumberField(name, 3);
    };
    set.composites.push_back(CompositeOf(1, "CA", {TextField("C1"), amount("C2"), amount("C3")}));
    set.segments.push_back(
        SegmentOf(1, "SN", {amount("A1"), amount("A2"), CompositeField("CF", 1)}, "SN"));
    auto picture = [](uint32_t index) {
        testsupport::defwriter::ItemOverride o;
        o.index = index;
        o.flags = 0x02;
        o.picture = u"@#,##0.00";
        return o;
    };
    testsupport::defwriter::ItemOverride composite;
    composite.index = 2;
    composite.targetIsComposite = true;
    composite.nested = std::make_shared<testsupport::defwriter::ItemOverrideLevel>();
    composite.nested->entries = {picture(1)};
    testsupport::defwriter::Item item = testsupport::defwriter::SegmentItem("SN", 1);
    item.overrides.entries = {picture(0), composite};
    set.messages.push_back(testsupport::defwriter::MessageOf("M", {item}));
    return set;
}

// A number written from its read text takes the formatter of its place,
// whether it is a field of its segment or a component of a kept composite,
// as its element would. Values read as numbers get their elements (their
// text is normalised); Null values are written from the kept state.
TEST(SegmentRoundTrip, NumbersWrittenFromTheirReadTextTakeTheirPlacesPicture) {
    struct Case {
        const char* what;
        std::u16string text;
        std::u16string written;
    } cases[] = {
        {"the field the item sets", u"SN+0'", u"SN+0.00'"},
        {"the field the item leaves", u"SN++0'", u"SN++0'"},
        {"the component the item sets", u"SN+++A:0'", u"SN+++A:0.00'"},
        {"the component the item leaves", u"SN+++A::0'", u"SN+++A::0'"},
        {"fields and components", u"SN+0.5+0.5+A:0.5:0.5'", u"SN+0.50+0.5+A:0.50:0.5'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadAndWrite(PlacePictureSet(), 0, c.text, false), c.written);
        EXPECT_EQ(ReadAndWrite(PlacePictureSet(), 0, c.text, true), c.written);
    }
}

} // namespace
} // namespace msglib
