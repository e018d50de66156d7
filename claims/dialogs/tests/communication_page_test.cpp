// The Communication page over Corvlink.ini with a scripted modem list: what
// OK writes byte for byte, the modem choice, the warnings, a failed save that
// asks to try again, and a page never opened that writes nothing.
#include "claims/dialogs/communication_page.h"

#include "testsupport/claims/shell_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

using corvix::CCommunicationPropertyPage;
using platform::prompt::Answer;

// Answers with whatever the test sets. Configure records the index before returning its result, so
// a failed call is also visible in configured.
struct FakeModems : corvix::CommunicationModems {
    bool initializes = true;
    std::vector<std::string> entries;
    std::vector<size_t> configured;
    bool configures = true;
    bool Initialize() override { return initializes; }
    std::vector<std::string> List() override { return entries; }
    bool Configure(size_t index) override {
        configured.push_back(index);
        return configures;
    }
    void Shutdown() override {}
};

// The values are chosen to show what OK replaces: speed, port, phone number, OutsideTown and
// WindowsOpt all differ here from what a save writes.
const char kStored[] = "ExtraSettings=X1\r\nBaudRate=2400\r\nUserID=office7\r\nPassword=pw9\r\n"
                       "ClientName=Clinic\r\nComPort=COM2\r\nModemType=Old Modem (on COM2)\r\n"
                       "OutsideTown=1\r\nWindowsOpt=NO\r\nSendViaCorvix=NO\r\nExtension=9\r\n"
                       "RedialAttempts=3\r\nRedialWait=45\r\nPhoneNumber=5551234\r\n"
                       "SendOverInternet=0\r\n";

class CommunicationPageTest : public testsupport::claims::ShellFixture {
protected:
    // The page works on the fixture's modems_ itself, so a test can change the service's answers
    // after the page is built.
    CCommunicationPropertyPage Page() { return CCommunicationPropertyPage(modems_, dir_); }
    FakeModems modems_;
};

// Loads a stored file, changes one field and compares the whole result, so a reordered, missing or
// extra key fails the test too.
TEST_F(CommunicationPageTest, OkWritesTheFileAsTheSettingsFrontEndReadsIt) {
    Put("Corvlink.ini", kStored);
    modems_.entries = {"Office Modem (on /dev/ttyS0)", "Old Modem (on COM2)"};
    auto page = Page();
    page.OnInitDialog();
    // The stored modem name is the second entry of the list, hence index 1; the match is by name,
    // not by position.
    EXPECT_EQ(page.selectedModem, 1);
    EXPECT_EQ(page.userId, "office7");
    EXPECT_EQ(page.redialWait, "45");
    EXPECT_FALSE(page.sendViaBbs);
    // A number with trailing text: the expected file below has RedialAttempts=7, so the leading
    // digits are kept.
    page.redialAttempts = "7x";
    page.OnOK();
    // BaudRate, ComPort and PhoneNumber come out empty, OutsideTown goes from 1 to 0 and
    // WindowsOpt from NO to YES, whatever was stored. ExtraSettings, the logon, Extension and
    // RedialWait pass through.
    EXPECT_EQ(Read("Corvlink.ini"),
              "ExtraSettings=X1\r\nBaudRate=\r\nUserID=office7\r\nPassword=pw9\r\n"
              "ClientName=Clinic\r\nComPort=\r\nModemType=Old Modem (on COM2)\r\n"
              "OutsideTown=0\r\nWindowsOpt=YES\r\nSendViaCorvix=NO\r\nExtension=9\r\n"
              "RedialAttempts=7\r\nRedialWait=45\r\nPhoneNumber=\r\nSendOverInternet=0\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(Path("Corvlink.ini").c_str(), &st), 0);
    // The file holds the password as plain text, so read and write access for the owner alone is
    // part of the expected result.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(prompter_.Texts().empty());
}

// boxes lists the exact prompts in order; an empty list means that OK must stay silent.
struct OkCase {
    const char* name;
    std::vector<std::string> modems;
    bool internet;
    std::string userId, password;
    std::vector<std::string> boxes;
    bool saved;
    std::string modemType; // stored when saved
};

// Lets GoogleTest print the case's name in a failure instead of the struct's raw bytes.
void PrintTo(const OkCase& c, std::ostream* os) {
    *os << c.name;
}

class CommunicationPageOk : public CommunicationPageTest,
                            public ::testing::WithParamInterface<OkCase> {};

const char kNoModem[] = "You need to select a modem in the <Dial Using> list to be able to send!";
const char kNoLogon[] =
    "You need to enter a user id and a password (in the <Communication> section).";

TEST_P(CommunicationPageOk, ChecksThenSaves) {
    const OkCase& c = GetParam();
    Put("Corvlink.ini", kStored);
    modems_.entries = c.modems;
    auto page = Page();
    page.OnInitDialog();
    // Setting the field alone is not a click; the handler has to run for the two enabled flags to
    // follow it.
    page.internet = c.internet;
    page.OnInternetClicked();
    // The two flags are opposites: the internet route disables the modem group and enables the
    // configure button, the modem route does the reverse.
    EXPECT_EQ(page.modemGroupEnabled, !c.internet);
    EXPECT_EQ(page.configureEnabled, c.internet);
    page.userId = c.userId;
    page.password = c.password;
    page.OnOK();
    EXPECT_EQ(prompter_.Texts(), c.boxes);
    std::string after = Read("Corvlink.ini");
    if (!c.saved) {
        // A refused OK must leave the file byte for byte as stored, not partly updated.
        EXPECT_EQ(after, kStored);
    } else {
        // The line breaks on both sides force a match of the whole line. With an empty modemType
        // this demands an empty value, where a bare "ModemType=" would match any modem.
        EXPECT_NE(after.find("\r\nModemType=" + c.modemType + "\r\n"), std::string::npos) << after;
        EXPECT_NE(after.find("SendOverInternet=" + std::string(c.internet ? "1" : "0")),
                  std::string::npos);
    }
}

// A missing modem is a warning on the modem route and the save goes on; on the internet route it
// is not mentioned. A missing user ID or password stops the save, and the two cases cover one on
// each route.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommunicationPageOk,
    ::testing::Values(
        OkCase{"StoredModemGoneStoresTheFirst",
               {"New A (on /dev/ttyS0)", "New B"},
               false,
               "u",
               "p",
               {},
               true,
               "New A (on /dev/ttyS0)"},
        OkCase{"InternetWithoutModemGivesNoWarning", {}, true, "u", "p", {}, true, ""},
        OkCase{"ModemRouteWithoutModemWarnsAndSaves", {}, false, "u", "p", {kNoModem}, true, ""},
        OkCase{"EmptyPasswordSavesNothing", {"M"}, false, "u", "", {kNoLogon}, false, ""},
        OkCase{"EmptyUserIdSavesNothing", {"M"}, true, "", "p", {kNoLogon}, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommunicationPageTest, FailedSaveAsksToTryAgainUntilNo) {
    Put("Corvlink.ini", kStored);
    modems_.entries = {"M"};
    auto page = Page();
    page.OnInitDialog();
    int writes = 0;
    // A return of 0 lets the operation through and any other value is the error it fails with.
    // Reads and opens pass, so the failure comes from the later steps of the save.
    platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
        if (path.find("Corvlink") == std::string::npos || op == platform::fs::Op::Read ||
            op == platform::fs::Op::Open)
            return 0;
        ++writes;
        return EACCES;
    });
    // The answers are used in order: Yes leads to a second attempt, No ends the loop. That is why
    // the same question is expected exactly twice.
    prompter_.Plan(Answer::Yes);
    prompter_.Plan(Answer::No);
    page.OnOK();
    // The hook refers to the local variable writes, so it has to be removed before the test
    // returns.
    platform::fs::SetFaultHook(nullptr);
    const std::string question = "Could not save Communication Options in file <" +
                                 Path("Corvlink.ini") +
                                 ">. File must be read-only or edited by another program. Do "
                                 "you want to try to save it again?";
    EXPECT_EQ(prompter_.Texts(), (std::vector<std::string>{question, question}));
    // A lower bound, since one attempt may hit the hook more than once; two attempts give at least
    // two failures.
    EXPECT_GE(writes, 2);
    EXPECT_EQ(Read("Corvlink.ini"), kStored);
}

// Without OnInitDialog the fields were not loaded from the file, so a save here would replace the
// user's settings with the page's initial values.
TEST_F(CommunicationPageTest, PageNeverOpenedLeavesTheFileAlone) {
    Put("Corvlink.ini", kStored);
    auto page = Page();
    page.OnOK();
    EXPECT_EQ(Read("Corvlink.ini"), kStored);
}

// configured holds the indexes that must have reached Configure; empty means that the page stopped
// before calling it.
struct SetupCase {
    const char* name;
    bool initializes, configures;
    int selected;
    std::vector<std::string> boxes;
    std::vector<size_t> configured;
};

void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.name;
}

class CommunicationPageSetup : public CommunicationPageTest,
                               public ::testing::WithParamInterface<SetupCase> {};

TEST_P(CommunicationPageSetup, OpensTheSelectedModemsDialog) {
    const SetupCase& c = GetParam();
    modems_.entries = {"A", "B"};
    auto page = Page();
    page.OnInitDialog();
    // Set after OnInitDialog, so the page opens with a working service and the failure meets
    // OnSetupModem alone.
    modems_.initializes = c.initializes;
    modems_.configures = c.configures;
    page.selectedModem = c.selected;
    page.OnSetupModem();
    EXPECT_EQ(prompter_.Texts(), c.boxes);
    EXPECT_EQ(modems_.configured, c.configured);
}

// NoneSelected and ServiceDown stop before Configure and record nothing. DialogFails records index
// 0, because there the call is made and then reports failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommunicationPageSetup,
    ::testing::Values(SetupCase{"Second", true, true, 1, {}, {1}},
                      SetupCase{"NoneSelected",
                                true,
                                true,
                                -1,
                                {"You need to select a modem in order to be able to set it up"},
                                {}},
                      SetupCase{"ServiceDown", false, true, 0, {"Could not initialize TAPI!"}, {}},
                      SetupCase{"DialogFails",
                                true,
                                false,
                                0,
                                {"A TAPI error occurred: Could not display modem setup!"},
                                {0}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
