#include "msglib/defs/DefinitionFile.h"

#include "DefinitionFormat.h"
#include "msglib/text/Exceptions.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <new>

namespace msglib {

namespace {

std::unique_ptr<uint8_t[]> NewBuffer() {
    try {
        return std::make_unique<uint8_t[]>(DefinitionFile::kBufferSize);
    } catch (const std::bad_alloc&) {
        throw InvalidFile(loadtext::kCouldNotOpen);
    }
}

} // namespace

DefinitionFile::DefinitionFile(const std::string& fileName) : buffer_(NewBuffer()) {
    // Callers and stored maps may name the file in the Windows spelling
    // (backslashes, a drive, another letter case); it is found ignoring case.
    // A directory is no definition file.
    ownedFile_ = std::make_unique<platform::fs::File>();
    file_ = ownedFile_.get();
    std::string path = platform::fs::ResolveCase(fileName);
    if (platform::fs::IsDirectory(path) || !file_->Open(path, platform::fs::File::Access::Read))
        throw InvalidFile(loadtext::kNotOpened);
    MeasureRest();
}

DefinitionFile::DefinitionFile(platform::fs::File* stream) : file_(stream) {
    if (!stream) throw InvalidFile(loadtext::kCouldNotOpen);
    if (!stream->IsOpen()) throw InvalidFile(loadtext::kNotOpened);
    buffer_ = NewBuffer();
    MeasureRest();
}

void DefinitionFile::MeasureRest() {
    // The size bounds the counts a file may declare; a source that cannot
    // tell its size (a pipe) leaves the bound unknown.
    int64_t start = file_->Tell();
    int64_t end = start >= 0 ? file_->Size() : -1;
    if (start >= 0 && end >= start) fileSize_ = uint64_t(end - start);
    position_ = kBufferSize;
    filled_ = 0;
}

DefinitionFile::~DefinitionFile() = default;

bool DefinitionFile::Fill() {
    if (atEnd_) return false;
    // The block is filled unless the file ends first (a pipe may hand over
    // less at a time); a failed read ends the input as the end of the file
    // does.
    filled_ = 0;
    while (filled_ < kBufferSize) {
        int64_t got = file_->Read(buffer_.get() + filled_, kBufferSize - filled_);
        if (got <= 0) break;
        filled_ += size_t(got);
    }
    atEnd_ = filled_ < kBufferSize;
    delivered_ += filled_;
    position_ = 0;
    return filled_ > 0;
}

uint8_t DefinitionFile::ReadByte() {
    if (position_ >= filled_ && !Fill()) throw InvalidFile(loadtext::kUnexpectedEnd);
    return buffer_[position_++];
}

size_t DefinitionFile::ReadBlock(uint8_t* out, size_t size) {
    size_t read = 0;
    while (read < size) {
        if (position_ >= filled_ && !Fill()) break;
        size_t n = std::min(size - read, filled_ - position_);
        std::copy_n(buffer_.get() + position_, n, out + read);
        position_ += n;
        read += n;
    }
    return read;
}

uint64_t DefinitionFile::BytesLeft() const {
    if (fileSize_ == kUnknownSize) return kUnknownSize;
    uint64_t consumed = delivered_ - (filled_ - std::min(position_, filled_));
    return fileSize_ > consumed ? fileSize_ - consumed : 0;
}

} // namespace msglib
