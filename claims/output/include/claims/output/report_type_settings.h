// The report-type settings: per user id, whether the user's processing
// summary is readable text or comma-separated claim records for a program.
// They come from reportType.dat of the program directory; the user id of
// the machine comes from Corvlink.ini there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvix {

// The user id of the communication settings: the rest of the first line of
// Corvlink.ini in `directory` that starts with "UserID=" (after blanks), or
// failing that of the first line that contains it, upper-cased; "Not
// available" when there is no such file or line. The summary's header shows
// the same id.
std::string ReadCommUserId(std::string_view directory);

class CReportTypeSettings {
public:
    enum ReportType : int32_t {
        kHumanReadable = 0,
        kMachineReadable = 1,
        kHipaa = 2,
        kOtherType = 3,
    };
    static constexpr std::string_view kFileName = "reportType.dat";
    static constexpr int32_t kDefaultType = kOtherType;

    // Reads reportType.dat of `directory`.
    explicit CReportTypeSettings(std::string directory);

    // (Re)reads the file: whitespace-separated tokens of at most 19
    // characters (a longer one is split) taken in pairs, user id then type
    // text; a later pair for the same user replaces an earlier one. A
    // missing file leaves every user at the default type.
    void Load();
    // The type of a user (ids ignore case); the last answer is cached.
    int32_t GetForUser(std::string_view userId);
    // The type of the user id in Corvlink.ini of the same directory.
    int32_t GetForCurrentUser();
    // "MACHINE_READABLE" 1, "HUMAN_READABLE" 0, "HIPAA" and "HIPAA277" 2,
    // anything else 3; case matters.
    static int32_t ParseType(std::string_view text);

    bool FileMissing() const { return fileMissing_; }
    size_t Count() const { return settings_.size(); }
    const std::string& Directory() const { return directory_; }

    // The program-wide settings, read from the program directory on first
    // use. Start-up (and a test that changes the program directory) calls
    // Reload to read them afresh.
    static CReportTypeSettings& ForProgram();
    static void ReloadForProgram();

private:
    std::string directory_;
    std::unordered_map<std::string, std::string> settings_;
    bool fileMissing_ = false;
    int32_t defaultType_ = kDefaultType;
    std::string lastUser_;
    int32_t lastType_ = 0;
};

} // namespace corvix
