// Downloads against the HTTPS test server: the list, GET of each file, ACK and
// NAK, report archives made by the balx tool and expanded into cvx, and
// update packages made by Python's zipfile, hostile ones included.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompt.h"
#include "testsupport/archive/hostile_entries.h"
#include "testsupport/archive/python_zip.h"
#include "testsupport/archive/update_signer.h"
#include "testsupport/common/files.h"
#include "testsupport/transfer/server_bed.h"
#include "testsupport/transfer/transfer_server.h"
#include "transfer/download_transaction.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"
#include "transfer/sign_in.h"
#include "transfer/system_info.h"

using testsupport::common::ModeOf;
using testsupport::common::ReadWholeFile;
using testsupport::common::TempDir;
using testsupport::common::WriteWholeFile;
using testsupport::transfer::JsonString;
using testsupport::transfer::ProgressRecorder;
using namespace transfer;
namespace fs = platform::fs;

namespace {

// A plain, case-sensitive substring test. An empty needle is found in any text, so a check built
// on one would prove nothing.
bool Has(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}
// Counts matches that do not overlap, since the search resumes behind the whole match: "aa" is
// counted twice in "aaaa". The needle must not be empty, because the position would then stay
// where it is and the loop would not end.
size_t Count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = 0; (at = hay.find(needle, at)) != std::string::npos; at += needle.size())
        ++n;
    return n;
}

// Builds the text a posted acknowledgement has in the server's record: the XML document quoted as
// a JSON string under the key "body". With the opening quote and the closing quote and comma
// included, a match covers the whole body, so a longer message or a different name does not pass.
std::string Ack(const char* type, const std::string& name, const std::string& message) {
    return "\"body\": " +
           JsonString(CDownloadTransaction::BuildAcknowledgement(type, name, message)) + ",";
}

using testsupport::archive::MakeZip;

// A test puts the files to be served into `files`, describes them with Configure, signs in once
// and calls Download. It then compares what the server recorded, what the log and the progress
// messages say, and what lies in `program`.
class DownloadTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so the tests can rely on a
    // prepared bed and an open log.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(bed.Prepare(error)) << error;
        // 15 March 2026.
        platform::clock::SetCurrentClock(
            std::make_shared<platform::clock::FixedClock>(2026, 3, 15, 10, 30, 0));
        // This number comes back in the status text that ListTotalAndMalformedEntries expects when
        // the list fails.
        settings.supportContact = "555-0100";
        // With this desktop type report archives are expanded. The tests for the Java desktop
        // change it before they sign in.
        settings.desktopType = kDesktopHcfa;
        settings.claimDir = dir / "claims/";
        fs::MakeDirectory(dir / "claims");
        ctx.settings = &settings;
        ctx.log = &log;
        ctx.sink = &recorder;
        // The system information is one object shared by the whole process. Without this reset a
        // test would start with whatever an earlier one left in it.
        GetSystemInfo() = SystemInfo{};
        ASSERT_TRUE(log.Open("ferrix.txt", 0, 0));
    }

    void TearDown() override {
        // The clock is shared by the process too, so the fixed date has to be taken back before
        // other tests run.
        platform::clock::ResetCurrentClock();
        log.Close();
        // No download is ever left half-written under any name.
        for (const std::string& name : fs::FindFiles(program, "*.*"))
            EXPECT_EQ(name.find(".download-"), std::string::npos) << name;
    }

    // `downloads` is the JSON list of offered files; `extra` more keys.
    void Configure(const std::string& downloads, const std::string& extra = "") {
        // Passes the members of a JSON object without its braces; the comma is added only when
        // `extra` has something to follow it. Tests call this again while the server runs to
        // change what it offers, so one sign-in can serve several downloads.
        bed.Configure("\"downloads\": " + downloads + (extra.empty() ? "" : ", " + extra));
    }

    // The ASSERT macros leave this helper only, not the test that called it: after a failed start
    // or sign-in the test is marked failed, but its next lines still run.
    void StartAndSignIn() {
        std::string error;
        ASSERT_TRUE(bed.Start(error)) << error;
        bed.Point(settings);
        CLoginTransaction login(ctx);
        ASSERT_TRUE(login.Run()) << Log();
    }

    // RequestList and DownloadAll as the worker runs them.
    bool Download(int expectedFiles) {
        // The transaction and the list are new on each call, while `ctx` is shared, so the log and
        // the recorded messages pile up over the calls of one test. The checks are EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        CDownloadTransaction download(ctx);
        CTransferFileList list;
        EXPECT_TRUE(download.RequestList(list)) << Log();
        EXPECT_EQ(list.Count(), expectedFiles);
        // True does not mean that every file was accepted: a report that fails to expand or a
        // refused package gets a NAK and the run still returns true. False comes from the failures
        // that stop the run, such as a partial body or an unusable name.
        return download.DownloadAll(list);
    }

    // A BAL archive of the named files of `files`, made by the balx tool.
    void MakeBal(const std::string& archive, const std::vector<std::string>& names) {
        // The archive is written into `files`, where the server finds it. MakeBal("r1.bal",
        // {"INSUR.SUM"}) runs the tool with "c", the full path of r1.bal and the full path of
        // INSUR.SUM, so the members must have been written before.
        std::vector<std::string> argv{BALX_PROGRAM, "c", files + "/" + archive};
        for (const std::string& n : names)
            argv.push_back(files + "/" + n);
        auto r = platform::process::RunProgramAndWait(argv);
        ASSERT_TRUE(r.started && r.exitCode == 0) << r.error;
    }

    std::string Log() { return testsupport::transfer::ReadLogFile(log); }
    std::string Record() { return bed.Record(); }
    // Adds up the amounts in lParam of the count messages whose wParam names this counter. The sum
    // covers the whole test, not just the last Download.
    int Counted(int counter) {
        int n = 0;
        for (const auto& m : recorder.messages)
            if (m.id == WM_XFER_COUNT && m.wParam == counter) n += static_cast<int>(m.lParam);
        return n;
    }

    // `bed` has to come first, because the three references below it are bound to its members.
    // Members are destroyed in reverse order, so the log and the context are gone before the bed
    // is.
    testsupport::transfer::ServerBed bed{"transfer-dl"};
    TempDir& dir = bed.dir;
    const std::string& program = bed.program;
    const std::string& files = bed.files;
    CTransferSettings settings;
    CRuntimeLog log;
    ProgressRecorder recorder;
    // Holds pointers to the settings, the log and the recorder above. A test can therefore change
    // `settings` after SetUp and the next transaction sees the change.
    TransferContext ctx;
};

} // namespace

// Both kinds of slash and a drive prefix count as separators, whatever the platform. What is left
// may still be "." or "..", and these give an empty name: "a/.." is reduced to ".." and then to
// "".
TEST(DownloadNamesTest, ServerNamesAreReducedToBareNames) {
    struct Case {
        const char* name;
        const char* bare;
    } cases[] = {
        {"REPORT.BAL", "REPORT.BAL"},
        {"../x", "x"},
        {"..\\..\\x", "x"},
        {"C:\\WINDOWS\\x.dll", "x.dll"},
        {"/etc/passwd", "passwd"},
        {"C:x", "x"},
        {"..", ""},
        {"a/..", ""},
        {"", ""},
        {"dir/", ""},
        {".", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BareDownloadName(c.name), c.bare) << c.name;
}

// Markup characters are escaped in the file name and in the message. The apostrophe becomes &apos;
// as well, which is why HostilePackagesAreRefusedWhole looks for that spelling in the record.
TEST(DownloadNamesTest, AcknowledgementDocument) {
    EXPECT_EQ(
        CDownloadTransaction::BuildAcknowledgement("NAK", "a&b<1>.zip", "Unzip of 'x' failed"),
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n"
        "<REQUEST TYPE='NAK'>\n<FILENAME>a&amp;b&lt;1&gt;.zip</FILENAME>\n"
        "<MESSAGE>Unzip of &apos;x&apos; failed</MESSAGE>\n</REQUEST>\n");
}

// The Java desktop is chosen because the result file comm.rst is written for it; here it must
// carry code 3, while a run that did fetch reports ends with code 4.
TEST_F(DownloadTest, EmptyListFetchesNothing) {
    settings.desktopType = kDesktopJava;
    Configure("[]");
    StartAndSignIn();
    EXPECT_TRUE(Download(0));
    // The quotes are part of the needle: they match a method as the record's JSON holds it, not
    // the letters GET inside some body.
    EXPECT_FALSE(Has(Record(), "\"GET\""));
    EXPECT_FALSE(Has(Record(), "TYPE='ACK'"));
    EXPECT_EQ(ReadWholeFile(program + "/comm.rst"), "3\tNo report files to download\r\n");
    EXPECT_TRUE(Has(Log(), "INFO: Download of reports and updates finished"));
    EXPECT_EQ(recorder.Texts(WM_XFER_OPERATION).back(), "Download complete");
}

TEST_F(DownloadTest, ListTotalAndMalformedEntries) {
    WriteWholeFile(files + "/a.txt", std::string(1500, 'a'));
    // g.bin is declared with 3000000000 bytes but is not offered, so the total below has to be the
    // 1500 bytes of a.txt alone.
    Configure(R"([{"type": "TEXT", "name": "a.txt", "object": "/files/a.txt"}])",
              R"("generated": {"g.bin": 3000000000})");
    StartAndSignIn();
    CDownloadTransaction download(ctx);
    CTransferFileList list;
    ASSERT_TRUE(download.RequestList(list));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Files()[0].path, "/files/a.txt");
    EXPECT_EQ(list.Files()[0].name, "a.txt");
    EXPECT_EQ(list.Files()[0].type, "TEXT");
    // Has to be fatal: back() on an empty vector is undefined.
    ASSERT_FALSE(recorder.messages.empty());
    EXPECT_EQ(recorder.messages.back().id, WM_XFER_TOTAL_SIZE);
    EXPECT_EQ(recorder.messages.back().lParam, 1500);

    // A FILE element without its object name fails the list.
    Configure(R"([{"type": "TEXT", "name": "a.txt", "object": ""}])");
    CTransferFileList bad;
    EXPECT_FALSE(download.RequestList(bad));
    EXPECT_TRUE(Has(Log(), "INFO: Incomplete attribute list from FILE element; download failed!"));
    EXPECT_EQ(recorder.LastStatus(),
              "An application error has occurred while downloading files from the server! Please "
              "contact Pellora Claims technical support at 555-0100.");

    // A total above 32 bits is carried whole.
    Configure(R"([{"type": "BIG", "name": "g.bin", "object": "g.bin"}])",
              R"("generated": {"g.bin": 5000000000})");
    CTransferFileList big;
    ASSERT_TRUE(download.RequestList(big));
    // Cut to 32 bits, 5000000000 would arrive as 705032704, so the comparison would show any
    // narrowing on the way from the list to the message.
    EXPECT_EQ(recorder.messages.back().lParam, 5000000000LL);
}

TEST_F(DownloadTest, SecondReportFailingToExpandIsRejected) {
    WriteWholeFile(files + "/INSUR.SUM", "summary of the day\r\n");
    MakeBal("r1.bal", {"INSUR.SUM"});
    WriteWholeFile(files + "/r2.bal", "this is no archive at all");
    // The second type is written in lower case on purpose: r2.bal must still be treated as a
    // report, or no extraction would be tried and no NAK sent.
    Configure(R"([{"type": "REPORT", "name": "r1.bal", "object": "r1.bal"},
                  {"type": "report", "name": "r2.bal", "object": "r2.bal"}])");
    StartAndSignIn();
    // The run succeeds although r2.bal is rejected: a report that arrived whole but cannot be
    // expanded does not stop the downloads.
    EXPECT_TRUE(Download(2));

    const std::string record = Record();
    EXPECT_TRUE(Has(record, Ack("ACK", "r1.bal", "Download successful"))) << record;
    EXPECT_TRUE(Has(record, Ack("NAK", "r2.bal", "Report extraction failed!"))) << record;
    // The record is in the order of the requests, so comparing positions shows that the first
    // report was acknowledged before the second was rejected.
    EXPECT_LT(record.find("TYPE='ACK'"), record.find("TYPE='NAK'"));
    // Only r1.bal counts. A report that was received but not expanded adds nothing.
    EXPECT_EQ(Counted(kCountReportsReceived), 1);
    const std::string all = Log();
    EXPECT_TRUE(Has(all, "ERROR: Failed to extract report files from " + program + "/r2.bal"));
    EXPECT_TRUE(Has(all, "ERROR: Report extraction failed!"));
    // The result file belongs to the Java desktop only.
    EXPECT_FALSE(fs::Exists(program + "/comm.rst"));
}

TEST_F(DownloadTest, ReportArchiveIsFiledInCvx) {
    WriteWholeFile(files + "/INSUR.SUM", "summary\r\n");
    WriteWholeFile(files + "/A.835", "ISA*first~");
    WriteWholeFile(files + "/B.835", "ISA*second~");
    MakeBal("reports.bal", {"INSUR.SUM", "A.835", "B.835"});
    WriteWholeFile(program + "/insur.sum", "yesterday's summary"); // removed before the download
    // The object path has a directory that the name lacks. The label, the log line and the local
    // file all go by the name.
    Configure(R"([{"type": "REPORT", "name": "reports.bal", "object": "/x/reports.bal"}])");
    StartAndSignIn();
    EXPECT_TRUE(Download(1));

    const std::string archive = program + "/reports.bal";
    EXPECT_TRUE(Has(Log(), "INFO: Extracted 3 reports from " + archive)) << Log();
    // INSUR.SUM is filed under the date of the fixed clock, month, day and year with two digits
    // each: 15 March 2026 gives 031526. The .835 files keep their own names.
    EXPECT_EQ(ReadWholeFile(dir / "claims/cvx/031526.i00"), "summary\r\n");
    EXPECT_EQ(ReadWholeFile(dir / "claims/cvx/A.835"), "ISA*first~");
    EXPECT_EQ(ReadWholeFile(dir / "claims/cvx/B.835"), "ISA*second~");
    // The expanded files must not stay behind in the program directory, nor the archive itself,
    // once they are filed in cvx.
    EXPECT_EQ(fs::FindFiles(program, "*.835").size(), 0u);
    EXPECT_FALSE(fs::Exists(archive));
    EXPECT_FALSE(fs::Exists(program + "/INSUR.SUM"));
    // Both spellings are checked, because on a file system that tells case apart the old insur.sum
    // and the new INSUR.SUM are two files.
    EXPECT_FALSE(fs::Exists(program + "/insur.sum"));
    // The counter goes up by one for the archive, not by three for the reports in it.
    EXPECT_EQ(Counted(kCountReportsReceived), 1);
    EXPECT_TRUE(Has(Record(), Ack("ACK", "reports.bal", "Download successful")));
    EXPECT_EQ(recorder.Texts(WM_XFER_FILE_LABEL),
              (std::vector<std::string>{"Receiving: reports.bal (1 of 1)"}));
}

TEST_F(DownloadTest, JavaDesktopKeepsReportsUnexpanded) {
    settings.desktopType = kDesktopJava;
    // There is no claim directory in this test, so the download has to succeed without a place to
    // file reports in.
    settings.claimDir.clear();
    WriteWholeFile(files + "/INSUR.SUM", "summary\r\n");
    MakeBal("rep.bal", {"INSUR.SUM"});
    Configure(R"([{"type": "REPORT", "name": "rep.bal", "object": "rep.bal"}])");
    StartAndSignIn();
    EXPECT_TRUE(Download(1));
    // The archive must arrive byte for byte and stay under its own name, since nothing on this
    // side opens it.
    EXPECT_EQ(ReadWholeFile(program + "/rep.bal"), ReadWholeFile(files + "/rep.bal"));
    EXPECT_FALSE(fs::Exists(program + "/INSUR.SUM"));
    EXPECT_TRUE(Has(Record(), Ack("ACK", "rep.bal", "Download successful")));
    // The result file is compared byte for byte, with its code, tab, wording and line end, so a
    // change to any of them in the program has to be made here too.
    EXPECT_EQ(ReadWholeFile(program + "/comm.rst"),
              "4\tAll report files have sucessfully download\r\n");
}

TEST_F(DownloadTest, ReplyWithoutLengthIsTakenWhole) {
    std::string body;
    // Only the low eight bits of i * 7 are kept. As 7 and 256 have no common factor, 256 bytes in
    // a row hold each byte value once, zero bytes and line ends included, so a transfer that
    // treated the body as text would alter it.
    for (int i = 0; i < 40000; ++i)
        body += static_cast<char>(i * 7);
    WriteWholeFile(files + "/notes.dat", body);
    // A fault is keyed by method and object, "GET notes.dat", so it leaves the sign-in, the list
    // and the acknowledgement alone.
    Configure(R"([{"type": "DATA", "name": "notes.dat", "object": "notes.dat"}])",
              R"("faults": {"GET notes.dat": {"no_length": true}})");
    StartAndSignIn();
    EXPECT_TRUE(Download(1)) << Log();
    EXPECT_EQ(ReadWholeFile(program + "/notes.dat"), body);
    EXPECT_TRUE(Has(Record(), Ack("ACK", "notes.dat", "Download successful")));
    // Without a size the file shows 0 % until it ends, never a division by 0.
    bool sized = false;
    for (const auto& m : recorder.messages) {
        if (m.id == WM_XFER_FILE_SIZE) {
            EXPECT_EQ(m.lParam, 0);
            sized = true;
        }
    }
    EXPECT_TRUE(sized);
}

TEST_F(DownloadTest, CutReplyWithoutLengthIsRejected) {
    WriteWholeFile(files + "/cut.dat", std::string(50000, 'c'));
    WriteWholeFile(files + "/next.dat", "next");
    // A file of the same name already exists. It may be replaced only after the new one has
    // arrived whole, so its old text must survive the failed transfer.
    WriteWholeFile(program + "/cut.dat", "the old file stays");
    // Without a length there is no number to compare the received bytes with. Only the way the
    // connection ended can show that the body was cut, hence a NAK message different from the one
    // for a wrong length.
    Configure(R"([{"type": "DATA", "name": "cut.dat", "object": "cut.dat"},
                  {"type": "DATA", "name": "next.dat", "object": "next.dat"}])",
              R"("faults": {"GET cut.dat": {"no_length": true, "cut": true}})");
    StartAndSignIn();
    EXPECT_FALSE(Download(2));
    EXPECT_TRUE(Has(Record(), Ack("NAK", "cut.dat",
                                  "Partial download; transfer ended before the whole file was "
                                  "received")))
        << Record();
    // next.dat must not even be requested. A negative check also passes when the needle is
    // misspelled, so this text has to keep the form of the record, with the slash that the request
    // adds to the object name.
    EXPECT_FALSE(Has(Record(), "\"path\": \"/next.dat\""));
    EXPECT_EQ(ReadWholeFile(program + "/cut.dat"), "the old file stays");
    EXPECT_FALSE(fs::Exists(program + "/next.dat"));
}

TEST_F(DownloadTest, ShortBodyIsRejectedAndStopsTheDownloads) {
    WriteWholeFile(files + "/short.dat", std::string(600, 's'));
    WriteWholeFile(files + "/later.dat", "later");
    // The reply announces 1000 bytes and carries 600. The difference alone must reject the file,
    // and later.dat is then not fetched.
    Configure(R"([{"type": "DATA", "name": "short.dat", "object": "short.dat"},
                  {"type": "DATA", "name": "later.dat", "object": "later.dat"}])",
              R"("faults": {"GET short.dat": {"content_length": 1000}})");
    StartAndSignIn();
    EXPECT_FALSE(Download(2));
    const std::string record = Record();
    EXPECT_TRUE(Has(record, Ack("NAK", "short.dat",
                                "Partial download; transfer length doesn't match content length")))
        << record;
    EXPECT_FALSE(Has(record, "\"path\": \"/later.dat\""));
    EXPECT_FALSE(fs::Exists(program + "/short.dat"));
    EXPECT_FALSE(fs::Exists(program + "/later.dat"));
    EXPECT_TRUE(Has(Log(), "WARNING: Download failed; Actual file length doesn't match content "
                           "length header!"));
    // The file bar ends at 0 after the failed save.
    int last = -1;
    for (const auto& m : recorder.messages)
        if (m.id == WM_XFER_FILE_PERCENT) last = static_cast<int>(m.wParam);
    EXPECT_EQ(last, 0);
}

TEST_F(DownloadTest, XmlRepliesToAGet) {
    WriteWholeFile(files + "/err.dat", "unused");
    WriteWholeFile(files + "/ok.dat", "unused");
    const std::string error = "<RESPONSE TYPE='ERROR'><CODE>1</CODE><MESSAGE>No such "
                              "file</MESSAGE></RESPONSE>";
    const std::string fine = "<RESPONSE TYPE='GET'><CODE>0</CODE><MESSAGE>OK</MESSAGE></RESPONSE>";
    // The XML is pasted between pieces of raw string and lands inside a JSON string. This works
    // because it quotes its attributes with apostrophes; a double quote in it would have to be
    // escaped.
    Configure(R"([{"type": "DATA", "name": "err.dat", "object": "err.dat"}])",
              R"("faults": {"GET err.dat": {"content_type": "text/xml", "body": ")" + error +
                  R"("}, "GET ok.dat": {"content_type": "text/xml", "body": ")" + fine + R"("}})");
    StartAndSignIn();
    // An ERROR reply fails the GET.
    EXPECT_FALSE(Download(1));
    // The message is the one for a failed request, not for a partial file: the ERROR reply is
    // recognised before the length matters.
    EXPECT_TRUE(Has(Record(), Ack("NAK", "err.dat", "Transmission of download request failed")));
    EXPECT_TRUE(Has(Log(), "ERROR: Attempted download of err.dat failed!"));
    EXPECT_FALSE(fs::Exists(program + "/err.dat"));

    // A reply with code 0 passes, but its body is spent: the file is empty
    // and, against the length the server sent, partial.
    Configure(R"([{"type": "DATA", "name": "ok.dat", "object": "ok.dat"}])",
              R"("faults": {"GET ok.dat": {"content_type": "text/xml", "body": ")" + fine +
                  R"("}})");
    EXPECT_FALSE(Download(1));
    EXPECT_TRUE(
        Has(Record(), Ack("NAK", "ok.dat",
                          "Partial download; transfer length doesn't match content length")));
    EXPECT_FALSE(fs::Exists(program + "/ok.dat"));
}

TEST_F(DownloadTest, ServerNamesLandOnlyInTheProgramDirectory) {
    WriteWholeFile(files + "/x", "payload");
    // Inside the raw string the doubled backslashes are JSON escapes, so the server offers
    // C:\WINDOWS\y, which is reduced to y.
    Configure(R"([{"type": "DATA", "name": "../x", "object": "x"},
                  {"type": "DATA", "name": "C:\\WINDOWS\\y", "object": "x"}])");
    StartAndSignIn();
    EXPECT_TRUE(Download(2));
    EXPECT_EQ(ReadWholeFile(program + "/x"), "payload");
    EXPECT_EQ(ReadWholeFile(program + "/y"), "payload");
    EXPECT_FALSE(fs::Exists(dir / "x"));
    // The acknowledgement repeats the name as the server sent it, "../x", although the file is
    // stored as x.
    EXPECT_TRUE(Has(Record(), Ack("ACK", "../x", "Download successful")));

    // A name with nothing left is refused, and the downloads stop there.
    Configure(R"([{"type": "DATA", "name": "..", "object": "x"},
                  {"type": "DATA", "name": "z", "object": "x"}])");
    // An unusable name ends the run, so z is not fetched, unlike a refused package, after which
    // the next file is still taken.
    EXPECT_FALSE(Download(2));
    EXPECT_TRUE(
        Has(Record(), Ack("NAK", "..", "Download failed: the file name '..' cannot be used")));
    EXPECT_FALSE(fs::Exists(program + "/z"));
}

TEST_F(DownloadTest, UpdatePackageUnpacksAndReplaces) {
    // In these entries "name=text" gives the content in place, and a name ending in a slash makes
    // a directory.
    ASSERT_TRUE(
        MakeZip(files + "/upd.zip", {"UPDATE.EXE=#!/bin/sh\nexit 0\n", "sub/readme.txt=new readme",
                                     "sub/deeper/=", "MOTD.html=<p>hello</p>"}));
    // The directory and the file exist in upper case while the package names them in lower case.
    // The entry must land in the file that is there, and deeper must be made under SUB, rather
    // than a second tree appearing beside it.
    fs::MakeDirectory(program + "/SUB");
    WriteWholeFile(program + "/SUB/README.TXT", "old readme");
    WriteWholeFile(program + "/update.manifest", "from an earlier package");
    WriteWholeFile(program + "/update.manifest.sig", "from an earlier package");
    Configure(R"([{"type": "ZIP", "name": "upd.zip", "object": "upd.zip"}])");
    StartAndSignIn();
    EXPECT_TRUE(Download(1));
    EXPECT_EQ(ReadWholeFile(program + "/UPDATE.EXE"), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(ReadWholeFile(program + "/SUB/README.TXT"), "new readme");
    EXPECT_TRUE(fs::IsDirectory(program + "/SUB/deeper"));
    EXPECT_EQ(ReadWholeFile(program + "/MOTD.html"), "<p>hello</p>");
    EXPECT_FALSE(fs::Exists(program + "/upd.zip"));
    // A manifest that did not come with this package is dropped.
    EXPECT_FALSE(fs::Exists(program + "/update.manifest"));
    EXPECT_FALSE(fs::Exists(program + "/update.manifest.sig"));
    EXPECT_EQ(Counted(kCountUpdatesReceived), 1);
    EXPECT_TRUE(Has(Record(), Ack("ACK", "upd.zip", "Download successful")));
    const std::string all = Log();
    EXPECT_TRUE(Has(all, "INFO: Unzipping " + program + "/upd.zip to " + program + "/"));
    // The log names the entry as the package spells it, not the existing SUB/README.TXT it was
    // written to.
    EXPECT_TRUE(Has(all, "INFO: Extracting: sub/readme.txt"));
}

using testsupport::archive::UpdateSigner;

// Package entries that would replace a program, a shared library or a
// settings file, or create an executable, apply only when the package's
// manifest, signed by the update key, names them with exactly their bytes in
// a release not older than the last applied, or with the user's Yes; an
// unattended run refuses them, and the rest of the package is applied all
// the same. A replaced file keeps its mode; a new one takes its entry's Unix
// mode.
TEST_F(DownloadTest, PackageEntriesUnderTheSignatureRule) {
    // The signer's files go into keys and the public key into the program directory, where the
    // settings name it without a path.
    UpdateSigner signer(dir / "keys", program + "/provider.pub");
    settings.updateKey = "provider.pub";
    using prompt = platform::prompt::Answer;
    // Apart from kUnsigned, each of these puts a manifest made by the same signer into the
    // package; they differ in what it says. kWronglySigned lists other bytes under the right name,
    // kSignedAsAnother the right bytes under the name corvix, and kOlderRelease the right name and
    // bytes in release 2.
    enum Signature { kUnsigned, kSigned, kWronglySigned, kSignedAsAnother, kOlderRelease };
    struct Case {
        const char* label;
        const char* entry;     // the entry's name, "@mode" for a Unix mode
        unsigned existingMode; // of a file already there; 0: none
        Signature signature;
        bool unattended;
        // The answers given in order to the questions asked; empty where no question is expected.
        std::vector<prompt> answers;
        // `asked` means that exactly one question is put, and `applied` that the target holds the
        // new bytes afterwards.
        bool asked, applied;
        unsigned mode; // of the file afterwards
    } cases[] = {
        // clang-format off
        {"program, signed", "ferrix", 0755, kSigned, true, {}, false, true, 0755},
        {"program, unsigned, /s", "ferrix", 0755, kUnsigned, true, {}, false, false, 0755},
        {"program, wrongly signed, /s", "ferrix", 0755, kWronglySigned, true, {}, false, false, 0755},
        {"program, signed bytes of another program, /s", "ferrix", 0755, kSignedAsAnother, true, {}, false, false, 0755},
        {"program, signed in an older release, /s", "ferrix", 0755, kOlderRelease, true, {}, false, false, 0755},
        {"program, unsigned, No", "ferrix", 0755, kUnsigned, false, {prompt::No}, true, false, 0755},
        {"program, unsigned, Yes", "ferrix", 0750, kUnsigned, false, {prompt::Yes}, true, true, 0750},
        {"script, Windows-made entry", "confirm.sh", 0700, kSigned, true, {}, false, true, 0700},
        {"library, unsigned, /s", "libhelvix.so.1", 0, kUnsigned, true, {}, false, false, 0},
        {"library, signed", "libhelvix.so", 0, kSigned, true, {}, false, true, 0644},
        {"settings, unsigned, /s", "ferrix.ini", 0644, kUnsigned, true, {}, false, false, 0644},
        {"settings, unsigned, Yes", "corvix1.ini", 0600, kUnsigned, false, {prompt::Yes}, true, true, 0600},
        {"settings, signed", "Corvlink.ini", 0600, kSigned, true, {}, false, true, 0600},
        {"option file, unsigned, /s", "corvixc.opt", 0644, kUnsigned, true, {}, false, false, 0644},
        {"insurance options, unsigned, /s", "insUb92.opt", 0644, kUnsigned, true, {}, false, false, 0644},
        {"eligibility settings, unsigned, /s", "envhost.cfg", 0644, kUnsigned, true, {}, false, false, 0644},
        {"eligibility settings, new, /s", "envapi.cfg", 0, kUnsigned, true, {}, false, false, 0},
        {"print-image settings, unsigned, /s", "printImageMapping.settings", 0644, kUnsigned, true, {}, false, false, 0644},
        {"executable entry, unsigned, /s", "run.sh@755", 0, kUnsigned, true, {}, false, false, 0},
        {"executable entry, signed", "run.sh@755", 0, kSigned, true, {}, false, true, 0755},
        {"executable entry, world-writable", "run.sh@777", 0, kSigned, true, {}, false, true, 0755},
        {"data entry with a mode", "notes.txt@640", 0, kUnsigned, true, {}, false, true, 0640},
        {"new data file", "readme.txt", 0, kUnsigned, true, {}, false, true, 0644},
        {"data file replaced", "readme.txt", 0604, kUnsigned, false, {}, false, true, 0604},
        // clang-format on
    };
    // One configuration serves all the cases: the loop rewrites pkg.zip under the same name before
    // each download.
    Configure(R"([{"type": "ZIP", "name": "pkg.zip", "object": "pkg.zip"}])");
    StartAndSignIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string entry = c.entry;
        // "run.sh@755" gives "run.sh". Without an "@", find returns npos and substr takes the
        // whole entry.
        const std::string name = entry.substr(0, entry.find('@'));
        const std::string target = program + "/" + name;
        // The cases share one program directory and several use the same name, so the files of the
        // case before have to go first.
        fs::RemoveFile(target);
        fs::RemoveFile(program + "/other.txt");
        // Without this, the ACK of an earlier case would satisfy the check on the record in this
        // one.
        fs::RemoveFile(dir / "record.jsonl");
        if (c.existingMode != 0) {
            WriteWholeFile(target, "old");
            // The mode is set apart from the writing, since the umask has a say in the mode of a
            // newly created file.
            chmod(target.c_str(), c.existingMode);
        }
        // Release 3 was applied before; the manifests below are of release 3
        // or, for the older release, 2.
        settings.updateSerial = 3;
        const std::string bytes = dir / "keys/bytes";
        // "<" takes the content of the entry from a file, and "@755" before it sets the Unix mode,
        // as in "run.sh@755<" followed by the path.
        std::vector<std::string> entries{entry + "<" + bytes, "other.txt=the rest"};
        if (c.signature != kUnsigned) {
            // The file `bytes` is used twice. Here it holds what the manifest will list, and after
            // the signing it is overwritten with what the package carries. The two differ only for
            // kWronglySigned, so the second write must stay between WriteSigned and MakeZip.
            WriteWholeFile(bytes, c.signature == kWronglySigned ? "other bytes" : "new");
            const std::string signedName = c.signature == kSignedAsAnother ? "corvix" : name;
            signer.WriteSigned(dir / "keys", c.signature == kOlderRelease ? 2 : 3,
                               {{signedName, bytes}});
            // The manifest and its signature are packed behind the entries they cover, so the rule
            // must hold without the manifest coming first in the archive.
            entries.push_back("update.manifest<" + (dir / "keys/update.manifest"));
            entries.push_back("update.manifest.sig<" + (dir / "keys/update.manifest.sig"));
        }
        WriteWholeFile(bytes, "new");
        ASSERT_TRUE(MakeZip(files + "/pkg.zip", entries));
        platform::prompt::ScriptedPrompter asker(c.answers);
        ctx.prompter = &asker;
        ctx.unattended = c.unattended;

        EXPECT_TRUE(Download(1));
        // other.txt is plain data and must not cause a question of its own, so one is the most
        // there can be.
        EXPECT_EQ(asker.History().size(), c.asked ? 1u : 0u);
        EXPECT_EQ(ReadWholeFile(program + "/other.txt"), "the rest");
        if (c.applied) {
            EXPECT_EQ(ReadWholeFile(target), "new");
        } else if (c.existingMode != 0) {
            EXPECT_EQ(ReadWholeFile(target), "old");
        } else {
            EXPECT_FALSE(fs::Exists(target));
        }
        // A refused replacement is checked here too: the old file must keep its mode as well as
        // its text. For a new file the entry's mode counts without write permission for group and
        // others, so 777 ends as 0755.
        if (fs::Exists(target)) {
            EXPECT_EQ(ModeOf(target), c.mode);
        }
        // The package as a whole is acknowledged even when one of its entries was refused.
        EXPECT_TRUE(Has(Record(), Ack("ACK", "pkg.zip", "Download successful")));
        const std::string all = Log();
        if (!c.applied && c.unattended) {
            EXPECT_TRUE(Has(all, "WARNING: Update of " + name + " refused")) << all;
        }
        // The working names used while an entry is put in place must be gone, whether it was
        // applied or refused.
        EXPECT_TRUE(fs::FindFiles(program, ".update-*", fs::FindKind::Any).empty());
    }
    // The last prompter was a local of the loop and no longer exists, so the context must not keep
    // its address.
    ctx.prompter = nullptr;
}

// The release a signed manifest let in becomes the last one applied, kept in
// ferrix.ini at once: from then on an older release vouches for nothing.
TEST_F(DownloadTest, AnAppliedReleaseIsKeptAsTheLastOne) {
    UpdateSigner signer(dir / "keys", program + "/provider.pub");
    settings.updateKey = "provider.pub";
    ctx.unattended = true;
    WriteWholeFile(program + "/corvlink", "old");
    // The file replaced here is an executable and the run is unattended, so a valid manifest is
    // the only thing that can let the new bytes in.
    chmod((program + "/corvlink").c_str(), 0755);
    Configure(R"([{"type": "ZIP", "name": "pkg.zip", "object": "pkg.zip"}])");
    StartAndSignIn();
    // The order matters: release 7 is applied first, and the second pass offers a correctly signed
    // release 6 with different bytes. The checks are the same in both passes, because the second
    // must change nothing.
    for (long long release : {7, 6}) {
        SCOPED_TRACE(release);
        const std::string bytes = dir / "keys/bytes";
        WriteWholeFile(bytes, "release " + std::to_string(release));
        signer.WriteSigned(dir / "keys", release, {{"corvlink", bytes}});
        ASSERT_TRUE(
            MakeZip(files + "/pkg.zip",
                    {"corvlink<" + bytes, "update.manifest<" + (dir / "keys/update.manifest"),
                     "update.manifest.sig<" + (dir / "keys/update.manifest.sig")}));
        EXPECT_TRUE(Download(1));
        EXPECT_EQ(settings.updateSerial, 7);
        // Read back from the file and not from `settings`, to show that the number was saved
        // during the download itself.
        EXPECT_EQ(platform::profile::GetString(program + "/ferrix.ini", "Main", "UpdateSerial", ""),
                  "7");
        // Release 6 came after release 7: it is not let in.
        EXPECT_EQ(ReadWholeFile(program + "/corvlink"), "release 7");
    }
}

// "ferrix -> ferrix-4.0": the link leads to a program, so an unsigned entry
// named ferrix is refused in a /s run, for a package as for a file downloaded
// by name; the link stays a link to the program it led to.
TEST_F(DownloadTest, AProgramReachedThroughALinkIsUnderTheRule) {
    ctx.unattended = true;
    WriteWholeFile(program + "/ferrix-4.0", "version 4.0");
    chmod((program + "/ferrix-4.0").c_str(), 0755);
    ASSERT_EQ(symlink("ferrix-4.0", (program + "/ferrix").c_str()), 0);
    // The entry carries no mode and its own name is only a link, so the rule has to look at the
    // file the link leads to.
    ASSERT_TRUE(MakeZip(files + "/pkg.zip", {"ferrix=version 4.1"}));
    WriteWholeFile(files + "/ferrix", "version 4.1");
    Configure(R"([{"type": "ZIP", "name": "pkg.zip", "object": "pkg.zip"},
                  {"type": "DATA", "name": "ferrix", "object": "ferrix"}])");
    StartAndSignIn();
    EXPECT_TRUE(Download(2));
    struct stat st;
    // lstat looks at the link itself; stat would follow it and could not tell whether the link had
    // been replaced by a plain file.
    ASSERT_EQ(lstat((program + "/ferrix").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadWholeFile(program + "/ferrix-4.0"), "version 4.0");
    EXPECT_EQ(ModeOf(program + "/ferrix-4.0"), 0755u);
    // One refusal comes from the package and one from the download by name, so both ways in must
    // apply the rule.
    EXPECT_EQ(Count(Log(), "WARNING: Update of ferrix refused"), 2u) << Log();

    // A data file reached through a link is replaced where the link leads.
    WriteWholeFile(program + "/notes-1.txt", "old notes");
    chmod((program + "/notes-1.txt").c_str(), 0640);
    ASSERT_EQ(symlink("notes-1.txt", (program + "/notes.txt").c_str()), 0);
    WriteWholeFile(files + "/notes.txt", "new notes");
    fs::RemoveFile(dir / "record.jsonl");
    Configure(R"([{"type": "DATA", "name": "notes.txt", "object": "notes.txt"}])");
    EXPECT_TRUE(Download(1));
    ASSERT_EQ(lstat((program + "/notes.txt").c_str(), &st), 0);
    // The link must survive, with the new text and the old mode 0640 found in the file behind it.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadWholeFile(program + "/notes-1.txt"), "new notes");
    EXPECT_EQ(ModeOf(program + "/notes-1.txt"), 0640u);
}

// A file downloaded by name under the same rule: the manifest that vouches
// for it is one delivered, with its signature, before it in the same run.
TEST_F(DownloadTest, DownloadsByNameUnderTheSignatureRule) {
    UpdateSigner signer(dir / "keys", program + "/provider.pub");
    settings.updateKey = "provider.pub";
    WriteWholeFile(program + "/corvix1.ini", "old");
    chmod((program + "/corvix1.ini").c_str(), 0600);
    WriteWholeFile(files + "/corvix1.ini", "new settings");
    WriteWholeFile(files + "/after.txt", "after");
    ctx.unattended = true;
    Configure(R"([{"type": "DATA", "name": "corvix1.ini", "object": "corvix1.ini"},
                  {"type": "DATA", "name": "after.txt", "object": "after.txt"}])");
    StartAndSignIn();
    // Unsigned: refused, rejected, and the downloads go on.
    EXPECT_TRUE(Download(2));
    EXPECT_EQ(ReadWholeFile(program + "/corvix1.ini"), "old");
    EXPECT_EQ(ReadWholeFile(program + "/after.txt"), "after");
    // A refused file that was offered by name gets a NAK, while a package with a refused entry is
    // still acknowledged.
    EXPECT_TRUE(Has(Record(), Ack("NAK", "corvix1.ini",
                                  "Not applied: corvix1.ini was not signed by Pellora Claims")));
    EXPECT_TRUE(Has(Log(), "WARNING: Update of corvix1.ini refused"));
    // The copy that was received and then refused must not stay in the program directory under its
    // working name.
    EXPECT_TRUE(fs::FindFiles(program, ".staged-*").empty());

    // Its signed manifest first: it applies, and keeps the mode of the file
    // it replaces.
    signer.WriteSigned(files, 1, {{"corvix1.ini", files + "/corvix1.ini"}});
    // The record still holds the NAK of the first run; it is removed so that the ACK found below
    // belongs to this one.
    fs::RemoveFile(dir / "record.jsonl");
    // The order of this list is part of the test: manifest and signature have to be there before
    // the file they vouch for arrives.
    Configure(R"([{"type": "DATA", "name": "update.manifest", "object": "update.manifest"},
                  {"type": "DATA", "name": "update.manifest.sig", "object": "update.manifest.sig"},
                  {"type": "DATA", "name": "corvix1.ini", "object": "corvix1.ini"}])");
    EXPECT_TRUE(Download(3));
    EXPECT_EQ(ReadWholeFile(program + "/corvix1.ini"), "new settings");
    EXPECT_EQ(ModeOf(program + "/corvix1.ini"), 0600u);
    EXPECT_TRUE(Has(Record(), Ack("ACK", "corvix1.ini", "Download successful")));

    // The manifest an earlier run delivered vouches for nothing in this one.
    WriteWholeFile(program + "/corvix1.ini", "old");
    fs::RemoveFile(dir / "record.jsonl");
    Configure(R"([{"type": "DATA", "name": "corvix1.ini", "object": "corvix1.ini"}])");
    // True although the file is refused, as in the first run; the old text below is what shows the
    // refusal.
    EXPECT_TRUE(Download(1));
    EXPECT_EQ(ReadWholeFile(program + "/corvix1.ini"), "old");

    // A plain file replaced by name keeps its mode too.
    WriteWholeFile(program + "/after.txt", "x");
    chmod((program + "/after.txt").c_str(), 0640);
    fs::RemoveFile(dir / "record.jsonl");
    Configure(R"([{"type": "DATA", "name": "after.txt", "object": "after.txt"}])");
    EXPECT_TRUE(Download(1));
    EXPECT_EQ(ReadWholeFile(program + "/after.txt"), "after");
    EXPECT_EQ(ModeOf(program + "/after.txt"), 0640u);
}

TEST_F(DownloadTest, HostilePackagesAreRefusedWhole) {
    // The link lnk in the program directory leads here. The entry lnk/evil.txt has a
    // harmless-looking path without "..", yet would be written outside.
    TempDir outside{"transfer-outside"};
    ASSERT_EQ(symlink(outside.path().c_str(), (program + "/lnk").c_str()), 0);
    struct Case {
        const char* label;
        // good.txt comes first in each package. Its absence afterwards shows that one bad entry
        // keeps the whole package out, even the entries before it.
        std::vector<std::string> entries;
    } cases[] = {
        {"dotdot", {"good.txt=fine", "../evil.txt=evil"}},
        {"nested dotdot", {"good.txt=fine", "sub/../../evil.txt=evil"}},
        {"absolute", {"good.txt=fine", "/tmp/evil.txt=evil"}},
        {"backslash dotdot", {"good.txt=fine", "..\\evil.txt=evil"}},
        {"drive", {"good.txt=fine", "C:\\evil.txt=evil"}},
        {"symbolic link", {"good.txt=fine", "link->/etc"}},
        {"through a link", {"good.txt=fine", "lnk/evil.txt=evil"}},
    };
    // Nothing is offered yet; this only lets the server start and accept the sign-in. The loop
    // sets the real list for each case.
    Configure("[]");
    StartAndSignIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(MakeZip(files + "/bad.zip", c.entries));
        WriteWholeFile(files + "/after.txt", "after");
        Configure(R"([{"type": "ZIP", "name": "bad.zip", "object": "bad.zip"},
                      {"type": "DATA", "name": "after.txt", "object": "after.txt"}])");
        // The package is refused, and the downloads go on with the next file.
        EXPECT_TRUE(Download(2));
        const std::string record = Record();
        // The pattern stops at "failed: " because the reason differs from case to case. "\\n"
        // stands for the backslash and n with which the JSON record writes a line end. A count of
        // one also rules out a second NAK for the same package.
        EXPECT_EQ(
            Count(record, "<REQUEST TYPE='NAK'>\\n<FILENAME>bad.zip</FILENAME>\\n<MESSAGE>Unzip "
                          "of &apos;" +
                              program + "/bad.zip&apos; failed: "),
            1u)
            << record;
        EXPECT_FALSE(fs::Exists(program + "/good.txt"));
        EXPECT_FALSE(fs::Exists(dir / "evil.txt"));
        EXPECT_FALSE(fs::Exists(outside / "evil.txt"));
        EXPECT_FALSE(fs::Exists("/tmp/evil.txt"));
        EXPECT_FALSE(fs::Exists(program + "/link"));
        EXPECT_FALSE(fs::Exists(program + "/bad.zip"));
        EXPECT_EQ(ReadWholeFile(program + "/after.txt"), "after");
        // after.txt must be missing again before the next case, or its presence would not prove
        // that the downloads went on.
        fs::RemoveFile(program + "/after.txt");
        fs::RemoveFile(dir / "record.jsonl");
    }
    // Checked after the loop, as the counter adds up over all the cases.
    EXPECT_EQ(Counted(kCountUpdatesReceived), 0);
}

// The error text is kept between calls and describes the latest one: after two failures, the
// success at the end must leave it empty.
TEST_F(DownloadTest, UnzipReportsWhyItRefused) {
    ASSERT_TRUE(MakeZip(dir / "p.zip", {"a.txt=a", "../b.txt=b"}));
    EXPECT_FALSE(UnzipToDirectory(dir / "p.zip", program));
    EXPECT_EQ(UnzipErrorText(), "entry '../b.txt' leaves the directory");
    WriteWholeFile(dir / "q.zip", "not a zip");
    EXPECT_FALSE(UnzipToDirectory(dir / "q.zip", program));
    EXPECT_EQ(UnzipErrorText(), "'" + (dir / "q.zip") + "' is not a ZIP archive");
    ASSERT_TRUE(MakeZip(dir / "r.zip", {"a.txt=a"}));
    std::vector<std::string> names;
    // The optional third argument receives the names of the extracted entries.
    EXPECT_TRUE(UnzipToDirectory(dir / "r.zip", program, &names));
    EXPECT_EQ(UnzipErrorText(), "");
    EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
}

// The hostile entries every caller of the extraction is driven through: each
// problem is one error line of the runtime log.
TEST(ReportArchiveTest, HostileEntriesAreRefusedAndEachProblemLogged) {
    TempDir dir{"transfer-hostile"};
    // The log is opened by its bare name and created in the program directory, so this has to be
    // set before Open. It makes the log the file ferrix.txt in `dir`, which the loop removes for
    // each case.
    SetProgramDirectory(dir.path());
    for (const testsupport::archive::HostileArchiveCase& c :
         testsupport::archive::HostileArchiveCases()) {
        SCOPED_TRACE(c.what);
        // Each case starts without the target directory and with a new log, so the error lines
        // collected below belong to this case alone. remove_all accepts a path that does not
        // exist.
        std::filesystem::remove_all(dir / "t");
        fs::RemoveFile(dir / "ferrix.txt");
        CRuntimeLog log;
        ASSERT_TRUE(log.Open("ferrix.txt", 0, 0));
        testsupport::archive::ArrangeHostileCase(c, dir / "hostile.bal", dir / "t");
        const bool ok = ExpandReportArchive(dir / "hostile.bal", dir / "t", &log);
        // The fault hook is shared by the process. It is cleared before the log is read, so that a
        // simulated failure cannot reach the checks or the next case.
        fs::SetFaultHook(nullptr);
        std::vector<std::string> lines;
        const std::string text = testsupport::transfer::ReadLogFile(log);
        // Cuts the log at each CR LF and keeps the error lines. In "ERROR: a\r\nINFO: b\r\n" the
        // first line ends at 8 and the next starts at 10. Text after the last line end would be
        // left out.
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            if (Has(text.substr(at, end - at), "ERROR: "))
                lines.push_back(text.substr(at, end - at));
        log.Close();
        // The helper returns a description of the first thing that is not as the case demands, so
        // an empty string is the pass and anything else is shown by googletest. The two paths in
        // braces are the archive and the log that belong to this test.
        EXPECT_EQ(
            testsupport::archive::HostileOutcomeDifference(
                c, ok, dir.path(), dir / "t", {dir / "hostile.bal", dir / "ferrix.txt"}, lines),
            "");
    }
}
