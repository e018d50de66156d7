// The progress window over its model, offscreen, and the whole program run
// in a temporary program directory against the HTTPS test server: in this
// process (driving the window from its messages) and as the built program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/prompt/display.h"
#include "platform/prompt/prompt.h"
#include "testsupport/common/wait_for_text.h"
#include "testsupport/transfer/server_bed.h"
#include "testsupport/transfer/transfer_server.h"
#include "transfer/qt/transfer_dlg.h"

using testsupport::common::ReadWholeFile;
using testsupport::common::TempDir;
using testsupport::common::WriteWholeFile;
using testsupport::transfer::TransferServer;
using namespace transfer;
using transfer::qt::CTransferDlg;
namespace fs = platform::fs;

namespace {

QApplication* g_app = nullptr;

// Makes the application on first use, so each test can call it without depending on test order. Qt
// keeps referring to argc and argv for as long as the application lives, which is why they are
// static and not locals.
QApplication& App() {
    static int argc = 1;
    static char name[] = "transfer_qt_tests";
    static char* argv[] = {name, nullptr};
    if (g_app == nullptr) g_app = new QApplication(argc, argv);
    return *g_app;
}

// The application goes before main returns: Qt's input devices, made by the
// key events the tests send, cannot be torn down by the exit handlers.
class QtEnvironment : public ::testing::Environment {
public:
    // Deleting a null pointer does nothing, so this also holds for a run in which no test called
    // App().
    void TearDown() override {
        delete g_app;
        g_app = nullptr;
    }
};
// The initializer registers the environment before main starts, and gtest takes ownership of the
// object, so nothing here deletes it. The constant exists only to have that initializer run.
[[maybe_unused]] const ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

bool Has(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

// The id must be one of the label ids: Label looks for a QLabel of that object name and gives null
// for a bar or the button.
std::string Text(CTransferDlg& d, int id) {
    return d.Label(id)->text().toStdString();
}

// What a test saw in the window's widgets at the end of the exchange.
struct EndView {
    // Stays false when no window was made or the exchange never reached its end message, so tests
    // check it before trusting the other fields.
    bool seen = false;
    // `status` is the model's raw text with its tabs and line ends, while `shownStatus` is what
    // the label holds, which is HTML once the text contains a tab.
    std::string operation, status, shownStatus, button;
    QColor statusColour;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        std::string error;
        ASSERT_TRUE(bed.Prepare(error)) << error;
        // The Java desktop, the credentials and the client's settings.
        WriteWholeFile(program + "/Ostrander.settings", "");
        WriteWholeFile(program + "/Corvlink.ini", "UserID=doc\r\nPassword=pw\r\n");
    }

    // `extra` is a run of JSON members without enclosing braces; an empty string adds none. Tests
    // that use the server call this before StartServer.
    void Configure(const std::string& extra) { bed.Configure(extra); }
    // The server goes first because the settings written afterwards need its port and certificate
    // file. `iniExtra` lands at the end of the [Main] section, so it has to consist of whole
    // lines, each with its own line end.
    void StartServer(const std::string& iniExtra = "") {
        std::string error;
        ASSERT_TRUE(bed.Start(error)) << error;
        WriteWholeFile(program + "/ferrix.ini", "[Main]\r\nLogLevel=0\r\nHost1=localhost\r\nPort=" +
                                                    std::to_string(server.Port()) + "\r\nCAFile=" +
                                                    bed.Pki().caFile + "\r\n" + iniExtra);
    }

    // Runs the program in this process. At the end of the exchange the
    // window's widgets are read and, unless it closes by itself, its Close
    // button is pressed; `onMessage` sees every message first.
    // With `closeBox` the window's close box ends it instead of its button.
    // Returns the program's exit status.
    int Run(const std::string& commandLine,
            const std::function<void(CTransferDlg&, const ProgressMessage&)>& onMessage = {},
            bool closeBox = false) {
        // The call returns only after the window has closed, so the callbacks can hold references
        // to the parameters and locals of Run.
        return transfer::qt::RunTransferProgram(
            commandLine, prompter, launcher, info, [&](CTransferDlg& dlg) {
                // Deliver refreshes the widgets before it calls this, so what is read here already
                // reflects the message. Byte counts arrive as sums taken from the sink's tally,
                // not once per block.
                dlg.afterMessage = [&](const ProgressMessage& m) {
                    if (onMessage) onMessage(dlg, m);
                    if (m.id != WM_XFER_END) return;
                    end.seen = true;
                    end.operation = Text(dlg, CTransferDlg::kOperationLine);
                    end.status = dlg.Model().progress.status;
                    end.shownStatus = Text(dlg, CTransferDlg::kStatusArea);
                    end.button = dlg.Button()->text().toStdString();
                    end.statusColour =
                        dlg.Label(CTransferDlg::kStatusArea)->palette().color(QPalette::WindowText);
                    // A window that closes by itself has its closing queued by Deliver right after
                    // this callback. A click as well would break the test that checks nobody
                    // pressed Close.
                    if (dlg.Model().QuitRequested()) return;
                    // The worker is still waiting inside Deliver at this point. Posting the press
                    // moves it to a later pass of the event loop, after the worker has been
                    // released. With the window as context object, the timer is dropped if the
                    // window goes first.
                    QTimer::singleShot(0, &dlg, [&dlg, closeBox] {
                        if (closeBox)
                            dlg.close();
                        else
                            dlg.Button()->click();
                    });
                };
            });
    }

    std::string Log() { return ReadWholeFile(program + "/ferrix.txt"); }
    std::string Record() { return bed.Record(); }

    // Must stay the first member: the references below are bound to parts of it, and members are
    // initialized in the order of their declaration.
    testsupport::transfer::ServerBed bed{"transfer-qt"};
    TempDir& dir = bed.dir;
    const std::string& program = bed.program;
    const std::string& files = bed.files;
    TransferServer& server = bed.server;
    platform::prompt::ScriptedPrompter prompter;
    testsupport::transfer::RecordingLauncher launcher;
    testsupport::transfer::FixedSystemInfo info;
    EndView end;
};

} // namespace

// The window is never shown and no event loop runs, so messages are handed to Deliver directly and
// each result can be checked at once.
TEST(TransferDlgTest, ViewShowsTheModel) {
    App();
    TempDir dir;
    SetProgramDirectory(dir.path());
    CTransferSettings settings;
    settings.hosts = {"localhost"};
    TransferContext ctx;
    ctx.settings = &settings;
    CTransferDlg dlg(ctx, false, false);

    // The window template's layout, in dialog units of the window's font.
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Pellora Claims File Transfer");
    // Both sides use the same conversion, so the check is on the template's numbers and not on the
    // font. With an average character width of 7 pixels, 279 units give 279 * 7 / 4 = 488 pixels,
    // rounded down.
    EXPECT_EQ(dlg.width(), dlg.DialogUnitsX(279));
    EXPECT_EQ(dlg.height(), dlg.DialogUnitsY(140));
    EXPECT_EQ(dlg.Button()->geometry(), QRect(dlg.DialogUnitsX(114), dlg.DialogUnitsY(119),
                                              dlg.DialogUnitsX(50), dlg.DialogUnitsY(14)));
    EXPECT_EQ(dlg.Bar(CTransferDlg::kOverallBar)->geometry().y(), dlg.DialogUnitsY(102));
    EXPECT_TRUE(dlg.Label(CTransferDlg::kStatusArea)->font().bold());
    EXPECT_EQ(dlg.Button()->text().toStdString(), "Cancel");

    dlg.Deliver({WM_XFER_BEGIN, 0, 0, ""});
    dlg.Deliver({WM_XFER_USER, 0, 0, "Signed in as DOC\xC9"}); // Windows-1252 byte
    dlg.Deliver({WM_XFER_FILE_SIZE, 0, 400, ""});
    // Byte messages carry increments, not positions: 100 of the 400 announced above makes 25%.
    dlg.Deliver({WM_XFER_FILE_BYTES, 0, 100, ""});
    dlg.Deliver({WM_XFER_TOTAL_SIZE, 0, 1000, ""});
    // Twice the announced size on purpose: the percentage and the bar stop at 100.
    dlg.Deliver({WM_XFER_TOTAL_BYTES, 0, 2000, ""});
    // The byte 0xC9 is a capital E with an acute accent in Windows-1252. FromBytes turns it into
    // UTF-8 for the label, and the comparison is with that UTF-8 form.
    EXPECT_EQ(Text(dlg, CTransferDlg::kUserLine), "Signed in as DOC\u00C9");
    EXPECT_EQ(Text(dlg, CTransferDlg::kFilePercent), "25%");
    EXPECT_EQ(dlg.Bar(CTransferDlg::kFileBar)->value(), 25);
    EXPECT_EQ(Text(dlg, CTransferDlg::kOverallPercent), "100%");
    EXPECT_EQ(dlg.Bar(CTransferDlg::kOverallBar)->value(), 100);
    // Unlike the percentage, the label shows the counts without a cap, in whole kilobytes rounded
    // down: 2000 / 1024 is 1 and 1000 / 1024 is 0.
    EXPECT_TRUE(Has(Text(dlg, CTransferDlg::kOverallLabel), "1 KB of 0 KB Transfered ("));
    const QColor normal =
        dlg.Label(CTransferDlg::kStatusArea)->palette().color(QPalette::WindowText);

    // Escape and the close box do not end a running exchange; Escape cancels.
    QCloseEvent close;
    // A new close event starts out accepted, so finding it not accepted proves that closeEvent
    // refused it.
    QCoreApplication::sendEvent(&dlg, &close);
    EXPECT_FALSE(close.isAccepted());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &enter);
    // Covers both events above: neither the close box nor Enter may count as a cancel while the
    // exchange runs.
    EXPECT_FALSE(dlg.Model().CancelRequested());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // QDialog turns Escape into reject(), which the window overrides to act as its button.
    QCoreApplication::sendEvent(&dlg, &escape);
    EXPECT_TRUE(dlg.Model().CancelRequested());

    // A notice stays, in dark red, and the button becomes Close.
    ctx.aborted = 0;
    // The notice reaches the window through its sink, on this thread.
    NotifyProblem(ctx, 1, "%s", "Bad setup.");
    dlg.Deliver({WM_XFER_END, 0, 0, ""});
    EXPECT_EQ(Text(dlg, CTransferDlg::kStatusArea),
              "Bad setup. Please resolve this problem and try again.");
    EXPECT_EQ(dlg.Label(CTransferDlg::kStatusArea)->palette().color(QPalette::WindowText),
              QColor(191, 0, 0));
    // Guards the colour check above: if the usual text colour were this red already, that check
    // would prove nothing.
    EXPECT_NE(normal, QColor(191, 0, 0));
    EXPECT_EQ(dlg.Button()->text().toStdString(), "Close");
    // No file bytes came after the 25% above, so the model itself sets this figure when the
    // exchange ends, even on a notice.
    EXPECT_EQ(Text(dlg, CTransferDlg::kFilePercent), "100%");
    // The worker is started from the show and paint events only, and this window had neither.
    EXPECT_FALSE(dlg.WorkerStarted());
}

// The byte counts a transfer sends for every block do not make the worker
// wait for the window: they are tallied, and the window takes the tally
// before any other message, so the final figures are always shown.
TEST(TransferDlgTest, ByteCountsAreTalliedAndTheFinalFiguresShown) {
    App();
    TempDir dir;
    SetProgramDirectory(dir.path());
    CTransferSettings settings;
    settings.hosts = {"localhost"};
    TransferContext ctx;
    ctx.settings = &settings;
    CTransferDlg dlg(ctx, false, false);
    int byteMessages = 0;
    // Runs inside Deliver on this thread, so the plain counter needs no lock even though another
    // thread sends the messages.
    dlg.afterMessage = [&](const ProgressMessage& m) {
        if (m.id == WM_XFER_FILE_BYTES || m.id == WM_XFER_TOTAL_BYTES) ++byteMessages;
    };
    // The file is 4000 * 16384 = 65,536,000 bytes. The total is announced as twice that, so
    // sending the whole file has to end at 100% for the file and 50% overall.
    constexpr int kBlocks = 4000;
    constexpr int64_t kBlock = 16384;
    std::atomic<bool> done{false};
    // A plain thread stands in for the window's own worker, so the window's flush timer is not
    // running either. The tally is taken only when a message other than a byte count arrives.
    std::thread worker([&] {
        SendProgress(ctx, WM_XFER_FILE_SIZE, 0, kBlocks * kBlock);
        SendProgress(ctx, WM_XFER_TOTAL_SIZE, 0, 2 * kBlocks * kBlock);
        for (int i = 0; i < kBlocks; ++i) {
            SendProgress(ctx, WM_XFER_FILE_BYTES, 0, kBlock);
            SendProgress(ctx, WM_XFER_TOTAL_BYTES, 0, kBlock);
        }
        // This message makes the sink flush first, so the sums reach the window before the label
        // changes. Without a waiting message at the end, the last counts would stay in the tally.
        ShowFileLabel(ctx, "%s", "File sent, waiting for server response...");
        done = true;
    });
    // This thread has to keep handling events: the size and label messages block the worker until
    // the window has taken them, so joining at once would hang. `done` is set after the last of
    // them has returned.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    // Allows 800 deliveries for 8000 sends. A sink that passed on every block would exceed it
    // tenfold.
    EXPECT_LT(byteMessages, 2 * kBlocks / 10);
    // Exact sums, so no block was lost or counted twice between the two threads.
    EXPECT_EQ(dlg.Model().progress.fileDone, static_cast<uint64_t>(kBlocks * kBlock));
    EXPECT_EQ(dlg.Model().progress.overallDone, static_cast<uint64_t>(kBlocks * kBlock));
    EXPECT_EQ(Text(dlg, CTransferDlg::kFilePercent), "100%");
    EXPECT_EQ(Text(dlg, CTransferDlg::kOverallPercent), "50%");
    EXPECT_EQ(Text(dlg, CTransferDlg::kFileLabel), "File sent, waiting for server response...");
}

TEST_F(ProgramTest, FullExchangeEndsWithTheSummary) {
    WriteWholeFile(program + "/CLAIMS.837", "claims");
    WriteWholeFile(files + "/news.txt", "news");
    WriteWholeFile(files + "/rep.bal", "a report archive, kept as it is on this desktop");
    Configure(R"("backup_files": ["Corvlink.ini"],
                 "downloads": [{"type": "TEXT", "name": "news.txt", "object": "news.txt"},
                               {"type": "REPORT", "name": "rep.bal", "object": "rep.bal"}])");
    StartServer();
    bool stayedOpen = false;
    // The last argument ends the run with the close box, so one run covers it both refused during
    // the exchange and accepted after it.
    const int status = Run(
        "ferrix",
        [&](CTransferDlg& dlg, const ProgressMessage& m) {
            if (m.id != WM_XFER_BEGIN) return;
            // The close box does nothing while the exchange runs.
            dlg.close();
            // close() has the window handle the close event before it returns, so visibility
            // already tells the outcome.
            stayedOpen = dlg.isVisible();
        },
        true);
    EXPECT_TRUE(stayedOpen);
    ASSERT_TRUE(end.seen);
    // Only a completed exchange exits with 0.
    EXPECT_EQ(status, kTransferCompleted);
    EXPECT_EQ(end.operation, "Transfer completed successfully!");
    // The model keeps the raw tabs. StatusText makes no cell for the empty run between two
    // adjacent tabs, so the first line becomes four cells: a caption, 1, a caption, 1.
    EXPECT_EQ(end.status, "Claim Files Sent:\t\t1\t\tBackups Created:\t1\nReports "
                          "Received:\t1\t\tUpdates Received:\t0\n");
    // The tab stops of the summary show as a table.
    EXPECT_TRUE(Has(end.shownStatus, ">Claim Files Sent:</td><td style=\"padding-right:12px\">1<"))
        << end.shownStatus;
    EXPECT_EQ(end.button, "Close");
    const std::string record = Record();
    // Checks that each step occurs in the server's record, not the order they came in.
    for (const char* step :
         {"TYPE='LOGIN'", "TYPE='BACKUP'", "TYPE='DOWNLOAD'", "/news.txt", "\"upload\":", "LOGOFF"})
        EXPECT_TRUE(Has(record, step)) << step;
    const std::string all = Log();
    EXPECT_TRUE(Has(all, "INFO: Session started"));
    EXPECT_TRUE(Has(all, "INFO: Session ended normally"));
    EXPECT_TRUE(Has(all, "INFO: Application exiting"));
    EXPECT_TRUE(prompter.History().empty());
}

TEST_F(ProgramTest, SwitchesDownloadOnlyAndCloseByItself) {
    WriteWholeFile(program + "/CLAIMS.837", "claims");
    Configure(R"("backup_files": ["Corvlink.ini"], "downloads": [])");
    StartServer();
    Run("ferrix /u /s");
    ASSERT_TRUE(end.seen);
    EXPECT_EQ(end.operation, "Transfer completed successfully!");
    const std::string record = Record();
    EXPECT_FALSE(Has(record, "TYPE='BACKUP'"));
    // The missing closing quote is deliberate: it matches any key that begins with "upload". The
    // claim file written above is there to be sent, so its absence from the record is down to the
    // switch.
    EXPECT_FALSE(Has(record, "\"upload"));
    EXPECT_TRUE(Has(record, "LOGOFF"));
    // Closed by itself: nobody pressed Close.
    EXPECT_FALSE(Has(Log(), "Session ended normally"));
    EXPECT_TRUE(fs::Exists(program + "/CLAIMS.837"));

    // "x/u" sets nothing: the backup is asked for.
    end = EndView{};
    fs::RemoveFile(dir / "record.jsonl");
    Run("ferrix x/u /s");
    EXPECT_TRUE(Has(Record(), "TYPE='BACKUP'"));
}

// The worker starts as soon as the window has been drawn: its first message
// finds the window painted.
TEST_F(ProgramTest, TheWorkerStartsOnceTheWindowIsDrawn) {
    Configure(R"("downloads": [])");
    StartServer();
    struct PaintWatch : QObject {
        bool painted = false;
        // A filter sees the event before the window does. Returning false passes it on; swallowing
        // the paint event would keep paintEvent from queuing the worker's start and leave that to
        // the delay timer.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted = true;
            return false;
        }
    } watch;
    // `startedEarly` begins as true so that the test fails if the callback that sets it never
    // runs.
    bool begun = false, paintedFirst = false, startedEarly = true;
    // Calls the program directly because the filter has to be in place before the window is shown,
    // and Run offers no hook at that point. With "/s" nobody needs to press Close.
    transfer::qt::RunTransferProgram("ferrix /u /s", prompter, launcher, info,
                                     [&](CTransferDlg& dlg) {
                                         dlg.installEventFilter(&watch);
                                         startedEarly = dlg.WorkerStarted();
                                         dlg.afterMessage = [&](const ProgressMessage& m) {
                                             if (m.id != WM_XFER_BEGIN) return;
                                             begun = true;
                                             paintedFirst = watch.painted;
                                         };
                                     });
    EXPECT_FALSE(startedEarly);
    ASSERT_TRUE(begun);
    EXPECT_TRUE(paintedFirst);
    EXPECT_TRUE(Has(Record(), "LOGOFF"));
}

TEST_F(ProgramTest, NoDesktopWithBothSwitchesEndsSilently) {
    fs::RemoveFile(program + "/Ostrander.settings");
    EXPECT_EQ(Run("ferrix /u /s"), kTransferNoConfiguration);
    // Start-up failed before a window was made, so no message was ever seen.
    EXPECT_FALSE(end.seen);
    EXPECT_TRUE(prompter.History().empty());
    EXPECT_EQ(Run("ferrix /s"), kTransferNoConfiguration);
    // The box names the files it looked for and where.
    ASSERT_EQ(prompter.Texts().size(), 1u);
    const std::string box = prompter.Texts()[0];
    // rfind with position 0 can match only at the very start, so this tests that the box begins
    // with the sentence.
    EXPECT_EQ(box.rfind("Failed to locate the required configuration files!", 0), 0u) << box;
    for (const std::string& part : {GetProgramDirectory(), std::string("Ostrander.settings"),
                                    std::string("corvix1.ini"), std::string("ClaimFileNameUb")})
        EXPECT_TRUE(Has(box, part)) << part << " missing from: " << box;
}

TEST_F(ProgramTest, MissingCredentialsEndWithTheirOwnStatus) {
    WriteWholeFile(program + "/Corvlink.ini", "UserID=doc\r\n");
    Configure("");
    // The server runs although the program should not sign in: only then does a record without a
    // login show that none was tried.
    StartServer();
    EXPECT_EQ(Run("ferrix"), kTransferNoCredentials);
    EXPECT_FALSE(end.seen);
    EXPECT_EQ(prompter.Texts().size(), 1u);
    EXPECT_FALSE(Has(Record(), "TYPE='LOGIN'"));
}

TEST_F(ProgramTest, RefusedSignInLeavesTheNoticeInRed) {
    WriteWholeFile(program + "/Corvlink.ini", "UserID=doc\r\nPassword=wrong\r\n");
    Configure("");
    StartServer();
    // An exchange that ended on a notice is not a completed one.
    EXPECT_EQ(Run("ferrix"), kTransferNotCompleted);
    ASSERT_TRUE(end.seen);
    // A text without tabs is shown as plain text, so the label can be compared directly, without
    // table markup.
    EXPECT_EQ(end.shownStatus, "You have entered an invalid User ID or Password into your "
                               "communications setup. Please resolve this problem and try again.");
    EXPECT_EQ(end.statusColour, QColor(191, 0, 0));
    EXPECT_EQ(end.button, "Close");
    // The result file holds one line: a code, a tab and the text, ended by CR LF.
    EXPECT_EQ(ReadWholeFile(program + "/comm.rst"),
              "-4\tInvalid user ID and/or password. Check your communication setup\r\n");
}

TEST_F(ProgramTest, CancelEndsTheWorkerWithoutSignOff) {
    struct Case {
        const char* label;
        // Added to the end of the JSON members, so a fault has to begin with a comma.
        const char* fault;
        bool escape;
    } cases[] = {
        {"100 MB, Cancel button", "", false},
        {"stalled, Escape", R"(, "faults": {"GET big.bin": {"stall_after": 70000}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        end = EndView{};
        fs::RemoveFile(dir / "record.jsonl");
        Configure(std::string(R"("generated": {"big.bin": 104857600},
             "downloads": [{"type": "DATA", "name": "big.bin", "object": "big.bin"}])") +
                  c.fault);
        // Restarted on each pass so that the server runs with the configuration just written.
        // StartServer then writes the settings anew with the port of this start.
        server.Stop();
        StartServer();
        bool pressed = false;
        const int status = Run("ferrix", [&](CTransferDlg& dlg, const ProgressMessage& m) {
            // The first byte count shows that the download is under way. Further counts can arrive
            // before the worker stops, and `pressed` keeps them from pressing again.
            if (m.id != WM_XFER_FILE_BYTES || pressed) return;
            pressed = true;
            if (c.escape) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(&dlg, &escape);
            } else {
                dlg.Button()->click();
            }
        });
        ASSERT_TRUE(pressed);
        ASSERT_TRUE(end.seen);
        EXPECT_EQ(status, kTransferCancelled);
        EXPECT_EQ(end.operation, "Transfer aborted!");
        EXPECT_EQ(end.status, "Claims, reports, and updates may not have been transmitted.");
        EXPECT_EQ(ReadWholeFile(program + "/comm.rst"), "-8\tUser aborted connection\r\n");
        // A cancelled download leaves neither the finished file nor a partly written one under its
        // temporary name.
        EXPECT_FALSE(fs::Exists(program + "/big.bin"));
        EXPECT_TRUE(fs::FindFiles(program, ".download-*").empty());
        EXPECT_FALSE(Has(Record(), "LOGOFF"));
        EXPECT_TRUE(Has(Log(), "WARNING: Session aborted by user"));
    }
}

// The built program in a program directory of its own, closing by itself,
// with an update package whose signed UPDATE.EXE (a script leaving a marker)
// runs when the program exits.
TEST_F(ProgramTest, BuiltProgramRunsTheSignedUpdateAtExit) {
    // The assertion leaves only this lambda, not the test, so the steps after a failed one still
    // run. The failure is recorded with the program's name and exit code.
    auto run = [&](const std::vector<std::string>& argv, const std::string& where) {
        auto r = platform::process::RunProgramAndWait(argv, where);
        ASSERT_TRUE(r.started && r.exitCode == 0) << argv[0] << " " << r.exitCode;
    };
    const std::string stage = dir / "stage";
    fs::MakeDirectory(stage);
    // The script writes its marker beside itself, wherever it is run from, so a marker in the
    // program directory means the unpacked copy ran there.
    WriteWholeFile(stage + "/UPDATE.EXE",
                   "#!/bin/sh\necho updated > \"$(dirname \"$0\")/marker.txt\"\n");
    // The release manifest naming it, signed as a provider signs one.
    run({"openssl", "genpkey", "-algorithm", "ED25519", "-out", "k.key"}, stage);
    // Only the public half goes into the program directory, under the name the UpdateKey setting
    // gives below.
    run({"openssl", "pkey", "-in", "k.key", "-pubout", "-out", program + "/provider.pub"}, stage);
    // Writes three lines: a heading, a serial number, and the file's size, SHA-256 and name. The
    // doubled backslashes leave \n for Python to read, while the single ones end the Python
    // statements.
    run({"python3", "-c",
         "import hashlib, os\n"
         "data = open('UPDATE.EXE', 'rb').read()\n"
         "open('update.manifest', 'w').write('update-manifest 1\\nserial 1\\nfile %d %s "
         "UPDATE.EXE\\n' % (len(data), hashlib.sha256(data).hexdigest()))\n"},
        stage);
    // Ed25519 signs the message itself and not a digest of it, hence -rawin. The manifest must not
    // change after this step or the signature no longer fits.
    run({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", "k.key", "-in", "update.manifest",
         "-out", "update.manifest.sig"},
        stage);
    // Run in the stage directory with bare names, so the archive's entries carry no directory
    // part.
    run({"python3", "-c",
         "import sys, zipfile\n"
         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
         "    z.write('UPDATE.EXE')\n"
         "    z.write('update.manifest')\n"
         "    z.write('update.manifest.sig')\n",
         files + "/upd.zip"},
        stage);
    Configure(R"("downloads": [{"type": "ZIP", "name": "upd.zip", "object": "upd.zip"}])");
    StartServer("UpdateKey=provider.pub\r\n");
    ASSERT_TRUE(fs::CopyFile(FERRIX_PROGRAM, program + "/ferrix", true));
    chmod((program + "/ferrix").c_str(), 0755);
    auto r = platform::process::RunProgramAndWait({program + "/ferrix", "/s"}, program);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0);
    // The update is started as the program exits and may still be running after it has ended, so
    // the marker is waited for and not read once.
    EXPECT_TRUE(testsupport::common::WaitForFileToHold(program + "/marker.txt", "updated"));
    const std::string all = Log();
    EXPECT_TRUE(Has(all, "INFO: Session started"));
    EXPECT_TRUE(Has(all, "INFO: Update program " + program + "/UPDATE.EXE verified"));
    EXPECT_TRUE(Has(Record(), "LOGOFF"));
}

// Without a display the built program says so in one line and ends with its
// own status, instead of being ended by the window toolkit.
TEST_F(ProgramTest, BuiltProgramWithoutADisplaySaysSo) {
    ASSERT_TRUE(fs::CopyFile(FERRIX_PROGRAM, program + "/ferrix", true));
    chmod((program + "/ferrix").c_str(), 0755);
    // QProcess is used here because the child needs an environment of its own and its error output
    // is read.
    QProcess ferrix;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM has to go as well: a test run that selects the offscreen platform through it
    // would pass that on, and the child would need no display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    ferrix.setProcessEnvironment(env);
    ferrix.setWorkingDirectory(QString::fromStdString(program));
    ferrix.start(QString::fromStdString(program + "/ferrix"), {"/s"});
    ASSERT_TRUE(ferrix.waitForFinished(60000));
    // Tells an orderly exit from a crash, which is how Qt ends a program that finds no platform to
    // run on.
    EXPECT_EQ(ferrix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ferrix.exitCode(), kTransferNeedsDisplay);
    // Compares the whole error output, so an extra line from the toolkit would fail the test too.
    EXPECT_EQ(ferrix.readAllStandardError().toStdString(),
              std::string("ferrix: ") + platform::prompt::kNeedsDisplayText + "\n");
}
