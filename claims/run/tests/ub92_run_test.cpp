// The UB-92 run in-process over practices written by the practice writer of
// testsupport/ub92: what the progress display is told, a carrier file whose
// write fails, and the reprocess flag that skips the claims filter. The run's
// files against goldens are the ub92run tool's check.
#include "claims/run/ub92_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "claims/edits/edit_provider_validations.h"
#include "claims/shell/progress_display.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_log.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_file.h"
#include "claims/tables/payor_data.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "testsupport/claims/practice_files.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

// Every call the run makes on the display, in order, and the last counts.
class RecordingProgress final : public ProgressDisplay {
public:
    // Each text call is stored as one word for the method and then the text, so a test can look up
    // a call by its whole string, such as "of 2".
    void SetStatusLine(std::string_view text) override { calls.push_back("status " + S(text)); }
    void SetPhaseLine(std::string_view text) override { calls.push_back("phase " + S(text)); }
    void SetFileLine(std::string_view text) override { calls.push_back("file " + S(text)); }
    void ResetCarrierRows() override { calls.push_back("reset rows"); }
    void BeginRun() override { calls.push_back("begin run"); }
    // The hook runs after the claim list is built and before the first claim step, so a fault
    // armed here spares the carrier files' start records, which the run writes earlier.
    void BeginFile(int claims) override {
        calls.push_back("begin file " + std::to_string(claims));
        if (onBeginFile) onBeginFile();
    }
    void SetOfCounter(std::string_view text) override { calls.push_back("of " + S(text)); }
    // Left out of the call list because it comes once per claim step: the last counts are kept,
    // and a shown of 0 proves that no claim step was reached.
    void ShowCounts(const RunCounts& c) override {
        counts = c;
        ++shown;
    }

    std::vector<std::string> calls;
    RunCounts counts;
    int shown = 0;
    // May be empty. A hook that captures a test's locals by reference has to be cleared before
    // those locals go away if the display is used again.
    std::function<void()> onBeginFile;

private:
    static std::string S(std::string_view text) { return std::string(text); }
};

// A complete "defaults" member without the braces of the object around it, so a test splices it in
// directly after the opening brace of a file's description.
constexpr const char* kHead = R"("defaults": {
    "PRACTICE_NAME": "GENERAL HOSPITAL", "PRACTICE_ADDRESS": "100 MAIN ST",
    "PRACTICE_CITY": "ALBUQUERQUE", "PRACTICE_STATE": "NM", "PRACTICE_ZIP": "87101",
    "FEDERAL_TAX_ID": "85-0123456", "COVERS_PERIOD_FROM": "06/01/04",
    "COVERS_PERIOD_TO": "06/03/04", "TYPE_OF_BILL": "131", "PRIN_DIAG_CODE": "25000",
    "PAYER_1": "MEDICARE", "PROVIDER_NO_1": "32-0001", "CERT_SSN_HIC_ID_NO_1": "123456789A"})";

// One claim as a JSON array with a single page object. The 0001 line repeats the 10.00 of the 0300
// line, so the charges agree. Text in more goes before the closing brace and must bring its own
// leading comma.
std::string Claim(const std::string& account, const std::string& more = "") {
    return R"([{"PATIENT_CONTROL_NUMBER": ")" + account +
           R"(", "PATIENT_NAME": "DOE, JANE", "REVENUE_CODE_1": "0300",
               "TOTAL_CHARGES_1": "10.00", "REVENUE_CODE_2": "0001",
               "TOTAL_CHARGES_2": "10.00")" +
           more + "}]";
}

class Ub92RunTest : public testsupport::claims::ShellFixture {
protected:
    // Writes the practice of the description into the program directory and
    // sets what start-up and Process set.
    void WritePractice(const std::string& description) {
        // A fatal assertion in a helper returns from the helper alone, so the failure is checked
        // here before the options and tables are loaded from files that may not exist.
        testsupport::claims::WritePracticeFiles(description, dir_);
        if (HasFailure()) return;

        Shell().testMode = true;
        options_.Load();
        // Set after Load, so that the shell's data directory stands whatever the loaded options
        // held.
        options_.DataDir = Shell().dataDir;
        // The run reads its options through this published pointer, so a test can change a member
        // of options_ between two runs without loading again.
        SetAppOptions(&options_);
        Shell().claimsDir = options_.ClaimDir;
        payors_.Load(dir_);
        SetPayorData(&payors_);
        // Opened for appending, so a test that writes its practice several times finds the lines
        // of its earlier runs still in corvix.out.
        TheProcessLog().Open("a");
        LogCounters().Reset();
        // The caller's share of the preparation. The run zeroes passed and failed itself, but only
        // once its tax ids and insurance options have loaded.
        totals_.claimsRead = 0;
        totals_.startTime = GetCurrentLocalTime();
        Shell().runType = kRunUb92;
    }

    CAppOptions options_;
    CPayorData payors_;
    // One display serves all runs of a test, so its calls and its shown count add up over them,
    // while counts holds the last values shown.
    RecordingProgress progress_;
    // The totals the runs of a test count into, as Process keeps them.
    Ub92RunState totals_;
};

// With the edit rows empty, LoadEditRestrictions fails and the run returns before it builds the
// file list, although a readable claim file is waiting.
TEST_F(Ub92RunTest, EditSetThatDoesNotLoadStopsTheRunBeforeAnyFile) {
    WritePractice(std::string(R"({"ubedit": [], "files": {"claims.a": {)") + kHead +
                  R"(, "claims": [)" + Claim("ACCT1") + "," +
                  R"([{"PATIENT_CONTROL_NUMBER": "ACCTW", "PATIENT_NAME": "WAIT, WANDA",
                       "REVENUE_CODE_1": "0120", "TOTAL_CHARGES_1": "500.00"}]]}}})");
    // An empty edit set does not load: the run stops before any file.
    ProcessUb92Claims(&progress_, 0, totals_);
    TheProcessLog().Close();
    // The counts are shown from the claim step alone, so zero shows that no claim was processed.
    EXPECT_EQ(progress_.shown, 0);
    EXPECT_NE(Read("corvix.out").find("Can't malloc and/or read the GCE restrictions"),
              std::string::npos);
}

// ACCTW has no 0001 total line and is the last claim of its file. No later page can close it, so
// the run must edit and count it where it stands.
TEST_F(Ub92RunTest, WaitingLastPageIsCountedOnTheDisplayButNotWritten) {
    // A service-line-free edit set: the waiting page ends in the
    // continuation marker, which service-line rows would report.
    WritePractice(
        std::string(R"({"ubedit": ["PN01,1a,,,always_valid,,Provider Name,110,E,,,R,,,R,,,,R)"
                    R"(,,,,,,,,,,,,,,,"], "files": {"claims.a": {)") +
        kHead + R"(, "claims": [)" + Claim("ACCT1") + "," +
        R"([{"PATIENT_CONTROL_NUMBER": "ACCTW", "PATIENT_NAME": "WAIT, WANDA",
             "REVENUE_CODE_1": "0120", "TOTAL_CHARGES_1": "500.00"}]]}}})");
    ProcessUb92Claims(&progress_, 0, totals_);

    const std::vector<std::string>& calls = progress_.calls;
    // Gives the index of the first call that matches exactly, or -1 when there is none.
    auto at = [&](const std::string& call) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call) return static_cast<int>(i);
        return -1;
    };
    // Checked first because a missing call gives -1, which is below any index. With this one at 0
    // or more, the next two comparisons prove that their calls happened as well as their order.
    ASSERT_GE(at("reset rows"), 0);
    EXPECT_LT(at("reset rows"), at("begin run"));
    EXPECT_LT(at("begin run"), at("phase UB92: Reading Claims and Editing"));
    EXPECT_LT(at("of 2"), at("begin file 2"));
    EXPECT_GE(at("file " + dir_ + "/claims/claims.a"), 0);

    // Both claims are on the display; one was written, to Medicare's group.
    EXPECT_EQ(progress_.counts.runPassed + progress_.counts.runFailed, 2);
    // With a single input file the file's counts and the run's counts must be the same.
    EXPECT_EQ(progress_.counts.filePassed, progress_.counts.runPassed);
    // ACCT1 alone reaches the carrier file. The waiting claim is counted on the display but never
    // added to the written claims of its insurance.
    EXPECT_EQ(progress_.counts.runWritten[0], 1);
    EXPECT_EQ(progress_.counts.fileWritten[0], 1);
    EXPECT_EQ(totals_.claimsRead, 2);
    TheProcessLog().Close();
    const std::string log = Read("corvix.out");
    // The total is printed four characters wide after the at sign, so one written claim gives
    // three blanks and then the 1.
    EXPECT_NE(log.find("@   1       GRAND TOTAL"), std::string::npos) << log;
}

// One refused write must cost exactly one claim and one system error: the writer counts the error,
// and the run must not count it a second time.
TEST_F(Ub92RunTest, FailedWriteCountsTheClaimFailedWithOneSystemError) {
    WritePractice(std::string(R"({"files": {"claims.a": {)") + kHead + R"(, "claims": [)" +
                  Claim("ACCT1") + "," + Claim("ACCT2") + "]}}}");
    // The carrier file of Medicare refuses the first claim's block once its
    // file start record is written.
    bool armed = false;
    int failures = 0;
    progress_.onBeginFile = [&] { armed = true; };
    // The hook answers 0 to let an operation go ahead, or an error number to make it fail.
    platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
        if (!armed || op != platform::fs::Op::Write || path.find("UBMCARE") == std::string::npos)
            return 0;
        // Disarmed by its first hit, so the second claim's block goes through to the same carrier
        // file.
        armed = false;
        ++failures;
        return EIO;
    });
    ProcessUb92Claims(&progress_, 0, totals_);
    platform::fs::SetFaultHook(nullptr);

    ASSERT_EQ(failures, 1);
    EXPECT_EQ(totals_.passed, 1);
    EXPECT_EQ(totals_.failed, 1);
    EXPECT_EQ(LogCounters().hcfa.load(), 1);
    // ACCT2 is the one written. A failed write never reaches AddWrittenClaim, so ACCT1 is missing
    // from the carrier's group.
    EXPECT_EQ(progress_.counts.runWritten[0], 1);
    TheProcessLog().Close();
    const std::string log = Read("corvix.out");
    EXPECT_NE(log.find("@   1       MEDICARE NEW MEXICO"), std::string::npos) << log;
    // The summary marks the claim whose write failed as an error.
    const std::string summary = Read("claims/cvx/UB090101.SUM");
    EXPECT_NE(summary.find("|**ERROR*|"), std::string::npos) << summary;
}

// Unlike the single failure above, this fault stays armed. The process log refuses its lines too,
// which leaves the summary to tell the user how many claims were lost and why.
TEST_F(Ub92RunTest, FullDiskPutsTheCountAndFirstCauseInProcessErrors) {
    WritePractice(std::string(R"({"files": {"claims.a": {)") + kHead + R"(, "claims": [)" +
                  Claim("ACCT1") + "," + Claim("ACCT2") + "," + Claim("ACCT3") + "]}}}");
    // From the first claim on, nothing more reaches Medicare's carrier file,
    // nor the process log.
    bool armed = false;
    progress_.onBeginFile = [&] { armed = true; };
    platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
        if (!armed || op != platform::fs::Op::Write) return 0;
        if (path.find("UBMCARE") == std::string::npos &&
            path.find("corvix.out") == std::string::npos)
            return 0;
        return ENOSPC;
    });
    ProcessUb92Claims(&progress_, 0, totals_);
    platform::fs::SetFaultHook(nullptr);
    TheProcessLog().Close();

    // A full disk does not stop the walk over the file: the run tries each of the three claims and
    // counts each as failed.
    EXPECT_EQ(totals_.failed, 3);
    const std::string summary = Read("claims/cvx/UB090101.SUM");
    const size_t errors = summary.find("--- PROCESS ERRORS ---");
    ASSERT_NE(errors, std::string::npos) << summary;
    // The three failures share one line, made of their count and the path and cause of the first.
    const std::string expected = "***ERROR***  3 claim(s) could not be written to their carrier "
                                 "files. The first to " +
                                 dir_ + "/UBMCARE/UB090101.NSF, Cause:No space left on device\r\n";
    EXPECT_NE(summary.find(expected, errors), std::string::npos) << summary;
    // The errors must stand before the summary's figures.
    EXPECT_LT(errors, summary.find("PROCESS SUMMARY"));
}

TEST_F(Ub92RunTest, AReportThatCannotBeWrittenWholeEndsTheRunWithItsPathAndCause) {
    // The summary, the brief error file and the day's brief file each on a
    // disk that takes nothing more once the input's claims are read.
    struct Case {
        const char* name;
        // Kept in lower case because the hook lower-cases each path before it compares the ending.
        std::string ending; // of the path whose writes fail, ignoring case
        std::string shown;  // the path the run reports
    } cases[] = {
        {"summary", "/claims/cvx/ub090101.sum", "claims/cvx/UB090101.SUM"},
        {"brief error file", "/claims/cvx/claims.brf", "claims/cvx/CLAIMS.BRF"},
        {"day's brief file", "/claims/cvx/eu090101.brf", "claims/cvx/eu090101.brf"},
    };
    // Each round writes the practice again in the same directory and uses the same totals and
    // prompter, so what a round checks must hold with the leftovers of the rounds before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritePractice(std::string(R"({"files": {"claims.a": {)") + kHead + R"(, "claims": [)" +
                      Claim("ACCT1") + "," + Claim("") + "]}}}");
        // The prompter keeps the boxes of earlier rounds, so a new box shows as a higher count,
        // not as a list that is no longer empty.
        const size_t boxesBefore = prompter_.Texts().size();
        bool armed = false;
        progress_.onBeginFile = [&] { armed = true; };
        platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
            const std::string lower = platform::text::LowerAscii(path);
            return armed && op == platform::fs::Op::Write && lower.ends_with(c.ending) ? ENOSPC : 0;
        });
        ProcessUb92Claims(&progress_, 0, totals_);
        platform::fs::SetFaultHook(nullptr);
        // The hook refers to armed, a local of this round, and must not outlive it.
        progress_.onBeginFile = nullptr;
        TheProcessLog().Close();

        const std::string failure = Path(c.shown) + ": No space left on device";
        EXPECT_EQ(totals_.reportWriteFailure, failure);
        const std::vector<std::string> texts = prompter_.Texts();
        ASSERT_GT(texts.size(), boxesBefore);
        // The last box is compared because the run gives this warning at its very end, after any
        // other box.
        EXPECT_EQ(texts.back(), "***ERROR*** Could not write " + failure +
                                    ". The summary and error reports of this run are incomplete. "
                                    "Free space on the disk and process the claims again.");
        EXPECT_NE(Read("corvix.out")
                      .find("HCFA: ***ERROR***  Can't write " + Path(c.shown) +
                            ", Cause:No space left on device\r\n"),
                  std::string::npos)
            << Read("corvix.out");
    }
    // A run whose reports are all written reports nothing.
    WritePractice(std::string(R"({"files": {"claims.a": {)") + kHead + R"(, "claims": [)" +
                  Claim("ACCT1") + "]}}}");
    // The totals still hold the failure of the last round, so an empty text afterwards also proves
    // that a run clears the outcome of the one before.
    ProcessUb92Claims(&progress_, 0, totals_);
    EXPECT_EQ(totals_.reportWriteFailure, "");
}

// Works on plain states without running anything. The text before each colon is fixed and the
// reason behind it is copied from the state.
TEST(Ub92RunFailures, NameEveryFailureOfTheRunInOrderAndNothingForARunThatWentWell) {
    EXPECT_EQ(Ub92RunFailures(Ub92RunState{}), std::vector<std::string>{});
    Ub92RunState empty; // an empty claims directory: nothing was read, nothing failed
    empty.filesRead = 0;
    EXPECT_EQ(Ub92RunFailures(empty), std::vector<std::string>{});

    Ub92RunState unread;
    unread.unreadReason = "the claims directory /x/ does not exist";
    EXPECT_EQ(Ub92RunFailures(unread),
              std::vector<std::string>{
                  "no claim file was read: the claims directory /x/ does not exist"});
    unread.filesRead = 1; // another file was read: the run is no failure for it
    EXPECT_EQ(Ub92RunFailures(unread), std::vector<std::string>{});

    Ub92RunState all;
    all.stopReason = "Unable to read pin.rules";
    all.unreadReason = "not reached"; // a stopped set-up says only why it stopped
    all.translatorFailure = "no translator";
    all.reportWriteFailure = "/p/cvx/ub.sum: No space left on device";
    all.packagingFailed = true;
    // All five fields are set, yet four texts come back: the stop reason takes the place of the
    // unread reason, and the other three are reported independently of it.
    EXPECT_EQ(Ub92RunFailures(all),
              (std::vector<std::string>{
                  "the run stopped in its set-up: Unable to read pin.rules",
                  "the 837 translator failed: no translator",
                  "the run's reports could not be written: /p/cvx/ub.sum: No space left on device",
                  "packaging the upload failed"}));
}

TEST(CarrierMismatches, CountOnlyWhatDiffersFromANonBlankCarrierText) {
    struct Case {
        const char* providerNumber; // the carrier's batch text 0
        const char* secondId;       // the carrier's batch text 1
        int providerMismatches, secondIdMismatches;
    };
    // The record below holds 850123456 and 32-0001. The fourth row differs from it in the last
    // digit of the provider number and expects one mismatch there; the blank rows expect none,
    // although blanks differ from the record too.
    const Case cases[] = {
        {"", "", 0, 0},
        {"   ", " ", 0, 0},
        {"850123456", "32-0001", 0, 0},
        {"850123457", "32-0001", 1, 0},
        {"850123456", "32-0002", 0, 1},
        {"999999999", "X", 1, 1},
    };
    Ub92ClaimRecord record;
    record.federal_tax_id.Assign("850123456");
    record.provider_no[0].Assign("32-0001");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.providerNumber) + "/" + c.secondId);
        // A new carrier file for each case, so its counts start at zero.
        CInsuranceFile file;
        file.batchTexts[0] = c.providerNumber;
        file.batchTexts[1] = c.secondId;
        CountCarrierMismatches(file, record);
        // The second call shows that the counts add up from claim to claim, hence the factor of 2
        // in the expected values.
        CountCarrierMismatches(file, record);
        EXPECT_EQ(file.mismatchCounts[0], 2 * c.providerMismatches);
        EXPECT_EQ(file.mismatchCounts[1], 2 * c.secondIdMismatches);
    }
}

TEST_F(Ub92RunTest, ReprocessSkipsTheClaimsFilter) {
    WritePractice(std::string(R"({"files": {"claims.a": {)") + kHead + R"(, "claims": [)" +
                  Claim("ACCT1") + "]}}}");
    Put("filter", "#!/bin/sh\necho \"$1\" >> '" + Path("filter.record") + "'\n");
    ::chmod(Path("filter").c_str(), 0755);
    ProcessUb92Claims(&progress_, 1, totals_);
    // The reprocess run comes first, while no record file exists, so its absence proves that the
    // filter was not started.
    EXPECT_FALSE(Has("filter.record"));
    ProcessUb92Claims(&progress_, 0, totals_);
    EXPECT_EQ(Read("filter.record"), dir_ + "/claims/claims.a\n");
}

// An NSF claim to Medicare with `lines` charged service lines.
std::string NsfClaim(const std::string& account, int lines) {
    // The service lines are joined with commas, and a count of 0 gives an empty list. Each line
    // charges 1.00.
    std::string json = R"({"account": ")" + account + R"(", "last": "DOE", "first": "JANE",
        "from": "20040601", "to": "20040603", "type_of_bill": "131", "diagnosis": "25000",
        "payers": [{"source": "C", "name": "MEDICARE", "cert": "123456789A",
                    "provider": "320001"}], "lines": [)";
    for (int i = 0; i < lines; ++i)
        json += std::string(i ? ", " : "") + R"({"rev": "0300", "total": "1.00"})";
    return json + "]}";
}

// A practice whose one claim file holds the claims, in NSF records or as an
// 837 file the translator has already turned into them.
std::string NsfPractice(const std::string& format, const std::string& claims) {
    // The claims text may hold several claims already joined by commas; they all go into the one
    // batch. The format is stored as the text of the option InputFileFormat.
    return R"({"options": {"InputFileFormat": ")" + format +
           R"("}, "files": {"claims.a": {"nsf": {"version": "050", "submitter": "SUBMITTER01",
           "batches": [{"tax_id": "850123456", "name": "GENERAL HOSPITAL",
           "address": "100 MAIN ST", "city": "ALBUQUERQUE", "state": "NM", "zip": "87101",
           "claims": [)" +
           claims + "]}]}}}}";
}

TEST_F(Ub92RunTest, NsfClaimsCountByTheirServiceLinesAndTheSummaryCarriesTheSubmitter) {
    // The two claims lie on either side of the limit at which a claim starts to count as two.
    WritePractice(NsfPractice("NSF", NsfClaim("ACCT22", 22) + ", " + NsfClaim("ACCT23", 23)));
    ProcessUb92Claims(&progress_, 0, totals_);
    TheProcessLog().Close();
    EXPECT_EQ(totals_.claimsRead, 2);
    // 22 lines count as one claim, 23 as two.
    EXPECT_EQ(progress_.counts.filePassed + progress_.counts.fileFailed, 3);
    // The claims read count records, here 2, while passed and failed add up what each record
    // counts for, 1 + 2 = 3.
    EXPECT_EQ(totals_.passed + totals_.failed, 3);
    std::string summaries;
    // The submitter's line is looked for in the text of all files in the output directory
    // together, so the test does not depend on the summary's name.
    for (const auto& entry : std::filesystem::directory_iterator(Path("claims/cvx")))
        summaries += Read("claims/cvx/" + entry.path().filename().string());
    EXPECT_NE(summaries.find("Original submitter ID: SUBMITTER01"), std::string::npos) << summaries;
}

TEST_F(Ub92RunTest, TranslatorRunsOncePerFileOnlyFor837InputAndNotOnReprocess) {
    WritePractice(NsfPractice("837i", NsfClaim("ACCT1", 2)));
    Put("837Translator", "#!/bin/sh\necho \"$1|$2\" >> '" + Path("translator.record") + "'\n");
    ::chmod(Path("837Translator").c_str(), 0755);
    ProcessUb92Claims(&progress_, 1, totals_);
    EXPECT_FALSE(Has("translator.record"));
    // Skipping the translator does not skip the file: its claim is still read.
    EXPECT_EQ(totals_.claimsRead, 1);
    ProcessUb92Claims(&progress_, 0, totals_);
    EXPECT_EQ(Read("translator.record"),
              dir_ + "/claims/claims.a|" + dir_ + "/claims/cvx/" + GetSummaryFileName() + "\n");
    EXPECT_NE(std::find(progress_.calls.begin(), progress_.calls.end(),
                        "status UB92:Translating 837i Claim"),
              progress_.calls.end());

    // NSF input does not call it.
    std::filesystem::remove(Path("translator.record"));
    // Changes the published options in place. The next run then takes the same claim file as plain
    // NSF records.
    options_.InputFileFormat = 1;
    ProcessUb92Claims(&progress_, 0, totals_);
    EXPECT_FALSE(Has("translator.record"));
}

// No translator is put into the program directory, so starting it must fail with a text that
// reaches the box, the log and the run's totals.
TEST_F(Ub92RunTest, MissingTranslatorIsShownAndLogged) {
    WritePractice(NsfPractice("837i", NsfClaim("ACCT1", 2)));
    ProcessUb92Claims(&progress_, 0, totals_);
    TheProcessLog().Close();
    const std::string text = "The external program '" + dir_ +
                             "/837Translator' is not present. Please call technical support to "
                             "resolve this problem!";
    bool shown = false;
    for (const std::string& shownText : prompter_.Texts())
        if (shownText.find(text) != std::string::npos) shown = true;
    EXPECT_TRUE(shown);
    EXPECT_NE(Read("corvix.out").find("UB92: ***ERROR*** " + text), std::string::npos)
        << Read("corvix.out");
    // The file is read all the same, and the run's caller is told.
    EXPECT_EQ(totals_.claimsRead, 1);
    // The totals carry the bare reason. The prefix with UB92 and the error mark belongs to the log
    // line.
    EXPECT_EQ(totals_.translatorFailure, text);
}

TEST_F(Ub92RunTest, TheCallersInsuredIdCheckJudgesTheInsuredIds) {
    // Returning 0 rejects the id, and the number and message tell why.
    struct RejectEveryInsuredId final : InsuredIdCheck {
        int ValidateInsuredId(int, std::optional<std::string_view>, std::string_view,
                              std::string_view insuredId, int& errorNumber,
                              std::string& message) const override {
            errorNumber = 109;
            message = "Invalid insured ID '" + std::string(insuredId) + "'.";
            return 0;
        }
    } reject;
    struct Case {
        const InsuredIdCheck* check;
        int passed;
        int failed;
    };
    // The same practice runs twice. Without a check the id is accepted and the claim passes; with
    // the rejecting check the single edit row fails it.
    for (const Case& c : {Case{nullptr, 1, 0}, Case{&reject, 0, 1}}) {
        SCOPED_TRACE(c.check ? "rejecting check" : "no check");
        WritePractice(std::string(R"({"ubedit": ["ID02,60a,,,cert_ssn_hic,,Insured Id,6011,E,,,R)"
                                  R"(,,,R,,,,R,,,,,,,,,,,,,,,"], "files": {"claims.a": {)") +
                      kHead + R"(, "claims": [)" + Claim("ACCT1") + "]}}}");
        ProcessUb92Claims(&progress_, 0, totals_, c.check);
        TheProcessLog().Close();
        EXPECT_EQ(totals_.passed, c.passed);
        EXPECT_EQ(totals_.failed, c.failed);
        // The rejected id's error line in the day's brief error file.
        EXPECT_EQ(Read("claims/cvx/eu090101.brf").find(" 6011 60a ") != std::string::npos,
                  c.failed == 1)
            << Read("claims/cvx/eu090101.brf");
    }
}

} // namespace
} // namespace corvix
