// The libcurl side of a transaction: one multi handle that keeps the server
// connection open between requests, and one request driven step by step, so
// that the caller pulls a reply and pushes an upload body at its own pace,
// with a stall limit and the user's cancel checked while it waits. libcurl's
// failures become the Internet error numbers the client's texts are keyed on.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/https_transaction.h"

namespace transfer {

// Internet error numbers the client's texts are keyed on.
inline constexpr int32_t kErrTimeout = 12002;
inline constexpr int32_t kErrInternal = 12004;
inline constexpr int32_t kErrNameNotResolved = 12007;
inline constexpr int32_t kErrCancelled = 12017;
inline constexpr int32_t kErrCannotConnect = 12029;
inline constexpr int32_t kErrConnectionAborted = 12030;
inline constexpr int32_t kErrConnectionReset = 12031;
inline constexpr int32_t kErrProxy = 12033;
inline constexpr int32_t kErrCertDate = 12037;
inline constexpr int32_t kErrCertName = 12038;
inline constexpr int32_t kErrInvalidCa = 12045;
inline constexpr int32_t kErrInvalidResponse = 12152;
inline constexpr int32_t kErrSecureChannel = 12157;

// A header line's blanks: the spaces and tabs around a name or value, and the
// CR LF the server ends each line with.
inline constexpr std::string_view kHeaderBlanks = " \t\r\n";

// The user's cancel, seen by a transfer loop. It is not a failure: it ends
// the operation quietly, and the window shows the cancel.
struct TransferCancelled {};

// A libcurl result as an Internet failure; `errbuf` (curl's error buffer)
// gives the detail when it holds one.
InternetException MapCurlError(CURLcode code, const char* errbuf);

// One libcurl multi handle per transaction object: it keeps the connection
// to the server open from one request to the next.
class CurlSession {
public:
    CurlSession();
    ~CurlSession();
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    CURLM* multi = nullptr;
};

// What one request is: its address, whom to trust, its headers and body.
struct CurlRequestSetup {
    std::string url;
    std::string userAgent;
    // A PEM file of authorities to trust instead of the system's, or "".
    std::string caFile;
    long connectTimeoutSeconds = 60;
    // Header lines without their CR LF; an empty value ("Accept:") removes
    // a header curl would add.
    std::vector<std::string> headers;
    enum class Body { None, Fixed, Streamed } body = Body::None;
    // Body::Fixed: the bytes sent; `verb` other than POST is sent as given.
    std::string fixedBody;
    std::string verb = "GET";
    // Body::Streamed: the announced length; the bytes follow through Write.
    int64_t streamedLength = 0;
};

// One request in flight.
class CurlRequest {
public:
    explicit CurlRequest(CurlSession& session);
    ~CurlRequest();
    CurlRequest(const CurlRequest&) = delete;
    CurlRequest& operator=(const CurlRequest&) = delete;

    // Configures the request and hands it to the session; throws on failure.
    void Start(const CurlRequestSetup& setup);

    // Runs the transfer until `until` holds or it ends. A cancel by the user
    // stops it at the next step (TransferCancelled). Once connected, a wait
    // in which no byte moves either way for `stallSeconds` fails as timed
    // out; the clock starts when the wait does, so time the caller spent
    // between calls never counts against the server.
    void Drive(const std::atomic<int>& aborted, int stallSeconds,
               const std::function<bool()>& until);
    // Throws the mapped failure when the transfer has ended with one.
    void ThrowIfFailed() const;

    // The reply's HTTP status, 0 when none has arrived.
    long ResponseCode() const;

    size_t Buffered() const { return recvBuffer.size() - recvPos; }
    size_t SendBuffered() const { return sendBuffer.size() - sendPos; }

    // Marks the upload failed and lets go of what it still held.
    void FailUpload();
    // The server has answered while the body is still unfinished.
    bool AnsweredEarly() const {
        return headersDone && (written < declaredLength || SendBuffered() > 0);
    }
    void ResumeSend();
    void ResumeReceive();

    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    std::string postData;
    std::string customVerb;
    bool multipart = false;
    int64_t declaredLength = 0;
    int64_t written = 0;

    // Upload side: bytes handed over by WriteData that curl has not taken.
    std::string sendBuffer;
    size_t sendPos = 0;
    bool bodyEnded = false;
    bool sendPaused = false;

    // Reply side.
    std::string recvBuffer;
    size_t recvPos = 0;
    bool recvPaused = false;
    std::string rawHeaders;
    int blockStatus = 0;
    bool headersDone = false;

    bool done = false;
    CURLcode result = CURLE_OK;
    char errbuf[CURL_ERROR_SIZE] = {};

    // Stall watch: the connection is up (or reused), and the bytes that have
    // moved either way so far.
    bool connected = false;
    uint64_t received = 0;
    // Set by the first failed write of an upload, which was reported; the
    // writes after it fail at once.
    bool uploadFailed = false;

private:
    uint64_t Moved() const;
    static int OnConnected(void* user, char*, char*, int, int);
    static size_t OnHeader(char* data, size_t size, size_t count, void* user);
    static size_t OnWrite(char* data, size_t size, size_t count, void* user);
    static size_t OnRead(char* out, size_t size, size_t count, void* user);
};

} // namespace transfer
