#include "zip_io.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>

#include "platform/fs/file.h"

namespace platform::zip {
namespace {

// One open archive file; `failed` is what minizip asks of ferror().
struct Stream {
    fs::File file;
    bool failed = false;
};

// Keeps the first failure of the archive file's I/O for the caller.
void Record(voidpf opaque, const fs::Status& status) {
    auto* kept = static_cast<fs::Status*>(opaque);
    if (kept && kept->ok()) *kept = status;
}

voidpf ZCALLBACK OpenFile(voidpf opaque, const void* filename, int mode) {
    // An existing archive is opened for writing only when minizip asks to
    // write: a read-only archive (a set-up file in a program folder an
    // administrator installed) must still be read.
    fs::File::Access access = fs::File::Access::Read;
    if (mode & ZLIB_FILEFUNC_MODE_CREATE)
        access = fs::File::Access::Create;
    else if ((mode & ZLIB_FILEFUNC_MODE_EXISTING) && (mode & ZLIB_FILEFUNC_MODE_WRITE))
        access = fs::File::Access::ReadWrite;
    auto stream = std::make_unique<Stream>();
    if (!filename || !stream->file.Open(static_cast<const char*>(filename), access)) {
        Record(opaque, filename ? stream->file.LastError() : fs::Status::FromErrno(EINVAL));
        return nullptr;
    }
    return stream.release();
}

uLong ZCALLBACK ReadFile(voidpf opaque, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<Stream*>(stream);
    uLong done = 0;
    // A short count means the end of the file to minizip, so reading goes on
    // until the request is met or the file ends.
    while (done < size) {
        const int64_t got = s->file.Read(static_cast<char*>(buf) + done, size - done);
        if (got < 0) {
            s->failed = true;
            Record(opaque, s->file.LastError());
            break;
        }
        if (got == 0) break;
        done += static_cast<uLong>(got);
    }
    return done;
}

uLong ZCALLBACK WriteFile(voidpf opaque, voidpf stream, const void* buf, uLong size) {
    auto* s = static_cast<Stream*>(stream);
    if (!s->file.Write(buf, size)) {
        s->failed = true;
        Record(opaque, s->file.LastError());
        return 0;
    }
    return size;
}

ZPOS64_T ZCALLBACK TellFile(voidpf, voidpf stream) {
    auto* s = static_cast<Stream*>(stream);
    const int64_t pos = s->file.Tell();
    if (pos < 0) {
        s->failed = true;
        return std::numeric_limits<ZPOS64_T>::max();
    }
    return static_cast<ZPOS64_T>(pos);
}

long ZCALLBACK SeekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<Stream*>(stream);
    int whence = SEEK_SET;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        whence = SEEK_CUR;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        whence = SEEK_END;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    if (offset > static_cast<ZPOS64_T>(std::numeric_limits<int64_t>::max())) return -1;
    return s->file.Seek(static_cast<int64_t>(offset), whence) < 0 ? -1 : 0;
}

int ZCALLBACK CloseFile(voidpf opaque, voidpf stream) {
    std::unique_ptr<Stream> s(static_cast<Stream*>(stream));
    if (s->file.Close()) return 0;
    Record(opaque, s->file.LastError());
    return EOF;
}

int ZCALLBACK ErrorFile(voidpf, voidpf stream) {
    return static_cast<Stream*>(stream)->failed ? 1 : 0;
}

} // namespace

void FillFileFuncs(zlib_filefunc64_def& funcs, fs::Status* ioStatus) {
    funcs.zopen64_file = OpenFile;
    funcs.zread_file = ReadFile;
    funcs.zwrite_file = WriteFile;
    funcs.ztell64_file = TellFile;
    funcs.zseek64_file = SeekFile;
    funcs.zclose_file = CloseFile;
    funcs.zerror_file = ErrorFile;
    funcs.opaque = ioStatus;
}

} // namespace platform::zip
