#include "platform/commlib/GFZmodem.h"

#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "zmodem_frame.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::commlib {

using namespace zmodem;

namespace {

// Results of the reading layer, below any byte value.
constexpr int R_TIMEOUT = -1;
constexpr int R_HANGUP = -2;
constexpr int R_CANCEL = -3; // five CANs in a row: the other side gave up
constexpr int R_ERROR = -4;  // bad check value, bad escape, garbage, too long
constexpr int GOT = 0x100;   // with a subpacket end in the low byte

// A file the receiver would not take (ZSKIP): positive, so it is told apart
// from every result that ends the transfer.
constexpr int kSkippedByReceiver = 1;

constexpr size_t kMaxSubpacket = 8192;
constexpr int kMaxGarbage = 65536;
constexpr size_t kWriteChunk = 65536;
constexpr size_t kReadAhead = 65536;
// While data streams, the carrier is looked at once per this many bytes (at
// modem speeds a few seconds, well within one wait); every wait looks at it.
constexpr size_t kCarrierCheckBytes = 16384;

// Partial files of receives: the prefix of their temporary names.
constexpr std::string_view kPartialPrefix = ".zmodem-";

int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The check value as it follows a header or a subpacket on the line: CRC-32
// least significant byte first, CRC-16 most significant byte first.
uint32_t SentCheck(const unsigned char* check, bool crc32) {
    if (crc32)
        return uint32_t(check[0]) | uint32_t(check[1]) << 8 | uint32_t(check[2]) << 16 |
               uint32_t(check[3]) << 24;
    return uint16_t(check[0] << 8 | check[1]);
}

bool IsFlowControl(int c) {
    c &= 0x7f;
    return c == XON || c == XOFF;
}

// The table's codes leave the engine; anything else a monitor returns is
// taken as a cancel by the user.
int KnownResult(int code) {
    return ZmodemResultText(code) ? code : ZM_USER_CANCEL;
}

// A name from the other side, reduced to a bare file name: no directory (either
// slash), no control characters; "", "." and ".." are refused (empty result).
std::string BareName(const std::string& sent) {
    size_t cut = sent.find_last_of("/\\");
    std::string base = cut == std::string::npos ? sent : sent.substr(cut + 1);
    std::string clean;
    for (unsigned char c : base)
        if (c >= 0x20 && c != 0x7f) clean += char(c);
    // A drive prefix of the sender's system ("C:name") is no part of the name.
    if (clean.size() >= 2 && clean[1] == ':' && std::isalpha(static_cast<unsigned char>(clean[0])))
        clean.erase(0, 2);
    while (!clean.empty() && clean.back() == ' ')
        clean.pop_back();
    if (clean == "." || clean == "..") clean.clear();
    if (clean.size() > 255) clean.resize(255);
    return clean;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file being received: written under a temporary name beside its final
// place and renamed there only when complete; removed otherwise. The receive
// holds a lock on it from creation to rename, which tells a later receive
// into the same folder that it is not a leftover (RemoveStalePartialFiles).
class IncomingFile {
public:
    IncomingFile() = default;
    IncomingFile(const IncomingFile&) = delete;
    IncomingFile& operator=(const IncomingFile&) = delete;
    ~IncomingFile() { Discard(); }

    int Open(const std::string& dir, const std::string& finalPath) {
        finalPath_ = finalPath;
        std::string pattern = platform::fs::JoinPath(dir, std::string(kPartialPrefix) + "XXXXXX");
        // A new name that another receive's clean-up took for a leftover in
        // the moment before it was locked is given up for another one.
        for (int attempt = 0; attempt < 16; ++attempt) {
            platform::fs::File file;
            if (!file.CreateUnique(pattern)) return ZM_FILE_OPEN;
            struct stat opened = {};
            struct stat named = {};
            if (::flock(file.Descriptor(), LOCK_EX | LOCK_NB) != 0 ||
                ::fstat(file.Descriptor(), &opened) != 0 ||
                ::lstat(file.Path().c_str(), &named) != 0 || !SameFile(opened, named))
                continue;
            file_ = std::move(file);
            tempPath_ = file_.Path();
            mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(file_.Descriptor(), 0666 & ~mask);
            return 0;
        }
        return ZM_FILE_OPEN;
    }
    int Write(const std::string& data) {
        buffer_ += data;
        return buffer_.size() >= kWriteChunk ? FlushBuffer() : 0;
    }
    int Commit() {
        int r = FlushBuffer();
        if (r != 0) return r;
        // The lock stays on a second descriptor of the same open file until
        // the rename, so the complete file is never taken for a leftover;
        // closing the first reports a write the system could not finish.
        lockFd_ = ::fcntl(file_.Descriptor(), F_DUPFD_CLOEXEC, 0);
        if (lockFd_ < 0) return ZM_FILE_WRITE;
        if (!file_.Close()) return ZM_FILE_WRITE;
        if (!platform::fs::RenameReplace(tempPath_, finalPath_)) return ZM_FILE_WRITE;
        tempPath_.clear();
        ::close(lockFd_);
        lockFd_ = -1;
        return 0;
    }
    void Discard() {
        // Removed before the lock goes with the descriptor.
        if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
        file_.Close();
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = -1;
        tempPath_.clear();
        buffer_.clear();
    }

private:
    int FlushBuffer() {
        if (!file_.Write(buffer_)) return ZM_FILE_WRITE;
        buffer_.clear();
        return 0;
    }

    platform::fs::File file_;
    int lockFd_ = -1; // holds the lock between closing the file and the rename
    std::string tempPath_;
    std::string finalPath_;
    std::string buffer_;
};

// Removes the partial files that earlier receives into `dir` left behind when
// they died (a killed program, a crash): a running receive holds a lock on its
// partial file, so one that can be locked will never be completed. Files that
// cannot be looked at or removed are left; the receive goes on regardless.
void RemoveStalePartialFiles(const std::string& dir) {
    for (const auto& name : platform::fs::FindFiles(dir, std::string(kPartialPrefix) + "*")) {
        if (name.compare(0, kPartialPrefix.size(), kPartialPrefix) != 0) continue; // case differs
        std::string path = platform::fs::JoinPath(dir, name);
        platform::fs::File file;
        if (!file.Open(path, platform::fs::File::Access::Read,
                       platform::fs::File::kNoFollow | platform::fs::File::kNonBlocking))
            continue;
        struct stat opened = {};
        struct stat named = {};
        if (::fstat(file.Descriptor(), &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(file.Descriptor(), LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && SameFile(opened, named))
            platform::fs::RemoveFile(path);
    }
}

} // namespace

// One transfer: the protocol state of a send or a receive.
class GFZmodem::Session {
public:
    explicit Session(GFZmodem& z) : z_(z), port_(*z.port_), writer_(out_) {}

    int Send(const std::vector<std::string>& paths);
    int Receive(const std::string& dir);
    void Cancel();
    // True once the closing ZFIN exchange took place (or, sending, the
    // receiver went away after it had every file).
    bool Finished() const { return finished_; }

private:
    // ---- output ----
    int Flush() {
        if (out_.empty()) return 0;
        int r = port_.PutBuffer(out_);
        out_.clear();
        if (r == 0) return 0;
        return LineLost() ? ZM_GENERAL : ZM_PUT_BUFFER;
    }
    int SendHex(int type, uint32_t pos) {
        writer_.HexHeader(Header::At(type, pos));
        return Flush();
    }

    // ---- input ----
    int Raw(int timeoutMs) {
        int c = port_.GetChar(timeoutMs);
        if (c >= 0) return c;
        return c == GFSerial::kTimeout ? R_TIMEOUT : R_HANGUP;
    }
    int ZdlRead(int timeoutMs);
    int ReadEscaped(unsigned char* out, size_t n);
    int ReadHeader(Header& h);
    int ReadBinaryHeader(Header& h, bool crc32);
    int ReadHexHeader(Header& h);
    int ReadData(std::string& buffer, bool crc32);

    // ---- bookkeeping ----
    // Counts an error; the transfer's result when there were too many.
    int CountError() {
        ++z_.errors_;
        return z_.errors_ > z_.maxErrors_ ? ZM_TOO_MANY_ERRORS : 0;
    }
    // Counts a timeout as one more try of `tries` and one more error; the
    // transfer's result when either has run out.
    int CountTimeout(int& tries) {
        if (++tries >= z_.maxRetries_) return ZM_TOO_MANY_RETRIES;
        return CountError();
    }
    int AskMonitor() {
        if (!z_.monitor_) return 0;
        int r = z_.monitor_->Update(0);
        if (r == 0 && z_.monitor_->TransferAbort()) r = ZM_USER_CANCEL;
        return r == 0 ? 0 : KnownResult(r);
    }
    // True once the call is no longer carried (the carrier dropped, the other
    // side hung up).
    bool LineLost() const { return port_.Link().Carrier() == 0; }
    // Made in every round of every protocol loop, so neither a lost call nor
    // the user's abort waits for more than one wait: the line is looked at
    // (on every wait; every kCarrierCheckBytes while `moved` data bytes
    // stream), then the monitor is asked.
    int Checkpoint(size_t moved = 0) {
        carrierBytes_ += moved;
        if (moved == 0 || carrierBytes_ >= kCarrierCheckBytes) {
            carrierBytes_ = 0;
            if (LineLost()) return ZM_GENERAL;
        }
        return AskMonitor();
    }
    void Progress(uint32_t bytes) {
        if (z_.monitor_) z_.monitor_->SetByteCount(bytes);
    }
    void StartFile(const std::string& name, uint64_t length) {
        if (!z_.monitor_) return;
        z_.monitor_->SetFileName(name);
        z_.monitor_->SetFileLength(length > 0xffffffffu ? 0xffffffffu : uint32_t(length));
        z_.monitor_->SetByteCount(0);
    }
    // The transfer's result for a reading result that ends it: the other side
    // cancelled, hung up, or went silent because the call was lost.
    int ReadFailure(int r) const {
        if (r == R_CANCEL) return ZM_REMOTE_CANCEL;
        if (r == R_HANGUP) return ZM_GENERAL;
        if (r == R_TIMEOUT && LineLost()) return ZM_GENERAL;
        return 0;
    }

    int WaitForReceiver();
    int SendFile(const std::string& path, int filesLeft, uint64_t bytesLeft);
    bool HeaderFollows(int waitMs);
    int SendData(platform::fs::File& file, uint64_t size, uint32_t pos);
    int WaitForWindowAck(uint64_t size, uint32_t& pos, uint32_t sinceAck, int& tries,
                         bool& reposition, bool& skipped);
    int CheckBackChannel(uint64_t size, uint32_t& pos, bool& reposition, bool& skipped);
    int Finish();
    int SendReceiverInit();
    int ReceiveFile(const std::string& info, const std::string& dir, bool& refused);

    GFZmodem& z_;
    GFSerial& port_;
    std::string out_;
    FrameWriter writer_;
    uint32_t rxBufferSize_ = 0;
    bool finished_ = false;
    size_t carrierBytes_ = 0;
};

namespace {

// A position the receiver asked for, kept within the file.
uint32_t Within(uint32_t pos, uint64_t size) {
    return uint64_t(pos) > size ? uint32_t(size) : pos;
}

} // namespace

// ---- reading ------------------------------------------------------------------------

int GFZmodem::Session::ZdlRead(int timeoutMs) {
    for (;;) {
        int c = Raw(timeoutMs);
        if (c < 0) return c;
        if (c != ZDLE) {
            if (IsFlowControl(c)) continue;
            return c;
        }
        int cans = 1;
        for (;;) {
            c = Raw(timeoutMs);
            if (c < 0) return c;
            if (c == ZDLE) {
                if (++cans >= 5) return R_CANCEL;
                continue;
            }
            if (IsFlowControl(c)) continue;
            break;
        }
        switch (c) {
        case ZCRCE:
        case ZCRCG:
        case ZCRCQ:
        case ZCRCW:
            return GOT | c;
        case ZRUB0:
            return 0x7f;
        case ZRUB1:
            return 0xff;
        default:
            return (c & 0x60) == 0x40 ? (c ^ 0x40) : R_ERROR;
        }
    }
}

// Reads `n` escaped bytes of a header or a check value: 0, or a reading
// result; a subpacket end among them is an error.
int GFZmodem::Session::ReadEscaped(unsigned char* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int c = ZdlRead(z_.timeoutMs_);
        if (c < 0) return c;
        if (c & GOT) return R_ERROR;
        out[i] = static_cast<unsigned char>(c);
    }
    return 0;
}

int GFZmodem::Session::ReadBinaryHeader(Header& h, bool crc32) {
    unsigned char raw[9];
    if (int r = ReadEscaped(raw, crc32 ? 9 : 7)) return r;
    uint32_t crc = crc32 ? Crc32(raw, 5) : Crc16(raw, 5);
    if (crc != SentCheck(raw + 5, crc32)) return R_ERROR;
    h.type = raw[0];
    std::memcpy(h.b, raw + 1, 4);
    h.crc32 = crc32;
    return h.type;
}

int GFZmodem::Session::ReadHexHeader(Header& h) {
    unsigned char raw[7];
    for (auto& v : raw) {
        int hi = Raw(z_.timeoutMs_);
        if (hi < 0) return hi;
        int lo = Raw(z_.timeoutMs_);
        if (lo < 0) return lo;
        int a = HexValue(hi & 0x7f), b = HexValue(lo & 0x7f);
        if (a < 0 || b < 0) return R_ERROR;
        v = static_cast<unsigned char>(a << 4 | b);
    }
    if (Crc16(raw, 5) != SentCheck(raw + 5, false)) return R_ERROR;
    // The line end after a hex header (CR, then LF with or without the high bit).
    int c = port_.PeekChar(50);
    if (c >= 0 && (c & 0x7f) == '\r') {
        port_.GetChar(0);
        c = port_.PeekChar(50);
    }
    if (c >= 0 && (c & 0x7f) == '\n') port_.GetChar(0);
    h.type = raw[0];
    std::memcpy(h.b, raw + 1, 4);
    h.crc32 = false;
    return h.type;
}

int GFZmodem::Session::ReadHeader(Header& h) {
    int garbage = 0, cans = 0;
    int state = 0; // 0 hunting, 1 after ZPAD, 2 after ZPAD ZDLE
    for (;;) {
        int c = Raw(z_.timeoutMs_);
        if (c < 0) return c;
        cans = c == ZDLE ? cans + 1 : 0;
        if (cans >= 5) return R_CANCEL;
        if (state == 2) {
            if (c == ZBIN) return ReadBinaryHeader(h, false);
            if (c == ZBIN32) return ReadBinaryHeader(h, true);
            if (c == ZHEX) return ReadHexHeader(h);
            state = c == ZDLE ? 2 : 0;
        } else if (c == ZPAD) {
            state = 1;
            continue;
        } else if (c == ZDLE && state == 1) {
            state = 2;
            continue;
        } else {
            state = 0;
        }
        if (++garbage > kMaxGarbage) return R_ERROR;
    }
}

int GFZmodem::Session::ReadData(std::string& buffer, bool crc32) {
    buffer.clear();
    for (;;) {
        // A run of bytes already read that need no unescaping (no ZDLE, no
        // flow control) is taken whole, up to the longest subpacket; the
        // byte after it goes the byte-wise way.
        const std::string_view ahead = port_.Buffered();
        const size_t room = kMaxSubpacket - std::min(buffer.size(), kMaxSubpacket);
        size_t plain = 0;
        while (plain < ahead.size() && plain < room) {
            const int b = static_cast<unsigned char>(ahead[plain]);
            if (b == ZDLE || IsFlowControl(b)) break;
            ++plain;
        }
        if (plain > 0) {
            buffer.append(ahead.data(), plain);
            port_.Take(plain);
        }
        int c = ZdlRead(z_.timeoutMs_);
        if (c < 0) return c;
        if (c & GOT) {
            unsigned char end = static_cast<unsigned char>(c & 0xff);
            unsigned char check[4];
            if (int r = ReadEscaped(check, crc32 ? 4 : 2)) return r;
            auto data = reinterpret_cast<const unsigned char*>(buffer.data());
            uint32_t crc = crc32 ? Crc32(&end, 1, Crc32(data, buffer.size()))
                                 : Crc16(&end, 1, Crc16(data, buffer.size()));
            if (crc != SentCheck(check, crc32)) return R_ERROR;
            return c;
        }
        if (buffer.size() >= kMaxSubpacket) return R_ERROR;
        buffer += char(c);
    }
}

void GFZmodem::Session::Cancel() {
    out_.clear();
    // The leading ZPAD ends a peer's wait for the start of a header, so the
    // CANs after it are read as the cancel even by a peer that discards
    // everything else while it waits.
    static const std::string_view kCancel =
        "*\030\030\030\030\030\030\030\030\030\030\b\b\b\b\b\b\b\b\b\b";
    port_.PutBuffer(kCancel);
    // What the other side sent before it saw the cancel is no part of what
    // follows on the line: drop it until the line is quiet (within a limit).
    // A new frame from it means the cancel was lost on the way: say it again,
    // a few times.
    int repeats = 0;
    int previous = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    while (std::chrono::steady_clock::now() < deadline) {
        int c = port_.GetChar(z_.cancelQuietMs_);
        if (c < 0) break;
        for (;;) {
            if (previous == ZPAD && c == ZDLE && repeats < 3) {
                ++repeats;
                port_.PutBuffer(kCancel);
            }
            previous = c;
            if (!port_.InputPending()) break;
            c = port_.GetChar(0);
        }
    }
}

// ---- sending ---------------------------------------------------------------------------

// Whether the start of a header arrives within `waitMs`. What comes before it
// (flow control after a hex header, line noise) is dropped; the header itself
// stays for ReadHeader.
bool GFZmodem::Session::HeaderFollows(int waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        int c = port_.PeekChar(int(std::max<int64_t>(left.count(), 0)));
        if (c < 0) return false;
        if ((c & 0x7f) == ZPAD) return true;
        port_.GetChar(0);
    }
}

int GFZmodem::Session::WaitForReceiver() {
    int tries = 0;
    bool challenged = false;
    out_ += "rz\r";
    if (int r = SendHex(ZRQINIT, 0)) return r;
    for (;;) {
        if (int r = Checkpoint()) return r;
        Header h;
        int t = ReadHeader(h);
        if (int r = ReadFailure(t)) return r;
        switch (t) {
        case ZRINIT:
            rxBufferSize_ = uint32_t(h.b[0]) | uint32_t(h.b[1]) << 8;
            writer_.SetCrc32((h.b[3] & CANFC32) != 0);
            writer_.SetEscapeControls((h.b[3] & ESCCTL) != 0);
            return 0;
        case ZCHALLENGE:
            // Answered; a receiver that keeps challenging gets no further.
            if (challenged) {
                if (int r = CountError()) return r;
            }
            challenged = true;
            if (int r = SendHex(ZACK, h.Position())) return r;
            continue;
        case R_TIMEOUT:
            if (int r = CountTimeout(tries)) return r;
            if (int r = SendHex(ZRQINIT, 0)) return r;
            continue;
        case ZABORT:
        case ZFERR:
        case ZCAN:
            return ZM_REMOTE_CANCEL;
        default:
            // A damaged header, or one that does not belong here (an echo of
            // our own, an answer to nothing): counted, and waited on.
            if (int r = CountError()) return r;
            continue;
        }
    }
}

// Reads what the receiver said while data streamed: a ZRPOS repositions the
// stream (`reposition`, `pos`), a ZSKIP ends the file (`skipped`).
int GFZmodem::Session::CheckBackChannel(uint64_t size, uint32_t& pos, bool& reposition,
                                        bool& skipped) {
    while (port_.InputPending()) {
        int c = port_.PeekChar(0);
        if (c != ZPAD && c != ZDLE) {
            port_.GetChar(0);
            continue;
        }
        Header h;
        int t = ReadHeader(h);
        if (int r = ReadFailure(t)) return r;
        if (t == ZRPOS) {
            if (int r = CountError()) return r;
            pos = Within(h.Position(), size);
            reposition = true;
            return 0;
        }
        if (t == ZSKIP) {
            skipped = true;
            return 0;
        }
        if (t == ZABORT || t == ZFERR || t == ZCAN) return ZM_REMOTE_CANCEL;
        if (t == R_ERROR) {
            if (int r = CountError()) return r;
        }
        // ZACK and anything else: the stream goes on.
    }
    return 0;
}

// After a window that ends in ZCRCW: waits for the receiver's ZACK. Anything
// else is counted; a ZNAK, a damaged answer or none at all sends the window
// again from its start (`reposition`, `pos`), a ZRPOS from where it says; a
// ZSKIP ends the file (`skipped`). `tries` counts the waits without an answer
// since the last ZACK.
int GFZmodem::Session::WaitForWindowAck(uint64_t size, uint32_t& pos, uint32_t sinceAck, int& tries,
                                        bool& reposition, bool& skipped) {
    for (;;) {
        if (int r = Checkpoint()) return r;
        Header h;
        int t = ReadHeader(h);
        if (int r = ReadFailure(t)) return r;
        switch (t) {
        case ZACK:
            tries = 0;
            return 0;
        case ZRPOS:
            if (int r = CountError()) return r;
            pos = Within(h.Position(), size);
            reposition = true;
            return 0;
        case R_TIMEOUT:
            if (int r = CountTimeout(tries)) return r;
            pos -= sinceAck;
            reposition = true;
            return 0;
        case ZNAK:
        case R_ERROR:
            if (int r = CountError()) return r;
            pos -= sinceAck;
            reposition = true;
            return 0;
        case ZSKIP:
            skipped = true;
            return 0;
        case ZABORT:
        case ZFERR:
        case ZCAN:
            return ZM_REMOTE_CANCEL;
        default:
            if (int r = CountError()) return r;
            continue;
        }
    }
}

int GFZmodem::Session::SendData(platform::fs::File& file, uint64_t size, uint32_t pos) {
    // The file is read ahead in large pieces and cut into subpackets of the
    // block size from there: one read per piece, not one per subpacket.
    const size_t blockSize = size_t(z_.blockSize_);
    std::vector<unsigned char> ahead(std::max(kReadAhead, blockSize));
    size_t aheadEnd = 0, aheadAt = 0;
    size_t flushAt = std::max<size_t>(port_.Link().OutQueue(), 16384);
    int eofTries = 0;
    int ackTries = 0;
    for (;;) {
        // (Re)start the data frame at `pos`.
        if (file.Seek(pos) < 0) return ZM_FILE_READ;
        aheadEnd = aheadAt = 0;
        out_.clear();
        writer_.BinaryHeader(Header::At(ZDATA, pos));
        uint32_t sinceAck = 0;
        bool reposition = false;
        for (;;) {
            if (aheadAt == aheadEnd) {
                const int64_t got = file.Read(ahead.data(), ahead.size());
                if (got < 0) return ZM_FILE_READ;
                aheadEnd = size_t(got);
                aheadAt = 0;
            }
            const unsigned char* block = ahead.data() + aheadAt;
            const size_t n = std::min(blockSize, aheadEnd - aheadAt);
            aheadAt += n;
            bool last = n == 0 || uint64_t(pos) + uint64_t(n) >= size;
            int end = last ? ZCRCE : ZCRCG;
            bool waitAck = false;
            if (!last && rxBufferSize_ > 0 &&
                sinceAck + uint32_t(n) + uint32_t(blockSize) > rxBufferSize_) {
                end = ZCRCW;
                waitAck = true;
            }
            writer_.Data(block, n, end);
            pos += uint32_t(n);
            sinceAck += uint32_t(n);
            Progress(pos);
            if (int r = Checkpoint(n + 1)) return r;
            const bool flushNow = out_.size() >= flushAt || end != ZCRCG;
            // The receiver is heard whenever framed data is about to go out
            // (nothing went out since it was last heard): a ZRPOS that came
            // meanwhile drops what was not sent yet.
            if (flushNow && !waitAck) {
                bool skipped = false;
                if (int r = CheckBackChannel(size, pos, reposition, skipped)) return r;
                if (skipped) return kSkippedByReceiver;
                if (reposition) break;
            }
            if (flushNow) {
                if (int r = Flush()) return r;
            }
            if (waitAck) {
                // The receiver's buffer is full: wait for its ZACK.
                bool skipped = false;
                if (int r = WaitForWindowAck(size, pos, sinceAck, ackTries, reposition, skipped))
                    return r;
                if (skipped) return kSkippedByReceiver;
                sinceAck = 0;
                if (reposition) break;
                writer_.BinaryHeader(Header::At(ZDATA, pos));
                continue;
            }
            if (!last) continue;
            bool skipped = false;
            if (int r = CheckBackChannel(size, pos, reposition, skipped)) return r;
            if (skipped) return kSkippedByReceiver;
            break;
        }
        if (reposition) {
            out_.clear();
            continue;
        }
        // End of file: wait until the receiver has it all.
        for (;;) {
            if (int r = Checkpoint()) return r;
            writer_.BinaryHeader(Header::At(ZEOF, pos));
            if (int r = Flush()) return r;
            Header h;
            int t = ReadHeader(h);
            if (int r = ReadFailure(t)) return r;
            if (t == ZRINIT) return 0;
            // The receiver had the data and still would not keep the file.
            if (t == ZSKIP) return kSkippedByReceiver;
            if (t == ZRPOS) {
                if (int r = CountError()) return r;
                pos = Within(h.Position(), size);
                reposition = true;
                break;
            }
            if (t == ZABORT || t == ZFERR || t == ZCAN) return ZM_REMOTE_CANCEL;
            if (t == R_TIMEOUT) {
                if (int r = CountTimeout(eofTries)) return r;
                continue;
            }
            // A damaged answer, a late ZACK or anything else: counted, and
            // ZEOF said again.
            if (int r = CountError()) return r;
        }
    }
}

int GFZmodem::Session::SendFile(const std::string& path, int filesLeft, uint64_t bytesLeft) {
    platform::fs::File file;
    if (!file.Open(path, platform::fs::File::Access::Read)) return ZM_FILE_OPEN;
    struct stat st {};
    if (::fstat(file.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) return ZM_FILE_OPEN;
    uint64_t size = uint64_t(st.st_size);
    if (size > 0xffffffffu) return ZM_FILE_READ; // positions are 32-bit
    std::string name = BareName(platform::fs::BaseName(path));
    StartFile(name, size);

    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "%" PRIu64 " %llo %o 0 %d %" PRIu64, size,
                  (unsigned long long)st.st_mtime, unsigned(0100000 | (st.st_mode & 0777)),
                  filesLeft, bytesLeft);
    std::string info = name;
    info += '\0';
    info += numbers;
    info += '\0';

    int tries = 0;
    bool resend = true;
    bool crcSent = false;
    for (;;) {
        if (int r = Checkpoint()) return r;
        if (resend) {
            Header zf;
            zf.type = ZFILE;
            zf.b[3] = ZCBIN;
            writer_.BinaryHeader(zf);
            writer_.Data(reinterpret_cast<const unsigned char*>(info.data()), info.size(), ZCRCW);
            if (int r = Flush()) return r;
        }
        resend = true;
        Header h;
        int t = ReadHeader(h);
        if (int r = ReadFailure(t)) return r;
        switch (t) {
        case ZRPOS:
            return SendData(file, size, Within(h.Position(), size));
        case ZSKIP:
            // A receiver that keeps the file it holds under this name.
            return kSkippedByReceiver;
        case ZCRC: {
            // The receiver compares what it holds: the CRC of the whole file.
            // Asked once; asked again, it is counted.
            if (crcSent) {
                if (int r = CountError()) return r;
            }
            crcSent = true;
            uint32_t crc = 0;
            std::vector<unsigned char> buf(65536);
            int64_t n;
            file.Seek(0);
            while ((n = file.Read(buf.data(), buf.size())) > 0)
                crc = Crc32(buf.data(), size_t(n), crc);
            if (n < 0) return ZM_FILE_READ;
            if (int r = SendHex(ZCRC, crc)) return r;
            resend = false;
            continue;
        }
        case ZABORT:
        case ZFERR:
        case ZCAN:
            return ZM_REMOTE_CANCEL;
        case ZFIN:
            return ZM_PROTOCOL;
        case R_TIMEOUT:
            if (int r = CountTimeout(tries)) return r;
            continue;
        case ZRINIT:
            // The receiver's init said again. Most often it answered something
            // earlier (our opening, or an end of file it heard twice) and the
            // answer to this offer follows: offering again now would have the
            // receiver answer the offer twice, and its second answer (a skip,
            // say) would be taken for the next file's. So the offer goes again
            // only when nothing follows within the wait: a receiver that
            // missed it.
            if (int r = CountError()) return r;
            resend = !HeaderFollows(std::min(z_.repeatedInitWaitMs_, z_.timeoutMs_));
            continue;
        default:
            // A damaged answer, or one to nothing: counted, and the file
            // offered once more.
            if (int r = CountError()) return r;
            continue;
        }
    }
}

int GFZmodem::Session::Finish() {
    // Every file was confirmed before this exchange: a receiver that goes away
    // (or a call that ends) instead of answering ZFIN has them all.
    int tries = 0;
    for (;;) {
        if (int r = AskMonitor()) return r;
        if (LineLost()) return 0;
        if (SendHex(ZFIN, 0) != 0) return LineLost() ? 0 : ZM_PUT_BUFFER;
        Header h;
        int t = ReadHeader(h);
        switch (t) {
        case ZFIN:
            out_ += "OO";
            Flush();
            return 0;
        case R_HANGUP:
            return 0;
        case R_CANCEL:
        case ZABORT:
        case ZFERR:
        case ZCAN:
            return ZM_REMOTE_CANCEL;
        case R_TIMEOUT:
            if (int r = CountTimeout(tries)) return LineLost() ? 0 : r;
            continue;
        default:
            // ZRINIT repeated by the receiver, a damaged answer: counted, and
            // ZFIN said again.
            if (int r = CountError()) return r;
            continue;
        }
    }
}

int GFZmodem::Session::Send(const std::vector<std::string>& paths) {
    if (paths.empty()) return ZM_NO_FILE_SENT;
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    for (const auto& p : paths) {
        int64_t s = platform::fs::FileSize(p);
        sizes.push_back(s > 0 ? uint64_t(s) : 0);
        total += sizes.back();
    }
    if (int r = WaitForReceiver()) return r;
    for (size_t i = 0; i < paths.size(); ++i) {
        int r = SendFile(paths[i], int(paths.size() - i), total);
        if (r == kSkippedByReceiver) {
            // Not delivered: the files after it still go, and the transfer
            // ends as one that did not send everything.
            z_.skipped_.push_back(paths[i]);
            if (z_.monitor_) z_.monitor_->TransferMessage("File skipped by the receiver");
        } else if (r != 0) {
            return r;
        }
        total -= sizes[i];
    }
    if (int r = Finish()) return r;
    // The session closed properly: nothing is cancelled on the line.
    finished_ = true;
    return z_.skipped_.empty() ? 0 : ZM_NO_FILE_SENT;
}

// ---- receiving -------------------------------------------------------------------------

int GFZmodem::Session::SendReceiverInit() {
    Header h;
    h.type = ZRINIT;
    h.b[0] = z_.receiveBuffer_ & 0xff;
    h.b[1] = z_.receiveBuffer_ >> 8;
    h.b[3] = CANFDX | CANOVIO | CANFC32;
    writer_.HexHeader(h);
    return Flush();
}

int GFZmodem::Session::ReceiveFile(const std::string& info, const std::string& dir, bool& refused) {
    size_t nul = info.find('\0');
    std::string sentName = info.substr(0, nul);
    uint64_t length = 0;
    if (nul != std::string::npos && nul + 1 < info.size()) {
        const char* numbers = info.c_str() + nul + 1;
        if (*numbers >= '0' && *numbers <= '9') length = std::strtoull(numbers, nullptr, 10);
    }
    std::string name = BareName(sentName);
    if (name.empty()) {
        // Nothing of the offered name can be used: the file is refused.
        refused = true;
        if (z_.monitor_) z_.monitor_->TransferMessage("File name refused");
        return SendHex(ZSKIP, 0);
    }
    std::string finalPath = platform::fs::ResolveCase(platform::fs::JoinPath(dir, name));
    IncomingFile file;
    if (int r = file.Open(dir, finalPath)) return r;
    StartFile(name, length);

    uint32_t pos = 0;
    int tries = 0;
    std::string data;
    bool sendPosition = true;
    for (;;) {
        if (int r = Checkpoint()) return r;
        if (sendPosition) {
            if (int r = SendHex(ZRPOS, pos)) return r;
        }
        sendPosition = true;
        Header h;
        int t = ReadHeader(h);
        if (int r = ReadFailure(t)) return r;
        switch (t) {
        case ZDATA: {
            if (h.Position() != pos) {
                if (int r = CountError()) return r;
                continue;
            }
            tries = 0;
            bool again = false;
            for (;;) {
                int d = ReadData(data, h.crc32);
                if (int r = ReadFailure(d)) return r;
                if (d < 0) {
                    if (int r = CountError()) return r;
                    again = true; // ask for the data again from `pos`
                    break;
                }
                if (int r = file.Write(data)) return r;
                pos += uint32_t(data.size());
                Progress(pos);
                if (int r = Checkpoint(data.size() + 1)) return r;
                int end = d & 0xff;
                if (end == ZCRCW || end == ZCRCQ) {
                    if (int r = SendHex(ZACK, pos)) return r;
                }
                if (end == ZCRCW || end == ZCRCE) break;
            }
            if (!again) sendPosition = false; // the next header follows
            continue;
        }
        case ZEOF:
            if (h.Position() != pos) {
                // An end sent before our last ZRPOS arrived: wait for the data.
                // Counted, so a sender that only ever says this ends.
                if (int r = CountError()) return r;
                sendPosition = false;
                continue;
            }
            if (int r = file.Commit()) return r;
            z_.received_.push_back(finalPath);
            return 0;
        case ZFILE:
            // Our ZRPOS was lost and the offer came again: take its data, answer again.
            ReadData(data, h.crc32);
            if (int r = CountError()) return r;
            continue;
        case ZFIN:
            return ZM_PROTOCOL;
        case ZABORT:
        case ZFERR:
        case ZCAN:
            return ZM_REMOTE_CANCEL;
        case R_TIMEOUT:
            if (int r = CountTimeout(tries)) return r;
            continue;
        default:
            // A damaged header, a ZNAK, or a frame that does not belong here.
            if (int r = CountError()) return r;
            continue;
        }
    }
}

int GFZmodem::Session::Receive(const std::string& dir) {
    if (!platform::fs::IsDirectory(dir)) return ZM_FILE_OPEN;
    RemoveStalePartialFiles(dir);
    bool refused = false;
    bool initSeen = false;
    bool requestSeen = false;
    int tries = 0;
    if (int r = SendReceiverInit()) return r;
    std::string data;
    for (;;) {
        if (int r = Checkpoint()) return r;
        Header h;
        int t = ReadHeader(h);
        if (int r = ReadFailure(t)) return r;
        switch (t) {
        case ZRQINIT:
            // The sender's opening crossed our ZRINIT: said again. Asked once
            // more, the asking is counted.
            if (requestSeen) {
                if (int r = CountError()) return r;
            }
            requestSeen = true;
            if (int r = SendReceiverInit()) return r;
            continue;
        case ZSINIT: {
            // Taken once a session; said again, it is counted.
            if (initSeen) {
                if (int r = CountError()) return r;
            }
            initSeen = true;
            int d = ReadData(data, h.crc32);
            if (int r = ReadFailure(d)) return r;
            if (int r = SendHex(d < 0 ? ZNAK : ZACK, 0)) return r;
            continue;
        }
        case ZFILE: {
            int d = ReadData(data, h.crc32);
            if (int r = ReadFailure(d)) return r;
            if (d < 0) {
                if (int r = CountError()) return r;
                if (int r = SendHex(ZNAK, 0)) return r;
                continue;
            }
            tries = 0;
            bool wasRefused = false;
            if (int r = ReceiveFile(data, dir, wasRefused)) return r;
            // A refused file was answered with ZSKIP; the sender offers the next.
            if (wasRefused) {
                refused = true;
                continue;
            }
            if (int r = SendReceiverInit()) return r;
            continue;
        }
        case ZFIN: {
            if (int r = SendHex(ZFIN, 0)) return r;
            finished_ = true;
            // The sender's "OO" closes the session; it is no part of what follows.
            for (int i = 0; i < 2; ++i) {
                if (port_.PeekChar(500) != 'O') break;
                port_.GetChar(0);
            }
            return refused ? ZM_FILE_OPEN : 0;
        }
        case ZCOMMAND:
            // Commands from the other side are never run.
            if (int r = CountError()) return r;
            ReadData(data, h.crc32);
            if (int r = SendHex(ZCOMPL, 1)) return r;
            continue;
        case ZABORT:
        case ZFERR:
        case ZCAN:
            return ZM_REMOTE_CANCEL;
        case R_TIMEOUT:
            if (int r = CountTimeout(tries)) return r;
            if (int r = SendReceiverInit()) return r;
            continue;
        case R_ERROR:
            if (int r = CountError()) return r;
            if (int r = SendReceiverInit()) return r;
            continue;
        default:
            // Leftovers of a frame already handled, or frames that do not
            // belong here: counted, so a peer that sends nothing else ends.
            if (int r = CountError()) return r;
            continue;
        }
    }
}

// ---- the engine -------------------------------------------------------------------------

GFZmodem::GFZmodem(GFSerial* port, GFMonitor* monitor) : port_(port), monitor_(monitor) {}

GFZmodem::~GFZmodem() = default;

void GFZmodem::SetBlockSize(int bytes) {
    blockSize_ = std::clamp(bytes, 256, 8192);
}

namespace {

bool HasWildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

// Runs one send or receive of `session`. A transfer that fails on this side
// (not cancelled or hung up by the other, not after the closing exchange, and
// not because the line no longer takes data) is cancelled on the line, so the
// other side stops waiting; so is one left by an exception.
template <class TransferSession, class Transfer>
int RunTransfer(TransferSession& session, Transfer transfer) {
    int result;
    try {
        result = transfer();
    } catch (...) {
        session.Cancel();
        throw;
    }
    // A cancel sent into a line that took nothing for a whole write limit
    // would only wait that long again.
    if (result != 0 && !session.Finished() && result != ZM_REMOTE_CANCEL && result != ZM_GENERAL &&
        result != ZM_PUT_BUFFER)
        session.Cancel();
    return result;
}

} // namespace

int GFZmodem::Send(const char* fileName) {
    if (!port_) return ZM_NO_FILE_ENGINE;
    if (!fileName || !*fileName) return ZM_NO_FILE_SENT;
    std::string name = platform::fs::MapWindowsPath(fileName);
    std::string path = platform::fs::JoinPath(directory_, name);
    std::vector<std::string> paths;
    if (HasWildcard(platform::fs::BaseName(path))) {
        std::string dir = platform::fs::DirName(path);
        if (dir.empty()) dir = ".";
        for (const auto& found : platform::fs::FindFiles(dir, platform::fs::BaseName(path)))
            paths.push_back(platform::fs::JoinPath(dir, found));
        if (paths.empty()) return ZM_NO_FILE_SENT;
    } else {
        paths.push_back(platform::fs::ResolveCase(path));
    }
    return SendFiles(paths);
}

int GFZmodem::SendFiles(const std::vector<std::string>& paths) {
    if (!port_) return ZM_NO_FILE_ENGINE;
    errors_ = 0;
    skipped_.clear();
    if (monitor_) monitor_->Initialize();
    Session session(*this);
    return RunTransfer(session, [&] { return session.Send(paths); });
}

int GFZmodem::Receive(const char* path) {
    if (!port_) return ZM_NO_FILE_ENGINE;
    errors_ = 0;
    received_.clear();
    if (monitor_) monitor_->Initialize();
    std::string dir = path ? platform::fs::MapWindowsPath(path) : directory_;
    if (dir.empty()) dir = ".";
    Session session(*this);
    return RunTransfer(session, [&] { return session.Receive(dir); });
}

} // namespace platform::commlib
