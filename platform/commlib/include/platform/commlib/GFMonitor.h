// The transfer monitor: the Zmodem engine keeps the current file's name,
// length and bytes done in it and calls Update repeatedly while a transfer
// runs; a nonzero answer from Update ends the transfer with that result.
#pragma once

#include <cstdint>
#include <string>

namespace platform::commlib {

class GFMonitor {
public:
    GFMonitor() = default;
    virtual ~GFMonitor() = default;

    // Called once when a transfer starts.
    virtual void Initialize() {}
    // The progress call. `status` is 0 while the transfer goes on. Returning
    // anything but 0 ends the transfer, and that value becomes its result.
    virtual int Update(int status) { return status; }
    // A line about the transfer (a file skipped, a retry).
    virtual void TransferMessage(const char* /*text*/) {}
    // Asked between blocks: nonzero ends the transfer as cancelled by the user.
    virtual int TransferAbort() { return 0; }
    // Text that arrived outside the protocol.
    virtual void AsciiPrinter(const char* /*text*/) {}

    const std::string& FileName() const { return fileName_; }
    uint32_t FileLength() const { return fileLength_; }
    uint32_t ByteCount() const { return byteCount_; }

    // Kept current by the engine.
    void SetFileName(std::string name) { fileName_ = std::move(name); }
    void SetFileLength(uint32_t length) { fileLength_ = length; }
    void SetByteCount(uint32_t count) { byteCount_ = count; }

private:
    std::string fileName_;
    uint32_t fileLength_ = 0;
    uint32_t byteCount_ = 0;
};

} // namespace platform::commlib
