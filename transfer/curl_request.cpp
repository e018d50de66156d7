/*
 * Drives one HTTPS request through libcurl's multi interface. Start configures the handle and adds
 * it to the session, then Drive pumps the transfer until the caller's condition holds, the
 * transfer ends, or a cancel or stall stops it. Meanwhile the callbacks move bytes between curl
 * and the request's two buffers. Each direction pauses when its buffer cannot serve it, and the
 * caller resumes it after reading or adding data. Start must come before calls that use the
 * handle, and the session must outlive its requests.
 */
#include "curl_request.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/text/text.h"

namespace transfer {

namespace text = platform::text;

namespace {

// A reply body held in memory waits here for its reader; more pauses the
// connection.
constexpr size_t kReceiveWindow = 256 * 1024;

// libcurl's global set-up has to come before its other calls. call_once makes sessions created at
// the same time on several threads wait for a single initialisation.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// The text is checked before the code: a TLS handshake failing with "Connection reset by peer"
// gives 12030 (connection aborted), not 12157 (secure channel).
InternetException MapCurlError(CURLcode code, const char* errbuf) {
    std::string detail =
        (errbuf != nullptr && errbuf[0] != '\0') ? errbuf : curl_easy_strerror(code);
    // A connection the other side reset is lost, whichever step of the
    // request saw it go: the run's remaining transfers wait for the next one.
    if (text::ContainsNoCase(detail, "connection reset"))
        return InternetException(kErrConnectionAborted, detail);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return InternetException(kErrNameNotResolved, detail);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return InternetException(kErrProxy, detail);
    case CURLE_COULDNT_CONNECT:
        return InternetException(kErrCannotConnect, detail);
    case CURLE_OPERATION_TIMEDOUT:
        return InternetException(kErrTimeout, detail);
    // A send that failed (the line went while the request went out, or a
    // reused connection died under a body that cannot be sent again) loses
    // the connection as a failed receive does.
    case CURLE_SEND_ERROR:
    case CURLE_SEND_FAIL_REWIND:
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
    // One curl code covers several certificate faults, so the detail text decides. "certificate
    // has expired" gives 12037, and a text that matches neither group counts as an untrusted
    // authority, 12045.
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

// A failed curl_multi_init leaves `multi` null, which Start reports as an exception.
CurlSession::CurlSession() {
    GlobalInit();
    multi = curl_multi_init();
}

CurlSession::~CurlSession() {
    if (multi != nullptr) curl_multi_cleanup(multi);
}

CurlRequest::CurlRequest(CurlSession& session) : multi(session.multi) {}

// The handle leaves the multi handle before it is freed, and the header list goes last because
// curl holds a pointer to it, not a copy.
CurlRequest::~CurlRequest() {
    if (easy != nullptr) {
        if (multi != nullptr) curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    if (headers != nullptr) curl_slist_free_all(headers);
}

// Call it once per object, since a second call would overwrite the handle. Handle and header list
// are stored in members as soon as they exist, so the destructor frees them when a later step
// throws.
void CurlRequest::Start(const CurlRequestSetup& setup) {
    if (multi == nullptr) throw std::runtime_error("The Internet session could not be created");
    multipart = setup.body == CurlRequestSetup::Body::Streamed;
    declaredLength = setup.streamedLength;
    easy = curl_easy_init();
    if (easy == nullptr) throw std::runtime_error("The Internet request could not be created");
    CURL* e = easy;

    curl_easy_setopt(e, CURLOPT_URL, setup.url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e, CURLOPT_USERAGENT, setup.userAgent.c_str());
    // Keeps libcurl from using signals for its time-outs, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    // A redirect is handed to the caller as an ordinary reply with its 3xx status.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, setup.connectTimeoutSeconds);
    // The peer is always checked: its certificate must chain to a trusted
    // authority and name the host we asked for.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!setup.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, setup.caFile.c_str());
    // curl calls this once the connection is up, new or reused, and before the request goes out.
    // That moment starts the stall watch in Drive.
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &CurlRequest::OnConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlRequest::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlRequest::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);

    for (const std::string& line : setup.headers)
        headers = curl_slist_append(headers, line.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);

    switch (setup.body) {
    case CurlRequestSetup::Body::Streamed:
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &CurlRequest::OnRead);
        curl_easy_setopt(e, CURLOPT_READDATA, this);
        // The announced length becomes Content-Length, so the bytes supplied through OnRead have
        // to add up to it.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(setup.streamedLength));
        break;
    case CurlRequestSetup::Body::Fixed:
        // CURLOPT_POSTFIELDS does not copy the data, so the body must live in the object as long
        // as the transfer. The explicit size lets it contain zero bytes.
        postData = setup.fixedBody;
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postData.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, postData.c_str());
        // POSTFIELDS makes the request a POST. CUSTOMREQUEST replaces just the word sent, so "PUT"
        // still carries postData.
        if (setup.verb != "POST") {
            customVerb = setup.verb;
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, customVerb.c_str());
        }
        break;
    case CurlRequestSetup::Body::None:
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        break;
    }

    // Adding the handle sends nothing yet; the network work happens in Drive.
    if (curl_multi_add_handle(multi, e) != CURLM_OK)
        throw std::runtime_error("The Internet request could not be started");
}

long CurlRequest::ResponseCode() const {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Swapping with a temporary releases the memory, which clear() need not do. sendPos has to return
// to 0 with it, or SendBuffered would subtract past zero.
void CurlRequest::FailUpload() {
    uploadFailed = true;
    std::string().swap(sendBuffer);
    sendPos = 0;
}

// Adds the header and body bytes received to the body bytes curl reports as sent. Drive looks for
// a change in this sum.
uint64_t CurlRequest::Moved() const {
    curl_off_t sent = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    return received + static_cast<uint64_t>(sent);
}

void CurlRequest::ResumeSend() {
    if (!sendPaused) return;
    sendPaused = false;
    // curl_easy_pause sets both directions at once, so a receive pause still in force must be
    // named again or it would be lifted.
    curl_easy_pause(easy, recvPaused ? CURLPAUSE_RECV : CURLPAUSE_CONT);
}

void CurlRequest::ResumeReceive() {
    if (!recvPaused) return;
    // Cleared before the call because curl may run OnWrite inside curl_easy_pause. If that pauses
    // again, clearing the flag afterwards would lose the new pause.
    recvPaused = false;
    curl_easy_pause(easy, sendPaused ? CURLPAUSE_SEND : CURLPAUSE_CONT);
}

void CurlRequest::ThrowIfFailed() const {
    if (done && result != CURLE_OK) throw MapCurlError(result, errbuf);
}

// A condition that already holds returns without touching the network. The transfer may also end
// successfully before the condition is met; Drive then returns normally, so the caller has to
// check which of the two happened.
void CurlRequest::Drive(const std::atomic<int>& aborted, int stallSeconds,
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
        // The message queue belongs to the session, so results are matched to this request's
        // handle.
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                done = true;
                result = msg->data.result;
            }
        }
        // Tested before the stall limit, so a step that brings what was awaited cannot be reported
        // as a time-out.
        if (until() || done) break;
        if (aborted.load() != 0) throw TransferCancelled{};
        const auto now = Clock::now();
        const uint64_t nowMoved = Moved();
        // Coming up counts as movement, so time spent connecting is left to the connect time-out.
        // With a 30 s limit and a connection up after 40 s, a silent server fails at about 70 s.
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
        // Waits at most 100 ms, so a cancel is noticed soon even on an idle connection.
        curl_multi_poll(multi, nullptr, 0, 100, &fds);
    }
    // A failure after what was waited for (a reply cut off after its
    // headers) is left for the step that reads on.
    if (!until()) ThrowIfFailed();
}

int CurlRequest::OnConnected(void* user, char*, char*, int, int) {
    static_cast<CurlRequest*>(user)->connected = true;
    return CURL_PREREQFUNC_OK;
}

// curl passes one complete header line per call, including the status line and the blank line that
// ends a block.
size_t CurlRequest::OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<CurlRequest*>(user);
    size_t len = size * count;
    r->received += len;
    std::string_view line(data, len);
    if (line.size() >= 5 && text::EqualsNoCase(line.substr(0, 5), "HTTP/")) {
        // A new status line starts the header block of a (further) reply.
        r->rawHeaders.assign(line);
        r->headersDone = false;
        size_t sp = line.find(' ');
        // In "HTTP/1.1 200 OK" the space is at index 8, so parsing starts at "200 OK" and gives
        // 200. A status line without a space gives 0.
        r->blockStatus = sp == std::string_view::npos ? 0 : text::AtoiPrefix(line.substr(sp + 1));
    } else {
        r->rawHeaders.append(line);
        // The blank line of a 1xx block does not finish the headers. After "100 Continue" the flag
        // stays false, and the following "200 OK" block replaces the stored text and sets it at
        // its own blank line.
        if (text::Trim(line, kHeaderBlanks).empty() &&
            (r->blockStatus < 100 || r->blockStatus >= 200))
            r->headersDone = true;
    }
    return len;
}

size_t CurlRequest::OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<CurlRequest*>(user);
    // Pausing tells curl that nothing was taken; it delivers the same bytes again after the
    // resume, so they are not counted here. The check comes before the append, so the window can
    // be exceeded by one delivery: with 262143 bytes waiting, 16384 more are still accepted,
    // making 278527.
    if (r->Buffered() >= kReceiveWindow) {
        r->recvPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Read bytes are dropped once the reader has caught up, which keeps recvPos valid for unread
    // data.
    if (r->recvPos == r->recvBuffer.size()) {
        r->recvBuffer.clear();
        r->recvPos = 0;
    }
    r->recvBuffer.append(data, size * count);
    r->received += size * count;
    return size * count;
}

// With 100 bytes waiting and room for 64, one call hands over 64 and the next 36. sendPos advances
// while the buffer itself stays unchanged.
size_t CurlRequest::OnRead(char* out, size_t size, size_t count, void* user) {
    auto* r = static_cast<CurlRequest*>(user);
    size_t avail = r->sendBuffer.size() - r->sendPos;
    if (avail > 0) {
        size_t n = std::min(avail, size * count);
        std::memcpy(out, r->sendBuffer.data() + r->sendPos, n);
        r->sendPos += n;
        return n;
    }
    // Returning 0 tells curl that the body is complete, so an empty buffer with more to come must
    // pause instead. ResumeSend then has to follow once bytes are added or the body is marked
    // ended.
    if (r->bodyEnded) return 0;
    r->sendPaused = true;
    return CURL_READFUNC_PAUSE;
}

} // namespace transfer
