// The modem layer on its own: dial strings, serial devices held by others or
// given back as found, the device list, and the messages a call produces
// against the fake modem.
#include "platform/telephony/line_provider.h"

#include "testsupport/fakemodem/fake_modem.h"
#include "testsupport/fakemodem/tty_holder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <pty.h>
#include <unistd.h>

namespace {

using namespace platform::telephony;
using testsupport::fakemodem::FakeModem;

struct Msg {
    uint32_t device, message;
    uintptr_t p1, p2, p3;
};

// Handed to Initialize as the message callback; `instance` is the address of the test's own
// vector, cast to an integer and back, so that vector must stay where it is while the provider can
// still deliver.
void Record(uint32_t device, uint32_t message, uintptr_t instance, uintptr_t p1, uintptr_t p2,
            uintptr_t p3) {
    reinterpret_cast<std::vector<Msg>*>(instance)->push_back({device, message, p1, p2, p3});
}

TelephonySettings Fast() {
    TelephonySettings s;
    // Keeps the host's real serial ports out of the device list; the device list test turns
    // scanning on again, but over a directory of its own.
    s.scanDevices = false;
    s.assumeCarrier = true;
    // Limits that end on the fake modem's answer are long, so a busy machine
    // cannot fail a test; a test of a limit sets it short against silence.
    s.probeTimeoutMs = FakeModem::kPeerWaitMs;
    s.commandTimeoutMs = FakeModem::kPeerWaitMs;
    s.replyTimeoutMs = FakeModem::kPeerWaitMs;
    s.connectTimeoutMs = FakeModem::kPeerWaitMs;
    s.hangupTimeoutMs = FakeModem::kPeerWaitMs;
    s.dtrDropMs = 0;
    return s;
}

// Pumps until a message matching `pred` has been delivered, or a minute passes
// (each pump returns as soon as the line layer has something to deliver).
template <class Pred> bool PumpUntil(LineProvider& p, std::vector<Msg>& got, Pred pred) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(FakeModem::kPeerWaitMs);
    // Starts at zero on each call, so messages recorded before the call are matched too: a second
    // wait for LINE_REPLY would return at once on the old reply unless `got` was cleared in
    // between. An index is used because Record appends to the vector during Pump, which may move
    // its elements.
    size_t seen = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        p.Pump(20);
        for (; seen < got.size(); ++seen)
            if (pred(got[seen])) return true;
    }
    return false;
}

// Keeps the order of delivery and any repeats, so a test can compare the whole course of a call,
// not just its last state.
std::vector<uint32_t> CallStates(const std::vector<Msg>& got) {
    std::vector<uint32_t> states;
    for (auto& m : got)
        if (m.message == LINE_CALLSTATE) states.push_back(uint32_t(m.p1));
    return states;
}

TEST(TelephonyDialString, CleanedAndChecked) {
    // Blanks, hyphens, dots and parentheses are dropped, while commas, *, # and W stay: "9,,,1
    // (800) 555.1212" becomes "9,,,18005551212". A semicolon passes only as the last character and
    // only with the flag set. A carriage return is refused, not dropped, since it ends a modem
    // command and "ATZ" after it would run as a second one.
    struct Case {
        const char* address;
        bool trailingSemicolon;
        int32_t result;
        const char* dial;
    } cases[] = {
        {"555-1212", false, 0, "5551212"},
        {"9,,,1 (800) 555.1212", false, 0, "9,,,18005551212"},
        {"*70W5551212#", false, 0, "*70W5551212#"},
        {"1234;", true, 0, "1234;"},
        {"1234;", false, LINEERR_INVALADDRESS, ""},
        {"12;34", true, LINEERR_INVALADDRESS, ""},
        {"1234$5678", false, LINEERR_DIALBILLING, ""},
        {"5551212\rATZ", false, LINEERR_INVALADDRESS, ""},
        {"5551212\n", false, LINEERR_INVALADDRESS, ""},
        {"+15551212", false, LINEERR_INVALADDRESS, ""},
        {"", false, 0, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(LineProvider::CleanDialString(c.address, c.trailingSemicolon, &out), c.result)
            << c.address;
        // On an error only the code is compared; the empty `dial` in those rows says nothing about
        // what `out` holds.
        if (c.result == 0) {
            EXPECT_EQ(out, c.dial) << c.address;
        }
    }
}

// A device another program holds, by flock or in exclusive mode (which does
// not keep root out), is refused before anything about it changes; a free
// device gets back exactly the settings it had once it is closed, also after
// a hang-up changed them and after the open port was moved.
TEST(TelephonySerialPort, HeldDeviceRefusedFreeDeviceRestored) {
    using testsupport::fakemodem::TerminalSettingsText;
    using testsupport::fakemodem::TtyHold;
    for (TtyHold hold : {TtyHold::Flock, TtyHold::Exclusive}) {
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // Copied into a string because ttyname returns a static buffer that its next call may
        // overwrite.
        std::string path = ::ttyname(slave);
        ::close(slave);
        testsupport::fakemodem::TtyHolder holder(path, hold);
        // The slave end is closed by now, so the settings are read through the master, which on
        // Linux reports those of the slave.
        const std::string held = TerminalSettingsText(master);
        SerialPort port;
        // Both kinds of hold end in InUse by different ways: flock fails with EWOULDBLOCK, while
        // exclusive mode gives EBUSY from open or, for root, is seen through TIOCGEXCL. All of
        // these come before Open's first tcsetattr.
        EXPECT_EQ(port.Open(path, 115200), SerialPort::OpenResult::InUse) << int(hold);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(TerminalSettingsText(master), held) << int(hold);
        ::close(master);
    }

    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Starts from settings unlike the raw 115200 that Open applies, so that a missing restore
    // would show up in the comparison at the end.
    ASSERT_TRUE(testsupport::fakemodem::SetCooked9600(slave));
    const std::string found = TerminalSettingsText(slave);
    SerialPort port;
    ASSERT_EQ(port.Open(::ttyname(slave), 115200), SerialPort::OpenResult::Ok);
    EXPECT_NE(TerminalSettingsText(slave), found); // raw at 115200 while in use
    // A pseudo-terminal has no modem-control lines, so SetDtr falls back to an output speed of B0.
    // That changes the settings once more, and Close has to put back the ones saved by Open, not
    // the latest.
    port.SetDtr(false);
    // The move carries the saved settings along with the descriptor and leaves `port` with -1, so
    // its destructor neither restores nor closes anything a second time.
    SerialPort moved = std::move(port);
    moved.Close();
    EXPECT_EQ(TerminalSettingsText(slave), found);
    ::close(slave);
    ::close(master);
}

TEST(TelephonyDevices, ConfiguredFirstThenFoundOnceEach) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // links.
    auto dir = std::filesystem::temp_directory_path() / ("teldev-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    int m1, s1, m2, s2;
    ASSERT_EQ(::openpty(&m1, &s1, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::openpty(&m2, &s2, nullptr, nullptr, nullptr), 0);
    std::string pty1 = ::ttyname(s1), pty2 = ::ttyname(s2);
    std::filesystem::create_symlink(pty2, dir / "ttyUSB3");
    std::filesystem::create_symlink(pty1, dir / "ttyACM0"); // the configured one again
    // A character device but not a terminal: it gets past the S_ISCHR test in
    // LooksLikeSerialDevice and fails at isatty.
    std::filesystem::create_symlink("/dev/null", dir / "ttyS1");
    // A second name for the device behind ttyUSB3, which must not add another entry.
    std::filesystem::create_symlink(pty2, dir / "modem");

    TelephonySettings s = Fast();
    s.modems = {{"Configured", pty1}, {"Absent", (dir / "none").string()}};
    s.scanDevices = true;
    s.deviceDirectory = dir.string();
    // Nothing answers on the found device: its probes run against silence,
    // so their limit is short.
    s.probeTimeoutMs = 200;
    LineProvider p(s);
    uint32_t count = 0;
    ASSERT_EQ(p.Initialize(nullptr, 0, &count), 0);
    // Two configured entries, counted even though one has no device, plus pty2 once. The other
    // three links add nothing.
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(p.Devices()[0].name, "Configured");
    EXPECT_EQ(p.Devices()[1].name, "Absent");
    EXPECT_EQ(p.Devices()[2].name, "Serial Modem");
    EXPECT_EQ(p.Devices()[2].device, (dir / "ttyUSB3").string());
    EXPECT_TRUE(p.Devices()[2].detected);

    LineDevCaps caps;
    // Nobody answers on pty1 either, yet a configured device that exists is still reported as a
    // data modem; silence only counts against the detected one.
    ASSERT_EQ(p.GetDevCaps(0, LINE_API_VERSION, &caps), 0);
    EXPECT_EQ(caps.mediaModes, LINEMEDIAMODE_DATAMODEM);
    ASSERT_EQ(p.GetDevCaps(1, LINE_API_VERSION, &caps), 0);
    EXPECT_EQ(caps.mediaModes, 0u); // its device is missing
    ASSERT_EQ(p.GetDevCaps(2, LINE_API_VERSION, &caps), 0);
    EXPECT_EQ(caps.mediaModes, 0u); // nothing answers the probe
    EXPECT_EQ(p.GetDevCaps(3, LINE_API_VERSION, &caps), LINEERR_BADDEVICEID);
    uint32_t version = 0;
    EXPECT_EQ(p.NegotiateAPIVersion(0, 0x20000, 0x30000, &version, nullptr),
              LINEERR_INCOMPATIBLEAPIVERSION);

    uint32_t line = 0, other = 0;
    ASSERT_EQ(p.Open(0, &line, LINECALLPRIVILEGE_NONE, LINEMEDIAMODE_DATAMODEM), 0);
    EXPECT_EQ(p.Open(0, &other, LINECALLPRIVILEGE_NONE, LINEMEDIAMODE_DATAMODEM),
              LINEERR_ALLOCATED);
    EXPECT_EQ(p.Open(1, &other, LINECALLPRIVILEGE_NONE, LINEMEDIAMODE_DATAMODEM), LINEERR_NODEVICE);
    LineIdValue id;
    // The device class picks what comes back in `text`: "comm" gives the configured name, the
    // portname class gives the device path.
    ASSERT_EQ(p.GetID(line, 0, 0, LINECALLSELECT_LINE, "comm", &id), 0);
    EXPECT_EQ(id.text, "Configured");
    ASSERT_EQ(p.GetID(line, 0, 0, LINECALLSELECT_LINE, "comm/datamodem/portname", &id), 0);
    EXPECT_EQ(id.text, pty1);
    EXPECT_EQ(p.Shutdown(), 0);
    for (int fd : {m1, s1, m2, s2})
        ::close(fd);
    std::filesystem::remove_all(dir);
}

// Each test calls Start first; it puts a scripted modem behind device 0, sends the provider's
// messages to `got_` and leaves the line open in `line_`.
class TelephonyCall : public ::testing::Test {
protected:
    void Start(const std::string& script, TelephonySettings s = Fast(),
               const std::string& session = "") {
        // Created before the provider, because the settings need the device path it makes.
        modem_ = std::make_unique<FakeModem>(script, session);
        s.modems = {{"Fake", modem_->DevicePath()}};
        provider_ = std::make_unique<LineProvider>(s);
        uint32_t count = 0;
        ASSERT_EQ(provider_->Initialize(&Record, reinterpret_cast<uintptr_t>(&got_), &count), 0);
        ASSERT_EQ(provider_->Open(0, &line_, LINECALLPRIVILEGE_NONE, LINEMEDIAMODE_DATAMODEM), 0);
    }
    std::unique_ptr<FakeModem> modem_;
    std::unique_ptr<LineProvider> provider_;
    std::vector<Msg> got_;
    uint32_t line_ = 0;
    // MakeCall keeps this variable's address and fills it in later, during a pump, so it has to
    // outlive the MakeCall call itself.
    uint32_t call_ = 0;
};

TEST_F(TelephonyCall, ConnectHandsOverTheDeviceAndDropGoesIdle) {
    Start(FakeModem::DialScript({"CONNECT 33600"}), Fast(), FakeModem::SessionFile("echo"));
    // A positive result is only a request number; the outcome comes later in a LINE_REPLY with
    // that number in p1 and zero or an error in p2.
    int32_t request = provider_->MakeCall(line_, &call_, "5551212", 0, nullptr);
    ASSERT_GT(request, 0);
    EXPECT_EQ(call_, 0u); // known only once the request succeeded
    ASSERT_TRUE(PumpUntil(*provider_, got_, [](const Msg& m) {
        return m.message == LINE_CALLSTATE && m.p1 == LINECALLSTATE_CONNECTED;
    }));
    EXPECT_NE(call_, 0u);
    EXPECT_EQ(got_[0].message, LINE_REPLY);
    EXPECT_EQ(int32_t(got_[0].p1), request);
    EXPECT_EQ(got_[0].p2, 0u);
    EXPECT_THAT(CallStates(got_),
                ::testing::ElementsAre(LINECALLSTATE_DIALING, LINECALLSTATE_PROCEEDING,
                                       LINECALLSTATE_CONNECTED));
    LineAddressStatus status;
    ASSERT_EQ(provider_->GetAddressStatus(line_, 0, &status), 0);
    EXPECT_EQ(status.addressFeatures, 0u); // one call at a time

    LineIdValue comm;
    ASSERT_EQ(provider_->GetID(0, 0, call_, LINECALLSELECT_CALL, "comm/datamodem", &comm), 0);
    ASSERT_GE(comm.handle, 0);
    // The handed-over device carries the data both ways, and the line layer
    // leaves it to its new owner.
    std::string received;
    // Text may arrive in pieces, so it gathers in `received` across reads, and a read that yields
    // nothing just leads to another round. Pumping goes on meanwhile, so a line layer that still
    // read from the device would take bytes away and fail the test.
    auto readLine = [&](const std::string& want) {
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(FakeModem::kPeerWaitMs);
        while (received.find(want) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            provider_->Pump(10);
            char buffer[64];
            ssize_t n = ::read(comm.handle, buffer, sizeof buffer);
            if (n > 0) received.append(buffer, size_t(n));
        }
        return received.find(want) != std::string::npos;
    };
    EXPECT_TRUE(readLine("WELCOME\r\n"));
    ASSERT_EQ(::write(comm.handle, "hello\r", 6), 6);
    EXPECT_TRUE(readLine("HELLO\r\n"));
    ::close(comm.handle);

    // The test has closed its handle, yet the hang-up still reaches the modem as ATH0, so closing
    // the handed-over descriptor does not end the line layer's own access.
    int32_t drop = provider_->Drop(call_);
    ASSERT_GT(drop, 0);
    ASSERT_TRUE(PumpUntil(*provider_, got_, [](const Msg& m) {
        return m.message == LINE_CALLSTATE && m.p1 == LINECALLSTATE_IDLE;
    }));
    EXPECT_EQ(provider_->DeallocateCall(call_), 0);
    // An exact list: one set-up command, one dial and one hang-up, with no repeats or probes
    // between them.
    EXPECT_THAT(modem_->Commands(),
                ::testing::ElementsAre("ATE0V1Q0&C1&D2", "ATDT5551212", "ATH0"));
}

TEST_F(TelephonyCall, PartialDialWaitsForTheRest) {
    // The replies are used in turn: the first ATD gets OK, as a modem answers when a trailing
    // semicolon keeps it in command mode, and the second gets BUSY.
    Start(R"({"rules": [{"match": "ATD", "replies": [["OK"], ["BUSY"]]}]})");
    int32_t request = provider_->MakeCall(line_, &call_, "9;", 0, nullptr);
    ASSERT_GT(request, 0);
    ASSERT_TRUE(PumpUntil(*provider_, got_, [](const Msg& m) { return m.message == LINE_REPLY; }));
    EXPECT_EQ(got_.back().p2, 0u);
    LineCallStatus status;
    ASSERT_EQ(provider_->GetCallStatus(call_, &status), 0);
    EXPECT_TRUE(status.callFeatures & LINECALLFEATURE_DIAL);
    // Refused straight away with an error instead of a request number, and the call stays open for
    // dialing, as the next Dial shows.
    EXPECT_EQ(provider_->Dial(call_, "5$5", 0), LINEERR_DIALBILLING);
    ASSERT_GT(provider_->Dial(call_, "5551212", 0), 0);
    ASSERT_TRUE(PumpUntil(*provider_, got_, [](const Msg& m) {
        return m.message == LINE_CALLSTATE && m.p1 == LINECALLSTATE_BUSY;
    }));
    EXPECT_EQ(provider_->DeallocateCall(call_), LINEERR_INVALCALLSTATE); // not idle yet
}

TEST_F(TelephonyCall, SetUpRefusedOrUnansweredFailsTheRequest) {
    struct Case {
        const char* script;
        int32_t result;
        int commandTimeoutMs; // short only where nothing answers
    } cases[] = {
        {R"({"rules": [{"match": "ATE0", "replies": [["ERROR"]]}]})", LINEERR_OPERATIONUNAVAIL,
         FakeModem::kPeerWaitMs},
        {R"({"rules": [{"match": "ATE0", "replies": [[]]}]})", LINEERR_OPERATIONFAILED, 200},
    };
    for (const auto& c : cases) {
        // Without this, PumpUntil would match the reply left over from the previous case.
        got_.clear();
        TelephonySettings s = Fast();
        s.commandTimeoutMs = c.commandTimeoutMs;
        Start(c.script, s);
        int32_t request = provider_->MakeCall(line_, &call_, "5551212", 0, nullptr);
        ASSERT_GT(request, 0);
        ASSERT_TRUE(
            PumpUntil(*provider_, got_, [](const Msg& m) { return m.message == LINE_REPLY; }));
        // p2 is as wide as a pointer; cutting it to 32 bits before the signed cast gives back the
        // error code however the upper half was filled.
        EXPECT_EQ(int32_t(uint32_t(got_.back().p2)), c.result) << c.script;
        EXPECT_EQ(call_, 0u);
        EXPECT_TRUE(CallStates(got_).empty());
        // Start replaces the modem before the provider, so the old provider has to go first or its
        // device would vanish while it still has the line open.
        provider_.reset();
    }
}

TEST_F(TelephonyCall, DeviceGoingAwayClosesTheLine) {
    Start(FakeModem::DialScript({""}));
    ASSERT_GT(provider_->MakeCall(line_, &call_, "5551212", 0, nullptr), 0);
    ASSERT_TRUE(PumpUntil(*provider_, got_, [](const Msg& m) {
        return m.message == LINE_CALLSTATE && m.p1 == LINECALLSTATE_PROCEEDING;
    }));
    // PROCEEDING alone does not show that the modem has read the dial command; waiting for it
    // makes sure the device goes away in the middle of a call.
    ASSERT_TRUE(modem_->WaitForEvent("RX ATDT"));
    // With the master end closed, poll on the slave reports a hang-up and ReadSomeFd returns -1,
    // not the 0 that stands for silence.
    modem_.reset(); // the far side of the device closes
    EXPECT_TRUE(PumpUntil(*provider_, got_, [](const Msg& m) { return m.message == LINE_CLOSE; }));
}

} // namespace
