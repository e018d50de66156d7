// The serial side of a connected call: a comm link over the call's descriptor,
// the serial port that reads and writes through it, its data format, its line
// status and the modem object that reads the host's text line by line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::commlib {

// A comm link over the descriptor of a connected call. The descriptor belongs
// to whoever made the call (the line manager closes it); the link never
// closes it. A second form takes separate read and write descriptors, so the
// link can run over standard input and output or a pair of pipes.
//
// While the link exists its descriptors are non-blocking, so every write
// ends within its time limit even when the other side stops reading (a
// blocking pipe or terminal would hold a write for ever); the link puts back
// the descriptors' own mode when it goes.
class GFComWin32 {
public:
    // `inQueue` and `outQueue` size the link's buffers; `flags` is reserved.
    GFComWin32(int handle, int inQueue = 4096, int outQueue = 2048, int flags = 0);
    struct Pair {
        int readFd;
        int writeFd;
    };
    explicit GFComWin32(Pair fds, int inQueue = 4096, int outQueue = 2048);
    virtual ~GFComWin32();
    GFComWin32(const GFComWin32&) = delete;
    GFComWin32& operator=(const GFComWin32&) = delete;

    bool IsOpen() const { return readFd_ >= 0 && writeFd_ >= 0; }
    int ReadFd() const { return readFd_; }
    int WriteFd() const { return writeFd_; }
    size_t InQueue() const { return inQueue_; }
    size_t OutQueue() const { return outQueue_; }

    // Bytes read, 0 when none came within `timeoutMs`, -1 when the other side
    // hung up or the descriptor failed.
    long Read(char* buffer, size_t size, int timeoutMs);
    // Writes all of `data` within `timeoutMs`.
    bool Write(std::string_view data, int timeoutMs);
    // Drops what has arrived and not been read, and what waits to be sent.
    void Purge();
    // True when the other side hung up (a pseudo-terminal's master closed, a
    // pipe's writer gone).
    bool HungUp() const;

    // 1 while the call is carried, 0 once it is lost. A device with modem-
    // control lines reports its carrier-detect line (the port is opened so
    // that a lost carrier is silence, not an error, so this is the only way
    // to see it); a device without them (a pseudo-terminal, a pipe) has
    // carrier for as long as the other side is there.
    virtual int Carrier() const;
    // For devices whose carrier line says nothing (some adapters): carrier
    // then follows only the other side being there, as on a device without
    // modem-control lines. Off by default.
    void SetAssumeCarrier(bool on) { assumeCarrier_ = on; }
    bool AssumeCarrier() const { return assumeCarrier_; }

private:
    int readFd_ = -1;
    int writeFd_ = -1;
    size_t inQueue_;
    size_t outQueue_;
    bool assumeCarrier_ = false;
    // Descriptors this link made non-blocking; the destructor makes them
    // blocking again.
    bool madeReadNonBlocking_ = false;
    bool madeWriteNonBlocking_ = false;
};

// A serial port over a comm link, with a read buffer of its own. It owns no
// descriptor.
class GFSerial {
public:
    explicit GFSerial(GFComWin32& link);
    virtual ~GFSerial();
    GFSerial(const GFSerial&) = delete;
    GFSerial& operator=(const GFSerial&) = delete;

    GFComWin32& Link() { return link_; }

    // Sends `text`. A length of -2 sends the text up to its terminator as one
    // input line for the host (the text and a carriage return; an empty text is
    // a bare line end); -1 sends the text up to its terminator as it stands;
    // any other length sends that many bytes. 0 when sent, a negative value
    // when the port could not take it.
    int PutString(const char* text, int length = -2);
    // Sends bytes as they stand; 0 when sent, negative when not.
    int PutBuffer(std::string_view data);
    int PutChar(char c) { return PutBuffer(std::string_view(&c, 1)); }

    // The next byte (0..255), kTimeout when none came within `timeoutMs`,
    // kHangUp when the other side is gone.
    static constexpr int kTimeout = -1;
    static constexpr int kHangUp = -2;
    int GetChar(int timeoutMs) {
        if (pos_ < end_) return static_cast<unsigned char>(buffer_[pos_++]);
        return Fill(timeoutMs);
    }
    // The next byte without taking it, or kTimeout / kHangUp.
    int PeekChar(int timeoutMs);
    // The bytes already read from the line and not yet taken (none are
    // waited for); Take(n) takes the first n of them.
    std::string_view Buffered() const {
        return std::string_view(buffer_).substr(pos_, end_ - pos_);
    }
    void Take(size_t n) { pos_ += std::min(n, end_ - pos_); }
    // True when a byte can be read without waiting.
    bool InputPending();
    // Drops buffered and arrived input.
    void ClearInput();
    int WriteTimeoutMs() const { return writeTimeoutMs_; }
    void SetWriteTimeoutMs(int ms) { writeTimeoutMs_ = ms; }

private:
    int Fill(int timeoutMs);

    GFComWin32& link_;
    std::string buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    int writeTimeoutMs_ = 30000;
};

// The data format of a serial port: its rate.
class GFDataFormat {
public:
    explicit GFDataFormat(GFSerial& port);
    ~GFDataFormat();
    // The line rate in bits per second, 0 when the device has none.
    long BaudRate() const;

private:
    GFSerial& port_;
};

// The modem-control state of a serial port.
class GFLineStatus {
public:
    explicit GFLineStatus(GFSerial& port);
    ~GFLineStatus();
    // Reads the lines again.
    void Status();
    // 1 while carrier is up, as the comm link reports it (GFComWin32::Carrier)
    // at the last Status.
    int Carrier() const { return carrier_; }

private:
    GFSerial& port_;
    int carrier_ = 0;
};

// The modem object: reads the host's text through the serial port.
class GFModem {
public:
    GFModem();
    virtual ~GFModem();
    // Works over `port` from now on; 0 when it can.
    virtual int Attach(GFSerial* port, int flags);
    // Reads one line of text into `buffer` (at most `maximum` characters and a
    // terminator): the bytes up to a line end (which is taken but not kept),
    // or as many as came, waiting at most `timeoutMs` for each. CR, LF and
    // CR LF each end a line, also when the LF of a CR LF arrives in a later
    // read. 0 when a text was read, possibly empty (a bare line end, or
    // nothing within the time-out); -1 when the other side is gone or no port
    // is attached.
    virtual int ReadLine(char* buffer, int maximum, int timeoutMs);

private:
    GFSerial* port_ = nullptr;
    // The last line ended with a CR whose LF had not arrived yet: an LF that
    // comes first in the next read belongs to that line end.
    bool afterCr_ = false;
};

} // namespace platform::commlib
