// The upload file of a processing run: combined.out in the Corvix directory
// gathers the practice's counts and changed setup files, the optional
// database block and every carrier's output file of the day, is renamed to a
// versioned ".out" name, packed into a BAL archive and encrypted with
// openssl; the result is combined.out again, which the communication worker
// sends.
#pragma once

#include <string_view>

#include "claims/shell/dbfile.h"
#include "claims/shell/progress_display.h"
#include "claims/tables/insurance_file_table.h"
#include "platform/fs/textfile.h"

namespace corvix {

// Builds, packs and encrypts the upload file, showing "UB92:Encrypting
// Output" on the progress display meanwhile (null: no display). The header
// block uses the process-wide run counters as last loaded. 1 when an
// encrypted combined.out was made, or when a regression run left an unpacked
// combined.out holding only a database block; 0 otherwise. On success the
// carriers' output files of the day are deleted; when a carrier file cannot
// be read, or packing or encryption fails, they stay, no upload file is left,
// and the failure counts as a UB-92 system error, so the run ends with its system-error message.
// `failed`, when given, tells a failure (the upload could not be created, packed or encrypted, or a
// carrier file could not be read) from there being nothing to pack.
int PackageCombinedOutput(ProgressDisplay* progress, CInsuranceFileTable& files, CDBFile* database,
                          bool* failed = nullptr);

// Appends the carrier's output file of today (Corvix directory + carrier
// directory + "UB" + MMDDYY + the NSF extension) between "~~AU" and "~~ZU"
// lines. 1 when it was appended; a missing file adds nothing and gives 0,
// and so does one that is a symbolic link (never followed; logged as a
// counted UB-92 error). A file that cannot be read to its end gives -1,
// logged as a counted UB-92 error; the upload then holds part of it and must
// not be sent.
int AppendCarrierFile(std::string_view carrierDirectory, platform::fs::TextFile& upload);

// Copies the rest of a carrier file opened as text into an upload opened as
// text, as reading it as text and writing that text would: CR LF stays, a LF
// without a CR before it gains one, a lone CR stays, and the end-of-file
// mark and what trails it are left out. Errors are left in the files'
// LastError.
void CopyCarrierText(platform::fs::TextFile& carrier, platform::fs::TextFile& upload);

// Shows a file in the configured text editor (the options' TextEditor). The
// default "write.exe" is the program's report viewer (the main window's);
// any other editor is started and not waited for, and when it cannot start
// the report viewer shows the file with a line in the status bar. A missing
// file shows "Can't Open the file <path>"; with `open` clear only that check
// is made. 1 when the file was there (and, with `open`, it was shown);
// without a report viewer and an editor that starts, "Can't Run the text
// editor or Open the file <path>" and 0.
int OpenInTextEditor(std::string_view path, bool open);

// Whether a TextEditor value names the Windows default editor ("write.exe",
// any case, or nothing), which the report viewer stands for.
bool IsDefaultTextEditor(std::string_view editor);

} // namespace corvix
