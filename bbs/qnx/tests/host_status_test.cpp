// The eligibility request and the configuration status through the entry
// points against the fake QNX host: the request reaches the host's rz, the
// answer and the settings file come from its sz, and every outcome is checked
// in the error text or the result file, with the settings file and its old
// copy.
#include "live_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using bbs_test::Line;
using bbs_test::LiveHost;
using ::testing::ElementsAre;
using testsupport::zmodempeer::ListDirectory;

const char kSettings[] = "printImageMapping.settings";
// The first line of comm.rst in each case where the host answers "Zav". A second line then tells
// what became of the settings file.
const std::string kZavLine = Line("8\tUser is configured as Zav.");

// Sets the access and modification times to whole seconds, so that a later st_mtime can be
// compared for equality. A failed ASSERT leaves only this helper: the test is marked as failed but
// runs on.
void SetModified(const std::string& path, std::time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Gives 0 when the file can't be read by stat. The callers compare with times far above 0, so a
// missing file fails their checks.
std::time_t Modified(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// ---- configuration status ------------------------------------------------------------------

struct StatusCase {
    // Also serves as the test's name suffix, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    const char* configuration; // what the host answers after "CONFIGURATION:"
    std::time_t localModified; // 0: no local settings file
    std::string lines;         // comm.rst afterwards
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of its bytes.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigurationWithoutFetch : public ::testing::TestWithParam<StatusCase> {};

// Covers the answers that need no transfer. The step gives 1 even where the line it writes has a
// negative code: 1 means that the host answered, not that the user is configured.
TEST_P(ConfigurationWithoutFetch, WritesItsLinesAndWaitsForTheMenu) {
    const StatusCase& c = GetParam();
    // Builds one key and value of the host's settings, for example "configuration": "Zav
    // 1700000000".
    LiveHost h(std::string(R"("configuration": ")") + c.configuration + "\"");
    if (c.localModified) {
        h.data.Put(kSettings, "local settings");
        // Has to follow the Put, because writing the file sets its modification time to now.
        SetModified(h.data / kSettings, c.localModified);
    }
    ASSERT_TRUE(h.Connect());
    EXPECT_EQ(GetZavHuxStatus(h.Params()), 1);
    EXPECT_EQ(h.ResultFile(), c.lines);
    // A fetch would add "S" and the file name after the "V", so this also shows that no fetch was
    // begun.
    EXPECT_THAT(h.MenuTexts(), ElementsAre("V"));
    EXPECT_EQ(h.caller.status.Texts().back(), "Validating configuration...");
    if (c.localModified) {
        EXPECT_EQ(h.data.Read(kSettings), "local settings");
        EXPECT_EQ(Modified(h.data / kSettings), c.localModified);
    }
    // A successful fetch adds one to this count, as a later test shows, so here it must stay at 0.
    EXPECT_EQ(h.reports, 0);
}

// A host stamp equal to the local time (1700000000) and an older one (1600000000) both count as
// "same", so only a newer one leads to a fetch. The stamp may follow a space or a colon. "Huxley"
// is taken as Hux, while "zav" is not taken as Zav, so case matters. The "BOTH" answer contains
// both names and must not end up as either one alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationWithoutFetch,
    ::testing::Values(
        StatusCase{"ZavWithoutStamp", "Zav", 0,
                   kZavLine + Line("-12\tThe file 'printImageMapping.settings' does not exist on "
                                   "the remote Corvix system.")},
        StatusCase{"ZavWithTheLocalStamp", "Zav 1700000000", 1700000000,
                   kZavLine + Line("10\tCorvix system file 'printImageMapping.settings' same as "
                                   "local file.")},
        StatusCase{"ZavWithAnOlderStamp", "Zav:1600000000", 1700000000,
                   kZavLine + Line("10\tCorvix system file 'printImageMapping.settings' same as "
                                   "local file.")},
        StatusCase{"Hux", "Huxley", 0, Line("9\tUser is configured as Hux.")},
        StatusCase{"Both", "BOTH Zav and Hux", 0, Line("-10\tUser has both Zav and Hux settings.")},
        StatusCase{"Other", "zav", 0, Line("-9\tNo configuration information for user.")},
        StatusCase{"Empty", "", 0, Line("-9\tNo configuration information for user.")}),
    [](const auto& info) { return std::string(info.param.name); });

// The host stays silent after "V". This gives 0 and the -11 line alone, unlike the -9 cases, where
// the host did answer.
TEST(Configuration, NoAnswerFromTheHost) {
    LiveHost h(R"("silent_on": ["V"])");
    ASSERT_TRUE(h.Connect());
    EXPECT_EQ(GetZavHuxStatus(h.Params()), 0);
    EXPECT_EQ(h.ResultFile(), Line("-11\tUnable to get configuration status."));
}

TEST(Configuration, NoLocalFileFetchesTheHostsWhateverTheStamp) {
    testsupport::common::TempDir hostFiles{"bbs-host-files"};
    hostFiles.Put(kSettings, "host settings\r\nline two\r\n");
    // The stamp 5 is older than any real file, so a comparison of times alone would never fetch.
    // The missing local file is what causes the fetch.
    LiveHost h(R"("configuration": "Zav 5", "settings_file": ")" + (hostFiles / kSettings) + "\"");
    // Starting at 2 shows that the step adds to the count, giving 3, and does not set it to 1.
    h.reports = 2;
    ASSERT_TRUE(h.Connect());
    // Taken before the call, so that the check below shows the new file carrying the time of its
    // arrival and not the host's stamp of 5.
    std::time_t before = std::time(nullptr);
    EXPECT_EQ(GetZavHuxStatus(h.Params()), 1);
    EXPECT_EQ(h.ResultFile(),
              kZavLine + Line("11\tprintImageMapping.settings sucessfully download"));
    // The CR LF pairs arrive unchanged, so the transfer does not convert line ends.
    EXPECT_EQ(h.data.Read(kSettings), "host settings\r\nline two\r\n");
    EXPECT_GE(Modified(h.data / kSettings), before);
    // There was no local file to keep, so no old copy may appear.
    EXPECT_FALSE(h.data.Has("printImageMapping.settings.old"));
    EXPECT_EQ(h.reports, 3);
    EXPECT_EQ(h.errorText, "Configuration Download Successful");
    // "V" asks for the status, "S" starts the download, and the file's name is the reply to the
    // host's next question.
    EXPECT_THAT(h.MenuTexts(), ElementsAre("V", "S", kSettings));
}

TEST(Configuration, NewerOnTheHostReplacesTheLocalFileAndKeepsTheOldCopy) {
    testsupport::common::TempDir hostFiles{"bbs-host-files"};
    hostFiles.Put(kSettings, "new settings");
    // The host's stamp is one second above the local time of 1700000000 set below, the smallest
    // difference that must lead to a fetch.
    LiveHost h(R"("configuration": "Zav 1700000001", "settings_file": ")" +
               (hostFiles / kSettings) + "\"");
    h.data.Put(kSettings, "old settings");
    SetModified(h.data / kSettings, 1700000000);
    // An old copy from an earlier fetch is already there. The new one has to replace it, so "older
    // still" is gone at the end and "old settings" stands in its place.
    h.data.Put("printImageMapping.settings.old", "older still");
    ASSERT_TRUE(h.Connect());
    EXPECT_EQ(GetZavHuxStatus(h.Params()), 1);
    EXPECT_EQ(h.data.Read(kSettings), "new settings");
    EXPECT_EQ(h.data.Read("printImageMapping.settings.old"), "old settings");
}

TEST(Configuration, HostWithoutTheFileGivesTheOldOneBack) {
    // No settings_file is named, so the host knows of a newer stamp but has no file to send.
    LiveHost h(R"("configuration": "Zav 1700000001")");
    h.data.Put(kSettings, "old settings");
    SetModified(h.data / kSettings, 1700000000);
    ASSERT_TRUE(h.Connect());
    // A file missing on the host still gives 1, while a failed transfer gives 0. The code -12 is
    // shared with the answer without a stamp, but the text differs, and here the host was really
    // asked for the file.
    EXPECT_EQ(GetZavHuxStatus(h.Params()), 1);
    EXPECT_EQ(h.ResultFile(), kZavLine + Line("-12\tFile printImageMapping.settings does not "
                                              "exist on remote Corvix system..."));
    EXPECT_EQ(h.errorText, "File printImageMapping.settings Does Not Exist...");
    EXPECT_EQ(h.data.Read(kSettings), "old settings");
    EXPECT_FALSE(h.data.Has("printImageMapping.settings.old"));
    EXPECT_THAT(h.MenuTexts(), ElementsAre("V", "S", kSettings));
}

// A fetch that fails after the host began sending leaves the old settings
// file under its own name, with no old copy beside it. The host names the file
// it sends: one under another name, however the host reports the download, has
// not replaced the settings file.
struct FailedFetchCase {
    const char* name;
    const char* hostFile;                // the name the host's sz sends under
    const char* hostOutcome;             // the host's word after the transfer
    // The complete listing in the order ListDirectory gives it, so a leftover under an unexpected
    // name fails the test too.
    std::vector<std::string> dataFolder; // afterwards
};

void PrintTo(const FailedFetchCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigurationFailedFetch : public ::testing::TestWithParam<FailedFetchCase> {};

// The host's file holds "partly received" and the local one "old settings", so the final content
// tells which of the two is left under the settings name.
TEST_P(ConfigurationFailedFetch, RestoresTheOldFile) {
    const FailedFetchCase& c = GetParam();
    testsupport::common::TempDir hostFiles{"bbs-host-files"};
    hostFiles.Put(c.hostFile, "partly received");
    LiveHost h(R"("configuration": "Zav 1700000001", "download_outcome": ")" +
               std::string(c.hostOutcome) + R"(", "settings_file": ")" + (hostFiles / c.hostFile) +
               "\"");
    h.data.Put(kSettings, "old settings");
    SetModified(h.data / kSettings, 1700000000);
    ASSERT_TRUE(h.Connect());
    EXPECT_EQ(GetZavHuxStatus(h.Params()), 0);
    EXPECT_EQ(h.ResultFile(),
              kZavLine + Line("-13\tUnsuccessful download of printImageMapping.settings"));
    EXPECT_EQ(h.errorText, "Could not retrieve new printImageMapping.settings!");
    EXPECT_EQ(h.data.Read(kSettings), "old settings");
    EXPECT_FALSE(h.data.Has("printImageMapping.settings.old"));
    // In the second case other.txt stays in the folder: the step restores the settings file but
    // does not remove what arrived under another name.
    EXPECT_EQ(ListDirectory(h.data.path()), c.dataFolder);
    EXPECT_EQ(h.reports, 0);
}

// Each case breaks one condition and keeps the other. The first sends the right name but reports a
// failure, the second reports success but sends another name. Either one must be enough to make
// the step fail.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationFailedFetch,
                         ::testing::Values(FailedFetchCase{"HostReportsTheDownloadFailed",
                                                           kSettings,
                                                           "Download Failed",
                                                           {"comm.rst", "dialtor.ini", kSettings}},
                                           FailedFetchCase{"FileUnderAnotherName",
                                                           "other.txt",
                                                           "Download successful",
                                                           {"comm.rst", "dialtor.ini", "other.txt",
                                                            kSettings}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Configuration, AbortBeforeTheCallDoesNothing) {
    LiveHost h(R"("configuration": "Hux")");
    ASSERT_TRUE(h.Connect());
    // Set after Connect, so that the abort meets the status step and not the call itself. The step
    // then gives 0 before it sends its "V" or writes a result line.
    h.caller.abort = 1;
    EXPECT_EQ(GetZavHuxStatus(h.Params()), 0);
    EXPECT_TRUE(h.MenuTexts().empty());
    EXPECT_FALSE(h.data.Has("comm.rst"));
    // Lowered again so that the abort does not outlast the step under test.
    h.caller.abort = 0;
}

// ---- eligibility request ---------------------------------------------------------------------

TEST(Eligibility, RequestGoesAndTheAnswerLandsInTheDataFolder) {
    // The answer lies in a folder of its own, apart from the data folder, so finding it in the
    // data folder later proves that it was transferred.
    testsupport::common::TempDir payer{"bbs-payer"};
    payer.Put("answer271.txt", "eligible\r\n");
    LiveHost h(R"("eligibility_answer": ")" + (payer / "answer271.txt") + "\"");
    h.data.Put("request.txt", "the request");
    ASSERT_TRUE(h.Connect());
    // Has to come before the request is submitted, because the answer is expected in the data
    // folder.
    h.WorkInTheDataFolder();
    EXPECT_EQ(QnxSubmitEligibility(h.Params()), 1) << h.errorText;
    EXPECT_EQ(h.host.Read("request.txt"), "the request");
    // Sent with its full path, kept under its bare name.
    EXPECT_EQ(h.data.Read("answer271.txt"), "eligible\r\n");
    EXPECT_TRUE(h.errorText.empty());
    EXPECT_THAT(h.MenuTexts(), ElementsAre("4"));
    // Both texts must have been shown, but their order and other status texts are left open.
    EXPECT_THAT(h.caller.status.Texts(),
                testing::IsSupersetOf({"Sending Eligibility Request...", "Waiting for answer..."}));
    // This step reports its outcome through its result and the error text, not through comm.rst.
    EXPECT_FALSE(h.data.Has("comm.rst"));
}

struct EligibilityCase {
    const char* name;
    // Further host settings, added after the eligibility_answer key that the test itself supplies.
    std::string hostKeys;
    const char* errorText;
};

void PrintTo(const EligibilityCase& c, std::ostream* os) {
    *os << c.name;
}

class EligibilityFailures : public ::testing::TestWithParam<EligibilityCase> {};

TEST_P(EligibilityFailures, GiveTheirErrorTextAndZero) {
    const EligibilityCase& c = GetParam();
    testsupport::common::TempDir payer{"bbs-payer"};
    payer.Put("answer.txt", "eligible");
    std::string keys = R"("eligibility_answer": ")" + (payer / "answer.txt") + "\"";
    // The comma is added only with further keys. In the NoAnswer case the text then holds
    // eligibility_answer twice, first with the path and then with null, and the case relies on the
    // later value counting.
    if (!c.hostKeys.empty()) keys += ", " + c.hostKeys;
    LiveHost h(keys);
    h.data.Put("request.txt", "the request");
    ASSERT_TRUE(h.Connect());
    h.WorkInTheDataFolder();
    EXPECT_EQ(QnxSubmitEligibility(h.Params()), 0);
    EXPECT_EQ(h.errorText, c.errorText);
    EXPECT_FALSE(h.data.Has("comm.rst"));
}

// The cases follow the dialogue from its first prompt to the return to the menu, and each stops it
// one stage later with a text of its own. In the last one the host falls silent once the answer is
// due to be complete, and the step still gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, EligibilityFailures,
    ::testing::Values(EligibilityCase{"NoPrompt", R"("silent_on": ["4"])",
                                      "QNX Server not ready to receive request file."},
                      EligibilityCase{"NoAwaitingStatus", R"("silent_at": ["request"])",
                                      "QNX Server didn't send awaiting status."},
                      EligibilityCase{"NoKnownStatus", R"("silent_at": ["waiting"])",
                                      "QNX Server couldn't retrieve known status."},
                      EligibilityCase{"NoAnswer", R"("eligibility_answer": null)",
                                      "Server is down!"},
                      EligibilityCase{"AnswerCancelled", R"("cancel_answer": true)",
                                      "Could not retrieve result file successfully!"},
                      EligibilityCase{"NoReturnToTheMenu", R"("silent_at": ["answer"])",
                                      "QNX Server couldn't return to a stable state."}),
    [](const auto& info) { return std::string(info.param.name); });

// The transfer layer's message comes first, with its text; the error text
// then says what failed.
TEST(Eligibility, FailedSendOfTheRequestShowsTheTransferMessageFirst) {
    LiveHost h;
    ASSERT_TRUE(h.Connect());
    h.WorkInTheDataFolder(); // without request.txt
    EXPECT_EQ(QnxSubmitEligibility(h.Params()), 0);
    // An ASSERT, because the next line takes element 0, which must exist.
    ASSERT_EQ(h.caller.owner.prompter.History().size(), 1u);
    const auto& box = h.caller.owner.prompter.History()[0];
    EXPECT_EQ(box.caption, "Communication Error");
    EXPECT_FALSE(box.text.empty());
    // The box must carry the transfer layer's own message, whatever its wording, and not a copy of
    // the step's error text.
    EXPECT_NE(box.text, "Could not submit request successfully!");
    EXPECT_EQ(h.errorText, "Could not submit request successfully!");
}

} // namespace
