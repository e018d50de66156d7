// Our engine against lrzsz over pseudo-terminal pairs, both directions.
#include "platform/commlib/GFZmodem.h"
#include "testsupport/common/peer_wait.h"
#include "testsupport/zmodempeer/pty_peer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform::commlib;
using testsupport::common::TempDir;
using testsupport::zmodempeer::ChildProgram;
using testsupport::zmodempeer::PtyPair;

namespace {

constexpr int kPeerLimitMs = testsupport::common::kPeerWaitMs;

// An lrzsz program (`argv`, run in `workDir`) on the far side of a
// pseudo-terminal, and our Zmodem engine on the near side with a 20-second
// limit for each wait. The members are made in the order they are listed,
// the pseudo-terminal first, and go in the reverse order.
struct LrzszLink {
    LrzszLink(const std::vector<std::string>& argv, const std::string& workDir)
        : peer(argv, workDir, pty.Slave()), link(NearSide(pty)), port(link),
          engine(&port, nullptr) {
        engine.SetTimeoutMs(20000);
    }

    // The far side belongs to the child now; the near side is ours.
    static int NearSide(PtyPair& pty) {
        pty.CloseSlave();
        return pty.Master();
    }

    PtyPair pty;
    ChildProgram peer;
    GFComWin32 link;
    GFSerial port;
    GFZmodem engine;
};

struct Sizes {
    std::vector<size_t> sizes;
};

class ZmodemLrzsz : public ::testing::TestWithParam<std::vector<size_t>> {};

TEST_P(ZmodemLrzsz, WeSendRzReceives) {
    TempDir from, to;
    std::vector<std::string> paths, contents;
    unsigned seed = 1;
    for (size_t size : GetParam()) {
        std::string path = from / ("file" + std::to_string(paths.size()) + ".bin");
        contents.push_back(testsupport::zmodempeer::WriteRandomFile(path, size, seed++));
        paths.push_back(path);
    }
    LrzszLink rz({"rz", "-y", "-b"}, to.path());
    EXPECT_EQ(rz.engine.SendFiles(paths), 0);
    EXPECT_EQ(rz.peer.Wait(kPeerLimitMs), 0) << rz.peer.ErrorOutput();
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(testsupport::common::ReadWholeFile(
                        to / ("file" + std::to_string(i) + ".bin")) == contents[i])
            << "file " << i;
}

TEST_P(ZmodemLrzsz, SzSendsWeReceive) {
    TempDir from, to;
    std::vector<std::string> args{"sz", "-b"};
    std::vector<std::string> contents;
    unsigned seed = 7;
    for (size_t size : GetParam()) {
        std::string name = "file" + std::to_string(contents.size()) + ".bin";
        contents.push_back(testsupport::zmodempeer::WriteRandomFile(from / name, size, seed++));
        args.push_back(name);
    }
    LrzszLink sz(args, from.path());
    EXPECT_EQ(sz.engine.Receive(to.path().c_str()), 0);
    EXPECT_EQ(sz.peer.Wait(kPeerLimitMs), 0) << sz.peer.ErrorOutput();
    ASSERT_EQ(sz.engine.ReceivedFiles().size(), contents.size());
    for (size_t i = 0; i < contents.size(); ++i)
        EXPECT_TRUE(testsupport::common::ReadWholeFile(
                        to / ("file" + std::to_string(i) + ".bin")) == contents[i])
            << "file " << i;
    // Nothing else is left in the folder (no temporary files).
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(to.path()).size(), contents.size());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZmodemLrzsz,
                         ::testing::Values(std::vector<size_t>{0}, std::vector<size_t>{1},
                                           std::vector<size_t>{1 << 20},
                                           std::vector<size_t>{5, 0, 70000, 1024, 1023}),
                         [](const auto& info) {
                             const auto& v = info.param;
                             if (v.size() > 1) return std::string("SeveralFiles");
                             if (v[0] == 0) return std::string("Empty");
                             if (v[0] == 1) return std::string("OneByte");
                             return std::string("OneMiB");
                         });

} // namespace

namespace {

// lrzsz's options that change the frames: windows with acknowledgements,
// 8 KiB blocks, escaped control characters, 16-bit checks.
class ZmodemLrzszOptions : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ZmodemLrzszOptions, SzSendsWeReceive) {
    TempDir from, to;
    std::string data = testsupport::zmodempeer::WriteRandomFile(from / "f.bin", 200000, 11);
    std::vector<std::string> args{"sz", "-b"};
    for (const auto& o : GetParam())
        args.push_back(o);
    args.push_back("f.bin");
    LrzszLink sz(args, from.path());
    EXPECT_EQ(sz.engine.Receive(to.path().c_str()), 0);
    EXPECT_EQ(sz.peer.Wait(kPeerLimitMs), 0) << sz.peer.ErrorOutput();
    EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "f.bin") == data);
}

TEST_P(ZmodemLrzszOptions, WeSendRzReceives) {
    TempDir from, to;
    std::string data = testsupport::zmodempeer::WriteRandomFile(from / "f.bin", 200000, 12);
    std::vector<std::string> args{"rz", "-y", "-b"};
    for (const auto& o : GetParam())
        if (o == "-e") args.push_back(o); // the one option rz shares
    LrzszLink rz(args, to.path());
    EXPECT_EQ(rz.engine.SendFiles({from / "f.bin"}), 0);
    EXPECT_EQ(rz.peer.Wait(kPeerLimitMs), 0) << rz.peer.ErrorOutput();
    EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "f.bin") == data);
}

INSTANTIATE_TEST_SUITE_P(Options, ZmodemLrzszOptions,
                         ::testing::Values(std::vector<std::string>{"-w", "4096"},
                                           std::vector<std::string>{"-8"},
                                           std::vector<std::string>{"-e"},
                                           std::vector<std::string>{"-o"}),
                         [](const auto& info) {
                             const std::string& o = info.param[0];
                             if (o == "-w") return std::string("Window");
                             if (o == "-8") return std::string("BigBlocks");
                             if (o == "-e") return std::string("EscapeControls");
                             return std::string("Crc16");
                         });

} // namespace

namespace {

// Names a shell or a careless parser trips over: blanks (leading and inside),
// a leading dash, the longest name a directory takes (255 bytes) and bytes
// of the Windows code page that are not UTF-8.
std::vector<std::string> AwkwardNames() {
    std::string longest = "long-" + std::string(250 - 4, 'n') + ".bin";
    return {" leading and  inner blanks.txt", "-leading-dash.nsf", longest,
            "caf\xe9 r\xe9sum\xe9 \xa7\xfc.txt"};
}

TEST(ZmodemLrzszNames, WeSendRzReceives) {
    TempDir from, to;
    std::vector<std::string> paths, contents;
    unsigned seed = 21;
    for (const auto& name : AwkwardNames()) {
        ASSERT_EQ(name.size() > 255, false);
        paths.push_back(from / name);
        contents.push_back(
            testsupport::zmodempeer::WriteRandomFile(paths.back(), 3000 + seed, seed));
        ++seed;
    }
    LrzszLink rz({"rz", "-y", "-b"}, to.path());
    EXPECT_EQ(rz.engine.SendFiles(paths), 0);
    EXPECT_EQ(rz.peer.Wait(kPeerLimitMs), 0) << rz.peer.ErrorOutput();
    std::vector<std::string> names = AwkwardNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(to.path()), names);
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(testsupport::common::ReadWholeFile(to / AwkwardNames()[i]) == contents[i]) << i;
}

TEST(ZmodemLrzszNames, SzSendsWeReceive) {
    TempDir from, to;
    std::vector<std::string> args{"sz", "-b", "--"}, contents;
    unsigned seed = 31;
    for (const auto& name : AwkwardNames()) {
        contents.push_back(
            testsupport::zmodempeer::WriteRandomFile(from / name, 2000 + seed, seed));
        args.push_back(name);
        ++seed;
    }
    LrzszLink sz(args, from.path());
    EXPECT_EQ(sz.engine.Receive(to.path().c_str()), 0);
    EXPECT_EQ(sz.peer.Wait(kPeerLimitMs), 0) << sz.peer.ErrorOutput();
    std::vector<std::string> names = AwkwardNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(testsupport::zmodempeer::ListDirectory(to.path()), names);
    for (size_t i = 0; i < contents.size(); ++i)
        EXPECT_TRUE(testsupport::common::ReadWholeFile(to / AwkwardNames()[i]) == contents[i]) << i;
}

// A receiver that keeps the files it holds (rz -p) skips an offered file of
// a name it has: that file is not delivered, the receiver's copy stays, the
// files after it still go, and the send ends as one that did not deliver
// everything, naming the skipped file.
TEST(ZmodemLrzszSkip, AFileTheReceiverKeepsIsNotDelivered) {
    TempDir from, to;
    std::vector<std::string> paths;
    std::vector<std::string> contents;
    unsigned seed = 41;
    for (const char* name : {"a.nsf", "b.nsf", "c.nsf"}) {
        paths.push_back(from / name);
        contents.push_back(testsupport::zmodempeer::WriteRandomFile(paths.back(), 5000, seed++));
    }
    testsupport::common::WriteWholeFile(to / "b.nsf", "an earlier day's claims");
    LrzszLink rz({"rz", "-p", "-b"}, to.path());
    EXPECT_EQ(rz.engine.SendFiles(paths), ZM_NO_FILE_SENT);
    EXPECT_EQ(rz.engine.SkippedFiles(), std::vector<std::string>{paths[1]});
    rz.peer.Wait(kPeerLimitMs);
    EXPECT_EQ(testsupport::common::ReadWholeFile(to / "b.nsf"), "an earlier day's claims");
    EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "a.nsf") == contents[0]);
    EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "c.nsf") == contents[2]);
}

// 64 MiB each way: positions and counts far beyond 16 bits, and the
// percentage and buffers of a large download.
TEST(ZmodemLrzszLarge, SixtyFourMiBBothWays) {
    constexpr size_t kSize = size_t(64) << 20;
    TempDir from, to, back;
    std::string data = testsupport::zmodempeer::WriteRandomFile(from / "large.bin", kSize, 64);
    {
        LrzszLink rz({"rz", "-y", "-b"}, to.path());
        EXPECT_EQ(rz.engine.SendFiles({from / "large.bin"}), 0);
        EXPECT_EQ(rz.peer.Wait(kPeerLimitMs), 0) << rz.peer.ErrorOutput();
        EXPECT_TRUE(testsupport::common::ReadWholeFile(to / "large.bin") == data);
    }
    {
        LrzszLink sz({"sz", "-b", "large.bin"}, to.path());
        EXPECT_EQ(sz.engine.Receive(back.path().c_str()), 0);
        EXPECT_EQ(sz.peer.Wait(kPeerLimitMs), 0) << sz.peer.ErrorOutput();
        EXPECT_EQ(testsupport::zmodempeer::ListDirectory(back.path()),
                  std::vector<std::string>{"large.bin"});
        EXPECT_TRUE(testsupport::common::ReadWholeFile(back / "large.bin") == data);
    }
}

} // namespace
