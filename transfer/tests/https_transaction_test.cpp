// The HTTPS transaction against the test server (testsupport/transfer), over
// real TLS with certificates made for the test.
#include "transfer/https_transaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/fs/fs.h"
#include "testsupport/common/wait_for_text.h"
#include "testsupport/transfer/transfer_server.h"
#include "transfer/cookie_store.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"
#include "transfer/upload_transaction.h"

using testsupport::common::ReadWholeFile;
using testsupport::common::TempDir;
using testsupport::common::WriteWholeFile;
using testsupport::transfer::ProgressRecorder;
using testsupport::transfer::TransferServer;
using namespace transfer;

namespace {

// The ampersand here and the angle brackets in the password are characters that XML has to escape,
// so a login succeeds only if LoginBody escapes them and the server turns them back. Configure
// writes both unescaped into the server's user table.
constexpr const char* kUser = "DOC&CO";
constexpr const char* kPassword = "PW<S3CRET>";
// Configure hands this value to the server as its session token, so the tests know the exact
// cookie to expect and TearDown knows what to look for in the log.
constexpr const char* kToken = "tok9f8e7d6c5b4a";
constexpr const char* kSupport = "555-0100";
constexpr const char* kResponseProblemText =
    "An application error has occurred while processing the server response!";
// The number repeats kSupport, which SetUp puts into the settings. Change the two together, or the
// comparisons of whole notices fail.
constexpr const char* kSupportTail =
    " Please contact Pellora Claims technical support at 555-0100.";

// Both values pass through EscapeXml, so the user goes out as DOC&amp;CO. The round trip test
// looks for that escaped form in the server's record.
std::string LoginBody(const std::string& user, const std::string& password) {
    return "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n<REQUEST "
           "TYPE='LOGIN'>\n<VERSION>4.0</VERSION>\n"
           "<USER>" +
           EscapeXml(user) + "</USER>\n<PASSWORD>" + EscapeXml(password) +
           "</PASSWORD>\n</REQUEST>";
}

// Builds a request that carries no credentials, just an empty element with its type. What ties it
// to a login is the session cookie sent along in the headers.
std::string Request(const std::string& type) {
    return "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n<REQUEST TYPE='" + type +
           "'/>\n";
}

// GoogleTest makes a new fixture object for each test, so directory, settings, log, recorder and
// server start fresh. The cookie store and the program directory are global to the process and
// must be reset by SetUp.
class HttpsTransactionTest : public ::testing::Test {
protected:
    // The order matters: the program directory is set before the log is opened, because the log
    // gets a bare file name and is later read from the temporary directory. A fatal failure here
    // keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(pkiError.empty()) << pkiError;
        testsupport::transfer::ClearProxyEnvironment();
        SetProgramDirectory(dir.path());
        // The store outlives a single test. A cookie left by an earlier one could be sent with
        // this test's first login, which the round trip test expects to go out without a cookie.
        CookieStore::Global().Clear();
        Configure("");
        settings.supportContact = kSupport;
        settings.desktopType = kDesktopHcfa;
        settings.caFile = pki.caFile;
        // The context holds plain pointers to the fixture's members. A test can therefore change
        // settings after a transaction was created, and the stall test relies on that to lower the
        // limit in mid-exchange.
        ctx.settings = &settings;
        ctx.log = &log;
        ctx.sink = &recorder;
        ASSERT_TRUE(log.Open("ferrix.txt", 0, 0));
    }

    // Runs after each test of the fixture, also after one that failed, so the masking of secrets
    // is checked on many different paths. Tests that delete the log on the way leave just the part
    // written since then to be checked here.
    void TearDown() override {
        // Whatever happened, neither the password nor the session cookie is
        // in the log.
        log.Close();
        // The search is for the middle of the password, without its angle brackets, so it finds
        // the raw form and the XML-escaped form alike.
        std::string all = ReadWholeFile(dir / "ferrix.txt");
        EXPECT_EQ(all.find("S3CRET"), std::string::npos) << all;
        EXPECT_EQ(all.find(kToken), std::string::npos) << all;
    }

    // Server behaviour: `faults` is the JSON object of the "faults" key.
    void Configure(const std::string& faults, const std::string& extra = "") {
        // Tests call this again while the server is running and expect the next request to follow
        // the new content. The faults text goes in as it is and must be valid JSON; extra is
        // appended behind it and has to bring its own leading comma. The slash operator binds
        // tighter than plus, so the path is joined before the strings are.
        WriteWholeFile(
            dir / "server.json",
            std::string("{\"users\": {\"DOC&CO\": \"PW<S3CRET>\"}, \"session_token\": \"") +
                kToken + "\", \"files_dir\": \"" + dir / "served" + "\"" +
                (faults.empty() ? "" : ", \"faults\": " + faults) + extra + "}");
    }

    // With empty arguments the server gets the certificate that matches the test authority; the
    // refusal tests pass another pair. The server writes what it receives to record.jsonl, which
    // Record reads.
    void StartServer(const std::string& cert = "", const std::string& key = "") {
        std::string error;
        ASSERT_TRUE(server.Start(cert.empty() ? pki.serverCert : cert,
                                 key.empty() ? pki.serverKey : key, dir / "server.json",
                                 dir / "record.jsonl", error))
            << error;
        // The port is known only once the server has started, so it is copied into the settings
        // here, before a transaction sends. A host list set by the test beforehand is kept;
        // otherwise localhost is used.
        settings.port = server.Port();
        if (settings.hosts.empty()) settings.hosts = {"localhost"};
    }

    // Succeeds when the request was sent and the reply passed the checks for type LOGIN. If
    // sending fails, the reply is not asked for. Close follows in both cases, so the same object
    // can send its next request, but the reply can no longer be read by the caller.
    bool Login(CHttpsTransaction& tx, const std::string& password = kPassword) {
        tx.SetRequestBody(LoginBody(kUser, password));
        bool ok = tx.SendRequest("POST", nullptr, false, 0) && tx.ReadResponse("LOGIN");
        tx.Close();
        return ok;
    }

    std::string Log() { return testsupport::transfer::ReadLogFile(log); }
    std::string Record() { return ReadWholeFile(dir / "record.jsonl"); }
    static bool Has(const std::string& hay, const std::string& needle) {
        return hay.find(needle) != std::string::npos;
    }
    // Counts matches that do not overlap, since the search resumes behind each match: "aa" in
    // "aaaa" gives 2, found at 0 and at 2. The needle must not be empty, or the position would not
    // advance and the loop would not end.
    static size_t Count(const std::string& hay, const std::string& needle) {
        size_t n = 0;
        for (size_t at = 0; (at = hay.find(needle, at)) != std::string::npos; at += needle.size())
            ++n;
        return n;
    }
    // Waits (a minute at most) until the server has recorded a request
    // holding `needle`.
    bool WaitForRecord(const std::string& needle) {
        return testsupport::common::WaitForFileToHold(dir / "record.jsonl", needle);
    }
    // Gives the XML part and the header of the file part, ending with the blank line after which
    // the file's bytes follow. The closing boundary is not included; a test that wants a complete
    // body adds it.
    static std::string UploadHead() {
        return std::string("--") + kMultipartBoundary +
               "\r\nContent-Type: text/xml\r\n\r\n<REQUEST TYPE='CLAIM' "
               "NAME='CLM00001.NSF'/>\r\n--" +
               kMultipartBoundary + "\r\nContent-Type: application/octet-stream\r\n\r\n";
    }

    // Must stay declared before pki: members are initialised in declaration order, and the
    // initialiser of pki passes this string to be filled. SetUp then stops the test if it holds a
    // message.
    std::string pkiError;
    const testsupport::transfer::TestPki& pki = testsupport::transfer::SharedTestPki(pkiError);

    // Declared before the log and the server, which work with files in it. Members are destroyed
    // in reverse order, so both are gone before the directory is.
    TempDir dir;
    CTransferSettings settings;
    CRuntimeLog log;
    ProgressRecorder recorder;
    TransferContext ctx;
    TransferServer server;
};

} // namespace

TEST_F(HttpsTransactionTest, LoginCookieRoundTrip) {
    StartServer();
    CHttpsTransaction tx(ctx);
    ASSERT_TRUE(Login(tx)) << Log();
    EXPECT_EQ(tx.ResultCode(), 0);
    EXPECT_EQ(tx.ResponseType(), "LOGIN");
    EXPECT_EQ(tx.ServerMessage(), "Welcome");
    EXPECT_EQ(tx.ResponseHeaders().at("http-version"), "1.1");
    EXPECT_EQ(tx.ResponseHeaders().at("content-type"), "text/xml");
    // The store is keyed by the URL of host and port together with the cookie's name. The value it
    // returns is the whole name=value pair, as it goes into the Cookie header.
    EXPECT_EQ(CookieStore::Global().Get(CookieUrl("localhost", server.Port()), kCookieName),
              std::string("FERRIXSESSION=") + kToken);

    // The next request of the same object carries the cookie; so does a new
    // transaction object, as they share the store.
    tx.SetRequestBody(Request("LOGOFF"));
    ASSERT_TRUE(tx.SendRequest("POST", nullptr, false, 0));
    ASSERT_TRUE(tx.ReadResponse("LOGOFF")) << Log();
    tx.Close();
    CHttpsTransaction other(ctx);
    other.SetRequestBody(Request("ACK"));
    ASSERT_TRUE(other.SendRequest("POST", nullptr, false, 0));
    ASSERT_TRUE(other.ReadResponse("ACK")) << Log();

    std::string rec = Record();
    // The login and the logoff of one object went over one connection.
    std::vector<std::string> clients;
    // The number 10 is the length of the searched key with its quotes, colon and blank. The value
    // runs to the next comma: with the key at 0 and the comma at 15, five characters from position
    // 10 are taken. This needs another field behind the client and no comma inside its value.
    for (size_t at = 0; (at = rec.find("\"client\": ", at)) != std::string::npos; at += 10)
        clients.push_back(rec.substr(at + 10, rec.find(',', at) - at - 10));
    ASSERT_EQ(clients.size(), 3u) << rec;
    EXPECT_EQ(clients[0], clients[1]);
    EXPECT_NE(clients[1], clients[2]); // a new object opens a session of its own
    // The first cookie in the record must also be the last one before the LOGOFF text. Had the
    // login sent one, the first match would lie in the login's entry and the two positions would
    // differ. Both searches finding nothing would pass as well, which is why the next line asks
    // for the cookie itself.
    EXPECT_EQ(rec.find("\"Cookie\""),
              rec.rfind("\"Cookie\"", rec.find("LOGOFF"))); // none on the login
    EXPECT_TRUE(Has(rec, std::string("\"Cookie\": \"FERRIXSESSION=") + kToken + "\""));
    EXPECT_TRUE(Has(rec, "Pellora Claims Communicator/4.00"));
    EXPECT_TRUE(Has(rec, "<USER>DOC&amp;CO</USER>"));
    EXPECT_TRUE(Has(rec, "\"Content-Type\": \"text/xml\""));

    std::string all = Log();
    EXPECT_TRUE(Has(all, "DEBUG: Opening POST request to 'https://localhost:" +
                             std::to_string(server.Port()) + "/Ferrix/index.html'"));
    // The cookie's name may appear in the log but its value is replaced by asterisks, both when it
    // arrives and when it is found again for a later request.
    EXPECT_TRUE(Has(all, "Server Provided a New Session Cookie: FERRIXSESSION=********"));
    EXPECT_TRUE(Has(all, "Existing Session Cookie Found: FERRIXSESSION=********"));
    EXPECT_TRUE(Has(all, "Cookie: ********"));
    EXPECT_TRUE(Has(all, "<PASSWORD>********</PASSWORD>"));
    EXPECT_TRUE(Has(all, "Server replied with Status Code 200"));
    EXPECT_TRUE(Has(all, "Server responded with result code 0: Welcome"));
    EXPECT_EQ(ctx.errorShown, 0);
}

TEST_F(HttpsTransactionTest, FailoverPastClosedPort) {
    // Only 127.0.0.1 listens; 127.0.0.2 refuses the same port.
    settings.hosts = {"127.0.0.2", "localhost"};
    StartServer();
    CHttpsTransaction tx(ctx);
    ASSERT_TRUE(Login(tx)) << Log();
    EXPECT_EQ(tx.CurrentHost(), "localhost");
    // Attempts are counted from 1 within one SendRequest: the refused address was the first and
    // localhost the second. The LOGOFF below is back at 1 because it begins with the host that
    // worked, not with the head of the list.
    EXPECT_EQ(tx.AttemptNumber(), 2);
    std::string all = Log();
    EXPECT_TRUE(Has(all, "WARNING: Connection to '127.0.0.2' failed"));
    // The next request starts with the host that served.
    tx.SetRequestBody(Request("LOGOFF"));
    ASSERT_TRUE(tx.SendRequest("POST", nullptr, false, 0));
    EXPECT_EQ(tx.AttemptNumber(), 1);
    EXPECT_TRUE(tx.ReadResponse("LOGOFF"));
    EXPECT_EQ(ctx.errorShown, 0);
}

TEST_F(HttpsTransactionTest, FailoverTriesEveryOtherHostOnceInListOrder) {
    settings.hosts = {"127.0.0.2", "127.0.0.3", "localhost"};
    StartServer();
    CHttpsTransaction tx(ctx);
    ASSERT_TRUE(Login(tx)) << Log();
    ASSERT_EQ(tx.CurrentHost(), "localhost");
    server.Stop();
    Log(); // reopened below; start a fresh section
    log.Close();
    platform::fs::RemoveFile(dir / "ferrix.txt");
    log.Open("ferrix.txt", 0, 0);

    tx.SetRequestBody(Request("LOGOFF"));
    EXPECT_FALSE(tx.SendRequest("POST", nullptr, false, 0));
    EXPECT_EQ(tx.AttemptNumber(), 3);
    EXPECT_EQ(tx.CurrentHost(), "127.0.0.3");
    std::string all = Log();
    size_t a = all.find("Connection to 'localhost' failed");
    size_t b = all.find("Connection to '127.0.0.2' failed");
    ASSERT_NE(a, std::string::npos) << all;
    ASSERT_NE(b, std::string::npos) << all;
    EXPECT_LT(a, b);
    EXPECT_FALSE(Has(all, "Connection to '127.0.0.3' failed")); // the last one is reported instead
    EXPECT_TRUE(
        Has(all, "ERROR: Internet Exception: Opening connection to server: https://127.0.0.3:"));
    EXPECT_TRUE(Has(all, "/Ferrix/index.html: 12029: "));
    EXPECT_EQ(recorder.LastStatus(),
              std::string("Can't connect to the Pellora Claims web site, please try again later.") +
                  kSupportTail);
    // Three hosts failed, yet the user gets one notice: the first two failures are warnings in the
    // log, and the error belongs to the request as a whole.
    EXPECT_EQ(ctx.errorShown, 1);
}

TEST_F(HttpsTransactionTest, UnresolvableHostNotice) {
    // The top-level domain "invalid" is reserved so that names under it do not resolve. The
    // failure is logged as 12007, whereas a refused port in the failover test gives 12029, and the
    // notice differs to match.
    settings.hosts = {"no-such-host.invalid"};
    // No server is started here, so the port that StartServer would have set has to be given by
    // hand.
    settings.port = testsupport::transfer::ClosedLoopbackPort();
    CHttpsTransaction tx(ctx);
    tx.SetRequestBody(Request("LOGIN"));
    EXPECT_FALSE(tx.SendRequest("POST", nullptr, false, 0));
    EXPECT_TRUE(Has(Log(), ": 12007: "));
    EXPECT_EQ(recorder.LastStatus(),
              "Can't find the Pellora Claims web site, are you connected to the Internet? "
              "Please resolve this problem and try again.");
}

TEST_F(HttpsTransactionTest, XmlWithCharsetIsTreatedAsAFile) {
    Configure(R"({"LOGIN": {"content_type": "text/xml; charset=utf-8"}})");
    StartServer();
    CHttpsTransaction tx(ctx);
    // The Login helper is not used because it closes the transaction, and the body still has to be
    // read afterwards.
    tx.SetRequestBody(LoginBody(kUser, kPassword));
    ASSERT_TRUE(tx.SendRequest("POST", nullptr, false, 0));
    ASSERT_TRUE(tx.ReadResponse("LOGIN"));
    // A content type other than plain text/xml means the reply is not parsed. ReadResponse still
    // succeeds although LOGIN was expected, and text and type stay empty.
    EXPECT_EQ(tx.ResponseText(), "");
    EXPECT_EQ(tx.ResponseType(), "");
    // The body is left for the file reader.
    std::string body;
    // Seven bytes are far fewer than the reply has, so the body arrives over many calls and the
    // pieces have to join up without loss.
    char buf[7];
    // ReadData gives 0 both at the end of the body and on a failure. The loop cannot tell them
    // apart, so ReadFailed is asked afterwards.
    for (size_t n; (n = tx.ReadData(buf, sizeof buf)) > 0;)
        body.append(buf, n);
    EXPECT_FALSE(tx.ReadFailed());
    EXPECT_TRUE(Has(body, "<RESPONSE TYPE='LOGIN'>"));
    EXPECT_FALSE(Has(Log(), "Response message ("));
}

TEST_F(HttpsTransactionTest, ErrorReply) {
    // The reply has type 'error' in small letters and no CODE element, yet it is reported as a
    // server error and not as a missing code. The percent sign checks that the message reaches the
    // log as text and is not taken for a format directive.
    Configure(
        R"({"*": {"body": "<RESPONSE TYPE='error'><MESSAGE>Database 100% down</MESSAGE></RESPONSE>"}})");
    StartServer();
    CHttpsTransaction tx(ctx);
    EXPECT_FALSE(Login(tx));
    EXPECT_TRUE(Has(Log(), "ERROR: Error returned by server: Database 100% down"));
    EXPECT_EQ(recorder.LastStatus(),
              std::string("The server encountered an error!") + kSupportTail);
    EXPECT_EQ(ctx.errorShown, 1);
}

TEST_F(HttpsTransactionTest, InvalidCredentialsCode15) {
    StartServer();
    CHttpsTransaction tx(ctx);
    EXPECT_FALSE(Login(tx, "WRONG"));
    EXPECT_EQ(tx.ResultCode(), 15);
    // This notice asks the user to correct the setup and carries no support contact, unlike the
    // notice for other result codes in the next test.
    EXPECT_EQ(recorder.LastStatus(),
              "You have entered an invalid User ID or Password into your communications setup. "
              "Please resolve this problem and try again.");
    EXPECT_TRUE(
        Has(Log(), "ERROR: Server responded with result code 15: Invalid user ID or password"));
    // A refused login must not leave a session cookie behind, or later requests would send it.
    EXPECT_FALSE(CookieStore::Global().Get(CookieUrl("localhost", server.Port()), kCookieName));
}

TEST_F(HttpsTransactionTest, OtherResultCodeNotice) {
    // The fault applies to BACKUP alone, so the login before it is answered normally. The message
    // again has a percent sign, this time to be carried into the notice shown to the user.
    Configure(
        R"({"BACKUP": {"body": "<RESPONSE TYPE='BACKUP'><CODE>7</CODE><MESSAGE>m 50%</MESSAGE></RESPONSE>"}})");
    StartServer();
    CHttpsTransaction tx(ctx);
    ASSERT_TRUE(Login(tx));
    tx.SetRequestBody(Request("BACKUP"));
    ASSERT_TRUE(tx.SendRequest("POST", nullptr, false, 0));
    EXPECT_FALSE(tx.ReadResponse("BACKUP"));
    EXPECT_EQ(tx.ResultCode(), 7);
    EXPECT_EQ(recorder.LastStatus(),
              std::string("Server error while processing BACKUP response! Server replied with "
                          "response code 7: m 50%.") +
                  kSupportTail);
}

TEST_F(HttpsTransactionTest, ReplyChecks) {
    // A row gives the reply's body, whether the login should succeed, a part of a log line, and
    // the notice without its support tail. An empty MESSAGE element is accepted while a missing
    // one is an error. The row with type 'login' fails for its missing code, not for its type, so
    // the type is compared without regard to case.
    struct Case {
        const char* body;
        bool ok;
        const char* logged;
        const char* notice;
    } cases[] = {
        {"<RESPONSE TYPE='LOGIN'><CODE>0</CODE><MESSAGE/></RESPONSE>", true,
         "DEBUG: Server responded with result code 0: ", ""},
        {"", false, "ERROR: Response message contains no data!", kResponseProblemText},
        {"<RESPONSE TYPE='LOGIN'><CODE>0</CODE>", false,
         "ERROR: XML Parser Error: ", kResponseProblemText},
        {"<RESPONSE><CODE>0</CODE></RESPONSE>", false,
         "ERROR: Unable to retrieve type from server response", kResponseProblemText},
        {"<RESPONSE TYPE='BACKUP'><CODE>0</CODE><MESSAGE/></RESPONSE>", false,
         "ERROR: Server did not respond with expected type of 'LOGIN' to request",
         "Unexpected server response received!"},
        {"<RESPONSE TYPE='login'><MESSAGE/></RESPONSE>", false,
         "ERROR: Unable to retrieve code from 'login' response", kResponseProblemText},
        {"<RESPONSE TYPE='LOGIN'><CODE>0</CODE></RESPONSE>", false,
         "ERROR: Unable to retrieve message from 'LOGIN' response", kResponseProblemText},
        {"<RESPONSE "
         "TYPE='SYSTEMERROR'><RAW>boom</RAW><LINES><LINE1>a</LINE1><LINE2>b</LINE2></LINES></"
         "RESPONSE>",
         false, "ERROR: System Error returned by server: 'boom'",
         "The server encountered a system error!"},
    };
    StartServer();
    for (const auto& c : cases) {
        std::string body = c.body;
        std::string json;
        // Puts the body into a JSON string by escaping double quotes alone. A body added to the
        // table must therefore not contain a backslash or a control character.
        for (char ch : body)
            json += ch == '"' ? std::string("\\\"") : std::string(1, ch);
        Configure(R"({"LOGIN": {"body": ")" + json + "\"}}");
        // Clearing the messages lets the good case expect an empty last status. The log is not
        // cleared between the cases, so a row needs a log text that no earlier row produces, or it
        // would pass on the older line.
        recorder.messages.clear();
        CHttpsTransaction tx(ctx);
        EXPECT_EQ(Login(tx), c.ok) << c.body;
        EXPECT_TRUE(Has(Log(), c.logged)) << c.body;
        EXPECT_EQ(recorder.LastStatus(),
                  c.ok ? std::string() : std::string(c.notice) + kSupportTail)
            << c.body;
    }
    std::string all = Log();
    EXPECT_TRUE(Has(all, "Line 1: 'a'"));
    EXPECT_TRUE(Has(all, "Line 2: 'b'"));
}

TEST_F(HttpsTransactionTest, NotFoundBodyIsNotRead) {
    // The body is a well-formed success reply with code 0. If it were parsed, the request would
    // look successful; the status code has to be judged first, and neither text nor message may be
    // taken from it.
    Configure(R"({"GET": {"status": 404, "content_type": "text/xml",
                "body": "<RESPONSE TYPE='GET'><CODE>0</CODE><MESSAGE>not me</MESSAGE></RESPONSE>"}})");
    StartServer();
    CHttpsTransaction tx(ctx);
    // SendRequest succeeds, since an answer did arrive. The 404 is turned into a failure by
    // ReadResponse, which is passed null because no particular type is expected.
    ASSERT_TRUE(tx.SendRequest("GET", "/Ferrix/files/missing.zip", false, 0));
    EXPECT_FALSE(tx.ReadResponse(nullptr));
    EXPECT_EQ(tx.StatusCode(), 404);
    EXPECT_EQ(tx.ResponseText(), "");
    EXPECT_EQ(tx.ServerMessage(), "");
    std::string all = Log();
    EXPECT_TRUE(Has(all, "ERROR: Status Code 404 returned while processing request"));
    EXPECT_FALSE(Has(all, "not me"));
    EXPECT_EQ(
        recorder.LastStatus(),
        std::string("An application error has occurred while attempting to contact the server!") +
            kSupportTail);
}

TEST_F(HttpsTransactionTest, UntrustedCertificateIsRefused) {
    // The server presents a certificate that does not lead to the authority in settings.caFile, so
    // the TLS handshake fails before the request is written.
    StartServer(pki.rogueCert, pki.rogueKey);
    CHttpsTransaction tx(ctx);
    EXPECT_FALSE(Login(tx));
    std::string all = Log();
    EXPECT_TRUE(
        Has(all, "ERROR: Internet Exception: Opening connection to server: https://localhost:" +
                     std::to_string(server.Port()) +
                     "/Ferrix/index.html: 12045: Invalid CA certificate."))
        << all;
    EXPECT_EQ(
        recorder.LastStatus(),
        std::string("An error occurred while attempting to communicate with Pellora Claims!") +
            kSupportTail);
    // Nothing, the password least of all, reached that server.
    EXPECT_FALSE(Has(Record(), "LOGIN"));
}

TEST_F(HttpsTransactionTest, SystemTrustDoesNotCoverTestAuthority) {
    // The server and its certificate are the same as in the tests that succeed. That the login
    // fails without the CA file shows that their success rests on this setting and not on the
    // machine's own trusted authorities.
    settings.caFile.clear();
    StartServer();
    CHttpsTransaction tx(ctx);
    EXPECT_FALSE(Login(tx));
    EXPECT_TRUE(Has(Log(), ": 12045: Invalid CA certificate."));
}

TEST_F(HttpsTransactionTest, WrongHostNameIsRefused) {
    StartServer(pki.wrongNameCert, pki.wrongNameKey);
    CHttpsTransaction tx(ctx);
    EXPECT_FALSE(Login(tx));
    // A name mismatch has a number of its own, 12038, apart from the 12045 of an unknown
    // authority. Here too the exchange must end before the login is sent.
    EXPECT_TRUE(Has(Log(), ": 12038: ")) << Log();
    EXPECT_FALSE(Has(Record(), "LOGIN"));
}

TEST_F(HttpsTransactionTest, TruncatedReplyIsAFailedRequest) {
    Configure(R"({"LOGIN": {"truncate": true}})");
    StartServer();
    CHttpsTransaction tx(ctx);
    EXPECT_FALSE(Login(tx));
    EXPECT_TRUE(Has(
        Log(), "ERROR: Internet Exception: Retrieving response from server: https://localhost:"))
        << Log();
    // A reply cut short is a failure of the connection. Passing the partial text to the parser
    // would log a misleading XML error and show the user a different notice.
    EXPECT_FALSE(Has(Log(), "XML Parser Error"));
    EXPECT_EQ(recorder.LastStatus(),
              "The connection to Pellora Claims was terminated. Please try again at a later time.");
}

TEST_F(HttpsTransactionTest, DownloadStreamsWholeFileAndReportsTruncation) {
    platform::fs::MakeDirectory(dir / "served");
    std::string payload;
    // Consecutive products make a text that does not repeat, so a lost, doubled or swapped block
    // shows up in the comparison. The loop ends near i = 149,000, where the product is about 1.18
    // thousand million and still fits an int; a payload much over twice this size would overflow
    // it.
    for (int i = 0; payload.size() < 1'500'000; ++i)
        payload += std::to_string(i * 7919) + ",";
    WriteWholeFile(dir / "served/report.zip", payload);
    StartServer();
    CHttpsTransaction tx(ctx);
    ASSERT_TRUE(Login(tx));
    tx.SetRequestBody("");
    ASSERT_TRUE(tx.SendRequest("GET", "/Ferrix/files/report.zip", false, 0));
    ASSERT_TRUE(tx.ReadResponse(nullptr));
    std::string got;
    std::vector<char> buf(kReplyBlock);
    for (size_t n; (n = tx.ReadData(buf.data(), buf.size())) > 0;)
        got.append(buf.data(), n);
    EXPECT_FALSE(tx.ReadFailed());
    EXPECT_EQ(got, payload);
    tx.Close();

    // An object without its leading slash stays a path on this server.
    ASSERT_TRUE(tx.SendRequest("GET", "@127.0.0.2/report.zip", false, 0)) << Log();
    EXPECT_EQ(tx.Object(), "/@127.0.0.2/report.zip");
    EXPECT_TRUE(tx.ReadResponse(nullptr));
    tx.Close();
    EXPECT_TRUE(Has(Record(), "\"path\": \"/@127.0.0.2/report.zip\""));

    Configure(R"({"GET": {"truncate": true}})");
    ASSERT_TRUE(tx.SendRequest("GET", "/Ferrix/files/report.zip", false, 0)) << Log();
    // The headers are complete, so this step still succeeds. The truncation comes to light only
    // while the body is read.
    ASSERT_TRUE(tx.ReadResponse(nullptr));
    got.clear();
    for (size_t n; (n = tx.ReadData(buf.data(), buf.size())) > 0;)
        got.append(buf.data(), n);
    // The bytes received equal the whole file, yet the reply did not end properly. Comparing the
    // data would miss that, so a caller has to ask ReadFailed before it keeps a download.
    EXPECT_TRUE(tx.ReadFailed());
    EXPECT_EQ(got, payload);
    EXPECT_TRUE(Has(Log(), "Internet Exception: Receiving file from server"));
}

TEST_F(HttpsTransactionTest, MultipartUpload) {
    StartServer();
    CHttpsTransaction tx(ctx);
    ASSERT_TRUE(Login(tx));
    std::string data;
    // The products modulo 251 run through the values 0 to 250, beginning 0, 31, 62. The data thus
    // includes zero bytes, carriage returns and line feeds, which must pass unchanged and must not
    // end a write early.
    for (int i = 0; i < 300000; ++i)
        data += static_cast<char>(i * 31 % 251);
    const std::string head = CUploadTransaction::BuildXmlPart("CLAIM", "CLM00001.NSF") +
                             CUploadTransaction::BuildFilePartHeader("CLM00001.NSF", data.size());
    const std::string tail = CUploadTransaction::BuildClosingBoundary();
    tx.SetRequestBody("");
    // The length is announced before the body is written, so it has to cover the XML part, the
    // file header, the data and the closing boundary. The server's count and the logged
    // Content-Length are both compared with this sum.
    ASSERT_TRUE(tx.SendRequest("POST", nullptr, true,
                               static_cast<int64_t>(head.size() + data.size() + tail.size())));
    ASSERT_TRUE(tx.WriteText(head));
    // The last block is usually shorter than kReplyBlock; the minimum keeps the write inside the
    // data and the total at the announced length.
    for (size_t pos = 0; pos < data.size(); pos += kReplyBlock)
        ASSERT_TRUE(tx.WriteData(data.data() + pos, std::min(kReplyBlock, data.size() - pos)));
    ASSERT_TRUE(tx.WriteText(tail));
    ASSERT_TRUE(tx.EndUpload()) << Log();
    ASSERT_TRUE(tx.ReadResponse(nullptr)) << Log();
    EXPECT_EQ(tx.ResponseType(), "UPLOAD");
    EXPECT_EQ(tx.ServerMessage(),
              "Received " + std::to_string(head.size() + data.size() + tail.size()) + " bytes");
    std::string rec = Record();
    // The boundary is quoted in the header, and the record is JSON, so the quotes appear there
    // with a backslash in front.
    EXPECT_TRUE(Has(rec, "multipart/related; boundary=\\\"pellora-multipart-boundary\\\""));
    EXPECT_TRUE(
        Has(Log(), "Content-Length: " + std::to_string(head.size() + data.size() + tail.size())));
}

TEST_F(HttpsTransactionTest, ShortMultipartBodyFailsToComplete) {
    StartServer();
    CHttpsTransaction tx(ctx);
    ASSERT_TRUE(Login(tx));
    ASSERT_TRUE(tx.SendRequest("POST", nullptr, true, 1000));
    ASSERT_TRUE(tx.WriteText("only a little"));
    // 1000 bytes were announced and 13 written. Ending the upload has to fail at this point, since
    // the server would otherwise go on waiting for the remaining 987.
    EXPECT_FALSE(tx.EndUpload());
    EXPECT_TRUE(Has(Log(), "MFC Exception: Completing upload to server"));
    EXPECT_FALSE(tx.ReadResponse(nullptr));
    // Writing past the announced length is refused as well.
    ASSERT_TRUE(tx.SendRequest("POST", nullptr, true, 4));
    EXPECT_FALSE(tx.WriteText("12345"));
    EXPECT_EQ(ctx.errorShown, 1);
}

TEST_F(HttpsTransactionTest, StallsFailAsTimedOutAfterTheConfiguredLimit) {
    using Clock = std::chrono::steady_clock;
    platform::fs::MakeDirectory(dir / "served");
    WriteWholeFile(dir / "served/report.zip", std::string(1'000'000, 'r'));
    struct Case {
        const char* name;
        const char* faults;
        const char* operation;
        // Runs up to the call that stalls and gives that call's result and
        // time. The limit is lowered to 1 s (`arm`) only for the phase that
        // stalls, so a slow server before it cannot fail the case early.
        std::function<bool(CHttpsTransaction&, const std::function<void()>& arm, Clock::duration&)>
            run;
    } cases[] = {
        {"before headers", R"({"LOGOFF": {"stall": true}})", "Opening connection to server",
         [](CHttpsTransaction& tx, const std::function<void()>& arm, Clock::duration& took) {
             tx.SetRequestBody(Request("LOGOFF"));
             // The limit is lowered before the sending, because with this fault the wait for the
             // reply's headers happens inside SendRequest.
             arm();
             auto t0 = Clock::now();
             bool ok = tx.SendRequest("POST", nullptr, false, 0);
             took = Clock::now() - t0;
             return ok;
         }},
        {"in an XML reply", R"({"LOGOFF": {"stall_after": 40}})", "Retrieving response from server",
         [](CHttpsTransaction& tx, const std::function<void()>& arm, Clock::duration& took) {
             tx.SetRequestBody(Request("LOGOFF"));
             // The caller expects false from the call that stalls. Returning true when an earlier
             // step fails therefore makes the case fail and not pass for the wrong reason.
             if (!tx.SendRequest("POST", nullptr, false, 0)) return true;
             arm();
             auto t0 = Clock::now();
             bool ok = tx.ReadResponse("LOGOFF");
             took = Clock::now() - t0;
             return ok;
         }},
        {"in a file", R"({"GET": {"stall_after": 20000}})", "Receiving file from server",
         [](CHttpsTransaction& tx, const std::function<void()>& arm, Clock::duration& took) {
             tx.SetRequestBody("");
             if (!tx.SendRequest("GET", "/Ferrix/files/report.zip", false, 0) ||
                 !tx.ReadResponse(nullptr))
                 return true;
             arm();
             std::vector<char> buf(kReplyBlock);
             size_t got = 0;
             // The time is taken anew for each read, so what remains in took belongs to the last
             // one, the read that stalled. The starting value 1 merely lets the loop begin; it is
             // overwritten before got is increased.
             for (size_t n = 1; n > 0; got += n) {
                 auto t0 = Clock::now();
                 n = tx.ReadData(buf.data(), buf.size());
                 took = Clock::now() - t0;
             }
             EXPECT_LE(got, 20000u);
             return !tx.ReadFailed();
         }},
        {"in an upload", R"({"UPLOAD": {"read_limit": 65536, "stall": true}})",
         "Sending file to server",
         [](CHttpsTransaction& tx, const std::function<void()>& arm, Clock::duration& took) {
             // This is 67,108,864 bytes, while the server reads 65,536 and then stops. The rest is
             // far more than the buffers between the two are expected to hold, so a write
             // eventually has to wait.
             const int64_t total = 64LL << 20;
             if (!tx.SendRequest("POST", nullptr, true, total)) return true;
             arm();
             const std::string head = UploadHead();
             const std::string block(kReplyBlock, 'u');
             int64_t written = 0;
             bool ok = true;
             // The condition keeps the written bytes within the announced total, so a refusal for
             // excess length cannot be mistaken for the timeout. The head goes first and is
             // followed by equal blocks until a write fails.
             for (bool first = true; ok && written + static_cast<int64_t>(block.size()) <= total;
                  first = false) {
                 const std::string_view part = first ? std::string_view(head) : block;
                 auto t0 = Clock::now();
                 ok = tx.WriteText(part);
                 took = Clock::now() - t0;
                 written += static_cast<int64_t>(part.size());
             }
             // Once failed, the rest of the file goes nowhere, at once.
             EXPECT_EQ(tx.BufferedUploadBytes(), 0u);
             EXPECT_FALSE(tx.WriteData(block.data(), block.size()));
             EXPECT_EQ(tx.BufferedUploadBytes(), 0u);
             EXPECT_FALSE(tx.EndUpload());
             return ok;
         }},
    };
    StartServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case lowered the limit to 1 second. It is restored, and the faults are
        // cleared, so that the login before the stall runs under normal conditions.
        settings.stallTimeout = kDefaultStallTimeout;
        Configure("");
        CHttpsTransaction tx(ctx);
        ASSERT_TRUE(Login(tx)) << Log();
        Configure(c.faults);
        // A fresh log for each case lets the check below demand exactly one error line, free of
        // lines from the cases before.
        log.Close();
        platform::fs::RemoveFile(dir / "ferrix.txt");
        log.Open("ferrix.txt", 0, 0);
        recorder.messages.clear();
        // Each case stands for a run of its own.
        ctx.errorShown = 0;
        ctx.serverLost = 0;

        Clock::duration took{};
        EXPECT_FALSE(c.run(
            tx, [&] { settings.stallTimeout = 1; }, took));
        tx.Close();
        // The limit is a lower bound of the wait; how much longer a busy
        // machine took is not asserted.
        EXPECT_GE(took, std::chrono::seconds(1));
        std::string all = Log();
        EXPECT_EQ(Count(all, "ERROR: "), 1u) << all;
        EXPECT_TRUE(Has(all, std::string("ERROR: Internet Exception: ") + c.operation +
                                 ": https://localhost:" + std::to_string(server.Port())))
            << all;
        EXPECT_TRUE(Has(all, ": 12002: The operation timed out")) << all;
        // Comparing the whole list, not just the last entry, shows that the user was told once,
        // even though the upload case goes on with further calls that fail.
        EXPECT_EQ(
            recorder.Texts(WM_XFER_STATUS),
            std::vector<std::string>{
                std::string(
                    "An error occurred while attempting to communicate with Pellora Claims!") +
                kSupportTail});
        EXPECT_EQ(ctx.errorShown, 1);
        // The run that saw it gives up on the server.
        EXPECT_EQ(ctx.serverLost, 1);
    }
}

TEST_F(HttpsTransactionTest, UploadAnsweredEarlyFailsOnceAndKeepsNothing) {
    // The server takes 1 MiB of a 50 MB upload and answers 413.
    StartServer();
    CHttpsTransaction tx(ctx);
    ASSERT_TRUE(Login(tx));
    Configure(R"({"UPLOAD": {"read_limit": 1048576, "status": 413,
                "content_type": "text/html", "body": "<html>Too large</html>"}})");
    const std::string head = UploadHead();
    const std::string tail = std::string("\r\n--") + kMultipartBoundary + "--\r\n";
    const int64_t dataSize = 50'000'000;
    ASSERT_TRUE(tx.SendRequest("POST", nullptr, true,
                               static_cast<int64_t>(head.size() + tail.size()) + dataSize));
    ASSERT_TRUE(tx.WriteText(head));
    const std::string block(kReplyBlock, 'z');
    int firstFailure = -1, failures = 0, blocks = 0;
    size_t mostBufferedAfterFailure = 0;
    // The loop does not stop at the first refused block. It goes on like a caller that ignores the
    // result, to show that the later writes fail too and that nothing piles up in memory.
    for (int64_t left = dataSize; left > 0; left -= static_cast<int64_t>(block.size()), ++blocks) {
        size_t n = static_cast<size_t>(std::min<int64_t>(left, block.size()));
        if (!tx.WriteData(block.data(), n)) {
            ++failures;
            // Keeps the zero-based index of the first refused block. As blocks counts up by one
            // per round, it also equals the number of blocks accepted before.
            if (firstFailure < 0) firstFailure = blocks;
        } else {
            EXPECT_LT(firstFailure, 0) << "a write succeeded after a failed one";
        }
        if (firstFailure >= 0)
            mostBufferedAfterFailure = std::max(mostBufferedAfterFailure, tx.BufferedUploadBytes());
    }
    // The caller then writes the closing boundary; it fails, too, quietly.
    EXPECT_FALSE(tx.WriteText(tail));
    EXPECT_FALSE(tx.EndUpload());
    EXPECT_EQ(tx.BufferedUploadBytes(), 0u);
    tx.Close();

    ASSERT_GE(firstFailure, 1) << "the first MiB should have gone through";
    // From the first refusal on, no write may succeed: with 10 blocks and the first failure at
    // index 3, blocks 3 to 9 fail, which is 10 - 3 = 7.
    EXPECT_EQ(failures, blocks - firstFailure);
    EXPECT_EQ(mostBufferedAfterFailure, 0u);
    // The server's answer is picked up although the upload was not finished, so the log and the
    // notice name the status 413 and not a broken connection.
    EXPECT_EQ(tx.StatusCode(), 413);
    std::string all = Log();
    EXPECT_EQ(Count(all, "ERROR: "), 1u) << all;
    EXPECT_TRUE(Has(all, "ERROR: Status Code 413 returned while processing request")) << all;
    EXPECT_EQ(recorder.Texts(WM_XFER_STATUS),
              std::vector<std::string>{std::string("An application error has occurred while "
                                                   "attempting to contact the server!") +
                                       kSupportTail});
    EXPECT_EQ(ctx.errorShown, 1);
    EXPECT_TRUE(Has(Record(), "\"read\": 1048576"));
}

TEST_F(HttpsTransactionTest, CancelIsNotAnError) {
    // A cancel during each kind of wait: the operation gives up without a
    // notice or an error line, and the window's end of the exchange shows
    // the cancel.
    platform::fs::MakeDirectory(dir / "served");
    WriteWholeFile(dir / "served/report.zip", std::string(1'000'000, 'r'));
    // The other tests run with the desktop type from SetUp. This one changes it and checks, at the
    // end of each case, the result file comm.rst.
    settings.desktopType = kDesktopJava;
    struct Case {
        const char* name;
        const char* faults;
        const char* awaited; // in the server's record once the client waits
        std::function<bool(CHttpsTransaction&)> run;
    } cases[] = {
        {"before headers", R"({"LOGOFF": {"stall": true}})", "LOGOFF",
         [](CHttpsTransaction& tx) {
             tx.SetRequestBody(Request("LOGOFF"));
             return tx.SendRequest("POST", nullptr, false, 0) && tx.ReadResponse("LOGOFF");
         }},
        {"in a file", R"({"GET": {"stall_after": 300000}})", "report.zip",
         [](CHttpsTransaction& tx) {
             tx.SetRequestBody("");
             if (!tx.SendRequest("GET", "/Ferrix/files/report.zip", false, 0) ||
                 !tx.ReadResponse(nullptr))
                 return false;
             std::vector<char> buf(kReplyBlock);
             while (tx.ReadData(buf.data(), buf.size()) > 0) {
             }
             return !tx.ReadFailed();
         }},
        {"in an upload", R"({"UPLOAD": {"read_limit": 65536, "stall": true}})", "CLM00001.NSF",
         [](CHttpsTransaction& tx) {
             const int64_t total = 64LL << 20;
             if (!tx.SendRequest("POST", nullptr, true, total) || !tx.WriteText(UploadHead()))
                 return false;
             const std::string block(kReplyBlock, 'u');
             // Stopping 65,536 bytes short of the total leaves room for the head already sent, so
             // the writes stay within the announced length. Reaching the end returns true, which
             // the caller counts as a failure, because the cancel should have stopped a write.
             for (int64_t w = 0; w + static_cast<int64_t>(block.size()) < total - 65536;
                  w += static_cast<int64_t>(block.size()))
                 if (!tx.WriteData(block.data(), block.size())) return false;
             return true;
         }},
    };
    StartServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure("");
        // The flag is still set from the case before. A request does not start after a cancel, so
        // the login would fail without this reset.
        ctx.aborted = 0;
        CHttpsTransaction tx(ctx);
        ASSERT_TRUE(Login(tx)) << Log();
        Configure(c.faults);
        log.Close();
        platform::fs::RemoveFile(dir / "ferrix.txt");
        // The record is removed so that the wait below reacts to this case's request, and comm.rst
        // so that the result read at the end was written by this case.
        platform::fs::RemoveFile(dir / "record.jsonl");
        platform::fs::RemoveFile(dir / "comm.rst");
        log.Open("ferrix.txt", 0, 0);
        recorder.messages.clear();

        // The stall limit stays at its default: only the cancel can end the
        // wait within the test.
        bool ok = true;
        // The transaction blocks in its own thread while the test thread waits and then sets the
        // flag. The worker writes ok by reference; it is read only after the join, so the two
        // threads do not touch it at the same time.
        std::thread worker([&] { ok = c.run(tx); });
        bool reached = WaitForRecord(c.awaited);
        ctx.aborted = 1;
        // The join comes before the assertion on reached. A failed ASSERT returns from the test,
        // and destroying a thread that was not joined would end the whole program.
        worker.join();
        ASSERT_TRUE(reached);
        EXPECT_FALSE(ok);
        tx.Close();

        std::string all = Log();
        EXPECT_FALSE(Has(all, "ERROR: ")) << all;
        EXPECT_FALSE(Has(all, "12017")) << all;
        EXPECT_TRUE(Has(all, "DEBUG: Cancelled by user: ")) << all;
        EXPECT_TRUE(recorder.Texts(WM_XFER_STATUS).empty()) << recorder.LastStatus();
        EXPECT_EQ(ctx.errorShown, 0);

        ProgressModel window;
        window.status = "Receiving: report.zip";
        // With the abort flag set in the context, ending the exchange replaces the status text
        // given above and writes the result line, -8 and a text separated by a tab, for this
        // desktop type.
        window.EndExchange(ctx);
        EXPECT_EQ(window.operationLine, "Transfer aborted!");
        EXPECT_EQ(window.status, "Claims, reports, and updates may not have been transmitted.");
        EXPECT_EQ(ReadWholeFile(dir / "comm.rst"), "-8\tUser aborted connection\r\n");
    }
}

TEST_F(HttpsTransactionTest, CancelStopsAWaitingRequest) {
    StartServer();
    CHttpsTransaction tx(ctx);
    ASSERT_TRUE(Login(tx));
    ASSERT_TRUE(tx.SendRequest("POST", nullptr, true, 1000));
    ASSERT_TRUE(tx.WriteText("part of the body"));
    // The reply cannot come while the body is unfinished; a cancel ends the
    // wait, quietly.
    ctx.aborted = 1;
    EXPECT_FALSE(tx.ReadResponse(nullptr));
    std::string all = Log();
    EXPECT_TRUE(Has(all, "DEBUG: Cancelled by user: Retrieving response from server: "));
    EXPECT_FALSE(Has(all, "ERROR: ")) << all;
    EXPECT_TRUE(recorder.Texts(WM_XFER_STATUS).empty());
    // Nothing new starts after a cancel.
    tx.SetRequestBody(Request("LOGOFF"));
    // The abort flag is still set, so the request is turned down before it is sent, as the
    // server's record shows. It adds neither a notice nor an error.
    EXPECT_FALSE(tx.SendRequest("POST", nullptr, false, 0));
    EXPECT_FALSE(Has(Record(), "LOGOFF"));
    EXPECT_EQ(ctx.errorShown, 0);
}

// Calls the splitter directly and needs no server. Names come back in small letters, blanks around
// names and values are cut off, and the version from the status line is stored under http-version.
// Pieces that are no header, such as "junk" or an unfinished last line, are dropped without an
// error.
TEST(ReplyHeaderSplit, LinesEndedByCrLf) {
    using Headers = std::map<std::string, std::string>;
    struct Case {
        const char* what;
        std::string raw;
        // The whole map is compared, so an entry too many fails the case just as a missing one
        // does.
        Headers headers;
    } cases[] = {
        {"status line and headers",
         "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n  Set-Cookie :  S=abc; Path=/ \r\n\r\n",
         {{"http-version", "1.1"}, {"content-type", "text/xml"}, {"set-cookie", "S=abc; Path=/"}}},
        {"a cookie without a name",
         "HTTP/1.1 200 OK\r\nSet-Cookie: TOKEN\r\n\r\n",
         {{"http-version", "1.1"}, {"set-cookie", "TOKEN"}}},
        {"a bare line feed ends the cookie's line",
         "HTTP/1.1 200 OK\r\nSet-Cookie: a=b\nX-Extra: 1\r\n\r\n",
         {{"http-version", "1.1"}, {"set-cookie", "a=b"}, {"x-extra", "1"}}},
        {"a carriage return inside a line is a blank",
         "Set-Cookie: a=b\rX-Extra: 1\r\n",
         {{"set-cookie", "a=b X-Extra: 1"}}},
        {"a repeated header keeps its last value",
         "X-Extra: 1\r\nx-extra: 2\r\nX-EXTRA:3\r\n",
         {{"x-extra", "3"}}},
        {"a status line without a blank gives three characters",
         "HTTP/1.0\r\n",
         {{"http-version", "1.0"}}},
        {"a short one gives what there is", "http/2\r\n", {{"http-version", "2"}}},
        {"a piece without a line end is ignored", "A: 1\r\nB: 2", {{"a", "1"}}},
        {"lines without a colon are ignored", "junk\r\n\r\nHTTPS/1\r\n", {}},
        {"an empty name and value", ":\r\n", {{"", ""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitReplyHeaders(c.raw), c.headers) << c.what;
}

// The session cookie taken from a reply: stored without any line break, and
// masked wherever the log names it, whether or not it has a name.
TEST(ReplyHeaderSplit, SessionCookieNeverReachesTheLog) {
    // The secret is the part that must not be seen in the log. For a cookie with a name it is the
    // value alone, b7c6d5 out of a=b7c6d5, because the name may be logged. In the last row a
    // carriage return stands before the colon; the cookie is still recognised, and its Path
    // attribute is not stored.
    struct Case {
        const char* raw;
        const char* stored;
        const char* secret;
        const char* logged;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nSet-Cookie: TOKEN9f8e\r\n\r\n", "TOKEN9f8e", "TOKEN9f8e",
         "Server Provided a New Session Cookie: ********"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=b7c6d5\nX-Extra: 1\r\n\r\n", "a=b7c6d5", "b7c6d5",
         "Server Provided a New Session Cookie: a=********"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie\r: sec4e5f6; Path=/\r\n\r\n", "sec4e5f6", "sec4e5f6",
         "Server Provided a New Session Cookie: ********; Path=********"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        SetProgramDirectory(dir.path());
        CookieStore::Global().Clear();
        CRuntimeLog log;
        ASSERT_TRUE(log.Open("ferrix.txt", 0, 0));
        // The raw reply is logged as well, since the log has to mask the cookie in such text on
        // its own, before TakeSessionCookie has seen the value.
        log.LogText(kLogDebug, c.raw);
        TakeSessionCookie(&log, CookieUrl("h", 443), SplitReplyHeaders(c.raw));
        EXPECT_EQ(CookieStore::Global().Get(CookieUrl("h", 443), kCookieName), c.stored) << c.raw;
        std::string all = testsupport::transfer::ReadLogFile(log);
        log.Close();
        EXPECT_EQ(all.find(c.secret), std::string::npos) << all;
        EXPECT_NE(all.find(c.logged), std::string::npos) << all;
    }
    // A value the store is handed with a line break keeps only its first line.
    CookieStore::Global().Set("u", "n", "a=b\nX-Extra: 1");
    EXPECT_EQ(CookieStore::Global().Get("u", "n"), "a=b");
    // The store is shared by the whole process, so the cookies set here are removed before other
    // tests run.
    CookieStore::Global().Clear();
}
