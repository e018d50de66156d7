// Finding a display: a named window platform is taken as it stands; an X
// display counts only when something accepts a connection there (a local
// abstract socket of the display's number, or TCP port 6000 + N); a Wayland
// socket counts when it exists.
#include "platform/prompt/display.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

using namespace platform::prompt;

namespace {

// A listening socket, closed with the object.
class Listener {
public:
    // Abstract local socket "/tmp/.X11-unix/X<number>", as an X server binds it.
    static Listener LocalDisplay(int number) {
        Listener l(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying from the second byte leaves the first one zero, which marks the name as
        // abstract.
        std::memcpy(address.sun_path + 1, path.data(), path.size());
        // Every byte within the length belongs to an abstract name. Passing the full structure
        // size would bind a different, zero-padded name that the probe would not find.
        const socklen_t length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        l.ok_ = ::bind(l.fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                ::listen(l.fd_, 4) == 0;
        return l;
    }
    // A socket file at `path`.
    static Listener SocketFile(const std::string& path) {
        Listener l(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The last byte stays zero from the initialization, so the path is always terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        l.ok_ = ::bind(l.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(l.fd_, 4) == 0;
        return l;
    }
    // TCP on the loopback address, on a port the system chooses.
    static Listener Tcp() {
        Listener l(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Port 0 in the zeroed address asks the system for a free port; getsockname then writes
        // the chosen one back into the address.
        l.ok_ = ::bind(l.fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                ::listen(l.fd_, 4) == 0 &&
                ::getsockname(l.fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        l.port_ = ntohs(address.sin_port);
        return l;
    }
    // The factories return by value, so ownership must be movable. Setting the source to -1 keeps
    // its destructor from closing the descriptor a second time.
    Listener(Listener&& other) noexcept : fd_(other.fd_), ok_(other.ok_), port_(other.port_) {
        other.fd_ = -1;
    }
    ~Listener() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Ok() const { return ok_; }
    int Port() const { return port_; }

private:
    // When socket() failed, the descriptor is -1: bind then fails too, ok_ stays false and the
    // destructor closes nothing.
    explicit Listener(int fd) : fd_(fd) {}
    int fd_;
    bool ok_ = false;
    int port_ = 0;
};

// A display number no X server of this machine uses.
int UnusedDisplayNumber() {
    // Gives 30000 to 49999, well above usual display numbers, and differs between most processes
    // running at once. Process 41234 gets 31234.
    return 30000 + static_cast<int>(::getpid() % 20000);
}

} // namespace

TEST(DisplayTest, ANamedPlatformIsTakenAsItStands) {
    EXPECT_EQ(FindDisplay("offscreen", "", "", ""), DisplayKind::Chosen);
    // This display name would be refused if it were examined; a named platform wins before that.
    EXPECT_EQ(FindDisplay("xcb", ":1234567", "", ""), DisplayKind::Chosen);
}

TEST(DisplayTest, NoDisplayNamedIsMissing) {
    EXPECT_EQ(FindDisplay("", "", "", ""), DisplayKind::Missing);
    EXPECT_EQ(FindDisplay("", "", "wayland-0", ""), DisplayKind::Missing);
}

TEST(DisplayTest, ALocalXDisplayCountsOnlyWhileSomethingListensOnIt) {
    const int number = UnusedDisplayNumber();
    const std::string display = ":" + std::to_string(number);
    EXPECT_FALSE(XServerAnswers(display));
    EXPECT_EQ(FindDisplay("", display, "", ""), DisplayKind::Missing);
    {
        Listener server = Listener::LocalDisplay(number);
        ASSERT_TRUE(server.Ok());
        // Nobody accepts these connections, so each probe stays in the listen queue even after it
        // closes. The three names and the FindDisplay call below make four, which the backlog of 4
        // holds; raise it when adding probes.
        for (const std::string& name : {display, display + ".0", "unix" + display})
            EXPECT_TRUE(XServerAnswers(name)) << name;
        EXPECT_EQ(FindDisplay("", display, "", ""), DisplayKind::Reachable);
    }
    // The block's end closed the listener, and an abstract name vanishes with its socket.
    EXPECT_FALSE(XServerAnswers(display));
}

TEST(DisplayTest, ARemoteXDisplayIsPortSixThousandAndItsNumber) {
    Listener server = Listener::Tcp();
    ASSERT_TRUE(server.Ok());
    // The display number is the port minus 6000 and cannot be negative. Port 40000, for example,
    // is display 34000.
    if (server.Port() < 6000) GTEST_SKIP() << "the system chose port " << server.Port();
    const int number = server.Port() - 6000;
    EXPECT_TRUE(XServerAnswers("127.0.0.1:" + std::to_string(number)));
    EXPECT_TRUE(XServerAnswers("127.0.0.1:" + std::to_string(number) + ".0"));
    // One display further along nobody listens.
    EXPECT_FALSE(XServerAnswers("127.0.0.1:" + std::to_string(number + 1)));
}

TEST(DisplayTest, MalformedDisplayNamesAnswerNothing) {
    // The names without a colon fail first; ":" and ":x" have no digit, ":0x" has a stray
    // character after the number, and "host::0" has a double colon.
    for (const char* name : {"", "0", ":", ":x", ":0x", "host::0", "localhost"})
        EXPECT_FALSE(XServerAnswers(name)) << name;
}

TEST(DisplayTest, AWaylandSocketCountsWhereTheRuntimeFolderHoldsIt) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("display-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The folder exists but holds no socket yet.
    EXPECT_EQ(FindDisplay("", "", "wayland-9", dir.string()), DisplayKind::Missing);
    {
        Listener compositor = Listener::SocketFile((dir / "wayland-9").string());
        ASSERT_TRUE(compositor.Ok());
        EXPECT_EQ(FindDisplay("", "", "wayland-9", dir.string()), DisplayKind::Reachable);
        // An absolute socket path works with no runtime folder given.
        EXPECT_EQ(FindDisplay("", "", (dir / "wayland-9").string(), ""), DisplayKind::Reachable);
    }
    // Closing a listener leaves its socket file behind, so the folder is removed with its
    // contents.
    std::filesystem::remove_all(dir);
}
