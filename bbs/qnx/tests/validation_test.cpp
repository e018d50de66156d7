// The validation dialogue through QnxCallAndConnectForValidation against the
// fake QNX host, which knows the validation account and sends its user list
// with sz; the outcome is checked in comm.vld and the host's transcript.
#include "live_host.h"

#include "bbs/ResultFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using bbs_test::Line;
using bbs_test::LiveHost;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Serves both as the file the host sends and as the expected download, so the comparison covers
// the CR LF line ends too.
const char kList[] = "user1\r\nuser7\r\n";

// Bundles a host that accepts one validation account with the folder holding the user list it
// sends. The defaults are the account the dialogue uses when dialtor.ini names none.
class ValidationSession {
public:
    // Builds the host's settings as a list of JSON members. Extra `keys` are appended after a
    // comma, and an empty string adds none, which avoids a trailing comma.
    explicit ValidationSession(const std::string& keys, const char* user = "tevo4",
                               const char* password = "rusk582")
        : host(std::string(R"("user": ")") + user + R"(", "password": ")" + password +
               R"(", "user_list": ")" + List() + "\"" + (keys.empty() ? "" : ", " + keys)) {}

    std::string List() {
        list.Put("user.lst", kList);
        return list / "user.lst";
    }
    int Run(const std::string& userId, const std::string& password) {
        host.caller.params.UserID = userId;
        host.caller.params.Password = password;
        host.WorkInTheDataFolder();
        // A failed installation gives -1, which keeps it apart from the 0 of a refused login.
        if (QnxFindAndInstall(host.Params()) != 1) return -1;
        dialtor::SessionObject()->SetZmodemTimeoutMs(
            testsupport::fakemodem::FakeModem::kPeerWaitMs);
        return QnxCallAndConnectForValidation(host.Params());
    }
    std::vector<std::string> Transcript() { return testsupport::bbs::HostTranscript(*host.modem); }
    std::string ValidationFile() {
        return testsupport::common::ReadWholeFile(host.data / "comm.vld");
    }

    // Must stay declared before `host`: members are initialised in declaration order, and the
    // initialiser of `host` calls List(), which writes into this folder.
    testsupport::common::TempDir list{"bbs-list"};
    LiveHost host;
};

TEST(Validation, RefreshSendsRThenThePassword) {
    ValidationSession s("");
    ASSERT_EQ(s.Run("@REFRESH", "secret1"), 1);
    EXPECT_THAT(s.Transcript(), ElementsAre("corvix", "tevo4", "rusk582", "R", "secret1"));
    EXPECT_EQ(s.ValidationFile(), Line("901\tuser list is downloaded"));
    EXPECT_EQ(s.host.data.Read("user.lst"), kList);
    EXPECT_EQ(s.host.errorText, "List Download Successful");
    EXPECT_EQ(s.host.caller.status.Texts().back(), "Asking for User List...");
    // The session stays connected for the caller's hang-up.
    EXPECT_EQ(QnxDisconnectAndHangUp(s.host.Params()), 1);
}

// The old list in the data folder must be replaced by the download. ID and password travel as one
// line joined by a slash, where a refresh sends the password alone.
TEST(Validation, ChangeSendsCThenIdSlashPassword) {
    ValidationSession s("");
    s.host.data.Put("user.lst", "an old list");
    ASSERT_EQ(s.Run("user7", "pw7"), 1);
    EXPECT_THAT(s.Transcript(), ElementsAre("corvix", "tevo4", "rusk582", "C", "user7/pw7"));
    EXPECT_EQ(s.ValidationFile(), Line("901\tuser list is downloaded"));
    EXPECT_EQ(s.host.data.Read("user.lst"), kList);
}

// A failed download still returns 1, so the caller can learn of it only from the "-901" line. The
// old list is gone as well, so it cannot pass for a new one.
TEST(Validation, TwoFailedListDownloadsAreWrittenAndStillFinish) {
    ValidationSession s(R"("list_fails": true)");
    s.host.data.Put("user.lst", "an old list");
    ASSERT_EQ(s.Run("user7", "pw7"), 1);
    EXPECT_EQ(s.ValidationFile(), Line("-901\tuser list is failed to download"));
    // Both attempts failed, each shown with the error text.
    EXPECT_EQ(s.host.Boxes().size(), 2u);
    EXPECT_FALSE(s.host.data.Has("user.lst"));
}

// The dialogue completed, so the result is 1 even for a rejected user; the "-900" line carries the
// verdict, and no list is fetched.
TEST(Validation, InvalidUserIsWrittenAndFinishes) {
    ValidationSession s(R"("validation": "invalid")");
    ASSERT_EQ(s.Run("nobody", "pw"), 1);
    EXPECT_EQ(s.ValidationFile(), Line("-900\tinvalid user"));
    EXPECT_FALSE(s.host.data.Has("user.lst"));
    EXPECT_THAT(s.Transcript(), ElementsAre("corvix", "tevo4", "rusk582", "C", "nobody/pw"));
}

TEST(Validation, AccountFromDialtorIniReplacesTheBuiltInOne) {
    ValidationSession s("", "valid9", "pw9x");
    // This replaces the whole file, so the modem settings are written again along with the
    // account. It has to happen before Run, which installs the session.
    s.host.data.Put("dialtor.ini", testsupport::bbs::FakeModemDialtorIni(*s.host.modem) +
                                       "[Dialtor]\r\nValidationUser=valid9\r\n"
                                       "ValidationPassword=pw9x\r\n");
    ASSERT_EQ(s.Run("@REFRESH", "secret1"), 1);
    EXPECT_THAT(s.Transcript(), ElementsAre("corvix", "valid9", "pw9x", "R", "secret1"));
    // The configured password goes to the host but must not show up in any text of the caller's
    // log.
    for (const std::string& shown : s.host.caller.log.Texts())
        EXPECT_EQ(shown.find("pw9x"), std::string::npos) << shown;
}

// Here the login itself fails, before any validation. The outcome therefore goes to the ordinary
// result file, and comm.vld is not created.
TEST(Validation, WrongValidationAccountEndsAsARefusedLogin) {
    ValidationSession s("", "someone", "else");
    EXPECT_EQ(s.Run("@REFRESH", "secret1"), 0);
    EXPECT_THAT(s.host.Boxes(),
                ElementsAre("Invalid user ID and/or password. Check your communication setup."));
    EXPECT_EQ(s.host.ResultFile(), Line(dialtor::kInvalidUserResultLine));
    EXPECT_EQ(s.ValidationFile(), "<missing>");
}

} // namespace
