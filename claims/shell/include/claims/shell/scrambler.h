// The repeating-XOR scrambler that keeps the program's own data files from
// being read or edited as plain text. The same call scrambles and
// unscrambles. Each scrambled file has its own fixed key; the keys are
// format constants of the files, not secrets, and live here together.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvix {

// The 5-character key shared by the insurance options files (insUb92.opt,
// insHcfa.opt) and the run counters (corvixc.opt). Files already written with
// it must stay readable, so it never changes.
inline constexpr std::string_view kOptionsScrambleKey = "Cx7q#";

// The 15-character key of the edit definitions ubedit.dat, which upgrades
// deliver scrambled (a plain copy begins with a double quote and is read as
// it is). Files already prepared with it must stay readable.
inline constexpr std::string_view kEditDefinitionsScrambleKey = "Ub9e#Kq2!vR7m@Z";

// Replaces byte i of the data by its exclusive or with key byte i modulo the
// key length. An empty key leaves the data as it is.
void ScrambleBuffer(char* data, size_t length, std::string_view key);

} // namespace corvix
