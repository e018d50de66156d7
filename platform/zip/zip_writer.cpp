#include "platform/zip/zip_writer.h"

#include <cerrno>
#include <string>

#include "zip_io.h"

namespace platform::zip {

zip_fileinfo EntryInfoAt(int year, int month, int day, int hour, int minute, int second) {
    zip_fileinfo info{};
    if (year < 1980) {
        info.tmz_date.tm_year = 1980;
        info.tmz_date.tm_mday = 1;
        return info;
    }
    info.tmz_date.tm_year = static_cast<uInt>(year);
    info.tmz_date.tm_mon = static_cast<uInt>(month - 1);
    info.tmz_date.tm_mday = static_cast<uInt>(day);
    info.tmz_date.tm_hour = static_cast<uInt>(hour);
    info.tmz_date.tm_min = static_cast<uInt>(minute);
    info.tmz_date.tm_sec = static_cast<uInt>(second);
    return info;
}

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
