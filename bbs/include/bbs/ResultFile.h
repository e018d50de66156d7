// The result files every step of a bulletin-board session appends its outcome
// to (one line: a signed code, a tab, a text), and the plain file copy the
// uploads send their copies with. Relative names resolve in the session's
// working folder (CAllModem::WorkingDirectory), never in the process's.
#pragma once

#include <string_view>

namespace dialtor {

// Transfer outcomes; the Internet client appends to a file of the same name.
inline constexpr const char* CommResultFile = "comm.rst";
// Outcomes of the validation dialogue.
inline constexpr const char* CommValidationFile = "comm.vld";

// Login outcomes, letter for letter as the result file keeps them.
inline constexpr const char* kInvalidUserResultLine =
    "-4\tInvalid user ID and/or password. Check your communication setup";
inline constexpr const char* kTimeOutResultLine =
    "-8\tTime out. Check your communication setup or try again. Check your communication setup";

// Appends `line` and a line end (CR LF: the file is a text file) to the file
// `name` in `folder`. A file that cannot be opened loses the line silently.
void AppendResultLine(std::string_view folder, const char* line, const char* name);

// Copies `source` to `target` (created or emptied), relative names in
// `folder`, byte for byte. False when
// either cannot be opened, or a read, a write or the close of the target
// failed: the uploads send the copy and then delete the source, so a short
// copy must never count as done.
bool CopyWholeFile(std::string_view folder, const char* source, const char* target);

} // namespace dialtor
