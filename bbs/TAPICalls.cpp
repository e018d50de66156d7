/*
 * Places modem calls through a line layer in the style of TAPI and turns its asynchronous messages
 * into blocking steps. MakeCall opens the selected device and dials, WaitForConnect waits for the
 * far end, and StopCall takes the call down again. Requests are answered by messages, which arrive
 * while Pump runs and are passed by lineCallbackFunc to the On... handlers; these set the fields
 * that the wait loops test. A handler may itself stop the call or shut the layer down, so code
 * that has pumped must look at Initialized, call_ and line_ again. HandleLineError decides whether
 * a failed request is tried once more.
 */
#include "bbs/TAPICalls.h"

#include "platform/fs/fs.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace dialtor {

using namespace platform::telephony;
using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

namespace {

using Clock = std::chrono::steady_clock;

// A deadline that has passed gives 0, never a negative number, which poll would take as waiting
// without end. Less than one millisecond left also counts as 0.
int MsLeft(Clock::time_point deadline) {
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms <= 0 ? 0 : int(ms);
}

} // namespace

CTAPICalls::CTAPICalls() : CTAPICalls(TelephonySettings{}) {}

CTAPICalls::CTAPICalls(TelephonySettings settings) : settings_(std::move(settings)) {
    // Each entry ties a dialling error to the character that causes it and to the prompt shown
    // when dialling pauses there. DialCallInParts uses the first stopCharacterCount_ entries, so a
    // new entry must raise the count too.
    stopCharacters_[0] = {LINEERR_DIALBILLING, "$", "Wait for the credit card bong tone"};
    stopCharacterCount_ = 1;
}

CTAPICalls::~CTAPICalls() {
    errorText_.clear();
    // The line layer belongs to this object: destroying it closes the modem
    // devices. The comm handle is ours as well.
    CloseCommHandle();
}

// The waits read settings_ anew each time, so new timeouts hold from the next wait on. A line
// layer that already runs is not told; InitializeTapi passes the settings to the next one it
// creates.
void CTAPICalls::SetTelephonySettings(TelephonySettings settings) {
    settings_ = std::move(settings);
}

// ---------------------------------------------------------------------------
// helpers

void CTAPICalls::SetErrorText(std::string_view text) {
    // The first cause is what the user must see, not its consequences.
    if (errorText_.empty()) errorText_ = text;
}

void CTAPICalls::Trace(std::string_view text) {
    if (trace_) trace_(text);
}

// Without a prompter the default answer for the buttons is returned at once, so a question such as
// the one in HandleCorruptConfiguration is then decided without a user.
Answer CTAPICalls::ShowBox(std::string_view text, std::string_view caption, Buttons buttons,
                           Icon icon) {
    return prompter_ ? prompter_->Ask(text, caption, buttons, icon)
                     : platform::prompt::DefaultAnswer(buttons);
}

// Runs the line layer for up to timeoutMs, during which the message handlers are called. Without a
// layer it merely sleeps, so that a loop waiting for a deadline does not spin.
void CTAPICalls::Pump(int timeoutMs) {
    if (Initialized()) {
        // A handler may shut the line layer down while its message is being
        // delivered; the layer stays alive until the delivery has returned.
        LineProvider* app = lineApp_.get();
        // Pumps nest: a handler may call StopCall, which waits for a reply and pumps again. The
        // depth tells when the outermost one has returned, since only then is no layer function
        // left on the stack and the released layers can be destroyed.
        ++pumpDepth_;
        try {
            app->Pump(timeoutMs);
        } catch (...) {
            // The count must come down on this path as well, or released layers would be kept from
            // then on.
            --pumpDepth_;
            throw;
        }
        if (--pumpDepth_ == 0) releasedApps_.clear();
    } else if (timeoutMs > 0) {
        ::poll(nullptr, 0, timeoutMs);
    }
}

// Takes the layer out of lineApp_ at once, so that no new request reaches it, but destroys it here
// only if no Pump is running. Otherwise Pump destroys it when the outermost delivery is over.
void CTAPICalls::ReleaseLineApp() {
    if (lineApp_) releasedApps_.push_back(std::move(lineApp_));
    if (pumpDepth_ == 0) releasedApps_.clear();
}

void CTAPICalls::CloseCommHandle() {
    if (commHandle_ >= 0) {
        ::close(commHandle_);
        // The -1 keeps a later call from closing the same number again, when the system may
        // already have given it to another file.
        commHandle_ = -1;
    }
}

// ---------------------------------------------------------------------------
// initialising and shutting down

bool CTAPICalls::InitializeTapi() {
    errorText_.clear();
    if (Initialized()) return true;
    // Refuses a call made from inside a running one, for instance by code that a message box runs.
    // Every way out below must clear the flag, or no later attempt could start.
    if (initializing_) return false;
    initializing_ = true;
    // The layer becomes this object's only once it is initialised: after a
    // failure the object stays "not initialised", so the next call starts
    // again from the beginning.
    auto app = std::make_unique<LineProvider>(settings_);
    bool reinitSeen = false;
    for (;;) {
        int32_t r = app->Initialize(&CTAPICalls::TapiLineCallback,
                                    reinterpret_cast<uintptr_t>(this), &deviceCount_);
        if (r == LINEERR_REINIT) {
            // The first REINIT waits for the configured pause and tries again; a second one in the
            // same call tells the user and gives up. The flag is not reset, so there is one such
            // retry for each call.
            if (!reinitSeen) {
                reinitSeen = true;
                auto until = Clock::now() + std::chrono::milliseconds(settings_.reinitPauseMs);
                // The sleep can end early, for instance through a signal, so the time left is
                // worked out anew until the deadline is reached.
                while (int left = MsLeft(until))
                    Pump(left);
                continue;
            }
            ShowBox("A change to the system configuration requires that all Telephony applications "
                    "relinquish their use of Telephony before any can progress.  Some have not yet "
                    "done so.",
                    "Warning", Buttons::Ok, Icon::Warning);
            initializing_ = false;
            return false;
        }
        if (r == LINEERR_NODEVICE) {
            if (HandleNoModemInstalled()) continue;
            SetErrorText("No modem device is installed on your system.");
            initializing_ = false;
            return false;
        }
        if (r != 0) {
            // True means that the user agreed to go on, and Initialize is tried again on the same
            // layer object.
            if (HandleLineError(r)) continue;
            SetErrorText("An unknown error happened while trying to initialize the TAPI.");
            initializing_ = false;
            return false;
        }
        lineApp_ = std::move(app);
        // Handles left from an earlier layer mean nothing to the new one.
        call_ = 0;
        line_ = 0;
        Trace("TAPI initialized.\n");
        initializing_ = false;
        return true;
    }
}

bool CTAPICalls::ShutdownTapi() {
    // The second test stops a loop: StopCall shuts the layer down when it cannot read the call's
    // status, and HandleReInit does so on a REINIT error. Both can happen while this method is at
    // work.
    if (!Initialized() || shuttingDown_) return true;
    shuttingDown_ = true;
    // The call goes first, because dropping it and closing the line still need the layer.
    StopCall();
    while (Initialized()) {
        int32_t r = lineApp_->Shutdown();
        if (r == 0) break;
        if (!HandleLineError(r)) {
            SetErrorText("An unknown error has happened while trying to shutdown the TAPI.");
            break;
        }
    }
    // Not initialised from here on, also after a refused shutdown: the next
    // InitializeTapi starts a new line layer.
    ReleaseLineApp();
    // Clearing this also ends waits further up the stack: WaitForReply and WaitForCallState look
    // at it after each Pump and return WAIT_ABORTED if what they wait for has not come.
    lineInUse_ = false;
    connected_ = false;
    call_ = 0;
    line_ = 0;
    shuttingDown_ = false;
    Trace("TAPI uninitialized.\n");
    return true;
}

// ---------------------------------------------------------------------------
// stopping a call

bool CTAPICalls::StopCall() {
    // Stands before the test below so that the device is closed even if no line is in use or a
    // stop is already running.
    CloseCommHandle();
    // The waits below pump messages, and the IDLE or DISCONNECTED they bring calls StopCall again.
    // That inner call returns true at once and leaves the work to the outer one, so true does not
    // prove that the line is already closed.
    if (stopping_ || !lineInUse_) return true;
    // From here until the end lineInUse_ must stay true, since WaitForReply would otherwise give
    // up on the drop at once. call_ must stay set as well, because OnCallState ignores messages
    // for other calls.
    stopping_ = true;
    Trace("Stopping Call in progress\n");

    if (call_ != 0) {
        // Without a status there is no telling whether the call still has to be dropped, so the
        // whole layer is shut down. The inner StopCall returns at once because stopping_ is set.
        auto status = GetCallStatus(call_);
        if (!status) {
            ShutdownTapi();
            stopping_ = false;
            return false;
        }
        if (!(status->callState & LINECALLSTATE_IDLE)) {
            int32_t r;
            for (;;) {
                // Drop is answered later by a message. INVALCALLSTATE leaves the loop without an
                // error text, and the call is then deallocated as usual.
                r = WaitForReply(Initialized() ? lineApp_->Drop(call_) : LINEERR_UNINITIALIZED);
                if (r == 0 || r == WAIT_ABORTED || r == LINEERR_INVALCALLSTATE) break;
                if (!HandleLineError(r)) {
                    SetErrorText("lineDrop unhandled error: ");
                    break;
                }
            }
            if (r == WAIT_ABORTED)
                SetErrorText("WAITERR_WAITABORTED while waiting for IDLE state.");
            if (r == 0) {
                // Only a drop that was carried out can end in IDLE.
                int32_t w = WaitForCallState(LINECALLSTATE_IDLE, nullptr);
                if (w == WAIT_TIMEDOUT) Trace("Call timed out waiting for IDLE state.\n");
                if (w == WAIT_ABORTED) Trace("WAITERR_WAITABORTED while waiting for IDLE state.\n");
            }
            Trace("Call Dropped.\n");
        }
        // call_ is tested again because an OnLineClose handled during the waits has set it to 0,
        // and the layer itself may be gone.
        while (Initialized() && call_ != 0) {
            int32_t r = lineApp_->DeallocateCall(call_);
            if (r == 0) break;
            if (!HandleLineError(r)) {
                SetErrorText("lineDeallocateCall unhandled error");
                break;
            }
        }
        Trace("Call Deallocated.\n");
    }

    // Like call_, the line may have been closed by the layer in the meantime. It is closed after
    // the call that lives on it.
    if (line_ != 0) {
        while (Initialized()) {
            int32_t r = lineApp_->Close(line_);
            if (r == 0) break;
            if (!HandleLineError(r)) {
                SetErrorText("lineClose unhandled error: ");
                break;
            }
        }
        Trace("Line Closed.\n");
    }

    call_ = 0;
    line_ = 0;
    connected_ = false;
    lineInUse_ = false;
    stopping_ = false;
    Trace("Call stopped\n");
    return true;
}

// ---------------------------------------------------------------------------
// listing modems

bool CTAPICalls::ListModems(std::vector<std::string>& names) {
    std::vector<ListedModem> modems;
    bool any = ListModems(modems);
    names.clear();
    for (auto& m : modems)
        names.push_back(m.text);
    return any;
}

// Lists the devices that can place data calls. The names come from GetID on an open line, so each
// candidate is opened for a moment. The index is kept beside the text because skipped devices make
// positions in the list differ from device numbers.
bool CTAPICalls::ListModems(std::vector<ListedModem>& modems) {
    errorText_.clear();
    modems.clear();
    // Cleared at the start, so that after a failed listing SelectModem finds nothing instead of an
    // outdated entry.
    listed_.clear();
    if (!Initialized() && !InitializeTapi()) return false;
    if (deviceCount_ == 0 && !HandleNoModemInstalled()) return false;

    // Marks the line as used so that the StopCall at the end really closes the last device opened;
    // with the flag down it would return before reaching the line.
    lineInUse_ = true;
    apiVersion_ = NegotiateApiVersion(selectedDevice_);
    if (apiVersion_ == 0) {
        ShowBox("Line Version unsupported by this Application", "Unable to Use Line", Buttons::Ok,
                Icon::None);
        StopCall();
    } else {
        for (uint32_t device = 0; Initialized() && device < deviceCount_; ++device) {
            auto caps = GetDevCaps(device, apiVersion_);
            if (!caps || !(caps->mediaModes & LINEMEDIAMODE_DATAMODEM) ||
                !(caps->lineFeatures & LINEFEATURE_MAKECALL))
                continue;
            // One line is open at a time: the one of the previous device is
            // closed before the next device is opened.
            if (line_ != 0) {
                lineApp_->Close(line_);
                line_ = 0;
            }
            int32_t r =
                lineApp_->Open(device, &line_, LINECALLPRIVILEGE_NONE, LINEMEDIAMODE_DATAMODEM);
            // A device held by another program is reported and left out, and the listing goes on
            // with the next one.
            if (r == LINEERR_ALLOCATED) {
                ShowBox(
                    "One of the modem devices on this machine cannot be accessed because it is in "
                    "use by another program. It will not appear in combo list of modems!",
                    "", Buttons::Ok, Icon::Information);
                continue;
            }
            if (r != 0 && !HandleLineError(r)) continue;
            auto name = GetLineId("comm");
            if (!name) continue;
            std::string text = name->text;
            // A device called Modem1 on port COM2 is listed as "Modem1 (on COM2)"; without a port
            // name it appears as plain "Modem1". SelectModem needs this exact text.
            if (auto port = GetLineId("comm/datamodem/portname"))
                text += " (on " + port->text + ")";
            modems.push_back({text, device});
        }
    }
    StopCall();
    listed_ = modems;
    return !modems.empty();
}

void CTAPICalls::SetDeviceId(uint32_t deviceId) {
    selectedDevice_ = deviceId;
}

namespace {

// A [Modems] name or device that can be written as one "name=device" line
// and read back as the same pair.
bool IsWritableModemEntry(const ModemSetupEntry& e) {
    // Refuses empty text, blanks at either end, which a reader of the file may trim, and control
    // characters, since a line break would split the entry in two. Bytes from 0x80 up pass; the
    // unsigned type keeps them from counting as below 0x20.
    auto clean = [](const std::string& s) {
        if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
        for (unsigned char c : s)
            if (c < 0x20 || c == 0x7F) return false;
        return true;
    };
    if (!clean(e.name) || !clean(e.device)) return false;
    // The name A=B with device x would be written as "A=B=x" and read back as the name A. A
    // leading [ or ; would make the line look like a section heading or a comment. The device may
    // contain =, as it stands after the first one.
    if (e.name.find('=') != std::string::npos || e.name.front() == '[' || e.name.front() == ';')
        return false;
    // A reader of such files may strip quotes, so the pair would not come back as it was.
    if (e.device.front() == '"' || e.name.front() == '"') return false;
    return true;
}

} // namespace

// Lets the user edit a modem's name and device and stores the pair in the settings file. True
// means stored or cancelled by the user; false covers a device number out of range, no dialog or
// file set, an entry refused and a failed write.
bool CTAPICalls::ConfigureModem(uint32_t deviceId, CWnd* owner) {
    if (!Initialized() && !InitializeTapi()) return false;
    bool shown = false;
    const auto& devices = lineApp_->Devices();
    // Both bounds are needed: OnLineCreate can raise deviceCount_ beyond the layer's own list.
    if (deviceId < deviceCount_ && deviceId < devices.size() && setupDialog_ &&
        !setupFile_.empty()) {
        // While the dialog is open, MakeCall sees the line in use and refuses to start. StopCall
        // below releases it.
        lineInUse_ = true;
        // A copy, because the list belongs to the layer and may change or vanish while the dialog
        // is open.
        const LineDevice original = devices[deviceId];
        ModemSetupEntry entry{original.name, original.device};
        if (!setupDialog_(entry, owner)) {
            shown = true; // cancelled: nothing to write
        } else if (!IsWritableModemEntry(entry)) {
            SetErrorText("The modem name or device cannot be stored.");
        } else {
            platform::profile::ProfileDocument doc;
            // The comparison ignores case, so changing "modem1" to "Modem1" does not clash with
            // the entry itself. A detected device counts as new even under its own name, so it
            // cannot overwrite an entry of that name in the file.
            bool sameName =
                !original.detected && platform::text::EqualsNoCase(original.name, entry.name);
            if (!doc.Load(setupFile_)) {
                SetErrorText("The modem settings file cannot be read.");
            } else if (!sameName && doc.Get("Modems", entry.name)) {
                SetErrorText("Another modem already has that name.");
            } else {
                // On a rename the old entry goes, or the modem would be in the file twice. A
                // detected device has no entry to take out.
                if (!original.detected && !sameName) doc.Set("Modems", original.name, std::nullopt);
                doc.Set("Modems", entry.name, entry.device);
                // The file also holds the library's password: owner only.
                if (platform::fs::WriteFileAtomically(platform::fs::ResolveCase(setupFile_),
                                                      doc.Serialise(), 0600))
                    shown = true;
                else
                    SetErrorText("The modem settings file cannot be written.");
            }
        }
    }
    StopCall();
    lineInUse_ = false;
    return shown;
}

bool CTAPICalls::SelectModem(const std::string& text) {
    // Looks in the result of the last ListModems. The first of two equal texts wins, and a text
    // that is not found leaves the selection as it was.
    for (const auto& m : listed_) {
        if (m.text == text) {
            selectedDevice_ = m.deviceId;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// placing the call

bool CTAPICalls::MakeCall(const char* address, const char* displayableName,
                          const std::atomic<int>* abortFlag) {
    // Opens the selected device and dials, but does not wait for the far end; that is left to
    // WaitForConnect. An empty address opens the line and returns true without placing a call.
    // lineBusy_ starts false so that it speaks for this call alone.
    lineBusy_ = false;
    errorText_.clear();
    displayableName_ = std::string(displayableName ? displayableName : "").substr(0, 1023);
    dialableAddress_ = std::string(address ? address : "").substr(0, 1023);

    // Returns without StopCall, which would end the call that is in progress.
    if (lineInUse_) {
        SetErrorText("A call is already being handled. Please wait for the end of the current call "
                     "before dialing again.");
        return false;
    }
    if (!Initialized() && !InitializeTapi()) {
        // Takes effect only if InitializeTapi left no text of its own, as after its second REINIT,
        // because SetErrorText keeps the first one.
        SetErrorText("Could not initialize TAPI2.");
        return false;
    }
    if (deviceCount_ == 0 && !HandleNoModemInstalled()) {
        SetErrorText("There are no modem devices intalled on your system.");
        return false;
    }

    // Must be set before the first request: WaitForReply treats a line not in use as aborted, and
    // StopCall would skip the cleanup. From here on, failures leave through stop.
    lineInUse_ = true;
    // A new call starts with no state: a state left from an earlier call that
    // ended without going idle must not count as this call's.
    callState_ = 0;
    auto stop = [&](const char* text) {
        // The text is stored before the teardown, which may report troubles of its own that must
        // not hide this cause.
        SetErrorText(text);
        StopCall();
        return false;
    };
    apiVersion_ = NegotiateApiVersion(selectedDevice_);
    if (apiVersion_ == 0)
        return stop(
            "The TAPI version on your system can not be used by this application. Cannot dial.");

    auto caps = GetDevCaps(selectedDevice_, apiVersion_);
    if (!caps)
        return stop(
            "An error occurred while trying to get the modem device capabilities. Cannot dial.");
    if (!(caps->mediaModes & LINEMEDIAMODE_DATAMODEM))
        return stop(
            "The selected modem device doesn't support DATAMODEM capabilities. Cannot dial.");
    if (!(caps->lineFeatures & LINEFEATURE_MAKECALL))
        return stop(
            "The selected modem device doesn't support MAKECALL capabilities. Cannot dial.");

    for (;;) {
        // If the layer has gone, UNINITIALIZED takes the place of the result and runs through the
        // same error path as a refusal by the layer.
        int32_t r = Initialized() ? lineApp_->Open(selectedDevice_, &line_, LINECALLPRIVILEGE_NONE,
                                                   LINEMEDIAMODE_DATAMODEM)
                                  : LINEERR_UNINITIALIZED;
        if (r == 0) break;
        // Tested before HandleLineError, so the user learns that another program holds the device
        // instead of reading the general text.
        if (r == LINEERR_ALLOCATED)
            return stop("The selected modem device is already in use by another (non-TAPI) "
                        "application. Please close that application.");
        if (!HandleLineError(r))
            return stop(
                "An unknown error happened while trying to access the selected modem device. "
                "Cannot dial.");
    }

    for (;;) {
        int32_t r = Initialized() ? lineApp_->SetStatusMessages(line_, 0x00BFFFFF, 0x1FF)
                                  : LINEERR_UNINITIALIZED;
        if (r == 0) break;
        if (!HandleLineError(r)) {
            SetErrorText(
                "An unknown error happened while trying to access the selected modem device. "
                "Cannot dial.");
            break;
        }
    }

    auto status = GetAddressStatus(line_, 0);
    if (!status)
        return stop("An unknown error happened while trying to access the selected modem device "
                    "address. Cannot dial.");
    if (!(status->addressFeatures & LINEADDRFEATURE_MAKECALL))
        return stop(
            "Cannot dial on the selected modem because it is used by another "
            "application(HyperTerminal, Win95 Dial-Up server, WinNT Remote Access Server...). "
            "Please close that application to be able to connect.");

    // DialCallInParts has usually stored the exact cause already; the text here is for the case
    // that it has not.
    if (!DialCallInParts(dialableAddress_, displayableName_, abortFlag))
        return stop("Dialing failed for unknown reasons.");
    Trace("DialCallInParts succeeded.\n");
    // Messages handled while dialling may already have stopped the call.
    return lineInUse_;
}

std::optional<LineCallParams> CTAPICalls::CreateCallParams(const std::string& name) {
    // Asks for a data modem call over an ordinary voice line. The IDLE flag requests a fresh call
    // instead of joining one in progress.
    LineCallParams params;
    params.bearerMode = LINEBEARERMODE_VOICE;
    params.mediaMode = LINEMEDIAMODE_DATAMODEM;
    params.callParamFlags = LINECALLPARAMFLAGS_IDLE;
    params.addressMode = LINEADDRESSMODE_ADDRESSID;
    params.addressId = 0;
    params.displayableAddress = name;
    return params;
}

// Dials the address whole if the modem accepts it, and otherwise in pieces. Take "555$42": the
// whole text is tried first, and if the answer is DIALBILLING, $ becomes a stop character. Then
// "555;" is dialled, the user is asked to wait for the tone, and "42" follows. The $ itself is not
// sent once the text is split.
bool CTAPICalls::DialCallInParts(const std::string& address, const std::string& name,
                                 const std::atomic<int>* abortFlag) {
    auto caps = GetAddressCaps(selectedDevice_, 0, apiVersion_);
    if (!caps) return false;
    auto params = CreateCallParams(name);
    if (!params) return false;
    if (address.empty()) return true;

    std::string stopSet;
    bool firstDial = true;
    size_t position = 0;
    while (position < address.size()) {
        std::string piece;
        char stopChar = 0;
        size_t next = address.size();
        // Runs again with the same position when a new stop character was learned, so the refused
        // piece is cut shorter. position moves on only after a piece has been accepted.
        for (bool dialled = false; !dialled;) {
            size_t found =
                stopSet.empty() ? std::string::npos : address.find_first_of(stopSet, position);
            if (found != std::string::npos) {
                if (!(caps->addrCapFlags & LINEADDRCAPFLAGS_PARTIALDIAL)) {
                    SetErrorText("This selected modem device doesn't support partial dialing.");
                    return false;
                }
                // The semicolon at the end tells the line layer that more of the number will
                // follow.
                piece = address.substr(position, found - position) + ";";
                stopChar = address[found];
                next = found + 1;
            } else {
                piece = address.substr(position);
                stopChar = 0;
                next = address.size();
            }
            for (;;) {
                // The first piece creates the call and fills call_; later ones are added to that
                // call. firstDial changes only after a success, so a refused first piece is sent
                // again with MakeCall.
                int32_t request = !Initialized() ? LINEERR_UNINITIALIZED
                                  : firstDial
                                      ? lineApp_->MakeCall(line_, &call_, piece, 0, &*params)
                                      : lineApp_->Dial(call_, piece, 0);
                // The user's abort ends the wait for the modem: no dial
                // goes out after it.
                int32_t r = WaitForReply(request, abortFlag);
                // Errors in this range complain about a character in the text. The table gives the
                // character for the error, and it is added once. An error without an entry, or one
                // whose character is already known, leaves the set unchanged and ends the
                // dialling.
                if (r >= LINEERR_DIALBILLING && r <= LINEERR_DIALQUIET) {
                    size_t before = stopSet.size();
                    for (int i = 0; i < stopCharacterCount_; ++i)
                        if (stopCharacters_[i].error == r &&
                            stopSet.find(stopCharacters_[i].character[0]) == std::string::npos)
                            stopSet += stopCharacters_[i].character;
                    if (stopSet.size() != before) break; // split the same piece anew
                    // No new place to split at: dialling again would fail the same way.
                    SetErrorText(firstDial ? "lineMakeCall unhandled error "
                                           : "lineDial unhandled error ");
                    return false;
                }
                if (r == WAIT_ABORTED) {
                    SetErrorText("Connection aborted while dialing.");
                    return false;
                }
                if (r == 0) {
                    firstDial = false;
                    dialled = true;
                    break;
                }
                if (!HandleLineError(r)) {
                    SetErrorText(firstDial ? "lineMakeCall unhandled error "
                                           : "lineDial unhandled error ");
                    return false;
                }
            }
        }

        if (stopChar != 0) {
            // The next piece may go out only when the call offers the DIAL feature. The status is
            // read again after each state message, and a timeout or an aborted wait ends the
            // dialling.
            for (;;) {
                auto status = GetCallStatus(call_);
                if (!status) return false;
                if (status->callFeatures & LINECALLFEATURE_DIAL) break;
                Trace("Waiting for dialing to be enabled.\n");
                if (WaitForCallState(0, nullptr) != 0) return false;
            }
            std::string prompt;
            for (int i = 0; i < stopCharacterCount_; ++i)
                if (stopCharacters_[i].character[0] == stopChar) {
                    prompt = stopCharacters_[i].prompt;
                    break;
                }
            // The box holds the dialling back until the user has heard the tone and answers.
            ShowBox(prompt, "Dialing Paused", Buttons::Ok, Icon::None);
        }
        // Continues behind the stop character: in "555$42" next is 4, the position of the second
        // 4-digit group's start, where "42" begins.
        position = next;
    }
    return true;
}

// ---------------------------------------------------------------------------
// waits

int32_t CTAPICalls::WaitForReply(int32_t value, const std::atomic<int>* abortFlag) {
    replyWaitEnded_ = false;
    // A positive value is the number of a request still running; zero or a negative value is
    // already the final result. So a request that returns 7 waits for a LINE_REPLY carrying 7,
    // while an error goes straight back to the caller.
    if (value <= 0) {
        replyWaitEnded_ = true;
        return value;
    }
    // Must be reset before the first Pump, where the reply arrives; a leftover true would end the
    // wait with no answer.
    replyReceived_ = false;
    awaitedRequest_ = value;
    replyResult_ = LINEERR_OPERATIONFAILED;
    // A reply that never comes must not hold the caller for ever.
    auto deadline = Clock::now() + std::chrono::milliseconds(settings_.replyTimeoutMs);
    while (!replyReceived_) {
        // The line goes out of use when a message handled in Pump has stopped the call. The abort
        // flag counts only at the value 1.
        if (!lineInUse_ || replyWaitEnded_ || (abortFlag && abortFlag->load() == 1))
            return WAIT_ABORTED;
        int left = MsLeft(deadline);
        if (left == 0) {
            Trace("WAITTIMEDOUT\n");
            SetErrorText(
                "The specified modem device does not answer. Check that the modem device is "
                "plugged in the computer, is turned on, and functions normally.");
            replyWaitEnded_ = true;
            return LINEERR_OPERATIONFAILED;
        }
        // Short slices bring the loop back to the abort flag even if the layer has nothing to
        // deliver.
        Pump(std::min(left, settings_.pollSliceMs));
    }
    replyWaitEnded_ = true;
    return replyResult_;
}

int32_t CTAPICalls::WaitForCallState(uint32_t state, const std::atomic<int>* abortFlag) {
    // Waits until the call is in the given state; 0 stands for a change to whatever state. It
    // returns 0, WAIT_ABORTED or WAIT_TIMEDOUT. If the call is already in the wanted state it
    // returns at once, whereas with 0 a new message is needed, which is why stateChanged_ is
    // cleared first.
    stateWaitEnded_ = false;
    auto deadline = Clock::now() + std::chrono::milliseconds(settings_.connectTimeoutMs);
    stateChanged_ = false;
    while (state == 0 || callState_ != state) {
        if (state == 0 && stateChanged_) break;
        // stateWaitEnded_ is shared with the wait that StopCall makes inside a handler. When that
        // inner wait has reached IDLE, the outer one ends here too.
        if ((abortFlag && abortFlag->load() == 1) || !lineInUse_ || stateWaitEnded_) {
            Trace("WAITABORTED\n");
            // Seen only if no handler has given a closer reason, such as a busy line.
            SetErrorText("Connection has been aborted.");
            return WAIT_ABORTED;
        }
        int left = MsLeft(deadline);
        if (left == 0) {
            Trace("WAITTIMEDOUT\n");
            char text[256];
            // The seconds are rounded up: 60500 milliseconds are shown as 61, and 500 as 1 instead
            // of 0.
            std::snprintf(
                text, sizeof text,
                "Connection timed out after %d seconds. The BBS did not answer the call, or "
                "your modem could not connect to the BBS modem.",
                (settings_.connectTimeoutMs + 999) / 1000);
            SetErrorText(text);
            return WAIT_TIMEDOUT;
        }
        // Waiting blocks in poll, a slice at a time, so that the abort flag is seen.
        Pump(std::min(left, settings_.pollSliceMs));
    }
    stateWaitEnded_ = true;
    return 0;
}

bool CTAPICalls::WaitForConnect(const std::atomic<int>* abortFlag) {
    // When the state reads CONNECTED, OnCallState has already asked for the comm handle, as both
    // happen within the same delivery.
    return WaitForCallState(LINECALLSTATE_CONNECTED, abortFlag) == 0;
}

// ---------------------------------------------------------------------------
// messages of the line layer

void CTAPICalls::TapiLineCallback(uint32_t device, uint32_t message, uintptr_t instance,
                                  uintptr_t param1, uintptr_t param2, uintptr_t param3) {
    // Each object has a line layer of its own, which names the object as the
    // instance: messages reach the object whose line they concern.
    if (auto* self = reinterpret_cast<CTAPICalls*>(instance))
        self->lineCallbackFunc(device, message, instance, param1, param2, param3);
}

void CTAPICalls::lineCallbackFunc(uint32_t device, uint32_t message, uintptr_t, uintptr_t param1,
                                  uintptr_t param2, uintptr_t param3) {
    switch (message) {
    case LINE_CALLSTATE:
        // For this message the device argument carries the call handle, which OnCallState compares
        // with call_.
        OnCallState(device, uint32_t(param1), uint32_t(param2), uint32_t(param3));
        break;
    case LINE_CLOSE:
        OnLineClose();
        break;
    case LINE_LINEDEVSTATE:
        OnLineDevState(uint32_t(param1), param2, param3);
        break;
    case LINE_REPLY:
        // The parameters are as wide as a pointer. Going through uint32_t keeps the low 32 bits,
        // so an error code comes out negative again on a 64-bit system.
        OnLineReply(int32_t(uint32_t(param1)), int32_t(uint32_t(param2)));
        break;
    case LINE_CREATE:
        OnLineCreate(uint32_t(param1));
        break;
    default:
        Trace("lineCallbackFunc message ignored\n");
        break;
    }
}

// Stores a text for a failed reply before the waiting caller sees the result, so this closer
// description wins over the caller's general one.
void CTAPICalls::OnLineReply(int32_t request, int32_t result) {
    if (result == 0) {
        Trace("LINE_REPLY: successfully replied.\n");
    } else if (result == LINEERR_CALLUNAVAIL) {
        SetErrorText(
            "Phone line is not available: There is no dial tone. Check that the phone chord is "
            "plugged in the modem outlet and on the wall outlet.");
    } else if (result == LINEERR_INVALLINESTATE) {
        SetErrorText("Phone line is in an invalid state.");
    } else if (result == LINEERR_OPERATIONFAILED) {
        SetErrorText(
            "The specified modem device does not answer. Check that the modem device is plugged "
            "in the computer, is turned on, and functions normally.");
    } else {
        SetErrorText(
            "Phone line is not available. Line is busy, or there is no dial tone, or modem is "
            "not functionning normally...");
    }
    // Replies to other requests do not end the wait.
    if (request == awaitedRequest_) {
        replyReceived_ = true;
        replyResult_ = result;
    }
}

void CTAPICalls::OnLineClose() {
    // The layer has already closed the line. With both handles at 0, StopCall skips dropping,
    // deallocating and closing, and just resets the state.
    line_ = 0;
    call_ = 0;
    SetErrorText("Connection was shut down.");
    StopCall();
}

void CTAPICalls::OnLineCreate(uint32_t deviceId) {
    // The count only grows: device 2 raises a count of 2 to 3, and a number already covered
    // changes nothing.
    if (deviceCount_ <= deviceId) deviceCount_ = deviceId + 1;
}

void CTAPICalls::OnLineDevState(uint32_t state, uintptr_t param2, uintptr_t param3) {
    switch (state) {
    case LINEDEVSTATE_REINIT:
        // With 0 in param2 the whole layer must restart. Otherwise param2 names a message wrapped
        // in this one and param3 holds its argument, which is handled as if it had come by itself.
        if (param2 == 0) {
            ShutdownTapi();
            SetErrorText("Aborting: Tapi line configuration has changed.");
        } else if (param2 == LINE_LINEDEVSTATE) {
            Trace("Soft REINIT: LINE_LINEDEVSTATE.\n");
            // The zeros limit the nesting: a REINIT wrapped inside is taken as the full restart.
            OnLineDevState(uint32_t(param3), 0, 0);
        } else if (param2 == LINE_CREATE) {
            Trace("Soft REINIT: LINE_CREATE.\n");
            OnLineCreate(uint32_t(param3));
        } else {
            Trace("Ignoring soft REINIT\n");
        }
        break;
    case LINEDEVSTATE_TRANSLATECHANGE:
        break;
    case LINEDEVSTATE_REMOVED:
        Trace("A Line device has been removed; no action taken.\n");
        break;
    case LINEDEVSTATE_MAINTENANCE:
        // Stored ahead of StopCall, so that it comes before what the teardown may report.
        SetErrorText("Aborting: Line selected is now out for maintenance.");
        StopCall();
        break;
    case LINEDEVSTATE_RINGING:
        Trace("Line Ringing.\n");
        break;
    case LINEDEVSTATE_DISCONNECTED:
        SetErrorText("Aborting: Line selected is now disconnected.");
        StopCall();
        break;
    case LINEDEVSTATE_OUTOFSERVICE:
        SetErrorText("Aborting: Line selected is now Out of Service.");
        StopCall();
        break;
    default:
        Trace("Unhandled LINEDEVSTATE message\n");
        break;
    }
}

std::string CTAPICalls::DisconnectModeText(uint32_t mode) {
    switch (mode) {
    case LINEDISCONNECTMODE_NORMAL:
        return "The connection was broken: Remote Party Disconnected";
    case LINEDISCONNECTMODE_UNKNOWN:
        return "The connection was broken: Unknown reason";
    case LINEDISCONNECTMODE_REJECT:
        return "The connection was broken: Remote Party rejected call";
    case LINEDISCONNECTMODE_PICKUP:
        return "The connection was broken: Local phone picked up";
    case LINEDISCONNECTMODE_FORWARDED:
        return "The connection was broken: Forwarded";
    case LINEDISCONNECTMODE_BUSY:
        return "Line is Busy";
    case LINEDISCONNECTMODE_NOANSWER:
        return "The connection was broken: No Answer";
    case LINEDISCONNECTMODE_BADADDRESS:
        return "The connection was broken: Bad Address";
    case LINEDISCONNECTMODE_UNREACHABLE:
        return "The connection was broken: Unreachable";
    case LINEDISCONNECTMODE_CONGESTION:
        return "The connection was broken: Congestion";
    case LINEDISCONNECTMODE_INCOMPATIBLE:
        return "The connection was broken: Incompatible";
    case LINEDISCONNECTMODE_UNAVAIL:
        return "The connection was broken: Unavail";
    case LINEDISCONNECTMODE_NODIALTONE:
        return "The connection was broken: No Dial Tone";
    default:
        return "The connection was broken: LINECALLSTATE; Bad Reason";
    }
}

void CTAPICalls::OnCallState(uint32_t call, uint32_t state, uint32_t mode, uint32_t privilege) {
    // Drops late messages of an earlier call, and those that come when there is no call.
    if (call != call_ || call == 0) return;
    // Recorded before the handling below, because the waits, including the one inside StopCall,
    // read it.
    callState_ = state;
    stateChanged_ = true;
    // The line is opened with LINECALLPRIVILEGE_NONE, so a privilege reported here is not expected
    // and the call is stopped.
    if (privilege == LINECALLPRIVILEGE_MONITOR) {
        SetErrorText("line given monitor privilege; closing");
        StopCall();
        return;
    }
    if (privilege == LINECALLPRIVILEGE_OWNER) {
        SetErrorText("line given owner privilege; closing");
        StopCall();
    } else if (privilege != 0) {
        SetErrorText("Unknown LINECALLPRIVILEGE message: closing");
        StopCall();
        return;
    }
    switch (state) {
    case LINECALLSTATE_IDLE:
        Trace("Line idle\n");
        SetErrorText("Line is idle");
        // If StopCall itself is waiting for this state, the call returns at once and the outer one
        // carries on.
        StopCall();
        break;
    case LINECALLSTATE_DIALTONE:
        Trace("Dial Tone\n");
        break;
    case LINECALLSTATE_DIALING:
        Trace("Dialing\n");
        break;
    case LINECALLSTATE_RINGBACK:
        Trace("RingBack\n");
        break;
    case LINECALLSTATE_BUSY:
        Trace("Line busy, shutting down\n");
        // StopCall leaves this flag alone, so it can still be read after the call has gone. A
        // disconnect with the BUSY mode sets it as well.
        lineBusy_ = true;
        SetErrorText("Line is busy");
        StopCall();
        break;
    case LINECALLSTATE_SPECIALINFO:
        SetErrorText("Special Info, probably couldn't dial number");
        Trace("Special Info, probably couldn't dial number\n");
        StopCall();
        break;
    case LINECALLSTATE_CONNECTED: {
        // A repeated message must not fetch the handle again; the first one would be overwritten
        // without being closed.
        if (connected_) break;
        connected_ = true;
        bool ok = false;
        while (Initialized()) {
            LineIdValue value;
            // Asks by call, not by line, for the device that carries the data. From here on
            // CloseCommHandle is responsible for the handle.
            int32_t r = lineApp_->GetID(0, 0, call_, LINECALLSELECT_CALL, "comm/datamodem", &value);
            if (r == 0) {
                commHandle_ = value.handle;
                Trace("Connected!  Starting communications!\n");
                ok = true;
                break;
            }
            if (!HandleLineError(r)) {
                SetErrorText(
                    "An unknown error happened while trying to get comm port file handle.");
                break;
            }
        }
        // A connection without a handle cannot carry data, so it is ended.
        if (!ok) {
            CloseCommHandle();
            StopCall();
        }
        break;
    }
    case LINECALLSTATE_PROCEEDING:
        Trace("Proceeding\n");
        break;
    case LINECALLSTATE_DISCONNECTED:
        if (mode == LINEDISCONNECTMODE_BUSY) lineBusy_ = true;
        SetErrorText(DisconnectModeText(mode));
        // Traces the text that was kept, which may be an earlier cause than this disconnect.
        Trace(errorText_ + "\n");
        StopCall();
        break;
    default:
        Trace("Unhandled LINECALLSTATE message\n");
        break;
    }
}

// ---------------------------------------------------------------------------
// structure getters

std::optional<LineIdValue> CTAPICalls::GetLineId(const std::string& deviceClass) {
    // The getters share this pattern: a fresh structure for each try, another try if
    // HandleLineError allows it, and otherwise an error text and an empty result that the caller
    // must test.
    for (;;) {
        LineIdValue value;
        int32_t r = Initialized()
                        ? lineApp_->GetID(line_, 0, 0, LINECALLSELECT_LINE, deviceClass, &value)
                        : LINEERR_UNINITIALIZED;
        if (r == 0) return value;
        if (!HandleLineError(r)) {
            SetErrorText("lineGetID unhandled error: ");
            return std::nullopt;
        }
    }
}

std::optional<LineDevCaps> CTAPICalls::GetDevCaps(uint32_t deviceId, uint32_t version) {
    for (;;) {
        LineDevCaps caps;
        int32_t r =
            Initialized() ? lineApp_->GetDevCaps(deviceId, version, &caps) : LINEERR_UNINITIALIZED;
        if (r == 0) return caps;
        if (!HandleLineError(r)) {
            SetErrorText("lineGetDevCaps unhandled error: ");
            return std::nullopt;
        }
    }
}

std::optional<LineAddressStatus> CTAPICalls::GetAddressStatus(uint32_t line, uint32_t address) {
    for (;;) {
        LineAddressStatus status;
        int32_t r = Initialized() ? lineApp_->GetAddressStatus(line, address, &status)
                                  : LINEERR_UNINITIALIZED;
        if (r == 0) return status;
        if (!HandleLineError(r)) {
            SetErrorText("lineGetAddressStatus unhandled error: ");
            return std::nullopt;
        }
    }
}

// Asks the layer for the present status, whereas callState_ holds what the last message said.
std::optional<LineCallStatus> CTAPICalls::GetCallStatus(uint32_t call) {
    for (;;) {
        LineCallStatus status;
        int32_t r = Initialized() ? lineApp_->GetCallStatus(call, &status) : LINEERR_UNINITIALIZED;
        if (r == 0) return status;
        if (!HandleLineError(r)) {
            SetErrorText("lineGetCallStatus unhandled error: ");
            return std::nullopt;
        }
    }
}

std::optional<LineAddressCaps> CTAPICalls::GetAddressCaps(uint32_t deviceId, uint32_t address,
                                                          uint32_t version) {
    for (;;) {
        LineAddressCaps caps;
        int32_t r = Initialized() ? lineApp_->GetAddressCaps(deviceId, address, version, &caps)
                                  : LINEERR_UNINITIALIZED;
        if (r == 0) return caps;
        if (!HandleLineError(r)) {
            SetErrorText("lineGetAddressCaps unhandled error: ");
            return std::nullopt;
        }
    }
}

// Offers the one version this code is written for as both the lowest and the highest. Callers take
// 0 as failure; for an incompatible version no text is stored here, so MakeCall supplies its own.
uint32_t CTAPICalls::NegotiateApiVersion(uint32_t deviceId) {
    for (;;) {
        uint32_t version = 0, extension = 0;
        int32_t r = Initialized()
                        ? lineApp_->NegotiateAPIVersion(deviceId, LINE_API_VERSION,
                                                        LINE_API_VERSION, &version, &extension)
                        : LINEERR_UNINITIALIZED;
        if (r == 0) return version;
        if (r == LINEERR_INCOMPATIBLEAPIVERSION) {
            Trace("lineNegotiateAPIVersion, INCOMPATIBLEAPIVERSION.\n");
            return 0;
        }
        if (!HandleLineError(r)) {
            SetErrorText("lineNegotiateAPIVersion unhandled error");
            return 0;
        }
    }
}

// ---------------------------------------------------------------------------
// error handlers

bool CTAPICalls::HandleLineError(int32_t result) {
    if (result > 0) return false;
    if (result == 0) return true;
    switch (result) {
    case LINEERR_INIFILECORRUPT:
    case LINEERR_INVALCARD:
    case LINEERR_INVALLOCATION:
        return HandleCorruptConfiguration();
    case LINEERR_NODRIVER:
        HandleNoDriver();
        return false;
    case LINEERR_NOMEM:
        HandleOutOfMemory();
        return false;
    case LINEERR_OPERATIONFAILED:
        return false;
    case LINEERR_RESOURCEUNAVAIL:
        HandleResourceUnavail();
        return false;
    case LINEERR_REINIT:
        HandleReInit();
        return false;
    case LINEERR_NOMULTIPLEINSTANCE:
        HandleNoMultipleInstance();
        return false;
    default:
        return false;
    }
}

bool CTAPICalls::HandleCorruptConfiguration() {
    Answer a =
        ShowBox("Configuration information relating to Telephony services appears to be corrupt.\n"
                "This could be the first time you have used the Telephony services.\n"
                "Would you like to configure the Telephony services?",
                "Warning", Buttons::OkCancel, Icon::Warning);
    // The modem layer keeps no dialling-location configuration of its own, so
    // there is nothing further to show once the user has agreed.
    return a != Answer::Cancel;
}

bool CTAPICalls::HandleNoDriver() {
    ShowBox("One of the components of the modem driver is missing.\nUse the Control Panel to set "
            "up the "
            "driver properly.",
            "Warning", Buttons::Ok, Icon::Warning);
    return false;
}

bool CTAPICalls::HandleNoMultipleInstance() {
    ShowBox(
        "You have two copies of the same modem driver installed.\nPlease remove one of the copies "
        "from the Control Panel.",
        "Warning", Buttons::Ok, Icon::Warning);
    return false;
}

bool CTAPICalls::HandleReInit() {
    // The layer is gone after this, so callers must test Initialized before they use lineApp_
    // again.
    ShutdownTapi();
    return false;
}

bool CTAPICalls::HandleOutOfMemory() {
    ShowBox("Out of Memory error, canceling action.", "Error", Buttons::Ok, Icon::Error);
    return false;
}

bool CTAPICalls::HandleResourceUnavail() {
    // Assigned directly, unlike SetErrorText, so this advice replaces an earlier text.
    errorText_ =
        "Your system's TAPI is temporarily unavailable. This could mean a short wait is necessary "
        "or that another (non-TAPI) application is using the line. Please close any application "
        "that is using or has used the selected modem device, and try again.";
    return false;
}

bool CTAPICalls::HandleNoModemInstalled() {
    Answer a =
        ShowBox("There are no modem devices configured in your system.\nWould you like to run "
                "the Modem Control Panel to add a modem driver?",
                "Warning", Buttons::YesNo, Icon::Warning);
    if (a == Answer::Yes) LaunchModemControlPanel();
    // False for either answer: no modem has been added by now, and the callers give up.
    return false;
}

bool CTAPICalls::LaunchModemControlPanel() {
    // There is no modem control panel to start on this system; modems are
    // set up in the program's own communication settings.
    ShowBox("Unable to launch the Modem Control Panel", "Warning", Buttons::Ok, Icon::Warning);
    return false;
}

} // namespace dialtor
