/*
 * Decides whether a window could be shown, by looking at the environment and probing for a display
 * server. FindDisplay takes a named platform first, then tries the X display, then looks for a
 * Wayland socket. XServerAnswers splits the X name into host and number and passes them to a local
 * or TCP probe, both of which end in Connects.
 */
#include "platform/prompt/display.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::prompt {
namespace {

// Applies to one connection attempt, so each address of a host gets its own wait.
constexpr int kConnectWaitMillis = 3000;

// Unset and empty variables look the same to callers. The view points into the environment and
// holds only until that variable is changed.
std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

// Connects a non-blocking socket, waiting at most the connect limit for a
// connection that is under way.
bool Connects(int domain, const sockaddr* address, socklen_t length) {
    const int fd = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool connected = ::connect(fd, address, length) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int ready;
        while ((ready = ::poll(&p, 1, kConnectWaitMillis)) < 0 && errno == EINTR) {
        }
        int error = 0;
        socklen_t size = sizeof error;
        // A writable socket only means that the attempt has ended; SO_ERROR tells whether it
        // succeeded. A timeout leaves ready at 0.
        connected =
            ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::close(fd);
    return connected;
}

bool LocalSocketAnswers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // An abstract name starts with a zero byte and is bounded by this length alone, so no
    // terminator may be counted; a file path includes its terminator. "/tmp/.X11-unix/X0" has 17
    // characters and adds 18 either way.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                    path.size() + (abstract ? 0 : 1));
    return Connects(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

bool TcpAnswers(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool answers = false;
    for (addrinfo* a = found; a != nullptr && !answers; a = a->ai_next)
        answers = Connects(a->ai_family, a->ai_addr, a->ai_addrlen);
    ::freeaddrinfo(found);
    return answers;
}

} // namespace

bool XServerAnswers(std::string_view display) {
    // The last colon separates the number, so the colons of "[::1]:0" stay in the host.
    const size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = display.substr(0, colon);
    std::string_view rest = display.substr(colon + 1);
    // "host::N" names a DECnet node; nothing speaks it here.
    if (!host.empty() && host.back() == ':') return false;
    int number = 0;
    size_t digits = 0;
    // The bound keeps the number from overflowing: ":1234567" stops at 123456, and the 7 left over
    // is then refused below. A screen suffix such as ".0" is accepted and ignored.
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && number < 100000)
        number = number * 10 + (rest[digits++] - '0');
    if (digits == 0 || (digits < rest.size() && rest[digits] != '.')) return false;
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        return LocalSocketAnswers(path, true) || LocalSocketAnswers(path, false);
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return TcpAnswers(std::string(host), 6000 + number);
}

DisplayKind FindDisplay(std::string_view platform, std::string_view x11Display,
                        std::string_view waylandDisplay, std::string_view runtimeDir) {
    if (!platform.empty()) return DisplayKind::Chosen;
    if (!x11Display.empty() && XServerAnswers(x11Display)) return DisplayKind::Reachable;
    if (!waylandDisplay.empty()) {
        std::string socket(waylandDisplay);
        // A relative name needs the runtime folder; an absolute path is used as it is.
        if (socket.front() != '/') {
            if (runtimeDir.empty()) return DisplayKind::Missing;
            socket = std::string(runtimeDir) + "/" + socket;
        }
        struct stat st;
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return DisplayKind::Reachable;
    }
    return DisplayKind::Missing;
}

DisplayKind FindDisplay() {
    return FindDisplay(Env("QT_QPA_PLATFORM"), Env("DISPLAY"), Env("WAYLAND_DISPLAY"),
                       Env("XDG_RUNTIME_DIR"));
}

} // namespace platform::prompt
