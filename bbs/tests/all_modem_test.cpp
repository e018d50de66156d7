// The modem session's hang-up leaves its line manager able to call again:
// a session that connected, built its serial objects and hung up dials and
// connects once more on the same object, as a redial does.
#include "bbs/AllModem.h"

#include "testsupport/fakemodem/fake_modem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dialtor::CAllModem;
using testsupport::fakemodem::FakeModem;

// How long a test waits for the fake modem; the wait ends on its answer.
constexpr int kPeerWaitMs = FakeModem::kPeerWaitMs;

TEST(AllModemHangUp, SameSessionCallsAgainAfterHangingUp) {
    FakeModem modem(FakeModem::DialScript({"CONNECT 33600"}));
    platform::telephony::TelephonySettings s;
    s.modems = {{"Test Modem", modem.DevicePath()}};
    s.scanDevices = false;
    s.assumeCarrier = true; // pseudo-terminals have no carrier line
    s.dtrDropMs = 0;
    s.pollSliceMs = 10;
    s.commandTimeoutMs = s.replyTimeoutMs = s.connectTimeoutMs = s.hangupTimeoutMs = kPeerWaitMs;
    CAllModem session;
    session.LineManager().SetTelephonySettings(s);

    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        auto& tapi = session.LineManager();
        ASSERT_TRUE(tapi.InitializeTapi()) << tapi.GetLastErrorText();
        std::vector<std::string> names;
        ASSERT_TRUE(tapi.ListModems(names)) << tapi.GetLastErrorText();
        ASSERT_EQ(names.size(), 1u);
        tapi.SetDeviceId(0);
        ASSERT_TRUE(tapi.MakeCall("5551212", "BBS")) << tapi.GetLastErrorText();
        ASSERT_TRUE(tapi.WaitForConnect(nullptr)) << tapi.GetLastErrorText();
        ASSERT_TRUE(session.CreateConnectionObjects(tapi.GetCommHandle()));
        EXPECT_EQ(session.HangUp(), 1);
        EXPECT_EQ(tapi.GetCommHandle(), -1);
        session.ReleaseConnection();
    }
    // The hang-up waited for the modem's answer to ATH0, so both are in.
    int dials = 0, hangUps = 0;
    for (const auto& c : modem.Commands()) {
        dials += c.rfind("ATDT5551212", 0) == 0;
        hangUps += c == "ATH0";
    }
    EXPECT_EQ(dials, 2);
    EXPECT_EQ(hangUps, 2);
}

} // namespace
