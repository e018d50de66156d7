#include "platform/zip/zip_writer.h"

#include <cerrno>
#include <string>

#include "zip_io.h"

namespace platform::zip {

ZipWriter::~ZipWriter() {
    Close();
}

fs::Status ZipWriter::Create(std::string_view path) {
    Close();
    zlib_filefunc64_def funcs{};
    FillFileFuncs(funcs, &ioStatus_);
    ioStatus_ = {};
    const std::string p(path);
    zip_ = zipOpen2_64(p.c_str(), APPEND_STATUS_CREATE, nullptr, &funcs);
    if (zip_) return {};
    if (!ioStatus_) return ioStatus_;
    return fs::Status::FromErrno(EIO);
}

bool ZipWriter::Close() {
    if (!zip_) return true;
    const int rc = zipClose(zip_, nullptr);
    zip_ = nullptr;
    return rc == ZIP_OK;
}

} // namespace platform::zip
