// The setup pages' modems through the line manager against the fake modem:
// the list names each modem with its device, the settings dialog edits only
// that modem's line of dialtor.ini (owner-only), and the detected modem is
// the first one listed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "claims/dialogs/communication_page.h"
#include "modem_bindings.h"
#include "testsupport/bbs/qnx_host.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix::app {
namespace {

using testsupport::fakemodem::FakeModem;

// Keeps only the permission bits, so the result can be compared directly with an octal mode such
// as 0600. A file that cannot be read gives -1, which no real mode equals.
int ModeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

class ModemBindingsTest : public testsupport::claims::ShellFixture {};

TEST_F(ModemBindingsTest, TheListTheSettingsDialogAndTheDetectedModem) {
    FakeModem modem(FakeModem::DialScript({"CONNECT 9600"}));
    // The [Dialtor] line stands before the modem's own lines so that the whole-file comparison
    // below also notices a change to a setting that has nothing to do with the modem.
    const std::string ini =
        "[Dialtor]\r\nKeyFiller=Secret0123\r\n" + testsupport::bbs::FakeModemDialtorIni(modem);
    Put("dialtor.ini", ini);
    ASSERT_EQ(::chmod(Path("dialtor.ini").c_str(), 0600), 0);

    std::vector<dialtor::ModemSetupEntry> shown;
    // The callback takes the place of the settings dialog. It copies the entry before renaming it,
    // so shown holds what the file said, and its true accepts the edit.
    TapiCommunicationModems modems(dir_, nullptr,
                                   [&shown](dialtor::ModemSetupEntry& e, dialtor::CWnd*) {
                                       shown.push_back(e);
                                       e.name = "Office Modem";
                                       return true;
                                   });
    ASSERT_TRUE(modems.Initialize());
    EXPECT_THAT(modems.List(),
                ::testing::ElementsAre("Test Modem (on " + modem.DevicePath() + ")"));
    // One modem is listed, so index 1 is out of range: it must be refused before the dialog is
    // opened, which is why shown is still empty afterwards.
    EXPECT_FALSE(modems.Configure(1));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(modems.Configure(0));
    modems.Shutdown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, "Test Modem");
    EXPECT_EQ(shown[0].device, modem.DevicePath());
    // Only the modem's line changed.
    std::string expected = ini;
    const std::string old = "Test Modem=" + modem.DevicePath();
    expected.replace(expected.find(old), old.size(), "Office Modem=" + modem.DevicePath());
    EXPECT_EQ(Read("dialtor.ini"), expected);
    EXPECT_EQ(ModeOf(Path("dialtor.ini")), 0600);

    // The detector is given only the directory and runs after Shutdown, so finding the new name
    // shows that the rename reached the file and was not just held in modems.
    const std::optional<DetectedModem> detected = TapiModemDetector(dir_)();
    ASSERT_TRUE(detected.has_value());
    EXPECT_EQ(detected->name, "Office Modem");
    EXPECT_EQ(detected->device, modem.DevicePath());
    EXPECT_TRUE(prompter_.Texts().empty());
}

TEST_F(ModemBindingsTest, WithoutAModemNothingIsListedOrDetectedAndNothingAsked) {
    Put("dialtor.ini", "[Telephony]\r\nScanDevices=0\r\n");
    EXPECT_EQ(TapiModemDetector(dir_)(), std::nullopt);
    EXPECT_TRUE(prompter_.Texts().empty());
    TapiCommunicationModems modems(dir_, nullptr);
    modems.Initialize();
    EXPECT_TRUE(modems.List().empty());
    EXPECT_FALSE(modems.Configure(0));
}

} // namespace
} // namespace corvix::app
