// Uploads of claim files, statistics archives and the backup archive: the
// collection of the program directory's files (after tidying up the claims
// processor's run), and one multipart/related request per file, an XML part
// that names the file followed by its bytes unchanged. A file is deleted once
// the server has accepted it; one that failed stays for the next run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/https_transaction.h"
#include "transfer/transfer_file.h"

namespace transfer {

class CUploadTransaction : public CHttpsTransaction {
public:
    using CHttpsTransaction::CHttpsTransaction;

    // Archives the claims processor's leftovers (UB92 and HCFA desktops) and
    // lists claim files, statistics files and the backup archive, in that
    // order. True when at least one file was found.
    bool CollectFiles(CTransferFileList& list);
    // Uploads the listed files in order, stopping at the first failure;
    // writes the result lines. False after a failure.
    bool UploadAll(CTransferFileList& list);
    // One multipart request; deletes the file when the server accepted it.
    bool UploadFile(const CTransferFile& file);

    static std::string BuildXmlPart(std::string_view type, std::string_view name);
    static std::string BuildFilePartHeader(std::string_view name, int64_t length);
    static std::string BuildClosingBoundary();

    // Bytes of a file sent per write.
    static constexpr size_t kBlock = 16384;

private:
    // Appends the files of one pattern of the program directory.
    bool CollectPattern(CTransferFileList& list, const char* pattern, const char* type,
                        bool upperCase);
};

} // namespace transfer
