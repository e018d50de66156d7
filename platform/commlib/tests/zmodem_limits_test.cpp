// The engine's limits against peers that never let a transfer finish: the
// scripted peer of testsupport (stubborn, cancelling, stalling), a call whose
// carrier drops, an abort asked for while the engine waits, and the partial
// files of receives that died.
#include "platform/commlib/GFZmodem.h"
#include "platform/fs/fs.h"
#include "testsupport/common/peer_wait.h"
#include "testsupport/zmodempeer/pty_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform::commlib;
using testsupport::common::TempDir;
using testsupport::zmodempeer::ChildProgram;
using testsupport::zmodempeer::PtyPair;

namespace {

constexpr int kPeerLimitMs = testsupport::common::kPeerWaitMs;

// A peer program on the other side of a pseudo-terminal.
struct Peer {
    Peer(const std::vector<std::string>& args, const std::string& dir = "")
        : program(args, dir, pty.Slave()) {
        pty.CloseSlave();
    }
    // Hangs up on the peer (after the transfer) and waits for its end.
    int HangUpAndWait() {
        pty.CloseMaster();
        return program.Wait(kPeerLimitMs);
    }
    PtyPair pty;
    ChildProgram program;
};

// A comm link whose carrier the test drops.
class DroppableLink : public GFComWin32 {
public:
    using GFComWin32::GFComWin32;
    int Carrier() const override { return up ? GFComWin32::Carrier() : 0; }
    std::atomic<bool> up{true};
};

// A monitor that counts its calls and runs a hook on each.
class HookMonitor : public GFMonitor {
public:
    int Update(int status) override {
        ++calls;
        return hook ? hook(*this) : status;
    }
    int calls = 0;
    std::function<int(HookMonitor&)> hook;
};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// ---- peers that answer without progress --------------------------------------------

struct SendCase {
    const char* name;
    std::vector<std::string> peerArgs;
    int result;
};

void PrintTo(const SendCase& c, std::ostream* os) {
    *os << c.name;
}

class StubbornReceiver : public ::testing::TestWithParam<SendCase> {};

// Our sender against a receiver with a 4 KiB window that never acknowledges
// one. The engine's own waits are long, so the transfer can only end by
// counting the peer's answers or by obeying them.
TEST_P(StubbornReceiver, SenderEndsWithinTheErrorLimit) {
    const SendCase& c = GetParam();
    TempDir from;
    testsupport::zmodempeer::WriteRandomFile(from / "claims.nsf", 100000, 1);
    Peer peer(testsupport::zmodempeer::ScriptedZmodemPeer(c.peerArgs));
    int errors = 0;
    {
        GFComWin32 link(peer.pty.Master());
        GFSerial port(link);
        HookMonitor monitor;
        GFZmodem z(&port, &monitor);
        z.SetTimeoutMs(kPeerLimitMs);
        z.SetMaxErrors(8);
        EXPECT_EQ(z.SendFiles({from / "claims.nsf"}), c.result);
        errors = z.ErrorCount();
    }
    EXPECT_EQ(peer.HangUpAndWait(), 0) << peer.program.ErrorOutput();
    std::string events = peer.program.ErrorOutput();
    if (c.result == ZM_TOO_MANY_ERRORS) {
        // One error over the limit, nearly all of them ZNAKs (the opening
        // exchange costs two: the peer answers our ZRQINIT with a second
        // ZRINIT, as rz does, and so gets the offer twice). The engine told
        // the peer it gave up.
        EXPECT_EQ(errors, 9);
        EXPECT_GE(Count(events, "ZNAK "), 7u) << events;
        EXPECT_NE(events.find("CANCELLED"), std::string::npos) << events;
    } else {
        // Only the opening exchange's; the cancel ended the transfer at once.
        EXPECT_LE(errors, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StubbornReceiver,
    ::testing::Values(SendCase{"ZnakToEveryWindow",
                               {"receiver", "--window", "4096", "--answer", "nak"},
                               ZM_TOO_MANY_ERRORS},
                      SendCase{"ZcanMidWindow",
                               {"receiver", "--window", "4096", "--answer", "zcan"},
                               ZM_REMOTE_CANCEL},
                      SendCase{"ZabortMidWindow",
                               {"receiver", "--window", "4096", "--answer", "zabort"},
                               ZM_REMOTE_CANCEL},
                      SendCase{"CancelSequenceMidWindow",
                               {"receiver", "--window", "4096", "--answer", "cancel"},
                               ZM_REMOTE_CANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

class StubbornSender : public ::testing::TestWithParam<SendCase> {};

TEST_P(StubbornSender, ReceiverEndsWithinTheErrorLimit) {
    const SendCase& c = GetParam();
    TempDir to;
    Peer peer(testsupport::zmodempeer::ScriptedZmodemPeer(c.peerArgs));
    {
        GFComWin32 link(peer.pty.Master());
        GFSerial port(link);
        HookMonitor monitor;
        GFZmodem z(&port, &monitor);
        z.SetTimeoutMs(kPeerLimitMs);
        z.SetMaxErrors(8);
        EXPECT_EQ(z.Receive(to.path().c_str()), c.result);
        if (c.result == ZM_TOO_MANY_ERRORS) {
            EXPECT_EQ(z.ErrorCount(), 9);
        }
        EXPECT_TRUE(z.ReceivedFiles().empty());
    }
    EXPECT_EQ(peer.HangUpAndWait(), 0) << peer.program.ErrorOutput();
    if (c.result == ZM_TOO_MANY_ERRORS) {
        EXPECT_NE(peer.program.ErrorOutput().find("CANCELLED"), std::string::npos);
    }
    // Neither the file nor its partial copy is left.
    EXPECT_TRUE(testsupport::zmodempeer::ListDirectory(to.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Acts, StubbornSender,
    ::testing::Values(SendCase{"ZeofAtAWrongPositionRepeated",
                               {"sender", "--then", "wrong-eof"},
                               ZM_TOO_MANY_ERRORS},
                      SendCase{"ZcanMidFile", {"sender", "--then", "zcan"}, ZM_REMOTE_CANCEL},
                      SendCase{"ZabortMidFile", {"sender", "--then", "zabort"}, ZM_REMOTE_CANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a file the receiver skips ------------------------------------------------------

// A ZSKIP that comes while the data goes (at the end of a window) or as the
// answer to ZEOF: the file was not delivered. The session still closes
// properly (the peer gets its ZFIN, nothing is cancelled), and the send ends
// with the result of a file not sent.
TEST(ZmodemSkip, ASkipDuringTheDataOrAtTheEndIsNotADelivery) {
    for (const char* answer : {"skip", "skip-eof"}) {
        SCOPED_TRACE(answer);
        TempDir from;
        testsupport::zmodempeer::WriteRandomFile(from / "claims.nsf", 100000, 3);
        const bool atEnd = std::string(answer) == "skip-eof";
        Peer peer(testsupport::zmodempeer::ScriptedZmodemPeer(
            {"receiver", "--window", atEnd ? "0" : "4096", "--answer", answer}));
        std::vector<std::string> skipped;
        {
            GFComWin32 link(peer.pty.Master());
            GFSerial port(link);
            GFZmodem z(&port, nullptr);
            z.SetTimeoutMs(kPeerLimitMs);
            EXPECT_EQ(z.SendFiles({from / "claims.nsf"}), ZM_NO_FILE_SENT);
            skipped = z.SkippedFiles();
        }
        EXPECT_EQ(skipped, std::vector<std::string>{from / "claims.nsf"});
        EXPECT_EQ(peer.HangUpAndWait(), 0);
        const std::string events = peer.program.ErrorOutput();
        EXPECT_NE(events.find("ZSKIP\nZFIN"), std::string::npos) << events;
        EXPECT_EQ(events.find("CANCELLED"), std::string::npos) << events;
    }
}

// The receiver's init said again where the sender offers a file: after an
// end of file it heard twice (two inits), or because it missed the offer.
// Each offer is answered on its own, as a real receiver does, so a file
// offered twice would be answered twice; the one skip must stay with the
// kept file and the next file must go.
TEST(ZmodemRepeatedInit, AnOfferIsMadeAgainOnlyWhenTheReceiverMissedIt) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        // How long an offer waits after a repeated init. The answer of a
        // receiver that heard the offer ends the wait; a missed offer waits
        // it out, so that case waits briefly, and a file whose answer is
        // slower than that may then be offered (and taken) twice.
        int waitMs;
        // In order, among the peer's lines (repeats merged after a brief wait).
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"an end heard twice before a kept file",
         {"--keep", "b.nsf", "--eof-inits", "2"},
         kPeerLimitMs,
         {"EOF a.nsf", "KEPT b.nsf", "EOF c.nsf", "ZFIN"}},
        {"the first offer missed",
         {"--miss-first-offer"},
         200,
         {"MISSED", "EOF a.nsf", "EOF b.nsf", "EOF c.nsf", "ZFIN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir from;
        std::vector<std::string> paths;
        for (const char* name : {"a.nsf", "b.nsf", "c.nsf"}) {
            paths.push_back(from / name);
            testsupport::zmodempeer::WriteRandomFile(paths.back(), 3000, unsigned(paths.size()));
        }
        std::vector<std::string> args{"receiver", "--answer", "silent"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Peer peer(testsupport::zmodempeer::ScriptedZmodemPeer(args));
        const bool keeps = c.options[0] == "--keep";
        std::vector<std::string> skipped;
        {
            GFComWin32 link(peer.pty.Master());
            GFSerial port(link);
            GFZmodem z(&port, nullptr);
            z.SetTimeoutMs(kPeerLimitMs);
            z.SetRepeatedInitWaitMs(c.waitMs);
            EXPECT_EQ(z.SendFiles(paths), keeps ? ZM_NO_FILE_SENT : 0);
            skipped = z.SkippedFiles();
        }
        EXPECT_EQ(skipped, keeps ? std::vector<std::string>{paths[1]} : std::vector<std::string>{});
        EXPECT_EQ(peer.HangUpAndWait(), 0);
        // What the receiver saw, its file lines and the close only.
        std::vector<std::string> seen;
        std::istringstream events(peer.program.ErrorOutput());
        for (std::string line; std::getline(events, line);)
            if (line.rfind("EOF ", 0) == 0 || line.rfind("KEPT ", 0) == 0 || line == "MISSED" ||
                line == "ZFIN") {
                if (c.waitMs == kPeerLimitMs || seen.empty() || seen.back() != line)
                    seen.push_back(line);
            }
        EXPECT_EQ(seen, c.events) << peer.program.ErrorOutput();
    }
}

// ---- an abort while the engine waits -------------------------------------------------

TEST(ZmodemWait, AbortAskedForWhileAReceiverKeepsAnsweringIsSeenAtTheNextRound) {
    TempDir from;
    testsupport::zmodempeer::WriteRandomFile(from / "a.bin", 100000, 2);
    // Every window is answered with ZNAK, again and again; the error limit is
    // far away, so only the abort can end the transfer.
    Peer peer(testsupport::zmodempeer::ScriptedZmodemPeer(
        {"receiver", "--window", "4096", "--answer", "nak"}));
    int errors = 0;
    uint32_t askedAt = 0;
    {
        GFComWin32 link(peer.pty.Master());
        GFSerial port(link);
        HookMonitor monitor;
        // The user asks for the abort once the engine waits for the first
        // window's acknowledgement (its first look at the monitor there);
        // the next look must see it.
        int atWindowEnd = 0;
        bool abortAsked = false;
        monitor.hook = [&](HookMonitor& m) {
            if (abortAsked) {
                askedAt = m.ByteCount();
                return int(ZM_USER_CANCEL);
            }
            if (m.ByteCount() >= 4096 && ++atWindowEnd == 2) abortAsked = true;
            return 0;
        };
        GFZmodem z(&port, &monitor);
        z.SetTimeoutMs(kPeerLimitMs);
        z.SetMaxErrors(1000);
        EXPECT_EQ(z.SendFiles({from / "a.bin"}), ZM_USER_CANCEL);
        errors = z.ErrorCount();
    }
    // Asked after one ZNAK (the window was to be sent again from its start);
    // besides that ZNAK only the opening exchange's two errors.
    EXPECT_EQ(askedAt, 1024u);
    EXPECT_LE(errors, 3);
    EXPECT_EQ(peer.HangUpAndWait(), 0);
    EXPECT_NE(peer.program.ErrorOutput().find("CANCELLED"), std::string::npos)
        << peer.program.ErrorOutput();
}

// ---- carrier -------------------------------------------------------------------------------

TEST(ZmodemCarrier, DropWhileSendingEndsWithTheLostConnectionResult) {
    TempDir from, to;
    testsupport::zmodempeer::WriteRandomFile(from / "big.bin", 1 << 20, 3);
    Peer peer({"rz", "-y", "-b"}, to.path());
    DroppableLink link(peer.pty.Master());
    GFSerial port(link);
    HookMonitor monitor;
    // A real port set to ignore the carrier for opening keeps taking data
    // after the call is gone: only the carrier line tells.
    monitor.hook = [&](HookMonitor& m) {
        if (m.ByteCount() >= 200000) link.up = false;
        return 0;
    };
    GFZmodem z(&port, &monitor);
    z.SetTimeoutMs(kPeerLimitMs);
    EXPECT_EQ(z.SendFiles({from / "big.bin"}), ZM_GENERAL);
    // Found within the next 16 KiB: the rest of the file was not sent into
    // the dead line (one progress call per 1 KiB block).
    EXPECT_LT(monitor.calls, 300);
}

TEST(ZmodemCarrier, DropDuringAWaitEndsItThere) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    TempDir to;
    {
        DroppableLink link(sv[0]);
        GFSerial port(link);
        HookMonitor monitor;
        monitor.hook = [&](HookMonitor&) {
            link.up = false; // while the receiver waits for the sender's first frame
            return 0;
        };
        GFZmodem z(&port, &monitor);
        z.SetTimeoutMs(100);
        z.SetMaxRetries(1000);
        z.SetMaxErrors(1000);
        EXPECT_EQ(z.Receive(to.path().c_str()), ZM_GENERAL);
        EXPECT_EQ(z.ErrorCount(), 0); // not one more round after the wait
        EXPECT_EQ(monitor.calls, 1);
    }
    ::close(sv[0]);
    ::close(sv[1]);
}

TEST(ZmodemCarrier, AssumedCarrierIgnoresTheLineButNotAHangUp) {
    PtyPair pty;
    GFComWin32 link(pty.Master());
    EXPECT_EQ(link.Carrier(), 1); // no modem-control lines: the other side is there
    link.SetAssumeCarrier(true);
    EXPECT_EQ(link.Carrier(), 1);
    pty.CloseSlave();
    EXPECT_EQ(link.Carrier(), 0);
}

// ---- partial files of receives that died -----------------------------------------------

TEST(ZmodemPartialFiles, LeftoversOfDeadReceivesGoLiveOnesStay) {
    TempDir from, to;
    std::string data = testsupport::zmodempeer::WriteRandomFile(from / "report.zip", 3000, 4);
    testsupport::zmodempeer::WriteRandomFile(to / ".zmodem-Ab12Cd", 5000, 5); // a killed receive's
    testsupport::zmodempeer::WriteRandomFile(to / ".zmodem-xyzxyz", 10, 6);   // a running receive's
    int live = ::open((to / ".zmodem-xyzxyz").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);
    // Not ours: other case, a directory, a link (its target stays too).
    testsupport::zmodempeer::WriteRandomFile(to / ".ZMODEM-other", 10, 7);
    ASSERT_TRUE(platform::fs::MakeDirectory(to / ".zmodem-dir"));
    std::string keep = testsupport::zmodempeer::WriteRandomFile(to / "keep.txt", 10, 8);
    ASSERT_EQ(::symlink("keep.txt", (to / ".zmodem-link").c_str()), 0);

    Peer peer({"sz", "-b", "report.zip"}, from.path());
    GFComWin32 link(peer.pty.Master());
    GFSerial port(link);
    GFZmodem z(&port, nullptr);
    EXPECT_EQ(z.Receive(to.path().c_str()), 0);
    EXPECT_EQ(peer.program.Wait(kPeerLimitMs), 0) << peer.program.ErrorOutput();
    ::close(live);

    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(to.path()),
              (std::vector<std::string>{".ZMODEM-other", ".zmodem-dir", ".zmodem-link",
                                        ".zmodem-xyzxyz", "keep.txt", "report.zip"}));
    EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "report.zip") == data);
    EXPECT_EQ(testsupport::common::ReadWholeFile(to / "keep.txt"), keep);
}

} // namespace
