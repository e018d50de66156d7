// The line manager against the fake modem: listing modems, dialling, the
// result codes' call states and texts, waits that end by abort or time limit,
// hanging up, starting again after every way back to "not initialised", and
// serial devices left as they were found.
#include "bbs/TAPICalls.h"

#include "testsupport/fakemodem/fake_modem.h"
#include "testsupport/fakemodem/tty_holder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

using dialtor::CTAPICalls;
using dialtor::ListedModem;
using platform::prompt::Answer;
using platform::prompt::ScriptedPrompter;
using platform::telephony::TelephonySettings;
using ::testing::ElementsAre;
using testsupport::fakemodem::FakeModem;
using testsupport::fakemodem::TerminalSettingsText;
using testsupport::fakemodem::TtyHold;
using testsupport::fakemodem::TtyHolder;

const char kInit[] = "ATE0V1Q0&C1&D2";

// How long a test waits for a peer; the wait ends as soon as the peer acts.
constexpr int kPeerWaitMs = FakeModem::kPeerWaitMs;

// Every limit that ends on the fake modem's answer is the peer wait, so a busy
// machine cannot make a call fail that would succeed; a test of a limit sets
// that limit short itself, against a modem that stays silent.
TelephonySettings FastSettings() {
    TelephonySettings s;
    s.scanDevices = false;
    s.assumeCarrier = true; // pseudo-terminals have no carrier line
    s.probeTimeoutMs = kPeerWaitMs;
    s.commandTimeoutMs = kPeerWaitMs;
    s.replyTimeoutMs = kPeerWaitMs;
    s.connectTimeoutMs = kPeerWaitMs;
    s.hangupTimeoutMs = kPeerWaitMs;
    s.dtrDropMs = 0;
    s.reinitPauseMs = 0;
    s.pollSliceMs = 10;
    return s;
}

TelephonySettings OneModem(const FakeModem& modem) {
    TelephonySettings s = FastSettings();
    s.modems = {{"Test Modem", modem.DevicePath()}};
    return s;
}

// Clears the line layer's fault hook when a test ends, however it ends.
struct FaultHookGuard {
    ~FaultHookGuard() { platform::telephony::SetLineFaultHook(nullptr); }
};

// Makes the named line function give `result` the next `times` times it runs.
void FailLineFunction(const std::string& function, int32_t result, int times = 1) {
    auto left = std::make_shared<int>(times);
    platform::telephony::SetLineFaultHook([=](std::string_view called) -> int32_t {
        if (called != function || *left == 0) return 0;
        --*left;
        return result;
    });
}

// Reads what the far side of a pseudo-terminal received until `marker`
// arrives (a minute at most); returns everything before it, or the whole
// input with "<no marker>" when it never came.
std::string ReadUntilMarker(int master, const std::string& marker) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
    while (got.find(marker) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        pollfd p{master, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) return got + "<no marker>";
        char buffer[256];
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) return got + "<no marker>";
        got.append(buffer, size_t(n));
    }
    return got.substr(0, got.find(marker));
}

int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (auto& l : lines)
        n += l.rfind(prefix, 0) == 0;
    return n;
}

// ---------------------------------------------------------------------------
// One dial per script: what the modem answers gives the call's outcome.

struct DialCase {
    const char* name;
    std::string dialReply; // "" is silence
    bool assumeCarrier;
    int connectTimeoutMs;
    bool connected;
    bool busy;
    const char* errorText;
};

void PrintTo(const DialCase& c, std::ostream* os) {
    *os << c.name;
}

class TapiDialOutcome : public ::testing::TestWithParam<DialCase> {};

TEST_P(TapiDialOutcome, ResultCodeGivesStateAndText) {
    const DialCase& c = GetParam();
    FakeModem modem(FakeModem::DialScript({c.dialReply}));
    TelephonySettings s = OneModem(modem);
    s.assumeCarrier = c.assumeCarrier;
    s.connectTimeoutMs = c.connectTimeoutMs;
    CTAPICalls tapi(s);
    std::vector<std::string> trace;
    tapi.SetTraceHandler([&](std::string_view t) { trace.emplace_back(t); });

    ASSERT_TRUE(tapi.InitializeTapi());
    tapi.SetDeviceId(0);
    ASSERT_TRUE(tapi.MakeCall("555-1212", "BBS")) << tapi.GetLastErrorText();
    std::atomic<int> abort{0};
    EXPECT_EQ(tapi.WaitForConnect(&abort), c.connected);
    EXPECT_EQ(tapi.IsLineBusy(), c.busy);
    EXPECT_EQ(tapi.GetLastErrorText(), c.errorText);
    if (c.connected) {
        int fd = tapi.GetCommHandle();
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(::isatty(fd));
        EXPECT_THAT(trace, ::testing::Contains("Connected!  Starting communications!\n"));
    } else {
        EXPECT_EQ(tapi.GetCommHandle(), -1);
    }
    EXPECT_TRUE(tapi.StopCall());
    EXPECT_EQ(tapi.GetCommHandle(), -1);
    EXPECT_TRUE(tapi.ShutdownTapi());
    // Every ended call was hung up, also the ones the far end ended.
    EXPECT_TRUE(modem.WaitForEvent("RX ATH0"));
    EXPECT_THAT(modem.Commands(), ElementsAre(kInit, "ATDT5551212", "ATH0"));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TapiDialOutcome,
    ::testing::Values(
        DialCase{"Connect", "CONNECT 33600", true, kPeerWaitMs, true, false, ""},
        DialCase{"Busy", "BUSY", true, kPeerWaitMs, false, true, "Line is busy"},
        DialCase{"NoDialtone", "NO DIALTONE", true, kPeerWaitMs, false, false,
                 "The connection was broken: No Dial Tone"},
        DialCase{"NoCarrier", "NO CARRIER", true, kPeerWaitMs, false, false,
                 "The connection was broken: No Answer"},
        DialCase{"NoAnswer", "NO ANSWER", true, kPeerWaitMs, false, false,
                 "The connection was broken: No Answer"},
        DialCase{"Error", "ERROR", true, kPeerWaitMs, false, false,
                 "The connection was broken: Unknown reason"},
        // Without the carrier setting a pseudo-terminal shows no carrier, so
        // CONNECT alone is not a connection.
        DialCase{"ConnectWithoutCarrier", "CONNECT 33600", false, kPeerWaitMs, false, false,
                 "The connection was broken: Unknown reason"},
        DialCase{"SilenceUntilTheLimit", "", true, 300, false, false,
                 "Connection timed out after 1 seconds. The BBS did not answer the call, or your "
                 "modem could not connect to the BBS modem."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST(TapiDial, RedialsThroughTwoBusyAnswersToConnect) {
    FakeModem modem(FakeModem::DialScript({"BUSY", "BUSY", "CONNECT 33600"}));
    CTAPICalls tapi(OneModem(modem));
    ASSERT_TRUE(tapi.InitializeTapi());
    std::atomic<int> abort{0};
    std::vector<std::string> texts;
    bool connected = false;
    for (int attempt = 0; attempt < 3 && !connected; ++attempt) {
        ASSERT_TRUE(tapi.MakeCall("5551212", "BBS")) << tapi.GetLastErrorText();
        EXPECT_FALSE(tapi.IsLineBusy()); // each new call forgets the last busy signal
        connected = tapi.WaitForConnect(&abort);
        if (!connected) {
            EXPECT_TRUE(tapi.IsLineBusy());
            texts.push_back(tapi.GetLastErrorText());
        }
    }
    EXPECT_TRUE(connected);
    EXPECT_THAT(texts, ElementsAre("Line is busy", "Line is busy"));
    EXPECT_FALSE(tapi.IsLineBusy());
    EXPECT_GE(tapi.GetCommHandle(), 0);
    tapi.StopCall();
    tapi.ShutdownTapi();
    ASSERT_TRUE(modem.WaitForEvent("OFFLINE"));
    auto commands = modem.Commands();
    EXPECT_EQ(CountPrefix(commands, "ATDT5551212"), 3);
    EXPECT_EQ(CountPrefix(commands, "ATH0"), 3);
}

TEST(TapiDial, PausesAndSeparatorsReachTheModemAsDialled) {
    FakeModem modem(FakeModem::DialScript({"CONNECT 9600"}));
    CTAPICalls tapi(OneModem(modem));
    ASSERT_TRUE(tapi.MakeCall("9,,,1 (800) 555-1212", "BBS")) << tapi.GetLastErrorText();
    EXPECT_TRUE(tapi.WaitForConnect(nullptr));
    tapi.ShutdownTapi();
    EXPECT_EQ(CountPrefix(modem.Commands(), "ATDT9,,,18005551212"), 1);
}

TEST(TapiDial, BillingToneStopDialsInTwoPartsWithThePausedBox) {
    // The first part ends in ";": the modem dials it, stays in command mode
    // and says OK; the rest follows once the user closed the box.
    FakeModem modem(R"({"rules": [{"match": "ATD", "replies": [["OK"], ["CONNECT 9600"]]}]})");
    CTAPICalls tapi(OneModem(modem));
    ScriptedPrompter boxes;
    tapi.SetPrompter(&boxes);
    ASSERT_TRUE(tapi.MakeCall("1234$5678", "BBS")) << tapi.GetLastErrorText();
    EXPECT_TRUE(tapi.WaitForConnect(nullptr));
    ASSERT_EQ(boxes.History().size(), 1u);
    EXPECT_EQ(boxes.History()[0].caption, "Dialing Paused");
    EXPECT_EQ(boxes.History()[0].text, "Wait for the credit card bong tone");
    tapi.ShutdownTapi();
    EXPECT_THAT(modem.Commands(), ElementsAre(kInit, "ATDT1234;", "ATDT5678", "ATH0"));
}

TEST(TapiDial, DialStringThatCouldCarryACommandIsRefused) {
    FakeModem modem(FakeModem::DialScript({"CONNECT 9600"}));
    CTAPICalls tapi(OneModem(modem));
    EXPECT_FALSE(tapi.MakeCall("5551212\rATZ", "BBS"));
    EXPECT_EQ(tapi.GetLastErrorText(), "lineMakeCall unhandled error ");
    // The line was given up, so the next call starts afresh.
    EXPECT_TRUE(tapi.MakeCall("5551212", "BBS")) << tapi.GetLastErrorText();
    EXPECT_TRUE(tapi.WaitForConnect(nullptr));
    tapi.ShutdownTapi();
    EXPECT_EQ(CountPrefix(modem.Commands(), "ATZ"), 0);
}

TEST(TapiDial, ModemSilentToItsSetUpDoesNotAnswer) {
    FakeModem modem(R"({"rules": [{"match": "ATE0", "replies": [[]]}]})");
    TelephonySettings s = OneModem(modem);
    s.commandTimeoutMs = 200;
    CTAPICalls tapi(s);
    EXPECT_FALSE(tapi.MakeCall("5551212", "BBS"));
    EXPECT_EQ(
        tapi.GetLastErrorText(),
        "The specified modem device does not answer. Check that the modem device is plugged in the "
        "computer, is turned on, and functions normally.");
    EXPECT_EQ(CountPrefix(modem.Commands(), "ATD"), 0);
}

TEST(TapiDial, EmptyAddressDialsNothingAndTimesOut) {
    FakeModem modem(FakeModem::DialScript({"CONNECT 9600"}));
    TelephonySettings s = OneModem(modem);
    s.connectTimeoutMs = 200;
    CTAPICalls tapi(s);
    EXPECT_TRUE(tapi.MakeCall("", "BBS"));
    EXPECT_FALSE(tapi.WaitForConnect(nullptr));
    EXPECT_THAT(tapi.GetLastErrorText(),
                ::testing::StartsWith("Connection timed out after 1 seconds."));
    tapi.ShutdownTapi();
    EXPECT_TRUE(modem.Commands().empty());
}

TEST(TapiDial, DefaultTimeLimitIsSixtySeconds) {
    EXPECT_EQ(TelephonySettings{}.connectTimeoutMs, 60000);
}

TEST(TapiDial, SecondCallWhileOneIsRunningIsRefusedAndLeavesItAlone) {
    FakeModem modem(FakeModem::DialScript({"CONNECT 9600"}));
    CTAPICalls tapi(OneModem(modem));
    ASSERT_TRUE(tapi.MakeCall("5551212", "BBS"));
    ASSERT_TRUE(tapi.WaitForConnect(nullptr));
    int fd = tapi.GetCommHandle();
    EXPECT_FALSE(tapi.MakeCall("5551213", "BBS"));
    EXPECT_EQ(tapi.GetLastErrorText(),
              "A call is already being handled. Please wait for the end of the current call before "
              "dialing again.");
    EXPECT_EQ(tapi.GetCommHandle(), fd);
    EXPECT_TRUE(tapi.WaitForConnect(nullptr)); // already connected: at once
    tapi.ShutdownTapi();
}

// ---------------------------------------------------------------------------
// Every way back to "not initialised" lets the line manager start again:
// initialise, list, shut down, initialise, list and dial all work afterwards.

struct RestartCase {
    const char* name;
    // Takes the line manager through one way back to "not initialised" and
    // checks what that way reports.
    std::function<void(CTAPICalls&, FakeModem&, ScriptedPrompter&)> leave;
    std::vector<std::string> dialReplies{"CONNECT 33600"}; // the modem's answers, in turn
    std::vector<Answer> answers{};                         // the user's answers to boxes
};

void PrintTo(const RestartCase& c, std::ostream* os) {
    *os << c.name;
}

class TapiRestart : public ::testing::TestWithParam<RestartCase> {};

TEST_P(TapiRestart, StartsAgainAndDials) {
    using namespace platform::telephony;
    FaultHookGuard guard;
    FakeModem modem(FakeModem::DialScript(GetParam().dialReplies));
    CTAPICalls tapi(OneModem(modem));
    ScriptedPrompter boxes(GetParam().answers);
    tapi.SetPrompter(&boxes);

    GetParam().leave(tapi, modem, boxes);
    SetLineFaultHook(nullptr);

    const std::string listed = "Test Modem (on " + modem.DevicePath() + ")";
    std::vector<std::string> names;
    ASSERT_TRUE(tapi.InitializeTapi()) << tapi.GetLastErrorText();
    ASSERT_TRUE(tapi.ListModems(names)) << tapi.GetLastErrorText();
    EXPECT_THAT(names, ElementsAre(listed));
    EXPECT_TRUE(tapi.ShutdownTapi());
    ASSERT_TRUE(tapi.InitializeTapi()) << tapi.GetLastErrorText();
    names.clear();
    ASSERT_TRUE(tapi.ListModems(names)) << tapi.GetLastErrorText();
    EXPECT_THAT(names, ElementsAre(listed));
    ASSERT_TRUE(tapi.MakeCall("5551212", "BBS")) << tapi.GetLastErrorText();
    EXPECT_TRUE(tapi.WaitForConnect(nullptr)) << tapi.GetLastErrorText();
    EXPECT_GE(tapi.GetCommHandle(), 0);
    EXPECT_EQ(tapi.GetLastErrorText(), "");
    EXPECT_TRUE(tapi.StopCall());
    EXPECT_TRUE(tapi.ShutdownTapi());
}

INSTANTIATE_TEST_SUITE_P(
    WaysBack, TapiRestart,
    ::testing::Values(
        RestartCase{"Shutdown",
                    [](CTAPICalls& tapi, FakeModem&, ScriptedPrompter&) {
                        std::vector<std::string> names;
                        ASSERT_TRUE(tapi.InitializeTapi());
                        ASSERT_TRUE(tapi.ListModems(names)) << tapi.GetLastErrorText();
                        EXPECT_TRUE(tapi.ShutdownTapi());
                    }},
        RestartCase{"RefusedInitialize",
                    [](CTAPICalls& tapi, FakeModem&, ScriptedPrompter& boxes) {
                        using namespace platform::telephony;
                        FailLineFunction("lineInitialize", LINEERR_OPERATIONFAILED);
                        EXPECT_FALSE(tapi.InitializeTapi());
                        EXPECT_EQ(tapi.GetLastErrorText(),
                                  "An unknown error happened while trying to initialize the TAPI.");
                        EXPECT_TRUE(boxes.History().empty());
                    }},
        RestartCase{"NoDeviceAtInitialize",
                    [](CTAPICalls& tapi, FakeModem&, ScriptedPrompter& boxes) {
                        using namespace platform::telephony;
                        FailLineFunction("lineInitialize", LINEERR_NODEVICE);
                        EXPECT_FALSE(tapi.MakeCall("5551212", "BBS"));
                        // The first cause is kept, not the dial's own text.
                        EXPECT_EQ(tapi.GetLastErrorText(),
                                  "No modem device is installed on your system.");
                        ASSERT_EQ(boxes.History().size(), 1u); // the control-panel offer, No
                    },
                    {"CONNECT 33600"},
                    {Answer::No}},
        RestartCase{"RefusedShutdown",
                    [](CTAPICalls& tapi, FakeModem&, ScriptedPrompter&) {
                        using namespace platform::telephony;
                        ASSERT_TRUE(tapi.InitializeTapi());
                        FailLineFunction("lineShutdown", LINEERR_OPERATIONFAILED);
                        EXPECT_TRUE(tapi.ShutdownTapi());
                        EXPECT_EQ(tapi.GetLastErrorText(),
                                  "An unknown error has happened while trying to shutdown the "
                                  "TAPI.");
                    }},
        RestartCase{"HardReinitNotice",
                    [](CTAPICalls& tapi, FakeModem&, ScriptedPrompter&) {
                        using namespace platform::telephony;
                        std::vector<std::string> names;
                        ASSERT_TRUE(tapi.ListModems(names)) << tapi.GetLastErrorText();
                        tapi.lineCallbackFunc(0, LINE_LINEDEVSTATE, 0, LINEDEVSTATE_REINIT, 0, 0);
                        EXPECT_EQ(tapi.GetLastErrorText(),
                                  "Aborting: Tapi line configuration has changed.");
                    }},
        RestartCase{"ReinitResultWhileListing",
                    [](CTAPICalls& tapi, FakeModem&, ScriptedPrompter& boxes) {
                        using namespace platform::telephony;
                        std::vector<std::string> names;
                        ASSERT_TRUE(tapi.InitializeTapi());
                        FailLineFunction("lineNegotiateAPIVersion", LINEERR_REINIT);
                        EXPECT_FALSE(tapi.ListModems(names));
                        EXPECT_TRUE(names.empty());
                        EXPECT_THAT(boxes.Texts(),
                                    ElementsAre("Line Version unsupported by this Application"));
                    }},
        // The busy signal's call-state message, delivered by the line layer,
        // stops the call; the call's status then asks for a
        // re-initialisation, so the line layer is shut down in the middle of
        // its own delivery.
        RestartCase{"ReinitResultWhileACallEnds",
                    [](CTAPICalls& tapi, FakeModem&, ScriptedPrompter&) {
                        using namespace platform::telephony;
                        FailLineFunction("lineGetCallStatus", LINEERR_REINIT);
                        ASSERT_TRUE(tapi.MakeCall("5551212", "BBS")) << tapi.GetLastErrorText();
                        EXPECT_FALSE(tapi.WaitForConnect(nullptr));
                        EXPECT_TRUE(tapi.IsLineBusy());
                        EXPECT_EQ(tapi.GetLastErrorText(), "Line is busy");
                    },
                    {"BUSY", "CONNECT 33600"}},
        RestartCase{"CallHungUp",
                    [](CTAPICalls& tapi, FakeModem& modem, ScriptedPrompter&) {
                        ASSERT_TRUE(tapi.MakeCall("5551212", "BBS")) << tapi.GetLastErrorText();
                        ASSERT_TRUE(tapi.WaitForConnect(nullptr)) << tapi.GetLastErrorText();
                        // What the modem session does when it hangs up.
                        EXPECT_TRUE(tapi.StopCall());
                        EXPECT_TRUE(tapi.ShutdownTapi());
                        EXPECT_TRUE(modem.WaitForEvent("RX ATH0"));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Waits that end early.

// The limits here are far longer than any test run, so only the awaited event
// can end the wait; its text tells which event did.
TEST(TapiWait, AbortDuringTheWaitEndsIt) {
    FakeModem modem(FakeModem::DialScript({""}));
    TelephonySettings s = OneModem(modem);
    s.connectTimeoutMs = 3'600'000;
    CTAPICalls tapi(s);
    ASSERT_TRUE(tapi.MakeCall("5551212", "BBS"));
    std::atomic<int> abort{0};
    std::thread user([&] {
        // The user presses Abort while the modem is dialling.
        if (modem.WaitForEvent("RX ATDT")) abort = 1;
    });
    EXPECT_FALSE(tapi.WaitForConnect(&abort));
    user.join();
    EXPECT_EQ(abort.load(), 1);
    EXPECT_EQ(tapi.GetLastErrorText(), "Connection has been aborted.");
    EXPECT_TRUE(tapi.StopCall());
    EXPECT_TRUE(modem.WaitForEvent("RX ATH0"));
    tapi.ShutdownTapi();
}

TEST(TapiWait, OnlyAbortValueOneEndsTheWait) {
    for (int value : {2, 3}) {
        FakeModem modem(FakeModem::DialScript({""}));
        TelephonySettings s = OneModem(modem);
        s.connectTimeoutMs = 200;
        CTAPICalls tapi(s);
        ASSERT_TRUE(tapi.MakeCall("5551212", "BBS"));
        std::atomic<int> abort{value};
        EXPECT_FALSE(tapi.WaitForConnect(&abort));
        EXPECT_THAT(tapi.GetLastErrorText(), ::testing::StartsWith("Connection timed out"))
            << value;
        tapi.ShutdownTapi();
    }
}

TEST(TapiWait, ModemGoingAwayEndsTheWait) {
    auto modem = std::make_unique<FakeModem>(FakeModem::DialScript({""}));
    TelephonySettings s = OneModem(*modem);
    s.connectTimeoutMs = 3'600'000;
    CTAPICalls tapi(s);
    ASSERT_TRUE(tapi.MakeCall("5551212", "BBS"));
    std::thread unplug([&] {
        if (modem->WaitForEvent("RX ATDT")) modem.reset();
    });
    EXPECT_FALSE(tapi.WaitForConnect(nullptr));
    unplug.join();
    EXPECT_EQ(tapi.GetLastErrorText(), "Connection was shut down.");
    EXPECT_EQ(tapi.GetCommHandle(), -1);
    EXPECT_TRUE(tapi.ShutdownTapi());
}

// ---------------------------------------------------------------------------

TEST(TapiHangUp, StopCallHangsUpAndFreesTheModem) {
    FakeModem modem(FakeModem::DialScript({"CONNECT 33600"}));
    CTAPICalls tapi(OneModem(modem));
    std::vector<std::string> trace;
    tapi.SetTraceHandler([&](std::string_view t) { trace.emplace_back(t); });
    ASSERT_TRUE(tapi.MakeCall("5551212", "BBS"));
    ASSERT_TRUE(tapi.WaitForConnect(nullptr));
    ASSERT_TRUE(modem.WaitForEvent("ONLINE"));
    int fd = tapi.GetCommHandle();
    ASSERT_GE(fd, 0);

    EXPECT_TRUE(tapi.StopCall());
    EXPECT_EQ(tapi.GetCommHandle(), -1);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1); // the object closed its comm handle
    EXPECT_TRUE(modem.WaitForEvent("OFFLINE"));
    EXPECT_THAT(modem.Commands(), ElementsAre(kInit, "ATDT5551212", "ATH0"));
    EXPECT_THAT(trace, ::testing::IsSupersetOf({"Call Dropped.\n", "Call Deallocated.\n",
                                                "Line Closed.\n", "Call stopped\n"}));
    // The device is free again: another program could lock it now.
    int other = ::open(modem.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    EXPECT_TRUE(tapi.ShutdownTapi());
}

// ---------------------------------------------------------------------------
// Listing modems.

class TapiList : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tapilist-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
    static inline int counter_ = 0;
};

TEST_F(TapiList, ListsUsableModemsAndKeepsEachWithItsDevice) {
    FakeModem a(FakeModem::DialScript({"CONNECT 9600"}));
    FakeModem held(FakeModem::DialScript({"CONNECT 9600"}));
    FakeModem found(FakeModem::DialScript({"CONNECT 9600"}));
    // A serial device whose far end answers the probe's "AT" by hanging up,
    // so the scan learns at once that it is no modem (the probe's time limit
    // against a silent device has its own test below).
    int quietMaster = -1, quietSlave = -1;
    ASSERT_EQ(::openpty(&quietMaster, &quietSlave, nullptr, nullptr, nullptr), 0);
    std::string quietPath = ::ttyname(quietSlave);
    std::jthread hangUp([quietMaster] {
        ReadUntilMarker(quietMaster, "AT\r");
        ::close(quietMaster);
    });

    // Another program holds one modem.
    int holder = ::open(held.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    std::filesystem::create_symlink(found.DevicePath(), dir_ / "ttyACM0");
    std::filesystem::create_symlink(quietPath, dir_ / "ttyUSB1");
    std::filesystem::create_symlink("/dev/null", dir_ / "ttyS0");       // not a serial device
    std::filesystem::create_symlink(a.DevicePath(), dir_ / "ttyUSB0");  // configured already
    std::filesystem::create_symlink(found.DevicePath(), dir_ / "cua0"); // no pattern matches

    TelephonySettings s = FastSettings();
    s.modems = {{"Test Modem A", a.DevicePath()},
                {"Held Modem", held.DevicePath()},
                {"Gone Modem", (dir_ / "missing").string()}};
    s.scanDevices = true;
    s.deviceDirectory = dir_.string();
    CTAPICalls tapi(s);
    ScriptedPrompter boxes;
    tapi.SetPrompter(&boxes);

    std::vector<ListedModem> modems;
    ASSERT_TRUE(tapi.ListModems(modems));
    std::string foundPath = (dir_ / "ttyACM0").string();
    ASSERT_EQ(modems.size(), 2u);
    EXPECT_EQ(modems[0].text, "Test Modem A (on " + a.DevicePath() + ")");
    EXPECT_EQ(modems[0].deviceId, 0u);
    EXPECT_EQ(modems[1].text, "Serial Modem (on " + foundPath + ")");
    // Devices before it were left out, so its place in the list is not its device.
    EXPECT_EQ(modems[1].deviceId, 3u);
    EXPECT_THAT(boxes.Texts(),
                ElementsAre("One of the modem devices on this machine cannot be accessed "
                            "because it is in use by another program. It will not appear in "
                            "combo list of modems!"));
    EXPECT_EQ(boxes.History()[0].icon, platform::prompt::Icon::Information);
    EXPECT_TRUE(found.WaitForEvent("RX AT")); // the found device was asked whether it is a modem
    hangUp.join();                            // and so was the other one

    std::vector<std::string> names;
    ASSERT_TRUE(tapi.ListModems(names));
    EXPECT_THAT(names, ElementsAre(modems[0].text, modems[1].text));

    // Selecting by the listed text dials the modem that text names.
    ASSERT_TRUE(tapi.SelectModem(modems[1].text));
    EXPECT_FALSE(tapi.SelectModem("Serial Modem"));
    ASSERT_TRUE(tapi.MakeCall("5551212", "BBS")) << tapi.GetLastErrorText();
    EXPECT_TRUE(tapi.WaitForConnect(nullptr));
    tapi.StopCall();
    EXPECT_EQ(CountPrefix(found.Commands(), "ATDT"), 1);
    EXPECT_EQ(CountPrefix(a.Commands(), "ATDT"), 0);

    // The held modem, selected by device, is refused with the in-use text.
    tapi.SetDeviceId(1);
    EXPECT_FALSE(tapi.MakeCall("5551212", "BBS"));
    EXPECT_EQ(tapi.GetLastErrorText(),
              "The selected modem device is already in use by another (non-TAPI) "
              "application. Please close that application.");
    tapi.ShutdownTapi();
    ::close(holder);
    ::close(quietSlave);
}

TEST_F(TapiList, NoModemAtAllOffersTheControlPanelAndFails) {
    TelephonySettings s = FastSettings();
    s.scanDevices = true;
    s.deviceDirectory = dir_.string();
    CTAPICalls tapi(s);
    ScriptedPrompter boxes({Answer::Yes}); // the user asks for the control panel
    tapi.SetPrompter(&boxes);
    std::vector<std::string> names{"stale"};
    EXPECT_FALSE(tapi.ListModems(names));
    EXPECT_TRUE(names.empty());
    EXPECT_THAT(
        boxes.Texts(),
        ElementsAre(
            "There are no modem devices configured in your system.\nWould you like to run the "
            "Modem Control Panel to add a modem driver?",
            "Unable to launch the Modem Control Panel"));
    EXPECT_FALSE(tapi.MakeCall("5551212", "BBS"));
    EXPECT_EQ(tapi.GetLastErrorText(), "There are no modem devices intalled on your system.");
}

// A serial device another program holds, by flock or in exclusive mode,
// is neither written to nor reconfigured by listing modems or by dialling it,
// whether it was found by the scan or configured; it stays held.
class TapiListHeld : public TapiList, public ::testing::WithParamInterface<TtyHold> {};

TEST_P(TapiListHeld, HeldDevicesAreLeftAsTheyAre) {
    struct Held {
        int master = -1, slave = -1;
        std::string path;
        std::unique_ptr<TtyHolder> holder;
        std::string settings;
    } found, configured;
    for (Held* h : {&found, &configured}) {
        ASSERT_EQ(::openpty(&h->master, &h->slave, nullptr, nullptr, nullptr), 0);
        h->path = ::ttyname(h->slave);
        h->holder = std::make_unique<TtyHolder>(h->path, GetParam());
        ::close(h->slave); // only the other program has it open now
        // The far side's settings are the device's own.
        h->settings = TerminalSettingsText(h->master);
        ASSERT_THAT(h->settings, ::testing::HasSubstr("ispeed=13 ospeed=13")); // B9600, cooked
    }
    std::filesystem::create_symlink(found.path, dir_ / "ttyUSB0");

    TelephonySettings s = FastSettings();
    s.modems = {{"Configured Modem", configured.path}};
    s.scanDevices = true;
    s.deviceDirectory = dir_.string();
    CTAPICalls tapi(s);
    ScriptedPrompter boxes;
    tapi.SetPrompter(&boxes);

    std::vector<std::string> names;
    EXPECT_FALSE(tapi.ListModems(names));
    EXPECT_TRUE(names.empty());
    const std::string inUse = "One of the modem devices on this machine cannot be accessed because "
                              "it is in use by another program. It will not appear in combo list "
                              "of modems!";
    EXPECT_THAT(boxes.Texts(), ElementsAre(inUse, inUse));
    tapi.SetDeviceId(0);
    EXPECT_FALSE(tapi.MakeCall("5551212", "BBS"));
    EXPECT_EQ(tapi.GetLastErrorText(),
              "The selected modem device is already in use by another (non-TAPI) application. "
              "Please close that application.");
    tapi.ShutdownTapi();

    for (Held* h : {&found, &configured}) {
        SCOPED_TRACE(h->path);
        EXPECT_EQ(TerminalSettingsText(h->master), h->settings);
        // Whatever was written to the device arrives before the holder's own text.
        h->holder->Write("MARK");
        EXPECT_EQ(ReadUntilMarker(h->master, "MARK"), "");
        // The hold is still in place.
        int fd = ::open(h->path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        if (GetParam() == TtyHold::Flock) {
            EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        } else {
            int exclusive = 0;
            ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
            EXPECT_NE(exclusive, 0);
        }
        ::close(fd);
        h->holder.reset();
        ::close(h->master);
    }
}

INSTANTIATE_TEST_SUITE_P(Holds, TapiListHeld, ::testing::Values(TtyHold::Flock, TtyHold::Exclusive),
                         [](const auto& info) {
                             return std::string(info.param == TtyHold::Flock ? "Flock"
                                                                             : "Exclusive");
                         });

// A free device the scan asks "AT" gets back exactly the settings it had:
// one that answers (listed, and its line opened and closed to read its name)
// and one that stays silent until the probe's limit.
TEST_F(TapiList, ProbedDevicesGetTheirSettingsBack) {
    FakeModem modem(FakeModem::DialScript({"CONNECT 9600"}));
    int modemFd = ::open(modem.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(modemFd, 0);
    int quietMaster = -1, quietSlave = -1;
    ASSERT_EQ(::openpty(&quietMaster, &quietSlave, nullptr, nullptr, nullptr), 0);
    std::filesystem::create_symlink(modem.DevicePath(), dir_ / "ttyACM0");
    std::filesystem::create_symlink(::ttyname(quietSlave), dir_ / "ttyUSB0");
    ASSERT_TRUE(testsupport::fakemodem::SetCooked9600(modemFd));
    ASSERT_TRUE(testsupport::fakemodem::SetCooked9600(quietSlave));
    const std::string modemSettings = TerminalSettingsText(modemFd);
    const std::string quietSettings = TerminalSettingsText(quietSlave);

    TelephonySettings s = FastSettings();
    s.scanDevices = true;
    s.deviceDirectory = dir_.string();
    s.devicePatterns = {"ttyACM*"};
    CTAPICalls answering(s);
    std::vector<std::string> names;
    ASSERT_TRUE(answering.ListModems(names)) << answering.GetLastErrorText();
    EXPECT_THAT(names, ElementsAre("Serial Modem (on " + (dir_ / "ttyACM0").string() + ")"));
    EXPECT_TRUE(modem.WaitForEvent("RX AT"));
    EXPECT_EQ(TerminalSettingsText(modemFd), modemSettings);

    // Nothing answers here, so the probe runs to its limit.
    s.devicePatterns = {"ttyUSB*"};
    s.probeTimeoutMs = 50;
    CTAPICalls silent(s);
    EXPECT_FALSE(silent.ListModems(names));
    EXPECT_EQ(ReadUntilMarker(quietMaster, "AT\r"), ""); // it was asked
    EXPECT_EQ(TerminalSettingsText(quietSlave), quietSettings);
    silent.ShutdownTapi();
    answering.ShutdownTapi();
    ::close(modemFd);
    ::close(quietSlave);
    ::close(quietMaster);
}

// ---------------------------------------------------------------------------
// Messages handled without a modem.

TEST(TapiMessages, FirstErrorTextWinsAcrossReplies) {
    CTAPICalls tapi(FastSettings());
    using namespace platform::telephony;
    tapi.lineCallbackFunc(0, LINE_REPLY, 0, 77, uint32_t(LINEERR_CALLUNAVAIL), 0);
    const std::string first =
        "Phone line is not available: There is no dial tone. Check that the phone chord is "
        "plugged in the modem outlet and on the wall outlet.";
    EXPECT_EQ(tapi.GetLastErrorText(), first);
    tapi.lineCallbackFunc(0, LINE_REPLY, 0, 78, uint32_t(LINEERR_INVALLINESTATE), 0);
    EXPECT_EQ(tapi.GetLastErrorText(), first);
}

TEST(TapiMessages, ReplyTextsByResult) {
    using namespace platform::telephony;
    struct Case {
        int32_t result;
        const char* text;
    } cases[] = {
        {0, ""},
        {LINEERR_INVALLINESTATE, "Phone line is in an invalid state."},
        {LINEERR_OPERATIONFAILED,
         "The specified modem device does not answer. Check that the modem device is "
         "plugged in the computer, is turned on, and functions normally."},
        {LINEERR_NODRIVER,
         "Phone line is not available. Line is busy, or there is no dial tone, or modem is "
         "not functionning normally..."},
    };
    for (const auto& c : cases) {
        CTAPICalls tapi(FastSettings());
        tapi.lineCallbackFunc(0, LINE_REPLY, 0, 5, uint32_t(c.result), 0);
        EXPECT_EQ(tapi.GetLastErrorText(), c.text) << c.result;
    }
}

TEST(TapiMessages, CallStateForAnotherCallChangesNothing) {
    using namespace platform::telephony;
    CTAPICalls tapi(FastSettings());
    tapi.lineCallbackFunc(42, LINE_CALLSTATE, 0, LINECALLSTATE_BUSY, 0, 0);
    EXPECT_FALSE(tapi.IsLineBusy());
    EXPECT_EQ(tapi.GetLastErrorText(), "");
}

TEST(TapiMessages, DeviceStatesAndUnknownMessages) {
    using namespace platform::telephony;
    CTAPICalls tapi(FastSettings());
    std::vector<std::string> trace;
    tapi.SetTraceHandler([&](std::string_view t) { trace.emplace_back(t); });
    tapi.lineCallbackFunc(0, 99, 0, 0, 0, 0);
    tapi.lineCallbackFunc(0, LINE_LINEDEVSTATE, 0, LINEDEVSTATE_RINGING, 0, 0);
    tapi.lineCallbackFunc(0, LINE_LINEDEVSTATE, 0, LINEDEVSTATE_REINIT, LINE_LINEDEVSTATE,
                          LINEDEVSTATE_REMOVED);
    EXPECT_THAT(trace, ElementsAre("lineCallbackFunc message ignored\n", "Line Ringing.\n",
                                   "Soft REINIT: LINE_LINEDEVSTATE.\n",
                                   "A Line device has been removed; no action taken.\n"));
    tapi.lineCallbackFunc(0, LINE_LINEDEVSTATE, 0, LINEDEVSTATE_OUTOFSERVICE, 0, 0);
    EXPECT_EQ(tapi.GetLastErrorText(), "Aborting: Line selected is now Out of Service.");
}

TEST(TapiMessages, DisconnectModeTexts) {
    using namespace platform::telephony;
    EXPECT_EQ(CTAPICalls::DisconnectModeText(LINEDISCONNECTMODE_NORMAL),
              "The connection was broken: Remote Party Disconnected");
    EXPECT_EQ(CTAPICalls::DisconnectModeText(LINEDISCONNECTMODE_BUSY), "Line is Busy");
    EXPECT_EQ(CTAPICalls::DisconnectModeText(LINEDISCONNECTMODE_NODIALTONE),
              "The connection was broken: No Dial Tone");
    EXPECT_EQ(CTAPICalls::DisconnectModeText(0x2000),
              "The connection was broken: LINECALLSTATE; Bad Reason");
}

} // namespace
