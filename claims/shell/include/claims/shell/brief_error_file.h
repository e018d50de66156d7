// The brief error files: one fixed-column line per edit error or warning of
// the current input file, in the archive directory under the input's base
// name with the extension ".brf", and the day's brief error file "euMMDDYY.brf"
// that gathers them, input file after input file, with each input's path and
// claim offsets. The claim editor reads the day's file beside the day's
// summary to find the page, box and line a message is about, so the columns
// below are a contract with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/textfile.h"

namespace corvix {

// ---- writers (the run) ---------------------------------------------------------

// The brief error file the edit message writer keeps open from one message
// to the next, the path it was opened for, and the archive directory and
// input name the path was made of. The run owns one; closing or destroying
// it closes the file.
struct KeptBriefErrorFile {
    platform::fs::TextFile file;
    std::string path;
    std::string directory, input;
    // The lines written since the file was last flushed.
    int unflushed = 0;
    // While above 0, a claim's edit messages are under way (see
    // ClaimEditReports): their lines wait in the file's buffer.
    int heldClaims = 0;
    // The last lines made and what they were made of: a claim's repeated
    // messages (the same edit in several rows of the edit definitions) give
    // the same line again.
    struct MadeLine {
        bool known = false;
        int number = 0;
        uint32_t claimNumber = 0;
        std::string message, account, dates, boxLabel;
        std::string line;
        // The line as the file holds it (see AppendFileLineEnds).
        std::string written;
    };
    static constexpr size_t kMadeLines = 4;
    MadeLine made[kMadeLines];
    size_t nextMade = 0;
};

// Opens the current input's brief error file ("w" empties it, "a" appends);
// a failure is logged by the checked open. Appending writes out the lines
// `kept` holds in its buffer first, and any other mode closes the file
// `kept` holds open, so that the file opened holds every line written
// through `kept`, whole.
bool OpenBriefErrorFile(platform::fs::TextFile& file, const char* mode, KeptBriefErrorFile& kept);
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
// The edit message writer's form: writes one line to the current input's
// brief error file, which stays open from one message to the next (opening
// it per message made the writer thirty times slower). The line is flushed
// as it is written, unless a claim's messages are under way
// (`kept.heldClaims`): then it waits in the file's buffer until the claim's
// end flushes it (FlushKeptBriefErrorFile), or until anything that reads,
// appends to, empties, deletes or leaves the file writes it out first. A
// file that cannot be opened is logged by the checked open, and tried again
// at the next message.
void ReportBriefErrorLine(KeptBriefErrorFile& kept, int number, std::string_view message,
                          std::string_view account, std::string_view dates,
                          std::string_view boxLabel, uint32_t claimNumber);
// Writes out the lines the kept file holds in its buffer. A flush that fails
// is noted as a report write failure once for every line it held, as a
// flush per line would have noted it.
void FlushKeptBriefErrorFile(KeptBriefErrorFile& kept);
// Closes the brief error file the edit message writer keeps open, its lines
// flushed first. Creating ("w") or deleting a brief error file, and
// appending one to the day's file, close it first.
void CloseKeptBriefErrorFile(KeptBriefErrorFile& kept);
// Deletes the current input's brief error file; a missing file is fine.
void RemoveBriefErrorFile(KeptBriefErrorFile& kept);

// The day's brief error file: the archive directory + "eu" + the run's
// MMDDYY + ".brf", spelled in the case written here.
std::string DailyBriefFilePath();
// Appends one input's block to the day's brief error file: "[file]", the
// input's path in the claims directory, "[claimlist]", one offset per claim,
// "[endclaimlist]", "[errorlist]" and the lines of the input's brief error
// file. Nothing is written when the day's file cannot be opened; the block
// ends after "[errorlist]" when the input's brief file cannot be read.
void AppendDailyBriefFile(KeptBriefErrorFile& kept, std::string_view inputName,
                          std::string_view inputExtension,
                          const std::vector<int32_t>& claimOffsets);
// Deletes the day's brief error file; a missing file is fine.
void RemoveDailyBriefFile(KeptBriefErrorFile& kept);

// ---- readers (the editor) ------------------------------------------------------
// Each copies one field of a brief error line. A line shorter than a field's
// columns gives what it holds of them, or an empty field.

// Columns 1-4, untrimmed.
void ReadBriefErrorNumber(std::string_view line, std::string& out);
// Columns 6-9, trimmed.
void ReadBriefBox(std::string_view line, std::string& out);
// Columns 11-12, trimmed.
void ReadBriefLineNumber(std::string_view line, std::string& out);
// Columns 14-15, trimmed; "1" when that leaves nothing.
void ReadBriefPage(std::string_view line, std::string& out);
// Columns 52-69, trimmed.
void ReadBriefAccount(std::string_view line, std::string& out);
// The index, from 0, of the message's form page in the file's claim list:
// the claim position from column 89 (its first nine of at most eleven
// digits) plus the page less one, or the position alone when the page is
// below 1.
int32_t ReadBriefPageIndex(std::string_view line);

// Fills `paths` and `claimLists` with one entry per "[file]" block of a day's
// brief error file; a claim list is its offsets, each followed by a blank
// ("0 1874 3748 "). Both start as one empty entry, which is all they hold when
// the file cannot be opened.
void ReadDailyBriefFile(std::vector<std::string>& paths, std::vector<std::string>& claimLists,
                        std::string_view dailyPath);
// The day's brief error file beside a summary file: "eu" + six characters of
// the summary's base name from its third, and "brf" for ".sum", else "b" +
// the third and fourth characters of its extension. An empty summary path
// leaves `out` as it was.
void GetDailyBriefFileName(std::string_view summaryPath, std::string& out);

} // namespace corvix
