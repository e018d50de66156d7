// The modem's side of listing, probing, dialling and hanging up, played from
// the input over pseudo-terminals: a thread answers each command the line
// layer sends (a line ended by CR) with the next piece of the input.
//
// Input: a flags byte (bit 0: probe a found device first; bit 1: dial in two
// parts; bits 2-3: how many configured modems to list, 0-3), the names of
// the listed modems each ended by NUL, then the modem's answers, one piece
// per command, separated by 0xFF bytes.
//
// Checks:
//   - each configured modem is listed as "name (on device)" and is selected
//     again by exactly its own listed text;
//   - a found device counts as a modem only when its answer to "AT" holds
//     an "OK" line;
//   - every request gets one reply, no reply names an unknown request, and
//     nothing is reported for the call once it is idle;
//   - the call connects only on a CONNECT line that follows the set-up's OK,
//     and the session then reads exactly the bytes after that line.
#include "bbs/AllModem.h"
#include "platform/telephony/line_provider.h"
#include "testsupport/common/fuzz_check.h"
#include "testsupport/zmodempeer/pty_peer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform::telephony;
using testsupport::common::FuzzCheck;
using Clock = std::chrono::steady_clock;

// The modem: answers every command line with the next piece.
class ModemSide {
public:
    ModemSide(int master, std::vector<std::string> pieces)
        : master_(master), pieces_(std::move(pieces)), thread_([this] { Run(); }) {}
    ~ModemSide() {
        stop_ = true;
        thread_.join();
    }
    ModemSide(const ModemSide&) = delete;
    ModemSide& operator=(const ModemSide&) = delete;

    // Every byte of the pieces handed out so far, in order.
    std::string Written() {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }

private:
    void Run() {
        std::string command;
        while (!stop_) {
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, 5) <= 0 || !(fd.revents & POLLIN)) continue;
            char buffer[256];
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\r') {
                    command.push_back(buffer[i]);
                    continue;
                }
                std::string piece;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    commands_.push_back(command);
                    if (next_ < pieces_.size()) piece = pieces_[next_++];
                    written_ += piece; // before it is on its way
                }
                command.clear();
                WriteAll(piece);
            }
        }
    }
    void WriteAll(std::string_view bytes) {
        while (!bytes.empty() && !stop_) {
            pollfd fd{master_, POLLOUT, 0};
            if (::poll(&fd, 1, 5) <= 0) continue;
            ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n > 0) bytes.remove_prefix(size_t(n));
        }
    }

    int master_;
    std::vector<std::string> pieces_;
    std::mutex mutex_;
    std::string written_;
    std::vector<std::string> commands_;
    size_t next_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The modem's text as result lines: ended by CR or LF, blanks and tabs
// trimmed, empty lines dropped, at most 512 characters kept of each.
template <class F> void ForEachLine(std::string_view bytes, F&& onLine) {
    std::string pending;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c != '\r' && c != '\n') {
            if (pending.size() < 512) pending.push_back(c);
            continue;
        }
        size_t b = pending.find_first_not_of(" \t");
        size_t e = pending.find_last_not_of(" \t");
        std::string line = b == std::string::npos ? "" : pending.substr(b, e - b + 1);
        pending.clear();
        if (!line.empty() && !onLine(line, i + 1)) return;
    }
}

// Where a call on this stream of answers connects: the position after the
// CONNECT line that ends the dial, or npos when the answers never connect.
size_t ConnectsAt(std::string_view stream, bool partial) {
    enum { SetUp, DialPart, Dial } phase = SetUp;
    size_t at = std::string_view::npos;
    ForEachLine(stream, [&](const std::string& line, size_t end) {
        if (line.starts_with("AT") || line.starts_with("at")) return true; // echo
        if (phase == SetUp) {
            if (line == "ERROR") return false;
            if (line == "OK") phase = partial ? DialPart : Dial;
            return true;
        }
        if (phase == DialPart && line == "OK") {
            phase = Dial;
            return true;
        }
        if (line.starts_with("CONNECT")) {
            at = end;
            return false;
        }
        return !(line == "BUSY" || line == "NO DIALTONE" || line == "NO DIAL TONE" ||
                 line == "NO ANSWER" || line == "NO CARRIER" || line == "ERROR");
    });
    return at;
}

bool HasOkLine(std::string_view answer) {
    bool ok = false;
    ForEachLine(answer, [&](const std::string& line, size_t) {
        ok = line == "OK";
        return !ok;
    });
    return ok;
}

TelephonySettings Settings() {
    TelephonySettings s;
    s.scanDevices = false;
    s.assumeCarrier = true; // a pseudo-terminal has no carrier line
    // Limits that only end a silent modem are short, so that the run goes on;
    // no check depends on which of them ran out.
    s.probeTimeoutMs = 50;
    s.commandTimeoutMs = 50;
    s.replyTimeoutMs = 200;
    s.connectTimeoutMs = 50;
    s.hangupTimeoutMs = 50;
    s.dtrDropMs = 0;
    s.pollSliceMs = 5;
    return s;
}

std::string_view Next(std::string_view& in, char end) {
    size_t at = in.find(end);
    std::string_view out = in.substr(0, at);
    in.remove_prefix(at == std::string_view::npos ? in.size() : at + 1);
    return out;
}

void ListAndSelect(const std::vector<std::string>& names) {
    std::vector<std::unique_ptr<testsupport::zmodempeer::PtyPair>> ptys;
    TelephonySettings s = Settings();
    for (const auto& name : names) {
        ptys.push_back(std::make_unique<testsupport::zmodempeer::PtyPair>());
        s.modems.push_back({name, ::ttyname(ptys.back()->Slave())});
    }
    dialtor::CAllModem session;
    session.LineManager().SetTelephonySettings(s);
    FuzzCheck(session.LineManager().InitializeTapi());
    std::vector<dialtor::ListedModem> listed;
    session.LineManager().ListModems(listed);
    FuzzCheck(listed.size() == names.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        FuzzCheck(listed[i].deviceId == i);
        FuzzCheck(listed[i].text == s.modems[i].name + " (on " + s.modems[i].device + ")");
    }
    for (const auto& entry : listed) {
        uint32_t first = entry.deviceId;
        for (const auto& other : listed)
            if (other.text == entry.text) {
                first = other.deviceId;
                break;
            }
        dialtor::CommParams params;
        params.ModemType = entry.text;
        FuzzCheck(session.InstallModem(&params) == 1);
        FuzzCheck(session.LineManager().GetDeviceId() == first);
    }
    session.LineManager().ShutdownTapi();
}

// A found device is probed with "AT"; it is a modem only when an OK came.
void ProbeFound(const std::string& answer) {
    testsupport::zmodempeer::PtyPair pty;
    const std::string path = ::ttyname(pty.Slave());
    const size_t slash = path.rfind('/');
    TelephonySettings s = Settings();
    s.scanDevices = true;
    s.deviceDirectory = path.substr(0, slash);
    s.devicePatterns = {path.substr(slash + 1)};
    ModemSide modem(pty.Master(), {answer});
    LineProvider provider(s);
    uint32_t count = 0;
    FuzzCheck(provider.Initialize(nullptr, 0, &count) == 0 && count == 1);
    LineDevCaps caps;
    FuzzCheck(provider.GetDevCaps(0, LINE_API_VERSION, &caps) == 0);
    if (caps.mediaModes & LINEMEDIAMODE_DATAMODEM) FuzzCheck(HasOkLine(modem.Written()));
    provider.Shutdown();
}

struct Msg {
    uint32_t device, message;
    uintptr_t p1, p2;
};

void Record(uint32_t device, uint32_t message, uintptr_t instance, uintptr_t p1, uintptr_t p2,
            uintptr_t) {
    reinterpret_cast<std::vector<Msg>*>(instance)->push_back({device, message, p1, p2});
}

// Reads from the handed-over device until `want` bytes came (or a minute).
std::string ReadSession(int fd, size_t want) {
    std::string got;
    auto deadline = Clock::now() + std::chrono::minutes(1);
    while (got.size() < want && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buffer[512];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    // Nothing beyond what the modem sent after its CONNECT line.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        char buffer[512];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, size_t(n));
    }
    return got;
}

void Call(const std::vector<std::string>& answers, bool partial) {
    testsupport::zmodempeer::PtyPair pty;
    TelephonySettings s = Settings();
    s.modems = {{"Fuzzed", ::ttyname(pty.Slave())}};
    ModemSide modem(pty.Master(), answers);
    LineProvider provider(s);
    std::vector<Msg> got;
    uint32_t count = 0;
    FuzzCheck(provider.Initialize(&Record, reinterpret_cast<uintptr_t>(&got), &count) == 0);
    uint32_t line = 0, call = 0;
    FuzzCheck(provider.Open(0, &line, LINECALLPRIVILEGE_NONE, LINEMEDIAMODE_DATAMODEM) == 0);

    std::map<int32_t, int> replies; // request -> replies seen
    int32_t request = provider.MakeCall(line, &call, partial ? "9;" : "5551212", 0, nullptr);
    FuzzCheck(request > 0);
    replies[request] = 0;
    bool idle = false, ended = false, dialled = false, dropped = false;
    // The state the last delivered message gave: the line layer's own moves
    // on before its messages are delivered.
    uintptr_t state = 0;
    int quiet = 0;
    size_t seen = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!ended) {
        // Every limit of the line layer is short and the modem runs out of
        // answers, so a call always ends.
        FuzzCheck(Clock::now() < deadline);
        bool delivered = provider.Pump(5);
        quiet = delivered ? 0 : quiet + 1;
        for (; seen < got.size(); ++seen) {
            const Msg& m = got[seen];
            FuzzCheck(!idle); // nothing after idle
            if (m.message == LINE_REPLY) {
                auto it = replies.find(int32_t(m.p1));
                FuzzCheck(it != replies.end() && ++it->second == 1);
                // A failed call request: the call never came to be.
                if (call == 0 && m.p2 != 0) ended = true;
            } else if (m.message == LINE_CALLSTATE) {
                state = m.p1;
                if (m.p1 == LINECALLSTATE_IDLE) idle = true;
                if (m.p1 != LINECALLSTATE_CONNECTED) continue;
                const std::string stream = modem.Written();
                const size_t at = ConnectsAt(stream, partial);
                FuzzCheck(at != std::string::npos);
                LineIdValue comm;
                FuzzCheck(
                    provider.GetID(0, 0, call, LINECALLSELECT_CALL, "comm/datamodem", &comm) == 0);
                const std::string expected = stream.substr(at);
                FuzzCheck(ReadSession(comm.handle, expected.size()) == expected);
                ::close(comm.handle);
            } else if (m.message == LINE_CLOSE) {
                ended = true;
            }
        }
        if (ended || call == 0) continue;
        LineCallStatus status;
        FuzzCheck(provider.GetCallStatus(call, &status) == 0);
        if (idle) {
            // What is still on its way must not say anything more.
            for (int i = 0; i < 3; ++i)
                provider.Pump(5);
            FuzzCheck(got.size() == seen);
            FuzzCheck(provider.DeallocateCall(call) == 0);
            ended = true;
        } else if ((status.callFeatures & LINECALLFEATURE_DIAL) && !dialled) {
            dialled = true;
            int32_t r = provider.Dial(call, "5551212", 0);
            FuzzCheck(r > 0);
            replies[r] = 0;
        } else if (!dropped &&
                   // A call that ended, or whose modem has gone quiet (the
                   // dial has no limit of its own; this is the caller's).
                   (state == LINECALLSTATE_CONNECTED || state == LINECALLSTATE_BUSY ||
                    state == LINECALLSTATE_DISCONNECTED || quiet > 20)) {
            dropped = true;
            int32_t r = provider.Drop(call);
            FuzzCheck(r > 0);
            replies[r] = 0;
        }
    }
    // By the end every request has had its one reply.
    if (idle || call == 0)
        for (const auto& [id, n] : replies)
            FuzzCheck(n == 1);
    provider.Close(line);
    provider.Shutdown();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)quiet;
    if (size < 1 || size > 4096) return 0;
    const uint8_t flags = data[0];
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> names;
    for (int i = 0; i < ((flags >> 2) & 3); ++i)
        names.emplace_back(Next(in, '\0'));
    std::vector<std::string> answers;
    while (!in.empty())
        answers.emplace_back(Next(in, '\xff'));
    if (!names.empty()) ListAndSelect(names);
    if (flags & 1) {
        ProbeFound(answers.empty() ? "" : answers.front());
        if (!answers.empty()) answers.erase(answers.begin());
    }
    Call(answers, (flags & 2) != 0);
    return 0;
}
