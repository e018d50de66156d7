// Another program's hold on a terminal device, for tests of code that must
// leave such a device alone: a child process opens the device, sets it to
// cooked mode at 9600 baud, and holds it with flock or in exclusive mode
// until the holder is destroyed. Also the terminal-settings helpers those
// tests compare with.
#pragma once

#include <string>
#include <termios.h>

namespace testsupport::fakemodem {

enum class TtyHold { Flock, Exclusive };

class TtyHolder {
public:
    // Returns once the child holds the device (waiting at most a minute);
    // failures throw std::runtime_error.
    TtyHolder(const std::string& path, TtyHold hold);
    ~TtyHolder();
    TtyHolder(const TtyHolder&) = delete;
    TtyHolder& operator=(const TtyHolder&) = delete;

    // Has the holding process write `text` to the device, as a program
    // writing to its terminal does.
    void Write(const std::string& text);

private:
    // What arrives here the child writes to the device; closing it ends the child.
    int controlFd_ = -1;
    int pid_ = -1;
};

// Cooked mode (line editing, echo, CR LF handling, signals) at 9600 baud: how
// a terminal program leaves its device. Safe to call in a forked child.
bool SetCooked9600(int fd);

// Every terminal setting of `fd` as one text (flags, line discipline, control
// characters, speeds), so that two states compare and print readably. Empty
// when the settings cannot be read.
std::string TerminalSettingsText(int fd);

} // namespace testsupport::fakemodem
