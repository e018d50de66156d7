// The claims processor's two archive calls: pack named files of a directory
// into a new archive, and unpack every object of an archive into a
// directory. Format 0 is a BAL archive with the Brevant engine, any other
// value a ZIP archive.
#pragma once

#include <string>

namespace corvix {

// Packs the files of `fileList` (names or DOS wildcard patterns separated by
// commas or tabs; relative names are files of the program directory, or of
// `directory` when none is set) into `directory` + "\" + `archiveName`, each
// under its bare name. An existing archive is replaced. True when the
// archive was written without error; a failed archive is left for the
// caller to remove.
bool CompressFiles(const std::string& directory, const std::string& fileList,
                   const std::string& archiveName, int format);

// Unpacks every object of `archiveDirectory` + `archiveFileName` into the
// target directory under its bare name, replacing files of that name (a
// read-only one is made writable first; one that still cannot be removed is
// logged). A target that is neither absolute nor carries a drive letter
// stands for the program directory. True when every object was extracted.
// `detail`, when given, receives the archive's status text on failure.
bool ExtractArchive(const std::string& archiveDirectory, const std::string& archiveFileName,
                    const std::string& targetDirectory, int format, std::string* detail = nullptr);

} // namespace corvix
