#include "claims/output/report_type_settings.h"

#include <memory>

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
    std::string id = "Not available";
    platform::fs::TextFile file;
    if (!file.Open(JoinDirName(directory, "Corvlink.ini"), "r")) return id;
    constexpr std::string_view kKey = "UserID=";
    std::string line;
    // Lines are read in pieces of at most 99 characters, as the summary
    // header always read them.
    while (file.Gets(line, 100)) {
        size_t at = line.find(kKey);
        if (at == std::string::npos) continue;
        std::string value = line.substr(at + kKey.size());
        size_t end = value.find('\n');
        if (end != std::string::npos) value.erase(end);
        id = platform::text::UpperAscii(value);
        break;
    }
    return id;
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
