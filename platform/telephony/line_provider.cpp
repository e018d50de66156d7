/*
 * Drives modems through AT commands behind an interface of handles, request ids and queued
 * messages. Initialize builds the device list, Open takes a serial device, and MakeCall sends the
 * set-up command and returns; from there each call is a small state machine kept in its phase.
 * Pump moves it on: it polls the devices, feeds modem answers to OnModemLine, lets Advance handle
 * deadlines and carrier loss, then delivers one queued message. A call therefore makes no progress
 * unless the caller keeps pumping. A finished call has to be dropped to IDLE and deallocated
 * before its line can dial again.
 */
#include "platform/telephony/line_provider.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <unistd.h>

#include "platform/text/text.h"

namespace platform::telephony {

namespace {

using Clock = std::chrono::steady_clock;

// A static local, so the hook exists from its first use on and is shared by every provider in the
// process.
LineFaultHook& FaultHook() {
    static LineFaultHook hook;
    return hook;
}

// Zero means no fault, either because no hook is set or because the hook let the function through.
int32_t InjectedFault(std::string_view function) {
    const LineFaultHook& hook = FaultHook();
    return hook ? hook(function) : 0;
}

// Longest line a modem sends that we keep; longer input is noise.
constexpr size_t kMaxModemLine = 512;

// Rounds up, because the cast cuts off fractions: 2.4 ms left gives 3, and 0.4 ms gives 1. A
// result of 0 thus means the deadline has passed, and a wait does not wake just short of it and
// spin.
int MsUntil(Clock::time_point deadline, Clock::time_point now) {
    if (deadline <= now) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    return ms > INT_MAX ? INT_MAX : int(ms) + 1;
}

// Resolves symbolic links so that two names of one device compare equal; a path that cannot be
// resolved, such as that of an unplugged device, is compared as written.
std::string RealPathOf(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return path;
    return buffer;
}

// Splits what arrived into lines; a modem ends each with CR LF.
template <class F> void TakeLines(std::string& pending, const char* data, long n, F&& onLine) {
    // CR ends the line and the LF after it finds nothing pending, so CR LF gives one line and
    // blank lines give none. An unfinished line stays in `pending` for the next call. Past
    // kMaxModemLine characters the rest is dropped up to the next line end, and the first 512 are
    // still handed on.
    for (long i = 0; i < n; ++i) {
        char c = data[i];
        if (c == '\r' || c == '\n') {
            if (!pending.empty()) {
                std::string line(platform::text::Trim(pending, " \t"));
                pending.clear();
                if (!line.empty()) onLine(line);
            }
        } else if (pending.size() < kMaxModemLine) {
            pending.push_back(c);
        }
    }
}

} // namespace

void SetLineFaultHook(LineFaultHook hook) {
    FaultHook() = std::move(hook);
}

// The phases in which the bytes on the device are answers to our commands. Connected must stay out
// of this list, or Pump would eat the session's data.
bool LineProvider::ReadsResults(Phase phase) {
    return phase == Phase::Initialising || phase == Phase::Dialling ||
           phase == Phase::DiallingPart || phase == Phase::HangingUp;
}

LineProvider::LineProvider(TelephonySettings settings) : settings_(std::move(settings)) {}

// Goes straight to ShutdownLines, so neither the fault hook nor the initialised check can keep the
// devices from being closed.
LineProvider::~LineProvider() {
    ShutdownLines();
}

// Turns "(555) 014-2;" into "5550142;" when the semicolon is allowed. *out is written on success
// only, and an address of nothing but formatting characters gives an empty string and still
// succeeds.
int32_t LineProvider::CleanDialString(const std::string& address, bool allowTrailingSemicolon,
                                      std::string* out) {
    std::string dial;
    for (size_t i = 0; i < address.size(); ++i) {
        char c = address[i];
        if (c == ' ' || c == '-' || c == '(' || c == ')' || c == '.') continue;
        if (c == '$') return LINEERR_DIALBILLING;
        if (c == ';') {
            // The semicolon must be the very last character of the address as given; even a blank
            // after it makes the address invalid.
            if (!allowTrailingSemicolon || i + 1 != address.size()) return LINEERR_INVALADDRESS;
            dial.push_back(c);
            continue;
        }
        bool ok = (c >= '0' && c <= '9') || c == '*' || c == '#' || c == ',' ||
                  (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd') || c == 'W' || c == 'w' ||
                  c == 'P' || c == 'p' || c == 'T' || c == 't' || c == '!' || c == '@';
        if (!ok) return LINEERR_INVALADDRESS;
        dial.push_back(c);
    }
    if (out) *out = dial;
    return 0;
}

// Initialising again closes the open lines and drops queued messages first, because device ids are
// indexes into the list that ScanDevices is about to rebuild.
int32_t LineProvider::Initialize(LineCallback callback, uintptr_t instance, uint32_t* deviceCount) {
    if (int32_t fault = InjectedFault("lineInitialize")) return fault;
    if (initialized_) ShutdownLines();
    callback_ = callback;
    instance_ = instance;
    ScanDevices();
    initialized_ = true;
    if (deviceCount) *deviceCount = uint32_t(devices_.size());
    return 0;
}

int32_t LineProvider::Shutdown() {
    if (int32_t fault = InjectedFault("lineShutdown")) return fault;
    if (!initialized_) return LINEERR_UNINITIALIZED;
    ShutdownLines();
    return 0;
}

// Calls still in progress get no reply or state message, as the queue is emptied too. The handle
// and request counters run on, so a handle from before is not given out again straight after the
// next Initialize.
void LineProvider::ShutdownLines() {
    for (auto& [handle, l] : lines_)
        CloseLine(*l);
    lines_.clear();
    queue_.clear();
    devices_.clear();
    probed_.clear();
    initialized_ = false;
}

void LineProvider::CloseLine(Line& line) {
    // The device gets back the settings it had, which need not hang up on
    // close (no HUPCL): a line that carried a call drops DTR itself.
    if (line.carriedCall) line.port.SetDtr(false);
    line.port.Close(); // also releases the lock
}

// The order built here defines the device ids: configured modems first, then found devices.
// `known` holds resolved paths, so a found name that links to a listed device is skipped.
void LineProvider::ScanDevices() {
    devices_.clear();
    std::vector<std::string> known;
    for (const auto& m : settings_.modems) {
        devices_.push_back({m.name, m.device, false});
        known.push_back(RealPathOf(m.device));
    }
    if (settings_.scanDevices) {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(settings_.deviceDirectory.c_str())) {
            while (dirent* e = ::readdir(dir)) {
                std::string name = e->d_name;
                for (const auto& pattern : settings_.devicePatterns) {
                    if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) {
                        names.push_back(name);
                        // A name that fits two patterns is listed once.
                        break;
                    }
                }
            }
            ::closedir(dir);
        }
        // readdir gives no fixed order, so sorting keeps device ids steady between runs. It is
        // plain text order: ttyS10 comes before ttyS2.
        std::sort(names.begin(), names.end());
        std::string dir = settings_.deviceDirectory;
        if (!dir.empty() && dir.back() != '/') dir.push_back('/');
        for (const auto& name : names) {
            std::string path = dir + name;
            std::string real = RealPathOf(path);
            if (std::find(known.begin(), known.end(), real) != known.end()) continue;
            if (!SerialPort::LooksLikeSerialDevice(path)) continue;
            known.push_back(real);
            devices_.push_back({settings_.detectedModemName, path, true});
        }
    }
    // Runs parallel to devices_, so both must change together.
    probed_.assign(devices_.size(), -1);
}

// Asks a found device for an "OK" to "AT" and may block for about the probe time limit. Only a
// success is final: a device that stayed silent is asked again on the next call, so a modem
// switched on later is still found.
bool LineProvider::Probe(uint32_t device) {
    if (probed_[device] == 1) return true;
    SerialPort port;
    auto opened = port.Open(devices_[device].device, settings_.baudRate);
    if (opened == SerialPort::OpenResult::InUse) return true; // opening it will say so
    if (opened != SerialPort::OpenResult::Ok) return false;
    bool answered = false;
    // Taken before the write, so time spent sending "AT" comes off the time left for the answer.
    auto deadline = Clock::now() + std::chrono::milliseconds(settings_.probeTimeoutMs);
    if (port.WriteAll("AT\r", settings_.probeTimeoutMs)) {
        std::string pending;
        char buffer[256];
        while (!answered) {
            int left = MsUntil(deadline, Clock::now());
            if (left == 0) break;
            long n = port.ReadSome(buffer, sizeof buffer, left);
            if (n < 0) break;
            TakeLines(pending, buffer, n, [&](const std::string& line) {
                // The whole line must match, so an echoed "AT" does not count as an answer.
                if (line == "OK") answered = true;
            });
        }
    }
    probed_[device] = answered ? 1 : 0;
    return answered;
}

int32_t LineProvider::NegotiateAPIVersion(uint32_t device, uint32_t lowVersion,
                                          uint32_t highVersion, uint32_t* version,
                                          uint32_t* extensionId) {
    if (int32_t fault = InjectedFault("lineNegotiateAPIVersion")) return fault;
    if (!initialized_) return LINEERR_UNINITIALIZED;
    if (device >= devices_.size()) return LINEERR_BADDEVICEID;
    // The caller's range must contain the one version spoken: 0x10003 to 0x20000 yields 0x10004,
    // while 0x10003 to 0x10003 is refused.
    if (lowVersion > LINE_API_VERSION || highVersion < LINE_API_VERSION)
        return LINEERR_INCOMPATIBLEAPIVERSION;
    if (version) *version = LINE_API_VERSION;
    if (extensionId) *extensionId = 0;
    return 0;
}

// For a found device this may run the probe and so take up to its time limit. An unusable device
// still succeeds, with zero media modes and features; the caller has to look at those.
int32_t LineProvider::GetDevCaps(uint32_t device, uint32_t version, LineDevCaps* caps) {
    if (int32_t fault = InjectedFault("lineGetDevCaps")) return fault;
    if (!initialized_) return LINEERR_UNINITIALIZED;
    if (device >= devices_.size()) return LINEERR_BADDEVICEID;
    if (version != LINE_API_VERSION) return LINEERR_INCOMPATIBLEAPIVERSION;
    const LineDevice& d = devices_[device];
    caps->name = d.name;
    caps->port = d.device;
    // A configured modem is taken at its word while its device exists; a
    // found device must answer like a modem first.
    bool usable = d.detected ? Probe(device) : SerialPort::LooksLikeSerialDevice(d.device);
    caps->mediaModes = usable ? LINEMEDIAMODE_DATAMODEM : 0;
    caps->lineFeatures = usable ? LINEFEATURE_MAKECALL : 0;
    return 0;
}

// The privileges argument is ignored. The device is opened and locked here, before a handle is
// issued, so a failed Open leaves nothing behind in lines_.
int32_t LineProvider::Open(uint32_t device, uint32_t* line, uint32_t, uint32_t mediaModes) {
    if (int32_t fault = InjectedFault("lineOpen")) return fault;
    if (!initialized_) return LINEERR_UNINITIALIZED;
    if (device >= devices_.size()) return LINEERR_BADDEVICEID;
    if (!(mediaModes & LINEMEDIAMODE_DATAMODEM)) return LINEERR_INVALMEDIAMODE;
    auto l = std::make_unique<Line>();
    switch (l->port.Open(devices_[device].device, settings_.baudRate)) {
    case SerialPort::OpenResult::Ok:
        break;
    case SerialPort::OpenResult::InUse:
        return LINEERR_ALLOCATED;
    case SerialPort::OpenResult::Missing:
        return LINEERR_NODEVICE;
    default:
        return LINEERR_OPERATIONFAILED;
    }
    // Lines and calls draw from the same counter, which starts at 1, so a line handle and a call
    // handle do not coincide and 0 can stand for no call.
    l->handle = nextHandle_++;
    l->device = device;
    if (line) *line = l->handle;
    // std::move is only a cast at this point, so l->handle is still read from a valid pointer
    // before the map entry takes ownership.
    lines_[l->handle] = std::move(l);
    return 0;
}

// Destroys the line's call with it, and a reply still owed is not sent. Messages already in the
// queue are still delivered, so the callback can see handles of a closed line.
int32_t LineProvider::Close(uint32_t line) {
    if (int32_t fault = InjectedFault("lineClose")) return fault;
    auto it = lines_.find(line);
    if (it == lines_.end()) return LINEERR_INVALLINEHANDLE;
    CloseLine(*it->second);
    lines_.erase(it);
    return 0;
}

// Checks the handle and nothing more: both masks are ignored, and messages are posted whatever
// they say.
int32_t LineProvider::SetStatusMessages(uint32_t line, uint32_t, uint32_t) {
    if (int32_t fault = InjectedFault("lineSetStatusMessages")) return fault;
    return FindLine(line) ? 0 : LINEERR_INVALLINEHANDLE;
}

int32_t LineProvider::GetAddressCaps(uint32_t device, uint32_t address, uint32_t version,
                                     LineAddressCaps* caps) {
    if (int32_t fault = InjectedFault("lineGetAddressCaps")) return fault;
    if (!initialized_) return LINEERR_UNINITIALIZED;
    if (device >= devices_.size()) return LINEERR_BADDEVICEID;
    if (version != LINE_API_VERSION) return LINEERR_INCOMPATIBLEAPIVERSION;
    if (address != 0) return LINEERR_INVALADDRESS;
    // A modem can stop after part of a number (";") and dial the rest later.
    caps->addrCapFlags = LINEADDRCAPFLAGS_PARTIALDIAL;
    return 0;
}

int32_t LineProvider::GetAddressStatus(uint32_t line, uint32_t address, LineAddressStatus* status) {
    if (int32_t fault = InjectedFault("lineGetAddressStatus")) return fault;
    Line* l = FindLine(line);
    if (!l) return LINEERR_INVALLINEHANDLE;
    if (address != 0) return LINEERR_INVALADDRESS;
    status->addressFeatures = l->call ? 0 : LINEADDRFEATURE_MAKECALL;
    return 0;
}

// Two separate lookups: by line it gives the configured name or the device path, by call it gives
// a descriptor. Fields of *value that do not belong to the request are left as they were.
int32_t LineProvider::GetID(uint32_t line, uint32_t, uint32_t call, uint32_t select,
                            const std::string& deviceClass, LineIdValue* value) {
    if (int32_t fault = InjectedFault("lineGetID")) return fault;
    if (select == LINECALLSELECT_LINE) {
        Line* l = FindLine(line);
        if (!l) return LINEERR_INVALLINEHANDLE;
        if (deviceClass == "comm") {
            value->text = devices_[l->device].name;
            return 0;
        }
        if (deviceClass == "comm/datamodem/portname") {
            value->text = devices_[l->device].device;
            return 0;
        }
        return LINEERR_INVALDEVICECLASS;
    }
    if (select == LINECALLSELECT_CALL) {
        Line* l = FindCallLine(call);
        if (!l) return LINEERR_INVALCALLHANDLE;
        if (deviceClass != "comm/datamodem") return LINEERR_INVALDEVICECLASS;
        // Before CONNECT this layer is still reading the modem's answers, and a second reader
        // would take bytes from it.
        if (l->call->phase != Phase::Connected) return LINEERR_INVALCALLSTATE;
        // A duplicate lets the receiver close its copy without closing the line. Both refer to the
        // same open file, so status flags such as O_NONBLOCK changed through one apply to the
        // other.
        int fd = ::fcntl(l->port.Fd(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return LINEERR_RESOURCEUNAVAIL;
        value->handle = fd;
        return 0;
    }
    return LINEERR_INVALCALLSELECT;
}

// Returns as soon as the set-up command is written; the number waits in pendingDial until the
// modem says OK. `call` must stay valid until the LINE_REPLY, because the handle is written
// through it later, from Pump.
int32_t LineProvider::MakeCall(uint32_t line, uint32_t* call, const std::string& address, uint32_t,
                               const LineCallParams* params) {
    if (int32_t fault = InjectedFault("lineMakeCall")) return fault;
    if (!initialized_) return LINEERR_UNINITIALIZED;
    Line* l = FindLine(line);
    if (!l) return LINEERR_INVALLINEHANDLE;
    if (l->call) return LINEERR_CALLUNAVAIL;
    if (params && !(params->mediaMode & LINEMEDIAMODE_DATAMODEM)) return LINEERR_INVALMEDIAMODE;
    std::string dial;
    if (int32_t r = CleanDialString(address, true, &dial)) return r;
    auto c = std::make_unique<Call>();
    c->handle = nextHandle_++;
    c->handleOut = call;
    c->request = NextRequest();
    c->pendingDial = dial;
    c->phase = Phase::Initialising;
    c->deadline = Clock::now() + std::chrono::milliseconds(settings_.commandTimeoutMs);
    // Set before anything is sent, so that closing the line drops DTR even if the call gets no
    // further.
    l->carriedCall = true;
    // A late OK from an earlier command would otherwise pass for the answer to the set-up command
    // and start dialling too soon.
    l->port.DiscardInput();
    l->input.clear();
    if (!l->port.WriteAll(settings_.initCommand + "\r", settings_.commandTimeoutMs))
        return LINEERR_OPERATIONFAILED;
    int32_t request = c->request;
    // The call is attached only once the command is out; after a failed write the line stays free
    // for another try.
    l->call = std::move(c);
    return request;
}

// Continues a call whose number was sent in part. The new piece may end in ";" again, which
// returns the call to the same waiting phase once the modem says OK.
int32_t LineProvider::Dial(uint32_t call, const std::string& address, uint32_t) {
    if (int32_t fault = InjectedFault("lineDial")) return fault;
    Line* l = FindCallLine(call);
    if (!l) return LINEERR_INVALCALLHANDLE;
    if (l->call->phase != Phase::PartDialled) return LINEERR_INVALCALLSTATE;
    std::string dial;
    if (int32_t r = CleanDialString(address, true, &dial)) return r;
    l->call->request = NextRequest();
    // Copied now, because StartDial may queue the reply at once and set the call's request back to
    // 0.
    int32_t request = l->call->request;
    StartDial(*l, dial);
    return request;
}

// Only starts the hang-up: Advance raises DTR again after dtrDropMs and sends ATH0, and the reply
// and the IDLE state follow from there. A call that ended by itself, for instance on BUSY, also
// needs this to reach IDLE.
int32_t LineProvider::Drop(uint32_t call) {
    if (int32_t fault = InjectedFault("lineDrop")) return fault;
    Line* l = FindCallLine(call);
    if (!l) return LINEERR_INVALCALLHANDLE;
    Call& c = *l->call;
    if (c.state == LINECALLSTATE_IDLE || c.phase == Phase::DtrLow || c.phase == Phase::HangingUp)
        return LINEERR_INVALCALLSTATE;
    c.request = NextRequest();
    c.features = 0;
    // With &D2 the modem hangs up when DTR drops and returns to command mode;
    // ATH0 afterwards makes sure of it for modems set up otherwise.
    l->port.SetDtr(false);
    c.phase = Phase::DtrLow;
    c.deadline = Clock::now() + std::chrono::milliseconds(settings_.dtrDropMs);
    return c.request;
}

int32_t LineProvider::GetCallStatus(uint32_t call, LineCallStatus* status) {
    if (int32_t fault = InjectedFault("lineGetCallStatus")) return fault;
    Line* l = FindCallLine(call);
    if (!l) return LINEERR_INVALCALLHANDLE;
    status->callState = l->call->state;
    status->callFeatures = l->call->features;
    return 0;
}

int32_t LineProvider::DeallocateCall(uint32_t call) {
    if (int32_t fault = InjectedFault("lineDeallocateCall")) return fault;
    Line* l = FindCallLine(call);
    if (!l) return LINEERR_INVALCALLHANDLE;
    // BUSY and DISCONNECTED are not enough; the call must have gone through Drop to IDLE first.
    if (l->call->state != LINECALLSTATE_IDLE) return LINEERR_INVALCALLSTATE;
    l->call.reset();
    return 0;
}

LineProvider::Line* LineProvider::FindLine(uint32_t line) {
    auto it = lines_.find(line);
    return it == lines_.end() ? nullptr : it->second.get();
}

// Skips calls whose handle has not been handed out: handleOut turns null when Reply reports
// success, and until then the call cannot be dialled, dropped or queried.
LineProvider::Line* LineProvider::FindCallLine(uint32_t call) {
    if (call == 0) return nullptr;
    for (auto& [handle, l] : lines_)
        if (l->call && l->call->handle == call && l->call->handleOut == nullptr) return l.get();
    return nullptr;
}

int32_t LineProvider::NextRequest() {
    int32_t r = nextRequest_;
    // Wraps to 1 and not to 0 or below, since a result is an asynchronous request only when it is
    // positive.
    nextRequest_ = nextRequest_ == INT32_MAX ? 1 : nextRequest_ + 1;
    return r;
}

// Queues only. The callback runs from Pump, so code here can post in the middle of a state change
// without the caller stepping in.
void LineProvider::Post(uint32_t device, uint32_t message, uintptr_t p1, uintptr_t p2,
                        uintptr_t p3) {
    queue_.push_back({device, message, p1, p2, p3});
}

// The message carries the call handle where other messages carry a device or line. The line must
// have a call.
void LineProvider::SetCallState(Line& line, uint32_t state, uint32_t mode) {
    line.call->state = state;
    Post(line.call->handle, LINE_CALLSTATE, state, mode, 0);
}

// Answers a request once: clearing c.request turns later calls into no-ops, so EndCall can reply
// without knowing whether StartDial already did. On failure handleOut stays set, which marks a
// call that never came to be.
void LineProvider::Reply(Line& line, int32_t result) {
    Call& c = *line.call;
    if (c.request == 0) return;
    if (result == 0 && c.handleOut) {
        *c.handleOut = c.handle;
        c.handleOut = nullptr;
    }
    // Going through uint32_t keeps a negative code at 32 bits, so 0x80000048 is not sign-extended
    // where uintptr_t has 64.
    Post(0, LINE_REPLY, uintptr_t(c.request), uintptr_t(uint32_t(result)), 0);
    c.request = 0;
}

bool LineProvider::SendCommand(Line& line, const std::string& command) {
    return line.port.WriteAll(command + "\r", settings_.commandTimeoutMs);
}

// Used for the first dial after set-up and for each later Dial. It may destroy line.call, and with
// it the pendingDial that dialString can refer to, so callers must not touch the call afterwards.
void LineProvider::StartDial(Line& line, const std::string& dialString) {
    Call& c = *line.call;
    auto now = Clock::now();
    if (!SendCommand(line, "ATDT" + dialString)) {
        Reply(line, LINEERR_OPERATIONFAILED);
        // Only a first dial is undone here. When a later Dial cannot be sent, the caller already
        // holds the handle, so the call stays and can still be dropped.
        if (c.handleOut) line.call.reset(); // the call never came to be
        return;
    }
    c.features = LINECALLFEATURE_DROP;
    if (!dialString.empty() && dialString.back() == ';') {
        // The modem answers OK once this part is dialled; the reply waits for it.
        c.phase = Phase::DiallingPart;
        c.deadline = now + std::chrono::milliseconds(settings_.connectTimeoutMs);
        return;
    }
    c.phase = Phase::Dialling;
    // The reply goes first because it writes the call handle; the caller needs that to recognise
    // the state messages queued behind it.
    Reply(line, 0);
    SetCallState(line, LINECALLSTATE_DIALING);
    SetCallState(line, LINECALLSTATE_PROCEEDING);
}

// Ends the call but keeps it on the line, with dropping as its one remaining feature. The request
// is answered with 0 even for a failed connection: dialling itself worked, and the state and mode
// tell how it went.
void LineProvider::EndCall(Line& line, uint32_t state, uint32_t mode) {
    Reply(line, 0);
    line.call->phase = Phase::Ended;
    line.call->features = LINECALLFEATURE_DROP;
    SetCallState(line, state, mode);
}

// Acts on one complete answer according to the phase. Text that a phase does not know is ignored,
// so progress words such as RINGING change nothing.
void LineProvider::OnModemLine(Line& line, const std::string& text) {
    if (!line.call || text.starts_with("AT") || text.starts_with("at")) return; // echo
    Call& c = *line.call;
    switch (c.phase) {
    case Phase::Initialising:
        if (text == "OK") {
            StartDial(line, c.pendingDial);
        } else if (text == "ERROR") {
            // The modem is there but refused its set-up.
            Reply(line, LINEERR_OPERATIONUNAVAIL);
            // `c` refers to the object destroyed here, so nothing may use it from this point on.
            line.call.reset();
        }
        return;
    case Phase::DiallingPart:
        if (text == "OK") {
            c.phase = Phase::PartDialled;
            c.features = LINECALLFEATURE_DIAL | LINECALLFEATURE_DROP;
            Reply(line, 0);
            return;
        }
        // The modem can also report BUSY or a missing dial tone after part of a number, so every
        // other answer is treated as in a full dial.
        [[fallthrough]];
    case Phase::Dialling:
        // Modems often add the speed, as in "CONNECT 115200", so only the start is compared.
        if (text.starts_with("CONNECT")) {
            std::optional<bool> carrier = line.port.Carrier();
            if (settings_.assumeCarrier || (carrier && *carrier)) {
                // After a full dial the reply went out in StartDial and this does nothing; it
                // matters for a partial dial that connects.
                Reply(line, 0);
                c.phase = Phase::Connected;
                c.features = LINECALLFEATURE_DROP;
                SetCallState(line, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
            } else {
                EndCall(line, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_UNKNOWN);
            }
        } else if (text == "BUSY") {
            EndCall(line, LINECALLSTATE_BUSY, LINEBUSYMODE_STATION);
        } else if (text == "NO DIALTONE" || text == "NO DIAL TONE") {
            EndCall(line, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NODIALTONE);
        } else if (text == "NO ANSWER" || text == "NO CARRIER") {
            // NO CARRIER while dialling: the far end never answered with a modem.
            EndCall(line, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NOANSWER);
        } else if (text == "ERROR") {
            EndCall(line, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_UNKNOWN);
        }
        return;
    case Phase::HangingUp:
        // Either answer shows that the modem is back in command mode, which is all the hang-up
        // needs.
        if (text == "OK" || text == "ERROR") {
            c.phase = Phase::Ended;
            c.features = 0;
            Reply(line, 0);
            SetCallState(line, LINECALLSTATE_IDLE);
        }
        return;
    default:
        return;
    }
}

// The part of the state machine driven by time instead of modem text. Pump runs it for each line
// after polling, so a deadline takes effect on the first pump after it passes.
void LineProvider::Advance(Line& line, Clock::time_point now) {
    if (!line.call) return;
    Call& c = *line.call;
    switch (c.phase) {
    case Phase::Initialising:
        if (now >= c.deadline) {
            Reply(line, LINEERR_OPERATIONFAILED); // the modem did not answer
            line.call.reset();
        }
        return;
    case Phase::DiallingPart:
        if (now >= c.deadline)
            EndCall(line, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NOANSWER);
        return;
    case Phase::DtrLow:
        if (now >= c.deadline) {
            // DTR is raised before ATH0 is sent, and whatever arrived during the drop is thrown
            // away so that an old OK does not count as its answer.
            line.port.SetDtr(true);
            line.port.DiscardInput();
            line.input.clear();
            c.phase = Phase::HangingUp;
            c.deadline = now + std::chrono::milliseconds(settings_.hangupTimeoutMs);
            // If the command cannot be sent there is no answer to wait for, so the next pass
            // through Advance finishes the hang-up.
            if (!SendCommand(line, "ATH0")) c.deadline = now;
        }
        return;
    case Phase::HangingUp:
        if (now >= c.deadline) {
            // No answer to ATH0: DTR was dropped, and closing the line drops it again.
            c.phase = Phase::Ended;
            c.features = 0;
            Reply(line, 0);
            SetCallState(line, LINECALLSTATE_IDLE);
        }
        return;
    case Phase::Connected:
        if (!settings_.assumeCarrier) {
            std::optional<bool> carrier = line.port.Carrier();
            // A device without modem-control lines counts as having lost its carrier; such devices
            // need assumeCarrier.
            if (!carrier || !*carrier)
                EndCall(line, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
        }
        return;
    default:
        return;
    }
}

// A queued message is delivered at once, without looking at the modems. Otherwise one poll is
// made, and it can return false before timeoutMs is over, because deadlines and the carrier check
// shorten the wait; callers loop on it.
bool LineProvider::Pump(int timeoutMs) {
    if (queue_.empty() && initialized_) {
        auto now = Clock::now();
        int wait = timeoutMs < 0 ? 0 : timeoutMs;
        std::vector<pollfd> fds;
        std::vector<Line*> polled;
        for (auto& [handle, l] : lines_) {
            if (!l->call) continue;
            Phase p = l->call->phase;
            // Dialling has no limit of its own: the caller's wait has one.
            if (p == Phase::Initialising || p == Phase::DiallingPart || p == Phase::HangingUp ||
                p == Phase::DtrLow)
                wait = std::min(wait, MsUntil(l->call->deadline, now));
            if (ReadsResults(p)) {
                fds.push_back({l->port.Fd(), POLLIN, 0});
                polled.push_back(l.get());
            } else if (p == Phase::Connected) {
                // The data belongs to the session now; only watch the device
                // itself and the carrier.
                fds.push_back({l->port.Fd(), 0, 0});
                // Entry i of `polled` owns entry i of `fds`, so both lists must grow together. No
                // line is removed while they are in use, as the callback runs only after this
                // block.
                polled.push_back(l.get());
                // Carrier loss need not wake poll, so the wait is cut to pollSliceMs for Advance
                // to look at it regularly.
                if (!settings_.assumeCarrier) wait = std::min(wait, settings_.pollSliceMs);
            }
        }
        // With no descriptors this is a plain sleep. A failed or interrupted poll counts as no
        // events, and the deadlines below are still checked.
        int r = ::poll(fds.empty() ? nullptr : fds.data(), fds.size(), wait);
        if (r > 0) {
            for (size_t i = 0; i < fds.size(); ++i) {
                Line& l = *polled[i];
                if (!fds[i].revents || !l.port.IsOpen()) continue;
                bool gone = (fds[i].revents & (POLLERR | POLLNVAL)) != 0;
                if (fds[i].revents & POLLIN) {
                    // One byte at a time: what follows CONNECT is the far
                    // end's first data and must stay on the device for the
                    // session that takes it over.
                    char byte;
                    long n = 0;
                    // The conditions are tested again before each byte, because OnModemLine may
                    // have destroyed the call or moved it to Connected, where reading must stop.
                    while (l.call && ReadsResults(l.call->phase) &&
                           (n = l.port.ReadSome(&byte, 1, 0)) > 0)
                        TakeLines(l.input, &byte, n,
                                  [&](const std::string& text) { OnModemLine(l, text); });
                    if (n < 0) gone = true;
                } else if (fds[i].revents & POLLHUP) {
                    gone = true;
                }
                if (gone && l.call && l.call->phase != Phase::Ended) {
                    // The device went away (unplugged, or its far side closed).
                    Reply(l, LINEERR_OPERATIONFAILED);
                    l.call->phase = Phase::Ended;
                    l.port.Close();
                    // The line stays in lines_ with its port closed, so its handle remains valid
                    // until the caller passes it to Close.
                    Post(l.handle, LINE_CLOSE, 0);
                }
            }
        }
        now = Clock::now();
        // Runs after the answers have been handled, so an OK that arrives just at the deadline
        // still wins over the timeout.
        for (auto& [handle, l] : lines_)
            Advance(*l, now);
    }
    if (queue_.empty()) return false;
    // Copied and removed before the callback runs, so the callback may call back into the
    // provider, even to shut it down and clear the queue.
    Message m = queue_.front();
    queue_.pop_front();
    if (callback_) callback_(m.device, m.message, instance_, m.p1, m.p2, m.p3);
    return true;
}

} // namespace platform::telephony
