#include "zip_builder.h"

#include <sys/stat.h>

#include <set>

#include "platform/clock/clock.h"
#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/zip/zip_writer.h"
#include "transfer/runtime_log.h"

namespace transfer {

namespace fs = platform::fs;

namespace {

constexpr int kMemLevel = 8;

// The entry's time stamp: the file's modification time as local time, as
// ZIP stores it (nothing before 1980 can be stored).
void SetEntryTime(platform::zip::ZipEntrySpec& spec, int fd) {
    struct stat st {};
    platform::clock::LocalTime t;
    if (fstat(fd, &st) == 0) t = platform::clock::ToLocalTime(st.st_mtime);
    spec.year = t.year;
    spec.month = t.month;
    spec.day = t.day;
    spec.hour = t.hour;
    spec.minute = t.minute;
    spec.second = t.second;
}

} // namespace

CZipBuilder::CZipBuilder(std::string root, CRuntimeLog* log) : root_(std::move(root)), log_(log) {}

// Adds one file. `added` tells whether an entry was written; false means the
// archive itself could not be written and is unusable.
bool CZipBuilder::AddFile(platform::zip::ZipWriter& zip, const std::string& entryName,
                          const std::string& source, bool& added) {
    added = false;
    fs::File in;
    if (!fs::IsRegularFile(source) || !in.Open(source, fs::File::Access::Read)) {
        LogMessage(log_, kLogWarning, "File '%s' cannot be read, left out of the archive: %s",
                   entryName.c_str(),
                   in.ErrorText().empty() ? "not a file" : in.ErrorText().c_str());
        return true;
    }
    LogMessage(log_, kLogDebug, "Adding: %s", entryName.c_str());
    platform::zip::ZipEntrySpec spec;
    spec.name = entryName;
    SetEntryTime(spec, in.Descriptor());
    spec.method = platform::zip::Method::Deflated;
    spec.level = kLevel;
    spec.memLevel = kMemLevel;
    switch (zip.AddEntry(spec, in)) {
    case platform::zip::AddResult::Added:
        added = true;
        LogMessage(log_, kLogDebug, "%s", entryName.c_str());
        return true;
    case platform::zip::AddResult::SourceFailed:
        LogMessage(log_, kLogError, "Failed to read '%s': %s", source.c_str(),
                   in.ErrorText().c_str());
        return false;
    case platform::zip::AddResult::ArchiveFailed:
        break;
    }
    return false;
}

bool CZipBuilder::Create(const std::string& archivePath, const std::vector<std::string>& names) {
    LogMessage(log_, kLogDebug, "Creating ZIP file %s", archivePath.c_str());
    platform::zip::ZipWriter writer;
    if (fs::Status s = writer.Create(archivePath); !s) {
        LogMessage(log_, kLogError, "Cannot create '%s': %s", archivePath.c_str(),
                   s.message.c_str());
        return false;
    }
    std::set<std::string> seen;
    size_t added = 0;
    bool ok = true;
    for (const std::string& name : names) {
        std::string entry = name;
        for (char& c : entry)
            if (c == '\\') c = '/';
        // Names are found ignoring case, so two spellings are one file.
        if (entry.empty() || !seen.insert(platform::text::UpperAscii(entry)).second) continue;
        bool one = false;
        if (!AddFile(writer, entry, fs::ResolveCase(fs::JoinPath(root_, entry)), one)) {
            ok = false;
            break;
        }
        if (one) ++added;
    }
    // minizip does not report every failed write of the central directory;
    // the archive file's own I/O status does.
    if (!writer.Close() || !writer.IoError().ok()) ok = false;
    if (ok && added == 0) {
        LogMessage(log_, kLogWarning, "No file could be added to '%s'", archivePath.c_str());
        ok = false;
    }
    if (!ok) fs::RemoveFile(archivePath);
    return ok;
}

} // namespace transfer
