// The communication worker with the bulletin-board session library linked
// in, against the fake modem and the fake QNX host: a whole transfer of a
// claims upload and a statement file, a reports download and no upgrade, on
// a session clock paced by the host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "Session.h"
#include "bbs/TransferMonitor.h"
#include "bbs/qnx/LinkedExports.h"
#include "claims/editor/ps_options.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/statement_preparation.h"
#include "claims/tables/app_options.h"
#include "communication_worker.h"
#include "testsupport/archive/hand_bal.h"
#include "testsupport/bbs/qnx_host.h"
#include "testsupport/claims/shell_fixture.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

namespace corvix {
namespace {

using ::testing::ElementsAre;
using testsupport::fakemodem::FakeModem;

// The session library's own entry, with Zmodem waits as long as any peer's.
int FindAndInstallWithPatientTransfers(dialtor::CommParams* params) {
    const int found = ::QnxFindAndInstall(params);
    if (dialtor::SessionObject())
        dialtor::SessionObject()->SetZmodemTimeoutMs(FakeModem::kPeerWaitMs);
    return found;
}

class WorkerHostTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        dialtor::SetDefaultSessionClock(clock_);
        options_.CorvixDir = dir_ + "/";
        options_.ClaimDir = dir_ + "/claims/";
        SetAppOptions(&options_);
        SetStatementPreparation(&statements_);
        RunCounters& c = TheRunCounters();
        c = RunCounters{};
        c.grandPassed = 12;
        c.grandStatements = 3;
        c.lastSendDate = c.grandDate = "08/01/2001";
        c.lastSendTime = c.grandTime = "10:00:0";
    }
    void TearDown() override {
        stopWatching_ = true;
        if (watcher_.joinable()) watcher_.join();
        clock_->GoFast();
        dialtor::SetDefaultSessionClock(nullptr);
        SetStatementPreparation(nullptr);
        SetAppOptions(nullptr);
        ShellFixture::TearDown();
    }
    // The host with its script; time runs fast once it has fallen silent.
    void StartHost(const std::string& keys) {
        modem_ = std::make_unique<FakeModem>(
            testsupport::bbs::QnxHostScript({"CONNECT 28800"},
                                            "\"receive_dir\": \"" + host_.path() + "\", " + keys),
            testsupport::bbs::QnxHostSession());
        watcher_ = std::thread([this] {
            while (!stopWatching_)
                if (modem_->WaitForEvent("SILENT", 100)) {
                    clock_->GoFast();
                    return;
                }
        });
    }

    CAppOptions options_;
    PSStatementPreparation statements_;
    testsupport::common::TempDir host_{"worker-host"};
    testsupport::common::TempDir outgoing_{"worker-outgoing"};
    std::shared_ptr<testsupport::bbs::HostPacedClock> clock_ =
        std::make_shared<testsupport::bbs::HostPacedClock>();
    std::unique_ptr<FakeModem> modem_;
    std::thread watcher_;
    std::atomic<bool> stopWatching_{false};
};

TEST_F(WorkerHostTest, ClaimsAndStatementsGoReportsArriveAndTheUserIsTold) {
    outgoing_.Put("insur.ins", testsupport::archive::HandWrittenBal(
                                   {{"insur.sum", "carriers' summary"}, {"r1.rpt", "report one"}}));
    StartHost("\"reports\": [\"" + outgoing_.path() + "/insur.ins\"]");
    Put("dialtor.ini", testsupport::bbs::FakeModemDialtorIni(*modem_));
    Put("Corvlink.ini", "UserID=user1\r\nPassword=secret1\r\nModemType=" +
                            testsupport::bbs::FakeModemListed(*modem_) +
                            "\r\nOutsideTown=0\r\nPhoneNumber=5551212\r\n");
    Put("combined.out", "the claims upload");
    Put("ledrio.ldr", "the statements upload");

    CCommentCommDlg dialog;
    testsupport::bbs::RecordingWindow status;
    testsupport::bbs::RecordingOwner owner;
    dialog.controls.status = &status;
    dialog.controls.owner = &owner;
    WorkerServices services;
    services.exports = dialtor::LinkedDialtorExports();
    services.exports.QnxFindAndInstall = &FindAndInstallWithPatientTransfers;
    services.nowSeconds = [] { return int64_t{5000}; };
    std::atomic<int> running{1};
    EXPECT_EQ(RunCommunicationWorker(dialog, services, running), 0);

    EXPECT_THAT(owner.prompter.Texts(),
                ElementsAre("End of connection. Received some reports and sent 1 claim file(s) "
                            "and 1 patient statements(s) to Corvix BBS.\nClicking on OK will now "
                            "open the insurance reports you just received.\nYou were connected 0 "
                            "hours 0 minutes 0 seconds."));
    EXPECT_EQ(dialog.ReportsReceived(), 1);
    EXPECT_EQ(running, 0);
    // What the host received, under the upload names the worker gave.
    EXPECT_EQ(testsupport::common::ReadWholeFile(host_ / "D0412.nsf"), "the claims upload");
    EXPECT_EQ(testsupport::common::ReadWholeFile(host_ / "D043.ldr"), "the statements upload");
    // The reports in the data folder, the carriers' summary under the day's name.
    EXPECT_EQ(Read("r1.rpt"), "report one");
    EXPECT_EQ(Read("claims/cvx/" + CurrentRunClock().DateMmddyy + ".i00"), "carriers' summary");
    EXPECT_EQ(TheCommunicationFlags().upgradeOnExit, 0);
    // The host heard the claims processor's menu choices and the logon, and
    // the password was never shown.
    const std::vector<std::string> heard = testsupport::bbs::HostTranscript(*modem_);
    EXPECT_THAT(heard, ::testing::Contains("8"));
    EXPECT_THAT(heard, ::testing::Contains("2"));
    for (const std::string& text : status.Texts())
        EXPECT_EQ(text.find("secret1"), std::string::npos) << text;
}

} // namespace
} // namespace corvix
