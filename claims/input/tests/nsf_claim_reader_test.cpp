// The NSF reader over records written by hand in this file: recognising a
// file, the fields of each record type with their edge cases, the claim
// list's batches and its report, and the submitter record.
#include "claims/input/nsf_claim_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "claims/input/ub92_input_reader.h"
#include "claims/record/ub92_claim_reset.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/textfile.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using Fields = std::vector<std::pair<size_t, std::string>>;

// One record of 192 characters: type and sequence at 1-4, each field at its
// position (from 1), a line feed after it.
std::string Rec(const std::string& typeAndSequence, const Fields& fields = {}) {
    // The record starts as 192 blanks, so a position no field covers reads as blank. With the line
    // feed it takes 193 bytes, which is where the file offsets in the tests below come from: the
    // second record starts at 193, the third at 386.
    std::string r(192, ' ');
    r.replace(0, typeAndSequence.size(), typeAndSequence);
    // Position 47 becomes index 46. Fields are written in the order given, so a later one wins
    // where two overlap. A text running past position 192 would lengthen the record and move every
    // offset after it.
    for (const auto& [position, text] : fields)
        r.replace(position - 1, text.size(), text);
    return r + "\n";
}

// A report as written in text mode.
std::string Crlf(const std::string& text) {
    // The text must come with bare line feeds; one that already had CR LF would end up with two
    // carriage returns.
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string Header(const std::string& version = "049") {
    // The version at 190-192 decides the layout of the later records. With "049" most dates have
    // six digits, with "050" they have eight, and the fields behind them move.
    return Rec("01", {{47, "SUBMITTER 42"}, {190, version}});
}
std::string Batch(const std::string& taxId = "850123456 ") {
    // The tax id field is ten characters wide, positions 8 to 17, and the next field starts at 18,
    // so a nine-digit id is passed with a blank at its end. The five provider ids have different
    // texts so that a test can tell which one was chosen.
    return Rec("10", {{8, taxId},
                      {18, "FT01"},
                      {22, "MCARE-PIN"},
                      {35, "MCAID-PIN"},
                      {48, "CHAMP-PIN"},
                      {61, "BLUE-PIN"},
                      {74, "OTHER-PIN"},
                      {87, "5055550100"},
                      {97, "GENERAL HOSPITAL"},
                      {122, "100 MAIN ST"},
                      {147, "ALBUQUERQUE"},
                      {161, "NM"},
                      {163, "87101"}});
}
std::string Patient(const std::string& account = "ACCT1") {
    // City, state, zip and the two dates stand where the older layout has them, so this record
    // belongs under a header of version "049". The hyphen in the zip is there on purpose: the
    // reader is expected to give 87501.
    return Rec("20", {{5, account},
                      {25, "DOE"},
                      {45, "JANE"},
                      {54, "Q"},
                      {55, "F"},
                      {56, "19600101"},
                      {67, "12 ELM ST"},
                      {103, "SANTA FE"},
                      {118, "NM"},
                      {120, "87-501"},
                      {137, "060104"},
                      {143, "060304"}});
}
std::string Payer(const std::string& source = "C", const std::string& provider = "") {
    // An empty provider writes nothing at 160, which leaves the field blank, so that the id has to
    // come from the batch header.
    return Rec("3001", {{25, source},
                        {26, "00401"},
                        {35, "123456789A"},
                        {56, "MEDICARE"},
                        {111, "DOE"},
                        {131, "JANE"},
                        {160, provider}});
}
std::string Codes(const std::string& bill = "131") {
    return Rec("4001", {{25, bill}});
}
std::string Trailer(const std::string& flag = "0") {
    // The flag at 42 tells whether a 91 record follows: "1" lets the claim go on to it, "0" ends
    // the claim here.
    return Rec("9001", {{42, flag}, {83, "REMARK ONE"}});
}

class NsfReaderTest : public testsupport::claims::ShellFixture {
protected:
    // Writes the file, reads its submitter record and the claim that starts
    // at the given record (counted from 0).
    std::unique_ptr<Ub92ClaimRecord> ReadClaimOf(const std::vector<std::string>& records,
                                                 size_t first = 1, bool is837 = false) {
        std::string bytes;
        int64_t offset = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            // By default the claim starts at record 1, the batch header, so its values reach the
            // claim in the same read. With a 193-byte header that is offset 193. An index past the
            // last record would leave the offset at 0.
            if (i == first) offset = static_cast<int64_t>(bytes.size());
            bytes += records[i];
        }
        Put("claims.nsf", bytes);
        platform::fs::TextFile file;
        EXPECT_TRUE(file.Open(Path("claims.nsf"), "r"));
        auto record = std::make_unique<Ub92ClaimRecord>();
        // The reset has to come before the submitter record is read. The seek below skips the
        // header, so its version reaches ReadNsfClaim through this record, and a later reset could
        // wipe it.
        ResetUb92ClaimRecord(*record, -1, true);
        // It starts as true so that the check for false shows that the reader really set it.
        bool wrapped = true;
        ReadNsfSubmitterRecord(file, *record, &wrapped);
        EXPECT_FALSE(wrapped);
        file.Seek(offset, SEEK_SET);
        NsfReadContext context;
        context.is837 = is837;
        // This value shows up in a claim that gives no coding method of its own, as the case on
        // whole names checks.
        context.defaultCodingMethod = "9";
        ReadNsfClaim(*record, file, context, false);
        return record;
    }
};

TEST(NsfFieldTest, DatesAndAmountsAreMadeFromTheTrimmedText) {
    struct Case {
        const char* text;
        unsigned flags;
        const char* made;
    };
    // Amounts take their last two digits as cents, padded with zeros: "5" gives 0.05, "12345"
    // gives 123.45, and blank gives 0.00. A date is turned from year first to month first only
    // when exactly eight characters remain after trimming; seven or nine characters, or the year
    // 1899, stay as they are. With both flags the date rule wins, so "123" is not made into 1.23.
    const Case cases[] = {
        {"   ", kNsfTrim | kNsfAmount, "0.00"},
        {" 5 ", kNsfAmount, "0.05"},
        {"42", kNsfAmount, "0.42"},
        {"  12345", kNsfAmount, "123.45"},
        {"100", kNsfTrim | kNsfAmount, "1.00"},
        {"  ", kNsfTrim, ""},
        {" A B ", kNsfTrim, "A B"},
        {" A ", kNsfAsIs, " A "},
        {"20040601", kNsfDate, "06012004"},
        {" 19991231 ", kNsfDate, "12311999"},
        {"18991231", kNsfDate, "18991231"},
        {"2004060", kNsfDate, "2004060"},
        {"200406011", kNsfDate, "200406011"},
        {"   ", kNsfDate, ""},
        {"20040601", kNsfDate | kNsfAmount, "06012004"},
        {"123", kNsfDate | kNsfAmount, "123"},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        // The field stands at 3 of a record with text on both sides.
        const std::string record = "XX" + text + "YY";
        // The two X's put the field at position 3, and the width is that of the untrimmed text. A
        // read one character too early or too long would bring an X or a Y into the result.
        EXPECT_EQ(CopyNsfField(record, 3, text.size(), c.flags), c.made)
            << "[" << c.text << "] " << c.flags;
    }
    // A field past the record's end is empty.
    EXPECT_EQ(CopyNsfField("XX", 5, 4, kNsfAmount), "0.00");
    // Positions count from 1, so 0 names no field and gives an empty text.
    EXPECT_EQ(CopyNsfField("XX", 0, 4, kNsfTrim), "");
}

TEST_F(NsfReaderTest, RecognisesAFileByItsHeaderAndOneBatchBeforeThePatient) {
    struct Case {
        const char* name;
        std::string bytes;
        bool nsf;
        int64_t at; // where a recognised file is left
    } cases[] = {
        {"header on line 101", std::string(100, '\n') + Header() + Batch() + Patient(), true, 100},
        {"header on line 102", std::string(101, '\n') + Header() + Batch() + Patient(), false, 0},
        {"header then patient", Header() + Patient() + Batch() + Patient(), false, 0},
        {"two batch headers", Header() + Batch() + Batch() + Patient(), false, 0},
        {"batch but no patient", Header() + Batch(), false, 0},
        {"plain claim", Header() + Batch() + Patient() + Trailer(), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("f.nsf", c.bytes);
        platform::fs::TextFile file;
        ASSERT_TRUE(file.Open(Path("f.nsf"), "r"));
        // Moving off the start first shows that IsNsfFile does its own rewinding; without this,
        // the 0 expected for a refused file would prove nothing.
        file.Seek(5, SEEK_SET);
        EXPECT_EQ(IsNsfFile(file), c.nsf);
        EXPECT_EQ(file.Tell(), c.at);
    }
}

TEST_F(NsfReaderTest, FieldsTakeTheirEdgeCases) {
    using Check = std::function<void(const Ub92ClaimRecord&)>;
    struct Case {
        const char* name;
        std::vector<std::string> records; // replace the base record of their type, or add
        Check check;
    } cases[] = {
        {"ten-character tax id with a leading 0",
         {Batch("0123456789")},
         [](const Ub92ClaimRecord& r) { EXPECT_EQ(r.federal_tax_id.Str(), "123456789"); }},
        {"ten-character tax id without one",
         {Batch("1234567890")},
         [](const Ub92ClaimRecord& r) { EXPECT_EQ(r.federal_tax_id.Str(), "123456789"); }},
        {"nine-character tax id",
         {Batch("85-012345 ")},
         [](const Ub92ClaimRecord& r) { EXPECT_EQ(r.federal_tax_id.Str(), "85-012345"); }},
        {"amounts",
         {Rec("3001", {{25, "C"}, {56, "MEDICARE"}, {173, "0000012345"}})},
         [](const Ub92ClaimRecord& r) {
             // The leading zeros stay, since only the last two digits are split off: 0000012345
             // gives 00000123.45. The estimated amount was left blank in the record and still
             // becomes 0.00.
             EXPECT_EQ(r.prior_payments[0].Str(), "00000123.45");
             EXPECT_EQ(r.est_amount_due[0].Str(), "0.00");
         }},
        {"revenue codes and a line of zeros",
         {Rec("5001", {{25, "0450"},
                       {42, "0000012345"},
                       {67, "0000000000000000000000000000000000000000"},
                       {109, "0001"},
                       {126, "0000012345"}})},
         [](const Ub92ClaimRecord& r) {
             // Three entries stand 42 characters apart, at 25, 67 and 109, each with its charge 17
             // further on. The middle one is all zeros and is dropped without leaving a gap, so
             // the third lands at index 1. Revenue codes lose one leading zero: 0450 gives 450 and
             // 0001 gives 001.
             EXPECT_EQ(r.revenue_code[0].Str(), "450");
             EXPECT_EQ(r.total_charges[0].Str(), "00000123.45");
             EXPECT_EQ(r.revenue_code[1].Str(), "001");
             EXPECT_EQ(r.total_charges[1].Str(), "00000123.45");
             EXPECT_TRUE(r.revenue_code[2].IsBlank());
             EXPECT_TRUE(r.total_charges[2].IsBlank());
         }},
        {"a trailer announcing a 91 record",
         {Trailer("1"), Rec("9101", {{25, "SECOND REMARK"}}), Rec("5001", {{25, "0300"}})},
         [](const Ub92ClaimRecord& r) {
             // The flag "1" carries the claim on to the 91 record and no further, so the 50 record
             // behind it must leave no revenue code.
             EXPECT_EQ(r.nsf_remarks_1.Str(), "REMARK ONE");
             EXPECT_EQ(r.nsf_remarks_2.Str(), "SECOND REMARK");
             EXPECT_TRUE(r.revenue_code[0].IsBlank()); // after the claim
         }},
        {"a trailer ending the claim",
         {Trailer("0"), Rec("9101", {{25, "SECOND REMARK"}})},
         [](const Ub92ClaimRecord& r) { EXPECT_TRUE(r.nsf_remarks_2.IsBlank()); }},
        {"source of payment 2",
         {Payer("2")},
         [](const Ub92ClaimRecord& r) { EXPECT_EQ(r.source_of_payment[0].Str(), "LI"); }},
        {"source of payment O",
         {Payer("O")},
         [](const Ub92ClaimRecord& r) { EXPECT_EQ(r.source_of_payment[0].Str(), "ZZ"); }},
        {"three notes",
         {Rec("7701", {{25, "N"}, {30, "FIRST NOTE A1CSECOND NOTE  A1C THIRD"}})},
         [](const Ub92ClaimRecord& r) {
             // The text is split where "A1C" begins, and that mark stays with the note it opens.
             // Blanks at the end of a note are dropped.
             EXPECT_EQ(r.note_line_count, 3);
             EXPECT_EQ(r.note_lines[0].Str(), "FIRST NOTE");
             EXPECT_EQ(r.note_lines[1].Str(), "A1CSECOND NOTE");
             EXPECT_EQ(r.note_lines[2].Str(), "A1C THIRD");
             ASSERT_EQ(r.unknown_records.size(), 3u);
             // Each note is also kept as a record of its own: the first 29 characters of the 77
             // record are repeated, and the note follows at position 30.
             EXPECT_EQ(r.unknown_records[1], "7701                    N    A1CSECOND NOTE");
         }},
        {"a digit in position 192",
         {Rec("3001", {{25, "C"}, {56, "MEDICARE"}, {183, "0000012345"}})},
         [](const Ub92ClaimRecord& r) {
             // Position 192 serves two fields. A digit there belongs to the amount, which then
             // takes all ten characters from 183 to 192, and the payer flag stays blank.
             EXPECT_EQ(r.est_amount_due[0].Str(), "00000123.45");
             EXPECT_TRUE(r.payer_flag[0].IsBlank());
         }},
        {"a letter in position 192",
         {Rec("3001", {{25, "C"}, {56, "MEDICARE"}, {183, "000001234X"}})},
         [](const Ub92ClaimRecord& r) {
             // With a letter at 192 the amount is only nine characters, 000001234, so its cents
             // are 34, and the letter goes to the payer flag.
             EXPECT_EQ(r.est_amount_due[0].Str(), "0000012.34");
             EXPECT_EQ(r.payer_flag[0].Str(), "X");
         }},
        {"dates of the older layout",
         {Rec("20", {{25, "DOE"}, {56, "19600101"}, {129, "040601"}}),
          Rec("6101", {{25, "0300"}, {45, "040602"}, {81, "0301"}, {101, "000000"}})},
         [](const Ub92ClaimRecord& r) {
             // The birth date has eight digits in both layouts and is turned to month first. The
             // six-digit dates of this layout are passed on in the order they were given, and a
             // date of zeros comes out blank.
             EXPECT_EQ(r.patient_birth_date.Str(), "01011960");
             EXPECT_EQ(r.admission_date.Str(), "040601");
             EXPECT_EQ(r.service_date[0].Str(), "040602");
             EXPECT_EQ(r.revenue_code[1].Str(), "301");
             EXPECT_TRUE(r.service_date[1].IsBlank());
         }},
        {"procedures of the older layout",
         {Rec("7001", {{79, "0101000"},
                       {86, "040601"},
                       {92, "0202000"},
                       {99, "040602"},
                       {144, "0505000"},
                       {151, "040605"},
                       {157, "V301"},
                       {163, "E8889"},
                       {169, "4"}})},
         [](const Ub92ClaimRecord& r) {
             // An entry is a seven-character code and a six-digit date, 13 in all. The sixth entry
             // therefore starts at 79 + 5 * 13 = 144, and it is index 4 of the other procedures
             // because the first entry is the principal one.
             EXPECT_EQ(r.principal_proc_code.Str(), "0101000");
             EXPECT_EQ(r.principal_proc_date.Str(), "040601");
             EXPECT_EQ(r.other_proc_code[0].Str(), "0202000");
             EXPECT_EQ(r.other_proc_date[0].Str(), "040602");
             EXPECT_EQ(r.other_proc_code[4].Str(), "0505000");
             EXPECT_EQ(r.other_proc_date[4].Str(), "040605");
             EXPECT_EQ(r.admission_diag_code.Str(), "V301");
             EXPECT_EQ(r.e_code.Str(), "E8889");
             EXPECT_EQ(r.procedure_coding_method.Str(), "4");
         }},
        {"a birth date in the 1800s",
         {Rec("20", {{25, "DOE"}, {56, "18991231"}})},
         [](const Ub92ClaimRecord& r) { EXPECT_EQ(r.patient_birth_date.Str(), "18991231"); }},
        {"dates of the newer layout",
         {Rec("01", {{190, "050"}}), Rec("20", {{25, "DOE"}, {133, "20040601"}}),
          Rec("6101", {{25, "0300"}, {71, "20040602"}, {81, "0301"}, {127, "18991231"}})},
         [](const Ub92ClaimRecord& r) {
             // The statement date now starts at 133 and has eight digits. In the 61 record the
             // service date moves from 45 to 71, while the entries stay 56 apart: 71 and 127. A
             // year in the 1800s leaves the date as given here too.
             EXPECT_EQ(r.statement_from.Str(), "06012004");
             EXPECT_EQ(r.service_date[0].Str(), "06022004");
             EXPECT_EQ(r.service_date[1].Str(), "18991231");
         }},
        {"procedures of the newer layout",
         {Rec("01", {{190, "050"}}), Rec("7001", {{79, "0101000"},
                                                  {86, "20040601"},
                                                  {94, "0202000"},
                                                  {101, "20040602"},
                                                  {154, "0505000"},
                                                  {161, "20040605"},
                                                  {169, "V301"},
                                                  {175, "E8889"},
                                                  {181, "4"}})},
         [](const Ub92ClaimRecord& r) {
             // With eight-digit dates an entry takes 15 characters, so the sixth starts at 79 + 5
             // * 15 = 154. Six dates, each two digits longer, push the fields behind them by 12:
             // the admission diagnosis goes from 157 to 169, and the next two move likewise.
             EXPECT_EQ(r.principal_proc_code.Str(), "0101000");
             EXPECT_EQ(r.principal_proc_date.Str(), "06012004");
             EXPECT_EQ(r.other_proc_code[0].Str(), "0202000");
             EXPECT_EQ(r.other_proc_date[0].Str(), "06022004");
             EXPECT_EQ(r.other_proc_code[4].Str(), "0505000");
             EXPECT_EQ(r.other_proc_date[4].Str(), "06052004");
             EXPECT_EQ(r.admission_diag_code.Str(), "V301");
             EXPECT_EQ(r.e_code.Str(), "E8889");
             EXPECT_EQ(r.procedure_coding_method.Str(), "4");
         }},
        {"whole names and the coding method default",
         {Rec("8001", {{91, "WELBY"}, {107, "MARCUS"}, {115, "J"}})},
         [](const Ub92ClaimRecord& r) {
             // The patient's name is joined last name first, but the attending's is turned round:
             // WELBY, MARCUS and J in the record give MARCUS J WELBY. The coding method is the
             // context's default, since this claim has no 70 record.
             EXPECT_EQ(r.patient_name.Str(), "DOE JANE Q");
             EXPECT_EQ(r.attending_name.Str(), "MARCUS J WELBY");
             EXPECT_EQ(r.procedure_coding_method.Str(), "9");
             EXPECT_EQ(r.patient_zip.Str(), "87501");
         }},
        {"unknown records and a batch trailer",
         {Rec("95", {{5, "BATCH TRAILER"}}), Rec("6601", {{25, "ODD"}})},
         [](const Ub92ClaimRecord& r) {
             // Neither record ends the claim or gets lost: both are kept in file order, with the
             // blanks at their end cut off.
             ASSERT_EQ(r.unknown_records.size(), 2u);
             EXPECT_EQ(r.unknown_records[0], "95  BATCH TRAILER");
             EXPECT_EQ(r.unknown_records[1], "6601                    ODD");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The base is built anew for each case, so a replacement made by one case does not reach
        // the next.
        std::vector<std::string> records = {Header(), Batch(), Patient(), Payer(), Codes()};
        bool trailer = false;
        for (const std::string& rec : c.records) {
            bool replaced = false;
            // Only the two-character type is compared, not the sequence, and a replacement keeps
            // its place in the file. The search also covers records this case has already added,
            // so a case cannot hold two records of one type: an 8002 would replace its 8001.
            for (std::string& base : records)
                if (base.compare(0, 2, rec, 0, 2) == 0) {
                    base = rec;
                    replaced = true;
                }
            if (!replaced) records.push_back(rec);
            if (rec.compare(0, 2, "90") == 0) trailer = true;
        }
        // The default trailer goes last and only when the case brings none. A case with its own
        // trailer can thus place records behind it to show where the claim ends.
        if (!trailer) records.push_back(Trailer());
        c.check(*ReadClaimOf(records));
    }
}

TEST_F(NsfReaderTest, PatientRecordOfEachLayout) {
    using Field = std::function<std::string(const Ub92ClaimRecord&)>;
    // The names tie each getter to the expected tables below. A new field needs an entry here
    // before a table can use it, because the lookup throws on a name it does not know.
    const std::map<std::string, Field> read = {
        {"control", [](const Ub92ClaimRecord& r) { return r.patient_control_no.Str(); }},
        {"last", [](const Ub92ClaimRecord& r) { return r.patient_last_name.Str(); }},
        {"first", [](const Ub92ClaimRecord& r) { return r.patient_first_name.Str(); }},
        {"middle", [](const Ub92ClaimRecord& r) { return r.patient_middle_name.Str(); }},
        {"sex", [](const Ub92ClaimRecord& r) { return r.patient_sex.Str(); }},
        {"birth", [](const Ub92ClaimRecord& r) { return r.patient_birth_date.Str(); }},
        {"marital", [](const Ub92ClaimRecord& r) { return r.patient_marital_status.Str(); }},
        {"admission type", [](const Ub92ClaimRecord& r) { return r.admission_type.Str(); }},
        {"admission source", [](const Ub92ClaimRecord& r) { return r.admission_source.Str(); }},
        {"address", [](const Ub92ClaimRecord& r) { return r.patient_address.Str(); }},
        {"address2", [](const Ub92ClaimRecord& r) { return r.patient_address2.Str(); }},
        {"city", [](const Ub92ClaimRecord& r) { return r.patient_city.Str(); }},
        {"state", [](const Ub92ClaimRecord& r) { return r.patient_state.Str(); }},
        {"zip", [](const Ub92ClaimRecord& r) { return r.patient_zip.Str(); }},
        {"admission date", [](const Ub92ClaimRecord& r) { return r.admission_date.Str(); }},
        {"admission hour", [](const Ub92ClaimRecord& r) { return r.admission_hour.Str(); }},
        {"from", [](const Ub92ClaimRecord& r) { return r.statement_from.Str(); }},
        {"to", [](const Ub92ClaimRecord& r) { return r.statement_to.Str(); }},
        {"status", [](const Ub92ClaimRecord& r) { return r.patient_status.Str(); }},
        {"discharge hour", [](const Ub92ClaimRecord& r) { return r.discharge_hour.Str(); }},
        {"prior", [](const Ub92ClaimRecord& r) { return r.due_from_patient_prior.Str(); }},
        {"estimate", [](const Ub92ClaimRecord& r) { return r.due_from_patient_estimate.Str(); }},
        {"record no", [](const Ub92ClaimRecord& r) { return r.medical_record_no.Str(); }},
        {"signature", [](const Ub92ClaimRecord& r) { return r.provider_signature_on_file.Str(); }},
        {"paper eob", [](const Ub92ClaimRecord& r) { return r.paper_eob_requested.Str(); }},
        {"assignment", [](const Ub92ClaimRecord& r) { return r.provider_accept_assignment.Str(); }},
        {"name", [](const Ub92ClaimRecord& r) { return r.patient_name.Str(); }},
    };
    // Positions 5-66 and 149-192 are the same in both layouts; every field is
    // filled to its full width so that a shifted position or width shows.
    const Fields common = {{5, "ACCT 000123456789012"},
                           {25, "LASTNAMEOFTWENTYCHRS"},
                           {45, "FIRSTNAME"},
                           {54, "Q"},
                           {55, "F"},
                           {56, "19600131"},
                           {64, "M"},
                           {65, "1"},
                           {66, "7"},
                           {149, "01"},
                           {151, "15"},
                           {153, "0000012345"},
                           {163, "0000067890"},
                           {173, "MRN-0000000000017"},
                           {190, "YNA"}};
    // These fields are checked in every case. Blanks inside a value count, as in the account
    // number, and the two amounts show the last two digits split off as cents.
    const std::map<std::string, std::string> sameInBoth = {
        {"control", "ACCT 000123456789012"},
        {"last", "LASTNAMEOFTWENTYCHRS"},
        {"first", "FIRSTNAME"},
        {"middle", "Q"},
        {"sex", "F"},
        {"birth", "01311960"},
        {"marital", "M"},
        {"admission type", "1"},
        {"admission source", "7"},
        {"status", "01"},
        {"discharge hour", "15"},
        {"prior", "00000123.45"},
        {"estimate", "00000678.90"},
        {"record no", "MRN-0000000000017"},
        {"name", "LASTNAMEOFTWENTYCHRS FIRSTNAME Q"},
    };
    struct Case {
        const char* name;
        const char* version;
        // The common fields put "YNA" at 190-192 in every case. The first case, with the flag set,
        // expects the three letters in signature, paper EOB and assignment; the second, without
        // it, expects all three to be empty.
        bool is837;
        Fields fields; // after the common ones
        // Address joins both lines at full width with no blank between them: 18 + 18 characters in
        // the older layout, 18 + 12 in the newer. The blanks at its end are compared too. The
        // shorter second line moves the city from 103 to 97 and the zip from 120 to 114, so a text
        // at 97 is the end of an address in one layout and the start of the city in the other.
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"older layout, every field",
         "049",
         true,
         {{67, "12 ELM STREET BLDG"},
          {85, "SUITE 100 WEST WNG"},
          {103, "ALBUQUERQUE EST"},
          {118, "NM"},
          {120, "87501-234"},
          {129, "040601"},
          {135, "13"},
          {137, "040602"},
          {143, "040603"}},
         {{"address", "12 ELM STREET BLDGSUITE 100 WEST WNG"},
          {"address2", "SUITE 100 WEST WNG"},
          {"city", "ALBUQUERQUE EST"},
          {"state", "NM"},
          {"zip", "87501234"},
          {"admission date", "040601"},
          {"admission hour", "13"},
          {"from", "040602"},
          {"to", "040603"},
          {"signature", "Y"},
          {"paper eob", "N"},
          {"assignment", "A"}}},
        {"newer layout, every field",
         "050",
         false,
         {{67, "12 ELM STREET BLDG"},
          {85, "SUITE 100 WE"},
          {97, "ALBUQUERQUE EST"},
          {112, "NM"},
          {114, "87501-234"},
          {123, "20040601"},
          {131, "13"},
          {133, "20040602"},
          {141, "20040603"}},
         {{"address", "12 ELM STREET BLDGSUITE 100 WE"},
          {"address2", "SUITE 100 WE"},
          {"city", "ALBUQUERQUE EST"},
          {"state", "NM"},
          {"zip", "87501234"},
          {"admission date", "06012004"},
          {"admission hour", "13"},
          {"from", "06022004"},
          {"to", "06032004"},
          {"signature", ""},
          {"paper eob", ""},
          {"assignment", ""}}},
        // With the first line blank, the whole second line of the layout
        // moves up (85-102 older, 85-96 newer) and the city stays.
        {"older layout, only a second line",
         "049",
         true,
         {{85, "SUITE 100 WEST WNG"}, {103, "ALBUQUERQUE EST"}},
         {{"address", "SUITE 100 WEST WNG" + std::string(18, ' ')},
          {"address2", std::string(18, ' ')},
          {"city", "ALBUQUERQUE EST"}}},
        {"newer layout, only a second line",
         "050",
         true,
         {{85, "SUITE 100 WE"}, {97, "ALBUQUERQUE EST"}},
         {{"address", "SUITE 100 WE" + std::string(18, ' ')},
          {"address2", std::string(12, ' ')},
          {"city", "ALBUQUERQUE EST"}}},
        {"older layout, a second line only at its end",
         "049",
         true,
         {{97, "ST WNG"}},
         {{"address", std::string(12, ' ') + "ST WNG" + std::string(18, ' ')},
          {"address2", std::string(18, ' ')}}},
        {"newer layout, only a city",
         "050",
         true,
         {{97, "ALBUQUERQUE EST"}},
         {{"address", std::string(30, ' ')},
          {"address2", std::string(12, ' ')},
          {"city", "ALBUQUERQUE EST"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fields fields = common;
        // The common fields leave 67 to 148 free, which is the stretch where the layouts differ,
        // so each case fills only positions of its own there.
        fields.insert(fields.end(), c.fields.begin(), c.fields.end());
        const auto record = ReadClaimOf({Rec("01", {{190, c.version}}), Batch(), Rec("20", fields),
                                         Payer(), Codes(), Trailer()},
                                        1, c.is837);
        // The case's entries are laid over the shared ones; where both name a field, the case's
        // value holds.
        std::map<std::string, std::string> expected = sameInBoth;
        for (const auto& [field, value] : c.expected)
            expected[field] = value;
        for (const auto& [field, value] : expected) {
            SCOPED_TRACE(field);
            EXPECT_EQ(read.at(field)(*record), value);
        }
    }
}

TEST_F(NsfReaderTest, ClaimCrcCoversThePaddedRecordsButNotHeadersAndTrailers) {
    // zlib.crc32 over the 320-character records 20, 30, 40 and 90 of this
    // claim, each the 192 characters written here and 128 blanks.
    const auto record = ReadClaimOf({Header(), Batch(), Patient(), Payer(), Codes(), Trailer()});
    // The wrapped-file test expects the same number, so a change to these sample records or to
    // what the sum covers has to be made in both places.
    EXPECT_EQ(record->claim_crc, 0xF53FFE48u) << std::hex << record->claim_crc;
}

TEST_F(NsfReaderTest, WrappedFileGivesTheSameClaim) {
    std::string wrapped;
    for (const std::string& rec : {Header(), Batch(), Patient(), Payer(), Codes(), Trailer()}) {
        // The line feed is cut off and the record padded to 320 characters, which makes exactly
        // four pieces of 80.
        const std::string body = rec.substr(0, 192) + std::string(128, ' ');
        for (size_t i = 0; i < 4; ++i) {
            std::string piece = body.substr(80 * i, 80);
            // Pieces lose the blanks at their end, but each still gets its line end. The 192
            // characters reach only into the third piece, so the fourth is an empty line that must
            // still count as part of the record.
            while (!piece.empty() && piece.back() == ' ')
                piece.pop_back();
            wrapped += piece + "\r\n";
        }
    }
    Put("wrapped.nsf", wrapped);
    platform::fs::TextFile file;
    ASSERT_TRUE(file.Open(Path("wrapped.nsf"), "r"));
    EXPECT_TRUE(IsNsfFile(file));
    Ub92ClaimRecord record;
    // It starts as false, the opposite of the expected answer, so a value left untouched would
    // fail.
    bool isWrapped = false;
    ASSERT_TRUE(ReadNsfSubmitterRecord(file, record, &isWrapped));
    EXPECT_TRUE(isWrapped);
    EXPECT_EQ(record.submitter_id.Str(), "SUBMITTER 42");
    EXPECT_EQ(record.nsf_version.Str(), "049");
    // There is no seek between the two reads: the claim is read from where the submitter read left
    // the file, and the batch's tax id must still be found. The last argument tells the reader
    // that the records are wrapped.
    ReadNsfClaim(record, file, NsfReadContext{}, true);
    EXPECT_EQ(record.federal_tax_id.Str(), "850123456");
    EXPECT_EQ(record.patient_control_no.Str(), "ACCT1");
    EXPECT_EQ(record.payer_name[0].Str(), "MEDICARE");
    EXPECT_EQ(record.nsf_remarks_1.Str(), "REMARK ONE");
    EXPECT_EQ(record.claim_crc, 0xF53FFE48u);
}

TEST_F(NsfReaderTest, NotNsfFileGetsTheBadFormatReport) {
    Put("claims/print.txt", "GENERAL HOSPITAL\n100 MAIN ST\n");
    // The report takes its name from the current input file, so this has to be set before the list
    // is built; the text is then found in print.pre.
    SetCurrentInputFile("print", ".txt");
    platform::fs::TextFile file;
    ASSERT_TRUE(file.Open(Path("claims/print.txt"), "r"));
    Ub92ClaimRecord record;
    Ub92ClaimList list;
    CInsuranceFile* first = nullptr;
    EXPECT_FALSE(BuildNsfClaimList(nullptr, file, record, NsfReadContext{}, list, first));
    // The refusal shows in three ways: the return value, this mark on the record, and a list
    // without entries.
    EXPECT_EQ(record.bad_input_format, 1);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(Read("print.pre"),
              Crlf("\n*** Bad claim format.\n"
                   "*** In Setup (in the Process menu), you have selected Type of Input File\n"
                   "*** as 'NSF' or '837i HIPAA' but the file is not in that format. The file\n"
                   "*** could be empty, corrupted, or in some other format such as a print\n"
                   "*** image file. (Print image files are files that contain text, and could\n"
                   "*** be printed directly on a paper claim).\n\n"
                   "*** If you intended to process a print image file, select Setup in the\n"
                   "*** Process menu and change Type of Input File to 'Print Image'.\n"
                   "\n***** Skipping all of this file! *****\n\n"));
}

TEST_F(NsfReaderTest, ClaimCutOffByTheEndOfTheFileIsReportedAndNotEntered) {
    Put("claims/cut.nsf", Header() + Batch() + Patient() + Payer() + Codes() + Trailer() +
                              Patient("ACCT2") + Payer());
    SetCurrentInputFile("cut", ".nsf");
    platform::fs::TextFile file;
    ASSERT_TRUE(file.Open(Path("claims/cut.nsf"), "r"));
    Ub92ClaimRecord record;
    Ub92ClaimList list;
    CInsuranceFile* first = nullptr;
    // A claim cut short does not spoil the file. The result is still true, and the finished claim
    // before it stays in the list.
    EXPECT_TRUE(BuildNsfClaimList(nullptr, file, record, NsfReadContext{}, list, first));
    ASSERT_EQ(list.Count(), 1u);
    // The first claim of a batch is entered at its batch header, one 193-byte record into the
    // file, and not at its patient record at 386.
    EXPECT_EQ(list.filePositions[0], 193);
    EXPECT_EQ(
        Read("cut.pre"),
        Crlf("\n*** WARNING: Incomplete claim #2 at end of file has no claim trailer (90)\n"
             "***   record. The file may have been cut short. This claim was not processed.\n\n"));
}

// A record is its line padded with blanks to 320 characters, each byte as
// UpperCaseFixed makes it; every byte a line can hold, in both forms.
TEST_F(NsfReaderTest, ARecordsBytesAreThoseOfTheUpperCaseTable) {
    std::string bytes;
    // The bytes left out are those that end a line and 0x1A, which ends a file in text mode on
    // Windows. That leaves 253, with NUL and the bytes above 127 among them.
    for (int c = 0; c < 256; ++c)
        if (c != '\n' && c != '\r' && c != 0x1A) bytes.push_back(static_cast<char>(c));
    ASSERT_GT(bytes.size(), kNsfRecordLength - 80);
    // The two lines hold 200 and 53 characters, both under the record length, so padding applies
    // to each and no cutting does.
    const std::string first = bytes.substr(0, 200), second = bytes.substr(200);
    Put("claims/bytes.nsf", first + "\n" + second + "\n");
    platform::fs::TextFile file;
    ASSERT_TRUE(file.Open(Path("claims/bytes.nsf"), "r"));
    for (const std::string& text : {first, second}) {
        // Padding comes before the conversion, so the blanks go through the same table as the
        // text.
        std::string expected = text;
        expected.resize(kNsfRecordLength, ' ');
        UpperCaseFixed(expected, kNsfRecordLength);
        std::string record;
        ASSERT_TRUE(ReadNsfRecordText(file, false, record));
        EXPECT_EQ(record, expected);
    }
}

TEST_F(NsfReaderTest, TheRestOfAnOverLongLineIsNoRecordOfItsOwn) {
    // The payer line padded to 350 characters, then what would read as a
    // trailer and a claim of its own, and 5,000 characters more.
    std::string payer = Payer();
    // The line feed is taken off so that more text can follow on the same line.
    payer.pop_back();
    // At 350 characters the line is past the 320 of a record, and everything from the payer name's
    // end on is blank. The false trailer thus starts at position 351, in the part that must be
    // dropped.
    payer.resize(350, ' ');
    std::string trailer = Trailer();
    trailer.pop_back();
    std::string junk = Patient("JUNK");
    junk.pop_back();
    const std::string head = Header() + Batch() + Patient();
    Put("claims/long.nsf",
        head + payer + trailer + junk + std::string(5000, 'J') + "\n" + Codes() + Trailer());
    SetCurrentInputFile("long", ".nsf");
    platform::fs::TextFile file;
    ASSERT_TRUE(file.Open(Path("claims/long.nsf"), "r"));
    Ub92ClaimRecord record;
    Ub92ClaimList list;
    CInsuranceFile* first = nullptr;
    NsfLongLine longLine;
    NsfReadContext context;
    // The reader reports the long line through this pointer, so the object must live until the
    // list is built.
    context.longLine = &longLine;
    ASSERT_TRUE(BuildNsfClaimList(nullptr, file, record, context, list, first));
    ASSERT_EQ(list.Count(), 1u);
    // The place reported is where the line starts, not where it grows too long: three records of
    // 193 bytes come before it, which gives 579. Claims are counted from 1.
    EXPECT_EQ(longLine.lineStart, static_cast<int64_t>(head.size()));
    EXPECT_EQ(longLine.claim, 1);

    // The claim pass drops the rest too: the claim ends at its own trailer.
    auto claim = std::make_unique<Ub92ClaimRecord>();
    ResetUb92ClaimRecord(*claim, -1, true);
    file.Seek(list.filePositions[0], SEEK_SET);
    ReadNsfClaim(*claim, file, NsfReadContext{}, false);
    EXPECT_EQ(claim->patient_control_no.Str(), "ACCT1");
    // The bill type stands in the record after the long line, so it shows that reading picked up
    // again at the next true line.
    EXPECT_EQ(claim->type_of_bill.Str(), "131");
    EXPECT_EQ(claim->payer_name[0].Str(), "MEDICARE");
    EXPECT_TRUE(claim->unknown_records.empty());
    std::string rest;
    // Nothing is left to read, which shows that the claim ended at the real last trailer. Had the
    // false one been taken, the bill type and trailer lines would remain.
    EXPECT_FALSE(file.Gets(rest, 10)) << rest;
}

TEST_F(NsfReaderTest, ClaimWithoutItsOwnBatchHeaderTakesItsBatchsValues) {
    const std::string first = Header() + Batch() + Patient() + Payer() + Codes() + Trailer();
    Put("claims/two.nsf", first + Patient("ACCT2") + Payer("F") + Codes() + Trailer());
    SetCurrentInputFile("two", ".nsf");
    platform::fs::TextFile file;
    ASSERT_TRUE(file.Open(Path("claims/two.nsf"), "r"));
    Ub92ClaimRecord record;
    Ub92ClaimList list;
    CInsuranceFile* firstFile = nullptr;
    NsfBatchHeaders headers;
    ASSERT_TRUE(
        BuildNsfClaimList(nullptr, file, record, NsfReadContext{}, list, firstFile, &headers));
    ASSERT_EQ(list.Count(), 2u);
    const int64_t second = list.filePositions[1];
    EXPECT_EQ(second, static_cast<int64_t>(first.size()));
    // The map leads from a claim's position to that of its batch header. The second claim starts
    // at 6 * 193 = 1158 and points back to 193; the first is entered at the header itself, so its
    // key and value are equal.
    EXPECT_EQ(headers[second], 193);
    EXPECT_EQ(headers[list.filePositions[0]], 193);

    // What an earlier claim's output preparation may leave in the record.
    record = Ub92ClaimRecord{};
    record.federal_tax_id.Assign("999999999");
    file.Seek(second, SEEK_SET);
    ReadNsfBatchHeader(record, file, NsfReadContext{}, false, headers[second]);
    // Reading the header jumps back in the file, and the reader must then return to where it
    // stood. The claim read that follows relies on this, as it does no seek of its own.
    EXPECT_EQ(file.Tell(), second);
    ReadNsfClaim(record, file, NsfReadContext{}, false);
    EXPECT_EQ(record.federal_tax_id.Str(), "850123456");
    EXPECT_EQ(record.practice_name.Str(), "GENERAL HOSPITAL");
    EXPECT_EQ(record.patient_control_no.Str(), "ACCT2");
    // Source F takes the fifth batch provider id.
    EXPECT_EQ(record.provider_no[0].Str(), "OTHER-PIN");
}

// The reader reads each batch header once and gives every claim of the
// batch its values, in whatever order the claims are read.
TEST_F(NsfReaderTest, TheReaderGivesEachClaimItsBatchsHeader) {
    // The first two claims share a batch header, and the third has one with another tax id, so a
    // header kept too long or looked up for the wrong batch gives a wrong id.
    const std::string claims = Patient("ACCT1") + Payer() + Codes() + Trailer() + Patient("ACCT2") +
                               Payer() + Codes() + Trailer();
    Put("claims/batches.nsf", Header() + Batch() + claims + Batch("850999999 ") + Patient("ACCT3") +
                                  Payer() + Codes() + Trailer());
    SetCurrentInputFile("batches", ".nsf");
    platform::fs::TextFile file;
    ASSERT_TRUE(file.Open(Path("claims/batches.nsf"), "r"));
    NsfInputReader reader(false);
    Ub92InputContext context;
    auto record = std::make_unique<Ub92ClaimRecord>();
    Ub92ClaimList list;
    CInsuranceFile* first = nullptr;
    reader.BuildClaimList(nullptr, file, *record, context, list, first);
    ASSERT_EQ(list.Count(), 3u);
    const std::map<std::string, std::string> taxIds = {
        {"ACCT1", "850123456"}, {"ACCT2", "850123456"}, {"ACCT3", "850999999"}};
    std::map<int64_t, std::string> accounts;
    // Each claim is read twice, starting with the last, so the reader has to go back to an earlier
    // batch and also give the same values again for a claim it has already read.
    for (const size_t i : {2u, 0u, 1u, 2u, 1u, 0u}) {
        const int64_t offset = list.filePositions[i];
        SCOPED_TRACE(offset);
        reader.ResetClaim(*record, nullptr, offset, false);
        // What an earlier claim's output preparation may leave in the record.
        record->federal_tax_id.Assign("999999999");
        ASSERT_TRUE(file.Seek(offset, SEEK_SET));
        reader.ReadClaim(file, *record, context);
        const std::string account = record->patient_control_no.Str();
        ASSERT_EQ(taxIds.count(account), 1u) << account;
        EXPECT_EQ(record->federal_tax_id.Str(), taxIds.at(account)) << account;
        // The first read of an offset stores its account. On the second, emplace changes nothing
        // and returns the stored entry, so the comparison checks that both reads found the same
        // claim.
        EXPECT_EQ(accounts.emplace(offset, account).first->second, account);
    }
    EXPECT_EQ(accounts.size(), 3u);
}

TEST_F(NsfReaderTest, FileOfMoreClaimsThanTheListTakesIsNotProcessed) {
    const std::string claim = Patient() + Payer() + Codes() + Trailer();
    Put("claims/many.nsf", Header() + Batch() + claim + claim + claim);
    SetCurrentInputFile("many", ".nsf");
    TheProcessLog().Open("w");
    // The counter is shared and may not be at zero, so the test compares with its value from
    // before. Of the two runs only the one with the lower limit may add to it.
    const int errors = LogCounters().hcfa;
    // The limit itself is still allowed: three claims pass with a limit of 3. With a limit of 2
    // the list ends up empty, so the claims that would have fitted are not kept either.
    for (const int64_t capacity : {3, 2}) {
        SCOPED_TRACE(capacity);
        platform::fs::TextFile file;
        ASSERT_TRUE(file.Open(Path("claims/many.nsf"), "r"));
        NsfReadContext context;
        context.maxClaims = capacity;
        Ub92ClaimRecord record;
        Ub92ClaimList list;
        CInsuranceFile* first = nullptr;
        const bool built = BuildNsfClaimList(nullptr, file, record, context, list, first);
        EXPECT_EQ(built, capacity == 3);
        EXPECT_EQ(list.Count(), capacity == 3 ? 3u : 0u);
    }
    // The log is closed before corvix.out is read back, so that its text has been written out.
    TheProcessLog().Close();
    EXPECT_EQ(LogCounters().hcfa, errors + 1);
    // The message names the limit, 2, but the total is 3: the claims past the limit are counted as
    // well.
    EXPECT_NE(Read("corvix.out")
                  .find("***ERROR*** Claim file contains more than 2 claims. \r\n"
                        "            Distribute these claims in different files "
                        "containing each less \r\n            than 2 claims and "
                        "reprocess them.\r\nTotal claims in 3\r\n"),
              std::string::npos)
        << Read("corvix.out");
}

TEST_F(NsfReaderTest, BatchProviderIdFollowsTheSourceOfPayment) {
    struct Case {
        const char* source;
        const char* payer;
        const char* expected; // empty: nothing chosen
    } cases[] = {
        {"C", "MEDICARE", "MCARE-PIN"},
        {"D", "MEDICAID", "MCAID-PIN"},
        {"H", "TRICARE", "CHAMP-PIN"},
        {"V", "VA", "CHAMP-PIN"},
        {"G", "BLUE CROSS", "BLUE-PIN"},
        {"P", "PLAN", "BLUE-PIN"},
        {"I", "BLUE CROSS BLUE SHIELD", "BLUE-PIN"},
        {"I", "NEW MEXICO MEDICAID", "MCAID-PIN"},
        {"I", "ACME INSURANCE", "OTHER-PIN"},
        {"F", "ACME", "OTHER-PIN"},
        {"", "ACME", "BLUE-PIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.payer);
        Ub92ClaimRecord record;
        // The order matters, since the choice is made by index; it is the order in which the batch
        // record holds them from position 22 on.
        const char* ids[] = {"MCARE-PIN", "MCAID-PIN", "CHAMP-PIN", "BLUE-PIN", "OTHER-PIN"};
        for (size_t i = 0; i < 5; ++i)
            record.batch_provider_id[i].Assign(ids[i]);
        record.source_of_payment[0].Assign(c.source);
        record.payer_name[0].Assign(c.payer);
        EXPECT_TRUE(ChooseBatchProviderId(record));
        EXPECT_EQ(record.provider_no[0].Str(), c.expected);
    }
    // Without batch ids there is nothing to choose from: the result is false, and the provider
    // number already there is kept.
    Ub92ClaimRecord blank;
    blank.source_of_payment[0].Assign("C");
    blank.provider_no[0].Assign("KEPT");
    EXPECT_FALSE(ChooseBatchProviderId(blank));
    EXPECT_EQ(blank.provider_no[0].Str(), "KEPT");
}

TEST_F(NsfReaderTest, ProviderQualifiersOf837Input) {
    // Known codes decide first, in either case of letters: 24 and EI give EIN, 34 and SY give SSN.
    // For the others shown the id's form counts: A12345 gives UPIN, while A1234 and 1234567 give
    // PIN. An empty id, or input that is not 837, leaves the qualifier as it was.
    struct Case {
        const char* id;
        const char* qualifier;
        bool is837;
        const char* expected;
    } cases[] = {
        {"850123456", "24", true, "EIN"}, {"850123456", "ei", true, "EIN"},
        {"585001234", "34", true, "SSN"}, {"585001234", "SY", true, "SSN"},
        {"A12345", "1G", true, "UPIN"},   {"A12345", "", true, "UPIN"},
        {"A1234", "ZZ", true, "PIN"},     {"1234567", "", true, "PIN"},
        {"", "24", true, "24"},           {"850123456", "24", false, "24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + "/" + c.qualifier);
        FixedText<20> id;
        FixedText<4> qualifier;
        id.Assign(c.id);
        qualifier.Assign(c.qualifier);
        NormalizeProviderQualifier(id.Ref(), qualifier.Ref(), c.is837);
        EXPECT_EQ(qualifier.Str(), c.expected);
    }
}

TEST_F(NsfReaderTest, ExtraPositionsOf837Input) {
    // The records are listed here in full because the claim needs two of type 80, 8001 and 8002,
    // and both must be read.
    const auto record =
        ReadClaimOf({Header(), Batch(), Patient(),
                     Rec("3001", {{25, "C"}, {35, "123456789A"}, {56, "MEDICARE"}, {79, "2"}}),
                     Rec("3101", {{87, "ACME CORP"}, {183, "19551231"}}), Codes(),
                     Rec("8001", {{25, "1G"}, {27, "A12345"}, {43, "850123456"}, {91, "WELBY"}}),
                     Rec("8002", {{25, "ZZ"}, {27, "SEC-1"}}), Trailer()},
                    1, true);
    // Neither MI nor ORG stands anywhere in the records above; the reader makes both values
    // itself.
    EXPECT_EQ(record->cert_qualifier[0].Str(), "MI");
    EXPECT_EQ(record->insured_name_qualifier[0].Str(), "ORG");
    EXPECT_TRUE(record->payer_code_1[0].IsBlank());
    EXPECT_EQ(record->insured_birth_date[0].Str(), "12311955");
    // A blank insured address takes the patient's.
    EXPECT_EQ(record->insured_address[0].Str(), record->patient_address.Str());
    // 1G is no payer-specific qualifier: the first secondary id.
    EXPECT_EQ(record->attending_secondary_id[0].Str(), "A12345");
    EXPECT_EQ(record->attending_secondary_id_qualifier[0].Str(), "UPIN");
    // The 8001 record holds ids for more than one provider: the one at 27 goes to the attending,
    // the one at 43 to the operating provider.
    EXPECT_EQ(record->operating_secondary_id[0].Str(), "850123456");
    EXPECT_EQ(record->attending_secondary_id[1].Str(), "SEC-1");
    // The input says ZZ, and SEC-1 has the form of neither a tax id nor a UPIN, so the qualifier
    // becomes PIN.
    EXPECT_EQ(record->attending_secondary_id_qualifier[1].Str(), "PIN");
}

} // namespace
} // namespace corvix
