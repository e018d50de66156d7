// File utilities of the claims processor: data-file paths from four parts,
// checked opens that log and count their failures, deletes, the shared
// directory search, daily archiving of processed files, versioned output
// names, and the remembered claim input file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/textfile.h"

namespace corvix {

using platform::fs::TextFile;

// ---- paths -----------------------------------------------------------------

// Directory (when it has 2 characters or more) + separator, sub-directory
// (when it has more than 1 character) + separator, name, "." when the
// extension does not begin with one, and the extension (".sum" and ".nsf" go
// through their getters); a separator left at the end is removed; the whole
// path is upper-cased. Existing files are found whatever their case.
std::string BuildDataFilePath(std::string_view directory, std::string_view subDirectory,
                              std::string_view name, std::string_view extension);
// directory + name when the directory ends with a separator, else
// directory + separator + name; an empty directory gives the bare name (a
// file of the program directory, never of the root).
std::string JoinDirName(std::string_view directory, std::string_view name);
// Without the regression flag: the name alone when the directory is blank,
// else the joined path; with it, the directory joined with the regression
// variant's name.
std::string SelectDataFilePath(bool regression, std::string_view directory, std::string_view name,
                               std::string_view regressionName);

// ---- opening, measuring, deleting ----------------------------------------------

// Opens the file; on failure logs "***ERROR***  Can't open <description>,
// File Name:<path>, Cause:<reason>" as a counted HCFA message.
bool OpenFileChecked(TextFile& file, const char* mode, std::string_view description,
                     std::string_view directory, std::string_view subDirectory,
                     std::string_view name, std::string_view extension);
bool OpenFileQuiet(TextFile& file, const char* mode, std::string_view description,
                   std::string_view directory, std::string_view subDirectory, std::string_view name,
                   std::string_view extension);
// Size in bytes, -1 when the file does not exist.
int64_t GetFileLengthByParts(std::string_view description, std::string_view directory,
                             std::string_view subDirectory, std::string_view name,
                             std::string_view extension);
bool ChmodByParts(std::string_view description, std::string_view directory,
                  std::string_view subDirectory, std::string_view name, std::string_view extension,
                  unsigned mode);
// True unless the file exists and cannot be deleted even after being made
// writable; that failure is shown, logged and counted.
bool RemoveFileChecked(std::string_view description, std::string_view directory,
                       std::string_view subDirectory, std::string_view name,
                       std::string_view extension);
// Deletes every file (not directory) matching the pattern in the directory;
// 1. A blank directory or pattern removes nothing, is logged and counted,
// and gives 0.
int RemoveMatchingFiles(std::string_view directory, std::string_view pattern, bool retry);
// Moves to the position and cuts the file there.
void TruncateFileAt(TextFile& file, int64_t position);
// Copies the whole source file to the open destination in pieces of 100
// bytes; the source opens with "r" + the mode suffix. 1 when it could be
// opened.
int AppendFileContents(TextFile& destination, std::string_view modeSuffix,
                       std::string_view directory, std::string_view name);

// ---- directory search over one shared handle --------------------------------------

struct FindRecord {
    unsigned char attributes = 0; // 0x10 marks a directory
    int32_t size = 0;
    std::string name;
};
constexpr unsigned char kAttrDirectory = 0x10;

// 0 when an entry was found, 1 when none. Files and directories are both
// found, whatever the attribute argument says. A new search replaces an open
// one.
int FindFirstMatch(std::string_view pattern, int attribute, FindRecord& record);
// 0 when another entry was found; 1 at the end or without an open search.
int FindNextMatch(FindRecord& record);
void CloseFindMatch();
// 0 when an entry of the pattern passes the access test (0 exists, 2 write,
// 4 read, 6 both), -1 otherwise.
int AnyMatchAccessible(std::string_view pattern, int mode);

// ---- archiving and unique names ------------------------------------------------------

// Renames directory + name + extension to archive directory + MMDDYY + "." +
// letter + NN for the first NN from 00 to 98 that is free (a name taken
// between the check and the rename moves on to the next), then notes the
// rename in archive.lst. False when the file stays: all 99 names taken (the
// log says so), or the rename failed (a counted HCFA line with the system's
// reason, and no archive.lst line). A missing source is nothing to do: true.
bool ArchiveFileByDate(std::string_view directory, std::string_view archiveDirectory,
                       std::string_view name, std::string_view extension, char letter);
// Archives every claim file named in the data directory's list, then deletes
// the list. Blank lines and names that are not regular files of the claims
// directory are skipped. 1 when it had at least one non-blank line.
int ArchiveListedClaimFiles(std::string_view listName);
void ArchiveSummary(std::string_view name);
// The first free name prefix + counter (prefix from the version number, "D04"
// for 3.04) with no file prefix + counter + extension in the directory.
std::string MakeVersionedOutputName(std::string_view directory, std::string_view extension,
                                    int firstCounter);
// Renames directory + name, when it exists, to directory + versioned name +
// ".nsf". Never replaces a file. True when renamed.
bool RenameToVersionedNsf(std::string_view directory, std::string_view name, int firstCounter);
void RemoveInsuranceNsfFile(std::string_view carrierDirectory, bool dateName);

// The program's version number text: "3.04", or "2.XX" in a regression run.
std::string GetVersionNumber();
// The build number: "0067", or "0001" in a regression run.
std::string GetBuildNumber();
// The full version text: "3.04-0067-UB-WIN", or "2.XX-TST-W32" in a
// regression run. Carrier sections of the upload carry it.
std::string GetVersionString();
// "02/22/2006 22:19", or "01/01/90 0:01 am" in a regression run.
std::string GetVersionDate();

// ---- the claim input file being processed ------------------------------------------------

void SetCurrentInputFile(std::string_view baseName, std::string_view extension);
std::string GetCurrentInputName();
std::string GetCurrentInputExtension();

// True when the first 8 lines are at most 80 characters long (trailing blanks
// not counted, except on YA0/ZA0 records); the position is kept.
bool IsFileWrappedAt80(TextFile& file);

} // namespace corvix
