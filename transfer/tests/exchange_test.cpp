// Sign-in, backup, sign-off and uploads against the HTTPS test server
// (testsupport/transfer), over real TLS with certificates made for the test,
// and the archiving steps that prepare the claims directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "archiving.h"
#include "curl_request.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/profile/profile.h"
#include "testsupport/transfer/transfer_server.h"
#include "transfer/cookie_store.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"
#include "transfer/sign_in.h"
#include "transfer/system_info.h"
#include "transfer/upload_transaction.h"
#include "zip_builder.h"

using testsupport::common::ReadWholeFile;
using testsupport::common::TempDir;
using testsupport::common::WriteWholeFile;
using testsupport::transfer::JsonString;
using testsupport::transfer::ProgressRecorder;
using testsupport::transfer::TransferServer;
using namespace transfer;
namespace fs = platform::fs;

namespace {

// The ampersand here and the angle brackets in the password need XML escaping, so the sign-in
// document shows whether both values are escaped.
constexpr const char* kUser = "DOC&CO";
constexpr const char* kPassword = "PW<S3CRET>";
// Configure hands this token to the server as its session token, and TearDown then searches the
// log for it.
constexpr const char* kToken = "tok1a2b3c4d5e6f";
// The number at the end matches settings.supportContact as SetUp sets it, so the two must change
// together.
constexpr const char* kSupportTail =
    " Please contact Pellora Claims technical support at 555-0100.";

// Counts matches that do not overlap, because the search goes on after the whole needle: "aa" in
// "aaaa" is found at 0 and 2, which gives 2. The needle must not be empty, or the position would
// not advance.
size_t Count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = 0; (at = hay.find(needle, at)) != std::string::npos; at += needle.size())
        ++n;
    return n;
}
bool Has(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

// Fixed machine values, as a system-information object would give them.
class FakeSystemInfo : public SystemInfoSource {
public:
    // Counts its calls, so a test can tell that the source was asked to refresh itself exactly
    // once.
    void Collect() override { ++collected; }
    std::string OsText() const override { return "Debian GNU/Linux 12 <x86_64>"; }
    std::string ProcessorText() const override { return "Example CPU @ 2.40GHz"; }
    bool IsAdministrator() const override { return true; }
    uint64_t TotalMemory() const override { return 16642998272ULL; } // 15.50 GB
    // Gives "1.50KB" (1536 / 1024), so the free figure has another unit than the total and a
    // mix-up of the two would show.
    uint64_t FreeMemory() const override { return 1536; }
    // Three zeros come out as "0.0.0" in SystemInfo::ie.
    void BrowserVersion(int& major, int& minor, int& build) const override {
        major = minor = build = 0;
    }
    int collected = 0;
};

// Gives each test its own directory, settings, log, recorder and server, joined through ctx, which
// holds plain pointers to the fixture's members. The usual order in a test is Configure,
// StartServer, SignIn and then the transactions, which all work on that one ctx. Claims, lists,
// result files and the log live under dir, so a test sets up its case by writing files there and
// judges it by what is left.
class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // pki and pkiError are filled while the fixture is constructed, so a failure to make
        // certificates is known here. A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(pkiError.empty()) << pkiError;
        // libcurl takes proxies from environment variables, and one set on the machine could
        // divert the requests meant for localhost.
        testsupport::transfer::ClearProxyEnvironment();
        // Must come before log.Open: the log is opened by its bare name, and TearDown reads it
        // from this directory.
        SetProgramDirectory(dir.path());
        // The store is global to the process, so without this a session left by an earlier test
        // could carry over into the next one.
        CookieStore::Global().Clear();
        // 15 March 2026, 10:30 local time.
        platform::clock::SetCurrentClock(
            std::make_shared<platform::clock::FixedClock>(2026, 3, 15, 10, 30, 0));
        // Writes the plain configuration, so a test without special server behaviour can call
        // StartServer straight away.
        Configure("");
        settings.userId = kUser;
        settings.password = kPassword;
        settings.supportContact = "555-0100";
        settings.desktopType = kDesktopHcfa;
        settings.backupInterval = 1;
        // The server's certificate is made for the test, so the client needs this CA file to
        // verify it.
        settings.caFile = pki.caFile;
        settings.logFile = "ferrix.txt";
        settings.hosts = {"localhost"};
        // The closing slash matters: tests build the archive directory as settings.claimDir +
        // "cvx".
        settings.claimDir = dir / "claims/";
        ctx.settings = &settings;
        ctx.log = &log;
        ctx.sink = &recorder;
        // Fills the shared object that the sign-in request reads, so that its ENV part does not
        // depend on the machine. The brackets in the CPU text exercise escaping there as well.
        SystemInfo& info = GetSystemInfo();
        info.hostName = "FRONTDESK-01";
        info.userName = "reception";
        info.administrator = false;
        info.os = "Debian GNU/Linux 12";
        info.ie = "0.0.0";
        info.cpu = "Example CPU <2 cores>";
        info.memoryTotal = "15.50GB";
        info.memoryFree = "812.25MB";
        info.diskTotal = "97.87GB";
        info.diskFree = "40.00GB";
        ASSERT_TRUE(log.Open("ferrix.txt", 0, 0));
    }

    // Runs after each test of this fixture, so the search for secrets covers the log of failed
    // requests, refused uploads and broken connections as well as that of a good run.
    void TearDown() override {
        platform::clock::ResetCurrentClock();
        // The log is closed before it is read, so the check sees the finished file.
        log.Close();
        std::string all = ReadWholeFile(dir / "ferrix.txt");
        // Looks for the letters between the brackets only. Escaping changes the brackets but not
        // these letters, so the password is found in its raw and in its escaped form.
        EXPECT_EQ(all.find("S3CRET"), std::string::npos) << all;
        EXPECT_EQ(all.find(kToken), std::string::npos) << all;
    }

    // Server behaviour: extra keys of the JSON configuration.
    void Configure(const std::string& extra) {
        // The extra text is a list of JSON members without outer braces, joined on after a comma.
        // Each call replaces the whole file, so members from an earlier call are gone. Tests also
        // call this while the server runs and expect the next request to follow the new text,
        // which lets them sign in normally and bring in a fault afterwards.
        WriteWholeFile(dir / "server.json", std::string("{\"users\": {\"DOC&CO\": \"PW<S3CRET>\"}, "
                                                        "\"session_token\": \"") +
                                                kToken + "\"" +
                                                (extra.empty() ? "" : ", " + extra) + "}");
    }

    // Needs server.json to be in place. The assertion returns from this helper only, not from the
    // test that called it.
    void StartServer() {
        std::string error;
        ASSERT_TRUE(server.Start(pki.serverCert, pki.serverKey, dir / "server.json",
                                 dir / "record.jsonl", error))
            << error;
        // The port is known only once the server has started, so this has to be repeated after
        // each restart.
        settings.port = server.Port();
    }

    // Makes a new transaction on the shared ctx for each call. The backup, sign-off and upload
    // tests that talk to the server do this first, since those requests belong to a signed-in
    // session.
    bool SignIn() {
        CLoginTransaction login(ctx);
        return login.Run();
    }

    std::string Log() { return testsupport::transfer::ReadLogFile(log); }
    // Returns the server's whole record as JSON text, so quotes and line breaks in an expected
    // body must be JSON-escaped before they are compared.
    std::string Record() { return ReadWholeFile(dir / "record.jsonl"); }

    // Runs Python's zipfile over `zip`; the names it lists, one a line, each
    // followed by " deflated8" when the entry is deflated at level 8 (its
    // bytes are exactly what zlib makes at level 8) and its data checks.
    std::string ListZip(const std::string& zip) {
        // The window value -15 asks zlib for raw deflate data without its own header, as ZIP
        // entries hold it. The data's place comes from the local header: two 2-byte lengths, of
        // the name and the extra field, stand at offset 26, and the data follows at 30 plus both.
        // With an 11-byte name and no extra field it starts at 30 + 11 = 41 from the header.
        const std::string script =
            "import sys, zipfile, zlib\n"
            "out = open(sys.argv[2], 'w')\n"
            "with zipfile.ZipFile(sys.argv[1]) as z:\n"
            "    for i in z.infolist():\n"
            "        data = z.read(i)\n"
            "        c = zlib.compressobj(8, zlib.DEFLATED, -15, 8)\n"
            "        raw = c.compress(data) + c.flush()\n"
            "        with open(sys.argv[1], 'rb') as f:\n"
            "            f.seek(i.header_offset + 26)\n"
            "            n, m = int.from_bytes(f.read(2), 'little'), int.from_bytes(f.read(2), "
            "'little')\n"
            "            f.seek(i.header_offset + 30 + n + m)\n"
            "            stored = f.read(i.compress_size)\n"
            "        ok = i.compress_type == zipfile.ZIP_DEFLATED and stored == raw\n"
            "        out.write(i.filename + (' deflated8' if ok else ' other') + '\\n')\n";
        const std::string listing = dir / "listing.txt";
        // With "-c", Python puts that option in argv[0], so the archive is argv[1] and the listing
        // argv[2].
        auto r = platform::process::RunProgramAndWait({"python3", "-c", script, zip, listing});
        // A failed run, including a checksum error raised by z.read, returns text that equals no
        // expected listing, so the caller's comparison fails and shows the exit code.
        if (!r.started || r.exitCode != 0) return "python failed " + std::to_string(r.exitCode);
        return ReadWholeFile(listing);
    }

    // Must stay declared before pki. Members are initialised in the order of declaration, and the
    // initialiser of pki writes into this string.
    std::string pkiError;
    const testsupport::transfer::TestPki& pki = testsupport::transfer::SharedTestPki(pkiError);

    // Members are destroyed in reverse order, so the server, declared last, goes away before the
    // log, the settings and the directory that holds its files.
    TempDir dir;
    CTransferSettings settings;
    CRuntimeLog log;
    ProgressRecorder recorder;
    TransferContext ctx;
    TransferServer server;
};

// ---- system information ----

TEST(SystemInfoTest, SizeTexts) {
    struct Case {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.00KB"},
        {1536, "1.50KB"},
        {1048576, "1024.00KB"}, // exactly 1,024 KB stays in KB
        {1048577, "1.00MB"},
        {1073741824, "1024.00MB"},
        {5368709120ULL, "5.00GB"},
        {16642998272ULL, "15.50GB"},
    };
    // A unit is left only when the figure exceeds 1024 of it: 1048576 bytes are exactly 1024 KB
    // and stay, one byte more becomes 1.00MB. 16642998272 / 1073741824 gives 15.50GB. There is no
    // unit below KB, so zero is "0.00KB".
    for (const Case& c : cases)
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

TEST(SystemInfoTest, CollectTakesTheSourceAndReadsTheMachine) {
    TempDir dir;
    FakeSystemInfo source;
    SystemInfo info;
    // Three origins meet in info: the texts and memory figures come from the source, the disk
    // figures from the given directory, and the host and user names from the machine itself.
    CollectSystemInfo(source, dir.path(), info);
    EXPECT_EQ(source.collected, 1);
    EXPECT_EQ(info.os, "Debian GNU/Linux 12 <x86_64>");
    EXPECT_EQ(info.cpu, "Example CPU @ 2.40GHz");
    EXPECT_TRUE(info.administrator);
    EXPECT_EQ(info.ie, "0.0.0");
    EXPECT_EQ(info.memoryTotal, "15.50GB");
    EXPECT_EQ(info.memoryFree, "1.50KB");
    // One byte is held back from gethostname, because a name that is cut short may come without
    // its closing zero. The array is zeroed, so the last byte ends the string in any case.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // The host name is cut to 15 characters: "frontdesk-station-07" would be reported as
    // "frontdesk-stati".
    EXPECT_EQ(info.hostName, std::string(host).substr(0, 15));
    EXPECT_FALSE(info.userName.empty());
    // A bare "0.00" is the mark of a failed query, while a real figure ends in a unit, hence the
    // search for the letter B.
    EXPECT_NE(info.diskTotal, "0.00");
    EXPECT_NE(info.diskTotal.find('B'), std::string::npos);

    // A directory that cannot be queried gives "0.00" for both figures.
    CollectSystemInfo(source, dir / "missing/deeper", info);
    // info still holds the figures of the first call, so this also shows that a failed query
    // overwrites them.
    EXPECT_EQ(info.diskTotal, "0.00");
    EXPECT_EQ(info.diskFree, "0.00");
}

// ---- sign-in ----

TEST_F(ExchangeTest, SignInSendsTheGoldenDocument) {
    // The versions come from the settings, but the files must exist: missing.dll is not created
    // below, and the request reports it as 0.0 instead of 2.0. A file found under another case,
    // such as CORVIX.EXE, is still sent under the name in the settings.
    settings.fileVersions = {{"A&B.DLL", "1.2.3"}, {"corvix.exe", "4.0.1"}, {"missing.dll", "2.0"}};
    WriteWholeFile(dir / "A&B.DLL", "x");
    WriteWholeFile(dir / "CORVIX.EXE", "x"); // found ignoring case
    StartServer();
    ASSERT_TRUE(SignIn()) << Log();

    // The whole document is compared, so the order of elements, the line breaks and the missing
    // line break after the last tag are all fixed. INSTALL is the program directory with a slash
    // added. NAME and TYPE follow from the HCFA desktop that SetUp chose.
    const std::string golden = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n"
                               "<REQUEST TYPE='LOGIN'>\n"
                               "<VERSION>4.0</VERSION>\n"
                               "<USER>DOC&amp;CO</USER>\n"
                               "<PASSWORD>PW&lt;S3CRET&gt;</PASSWORD>\n"
                               "<ENV>\n"
                               "<HOSTNAME>FRONTDESK-01</HOSTNAME>\n"
                               "<USERNAME>reception</USERNAME>\n"
                               "<ADMINISTRATOR>NO</ADMINISTRATOR>\n"
                               "<INSTALL>" +
                               dir.path() +
                               "/</INSTALL>\n"
                               "<OS>Debian GNU/Linux 12</OS>\n"
                               "<IE>0.0.0</IE>\n"
                               "<CPU>Example CPU &lt;2 cores&gt;</CPU>\n"
                               "<MEMORY>\n"
                               "<TOTAL>15.50GB</TOTAL>\n"
                               "<FREE>812.25MB</FREE>\n"
                               "</MEMORY>\n"
                               "<DISK>\n"
                               "<TOTAL>97.87GB</TOTAL>\n"
                               "<FREE>40.00GB</FREE>\n"
                               "</DISK>\n"
                               "</ENV>\n"
                               "<DESKTOP>\n"
                               "<NAME>HCFA</NAME>\n"
                               "<TYPE>Zav</TYPE>\n"
                               "<FILES>\n"
                               "<FILE NAME='A&B.DLL' VERSION='1.2.3'/>\n"
                               "<FILE NAME='corvix.exe' VERSION='4.0.1'/>\n"
                               "<FILE NAME='missing.dll' VERSION='0.0'/>\n"
                               "</FILES>\n"
                               "</DESKTOP>\n"
                               "</REQUEST>";
    // The record keeps the body as a JSON string, so the match takes in its quotes and means that
    // the body equals the document, not merely contains it.
    EXPECT_TRUE(Has(Record(), "\"body\": " + JsonString(golden) + ",")) << Record();

    // The texts are compared as a full list in order, so a repeated or additional message would
    // fail as well.
    EXPECT_EQ(recorder.Texts(WM_XFER_USER),
              (std::vector<std::string>{"Signing in as DOC&CO", "Signed in as DOC&CO"}));
    EXPECT_EQ(recorder.Texts(WM_XFER_OPERATION),
              (std::vector<std::string>{"Validating credentials", "Ready to begin file transfer"}));
    const std::string all = Log();
    EXPECT_TRUE(Has(all, "INFO: Attempting to sign in as user 'DOC&CO'"));
    EXPECT_TRUE(Has(all, "INFO: Sign in successful"));
}

TEST_F(ExchangeTest, SignInDesktopNameAndType) {
    struct Case {
        int desktop;
        const char* edition;
        const char* name;
        const char* type;
    } cases[] = {
        {kDesktopUb92, "", "UB92", "Zav"},
        {kDesktopHcfa, "", "HCFA", "Zav"},
        {kDesktopJava, "Hux", "Java", "Hux"},
        {kDesktopJava, "Unknown", "Java", "Unknown"},
    };
    // Only BuildRequest is called, so no server is needed. UB92 and HCFA have a fixed type, while
    // the Java desktop passes on the edition from the settings, even one called "Unknown". With no
    // file versions set, FILES stays present but empty.
    for (const Case& c : cases) {
        settings.desktopType = c.desktop;
        settings.edition = c.edition;
        CLoginTransaction login(ctx);
        const std::string doc = login.BuildRequest();
        EXPECT_TRUE(Has(doc, std::string("<DESKTOP>\n<NAME>") + c.name + "</NAME>\n<TYPE>" +
                                 c.type + "</TYPE>\n<FILES>\n</FILES>\n</DESKTOP>\n</REQUEST>"))
            << doc;
        EXPECT_NE(doc.back(), '\n');
    }
}

TEST_F(ExchangeTest, RefusedSignInWritesTheResultLineOnlyForTheJavaDesktop) {
    settings.password = "WRONG";
    StartServer();
    for (int desktop : {kDesktopUb92, kDesktopHcfa, kDesktopJava}) {
        SCOPED_TRACE(desktop);
        // Clears the result of an earlier round, so that a file found below was written by this
        // one.
        fs::RemoveFile(dir / "comm.rst");
        settings.desktopType = desktop;
        EXPECT_FALSE(SignIn());
        // The line is a code, a tab and a message, ended by CR LF. The other two desktops tell the
        // user through the recorder's status text alone.
        if (desktop == kDesktopJava) {
            EXPECT_EQ(ReadWholeFile(dir / "comm.rst"),
                      "-4\tInvalid user ID and/or password. Check your communication setup\r\n");
        } else {
            EXPECT_FALSE(fs::Exists(dir / "comm.rst"));
        }
    }
    EXPECT_EQ(recorder.Texts(WM_XFER_OPERATION).back(), "Sign in failed!");
    EXPECT_EQ(recorder.LastStatus(), "You have entered an invalid User ID or Password into your "
                                     "communications setup. Please resolve this problem and try "
                                     "again.");
    // The log runs on through the loop, so three lines mean one per refused sign-in.
    EXPECT_EQ(Count(Log(), "ERROR: Sign in failed!"), 3u);
}

// ---- backup ----

TEST_F(ExchangeTest, BackupIsDueByDateAndInterval) {
    // The clock stands at 2026-03-15 10:30.
    struct Case {
        const char* last;
        int interval;
        bool due;
    } cases[] = {
        {"20260314", 1, true},   // yesterday
        {"20260315", 1, false},  // today
        {"20260315", 0, true},   // interval 0: always
        {"20260301", 14, true},  // 14 days ago
        {"20260302", 14, false}, // 13 days ago
        {"20260316", 1, true},   // tomorrow: in the future
        {"20260318", 1, true},   {"20270101", 30, true},  {"2024-1-1", 1, true}, // not eight digits
        {"2026031", 1, true},    {"20261301", 1, true},                          // no such month
        {"", 5, true},           {"20260314", -1, false}, // a negative interval is a huge one
    };
    // A backup is due once the whole days since the last one reach the interval: from 1 to 15
    // March are 14 days, which meets 14, while from 2 March are 13, which does not. An interval of
    // 0 is met on the same day. A date in the future or one that cannot be read counts as due, so
    // a damaged setting does not stop backups.
    for (const Case& c : cases) {
        settings.lastBackup = c.last;
        settings.backupInterval = c.interval;
        CBackupTransaction backup(ctx);
        EXPECT_EQ(backup.IsDue(), c.due) << c.last << " / " << c.interval;
    }
}

TEST_F(ExchangeTest, BackupNotDueSendsNothingButRemovesTheOldArchive) {
    StartServer();
    ASSERT_TRUE(SignIn());
    // A left-over archive has to go, because CollectFiles would take it into the upload list as a
    // BACKUP file. It is written in lower case here and must still be found.
    WriteWholeFile(dir / "backup.zip", "stale");
    // Zero days have passed since this date and SetUp's interval is 1, so Run has nothing to do
    // and reports success.
    settings.lastBackup = "20260315";
    CBackupTransaction backup(ctx);
    EXPECT_TRUE(backup.Run());
    EXPECT_FALSE(fs::Exists(dir / "backup.zip"));
    EXPECT_FALSE(Has(Record(), "BACKUP"));
}

TEST_F(ExchangeTest, BackupArchivesTheSafeNames) {
    fs::MakeDirectory(dir / "data");
    WriteWholeFile(dir / "corvix1.ini", "[Setup]\r\nClaimDir=C:\\claims\\\r\n");
    // About 1.8 million bytes in a pattern that repeats every 977 lines: large enough to need many
    // blocks, yet easy to compress.
    std::string big;
    for (int i = 0; i < 200000; ++i)
        big += "line " + std::to_string(i % 977) + "\n";
    WriteWholeFile(dir / "data/payers.dat", big);
    WriteWholeFile(dir / "outside.txt", "outside the program directory");
    TempDir elsewhere;
    WriteWholeFile(elsewhere / "secret.txt", "not ours");
    // The name looks harmless but leads outside the root, so checking the text of the name is not
    // enough: the link's target decides.
    ASSERT_EQ(symlink((elsewhere / "secret.txt").c_str(), (dir / "link.txt").c_str()), 0);
    // The counterpart: a link whose target lies inside the root is accepted and archived under the
    // link's own name.
    ASSERT_EQ(symlink((dir / "corvix1.ini").c_str(), (dir / "inside.lnk").c_str()), 0);
    // The raw string leaves the backslashes to JSON, which reads each pair as one, so the client
    // receives data\payers.dat. The archive lists it with a forward slash.
    Configure(R"("backup_files": ["CORVIX1.INI", "data\\payers.dat", "..\\x", "/etc/passwd",
                 "link.txt", "data/../../x", "C:\\autoexec.bat", "inside.lnk", "nothere.dat",
                 "corvix1.ini"])");
    StartServer();
    ASSERT_TRUE(SignIn());
    CBackupTransaction backup(ctx);
    EXPECT_TRUE(backup.Run()) << Log();

    const std::string zip = dir / "BACKUP.ZIP";
    ASSERT_TRUE(fs::IsRegularFile(zip)) << Log();
    // A second reader, independent of Python's, tests the archive. The unzip program must be
    // installed where the tests run.
    auto test = platform::process::RunProgramAndWait({"unzip", "-tq", zip});
    EXPECT_TRUE(test.started);
    EXPECT_EQ(test.exitCode, 0);
    // Names as the server gave them, each once (the files are found
    // ignoring case, so CORVIX1.INI and corvix1.ini are one file).
    EXPECT_EQ(ListZip(zip), "CORVIX1.INI deflated8\n"
                            "data/payers.dat deflated8\n"
                            "inside.lnk deflated8\n");

    const std::string all = Log();
    // Each refused name leaves an error line of its own, while a permitted name without a file is
    // only a warning. Neither one fails the backup, and the remaining files are archived.
    for (const char* refused :
         {"..\\x", "/etc/passwd", "link.txt", "data/../../x", "C:\\autoexec.bat"})
        EXPECT_TRUE(Has(all, std::string("ERROR: Backup file name '") + refused +
                                 "' is outside the program directory; left out"))
            << refused;
    EXPECT_TRUE(Has(all, "INFO: Backup list retrieved, creating backup"));
    EXPECT_TRUE(Has(all, "INFO: Created backup file '" + zip + "'"));
    EXPECT_TRUE(Has(all, "WARNING: File 'nothere.dat' cannot be read"));
    EXPECT_EQ(recorder.Texts(WM_XFER_OPERATION).back(), "Creating backup of data files");
}

TEST_F(ExchangeTest, BackupRepliesWithoutUsableLists) {
    // The XML uses single quotes so that it can stand inside a JSON string below without any
    // escaping.
    const std::string head = "<?xml version='1.0'?><RESPONSE TYPE='BACKUP'><CODE>0</CODE>"
                             "<MESSAGE>OK</MESSAGE>";
    WriteWholeFile(dir / "a.dat", "a");
    // An absent or empty list, or one with nothing usable, means that there is nothing to back up
    // and counts as success. A FILE without a name means a broken reply and fails the whole
    // backup, even when a good entry such as a.dat came before it.
    struct Case {
        const char* what;
        std::string files;
        bool result;
    } cases[] = {
        {"no FILES element", "", true},
        {"an empty FILES element", "<FILES></FILES>", true},
        {"only unsafe names", "<FILES><FILE NAME='../a.dat'/></FILES>", true},
        {"a second FILE without NAME", "<FILES><FILE NAME='a.dat'/><FILE/></FILES>", false},
        {"a FILE with an empty NAME", "<FILES><FILE NAME=''/></FILES>", false},
    };
    StartServer();
    ASSERT_TRUE(SignIn());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.messages.clear();
        // The context outlives the case, so a notice marked as shown must be cleared, or it would
        // influence what the next case reports.
        ctx.errorShown = 0;
        // The server keeps running through the loop: the new text changes its answer to BACKUP
        // while the sign-in made before the loop stays in use.
        Configure(R"("faults": {"BACKUP": {"body": ")" + head + c.files + "</RESPONSE>\"}}");
        CBackupTransaction backup(ctx);
        EXPECT_EQ(backup.Run(), c.result);
        EXPECT_FALSE(fs::Exists(dir / "BACKUP.ZIP"));
        if (!c.result) {
            EXPECT_EQ(recorder.LastStatus(), std::string("An application error has occurred "
                                                         "while preparing to backup your "
                                                         "settings!") +
                                                 kSupportTail);
        }
    }
    EXPECT_TRUE(Has(Log(), "INFO: Incomplete attribute list from FILE element; backup failed!"));
}

TEST_F(ExchangeTest, FailedBackupRequestIsForgiven) {
    Configure(R"("backup_files": ["a.dat"], "faults": {"BACKUP": {"status": 500}})");
    WriteWholeFile(dir / "a.dat", "a");
    StartServer();
    ASSERT_TRUE(SignIn());
    CBackupTransaction backup(ctx);
    // A backup that cannot be requested must not hold up the claims, so Run returns true, and
    // errorShown is back at 0 as if no notice had been given.
    EXPECT_TRUE(backup.Run());
    EXPECT_EQ(ctx.errorShown, 0);
    // The failure's notice was shown, then cleared.
    auto statuses = recorder.Texts(WM_XFER_STATUS);
    // Two texts are expected: the notice itself, then an empty one that wipes it from the status
    // line.
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses.back(), "");
    EXPECT_FALSE(fs::Exists(dir / "BACKUP.ZIP"));
    EXPECT_TRUE(Has(Log(), "ERROR: Send of backup request failed!"));
}

TEST(BackupNameTest, OnlyNamesInsideTheRoot) {
    TempDir root;
    TempDir other;
    fs::MakeDirectory(root / "sub");
    WriteWholeFile(root / "sub/a.txt", "a");
    WriteWholeFile(other / "b.txt", "b");
    ASSERT_EQ(symlink(other.path().c_str(), (root / "away").c_str()), 0);
    // This link's target is relative, so it is resolved from the directory holding the link and
    // ends at root/sub. The other link is absolute and leaves the root.
    ASSERT_EQ(symlink("sub", (root / "near").c_str()), 0);
    // The check concerns the place and not whether the file exists, so missing.txt passes.
    // Backslashes count as separators and a drive letter is refused. The root itself is not
    // inside, which is why the empty name and "sub/..", which leads back to it, are both refused.
    struct Case {
        const char* name;
        bool inside;
    } cases[] = {
        {"sub/a.txt", true},    {"SUB\\A.TXT", true},     {"near/a.txt", true},
        {"missing.txt", true},  {"..\\x", false},         {"sub/../../x", false},
        {"/etc/passwd", false}, {"\\etc\\passwd", false}, {"C:\\x", false},
        {"away/b.txt", false},  {"away", false},          {"", false},
        {"sub/..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BackupNameInside(root.path(), c.name), c.inside) << c.name;
}

TEST(ZipBuilderTest, NothingToArchiveLeavesNoFile) {
    TempDir root;
    CZipBuilder zip(root.path(), nullptr);
    // Both files are absent, so no entry is ever added. Create then returns false, and an archive
    // without entries is not left behind.
    EXPECT_FALSE(zip.Create(root / "BACKUP.ZIP", {"none.dat", "gone\\too.dat"}));
    EXPECT_FALSE(fs::Exists(root / "BACKUP.ZIP"));
}

TEST(ZipBuilderTest, FailedArchiveWriteLeavesNoFile) {
    TempDir root;
    // Bytes that do not compress, so the entry's data is written in several
    // blocks while the file is read.
    std::string noise;
    // A fixed start value gives the same bytes in each run. The arithmetic wraps at 32 bits by
    // design, and the top byte is used because the low bits of such a generator repeat quickly.
    uint32_t x = 12345;
    for (int i = 0; i < 300000; ++i) {
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>(x >> 24);
    }
    WriteWholeFile(root / "a.dat", noise);
    WriteWholeFile(root / "b.dat", "small");
    CZipBuilder zip(root.path(), nullptr);
    int total = 0;
    // A first, undisturbed run counts the writes to the archive. Returning 0 lets each operation
    // go ahead. The loop below needs the total to place its failures from the end backwards.
    fs::SetFaultHook([&](fs::Op op, const std::string& path) {
        if (op == fs::Op::Write && path.find("BACKUP.ZIP") != std::string::npos) ++total;
        return 0;
    });
    ASSERT_TRUE(zip.Create(root / "BACKUP.ZIP", {"a.dat", "b.dat"}));
    // The disk fills up at each write in turn of the last entry and the
    // central directory. (A failure inside an earlier entry leaves minizip
    // holding that entry's header, which the leak checker would report.)
    for (int failAt = total - 12; failAt <= total; ++failAt) {
        int writes = 0;
        fs::SetFaultHook([&](fs::Op op, const std::string& path) {
            if (op != fs::Op::Write || path.find("BACKUP.ZIP") == std::string::npos) return 0;
            // The comparison is >= and not ==, since a full disk stays full: a later write, such
            // as one made while closing the archive, must fail too.
            return ++writes >= failAt ? 28 : 0;
        });
        EXPECT_FALSE(zip.Create(root / "BACKUP.ZIP", {"a.dat", "b.dat"})) << failAt;
        EXPECT_FALSE(fs::Exists(root / "BACKUP.ZIP")) << failAt;
    }
    // The hook is global and refers to local variables of the loop, so it has to be removed before
    // any other file operation runs it.
    fs::SetFaultHook(nullptr);
}

// ---- sign-off ----

TEST_F(ExchangeTest, SignOff) {
    StartServer();
    ASSERT_TRUE(SignIn());
    CLogoffTransaction logoff(ctx);
    EXPECT_TRUE(logoff.Run());
    // The request is matched as a JSON string, so its double quotes and the line break at its end
    // are compared too.
    EXPECT_TRUE(Has(Record(), JsonString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<REQUEST "
                                         "TYPE=\"LOGOFF\"/>\n")));
    EXPECT_EQ(recorder.Texts(WM_XFER_USER).back(), "User DOC&CO signed off");
    EXPECT_EQ(recorder.Texts(WM_XFER_OPERATION).back(), "Signing off, please wait...");

    // After a notice the operation line keeps the notice's context, and a
    // failed sign-off only writes the log.
    recorder.messages.clear();
    // Stands for a notice already given earlier in the run. The messages were cleared just before,
    // so an empty operation list below can only come from the second sign-off.
    ctx.errorShown = 1;
    // Takes effect on the running server, which makes the next LOGOFF fail while the session is
    // still the one from the first sign-in.
    Configure(R"("faults": {"LOGOFF": {"status": 503}})");
    CLogoffTransaction again(ctx);
    EXPECT_FALSE(again.Run());
    EXPECT_TRUE(recorder.Texts(WM_XFER_OPERATION).empty());
    const std::string all = Log();
    EXPECT_TRUE(Has(all, "INFO: Signoff successful"));
    EXPECT_TRUE(Has(all, "ERROR: Logout failed!"));
}

// ---- archiving ----

TEST_F(ExchangeTest, SummaryArchivedTwiceOnOneDay) {
    const std::string cvx = dir / "claims/cvx";
    // The parent is made first, as each of these calls makes one level.
    fs::MakeDirectory(dir / "claims");
    fs::MakeDirectory(cvx);
    settings.desktopType = kDesktopHcfa;
    // The name is the fixed clock's date as month, day and year, so 15 March 2026 gives 031526.
    WriteWholeFile(cvx + "/031526.SUM", "first");
    EXPECT_EQ(ArchiveDailySummary(ctx), 1);
    WriteWholeFile(cvx + "/031526.sum", "second"); // found ignoring case
    EXPECT_EQ(ArchiveDailySummary(ctx), 1);
    // The result is 1 here as well, so the return value does not tell whether a file was moved.
    // The missing .s02 below does.
    EXPECT_EQ(ArchiveDailySummary(ctx), 1); // nothing left: nothing happens
    EXPECT_EQ(ReadWholeFile(cvx + "/031526.s00"), "first");
    EXPECT_EQ(ReadWholeFile(cvx + "/031526.s01"), "second");
    EXPECT_FALSE(fs::Exists(cvx + "/031526.s02"));
    // One line is added for each rename. The source appears in the spelling found on disk, .SUM
    // and then .sum, and the third call, which moved nothing, adds no line.
    EXPECT_EQ(ReadWholeFile(dir / "archive.lst"),
              "Renaming " + cvx + "/031526.SUM to " + cvx + "/031526.s00 for archiving\r\n" +
                  "Renaming " + cvx + "/031526.sum to " + cvx + "/031526.s01 for archiving\r\n");

    // The UB92 desktop's summary carries "UB" and its archive name "ub".
    settings.desktopType = kDesktopUb92;
    WriteWholeFile(cvx + "/UB031526.SUM", "ub");
    ArchiveDailySummary(ctx);
    EXPECT_EQ(ReadWholeFile(cvx + "/ub031526.s00"), "ub");
    EXPECT_TRUE(
        Has(Log(), "INFO: Renamed " + cvx + "/031526.SUM to " + cvx + "/031526.s00 for archving"));
}

TEST_F(ExchangeTest, ArchiveDatedFileGivesUpAfterNinetyNine) {
    const std::string cvx = dir / "claims/cvx";
    fs::MakeDirectory(dir / "claims");
    WriteWholeFile(dir / "claims/RUN.NSF", "run");
    // The archive directory is made on first use.
    EXPECT_TRUE(ArchiveDatedFile(ctx, settings.claimDir, "RUN", ".NSF", settings.claimDir + "cvx",
                                 "", 'c'));
    // The new name is the date, the letter passed last and a two-digit number that starts at 00.
    EXPECT_EQ(ReadWholeFile(cvx + "/031526.c00"), "run");
    // Fills c01 to c98, which together with c00 makes 99 names in use. The next call has to give
    // up at this point, although no c99 exists.
    for (int n = 1; n < 99; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/031526.c%02d", n);
        WriteWholeFile(cvx + name, "taken");
    }
    WriteWholeFile(dir / "claims/RUN.NSF", "again");
    EXPECT_FALSE(ArchiveDatedFile(ctx, settings.claimDir, "RUN", ".NSF", settings.claimDir + "cvx",
                                  "", 'c'));
    // The claim stays under its old name, so giving up loses no data.
    EXPECT_EQ(ReadWholeFile(dir / "claims/RUN.NSF"), "again");
    EXPECT_TRUE(Has(Log(), "ERROR: Failed to rename " + dir / "claims/RUN.NSF" +
                               " to RUN with an extension between C00-C99. Only 99 runs per day "
                               "are possible without renaming some backup files."));
    // A missing source is no error of the log.
    EXPECT_FALSE(ArchiveDatedFile(ctx, settings.claimDir, "GONE", ".NSF", settings.claimDir + "cvx",
                                  "", 'c'));
}

TEST_F(ExchangeTest, ListedClaimFilesAreArchivedAndTheListDeleted) {
    fs::MakeDirectory(dir / "claims");
    WriteWholeFile(dir / "claims/CLM1.NSF", "one");
    WriteWholeFile(dir / "claims/clm2.nsf", "two");
    // Each line is cut down to a bare file name: the directory in front and the spaces, tabs and
    // line end behind are dropped, so the first line becomes CLM1.NSF and is looked up in the
    // claims directory. NONE.NSF does not exist and does not make the call fail.
    WriteWholeFile(dir / "files_hc.lst", "C:\\elsewhere\\CLM1.NSF  \r\nclm2.nsf\t\r\nNONE.NSF\r\n");
    EXPECT_TRUE(ArchiveListedClaimFiles(ctx, "files_hc.lst"));
    // The list is used up by the call, so the next run does not work through it again.
    EXPECT_FALSE(fs::Exists(dir / "files_hc.lst"));
    // Numbers are given in the order of the list, so the first line gets c00 and the second c01.
    EXPECT_EQ(ReadWholeFile(dir / "claims/cvx/031526.c00"), "one");
    EXPECT_EQ(ReadWholeFile(dir / "claims/cvx/031526.c01"), "two");
    EXPECT_FALSE(fs::Exists(dir / "claims/CLM1.NSF"));
    EXPECT_FALSE(ArchiveListedClaimFiles(ctx, "files_hc.lst")); // no list
    WriteWholeFile(dir / "files_ub.lst", "");
    EXPECT_FALSE(ArchiveListedClaimFiles(ctx, "files_ub.lst")); // no line
    // An empty list gives false like a missing one, but the file is still deleted.
    EXPECT_FALSE(fs::Exists(dir / "files_ub.lst"));
}

TEST_F(ExchangeTest, GetFileSizeByName) {
    WriteWholeFile(dir / "EDI1.ZIP", std::string(1234, 'e'));
    EXPECT_EQ(GetFileSizeByName(ctx, dir / "edi1.zip"), 1234);
    // A missing file gives 0, the same as an empty one. Only the warning in the log tells the two
    // apart.
    EXPECT_EQ(GetFileSizeByName(ctx, dir / "none.zip"), 0);
    EXPECT_TRUE(Has(Log(), "WARNING: Failed to open file '" + dir / "none.zip" +
                               "' to retrieve size: No such file or directory"));
}

// ---- uploads ----

TEST_F(ExchangeTest, MultipartTexts) {
    // Content-Length counts the XML after escaping, where "&amp;" is five characters. The lines
    // take 56 + 24 + 40 + 11 = 131 bytes, and the CR LF that closes the part is left out.
    EXPECT_EQ(CUploadTransaction::BuildXmlPart("CLAIM", "A&B.NSF"),
              "--pellora-multipart-boundary\r\nContent-Type: text/xml\r\nContent-Length: "
              "131\r\n\r\n<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n<REQUEST "
              "TYPE='UPLOAD'>\n<FILE TYPE='CLAIM' NAME='A&amp;B.NSF'/>\n</REQUEST>\n\r\n");
    // In the headers the name stays unescaped, because they are not XML. The size does not fit in
    // 32 bits, so this also shows that lengths are carried in 64.
    EXPECT_EQ(CUploadTransaction::BuildFilePartHeader("A&B.NSF", 5000000000LL),
              "--pellora-multipart-boundary\r\nContent-Location: CID: A&B.NSF\r\nContent-ID: "
              "A&B.NSF\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
              "binary\r\nContent-Disposition: inline\r\nContent-Length: 5000000000\r\n\r\n");
    // Starts with CR LF because the file's bytes come directly before it and bring no line end of
    // their own.
    EXPECT_EQ(CUploadTransaction::BuildClosingBoundary(), "\r\n--pellora-multipart-boundary--\r\n");
}

TEST_F(ExchangeTest, NoFileAtAll) {
    settings.desktopType = kDesktopJava;
    CUploadTransaction upload(ctx);
    CTransferFileList list;
    EXPECT_FALSE(upload.CollectFiles(list));
    EXPECT_EQ(list.Count(), 0);
    // An empty list is not a failed upload: CollectFiles returns false to say that there is
    // nothing, and UploadAll still returns true and writes both result files. No server runs in
    // this test, so nothing can have been sent.
    EXPECT_TRUE(upload.UploadAll(list));
    EXPECT_EQ(ReadWholeFile(dir / "comm.rst"), "0\tNo claim file to upload\r\n");
    // The first line is for claim files and the second for statistics files.
    EXPECT_EQ(ReadWholeFile(dir / "comm.stx"), "0\t no files sent\r\n0\t no files sent\r\n");
}

TEST_F(ExchangeTest, CollectionPreparesTheClaimsDirectoryAndOrdersTheList) {
    settings.desktopType = kDesktopHcfa;
    fs::MakeDirectory(dir / "claims");
    WriteWholeFile(dir / "claims/RUN7.NSF", "run");
    WriteWholeFile(dir / "files_hc.lst", "RUN7.NSF\r\n");
    // Numbers 0 and 1 are taken, the second by a lower-case name, so combined.out must become
    // CLM00002.NSF. RUN7.NSF is named in the list and goes to the archive instead of being
    // uploaded again.
    WriteWholeFile(dir / "CLM00000.NSF", "zero");
    WriteWholeFile(dir / "clm00001.nsf", "one");
    WriteWholeFile(dir / "combined.out", "combined");
    WriteWholeFile(dir / "EDI0315.zip", "stats");
    WriteWholeFile(dir / "BACKUP.ZIP", "backup");
    WriteWholeFile(dir / "other.837", "not for this desktop");
    CUploadTransaction upload(ctx);
    CTransferFileList list;
    ASSERT_TRUE(upload.CollectFiles(list));
    EXPECT_EQ(ReadWholeFile(dir / "CLM00002.NSF"), "combined");
    EXPECT_FALSE(fs::Exists(dir / "combined.out"));
    EXPECT_EQ(ReadWholeFile(dir / "claims/cvx/031526.c00"), "run");

    struct Want {
        const char* file;
        const char* name;
        const char* type;
        int64_t bytes;
    } want[] = {
        {"CLM00000.NSF", "CLM00000.NSF", "CLAIM", 4},
        {"CLM00002.NSF", "CLM00002.NSF", "CLAIM", 8},
        {"EDI0315.zip", "EDI0315.ZIP", "STATISTICS", 5},
        {"BACKUP.ZIP", "BACKUP.ZIP", "BACKUP", 6},
        {"clm00001.nsf", "CLM00001.NSF", "CLAIM", 3},
    };
    // Sorted by the names as they are on disk: upper case before lower.
    ASSERT_EQ(list.Count(), 5);
    // Positions in want: the claims 0, 1 and 4 come first, then the statistics file, then the
    // backup. Within the claims clm00001.nsf is last, since a lower-case letter sorts after the
    // upper-case ones. The name that is sent is in upper case all the same.
    const std::vector<int> order = {0, 1, 4, 2, 3};
    int64_t total = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const Want& w = want[order[i]];
        const CTransferFile& f = list.Files()[i];
        EXPECT_EQ(f.path, dir / w.file);
        EXPECT_EQ(f.name, w.name);
        EXPECT_EQ(f.type, w.type);
        // The size of an entry is that of the whole request body: the XML part, the file part's
        // header, the file's bytes and the closing boundary. This is the length announced for the
        // upload, so the pieces must be built from the same name and byte count.
        const int64_t size =
            static_cast<int64_t>(CUploadTransaction::BuildXmlPart(w.type, w.name).size() +
                                 CUploadTransaction::BuildFilePartHeader(w.name, w.bytes).size() +
                                 CUploadTransaction::BuildClosingBoundary().size()) +
            w.bytes;
        EXPECT_EQ(f.size, size) << w.file;
        total += size;
    }
    EXPECT_EQ(list.TotalSize(), total);
}

TEST_F(ExchangeTest, UploadsSendNamesUpperCasedAndEscapedOnlyInTheXmlPart) {
    settings.desktopType = kDesktopJava;
    // Since 131 is odd, each run of 256 bytes holds every byte value once: 0, 131, 6 and so on.
    // Zero bytes, CR and LF all occur, so text handling anywhere on the way would damage the file.
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += static_cast<char>((i * 131) % 256);
    WriteWholeFile(dir / "a&b.837", bytes);
    WriteWholeFile(dir / "clm00009.837", "ISA*00*~\r\nGS*HC~\r\n");
    StartServer();
    ASSERT_TRUE(SignIn());
    CUploadTransaction upload(ctx);
    CTransferFileList list;
    ASSERT_TRUE(upload.CollectFiles(list));
    ASSERT_TRUE(upload.UploadAll(list)) << Log();
    // A file is deleted once the server has accepted it, so it is not sent a second time.
    EXPECT_FALSE(fs::Exists(dir / "a&b.837"));
    EXPECT_FALSE(fs::Exists(dir / "clm00009.837"));

    const std::string rec = Record();
    EXPECT_FALSE(Has(rec, "upload_error")) << rec;
    EXPECT_TRUE(Has(rec, "\"name\": \"A&B.837\""));
    EXPECT_TRUE(Has(rec, "NAME='A&amp;B.837'"));
    EXPECT_TRUE(Has(rec, "\"content_location\": \"CID: A&B.837\", \"content_id\": \"A&B.837\""));
    EXPECT_TRUE(Has(rec, "\"name\": \"CLM00009.837\""));
    EXPECT_TRUE(Has(rec, "\"length\": 100000"));
    EXPECT_EQ(ReadWholeFile(dir / "comm.rst"),
              "1\tAll claim files have been successfully uploaded\r\n");
    EXPECT_EQ(ReadWholeFile(dir / "comm.stx"), "2\t files sent\r\n0\t no files sent\r\n");

    // The window saw both files counted and every byte of the list.
    ProgressModel model;
    for (const auto& m : recorder.messages)
        model.Apply(m, 0);
    EXPECT_EQ(model.counters[kCountClaimsSent], 2);
    // The progress total includes the multipart texts around the files, because TotalSize does
    // too.
    EXPECT_EQ(model.overallDone, static_cast<uint64_t>(list.TotalSize()));
    EXPECT_EQ(model.filePosition, 100);
    EXPECT_EQ(recorder.Texts(WM_XFER_FILE_LABEL),
              (std::vector<std::string>{
                  "Sending: A&B.837 (1 of 2)", "File sent, waiting for server response...",
                  "Sending: CLM00009.837 (2 of 2)", "File sent, waiting for server response..."}));
}

TEST_F(ExchangeTest, RefusedUploadsStopTheRunAndStay) {
    settings.desktopType = kDesktopJava;
    // In the first case the second request is refused, after the first file has been accepted and
    // deleted. In the second case the first file is refused by name, and the run stops there, so
    // CLM00002.837 stays although the server would have taken it.
    struct Case {
        const char* refuse;
        bool firstDeleted;
        const char* result;
        const char* statistics;
    } cases[] = {
        {R"({"order": [2]})", true,
         "2\tSome claim files have been sucessfully uploaded but not all\r\n",
         "1\t files sent\r\n0\t no files sent\r\n"},
        {R"({"names": ["CLM00001.837"]})", false, "-1\tAll claim files have failed to upload\r\n",
         "0\t no files sent\r\n0\t no files sent\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refuse);
        // Written anew in each round, since the first round deletes CLM00001.837.
        WriteWholeFile(dir / "CLM00001.837", "first claim");
        WriteWholeFile(dir / "CLM00002.837", "second claim");
        WriteWholeFile(dir / "EDI1.ZIP", "statistics");
        fs::RemoveFile(dir / "comm.rst");
        fs::RemoveFile(dir / "comm.stx");
        recorder.messages.clear();
        ctx.errorShown = 0;
        Configure(std::string("\"refuse_uploads\": ") + c.refuse);
        // The server is restarted for each case, and StartServer then stores the new port in the
        // settings.
        server.Stop();
        StartServer();
        ASSERT_TRUE(SignIn());
        CUploadTransaction upload(ctx);
        CTransferFileList list;
        ASSERT_TRUE(upload.CollectFiles(list));
        EXPECT_FALSE(upload.UploadAll(list));
        EXPECT_EQ(fs::Exists(dir / "CLM00001.837"), !c.firstDeleted);
        EXPECT_TRUE(fs::Exists(dir / "CLM00002.837"));
        EXPECT_TRUE(fs::Exists(dir / "EDI1.ZIP")); // never tried
        EXPECT_EQ(ReadWholeFile(dir / "comm.rst"), c.result);
        EXPECT_EQ(ReadWholeFile(dir / "comm.stx"), c.statistics);
        ProgressModel model;
        for (const auto& m : recorder.messages)
            model.Apply(m, 0);
        // The count includes the file being tried, not only the accepted ones: one accepted plus
        // one refused gives 2, and a refusal of the very first file gives 1.
        EXPECT_EQ(model.counters[kCountClaimsSent], c.firstDeleted ? 2 : 1);
        EXPECT_EQ(model.counters[kCountStatisticsSent], 0);
        EXPECT_EQ(recorder.Texts(WM_XFER_STATUS).size(), 1u);
    }
    const std::string all = Log();
    EXPECT_TRUE(Has(all, "ERROR: Failed to send file CLM00002.837: Upload of CLM00002.837 "
                         "refused"));
    EXPECT_TRUE(Has(all, "ERROR: Upload failed!"));
}

TEST_F(ExchangeTest, FileTruncatedAfterCollectionFailsAndStays) {
    settings.desktopType = kDesktopJava;
    WriteWholeFile(dir / "CLM00001.837", std::string(300000, 'c'));
    StartServer();
    ASSERT_TRUE(SignIn());
    CUploadTransaction upload(ctx);
    CTransferFileList list;
    ASSERT_TRUE(upload.CollectFiles(list));
    // The size was taken at collection, so the request announces about 300000 bytes and the file
    // can supply only 1000. The upload must fail, and the shortened file must stay as it is.
    WriteWholeFile(dir / "CLM00001.837", std::string(1000, 'c'));
    EXPECT_FALSE(upload.UploadAll(list));
    EXPECT_EQ(ReadWholeFile(dir / "CLM00001.837"), std::string(1000, 'c'));
    EXPECT_EQ(recorder.Texts(WM_XFER_STATUS).size(), 1u);
    EXPECT_EQ(ReadWholeFile(dir / "comm.rst"), "-1\tAll claim files have failed to upload\r\n");

    // Grown instead: the write past the announced length fails, once.
    recorder.messages.clear();
    WriteWholeFile(dir / "CLM00001.837", std::string(1000, 'c'));
    // A new list is needed because the sizes are fixed when the files are collected.
    CTransferFileList again;
    ASSERT_TRUE(upload.CollectFiles(again));
    WriteWholeFile(dir / "CLM00001.837", std::string(200000, 'g'));
    EXPECT_FALSE(upload.UploadAll(again));
    EXPECT_TRUE(fs::Exists(dir / "CLM00001.837"));
    EXPECT_EQ(recorder.Texts(WM_XFER_STATUS).size(), 1u);
    EXPECT_FALSE(Has(Record(), "\"upload\":")) << "no upload may have been accepted";
}

TEST_F(ExchangeTest, ServerClosingMidBodyGivesOneNotice) {
    settings.desktopType = kDesktopJava;
    // Far more than the 65536 bytes the server will read, so most of the body is still unsent when
    // it closes the connection.
    WriteWholeFile(dir / "CLM00001.837", std::string(8'000'000, 'x'));
    StartServer();
    ASSERT_TRUE(SignIn());
    // Set after the sign-in. From here on the server reads part of an upload and closes the
    // connection without an answer.
    Configure(R"("faults": {"UPLOAD": {"read_limit": 65536, "close": true}})");
    CUploadTransaction upload(ctx);
    CTransferFileList list;
    ASSERT_TRUE(upload.CollectFiles(list));
    EXPECT_FALSE(upload.UploadAll(list));
    EXPECT_TRUE(fs::Exists(dir / "CLM00001.837"));
    // The break can surface at more than one step of the request, yet the user gets one notice and
    // the log one line of each kind.
    EXPECT_EQ(recorder.Texts(WM_XFER_STATUS).size(), 1u) << Log();
    EXPECT_EQ(ctx.errorShown, 1);
    const std::string all = Log();
    EXPECT_EQ(Count(all, "ERROR: Upload failed!"), 1u) << all;
    EXPECT_EQ(Count(all, "Exception: Sending file to server"), 1u) << all;
}

// A connection the server resets while an upload goes (its line broke, or
// it crashed) is a lost connection, as one cut during a download, whether
// the client finds out while it sends (the reset comes at once) or while it
// reads (it comes later): the user gets "terminated", not "interrupted" or
// the support notice of an internal error, and the rest of the run is left
// for the next one.
TEST_F(ExchangeTest, AConnectionResetDuringAnUploadIsALostConnection) {
    settings.desktopType = kDesktopJava;
    size_t lost = 0;
    for (int readFirst : {0, 65536}) {
        SCOPED_TRACE(readFirst);
        WriteWholeFile(dir / "CLM00001.837", std::string(8'000'000, 'x'));
        WriteWholeFile(dir / "CLM00002.837", "second");
        recorder.messages.clear();
        // Both flags live in the shared context, so they are reset, and the checks below speak for
        // this round alone.
        ctx.serverLost = 0;
        ctx.errorShown = 0;
        // Removes the fault of the round before, so the restarted server begins with plain
        // behaviour and gets the reset only after the sign-in.
        Configure("");
        server.Stop();
        StartServer();
        ASSERT_TRUE(SignIn());
        Configure(R"("faults": {"UPLOAD": {"read_limit": )" + std::to_string(readFirst) +
                  R"(, "reset": true}})");
        CUploadTransaction upload(ctx);
        CTransferFileList list;
        ASSERT_TRUE(upload.CollectFiles(list));
        EXPECT_FALSE(upload.UploadAll(list));
        EXPECT_TRUE(fs::Exists(dir / "CLM00001.837"));
        EXPECT_TRUE(fs::Exists(dir / "CLM00002.837"));
        const std::vector<std::string> notices = recorder.Texts(WM_XFER_STATUS);
        ASSERT_EQ(notices.size(), 1u) << Log();
        // Searching backwards from position 0 can match at the very start only, so this checks how
        // the notice begins and leaves its ending open.
        EXPECT_EQ(notices[0].rfind("The connection to Pellora Claims was terminated.", 0), 0u)
            << notices[0];
        EXPECT_EQ(ctx.serverLost.load(), 1);
        // The log is not cleared between rounds, so the expected count grows with them: 1 after
        // the first and 2 after the second.
        EXPECT_EQ(Count(Log(), ": 12030: "), ++lost) << Log();
    }
}

// libcurl's results for a connection that went away, whatever step saw it:
// each is the lost connection.
TEST(CurlErrorTest, AResetOrAFailedSendIsALostConnection) {
    // CURLE_SSL_CONNECT_ERROR appears twice because the code alone does not settle the outcome:
    // the detail text separates a reset during the handshake from a certificate that fails
    // verification. The out-of-memory row shows that an error unrelated to the connection keeps
    // its own result.
    const struct {
        CURLcode code;
        const char* detail;
        int32_t expected;
    } cases[] = {
        {CURLE_SEND_ERROR, "Send failure: Connection reset by peer", kErrConnectionAborted},
        {CURLE_SEND_ERROR, "OpenSSL SSL_write: Broken pipe, errno 32", kErrConnectionAborted},
        {CURLE_RECV_ERROR, "Recv failure: Connection reset by peer", kErrConnectionAborted},
        {CURLE_SEND_FAIL_REWIND, "necessary data rewind wasn't possible", kErrConnectionAborted},
        {CURLE_GOT_NOTHING, "Empty reply from server", kErrConnectionAborted},
        {CURLE_SSL_CONNECT_ERROR, "OpenSSL SSL_connect: Connection reset by peer in connection",
         kErrConnectionAborted},
        {CURLE_SSL_CONNECT_ERROR, "error:0A000086:SSL routines::certificate verify failed",
         kErrSecureChannel},
        {CURLE_OUT_OF_MEMORY, "Out of memory", kErrInternal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(MapCurlError(c.code, c.detail).Code(), c.expected);
    }
}

TEST_F(ExchangeTest, BackupUploadRecordsTheDate) {
    settings.desktopType = kDesktopJava;
    // Fourteen days before the fixed clock's date, which is past the interval of 7, so the backup
    // is due.
    settings.lastBackup = "20260301";
    settings.backupInterval = 7;
    // Equal bytes compress well, so the length recorded by the server can be told apart from the
    // 50000 bytes of the file itself.
    WriteWholeFile(dir / "settings.dat", std::string(50000, 's'));
    Configure(R"("backup_files": ["settings.dat"])");
    StartServer();
    ASSERT_TRUE(SignIn());
    CBackupTransaction backup(ctx);
    ASSERT_TRUE(backup.Run());
    ASSERT_TRUE(fs::Exists(dir / "BACKUP.ZIP")) << Log();
    // The size is taken now because a successful upload deletes the archive.
    const int64_t zipSize = fs::FileSize(dir / "BACKUP.ZIP");
    CUploadTransaction upload(ctx);
    CTransferFileList list;
    ASSERT_TRUE(upload.CollectFiles(list));
    // settings.dat is in the same directory but is no file to upload, so the archive is the only
    // entry.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Files()[0].type, "BACKUP");
    ASSERT_TRUE(upload.UploadAll(list)) << Log();
    EXPECT_FALSE(fs::Exists(dir / "BACKUP.ZIP"));
    EXPECT_TRUE(Has(Record(), "\"type\": \"BACKUP\", \"name\": \"BACKUP.ZIP\""));
    EXPECT_TRUE(Has(Record(), "\"length\": " + std::to_string(zipSize)));
    // The clock's date replaces 20260301 in memory first. Save then carries it to ferrix.ini,
    // where the next run can read it.
    EXPECT_EQ(settings.lastBackup, "20260315");
    settings.Save();
    EXPECT_EQ(platform::profile::GetString(dir / "ferrix.ini", "Main", "LastBackup", "", 260),
              "20260315");
    ProgressModel model;
    for (const auto& m : recorder.messages)
        model.Apply(m, 0);
    EXPECT_EQ(model.counters[kCountBackupsCreated], 1);
}

} // namespace
