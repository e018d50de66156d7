#include "msglib/defs/DefinitionFile.h"

#include "DefinitionFormat.h"
#include "msglib/text/Exceptions.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <new>

namespace msglib {

DefinitionFile::DefinitionFile(const std::string& fileName) {
    std::ifstream* file = nullptr;
    try {
        file = new std::ifstream();
    } catch (const std::bad_alloc&) {
        throw InvalidFile(loadtext::kCouldNotOpen);
    }
    // Callers and stored maps may name the file in the Windows spelling
    // (backslashes, a drive, another letter case); it is found ignoring case.
    // A directory is no definition file.
    std::string path = platform::fs::ResolveCase(fileName);
    if (platform::fs::InjectedFault(platform::fs::Op::Open, path) == 0 &&
        !platform::fs::IsDirectory(path))
        file->open(path, std::ios::in | std::ios::binary);
    if (!file->is_open()) {
        delete file;
        throw InvalidFile(loadtext::kNotOpened);
    }
    stream_ = file;
    ownsStream_ = true;
    // The size bounds the counts a file may declare; a source that cannot
    // tell its size (a pipe) leaves the bound unknown.
    std::streampos start = file->tellg();
    if (start != std::streampos(-1) && file->seekg(0, std::ios::end)) {
        std::streampos end = file->tellg();
        if (end != std::streampos(-1) && end >= start) fileSize_ = uint64_t(end - start);
        file->seekg(start);
    }
    file->clear();
    buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
    position_ = kBufferSize;
    filled_ = 0;
}

DefinitionFile::~DefinitionFile() {
    if (ownsStream_) delete stream_;
}

uint8_t DefinitionFile::ReadByte() {
    if (position_ >= filled_) {
        if (stream_->eof()) throw InvalidFile(loadtext::kUnexpectedEnd);
        stream_->read(reinterpret_cast<char*>(buffer_.get()), std::streamsize(kBufferSize));
        filled_ = size_t(stream_->gcount());
        delivered_ += filled_;
        position_ = 0;
        if (filled_ == 0) throw InvalidFile(loadtext::kUnexpectedEnd);
    }
    return buffer_[position_++];
}

uint64_t DefinitionFile::BytesLeft() const {
    if (fileSize_ == kUnknownSize) return kUnknownSize;
    uint64_t consumed = delivered_ - (filled_ - std::min(position_, filled_));
    return fileSize_ > consumed ? fileSize_ - consumed : 0;
}

} // namespace msglib
