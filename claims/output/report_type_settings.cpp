#include "claims/output/report_type_settings.h"

#include <memory>
#include <optional>

#include "claims/shell/file_utils.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/textfile.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

constexpr size_t kTokenWidth = 19;

// The next token as a "%19s" conversion reads it: blanks skipped, then at
// most 19 bytes up to the next white space. False at the end of the text.
bool NextToken(std::string_view text, size_t& at, std::string& token) {
    while (at < text.size() && IsWhiteSpace(text[at]))
        ++at;
    if (at >= text.size()) return false;
    size_t start = at;
    while (at < text.size() && !IsWhiteSpace(text[at]) && at - start < kTokenWidth)
        ++at;
    token.assign(text.substr(start, at - start));
    return true;
}

// The program-wide settings once read.
struct ProgramReportSettings {
    std::unique_ptr<CReportTypeSettings> settings;
};

std::unique_ptr<CReportTypeSettings>& ProgramSettings() {
    return TheShellProcess().Part<ProgramReportSettings>().settings;
}

} // namespace

std::string ReadCommUserId(std::string_view directory) {
    platform::fs::TextFile file;
    if (!file.Open(JoinDirName(directory, "Corvlink.ini"), "r")) return "Not available";
    constexpr std::string_view kKey = "UserID=";
    // The value after the key, cut at the line end, upper-cased.
    auto value = [&kKey](const std::string& line, size_t at) {
        std::string v = line.substr(at + kKey.size());
        size_t end = v.find('\n');
        if (end != std::string::npos) v.erase(end);
        return platform::text::UpperAscii(v);
    };
    // A line whose key is UserID (blanks before it allowed) is the user id
    // line. The setup writes ExtraSettings and BaudRate before it, and their
    // values may hold "UserID=" too, so a line that merely contains the key
    // is taken only when no line starts with it.
    std::optional<std::string> keyed, contained;
    std::string line;
    bool lineStart = true;
    // Lines are read in pieces of at most 99 characters, as the summary
    // header always read them; only a piece that begins a line can start
    // with the key.
    while (!keyed && file.Gets(line, 100)) {
        const bool startsLine = lineStart;
        lineStart = !line.empty() && line.back() == '\n';
        size_t at = line.find(kKey);
        if (at == std::string::npos) continue;
        if (startsLine && line.find_first_not_of(" \t") == at)
            keyed = value(line, at);
        else if (!contained)
            contained = value(line, at);
    }
    if (keyed) return *keyed;
    if (contained) return *contained;
    return "Not available";
}

CReportTypeSettings::CReportTypeSettings(std::string directory) : directory_(std::move(directory)) {
    Load();
}

void CReportTypeSettings::Load() {
    settings_.clear();
    platform::fs::TextFile file;
    if (!file.Open(JoinDirName(directory_, kFileName), "r")) {
        fileMissing_ = true;
        return;
    }
    fileMissing_ = false;
    std::string text = file.ReadAll();
    file.Close();

    size_t at = 0;
    std::string user, type;
    while (NextToken(text, at, user)) {
        if (!NextToken(text, at, type)) break;
        if (IsBlank(user) || IsBlank(type)) continue;
        settings_[platform::text::UpperAscii(user)] = type;
    }
}

int32_t CReportTypeSettings::GetForUser(std::string_view userId) {
    std::string user = platform::text::UpperAscii(userId);
    if (user == lastUser_) return lastType_;
    lastUser_ = user;
    if (fileMissing_) lastType_ = defaultType_;
    auto found = settings_.find(user);
    lastType_ = found != settings_.end() ? ParseType(found->second) : defaultType_;
    return lastType_;
}

int32_t CReportTypeSettings::GetForCurrentUser() {
    return GetForUser(ReadCommUserId(directory_));
}

int32_t CReportTypeSettings::ParseType(std::string_view text) {
    if (text == "MACHINE_READABLE") return kMachineReadable;
    if (text == "HUMAN_READABLE") return kHumanReadable;
    if (text == "HIPAA" || text == "HIPAA277") return kHipaa;
    return kOtherType;
}

CReportTypeSettings& CReportTypeSettings::ForProgram() {
    auto& settings = ProgramSettings();
    if (!settings) settings = std::make_unique<CReportTypeSettings>(Shell().programDir);
    return *settings;
}

void CReportTypeSettings::ReloadForProgram() {
    ProgramSettings() = std::make_unique<CReportTypeSettings>(Shell().programDir);
}

} // namespace corvix
