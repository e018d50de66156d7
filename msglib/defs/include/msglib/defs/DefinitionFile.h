// The file-backed input of a definition load: reads the definition file front
// to back in blocks of 32,768 bytes, from a file it opens or from one its
// caller opened and keeps.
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
    // Reads a file the caller opened (binary) and positioned, from its
    // position on; the caller keeps it: it stays open afterwards. InvalidFile
    // "Could not open input file" without a file, "Input file was not
    // opened" for one that is not open.
    explicit DefinitionFile(platform::fs::File* stream);
    ~DefinitionFile() override;
    DefinitionFile(const DefinitionFile&) = delete;
    DefinitionFile& operator=(const DefinitionFile&) = delete;

    uint8_t ReadByte() override;
    uint64_t BytesLeft() const override;
    size_t ReadBlock(uint8_t* out, size_t size) override;

private:
    // The bytes from the file's position to its end, when it can tell.
    void MeasureRest();
    // The next block of the file into the buffer; false at its end.
    bool Fill();

    // The file read: the one opened here (owned) or the caller's.
    std::unique_ptr<platform::fs::File> ownedFile_;
    platform::fs::File* file_ = nullptr;
    bool atEnd_ = false; // the last read came back short: the file ends there
    std::unique_ptr<uint8_t[]> buffer_;
    size_t position_ = kBufferSize;
    size_t filled_ = 0;
    uint64_t fileSize_ = kUnknownSize;
    uint64_t delivered_ = 0; // bytes read from the file into the buffer so far
};

} // namespace msglib
