// The form database of print images: the standard field table, loading
// ub92_db.dat and ubpaper.dat with their log lines, reading a print line,
// and extracting and storing fields into the claim record.
#include "claims/input/ub92_form_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "claims/input/new_field_list.h"
#include "claims/record/ub92_field_catalogue.h"
#include "claims/shell/field_normalizers.h"
#include "claims/shell/run_log.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "platform/fs/fs.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

// A form database text: the lines per page, then every standard field at
// line (n / 20) + 1, column 1 + (n % 20) * 17 from 1, with its maximum length
// cut to 16 so that no two fields touch; only the first `fieldLines` fields,
// then the extra lines.
std::string FormText(int linesPerPage, const std::vector<std::string>& extraLines = {},
                     size_t fieldLines = kStandardFieldCount) {
    std::string text = std::to_string(linesPerPage) + "\n";
    for (size_t i = 0; i < fieldLines; ++i) {
        const StandardFormField& f = StandardFormFields()[i];
        const int n = f.number;
        const int length = f.maxLength < 16 ? f.maxLength : 16;
        text += f.name + " " + std::to_string(n / 20 + 1) + " " +
                std::to_string(1 + (n % 20) * 17) + " " + std::to_string(length) + " 0\n";
    }
    for (const std::string& line : extraLines)
        text += line + "\n";
    return text;
}

class FormDatabaseTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        TheProcessLog().Open("w");
    }
    bool Load(const std::string& text) {
        Put("ub92_db.dat", text);
        return LoadUb92FormDatabase(dir_, *db_);
    }
    // The process log with its CR LF line ends read as LF.
    std::string Log() {
        TheProcessLog().Close();
        std::string log = Has("corvix.out") ? Read("corvix.out") : "";
        TheProcessLog().Open("a");
        std::string lf;
        for (size_t i = 0; i < log.size(); ++i)
            if (!(log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n')) lf += log[i];
        return lf;
    }
    // Puts the field at a place of its own.
    void Place(int number, int line, int column, int length) {
        FormFieldSpec& f = db_->fields[static_cast<size_t>(number)];
        f.line = line;
        f.column = column;
        f.length = length;
        f.max_length = StandardFormFields()[static_cast<size_t>(number - 1)].maxLength;
        f.field_number = number;
    }

    std::unique_ptr<Ub92FormDatabase> db_ = std::make_unique<Ub92FormDatabase>();
    std::unique_ptr<Ub92ClaimRecord> record_ = std::make_unique<Ub92ClaimRecord>();
};

// ---- the standard table -------------------------------------------------------------------

TEST(StandardFormFields, EveryFieldHasItsNumberAndARecordFieldOfItsLength) {
    auto fields = StandardFormFields();
    ASSERT_EQ(fields.size(), 374u);
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].name);
        EXPECT_EQ(fields[i].number, static_cast<int32_t>(i + 1));
        ASSERT_NE(fields[i].field, nullptr);
        EXPECT_EQ(fields[i].field->width, static_cast<size_t>(fields[i].maxLength));
        EXPECT_EQ(FindStandardField(fields[i].name), fields[i].number);
    }
    struct Row {
        int number;
        const char* name;
        const char* member;
        size_t slot;
    };
    const Row rows[] = {
        {1, "PRACTICE_NAME", "practice_name", 0},
        {8, "WCSSS_2", "wcsss", 1},
        {17, "CID", "coinsurance_days", 0},
        {40, "CONDITION_CODE_7", "condition_code", 6},
        {120, "REVENUE_CODE_23", "revenue_code", 22},
        {282, "PAYER_1", "payer_name", 0},
        {339, "WRC_1", "wrc_1", 0},
        {364, "PC", "procedure_coding_method", 0},
        {367, "OTHER_PHYS_ID_1", "operating_id", 0},
        {368, "OTHER_PHYS_ID_2", "other_phys_id", 0},
        {370, "OTHER_PHYS_NAME_2", "other_phys_name", 0},
        {374, "REMARKS_4", "remarks", 3},
    };
    for (const Row& row : rows) {
        const StandardFormField& f = fields[static_cast<size_t>(row.number - 1)];
        EXPECT_EQ(f.name, row.name);
        EXPECT_EQ(f.field->name, row.member) << row.name;
        EXPECT_EQ(f.slot, row.slot) << row.name;
    }
    EXPECT_EQ(FindStandardField("practice_name"), -1);
    EXPECT_EQ(FindStandardField("REMARKS_5"), -1);
    EXPECT_EQ(FindStandardField(""), -1);
}

// ---- reading print lines -----------------------------------------------------------------------

TEST_F(FormDatabaseTest, PrintLinesAreCleanedAndUpperCased) {
    std::string bytes = "ab\tc\r\n";        // tab: eight blanks; CR LF read as LF
    bytes += std::string("x\0y\0\0z\n", 7); // NULs squeezed out
    bytes += "a\x01"
             "b\x7f"
             "c\rd\n";                     // control characters blanked
    bytes += std::string(360, 'q') + "\n"; // 350 characters; the rest dropped
    bytes += std::string(350, 'r') + "\n"; // exactly 350: nothing dropped
    bytes += "mid\x1a"
             "after\n";               // an ordinary byte before more text
    bytes += "last\r\n\x1a \r\n\x1a"; // the end of the text
    Put("print.txt", bytes);
    platform::fs::TextFile file;
    ASSERT_TRUE(file.Open(Path("print.txt"), "r"));
    std::vector<std::string> lines;
    std::vector<bool> cuts;
    std::string line;
    bool cut = true;
    while (ReadPrintImageLine(file, line, &cut)) {
        lines.push_back(line);
        cuts.push_back(cut);
    }
    const std::vector<std::string> expected = {
        "AB        C",         "XYZ",       "A B C D", std::string(350, 'Q'),
        std::string(350, 'R'), "MID AFTER", "LAST"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(cuts, (std::vector<bool>{false, false, false, true, false, false, false}));
}

// ---- loading the form database ------------------------------------------------------------

TEST_F(FormDatabaseTest, LoadsLinesPerPagePositionsAndLengths) {
    ASSERT_TRUE(Load(FormText(28)));
    EXPECT_EQ(db_->linesPerPage, 28);
    EXPECT_EQ(db_->fieldCount, 374);
    const FormFieldSpec& tob = db_->fields[10];
    EXPECT_EQ(tob.name, "TYPE_OF_BILL");
    EXPECT_EQ(tob.line, 1);
    EXPECT_EQ(tob.column, 170); // column 171 of the file, from 0 here
    EXPECT_EQ(tob.length, 6);
    EXPECT_EQ(tob.max_length, 6);
    EXPECT_EQ(tob.field_number, 10);
    EXPECT_EQ(db_->fields[0].line, 0);
    EXPECT_EQ(LogCounters().hcfa, 0);
    EXPECT_EQ(Log(), "");
}

TEST_F(FormDatabaseTest, ColumnsBelowOneCountAsOneAndALaterLineReplacesAnEarlier) {
    std::string text = FormText(20, {}, 372);
    text += "REMARKS_3 2 0 10 0\n";
    text += "REMARKS_3 3 -4 11 0\n"; // the 374th field line; REMARKS_4 is never given
    ASSERT_TRUE(Load(text));
    EXPECT_EQ(db_->fields[373].line, 3);
    EXPECT_EQ(db_->fields[373].column, 0);
    EXPECT_EQ(db_->fields[373].length, 11);
    EXPECT_EQ(db_->fields[374].line, 0);
}

TEST_F(FormDatabaseTest, AnUnknownNameFailsTheLoad) {
    std::string text = FormText(20, {}, 5) + "PRACTICE_PHONNE 1 1 10 0\n";
    EXPECT_FALSE(Load(text));
    EXPECT_EQ(Log(), "UB92: ***ERROR*** " + dir_ +
                         "/ub92_db.dat: field  PRACTICE_PHONNE in file not one of the standard "
                         "names. Check for mispelling\n");
    EXPECT_EQ(LogCounters().hcfa, 1);
}

TEST_F(FormDatabaseTest, AShortFileNamesEveryMissingField) {
    EXPECT_FALSE(Load(FormText(20, {}, 370)));
    const std::string file = dir_ + "/ub92_db.dat";
    std::string expected = "UB92: ***ERROR***  " + file +
                           ": not enough parameters on a line, or not enough lines present\n";
    for (int n = 371; n <= 374; ++n)
        expected += "UB92: ***ERROR*** " + file + ": field  " +
                    StandardFormFields()[static_cast<size_t>(n - 1)].name +
                    " not present in file\n";
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(LogCounters().hcfa, 1);
}

TEST_F(FormDatabaseTest, ALineWithoutFourNumbersFailsTheLoad) {
    for (const char* bad : {"PRACTICE_NAME 1 1 10", "PRACTICE_NAME 1 x 10 0", "",
                            "AN_OVERLONG_NAME_OF_TWENTY_EIGHT 1 1 1 0"}) {
        SCOPED_TRACE(bad);
        LogCounters().Reset();
        std::string text = FormText(20, {}, 0) + bad + "\n" + FormText(20).substr(3);
        EXPECT_FALSE(Load(text));
        EXPECT_EQ(LogCounters().hcfa, 1);
    }
}

TEST_F(FormDatabaseTest, AnOverLongFieldIsCountedButLoads) {
    std::string text = FormText(20, {}, 373) + "REMARKS_4 19 1 51 0\n";
    EXPECT_TRUE(Load(text));
    EXPECT_EQ(Log(), "UB92: ***ERROR***  " + dir_ +
                         "/ub92_db.dat: Field REMARKS_4: Actual len=51 but must be <= to max "
                         "len=50\n");
    EXPECT_EQ(LogCounters().hcfa, 1);
    EXPECT_EQ(db_->fields[374].length, 51);
}

// A page of no lines would never read a line, so a claim list built over it
// would never see the end of its file: such a database does not load.
TEST_F(FormDatabaseTest, AFirstLineOfNoLinesPerPageFailsTheLoad) {
    for (const char* first : {"0", "-3", "lines", ""}) {
        SCOPED_TRACE(first);
        LogCounters().Reset();
        std::string text = FormText(20);
        text.replace(0, text.find('\n'), first);
        EXPECT_FALSE(Load(text));
        EXPECT_EQ(Log(), "UB92: ***ERROR***  " + dir_ +
                             "/ub92_db.dat: not enough parameters on a line, or not enough lines "
                             "present\n");
        EXPECT_EQ(LogCounters().hcfa, 1);
        TheProcessLog().Close();
        TheProcessLog().Open("w");
    }
}

TEST_F(FormDatabaseTest, APageLongerThanAnyFormFailsTheLoad) {
    // Two claims would be read as one page of it, and pass.
    struct Case {
        const char* first;
        int32_t lines;     // 0: the load fails
        const char* shown; // the count the log gives
    } cases[] = {{"10000", 10000, ""},
                 {"10001", 0, "10001"},
                 {"2000000000", 0, "2000000000"},
                 {"99999999999", 0, "2147483647"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        LogCounters().Reset();
        std::string text = FormText(20);
        text.replace(0, text.find('\n'), c.first);
        EXPECT_EQ(Load(text), c.lines > 0);
        EXPECT_EQ(db_->linesPerPage, c.lines);
        if (c.lines == 0) {
            EXPECT_EQ(Log(), "UB92: ***ERROR***  " + dir_ + "/ub92_db.dat: " + c.shown +
                                 " lines per claim page is more than 10000; the file is damaged\n");
            EXPECT_EQ(LogCounters().hcfa, 1);
        }
        TheProcessLog().Close();
        TheProcessLog().Open("w");
    }
}

TEST(LinesPerPage, OneRuleForTheRunAndTheEditor) {
    struct Case {
        const char* first;
        int32_t lines;
    } cases[] = {{"60", 60},   {"  24 lines per page", 24},
                 {"+1", 1},    {"10000", 10000},
                 {"10001", 0}, {"2000000000", 0},
                 {"0", 0},     {"-5", 0},
                 {"PAGE", 0},  {"", 0},
                 {"\t7\n", 7}};
    for (const Case& c : cases)
        EXPECT_EQ(LinesPerPageOf(c.first), c.lines) << c.first;
}

TEST_F(FormDatabaseTest, AMissingDatabaseIsLogged) {
    EXPECT_FALSE(LoadUb92FormDatabase(dir_, *db_));
    const std::string log = Log();
    EXPECT_NE(log.find("UB92: ***ERROR***  Can't open Database File! (" + dir_ + "/ub92_db.dat)\n"),
              std::string::npos)
        << log;
}

TEST_F(FormDatabaseTest, AddressPartsAtOnePlaceGiveTheirLayoutCode) {
    // Provider: address, city, state and zip at one place; patient: city and
    // state together; responsible party: state and zip together.
    std::string text = FormText(20);
    auto move = [&](const std::string& name, const std::string& position) {
        const size_t at = text.find("\n" + name + " ") + 1;
        const size_t end = text.find('\n', at);
        const size_t lengthAt = text.rfind(' ', text.rfind(' ', end - 1) - 1);
        text.replace(at, lengthAt - at, name + " " + position);
    };
    for (const char* name : {"PRACTICE_ADDRESS", "PRACTICE_CITY", "PRACTICE_STATE", "PRACTICE_ZIP"})
        move(name, "1 300");
    move("PATIENT_CITY", "2 300");
    move("PATIENT_STATE", "2 300");
    move("RESP_PARTY_STATE", "3 300");
    move("RESP_PARTY_ZIP", "3 300");
    ASSERT_TRUE(Load(text));
    EXPECT_EQ(db_->addressLayouts[kProviderAddressGroup], 7);
    EXPECT_EQ(db_->addressLayouts[kPatientAddressGroup], 2);
    EXPECT_EQ(db_->addressLayouts[kRespPartyAddressGroup], 1);
    EXPECT_EQ(db_->addressLayouts[kEmployer1AddressGroup], 0);
}

// ---- the paper format
// -----------------------------------------------------------------------------

TEST_F(FormDatabaseTest, PaperFormatLoadsAndCreatesItsClaimFile) {
    Put("ubpaper.dat", "1 PAPER FORM 66 A B C D E F G H\n" + FormText(66).substr(3));
    PaperFormat paper;
    EXPECT_TRUE(paper.Load(nullptr));
    EXPECT_TRUE(paper.IsLoaded());
    EXPECT_EQ(paper.LinesPerClaim(), 66);
    const std::string claims = platform::fs::ResolveCase(Path("ubpaper.cl0"));
    ASSERT_TRUE(platform::fs::Exists(claims));
    std::string bytes = "x";
    platform::fs::ReadFile(claims, bytes);
    EXPECT_EQ(bytes, "");
    EXPECT_TRUE(prompter_.History().empty());
}

TEST_F(FormDatabaseTest, AMissingPaperFormatIsShownInABox) {
    PaperFormat paper;
    EXPECT_FALSE(paper.Load(nullptr));
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].text, "Could not open " + dir_ + "/ubpaper.dat.");
    EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Error);
}

TEST_F(FormDatabaseTest, APaperFormatWithAnUnknownNameFails) {
    Put("ubpaper.dat", "1 PAPER FORM 66\nNOT_A_FIELD 1 1 1 0\n");
    PaperFormat paper;
    EXPECT_FALSE(paper.Load(nullptr));
    EXPECT_FALSE(paper.IsLoaded());
    EXPECT_FALSE(platform::fs::Exists(platform::fs::ResolveCase(Path("ubpaper.cl0"))));
}

// ---- extracting and storing fields ------------------------------------------------------------

TEST_F(FormDatabaseTest, AFieldPastTheEndOfAShortLineKeepsItsValue) {
    Place(1, 1, 10, 35); // PRACTICE_NAME
    StoreFormLine(*db_, "          GENERAL HOSPITAL", 1, *record_);
    EXPECT_EQ(record_->practice_name.View(), "GENERAL HOSPITAL");
    StoreFormLine(*db_, "SHORT", 1, *record_);
    EXPECT_EQ(record_->practice_name.View(), "GENERAL HOSPITAL");
    StoreFormLine(*db_, "            ", 1, *record_); // the column exists: the field is blank now
    EXPECT_EQ(record_->practice_name.View(), "");
    StoreFormLine(*db_, "          NOT ON THIS LINE", 2, *record_);
    EXPECT_EQ(record_->practice_name.View(), "");
}

TEST_F(FormDatabaseTest, FieldsAreCutToTheirLengthAndDropCommasUnlessKept) {
    Place(9, 1, 0, 8);   // PATIENT_CONTROL_NUMBER, commas dropped
    Place(2, 1, 15, 12); // PRACTICE_ADDRESS, commas kept
    StoreFormLine(*db_, "A,B,C,D,E,F,G  1 MAIN, SUITE 4", 1, *record_);
    EXPECT_EQ(record_->patient_control_no.View(), "ABCD");
    EXPECT_EQ(record_->practice_address.View(), "1 MAIN, SUIT");
    // A NUL ends a field's text, commas dropped before it or not; by the
    // descriptors and by the line index alike.
    const FormLineIndex index = IndexFormLines(*db_);
    for (const bool indexed : {false, true}) {
        const std::string line("A,B\0CD         1 MAIN\0 SUITE 4", 30);
        if (indexed)
            StoreFormLine(*db_, index, line, 1, *record_);
        else
            StoreFormLine(*db_, line, 1, *record_);
        // Nothing after the NUL is kept, even past the end of the text.
        EXPECT_EQ(std::string(record_->patient_control_no.text, 4), std::string("AB\0\0", 4));
        EXPECT_EQ(std::string(record_->practice_address.text, 8), std::string("1 MAIN\0\0", 8));
    }
}

TEST_F(FormDatabaseTest, StoredFieldsAreNormalisedByKind) {
    auto options = std::make_unique<CAppOptions>();
    options->DefaultPc = "9";
    SetAppOptions(options.get());
    struct Case {
        int number;
        const char* text;
        std::string (*value)(const Ub92ClaimRecord&);
        const char* expected;
    };
    const Case cases[] = {
        {12, "12-3456789", [](const Ub92ClaimRecord& r) { return r.federal_tax_id.Str(); },
         "123456789"},
        {13, "6/1/04", [](const Ub92ClaimRecord& r) { return r.statement_from.Str(); }, "060104"},
        {24, "1/2/45", [](const Ub92ClaimRecord& r) { return r.patient_birth_date.Str(); },
         "01021945"},
        {19, "DOE, JANE (MS) #2 O'NEIL",
         [](const Ub92ClaimRecord& r) { return r.patient_name.Str(); }, "DOE, JANE MS 2 O'NEIL"},
        {144, "$1,200.00", [](const Ub92ClaimRecord& r) { return r.hcpcs_rates[0].Str(); },
         "1200.00"},
        {213, "1,200.00", [](const Ub92ClaimRecord& r) { return r.total_charges[0].Str(); },
         "1200.00"},
        {283, "blue-cross/shield", [](const Ub92ClaimRecord& r) { return r.payer_name[1].Str(); },
         "BLUE CROSS SHIELD"},
        {283, "X", [](const Ub92ClaimRecord& r) { return r.payer_responsibility[1].Str(); }, "S"},
        {285, "12-34-5", [](const Ub92ClaimRecord& r) { return r.provider_no[0].Str(); }, "12345"},
        {309, "123 45-6789A", [](const Ub92ClaimRecord& r) { return r.cert_ssn_hic_id[0].Str(); },
         "123456789A"},
        {303, "  DOE, JANE", [](const Ub92ClaimRecord& r) { return r.insured_name[0].Str(); },
         "DOE, JANE"},
        {364, "   ", [](const Ub92ClaimRecord& r) { return r.procedure_coding_method.Str(); }, "9"},
        {364, "4", [](const Ub92ClaimRecord& r) { return r.procedure_coding_method.Str(); }, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto record = std::make_unique<Ub92ClaimRecord>();
        Place(c.number, 1, 0, 30);
        StoreFormLine(*db_, c.text, 1, *record);
        EXPECT_EQ(c.value(*record), c.expected);
        db_->fields[static_cast<size_t>(c.number)] = FormFieldSpec{};
    }
}

TEST_F(FormDatabaseTest, FilledFieldsNotListedAreMarkedNew) {
    NewFieldList list;
    list.SetFlag(1, NewFieldList::kListed);
    db_->fieldUse = &list;
    Place(1, 1, 0, 10);  // listed
    Place(3, 1, 10, 10); // PRACTICE_CITY, filled
    Place(6, 1, 20, 10); // PRACTICE_PHONE, blank
    StoreFormLine(*db_, "HOSPITAL  TOWN", 1, *record_);
    EXPECT_EQ(list.Flag(1), NewFieldList::kListed);
    EXPECT_EQ(list.Flag(3), NewFieldList::kNewlyFilled);
    EXPECT_EQ(list.Flag(6), NewFieldList::kNotListed);
}

TEST_F(FormDatabaseTest, TheQuickReadChecksTypeOfBillAndTaxId) {
    Place(10, 1, 0, 6);  // TYPE_OF_BILL
    Place(12, 2, 0, 17); // FEDERAL_TAX_ID
    Place(1, 1, 10, 20); // PRACTICE_NAME: not part of the quick read
    struct Case {
        const char* bill;
        bool ok;
    };
    for (const Case& c :
         {Case{"13A", true}, Case{"131", true}, Case{" 111 ", true}, Case{"1A3", false},
          Case{"13", false}, Case{"", false}, Case{"A13", false}}) {
        SCOPED_TRACE(c.bill);
        std::string line = std::string(c.bill) + std::string(12, ' ') + "HOSPITAL";
        EXPECT_EQ(ScanFormLine(*db_, line, *record_, 1), c.ok);
    }
    EXPECT_EQ(record_->practice_name.View(), "");
    for (const Case& c :
         {Case{"12-3456789", true}, Case{"123456789", true}, Case{"12345678", false},
          Case{"12345678O", false}, Case{"", false}, Case{"1234567890", true}}) {
        SCOPED_TRACE(c.bill);
        EXPECT_EQ(ScanFormLine(*db_, c.bill, *record_, 2), c.ok);
    }
    EXPECT_EQ(record_->federal_tax_id.View(), "1234567890");
}

// A line as the file holds it is cleaned in one pass; it must give what
// cleaning the line GetsDroppingRest reads step by step gives (NULs squeezed
// out, tabs expanded and cut, control bytes blanked, upper case).
TEST(PrintImageLine, OnePassCleaningIsTheStepByStepOne) {
    const std::string alphabet("\0\t\r\x01\x1f\x7f\x80\xff aAzZ,9", 16);
    std::mt19937 random(113);
    for (int round = 0; round < 5000; ++round) {
        std::string raw;
        const size_t length = random() % 420;
        // Every other line without NULs and tabs, as most lines are.
        const size_t from = round % 2 == 0 ? 0 : 2;
        for (size_t i = 0; i < length; ++i)
            raw += alphabet[from + random() % (alphabet.size() - from)];
        if (round % 7 == 0) raw = std::string(random() % 60, '\t') + raw;
        // What GetsDroppingRest gives for a print line: the '\n' kept when
        // it fits in 350 characters.
        raw.resize(std::min(raw.size(), kPrintLineWidth));
        std::string stepwise = raw.size() < kPrintLineWidth ? raw + "\n" : raw;
        RemoveNulChars(stepwise, kPrintLineWidth + 1);
        ExpandTabs(stepwise, kPrintLineWidth + 1);
        BlankControlChars(stepwise, kPrintLineWidth + 1);
        UpperCaseFixed(stepwise, stepwise.size());
        std::string line = "old";
        const bool comma = MakePrintImageLine(raw, line);
        ASSERT_EQ(line, stepwise) << testing::PrintToString(raw);
        // The comma it tells of is the one the line holds.
        ASSERT_EQ(comma, line.find(',') != std::string::npos) << testing::PrintToString(raw);
    }
}

// Every standard field's text in the record, and the payer responsibilities.
std::vector<std::string> FormFieldTexts(const Ub92ClaimRecord& record) {
    std::vector<std::string> texts;
    for (const StandardFormField& f : StandardFormFields())
        texts.emplace_back(f.field->At(const_cast<Ub92ClaimRecord&>(record), f.slot).View());
    for (const auto& responsibility : record.payer_responsibility)
        texts.emplace_back(responsibility.View());
    return texts;
}

TEST_F(FormDatabaseTest, TheLineIndexStoresAndScansWhatTheDescriptorsDo) {
    ASSERT_TRUE(Load(FormText(24)));
    // Fields on the same line, overlapping, on a line past the page and past
    // the index, and a descriptor whose number is not its slot.
    Place(10, 2, 0, 6);
    Place(12, 2, 3, 17);
    Place(19, 30, 0, 40);
    Place(282, 20000, 0, 10);
    db_->fields[300].field_number = 301;
    const FormLineIndex index = IndexFormLines(*db_);
    std::mt19937 random(7);
    // A NUL ends a field's text; commas are dropped from most fields.
    const std::string alphabet(" 0123456789-,$/ABCXYZ\0", 22);
    for (int round = 0; round < 300; ++round) {
        const int lineNumber = std::vector<int>{1, 2, 5, 19, 24, 30, 20000, -1}[round % 8];
        std::string line;
        const size_t length = random() % 380;
        // Every third line mostly blanks, as most of a form's fields are.
        for (size_t i = 0; i < length; ++i)
            line +=
                round % 3 == 0 && random() % 8 != 0 ? ' ' : alphabet[random() % alphabet.size()];
        if (round % 5 == 0) line += "\nAFTER THE NEWLINE";
        SCOPED_TRACE(testing::Message() << "line " << lineNumber << ": " << line);
        auto byIndex = std::make_unique<Ub92ClaimRecord>();
        auto byDescriptors = std::make_unique<Ub92ClaimRecord>();
        StoreFormLine(*db_, index, line, lineNumber, *byIndex);
        StoreFormLine(*db_, line, lineNumber, *byDescriptors);
        ASSERT_EQ(FormFieldTexts(*byIndex), FormFieldTexts(*byDescriptors));
        byIndex = std::make_unique<Ub92ClaimRecord>();
        byDescriptors = std::make_unique<Ub92ClaimRecord>();
        ASSERT_EQ(ScanFormLine(*db_, index, line, *byIndex, lineNumber),
                  ScanFormLine(*db_, line, *byDescriptors, lineNumber));
        ASSERT_EQ(FormFieldTexts(*byIndex), FormFieldTexts(*byDescriptors));

        // The same line made a print line, cut with the comma its making
        // told of rather than looked over again.
        std::string print;
        const bool comma = MakePrintImageLine(line, print);
        byIndex = std::make_unique<Ub92ClaimRecord>();
        byDescriptors = std::make_unique<Ub92ClaimRecord>();
        StorePrintLine(*db_, index, print, comma, lineNumber, *byIndex);
        StoreFormLine(*db_, print, lineNumber, *byDescriptors);
        ASSERT_EQ(FormFieldTexts(*byIndex), FormFieldTexts(*byDescriptors));
        byIndex = std::make_unique<Ub92ClaimRecord>();
        byDescriptors = std::make_unique<Ub92ClaimRecord>();
        ASSERT_EQ(ScanPrintLine(*db_, index, print, comma, *byIndex, lineNumber),
                  ScanFormLine(*db_, print, *byDescriptors, lineNumber));
        ASSERT_EQ(FormFieldTexts(*byIndex), FormFieldTexts(*byDescriptors));
    }
}

TEST_F(FormDatabaseTest, DatesAndAmountsAreStoredAsTheirNormalisingMakesThem) {
    // Dates of the usual shape and near it, amounts of digits and points and
    // near them: each stored as the normalisers' general work makes of the
    // field's text (the reader takes the usual shapes without it).
    const char* const dates[] = {"06/01/04",  "12/31/2004", "6/01/04",    "06/1/04",  "06/01/4",
                                 "06/01/204", "06-01-04",   "06/01/04/",  "0a/01/04", "06/01/0x",
                                 "060104",    "06/01 04",   "//////",     "06//0104", "1/2/45",
                                 "06.01.04",  "99/99/99",   "06/01/2004X"};
    const char* const amounts[] = {"120.00", "1.5",   "12.",   ".50", "1.2.3", "..",    "5",
                                   "12",     "12000", "1,200", "$12", "12 00", "12.0a", "-1.00"};
    struct Kind {
        int number;
        std::span<const char* const> texts;
        void (*normalise)(std::string&);
        std::string (*value)(const Ub92ClaimRecord&);
    };
    const Kind kinds[] = {
        {13, dates, NormalizeDateDigitsInGeneral,
         [](const Ub92ClaimRecord& r) { return r.statement_from.Str(); }},
        {213, amounts, NormalizeAmountTextInGeneral,
         [](const Ub92ClaimRecord& r) { return r.total_charges[0].Str(); }},
    };
    for (const Kind& kind : kinds) {
        Place(kind.number, 1, 2, 12);
        const FormLineIndex index = IndexFormLines(*db_);
        for (const char* text : kind.texts) {
            SCOPED_TRACE(text);
            std::string expected(text);
            kind.normalise(expected);
            const std::string line = "  " + std::string(text);
            auto byDescriptors = std::make_unique<Ub92ClaimRecord>();
            StoreFormLine(*db_, line, 1, *byDescriptors);
            EXPECT_EQ(kind.value(*byDescriptors), expected);
            auto byIndex = std::make_unique<Ub92ClaimRecord>();
            StorePrintLine(*db_, index, line, line.find(',') != std::string::npos, 1, *byIndex);
            EXPECT_EQ(kind.value(*byIndex), expected);
        }
        db_->fields[static_cast<size_t>(kind.number)] = FormFieldSpec{};
    }
}

TEST_F(FormDatabaseTest, PrintLinesStoreOverEarlierValuesAsTheDescriptorsDo) {
    ASSERT_TRUE(Load(FormText(24)));
    auto options = std::make_unique<CAppOptions>();
    options->DefaultPc = "9";
    SetAppOptions(options.get());
    std::mt19937 random(11);
    // Each field of lines 1 to 3 given a column of its own order, so that
    // the order of the columns is not that of the descriptors: plain fields,
    // dates, amounts, names, payers and the coding method among them.
    for (int line = 1; line <= 3; ++line) {
        std::vector<int> numbers;
        for (int number = 1; number <= kStandardFieldCount; ++number)
            if (db_->fields[static_cast<size_t>(number)].line == line) numbers.push_back(number);
        std::shuffle(numbers.begin(), numbers.end(), random);
        for (size_t i = 0; i < numbers.size(); ++i)
            Place(numbers[i], line, static_cast<int>(i * 15 + random() % 5),
                  static_cast<int>(random() % 20));
    }
    Place(283, 2, 7, 12);  // PAYER_2
    Place(364, 3, 40, 3);  // PC
    Place(24, 1, 200, 10); // PATIENT_BIRTHDATE
    const FormLineIndex index = IndexFormLines(*db_);
    auto byIndex = std::make_unique<Ub92ClaimRecord>();
    auto byDescriptors = std::make_unique<Ub92ClaimRecord>();
    const std::string alphabet(" 0123456789-,$/.ABCXYZ");
    for (int round = 0; round < 400; ++round) {
        // Lines of every length, many too short to reach most fields, stored
        // over what the lines before left in the same records.
        const int lineNumber = 1 + round % 3;
        const size_t length = random() % 4 == 0 ? random() % 330 : random() % 60;
        std::string line;
        for (size_t i = 0; i < length; ++i)
            line += random() % 3 == 0 ? ' ' : alphabet[random() % alphabet.size()];
        SCOPED_TRACE(testing::Message() << "line " << lineNumber << ": " << line);
        std::string print;
        const bool comma = MakePrintImageLine(line, print);
        StorePrintLine(*db_, index, print, comma, lineNumber, *byIndex);
        StoreFormLine(*db_, print, lineNumber, *byDescriptors);
        ASSERT_EQ(FormFieldTexts(*byIndex), FormFieldTexts(*byDescriptors));
    }
    SetAppOptions(nullptr);
}

} // namespace
} // namespace corvix
