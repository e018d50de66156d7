// Repeated fields inside real segments: occurrences read and written with
// the repeat separator and, without one, as consecutive occurrences (an
// unlimited repeat reads every occurrence up to the enclosing separator),
// null and empty repeats, removal, paths, defaults, validation findings and
// repeated variable fields whose selector repeats too.
#include "SegmentTestSupport.h"

#include "msglib/fields/CompositeImpl.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/RepeatFieldImpl.h"
#include "msglib/text/Exceptions.h"

#include <gtest/gtest.h>

namespace msglib {
namespace {

using segtest::Numbers;
using segtest::Value;
using segtest::World;
using testsupport::defwriter::Field;
using testsupport::defwriter::NumberField;
using testsupport::defwriter::SegmentOf;
using testsupport::defwriter::TextField;

// A maxRepeats of 0 means no limit, which the unlimited tests below rely on. The helper takes
// maxLength before required, while TextField takes them the other way round, so arguments must not
// be copied across unchanged.
Field Repeated(const std::string& name, uint32_t maxRepeats, uint32_t maxLength = 0,
               bool required = false) {
    Field f = TextField(name, required, maxLength);
    f.maxRepeats = maxRepeats;
    return f;
}

// The cast to a reference throws std::bad_cast when field i is not a repeat, so a wrong index ends
// the test at once. GetElementAt builds a missing field, so calling this on a fresh segment also
// creates the repeat.
RepeatFieldImpl& RepeatAt(SegmentImpl& s, int32_t i) {
    return dynamic_cast<RepeatFieldImpl&>(*s.GetElementAt(i));
}

// A fixed-width record without field or repeat separators.
testsupport::defwriter::MessageSet FixedRecord(uint32_t maxRepeats) {
    // With no field or repeat separator defined, width is the one thing that tells occurrences
    // apart: R has a length of 2, so each pair of characters is one occurrence.
    testsupport::defwriter::MessageSet set = testsupport::msglib::BareSet();
    set.separators[v3SepSegment] = testsupport::msglib::Fixed("~", testsupport::msglib::kAfter);
    set.separators[v3SepFiller] = testsupport::msglib::Fixed(" ", testsupport::msglib::kBetween);
    testsupport::defwriter::Segment rec = SegmentOf(1, "FR", {Repeated("R", maxRepeats, 2)});
    rec.fixedWidth = true;
    set.segments.push_back(rec);
    return set;
}

TEST(RepeatFields, WithoutARepeatSeparatorMissingOccurrencesArePadded) {
    World w(FixedRecord(4));
    auto s = w.Segment();
    RepeatFieldImpl& r = RepeatAt(*s, 0);
    r.AppendElement(nullptr)->SetValue(u"AB");
    r.AppendElement(nullptr)->SetValue(u"CD");
    // Two of the four occurrences are set, so the other two are written as two filler spaces each:
    // "AB", "CD", four spaces, then the terminator.
    EXPECT_EQ(s->GetEncodedValue(), u"FRABCD    ~");
    // Reading stops at the limit.
    auto back = w.Segment();
    // Eight characters at width 2 fill exactly the four allowed occurrences, so the last one,
    // index 3, is "GH" and the terminator comes next.
    ASSERT_TRUE(w.Parse(*back, u"FRABCDEFGH~"));
    EXPECT_EQ(RepeatAt(*back, 0).GetElementCount(), 4);
    EXPECT_EQ(Value(RepeatAt(*back, 0), 3), u"GH");
}

TEST(RepeatFields, AnUnlimitedRepeatWithoutSeparatorReadsAndWritesEveryOccurrence) {
    World w(FixedRecord(0));
    auto s = w.Segment();
    const std::u16string text = u"FRABCDEFGHIJ~";
    // Ten characters at width 2 give five occurrences, indexes 0 to 4. No count ends the loop
    // here, so the terminator has to.
    ASSERT_TRUE(w.Parse(*s, text));
    RepeatFieldImpl& r = RepeatAt(*s, 0);
    ASSERT_EQ(r.GetElementCount(), 5);
    EXPECT_EQ(Value(r, 0), u"AB");
    EXPECT_EQ(Value(r, 4), u"IJ");
    // The read stopped at the segment terminator, which the segment took.
    EXPECT_EQ(w.rest, u"");
    EXPECT_TRUE(w.errors.Empty());
    // Without an upper limit there is no number of occurrences to pad up to, so the text comes
    // back with no filler.
    EXPECT_EQ(s->GetEncodedValue(), text);
    // Nothing present reads nothing.
    auto none = w.Segment();
    ASSERT_TRUE(w.Parse(*none, u"FR~"));
    EXPECT_FALSE(none->HasItem(0));
}

TEST(RepeatFields, AnUnlimitedRepeatStopsAtTheEnclosingSeparator) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::BareSet();
    set.separators[v3SepSegment] = testsupport::msglib::Fixed("~", testsupport::msglib::kAfter);
    // R has no maximum length here and the set has no repeat separator, so nothing inside "ABCD"
    // can split it and it stays one occurrence.
    set.separators[v3SepField1] = testsupport::msglib::Fixed("*", testsupport::msglib::kBefore);
    set.segments.push_back(SegmentOf(1, "UR", {Repeated("R", 0), TextField("AFTER")}));
    World w(set);
    auto s = w.Segment();
    // In a delimited segment the occurrence runs up to the field separator.
    ASSERT_TRUE(w.Parse(*s, u"UR*ABCD*Z~"));
    EXPECT_EQ(RepeatAt(*s, 0).GetElementCount(), 1);
    EXPECT_EQ(Value(RepeatAt(*s, 0), 0), u"ABCD");
    EXPECT_EQ(Value(*s, 1), u"Z");
    EXPECT_EQ(s->GetEncodedValue(), u"UR*ABCD*Z~");
    // The repeat reports that its occurrences cannot be told apart.
    std::list<ValidationError> errors;
    // The finding is raised although the text held a single occurrence and was written back
    // unchanged.
    s->Validate(errors);
    EXPECT_EQ(Numbers(errors), (std::vector<int32_t>{1020}));
}

TEST(RepeatFields, AnUnlimitedRepeatReadingNothingEndsAtOnce) {
    World w(FixedRecord(0));
    auto s = w.Segment();
    RepeatFieldImpl& r = RepeatAt(*s, 0);
    // The repeat is parsed directly here, not through its segment, so the test has to reset the
    // separator list and push the field level itself before the call.
    w.list->Reset(false, true);
    w.list->PushLevel(v3SepField1, true);
    // A read that takes nothing ends the loop.
    const std::u16string text = u"";
    StringParserStream in(text);
    ParseErrorMap errors;
    // The call reports success although it read nothing. An unlimited repeat has no count to stop
    // it, so a loop that went on after an empty read would never finish.
    EXPECT_TRUE(r.ParseFrom(&in, &errors));
    EXPECT_EQ(r.GetElementCount(), 0);
}

// Builds a segment with the repeat at index 1 between two plain fields, so both its start and its
// end meet a field separator. The flag makes R required and gives it the default "DEF" in one
// step.
testsupport::defwriter::MessageSet X12Repeats(bool requiredWithDefault = false) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    Field r = Repeated("R", 9, 0, requiredWithDefault);
    if (requiredWithDefault) r.defaultValue = u"DEF";
    set.segments.push_back(SegmentOf(1, "SR", {TextField("F1"), r, TextField("F3")}));
    return set;
}

TEST(RepeatFields, ATrailingRepeatSeparatorIsConsumedAndEndsTheRepeat) {
    World w(X12Repeats());
    auto s = w.Segment();
    // The second "^" stands directly before "*". It is taken as part of the repeat but opens no
    // third occurrence, so the count is 2 and "D" still lands in F3.
    ASSERT_TRUE(w.Parse(*s, u"SR*A*B^C^*D~"));
    RepeatFieldImpl& r = RepeatAt(*s, 1);
    ASSERT_EQ(r.GetElementCount(), 2);
    EXPECT_EQ(Value(r, 0), u"B");
    EXPECT_EQ(Value(r, 1), u"C");
    EXPECT_EQ(Value(*s, 2), u"D");
    EXPECT_TRUE(w.errors.Empty());
}

TEST(RepeatFields, InputAtTheEnclosingSeparatorGivesOneEmptyOccurrence) {
    World w(X12Repeats());
    auto s = w.Segment();
    RepeatFieldImpl& r = RepeatAt(*s, 1);
    w.list->Reset(false, true);
    w.list->PushLevel(v3SepField1, false);
    const std::u16string text = u"*D~";
    StringParserStream in(text);
    ParseErrorMap errors;
    ASSERT_TRUE(r.ParseFrom(&in, &errors));
    EXPECT_EQ(r.GetElementCount(), 1);
    EXPECT_TRUE(r.IsEmpty());
    // The repeat leaves the "*" in the stream: the enclosing separator belongs to whoever called
    // it, and taking it here would shift the fields that follow.
    EXPECT_EQ(in.ReadRest(), u"*D~");
    // In a segment the empty repeat is dropped.
    auto parsed = w.Segment();
    ASSERT_TRUE(w.Parse(*parsed, u"SR*A**D~"));
    EXPECT_FALSE(parsed->HasItem(1));
}

TEST(RepeatFields, NullRemovalAndPaths) {
    World w(X12Repeats());
    auto s = w.Segment();
    RepeatFieldImpl& r = RepeatAt(*s, 1);
    // Null needs an occurrence to carry it, so an empty repeat ends up with a count of 1 and not
    // 0.
    r.SetNull();
    EXPECT_EQ(r.GetElementCount(), 1);
    EXPECT_TRUE(r.IsNull());

    // The text is split at the repeat separator and replaces what was there: the null occurrence
    // is gone and the count is 3, not 4.
    r.SetValue(u"X^Y^Z");
    ASSERT_EQ(r.GetElementCount(), 3);
    // The pointer is kept to show that removal moves the later occurrences down without rebuilding
    // them: "Y" goes from index 1 to 0 and remains the same object.
    MessageElement* y = r.GetElementAt(1);
    r.RemoveElementAt(0);
    ASSERT_EQ(r.GetElementCount(), 2);
    EXPECT_EQ(r.GetElementAt(0), y);
    EXPECT_EQ(r.GetElementAt(0)->GetElementIndex(), 0);
    EXPECT_EQ(r.GetElementAt(1)->GetElementIndex(), 1);
    EXPECT_EQ(Value(r, 1), u"Z");
    EXPECT_THROW(r.RemoveElementAt(2), BadParameter);

    // An index must be a number inside a full pair of brackets, so a letter and a missing opening
    // bracket are both refused. Empty brackets are accepted and give the first occurrence, which
    // is y after the removal.
    EXPECT_THROW(r.GetElementByPath("[a]"), BadParameter);
    EXPECT_THROW(r.GetElementByPath("1]"), BadParameter);
    EXPECT_EQ(r.GetElementByPath("[]"), y);
    // "(parent)" climbs from the repeat to the segment, and the rest of a longer path is then
    // looked up from there.
    EXPECT_EQ(r.GetElementByPath("(parent)"), s.get());
    EXPECT_EQ(r.GetElementByPath("(parent)/F1"), s->GetElementAt(0));
    EXPECT_EQ(r.GetElementCollection("[*]").GetElementCount(), 2);
    EXPECT_EQ(r.GetPath(), "SR/R");
    EXPECT_EQ(r.GetElementAt(1)->GetPath(), "SR/R[1]");
    EXPECT_EQ(r.GetEncodedValue(), u"Y^Z");
    // F1 was built by the path lookup but has no value, so it leaves just its separator. The empty
    // F3 at the end is dropped together with its separator.
    EXPECT_EQ(s->GetEncodedValue(), u"SR**Y^Z~");

    r.SetEmpty();
    EXPECT_EQ(r.GetElementCount(), 0);
    // Unlike a segment, which builds a missing field when asked, a repeat does not create an
    // occurrence for an index it does not hold.
    EXPECT_THROW(r.GetElementAt(0), BadParameter);
    EXPECT_THROW(r.CountByPath("", 1), IllegalOperation);
}

TEST(RepeatFields, AnEmptyRequiredRepeatWritesItsDefaultWithoutRepeatSeparators) {
    World w(X12Repeats(true));
    auto s = w.Segment();
    s->GetElementAt(0)->SetValue(u"A");
    // R is never touched before writing, yet "DEF" appears once in its place, because the default
    // stands for the whole field and is not repeated. The empty F3 after it is left out.
    EXPECT_EQ(s->GetEncodedValue(), u"SR*A*DEF~");
    RepeatFieldImpl& r = RepeatAt(*s, 1);
    EXPECT_EQ(r.GetEncodedValue(), u"DEF");
}

TEST(RepeatFields, RepeatCountsAreCheckedAgainstTheLimits) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    Field r = Repeated("R", 2);
    // With both limits at 2, exactly two occurrences pass, so one occurrence gives 1018 and three
    // give 1019.
    r.minRepeats = 2;
    set.segments.push_back(SegmentOf(1, "SR", {r}));
    World w(set);
    // The second argument is the segment number, which comes back below as the number in the
    // finding.
    auto s = w.Segment(0, 9);
    RepeatFieldImpl& repeat = RepeatAt(*s, 0);
    repeat.AppendElement(nullptr)->SetValue(u"A");
    std::list<ValidationError> errors;
    s->Validate(errors);
    ASSERT_EQ(Numbers(errors), (std::vector<int32_t>{1018}));
    EXPECT_EQ(errors.front().text, u"Not enough repeats: 1 < 2");
    EXPECT_EQ(errors.front().path, "SR/R");
    // The numerical path counts fields from 1, so the repeat at element index 0 is reported as
    // "1".
    EXPECT_EQ(errors.front().numericalPath, "1");
    EXPECT_EQ(errors.front().segmentNumber, 9);

    // Appending past the limit is not refused. The third occurrence is taken and the limit is
    // judged when the segment is validated.
    repeat.AppendElement(nullptr)->SetValue(u"B");
    repeat.AppendElement(nullptr)->SetValue(u"C");
    errors.clear();
    s->Validate(errors);
    ASSERT_EQ(Numbers(errors), (std::vector<int32_t>{1019}));
    EXPECT_EQ(errors.front().text, u"Too many repeats: 3 > 2");
}

TEST(RepeatFields, RepeatedCompositesReadTheirOccurrences) {
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    set.composites.push_back(
        testsupport::defwriter::CompositeOf(1, "C", {TextField("C1"), TextField("C2")}));
    Field c = testsupport::defwriter::CompositeField("RC", 1);
    c.maxRepeats = 0;
    set.segments.push_back(SegmentOf(1, "SC", {c, TextField("F2")}));
    World w(set);
    auto s = w.Segment();
    const std::u16string text = u"SC*A:B^C:D^E*F~";
    // The text splits first at "^" into "A:B", "C:D" and "E", then each part at ":". The last
    // occurrence has one component and is written back without a trailing component separator.
    ASSERT_TRUE(w.Parse(*s, text));
    RepeatFieldImpl& r = RepeatAt(*s, 0);
    ASSERT_EQ(r.GetElementCount(), 3);
    EXPECT_NE(dynamic_cast<CompositeImpl*>(r.GetElementAt(1)), nullptr);
    EXPECT_EQ(Value(*r.GetElementAt(1), 1), u"D");
    EXPECT_EQ(s->GetEncodedValue(), text);
}

TEST(RepeatFields, ClonesAreDeep) {
    World w(X12Repeats());
    auto s = w.Segment();
    ASSERT_TRUE(w.Parse(*s, u"SR*A*B^C~"));
    std::unique_ptr<MessageElement> copy(s->Clone());
    MessageElement* r = copy->GetElementAt(1);
    ASSERT_EQ(r->GetElementCount(), 2);
    // The change is made in the copy and the original is read afterwards. The parent check shows
    // that copied occurrences point to the copied repeat, not to the one they were cloned from.
    r->GetElementAt(0)->SetValue(u"Z");
    EXPECT_EQ(Value(RepeatAt(*s, 1), 0), u"B");
    EXPECT_EQ(r->GetElementAt(0)->GetParent(), r);
}

TEST(RepeatFields, RepeatedVariableFieldsFollowTheirRepeatedSelector) {
    testsupport::defwriter::Definition d;
    d.hasVariableFields = true;
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    set.composites.push_back(
        testsupport::defwriter::CompositeOf(5, "PAIR", {TextField("P1"), TextField("P2")}));
    Field selector = Repeated("SEL", 9);
    Field variable = NumberField("V", 11);
    variable.maxRepeats = 9;
    // The selector is given as a field index, here SEL at 0. Occurrences pair up by position: "N"
    // at index 0 makes "12" a plain field, and "C" at index 1 makes "X:Y" the composite with id 5.
    variable.variable.selectorField = 0;
    variable.variable.basicTypes = {{u"N", 1}};
    variable.variable.namedTypes = {{u"C", 5}};
    set.segments.push_back(SegmentOf(1, "SV", {selector, variable}));
    World w(set, d);
    auto s = w.Segment();
    const std::u16string text = u"SV*N^C*12^X:Y~";
    ASSERT_TRUE(w.Parse(*s, text));
    RepeatFieldImpl& v = RepeatAt(*s, 1);
    ASSERT_EQ(v.GetElementCount(), 2);
    EXPECT_NE(dynamic_cast<FieldImpl*>(v.GetElementAt(0)), nullptr);
    EXPECT_NE(dynamic_cast<CompositeImpl*>(v.GetElementAt(1)), nullptr);
    EXPECT_EQ(Value(*v.GetElementAt(1), 1), u"Y");
    EXPECT_EQ(s->GetEncodedValue(), text);

    // Changing one selector occurrence rebuilds that occurrence only.
    MessageElement* first = v.GetElementAt(0);
    // Occurrence 1 goes from "C" to "N", so its composite becomes a plain field, while the
    // unchanged pointer proves that occurrence 0 was left alone.
    RepeatAt(*s, 0).GetElementAt(1)->SetValue(u"N");
    EXPECT_EQ(v.GetElementAt(0), first);
    EXPECT_NE(dynamic_cast<FieldImpl*>(v.GetElementAt(1)), nullptr);
}

TEST(RepeatFields, RepeatsThatSelectEachOthersTypesAreBuiltOnce) {
    testsupport::defwriter::Definition d;
    d.hasVariableFields = true;
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    Field a = NumberField("A", 11);
    a.maxRepeats = 3;
    // A takes its type from B at index 1 and B takes its type from A at index 0. If building one
    // always built the other first, the two would call each other without end.
    a.variable.selectorField = 1;
    a.variable.basicTypes = {{u"N", 1}};
    // B is copied once A is complete, so it shares the repeat limit and the type table. Just its
    // name and its selector index differ.
    Field b = a;
    b.name = "B";
    b.variable.selectorField = 0;
    set.segments.push_back(SegmentOf(1, "SX", {a, b}));
    World w(set, d);
    auto s = w.Segment();
    const std::u16string text = u"SX*1^2*N^N~";
    ASSERT_TRUE(w.Parse(*s, text));
    EXPECT_EQ(RepeatAt(*s, 0).GetElementCount(), 2);
    EXPECT_EQ(RepeatAt(*s, 1).GetElementCount(), 2);
    EXPECT_EQ(s->GetEncodedValue(), text);
    // Setting an occurrence that selects the other field's type rebuilds
    // the other occurrence once.
    RepeatAt(*s, 1).GetElementAt(0)->SetValue(u"7");
    // "7" is not in the type table, so the first occurrence of A falls back to text. Both values
    // must survive the rebuild it causes.
    EXPECT_EQ(Value(RepeatAt(*s, 1), 0), u"7");
    EXPECT_EQ(Value(RepeatAt(*s, 0), 0), u"1");
    auto fresh = w.Segment();
    // Asking a fresh segment for these fields builds two empty repeats, and the mutual selection
    // adds no occurrence to either.
    EXPECT_EQ(fresh->GetElementAt(0)->GetElementCount(), 0);
    EXPECT_EQ(fresh->GetElementAt(1)->GetElementCount(), 0);
}

} // namespace
} // namespace msglib
