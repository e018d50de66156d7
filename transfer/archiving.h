// Tidying up after the claims processor's run, before its claim files are
// collected: the files it listed and the day's summary move into the claims
// directory's "cvx" folder under dated names (month, day, two-digit year, a
// letter and a sequence number), each move noted in archive.lst, and its
// combined output becomes the next free CLMnnnnn.NSF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace transfer {

struct TransferContext;

// Moves directory/baseName+extension to the first free dated name
// "<archiveDir>\<prefix>MMDDYY.<letter>NN" (NN 00 to 98), creating the
// archive directory when needed. False when the source is missing, the copy
// fails or all 99 names are taken.
bool ArchiveDatedFile(TransferContext& ctx, std::string_view directory, std::string_view baseName,
                      std::string_view extension, std::string_view archiveDir,
                      std::string_view prefix, char letter);
// Archives every claim file named in the program directory's list file
// `listName` (letter c), then deletes the list. True when it held a line.
bool ArchiveListedClaimFiles(TransferContext& ctx, std::string_view listName);
// Archives today's summary of the claims directory's cvx folder (letter s).
// Always 1.
int ArchiveDailySummary(TransferContext& ctx);
// Moves the file at `path` to the first free CLMnnnnn.NSF of the program
// directory and stores the new path in `path`. False when it does not exist
// or cannot be moved.
bool RenameCombinedFile(TransferContext& ctx, std::string& path);
// The size in bytes, 0 (with a warning in the log) when it cannot be found
// out.
int64_t GetFileSizeByName(TransferContext& ctx, std::string_view path);

} // namespace transfer
