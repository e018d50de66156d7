// zmodem: sends or receives files with Zmodem on standard input and output,
// so it can be paired with sz or rz through socat or a pseudo-terminal.
//   zmodem send FILE...
//   zmodem receive DIR
// Exit status 0 on success; otherwise the result's text goes to standard
// error and the status is 1 (2 for a wrong command line).
// ZMODEM_TIMEOUT_MS in the environment, when set to a positive number, is how
// long each wait for the other side and each write may take (otherwise 10 s
// and 30 s). ZMODEM_WRITE_TIMEOUT_MS, when set, overrides the write limit
// alone, so a blocked output can time out quickly while a slow peer still
// gets the full wait for its answers.
#include "platform/commlib/GFZmodem.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace platform::commlib;

namespace {

// Puts a terminal on standard input and output into raw mode while the
// transfer runs, and restores it afterwards.
class RawTerminal {
public:
    RawTerminal() {
        for (int fd : {0, 1}) {
            termios tio{};
            if (!::isatty(fd) || ::tcgetattr(fd, &tio) != 0) continue;
            saved_.push_back({fd, tio});
            ::cfmakeraw(&tio);
            tio.c_cc[VMIN] = 1;
            tio.c_cc[VTIME] = 0;
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    ~RawTerminal() {
        for (auto& [fd, tio] : saved_)
            ::tcsetattr(fd, TCSADRAIN, &tio);
    }

private:
    std::vector<std::pair<int, termios>> saved_;
};

// A time limit from the environment variable `name`, or 0 when none is set.
int TimeoutFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    int ms = 0;
    if (!text || std::from_chars(text, text + std::strlen(text), ms).ec != std::errc()) return 0;
    return ms > 0 ? ms : 0;
}

int Usage() {
    std::fputs("usage: zmodem send FILE...\n       zmodem receive DIR\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string command = argv[1];
    if (command != "send" && command != "receive") return Usage();
    if (command == "receive" && argc != 3) return Usage();
    // A vanished peer shows as a failed write, not as the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    int result;
    {
        RawTerminal raw;
        GFComWin32 link(GFComWin32::Pair{0, 1});
        GFSerial port(link);
        GFZmodem zmodem(&port, nullptr);
        if (int ms = TimeoutFromEnvironment("ZMODEM_TIMEOUT_MS")) {
            zmodem.SetTimeoutMs(ms);
            port.SetWriteTimeoutMs(ms);
        }
        if (int ms = TimeoutFromEnvironment("ZMODEM_WRITE_TIMEOUT_MS")) port.SetWriteTimeoutMs(ms);
        if (command == "send") {
            std::vector<std::string> files(argv + 2, argv + argc);
            result = zmodem.SendFiles(files);
        } else {
            result = zmodem.Receive(argv[2]);
        }
    }
    if (result == 0) return 0;
    const char* text = ZmodemResultText(result);
    std::fprintf(stderr, "%s\n", text ? text : "General transfer error in ZModem Transfer!");
    return 1;
}
