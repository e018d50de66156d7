/*
 * Builds the XML request bodies for sign-in, backup and sign-off, sends them by POST and acts on
 * the replies. Each exchange sets the body first, sends it, reads the reply under the expected
 * type name and closes the connection on success and failure alike. The three transactions share
 * one context, which carries the settings, the log, the user-facing notices and the errorShown and
 * serverLost flags. The backup exchange also turns the server's file list into a local archive,
 * after checking that each name stays inside the program directory.
 */
#include "transfer/sign_in.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"
#include "transfer/system_info.h"
#include "zip_builder.h"

namespace transfer {

namespace fs = platform::fs;
namespace text = platform::text;
namespace clk = platform::clock;

namespace {

constexpr const char* kXmlDeclaration = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n";
constexpr int64_t kSecondsPerDay = 86400;

// Resolves symbolic links and dot segments to an absolute path. An empty result means the path
// could not be resolved, so callers must test for it.
std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr) return {};
    return buffer;
}

// Only the value is escaped; the element name goes out as given and must already be valid XML.
std::string Element(const char* name, std::string_view value) {
    return std::string("<") + name + ">" + EscapeXml(value) + "</" + name + ">\n";
}

} // namespace

// Decides in two stages whether a name from the server may be archived: first by its spelling
// alone, then by where it really leads on disk. The second stage catches a link inside the root
// that points out of it.
bool BackupNameInside(std::string_view root, std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false; // a drive letter
    size_t start = 0;
    // Walks the segments between either kind of slash. "a/../b" is refused at its second segment,
    // while "a..b" passes because only a whole segment of two dots counts.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    const std::string path = fs::ResolveCase(fs::JoinPath(root, name));
    struct stat st {};
    // Nothing there: nothing can be read through it, and the archive leaves
    // it out as missing.
    if (lstat(path.c_str(), &st) != 0) return true;
    // Since lstat does not follow a final link, a dangling link gets this far instead of counting
    // as missing; it then fails to resolve and is refused.
    const std::string real = RealPath(path);
    std::string base = RealPath(fs::MapWindowsPath(root));
    if (real.empty() || base.empty()) return false;
    // Without the closing slash, a root of "/opt/app" would also match "/opt/app2/x".
    if (base.back() != '/') base += '/';
    return real.size() > base.size() && real.compare(0, base.size(), base) == 0;
}

// ---- sign-in ----

std::string CLoginTransaction::BuildRequest() const {
    const CTransferSettings& s = *ctx_.settings;
    const SystemInfo& info = GetSystemInfo();
    std::string install = GetProgramDirectory();
    for (char& c : install)
        if (c == '\\') c = '/';
    // Only the Java desktop has an edition, set by Load from marker files; the other desktops
    // report a fixed type.
    const std::string type = s.desktopType == kDesktopJava ? s.edition : std::string("Zav");

    std::string doc = kXmlDeclaration;
    doc += "<REQUEST TYPE='LOGIN'>\n<VERSION>4.0</VERSION>\n";
    doc += Element("USER", s.userId);
    // RedactSecrets masks this value in logged text by looking for the PASSWORD element, so
    // renaming the element would let the password through to the log.
    doc += Element("PASSWORD", s.password);
    doc += "<ENV>\n";
    doc += Element("HOSTNAME", info.hostName);
    doc += Element("USERNAME", info.userName);
    doc += Element("ADMINISTRATOR", info.administrator ? "YES" : "NO");
    doc += Element("INSTALL", install);
    doc += Element("OS", info.os);
    doc += Element("IE", info.ie);
    doc += Element("CPU", info.cpu);
    doc += "<MEMORY>\n";
    doc += Element("TOTAL", info.memoryTotal);
    doc += Element("FREE", info.memoryFree);
    doc += "</MEMORY>\n<DISK>\n";
    doc += Element("TOTAL", info.diskTotal);
    doc += Element("FREE", info.diskFree);
    doc += "</DISK>\n</ENV>\n<DESKTOP>\n";
    doc += Element("NAME", s.GetDesktopName());
    doc += Element("TYPE", type);
    doc += "<FILES>\n";
    // The names and versions go out as versions.ini holds them: the
    // server's reader takes them that way.
    for (const auto& [name, version] : s.fileVersions) {
        // A file listed in versions.ini but absent from the program directory is reported as
        // version 0.0, whatever the ini says.
        const bool present = FileExists(ProgramFile(name));
        doc += "<FILE NAME='" + name + "' VERSION='" + (present ? version : std::string("0.0")) +
               "'/>\n";
    }
    doc += "</FILES>\n</DESKTOP>\n</REQUEST>";
    return doc;
}

bool CLoginTransaction::Run() {
    const std::string& user = ctx_.settings->userId;
    LogMessage(ctx_.log, kLogInfo, "Attempting to sign in as user '%s'", user.c_str());
    ShowUserLine(ctx_, "Signing in as %s", user.c_str());
    ShowOperation(ctx_, "Validating credentials");
    SetRequestBody(BuildRequest());
    if (SendRequest("POST", nullptr, false, 0) && ReadResponse("LOGIN")) {
        Close();
        LogMessage(ctx_.log, kLogInfo, "Sign in successful");
        ShowUserLine(ctx_, "Signed in as %s", user.c_str());
        ShowOperation(ctx_, "Ready to begin file transfer");
        return true;
    }
    Close();
    if (Cancelled()) {
        LogMessage(ctx_.log, kLogInfo, "Sign in cancelled by user");
        return false;
    }
    ShowOperation(ctx_, "Sign in failed!");
    LogMessage(ctx_.log, kLogError, "Sign in failed!");
    if (ResultCode() == 15)
        WriteResultLine(ctx_,
                        "-4\tInvalid user ID and/or password. Check your communication setup");
    return false;
}

// ---- backup ----

bool CBackupTransaction::IsDue() const {
    // A missing or malformed date counts as due, so a damaged setting leads to an extra backup
    // rather than none.
    const CTransferSettings& s = *ctx_.settings;
    const std::string& last = s.lastBackup;
    if (last.empty()) return true;
    if (last.size() != 8) return true;
    for (char c : last)
        if (c < '0' || c > '9') return true;
    clk::LocalTime midnight;
    midnight.year = text::AtoiPrefix(last.substr(0, 4));
    midnight.month = text::AtoiPrefix(last.substr(4, 2));
    midnight.day = text::AtoiPrefix(last.substr(6, 2));
    if (midnight.month < 1 || midnight.month > 12 || midnight.day < 1 || midnight.day > 31)
        return true;
    const int64_t then = clk::FromLocalTime(midnight);
    const int64_t now = clk::FromLocalTime(clk::CurrentClock().Now());
    // A date in the future (a clock that was wrong) is due, even when it
    // is less than a whole day ahead.
    if (now < then) return true;
    // Whole days, rounded down: with lastBackup "20240105", 23:00 on the 6th is 47 hours later and
    // gives 1, which meets an interval of 1. An interval of 0 is met at once, and -1 becomes
    // 4294967295 days.
    const int64_t days = (now - then) / kSecondsPerDay;
    // The interval taken as unsigned: a negative one is never reached.
    return static_cast<uint64_t>(days) >=
           static_cast<uint64_t>(static_cast<uint32_t>(s.backupInterval));
}

bool CBackupTransaction::Run() {
    const std::string archive = ProgramFile(kBackupArchiveName);
    // The old archive goes before the due check, so one left by an earlier run is not mistaken for
    // this run's when no new backup is made.
    fs::RemoveFile(archive);
    if (!IsDue()) return true;

    LogMessage(ctx_.log, kLogInfo, "Sending backup request");
    ShowOperation(ctx_, "Requesting backup list");
    SetRequestBody(std::string(kXmlDeclaration) + "<REQUEST TYPE='BACKUP'/>\n");
    if (!SendRequest("POST", nullptr, false, 0) || !ReadResponse("BACKUP")) {
        Close();
        if (Cancelled()) {
            LogMessage(ctx_.log, kLogInfo, "Backup request cancelled by user");
            return true;
        }
        LogMessage(ctx_.log, kLogError, "Send of backup request failed!");
        // A lost server ends the run: its notice is the one the user keeps.
        if (ctx_.serverLost.load() != 0) return true;
        // A backup that cannot be had does not make the exchange fail: its
        // notice is taken back and the run goes on.
        ShowStatus(ctx_, "%s", "");
        // CLogoffTransaction::Run shows its progress line only while this flag is zero, so
        // resetting it lets the later steps report normally.
        ctx_.errorShown = 0;
        return true;
    }
    Close();
    LogMessage(ctx_.log, kLogInfo, "Backup list retrieved, creating backup");
    ShowOperation(ctx_, "Creating backup of data files");

    std::vector<std::string> names;
    for (const XmlNode* file : Reply().GetElements("RESPONSE.FILES")) {
        std::string name;
        // One FILE element without a usable name abandons the whole backup before any file is
        // read. This is the only path on which the method returns false.
        if (!Reply().GetNodeAttribute(file, "NAME", name) || name.empty()) {
            LogMessage(ctx_.log, kLogInfo,
                       "Incomplete attribute list from FILE element; backup failed!");
            NotifySupportProblem(
                ctx_, "%s",
                "An application error has occurred while preparing to backup your settings!");
            return false;
        }
        names.push_back(std::move(name));
    }
    if (names.empty()) return true;

    // The names come from the server: only files inside the program
    // directory are ever read into the archive.
    const std::string root = GetProgramDirectory();
    std::vector<std::string> safe;
    for (const std::string& name : names) {
        if (BackupNameInside(root, name))
            safe.push_back(name);
        else
            LogMessage(ctx_.log, kLogError,
                       "Backup file name '%s' is outside the program directory; left out",
                       name.c_str());
    }
    if (safe.empty()) {
        LogMessage(ctx_.log, kLogError, "Failed to create backup file");
        return true;
    }
    // The archive gets the same root the names were checked against; with another root the check
    // would prove nothing.
    CZipBuilder zip(root, ctx_.log);
    if (zip.Create(archive, safe))
        LogMessage(ctx_.log, kLogInfo, "Created backup file '%s'", archive.c_str());
    else
        LogMessage(ctx_.log, kLogError, "Failed to create backup file");
    return true;
}

// ---- sign-off ----

bool CLogoffTransaction::Run() {
    LogMessage(ctx_.log, kLogInfo, "Signing off");
    // An error notice already on display is kept rather than overwritten by the progress text.
    if (ctx_.errorShown.load() == 0) ShowOperation(ctx_, "Signing off, please wait...");
    SetRequestBody("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<REQUEST TYPE=\"LOGOFF\"/>\n");
    if (!SendRequest("POST", nullptr, false, 0) || !ReadResponse("LOGOFF")) {
        LogMessage(ctx_.log, kLogError, "Logout failed!");
        Close();
        return false;
    }
    Close();
    LogMessage(ctx_.log, kLogInfo, "Signoff successful");
    ShowUserLine(ctx_, "User %s signed off", ctx_.settings->userId.c_str());
    return true;
}

} // namespace transfer
