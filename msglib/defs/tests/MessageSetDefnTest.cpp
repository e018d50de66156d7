/*
 * Exercises the loading of a parser control file into a MessageWarehouseDefn and the lookups on
 * the result. Most tests build a Definition in memory, have it written at a chosen format version
 * and read back, then inspect the message set; loading one Definition at neighbouring versions
 * shows where a field begins to be read or a default takes over. Refusals are checked by the error
 * text. SegmentTagMap is also filled by hand, and the warehouse tests feed raw bytes, truncated
 * bytes and a real file, and load twice into one object to see what survives.
 */
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentGroupDefn.h"

#include "testsupport/msglib/DefnTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace msglib;
using namespace testsupport::defwriter;
using testsupport::msglib::FieldEquation;
using testsupport::msglib::Load;
using testsupport::msglib::LoadBytes;
using testsupport::msglib::LoadError;
using testsupport::msglib::OneSet;

namespace {

// Expected for structural faults such as a wrong separator count, a dangling id or a composite
// cycle. LoadError gives an empty string when the load succeeds, so comparing with this text also
// proves that the load failed.
const char* kGeneric = "Unexpected error occurred while loading parser control file";

TEST(MessageSetDefnLoad, FillerAndOldSeparatorFlags) {
    Definition d = OneSet({});
    d.sets[0].separators[0].positionCode = 1; // between elements
    d.sets[0].separators[5].positionCode = 3;
    auto w = Load(d, 857);
    // Entry 4 of the separator table is the filler. As OneSet leaves it, the filler reads as a
    // space; the underscore put there further down replaces it.
    EXPECT_EQ(w->MessageSet(0).Separator(v3SepFiller).Value().ToWString(), u" ");
    int32_t segFlags = w->MessageSet(0).Separator(v3SepSegment).Flags();

    auto old = Load(d, 783);
    // Up to 783, bits 0x70 come out as 0x40 for the segment separator and 0x10 for the first field
    // separator, while the low four bits match those of a current file. From 784 the whole flag
    // value agrees with version 857.
    EXPECT_EQ(old->MessageSet(0).Separator(v3SepSegment).Flags() & 0x70, 0x40);
    EXPECT_EQ(old->MessageSet(0).Separator(v3SepField1).Flags() & 0x70, 0x10);
    EXPECT_EQ(old->MessageSet(0).Separator(v3SepSegment).Flags() & 0x0F, segFlags & 0x0F);
    auto v784 = Load(d, 784);
    EXPECT_EQ(v784->MessageSet(0).Separator(v3SepSegment).Flags(), segFlags);

    d.sets[0].separators[4] = Separator{0, "_", "", "", 0, 1};
    EXPECT_EQ(Load(d, 857)->MessageSet(0).Separator(v3SepFiller).Value().ToWString(), u"_");

    // The separator table has a fixed size: 23 entries are refused, not padded or cut.
    d.sets[0].separators.resize(23);
    EXPECT_EQ(LoadError(d, 857), kGeneric);
}

TEST(MessageSetDefnLoad, HeadFieldsByVersion) {
    Definition d = OneSet({});
    MessageSet& s = d.sets[0];
    s.initializeSeparatorsFromParent = s.separatorOption = s.flag6 = s.trimSegments = true;
    s.headerItemCount = 3;
    // Both values use key index 0. The first one read wins, so the lookup below gives "v" and
    // "second" is dropped.
    s.userData = {{0, u"v"}, {0, u"second"}};
    d.userDataKeys = {u"k"};
    auto w = Load(d, 857);
    const MessageSetDefn& set = w->MessageSet(0);
    EXPECT_TRUE(set.InitializeSeparatorsFromParent() && set.SeparatorOption() && set.Flag6());
    EXPECT_EQ(set.HeaderItemCount(), 3);
    EXPECT_EQ(set.UserData().at(0).ToWString(), u"v");

    // At 512 neither value set above comes through: the header item count falls back to 1, not 0,
    // and the parent flag to false.
    auto v512 = Load(d, 512);
    EXPECT_EQ(v512->MessageSet(0).HeaderItemCount(), 1);
    EXPECT_FALSE(v512->MessageSet(0).InitializeSeparatorsFromParent());
    // The head fields arrived in stages. At 803 the parent flag is read but the separator option
    // and flag6 still default to false; by 817 flag6 is read too.
    auto v803 = Load(d, 803);
    EXPECT_TRUE(v803->MessageSet(0).InitializeSeparatorsFromParent());
    EXPECT_FALSE(v803->MessageSet(0).SeparatorOption());
    EXPECT_FALSE(v803->MessageSet(0).Flag6());
    EXPECT_TRUE(Load(d, 817)->MessageSet(0).Flag6());
}

TEST(MessageSetDefnLoad, MessageTypeFieldsMarkFieldsRequired) {
    Composite comp = CompositeOf(5, "C", {TextField("x"), TextField("y")});
    Segment seg = SegmentOf(1, "Seg", {TextField("A"), CompositeField("C1", 5), TextField("B")});
    Segment other = SegmentOf(2, "Two", {CompositeField("C1", 5), TextField("Z")});
    Definition d = OneSet({seg, other}, {comp});
    // Paths accept dots or slashes and ignore case, so "SEG.c1.x" reaches segment "Seg", field
    // "C1", component "x". A trailing slash is harmless. "SEG" names no field and "nosuch/A"
    // matches no segment; both mark nothing, yet stay in the list and do not fail the load.
    d.sets[0].messageTypeFields = {"SEG.c1.x", "two/c1/", "SEG", "nosuch/A", "SEG/b"};
    auto w = Load(d, 857);
    const MessageSetDefn& set = w->MessageSet(0);
    ASSERT_EQ(set.MessageTypeFields().size(), 5u);
    EXPECT_EQ(set.MessageTypeFields()[0].View(), "SEG/c1/x");
    const SegmentDefn& s = set.Segment(0);
    EXPECT_FALSE(s.Field(0).IsRequired());
    // Required is set on the steps along a path, not just the last: "SEG.c1.x" marks C1 as well as
    // x. "two/c1/" stops at the composite field, so it adds no mark inside the composite.
    EXPECT_TRUE(s.Field(1).IsRequired());
    EXPECT_EQ(s.Field(1).MinRepeats(), 0); // the repeats stay as read
    EXPECT_TRUE(s.Field(2).IsRequired());
    // The composite is shared: 'x' marked through the first path only.
    EXPECT_TRUE(set.Composite(0).Field(0).IsRequired());
    EXPECT_FALSE(set.Composite(0).Field(1).IsRequired());
    EXPECT_TRUE(set.Segment(1).Field(0).IsRequired());
    EXPECT_FALSE(set.Segment(1).Field(1).IsRequired());
}

TEST(MessageSetDefnLoad, CompositeLookupsAndLinks) {
    Definition d = OneSet({SegmentOf(1, "S", {CompositeField("F", 8)})},
                          {CompositeOf(8, "Comp", {TextField("A")}), CompositeOf(8, "Dup", {})});
    auto w = Load(d, 857);
    const MessageSetDefn& set = w->MessageSet(0);
    // Two composites share id 8; the first in the table keeps it.
    EXPECT_EQ(set.FindCompositeById(8), &set.Composite(0));
    EXPECT_EQ(set.FindCompositeByName(u"Comp"), &set.Composite(0));
    // Name lookup is case-sensitive, unlike the message type paths.
    EXPECT_EQ(set.FindCompositeByName(u"comp"), nullptr);
    EXPECT_EQ(set.Segment(0).Field(0).Composite(), &set.Composite(0));
    // The count of 1 is the single field of "Comp"; a link to the empty "Dup" would give 0.
    EXPECT_EQ(set.Segment(0).Field(0).GetMetaData().childCount, 1);

    // A composite id that names nothing is refused.
    Definition bad =
        OneSet({SegmentOf(1, "S", {CompositeField("F", 9)})}, {CompositeOf(8, "C", {})});
    EXPECT_EQ(LoadError(bad, 857), kGeneric);
}

TEST(MessageSetDefnLoad, CompositeCyclesAreRefused) {
    Definition self = OneSet({}, {CompositeOf(1, "A", {CompositeField("a", 1)})});
    EXPECT_EQ(LoadError(self, 857), kGeneric);
    // A three-step loop, 1 to 2 to 3 and back to 1. The link in B sits behind a plain field, so
    // the check has to look past the first field.
    Definition loop = OneSet({}, {CompositeOf(1, "A", {CompositeField("b", 2)}),
                                  CompositeOf(2, "B", {TextField("t"), CompositeField("c", 3)}),
                                  CompositeOf(3, "C", {CompositeField("a", 1)})});
    EXPECT_EQ(LoadError(loop, 857), kGeneric);
    // Shared, not cyclic: loads.
    Definition shared =
        OneSet({}, {CompositeOf(1, "A", {CompositeField("b", 2), CompositeField("c", 2)}),
                    CompositeOf(2, "B", {TextField("t")})});
    // Composite 2 is reached twice from A. A check that refused any composite seen before, instead
    // of only those on the current path, would wrongly reject this.
    EXPECT_EQ(LoadError(shared, 857), "");
}

TEST(MessageSetDefnLoad, SegmentRecordsByVersion) {
    Segment s = SegmentOf(4, "NAM", {TextField("A"), TextField("B")}, "");
    // Assigned directly, so the tag is empty whatever SegmentOf makes of its argument.
    s.tag = "";
    s.userData = {{1, u"first"}, {1, u"second"}};
    s.equations.push_back(FieldEquation(1, "A"));
    s.rules = SyntaxRuleSetRecord{};
    Definition d = OneSet({s});
    d.userDataKeys = {u"a", u"b"};

    // Up to 516 an empty tag is replaced by the segment name; from 517 it stays empty, which makes
    // the segment untagged.
    auto v516 = Load(d, 516);
    EXPECT_EQ(v516->MessageSet(0).Segment(0).Tag().ToWString(), u"NAM");
    auto v517 = Load(d, 517);
    EXPECT_EQ(v517->MessageSet(0).Segment(0).Tag().ToWString(), u"");

    auto w = Load(d, 857);
    const SegmentDefn& seg = w->MessageSet(0).Segment(0);
    EXPECT_EQ(seg.SyntaxRules(), nullptr); // an empty rule set is not kept
    // The only equation was written for field index 1, so index 0 has none.
    EXPECT_EQ(seg.GetFieldEquation(0), nullptr);
    ASSERT_NE(seg.GetFieldEquation(1), nullptr);
    EXPECT_EQ(seg.UserData().at(1).ToWString(), u"first");
    EXPECT_EQ(w->MessageSet(0).FindSegmentById(4), &seg);

    // Equations are not taken from a file of version 851, though the same definition yields them
    // at 857.
    auto v851 = Load(d, 851);
    EXPECT_FALSE(v851->MessageSet(0).Segment(0).HasEquations());

    // A rule naming a field the segment does not have is refused.
    d.sets[0].segments[0].rules = SyntaxRuleSetRecord{{SyntaxRule{0, 0, 0, {0, 2}}}, {}, {}};
    EXPECT_EQ(LoadError(d, 857), kGeneric);
    // Field indexes in a rule start at zero. With two fields, 0 and 1 are valid, while the 2 used
    // above is one past the end.
    d.sets[0].segments[0].rules = SyntaxRuleSetRecord{{SyntaxRule{0, 0, 0, {0, 1}}}, {}, {}};
    EXPECT_NE(Load(d, 857)->MessageSet(0).Segment(0).SyntaxRules(), nullptr);
}

TEST(SegmentTagMap, LongestTagWinsAndCandidatesKeepTableOrder) {
    Definition d = OneSet({SegmentOf(1, "AB1", {}, "AB"), SegmentOf(2, "ABC", {}, "ABC"),
                           SegmentOf(3, "X", {}, "X"), SegmentOf(4, "AB2", {}, "AB"),
                           SegmentOf(5, "LOW", {}, "ab"), SegmentOf(6, "FREE", {}, ""),
                           SegmentOf(7, "FREE2", {}, "")});
    d.sets[0].segments[5].tag = "";
    d.sets[0].segments[6].tag = "";
    auto w = Load(d, 857);
    const MessageSetDefn& set = w->MessageSet(0);
    const SegmentTagMap& map = set.TagMap();
    // Joins the candidates' names in iteration order, so the comparisons check order as well as
    // membership. "null" keeps a missing set apart from an empty one.
    auto names = [](const SegmentTagMap::CandidateSet* c) {
        std::string out;
        if (!c) return std::string("null");
        for (const SegmentDefn* s : *c)
            out += std::string(s->Name().View()) + " ";
        return out;
    };
    // "ABCD" starts with both "AB" and "ABC", and only the longer tag's segments are returned.
    // "ABX" has no three-character match and falls back to "AB", which two segments share.
    EXPECT_EQ(names(map.FindCandidates(u"ABCD")), "ABC ");
    EXPECT_EQ(names(map.FindCandidates(u"ABX")), "AB1 AB2 ");
    EXPECT_EQ(names(map.FindCandidates(u"AB")), "AB1 AB2 ");
    EXPECT_EQ(names(map.FindCandidates(u"abc")), "LOW ");
    // A text shorter than the tags it begins finds nothing, and empty text does not return the
    // untagged segments; those come only from FindUntagged.
    EXPECT_EQ(names(map.FindCandidates(u"A")), "null");
    EXPECT_EQ(names(map.FindCandidates(u"")), "null");
    EXPECT_EQ(names(map.FindUntagged()), "FREE FREE2 ");
    // Untagged segments add no length 0 to the set.
    EXPECT_EQ(map.TagLengths(), (std::set<int32_t>{1, 2, 3}));

    // Tags that begin with a character above the narrow range.
    SegmentTagMap wide;
    // The names expected below are those of the borrowed segments, not the tags: segments 0 and 3
    // print as AB1 and AB2, segment 1 as ABC, segment 2 as X.
    wide.Add(u"\u0100A", &set.Segment(0));
    wide.Add(u"\u0100AB", &set.Segment(1));
    wide.Add(u"\u0101", &set.Segment(2));
    wide.Add(u"\u0100A", &set.Segment(3));
    EXPECT_EQ(names(wide.FindCandidates(u"\u0100ABC")), "ABC ");
    EXPECT_EQ(names(wide.FindCandidates(u"\u0100AX")), "AB1 AB2 ");
    EXPECT_EQ(names(wide.FindCandidates(u"\u0101")), "X ");
    EXPECT_EQ(names(wide.FindCandidates(u"\u0100")), "null");
    EXPECT_EQ(names(wide.FindCandidates(u"\u0102A")), "null");
    // Matching is anchored at the start, so a tag found later in the text does not count.
    EXPECT_EQ(names(wide.FindCandidates(u"A\u0100A")), "null");

    SegmentTagMap empty;
    empty.Add(u"", &set.Segment(5));
    // Adding the same segment again leaves one entry.
    empty.Add(u"", &set.Segment(5));
    EXPECT_TRUE(empty.TagLengths().empty());
    EXPECT_EQ(empty.FindCandidates(u"ANY"), nullptr);
    EXPECT_EQ(empty.FindUntagged()->size(), 1u);
}

// ---- the warehouse -----------------------------------------------------------------------------

TEST(MessageWarehouseLoad, SmallestFilesAndVersionLimit) {
    // Hand-written: version 852 and no message set.
    std::vector<uint8_t> v852 = {0, 0, 3, 0x54, 0, 0, 0, 0};
    // The first four bytes are the version, high byte first: 3 * 256 + 0x54 = 852. A file without
    // message sets is read without error but does not count as loaded.
    auto w = LoadBytes(v852);
    EXPECT_FALSE(w->IsLoaded());
    // Version 857: empty type tables, flag, no keys, no values, no set.
    std::vector<uint8_t> v857 = {0, 0, 3, 0x59, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(LoadBytes(v857)->IsLoaded());

    MessageWarehouseDefn warehouse;
    warehouse.LoadFrom(*std::make_unique<MemoryInputStream>(v852.data(), v852.size()));
    std::vector<uint8_t> v858 = {0, 0, 3, 0x5A};
    MemoryInputStream in(v858.data(), v858.size());
    try {
        // The stream holds nothing beyond the version, 3 * 256 + 0x5A = 858. Getting the version
        // message rather than the general one shows that the limit is checked before further
        // reading.
        warehouse.LoadFrom(in);
        FAIL();
    } catch (const InvalidFile& e) {
        EXPECT_EQ(e.Text(), "The PCF is newer than this version of Velmira");
    }
    EXPECT_FALSE(warehouse.IsLoaded());
}

TEST(MessageWarehouseLoad, TypesAndUserData) {
    Definition d = OneSet({});
    d.customTypes = {CustomType{"Zip", 3, 4, false, {true, false, true}, 1, u"[0-9]{5}"},
                     CustomType{"Plain", 1, 0, true, {}, 0, u""},
                     CustomType{"Again", 3, 0, true, {}, 0, u""}};
    d.arrayTypes = {ArrayType{"Zips", 2, 9, 3, -1, ";"}, ArrayType{"Ints", 5, 1, 0, 6, ""}};
    d.hasVariableFields = true;
    d.userDataKeys = {u"Owner", u"Empty"};
    d.userData = {{0, u"me"}, {0, u"not me"}};
    auto w = Load(d, 857);
    // Three records were written, but "Again" repeats id 3 and is dropped.
    ASSERT_EQ(w->CustomTypes().size(), 2u);
    const CustomDefn* zip = w->FindCustomType(3);
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->Name().View(), "Zip"); // the first of an id keeps it
    EXPECT_EQ(zip->SeparatorFlags()[2], 1);
    // Only three flags were given; the entries after them read as 0.
    EXPECT_EQ(zip->SeparatorFlags()[3], 0);
    EXPECT_EQ(zip->RegularExpression().ToWString(), u"[0-9]{5}");
    EXPECT_EQ(w->FindCustomTypeByName(u"Zip"), zip);
    EXPECT_EQ(w->FindCustomTypeByName(u"zip"), nullptr);
    const ArrayDefn* zips = w->FindArrayType(2);
    ASSERT_NE(zips, nullptr);
    // The array type's custom type id 3 is resolved to the loaded object itself.
    EXPECT_EQ(zips->CustomType(), zip);
    EXPECT_EQ(zips->SeparatorText().ToWString(), u";");
    EXPECT_TRUE(zips->HasSeparator());
    EXPECT_EQ(w->FindArrayTypeByName(u"Ints")->SeparatorKind(), 6);
    EXPECT_TRUE(w->HasVariableFields());
    std::u16string value;
    EXPECT_TRUE(w->GetUserData(u"Owner", value));
    EXPECT_EQ(value, u"me");
    // A key without a value is still found by name, at index 1, but asking for its value reports
    // false.
    EXPECT_FALSE(w->GetUserData(u"Empty", value));
    EXPECT_FALSE(w->GetUserData(u"owner", value));
    EXPECT_EQ(w->FindUserDataKey(u"Empty"), 1);

    // At 854 the variable-field flag is read but user data keys are not; at 852 custom types and
    // the flag are missing as well.
    auto v854 = Load(d, 854);
    EXPECT_TRUE(v854->HasVariableFields());
    EXPECT_TRUE(v854->UserDataKeys().empty());
    auto v852 = Load(d, 852);
    EXPECT_TRUE(v852->CustomTypes().empty());
    EXPECT_FALSE(v852->HasVariableFields());

    // Loading a second file with fewer keys leaves nothing of the first.
    MessageWarehouseDefn warehouse;
    auto first = WriteDefinition(d, 857);
    MemoryInputStream in1(first.data(), first.size());
    warehouse.LoadFrom(in1);
    Definition smaller = OneSet({});
    smaller.userDataKeys = {u"Other"};
    auto second = WriteDefinition(smaller, 857);
    MemoryInputStream in2(second.data(), second.size());
    // Set between the two loads: the caching choice belongs to the warehouse, not to the file, so
    // a new load must not reset it.
    warehouse.SetValidationCaching(true);
    warehouse.LoadFrom(in2);
    EXPECT_FALSE(warehouse.GetUserData(u"Owner", value));
    EXPECT_EQ(warehouse.FindCustomType(3), nullptr);
    EXPECT_TRUE(warehouse.GetValidationCaching());
}

TEST(MessageWarehouseLoad, DamagedFilesAreInvalidAndLeaveTheWarehouseEmpty) {
    Definition d = OneSet({SegmentOf(1, "S", {TextField("A")})});
    d.sets[0].messages.push_back(MessageOf("M", {SegmentItem("S", 1, true)}));
    auto bytes = WriteDefinition(d, 857);
    // Every truncation is InvalidFile, never anything else.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // A fresh warehouse for each prefix, from zero bytes to one short of the full file, so no
        // result depends on an earlier cut. The cut is printed when an expectation fails.
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        MessageWarehouseDefn w;
        MemoryInputStream in(part.data(), part.size());
        EXPECT_THROW(w.LoadFrom(in), InvalidFile) << cut;
        EXPECT_FALSE(w.IsLoaded());
    }
    // An item naming a segment id that does not exist.
    d.sets[0].messages[0].items[0].segmentId = 9;
    EXPECT_EQ(LoadError(d, 857), kGeneric);
}

TEST(MessageWarehouseLoad, LoadsFromAFileFoundIgnoringCase) {
    Definition d = OneSet({SegmentOf(1, "S", {})});
    d.sets[0].messages.push_back(MessageOf("M", {SegmentItem("S", 1)}));
    auto bytes = WriteDefinition(d, 857);
    std::string dir = ::testing::TempDir() + "whload";
    std::string cmd;
    std::filesystem::create_directories(dir);
    {
        // The inner block closes the stream, so the bytes are flushed before Load opens the file.
        // Binary mode keeps newline translation from altering them.
        std::ofstream out(dir + "/def.pcf", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    MessageWarehouseDefn w;
    // The file was written as "def.pcf"; the differing case must still find it where file names
    // are case-sensitive.
    w.Load(dir + "/DEF.PCF");
    EXPECT_TRUE(w.IsLoaded());
    // A file that does not open is reported before anything is read; the
    // definition loaded before stays.
    EXPECT_THROW(w.Load(dir + "/missing.pcf"), InvalidFile);
    EXPECT_TRUE(w.IsLoaded());
}

} // namespace
