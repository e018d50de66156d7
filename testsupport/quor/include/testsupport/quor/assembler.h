// The mapping-file assembler: turns a program in a small s-expression text
// form into the bytes of a compiled mapping file. It writes every byte itself
// from the file layout (header, pair table, document type, section table,
// declarations, statements, expressions, paths, values), not through the
// runtime's writers, so that its bytes and the runtime's reader check each
// other.
#pragma once

#include <functional>
#include <string>

namespace testsupport::quor {

// The 64 hex digits of an encrypted database password; "" when it cannot be
// encrypted.
using PasswordEncryptor = std::function<std::string(const std::string& password)>;

// Assembles `source`; `baseDir` resolves (file "...") sections; database
// sections with a (password ...) need `encryptPassword`. Throws
// std::runtime_error with a message for a malformed program.
std::string Assemble(const std::string& source, const std::string& baseDir = ".",
                     PasswordEncryptor encryptPassword = nullptr);

// The tokens of a text form joined by single spaces, comments dropped: two
// programs that differ only in layout normalise to the same text.
std::string Normalise(const std::string& source);

} // namespace testsupport::quor
