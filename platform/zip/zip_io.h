// minizip's file functions over platform::fs::File.
#pragma once

#include <ioapi.h>

#include "platform/fs/fs.h"

namespace platform::zip {

// Fills `funcs` so minizip opens, reads, writes and seeks the archive through
// platform::fs::File. The first failure of an open, read, write or close of
// the archive file is kept in `*ioStatus` (left alone while it holds one), so
// the caller can give the system's reason; it must outlive the archive.
void FillFileFuncs(zlib_filefunc64_def& funcs, fs::Status* ioStatus);

} // namespace platform::zip
