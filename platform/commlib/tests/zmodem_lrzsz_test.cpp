// Our engine against lrzsz over pseudo-terminal pairs, both directions.
#include "platform/commlib/GFZmodem.h"
#include "testsupport/pty_peer.h"

#include <gtest/gtest.h>

using namespace platform::commlib;
using testsupport::ChildProgram;
using testsupport::PtyPair;
using testsupport::TempDir;

namespace {

constexpr int kPeerLimitMs = 60000;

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
        contents.push_back(testsupport::WriteRandomFile(path, size, seed++));
        paths.push_back(path);
    }
    PtyPair pty;
    ChildProgram rz({"rz", "-y", "-b"}, to.Path(), pty.Slave());
    pty.CloseSlave();
    GFComWin32 link(pty.Master());
    GFSerial port(link);
    GFZmodem z(&port, nullptr);
    z.SetTimeoutMs(20000);
    EXPECT_EQ(z.SendFiles(paths), 0);
    EXPECT_EQ(rz.Wait(kPeerLimitMs), 0) << rz.ErrorOutput();
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(testsupport::ReadWholeFile(to / ("file" + std::to_string(i) + ".bin")) ==
                    contents[i])
            << "file " << i;
}

TEST_P(ZmodemLrzsz, SzSendsWeReceive) {
    TempDir from, to;
    std::vector<std::string> args{"sz", "-b"};
    std::vector<std::string> contents;
    unsigned seed = 7;
    for (size_t size : GetParam()) {
        std::string name = "file" + std::to_string(contents.size()) + ".bin";
        contents.push_back(testsupport::WriteRandomFile(from / name, size, seed++));
        args.push_back(name);
    }
    PtyPair pty;
    ChildProgram sz(args, from.Path(), pty.Slave());
    pty.CloseSlave();
    GFComWin32 link(pty.Master());
    GFSerial port(link);
    GFZmodem z(&port, nullptr);
    z.SetTimeoutMs(20000);
    EXPECT_EQ(z.Receive(to.Path().c_str()), 0);
    EXPECT_EQ(sz.Wait(kPeerLimitMs), 0) << sz.ErrorOutput();
    ASSERT_EQ(z.ReceivedFiles().size(), contents.size());
    for (size_t i = 0; i < contents.size(); ++i)
        EXPECT_TRUE(testsupport::ReadWholeFile(to / ("file" + std::to_string(i) + ".bin")) ==
                    contents[i])
            << "file " << i;
    // Nothing else is left in the folder (no temporary files).
    EXPECT_EQ(testsupport::ListDirectory(to.Path()).size(), contents.size());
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
    std::string data = testsupport::WriteRandomFile(from / "f.bin", 200000, 11);
    std::vector<std::string> args{"sz", "-b"};
    for (const auto& o : GetParam())
        args.push_back(o);
    args.push_back("f.bin");
    PtyPair pty;
    ChildProgram sz(args, from.Path(), pty.Slave());
    pty.CloseSlave();
    GFComWin32 link(pty.Master());
    GFSerial port(link);
    GFZmodem z(&port, nullptr);
    z.SetTimeoutMs(20000);
    EXPECT_EQ(z.Receive(to.Path().c_str()), 0);
    EXPECT_EQ(sz.Wait(kPeerLimitMs), 0) << sz.ErrorOutput();
    EXPECT_TRUE(testsupport::ReadWholeFile(to / "f.bin") == data);
}

TEST_P(ZmodemLrzszOptions, WeSendRzReceives) {
    TempDir from, to;
    std::string data = testsupport::WriteRandomFile(from / "f.bin", 200000, 12);
    std::vector<std::string> args{"rz", "-y", "-b"};
    for (const auto& o : GetParam())
        if (o == "-e") args.push_back(o); // the one option rz shares
    PtyPair pty;
    ChildProgram rz(args, to.Path(), pty.Slave());
    pty.CloseSlave();
    GFComWin32 link(pty.Master());
    GFSerial port(link);
    GFZmodem z(&port, nullptr);
    z.SetTimeoutMs(20000);
    EXPECT_EQ(z.SendFiles({from / "f.bin"}), 0);
    EXPECT_EQ(rz.Wait(kPeerLimitMs), 0) << rz.ErrorOutput();
    EXPECT_TRUE(testsupport::ReadWholeFile(to / "f.bin") == data);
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
