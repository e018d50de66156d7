// The transfer client's runtime log: one text file in the program directory,
// each line stamped with the local time to the millisecond and a level word,
// filtered by a threshold, and cut back to its newest whole lines when it is
// closed. Passwords and session cookies are masked in everything written.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/fs/textfile.h"

namespace transfer {

enum LogLevel : int { kLogDebug = 0, kLogInfo = 1, kLogWarning = 2, kLogError = 3, kLogFatal = 4 };

class CRuntimeLog {
public:
    CRuntimeLog() = default;
    virtual ~CRuntimeLog();
    CRuntimeLog(const CRuntimeLog&) = delete;
    CRuntimeLog& operator=(const CRuntimeLog&) = delete;

    // Closes an open file first. With a name, opens the program directory's
    // file of that name for appending and stores the limit and threshold.
    // True when a file is open afterwards.
    bool Open(std::string_view fileName, int32_t sizeLimit, int threshold);
    // Trims the file to its size limit and closes it.
    void Close();
    bool IsOpen() const;

    // Writes a multi-line text, every line with its own stamp; carriage
    // returns are left out. Returns the number of text bytes written.
    int LogText(int level, std::string_view text);

    const std::string& Path() const { return path_; }
    int Threshold() const { return threshold_; }
    int32_t SizeLimit() const { return sizeLimit_; }

private:
    friend int VLogMessage(CRuntimeLog* log, int level, const char* format, va_list args);
    void WritePrefix(int level);
    void Trim();

    std::string path_;
    int threshold_ = 1;
    platform::fs::TextFile file_;
    int32_t sizeLimit_ = 0;
    mutable std::mutex mutex_; // the UI thread and the worker both write
};

// Writes one formatted entry when the log is open and the level reaches the
// threshold; a line feed is added unless the format ends with one. Returns
// the number of text bytes written (0 when nothing was).
int LogMessage(CRuntimeLog* log, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int VLogMessage(CRuntimeLog* log, int level, const char* format, va_list args);

// The level's word: "DEBUG", "INFO", "WARNING", "ERROR", "FATAL".
const char* LevelWord(int level);

// Masks what must never reach a log: the content of every PASSWORD element
// and the value of every Cookie and Set-Cookie header line.
std::string RedactSecrets(std::string_view text);
// "name=value; other=..." with every value masked, for a log entry that
// names a cookie without revealing it.
std::string MaskCookie(std::string_view cookie);

inline constexpr const char* kRedacted = "********";

} // namespace transfer
