// Feeds arbitrary bytes, as a sender's side of the line, to the Zmodem
// receiver. Whatever arrives, it must end (the line closes after the input),
// and nothing anywhere in the scratch tree may change outside its target
// folder (the tree's link, siblings and read-only file included).
#include "platform/commlib/GFZmodem.h"
#include "testsupport/common/scratch_tree.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const testsupport::common::ScratchTree& Tree() {
    static const bool quiet = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    static const testsupport::common::ScratchTree tree("zmodem-fuzz");
    (void)quiet;
    return tree;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const auto& tree = Tree();
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
    int buf = 1 << 20;
    ::setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    ::setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    size_t off = 0;
    while (off < size) {
        ssize_t n = ::write(sv[1], data + off, size - off);
        if (n <= 0) break;
        off += size_t(n);
    }
    ::shutdown(sv[1], SHUT_WR); // the sender says no more
    {
        platform::commlib::GFComWin32 link(sv[0]);
        platform::commlib::GFSerial port(link);
        platform::commlib::GFZmodem z(&port, nullptr);
        z.SetTimeoutMs(5);
        z.SetMaxRetries(2);
        z.Receive(tree.Target().c_str());
    }
    ::close(sv[0]);
    ::close(sv[1]);
    tree.AbortOnChangeOutsideTarget();
    tree.ResetTarget();
    return 0;
}
