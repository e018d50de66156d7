// The program without its window: switches, start-up checks, the window's
// state over the worker's messages, the worker against the HTTPS test server
// (with a stand-in user-interface thread that handles each message while the
// worker waits, as the window does), cancel, and the update program at exit.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/prompt/prompt.h"
#include "testsupport/archive/update_signer.h"
#include "testsupport/common/wait_for_text.h"
#include "testsupport/transfer/server_bed.h"
#include "testsupport/transfer/transfer_server.h"
#include "transfer/cookie_store.h"
#include "transfer/download_transaction.h"
#include "transfer/transfer_app.h"

using testsupport::common::ReadWholeFile;
using testsupport::common::TempDir;
using testsupport::common::WriteWholeFile;
using testsupport::transfer::TransferServer;
using namespace transfer;
namespace fs = platform::fs;
namespace prompt = platform::prompt;

namespace {

bool Has(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

// The window's side of the worker's messages: each message waits in the
// worker until this thread has handled it, as the window handles them.
class UiThreadSink : public ProgressSink {
public:
    void Send(const ProgressMessage& message) override {
        std::unique_lock lock(mutex_);
        const uint64_t mine = ++posted_;
        queue_.push_back(message);
        changed_.notify_all();
        changed_.wait(lock, [&] { return handled_ >= mine; });
    }
    // Handles messages on the calling thread until WM_XFER_END has been
    // handled; `handle` sees each one. False when the worker went quiet for
    // the peer wait.
    bool Run(const std::function<void(const ProgressMessage&)>& handle) {
        while (true) {
            ProgressMessage m;
            {
                std::unique_lock lock(mutex_);
                if (!changed_.wait_for(lock,
                                       std::chrono::milliseconds(testsupport::common::kPeerWaitMs),
                                       [&] { return !queue_.empty(); }))
                    return false;
                m = std::move(queue_.front());
                queue_.pop_front();
            }
            handle(m);
            {
                std::lock_guard lock(mutex_);
                ++handled_;
            }
            changed_.notify_all();
            if (m.id == WM_XFER_END) return true;
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ProgressMessage> queue_;
    uint64_t posted_ = 0, handled_ = 0;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(bed.Prepare(error)) << error;
        bed.Point(settings);
        settings.supportContact = "555-0100";
        settings.desktopType = kDesktopJava;
        settings.logFile = "ferrix.txt";
        ctx.settings = &settings;
        ctx.log = &log;
        ctx.sink = &sink;
        GetSystemInfo() = SystemInfo{};
        ASSERT_TRUE(log.Open("ferrix.txt", 0, 0));
    }
    void TearDown() override { log.Close(); }

    void Configure(const std::string& extra) { bed.Configure(extra); }
    void StartServer() {
        std::string error;
        ASSERT_TRUE(bed.Start(error)) << error;
        settings.port = server.Port();
    }

    // One exchange: the worker on its own thread, its messages handled here
    // by the window model; `onMessage` runs after each.
    void RunExchange(bool downloadOnly, bool closesByItself,
                     const std::function<void(const ProgressMessage&)>& onMessage = {}) {
        model = std::make_unique<TransferWindowModel>(ctx, closesByItself);
        std::thread worker([&] { TransferSessionThread(ctx, downloadOnly); });
        const bool ended = sink.Run([&](const ProgressMessage& m) {
            model->Apply(m, 0);
            if (onMessage) onMessage(m);
        });
        worker.join();
        ASSERT_TRUE(ended);
    }

    std::string Log() { return testsupport::transfer::ReadLogFile(log); }
    std::string Record() { return bed.Record(); }

    testsupport::transfer::ServerBed bed{"transfer-app"};
    TempDir& dir = bed.dir;
    const std::string& program = bed.program;
    const std::string& files = bed.files;
    TransferServer& server = bed.server;
    CTransferSettings settings;
    CRuntimeLog log;
    UiThreadSink sink;
    TransferContext ctx;
    std::unique_ptr<TransferWindowModel> model;
};

} // namespace

TEST(CommandLineTest, SwitchesNeedTheBlankBeforeTheSlash) {
    struct Case {
        const char* line;
        bool u, s;
    } cases[] = {
        {"ferrix", false, false},     {"ferrix /u", true, false},   {"ferrix /U", true, false},
        {"ferrix /s", false, true},   {"ferrix /S /u", true, true}, {"ferrix x/u", false, false},
        {"ferrix/u/s", false, false}, {"ferrix -u", false, false},  {"ferrix a /ux", true, false},
        {"ferrix  /s", false, true},
    };
    for (const Case& c : cases) {
        const CommandSwitches s = ParseCommandLine(c.line);
        EXPECT_EQ(s.downloadOnly, c.u) << c.line;
        EXPECT_EQ(s.closesByItself, c.s) << c.line;
    }
    const char* argv[] = {"/opt/ferrix", "x/u", "/s"};
    EXPECT_EQ(JoinCommandLine(3, argv), "/opt/ferrix x/u /s");
    EXPECT_FALSE(ParseCommandLine(JoinCommandLine(2, argv)).downloadOnly);
}

TEST_F(AppTest, WindowModelBeginEndCancelAndClose) {
    TransferWindowModel m(ctx, false);
    WriteWholeFile(program + "/comm.rst", "old\r\n");
    m.Apply({WM_XFER_BEGIN, 0, 0, ""}, 0);
    EXPECT_FALSE(fs::Exists(program + "/comm.rst"));
    EXPECT_EQ(m.buttonText, "Cancel");
    EXPECT_EQ(m.progress.fileLabel, "File progress");
    EXPECT_EQ(m.progress.overallPercentText, "0%");
    // The close box does nothing while the exchange runs.
    EXPECT_EQ(m.CloseBox(), TransferWindowModel::Action::None);
    EXPECT_FALSE(m.CancelRequested());

    // Cancel: the worker is asked to stop and the session cookie goes.
    settings.port = 4443;
    CookieStore::Global().Set(CookieUrl("localhost", 4443), kCookieName, "S=1");
    EXPECT_EQ(m.PressButton(), TransferWindowModel::Action::None);
    EXPECT_TRUE(m.CancelRequested());
    EXPECT_FALSE(CookieStore::Global().Get(CookieUrl("localhost", 4443), kCookieName));
    EXPECT_EQ(m.buttonText, "Cancel");
    m.Apply({WM_XFER_END, 0, 0, ""}, 0);
    EXPECT_EQ(m.buttonText, "Close");
    EXPECT_EQ(m.progress.operationLine, "Transfer aborted!");
    EXPECT_EQ(ReadWholeFile(program + "/comm.rst"), "-8\tUser aborted connection\r\n");
    EXPECT_FALSE(m.QuitRequested());
    EXPECT_EQ(m.CloseBox(), TransferWindowModel::Action::CloseWindow);
    EXPECT_TRUE(Has(Log(), "WARNING: Session aborted by user"));

    // A clean run ends with the summary; Close logs the normal end.
    TransferContext clean;
    clean.settings = &settings;
    clean.log = &log;
    TransferWindowModel c(clean, true);
    c.Apply({WM_XFER_BEGIN, 0, 0, ""}, 0);
    c.Apply({WM_XFER_COUNT, kCountClaimsSent, 2, ""}, 0);
    c.Apply({WM_XFER_END, 0, 0, ""}, 0);
    EXPECT_EQ(c.progress.operationLine, "Transfer completed successfully!");
    EXPECT_EQ(c.progress.status, "Claim Files Sent:\t\t2\t\tBackups Created:\t0\nReports "
                                 "Received:\t0\t\tUpdates Received:\t0\n");
    EXPECT_TRUE(c.QuitRequested());
    EXPECT_EQ(c.PressButton(), TransferWindowModel::Action::CloseWindow);
    EXPECT_TRUE(Has(Log(), "INFO: Session ended normally"));
}

TEST_F(AppTest, FullExchange) {
    WriteWholeFile(program + "/CLAIMS.837", "claims");
    WriteWholeFile(program + "/data.dat", "data for the backup");
    WriteWholeFile(files + "/news.txt", "news");
    Configure(R"("backup_files": ["data.dat"],
                 "downloads": [{"type": "TEXT", "name": "news.txt", "object": "news.txt"}])");
    StartServer();
    RunExchange(false, false);
    const std::string record = Record();
    const size_t login = record.find("TYPE='LOGIN'"), backup = record.find("TYPE='BACKUP'"),
                 list = record.find("TYPE='DOWNLOAD'"),
                 get = record.find("\"path\": \"/news.txt\""), ack = record.find("TYPE='ACK'"),
                 up = record.find("\"upload\":"), logoff = record.find("TYPE=\\\"LOGOFF\\\"");
    for (size_t at : {login, backup, list, get, ack, up, logoff})
        ASSERT_NE(at, std::string::npos) << record;
    EXPECT_TRUE(login < backup && backup < list && list < get && get < ack && ack < up &&
                up < logoff)
        << record;
    EXPECT_EQ(ReadWholeFile(program + "/news.txt"), "news");
    EXPECT_EQ(model->progress.operationLine, "Transfer completed successfully!");
    EXPECT_EQ(model->progress.counters[kCountClaimsSent], 1);
    EXPECT_EQ(model->progress.counters[kCountBackupsCreated], 1);
    EXPECT_EQ(model->buttonText, "Close");
    EXPECT_EQ(model->progress.filePercentText, "100%");
}

TEST_F(AppTest, DownloadOnlySendsNoBackupCollectionOrUpload) {
    WriteWholeFile(program + "/CLM00001.NSF", "claims");
    WriteWholeFile(files + "/news.txt", "news");
    Configure(R"("backup_files": ["CLM00001.NSF"],
                 "downloads": [{"type": "TEXT", "name": "news.txt", "object": "news.txt"}])");
    StartServer();
    RunExchange(true, false);
    const std::string record = Record();
    EXPECT_FALSE(Has(record, "TYPE='BACKUP'"));
    EXPECT_FALSE(Has(record, "\"upload"));
    EXPECT_TRUE(Has(record, "TYPE='DOWNLOAD'"));
    EXPECT_TRUE(Has(record, "LOGOFF"));
    EXPECT_TRUE(fs::Exists(program + "/CLM00001.NSF"));
    EXPECT_EQ(ReadWholeFile(program + "/news.txt"), "news");
    EXPECT_EQ(model->progress.counters[kCountClaimsSent], 0);
    EXPECT_EQ(model->progress.operationLine, "Transfer completed successfully!");
}

TEST_F(AppTest, RefusedSignInLeavesTheNotice) {
    settings.password = "WRONG";
    Configure("");
    StartServer();
    RunExchange(false, false);
    EXPECT_TRUE(model->ErrorStyle());
    EXPECT_EQ(model->progress.status, "You have entered an invalid User ID or Password into your "
                                      "communications setup. Please resolve this problem and try "
                                      "again.");
    EXPECT_EQ(model->buttonText, "Close");
    EXPECT_FALSE(Has(Record(), "LOGOFF"));
}

// Cancel in the middle of a large download and of one whose server has
// stopped sending: the worker ends at once, nothing is left of the file,
// and the server hears neither a NAK nor a sign-off.
TEST_F(AppTest, CancelDuringADownload) {
    struct Case {
        const char* label;
        const char* fault;
    } cases[] = {{"100 MB", ""},
                 {"stalled", R"("faults": {"GET big.bin": {"stall_after": 70000}})"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ctx.aborted = 0;
        ctx.errorShown = 0;
        ctx.serverLost = 0;
        const size_t logBefore = Log().size();
        fs::RemoveFile(dir / "record.jsonl");
        fs::RemoveFile(program + "/comm.rst");
        std::string extra = R"("generated": {"big.bin": 104857600},
             "downloads": [{"type": "DATA", "name": "big.bin", "object": "big.bin"}])";
        if (*c.fault != '\0') extra += std::string(", ") + c.fault;
        Configure(extra);
        server.Stop();
        StartServer();
        bool pressed = false;
        RunExchange(false, false, [&](const ProgressMessage& m) {
            // In the stalled case no byte follows the first 70,000, so the
            // press comes while the worker waits on the silent server.
            if (m.id == WM_XFER_FILE_BYTES && !pressed) {
                pressed = true;
                model->PressButton();
            }
        });
        EXPECT_TRUE(pressed);
        EXPECT_EQ(ReadWholeFile(program + "/comm.rst"), "-8\tUser aborted connection\r\n");
        EXPECT_EQ(model->progress.operationLine, "Transfer aborted!");
        EXPECT_EQ(model->buttonText, "Close");
        EXPECT_FALSE(fs::Exists(program + "/big.bin"));
        EXPECT_TRUE(fs::FindFiles(program, ".download-*").empty());
        const std::string record = Record();
        EXPECT_FALSE(Has(record, "LOGOFF"));
        EXPECT_FALSE(Has(record, "TYPE='NAK'"));
        EXPECT_FALSE(Has(record, "\"upload"));
        EXPECT_FALSE(CookieStore::Global().Get(CookieUrl("localhost", server.Port()), kCookieName));
        // The cancel is logged as one, naming the step; nothing is an error.
        const std::string all = Log().substr(logBefore);
        EXPECT_TRUE(Has(all, "INFO: Download of big.bin cancelled by user")) << all;
        EXPECT_FALSE(Has(all, "ERROR:")) << all;
    }
}

// Cancel in the middle of an upload: the claim file stays for the next run,
// and the log tells a cancel, not a failure.
TEST_F(AppTest, CancelDuringAnUpload) {
    WriteWholeFile(program + "/CLAIMS.837", std::string(8 << 20, 'c'));
    Configure(R"("downloads": [], "stream_uploads": true)");
    StartServer();
    bool pressed = false;
    bool sending = false;
    RunExchange(false, false, [&](const ProgressMessage& m) {
        if (m.id == WM_XFER_FILE_START) sending = true;
        if (sending && m.id == WM_XFER_FILE_BYTES && !pressed) {
            pressed = true;
            model->PressButton();
        }
    });
    EXPECT_TRUE(pressed);
    EXPECT_EQ(model->progress.operationLine, "Transfer aborted!");
    EXPECT_TRUE(fs::Exists(program + "/CLAIMS.837"));
    EXPECT_FALSE(Has(Record(), "LOGOFF"));
    const std::string all = Log();
    EXPECT_TRUE(Has(all, "INFO: Upload of CLAIMS.837 cancelled by user")) << all;
    EXPECT_FALSE(Has(all, "ERROR:")) << all;
}

// A server that stops answering after the sign-in: the request under way
// fails after one stall limit, the rest of the run is skipped (the claim
// file stays for the next run), the sign-off is tried once with a short
// limit, and the user sees one notice.
TEST_F(AppTest, SilentServerEndsTheRunAfterOneStall) {
    WriteWholeFile(program + "/CLAIMS.837", "claims");
    WriteWholeFile(files + "/news.txt", "news");
    settings.stallTimeout = 1;
    Configure(R"("downloads": [{"type": "TEXT", "name": "news.txt", "object": "news.txt"}],
                 "faults": {"LOGIN": {"status": 200}, "*": {"stall": true}})");
    StartServer();
    std::vector<std::string> statuses;
    RunExchange(false, true, [&](const ProgressMessage& m) {
        if (m.id == WM_XFER_STATUS && !m.text.empty()) statuses.push_back(m.text);
    });
    const std::string record = Record();
    // The backup request stalls; no list, file or upload is asked for after
    // it, and the sign-off is tried once.
    EXPECT_TRUE(Has(record, "TYPE='BACKUP'")) << record;
    EXPECT_FALSE(Has(record, "TYPE='DOWNLOAD'")) << record;
    EXPECT_FALSE(Has(record, "/news.txt")) << record;
    EXPECT_FALSE(Has(record, "\"upload")) << record;
    size_t logoffs = 0;
    for (size_t at = 0; (at = record.find("LOGOFF", at)) != std::string::npos; ++at)
        ++logoffs;
    EXPECT_EQ(logoffs, 1u) << record;
    EXPECT_TRUE(fs::Exists(program + "/CLAIMS.837"));
    EXPECT_FALSE(fs::Exists(program + "/news.txt"));
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(model->progress.status, statuses[0]);
    EXPECT_TRUE(model->ErrorStyle());
    EXPECT_TRUE(model->QuitRequested());
    const std::string all = Log();
    EXPECT_TRUE(Has(all, "WARNING: The server stopped answering; the remaining transfers are "
                         "left for the next run"))
        << all;
    EXPECT_TRUE(Has(all, "ERROR: Logout failed!")) << all;
}

// A whole exchange of a UB92 desktop whose claims directory was stored in
// the Windows spelling: every path the client uses, logs or writes is a path
// of this system.
TEST_F(AppTest, NoBackslashInAnyPathOrLogLine) {
    const std::string claims = dir / "claims";
    fs::MakeDirectory(claims);
    std::string windowsClaims = "C:" + claims;
    for (char& ch : windowsClaims)
        if (ch == '/') ch = '\\';
    WriteWholeFile(program + "/corvix1.ini",
                   "[Setup]\r\nClaimFileNameUb=UB.NSF\r\nClaimDir=" + windowsClaims + "\r\n");
    ASSERT_TRUE(settings.Load());
    ASSERT_EQ(settings.desktopType, kDesktopUb92);
    EXPECT_EQ(settings.claimDir, claims + "/");
    bed.Point(settings);
    // What the claims processor's run left: its listed claim files, the
    // day's summary and the combined output.
    WriteWholeFile(claims + "/RUN1.NSF", "run");
    WriteWholeFile(program + "/files_ub.lst", windowsClaims + "\\RUN1.NSF\r\n");
    const platform::clock::LocalTime now = platform::clock::CurrentClock().Now();
    char summary[32];
    std::snprintf(summary, sizeof summary, "UB%02d%02d%02d.SUM", now.month, now.day,
                  now.year - 2000);
    fs::MakeDirectory(claims + "/cvx");
    WriteWholeFile(claims + "/cvx/" + summary, "summary");
    WriteWholeFile(program + "/combined.out", "combined");
    WriteWholeFile(files + "/news.txt", "news");
    Configure(R"("backup_files": ["corvix1.ini"],
                 "downloads": [{"type": "TEXT", "name": "news.txt", "object": "news.txt"}])");
    StartServer();
    RunExchange(false, false);
    EXPECT_EQ(model->progress.operationLine, "Transfer completed successfully!");
    EXPECT_EQ(fs::FindFiles(claims + "/cvx", "*.c00").size(), 1u);
    EXPECT_TRUE(Has(Record(), "CLM00000.NSF"));
    const std::string all = Log();
    EXPECT_TRUE(Has(all, "Renamed " + claims + "/RUN1.NSF to " + claims + "/cvx/")) << all;
    // The log at level 0 holds every request, reply and path of the run.
    EXPECT_TRUE(Has(all, "DEBUG: ")) << all;
    EXPECT_EQ(all.find('\\'), std::string::npos) << all;
    EXPECT_EQ(ReadWholeFile(program + "/archive.lst").find('\\'), std::string::npos);
}

// ---- start-up and exit ----

class AppLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramDirectory(dir.path());
        WriteWholeFile(dir / "Ostrander.settings", "");
        WriteWholeFile(dir / "Corvlink.ini", "UserID=doc\r\nPassword=pw\r\n");
    }
    // A provider's key pair (its public half `keyName`.pub) and the signed
    // manifest of release `serial` naming `file` under `signedName`, put in
    // the program directory as its package put it there.
    void SignWith(const std::string& keyName, const std::string& file,
                  const std::string& signedName = "", long long serial = 1) {
        testsupport::archive::UpdateSigner signer(dir / "keys", dir / (keyName + ".pub"));
        signer.WriteSigned(dir.path(), serial,
                           {{signedName.empty() ? file : signedName, dir / file}});
    }

    TempDir dir{"transfer-life"};
    prompt::ScriptedPrompter prompter;
    testsupport::transfer::RecordingLauncher launcher;
    testsupport::transfer::FixedSystemInfo info;
};

TEST_F(AppLifecycleTest, StartUpChecks) {
    {
        // No claims desktop: a box, unless both switches are given.
        TempDir empty;
        SetProgramDirectory(empty.path());
        CTransferApp app(prompter, launcher);
        EXPECT_FALSE(app.InitInstance("ferrix", info));
        CTransferApp quiet(prompter, launcher);
        EXPECT_FALSE(quiet.InitInstance("ferrix /u /s", info));
        EXPECT_EQ(prompter.Texts(),
                  std::vector<std::string>{MissingConfigurationText(GetProgramDirectory())});
        // The box keeps the program's sentence and says what it looked for
        // and where.
        const std::string box = prompter.Texts().at(0);
        EXPECT_EQ(box.rfind("Failed to locate the required configuration files!", 0), 0u) << box;
        for (const std::string& named :
             {GetProgramDirectory(), std::string("Ostrander.settings"), std::string("corvix1.ini"),
              std::string("ClaimFileNameUb")})
            EXPECT_NE(box.find(named), std::string::npos) << named << " not in: " << box;
        EXPECT_EQ(prompter.History()[0].caption, kAppTitle);
        EXPECT_EQ(app.StartStatus(), kTransferNoConfiguration);
        EXPECT_EQ(quiet.StartStatus(), kTransferNoConfiguration);
        app.ExitInstance();
        quiet.ExitInstance();
        SetProgramDirectory(dir.path());
    }
    {
        // No credentials: a log entry and a box.
        WriteWholeFile(dir / "Corvlink.ini", "UserID=doc\r\n");
        CTransferApp app(prompter, launcher);
        EXPECT_FALSE(app.InitInstance("ferrix", info));
        EXPECT_EQ(app.StartStatus(), kTransferNoCredentials);
        app.ExitInstance();
        EXPECT_EQ(prompter.Texts().back(),
                  "You must configure your communication preferences before attempting to send "
                  "claims! You must set your Pellora Claims assigned User ID and Password before "
                  "continuing.");
        EXPECT_TRUE(Has(ReadWholeFile(dir / "ferrix.txt"),
                        "ERROR: Communications preferences not set; missing user ID or password"));
    }
    {
        // Leftovers of an earlier run go before anything else.
        WriteWholeFile(dir / "Corvlink.ini", "UserID=doc\r\nPassword=pw\r\n");
        WriteWholeFile(dir / "MOTD.html", "old");
        WriteWholeFile(dir / "UPDATE.EXE", "old");
        CTransferApp app(prompter, launcher);
        EXPECT_TRUE(app.InitInstance("ferrix x/u", info));
        EXPECT_FALSE(app.downloadOnly);
        EXPECT_FALSE(fs::Exists(dir / "MOTD.html"));
        EXPECT_FALSE(fs::Exists(dir / "UPDATE.EXE"));
        app.ExitInstance();
        EXPECT_TRUE(launcher.opened.empty());
        EXPECT_TRUE(launcher.started.empty());
        const std::string all = ReadWholeFile(dir / "ferrix.txt");
        EXPECT_TRUE(Has(all, "INFO: Application started (4.00.0026)"));
        EXPECT_TRUE(Has(all, "INFO: Application exiting"));
    }
}

TEST_F(AppLifecycleTest, UpdateProgramStartsOnlyWhenSignedOrConfirmed) {
    enum Signing { kSigned, kTampered, kSignedAsAnother, kOlderRelease };
    struct Case {
        const char* label;
        Signing signing;
        const char* commandLine;
        std::vector<prompt::Answer> answers;
        bool asked, started;
    } cases[] = {
        {"signed", kSigned, "ferrix", {}, false, true},
        {"signed, /s", kSigned, "ferrix /s", {}, false, true},
        {"wrongly signed, No", kTampered, "ferrix", {prompt::Answer::No}, true, false},
        {"wrongly signed, Yes", kTampered, "ferrix", {prompt::Answer::Yes}, true, true},
        {"wrongly signed, /s", kTampered, "ferrix /s", {}, false, false},
        {"signed as another program, /s", kSignedAsAnother, "ferrix /s", {}, false, false},
        {"signed in an older release, /s", kOlderRelease, "ferrix /s", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        prompt::ScriptedPrompter asker(c.answers);
        testsupport::transfer::RecordingLauncher starter;
        CTransferApp app(asker, starter);
        ASSERT_TRUE(app.InitInstance(c.commandLine, info));
        // What an update package delivered during the exchange.
        WriteWholeFile(dir / "UPDATE.EXE", "#!/bin/sh\necho updated\n");
        WriteWholeFile(dir / "MOTD.html", "<p>news</p>");
        SignWith("provider", "UPDATE.EXE", c.signing == kSignedAsAnother ? "corvix.exe" : "",
                 c.signing == kOlderRelease ? 3 : 4);
        if (c.signing == kTampered)
            WriteWholeFile(dir / "UPDATE.EXE", "#!/bin/sh\necho tampered\n");
        app.Settings()->updateKey = "provider.pub";
        app.Settings()->updateSerial = 4;
        app.ExitInstance();
        EXPECT_EQ(asker.History().size(), c.asked ? 1u : 0u);
        EXPECT_EQ(starter.started.size(), c.started ? 1u : 0u);
        EXPECT_EQ(starter.opened, std::vector<std::string>{dir / "MOTD.html"});
        if (c.started) {
            EXPECT_EQ(starter.started[0], dir / "UPDATE.EXE");
        }
    }
    // Without a configured key nothing verifies: an unattended run starts nothing.
    testsupport::transfer::RecordingLauncher starter;
    CTransferApp app(prompter, starter);
    ASSERT_TRUE(app.InitInstance("ferrix /s", info));
    WriteWholeFile(dir / "UPDATE.EXE", "#!/bin/sh\n");
    SignWith("provider", "UPDATE.EXE");
    app.Settings()->updateKey.clear();
    app.ExitInstance();
    EXPECT_TRUE(starter.started.empty());
    EXPECT_TRUE(Has(ReadWholeFile(dir / "ferrix.txt"),
                    "not started: its signature could not be verified (no public key is "
                    "configured)"));
}

TEST_F(AppLifecycleTest, SystemLauncherStartsTheProgramItself) {
    // A delivered program (a script here) becomes executable and runs from
    // its path, not through a shell command line.
    const std::string script = dir / "UPDATE.EXE";
    WriteWholeFile(script, "#!/bin/sh\necho ran > \"$(dirname \"$0\")/marker.txt\"\n");
    SystemLauncher launcher;
    ASSERT_TRUE(launcher.StartProgram(script));
    EXPECT_TRUE(testsupport::common::WaitForFileToHold(dir / "marker.txt", "ran"));
}
