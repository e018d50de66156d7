// Feeds arbitrary bytes, as a sender's side of the line, to the Zmodem
// receiver. Whatever arrives, it must end (the line closes after the input),
// and nothing may land outside its target folder.
#include "platform/commlib/GFZmodem.h"
#include "testsupport/common/temp_dir.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::filesystem::path Root() {
    static std::filesystem::path root = [] {
        std::signal(SIGPIPE, SIG_IGN);
        static const testsupport::common::TempDir scratch("zmodem-fuzz");
        std::filesystem::path dir = scratch.path();
        std::filesystem::create_directory(dir / "target");
        return dir;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    std::filesystem::path root = Root();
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
        z.Receive((root / "target").c_str());
    }
    ::close(sv[0]);
    ::close(sv[1]);
    // Only the target folder may have gained anything.
    for (const auto& e : std::filesystem::directory_iterator(root))
        if (e.path().filename() != "target") std::abort();
    for (const auto& e : std::filesystem::directory_iterator(root / "target"))
        std::filesystem::remove_all(e.path());
    return 0;
}
