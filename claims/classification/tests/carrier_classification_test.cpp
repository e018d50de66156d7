// Carrier classification of claim payer lines over a small practice: the
// payer list, extra payer names and insurance options below, with the
// provider in New Mexico unless a case says otherwise.
#include "claims/classification/carrier_classification.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "claims/record/carrier_class.h"
#include "claims/record/ub92_claim_record.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/extra_payer_names.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_table.h"
#include "claims/tables/payor_data.h"
#include "testsupport/claims/clock_scope.h"
#include "testsupport/claims/insurance_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::InsuranceFixture;

// The state key expected when a line was matched to one of the NM rows of the options below. A
// match with an ALL_STATES row is expected to store 0, so the key also tells which kind of row was
// found.
constexpr int kNM = 33;

// Each insurance has its own source letter, so a stored source tells which
// insurance gave it.
const char kOptions[] =
    "[insurances]\r\n"
    "1,CARR_MEDICAID,NM,CARR_MEDICAID,NM,UBMCAID,,D,MEDICAID NEW MEXICO\r\n"
    "2,CARR_MEDICARE,NM,CARR_MEDICARE,NM,UBMCARE,,C,MEDICARE NEW MEXICO\r\n"
    "3,CARR_BCBS,NM,CARR_BCBS,NM,UBBCBS,,G,BLUE CROSS NEW MEXICO\r\n"
    "4,CARR_CHAMPUS_TRICARE,ALL_STATES,CARR_CHAMPUS_TRICARE,ALL_STATES,UBCHAMP,,H,TRICARE\r\n"
    "5,CARR_CHAMPUS_FOUND,ALL_STATES,CARR_CHAMPUS_FOUND,ALL_STATES,UBCHAMP,,H,CHAMPUS\r\n"
    "6,CARR_COMMERCIAL,ALL_STATES,CARR_COMMERCIAL,ALL_STATES,UBCOMM,,F,COMMERCIAL\r\n"
    "7,CARR_PAPER,ALL_STATES,CARR_PAPER,ALL_STATES,UBPAPER,,P,PAPER\r\n"
    "8,CARR_PAPER,NM,CARR_PAPER,NM,UBPAPER,,Q,PAPER NEW MEXICO\r\n"
    "9,CARR_THIN,ALL_STATES,CARR_THIN,ALL_STATES,UBTHIN,,T,THIN\r\n"
    "10,CARR_CONSULTEC,ALL_STATES,CARR_CONSULTEC,ALL_STATES,UBCONS,,K,CONSULTEC\r\n"
    "26,CARR_MEDICAID_LOVELACE,NM,CARR_MEDICAID_LOVELACE,NM,UBLOVE,,L,LOVELACE MEDICAID\r\n"
    "47,CARR_MEDICAID_HARRINGTON,NM,CARR_MEDICAID_HARRINGTON,NM,UBHARR,,M,HARRINGTON\r\n"
    "41,CARR_IBC,ALL_STATES,CARR_IBC,ALL_STATES,UBIBC,,G,IBC\r\n"
    "35,CARR_IBC_PC,ALL_STATES,CARR_IBC,ALL_STATES,UBIBC,,E,IBC PC\r\n"
    "34,CARR_CIMARRON,NM,CARR_CIMARRON,NM,UBCIM,,Z,CIMARRON\r\n"
    "37,CARR_CIMARRON_UNM,NM,CARR_CIMARRON_UNM,NM,UBCIMU,,Y,CIMARRON UNM\r\n"
    "[doctorData]\r\n"
    "6,AETNA01\r\n"
    "34,CIMNM001\r\n";

// The same without any paper or THIN insurance.
const char kOptionsWithoutPaper[] =
    "[insurances]\r\n"
    "2,CARR_MEDICARE,NM,CARR_MEDICARE,NM,UBMCARE,,C,MEDICARE NEW MEXICO\r\n"
    "4,CARR_CHAMPUS_TRICARE,ALL_STATES,CARR_CHAMPUS_TRICARE,ALL_STATES,UBCHAMP,,H,TRICARE\r\n";

// A copy of everything classification may store on one payer line. Comparing it whole makes a test
// notice a value that should have stayed as it was, not just the one it is about.
struct LineState {
    int cls;
    int stateKey;
    std::string payerId;
    std::string source;
    std::string office;
    std::string name;
    // Compares every member, so a field added here is checked without further work once StateOf
    // fills it.
    bool operator==(const LineState&) const = default;
};

// GoogleTest finds this by the type's namespace and prints both sides of a failed comparison with
// it. The quotes make blanks at the ends of a text visible.
std::ostream& operator<<(std::ostream& os, const LineState& s) {
    return os << "{" << s.cls << ", " << s.stateKey << ", \"" << s.payerId << "\", \"" << s.source
              << "\", \"" << s.office << "\", \"" << s.name << "\"}";
}

// The capacity N is deduced from the field. A text that is too long fails the test and returns
// before Assign, leaving the field as it was. ASSERT_LE returns only from this helper, and it
// needs the helper to return void.
template <size_t N> void PutText(FixedText<N>& field, const std::string& text) {
    ASSERT_LE(text.size(), N);
    field.Assign(text);
}

// A claim record on the heap with the destination class its caller keeps.
struct ClaimFields {
    // Held by pointer, so the compiler cannot copy this struct by itself; the copy constructor
    // below clones the record instead.
    std::unique_ptr<Ub92ClaimRecord> record = std::make_unique<Ub92ClaimRecord>();
    int32_t destination = 0;

    // Has to be spelled out, because declaring the copy constructor removes the implicit default
    // one.
    ClaimFields() = default;
    // Makes a deep copy. A test can classify one copy and compare it with another, which would
    // mean nothing if both shared one record.
    ClaimFields(const ClaimFields& other)
        : record(std::make_unique<Ub92ClaimRecord>(*other.record)), destination(other.destination) {
    }
    // Reaches the record's fields even through a const ClaimFields. The destination is not part of
    // the record: it is c.destination, while the record's fields are c->name.
    Ub92ClaimRecord* operator->() const { return record.get(); }
};

// Holds the tables the rules read and wraps the calls, so that a test states just a claim and what
// it expects. Tests may change the run type, the options or the extra names before they classify.
class CarrierClassificationTest : public InsuranceFixture {
protected:
    // The base fixture is set up first, since the shell state, the options and the directory used
    // here come from it. The payer list is filled before it is registered.
    void SetUp() override {
        InsuranceFixture::SetUp();
        // UB-92 is the run type the expected values assume: it decides whether the list's claim
        // office code is stored and whether PHP SALUD gets a fixed payer id.
        Shell().runType = kRunUb92;
        // AETNA01 is also the [doctorData] code of insurance 6, the commercial one, which is how
        // this payer ends up in that class.
        AddPayor("AETNA US HEALTHCARE", "AETNA01", "0076", 'F', "");
        AddPayor("LOVELACE MEDICAID", "MLOVE", "NOCD", 'D', "N");
        // Both IBC entries carry the state "I" that IbcInsuranceId looks for; their payer ids then
        // choose between its insurance ids.
        AddPayor("IBC ENCOUNTER", "9505E", "NOCD", 'G', "I");
        AddPayor("IBC", "00375NJ0", "PHCS", 'G', "I");
        AddPayor("HOSPITAL PLAN", "HOSP1", "NOCD", 'F', "H");
        SetPayorData(&payors_);
        LoadOptions(kOptions);
    }
    void TearDown() override {
        // Withdraws the pointer to payors_ while the fixture still exists, so the rules are not
        // left with the address of a destroyed list.
        SetPayorData(nullptr);
        InsuranceFixture::TearDown();
    }

    // The HCFA office code is the same NOCD for every entry, so an office such as 0076 in an
    // expected line can have come only from the UB one given here.
    void AddPayor(const std::string& name, const std::string& id, const std::string& office,
                  char source, const std::string& state) {
        PayorEntry e;
        e.name = name;
        e.payerId = id;
        e.hcfaOfficeCode = "NOCD";
        e.ubOfficeCode = office;
        e.sourceCode = source;
        e.state = state;
        payors_.Add(e);
    }
    void LoadOptions(const std::string& text) {
        PutOptions(text);
        // Starts from an empty object, so a test that loads a second text does not keep insurances
        // of the one loaded in SetUp. The table has to be rebuilt after each load, because it is
        // made from this list.
        insOpt_ = CInsOpt{};
        ASSERT_TRUE(insOpt_.Load(dir_, CInsOpt::kUb92));
        table_.Build(insOpt_.Insurances());
    }

    // A claim with the stored values set to markers that no rule writes.
    ClaimFields Claim(const std::string& state = "NM", const std::string& zip = "87101",
                      const std::string& from = "06302004") {
        ClaimFields c;
        PutText(c->practice_state_text, state);
        PutText(c->practice_zip, zip);
        // Claims hold the date as month, day, year. The default, 30 June 2004, is the last day on
        // which Lovelace Medicaid keeps its own class and lies before the CHAMPUS change of
        // October 2004.
        PutText(c->statement_from, from);
        // All three lines are marked, so storing to a line other than the one classified shows up
        // too.
        for (size_t n = 0; n < 3; ++n) {
            PutText(c->payer_id[n], "OLDID");
            PutText(c->payer_plan_code[n], "OLD");
            c->payer_carrier_class[n] = -7;
            c->payer_state_number[n] = -7;
        }
        c->carrier_class = c->carrier_state_number = c.destination = -7;
        return c;
    }
    // Sets just what a claim brings in, the name and the source; the markers of Claim() stay on
    // the line until a rule overwrites them.
    static void SetLine(ClaimFields& c, int n, const std::string& name,
                        const std::string& source = "") {
        PutText(c->payer_name[static_cast<size_t>(n)], name);
        PutText(c->source_of_payment[static_cast<size_t>(n)], source);
    }
    // The values stand in the order of LineState's members, and the first two and the last four
    // have like types, so a swap would compile. The texts are copied and do not follow later
    // changes of the claim.
    static LineState StateOf(const ClaimFields& c, int n) {
        const size_t i = static_cast<size_t>(n);
        return {c->payer_carrier_class[i],     c->payer_state_number[i],    c->payer_id[i].Str(),
                c->source_of_payment[i].Str(), c->payer_plan_code[i].Str(), c->payer_name[i].Str()};
    }

    int Classify(ClaimFields& c, int n, bool store = true) {
        return ClassifyCarrierClass(*c.record, n, c.destination, table_, extra_, insOpt_, 0, store);
    }
    // Goes further than Classify: it cleans the name, settles lines the classification left open
    // or without a usable insurance, and moves some secondary paper lines to another carrier. It
    // returns nothing, so tests read the record.
    void Assign(ClaimFields& c, int n) {
        AssignCarrierClass(*c.record, n, c.destination, table_, extra_, insOpt_, 0);
    }
    // Classifies line 0 of a claim with the name and gives what was stored.
    LineState Stored(const std::string& name, const std::string& source = "",
                     const std::string& from = "06302004") {
        // A new claim for each call, so no destination or marker carries over from an earlier
        // name.
        ClaimFields c = Claim("NM", "87101", from);
        SetLine(c, 0, name, source);
        Classify(c, 0);
        return StateOf(c, 0);
    }

    // Adds an extra payer name with its payer id and has the rules read
    // the fixture's list.
    void AddExtraPayerName(const std::string& name, const std::string& id) {
        // The list takes ownership of the item.
        auto item = std::make_unique<CExtraPayerNamesItem>();
        item->SetName(name);
        item->SetPayerId(id);
        extraNames_.Add(std::move(item));
        // Until the first extra name is added the rules are handed a null list, the case of a
        // practice without any.
        extra_ = &extraNames_;
    }

    CPayorData payors_;
    CInsOpt insOpt_;
    CInsuranceTable table_;
    CExtraPayerNamesList extraNames_;
    const CExtraPayerNamesList* extra_ = nullptr;
};

// Classification returns paper for these names but writes nothing, so the stored class comes from
// AssignCarrierClass alone.
TEST_F(CarrierClassificationTest, RailroadMedicareIsPaperAndStoresNothing) {
    // The three spellings are RAILROAD written out, RR followed by another word, and RR at the end
    // with a word between it and MEDICARE.
    for (const char* name :
         {"MEDICARE RAILROAD RETIREMENT", "MEDICARE RR BOARD", "MEDICARE X RR"}) {
        SCOPED_TRACE(name);
        ClaimFields c = Claim();
        SetLine(c, 0, name, "X");
        EXPECT_EQ(Classify(c, 0), CARR_PAPER);
        EXPECT_EQ(StateOf(c, 0), (LineState{-7, -7, "OLDID", "X", "OLD", name}));
        EXPECT_EQ(c->carrier_class, -7);
    }
    // AssignCarrierClass stores the paper insurance of the provider's state,
    // else the one for all states.
    ClaimFields nm = Claim("NM");
    // The options have two paper rows. New Mexico finds its own, number 8, and stores 33; Texas
    // below has none and falls back to row 7 for all states, which stores 0.
    SetLine(nm, 0, "MEDICARE RAILROAD RETIREMENT");
    Assign(nm, 0);
    EXPECT_EQ(nm->payer_carrier_class[0], CARR_PAPER);
    EXPECT_EQ(nm->payer_state_number[0], kNM);
    ClaimFields tx = Claim("TX", "75001");
    SetLine(tx, 0, "MEDICARE RAILROAD RETIREMENT");
    Assign(tx, 0);
    EXPECT_EQ(tx->payer_carrier_class[0], CARR_PAPER);
    EXPECT_EQ(tx->payer_state_number[0], 0);
    // Without MEDICARE the name is an ordinary unlisted payer.
    EXPECT_EQ(Stored("RAILROAD RETIREMENT"),
              (LineState{CARR_PAPER, kNM, "00000", "F", "", "RAILROAD RETIREMENT"}));
}

TEST_F(CarrierClassificationTest, TricareRegionByStateAndTexasZip) {
    struct Case {
        std::string state, zip;
        int expected;
    };
    // The zip matters in Texas only, and its first five characters are what counts: 799251234 is
    // read as 79925. A zip that is too short, starts with a letter or has a leading blank is
    // outside the listed areas. Oklahoma gives CARR_CHAMPUS_FOUND even with 79925, and a state in
    // lower case is not recognised.
    const std::vector<Case> cases = {
        {"TX", "79925", CARR_CHAMPUS_TRICARE},
        {"TX", "75001", CARR_CHAMPUS_FOUND},
        {"TX", "7992", CARR_CHAMPUS_FOUND},
        {"TX", "799251234", CARR_CHAMPUS_TRICARE},
        {"TX", "88595", CARR_CHAMPUS_TRICARE},
        {"TX", "", CARR_CHAMPUS_FOUND},
        {"TX", "X9925", CARR_CHAMPUS_FOUND},
        {"TX", " 79925", CARR_CHAMPUS_FOUND},
        {"OK", "79925", CARR_CHAMPUS_FOUND},
        {"OR", "97201", CARR_PAPER},
        {"NM", "", CARR_CHAMPUS_TRICARE},
        {"WV", "", CARR_CHAMPUS_TRICARE},
        {"CA", "", CARR_PAPER},
        {"tx", "79925", CARR_PAPER},
        {"", "", CARR_PAPER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TricareRegionClass(c.state, c.zip), c.expected) << c.state << " " << c.zip;

    // Every zip of the two Texas areas, against the list as published.
    std::set<int> listed = {79821, 79835, 79836, 79838, 79849, 79853, 79920,
                            79958, 79960, 79961, 79966, 79968, 79980, 88595};
    // Both ends belong to the range.
    auto range = [&listed](int first, int last) {
        for (int z = first; z <= last; ++z)
            listed.insert(z);
    };
    range(79901, 79908);
    range(79910, 79918);
    range(79922, 79927);
    range(79930, 79937);
    range(79940, 79955);
    range(79973, 79978);
    range(79982, 79999);
    range(88510, 88521);
    range(88523, 88536);
    range(88538, 88550);
    range(88553, 88563);
    range(88565, 88590);
    // Guards the list itself: 14 single zips, 71 from the ranges in 799 and 76 from those in 885
    // make 161. An overlap would shrink the set, and a wrong end of a range would usually change
    // the sum.
    ASSERT_EQ(listed.size(), 161u);
    // Walks 79800 to 79999 and 88500 to 88600, so the zips on both sides of each range are tried
    // as well as the listed ones.
    for (int zip = 79800; zip <= 88600; ++zip) {
        // Jumps over the gap between the two areas; the loop condition was checked with 80000, and
        // the body goes on with 88500.
        if (zip == 80000) zip = 88500;
        const int expected = listed.count(zip) ? CARR_CHAMPUS_TRICARE : CARR_CHAMPUS_FOUND;
        ASSERT_EQ(TricareRegionClass("TX", std::to_string(zip)), expected) << zip;
    }
}

TEST_F(CarrierClassificationTest, WestRuleMovesChampusFromOctober2004) {
    struct Case {
        std::string payerId, from;
        int expected;
        std::string after;
    };
    // The rule reads dates as year, month, day, unlike a claim. It acts on ids that begin with
    // @CHTR: @CHTRX is replaced as a whole, while X@CHTR gives -1 and stays. The last day before
    // the change is 20040930, the first day after it 20041001.
    const std::vector<Case> cases = {
        {"@CHTR", "20040930", CARR_SELF_ADMIN, "@CHTR"}, {"@CHTR", "20041001", CARR_GULF, "WESTR"},
        {"@CHTRX", "20050101", CARR_GULF, "WESTR"},      {"@CHTR", "", CARR_GULF, "WESTR"},
        {"@CHTR", "00000000", CARR_SELF_ADMIN, "@CHTR"}, {"X@CHTR", "20050101", -1, "X@CHTR"},
    };
    for (const Case& c : cases) {
        // The rule rewrites its argument, so it gets a copy and the case keeps the id for the
        // failure message.
        std::string payerId = c.payerId;
        EXPECT_EQ(TricareWestRule(payerId, c.from), c.expected) << c.payerId << " " << c.from;
        EXPECT_EQ(payerId, c.after);
    }

    // The same two dates through a whole classification, now in the claim's own order of month,
    // day, year.
    EXPECT_EQ(Stored("CHAMPUS", "", "09302004"),
              (LineState{CARR_CHAMPUS_TRICARE, 0, "@CHTR", "H", "", "CHAMPUS"}));
    // The class stored is THIN, not the CARR_GULF that the rule itself returns. The source stays
    // the H of the TRICARE insurance although the THIN row has T.
    EXPECT_EQ(Stored("CHAMPUS", "", "10012004"),
              (LineState{CARR_THIN, 0, "WESTR", "H", "", "CHAMPUS"}));
    // CHAMPVA takes the TRICARE payer id, but no rule recognises the name:
    // an unrecognised paper payer's id is "00000".
    EXPECT_EQ(Stored("CHAMPVA", "", "10012004"),
              (LineState{CARR_PAPER, kNM, "00000", "F", "", "CHAMPVA"}));
    ClaimFields c = Claim("NM", "87101", "10012004");
    SetLine(c, 0, "CHAMPUS");
    Classify(c, 0);
    EXPECT_EQ(c.destination, CARR_THIN);
}

TEST_F(CarrierClassificationTest, IbcInsuranceIdsByPayerIdAndDates) {
    struct Case {
        const char* state;
        std::string payerId;
        std::string from;
        int runYear;
        int expected;
        std::string after;
    };
    // Insurance 35 needs both an early claim and an early run: 9505E with 20020331 gives 35 in a
    // run of 2001 but 42 in one of 2003, and 20020401 gives 42 even in 2001. Id 95056 falls back
    // to 41 instead of 42. The state has to contain an I, as XI does and N does not, and 9505E is
    // rewritten only when it gives 35.
    const std::vector<Case> cases = {
        {"N", "95056", "20020401", 2001, -1, "95056"},
        {"I", "9505E", "20020331", 2001, 35, "95056HMO"},
        {"I", "9505E", "20020401", 2001, 42, "9505E"},
        {"I", "9505E", "", 2001, 35, "95056HMO"},
        {"I", "9505E", "20020331", 2003, 42, "9505E"},
        {"XI", "95056", "", 2001, 35, "95056"},
        {"I", "95056", "20020331", 2001, 35, "95056"},
        {"I", "95056", "20020401", 2001, 41, "95056"},
        {"I", "95056ABC", "20020331", 2003, 41, "95056ABC"},
        {"I", "2303E", "", 2001, 42, "2303E"},
        {"I", "00375NJ0", "", 2001, 41, "00375NJ0"},
    };
    for (const Case& c : cases) {
        testsupport::claims::ClockScope clock(c.runYear, 1, 1);
        // Has to follow the clock scope: the run date strings are made from the current clock, and
        // the rule compares against the run as well as the claim.
        FormatClockStrings();
        // A copy again, because the rule may replace the payer id with 95056HMO.
        std::string payerId = c.payerId;
        EXPECT_EQ(IbcInsuranceId(c.state, payerId, c.from), c.expected)
            << c.state << " " << c.payerId << " " << c.from << " " << c.runYear;
        EXPECT_EQ(payerId, c.after);
    }

    // Through the payer list: the IBC encounter payer of a claim from before
    // April 2002, in a run of 2001.
    testsupport::claims::ClockScope clock(2001, 9, 1);
    FormatClockStrings();
    // Results of the lookup. The payer id comes back already rewritten by the IBC rule, which is
    // what the next check looks at.
    std::string state, office, payerId, source;
    EXPECT_EQ(FindPayerInsuranceId("IBC ENCOUNTER", state, office, payerId, source, kNM, insOpt_,
                                   table_, "20020331"),
              35);
    EXPECT_EQ(payerId, "95056HMO");
    // Insurance 35 gives the class CARR_IBC_PC and the source E. The office is NJ01 and not the
    // NOCD of the payer list, as for other claims whose destination is an IBC class.
    EXPECT_EQ(Stored("IBC ENCOUNTER", "", "03312002"),
              (LineState{CARR_IBC_PC, 0, "95056HMO", "E", "NJ01", "IBC ENCOUNTER"}));
}

TEST_F(CarrierClassificationTest, LovelaceMedicaidByFromDate) {
    struct Case {
        std::string name, source, from;
        bool testMode;
        int expected;
    };
    // The change comes between 30 June and 1 July 2004. Test mode gives Harrington whatever the
    // date, even for a claim of 1999.
    const std::vector<Case> cases = {
        {"LOVELACE MEDICAID", "", "06302004", false, CARR_MEDICAID_LOVELACE},
        {"LOVELACE MEDICAID", "", "07012004", false, CARR_MEDICAID_HARRINGTON},
        {"LOVELACE MEDICAID", "", "063004", false, CARR_MEDICAID_LOVELACE},
        {"LOVELACE MEDICAID", "", "", false, CARR_MEDICAID_LOVELACE},
        {"LOVELACE MEDICAID", "", "06302004", true, CARR_MEDICAID_HARRINGTON},
        {"LOVELACE MEDICAID", "", "01011999", true, CARR_MEDICAID_HARRINGTON},
        // The keyword payer id 62310 is Medicaid only with MEDICAID, SALUD or a
        // "D" source.
        {"LOVELACE SALUD", "", "07012004", false, CARR_MEDICAID_HARRINGTON},
        {"LOVELACE HEALTH", "D", "06302004", false, CARR_MEDICAID_LOVELACE},
        {"LOVELACE HEALTH", "", "07012004", false, CARR_PAPER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.source + " " + c.from);
        // Fixes today, so that the two-digit year of 063004 is read as 2004 on whatever day the
        // test runs.
        testsupport::claims::ClockScope clock(2026, 12, 14);
        // Set for every case, since the shell keeps the value from one turn of the loop to the
        // next.
        Shell().testMode = c.testMode;
        ClaimFields claim = Claim("NM", "87101", c.from);
        SetLine(claim, 0, c.name, c.source);
        EXPECT_EQ(Classify(claim, 0), c.expected);
        EXPECT_EQ(claim->payer_carrier_class[0], c.expected);
        // A line that went to paper has neither of the two letters, so just its class is checked.
        if (c.expected != CARR_PAPER) {
            // The source letter of the Lovelace or the Harrington insurance.
            const char source = c.expected == CARR_MEDICAID_LOVELACE ? 'L' : 'M';
            EXPECT_EQ(claim->source_of_payment[0].Str(), std::string(1, source));
        }
    }
}

TEST_F(CarrierClassificationTest, SecondaryPaperLinesByTheirNames) {
    ClaimFields c = Claim();
    SetLine(c, 0, "SALUD");
    SetLine(c, 1, "SALUD");
    SetLine(c, 2, "MEDICARE RAILROAD");
    Assign(c, 0);
    Assign(c, 1);
    Assign(c, 2);
    EXPECT_EQ(StateOf(c, 0), (LineState{CARR_PAPER, kNM, "00000", "F", "", "SALUD"}));
    EXPECT_EQ(StateOf(c, 1), (LineState{CARR_CONSULTEC, 0, "00000", "F", "", "SALUD"}));
    // Railroad Medicare stored nothing but goes to Medicare as a secondary.
    EXPECT_EQ(StateOf(c, 2),
              (LineState{CARR_MEDICARE, kNM, "OLDID", "", "OLD", "MEDICARE RAILROAD"}));

    // A "D" source left by the classification (a Medicaid PHP payer without
    // an insurance of its own) makes the secondary line Consultec's; a "D"
    // that the classification replaced does not.
    ClaimFields d = Claim();
    // Two lines start with the same source D. PHP keeps it through the classification and so goes
    // to Consultec; SOME STATE PLAN has it replaced by F and stays paper.
    SetLine(d, 1, "PHP", "D");
    SetLine(d, 2, "SOME STATE PLAN", "D");
    Assign(d, 1);
    Assign(d, 2);
    EXPECT_EQ(StateOf(d, 1), (LineState{CARR_CONSULTEC, 0, "00000", "D", "", "PHP"}));
    EXPECT_EQ(StateOf(d, 2), (LineState{CARR_PAPER, kNM, "00000", "F", "", "SOME STATE PLAN"}));

    // CHAMPVA goes to the CHAMPUS carrier of the provider's state.
    for (const auto& [state, expected] : std::vector<std::pair<std::string, int>>{
             {"OK", CARR_CHAMPUS_FOUND}, {"NM", CARR_CHAMPUS_TRICARE}}) {
        ClaimFields v = Claim(state);
        SetLine(v, 1, "CHAMPVA");
        Assign(v, 1);
        EXPECT_EQ(v->payer_carrier_class[1], expected) << state;
        EXPECT_EQ(v->payer_state_number[1], 0) << state;
    }
}

TEST_F(CarrierClassificationTest, ExtraPayerNamesStandForListedNames) {
    // Entered in mixed case and claimed in upper case below, so the match must not depend on the
    // case of the entry.
    AddExtraPayerName("My Aetna Plan", "AETNA01");
    // No entry of the payer list has this id, so there is no standard name to put in place of the
    // claim's.
    AddExtraPayerName("GONE PAYER", "NOSUCH");
    AddExtraPayerName("NO ID PAYER", "");

    // The standardized name finds the payer list entry, whose payer id is the
    // practice's payer code of the commercial insurance; the claim office
    // code of a commercial destination is the list's.
    EXPECT_EQ(Stored("MY AETNA PLAN"),
              (LineState{CARR_COMMERCIAL, 0, "AETNA01", "F", "0076", "AETNA US HEALTHCARE"}));
    // A payer id no list entry has leaves an empty name: an unknown carrier.
    ClaimFields c = Claim();
    SetLine(c, 0, "GONE PAYER");
    EXPECT_EQ(Classify(c, 0), CARR_UNKNOWN);
    EXPECT_EQ(StateOf(c, 0), (LineState{CARR_UNKNOWN, kNM, "00000", "P", "", ""}));
    // Starts from the name that the first call emptied. It therefore ends like a blank name, as
    // paper with the key 0, and no longer with the state key stored before.
    Assign(c, 0);
    EXPECT_EQ(c->payer_carrier_class[0], CARR_PAPER);
    EXPECT_EQ(c->payer_state_number[0], 0);
    // A blank payer id replaces nothing.
    EXPECT_EQ(Stored("NO ID PAYER").name, "NO ID PAYER");
}

TEST_F(CarrierClassificationTest, WithoutTheStoreFlagNothingChanges) {
    AddExtraPayerName("MY AETNA PLAN", "AETNA01");
    // Each name would store something different: a standardized payer name, the WESTR id with the
    // THIN class, a Medicaid insurance and a plain Blue Cross one.
    for (const char* name : {"MY AETNA PLAN", "CHAMPUS", "LOVELACE MEDICAID", "BCBS"}) {
        SCOPED_TRACE(name);
        ClaimFields stored = Claim("NM", "87101", "10012004");
        SetLine(stored, 0, name);
        // Copied before anything is classified, so both calls start from the same claim.
        ClaimFields scratch = stored;
        const int cls = Classify(stored, 0, true);
        // The class has to be the same as with storing; only the writing is left out, including
        // the replacement of an extra payer name.
        EXPECT_EQ(Classify(scratch, 0, false), cls);
        EXPECT_EQ(StateOf(scratch, 0), (LineState{-7, -7, "OLDID", "", "OLD", name}));
        EXPECT_EQ(scratch->carrier_class, -7);
        EXPECT_EQ(scratch.destination, -7);
    }
}

TEST_F(CarrierClassificationTest, UnmPinHandlingAndPayerIdFallbacks) {
    // Without insurance id 33 "CIMAC" becomes "CIMAR"; the Cimarron insurance
    // (id 34) then takes the practice's payer code.
    EXPECT_EQ(Stored("CIMARRON HEALTH PLAN"),
              (LineState{CARR_CIMARRON, kNM, "CIMNM001", "Z", "", "CIMARRON HEALTH PLAN"}));
    // With MEDICAID in the name the payer is not taken for the Cimarron plan, so it stays off
    // insurance 34 and its payer code.
    EXPECT_EQ(Stored("CIMARRON MEDICAID"),
              (LineState{CARR_PAPER, 0, "@CIMA", "D", "", "CIMARRON MEDICAID"}));
    // With the option on, the same name goes to insurance 37. The [doctorData] section has no code
    // for 37, so the fixed id @UCIC remains.
    options_.UnmPin = 1;
    EXPECT_EQ(Stored("CIMARRON HEALTH PLAN"),
              (LineState{CARR_CIMARRON_UNM, kNM, "@UCIC", "Y", "", "CIMARRON HEALTH PLAN"}));
    EXPECT_TRUE(UnmPinHandling());
    // Comes last, because the calls above still need the options. Without any options the handling
    // counts as off.
    SetAppOptions(nullptr);
    EXPECT_FALSE(UnmPinHandling());
}

TEST_F(CarrierClassificationTest, ClaimOfficeCodeFollowsThePrimaryDestination) {
    ClaimFields c = Claim();
    SetLine(c, 0, "IBC");
    SetLine(c, 1, "AETNA US HEALTHCARE");
    Classify(c, 0);
    Classify(c, 1);
    EXPECT_EQ(c.destination, CARR_IBC);
    EXPECT_EQ(StateOf(c, 0).office, "NJ01");
    // Aetna's own code in the payer list is 0076; the IBC destination of the claim overrides it.
    EXPECT_EQ(StateOf(c, 1).office, "NJ01");
    EXPECT_EQ(c->carrier_class, CARR_IBC);
    EXPECT_EQ(c->carrier_state_number, 0);
    // Line 1 does not set the primary values.
    EXPECT_EQ(StateOf(c, 1).cls, CARR_COMMERCIAL);

    ClaimFields d = Claim();
    SetLine(d, 0, "AETNA US HEALTHCARE");
    SetLine(d, 1, "IBC");
    // The reverse order of payers: the destination is commercial now, so each line takes its own
    // code from the list, and IBC shows PHCS instead of NJ01.
    Classify(d, 0);
    Classify(d, 1);
    EXPECT_EQ(StateOf(d, 0).office, "0076");
    EXPECT_EQ(StateOf(d, 1).office, "PHCS");
}

TEST_F(CarrierClassificationTest, ConsultecWithoutStateInsuranceIsMedicaid) {
    // New Mexico has a Medicaid insurance, row 1, and it wins over the Consultec row for all
    // states. The payer id still shows which name was recognised.
    EXPECT_EQ(Stored("CONSULTEC"), (LineState{CARR_MEDICAID, kNM, "@CONS", "D", "", "CONSULTEC"}));
    // In Texas there is no Medicaid insurance: the all-states Consultec one.
    ClaimFields c = Claim("TX", "75001");
    SetLine(c, 0, "CONSULTEC");
    Classify(c, 0);
    EXPECT_EQ(StateOf(c, 0), (LineState{CARR_CONSULTEC, 0, "@CONS", "K", "", "CONSULTEC"}));
}

TEST_F(CarrierClassificationTest, BlankNamesAreUnknownCarriers) {
    ClaimFields c = Claim();
    SetLine(c, 0, "   ");
    EXPECT_EQ(Classify(c, 0), CARR_UNKNOWN);
    // Nothing was stored, and the blanks of the name are still there.
    EXPECT_EQ(StateOf(c, 0), (LineState{-7, -7, "OLDID", "", "OLD", "   "}));
    Assign(c, 0);
    // Assign trims the name away and stores paper with the key 0, yet leaves the payer id and the
    // office as they were.
    EXPECT_EQ(StateOf(c, 0), (LineState{CARR_PAPER, 0, "OLDID", "", "OLD", ""}));
    // Lines are numbered 0 to 2. A number past either end gives an unknown carrier here, and in
    // Assign below it must simply return.
    EXPECT_EQ(Classify(c, 3), CARR_UNKNOWN);
    Assign(c, -1);
}

TEST_F(CarrierClassificationTest, AssignCleansTheNameFirst) {
    ClaimFields c = Claim();
    // Points, the slash and the dash become blanks, runs of blanks shrink to one and the ends are
    // trimmed, giving B C B S OF N M. The Blue Cross keywords still match with blanks between
    // their letters.
    SetLine(c, 0, "  B.C./B.S. - OF  N.M. ");
    Assign(c, 0);
    EXPECT_EQ(StateOf(c, 0), (LineState{CARR_BCBS, kNM, "BCBSS", "G", "", "B C B S OF N M"}));
}

TEST_F(CarrierClassificationTest, MissingPaperInsuranceIsNeverUsed) {
    // Replaces the options loaded by SetUp, so the table has no row to offer for paper or THIN.
    LoadOptions(kOptionsWithoutPaper);
    ClaimFields c = Claim("NM", "87101", "10012004");
    SetLine(c, 0, "UNLISTED PAYER");
    SetLine(c, 1, "CHAMPUS");
    // The class is still paper. What shows the missing insurance is the state key, 0 instead of
    // New Mexico's 33.
    EXPECT_EQ(Classify(c, 0), CARR_PAPER);
    EXPECT_EQ(StateOf(c, 0), (LineState{CARR_PAPER, 0, "00000", "F", "", "UNLISTED PAYER"}));
    EXPECT_EQ(c.destination, CARR_PAPER);
    Assign(c, 0);
    EXPECT_EQ(StateOf(c, 0).cls, CARR_PAPER);
    EXPECT_EQ(StateOf(c, 0).stateKey, 0);
    // The WESTR rule without a THIN insurance.
    EXPECT_EQ(Classify(c, 1), CARR_THIN);
    EXPECT_EQ(StateOf(c, 1), (LineState{CARR_THIN, 0, "WESTR", "H", "", "CHAMPUS"}));
    // Assign does not leave a line in a class that has no insurance: THIN is turned into paper,
    // even though paper has none here either.
    Assign(c, 1);
    EXPECT_EQ(StateOf(c, 1).cls, CARR_PAPER);
}

TEST_F(CarrierClassificationTest, RunTypeDecidesFixedIdsAndMedicaidPhp) {
    EXPECT_EQ(Stored("PHP SALUD"), (LineState{CARR_PAPER, 0, "00000", "D", "", "PHP SALUD"}));
    // The run type is read at each classification, so changing it between two calls is enough.
    Shell().runType = kRunNone;
    EXPECT_EQ(Stored("PHP SALUD"), (LineState{CARR_PAPER, 0, "@HPLS", "D", "", "PHP SALUD"}));
    // Outside UB-92 the list's claim office code is not taken.
    EXPECT_EQ(Stored("AETNA US HEALTHCARE").office, "");
}

// Everything of a claim that classifying a payer line may change.
struct ClassifiedClaim {
    // The lines and the claim's own values together, since classifying one line can also change
    // the class, key and destination of the claim.
    LineState lines[3];
    int32_t cls, stateKey, destination;
    bool operator==(const ClassifiedClaim&) const = default;
};

// Uses the line printer above, so a failed comparison shows the three lines in order and then the
// claim's values.
std::ostream& operator<<(std::ostream& os, const ClassifiedClaim& c) {
    return os << c.lines[0] << c.lines[1] << c.lines[2] << " " << c.cls << " " << c.stateKey << " "
              << c.destination;
}

TEST_F(CarrierClassificationTest, TheMemoGivesWhatTheRulesGive) {
    AddExtraPayerName("MY AETNA PLAN", "AETNA01");
    // Claims that differ in one thing the classification reads at a time, so
    // a memo that left any of them out of its key hands one of them the
    // results of another.
    struct Case {
        std::string state, zip, from, names[3], sources[3];
        // Which of what the lines and the claim held before differs from the
        // markers of Claim(): 1 the payer ids, 2 the claim office codes, 4 the
        // claim's class, 8 its state key, 16 its destination class, 32 the
        // lines' own class and state key. A line that stores nothing keeps
        // them.
        int otherMarkers = 0;
    };
    // Neighbouring rows mostly differ in one input: the from date, the source, the zip, the state,
    // or one marker. The railroad and blank-name rows are there for the markers, because such
    // lines store little and so let old values show through.
    const std::vector<Case> cases = {
        {"NM", "87101", "06302004", {"LOVELACE MEDICAID", "", ""}, {"", "", ""}},
        {"NM", "87101", "07012004", {"LOVELACE MEDICAID", "", ""}, {"", "", ""}},
        {"NM", "87101", "070104", {"LOVELACE MEDICAID", "", ""}, {"", "", ""}},
        {"NM", "87101", "06302004", {"LOVELACE HEALTH", "", ""}, {"D", "", ""}},
        {"NM", "87101", "06302004", {"LOVELACE HEALTH", "", ""}, {"", "", ""}},
        {"TX", "79925", "06302004", {"CHAMPUS", "CHAMPUS", ""}, {"", "", ""}},
        {"TX", "75001", "06302004", {"CHAMPUS", "CHAMPUS", ""}, {"", "", ""}},
        {"OK", "75001", "06302004", {"CHAMPUS", "CHAMPUS", ""}, {"", "", ""}},
        {"CA", "75001", "06302004", {"CHAMPUS", "CHAMPUS", ""}, {"", "", ""}},
        {"NM", "87101", "10012004", {"CHAMPUS", "", ""}, {"", "", ""}},
        {"NM", "87101", "06302004", {"IBC", "AETNA US HEALTHCARE", "SALUD"}, {"", "", ""}},
        {"NM", "87101", "06302004", {"AETNA US HEALTHCARE", "IBC", "MEDICARE"}, {"", "", ""}},
        {"NM", "87101", "06302004", {"MY AETNA PLAN", "MY AETNA PLAN", ""}, {"", "", ""}},
        {"NM", "87101", "06302004", {"MEDICARE RAILROAD", "BCBS", ""}, {"", "", ""}},
        {"NM", "87101", "06302004", {"MEDICARE RAILROAD", "", ""}, {"", "", ""}, 1},
        {"NM", "87101", "06302004", {"MEDICARE RAILROAD", "", ""}, {"", "", ""}, 2},
        {"NM", "87101", "06302004", {"MEDICARE RAILROAD", "", ""}, {"", "", ""}, 4},
        {"NM", "87101", "06302004", {"MEDICARE RAILROAD", "", ""}, {"", "", ""}, 8},
        {"NM", "87101", "06302004", {"MEDICARE RAILROAD", "", ""}, {"", "", ""}, 32},
        {"NM", "87101", "06302004", {"", "IBC", ""}, {"", "", ""}, 32},
        {"NM", "87101", "06302004", {"", "IBC", ""}, {"", "", ""}},
        {"NM", "87101", "06302004", {"", "IBC", ""}, {"", "", ""}, 16},
        {"NM", "87101", "06302004", {"", "MEDICARE", "SALUD"}, {"", "", "D"}},
        {"NM", "87101", "06302004", {"NEW PLAN", "NEW PLAN", "NEW PLAN"}, {"", "", "D"}},
    };
    // Builds a new claim each time. The rules and the memo both change what they are given, so
    // they must not share one.
    auto claimOf = [this](const Case& c) {
        ClaimFields claim = Claim(c.state, c.zip, c.from);
        for (int n = 0; n < 3; ++n) {
            SetLine(claim, n, c.names[n], c.sources[n]);
            // Each bit changes one kind of earlier value, so a failing case points to the input
            // that the memo mixed up.
            if (c.otherMarkers & 1) PutText(claim->payer_id[static_cast<size_t>(n)], "OTHERID");
            if (c.otherMarkers & 2) PutText(claim->payer_plan_code[static_cast<size_t>(n)], "OTH");
            if (c.otherMarkers & 32) {
                claim->payer_carrier_class[static_cast<size_t>(n)] = CARR_HMO;
                claim->payer_state_number[static_cast<size_t>(n)] = kNM;
            }
        }
        if (c.otherMarkers & 4) claim->carrier_class = CARR_COMMERCIAL;
        if (c.otherMarkers & 8) claim->carrier_state_number = kNM;
        if (c.otherMarkers & 16) claim.destination = CARR_COMMERCIAL;
        return claim;
    };
    auto classified = [](const ClaimFields& c) {
        // Takes the copy after all three lines are done, since a later line may depend on what an
        // earlier one left in the claim.
        return ClassifiedClaim{{StateOf(c, 0), StateOf(c, 1), StateOf(c, 2)},
                               c->carrier_class,
                               c->carrier_state_number,
                               c.destination};
    };
    // The expected side: the rules run afresh for every case and know nothing of the memo.
    auto byRules = [&](const Case& c) {
        ClaimFields claim = claimOf(c);
        for (int n = 0; n < 3; ++n)
            Assign(claim, n);
        return classified(claim);
    };
    // One memo for both months, both rounds and both forms. Making a new one for each case would
    // leave nothing to reuse and the test would pass without checking anything.
    CarrierClassMemo memo;
    auto byMemo = [&](const Case& c) {
        ClaimFields claim = claimOf(c);
        for (int n = 0; n < 3; ++n)
            memo.Assign(*claim.record, n, claim.destination, table_, extra_, insOpt_, 0);
        return classified(claim);
    };
    // The classification alone, as the NSF reader stores it, with what it
    // returns; through the same memo, so that neither form answers for the
    // other.
    auto classifiedByRules = [&](const Case& c) {
        ClaimFields claim = claimOf(c);
        // The returned classes are compared too, because a line that stores nothing, like railroad
        // Medicare, shows its class only there.
        std::vector<int> returned;
        for (int n = 0; n < 3; ++n)
            returned.push_back(Classify(claim, n));
        return std::make_pair(classified(claim), returned);
    };
    auto classifiedByMemo = [&](const Case& c) {
        ClaimFields claim = claimOf(c);
        std::vector<int> returned;
        for (int n = 0; n < 3; ++n)
            returned.push_back(
                memo.Classify(*claim.record, n, claim.destination, table_, extra_, insOpt_, 0));
        return std::make_pair(classified(claim), returned);
    };
    // Two-digit years expand against today, which the memo must tell apart:
    // 070104 is in 2004 only from the first of July 2004.
    for (int month : {6, 7}) {
        // The two days lie on either side of 1 July 2004, so the rules read the date 070104
        // differently in the two turns while the memo still holds the results of the first.
        testsupport::claims::ClockScope clock(2004, month, month == 6 ? 30 : 2);
        // The first round fills the memo; the second asks for the same claims again, when the
        // answers can come from it.
        for (int round = 0; round < 2; ++round) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "month " << month << " round " << round << ": "
                                                << c.names[0] << " " << c.from << " " << c.state);
                EXPECT_EQ(byMemo(c), byRules(c));
                EXPECT_EQ(classifiedByMemo(c), classifiedByRules(c));
            }
        }
    }
}

// Needs no insurance tables, so it runs without the fixture; the clock is the one outside value it
// depends on.
TEST(CarrierFromDate, NormalisedToEightDigits) {
    testsupport::claims::ClockScope clock(2026, 12, 14);
    struct Case {
        std::string from, expected;
    };
    // Six digits are read with a two-digit year that must not lie ahead of the clock: 123170
    // becomes 1970, as 2070 would be after 2026, while 063004 becomes 2004. Seven digits, or eight
    // characters that are letters, give eight zeros.
    const std::vector<Case> cases = {
        {"06302004", "20040630"}, {"063004", "20040630"},  {"", "00000000"},
        {"123170", "19701231"},   {"0630200", "00000000"}, {"ABCDEFGH", "00000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeCarrierFromDate(c.from), c.expected) << c.from;
}

} // namespace
} // namespace corvix
