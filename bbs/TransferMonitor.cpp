#include "bbs/TransferMonitor.h"

#include "bbs/AllModem.h"
#include "platform/clock/clock.h"
#include "platform/commlib/zmodem_codes.h"
#include "platform/fs/fs.h"

#include <atomic>
#include <cctype>
#include <cstdio>

namespace dialtor {

namespace {

// What the monitor showed last; process-wide, as only one transfer runs at a
// time in a process.
struct DisplayMemory {
    std::string lastName;
    int lastElapsed = 0;
    uint32_t lastBytes = 0;
    int64_t lastBytesAtMs = -1; // when the byte displays were last set
};

DisplayMemory& Display() {
    static DisplayMemory memory;
    return memory;
}

std::string MinutesSeconds(int seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%d mn %d s", seconds / 60, seconds % 60);
    return text;
}

std::atomic<platform::prompt::Prompter*>& ApplicationPrompterSlot() {
    static std::atomic<platform::prompt::Prompter*> prompter{nullptr};
    return prompter;
}

} // namespace

std::time_t CTransferMonitor::Now() {
    return platform::clock::FromLocalTime(platform::clock::CurrentClock().Now());
}

int64_t CTransferMonitor::NowMs() {
    platform::clock::LocalTime now = platform::clock::CurrentClock().Now();
    return int64_t(platform::clock::FromLocalTime(now)) * 1000 + now.millisecond;
}

void CTransferMonitor::ResetDisplayMemory() {
    Display() = DisplayMemory{};
}

int CTransferMonitor::Update(int status) {
    if (abortFlag && abortFlag->load() == 1) return RunAbortProtocol();
    int64_t nowMs = NowMs();
    std::time_t now = std::time_t(nowMs / 1000);
    int elapsed = int(now - startTime);
    if (status != 0) return status;

    DisplayMemory& shown = Display();
    if (fileNameText && FileName() != shown.lastName) {
        startTime = now;
        shown.lastName = FileName();
        fileNameText->SetWindowText(FileName());
    }
    if (elapsed != shown.lastElapsed) {
        shown.lastElapsed = elapsed;
        if (elapsedText) elapsedText->SetWindowText(MinutesSeconds(elapsed));
        if (timeLeftText) {
            if (ByteCount() == 0) {
                timeLeftText->SetWindowText("?");
            } else {
                // Unsigned 32-bit arithmetic; shown signed, so more bytes than
                // the length give a negative time.
                uint32_t remaining =
                    FileLength() * uint32_t(elapsed) / ByteCount() - uint32_t(elapsed);
                timeLeftText->SetWindowText(MinutesSeconds(int32_t(remaining)));
            }
        }
    }
    if (ByteCount() == shown.lastBytes) return status;
    // The engine calls once per subpacket; repainting the controls that often
    // costs a fast line dearly and shows nothing a person could read. A new
    // file (or a restart further back) and a file's last byte always show.
    bool sooner = shown.lastBytesAtMs >= 0 && nowMs >= shown.lastBytesAtMs &&
                  nowMs - shown.lastBytesAtMs < kByteDisplayIntervalMs;
    bool complete = FileLength() != 0 && ByteCount() >= FileLength();
    if (sooner && !complete && ByteCount() > shown.lastBytes) return status;
    shown.lastBytes = ByteCount();
    shown.lastBytesAtMs = nowMs;
    int percent = FileLength() == 0 ? 0 : int(uint64_t(ByteCount()) * 100 / FileLength());
    if (progressBar) {
        progressBar->SetRange(0, 100);
        progressBar->SetPos(percent);
    }
    if (percentText) {
        if (FileLength() == 0) {
            percentText->SetWindowText("");
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "%d%%", percent);
            percentText->SetWindowText(text);
        }
    }
    return status;
}

int CTransferMonitor::RunAbortProtocol() {
    using platform::prompt::Answer;
    using platform::prompt::Buttons;
    using platform::prompt::Icon;
    abortFlag->store(2);
    platform::prompt::Prompter* prompter = session ? session->GetPrompter() : nullptr;
    if (!prompter) prompter = ApplicationPrompter();
    if (!prompter) {
        // Nobody to ask: no answer is made up. The user did press the abort
        // button, so the abort is carried out as if confirmed.
        if (session)
            session->Trace("Communication Abort: the abort could not be confirmed (nobody to "
                           "ask); the communication is aborted as asked.\n");
        throw AbortConfirmed{};
    }
    const char* question =
        "Do you want to abort the file transfer and the rest of the communication?";
    if (prompter->Ask(question, "Communication Abort", Buttons::YesNo, Icon::Question) !=
        Answer::Yes) {
        abortFlag->store(0);
        return platform::commlib::ZM_USER_CANCEL;
    }
    prompter->Ask(
        "Some files may not have been transfered completely. Please restart the communication "
        "and let it finish completely.",
        "Communication Abort", Buttons::Ok, Icon::Warning);
    throw AbortConfirmed{};
}

int CheckZmodemResult(int code, CommParams* params, int counterSelector, const char* /*response*/) {
    if (code == 0) {
        int* counter = nullptr;
        switch (counterSelector) {
        case 0:
            counter = params->ClaimFilesSent;
            break;
        case 1:
            counter = params->ReportFiles;
            break;
        case 2:
            counter = params->UpgradeFiles;
            break;
        case 3:
            counter = params->StatementFilesSent;
            break;
        case 4:
            counter = params->StatsFilesSent;
            break;
        default:
            break;
        }
        if (counter) ++*counter;
        return 1;
    }
    const char* text = platform::commlib::ZmodemResultText(code);
    if (!text) return 1; // not a failure the transfer layer knows
    if (params->ErrorText) *params->ErrorText += text;
    if (code == platform::commlib::ZM_USER_CANCEL) return 0;
    platform::prompt::Prompter* prompter =
        params->OwnerWindow ? params->OwnerWindow->GetPrompter() : nullptr;
    if (!prompter) prompter = ApplicationPrompter(); // a box without an owner
    if (prompter)
        prompter->Ask(params->ErrorText ? *params->ErrorText : std::string(text),
                      "Communication Error", platform::prompt::Buttons::Ok,
                      platform::prompt::Icon::Warning);
    return 0;
}

void SetApplicationPrompter(platform::prompt::Prompter* prompter) {
    ApplicationPrompterSlot() = prompter;
}

platform::prompt::Prompter* ApplicationPrompter() {
    return ApplicationPrompterSlot();
}

std::optional<std::string> ResolveDriveAndDirectory(const char* path, const std::string& current) {
    if (!path) return std::nullopt;
    std::string copy = path;
    if (copy.size() > 1 && copy.back() != '\\' && copy.back() != '/') copy += '\\';
    // Drive and directory: a drive letter has no meaning here beyond naming
    // the root it stands before.
    std::string dir = copy;
    if (dir.size() >= 2 && dir[1] == ':' && std::isalpha(static_cast<unsigned char>(dir[0])))
        dir.erase(0, 2);
    if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    if (dir.empty()) return std::nullopt;
    std::string mapped = platform::fs::MapWindowsPath(dir);
    if (mapped.empty()) mapped = "/";
    // A relative directory is taken from the current one, as a change of
    // directory would.
    std::string target = platform::fs::ResolveCase(
        mapped.front() == '/' ? mapped : platform::fs::JoinPath(current, mapped));
    if (!platform::fs::IsDirectory(target)) return std::nullopt;
    return target;
}

} // namespace dialtor
