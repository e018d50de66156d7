// The report downloads through the entry points against the fake QNX host:
// the host's sz sends a reports archive made by the balx tool (or by hand),
// plain or encrypted by the openssl program with the session's transfer key,
// and the library expands it into the data folder and moves the carriers'
// summary to the claims folder's cvx folder under the day's dated name.
#include "live_host.h"

#include "bbs/DialtorSettings.h"
#include "platform/clock/clock.h"
#include "platform/process/process.h"
#include "testsupport/archive/hand_bal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using bbs_test::Line;
using bbs_test::LiveHost;
using ::testing::ElementsAre;
using testsupport::zmodempeer::ListDirectory;
using Names = std::vector<std::string>;

// Tests compare the whole of comm.rst with these constants, so the number, the tab, the wording
// and the line end must match byte for byte.
const std::string kReportsDone = Line("4\tAll report files have sucessfully download");
const std::string kReportsFailed = Line("-2\tAll report files have failed to download");

// The key both callers build for the caller block's account.
std::string SessionKey() {
    // The password goes first, then the user ID. Encrypted() and GetReports() both take their key
    // from here, so an archive encrypted for a test opens only if the library derives the same
    // cipher key from the same text.
    return dialtor::MakeTransferKey("secret1", "user1",
                                    dialtor::DefaultDialtorSettings().keyFiller);
}

// What the host sends, made in a folder of its own before the call.
class Outgoing {
public:
    // A BAL archive `name` made by the balx tool from the files given.
    std::string Bal(const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& files) {
        // Each archive has its own source folder, named after it. One Outgoing can therefore build
        // two archives that both hold insur.sum and r1.rpt with different bytes.
        std::filesystem::path sources = dir / ("src-" + name);
        std::filesystem::create_directories(sources);
        std::vector<std::string> argv{BALX_TOOL, "c", dir / name};
        for (const auto& [file, bytes] : files) {
            testsupport::common::WriteWholeFile(sources / file, bytes);
            argv.push_back(sources / file);
        }
        auto r = platform::process::RunProgramAndWait(argv);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
        // path. A failed tool run is reported here and the test goes on.
        EXPECT_TRUE(r.started && r.exitCode == 0) << name;
        return dir / name;
    }
    // `plain` encrypted by `openssl enc` with the module's options as
    // "insur.tempinx"; the key goes through the environment. With
    // `fixedSalt` the salt is one for which the test's wrong key does not
    // unpad by chance (as it does for about one salt in 256); openssl then
    // writes no header, so it is put in front here.
    std::string Encrypted(const std::string& plain, const std::string& key,
                          bool fixedSalt = false) {
        ::setenv("REPORTS_TEST_KEY", key.c_str(), 1);
        std::vector<std::string> argv{"openssl",      "enc",
                                      "-aes-256-cbc", "-pbkdf2",
                                      "-md",          "sha256",
                                      "-iter",        "10000",
                                      "-in",          plain,
                                      "-out",         dir / "insur.tempinx",
                                      "-pass",        "env:REPORTS_TEST_KEY"};
        // These hex digits are the eight bytes 01 to 08, the same ones put into the header below.
        // If the two differed, the receiver would derive another key and even the right text would
        // not decrypt.
        if (fixedSalt) argv.insert(argv.end(), {"-S", "0102030405060708"});
        auto r = platform::process::RunProgramAndWait(argv);
        ::unsetenv("REPORTS_TEST_KEY");
        EXPECT_TRUE(r.started && r.exitCode == 0);
        if (fixedSalt) {
            const std::string body = testsupport::common::ReadWholeFile(dir / "insur.tempinx");
            // The length 16 covers the eight characters of "Salted__" and the eight salt bytes.
            // The body has to be read before this write, as the result goes back to the same file.
            testsupport::common::WriteWholeFile(
                dir / "insur.tempinx",
                std::string("Salted__\x01\x02\x03\x04\x05\x06\x07\x08", 16) + body);
        }
        // The output name is fixed, so a second call on the same object overwrites the first
        // encrypted archive.
        return dir / "insur.tempinx";
    }
    std::string Put(const std::string& name, const std::string& bytes) {
        dir.Put(name, bytes);
        return dir / name;
    }

    // The host's script holds only paths into this folder. The tests declare their Outgoing before
    // the session, so the folder is removed after the host has gone.
    testsupport::common::TempDir dir{"bbs-outgoing"};
};

// The host script's value for a list of paths.
std::string PathList(const Names& paths) {
    // A size of 1 means that only the bracket is there, so the first path gets no comma: /a and /b
    // give ["/a", "/b"], and an empty list gives []. Paths are not escaped, so a quote or
    // backslash in one would spoil the JSON.
    std::string json = "[";
    for (const std::string& p : paths)
        json += (json.size() > 1 ? ", \"" : "\"") + p + "\"";
    return json + "]";
}

// A LiveHost with a claims folder and a fixed day. The constructor takes the host's script, so the
// files to send must exist and be listed before the session is made.
class ReportsSession {
public:
    explicit ReportsSession(const std::string& keys) : host(keys) {
        // The summary's name comes from this day: 1 September 2001 gives 090101, month, day and
        // two-digit year. With the real date the expected names would change daily.
        platform::clock::SetCurrentClock(std::make_shared<platform::clock::FixedClock>(2001, 9, 1));
        host.caller.params.ClaimDir = claims.path();
    }
    // The current clock is shared by the whole process, so leaving the fixed one in place would
    // give later tests this day too.
    ~ReportsSession() { platform::clock::ResetCurrentClock(); }

    // The reports download of the claims processor, with its key.
    int GetReports(const std::string& key = SessionKey()) {
        // The leading :: reaches the library's entry point; without it the name would mean this
        // method itself.
        return ::GetReports(host.Params(), key.c_str());
    }
    // The data folder without the files every session has.
    Names DataFiles() {
        Names files;
        for (const std::string& f : ListDirectory(host.data.path()))
            if (f != "dialtor.ini" && f != "comm.rst") files.push_back(f);
        return files;
    }
    Names CvxFiles() {
        // A missing cvx folder and an empty one give the same answer. A test that cares about the
        // difference asks claims.Has("cvx") instead.
        return std::filesystem::exists(claims / "cvx") ? ListDirectory(claims / "cvx") : Names{};
    }

    // Declared before the host, so it is destroyed after it: the hang-up in LiveHost's destructor
    // still finds the claims folder.
    testsupport::common::TempDir claims{"bbs-claims"};
    LiveHost host;
};

TEST(Reports, NoReportsWaitingIsFinishedWithoutReceiving) {
    ReportsSession s("");
    s.host.data.Put("insur.ins", "left from an earlier download");
    s.host.data.Put("confirm.bat", "old");
    ASSERT_TRUE(s.host.Connect());
    // Nothing to fetch counts as finished, so the result is 1 while the reports counter stays 0.
    EXPECT_EQ(s.GetReports(), 1);
    EXPECT_EQ(s.host.ResultFile(), Line("3\tNo report files to download"));
    EXPECT_EQ(s.host.errorText, "No Reports To Download");
    EXPECT_EQ(s.host.reports, 0);
    EXPECT_THAT(s.host.MenuTexts(), ElementsAre("2"));
    EXPECT_EQ(s.host.caller.status.Texts().back(), "Asking for Reports...");
    EXPECT_TRUE(s.DataFiles().empty()); // the old archive and confirm.bat went first
}

// Which archives the host sends.
enum class Form { Plain, Encrypted, Both };

// One row of the expansion test: what the host sends, how many summaries the day already has, and
// the exact cvx listing expected afterwards.
struct ExpansionCase {
    const char* name;
    Form form;
    int earlierSummaries; // 090101.i00 onwards already in the cvx folder
    Names cvx;            // the cvx folder afterwards
};

// GoogleTest finds this by overload and prints the case's name in failures instead of the struct's
// raw bytes.
void PrintTo(const ExpansionCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportsExpansion : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P(ReportsExpansion, ReportsStayInTheDataFolderAndTheSummaryGetsTheDaysName) {
    const ExpansionCase& c = GetParam();
    Outgoing out;
    Names sent;
    // Built in every case, since the Encrypted case needs it as input for openssl; it joins the
    // sent files only when a plain archive is wanted.
    const std::string plain = out.Bal("insur.ins", {{"insur.sum", "summary of the plain archive"},
                                                    {"r1.rpt", "report one"},
                                                    {"r2.rpt", "report two"}});
    if (c.form != Form::Encrypted) sent.push_back(plain);
    if (c.form != Form::Plain) {
        // The second archive repeats insur.sum and r1.rpt with other texts. The checks below can
        // then tell the order of expansion: the later r1.rpt replaces the earlier one, while both
        // summaries survive under separate numbers.
        const std::string second =
            c.form == Form::Both ? out.Bal("second.ins", {{"insur.sum", "summary of the second"},
                                                          {"r1.rpt", "report one, again"},
                                                          {"r3.rpt", "report three"}})
                                 : plain;
        sent.push_back(out.Encrypted(second, SessionKey()));
    }
    ReportsSession s(R"("reports": )" + PathList(sent));
    // With 43 earlier summaries this writes 090101.i00 to 090101.i42, so the new one has to become
    // 090101.i43.
    for (int i = 0; i < c.earlierSummaries; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "cvx/090101.i%02d", i);
        s.claims.Put(name, "earlier");
    }
    ASSERT_TRUE(s.host.Connect());
    EXPECT_EQ(s.GetReports(), 1);

    EXPECT_EQ(s.host.ResultFile(), kReportsDone);
    EXPECT_EQ(s.host.errorText, "Report Download Successful");
    EXPECT_EQ(s.host.reports, 1);
    EXPECT_THAT(s.host.MenuTexts(), ElementsAre("2"));
    EXPECT_EQ(s.CvxFiles(), c.cvx);
    if (c.form == Form::Both) {
        EXPECT_EQ(s.DataFiles(), (Names{"r1.rpt", "r2.rpt", "r3.rpt"}));
        EXPECT_EQ(s.host.data.Read("r1.rpt"), "report one, again");
        // The index is taken from the expected list, not from the folder, so a summary that was
        // not moved shows up as a failed comparison and not as an access out of range. The Both
        // case needs at least two names there.
        EXPECT_EQ(s.claims.Read("cvx/" + c.cvx[c.cvx.size() - 2]), "summary of the plain archive");
        EXPECT_EQ(s.claims.Read("cvx/" + c.cvx.back()), "summary of the second");
    } else {
        EXPECT_EQ(s.DataFiles(), (Names{"r1.rpt", "r2.rpt"}));
        EXPECT_EQ(s.host.data.Read("r2.rpt"), "report two");
        EXPECT_EQ(s.claims.Read("cvx/" + c.cvx.back()), "summary of the plain archive");
    }
}

// Builds the expected listing for a day that already has n summaries: Taken(43, {"090101.i43"})
// gives i00 to i42 and then i43, 44 names. The numbering must match the files the test puts there.
Names Taken(int n, Names more) {
    Names names;
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "090101.i%02d", i);
        names.push_back(name);
    }
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportsExpansion,
    ::testing::Values(ExpansionCase{"Plain", Form::Plain, 0, {"090101.i00"}},
                      ExpansionCase{"Encrypted", Form::Encrypted, 0, {"090101.i00"}},
                      ExpansionCase{"BothInTurn", Form::Both, 0, {"090101.i00", "090101.i01"}},
                      ExpansionCase{"AfterFortyThreeOfTheDay", Form::Plain, 43,
                                    Taken(43, {"090101.i43"})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reports, WrongKeyLeavesTheArchiveAndStillFinishes) {
    Outgoing out;
    // A hand-written archive and a fixed salt: the same bytes on every run.
    const std::string plain = out.Put(
        "insur.ins", testsupport::archive::HandWrittenBal({{"insur.sum", "s"}, {"r1.rpt", "r"}}));
    const std::string encrypted = out.Encrypted(plain, SessionKey(), true);
    // Read after the header was put in front, so the later comparison covers the complete file as
    // the host sends it.
    const std::string cipher = testsupport::common::ReadWholeFile(encrypted);
    ReportsSession s(R"("reports": )" + PathList({encrypted}));
    ASSERT_TRUE(s.host.Connect());
    // One character more makes it another key. Failing to decrypt changes neither the result nor
    // the line: the transfer itself succeeded, and the encrypted bytes remain in the data folder
    // as insur.ins.
    EXPECT_EQ(s.GetReports(SessionKey() + "?"), 1);
    EXPECT_EQ(s.host.ResultFile(), kReportsDone);
    EXPECT_EQ(s.DataFiles(), (Names{"insur.ins"}));
    EXPECT_EQ(s.host.data.Read("insur.ins"), cipher);
    EXPECT_TRUE(s.CvxFiles().empty());
}

TEST(Reports, WithoutClaimsFolderTheSummaryIsNamedInTheDataFolder) {
    Outgoing out;
    const std::string plain = out.Bal("insur.ins", {{"insur.sum", "s"}, {"r1.rpt", "r"}});
    ReportsSession s(R"("reports": )" + PathList({plain}));
    // ReportsSession has just set the claims folder, so it is cleared here, before the download
    // reads it. The summary still gets its dated name but stays beside the reports.
    s.host.caller.params.ClaimDir.clear();
    ASSERT_TRUE(s.host.Connect());
    EXPECT_EQ(s.GetReports(), 1);
    EXPECT_EQ(s.DataFiles(), (Names{"090101.i00", "r1.rpt"}));
    EXPECT_FALSE(s.claims.Has("cvx"));
}

TEST(Reports, EntryWithAFolderPartIsExtractedUnderItsBareName) {
    Outgoing out;
    const std::string archive = out.Put(
        "insur.ins", testsupport::archive::HandWrittenBal(
                         {{"HOST\\reports\\r1.rpt", "deep report"}, {"..\\insur.sum", "summary"}}));
    ReportsSession s(R"("reports": )" + PathList({archive}));
    ASSERT_TRUE(s.host.Connect());
    EXPECT_EQ(s.GetReports(), 1);
    EXPECT_EQ(s.DataFiles(), (Names{"r1.rpt"}));
    EXPECT_EQ(s.host.data.Read("r1.rpt"), "deep report");
    EXPECT_EQ(s.CvxFiles(), (Names{"090101.i00"}));
}

// One row of the outcome test. `keys` is added to the script after the report list, `lines` is the
// entire comm.rst, and `expanded` tells whether r1.rpt or the untouched insur.ins is left.
struct OutcomeCase {
    const char* name;
    std::string keys;
    int result;
    std::string lines;
    const char* errorText;
    bool expanded;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportsOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(ReportsOutcome, EachHostOutcomeGivesItsLine) {
    const OutcomeCase& c = GetParam();
    Outgoing out;
    const std::string plain = out.Bal("insur.ins", {{"insur.sum", "s"}, {"r1.rpt", "r"}});
    ReportsSession s(R"("reports": )" + PathList({plain}) + (c.keys.empty() ? "" : ", " + c.keys));
    ASSERT_TRUE(s.host.Connect());
    // A marker text: the case in which the host gives no outcome expects it unchanged, which shows
    // that the library wrote nothing there.
    s.host.errorText = "before";
    EXPECT_EQ(s.GetReports(), c.result);
    EXPECT_EQ(s.host.ResultFile(), c.lines);
    EXPECT_EQ(s.host.errorText, c.errorText);
    // The archive arrives in each case, but it is expanded only after the host has reported
    // success.
    EXPECT_EQ(s.DataFiles(), c.expanded ? Names{"r1.rpt"} : Names{"insur.ins"});
}

// The last case ends with 0 although the reports were received and expanded: the missing menu adds
// a second line after the success line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportsOutcome,
    ::testing::Values(OutcomeCase{"HostSaysFailed", R"("report_outcome": "Report Download Failed")",
                                  0, kReportsFailed, "Report Download Failed", false},
                      OutcomeCase{"NoOutcomeAfterTheTransfer", R"("report_outcome": "")", 0,
                                  kReportsFailed, "before", false},
                      OutcomeCase{"NoMenuAfterTheOutcome", R"("silent_at": ["after_download"])", 0,
                                  kReportsDone +
                                      Line("-6\tUnknown error happened after getting reports"),
                                  "Report Download Successful", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reports, SilenceAfterTheMenuTextFailsWithoutALine) {
    ReportsSession s(R"("silent_on": ["2"])");
    ASSERT_TRUE(s.host.Connect());
    EXPECT_EQ(s.GetReports(), 0);
    // Silence is told apart from "no reports": the result is 0 and there is no result file at all.
    EXPECT_EQ(s.host.ResultFile(), "<missing>");
    EXPECT_EQ(s.host.reports, 0);
}

TEST(Reports, AbortBeforeTheCallDoesNothing) {
    ReportsSession s("");
    ASSERT_TRUE(s.host.Connect());
    // Set only after the login, because an abort seen during the login would end that instead.
    s.host.caller.abort = 1;
    EXPECT_EQ(s.GetReports(), 0);
    EXPECT_TRUE(s.host.MenuTexts().empty());
}

TEST(Reports837, ReportsAreReceivedAndLeftAsTheyCame) {
    Outgoing out;
    const std::string plain = out.Bal("insur.ins", {{"insur.sum", "s"}, {"r1.rpt", "r"}});
    const std::string report = out.Put("claims.277", "ST*277*0001~");
    ReportsSession s(R"("reports837": )" + PathList({report, plain}));
    // An insur.sum that is already there shows that this download neither clears old files nor
    // expands the new archive, which would bring its own insur.sum and r1.rpt.
    s.host.data.Put("insur.sum", "not deleted by this download");
    ASSERT_TRUE(s.host.Connect());
    EXPECT_EQ(::Get837Reports(s.host.Params(), "unused"), 1);
    EXPECT_THAT(s.host.MenuTexts(), ElementsAre("7"));
    EXPECT_EQ(s.host.caller.status.Texts().back(), "Asking for 837 Reports...");
    EXPECT_EQ(s.host.ResultFile(), kReportsDone);
    // Two files arrived but the counter is 1, so it does not count files.
    EXPECT_EQ(s.host.reports, 1);
    EXPECT_EQ(s.DataFiles(), (Names{"claims.277", "insur.ins", "insur.sum"}));
    EXPECT_TRUE(s.CvxFiles().empty());
}

// The same line as for the ordinary reports; only the menu text, 7 and not 2, differs.
TEST(Reports837, NoReportsWaiting) {
    ReportsSession s("");
    ASSERT_TRUE(s.host.Connect());
    EXPECT_EQ(::Get837Reports(s.host.Params(), ""), 1);
    EXPECT_EQ(s.host.ResultFile(), Line("3\tNo report files to download"));
    EXPECT_THAT(s.host.MenuTexts(), ElementsAre("7"));
}

} // namespace
