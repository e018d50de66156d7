// The claim record as a value: field widths as the stored layouts give them,
// assignments that never pass a field's end, copies that share nothing, the
// field catalogue that other code is driven from, the claim list's wide batch
// starts, and the claim as edit messages name it.
#include "claims/record/ub92_claim_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "claims/record/ub92_field_catalogue.h"
#include "claims/shell/brief_error_file.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_messages.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

TEST(FixedText, AssignmentKeepsTheWidthAndClearsTheRest) {
    FixedText<5> field;
    // Five characters plus the terminator, with no length stored beside them; the size checks on
    // the record's members below rest on this.
    EXPECT_EQ(sizeof field, 6u);
    field.Assign("ABCDEFGH");
    EXPECT_EQ(field.View(), "ABCDE");
    EXPECT_EQ(field.text[5], '\0');
    // A short text after a long one: the old C, D and E must be zeroed too, so the loop looks at
    // indexes 2 to 5, the terminator's place included.
    field.Assign("XY");
    EXPECT_EQ(field.View(), "XY");
    for (size_t i = 2; i <= 5; ++i)
        EXPECT_EQ(field.text[i], '\0') << i;
    // Blanks count as blank although the field is not empty; Clear then leaves a view of length 0.
    field.Assign("  ");
    EXPECT_TRUE(field.IsBlank());
    field.Clear();
    EXPECT_EQ(field.View(), "");
}

// Widths and slot counts as the record layout states them, typed here by
// hand, against both the record's members and the catalogue.
TEST(Ub92FieldCatalogue, WidthsAndSlotsFollowTheRecordLayout) {
    // The bytes column is the size of the whole member, all dimensions included, so it ties the
    // typed width and slot count to the real storage as well as to the catalogue.
    struct Expected {
        const char* name;
        size_t width;
        size_t slots;
        size_t bytes;
    };
    Ub92ClaimRecord r;
    const Expected cases[] = {
        {"condition_code", 5, 40, sizeof r.condition_code},
        {"box31_upper", 6, 4, sizeof r.box31_upper},
        {"occurrence_date", 10, 40, sizeof r.occurrence_date},
        {"occurrence_span_from", 14, 24, sizeof r.occurrence_span_from},
        {"value_amount", 17, 48, sizeof r.value_amount},
        {"revenue_code", 15, 92, sizeof r.revenue_code},
        {"rev_description", 30, 92, sizeof r.rev_description},
        {"modifier2", 2, 92, sizeof r.modifier2},
        {"box49", 6, 92, sizeof r.box49},
        {"other_diag_code", 14, 32, sizeof r.other_diag_code},
        {"other_proc_date", 14, 24, sizeof r.other_proc_date},
        {"practice_name", 35, 1, sizeof r.practice_name},
        {"practice_zip", 12, 1, sizeof r.practice_zip},
        {"wcsss", 37, 2, sizeof r.wcsss},
        {"patient_name", 52, 1, sizeof r.patient_name},
        {"medical_record_no", 22, 1, sizeof r.medical_record_no},
        {"provider_secondary_id", 20, 12, sizeof r.provider_secondary_id},
        {"other_phys_secondary_id_qualifier", 4, 8, sizeof r.other_phys_secondary_id_qualifier},
        {"insured_sex", 1, 3, sizeof r.insured_sex},
        {"employer_zip", 12, 6, sizeof r.employer_zip},
        {"attending_hn_id", 112, 1, sizeof r.attending_hn_id},
        {"other_phys_hn_id", 112, 1, sizeof r.other_phys_hn_id},
        {"payer_responsibility", 80, 3, sizeof r.payer_responsibility},
        {"nsf_remarks_1", 111, 1, sizeof r.nsf_remarks_1},
        {"note_lines", 150, 92, sizeof r.note_lines},
        {"carrier_name", 49, 1, sizeof r.carrier_name},
        {"submitter_id", 21, 1, sizeof r.submitter_id},
        {"drg_code", 3, 1, sizeof r.drg_code},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.name);
        const Ub92FieldInfo* field = FindUb92Field(c.name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->width, c.width);
        EXPECT_EQ(field->slots, c.slots);
        // Each slot takes its width plus a terminator: condition_code is 40 slots of 5 + 1, 240
        // bytes. A member resized without its expected row fails here.
        EXPECT_EQ(c.bytes, c.slots * (c.width + 1));
    }
    // A member of the record, but a list of strings and not a fixed text field, so the catalogue
    // has no entry for it.
    EXPECT_EQ(FindUb92Field("unknown_records"), nullptr);
    EXPECT_EQ(FindUb92Field("no_such_field"), nullptr);
}

// Every slot of every field filled to its width and beyond: each reads back
// its own text, so no field overlaps another or runs past its end.
TEST(Ub92FieldCatalogue, EverySlotHoldsItsOwnTextAtFullWidth) {
    auto record = std::make_unique<Ub92ClaimRecord>();
    std::set<std::string_view> names;
    // The text starts with the field index and slot and runs at least 5 characters past the width,
    // so Assign has to cut it. Field 2, slot 1, width 10 gives "2.1.EFGHIJKLMNO", of which
    // "2.1.EFGHIJ" must remain.
    auto textOf = [](size_t field, size_t slot, size_t width) {
        std::string text = std::to_string(field) + "." + std::to_string(slot) + ".";
        while (text.size() < width + 5)
            text += static_cast<char>('A' + text.size() % 26);
        return text;
    };
    const auto fields = Ub92Fields();
    // All slots are written before any is read back. Checking each one straight after its own
    // write would miss a later write that spills into it.
    for (size_t f = 0; f < fields.size(); ++f) {
        EXPECT_TRUE(names.insert(fields[f].name).second) << fields[f].name;
        for (size_t s = 0; s < fields[f].slots; ++s)
            fields[f].At(*record, s).Assign(textOf(f, s, fields[f].width));
    }
    for (size_t f = 0; f < fields.size(); ++f)
        for (size_t s = 0; s < fields[f].slots; ++s) {
            const std::string want = textOf(f, s, fields[f].width).substr(0, fields[f].width);
            ASSERT_EQ(fields[f].View(*record, s), want) << fields[f].name << " slot " << s;
        }
    // Slots count through the last dimension first: with four ids in a row, [1][2] is 1 * 4 + 2 =
    // slot 6. The pointer difference turns the entry into its catalogue index, which works because
    // FindUb92Field points into the same array that Ub92Fields spans.
    EXPECT_EQ(record->provider_secondary_id[1][2].View(),
              fields[FindUb92Field("provider_secondary_id") - fields.data()].View(*record, 6));
}

TEST(Ub92FieldCatalogue, FormFieldsEditBoxesAndLabels) {
    struct FormCase {
        const char* formField;
        const char* member;
        size_t slot;
    };
    // Form names count from 1 and slots from 0, so CONDITION_CODE_7 is slot 6. A final digit is
    // not always a slot number: OTHER_PHYS_ID_1 and OTHER_PHYS_ID_2 fill two different members,
    // each at slot 0.
    const FormCase forms[] = {
        {"CONDITION_CODE_7", "condition_code", 6},
        {"REVENUE_CODE_1", "revenue_code", 0},
        {"REVENUE_CODE_23", "revenue_code", 22},
        {"VALUE_AMT_12", "value_amount", 11},
        {"OTHER_PRO_DATE_5", "other_proc_date", 4},
        {"OTHER_PHYS_ID_1", "operating_id", 0},
        {"OTHER_PHYS_ID_2", "other_phys_id", 0},
        {"PATIENT_MS", "patient_marital_status", 0},
        {"RESP_PARTY_ADDRES2", "resp_party_address2", 0},
        {"ESC_3", "employment_status", 2},
        {"COVERED_DAYS", "covered_days", 0},
    };
    for (const FormCase& c : forms) {
        // Starts at a value no case expects, so a lookup that finds the field but forgets to set
        // the slot fails.
        size_t slot = 99;
        const Ub92FieldInfo* field = FindUb92FormField(c.formField, slot);
        ASSERT_NE(field, nullptr) << c.formField;
        EXPECT_EQ(field->name, c.member) << c.formField;
        EXPECT_EQ(slot, c.slot) << c.formField;
    }
    size_t slot = 0;
    // The form holds fewer repetitions than the record: 23 of the 92 revenue codes and 7 of the 40
    // condition codes have a form name, and the next number finds nothing.
    EXPECT_EQ(FindUb92FormField("REVENUE_CODE_24", slot), nullptr);
    EXPECT_EQ(FindUb92FormField("CONDITION_CODE_8", slot), nullptr);

    // Every form name, and names close to them, find what looking for the
    // first field and slot whose written name is the same finds.
    const auto firstWritten = [](std::string_view name, size_t& at) -> const Ub92FieldInfo* {
        // The plain reference search: it writes out each form name and compares whole strings, in
        // catalogue order, so the first match wins. The lower bound of 1 gives an entry with a
        // form count of 0 one try at slot 0.
        for (const Ub92FieldInfo& field : Ub92Fields())
            for (size_t i = 0; i < std::max<size_t>(field.formCount, 1); ++i)
                if (!field.formName.empty() && field.FormFieldName(i) == name) {
                    at = i;
                    return &field;
                }
        return nullptr;
    };
    // Near misses that a lenient number parser would accept: no digits, zero, a leading zero, a
    // plus sign, a trailing blank and a number too large for 64 bits. The real names are written
    // without any of these.
    std::vector<std::string> names = {"",
                                      "1",
                                      "REVENUE_CODE_",
                                      "REVENUE_CODE_0",
                                      "REVENUE_CODE_01",
                                      "REVENUE_CODE_+1",
                                      "REVENUE_CODE_1 ",
                                      "REVENUE_CODE_99999999999999999999",
                                      "ESC_0"};
    for (const Ub92FieldInfo& field : Ub92Fields()) {
        if (field.formName.empty()) continue;
        // Runs from the bare name (i = 0) to one number past the last. The added zero can form
        // another real name, as REVENUE_CODE_2 becomes REVENUE_CODE_20, or overshoot, as 3 becomes
        // 30; the reference search decides which.
        for (size_t i = 0; i <= field.formCount + 1; ++i) {
            const std::string written =
                std::string(field.formName) + (i == 0 ? "" : std::to_string(i));
            names.insert(names.end(), {written, written + "0", "0" + written});
        }
    }
    for (const std::string& name : names) {
        // Both slots start at 77 and the reference leaves its own alone on a miss, so the
        // catalogue lookup must also leave the caller's slot unchanged when it returns null.
        size_t expectedSlot = 77, foundSlot = 77;
        const Ub92FieldInfo* expected = firstWritten(name, expectedSlot);
        EXPECT_EQ(FindUb92FormField(name, foundSlot), expected) << name;
        EXPECT_EQ(foundSlot, expectedSlot) << name;
    }
    EXPECT_EQ(FindUb92Field("covered_days")->FormFieldName(1), "");

    // One box name serves all 92 revenue lines, so the last slot still gives 42. The value codes
    // have a name per slot, and these run out after slot 11.
    EXPECT_EQ(FindUb92Field("revenue_code")->EditBox(91), "42");
    EXPECT_EQ(FindUb92Field("value_code")->EditBox(11), "41d1");
    EXPECT_EQ(FindUb92Field("value_code")->EditBox(12), "");
    EXPECT_EQ(FindUb92Field("occurrence_date")->EditBox(3), "33b2");
    EXPECT_EQ(FindUb92Field("patient_first_name")->EditBox(0), "12a");
    EXPECT_EQ(FindUb92Field("drg_code")->EditBox(0), "78drg");
    EXPECT_EQ(FindUb92Field("box49")->EditBox(0), "");

    // wcsss has a different label for each slot, while slot 2 of box31_lower gets one without an
    // index. A label need not resemble the member's name, as patient_status shows.
    EXPECT_EQ(FindUb92Field("wcsss")->Label(0), "Wcsss[0]");
    EXPECT_EQ(FindUb92Field("wcsss")->Label(1), "Wcsss[1]");
    EXPECT_EQ(FindUb92Field("box31_lower")->Label(2), "Box31 Lower");
    EXPECT_EQ(FindUb92Field("patient_status")->Label(0), "Discharge Status");
    EXPECT_EQ(FindUb92Field("source_of_payment")->Label(0), "srcpc");
}

TEST(Ub92ClaimRecord, CopiesOwnTheirListOfUnknownRecords) {
    auto record = std::make_unique<Ub92ClaimRecord>();
    record->unknown_records = {"77 first", "99 second"};
    record->patient_name.Assign("DOE JANE");
    auto copy = std::make_unique<Ub92ClaimRecord>(*record);
    // Both ways of changing the original, emptying and refilling its list and overwriting a text,
    // come after the copy, so shared storage would show up in the copy.
    record->unknown_records.clear();
    record->unknown_records.push_back("other");
    record->patient_name.Assign("ROE");
    EXPECT_EQ(copy->unknown_records, (std::vector<std::string>{"77 first", "99 second"}));
    EXPECT_EQ(copy->patient_name.View(), "DOE JANE");
}

TEST(Ub92ClaimList, BatchStartsAndPositionsPastSixteenAndThirtyTwoBits) {
    Ub92ClaimList list;
    // StartBatch notes the number of claims added so far, so it has to come before the first Add
    // of its batch: 0 here, 70000 at the second call.
    list.StartBatch();
    // 5 * 2^32 does not fit in 32 bits, and its low 32 bits are all zero, so a narrowed position
    // would lose the whole offset. Likewise a batch start of 70000 kept in 16 bits would become
    // 4464.
    const int64_t big = int64_t{5} << 32;
    for (int32_t i = 0; i < 70000; ++i)
        list.Add(big + i * 320, nullptr);
    list.StartBatch();
    list.Add(big + 70000 * 320, nullptr);
    ASSERT_EQ(list.batchStarts, (std::vector<int32_t>{0, 70000}));
    EXPECT_EQ(list.Count(), 70001u);
    // Claims added with a null entry count like any other, and the entries stay in step with the
    // file positions.
    EXPECT_EQ(list.entries.size(), 70001u);
    EXPECT_EQ(list.filePositions.back(), big + 70000 * 320);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_TRUE(list.batchStarts.empty());
}

// The claim as an edit message names it, written through the shell's edit
// message writer; the expected .gce entry and brief line are typed out.
using EditClaimFieldsTest = testsupport::claims::ShellFixture;

TEST_F(EditClaimFieldsTest, FilledFromRecordNameTheClaim) {
    // Must come before the message is reported: the .GCE and .BRF files read below take their base
    // name from the current input file.
    SetCurrentInputFile("pages", ".txt");
    auto record = std::make_unique<Ub92ClaimRecord>();
    record->patient_control_no.Assign("PCN-77");
    record->patient_last_name.Assign("SMITH");
    record->patient_first_name.Assign("JOHN");
    record->patient_middle_name.Assign("Q");
    record->patient_name.Assign("SMITH JOHN Q");
    // Dates are held as month, day, year. The output shows the from date without its year and the
    // to date with it: 010501 and 013101 become 01/05-01/31/01.
    record->statement_from.Assign("010501");
    record->statement_to.Assign("013101");
    record->claim_number = 12;
    // A filled field that is not among those naming a claim; its text must not turn up in either
    // expected output.
    record->practice_name.Assign("NOT NAMED");

    const EditClaimFields fields = MakeEditClaimFields(*record);
    EXPECT_EQ(fields.patientAccount, "PCN-77");
    EXPECT_EQ(fields.patientWholeName, "SMITH JOHN Q");
    EXPECT_EQ(fields.claimNumber, 12u);

    KeptBriefErrorFile brief;
    ReportEditMessage(brief, 9001, 1, "Data changed", "1 (Practice Name)", fields,
                      "Data on earlier page [A], data on later page [B]");
    // The name line is put together from the last, first and middle names, hence the comma that
    // the whole name lacks. The entry ends with an empty line, and lines end in CR LF.
    EXPECT_EQ(Read("PAGES.GCE"),
              "ERROR:U9001 Acct:PCN-77          Name:SMITH, JOHN Q     Date Svc:01/05-01/31/01\r\n"
              "      Data changed\r\n"
              "      Data in error:Data on earlier page [A], data on later page [B]\r\n"
              "\r\n");
    // The brief line cuts the box text to "1 (P" and carries the claim number 12, which the .GCE
    // entry does not show; the patient's name and the data in error are left out.
    EXPECT_EQ(Read("claims/cvx/PAGES.BRF"),
              " 9001 1 (P       Data changed                       PCN-77             "
              "01/05-01/31/01    12\r\n");
}

} // namespace
} // namespace corvix
