// The text-mode rule of a write, on its own: for the text file's writes and
// for callers that keep the bytes a text-mode file would hold and write them
// as they are.
#pragma once

#include <string_view>

namespace platform::fs {

// Each LF of `text` goes to the file as CR LF, every other byte as it is.
// Puts `text` so at `to`, which has room for twice its size, and gives the
// end of what it put.
char* PutTextModeLineEnds(std::string_view text, char* to);

} // namespace platform::fs
