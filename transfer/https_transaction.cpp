/*
 * Carries out HTTPS exchanges with the transfer server through curl, one at a time, and turns
 * their failures into log lines and user notices. An exchange starts with SendRequest; an upload
 * then writes exactly its declared length and calls EndUpload; ReadResponse checks the status and
 * any XML reply, and ReadData hands out any other body. The inner steps throw, and the public
 * methods catch, report and return false or zero. Two flags in the shared context steer each wait:
 * one cancels it, the other shortens it once the server was lost.
 */
#include "transfer/https_transaction.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "curl_request.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "transfer/cookie_store.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"

namespace transfer {

namespace fs = platform::fs;
namespace text = platform::text;

namespace {

// XML replies larger than the cap are refused.
constexpr size_t kMaxXmlReply = 16 * 1024 * 1024;
constexpr long kConnectTimeoutSeconds = 60;
// The limit of every wait (connect and stall) once the server was lost.
constexpr int kLostServerLimitSeconds = 10;
constexpr size_t kDetailBuffer = 4096;

const char* const kOperationOpen = "Opening connection to server";
const char* const kOperationRetrieve = "Retrieving response from server";
const char* const kOperationReceive = "Receiving file from server";
const char* const kOperationSend = "Sending file to server";
const char* const kOperationComplete = "Completing upload to server";
const char* const kResponseProblem =
    "An application error has occurred while processing the server response!";
const char* const kStatusProblem =
    "An application error has occurred while attempting to contact the server!";

// Codes listed here are logged with this text in place of the exception's own. Null tells
// ReportInternetException to use the exception's text.
const char* FixedDetail(int32_t code) {
    switch (code) {
    case 12044:
        return "Client auth certificate needed.";
    case 12045:
        return "Invalid CA certificate.";
    case 12046:
        return "Client auth not setup.";
    case 12047:
        return "Asynchronous thread failed.";
    case 12048:
        return "Redirect scheme change.";
    case 12049:
        return "Dialog pending.";
    case 12050:
        return "Retry dialog.";
    case 12052:
        return "HTTPS to HTTP submit redirect.";
    case 12053:
        return "Insert CD-ROM.";
    case 12056:
        return "Revocation of the SSL certificate failed.";
    case 12057:
        return "The SSL certificate was not revoked.";
    default:
        return nullptr;
    }
}

// Keeps at most 4095 characters. Trailing blanks and line breaks go after the cut, so a cut that
// falls behind a blank leaves none at the end.
std::string CutDetail(std::string_view s) {
    if (s.size() > kDetailBuffer - 1) s = s.substr(0, kDetailBuffer - 1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

} // namespace

std::string CookieUrl(std::string_view host, int port) {
    return "https://" + std::string(host) + ":" + std::to_string(port) + "/";
}

// Names are stored in lower case, so lookups must use lower case too. When a name occurs more than
// once the last line wins.
std::map<std::string, std::string> SplitReplyHeaders(std::string_view raw) {
    std::map<std::string, std::string> headers;
    std::string line;
    size_t pos = 0;
    while (pos < raw.size()) {
        // A line ends at CR LF; a bare LF ends one too, as the connection
        // hands such a line over on its own. A piece without either at the
        // end of the block is not a line.
        size_t nl = raw.find('\n', pos);
        if (nl == std::string_view::npos) break;
        std::string_view piece = raw.substr(pos, nl - pos);
        pos = nl + 1;
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        // A CR inside a line is read as a blank, so no name or value ever
        // holds a line break.
        line.assign(piece);
        std::replace(line.begin(), line.end(), '\r', ' ');
        std::string_view l(line);
        size_t colon = l.find(':');
        if (colon == std::string_view::npos) {
            if (l.size() >= 5 && text::EqualsNoCase(l.substr(0, 5), "HTTP/")) {
                std::string_view rest = l.substr(5);
                size_t blank = rest.find(' ');
                // From "HTTP/1.1 200 OK" the rest is "1.1 200 OK" and the text before the blank,
                // "1.1", is kept; "HTTP/2 200" gives "2". Without a blank the first three
                // characters are taken.
                headers["http-version"] =
                    std::string(rest.substr(0, blank == std::string_view::npos ? 3 : blank));
            }
            continue;
        }
        headers[text::LowerAscii(text::Trim(l.substr(0, colon), kHeaderBlanks))] =
            std::string(text::Trim(l.substr(colon + 1), kHeaderBlanks));
    }
    return headers;
}

void TakeSessionCookie(CRuntimeLog* log, const std::string& cookieUrl,
                       const std::map<std::string, std::string>& headers) {
    auto setCookie = headers.find("set-cookie");
    // The first cookie stays: while the store holds one for this host and port, a new one from the
    // server is ignored.
    if (setCookie == headers.end() || CookieStore::Global().Get(cookieUrl, kCookieName)) return;
    LogMessage(log, kLogDebug, "Server Provided a New Session Cookie: %s",
               MaskCookie(setCookie->second).c_str());
    CookieStore::Global().Set(cookieUrl, kCookieName, setCookie->second);
}

CHttpsTransaction::CHttpsTransaction(TransferContext& ctx) : ctx_(ctx) {}

// The request was made on the session, so it has to go first.
CHttpsTransaction::~CHttpsTransaction() {
    Close();
    session_.reset();
}

// The cast brings the setting into the range 0 to 65535; a stored -1 would become 65535. Without
// settings the standard HTTPS port is used.
int CHttpsTransaction::Port() const {
    return ctx_.settings != nullptr ? static_cast<int>(static_cast<uint16_t>(ctx_.settings->port))
                                    : 443;
}

// A setting below 1 is ignored in favour of the default. Once the server was lost the limit is at
// most 10 seconds: a setting of 120 gives 10, a setting of 5 stays 5.
int CHttpsTransaction::StallSeconds() const {
    int seconds = kDefaultStallTimeout;
    if (ctx_.settings != nullptr && ctx_.settings->stallTimeout >= 1)
        seconds = ctx_.settings->stallTimeout;
    // After the server was lost only the sign-off is tried, and briefly.
    if (ctx_.serverLost.load() != 0) seconds = std::min(seconds, kLostServerLimitSeconds);
    return seconds;
}

// Bytes that WriteData took over but that have not left the send buffer yet; zero when no request
// is open.
size_t CHttpsTransaction::BufferedUploadBytes() const {
    return request_ ? request_->SendBuffered() : 0;
}

// A cancel is only logged, at debug level. It was the user's own doing, so no notice is raised.
void CHttpsTransaction::NoteCancel(const char* operation) {
    LogMessage(ctx_.log, kLogDebug, "Cancelled by user: %s: https://%s:%d%s", operation,
               currentHost_.c_str(), Port(), object_.c_str());
}

// Only the request goes. The session, the headers, the parsed reply and the status stay, so a
// caller may close first and read the results afterwards.
void CHttpsTransaction::Close() {
    request_.reset();
}

// True means that the request was opened, not that the server accepted it; the status is checked
// in ReadResponse. Results of the previous request are cleared here, so callers must take what
// they need from them first. totalLength matters only for a multipart request and must be the
// exact size of the body.
bool CHttpsTransaction::SendRequest(std::string_view verb, const char* object, bool multipart,
                                    int64_t totalLength) {
    attemptNumber_ = 0;
    responseText_.clear();
    responseType_.clear();
    serverMessage_.clear();
    resultCode_ = 0;
    statusCode_ = 0;
    readFailed_ = false;
    responseHeaders_.clear();
    object_ = object != nullptr ? object : kDefaultObject;
    // The object is a path on the connected server (a download names it);
    // it may never reach into the address's host part.
    if (object_.empty() || object_.front() != '/') object_.insert(0, 1, '/');

    std::vector<std::string> hosts;
    if (ctx_.settings != nullptr) hosts = ctx_.settings->hosts;
    if (hosts.empty()) hosts.emplace_back(kDefaultTransferHost);
    if (currentHost_.empty()) currentHost_ = hosts.front();
    // The host that served the last request first, then every other
    // configured host once, in list order.
    std::vector<std::string> order{currentHost_};
    for (const std::string& h : hosts)
        if (std::find(order.begin(), order.end(), h) == order.end()) order.push_back(h);
    // With hosts a, b and c, and b having served last, the order is b, a, c. The first entry is
    // already the current host, so the first fallback is entry 1.
    size_t next = 1;

    const std::string verbText(verb);
    while (true) {
        ++attemptNumber_;
        LogMessage(ctx_.log, kLogDebug, "Opening %s request to 'https://%s:%d%s'", verbText.c_str(),
                   currentHost_.c_str(), Port(), object_.c_str());
        try {
            OpenRequest(verb, multipart, totalLength);
            return true;
        } catch (const InternetException& e) {
            // Any connection failure except a cancel moves on to the next host. Only the failure
            // of the last host reaches ReportInternetException, so a timeout on an earlier one
            // neither raises a notice nor marks the server as lost. Exceptions of other kinds end
            // the attempt at once.
            if (e.Code() != kErrCancelled && next < order.size()) {
                LogMessage(ctx_.log, kLogWarning, "Connection to '%s' failed",
                           currentHost_.c_str());
                LogMessage(ctx_.log, kLogDebug, "%ld: %s", static_cast<long>(e.Code()), e.what());
                // The host is kept beyond this call, so later requests begin with the one that
                // worked and use its address for their cookie.
                currentHost_ = order[next++];
                continue;
            }
            Close();
            ReportInternetException(kOperationOpen, e);
        } catch (const TransferCancelled&) {
            Close();
            NoteCancel(kOperationOpen);
        } catch (const std::exception& e) {
            Close();
            ReportFrameworkException(kOperationOpen, e);
        } catch (...) {
            Close();
            ReportUnknownException(kOperationOpen);
        }
        return false;
    }
}

// Throws on every failure and leaves the reporting to SendRequest, which may still have another
// host to try.
void CHttpsTransaction::OpenRequest(std::string_view verb, bool multipart, int64_t totalLength) {
    Close();
    // One session serves all requests of this object, while the request itself is new for each
    // attempt.
    if (!session_) session_ = std::make_unique<CurlSession>();

    CurlRequestSetup setup;
    const int port = Port();
    setup.url = "https://" + currentHost_ + ":" + std::to_string(port) + object_;
    setup.userAgent = kUserAgent;
    // Normally 60 seconds. Once the server was lost StallSeconds gives at most 10, and the smaller
    // value applies.
    setup.connectTimeoutSeconds = ctx_.serverLost.load() != 0
                                      ? std::min<long>(kConnectTimeoutSeconds, StallSeconds())
                                      : kConnectTimeoutSeconds;
    if (ctx_.settings != nullptr && !ctx_.settings->caFile.empty())
        setup.caFile = fs::ResolveCase(fs::JoinPath(GetProgramDirectory(), ctx_.settings->caFile));

    // Request headers, logged as the server will see them.
    std::string headerText;
    const bool xmlBody = !multipart && !requestBody_.empty();
    if (xmlBody)
        headerText +=
            "Content-Type: text/xml\r\nContent-Length: " + std::to_string(requestBody_.size()) +
            "\r\n";
    const std::string cookieUrl = CookieUrl(currentHost_, port);
    if (auto cookie = CookieStore::Global().Get(cookieUrl, kCookieName)) {
        LogMessage(ctx_.log, kLogDebug, "Existing Session Cookie Found: %s",
                   MaskCookie(*cookie).c_str());
        headerText += "Cookie: " + *cookie + "\r\n";
    }
    LogMessage(ctx_.log, kLogDebug, "Request headers:");
    if (ctx_.log != nullptr) ctx_.log->LogText(kLogDebug, headerText);
    if (multipart) {
        std::string mp = "Content-Type: multipart/related; boundary=\"" +
                         std::string(kMultipartBoundary) +
                         "\"\r\nContent-Length: " + std::to_string(totalLength) + "\r\n";
        headerText += mp;
        if (ctx_.log != nullptr) ctx_.log->LogText(kLogDebug, mp);
    }

    // Content-Length is curl's to write, from the body size it is given.
    size_t pos = 0;
    while (pos < headerText.size()) {
        size_t end = headerText.find("\r\n", pos);
        // Should no CR LF be left, end - pos is a very large count and substr simply takes the
        // rest of the text.
        std::string line = headerText.substr(pos, end - pos);
        pos = end == std::string::npos ? headerText.size() : end + 2;
        // "Content-Length:" is 15 characters long, so the comparison covers exactly the name and
        // its colon. The line stays in the log but is not passed on, or the header could be sent
        // twice.
        if (line.empty() || text::EqualsNoCase(line.substr(0, 15), "Content-Length:")) continue;
        setup.headers.push_back(std::move(line));
    }
    // No accepted types and no 100-continue round trip, as before; and no
    // form content type on an empty body.
    setup.headers.emplace_back("Accept:");
    setup.headers.emplace_back("Expect:");
    if (!xmlBody && !multipart) setup.headers.emplace_back("Content-Type:");

    if (multipart) {
        setup.body = CurlRequestSetup::Body::Streamed;
        setup.streamedLength = totalLength;
    } else {
        if (!requestBody_.empty()) {
            LogMessage(ctx_.log, kLogDebug,
                       "Request message (%d bytes):", static_cast<int>(requestBody_.size()));
            if (ctx_.log != nullptr) ctx_.log->LogText(kLogDebug, requestBody_);
        }
        // Only a GET without a body goes out bare. A POST with an empty body still takes the other
        // branch, as a fixed body of length zero, and a GET with a body set would carry it.
        if (verb == "GET" && requestBody_.empty()) {
            setup.body = CurlRequestSetup::Body::None;
        } else {
            setup.body = CurlRequestSetup::Body::Fixed;
            setup.fixedBody = requestBody_;
            setup.verb = std::string(verb);
        }
    }

    // Held in a local pointer until Start has succeeded, so an exception there leaves no
    // half-started request behind in request_.
    auto r = std::make_unique<CurlRequest>(*session_);
    r->Start(setup);
    request_ = std::move(r);
    CurlRequest& req = *request_;
    // A plain request is on its way once the reply's headers are in; a
    // multipart request once the server connection asks for the body.
    req.Drive(ctx_.aborted, StallSeconds(),
              [&] { return req.headersDone || (multipart && req.sendPaused); });
}

// Returns true in two cases: a successful reply that is not XML, whose body is left for ReadData,
// or an XML reply that passed every test in CheckReply. The expected type is compared only for
// XML, and null accepts any type.
bool CHttpsTransaction::ReadResponse(const char* expectedType) {
    try {
        if (!request_) throw std::logic_error("No request is open");
        CurlRequest& r = *request_;
        // SendRequest or EndUpload has normally waited for the headers already, and then there is
        // nothing left to wait for.
        r.Drive(ctx_.aborted, StallSeconds(), [&] { return r.headersDone; });

        const long status = r.ResponseCode();
        // A response code of 0 counts as 200, so such a reply passes the range test below.
        statusCode_ = status == 0 ? 200 : static_cast<int>(status);
        LogMessage(ctx_.log, kLogDebug, "Server replied with Status Code %d\n", statusCode_);
        if (statusCode_ < 200 || statusCode_ >= 300) {
            LogMessage(ctx_.log, kLogError, "Status Code %d returned while processing request",
                       statusCode_);
            NotifySupportProblem(ctx_, "%s", kStatusProblem);
            return false;
        }

        LogMessage(ctx_.log, kLogDebug, "Response headers:");
        if (ctx_.log != nullptr) ctx_.log->LogText(kLogDebug, r.rawHeaders);
        responseHeaders_ = SplitReplyHeaders(r.rawHeaders);
        // Taken before the content type is looked at, so a session cookie that arrives with a file
        // download is kept too.
        TakeSessionCookie(ctx_.log, CookieUrl(currentHost_, Port()), responseHeaders_);

        auto type = responseHeaders_.find("content-type");
        if (type == responseHeaders_.end() || !text::EqualsNoCase(type->second, "text/xml"))
            return true;

        if (!ReadXmlBody()) return false;
        return CheckReply(expectedType);
    } catch (const InternetException& e) {
        ReportInternetException(kOperationRetrieve, e);
    } catch (const TransferCancelled&) {
        NoteCancel(kOperationRetrieve);
    } catch (const std::exception& e) {
        ReportFrameworkException(kOperationRetrieve, e);
    } catch (...) {
        ReportUnknownException(kOperationRetrieve);
    }
    return false;
}

// Reads an XML reply to its very end; a transfer that breaks off is a
// failed request, never a shorter document.
bool CHttpsTransaction::ReadXmlBody() {
    // The caller has made sure that a request is open, and it catches what is thrown here.
    CurlRequest& r = *request_;
    responseText_.clear();
    while (true) {
        // Takes only the part not yet read, then empties the buffer and resets the position, so
        // the next pass does not append the same bytes again. The size is checked after each
        // piece, so a reply that is too long is dropped early and not collected to its end.
        responseText_.append(r.recvBuffer, r.recvPos, std::string::npos);
        r.recvBuffer.clear();
        r.recvPos = 0;
        if (responseText_.size() > kMaxXmlReply) {
            LogMessage(ctx_.log, kLogError, "Response message exceeds %d bytes!",
                       static_cast<int>(kMaxXmlReply));
            NotifyResponseProblem();
            return false;
        }
        // Looked at only after the buffer was emptied, so the last bytes are in the text. A
        // transfer that ended in an error throws here and never reaches the parser.
        if (r.done) {
            r.ThrowIfFailed();
            break;
        }
        r.ResumeReceive();
        r.Drive(ctx_.aborted, StallSeconds(), [&] { return r.Buffered() > 0; });
    }
    LogMessage(ctx_.log, kLogDebug,
               "Response message (%d bytes):", static_cast<int>(responseText_.size()));
    if (ctx_.log != nullptr) ctx_.log->LogText(kLogDebug, responseText_);
    return true;
}

void CHttpsTransaction::NotifyResponseProblem() {
    NotifySupportProblem(ctx_, "%s", kResponseProblem);
}

// Each test relies on the one before it: text, well-formed XML, type, then code and message. The
// two error types are tested before the expected type, so the server's own explanation is logged
// and not just a mismatch.
bool CHttpsTransaction::CheckReply(const char* expectedType) {
    if (responseText_.empty()) {
        LogMessage(ctx_.log, kLogError, "Response message contains no data!");
        NotifyResponseProblem();
        return false;
    }
    if (!reply_.Parse(responseText_)) {
        LogMessage(ctx_.log, kLogError, "XML Parser Error: %s\n", reply_.ErrorText().c_str());
        NotifyResponseProblem();
        return false;
    }
    if (!reply_.GetAttribute("RESPONSE:TYPE", responseType_)) {
        LogMessage(ctx_.log, kLogError, "Unable to retrieve type from server response");
        NotifyResponseProblem();
        return false;
    }
    if (text::EqualsNoCase(responseType_, "ERROR")) {
        std::string message;
        reply_.GetText("RESPONSE.MESSAGE", message);
        LogMessage(ctx_.log, kLogError, "Error returned by server: %s", message.c_str());
        NotifySupportProblem(ctx_, "%s", "The server encountered an error!");
        return false;
    }
    if (text::EqualsNoCase(responseType_, "SYSTEMERROR")) {
        std::string raw;
        reply_.GetText("RESPONSE.RAW", raw);
        LogMessage(ctx_.log, kLogError, "System Error returned by server: '%s'", raw.c_str());
        std::string line;
        // Reads LINE1, LINE2 and so on, and stops at the first number that is missing, so lines
        // after a gap are not logged.
        for (int n = 1; reply_.GetText("RESPONSE.LINES.LINE" + std::to_string(n), line); ++n)
            LogMessage(ctx_.log, kLogError, "Line %d: '%s'", n, line.c_str());
        NotifySupportProblem(ctx_, "%s", "The server encountered a system error!");
        return false;
    }
    if (expectedType != nullptr && !text::EqualsNoCase(responseType_, expectedType)) {
        LogMessage(ctx_.log, kLogError,
                   "Server did not respond with expected type of '%s' to request", expectedType);
        NotifySupportProblem(ctx_, "%s", "Unexpected server response received!");
        return false;
    }
    std::string code;
    // Code and message must both be present, even in a reply that reports success.
    if (!reply_.GetText("RESPONSE.CODE", code)) {
        LogMessage(ctx_.log, kLogError, "Unable to retrieve code from '%s' response",
                   responseType_.c_str());
        NotifyResponseProblem();
        return false;
    }
    if (!reply_.GetText("RESPONSE.MESSAGE", serverMessage_)) {
        LogMessage(ctx_.log, kLogError, "Unable to retrieve message from '%s' response",
                   responseType_.c_str());
        NotifyResponseProblem();
        return false;
    }
    // Any code but 0 is a failure. The message was stored just before, because ReportServerError
    // uses both members.
    resultCode_ = text::AtoiPrefix(code);
    if (resultCode_ != 0) {
        LogMessage(ctx_.log, kLogError, "Server responded with result code %d: %s", resultCode_,
                   serverMessage_.c_str());
        ReportServerError("Server error while processing %s response!", responseType_.c_str());
        return false;
    }
    LogMessage(ctx_.log, kLogDebug, "Server responded with result code %d: %s", resultCode_,
               serverMessage_.c_str());
    return true;
}

// Returns at most size bytes, and zero at the end as well as on failure; readFailed_ tells which.
// After a failure every further call returns zero at once, so the problem is reported only once.
size_t CHttpsTransaction::ReadData(void* buffer, size_t size) {
    if (readFailed_ || !request_ || buffer == nullptr || size == 0) return 0;
    try {
        CurlRequest& r = *request_;
        while (true) {
            // Bytes already received are handed out before the end or an error is looked at. With
            // 20000 buffered and room for 16384, one call returns 16384 and the next the remaining
            // 3616.
            size_t avail = r.Buffered();
            if (avail > 0) {
                size_t n = std::min(avail, size);
                std::memcpy(buffer, r.recvBuffer.data() + r.recvPos, n);
                r.recvPos += n;
                return n;
            }
            if (r.done) {
                r.ThrowIfFailed();
                return 0;
            }
            // Reached only with an empty buffer. The wait ends when bytes arrive, and it must also
            // end when the transfer does, which the next pass then sees in done.
            r.ResumeReceive();
            r.Drive(ctx_.aborted, StallSeconds(), [&] { return r.Buffered() > 0; });
        }
    } catch (const InternetException& e) {
        readFailed_ = true;
        ReportInternetException(kOperationReceive, e);
    } catch (const TransferCancelled&) {
        // The file is not whole; the caller must not take it for complete.
        readFailed_ = true;
        NoteCancel(kOperationReceive);
    } catch (const std::exception& e) {
        readFailed_ = true;
        ReportFrameworkException(kOperationReceive, e);
    } catch (...) {
        readFailed_ = true;
        ReportUnknownException(kOperationReceive);
    }
    return 0;
}

// Returns true once the whole block has left the send buffer, so no more than about one block is
// held at a time. Any failure marks the upload as failed, and later calls return false without a
// second report.
bool CHttpsTransaction::WriteData(const void* buffer, size_t size) {
    CurlRequest* r = request_ && request_->multipart ? request_.get() : nullptr;
    // The first failure was reported; the caller may still hand over the rest
    // of its file, which fails at once and is not kept.
    if (r != nullptr && r->uploadFailed) return false;
    try {
        if (r == nullptr) throw std::logic_error("No upload is open");
        // Compared with what is left of the declared length: with 100 declared and 90 written, a
        // block of 11 is refused whole and nothing of it is sent. This keeps written from ever
        // passing declaredLength.
        if (static_cast<int64_t>(size) > r->declaredLength - r->written)
            throw std::length_error("The upload body is longer than its declared length");
        if (!r->AnsweredEarly()) {
            // Counts bytes taken over, not bytes sent. EndUpload compares this count with the
            // declared length, and ReportEarlyAnswer subtracts what is still buffered.
            r->written += static_cast<int64_t>(size);
            // Once everything was sent the buffer starts again from the front; otherwise it would
            // grow to the size of the whole upload.
            if (r->SendBuffered() == 0) {
                r->sendBuffer.clear();
                r->sendPos = 0;
            }
            r->sendBuffer.append(static_cast<const char*>(buffer), size);
            r->ResumeSend();
            // Reply headers end the wait as well, because a server that has already answered may
            // never take the rest. The test that follows tells the two outcomes apart.
            r->Drive(ctx_.aborted, StallSeconds(),
                     [&] { return r->SendBuffered() == 0 || r->headersDone; });
            if (!r->AnsweredEarly()) return true;
        }
        r->FailUpload();
        ReportEarlyAnswer();
        return false;
    } catch (const InternetException& e) {
        if (r != nullptr) r->FailUpload();
        ReportInternetException(kOperationSend, e);
    } catch (const TransferCancelled&) {
        if (r != nullptr) r->FailUpload();
        NoteCancel(kOperationSend);
    } catch (const std::exception& e) {
        if (r != nullptr) r->FailUpload();
        ReportFrameworkException(kOperationSend, e);
    } catch (...) {
        if (r != nullptr) r->FailUpload();
        ReportUnknownException(kOperationSend);
    }
    return false;
}

// The server answered an upload before it had the whole body (a 413 for a
// file it will not take, say); the rest can never be delivered. A refusal is
// reported as a refused request, any other early answer as a connection the
// server ended.
void CHttpsTransaction::ReportEarlyAnswer() {
    const CurlRequest& r = *request_;
    statusCode_ = static_cast<int>(r.ResponseCode());
    // With 50000 bytes written and 12000 of them still buffered, 38000 is logged, which is what
    // curl had taken when the answer came.
    LogMessage(ctx_.log, kLogDebug,
               "Server replied with Status Code %d after %lld of %lld upload bytes", statusCode_,
               static_cast<long long>(r.written - static_cast<int64_t>(r.SendBuffered())),
               static_cast<long long>(r.declaredLength));
    if (statusCode_ < 200 || statusCode_ >= 300) {
        LogMessage(ctx_.log, kLogError, "Status Code %d returned while processing request",
                   statusCode_);
        NotifySupportProblem(ctx_, "%s", kStatusProblem);
    } else {
        ReportInternetException(
            kOperationSend,
            InternetException(kErrConnectionAborted,
                              "The server answered before the upload was complete"));
    }
}

bool CHttpsTransaction::WriteText(std::string_view t) {
    return WriteData(t.data(), t.size());
}

// Must follow the last write. True means that the server's headers are in; whether it accepted the
// file is for ReadResponse to tell.
bool CHttpsTransaction::EndUpload() {
    // A failed write was reported; the upload it broke cannot complete.
    if (request_ && request_->multipart && request_->uploadFailed) return false;
    try {
        if (!request_ || !request_->multipart) throw std::logic_error("No upload is open");
        CurlRequest& r = *request_;
        // A body shorter than announced would leave the server waiting for
        // the rest; the request is abandoned instead.
        if (r.written != r.declaredLength) {
            // Drops the request before the exception is thrown, so the connection does not stay
            // open while the handler below reports the error.
            Close();
            throw std::length_error("The upload body is shorter than its declared length");
        }
        // Set before sending resumes, so the empty buffer then counts as the end of the body and
        // not as a pause between two writes.
        r.bodyEnded = true;
        r.ResumeSend();
        r.Drive(ctx_.aborted, StallSeconds(), [&] { return r.headersDone; });
        return true;
    } catch (const InternetException& e) {
        ReportInternetException(kOperationComplete, e);
    } catch (const TransferCancelled&) {
        NoteCancel(kOperationComplete);
    } catch (const std::exception& e) {
        ReportFrameworkException(kOperationComplete, e);
    } catch (...) {
        ReportUnknownException(kOperationComplete);
    }
    return false;
}

// Writes the log line, raises the notice that fits the code, and then marks the server as lost if
// the code was a timeout or an aborted connection. Codes without a case of their own get the
// general support notice.
void CHttpsTransaction::ReportInternetException(const char* operation, const InternetException& e) {
    const int32_t code = e.Code();
    // A server that stopped answering, or a connection it lost, ends the
    // run's transfers; the notice below is the last one the user sees.
    const bool lost = code == kErrTimeout || code == kErrConnectionAborted;
    const char* fixed = FixedDetail(code);
    std::string detail =
        CutDetail(fixed != nullptr ? std::string_view(fixed) : std::string_view(e.what()));
    LogMessage(ctx_.log, kLogError, "Internet Exception: %s: https://%s:%d%s: %ld: %s", operation,
               currentHost_.c_str(), Port(), object_.c_str(), static_cast<long>(code),
               detail.c_str());
    // The fixed text replaced the exception's own words in the line above, so those are kept at
    // debug level.
    if (fixed != nullptr) LogMessage(ctx_.log, kLogDebug, "%s", e.what());
    switch (code) {
    case 12007:
        NotifyProblem(ctx_, 1, "%s",
                      "Can't find the Pellora Claims web site, are you connected to the Internet?");
        break;
    case 12023:
        NotifyProblem(ctx_, 1, "%s", "You do not have access to the Internet at this time.");
        break;
    case 12029:
        NotifySupportProblem(
            ctx_, "%s", "Can't connect to the Pellora Claims web site, please try again later.");
        break;
    case 12030:
        NotifyProblem(ctx_, 0, "%s", "The connection to Pellora Claims was terminated.");
        break;
    case 12031:
        NotifyProblem(ctx_, 0, "%s", "The connection to Pellora Claims was interrupted.");
        break;
    case 12033:
        NotifyProblem(ctx_, 1, "%s",
                      "Can't communicate with proxy server, are your Internet settings correct?");
        break;
    default:
        NotifySupportProblem(
            ctx_, "%s", "An error occurred while attempting to communicate with Pellora Claims!");
    }
    // Set after the notice, so this one still goes out while the flag is clear. From here on waits
    // are cut to the short limit, and DownloadAll stops before its next file.
    if (lost) ctx_.serverLost = 1;
}

// For errors that do not come from the connection, such as an upload of the wrong length or a
// local file that SaveBody could not write. It does not mark the server as lost, so later requests
// are still tried with the full time limits.
void CHttpsTransaction::ReportFrameworkException(const char* operation, const std::exception& e) {
    std::string detail = CutDetail(e.what());
    LogMessage(ctx_.log, kLogError, "MFC Exception: %s: https://%s:%d%s: %s", operation,
               currentHost_.c_str(), Port(), object_.c_str(), detail.c_str());
    NotifySupportProblem(ctx_, "%s",
                         "An error occurred while attempting to communicate with Pellora Claims!");
}

// Takes exceptions that are not derived from std::exception, so there is no text to log beyond the
// operation and the address.
void CHttpsTransaction::ReportUnknownException(const char* operation) {
    LogMessage(ctx_.log, kLogError, "Unknown Exception: %s: https://%s:%d%s", operation,
               currentHost_.c_str(), Port(), object_.c_str());
    NotifySupportProblem(
        ctx_, "%s",
        "An unexpected error occurred while attempting to communicate with Pellora Claims!");
}

// Expects resultCode_ and serverMessage_ to be set already, as CheckReply does. The formatted text
// is cut at 4095 characters and then passed on as an argument, never as a format, so a percent
// sign in it does no harm.
void CHttpsTransaction::ReportServerError(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Result code 15 gets a notice about the user's ID and password, and the formatted text is not
    // used. Every other code is shown with its number and the server's message.
    if (resultCode_ == 15) {
        NotifyProblem(
            ctx_, 1, "%s",
            "You have entered an invalid User ID or Password into your communications setup.");
    } else {
        NotifySupportProblem(ctx_, "%s Server replied with response code %d: %s.", buffer,
                             resultCode_, serverMessage_.c_str());
    }
}

} // namespace transfer
