/*
 * Checks the directory that leads from the box names used in edits to fields and slots of the
 * claim record. The first tests hold the directory and the field catalogue against each other:
 * each row must name a real field slot, and places worked out from a field must read what the
 * catalogue reads. The lookup test then goes from a written box name to a number or field, with
 * the fallbacks and the log lines they leave. The last test covers repeating fields, where a first
 * slot stands for its family and is moved to the copy being evaluated.
 */
#include "claims/edits/ub_box_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "claims/shell/run_log.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::ShellFixture;

// Gives the expected field by its member name and slot, looked up in the same catalogue the
// directory refers to.
BoxField Box(std::string_view member, size_t slot) {
    return BoxField{FindUb92Field(member), slot};
}

TEST(UbBoxMap, EveryRowNamesARecordFieldWithinItsSlots) {
    std::set<std::string> names;
    for (const UbBoxMapRow& row : UbBoxMap()) {
        const Ub92FieldInfo* field = FindUb92Field(row.member);
        // Asserted and not just expected, since the next line reads through the pointer.
        ASSERT_NE(field, nullptr) << row.name;
        EXPECT_LT(row.slot, field->slots) << row.name;
        // stoi reads the leading digits and stops at the first other character, so "58a" must
        // carry box 58 and "1b2" box 1. A name without a leading digit would make it throw.
        EXPECT_EQ(row.box, std::stoi(std::string(row.name))) << row.name;
        names.insert(std::string(row.name));
    }
    EXPECT_EQ(UbBoxMap().size(), 305u);
    // 58a, 58b and 58c have three rows each.
    EXPECT_EQ(names.size(), 305u - 6);
}

// The record's own list of edit box names (one per slot, in slot order) must
// agree with the directory wherever both name a slot; the grids of secondary
// ids name one box per payer, which the directory puts at each payer's
// first id.
// The place of every field slot reads the same text as the catalogue, in
// each of two records holding different texts, and a slot past the field's
// slots or the null box has no place.
TEST(UbBoxMap, RecordPlacesReadWhatTheCatalogueReads) {
    // Two records are used so that a place is shown to work with whichever record it is given, and
    // not to be tied to one of them.
    auto first = std::make_unique<Ub92ClaimRecord>();
    auto second = std::make_unique<Ub92ClaimRecord>();
    size_t places = 0;
    for (const Ub92FieldInfo& field : Ub92Fields()) {
        for (size_t slot = 0; slot < field.slots; ++slot) {
            // The text differs by field and slot and is longer than the field is wide, so a place
            // with a wrong start or width would read something else.
            field.At(*first, slot)
                .Assign(std::string(field.name) + std::to_string(slot) +
                        std::string(field.width, 'X'));
            // Odd slots of the second record are left unassigned, which the IsEmpty check below
            // relies on.
            if (slot % 2 == 0) field.At(*second, slot).Assign(std::to_string(slot));
        }
    }
    // Reading starts only after every slot has been written. Checked in the same loop, a slot
    // overwritten by a later one would go unnoticed.
    for (const Ub92FieldInfo& field : Ub92Fields()) {
        for (size_t slot = 0; slot < field.slots; ++slot) {
            const RecordPlace place = RecordPlaceOf(&field, slot);
            ASSERT_TRUE(place.IsKnown()) << field.name << " " << slot;
            EXPECT_EQ(place.width, field.width);
            EXPECT_EQ(place.View(*first), field.View(*first, slot)) << field.name << " " << slot;
            EXPECT_EQ(place.View(*second), field.View(*second, slot)) << field.name << " " << slot;
            EXPECT_EQ(place.IsEmpty(*second), slot % 2 != 0);
            ++places;
        }
        // The number of slots is itself the first slot past the end.
        EXPECT_FALSE(RecordPlaceOf(&field, field.slots).IsKnown()) << field.name;
    }
    // Guards against an empty or shortened catalogue, with which the loops above would pass
    // without checking much.
    EXPECT_GT(places, 1000u);
    EXPECT_FALSE(RecordPlaceOf(BoxField{}).IsKnown());
}

TEST(UbBoxMap, AgreesWithTheCatalogueEditBoxes) {
    for (const UbBoxMapRow& row : UbBoxMap()) {
        const Ub92FieldInfo* field = FindUb92Field(row.member);
        ASSERT_NE(field, nullptr);
        // A payer takes four slots here while the catalogue lists one box per payer, so the slot
        // is divided by 4. Box 51bhu at slot 4, for example, is the first id of the second payer,
        // index 1.
        if (row.member == "provider_secondary_id") {
            EXPECT_EQ(field->EditBox(row.slot / 4), row.name);
            continue;
        }
        EXPECT_EQ(field->EditBox(row.slot), row.name) << row.member << "[" << row.slot << "]";
    }
}

TEST_F(ShellFixture, BoxLookupsByNameNumberAndFallback) {
    // Mode "w" starts the log anew, so that it holds just the lines of the lookups that follow.
    ASSERT_TRUE(TheProcessLog().Open("w"));
    // The numbers are fixed values of their own and not row positions, as they go beyond the 305
    // rows. A "box" prefix makes no difference, and the empty name has a number too.
    struct Case {
        const char* name;
        int number;
    } cases[] = {{"42", 98},   {"box42", 98}, {"58a", 303}, {"50a", 282},   {"50b", 283},
                 {"50c", 284}, {"84a", 371},  {"1b2", 2},   {"78drg", 339}, {"", 375}};
    for (const Case& c : cases)
        EXPECT_EQ(LookupUbBoxField(c.name), c.number) << c.name;
    TheProcessLog().Close();
    // Names found directly, and the empty name, leave nothing in the log.
    EXPECT_EQ(Read("corvix.out"), "");

    // By name: box 50c is payer C's name, 58a the first insured-name field.
    EXPECT_EQ(FindUbBoxField("50c", "E1"), Box("payer_name", 2));
    EXPECT_EQ(FindUbBoxField("58a", "E1"), Box("insured_last_name", 0));
    EXPECT_EQ(FindUbBoxField("box47", "E1"), Box("total_charges", 0));
    EXPECT_EQ(FindUbBoxField("51bhu", "E1"), Box("provider_secondary_id", 4));
    EXPECT_TRUE(FindUbBoxField("", "E1").IsNull());

    ASSERT_TRUE(TheProcessLog().Open("w"));
    const int before = LogCounters().hcfa;
    // A bare number that is no name itself falls back to the first row of that box with a warning,
    // here 58a.
    EXPECT_EQ(FindUbBoxField("58", "E7"), Box("insured_last_name", 0));
    // The prefix is recognised in lower case only, so BOX42 is not found and ends at the remarks
    // field, just like the unknown box 99.
    EXPECT_EQ(FindUbBoxField("BOX42", "E8"), Box("remarks", 0));
    EXPECT_EQ(FindUbBoxField("99", "E9"), Box("remarks", 0));
    // The lookup by number takes the same fallbacks: 303 is the number of 58a and 371 that of 84a.
    // It gets no edit id, so its log lines lack that part.
    EXPECT_EQ(LookupUbBoxField("58"), 303);
    EXPECT_EQ(LookupUbBoxField("BOX42"), 371);
    EXPECT_EQ(LookupUbBoxField("99"), 371);
    TheProcessLog().Close();
    EXPECT_EQ(LogCounters().hcfa, before); // none of these counts an error
    EXPECT_EQ(Read("corvix.out"),
              "WARNING: Edit Id E7: Field box number '58' not found in ub_box_map. Using first "
              "field with same box number, which is '58a'. Better to modify edit to use the real "
              "one, see box_ub.\r\n"
              "ERROR: Edit Id E8: Field 'BOX42' not found in ub_box_map.Using remarks field!\r\n"
              "ERROR: Edit Id E9: Field '99' not found in ub_box_map.Using remarks field!\r\n"
              "WARNING: Field box number '58' not found in ub_box_map. Using first field with "
              "same box number, which is '58a'. Better to modify edit to use the real one, see "
              "box_ub.\r\n"
              "ERROR: Field 'BOX42' not found in ub_box_map.Using remarks field!\r\n"
              "ERROR: Field '99' not found in ub_box_map.Using remarks field!\r\n");
}

TEST(UbBoxMap, FamiliesAndSlots) {
    const BoxField charges = Box("total_charges", 0);
    const BoxField condition = Box("condition_code", 0);
    // Only slot 0 of a field in the family is moved. A field of another family, or one already at
    // a later slot, comes back unchanged, as the next two checks show.
    EXPECT_EQ(ServiceLineSlotField(4, charges), Box("total_charges", 4));
    EXPECT_EQ(ServiceLineSlotField(4, condition), condition);
    EXPECT_EQ(ServiceLineSlotField(4, Box("total_charges", 1)), Box("total_charges", 1));
    EXPECT_EQ(ServiceLineSlotField(92, charges), charges); // past the copies
    EXPECT_EQ(RepeatSlotField(4, charges, RepeatFamily::None), charges);
    EXPECT_EQ(RepeatSlotField(39, condition, RepeatFamily::ConditionCode),
              Box("condition_code", 39));
    EXPECT_EQ(ValueCodeSlotField(1, Box("value_code", 0)), Box("value_code", 1));
    // The value code family has two copies, slots 0 and 1, so slot 2 is already past the end and
    // the field stays where it is.
    EXPECT_EQ(ValueCodeSlotField(2, Box("value_code", 0)), Box("value_code", 0));
    EXPECT_EQ(OccurrenceSlotField(3, Box("occurrence_date", 0)), Box("occurrence_date", 3));
    EXPECT_EQ(OccurrenceSpanSlotField(5, Box("occurrence_span_to", 0)),
              Box("occurrence_span_to", 5));
    EXPECT_EQ(OtherProcedureSlotField(6, Box("other_proc_date", 0)), Box("other_proc_date", 6));
    EXPECT_EQ(OtherDiagnosisSlotField(31, Box("other_diag_code", 0)), Box("other_diag_code", 31));
    EXPECT_EQ(ConditionCodeSlotField(3, Box("other_diag_code", 0)), Box("other_diag_code", 0));

    // Copies limit how far a field can be moved, while slots per page only serve to work out page
    // and line. The two are independent: value_code has 2 copies but 12 slots to a page.
    struct Family {
        const char* member;
        RepeatFamily family;
        size_t copies;
        size_t perPage;
    } families[] = {
        {"revenue_code", RepeatFamily::ServiceLine, 92, 23},
        {"modifier2", RepeatFamily::ServiceLine, 92, 23},
        {"other_proc_code", RepeatFamily::OtherProcedure, 24, 5},
        {"condition_code", RepeatFamily::ConditionCode, 40, 7},
        {"occurrence_code", RepeatFamily::Occurrence, 40, 8},
        {"occurrence_span_from", RepeatFamily::OccurrenceSpan, 24, 2},
        {"value_code", RepeatFamily::ValueCode, 2, 12},
        {"other_diag_code", RepeatFamily::OtherDiagnosis, 32, 8},
        {"value_amount", RepeatFamily::None, 1, 1},
        {"box49", RepeatFamily::None, 1, 1},
        {"principal_diag_code", RepeatFamily::None, 1, 1},
    };
    for (const Family& f : families) {
        EXPECT_EQ(FamilyOfField(Box(f.member, 0)), f.family) << f.member;
        EXPECT_EQ(RepeatCopies(f.family), f.copies) << f.member;
        EXPECT_EQ(RepeatSlotsPerPage(f.family), f.perPage) << f.member;
    }
    // A later slot has no family, which is why such a field is not moved.
    EXPECT_EQ(FamilyOfField(Box("revenue_code", 1)), RepeatFamily::None);
    EXPECT_TRUE(IsServiceLineField(Box("non_covered_charges", 0)));
    EXPECT_FALSE(IsServiceLineField(Box("box49", 0)));
    EXPECT_TRUE(IsValueCodeField(Box("value_code", 0)));
    EXPECT_FALSE(IsValueCodeField(Box("value_amount", 0)));

    EXPECT_EQ(RepeatPage(22, RepeatFamily::ServiceLine), 1);
    EXPECT_EQ(RepeatPage(23, RepeatFamily::ServiceLine), 2);
    EXPECT_EQ(RepeatLine(23, RepeatFamily::ServiceLine), 1);
    EXPECT_EQ(RepeatLine(91, RepeatFamily::ServiceLine), 23);
    EXPECT_EQ(RepeatPage(91, RepeatFamily::ServiceLine), 4);
    EXPECT_EQ(RepeatPage(7, RepeatFamily::ConditionCode), 2);
    // Without a family the page is 1 whatever the slot. Dividing by its one slot per page would
    // give 31.
    EXPECT_EQ(RepeatPage(30, RepeatFamily::None), 1);
}

} // namespace
} // namespace corvix
