#include "transfer/https_transaction.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "transfer/cookie_store.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"

namespace transfer {

namespace fs = platform::fs;
namespace text = platform::text;

namespace {

// Internet error numbers the client's texts are keyed on.
constexpr int32_t kErrTimeout = 12002;
constexpr int32_t kErrInternal = 12004;
constexpr int32_t kErrNameNotResolved = 12007;
constexpr int32_t kErrCancelled = 12017;
constexpr int32_t kErrCannotConnect = 12029;
constexpr int32_t kErrConnectionAborted = 12030;
constexpr int32_t kErrConnectionReset = 12031;
constexpr int32_t kErrProxy = 12033;
constexpr int32_t kErrCertDate = 12037;
constexpr int32_t kErrCertName = 12038;
constexpr int32_t kErrInvalidCa = 12045;
constexpr int32_t kErrInvalidResponse = 12152;
constexpr int32_t kErrSecureChannel = 12157;

// A reply body held in memory waits here for its reader; more pauses the
// connection. XML replies larger than the cap are refused.
constexpr size_t kReceiveWindow = 256 * 1024;
constexpr size_t kMaxXmlReply = 16 * 1024 * 1024;
constexpr long kConnectTimeoutSeconds = 60;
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

// The user's cancel, seen by a transfer loop. It is not a failure: it ends
// the operation quietly, and the window shows the cancel.
struct TransferCancelled {};

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A header line's blanks: the spaces and tabs around a name or value, and the
// CR LF the server ends each line with.
constexpr std::string_view kHeaderBlanks = " \t\r\n";

InternetException MapCurlError(CURLcode code, const char* errbuf) {
    std::string detail =
        (errbuf != nullptr && errbuf[0] != '\0') ? errbuf : curl_easy_strerror(code);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return InternetException(kErrNameNotResolved, detail);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return InternetException(kErrProxy, detail);
    case CURLE_COULDNT_CONNECT:
        return InternetException(kErrCannotConnect, detail);
    case CURLE_OPERATION_TIMEDOUT:
        return InternetException(kErrTimeout, detail);
    case CURLE_SEND_ERROR:
        return InternetException(kErrConnectionReset, detail);
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return InternetException(kErrConnectionAborted, detail);
    case CURLE_WEIRD_SERVER_REPLY:
        return InternetException(kErrInvalidResponse, detail);
    case CURLE_SSL_CONNECT_ERROR:
        return InternetException(kErrSecureChannel, detail);
    case CURLE_ABORTED_BY_CALLBACK:
        return InternetException(kErrCancelled, detail);
    case CURLE_SSL_CACERT_BADFILE:
        return InternetException(kErrInvalidCa, detail);
    case CURLE_PEER_FAILED_VERIFICATION:
        if (text::ContainsNoCase(detail, "host name") ||
            text::ContainsNoCase(detail, "subject name"))
            return InternetException(kErrCertName, detail);
        if (text::ContainsNoCase(detail, "expired") ||
            text::ContainsNoCase(detail, "not yet valid"))
            return InternetException(kErrCertDate, detail);
        return InternetException(kErrInvalidCa, detail);
    default:
        return InternetException(kErrInternal, detail);
    }
}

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

// One libcurl multi handle per transaction object: it keeps the connection
// to the server open from one request to the next.
struct CHttpsTransaction::Session {
    CURLM* multi = nullptr;
    Session() {
        GlobalInit();
        multi = curl_multi_init();
    }
    ~Session() {
        if (multi != nullptr) curl_multi_cleanup(multi);
    }
};

// One request in flight, driven step by step so that the caller pulls the
// reply and pushes an upload body at its own pace.
struct CHttpsTransaction::Request {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    std::string postData;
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

    ~Request() {
        if (easy != nullptr) {
            if (multi != nullptr) curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        if (headers != nullptr) curl_slist_free_all(headers);
    }

    size_t Buffered() const { return recvBuffer.size() - recvPos; }
    size_t SendBuffered() const { return sendBuffer.size() - sendPos; }

    // Marks the upload failed and lets go of what it still held.
    void FailUpload() {
        uploadFailed = true;
        std::string().swap(sendBuffer);
        sendPos = 0;
    }

    // The server has answered while the body is still unfinished.
    bool AnsweredEarly() const {
        return headersDone && (written < declaredLength || SendBuffered() > 0);
    }

    uint64_t Moved() const {
        curl_off_t sent = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        return received + static_cast<uint64_t>(sent);
    }

    void ResumeSend() {
        if (!sendPaused) return;
        sendPaused = false;
        curl_easy_pause(easy, recvPaused ? CURLPAUSE_RECV : CURLPAUSE_CONT);
    }
    void ResumeReceive() {
        if (!recvPaused) return;
        recvPaused = false;
        curl_easy_pause(easy, sendPaused ? CURLPAUSE_SEND : CURLPAUSE_CONT);
    }

    void ThrowIfFailed() const {
        if (done && result != CURLE_OK) throw MapCurlError(result, errbuf);
    }

    // Runs the transfer until `until` holds or it ends. A cancel by the user
    // stops it at the next step. Once connected, a wait in which no byte
    // moves either way for `stallSeconds` fails as timed out; the clock
    // starts when the wait does, so time the caller spent between calls
    // never counts against the server.
    void Drive(const std::atomic<int>& aborted, int stallSeconds,
               const std::function<bool()>& until) {
        using Clock = std::chrono::steady_clock;
        const auto limit = std::chrono::seconds(stallSeconds);
        auto lastMove = Clock::now();
        uint64_t moved = Moved();
        bool wasConnected = connected;
        while (!until() && !done) {
            if (aborted.load() != 0) throw TransferCancelled{};
            int running = 0;
            CURLMcode mc = curl_multi_perform(multi, &running);
            if (mc != CURLM_OK) throw InternetException(kErrInternal, curl_multi_strerror(mc));
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    done = true;
                    result = msg->data.result;
                }
            }
            if (until() || done) break;
            if (aborted.load() != 0) throw TransferCancelled{};
            const auto now = Clock::now();
            const uint64_t nowMoved = Moved();
            if (nowMoved != moved || (connected && !wasConnected)) {
                moved = nowMoved;
                wasConnected = connected;
                lastMove = now;
            } else if (connected && now - lastMove >= limit) {
                throw InternetException(kErrTimeout, "The operation timed out: no data sent or "
                                                     "received within the limit of " +
                                                         std::to_string(stallSeconds) + " s");
            }
            int fds = 0;
            curl_multi_poll(multi, nullptr, 0, 100, &fds);
        }
        // A failure after what was waited for (a reply cut off after its
        // headers) is left for the step that reads on.
        if (!until()) ThrowIfFailed();
    }

    static int OnConnected(void* user, char*, char*, int, int) {
        static_cast<Request*>(user)->connected = true;
        return CURL_PREREQFUNC_OK;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* r = static_cast<Request*>(user);
        size_t len = size * count;
        r->received += len;
        std::string_view line(data, len);
        if (line.size() >= 5 && text::EqualsNoCase(line.substr(0, 5), "HTTP/")) {
            // A new status line starts the header block of a (further) reply.
            r->rawHeaders.assign(line);
            r->headersDone = false;
            size_t sp = line.find(' ');
            r->blockStatus =
                sp == std::string_view::npos ? 0 : text::AtoiPrefix(line.substr(sp + 1));
        } else {
            r->rawHeaders.append(line);
            if (text::Trim(line, kHeaderBlanks).empty() &&
                (r->blockStatus < 100 || r->blockStatus >= 200))
                r->headersDone = true;
        }
        return len;
    }

    static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
        auto* r = static_cast<Request*>(user);
        if (r->Buffered() >= kReceiveWindow) {
            r->recvPaused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (r->recvPos == r->recvBuffer.size()) {
            r->recvBuffer.clear();
            r->recvPos = 0;
        }
        r->recvBuffer.append(data, size * count);
        r->received += size * count;
        return size * count;
    }

    static size_t OnRead(char* out, size_t size, size_t count, void* user) {
        auto* r = static_cast<Request*>(user);
        size_t avail = r->sendBuffer.size() - r->sendPos;
        if (avail > 0) {
            size_t n = std::min(avail, size * count);
            std::memcpy(out, r->sendBuffer.data() + r->sendPos, n);
            r->sendPos += n;
            return n;
        }
        if (r->bodyEnded) return 0;
        r->sendPaused = true;
        return CURL_READFUNC_PAUSE;
    }
};

CHttpsTransaction::CHttpsTransaction(TransferContext& ctx) : ctx_(ctx) {}

CHttpsTransaction::~CHttpsTransaction() {
    Close();
    session_.reset();
}

int CHttpsTransaction::Port() const {
    return ctx_.settings != nullptr ? static_cast<int>(static_cast<uint16_t>(ctx_.settings->port))
                                    : 443;
}

int CHttpsTransaction::StallSeconds() const {
    if (ctx_.settings == nullptr || ctx_.settings->stallTimeout < 1) return kDefaultStallTimeout;
    return ctx_.settings->stallTimeout;
}

size_t CHttpsTransaction::BufferedUploadBytes() const {
    return request_ ? request_->SendBuffered() : 0;
}

void CHttpsTransaction::NoteCancel(const char* operation) {
    LogMessage(ctx_.log, kLogDebug, "Cancelled by user: %s: https://%s:%d%s", operation,
               currentHost_.c_str(), Port(), object_.c_str());
}

void CHttpsTransaction::Close() {
    request_.reset();
}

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
            if (e.Code() != kErrCancelled && next < order.size()) {
                LogMessage(ctx_.log, kLogWarning, "Connection to '%s' failed",
                           currentHost_.c_str());
                LogMessage(ctx_.log, kLogDebug, "%ld: %s", static_cast<long>(e.Code()), e.what());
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

void CHttpsTransaction::OpenRequest(std::string_view verb, bool multipart, int64_t totalLength) {
    Close();
    if (!session_) session_ = std::make_unique<Session>();
    if (session_->multi == nullptr)
        throw std::runtime_error("The Internet session could not be created");

    auto r = std::make_unique<Request>();
    r->multi = session_->multi;
    r->multipart = multipart;
    r->declaredLength = totalLength;
    r->easy = curl_easy_init();
    if (r->easy == nullptr) throw std::runtime_error("The Internet request could not be created");
    CURL* e = r->easy;

    const int port = Port();
    const std::string url = "https://" + currentHost_ + ":" + std::to_string(port) + object_;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r->errbuf);
    curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // The peer is always checked: its certificate must chain to a trusted
    // authority and name the host we asked for.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (ctx_.settings != nullptr && !ctx_.settings->caFile.empty()) {
        std::string ca =
            fs::ResolveCase(fs::JoinPath(GetProgramDirectory(), ctx_.settings->caFile));
        curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
    }
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Request::OnConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, r.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Request::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, r.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Request::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get());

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
        std::string line = headerText.substr(pos, end - pos);
        pos = end == std::string::npos ? headerText.size() : end + 2;
        if (line.empty() || text::EqualsNoCase(line.substr(0, 15), "Content-Length:")) continue;
        r->headers = curl_slist_append(r->headers, line.c_str());
    }
    // No accepted types and no 100-continue round trip, as before; and no
    // form content type on an empty body.
    r->headers = curl_slist_append(r->headers, "Accept:");
    r->headers = curl_slist_append(r->headers, "Expect:");
    if (!xmlBody && !multipart) r->headers = curl_slist_append(r->headers, "Content-Type:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, r->headers);

    if (multipart) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &Request::OnRead);
        curl_easy_setopt(e, CURLOPT_READDATA, r.get());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(totalLength));
    } else {
        if (!requestBody_.empty()) {
            LogMessage(ctx_.log, kLogDebug,
                       "Request message (%d bytes):", static_cast<int>(requestBody_.size()));
            if (ctx_.log != nullptr) ctx_.log->LogText(kLogDebug, requestBody_);
        }
        if (verb == "GET" && requestBody_.empty()) {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else {
            r->postData = requestBody_;
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(r->postData.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r->postData.c_str());
            if (verb != "POST")
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, std::string(verb).c_str());
        }
    }

    if (curl_multi_add_handle(r->multi, e) != CURLM_OK)
        throw std::runtime_error("The Internet request could not be started");
    request_ = std::move(r);
    Request& req = *request_;
    // A plain request is on its way once the reply's headers are in; a
    // multipart request once the server connection asks for the body.
    req.Drive(ctx_.aborted, StallSeconds(),
              [&] { return req.headersDone || (multipart && req.sendPaused); });
}

bool CHttpsTransaction::ReadResponse(const char* expectedType) {
    try {
        if (!request_) throw std::logic_error("No request is open");
        Request& r = *request_;
        r.Drive(ctx_.aborted, StallSeconds(), [&] { return r.headersDone; });

        long status = 0;
        curl_easy_getinfo(r.easy, CURLINFO_RESPONSE_CODE, &status);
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
        responseHeaders_.clear();
        std::string_view raw(r.rawHeaders);
        for (size_t pos = 0, end; (end = raw.find("\r\n", pos)) != std::string_view::npos;
             pos = end + 2) {
            std::string_view line = raw.substr(pos, end - pos);
            size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                if (line.size() >= 5 && text::EqualsNoCase(line.substr(0, 5), "HTTP/")) {
                    std::string_view rest = line.substr(5);
                    size_t blank = rest.find(' ');
                    responseHeaders_["http-version"] =
                        std::string(rest.substr(0, blank == std::string_view::npos ? 3 : blank));
                }
                continue;
            }
            responseHeaders_[text::LowerAscii(text::Trim(line.substr(0, colon), kHeaderBlanks))] =
                std::string(text::Trim(line.substr(colon + 1), kHeaderBlanks));
        }

        const std::string cookieUrl = CookieUrl(currentHost_, Port());
        auto setCookie = responseHeaders_.find("set-cookie");
        if (!CookieStore::Global().Get(cookieUrl, kCookieName) &&
            setCookie != responseHeaders_.end()) {
            LogMessage(ctx_.log, kLogDebug, "Server Provided a New Session Cookie: %s",
                       MaskCookie(setCookie->second).c_str());
            CookieStore::Global().Set(cookieUrl, kCookieName, setCookie->second);
        }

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
    Request& r = *request_;
    responseText_.clear();
    while (true) {
        responseText_.append(r.recvBuffer, r.recvPos, std::string::npos);
        r.recvBuffer.clear();
        r.recvPos = 0;
        if (responseText_.size() > kMaxXmlReply) {
            LogMessage(ctx_.log, kLogError, "Response message exceeds %d bytes!",
                       static_cast<int>(kMaxXmlReply));
            NotifyResponseProblem();
            return false;
        }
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

size_t CHttpsTransaction::ReadData(void* buffer, size_t size) {
    if (readFailed_ || !request_ || buffer == nullptr || size == 0) return 0;
    try {
        Request& r = *request_;
        while (true) {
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

bool CHttpsTransaction::WriteData(const void* buffer, size_t size) {
    Request* r = request_ && request_->multipart ? request_.get() : nullptr;
    // The first failure was reported; the caller may still hand over the rest
    // of its file, which fails at once and is not kept.
    if (r != nullptr && r->uploadFailed) return false;
    try {
        if (r == nullptr) throw std::logic_error("No upload is open");
        if (static_cast<int64_t>(size) > r->declaredLength - r->written)
            throw std::length_error("The upload body is longer than its declared length");
        if (!r->AnsweredEarly()) {
            r->written += static_cast<int64_t>(size);
            if (r->SendBuffered() == 0) {
                r->sendBuffer.clear();
                r->sendPos = 0;
            }
            r->sendBuffer.append(static_cast<const char*>(buffer), size);
            r->ResumeSend();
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
    const Request& r = *request_;
    long status = 0;
    curl_easy_getinfo(r.easy, CURLINFO_RESPONSE_CODE, &status);
    statusCode_ = static_cast<int>(status);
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

bool CHttpsTransaction::EndUpload() {
    // A failed write was reported; the upload it broke cannot complete.
    if (request_ && request_->multipart && request_->uploadFailed) return false;
    try {
        if (!request_ || !request_->multipart) throw std::logic_error("No upload is open");
        Request& r = *request_;
        // A body shorter than announced would leave the server waiting for
        // the rest; the request is abandoned instead.
        if (r.written != r.declaredLength) {
            Close();
            throw std::length_error("The upload body is shorter than its declared length");
        }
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

void CHttpsTransaction::ReportInternetException(const char* operation, const InternetException& e) {
    const int32_t code = e.Code();
    const char* fixed = FixedDetail(code);
    std::string detail =
        CutDetail(fixed != nullptr ? std::string_view(fixed) : std::string_view(e.what()));
    LogMessage(ctx_.log, kLogError, "Internet Exception: %s: https://%s:%d%s: %ld: %s", operation,
               currentHost_.c_str(), Port(), object_.c_str(), static_cast<long>(code),
               detail.c_str());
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
}

void CHttpsTransaction::ReportFrameworkException(const char* operation, const std::exception& e) {
    std::string detail = CutDetail(e.what());
    LogMessage(ctx_.log, kLogError, "MFC Exception: %s: https://%s:%d%s: %s", operation,
               currentHost_.c_str(), Port(), object_.c_str(), detail.c_str());
    NotifySupportProblem(ctx_, "%s",
                         "An error occurred while attempting to communicate with Pellora Claims!");
}

void CHttpsTransaction::ReportUnknownException(const char* operation) {
    LogMessage(ctx_.log, kLogError, "Unknown Exception: %s: https://%s:%d%s", operation,
               currentHost_.c_str(), Port(), object_.c_str());
    NotifySupportProblem(
        ctx_, "%s",
        "An unexpected error occurred while attempting to communicate with Pellora Claims!");
}

void CHttpsTransaction::ReportServerError(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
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
