// The base of every exchange with the transfer server: one HTTPS request at
// a time over libcurl, with host failover, the session cookie, XML or
// multipart request bodies, reply classification (XML document or file),
// checking of XML replies, and a log entry plus one notice for every failure.
// The server's certificate and host name are always verified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "transfer/progress.h"
#include "transfer/xml_response.h"

namespace transfer {

inline constexpr const char* kDefaultObject = "/Ferrix/index.html";
inline constexpr const char* kUserAgent = "Pellora Claims Communicator/4.00";
inline constexpr const char* kCookieName = "Ferrix";
inline constexpr const char* kMultipartBoundary = "pellora-multipart-boundary";
inline constexpr size_t kReplyBlock = 16384;

// A failure of the Internet layer, with the error numbers the client's
// notices and log entries are keyed on (12007 name not resolved, 12029
// cannot connect, 12045 untrusted certificate authority, ...).
class InternetException : public std::runtime_error {
public:
    InternetException(int32_t code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    int32_t Code() const { return code_; }

private:
    int32_t code_;
};

class CurlSession;
class CurlRequest;

// The cookie address of a host: "https://host:port/".
std::string CookieUrl(std::string_view host, int port);

class CRuntimeLog;

// The reply's header block, lines ended by CR LF: each "Name: value" line
// under its trimmed, lower-cased name (a later line of a name replaces an
// earlier one) and the status line's version ("HTTP/1.1 200 OK" gives
// "1.1") as "http-version"; a piece after the last line end is ignored. A
// bare LF also ends a line and a CR inside one reads as a blank, so no name
// or value holds a line break.
std::map<std::string, std::string> SplitReplyHeaders(std::string_view raw);

// Keeps the reply's "set-cookie" value as the session cookie of
// `cookieUrl` unless the store already holds one there; the log names it
// with its values masked.
void TakeSessionCookie(CRuntimeLog* log, const std::string& cookieUrl,
                       const std::map<std::string, std::string>& headers);

class CHttpsTransaction {
public:
    explicit CHttpsTransaction(TransferContext& ctx);
    virtual ~CHttpsTransaction();
    CHttpsTransaction(const CHttpsTransaction&) = delete;
    CHttpsTransaction& operator=(const CHttpsTransaction&) = delete;

    // Opens and sends a request to `object` (the default object when null).
    // A multipart request sends only its headers; the body follows through
    // WriteText/WriteData and EndUpload. Tries the other configured hosts
    // when a host cannot be reached.
    bool SendRequest(std::string_view verb, const char* object, bool multipart,
                     int64_t totalLength);
    // Reads the status and headers; an XML reply is read whole and checked,
    // a file reply is left for ReadData. `expectedType` may be null.
    bool ReadResponse(const char* expectedType);
    void Close();

    // Up to `size` bytes of a file reply; 0 at the end and after a failure
    // (which ReadFailed() then tells apart).
    size_t ReadData(void* buffer, size_t size);
    bool ReadFailed() const { return readFailed_; }
    // Hand over upload body bytes. The first failure (including a server
    // that answers before it has the whole body) is reported once; every
    // later write fails at once without keeping its bytes.
    bool WriteData(const void* buffer, size_t size);
    bool WriteText(std::string_view text);
    bool EndUpload();
    // Upload bytes handed over by WriteData that the connection has not
    // taken yet.
    size_t BufferedUploadBytes() const;

    void ReportInternetException(const char* operation, const InternetException& e);
    void ReportFrameworkException(const char* operation, const std::exception& e);
    void ReportUnknownException(const char* operation);
    void ReportServerError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // What the last request and reply left.
    const std::string& CurrentHost() const { return currentHost_; }
    int AttemptNumber() const { return attemptNumber_; }
    const std::string& Object() const { return object_; }
    const std::string& ResponseText() const { return responseText_; }
    const std::string& ResponseType() const { return responseType_; }
    const std::string& ServerMessage() const { return serverMessage_; }
    int ResultCode() const { return resultCode_; }
    const CXmlResponse& Reply() const { return reply_; }
    const std::map<std::string, std::string>& ResponseHeaders() const { return responseHeaders_; }
    int StatusCode() const { return statusCode_; }

    void SetRequestBody(std::string body) { requestBody_ = std::move(body); }
    const std::string& RequestBody() const { return requestBody_; }

protected:
    // The user has cancelled the exchange: a failure that follows is the
    // cancel's, not a fault.
    bool Cancelled() const { return ctx_.aborted.load() != 0; }

    TransferContext& ctx_;

private:
    void OpenRequest(std::string_view verb, bool multipart, int64_t totalLength);
    int Port() const;
    // The stall limit in seconds (StallTimeout of the settings).
    int StallSeconds() const;
    void ReportEarlyAnswer();
    // A cancel is not a failure: no notice, a debug line only.
    void NoteCancel(const char* operation);
    bool ReadXmlBody();
    bool CheckReply(const char* expectedType);
    void NotifyResponseProblem();

    std::string currentHost_;
    int attemptNumber_ = 0;
    std::string object_;
    std::string requestBody_;
    std::string responseText_;
    std::string responseType_;
    std::string serverMessage_;
    int resultCode_ = 0;
    CXmlResponse reply_;
    std::unique_ptr<CurlSession> session_;
    std::unique_ptr<CurlRequest> request_;
    std::map<std::string, std::string> responseHeaders_;
    int statusCode_ = 0;
    bool readFailed_ = false;
};

} // namespace transfer
