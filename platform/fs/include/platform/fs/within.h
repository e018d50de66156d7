// Where a path really leads: its links resolved, so that a folder linked out
// of a directory is not taken for part of it because of its name.
#pragma once

#include <string>
#include <string_view>

namespace platform::fs {

// The path with its links, "." and ".." resolved as far as it exists: its
// nearest existing ancestor through realpath, then the components that do
// not exist (which cannot be links) normalised as text. Relative paths start
// at the current directory.
std::string ResolveExisting(std::string_view path);
// Whether `path` lies within `directory` (or is it), both resolved with
// ResolveExisting and found ignoring case: a link that leads out of the
// directory is outside, whatever its text says.
bool IsWithinDirectory(std::string_view directory, std::string_view path);

} // namespace platform::fs
