#include "transfer/runtime_log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "transfer/settings.h"

namespace transfer {

namespace fs = platform::fs;
namespace text = platform::text;

namespace {

constexpr size_t kCopyBlock = 16384;

size_t FindNoCase(std::string_view hay, std::string_view needle, size_t from) {
    if (needle.size() > hay.size()) return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= hay.size(); ++i)
        if (text::EqualsNoCase(hay.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}

// Masks the value of a header line "Name: value" when its name, blanks
// around it ignored, is Cookie or Set-Cookie.
bool MaskHeaderLine(std::string_view line, std::string& out) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = text::Trim(line.substr(0, colon), " \t\r");
    if (!text::EqualsNoCase(name, "Cookie") && !text::EqualsNoCase(name, "Set-Cookie"))
        return false;
    out.append(line.substr(0, colon + 1));
    out += ' ';
    out += kRedacted;
    // Keep a carriage return so dumped header blocks keep their shape.
    if (!line.empty() && line.back() == '\r') out += '\r';
    return true;
}

} // namespace

const char* LevelWord(int level) {
    static const char* const kWords[] = {"DEBUG", "INFO", "WARNING", "ERROR", "FATAL"};
    return level >= 0 && level <= 4 ? kWords[level] : "UNKNOWN";
}

std::string RedactSecrets(std::string_view in) {
    // Cheap test first: nearly every line holds neither.
    if (FindNoCase(in, "PASSWORD", 0) == std::string_view::npos &&
        FindNoCase(in, "COOKIE", 0) == std::string_view::npos)
        return std::string(in);

    // Element content of <PASSWORD ...>...</PASSWORD>, to the end of the
    // text when the closing tag is missing.
    std::string pass;
    size_t pos = 0;
    while (true) {
        size_t open = FindNoCase(in, "<PASSWORD", pos);
        if (open == std::string_view::npos) break;
        size_t after = open + 9;
        if (after < in.size() && in[after] != '>' && in[after] != ' ' && in[after] != '\t' &&
            in[after] != '/') {
            pass.append(in.substr(pos, after - pos));
            pos = after;
            continue;
        }
        size_t gt = in.find('>', after);
        if (gt == std::string_view::npos || in[gt - 1] == '/') {
            size_t stop = gt == std::string_view::npos ? in.size() : gt + 1;
            pass.append(in.substr(pos, stop - pos));
            pos = stop;
            continue;
        }
        pass.append(in.substr(pos, gt + 1 - pos));
        size_t close = FindNoCase(in, "</PASSWORD", gt + 1);
        pass += kRedacted;
        pos = close == std::string_view::npos ? in.size() : close;
    }
    pass.append(in.substr(pos));

    // Cookie header lines.
    std::string out;
    out.reserve(pass.size());
    std::string_view all(pass);
    size_t start = 0;
    while (start <= all.size()) {
        size_t nl = all.find('\n', start);
        std::string_view line =
            all.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!MaskHeaderLine(line, out)) out.append(line);
        if (nl == std::string_view::npos) break;
        out += '\n';
        start = nl + 1;
    }
    return out;
}

std::string MaskCookie(std::string_view cookie) {
    std::string out;
    size_t pos = 0;
    while (pos <= cookie.size()) {
        size_t semi = cookie.find(';', pos);
        std::string_view pair = cookie.substr(
            pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
        size_t eq = pair.find('=');
        if (eq != std::string_view::npos) {
            out.append(pair.substr(0, eq + 1));
            out += kRedacted;
        } else {
            // A part without a name ("TOKEN") is a value as a whole.
            size_t lead = pair.find_first_not_of(" \t");
            out.append(pair.substr(0, lead));
            if (lead != std::string_view::npos) out += kRedacted;
        }
        if (semi == std::string_view::npos) break;
        out += ';';
        pos = semi + 1;
    }
    return out;
}

CRuntimeLog::~CRuntimeLog() {
    Close();
}

bool CRuntimeLog::Open(std::string_view fileName, int32_t sizeLimit, int threshold) {
    Close();
    std::lock_guard lock(mutex_);
    if (!fileName.empty()) {
        path_ = fs::JoinPath(GetProgramDirectory(), fileName);
        if (file_.Open(path_, "a+")) {
            sizeLimit_ = sizeLimit;
            threshold_ = threshold;
        }
    }
    return file_.IsOpen();
}

void CRuntimeLog::Close() {
    std::lock_guard lock(mutex_);
    if (!file_.IsOpen()) return;
    Trim();
    file_.Close();
}

bool CRuntimeLog::IsOpen() const {
    std::lock_guard lock(mutex_);
    return file_.IsOpen();
}

void CRuntimeLog::WritePrefix(int level) {
    platform::clock::LocalTime t = platform::clock::CurrentClock().Now();
    file_.Printf("[%02d-%02d-%04d %02d:%02d:%02d.%03d] %s: ", t.month, t.day, t.year, t.hour,
                 t.minute, t.second, t.millisecond, LevelWord(level));
}

int VLogMessage(CRuntimeLog* log, int level, const char* format, va_list args) {
    if (log == nullptr || format == nullptr) return 0;
    std::lock_guard lock(log->mutex_);
    if (!log->file_.IsOpen() || level < log->threshold_) return 0;
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return 0;
    std::string body(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(body.data(), body.size(), format, args);
    body.resize(static_cast<size_t>(n));
    body = RedactSecrets(body);
    log->WritePrefix(level);
    log->file_.Write(body);
    // The line end is decided by the format, not by the formatted text, so a
    // value ending in a line feed does not change the log's line structure.
    std::string_view f(format);
    if (f.empty() || f.back() != '\n') log->file_.Write("\n");
    log->file_.Flush();
    return static_cast<int>(body.size());
}

int LogMessage(CRuntimeLog* log, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = VLogMessage(log, level, format, args);
    va_end(args);
    return n;
}

int CRuntimeLog::LogText(int level, std::string_view raw) {
    std::lock_guard lock(mutex_);
    if (!file_.IsOpen() || level < threshold_) return 0;
    std::string textOut = RedactSecrets(raw);
    std::string_view t(textOut);
    WritePrefix(level);
    std::string line;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '\r') continue;
        line += c;
        if (c == '\n' && i + 1 < t.size()) {
            file_.Write(line);
            line.clear();
            WritePrefix(level);
        }
    }
    file_.Write(line);
    if (t.empty() || t.back() != '\n') file_.Write("\n");
    file_.Flush();
    return static_cast<int>(t.size());
}

// Keeps at most the size limit's worth of the newest bytes, starting at a
// line boundary. The kept part goes to a temporary file that is renamed over
// the log, so a failure at any step leaves the whole log in place.
void CRuntimeLog::Trim() {
    if (sizeLimit_ <= 0) return;
    file_.Flush();
    int64_t size = fs::FileSize(path_);
    if (size < 0 || size <= sizeLimit_) return;

    const std::string tmpPath = path_ + ".tmp";
    fs::TextFile tmp;
    if (!tmp.Open(tmpPath, "wb")) return;
    file_.Close();
    fs::TextFile in;
    bool copied = false;
    if (in.Open(path_, "rb") && in.Seek(size - sizeLimit_, SEEK_SET)) {
        // Drop the partial line at the cut point.
        for (int c = in.GetChar(); c != -1 && c != '\n'; c = in.GetChar()) {
        }
        copied = true;
        char block[kCopyBlock];
        for (size_t n; (n = in.Read(block, sizeof block)) > 0;) {
            if (!tmp.Write(std::string_view(block, n))) {
                copied = false;
                break;
            }
        }
    }
    in.Close();
    if (!tmp.Close()) copied = false;
    if (!copied || !fs::RenameReplace(tmpPath, path_)) fs::RemoveFile(tmpPath);
    file_.Open(path_, "a+");
}

} // namespace transfer
