// The mapping-file assembler: turns a program in a small s-expression text
// form into the bytes of a compiled mapping file. It writes every byte itself
// from the file layout (header, pair table, document type, section table,
// declarations, statements, expressions, paths, values), not through the
// runtime's writers, so that its bytes and the runtime's reader check each
// other.
#pragma once

#include <string>

namespace testsupport::quor {

// Assembles `source`; `baseDir` resolves (file "...") sections. Throws
// std::runtime_error with a message for a malformed program.
std::string Assemble(const std::string& source, const std::string& baseDir = ".");

// The tokens of a text form joined by single spaces, comments dropped: two
// programs that differ only in layout normalise to the same text.
std::string Normalise(const std::string& source);

} // namespace testsupport::quor
