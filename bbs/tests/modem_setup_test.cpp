// Setting up a listed modem: the settings dialog edits the modem's [Modems]
// line of dialtor.ini and nothing else of the file, which stays owner-only.
#include "bbs/TAPICalls.h"

#include "testsupport/common/temp_dir.h"
#include "testsupport/fakemodem/fake_modem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using dialtor::CTAPICalls;
using dialtor::ListedModem;
using dialtor::ModemSetupEntry;
using platform::telephony::TelephonySettings;
using testsupport::common::TempDir;
using testsupport::fakemodem::FakeModem;

constexpr int kPeerWaitMs = FakeModem::kPeerWaitMs;

// The time limits are generous because the fake modem's answer normally ends each wait; only the
// polling slice is short. The connect limit keeps its default, as no test here waits for a
// connection.
TelephonySettings Fast() {
    TelephonySettings s;
    s.scanDevices = false;
    s.assumeCarrier = true;
    s.probeTimeoutMs = kPeerWaitMs;
    s.commandTimeoutMs = kPeerWaitMs;
    s.replyTimeoutMs = kPeerWaitMs;
    s.hangupTimeoutMs = kPeerWaitMs;
    s.dtrDropMs = 0;
    s.pollSliceMs = 10;
    return s;
}

// Gives the permission bits, or -1 when stat fails, which no real mode can equal.
int ModeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

// The modem's line has neighbours on both sides, a section before it and another modem and section
// after it, so a rewrite that touches more than that line shows up.
std::string IniWith(const std::string& device) {
    return "[Dialtor]\r\nKeyFiller=Secret0123\r\n[Modems]\r\nOffice Modem=" + device +
           "\r\nSpare=/dev/ttyS9\r\n[Telephony]\r\nScanDevices=0\r\n";
}

// A dialog that records what it was shown and answers with `answer`
// (nullopt: the user cancels).
struct ScriptedDialog {
    std::optional<ModemSetupEntry> answer;
    std::vector<ModemSetupEntry> shown;
    // The returned function holds `this`, so the ScriptedDialog must stay alive and in place for
    // as long as ConfigureModem may call it.
    dialtor::ModemSetupDialog Bind() {
        return [this](ModemSetupEntry& e, dialtor::CWnd*) {
            // Recorded before the answer overwrites the entry, so `shown` holds what the line
            // manager passed in.
            shown.push_back(e);
            if (!answer) return false;
            e = *answer;
            return true;
        };
    }
};

TEST(ModemSetup, IndexAtOrBeyondTheDeviceCountShowsNothing) {
    FakeModem modem(FakeModem::DialScript({"CONNECT 9600"}));
    TempDir dir;
    dir.Put("dialtor.ini", IniWith(modem.DevicePath()));
    TelephonySettings s = Fast();
    s.modems = {{"Office Modem", modem.DevicePath()}};
    CTAPICalls tapi(s);
    // A usable answer is supplied on purpose: if the dialog were shown after all, both `shown` and
    // the file could reveal it.
    ScriptedDialog dialog{ModemSetupEntry{"X", "/dev/ttyS1"}, {}};
    tapi.SetModemSetupDialog(dialog.Bind());
    tapi.SetModemSetupFile(dir / "dialtor.ini");
    // One modem is configured and scanning is off, so 0 is the only valid index and 1 is the first
    // one past the end.
    for (uint32_t device : {1u, 2u, 1000u})
        EXPECT_FALSE(tapi.ConfigureModem(device, nullptr)) << device;
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(dir.Read("dialtor.ini"), IniWith(modem.DevicePath()));
    tapi.ShutdownTapi();
}

// One answer from the user and what must follow. `result` is what ConfigureModem returns: false
// for a refused answer, but true for a cancelled dialog.
struct SetupCase {
    const char* name;
    std::optional<ModemSetupEntry> answer;
    bool result;
    // Expected [Modems] body; "" means the file is untouched.
    std::string modems;
};

class ModemSetupOutcome : public ::testing::TestWithParam<SetupCase> {};

TEST_P(ModemSetupOutcome, OnlyTheModemsOwnLineChanges) {
    const SetupCase& c = GetParam();
    FakeModem modem(FakeModem::DialScript({"CONNECT 9600"}));
    TempDir dir;
    // Kept as the starting point for the expected text, since the fake modem's device path differs
    // from run to run.
    const std::string before = IniWith(modem.DevicePath());
    dir.Put("dialtor.ini", before);
    ::chmod((dir / "dialtor.ini").c_str(), 0600);
    TelephonySettings s = Fast();
    s.modems = {{"Office Modem", modem.DevicePath()}};
    CTAPICalls tapi(s);
    ScriptedDialog dialog{c.answer, {}};
    tapi.SetModemSetupDialog(dialog.Bind());
    tapi.SetModemSetupFile(dir / "dialtor.ini");
    std::vector<ListedModem> listed;
    // Listing first supplies the device id that ConfigureModem is given below.
    ASSERT_TRUE(tapi.ListModems(listed)) << tapi.GetLastErrorText();
    ASSERT_EQ(listed.size(), 1u);

    EXPECT_EQ(tapi.ConfigureModem(listed[0].deviceId, nullptr), c.result)
        << tapi.GetLastErrorText();
    // Shown exactly once in every case: a refused answer ends the call instead of opening the
    // dialog again.
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].name, "Office Modem");
    EXPECT_EQ(dialog.shown[0].device, modem.DevicePath());
    std::string expected = before;
    // Only the [Modems] body is replaced; the sections around it are spelled out again and must
    // match byte for byte.
    if (!c.modems.empty()) {
        expected = "[Dialtor]\r\nKeyFiller=Secret0123\r\n[Modems]\r\n" + c.modems +
                   "[Telephony]\r\nScanDevices=0\r\n";
    }
    EXPECT_EQ(dir.Read("dialtor.ini"), expected);
    // Checked for refused and cancelled answers too, not just after a write.
    EXPECT_EQ(ModeOf(dir / "dialtor.ini"), 0600);
    tapi.ShutdownTapi();
}

// A new device is changed in place, while a renamed modem loses its old line and is added after
// Spare. Refused are a name with "=", which would split the key early, a device whose line end
// would start a new line in the file, an empty device, and "spare", which collides with Spare
// because names are compared without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Answers, ModemSetupOutcome,
    ::testing::Values(SetupCase{"NewDevice", ModemSetupEntry{"Office Modem", "/dev/ttyUSB3"}, true,
                                "Office Modem=/dev/ttyUSB3\r\nSpare=/dev/ttyS9\r\n"},
                      SetupCase{"Renamed", ModemSetupEntry{"Front Desk", "/dev/ttyUSB3"}, true,
                                "Spare=/dev/ttyS9\r\nFront Desk=/dev/ttyUSB3\r\n"},
                      SetupCase{"Cancelled", std::nullopt, true, ""},
                      SetupCase{"NameWithEquals", ModemSetupEntry{"A=B", "/dev/ttyS1"}, false, ""},
                      SetupCase{"DeviceWithLineEnd",
                                ModemSetupEntry{"Office Modem", "/dev/x\r\n[Dialtor]"}, false, ""},
                      SetupCase{"EmptyDevice", ModemSetupEntry{"Office Modem", ""}, false, ""},
                      SetupCase{"NameOfAnotherModem", ModemSetupEntry{"spare", "/dev/ttyS1"}, false,
                                ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModemSetup, DetectedModemGainsAnEntry) {
    FakeModem modem(FakeModem::DialScript({"CONNECT 9600"}));
    TempDir dir;
    // There is no [Modems] section yet, so the edit has to create it as well as the entry.
    dir.Put("dialtor.ini", "[Dialtor]\r\nKeyFiller=Secret0123\r\n");
    TelephonySettings s = Fast();
    // Splitting the path makes the scan look for this one device: /dev/pts/7 would give the
    // directory /dev/pts and the pattern "7".
    std::filesystem::path dev(modem.DevicePath());
    s.scanDevices = true;
    s.deviceDirectory = dev.parent_path().string();
    s.devicePatterns = {dev.filename().string()};
    s.detectedModemName = "Serial Modem";
    CTAPICalls tapi(s);
    // The answer repeats the detected name and device, so confirming without a change is enough to
    // store a modem that was only found by the scan.
    ScriptedDialog dialog{ModemSetupEntry{"Serial Modem", modem.DevicePath()}, {}};
    tapi.SetModemSetupDialog(dialog.Bind());
    tapi.SetModemSetupFile(dir / "dialtor.ini");
    std::vector<ListedModem> listed;
    ASSERT_TRUE(tapi.ListModems(listed)) << tapi.GetLastErrorText();
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_TRUE(tapi.ConfigureModem(listed[0].deviceId, nullptr)) << tapi.GetLastErrorText();
    EXPECT_EQ(dir.Read("dialtor.ini"), "[Dialtor]\r\nKeyFiller=Secret0123\r\n[Modems]\r\n"
                                       "Serial Modem=" +
                                           modem.DevicePath() + "\r\n");
    // Nothing in this test sets the mode beforehand, yet the file must be owner-only once the
    // entry is written.
    EXPECT_EQ(ModeOf(dir / "dialtor.ini"), 0600);
    tapi.ShutdownTapi();
}

} // namespace
