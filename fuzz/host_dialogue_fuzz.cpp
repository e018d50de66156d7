// The host's side of a bulletin-board dialogue, from the input, over a
// socket pair: the session reads what the host sends (Zmodem frames
// included) in a data folder that is the target of a scratch tree, and its
// clock runs fast, so a silent host costs no real time.
//
// The first byte picks the dialogue (its value modulo 8, or with bit 6 the
// upgrades: bit 0 clear the general one, set the UB-92 one) and, in its upper
// bits, the variant: bit 3 closes the host's side after the input, bit 4
// keeps an older printImageMapping.settings in the data folder (makes the
// validation a refresh, and leaves the full-upgrade marker for the general
// upgrade), bit 5 dials from outside town. The rest is what the host sends.
//
// Checks:
//   - the password goes to the host only in answer to the host's prompts
//     (no more often than passes that prompt for it), and no secret shows
//     in the log window;
//   - a login succeeds only on the main menu, a validation only on the
//     host's answer about the user;
//   - nothing outside the data folder changes, anywhere in the tree;
//   - printImageMapping.settings keeps its old bytes unless the session
//     reports a completed download;
//   - files offered for upload are either gone (sent) or unchanged;
//   - the carriers' summaries filed earlier today keep their bytes (reports
//     and upgrades);
//   - an upgrade archive entry refused for its name is reported: the trace
//     names it and a box says the archive did not expand;
//   - a full-upgrade file becomes a ".cvx" file only after the host reported
//     the download, and only when it was put in place whole by a completed
//     receive (watched with inotify on the data folder); no partial file of
//     a receive is left behind.
#include "QnxModem.h"
#include "bbs/DialtorSettings.h"
#include "bbs/TransferMonitor.h"
#include "testsupport/common/files.h"
#include "testsupport/common/fuzz_check.h"
#include "testsupport/common/scratch_tree.h"

#include "platform/clock/clock.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

using testsupport::common::FuzzCheck;
using testsupport::common::ScratchTree;

const char kUser[] = "fz-user";
const char kPassword[] = "Pw-7q!";
const char kKey[] = "K3y-of-the-transfer-fuzz";
const char kOldSettings[] = "old mapping settings\r\n";

const ScratchTree& Tree() {
    static const bool quiet = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    static const ScratchTree tree("host-dialogue-fuzz");
    (void)quiet;
    return tree;
}

// A log window that keeps every pass it is shown, each as it was appended.
class PassLog : public dialtor::CWnd {
public:
    void SetWindowText(const std::string& text) override {
        // The session appends a line end and the pass to what the window
        // shows, which is always empty here.
        pieces.push_back(text.size() >= 2 ? text.substr(2) : text);
    }
    std::string GetWindowText() const override { return ""; }
    size_t Count(bool (*match)(const std::string&)) const {
        size_t n = 0;
        for (const auto& p : pieces)
            n += match(p) ? 1 : 0;
        return n;
    }
    std::vector<std::string> pieces;
};

size_t Occurrences(std::string_view text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool PasswordPrompt(const std::string& pass) {
    return pass.starts_with("password");
}

bool ValidationQuestion(const std::string& pass) {
    // The validation answers these with the user's password (the first
    // fragment of its table that matches wins, so this may count more).
    return pass.find("efreshing") != std::string::npos || pass.find("hanging") != std::string::npos;
}

std::string Read(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return "<missing>";
    return testsupport::common::ReadWholeFile(path);
}

void Put(const std::string& path, std::string_view bytes) {
    testsupport::common::WriteWholeFile(path, bytes);
}

// Everything the host side has received so far.
std::string Drain(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    return out;
}

// Today's dated summary name with sequence number `n` (the clock the move
// uses).
std::string DatedSummary(int n) {
    const platform::clock::LocalTime today = platform::clock::CurrentClock().Now();
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d.i%02d", today.month, today.day, today.year % 100,
                  n);
    return name;
}

bool EndsWithNoCase(std::string_view name, std::string_view end) {
    return name.size() >= end.size() &&
           platform::text::LowerAscii(name.substr(name.size() - end.size())) == end;
}

// The data folder's events, watched from before the dialogue to after it: a
// file counts as whole when it was there before or was moved into place from
// a receive's partial file, and stops counting once it is written in place,
// created anew or deleted. Each ".fup" file renamed to a ".cvx" file must
// have been whole.
class DataFolderWatch {
public:
    explicit DataFolderWatch(const std::string& dir, const std::set<std::string>& present)
        : whole_(present) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, dir.c_str(),
                                IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~DataFolderWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    DataFolderWatch(const DataFolderWatch&) = delete;
    DataFolderWatch& operator=(const DataFolderWatch&) = delete;

    // Reads every event so far; false when the kernel's queue overflowed
    // (the record is then incomplete and says nothing).
    bool Read() {
        if (fd_ < 0) return false;
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                Take(*e, e->len ? std::string(e->name) : std::string());
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return !overflow_;
    }
    int FupRenames() const { return fupRenames_; }
    int FupRenamesNotWhole() const { return notWhole_; }

private:
    void Take(const inotify_event& e, const std::string& name) {
        if (e.mask & IN_Q_OVERFLOW) overflow_ = true;
        if (e.mask & IN_ISDIR) return;
        if (e.mask & (IN_CREATE | IN_MODIFY | IN_DELETE)) whole_.erase(name);
        if (e.mask & IN_MOVED_FROM) {
            moved_[e.cookie] = {name, whole_.count(name) != 0};
            whole_.erase(name);
        }
        if (e.mask & IN_MOVED_TO) {
            auto it = moved_.find(e.cookie);
            const bool known = it != moved_.end();
            const std::string from = known ? it->second.first : std::string();
            bool whole = known && it->second.second;
            if (known && from.starts_with(".zmodem-")) whole = true; // a receive's commit
            if (EndsWithNoCase(from, ".fup") && EndsWithNoCase(name, ".cvx")) {
                ++fupRenames_;
                if (!whole) ++notWhole_;
            }
            if (whole)
                whole_.insert(name);
            else
                whole_.erase(name);
        }
    }

    int fd_ = -1;
    bool overflow_ = false;
    std::set<std::string> whole_;
    std::map<uint32_t, std::pair<std::string, bool>> moved_;
    int fupRenames_ = 0;
    int notWhole_ = 0;
};

// Regular files directly in `dir`.
std::set<std::string> FilesIn(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file(ec) && !e.is_symlink(ec)) names.insert(e.path().filename().string());
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const ScratchTree& tree = Tree();
    const std::string dir = tree.Target();
    const bool upgrade = (data[0] & 0x40) != 0;
    // 8: the general upgrade, 9: the UB-92 upgrade.
    const int dialogue = upgrade ? 8 + data[0] % 2 : data[0] % 8;
    const bool hangUp = (data[0] & 0x08) != 0;
    const bool variant = (data[0] & 0x10) != 0;
    std::string_view host(reinterpret_cast<const char*>(data) + 1, size - 1);

    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
    int buf = 1 << 20;
    ::setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    ::setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    ::setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    size_t off = 0;
    while (off < host.size()) {
        ssize_t n = ::send(sv[1], host.data() + off, host.size() - off, MSG_DONTWAIT);
        if (n <= 0) break;
        off += size_t(n);
    }
    if (hangUp) ::shutdown(sv[1], SHUT_WR);

    const std::string settingsPath = dir + "/printImageMapping.settings";
    const std::vector<std::string> uploads = {dir + "/claim1.nsf", dir + "/claim2.nsf",
                                              dir + "/letters.ldr"};
    switch (dialogue) {
    case 2:
        if (variant) {
            Put(settingsPath, kOldSettings);
            utimbuf times{1000, 1000}; // older than any stamp the host gives
            ::utime(settingsPath.c_str(), &times);
        }
        break;
    case 3:
        Put(dir + "/request.txt", "ISA*00*request\r\n");
        break;
    case 6:
    case 7:
        for (const auto& path : uploads)
            Put(path, "claim bytes of " + path.substr(path.rfind('/') + 1) + "\r\n");
        break;
    case 8:
        if (variant) Put(dir + "/NeedUpgr.tmp", "");
        break;
    default:
        break;
    }
    // The carriers' summaries filed earlier today, in the claims folder's
    // cvx folder.
    const bool summaries = dialogue == 4 || upgrade;
    const std::string claimDir = dir + "/claims";
    const std::string cvx = claimDir + "/cvx";
    if (summaries) {
        std::filesystem::create_directories(cvx);
        for (int n = 0; n < 2; ++n)
            Put(cvx + "/" + DatedSummary(n), "earlier summary " + std::to_string(n) + "\r\n");
    }
    const std::string settingsBefore = Read(settingsPath);
    const dialtor::DialtorSettings validation =
        dialtor::ReadDialtorSettings(dialtor::DialtorIniPath(dir));

    PassLog log;
    dialtor::CWnd status, speed, owner;
    std::string errorText;
    int upgrades = 0, reports = 0, claims = 0, stats = 0, statements = 0;
    std::atomic<int> abortFlag{0};
    dialtor::CommParams params;
    params.UserID = dialogue == 1 && variant ? "@REFRESH" : kUser;
    params.Password = kPassword;
    params.OutsideTown = (data[0] & 0x20) ? 2 : 1;
    params.DataDir = dir;
    if (summaries) params.ClaimDir = claimDir;
    params.UpgradeFiles = &upgrades;
    params.ReportFiles = &reports;
    params.ClaimFilesSent = &claims;
    params.StatsFilesSent = &stats;
    params.StatementFilesSent = &statements;
    params.ErrorText = &errorText;
    params.StatusLine = &status;
    params.SpeedText = &speed;
    params.LogWindow = &log;
    params.AbortFlag = &abortFlag;
    params.OwnerWindow = &owner;

    platform::prompt::ScriptedPrompter boxes;
    dialtor::SetApplicationPrompter(&boxes);
    int refusedEntries = 0;
    DataFolderWatch watch(dir, FilesIn(dir));
    int result = 0;
    {
        dialtor::CQnxModem session;
        session.SetTraceHandler([&refusedEntries](std::string_view line) {
            if (line.find("Expansion refused the archive entry") != std::string_view::npos)
                ++refusedEntries;
        });
        auto telephony = session.LineManager().GetTelephonySettings();
        telephony.assumeCarrier = true; // a socket has no carrier line
        session.LineManager().SetTelephonySettings(telephony);
        session.SetClock(std::make_shared<dialtor::FastSessionClock>());
        session.SetZmodemTimeoutMs(5);
        // The host's bytes are all on the line already: nothing more comes
        // after a cancel.
        session.SetZmodemCancelQuietMs(0);
        session.SetMaskedTexts({kPassword, kKey});
        FuzzCheck(session.ChangeDriveAndDirectory(dir.c_str()) == 0);
        FuzzCheck(session.CreateConnectionObjects(sv[0]));
        switch (dialogue) {
        case 0:
            result = session.LogIn(&params);
            break;
        case 1:
            result = session.LogInForValidation(&params);
            break;
        case 2:
            result = session.GetZavHuxStatus(&params);
            break;
        case 3:
            result = session.SubmitEligibility(&params);
            break;
        case 4:
            result = session.GetReports(&params, kKey);
            break;
        case 5:
            result = session.Get837Reports(&params);
            break;
        case 6:
            result = session.UploadNSFFiles(&params);
            break;
        case 7:
            result = session.UploadNSXFiles(&params);
            break;
        case 8:
            result = session.GetUpgrade(&params);
            break;
        default:
            result = session.GetUbUpgrade(&params);
            break;
        }
        session.ReleaseConnection();
    }
    dialtor::SetApplicationPrompter(nullptr);
    const bool watched = watch.Read();
    const std::string sent = Drain(sv[1]);
    ::close(sv[0]);
    ::close(sv[1]);

    // The password only ever answers a prompt for it, and no secret is shown.
    size_t allowed = 0;
    if (dialogue == 0) allowed = log.Count(PasswordPrompt);
    if (dialogue == 1) allowed = log.Count(ValidationQuestion);
    FuzzCheck(Occurrences(sent, kPassword) <= allowed);
    if (dialogue == 1)
        FuzzCheck(Occurrences(sent, validation.validationPassword) <= log.Count(PasswordPrompt));
    for (const auto& pass : log.pieces) {
        FuzzCheck(pass.find(kPassword) == std::string::npos);
        FuzzCheck(pass.find(kKey) == std::string::npos);
        if (dialogue == 1) {
            FuzzCheck(pass.find(validation.validationPassword) == std::string::npos);
            FuzzCheck(pass.find(validation.validationUser) == std::string::npos);
        }
    }

    // A login ends well only on the host's main menu, a validation only on
    // the host's answer about the user.
    if (dialogue == 0 && result == 1)
        FuzzCheck(log.Count([](const std::string& pass) {
            return pass.find("elect action") != std::string::npos;
        }) > 0);
    if (dialogue == 1 && result == 1)
        FuzzCheck(log.Count([](const std::string& pass) {
            return pass.find("active") != std::string::npos ||
                   pass.find("invalid") != std::string::npos;
        }) > 0);
    if (dialogue == 2) {
        // The old settings, or a new file the session says it received whole
        // (the wait for the menu after it may still fail).
        const std::string after = Read(settingsPath);
        const bool downloaded =
            Read(dir + "/comm.rst").find("11\tprintImageMapping.settings sucessfully download") !=
            std::string::npos;
        if (!downloaded) FuzzCheck(after == settingsBefore);
        if (settingsBefore != "<missing>") FuzzCheck(after != "<missing>");
    }
    if (dialogue == 6 || dialogue == 7) {
        for (const auto& path : uploads) {
            const std::string now = Read(path);
            FuzzCheck(now == "<missing>" ||
                      now == "claim bytes of " + path.substr(path.rfind('/') + 1) + "\r\n");
        }
    }

    if (summaries) {
        for (int n = 0; n < 2; ++n)
            FuzzCheck(Read(cvx + "/" + DatedSummary(n)) ==
                      "earlier summary " + std::to_string(n) + "\r\n");
    }
    if (upgrade) {
        // A refused entry fails its archive's expansion, which a box reports.
        size_t expansionBoxes = 0;
        for (const std::string& text : boxes.Texts())
            expansionBoxes += text.starts_with("Problem expanding software upgrade file") ? 1 : 0;
        if (refusedEntries > 0) FuzzCheck(expansionBoxes > 0);
        if (watched) {
            FuzzCheck(watch.FupRenamesNotWhole() == 0);
            if (watch.FupRenames() > 0) FuzzCheck(dialogue == 8 && variant && result == 1);
        }
    }
    for (const std::string& name : FilesIn(dir))
        FuzzCheck(!name.starts_with(".zmodem-"));

    tree.AbortOnChangeOutsideTarget();
    tree.ResetTarget();
    return 0;
}
