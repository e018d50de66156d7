/*
 * Checks how CInsOpt::Load turns an insurance options file into three lists: insurances, insurance
 * files and doctor data. A test writes plain text with PutOptions, which stores it scrambled in
 * the fixture's directory, and Load unscrambles it, follows the section lines and converts the
 * comma-separated columns. Problems show up in two places, the false result of Load and the
 * message boxes that the scripted prompter records and Boxes returns. A record that fails its
 * checks is still kept in its list, so tests can look at the converted values of a rejected line.
 * The prompter belongs to the fixture and gathers boxes across loads, so loops that count boxes
 * either replace it or remember where they started.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "claims/record/carrier_class.h"
#include "claims/tables/ins_opt.h"
#include "testsupport/claims/insurance_fixture.h"

namespace corvix::testing {
namespace {

using testsupport::claims::FileLine;
using testsupport::claims::InsuranceFixture;

// A valid [insurances] record without its line end. Its id is 1, so [doctorData] lines with index
// 1 find their insurance when this record is in the file.
const std::string kInsurance = "1,CARR_MEDICARE,NM,CARR_MEDICARE,NM,DOC,TRUE,C,MEDICARE NM";

class InsOptTest : public InsuranceFixture {
protected:
    // Writes the file under the name that belongs to the variant, because Load builds the same
    // name from the variant it is given.
    bool Load(const std::string& plain, int variant = CInsOpt::kUb92) {
        PutOptions(plain, CInsOpt::FileName(variant));
        return opt_.Load(dir_, variant);
    }
    CInsOpt opt_;
};

// The comment line ahead of the first section must cause neither a record nor a box. FileLine
// gives a valid [insurance files] record, and its map replaces columns by number, counted from 1.
TEST_F(InsOptTest, ReadsEachSectionInFileOrder) {
    ASSERT_TRUE(Load("# practice options\n"
                     "[insurances]\n" +
                     kInsurance +
                     "\n"
                     "2,CARR_MEDICAID,NM,CARR_MEDICAID,ALL_STATES,DOC2,FALSE,D,MEDICAID\n"
                     "[insurance files]\n" +
                     FileLine() + "\n" + FileLine({{1, "CARR_MEDICAID"}, {2, "ALL_STATES"}}) +
                     "\n"
                     "[doctorData]\n"
                     "1,12345\n"))
        << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(Boxes().empty());
    ASSERT_EQ(opt_.Insurances().size(), 2u);
    const InsuranceStruct& a = opt_.Insurances()[0];
    EXPECT_EQ(a.insuranceId, 1);
    EXPECT_EQ(a.carrierId, CARR_MEDICARE);
    // States are stored as numbers: NM becomes 33, while ALL_STATES becomes 0, as the second
    // records show. 0 is thus a valid state and not a sign of failure.
    EXPECT_EQ(a.carrierStateId, 33);
    EXPECT_EQ(a.destinationCarrierId, CARR_MEDICARE);
    EXPECT_EQ(a.doctorDataName, "DOC");
    EXPECT_EQ(a.flag, 1);
    EXPECT_EQ(a.payorSrc, 'C');
    EXPECT_EQ(a.insuranceName, "MEDICARE NM");
    EXPECT_EQ(opt_.Insurances()[1].flag, 0);
    EXPECT_EQ(opt_.Insurances()[1].destinationCarrierStateId, 0);

    ASSERT_EQ(opt_.InsuranceFiles().size(), 2u);
    const InsuranceFileStruct& f = opt_.InsuranceFiles()[0];
    EXPECT_EQ(f.carrierId, CARR_MEDICARE);
    EXPECT_EQ(f.stateId, 33);
    const InsuranceFileConfig& c = f.config;
    EXPECT_EQ(c.numericId1, 1);
    EXPECT_EQ(c.numericId2, 2);
    EXPECT_EQ(c.numericId3, 3);
    EXPECT_EQ(c.fileEndFlags, kFileEndCrLf);
    EXPECT_EQ(c.codeCharacter, '_');
    EXPECT_EQ(c.identifierText1, "SUBMIT01");
    EXPECT_EQ(c.identifierText2, "RECV01");
    EXPECT_EQ(c.identifierText3, ""); // NULL
    EXPECT_EQ(c.hipaaFlag, 1);
    EXPECT_EQ(c.versionText, "00401");
    EXPECT_EQ(c.identifierText4, "ID4");
    EXPECT_EQ(c.identifierText5, ""); // __
    // These are computed limits and not the columns as written; InsuranceFileConversions below
    // shows the factors, such as 3 in column 17 giving 36.
    EXPECT_EQ(c.limits, (std::array<int32_t, kLimitCount>{99, 40, 48, 40, 8, 32, 20}));
    EXPECT_EQ(c.headerFlags, 3);
    EXPECT_EQ(c.column24Flag, 1);
    EXPECT_EQ(c.outputFormat, kFormatUbNsf);
    EXPECT_EQ(c.route, kRouteBbs);
    EXPECT_EQ(c.carrierDirectory, "UBMCARE");
    EXPECT_EQ(c.column28Text, "X");
    EXPECT_EQ(c.column29Flag, 1);
    EXPECT_EQ(c.column30Number, 7);
    EXPECT_EQ(c.furtherNumbers, (std::array<int32_t, 7>{0, 0, 0, 0, 1, 2, 4}));
    EXPECT_EQ(opt_.InsuranceFiles()[1].stateId, 0);

    ASSERT_EQ(opt_.DoctorData().size(), 1u);
    // The index refers to the insuranceId of a record, here 1, and not to a position in the list,
    // where the first record is at 0.
    EXPECT_EQ(opt_.DoctorData()[0].insuranceIndex, 1);
    EXPECT_EQ(opt_.DoctorData()[0].payerCode, "12345");
}

TEST_F(InsOptTest, SectionLinesOpenAndCloseSections) {
    // A section line with blanks and a comment opens its section; a line in
    // brackets naming no known section closes it, and records after it are
    // ignored until the next known section line.
    EXPECT_TRUE(Load("[insurances]    # the insurances\n" + kInsurance +
                     "\n"
                     "[unknown section]\n"
                     "2,CARR_MEDICAID,NM,CARR_MEDICAID,NM,DOC,,D,IGNORED\n"
                     "3,garbage,that,would,be,reported\n"
                     "[insurances]\n"
                     "4,CARR_BCBS,NM,CARR_BCBS,NM,DOC,,G,BCBS\n"
                     "5,CARR_BCBS,NM,CARR_BCBS,NM,DOC,,G,BCBS # comment [doctorData]\n"));
    // Opening [insurances] a second time adds to the list instead of starting it again. The line
    // with id 3 would have raised a box if it had been checked, so the empty Boxes below proves
    // that it was skipped.
    ASSERT_EQ(opt_.Insurances().size(), 3u);
    EXPECT_EQ(opt_.Insurances()[0].insuranceId, 1);
    EXPECT_EQ(opt_.Insurances()[1].insuranceId, 4);
    // The comment and the blank before it are cut off before the columns are read, so the section
    // name inside the comment has no effect.
    EXPECT_EQ(opt_.Insurances()[2].insuranceName, "BCBS");
    EXPECT_TRUE(Boxes().empty());
}

// These lines are dropped before any check: "1,2" has a payer code that is too short, but it
// raises no box and leaves no record. Compare "1,1234" in DoctorDataChecks, which is long enough
// to be read and is reported.
TEST_F(InsOptTest, ShortBlankAndCommaLinesAreSkipped) {
    EXPECT_TRUE(Load("[doctorData]\n"
                     "1,2\n"
                     "      \n"
                     "\t \n"
                     ",,,,12345\n"
                     "\n"
                     "[insurances]\n" +
                     kInsurance + "\n"));
    EXPECT_TRUE(opt_.DoctorData().empty());
    EXPECT_EQ(opt_.Insurances().size(), 1u);
    EXPECT_TRUE(Boxes().empty());
}

// Payer codes of 5 to 8 characters pass, measured after trimming. "0,12345" gives two boxes: one
// from the check of the line, because index 0 is refused, and one from the search at the end,
// because no insurance has id 0. "1,1234" gives only the first kind, since insurance 1 exists.
TEST_F(InsOptTest, DoctorDataChecks) {
    // An index that no insurance carries is reported a second time at the end.
    struct Case {
        std::string line;
        size_t boxes;
    } cases[] = {
        {"1,1234", 1},                      // payer code of four characters
        {"1,12345678", 0},                  // eight is the longest accepted
        {"1,123456789", 1}, {"0,12345", 2}, // index 0
        {"abc,12345", 2},                   // a non-number is 0
        {"1,  12345  ", 0},
    };
    for (const Case& c : cases) {
        // A new prompter and a new CInsOpt for each case make the box count belong to that one
        // line.
        prompter_ = platform::prompt::ScriptedPrompter();
        CInsOpt opt;
        PutOptions("[insurances]\n" + kInsurance + "\n[doctorData]\n" + c.line + "\n");
        bool loaded = opt.Load(dir_, CInsOpt::kUb92);
        EXPECT_EQ(loaded, c.boxes == 0) << c.line;
        ASSERT_EQ(opt.DoctorData().size(), 1u) << c.line; // kept either way
        ASSERT_EQ(Boxes().size(), c.boxes) << c.line;
        if (c.boxes > 0) {
            // The text is the same for a bad index and for a bad code length, and it quotes the
            // line as it stands in the file.
            EXPECT_EQ(Boxes()[0],
                      "Invalid line in insUb92.opt in the [doctorData] section! Line = <" + c.line +
                          ">. Non-numeric insurance index or payer code is wrong length.");
            EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Warning);
        }
        if (c.boxes > 1) {
            // Only the start of the message is compared: rfind with position 0 can match nowhere
            // but at the beginning. The value in angle brackets is the payer code, not the index.
            EXPECT_EQ(Boxes()[1].rfind("Insurance ID for <12345> in the [DoctorData]", 0), 0u);
        }
    }
}

// Several lines have more than one fault, which fixes the order of the checks: insurance id before
// carrier state, then destination carrier, destination state, doctor data name, insurance name and
// last payorSrc. For example, the line with id 0 and state QQ is reported for its id alone.
// Columns left off the end of a line count as blank.
TEST_F(InsOptTest, InsuranceChecksReportTheFirstFailureOnly) {
    struct Case {
        std::string line;
        std::string reason; // empty: valid
    } cases[] = {
        {"1,CARR_NONE,NM,CARR_NONE,QQ,,,,", "The pInsuranceStruct->carrierId is CARR_UNKNOWN"},
        {"0,CARR_MEDICARE,QQ,CARR_MEDICARE,NM,DOC,,C,NAME",
         "The pInsuranceStruct->insuranceId is zero"},
        {"1,CARR_MEDICARE,QQ,CARR_NONE,NM,DOC,,C,NAME",
         "The pInsuranceStruct->carrierStateId is STATE_UNKNOWN"},
        {"1,CARR_MEDICARE,NM,CARR_NONE,QQ,DOC,,C,NAME",
         "The pInsuranceStruct->destinationCarrierId is CARR_UNKNOWN"},
        // Unknown destination state and empty doctor data name: the state only.
        {"1,CARR_MEDICARE,NM,CARR_MEDICARE,QQ,,,C,NAME",
         "The pInsuranceStruct->destinationCarrierStateId is STATE_UNKNOWN"},
        {"1,CARR_MEDICARE,NM,CARR_MEDICARE,NM,,,C,",
         "The pInsuranceStruct->doctorDataName is blank"},
        {"1,CARR_MEDICARE,NM,CARR_MEDICARE,NM,DOC,,,",
         "The pInsuranceStruct->insuranceName is blank"},
        {"1,CARR_MEDICARE,NM,CARR_MEDICARE,NM,DOC,,,NAME",
         "The pInsuranceStruct->payorSrc is zero"},
        {"1,CARR_MEDICARE,NM,CARR_MEDICARE,NM,DOC", "The pInsuranceStruct->insuranceName is blank"},
        {"1,CARR_MEDICARE,00,CARR_PAPER,ALL_STATES,DOC,xTRUEx,_,NAME", ""},
    };
    for (const Case& c : cases) {
        prompter_ = platform::prompt::ScriptedPrompter();
        CInsOpt opt;
        PutOptions("[insurances]\n" + c.line + "\n");
        EXPECT_EQ(opt.Load(dir_, CInsOpt::kUb92), c.reason.empty()) << c.line;
        ASSERT_EQ(opt.Insurances().size(), 1u);
        if (c.reason.empty()) {
            EXPECT_TRUE(Boxes().empty()) << c.line;
            // The flag is set from "xTRUEx", so TRUE is looked for inside the column and need not
            // fill it. The "_" in the payorSrc column is an ordinary character and passes the
            // check for zero.
            EXPECT_EQ(opt.Insurances()[0].flag, 1);
            EXPECT_EQ(opt.Insurances()[0].payorSrc, '_');
        } else {
            ASSERT_EQ(Boxes().size(), 1u) << c.line;
            EXPECT_EQ(Boxes()[0],
                      "Invalid line in insUb92.opt in the [insurances] section! Line = <" + c.line +
                          ">.\n" + c.reason);
        }
    }
}

// Starts from a valid line and changes one column, or two where one rule depends on another.
// Column 3 may be 0 only if column 25 is PAPER, and column 13 may be blank if column 25 is one of
// the two ANSI837 formats. Directories are judged by where they lead: "a/../x" stays inside,
// "a/../../x" climbs out, and "..x" is a plain name.
TEST_F(InsOptTest, InsuranceFileRules) {
    struct Case {
        std::map<int, std::string> changes;
        bool valid;
    } cases[] = {
        {{}, true},
        {{{1, "CARR_NONE"}}, false},
        {{{2, "QQ"}}, false},
        {{{2, ""}}, false},
        {{{2, "00"}}, true},
        {{{3, "0"}}, false},
        {{{3, "0"}, {25, "PAPER"}}, true}, // paper files need no carrier index
        {{{6, ""}}, false},
        {{{6, "FILE_END_NOTHING"}}, true},
        {{{7, ""}}, false},
        {{{8, ""}}, false},
        {{{9, ""}}, false},
        {{{10, ""}}, true},
        {{{12, ""}}, false},
        {{{13, ""}}, false},
        {{{13, ""}, {25, "UB_ANSI837"}}, true},
        {{{13, ""}, {25, "HCFA_ANSI837"}}, true},
        {{{22, ""}}, false},
        {{{23, ""}}, false},
        {{{24, ""}}, false},
        {{{25, ""}}, false},
        {{{25, "ub_nsf"}}, false},
        {{{26, "MODEM"}}, false},
        {{{26, "DIRECT"}}, true},
        {{{27, ""}}, false},
        {{{28, ""}}, false},
        {{{30, ""}}, false},
        {{{30, "0"}}, true},
        // The carrier directory must stay inside the program directory.
        {{{27, "../x"}}, false},
        {{{27, "/x"}}, false},
        {{{27, "..\\x"}}, false},
        {{{27, "C:\\x"}}, false},
        {{{27, "a/../../x"}}, false},
        {{{27, "a/../x"}}, true},
        {{{27, "..x"}}, true},
    };
    for (const Case& c : cases) {
        prompter_ = platform::prompt::ScriptedPrompter();
        CInsOpt opt;
        std::string line = FileLine(c.changes);
        PutOptions("[insurance files]\n" + line + "\n");
        EXPECT_EQ(opt.Load(dir_, CInsOpt::kUb92), c.valid) << line;
        ASSERT_EQ(opt.InsuranceFiles().size(), 1u);
        if (c.valid) {
            EXPECT_TRUE(Boxes().empty()) << line;
        } else {
            ASSERT_EQ(Boxes().size(), 1u) << line;
            // Unlike the box for [insurances], this one gives no reason after the line.
            EXPECT_EQ(Boxes()[0],
                      "Invalid line in insUb92.opt in the [insurance files] section! Line = <" +
                          line + ">.");
        }
    }
}

TEST_F(InsOptTest, InsuranceFileConversions) {
    // The cases check two kinds of target with one loop. If field is null, limit is an index into
    // config.limits; otherwise field picks a member of the config and limit is not used.
    struct Case {
        std::map<int, std::string> changes;
        int32_t InsuranceFileConfig::*field; // or null when the check is on limits
        int limit;
        // Most limits are the column times a fixed factor, so 3 gives 30 condition codes and 36
        // value codes. Service lines are capped at 99 instead. Occurrence codes take 10 for
        // version 00401 but 7 for 00500 and 00600, hence 20 and 14. The wrapped values follow from
        // 32 bits: 1000000000 * 10 less 2 * 4294967296 is 1410065408. Header flags combine two
        // columns: EACH_AA0 gives 5 and TRUE in column 23 adds 2, which makes 7.
        int32_t expected;
    } cases[] = {
        {{{15, "150"}}, nullptr, kMaxServiceLines, 99},
        {{{15, "99"}}, nullptr, kMaxServiceLines, 99},
        {{{18, "2"}, {12, "00401"}}, nullptr, kMaxOccurrenceCodes, 20},
        {{{18, "2"}, {12, "00500"}}, nullptr, kMaxOccurrenceCodes, 14},
        {{{18, "2"}, {12, "00600"}}, nullptr, kMaxOccurrenceCodes, 14},
        {{{16, "3"}}, nullptr, kMaxConditionCodes, 30},
        {{{17, "3"}}, nullptr, kMaxValueCodes, 36},
        {{{19, "3"}}, nullptr, kMaxOccurrenceSpanCodes, 6},
        {{{20, "3"}}, nullptr, kMaxOtherDiagnoses, 24},
        {{{21, "3"}}, nullptr, kMaxOtherProcedures, 15},
        // Ten-digit counts wrap at 32 bits instead of overflowing.
        {{{17, "2147483647"}}, nullptr, kMaxValueCodes, -12},
        {{{16, "1000000000"}}, nullptr, kMaxConditionCodes, 1410065408},
        {{{6, "FILE_END_CRLF FILE_END_CTLZ"}}, &InsuranceFileConfig::fileEndFlags, 0, 5},
        {{{6, "FILE_END_LF|FILE_END_CTLC"}}, &InsuranceFileConfig::fileEndFlags, 0, 10},
        {{{6, "FILE_END_NOTHING"}}, &InsuranceFileConfig::fileEndFlags, 0, 0},
        {{{11, "true"}}, &InsuranceFileConfig::hipaaFlag, 0, 1},
        {{{11, "TRUE!"}}, &InsuranceFileConfig::hipaaFlag, 0, 0},
        {{{22, "EACH_AA0"}, {23, "FALSE"}}, &InsuranceFileConfig::headerFlags, 0, 5},
        {{{22, "EACH_AA0"}, {23, "TRUE"}}, &InsuranceFileConfig::headerFlags, 0, 7},
        {{{22, "true"}, {23, "TRUE"}}, &InsuranceFileConfig::headerFlags, 0, 2},
        {{{24, "YES"}}, &InsuranceFileConfig::column24Flag, 0, 0},
        {{{25, "UB_ANSI837"}}, &InsuranceFileConfig::outputFormat, 0, kFormatUbAnsi837},
        {{{25, "UB_NEIC"}}, &InsuranceFileConfig::outputFormat, 0, kFormatUbNeic},
        {{{25, "PAPER"}}, &InsuranceFileConfig::outputFormat, 0, kFormatUbPaper},
        {{{25, "HCFA_NSF"}}, &InsuranceFileConfig::outputFormat, 0, kFormatHcfaNsf},
        {{{25, "HCFA_ANSI837"}}, &InsuranceFileConfig::outputFormat, 0, kFormatHcfaAnsi837},
        {{{26, "DIRECT"}}, &InsuranceFileConfig::route, 0, kRouteDirect},
        {{{29, "f"}}, &InsuranceFileConfig::column29Flag, 0, 1},
        {{{29, "x"}}, &InsuranceFileConfig::column29Flag, 0, 0},
        {{{30, "-12"}}, &InsuranceFileConfig::column30Number, 0, -12},
        {{{3, " 42abc"}}, &InsuranceFileConfig::numericId1, 0, 42},
    };
    for (const Case& c : cases) {
        CInsOpt opt;
        std::string line = FileLine(c.changes);
        PutOptions("[insurance files]\n" + line + "\n");
        // The result is left unchecked because only the conversion matters here, and the record is
        // kept whether or not the line passes.
        opt.Load(dir_, CInsOpt::kUb92);
        ASSERT_EQ(opt.InsuranceFiles().size(), 1u);
        const InsuranceFileConfig& config = opt.InsuranceFiles()[0].config;
        // The parentheses and .* read the member that the case points to, so one line serves
        // fields of the same type.
        int32_t got = c.field ? config.*(c.field) : config.limits[static_cast<size_t>(c.limit)];
        EXPECT_EQ(got, c.expected) << line;
    }
}

// The same keyword gave kFormatUbPaper under kUb92 in the table above; under kHcfa it must give
// the HCFA format.
TEST_F(InsOptTest, PaperKeywordDependsOnTheVariant) {
    ASSERT_TRUE(Load("[insurance files]\n" + FileLine({{25, "PAPER"}}) + "\n", CInsOpt::kHcfa));
    EXPECT_EQ(opt_.InsuranceFiles()[0].config.outputFormat, kFormatHcfaPaper);
}

// Indexes 7 and 9 pass the check of the line itself, so the only boxes come from the search after
// reading. They follow the order of the lines, and index 1 raises none.
TEST_F(InsOptTest, EachUnmatchedDoctorIndexIsReportedOnce) {
    EXPECT_FALSE(Load("[insurances]\n" + kInsurance +
                      "\n"
                      "[doctorData]\n"
                      "1,11111\n"
                      "7,77777\n"
                      "9,99999\n"));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Insurance ID for <77777> in the [DoctorData] "
                                                 "section was not found in the [insurances] "
                                                 "section of the file <insUb92.opt>!",
                                                 "Insurance ID for <99999> in the [DoctorData] "
                                                 "section was not found in the [insurances] "
                                                 "section of the file <insUb92.opt>!"}));
}

TEST_F(InsOptTest, MissingFileIsShownAndLogged) {
    EXPECT_FALSE(opt_.Load(dir_, CInsOpt::kUb92));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Could not open file <insUb92.opt> in " + dir_ + "!");
    // One entry is counted in the hcfa log although the variant loaded is kUb92.
    EXPECT_EQ(LogCounters().hcfa, 1);
    EXPECT_TRUE(opt_.Insurances().empty());
}

TEST_F(InsOptTest, StoredFileIsScrambled) {
    // The same text stored plain is not an options file: unscrambled, it
    // has no section.
    Put("insUb92.opt", "[doctorData]\n1,12345\n");
    // The file exists and can be opened, so this failure differs from that of an absent file:
    // unscrambling plain text just yields no section line.
    EXPECT_FALSE(opt_.Load(dir_, CInsOpt::kUb92));
    EXPECT_TRUE(opt_.DoctorData().empty());
}

TEST_F(InsOptTest, AFileWithoutAnySectionStopsLikeAMissingOne) {
    std::string random;
    uint32_t x = 2463534242u;
    // Shifts and exclusive ors from a fixed start value give the same 4096 bytes on each run, so a
    // failure can be repeated. The unsigned 32-bit type matters, because bits shifted out at the
    // top must be lost.
    for (int i = 0; i < 4096; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        random.push_back(static_cast<char>(x & 0xFF));
    }
    // The same box is expected for the four cases below, whatever the cause, and it must be the
    // only one: records outside a section raise none of their own.
    const std::string box = "The file <insUb92.opt> in " + dir_ +
                            " has no [insurances], [insurance files] or [doctorData] section: it "
                            "is empty, damaged or not an insurance options file!";
    struct Case {
        const char* name;
        std::string plain;
        // If false, the bytes are stored as they are and Load unscrambles them into other noise;
        // if true, Load sees the plain text given here.
        bool scrambled;
    } cases[] = {
        {"empty", "", true},
        {"random bytes", random, false},
        {"records without a section line", kInsurance + "\n" + kInsurance + "\n", true},
        {"an unknown section only", "[insurance]\n" + kInsurance + "\n", true},
    };
    // Returns the boxes added after the first mark ones, since this test keeps one prompter
    // throughout. Boxes is copied once so that both iterators come from the same vector.
    auto boxesSince = [&](size_t mark) {
        const std::vector<std::string> all = Boxes();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = Boxes().size();
        CInsOpt opt;
        if (c.scrambled)
            PutOptions(c.plain, "insUb92.opt");
        else
            Put("insUb92.opt", c.plain);
        EXPECT_FALSE(opt.Load(dir_, CInsOpt::kUb92));
        EXPECT_EQ(boxesSince(mark), std::vector<std::string>{box});
        EXPECT_TRUE(opt.Insurances().empty());
    }
    // One known section, even without records, is an options file.
    const size_t mark = Boxes().size();
    // The section line alone makes the load succeed; an empty list is no error in itself.
    CInsOpt opt;
    PutOptions("[insurance files]\n", "insUb92.opt");
    EXPECT_TRUE(opt.Load(dir_, CInsOpt::kUb92));
    EXPECT_TRUE(boxesSince(mark).empty());
}

// The two code lengths catch different mistakes. Losing the last character would make "12345" too
// short and fail the load, but "123456" would become "12345" and still pass the length check, so
// the stored codes are compared as well. A carriage return left in place would show up in the
// insurance name.
TEST_F(InsOptTest, OnlyACarriageReturnEndsALine) {
    // "1,12345" must keep its last character whatever ends the line; a final
    // line without a line feed keeps every character too.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"LF only", "[insurances]\n" + kInsurance + "\n[doctorData]\n1,12345\n1,123456\n"},
        {"CR LF", "[insurances]\r\n" + kInsurance + "\r\n[doctorData]\r\n1,12345\r\n1,123456\r\n"},
        {"no final line feed", "[insurances]\n" + kInsurance + "\n[doctorData]\n1,12345\n1,123456"},
        {"CR LF, no final line feed",
         "[insurances]\r\n" + kInsurance + "\r\n[doctorData]\r\n1,12345\r\n1,123456"},
    };
    for (const Case& c : cases) {
        prompter_ = platform::prompt::ScriptedPrompter();
        CInsOpt opt;
        PutOptions(c.text);
        EXPECT_TRUE(opt.Load(dir_, CInsOpt::kUb92)) << c.name << ::testing::PrintToString(Boxes());
        ASSERT_EQ(opt.DoctorData().size(), 2u) << c.name;
        EXPECT_EQ(opt.DoctorData()[0].payerCode, "12345") << c.name;
        EXPECT_EQ(opt.DoctorData()[1].payerCode, "123456") << c.name;
        ASSERT_EQ(opt.Insurances().size(), 1u) << c.name;
        EXPECT_EQ(opt.Insurances()[0].insuranceName, "MEDICARE NM") << c.name;
    }
}

// The code starts after 2 + 993 = 995 characters, and a cut at 999 leaves 999 - 995 = 4 of its
// nine. The load fails either way, as both four and nine characters are refused, so only the
// stored code proves where the cut was made.
TEST_F(InsOptTest, LongLinesAreCutAt999Characters) {
    // The payer code column begins at 995: it keeps four characters.
    std::string line = "1," + std::string(993, ' ') + "123456789";
    EXPECT_FALSE(Load("[insurances]\n" + kInsurance + "\n[doctorData]\n" + line + "\n"));
    ASSERT_EQ(opt_.DoctorData().size(), 1u);
    EXPECT_EQ(opt_.DoctorData()[0].payerCode, "1234");
}

// The whole line is far shorter than 999 characters, so the cut comes from the column's own limit.
// It is silent: the load succeeds and the name just ends after 99 characters.
TEST_F(InsOptTest, TextColumnsKeep99Characters) {
    std::string name(150, 'N');
    ASSERT_TRUE(Load("[insurances]\n1,CARR_MEDICARE,NM,CARR_MEDICARE,NM,DOC,,C," + name + "\n"));
    EXPECT_EQ(opt_.Insurances()[0].insuranceName, std::string(99, 'N'));
}

} // namespace
} // namespace corvix::testing
