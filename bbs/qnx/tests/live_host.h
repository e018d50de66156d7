// A logged-in session against the fake modem and the fake QNX host, driven
// through the entry points as a caller drives them: the caller's block with
// counters, error text and recording controls, a data folder (where
// dialtor.ini names the fake modem) and the host's receive folder. Session
// time is paced by the host, and runs fast once the host has fallen silent.
#pragma once

#include "Session.h"
#include "bbs/TransferMonitor.h"
#include "bbs/qnx/Dialtor.h"
#include "platform/fs/fs.h"
#include "testsupport/bbs/qnx_host.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/zmodempeer/pty_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bbs_test {

class LiveHost {
public:
    // `hostKeys`: further members of the host's script (see qnxhost.py).
    explicit LiveHost(const std::string& hostKeys = "") {
        std::string keys = "\"receive_dir\": \"" + host.path() + "\"";
        if (!hostKeys.empty()) keys += ", " + hostKeys;
        modem = std::make_unique<testsupport::fakemodem::FakeModem>(
            testsupport::bbs::QnxHostScript({"CONNECT 28800"}, keys),
            testsupport::bbs::QnxHostSession());
        dialtor::SetDefaultSessionClock(clock);
        data.Put("dialtor.ini", testsupport::bbs::FakeModemDialtorIni(*modem));
        dialtor::CommParams& p = caller.params;
        p.DataDir = data.path();
        p.ModemType = testsupport::bbs::FakeModemListed(*modem);
        p.UpgradeFiles = &upgrades;
        p.ReportFiles = &reports;
        p.ClaimFilesSent = &claims;
        p.StatsFilesSent = &stats;
        p.StatementFilesSent = &statements;
        p.ErrorText = &errorText;
        p.PercentText = &percent;
        p.FileNameText = &fileName;
        watcher_ = std::thread([this] {
            while (!stopWatching_)
                if (modem->WaitForEvent("SILENT", 100)) {
                    clock->GoFast();
                    return;
                }
        });
    }
    ~LiveHost() {
        stopWatching_ = true;
        watcher_.join();
        // Whatever state the host was left in, leaving it costs no real time.
        clock->GoFast();
        if (dialtor::SessionObject()) QnxDisconnectAndHangUp(&caller.params);
        dialtor::SetDefaultSessionClock(nullptr);
        platform::fs::SetFaultHook(nullptr);
    }
    LiveHost(const LiveHost&) = delete;
    LiveHost& operator=(const LiveHost&) = delete;

    // Selects the modem, dials and logs in; the Zmodem layer waits for the
    // host's programs as long as for any peer.
    ::testing::AssertionResult Connect() {
        if (QnxFindAndInstall(Params()) != 1) return ::testing::AssertionFailure() << "install";
        dialtor::SessionObject()->SetZmodemTimeoutMs(
            testsupport::fakemodem::FakeModem::kPeerWaitMs);
        if (QnxCallAndConnect(Params()) != 1)
            return ::testing::AssertionFailure()
                   << "login: " << ::testing::PrintToString(caller.owner.prompter.Texts());
        return ::testing::AssertionSuccess();
    }

    dialtor::CommParams* Params() { return &caller.params; }
    // The eligibility request works in the session's working folder, which
    // the caller's earlier steps made the data folder (a session starts in
    // it; one that has moved is moved back).
    void WorkInTheDataFolder() {
        if (dialtor::SessionObject() == nullptr) return;
        ASSERT_EQ(dialtor::SessionObject()->ChangeDriveAndDirectory(data.path().c_str()), 0);
    }
    // The lines the host received after the login.
    std::vector<std::string> MenuTexts() {
        std::vector<std::string> lines = testsupport::bbs::HostTranscript(*modem);
        const size_t login = 5; // "corvix", two empty lines, the id, the password
        return lines.size() > login ? std::vector<std::string>(lines.begin() + login, lines.end())
                                    : std::vector<std::string>{};
    }
    // The fake modem's events that start with one of `prefixes`, in order.
    std::vector<std::string> EventsStartingWith(const std::vector<std::string>& prefixes) {
        std::vector<std::string> picked;
        for (const std::string& e : modem->Events())
            for (const std::string& prefix : prefixes)
                if (e.rfind(prefix, 0) == 0) {
                    picked.push_back(e);
                    break;
                }
        return picked;
    }
    std::string ResultFile() const { return testsupport::common::ReadWholeFile(data / "comm.rst"); }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> all = caller.owner.prompter.Texts();
        for (const std::string& t : applicationBoxes.prompter.Texts())
            all.push_back(t);
        return all;
    }

    testsupport::common::TempDir data{"bbs-data"};
    testsupport::common::TempDir host{"bbs-host"};
    std::shared_ptr<testsupport::bbs::HostPacedClock> clock =
        std::make_shared<testsupport::bbs::HostPacedClock>();
    std::unique_ptr<testsupport::fakemodem::FakeModem> modem;
    testsupport::bbs::CallerBlock caller;
    testsupport::bbs::ApplicationBoxes applicationBoxes;
    testsupport::bbs::RecordingWindow percent;
    testsupport::bbs::RecordingWindow fileName;
    int upgrades = 0, reports = 0, claims = 0, stats = 0, statements = 0;
    std::string errorText;

private:
    std::thread watcher_;
    std::atomic<bool> stopWatching_{false};
};

// "Name\tText" plus the line end the result file keeps.
inline std::string Line(const std::string& line) {
    return line + "\r\n";
}

} // namespace bbs_test
