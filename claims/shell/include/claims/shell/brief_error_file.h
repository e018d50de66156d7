// The writer side of the brief error file: one fixed-column line per edit
// error or warning of the current input file, in the archive directory under
// the input's base name with the extension ".brf".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs/textfile.h"

namespace corvix {

// Opens the current input's brief error file ("w" empties it, "a" appends);
// a failure is logged by the checked open.
bool OpenBriefErrorFile(platform::fs::TextFile& file, const char* mode);
// " %-04.4d %-4.4s %-2.2s %-2.2s %-34.34s %-18.18s %-17.17s %u\n": number,
// the label's first four characters, the two after "Line " and after "pg ",
// message, account, dates and the claim's position.
std::string FormatBriefErrorLine(int number, std::string_view message, std::string_view account,
                                 std::string_view dates, std::string_view boxLabel,
                                 uint32_t claimNumber);
void WriteBriefErrorLine(int number, std::string_view message, std::string_view account,
                         std::string_view dates, std::string_view boxLabel, uint32_t claimNumber,
                         platform::fs::TextFile& file);
void CloseBriefErrorFile(platform::fs::TextFile& file);

} // namespace corvix
