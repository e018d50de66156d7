#include "platform/fs/textfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/fs/text_mode.h"

namespace platform::fs {

struct WriteCount {
    std::atomic<uint64_t> count{0};
};

namespace {

// The write count of the file open as `fd`, shared by every writable stream
// of the program open on the same file (the same device and inode, whatever
// path it was opened by); none when the file cannot be told.
std::shared_ptr<WriteCount> WriteCountOf(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return nullptr;
    // Never destroyed, so that a file opened while the program ends still
    // finds them.
    static std::mutex& mutex = *new std::mutex;
    static auto& counts = *new std::map<std::pair<dev_t, ino_t>, std::weak_ptr<WriteCount>>;
    const std::lock_guard<std::mutex> lock(mutex);
    // Files no longer open are let go now and then, so that a program that
    // opens many files over its life keeps no entry for each.
    if (counts.size() >= 64)
        std::erase_if(counts, [](const auto& e) { return e.second.expired(); });
    std::weak_ptr<WriteCount>& entry = counts[{st.st_dev, st.st_ino}];
    std::shared_ptr<WriteCount> count = entry.lock();
    if (!count) {
        count = std::make_shared<WriteCount>();
        entry = count;
    }
    return count;
}

// The read block: large enough that a file of print lines is read in few
// calls, small enough for every open file to have one.
constexpr size_t kReadBlock = 64 * 1024;

// What may follow a 0x1A that ends the text.
bool IsTrailerByte(char c) {
    return c == 0x1A || c == ' ' || c == '\r' || c == '\n';
}

} // namespace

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
        append_ = other.append_;
        knownPos_ = other.knownPos_;
        atEnd_ = other.atEnd_;
        writes_ = std::move(other.writes_);
        writesSeen_ = other.writesSeen_;
        binary_ = other.binary_;
        eof_ = other.eof_;
        last_ = other.last_;
        plainUntil_ = other.plainUntil_;
        error_ = std::move(other.error_);
        writeError_ = other.writeError_;
        buffer_ = std::move(other.buffer_);
        bufPos_ = other.bufPos_;
        bufEnd_ = other.bufEnd_;
        bufStart_ = other.bufStart_;
        buffered_ = other.buffered_;
        seekable_ = other.seekable_;
        streamBehind_ = other.streamBehind_;
        markFreeFrom_ = other.markFreeFrom_;
        markFreeUntil_ = other.markFreeUntil_;
        other.file_ = nullptr;
        other.ForgetPosition();
        other.buffered_ = false;
        other.streamBehind_ = false;
        other.bufPos_ = other.bufEnd_ = 0;
    }
    return *this;
}

bool TextFile::Fail(int err) {
    error_ = Status::FromErrno(err);
    return false;
}

bool TextFile::FailWrite(int err) {
    if (writeError_ == 0) writeError_ = err;
    // What reached the file is not known.
    ForgetPosition();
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
    ForgetMarkScan();
    ForgetPosition();
    writes_.reset();
    binary_ = mode.find('b') != std::string_view::npos;
    char kind = mode.empty() ? 'r' : mode[0];
    bool plus = mode.find('+') != std::string_view::npos;
    if (kind != 'r' && kind != 'w' && kind != 'a') return Fail(EINVAL);
    append_ = kind == 'a';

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

    if (kind != 'r' || plus) {
        writes_ = WriteCountOf(fileno(file_));
        if (writes_) writesSeen_ = writes_->count.load(std::memory_order_relaxed);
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
                if (writes_)
                    writesSeen_ = writes_->count.fetch_add(1, std::memory_order_relaxed) + 1;
            }
        }
        std::fseek(file_, 0, SEEK_SET);
    }
    return true;
}

bool TextFile::Close() {
    ForgetPosition();
    writes_.reset();
    buffered_ = false;
    streamBehind_ = false;
    ForgetMarkScan();
    bufPos_ = bufEnd_ = 0;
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
    if (op == LastOp::Write && buffered_) {
        // Putting the stream back where the reader stands is the
        // positioning call stdio needs between reading and writing.
        DropBuffer();
        last_ = op;
        return;
    }
    // stdio needs a positioning call between reading and writing.
    if (last_ != LastOp::None && last_ != op) std::fseek(file_, 0, SEEK_CUR);
    last_ = op;
}

void TextFile::DropBuffer() {
    if (!buffered_) return;
    const int64_t at = bufStart_ + static_cast<int64_t>(bufPos_);
    buffered_ = false;
    streamBehind_ = false;
    bufPos_ = bufEnd_ = 0;
    ForgetMarkScan();
    ForgetPosition();
    fseeko(file_, static_cast<off_t>(at), SEEK_SET);
}

bool TextFile::More() {
    if (bufPos_ < bufEnd_) return true;
    if (!buffered_) {
        ForgetPosition();
        Switch(LastOp::Read);
        // A stream with no position (a pipe) is read all the same.
        const off_t at = ftello(file_);
        seekable_ = at >= 0;
        if (!buffer_) buffer_.reset(new char[kReadBlock]);
        bufStart_ = at < 0 ? 0 : static_cast<int64_t>(at);
        bufPos_ = bufEnd_ = 0;
        buffered_ = true;
    }
    return Fill();
}

bool TextFile::Fill() {
    const size_t keep = bufEnd_ - bufPos_;
    if (keep == kReadBlock) return false;
    if (bufPos_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + bufPos_, keep);
        bufStart_ += static_cast<int64_t>(bufPos_);
        bufPos_ = 0;
        bufEnd_ = keep;
    }
    if (streamBehind_) {
        streamBehind_ = false;
        if (fseeko(file_, static_cast<off_t>(bufStart_ + static_cast<int64_t>(bufEnd_)),
                   SEEK_SET) != 0) {
            Fail(errno);
            return false;
        }
    }
    // A file that has grown since the end was met is read on.
    std::clearerr(file_);
    const size_t got = std::fread(buffer_.get() + keep, 1, kReadBlock - keep, file_);
    bufEnd_ += got;
    if (got == 0) {
        if (std::ferror(file_)) Fail(errno ? errno : EIO);
        return false;
    }
    return true;
}

int TextFile::GetChar() {
    if (!file_ || eof_) return -1;
    if (bufPos_ == bufEnd_ && !More()) {
        eof_ = true;
        return -1;
    }
    const int c = static_cast<unsigned char>(buffer_[bufPos_++]);
    if (binary_) return c;
    if (c == 0x1A && EndMarkFollows()) {
        // End of file in text mode; the mark stays unread.
        --bufPos_;
        eof_ = true;
        return -1;
    }
    if (c == '\r' && (bufPos_ < bufEnd_ || More()) && buffer_[bufPos_] == '\n') {
        ++bufPos_;
        return '\n';
    }
    return c;
}

// A 0x1A ends the text only when nothing but blanks, CR, LF and further 0x1A
// follow it; an earlier one is an ordinary byte, so that no claim after it is
// lost. Called with the 0x1A just taken from the buffer. What follows the
// buffer is read ahead without moving the stream. The offset of the first
// byte found that is not part of a trailer is kept, so a run of 0x1A bytes is
// scanned once.
bool TextFile::EndMarkFollows() {
    const int64_t after = bufStart_ + static_cast<int64_t>(bufPos_);
    if (after <= plainUntil_) return false;
    for (size_t i = bufPos_; i < bufEnd_; ++i) {
        if (!IsTrailerByte(buffer_[i])) {
            plainUntil_ = bufStart_ + static_cast<int64_t>(i);
            return false;
        }
    }
    int64_t offset = bufStart_ + static_cast<int64_t>(bufEnd_);
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::pread(fileno(file_), chunk, sizeof chunk, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // The end of the file, or a read that failed, as reading the rest
        // byte by byte would have taken it.
        if (got <= 0) return true;
        for (ssize_t i = 0; i < got; ++i) {
            if (!IsTrailerByte(chunk[i])) {
                plainUntil_ = offset + i;
                return false;
            }
        }
        offset += got;
    }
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

bool TextFile::ReadLineView(std::string_view& line, size_t maxChars, bool* cut, bool* ended) {
    if (cut != nullptr) *cut = false;
    if (ended != nullptr) *ended = false;
    // A line whose end is in the buffer and that holds no 0x1A is cut out of
    // the buffer as it stands; any other goes through GetsDroppingRest.
    if (file_ && !eof_ && maxChars > 1 && (bufPos_ < bufEnd_ || More())) {
        const void* nl = std::memchr(buffer_.get() + bufPos_, '\n', bufEnd_ - bufPos_);
        if (nl == nullptr && Fill())
            nl = std::memchr(buffer_.get() + bufPos_, '\n', bufEnd_ - bufPos_);
        const char* p = buffer_.get() + bufPos_;
        if (nl != nullptr) {
            const size_t raw = static_cast<size_t>(static_cast<const char*>(nl) - p);
            // The buffer is looked through for a 0x1A once, not line by
            // line: every byte before markFreeUntil_ is known to be none.
            const int64_t lineStart = bufStart_ + static_cast<int64_t>(bufPos_);
            const int64_t lineEnd = lineStart + static_cast<int64_t>(raw);
            if (!binary_ && (lineStart < markFreeFrom_ || lineEnd > markFreeUntil_)) {
                markFreeFrom_ = lineStart;
                const void* mark = std::memchr(p, 0x1A, bufEnd_ - bufPos_);
                markFreeUntil_ =
                    bufStart_ +
                    static_cast<int64_t>(
                        mark == nullptr
                            ? bufEnd_
                            : static_cast<size_t>(static_cast<const char*>(mark) - buffer_.get()));
            }
            if (binary_ || lineEnd <= markFreeUntil_) {
                // Text mode reads CR LF as the line end; a CR elsewhere is
                // a character of the line.
                size_t length = raw;
                if (!binary_ && length > 0 && p[length - 1] == '\r') --length;
                const size_t most = maxChars - 1;
                bufPos_ += raw + 1;
                if (length < most) {
                    line = std::string_view(p, length);
                    if (ended != nullptr) *ended = true;
                } else {
                    line = std::string_view(p, most);
                    if (cut != nullptr && length > most) *cut = true;
                }
                return true;
            }
        }
    }
    line = {};
    if (!GetsDroppingRest(lineBuffer_, maxChars, cut)) return false;
    line = lineBuffer_;
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
        if (ended != nullptr) *ended = true;
    }
    return true;
}

size_t TextFile::Read(char* buffer, size_t n) {
    if (binary_) {
        if (!file_ || eof_) return 0;
        DropBuffer();
        ForgetPosition();
        Switch(LastOp::Read);
        size_t got = std::fread(buffer, 1, n, file_);
        if (got < n) {
            eof_ = true;
            if (std::ferror(file_)) Fail(errno ? errno : EIO);
        }
        return got;
    }
    size_t i = 0;
    while (i < n) {
        // The bytes held before the first 0x1A are looked at in one pass:
        // they come out as they stand but for the CR of each CR LF pair.
        // A CR whose next byte is in the buffer is settled here; GetChar
        // settles the others and every 0x1A.
        if (file_ && !eof_ && bufPos_ < bufEnd_) {
            const char* from = buffer_.get() + bufPos_;
            const size_t held = bufEnd_ - bufPos_;
            size_t plain = std::min(n - i, held);
            if (const void* mark = std::memchr(from, 0x1A, plain))
                plain = static_cast<size_t>(static_cast<const char*>(mark) - from);
            // Each step gives no more bytes than it takes, so at most
            // `plain` bytes are given, which `buffer` has room for.
            size_t taken = 0;
            while (taken < plain) {
                const void* cr = std::memchr(from + taken, '\r', plain - taken);
                const size_t stop = cr == nullptr
                                        ? plain
                                        : static_cast<size_t>(static_cast<const char*>(cr) - from);
                std::memcpy(buffer + i, from + taken, stop - taken);
                i += stop - taken;
                taken = stop;
                if (cr == nullptr || stop + 1 >= held) break;
                const bool pair = from[stop + 1] == '\n';
                buffer[i++] = pair ? '\n' : '\r';
                taken += pair ? 2 : 1;
            }
            bufPos_ += taken;
            if (taken > 0) continue;
        }
        const int c = GetChar();
        if (c < 0) break;
        buffer[i++] = static_cast<char>(c);
    }
    return i;
}

size_t TextFile::ReadBytes(char* buffer, size_t n) {
    size_t i = 0;
    while (i < n && file_ && !eof_) {
        if (bufPos_ == bufEnd_ && !More()) {
            eof_ = true;
            break;
        }
        // The held bytes up to the first 0x1A go as they stand; a 0x1A
        // ends the text only when nothing but a trailer follows it.
        const char* from = buffer_.get() + bufPos_;
        size_t plain = std::min(n - i, bufEnd_ - bufPos_);
        const void* mark = binary_ ? nullptr : std::memchr(from, 0x1A, plain);
        if (mark != nullptr) plain = static_cast<size_t>(static_cast<const char*>(mark) - from);
        std::memcpy(buffer + i, from, plain);
        i += plain;
        bufPos_ += plain;
        if (mark == nullptr) continue;
        ++bufPos_;
        if (EndMarkFollows()) {
            // End of file in text mode; the mark stays unread.
            --bufPos_;
            eof_ = true;
            break;
        }
        buffer[i++] = 0x1A;
    }
    return i;
}

std::string TextFile::ReadAll() {
    std::string out;
    // The rest of a regular file is read into room made for it at once: a
    // report of megabytes grown block by block is copied again at every
    // doubling. The text can only be shorter than its bytes; a file that
    // grows meanwhile is read on block by block.
    size_t rest = 0;
    struct stat st {};
    if (file_ != nullptr && !eof_ && fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) {
        // The position as Tell gives it, without noting a failure: a file
        // whose position is unknown is read block by block.
        const int64_t at = buffered_ ? bufStart_ + static_cast<int64_t>(bufPos_)
                                     : static_cast<int64_t>(ftello(file_));
        if (at >= 0 && at < st.st_size) rest = static_cast<size_t>(st.st_size - at);
    }
    if (rest > 0) {
        out.resize(rest);
        const size_t got = Read(out.data(), rest);
        out.resize(got);
        if (got < rest) return out;
    }
    char buf[8192];
    for (;;) {
        size_t got = Read(buf, sizeof buf);
        out.append(buf, got);
        if (got < sizeof buf) break;
    }
    return out;
}

char* PutTextModeLineEnds(std::string_view text, char* to) {
    const char* from = text.data();
    const char* const end = from + text.size();
    while (from != end) {
        const void* nl = std::memchr(from, '\n', static_cast<size_t>(end - from));
        const char* const stop = nl != nullptr ? static_cast<const char*>(nl) : end;
        std::memcpy(to, from, static_cast<size_t>(stop - from));
        to += stop - from;
        if (stop == end) break;
        *to++ = '\r';
        *to++ = '\n';
        from = stop + 1;
    }
    return to;
}

bool TextFile::Write(std::string_view text) {
    if (binary_ || text.empty() || std::memchr(text.data(), '\n', text.size()) == nullptr)
        return WriteBytes(text);
    // A text that fits twice in a stack buffer (most lines and report
    // entries) is translated there: no shared buffer to reach, and each
    // piece goes in with one copy.
    char small[1024];
    if (text.size() <= sizeof small / 2) {
        char* const end = PutTextModeLineEnds(text, small);
        return WriteBytes(std::string_view(small, static_cast<size_t>(end - small)));
    }
    // One write of the translated text: callers such as the carrier output
    // files write many short lines, and each stdio call takes the stream's
    // lock.
    // The buffer is kept from call to call so that a short line costs no
    // allocation.
    thread_local std::string translated;
    if (translated.size() < 2 * text.size()) translated.resize(2 * text.size());
    char* const end = PutTextModeLineEnds(text, translated.data());
    return WriteBytes(
        std::string_view(translated.data(), static_cast<size_t>(end - translated.data())));
}

bool TextFile::WriteBytes(std::string_view bytes) {
    if (!file_) return Fail(EBADF);
    if (int err = InjectedFault(Op::Write, path_)) return FailWrite(err);
    Switch(LastOp::Write);
    eof_ = false;
    plainUntil_ = -1;
    ForgetMarkScan();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        return FailWrite(errno ? errno : EIO);
    Wrote(bytes.size());
    return true;
}

void TextFile::Wrote(size_t n) {
    // Whether another stream wrote to the file since the position was
    // learned or last moved: an appending write then lands after what that
    // stream added.
    bool others = false;
    if (writes_) {
        others = writes_->count.fetch_add(1, std::memory_order_relaxed) != writesSeen_;
        ++writesSeen_;
        if (others) writesSeen_ = writes_->count.load(std::memory_order_relaxed);
    }
    if (knownPos_ >= 0 && (!append_ || (atEnd_ && writes_ && !others)))
        knownPos_ += static_cast<int64_t>(n);
    else
        knownPos_ = -1;
    // An appending write leaves the stream at the end of the file.
    if (append_) atEnd_ = true;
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
    if (buffered_) return bufStart_ + static_cast<int64_t>(bufPos_);
    if (knownPos_ >= 0 &&
        (!append_ || (writes_ && writes_->count.load(std::memory_order_relaxed) == writesSeen_)))
        return knownPos_;
    if (writes_) writesSeen_ = writes_->count.load(std::memory_order_relaxed);
    off_t pos = ftello(file_);
    if (pos < 0) {
        ForgetPosition();
        Fail(errno);
    } else if (last_ != LastOp::Read) {
        knownPos_ = static_cast<int64_t>(pos);
    }
    return static_cast<int64_t>(pos);
}

bool TextFile::Seek(int64_t offset, int whence) {
    if (!file_) return Fail(EBADF);
    ForgetPosition();
    if (buffered_) {
        const int64_t at = bufStart_ + static_cast<int64_t>(bufPos_);
        if (whence == SEEK_CUR) {
            offset += at;
            whence = SEEK_SET;
        }
        // A position within the buffer needs no call on the stream.
        if (whence == SEEK_SET && offset >= bufStart_ &&
            offset <= bufStart_ + static_cast<int64_t>(bufEnd_)) {
            bufPos_ = static_cast<size_t>(offset - bufStart_);
            eof_ = false;
            return true;
        }
        // A position elsewhere in a file that can be positioned is only
        // noted: the buffer is emptied to start there, and the stream is
        // moved when the next block is read (or by DropBuffer before
        // anything else works on the stream). A reader that moves from page
        // to page it already holds elsewhere costs no call on the stream.
        if (whence == SEEK_SET && offset >= 0 && seekable_) {
            bufStart_ = offset;
            bufPos_ = bufEnd_ = 0;
            streamBehind_ = true;
            ForgetMarkScan();
            eof_ = false;
            return true;
        }
        buffered_ = false;
        bufPos_ = bufEnd_ = 0;
        ForgetMarkScan();
        if (streamBehind_) {
            // The stream was never moved to the noted position: it is put
            // there first, so that a failed move below leaves the file where
            // the reader stood.
            streamBehind_ = false;
            fseeko(file_, static_cast<off_t>(at), SEEK_SET);
        }
        if (fseeko(file_, static_cast<off_t>(offset), whence) != 0) {
            const int err = errno;
            fseeko(file_, static_cast<off_t>(at), SEEK_SET);
            return Fail(err);
        }
        eof_ = false;
        last_ = LastOp::None;
        atEnd_ = whence == SEEK_END && offset == 0;
        return true;
    }
    if (fseeko(file_, static_cast<off_t>(offset), whence) != 0) return Fail(errno);
    eof_ = false;
    last_ = LastOp::None;
    atEnd_ = whence == SEEK_END && offset == 0;
    return true;
}

bool TextFile::Truncate() {
    if (!file_) return Fail(EBADF);
    DropBuffer();
    ForgetPosition();
    if (std::fflush(file_) != 0) return FailWrite(errno);
    off_t pos = ftello(file_);
    if (pos < 0) return Fail(errno);
    if (int err = InjectedFault(Op::Write, path_)) return FailWrite(err);
    if (ftruncate(fileno(file_), pos) != 0) return FailWrite(errno);
    // The stream stands where the file now ends; an appending stream of the
    // program open on the same file no longer knows where that is.
    knownPos_ = static_cast<int64_t>(pos);
    atEnd_ = true;
    if (writes_) writesSeen_ = writes_->count.fetch_add(1, std::memory_order_relaxed) + 1;
    return true;
}

bool TextFile::Flush() {
    if (!file_) return Fail(EBADF);
    if (std::fflush(file_) != 0) return FailWrite(errno);
    return true;
}

} // namespace platform::fs
