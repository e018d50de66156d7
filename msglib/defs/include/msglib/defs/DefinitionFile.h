// The file-backed input of a definition load: reads the definition file front
// to back in blocks of 32,768 bytes.
#pragma once

#include "msglib/defs/InputStream.h"
#include "platform/fs/file.h"

#include <cstdint>
#include <memory>
#include <string>

namespace msglib {

class DefinitionFile : public InputStream {
public:
    static constexpr size_t kBufferSize = 32768;

    // Opens the file for binary input, found ignoring letter case (callers
    // name files in any case); InvalidFile "Input file was not opened" when it
    // does not open.
    explicit DefinitionFile(const std::string& fileName);
    ~DefinitionFile() override;
    DefinitionFile(const DefinitionFile&) = delete;
    DefinitionFile& operator=(const DefinitionFile&) = delete;

    uint8_t ReadByte() override;
    uint64_t BytesLeft() const override;
    size_t ReadBlock(uint8_t* out, size_t size) override;

private:
    // The next block of the file into the buffer; false at its end.
    bool Fill();

    platform::fs::File file_;
    bool atEnd_ = false; // the last read came back short: the file ends there
    std::unique_ptr<uint8_t[]> buffer_;
    size_t position_ = kBufferSize;
    size_t filled_ = 0;
    uint64_t fileSize_ = kUnknownSize;
    uint64_t delivered_ = 0; // bytes read from the file into the buffer so far
};

} // namespace msglib
