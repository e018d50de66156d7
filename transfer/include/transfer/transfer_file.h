// The files of one exchange: what the upload step collected from the program
// directory, and what the server offers for download, in the order they go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace transfer {

struct CTransferFile {
    // An upload's full local path; a download's object name on the server.
    std::string path;
    // The name shown and sent in requests.
    std::string name;
    // "CLAIM", "STATISTICS" or "BACKUP" for uploads; the server's type for
    // downloads.
    std::string type;
    // The bytes an upload sends in all (multipart framing and file); 0 for
    // downloads. 64 bits, so that no file size wraps the announced length.
    int64_t size = 0;
};

class CTransferFileList {
public:
    CTransferFileList() = default;
    virtual ~CTransferFileList() = default;

    // Appends a record and counts it into the totals.
    void Add(CTransferFile file);
    void Clear();

    const std::vector<CTransferFile>& Files() const { return files_; }
    int32_t Count() const { return count_; }
    int64_t TotalSize() const { return totalSize_; }

private:
    std::vector<CTransferFile> files_;
    int64_t totalSize_ = 0;
    int32_t count_ = 0;
};

} // namespace transfer
