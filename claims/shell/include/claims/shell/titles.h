// The practice's titles table (titles.dat of the data directory): the words
// the person-name splitter treats as titles ("MR", "DR", ...). Start-up loads
// it once; the main window frees it when it is destroyed.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace corvix {

// The table holds at most this many titles.
inline constexpr size_t kMaxTitles = 100;
// Each title keeps at most this many characters.
inline constexpr size_t kTitleWidth = 9;

// Reads titles.dat of the data directory into the table: lines of at most 89
// characters without their line end, "#" lines skipped, each cut at 9
// characters and trimmed, empty ones dropped. The 101st title and the rest
// are ignored with a counted "Too many titles" message; a missing file is a
// counted "Can't open" message. 1 when the file was read.
int LoadTitles();

// The titles as last loaded (empty before LoadTitles and after FreeTitles).
std::span<const std::string> Titles();
void FreeTitles();

} // namespace corvix
