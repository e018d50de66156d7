// The engine against itself and against scripted peers: recovery from damaged
// data, limits, cancels, file-system faults and what received names become.
#include "platform/commlib/GFZmodem.h"
#include "platform/fs/fs.h"
#include "testsupport/common/peer_wait.h"
#include "testsupport/zmodempeer/pty_peer.h"
#include "zmodem_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace platform::commlib;
using testsupport::common::TempDir;
using testsupport::zmodempeer::ChildProgram;
using testsupport::zmodempeer::PtyPair;

namespace {

// Bounds the waits on the other side in milliseconds: for rz or sz to exit, for the engine's
// cancel to reach a scripted peer, and for the last byte in CancelQuiet. A peer that hangs is then
// given up on instead of stalling the run.
constexpr int kPeerLimitMs = testsupport::common::kPeerWaitMs;

// Two socket pairs joined by a relay thread that can damage what passes from
// the sender to the receiver.
class DamagingLine {
public:
    // `damage(offset)` says whether the byte at that offset of the sender's
    // stream is flipped.
    explicit DamagingLine(std::function<bool(uint64_t)> damage) : damage_(std::move(damage)) {
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, a_);
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, b_);
        // The relay starts in the constructor's body, once both pairs exist and every member is
        // initialised, because Run reads a_[1], b_[1], stop_ and offset_ at once.
        relay_ = std::thread([this] { Run(); });
    }
    ~DamagingLine() {
        // The order matters: the flag and the two shutdowns make Run leave its loop, the join
        // waits for that, and only then are the descriptors closed. Closing them before the join
        // could leave the relay polling a number the system has already given to another file.
        stop_ = true;
        ::shutdown(a_[1], SHUT_RDWR);
        ::shutdown(b_[1], SHUT_RDWR);
        relay_.join();
        for (int fd : {a_[0], a_[1], b_[0], b_[1]})
            ::close(fd);
    }
    // The descriptor still belongs to this object, which closes it in its destructor. The tests
    // declare the line before their Ends, so the links built on it go first.
    int SenderFd() const { return a_[0]; }
    int ReceiverFd() const { return b_[0]; }

private:
    // One thread serves both directions. Bytes from a_[1] to b_[1] are counted and may be flipped;
    // the receiver's answers from b_[1] to a_[1] pass unchanged, so damage comes only from the
    // sender's side. The loop ends on end of file, a failed read or write, or a hang-up.
    void Run() {
        char buf[4096];
        while (!stop_) {
            pollfd p[2] = {{a_[1], POLLIN, 0}, {b_[1], POLLIN, 0}};
            // The 100 ms limit brings the loop back to stop_ even when nothing passes. A timeout
            // and a failed poll are treated alike: look at the flag and poll again.
            if (::poll(p, 2, 100) <= 0) continue;
            if (p[0].revents & POLLIN) {
                ssize_t n = ::read(a_[1], buf, sizeof buf);
                if (n <= 0) return;
                // Offsets count every byte the sender has put on the line, headers, escapes and
                // repeated data included. A block sent again therefore has new offsets and is not
                // bound to be hit at the same place, which is what lets a transfer recover. The
                // flip changes one bit and never the number of bytes.
                for (ssize_t i = 0; i < n; ++i)
                    if (damage_(offset_ + uint64_t(i))) buf[i] ^= 0x01;
                offset_ += uint64_t(n);
                if (!WriteAll(b_[1], buf, size_t(n))) return;
            }
            if (p[1].revents & POLLIN) {
                ssize_t n = ::read(b_[1], buf, sizeof buf);
                if (n <= 0) return;
                if (!WriteAll(a_[1], buf, size_t(n))) return;
            }
            if ((p[0].revents | p[1].revents) & (POLLHUP | POLLERR)) return;
        }
    }
    // A stream socket may take fewer bytes than asked for, so this goes on from where the last
    // write stopped and repeats one that a signal interrupted. False means the side is gone, and
    // Run then ends.
    static bool WriteAll(int fd, const char* p, size_t n) {
        while (n > 0) {
            ssize_t w = ::write(fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            n -= size_t(w);
        }
        return true;
    }

    std::function<bool(uint64_t)> damage_;
    // In both pairs index 0 is the end handed to an engine and index 1 is the relay's own.
    int a_[2], b_[2];
    // Touched only by the relay thread, so it needs no lock.
    uint64_t offset_ = 0;
    // Atomic because the destructor sets it on the test's thread while the relay reads it.
    std::atomic<bool> stop_{false};
    std::thread relay_;
};

// Records what the engine shows and can cancel once some bytes are done.
class RecordingMonitor : public GFMonitor {
public:
    // Every call is counted, but a status other than 0 is handed straight back and nothing else is
    // recorded from it.
    int Update(int status) override {
        ++calls;
        if (status != 0) return status;
        if (FileName().empty()) return 0; // before the first file
        // A name is added only when it differs from the last one, so many updates for one file
        // leave a single entry and the list shows the order of the files.
        if (names.empty() || names.back() != FileName()) names.push_back(FileName());
        // A smaller count for the same file means the engine returned to an earlier position. The
        // name is compared too, since the next file of a batch starts again from a low count
        // without anything having gone wrong.
        if (ByteCount() < lastBytes && FileName() == lastName) wentBack = true;
        lastBytes = ByteCount();
        lastName = FileName();
        lengths[FileName()] = FileLength();
        // With cancelAfter at 0 the monitor does not cancel. Otherwise the first update at or past
        // the limit returns cancelWith, so the cancel may come somewhat later than the exact byte.
        if (cancelAfter && ByteCount() >= cancelAfter) return cancelWith;
        return 0;
    }
    int calls = 0;
    std::vector<std::string> names;
    std::map<std::string, uint32_t> lengths;
    uint32_t lastBytes = 0;
    std::string lastName;
    bool wentBack = false;
    uint32_t cancelAfter = 0;
    int cancelWith = ZM_USER_CANCEL;
};

// One engine's connection over a descriptor. The link is declared before the port because the port
// is built on it; members are made in that order and destroyed in reverse.
struct Ends {
    explicit Ends(int fd) : link(fd), port(link) {}
    GFComWin32 link;
    GFSerial port;
};

// The stream is longer than the 300000 bytes of the file, so at least the offsets 50000, 100000
// and so on up to 300000 are flipped. Both engines must notice errors, and the file must still
// arrive whole.
TEST(ZmodemEngine, OwnSenderAndReceiverAcrossADamagedLineRecover) {
    TempDir from, to;
    std::string data = testsupport::zmodempeer::WriteRandomFile(from / "Claims.NSF", 300000, 3);
    // Flip a byte every 50000 bytes of the sender's stream (after the opening).
    DamagingLine line([](uint64_t off) { return off > 2000 && off % 50000 == 0; });
    Ends s(line.SenderFd()), r(line.ReceiverFd());
    RecordingMonitor sendMon, recvMon;
    GFZmodem sender(&s.port, &sendMon), receiver(&r.port, &recvMon);
    sender.SetDirectory(from.path());
    int sent = -1;
    // The sender needs its own thread because each engine waits for the other's frames. `sent` is
    // written there and read only after the join.
    std::thread t([&] { sent = sender.Send("claims.nsf"); }); // found ignoring case
    int got = receiver.Receive(to.path().c_str());
    t.join();
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "Claims.NSF") == data);
    EXPECT_GT(receiver.ErrorCount(), 0);
    EXPECT_GT(sender.ErrorCount(), 0);
    EXPECT_TRUE(sendMon.wentBack); // the sender went back to the receiver's position
    // One entry, although data was sent again: going back within a file must not look like a new
    // file. The name is spelled as on the sender's disk, not as it was passed to Send.
    EXPECT_EQ(recvMon.names, std::vector<std::string>{"Claims.NSF"});
    EXPECT_EQ(recvMon.lengths["Claims.NSF"], 300000u);
    EXPECT_EQ(recvMon.lastBytes, 300000u);
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(to.path()),
              std::vector<std::string>{"Claims.NSF"});
}

// Offsets 30011, 60022 and 90033 at least are flipped. The 100000 bytes are more than 24 times the
// receiver's 4096-byte buffer, so acknowledgement and recovery have to work together many times in
// one file.
TEST(ZmodemEngine, ReceiverWithASmallBufferGetsAcknowledgedWindows) {
    TempDir from, to;
    std::string data = testsupport::zmodempeer::WriteRandomFile(from / "a.bin", 100000, 3);
    // Damage now and then, so windows are also sent again.
    DamagingLine line([](uint64_t off) { return off > 2000 && off % 30011 == 0; });
    Ends s(line.SenderFd()), r(line.ReceiverFd());
    GFZmodem sender(&s.port, nullptr), receiver(&r.port, nullptr);
    receiver.SetReceiveBufferSize(4096);
    int sent = -1;
    std::thread t([&] { sent = sender.SendFiles({from / "a.bin"}); });
    int got = receiver.Receive(to.path().c_str());
    t.join();
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "a.bin") == data);
    EXPECT_GT(receiver.ErrorCount(), 0);
}

TEST(ZmodemEngine, TooManyErrorsEndsWithItsCode) {
    TempDir from, to;
    testsupport::zmodempeer::WriteRandomFile(from / "a.bin", 200000, 4);
    // Everything after the file offer is damaged.
    DamagingLine line([](uint64_t off) { return off > 400 && off % 64 == 0; });
    Ends s(line.SenderFd()), r(line.ReceiverFd());
    GFZmodem sender(&s.port, nullptr), receiver(&r.port, nullptr);
    // The sender's limit is set far above the receiver's 5, so that the receiver is the one
    // expected to give up first. Its own result is then certain, while the sender's depends on
    // what reaches it.
    sender.SetMaxErrors(1000);
    receiver.SetMaxErrors(5);
    sender.SetTimeoutMs(2000);
    receiver.SetTimeoutMs(2000);
    // Starts at the success value, so the check below fails if the thread never stores a result.
    int sent = 0;
    std::thread t([&] { sent = sender.SendFiles({from / "a.bin"}); });
    int got = receiver.Receive(to.path().c_str());
    t.join();
    EXPECT_EQ(got, ZM_TOO_MANY_ERRORS);
    // The sender sees the receiver's cancel, or counts its own errors.
    EXPECT_TRUE(sent == ZM_REMOTE_CANCEL || sent == ZM_TOO_MANY_ERRORS) << sent;
    // Whatever was received before the engine gave up must not remain, under the final name or any
    // other.
    EXPECT_TRUE(testsupport::zmodempeer::ListDirectory(to.path()).empty());
}

// The far end stays open but nobody reads or writes there, so the engine meets timeouts rather
// than a hang-up. At 20 ms and 3 retries both directions finish quickly.
TEST(ZmodemEngine, SilentPeerGivesTooManyRetries) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    TempDir dir;
    testsupport::zmodempeer::WriteRandomFile(dir / "x", 10, 1);
    {
        Ends s(sv[0]);
        GFZmodem z(&s.port, nullptr);
        z.SetTimeoutMs(20);
        z.SetMaxRetries(3);
        EXPECT_EQ(z.SendFiles({dir / "x"}), ZM_TOO_MANY_RETRIES);
        // The same engine object runs a second transfer, now as receiver, and must come to the
        // same result after the failed send.
        EXPECT_EQ(z.Receive(dir.path().c_str()), ZM_TOO_MANY_RETRIES);
    }
    ::close(sv[0]);
    ::close(sv[1]);
}

TEST(ZmodemEngine, PeerCancelAndHangUp) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    TempDir dir;
    Ends s(sv[0]);
    GFZmodem z(&s.port, nullptr);
    z.SetTimeoutMs(5000);
    // Eight CAN bytes followed by four backspaces. The `sizeof cancel - 1` below leaves out the
    // literal's closing null, so 12 bytes go out. They are written before Receive starts and wait
    // in the socket until it reads.
    const char cancel[] = "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b";
    ASSERT_EQ(::write(sv[1], cancel, sizeof cancel - 1), ssize_t(sizeof cancel - 1));
    EXPECT_EQ(z.Receive(dir.path().c_str()), ZM_REMOTE_CANCEL);
    ::close(sv[1]);
    // A write to the vanished side must fail, not end the process.
    auto old = ::signal(SIGPIPE, SIG_IGN);
    // The other side is gone: a lost connection, not a port that refused the data.
    EXPECT_EQ(z.Receive(dir.path().c_str()), ZM_GENERAL);
    ::signal(SIGPIPE, old);
    ::close(sv[0]);
}

// A monitor that cancels the transfer at its first look.
class CancellingMonitor : public GFMonitor {
public:
    int Update(int) override { return ZM_USER_CANCEL; }
};

struct QuietCase {
    const char* name;
    int quietMs; // < 0: the engine's own
    bool lateBytesDropped;
};

class CancelQuiet : public ::testing::TestWithParam<QuietCase> {};

// After its cancel the engine drops what the other side sends until the line
// has been quiet for the time set: bytes that come a second after the cancel
// stay on the line with the 200 ms of the engine's own, and are dropped with
// a longer quiet time.
TEST_P(CancelQuiet, DropsOnlyWhatComesWithinTheQuietTime) {
    const QuietCase& c = GetParam();
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    TempDir dir;
    std::atomic<bool> sawCancel{false};
    std::thread peer([&] {
        // Reads until the cancel's CANs, waits a second, sends and hangs up.
        char buffer[256];
        // Counts CANs in a row: any other byte sets it back to 0, so single ones inside frames do
        // not add up to a cancel. It is kept across reads, so 5 at the end of one read and 3 at
        // the start of the next make 8.
        int cans = 0;
        while (cans < 8) {
            pollfd p{sv[1], POLLIN, 0};
            if (::poll(&p, 1, kPeerLimitMs) <= 0) break;
            ssize_t n = ::read(sv[1], buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n && cans < 8; ++i)
                cans = buffer[i] == '\x18' ? cans + 1 : 0;
        }
        // False if the loop was left by a timeout or a closed line before eight CANs came.
        sawCancel = cans >= 8;
        // The one-second gap lies between the two quiet times under test, 200 ms and 2500 ms, with
        // room on both sides for a slow machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        // The shutdown that follows lets the final GetChar end on a closed line when the bytes
        // were dropped, instead of using up its whole limit.
        EXPECT_EQ(::write(sv[1], "late", 4), 4);
        ::shutdown(sv[1], SHUT_WR);
    });
    Ends r(sv[0]);
    r.link.SetAssumeCarrier(true); // a socket has no carrier line
    CancellingMonitor monitor;
    GFZmodem z(&r.port, &monitor);
    // A negative value leaves the setter uncalled, so that case tests the engine's built-in quiet
    // time.
    if (c.quietMs >= 0) z.SetCancelQuietMs(c.quietMs);
    EXPECT_EQ(z.Receive(dir.path().c_str()), ZM_USER_CANCEL);
    // Joining before GetChar makes sure the late bytes have been sent. What GetChar finds then
    // depends on whether the engine dropped them, not on which thread was faster.
    peer.join();
    EXPECT_TRUE(sawCancel);
    const int next = r.port.GetChar(kPeerLimitMs);
    if (c.lateBytesDropped)
        EXPECT_LT(next, 0);
    else
        EXPECT_EQ(next, 'l');
    ::close(sv[0]);
    ::close(sv[1]);
}

// The last argument names the cases in the test output. GoogleTest takes only letters, digits and
// underscores there, hence names such as LongerThanTheGap.
INSTANTIATE_TEST_SUITE_P(Cases, CancelQuiet,
                         ::testing::Values(QuietCase{"EnginesOwn", -1, false},
                                           QuietCase{"LongerThanTheGap", 2500, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZmodemEngine, SendWithoutFiles) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    TempDir dir;
    // The folder holds a file, so "*.nsf" finds nothing because of the pattern and not because the
    // folder is empty.
    testsupport::zmodempeer::WriteRandomFile(dir / "a.txt", 3, 1);
    {
        Ends s(sv[0]);
        GFZmodem z(&s.port, nullptr);
        z.SetDirectory(dir.path());
        EXPECT_EQ(z.Send("*.nsf"), ZM_NO_FILE_SENT); // nothing matches: nothing goes out
        EXPECT_EQ(z.Send(""), ZM_NO_FILE_SENT);
        // Without a port both directions must end at once with their own code, even when Receive
        // is given no folder.
        GFZmodem none(nullptr, nullptr);
        EXPECT_EQ(none.Send("a.txt"), ZM_NO_FILE_ENGINE);
        EXPECT_EQ(none.Receive(nullptr), ZM_NO_FILE_ENGINE);
    }
    ::close(sv[0]);
    ::close(sv[1]);
}

// Our sender against rz, for names and faults on the sending side.
struct RzPeer {
    // The child is started on the slave side, so `pty` must be declared before `rz`. Our copy of
    // the slave is closed once the child has its own; if it stayed open, the master would see no
    // hang-up when rz exits.
    explicit RzPeer(const std::string& dir) : rz({"rz", "-y", "-b"}, dir, pty.Slave()) {
        pty.CloseSlave();
    }
    PtyPair pty;
    ChildProgram rz;
};

TEST(ZmodemEngine, WildcardSendsEveryMatchInNameOrder) {
    TempDir from, to;
    // b.NSF is written before a.nsf, so the order expected below cannot come from the order of
    // creation. The capitals check that the pattern ignores case, and c.txt must stay behind.
    std::string b = testsupport::zmodempeer::WriteRandomFile(from / "b.NSF", 100, 1);
    std::string a = testsupport::zmodempeer::WriteRandomFile(from / "a.nsf", 200, 2);
    testsupport::zmodempeer::WriteRandomFile(from / "c.txt", 300, 3);
    RzPeer peer(to.path());
    Ends s(peer.pty.Master());
    RecordingMonitor mon;
    GFZmodem z(&s.port, &mon);
    z.SetDirectory(from.path());
    EXPECT_EQ(z.Send("*.nsf"), 0);
    EXPECT_EQ(peer.rz.Wait(kPeerLimitMs), 0) << peer.rz.ErrorOutput();
    EXPECT_EQ(mon.names, (std::vector<std::string>{"a.nsf", "b.NSF"}));
    EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "a.nsf") == a);
    EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "b.NSF") == b);
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(to.path()).size(), 2u);
}

TEST(ZmodemEngine, MissingOrUnreadableFileToSend) {
    TempDir from, to;
    {
        RzPeer peer(to.path());
        Ends s(peer.pty.Master());
        GFZmodem z(&s.port, nullptr);
        z.SetDirectory(from.path());
        // A plain name that is missing is an open error, unlike a wildcard without matches, which
        // gives ZM_NO_FILE_SENT.
        EXPECT_EQ(z.Send("missing.nsf"), ZM_FILE_OPEN);
        EXPECT_NE(peer.rz.Wait(kPeerLimitMs), -1); // rz ended on our cancel
    }
    testsupport::zmodempeer::WriteRandomFile(from / "a.bin", 5000, 1);
    {
        RzPeer peer(to.path());
        Ends s(peer.pty.Master());
        GFZmodem z(&s.port, nullptr);
        // The hook returns the errno to fail with, or 0 to let the operation through. Only reads
        // fail here, so the file opens and the fault comes afterwards. It acts in this process,
        // not in rz, and is removed right after the send so that later file access works.
        platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
            return op == platform::fs::Op::Read ? EIO : 0;
        });
        EXPECT_EQ(z.SendFiles({from / "a.bin"}), ZM_FILE_READ);
        platform::fs::SetFaultHook(nullptr);
        EXPECT_NE(peer.rz.Wait(kPeerLimitMs), -1);
    }
}

// sz on one side of a pseudo-terminal, our receiver on the other.
struct SzPeer {
    SzPeer(const std::vector<std::string>& args, const std::string& dir)
        : sz(args, dir, pty.Slave()) {
        pty.CloseSlave();
    }
    PtyPair pty;
    ChildProgram sz;
};

TEST(ZmodemEngine, HostNamesBecomeBareNamesInTheTargetFolder) {
    TempDir root;
    ASSERT_TRUE(platform::fs::MakeDirectory(root / "host"));
    // From host/sub the name "../evil" leads to host/evil, the file to send. Taken as given from
    // the target folder it would land directly in root, which the last listing would show.
    ASSERT_TRUE(platform::fs::MakeDirectory(root / "host/sub"));
    ASSERT_TRUE(platform::fs::MakeDirectory(root / "target"));
    std::string evil = testsupport::zmodempeer::WriteRandomFile(root / "host/evil", 100, 9);
    // sz sends the name as given with -f: "../evil".
    SzPeer peer({"sz", "-f", "-b", "../evil"}, root / "host/sub");
    Ends r(peer.pty.Master());
    RecordingMonitor mon;
    GFZmodem z(&r.port, &mon);
    z.SetDirectory(root / "target");
    // With no folder passed, the one from SetDirectory is used.
    EXPECT_EQ(z.Receive(nullptr), 0);
    EXPECT_EQ(peer.sz.Wait(kPeerLimitMs), 0) << peer.sz.ErrorOutput();
    EXPECT_EQ(mon.names, std::vector<std::string>{"evil"});
    EXPECT_TRUE(testsupport::common::ReadWholeFile(root / "target/evil") == evil);
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(root / "target"),
              std::vector<std::string>{"evil"});
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(root.path()),
              (std::vector<std::string>{"host", "target"}));
}

// A scripted sender that offers files under names of its choosing, written
// frame by frame without waiting for answers (the receiver takes them in turn).
std::string ScriptedSession(const std::vector<std::pair<std::string, std::string>>& files) {
    using namespace platform::commlib::zmodem;
    // For each file the stream holds ZFILE with its info, ZDATA from position 0, the data and
    // ZEOF. One ZRQINIT opens the session and one ZFIN closes it.
    std::string out;
    FrameWriter w(out);
    w.HexHeader(Header::At(ZRQINIT, 0));
    w.SetCrc32(true);
    for (const auto& [name, data] : files) {
        // Adding '\0' as a character keeps the null inside the string. {"../evil", "1"} gives
        // "../evil", a null, "1 0 100644 0 1 0" and a closing null; the first number is the file's
        // length.
        std::string info = name + '\0' + std::to_string(data.size()) + " 0 100644 0 1 0" + '\0';
        Header zf;
        zf.type = ZFILE;
        w.BinaryHeader(zf);
        w.Data(reinterpret_cast<const unsigned char*>(info.data()), info.size(), ZCRCW);
        w.BinaryHeader(Header::At(ZDATA, 0));
        // ZCRCE ends the data frame, so a new header has to follow. That ZEOF header carries the
        // data's length as its position, which tells the receiver that it has the whole file.
        w.Data(reinterpret_cast<const unsigned char*>(data.data()), data.size(), ZCRCE);
        w.BinaryHeader(Header::At(ZEOF, uint32_t(data.size())));
    }
    w.HexHeader(Header::At(ZFIN, 0));
    // The two letters with which a ZMODEM sender signs off after the ZFIN exchange.
    out += "OO";
    return out;
}

// The whole script is written before the receiver exists, so it has to fit in the socket's buffer;
// a longer one would block here. The receiver's answers are left unread.
int ReceiveFromScript(const std::string& script, const std::string& dir) {
    int sv[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    EXPECT_EQ(::write(sv[1], script.data(), script.size()), ssize_t(script.size()));
    int result;
    {
        Ends r(sv[0]);
        GFZmodem z(&r.port, nullptr);
        z.SetTimeoutMs(2000);
        result = z.Receive(dir.c_str());
    }
    ::close(sv[0]);
    ::close(sv[1]);
    return result;
}

TEST(ZmodemEngine, NamesFromTheSenderAreReducedToBareNames) {
    TempDir root;
    ASSERT_TRUE(platform::fs::MakeDirectory(root / "target"));
    // Covers slashes, backslashes, an absolute path, a drive with and without a folder, and
    // control characters: "a\x01b\x7f\x1b.txt" becomes "ab.txt". That literal is split because b
    // is a hex digit and would otherwise belong to \x01. Each file has a different length, so
    // mixed-up contents would show.
    std::string script = ScriptedSession({{"../evil", "1"},
                                          {"..\\..\\win.ini", "22"},
                                          {"/etc/passwd", "333"},
                                          {"C:\\data\\x.txt", "4444"},
                                          {"D:y.txt", "55555"},
                                          {"a\x01"
                                           "b\x7f\x1b.txt",
                                           "6"}});
    EXPECT_EQ(ReceiveFromScript(script, root / "target"), 0);
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(root / "target"),
              (std::vector<std::string>{"ab.txt", "evil", "passwd", "win.ini", "x.txt", "y.txt"}));
    EXPECT_EQ(testsupport::common::ReadWholeFile(root / "target/evil"), "1");
    EXPECT_EQ(testsupport::common::ReadWholeFile(root / "target/x.txt"), "4444");
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(root.path()),
              std::vector<std::string>{"target"});
}

TEST(ZmodemEngine, NamesWithNothingLeftAreRefused) {
    TempDir root;
    ASSERT_TRUE(platform::fs::MakeDirectory(root / "target"));
    // "..", a name that ends in a slash and one of control characters only each leave nothing
    // usable. The good file comes last to show that the session goes on after three refusals.
    std::string script =
        ScriptedSession({{"..", "x"}, {"dir/", "y"}, {"\x01\x02", "z"}, {"ok.txt", "fine"}});
    // The refused files are skipped, the good one arrives, and the transfer
    // reports that not everything could be stored.
    EXPECT_EQ(ReceiveFromScript(script, root / "target"), ZM_FILE_OPEN);
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(root / "target"),
              std::vector<std::string>{"ok.txt"});
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(root.path()),
              std::vector<std::string>{"target"});
}

TEST(ZmodemEngine, ReceivedFileReplacesOneOfTheSameName) {
    TempDir from, to;
    std::string data = testsupport::zmodempeer::WriteRandomFile(from / "report.zip", 4000, 5);
    testsupport::zmodempeer::WriteRandomFile(to / "REPORT.ZIP", 10, 6); // names ignore case
    SzPeer peer({"sz", "-b", "report.zip"}, from.path());
    Ends r(peer.pty.Master());
    GFZmodem z(&r.port, nullptr);
    EXPECT_EQ(z.Receive(to.path().c_str()), 0);
    EXPECT_EQ(peer.sz.Wait(kPeerLimitMs), 0);
    // The entry keeps the spelling that was already on disk, and no second file appears beside it.
    // The 4000 new bytes must replace the 10 old ones completely.
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(to.path()),
              std::vector<std::string>{"REPORT.ZIP"});
    EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "REPORT.ZIP") == data);
}

namespace {

// A sender's whole stream written ahead by hand: one file of `data` in one
// subpacket, with bare flow-control bytes put in its escaped data at the
// given offsets (a line's XON/XOFF, which the receiver drops).
std::string OneFileStream(const std::string& name, const std::string& data,
                          const std::vector<size_t>& flowAt) {
    using namespace platform::commlib::zmodem;
    // This stream starts directly with ZFILE, without a ZRQINIT before it.
    std::string out;
    FrameWriter w(out);
    w.SetCrc32(true);
    w.BinaryHeader(Header::At(ZFILE, 0));
    const std::string info = name + '\0' + std::to_string(data.size()) + '\0';
    w.Data(reinterpret_cast<const unsigned char*>(info.data()), info.size(), ZCRCW);
    w.BinaryHeader(Header::At(ZDATA, 0));
    // Taken after the ZDATA header, so the offsets in flowAt count from the first escaped data
    // byte.
    const size_t start = out.size();
    w.Data(reinterpret_cast<const unsigned char*>(data.data()), data.size(), ZCRCE);
    const char flow[] = {'\x11', '\x13', '\x91', '\x93'};
    size_t put = 0;
    for (size_t at : flowAt) { // offsets into the escaped data, in order
        // `put` makes up for the bytes already inserted. With flowAt {0, 1} the first goes to
        // start + 0 and the second to start + 2, which leaves one data byte between them. The four
        // flow bytes are used in turn.
        out.insert(start + at + put, 1, flow[put % 4]);
        ++put;
    }
    // The length counts only the file's data. The inserted flow bytes are not part of it, so the
    // receiver must not count them either.
    w.BinaryHeader(Header::At(ZEOF, uint32_t(data.size())));
    w.HexHeader(Header::At(ZFIN, 0));
    return out + "OO";
}

} // namespace

// Data subpackets are taken whole or byte by byte as the bytes come: flow
// control among them is dropped wherever it falls, a subpacket of the longest
// length is taken and one byte more is refused.
TEST(ZmodemEngine, ReceiverTakesDataSubpacketsUpToTheLongest) {
    // `size` is the length before escaping. The 8192 case also carries a flow byte, which must not
    // push the subpacket over the limit; 8193 is the first length refused.
    struct Case {
        const char* label;
        size_t size;
        std::vector<size_t> flowAt;
        bool taken;
    } cases[] = {
        {"plain", 3000, {}, true},
        {"flow control among the data", 3000, {0, 1, 700, 701, 702, 2000}, true},
        {"the longest subpacket", 8192, {4096}, true},
        {"one byte over the longest", 8193, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir from, to;
        const std::string data =
            testsupport::zmodempeer::WriteRandomFile(from / "d.bin", c.size, 11);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        const std::string stream = OneFileStream("d.bin", data, c.flowAt);
        ASSERT_EQ(::write(fds[1], stream.data(), stream.size()), ssize_t(stream.size()));
        int result = -1;
        {
            Ends r(fds[0]);
            GFZmodem z(&r.port, nullptr);
            result = z.Receive(to.path().c_str());
        }
        ::close(fds[0]);
        ::close(fds[1]);
        if (c.taken) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "d.bin") == data);
        } else {
            // Only failure is required here, not a particular code, together with an empty folder.
            EXPECT_NE(result, 0);
            EXPECT_TRUE(testsupport::zmodempeer::ListDirectory(to.path()).empty());
        }
    }
}

TEST(ZmodemEngine, CancelMidTransferLeavesNoFileUnderTheFinalName) {
    TempDir from, to;
    testsupport::zmodempeer::WriteRandomFile(from / "big.bin", 1 << 20, 8);
    testsupport::zmodempeer::WriteRandomFile(to / "keep.txt", 10, 1);
    SzPeer peer({"sz", "-b", "big.bin"}, from.path());
    Ends r(peer.pty.Master());
    RecordingMonitor mon;
    // The file has 1048576 bytes, so the cancel comes after roughly a tenth of it, with data
    // already received.
    mon.cancelAfter = 100000;
    GFZmodem z(&r.port, &mon);
    EXPECT_EQ(z.Receive(to.path().c_str()), ZM_USER_CANCEL);
    EXPECT_NE(peer.sz.Wait(kPeerLimitMs), 0); // sz saw the cancel
    // The file that was there before is untouched, and neither a partial nor a temporary one is
    // left beside it.
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(to.path()),
              std::vector<std::string>{"keep.txt"});
    EXPECT_TRUE(z.ReceivedFiles().empty());
}

TEST(ZmodemEngine, CancelWhileSending) {
    TempDir from, to;
    testsupport::zmodempeer::WriteRandomFile(from / "big.bin", 1 << 20, 8);
    RzPeer peer(to.path());
    Ends s(peer.pty.Master());
    RecordingMonitor mon;
    mon.cancelAfter = 50000;
    mon.cancelWith = 12345; // not a result code of ours: taken as a cancel
    GFZmodem z(&s.port, &mon);
    EXPECT_EQ(z.SendFiles({from / "big.bin"}), ZM_USER_CANCEL);
    EXPECT_NE(peer.rz.Wait(kPeerLimitMs), 0);
}

TEST(ZmodemEngine, WriteFaultGivesWriteErrorAndNoFile) {
    TempDir from, to;
    testsupport::zmodempeer::WriteRandomFile(from / "a.bin", 200000, 8);
    SzPeer peer({"sz", "-b", "a.bin"}, from.path());
    Ends r(peer.pty.Master());
    GFZmodem z(&r.port, nullptr);
    // Only writes fail, so the receiver can still open its output and meets the full disk when it
    // stores data. The source file was written before the hook was set.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        return op == platform::fs::Op::Write ? ENOSPC : 0;
    });
    int result = z.Receive(to.path().c_str());
    // Removed before the checks, so that a failing expectation cannot leave the fault active for
    // later tests.
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(result, ZM_FILE_WRITE);
    peer.sz.Wait(kPeerLimitMs);
    EXPECT_TRUE(testsupport::zmodempeer::ListDirectory(to.path()).empty());
}

TEST(ZmodemEngine, OpenFaultGivesOpenError) {
    TempDir from, to;
    testsupport::zmodempeer::WriteRandomFile(from / "a.bin", 20, 8);
    SzPeer peer({"sz", "-b", "a.bin"}, from.path());
    Ends r(peer.pty.Master());
    GFZmodem z(&r.port, nullptr);
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        // Unlike in the write test, the output cannot even be opened, so the result must be the
        // open error.
        return op == platform::fs::Op::Open ? EACCES : 0;
    });
    int result = z.Receive(to.path().c_str());
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(result, ZM_FILE_OPEN);
    peer.sz.Wait(kPeerLimitMs);
    EXPECT_TRUE(testsupport::zmodempeer::ListDirectory(to.path()).empty());
}

TEST(ZmodemEngine, ResultTexts) {
    EXPECT_STREQ(ZmodemResultText(ZM_USER_CANCEL), ": User cancelled ZModem Transfer!");
    EXPECT_STREQ(ZmodemResultText(ZM_FILE_READ), "File read error in ZModem Transfer!");
    EXPECT_STREQ(ZmodemResultText(ZM_NO_FILE_SENT), "Sent no file in ZModem Transfer!");
    // Success and a number without a text both give a null pointer, so a caller must check before
    // using the result as a string.
    EXPECT_EQ(ZmodemResultText(0), nullptr);
    EXPECT_EQ(ZmodemResultText(-905), nullptr);
}

} // namespace
