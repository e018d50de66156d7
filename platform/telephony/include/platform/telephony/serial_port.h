// One serial device opened for a modem: raw 8N1 through termios, locked
// against other programs with flock, non-blocking, with reads and writes that
// wait in poll for at most a given time. A device another program holds is
// left alone, and a device we opened gets back the settings it had.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <termios.h>

namespace platform::telephony {

// The waiting read and write of a serial device, on any non-blocking or
// blocking descriptor (a device, one side of a pseudo-terminal, a pipe).
// WriteAllFd writes all of `data`, waiting at most `timeoutMs` in all.
bool WriteAllFd(int fd, std::string_view data, int timeoutMs);
// ReadSomeFd reads what has arrived, waiting at most `timeoutMs` for the first
// byte: the bytes read, 0 when none came in time, -1 when the other side hung
// up or the descriptor failed.
long ReadSomeFd(int fd, char* buffer, unsigned long size, int timeoutMs);

class SerialPort {
public:
    enum class OpenResult { Ok, InUse, Missing, NotTerminal, Failed };

    SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;
    ~SerialPort();

    // Opens and locks the device and sets it raw at `baudRate`, with the
    // modem-control lines not needed to open (CLOCAL) and dropped should the
    // program end with the device still open (HUPCL). `error` receives the
    // reason when the result is not Ok.
    // A device that another program holds (its flock taken, or set to
    // exclusive use) gives InUse before anything about it is changed:
    // exclusive use does not keep root out, so it is asked for explicitly.
    OpenResult Open(const std::string& path, int baudRate, std::string* error = nullptr);
    // Puts back the terminal settings the device had when it was opened
    // (unread input is dropped first), then closes it.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // Writes all of `data`, waiting at most `timeoutMs` in all.
    bool WriteAll(std::string_view data, int timeoutMs);
    // Reads what has arrived, waiting at most `timeoutMs` for the first byte.
    // Returns the bytes read, 0 when none came in time, -1 when the device
    // hung up or failed.
    long ReadSome(char* buffer, unsigned long size, int timeoutMs);
    void DiscardInput();

    // Raises or drops DTR. Devices without modem-control lines (pseudo-
    // terminals) take the zero-speed request instead, which is harmless there.
    void SetDtr(bool on);
    // Carrier detect, or nullopt when the device has no modem-control lines.
    std::optional<bool> Carrier() const;

    // True when `path` is a serial device worth offering: a terminal, and for
    // a UART driver one whose port type is known (not an empty slot).
    static bool LooksLikeSerialDevice(const std::string& path);

private:
    int fd_ = -1;
    int baudRate_ = 0;
    termios found_{}; // the settings the device had before Open changed them
};

} // namespace platform::telephony
