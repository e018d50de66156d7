// The process log corvix.out and the system-error file options.err: the
// prefixed run messages with their per-kind error counters, and the start-up
// writer that puts setup problems in both files.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/fs/textfile.h"

namespace corvix {

// Kinds of run messages; each has its own counter.
enum MessageKind { kMsgUb92 = 1, kMsgHcfa = 16, kMsgComm = 4096, kMsgComm2 = 8192 };

struct RunLogCounters {
    std::atomic<int> ub92{0};
    // The system-error count that most routines raise.
    std::atomic<int> hcfa{0};
    std::atomic<int> comm4096{0};
    std::atomic<int> comm8192{0};
    // ErrorPreProc: problems found at start-up or before a run.
    std::atomic<int> errorPreProc{0};

    void Reset();
};

RunLogCounters& LogCounters();

// The process log: one handle for the whole program, normally closed and
// open only while a run writes to it.
class ProcessLog {
public:
    // Opens corvix.out of the program directory with the mode ("a" to append,
    // "w" to start it afresh).
    bool Open(const char* mode = "a");
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    bool Write(std::string_view text);
    platform::fs::TextFile& File() { return file_; }

private:
    platform::fs::TextFile file_;
};

ProcessLog& TheProcessLog();
// Writes the text as it is to the process log when the log is open; nothing
// when it is closed.
void WriteToProcessLog(std::string_view text);
std::string ProcessLogPath();
std::string SystemErrorFilePath();

// Writes "UB92: ", "HCFA: " or "COMM: " + text + "\n" when the log is open,
// and counts one message of the kind whether or not it was written. Other
// kinds write and count nothing.
void LogRunMessage(std::string_view text, int kind);

// How a long text is broken into lines: at the last blank at or before
// column `width` (but not before `firstBlank`), or, without one, after
// `width` characters; the blank at the break is dropped. Full lines get
// `indent`, the rest `lastIndent`.
struct WrapLayout {
    size_t width;
    size_t firstBlank;
    std::string_view indent;
    std::string_view lastIndent;
};
void WriteWrappedLines(platform::fs::TextFile& file, std::string_view text,
                       const WrapLayout& layout);
// The lines WriteWrappedLines writes, each with its newline, handed to
// `put` one at a time in the same order (`line` is reused between calls).
template <typename Put>
void ForEachWrappedLine(std::string_view text, const WrapLayout& layout, std::string& line,
                        Put put) {
    while (text.size() > layout.width) {
        size_t cut = layout.width;
        size_t skip = 0;
        for (size_t p = layout.width + 1; p-- > layout.firstBlank;) {
            if (text[p] == ' ') {
                cut = p;
                skip = 1;
                break;
            }
        }
        line.assign(layout.indent);
        line.append(text.substr(0, cut));
        line += '\n';
        put(std::string_view(line));
        text.remove_prefix(cut + skip);
    }
    line.assign(layout.lastIndent);
    line.append(text);
    line += '\n';
    put(std::string_view(line));
}

// Writes the text to an open file in lines of at most 78 columns: each full
// line is two blanks, the text up to the last blank at or before column 78
// (or the first 78 characters when there is none) and a newline; the rest
// goes last with three blanks in front.
void WriteWrapped(platform::fs::TextFile& file, std::string_view text);

// Appends the message to options.err and to corvix.out (the log is closed
// afterwards even when it was open), and counts it in ErrorPreProc when
// `count` is set.
void LogSetupError(std::string_view text, int count);

} // namespace corvix
