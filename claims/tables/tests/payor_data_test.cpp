// The payer list payor.dat: what a load keeps, the setup errors it reports,
// and the two lookups the classification and the Payer Names page use.
#include "claims/tables/payor_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "testsupport/claims/setup_errors.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

// A payor.dat line: the name in columns 1-39, column 40, then the fields.
std::string Line(std::string name, const std::string& fields, char column40 = ' ') {
    // Resizing both pads and cuts, so a name longer than 39 characters loses its end and the
    // fields still begin in column 41. The parameter is a copy, so the caller's string is
    // unaffected.
    name.resize(39, ' ');
    return name + column40 + fields;
}

// Entry i of the vector becomes line i + 1 of the file, which is the number the error messages
// use.
std::string File(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

// Fields that load without an error: payer id, group policy code, HCFA office code, UB office
// code, source code and state, separated by blanks.
const char kGood[] = "60054    000000 NOCD 0076 F NM";

// Builds the full expected message for a bad group policy code. Lines count from 1, and the text
// has to match what the loader writes character for character.
std::string IllegalGroup(const std::string& code, int line) {
    return "***ERROR*** Payor.dat has an illegal group policy code [" + code + "] on line " +
           std::to_string(line) + ". Re-install by running SETUP.EXE to restore files";
}

// Holds one payer list that a test may load several times. Each load replaces the entries, but the
// error files and counters carry over, so tests that loop over cases call RemoveLogs and reset the
// counters before each one.
class PayorDataTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // LookupByName fills in the claim office code during UB-92 processing; with another run
        // type the office checks would see an empty string.
        Shell().runType = kRunUb92;
    }
    // The name only decides which file is written. Which file is read is up to payors_.Load, which
    // goes by the shell's test mode.
    void Load(const std::vector<std::string>& lines, const std::string& name = "payor.dat") {
        Put(name, File(lines));
        payors_.Load();
    }
    // Removing a file that does not exist is not an error for std::filesystem::remove, so this
    // also works before the first load.
    void RemoveLogs() {
        std::filesystem::remove(Path("options.err"));
        std::filesystem::remove(Path("corvix.out"));
    }
    std::vector<std::string> Errors() const {
        return testsupport::claims::UnwrapSetupErrors(Read("options.err"));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < payors_.GetCount(); ++i)
            names.push_back(payors_.GetName(i));
        return names;
    }

    CPayorData payors_;
};

TEST_F(PayorDataTest, EntriesKeepTheirFieldsAtTheFileWidths) {
    // Eight lines give four entries: the comment, the blank line, HUMANA and X leave nothing
    // behind. The Q in column 40 of the CIGNA line belongs to neither the name nor the fields.
    Load({"# payer list", "", Line("AETNA, INC. (HMO)", "60054ABCDEF 000000 NOCD 0076 F NM"),
          Line("MEDICARE PART A", "MCARE 999999 0074 phcs C TXX"),
          Line("CIGNA", "62308 000000 PHCS NOCD G", 'Q'),
          Line("HUMANA", "61101 000000 NA NA F  # not billed on UB-92"),
          Line("X", "00001 000000 NOCD NOCD F"),
          Line("UNITED HEALTHCARE", "87726 999999 NOCD NOCDX I  # five bytes of UB code")});
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(LogCounters().errorPreProc.load(), 0);
    ASSERT_EQ(payors_.GetCount(), 4);

    // Punctuation is removed from the name, and the payer id is cut to eight characters, so
    // 60054ABCDEF becomes 60054ABC. The group policy code is reduced to its first digit, which
    // LookupByName later expands to six.
    const PayorEntry& aetna = *payors_.GetAt(0);
    EXPECT_EQ(aetna.name, "AETNA INC HMO");
    EXPECT_EQ(aetna.payerId, "60054ABC");
    EXPECT_EQ(aetna.groupPolicy, '0');
    EXPECT_EQ(aetna.hcfaOfficeCode, "NOCD");
    EXPECT_EQ(aetna.ubOfficeCode, "0076");
    EXPECT_EQ(aetna.sourceCode, 'F');
    EXPECT_EQ(aetna.state, "NM");

    // The UB office code is accepted in lower case and kept as written, and the state TXX is cut
    // to two letters.
    const PayorEntry& medicare = *payors_.GetAt(1);
    EXPECT_EQ(medicare.groupPolicy, '9');
    EXPECT_EQ(medicare.ubOfficeCode, "phcs");
    EXPECT_EQ(medicare.state, "TX");

    // A line with five fields gets the source "#" and no state.
    const PayorEntry& cigna = *payors_.GetAt(2);
    EXPECT_EQ(cigna.name, "CIGNA");
    EXPECT_EQ(cigna.sourceCode, '#');
    EXPECT_EQ(cigna.state, "");

    // "NA" as UB code and a one-character name are read but not kept; a code
    // compared on four characters accepts a longer field.
    EXPECT_EQ(payors_.GetAt(3)->name, "UNITED HEALTHCARE");
    EXPECT_EQ(payors_.GetAt(3)->ubOfficeCode, "NOCD");
    // There are four entries, so index 4 is just past the end. Both accessors answer an index
    // outside the list with an empty string.
    EXPECT_EQ(payors_.GetName(4), "");
    EXPECT_EQ(payors_.GetPayerId(-1), "");
    EXPECT_EQ(payors_.GetPayerId(1), "MCARE");
}

TEST_F(PayorDataTest, FieldErrorsAreCountedSetupErrors) {
    // The kept flag tells whether the entry stays in the list although its line was reported.
    struct Case {
        const char* name;
        std::string fields;
        std::string error;
        bool kept;
    };
    const std::string tail = " on line 2. Re-install by running SETUP.EXE to restore files";
    // Each line has one bad field, so the count must be exactly 1. Only the bad UB code drops the
    // entry: NAX is neither the exact NA that skips a line silently nor a known code. FF is
    // reported even though it begins with the valid F, so the source code is compared as a whole.
    const std::vector<Case> cases = {
        {"group code", "60054 00000 NOCD 0076 F NM", IllegalGroup("00000", 2), true},
        {"hcfa code", "60054 000000 0075 0076 F NM",
         "***ERROR*** Payor.dat has an illegal claim office id hcfa code [0075]" + tail, true},
        {"ub code", "60054 000000 NOCD NAX F NM",
         "***ERROR*** Payor.dat has an illegal claim office id hcfa code [NAX]on line 2. "
         "Re-install by running SETUP.EXE to restore files",
         false},
        {"source code", "60054 000000 NOCD 0076 Q NM",
         "***ERROR*** Payor.dat has an illegal claim source payment code [Q]" + tail, true},
        {"two-letter source code", "60054 000000 NOCD 0076 FF NM",
         "***ERROR*** Payor.dat has an illegal claim source payment code [FF]" + tail, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveLogs();
        LogCounters().Reset();
        Load({"# first line", Line("PAYER", c.fields)});
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
        EXPECT_EQ(LogCounters().errorPreProc.load(), 1);
        EXPECT_EQ(payors_.GetCount(), c.kept ? 1 : 0);
        // The message also goes to the run log. Only its first 40 characters are looked for, so
        // the layout of the rest there is not tested.
        EXPECT_NE(Read("corvix.out").find(c.error.substr(0, 40)), std::string::npos);
    }
}

TEST_F(PayorDataTest, OrderErrorsNameBothEntries) {
    struct Case {
        const char* name;
        std::vector<std::string> names;
        std::vector<std::string> errors;
    };
    // The arguments follow the order in the file, but the message names the longer entry first:
    // order("AETNA", "AETNA LIFE") ends in "[AETNA LIFE] must come before [AETNA]".
    auto order = [](const std::string& shorter_first, const std::string& longer) {
        return "***ERROR*** Payor.dat is not in order. Name with same beginning must have longer "
               "name first: [" +
               longer + "] must come before [" + shorter_first + "]";
    };
    // ZETA fills the first place so that the pair under test is second and third, where the
    // comparison takes place. An error needs a longer name that contains an earlier, shorter one;
    // equal names pass.
    const std::vector<Case> cases = {
        {"longer first", {"ZETA", "AETNA LIFE", "AETNA"}, {}},
        {"shorter first", {"ZETA", "AETNA", "AETNA LIFE"}, {order("AETNA", "AETNA LIFE")}},
        {"contained, not only at the start",
         {"ZETA", "LIFE", "AETNA LIFE"},
         {order("LIFE", "AETNA LIFE")}},
        // The second entry kept is not compared with the first.
        {"second entry", {"AETNA", "AETNA LIFE"}, {}},
        {"same length", {"ZETA", "AETNA", "AETNA"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveLogs();
        LogCounters().Reset();
        std::vector<std::string> lines;
        for (const std::string& n : c.names)
            lines.push_back(Line(n, kGood));
        Load(lines);
        EXPECT_EQ(Errors(), c.errors);
        // An order error is only reported. The entries all stay, in the order of the file.
        EXPECT_EQ(payors_.GetCount(), static_cast<int>(c.names.size()));
    }
}

TEST_F(PayorDataTest, TheTenthErrorEndsTheLoad) {
    std::vector<std::string> lines;
    std::vector<std::string> expected;
    for (int i = 1; i <= 11; ++i) {
        // The names run from PAYER B to PAYER L and have equal length, so no order error adds to
        // the count. The codes 123451 to 123459 have six characters like a valid code, so they are
        // refused for their content and not their length.
        lines.push_back(Line("PAYER " + std::string(1, static_cast<char>('A' + i)),
                             "60054 12345" + std::to_string(i) + " NOCD 0076 F NM"));
        // The lines begin at 1 with no comment before them, so i is also the line number. The
        // eleventh error is not expected because loading has stopped by then.
        if (i <= 10) expected.push_back(IllegalGroup("12345" + std::to_string(i), i));
    }
    Load(lines);
    EXPECT_EQ(Errors(), expected);
    EXPECT_EQ(LogCounters().errorPreProc.load(), 10);
    // A reported group code does not drop its entry; the eleventh is not read.
    EXPECT_EQ(payors_.GetCount(), 10);
}

TEST_F(PayorDataTest, TheLineThatReachesTheLimitIsFinished) {
    // Three errors on each line: the fourth line takes the count from 9 to
    // 12 and is finished and kept; the fifth is not read.
    const std::string bad = "60054 1 0075 0076 Q NM";
    // The errors add up as 3, 6, 9 and 12. Since the limit is checked between lines, the fourth
    // line still reports its three errors and keeps its entry. None of the names contains another,
    // so order errors do not disturb the sum.
    Load({Line("ONE", bad), Line("TWO", bad), Line("THREE", bad), Line("FOUR", bad),
          Line("FIVE", bad)});
    EXPECT_EQ(Errors().size(), 12u);
    EXPECT_EQ(LogCounters().errorPreProc.load(), 12);
    EXPECT_EQ(Names(), (std::vector<std::string>{"ONE", "TWO", "THREE", "FOUR"}));
}

TEST_F(PayorDataTest, LinesLongerThanTheLimitLoseTheirRest) {
    // The rest of a long line would read as a broken line of its own.
    std::string longLine = Line("LONG PAYER", kGood);
    // The padding brings the line to 248 characters, so REST starts exactly where reading stops.
    // If it were taken as a new line, its fields would raise errors and the count of lines would
    // shift.
    longLine += std::string(248 - longLine.size(), ' ') + "REST 1 2 3 4 5 6";
    std::string exact = Line("EXACT PAYER", kGood);
    // This line is exactly 248 long. Its line ending must not be mistaken for a further line, nor
    // may the reader swallow the line that follows while skipping a rest that is not there.
    exact += std::string(248 - exact.size(), ' ');
    Load({longLine, exact, Line("NEXT PAYER", "60054 x NOCD 0076 F NM")});
    EXPECT_EQ(Names(), (std::vector<std::string>{"LONG PAYER", "EXACT PAYER", "NEXT PAYER"}));
    // Line numbers count lines of the file, not pieces of them.
    EXPECT_EQ(Errors(), std::vector<std::string>{IllegalGroup("x", 3)});
}

TEST_F(PayorDataTest, AMissingFileIsShownAndCounted) {
    // Nothing was put in the directory, so the file cannot be opened. The failure is reported
    // three ways: in a prompt, in options.err and in the counter.
    payors_.Load();
    const std::string text =
        "***ERROR*** Can't open [payor.dat]. The program will not be able to process claims, "
        "Re-install by running SETUP.EXE to restore files";
    // This has to be an ASSERT, because the next checks index the first element.
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].text, text);
    EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Error);
    EXPECT_EQ(Errors(), std::vector<std::string>{text});
    EXPECT_EQ(LogCounters().errorPreProc.load(), 1);
    EXPECT_EQ(payors_.GetCount(), 0);
}

TEST_F(PayorDataTest, RegressionRunsReadTheirOwnList) {
    // Both files exist throughout, so only testMode can decide which one is read. The second load,
    // on the same object, must also remove the entry from the first.
    Put("payor.dat", File({Line("PRODUCTION", kGood)}));
    Put("payorRegr.dat", File({Line("REGRESSION", kGood)}));
    Shell().testMode = true;
    payors_.Load();
    EXPECT_EQ(Names(), std::vector<std::string>{"REGRESSION"});
    Shell().testMode = false;
    payors_.Load();
    EXPECT_EQ(Names(), std::vector<std::string>{"PRODUCTION"});
}

TEST_F(PayorDataTest, LookupByNameFindsTheFirstEntryThatBeginsTheName) {
    // The third entry is out of reach: AETNA LIFE stands before it and begins any name it would
    // match. That is why the loader asks for longer names first. BLUE has only five fields, so its
    // source is "#" and its state is empty.
    Load({Line("AETNA LIFE", "AELIF 000000 NOCD 0076 F NM"),
          Line("AETNA", "60054 999999 PHCS 0074 G TX"),
          Line("AETNA LIFE AND CASUALTY", "NEVER 000000 NOCD 0076 F NM"),
          Line("BLUE", "BLUE1 000000 NOCD NOCD G")});
    struct Case {
        std::string given;
        bool found;
        std::string trimmed, group, office, payerId, source, state;
    };
    // The entry must begin the given name, not the other way round, so AETN does not find AETNA. A
    // group digit is expanded to six, 0 to 000000 and 9 to 999999. A miss still fills the outputs:
    // group 999999, four blanks for the office, payer id 00000, one blank for the source and an
    // empty state.
    const std::vector<Case> cases = {
        {"AETNA LIFE AND CASUALTY", true, "AETNA LIFE AND CASUALTY", "000000", "0076", "AELIF", "F",
         "NM"},
        {"  aetna health  ", true, "AETNA HEALTH", "999999", "0074", "60054", "G", "TX"},
        {"AETN", false, "AETN", "999999", "    ", "00000", " ", ""},
        {"BLUE CROSS", true, "BLUE CROSS", "000000", "NOCD", "BLUE1", "#", ""},
        {"", false, "", "999999", "    ", "00000", " ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        std::string name = c.given;
        // The outputs start as "x" so that one left unwritten shows up, on a miss as well.
        std::string group = "x", office = "x", payerId = "x", source = "x", state = "x";
        EXPECT_EQ(payors_.LookupByName(name, group, office, payerId, source, state), c.found);
        // The name is passed by reference and comes back trimmed and in upper case, whether or not
        // an entry was found.
        EXPECT_EQ(name, c.trimmed);
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(office, c.office);
        EXPECT_EQ(payerId, c.payerId);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(state, c.state);
    }

    // Outside UB-92 processing the claim office code stays empty.
    Shell().runType = kRunNone;
    std::string name = "AETNA", group, office = "x", payerId, source, state;
    // The lookup still succeeds; only the office code depends on the run type, and the old "x" is
    // cleared.
    EXPECT_TRUE(payors_.LookupByName(name, group, office, payerId, source, state));
    EXPECT_EQ(office, "");
}

TEST_F(PayorDataTest, LookupByPayerIdPrefersAStateWithN) {
    // A state with N ends the search, so ID1 stops at its second entry and ID5 at its first. An
    // empty state ends it too: BLANK STATE wins over the NM entry after it. With other states the
    // search goes on and each match replaces the one before.
    Load({Line("FIRST WITHOUT N", "ID1 000000 NOCD 0076 F TX"),
          Line("SECOND WITH N", "ID1 000000 NOCD 0076 F NM"),
          Line("THIRD WITH N", "ID1 000000 NOCD 0076 F NV"),
          Line("BLANK STATE", "ID2 000000 NOCD 0076 F"),
          Line("LATER ONE", "ID2 000000 NOCD 0076 F NM"),
          Line("ONLY TEXAS", "ID3 000000 NOCD 0076 F TX"),
          Line("ALSO TEXAS", "ID3 000000 NOCD 0076 F OK"),
          Line("NEVADA FIRST", "ID5 000000 NOCD 0076 F NV"),
          Line("TEXAS AFTER IT", "ID5 000000 NOCD 0076 F TX")});
    struct Case {
        std::string id;
        size_t size;
        bool found;
        std::string name, state;
    };
    // The id is trimmed and put in upper case before comparing. The size limits the name returned,
    // so with 5 "ALSO TEXAS" comes back as "ALSO". An unknown id empties the name but leaves the
    // state as the caller had it.
    const std::vector<Case> cases = {
        {"ID1", 41, true, "SECOND WITH N", "NM"}, {" id2 ", 41, true, "BLANK STATE", ""},
        {"ID3", 41, true, "ALSO TEXAS", "OK"}, // no N: the last one found
        {"ID3", 5, true, "ALSO", "OK"},           {"ID4", 41, false, "", "keep"},
        {"ID5", 41, true, "NEVADA FIRST", "NV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string name = "old", state = "keep";
        EXPECT_EQ(payors_.LookupByPayerId(name, c.size, c.id, state), c.found);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(state, c.state);
    }

    // The old element shows that the vector is emptied before the names are added, in list order.
    std::vector<std::string> names = {"stale"};
    payors_.NamesForPayerId(names, "ID1");
    EXPECT_EQ(names,
              (std::vector<std::string>{"FIRST WITHOUT N", "SECOND WITH N", "THIRD WITH N"}));
    // Here the id is compared exactly, unlike in LookupByPayerId, so lower case finds nothing and
    // the vector ends up empty.
    payors_.NamesForPayerId(names, "id1");
    EXPECT_TRUE(names.empty());
}

// The index by first byte must answer exactly as a walk of the whole list:
// names sharing beginnings in both orders, bytes above 127, and queries that
// match nothing.
TEST_F(PayorDataTest, TheIndexAnswersAsTheLinearWalk) {
    // The seed is fixed and std::mt19937 produces a defined sequence, so a failing query can be
    // reproduced by running the test again.
    std::mt19937 random(20040701);
    // The two bytes above 127 are negative where char is signed, so an index by first byte that
    // did not convert them would reach outside its table. The blank exercises trimming.
    const std::string alphabet = "ABCM \x80\xC9";
    // The generator is captured by reference, so each call continues the sequence. A copy would
    // yield the same word again and again.
    auto word = [&](size_t length) {
        std::string w;
        for (size_t i = 0; i < length; ++i)
            w += alphabet[random() % alphabet.size()];
        return w;
    };
    CPayorData payors;
    for (int i = 0; i < 2000; ++i) {
        PayorEntry e;
        // Blanks only inside, so that no key is empty.
        e.name = "A" + word(random() % 5) + "M";
        // The first byte is replaced by one of the six non-blank bytes. Index 6 would be the
        // terminating zero, so the remainder is taken by 6. With M at the end, the names are two
        // to six characters long.
        e.name[0] = "ABCM\x80\xC9"[random() % 6];
        e.payerId = std::to_string(i);
        payors.Add(e);
    }
    // An entry whose key is empty begins every name.
    CPayorData withEmpty;
    // A blank name has no first byte to file it under, so the index has to consider it for every
    // query. An earlier entry that matches must still win over it, because the first match in list
    // order is the answer.
    for (int i = 0; i < 50; ++i) {
        PayorEntry e;
        e.name = i == 30 ? " " : word(2 + random() % 3);
        withEmpty.Add(e);
    }
    int matched = 0;
    for (int q = 0; q < 20000; ++q) {
        // One query in ten begins with a byte no name has.
        const std::string query = (q % 10 == 0 ? "Z" : "") + word(1 + random() % 12);
        const int indexed = payors.FindEntryByName(query);
        // The position is compared, not just whether something was found, so an index that picked
        // a later match would fail too. ASSERT stops at the first difference and prints the query.
        ASSERT_EQ(indexed, payors.FindEntryByNameLinear(query)) << query;
        ASSERT_EQ(withEmpty.FindEntryByName(query), withEmpty.FindEntryByNameLinear(query))
            << query;
        // Only the first list is counted, since the list with the empty key matches every query.
        if (indexed >= 0) ++matched;
    }
    // Both kinds of answer were asked for.
    EXPECT_GT(matched, 1000);
    // The 2000 queries beginning with Z cannot match, which leaves at most 18000 matches.
    EXPECT_LT(matched, 19000);
}

} // namespace
} // namespace corvix
