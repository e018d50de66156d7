#include "platform/fs/textfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace platform::fs {

TextFile::~TextFile() {
    Close();
}

TextFile::TextFile(TextFile&& other) noexcept {
    *this = std::move(other);
}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
    if (this != &other) {
        Close();
        file_ = other.file_;
        path_ = std::move(other.path_);
        binary_ = other.binary_;
        eof_ = other.eof_;
        last_ = other.last_;
        plainUntil_ = other.plainUntil_;
        error_ = std::move(other.error_);
        writeError_ = other.writeError_;
        other.file_ = nullptr;
    }
    return *this;
}

bool TextFile::Fail(int err) {
    error_ = Status::FromErrno(err);
    return false;
}

bool TextFile::FailWrite(int err) {
    if (writeError_ == 0) writeError_ = err;
    return Fail(err);
}

bool TextFile::Open(std::string_view path, std::string_view mode) {
    return Open(path, mode, 0);
}

bool TextFile::Open(std::string_view path, std::string_view mode, int options) {
    Close();
    error_ = {};
    writeError_ = 0;
    eof_ = false;
    last_ = LastOp::None;
    plainUntil_ = -1;
    binary_ = mode.find('b') != std::string_view::npos;
    char kind = mode.empty() ? 'r' : mode[0];
    bool plus = mode.find('+') != std::string_view::npos;
    if (kind != 'r' && kind != 'w' && kind != 'a') return Fail(EINVAL);

    path_ = ResolveCase(path);
    if (int err = InjectedFault(Op::Open, path_)) return Fail(err);

    std::string cmode(1, kind);
    if (plus) cmode += '+';
    cmode += 'b';
    cmode += 'e'; // close on exec
    if (options & kNoFollow) {
        // The flags fopen gives the mode, and O_NOFOLLOW.
        int flags = plus ? O_RDWR : (kind == 'r' ? O_RDONLY : O_WRONLY);
        if (kind == 'w') flags |= O_CREAT | O_TRUNC;
        if (kind == 'a') flags |= O_CREAT | O_APPEND;
        const int fd = ::open(path_.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return Fail(errno);
        file_ = ::fdopen(fd, cmode.substr(0, cmode.size() - 1).c_str());
        if (!file_) {
            const int err = errno;
            ::close(fd);
            return Fail(err);
        }
    } else {
        file_ = std::fopen(path_.c_str(), cmode.c_str());
        if (!file_) return Fail(errno);
    }

    // "a+" in text mode removes a trailing end-of-file mark before writing, so
    // text appended to a stored file is not hidden behind the mark.
    if (kind == 'a' && plus && !binary_) {
        if (std::fseek(file_, -1, SEEK_END) == 0) {
            int c = std::fgetc(file_);
            if (c == 0x1A) {
                long size = std::ftell(file_);
                if (size > 0 && ftruncate(fileno(file_), size - 1) != 0) {
                    int err = errno;
                    Close();
                    return Fail(err);
                }
            }
        }
        std::fseek(file_, 0, SEEK_SET);
    }
    return true;
}

bool TextFile::Close() {
    if (!file_) return true;
    int rc = std::fclose(file_);
    file_ = nullptr;
    if (rc != 0) return Fail(errno);
    // A write that failed before is not made good by the close: the file
    // lacks what it should hold.
    if (writeError_ != 0) return Fail(writeError_);
    return true;
}

void TextFile::Switch(LastOp op) {
    // stdio needs a positioning call between reading and writing.
    if (last_ != LastOp::None && last_ != op) std::fseek(file_, 0, SEEK_CUR);
    last_ = op;
}

int TextFile::GetChar() {
    if (!file_ || eof_) return -1;
    Switch(LastOp::Read);
    int c = getc_unlocked(file_);
    if (c == EOF) {
        eof_ = true;
        if (std::ferror(file_)) Fail(errno ? errno : EIO);
        return -1;
    }
    if (binary_) return c;
    if (c == 0x1A && EndMarkFollows()) {
        // End of file in text mode; the mark stays unread.
        eof_ = true;
        return -1;
    }
    if (c == '\r') {
        int next = getc_unlocked(file_);
        if (next == '\n') return '\n';
        if (next != EOF) ungetc(next, file_);
    }
    return c;
}

// A 0x1A ends the text only when nothing but blanks, CR, LF and further 0x1A
// follow it; an earlier one is an ordinary byte, so that no claim after it is
// lost. Called with the 0x1A just read: leaves the stream on the mark when it
// ends the text, after it otherwise. The offset of the first byte found that
// is not part of a trailer is kept, so a run of 0x1A bytes is scanned once.
bool TextFile::EndMarkFollows() {
    const off_t after = ftello(file_);
    if (after < 0) return false;
    if (after <= plainUntil_) return false;
    int c;
    while ((c = getc_unlocked(file_)) != EOF) {
        if (c != 0x1A && c != ' ' && c != '\r' && c != '\n') break;
    }
    if (c != EOF) {
        plainUntil_ = static_cast<int64_t>(ftello(file_)) - 1;
        fseeko(file_, after, SEEK_SET);
        return false;
    }
    std::clearerr(file_);
    fseeko(file_, after - 1, SEEK_SET);
    return true;
}

bool TextFile::ReadLine(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        int c = GetChar();
        if (c < 0) return any;
        any = true;
        if (c == '\n') return true;
        line += static_cast<char>(c);
    }
}

bool TextFile::Gets(std::string& line, size_t maxChars) {
    line.clear();
    if (maxChars <= 1) return maxChars == 1 && file_ && !eof_;
    while (line.size() < maxChars - 1) {
        int c = GetChar();
        if (c < 0) break;
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    return !line.empty();
}

bool TextFile::GetsDroppingRest(std::string& line, size_t maxChars, bool* cut) {
    if (cut != nullptr) *cut = false;
    if (!Gets(line, maxChars)) return false;
    if (maxChars > 1 && line.size() == maxChars - 1 && line.back() != '\n') {
        for (int c = GetChar(); c >= 0 && c != '\n'; c = GetChar())
            if (cut != nullptr) *cut = true;
    }
    return true;
}

size_t TextFile::Read(char* buffer, size_t n) {
    if (binary_) {
        if (!file_ || eof_) return 0;
        Switch(LastOp::Read);
        size_t got = std::fread(buffer, 1, n, file_);
        if (got < n) {
            eof_ = true;
            if (std::ferror(file_)) Fail(errno ? errno : EIO);
        }
        return got;
    }
    size_t i = 0;
    for (; i < n; ++i) {
        int c = GetChar();
        if (c < 0) break;
        buffer[i] = static_cast<char>(c);
    }
    return i;
}

std::string TextFile::ReadAll() {
    std::string out;
    char buf[8192];
    for (;;) {
        size_t got = Read(buf, sizeof buf);
        out.append(buf, got);
        if (got < sizeof buf) break;
    }
    return out;
}

bool TextFile::Write(std::string_view text) {
    if (!file_) return Fail(EBADF);
    if (int err = InjectedFault(Op::Write, path_)) return FailWrite(err);
    Switch(LastOp::Write);
    eof_ = false;
    plainUntil_ = -1;
    if (binary_) {
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
            return FailWrite(errno ? errno : EIO);
        return true;
    }
    size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
            return FailWrite(errno ? errno : EIO);
        return true;
    }
    // One write of the translated text: callers such as the carrier output
    // files write many short lines, and each stdio call takes the stream's
    // lock.
    std::string translated;
    translated.reserve(text.size() + text.size() / 16 + 2);
    size_t start = 0;
    while (nl != std::string_view::npos) {
        translated.append(text.data() + start, nl - start);
        translated.append("\r\n", 2);
        start = nl + 1;
        nl = text.find('\n', start);
    }
    translated.append(text.data() + start, text.size() - start);
    if (std::fwrite(translated.data(), 1, translated.size(), file_) != translated.size())
        return FailWrite(errno ? errno : EIO);
    return true;
}

bool TextFile::VPrintf(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return Fail(EINVAL);
    if (static_cast<size_t>(n) < sizeof small)
        return Write(std::string_view(small, static_cast<size_t>(n)));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return Write(std::string_view(big.data(), static_cast<size_t>(n)));
}

bool TextFile::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = VPrintf(format, args);
    va_end(args);
    return ok;
}

int64_t TextFile::Tell() {
    if (!file_) return -1;
    off_t pos = ftello(file_);
    if (pos < 0) Fail(errno);
    return static_cast<int64_t>(pos);
}

bool TextFile::Seek(int64_t offset, int whence) {
    if (!file_) return Fail(EBADF);
    if (fseeko(file_, static_cast<off_t>(offset), whence) != 0) return Fail(errno);
    eof_ = false;
    last_ = LastOp::None;
    return true;
}

bool TextFile::Truncate() {
    if (!file_) return Fail(EBADF);
    if (std::fflush(file_) != 0) return FailWrite(errno);
    off_t pos = ftello(file_);
    if (pos < 0) return Fail(errno);
    if (int err = InjectedFault(Op::Write, path_)) return FailWrite(err);
    if (ftruncate(fileno(file_), pos) != 0) return FailWrite(errno);
    return true;
}

bool TextFile::Flush() {
    if (!file_) return Fail(EBADF);
    if (std::fflush(file_) != 0) return FailWrite(errno);
    return true;
}

} // namespace platform::fs
