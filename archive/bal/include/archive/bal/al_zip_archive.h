// The ZIP archive of the kit: the published ZIP container (local headers and
// a central directory) through minizip, with deflate and inflate by zlib.
// Entries are the same ALEntry objects as in a BAL archive.
#pragma once

#include <string_view>

#include "archive/bal/al_archive.h"

namespace archive::bal {

class ALZipArchive : public ALArchiveBase {
public:
    explicit ALZipArchive(std::string_view fileName);

    int32_t Create(ALEntryCollection& list) override;
    // Folders stored in the ZIP file are not objects and are not listed.
    int32_t ReadDirectory(ALEntryCollection& list) override;
    int32_t Extract(ALEntryCollection& list) override;
};

} // namespace archive::bal
