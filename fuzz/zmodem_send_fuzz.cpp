// Feeds arbitrary bytes, as a receiver's answers (ZRINIT, ZRPOS, ZCRC,
// ZSKIP, ZCOMMAND, ...), to the Zmodem sender sending one file from the
// target folder of a scratch tree; a thread drains what the sender writes.
// Whatever the answers, the send ends (the line closes after them), the
// sent file keeps its bytes and mode, and nothing is created or changed
// anywhere in the tree.
#include "platform/commlib/GFZmodem.h"
#include "testsupport/common/files.h"
#include "testsupport/common/fuzz_check.h"
#include "testsupport/common/scratch_tree.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::common::FuzzCheck;

const testsupport::common::ScratchTree& Tree() {
    static const bool quiet = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    static const testsupport::common::ScratchTree tree("zmodem-send-fuzz");
    (void)quiet;
    return tree;
}

constexpr const char* kClaims = "CLAIM 1\r\nCLAIM 2\r\n\x18\x11\x13 binary \xff\r\n";

// The names in the target, the link included.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const auto& tree = Tree();
    const std::string file = tree.Target() + "/CLAIMS.TXT";
    testsupport::common::WriteWholeFile(file, kClaims);
    ::chmod(file.c_str(), 0640);
    const auto names = Names(tree.Target());

    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
    int buf = 1 << 20;
    ::setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    size_t off = 0;
    while (off < size) {
        ssize_t n = ::write(sv[1], data + off, size - off);
        if (n <= 0) break;
        off += size_t(n);
    }
    ::shutdown(sv[1], SHUT_WR); // the receiver says no more
    std::thread drain([fd = sv[1]] {
        char block[4096];
        while (::read(fd, block, sizeof block) > 0) {
        }
    });
    {
        platform::commlib::GFComWin32 link(sv[0]);
        platform::commlib::GFSerial port(link);
        platform::commlib::GFZmodem z(&port, nullptr);
        z.SetTimeoutMs(5);
        z.SetMaxRetries(2);
        z.Send(file.c_str());
    }
    ::shutdown(sv[0], SHUT_RDWR);
    drain.join();
    ::close(sv[0]);
    ::close(sv[1]);

    FuzzCheck(testsupport::common::ReadWholeFile(file) == kClaims);
    struct stat st {};
    FuzzCheck(::stat(file.c_str(), &st) == 0 && (st.st_mode & 0777) == 0640);
    FuzzCheck(Names(tree.Target()) == names);
    tree.AbortOnChangeOutsideTarget();
    tree.ResetTarget();
    return 0;
}
