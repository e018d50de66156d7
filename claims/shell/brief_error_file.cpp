/*
 * Writes the error lines of an input's claims to a ".brf" file in the archive directory, gathers
 * them into one daily file, and reads both layouts back. Error lines go through a
 * KeptBriefErrorFile, which keeps the file open between messages, remembers recently formatted
 * lines and counts those not yet flushed. Whatever reads, replaces or removes a brief file through
 * that object closes it first, so held lines reach the disk in time. The reading functions take
 * their fields from fixed columns, so they and FormatBriefErrorLineInto must change together.
 */
#include "claims/shell/brief_error_file.h"

#include <algorithm>
#include <cstdio>

#include "claims/shell/file_utils.h"
#include "claims/shell/report_writes.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "column_text.h"

namespace corvix {
namespace {

// The (at most two) characters that follow `marker` in the label.
std::string_view After(std::string_view label, std::string_view marker) {
    size_t at = label.find(marker);
    if (at == std::string_view::npos) return {};
    return label.substr(at + marker.size(), 2);
}

constexpr std::string_view kDescription = "Brief Error File";

// What the line holds of columns [start, start + width).
std::string_view Columns(std::string_view line, size_t start, size_t width) {
    // substr throws when the start lies past the end, so a short line has to be answered with an
    // empty view here.
    if (start >= line.size()) return {};
    return line.substr(start, width);
}

void ReadTrimmed(std::string_view line, size_t start, size_t width, std::string& out) {
    out.assign(Columns(line, start, width));
    TrimBlanks(out);
}

std::string DailyBriefBaseName() {
    return "eu" + CurrentRunClock().DateMmddyy;
}

// Entry 0 replaces the empty first element; later ones are appended.
void StoreEntry(std::vector<std::string>& entries, size_t index, std::string value) {
    // ReadDailyBriefFile starts each vector with one empty string, so the first value must take
    // that place or every later entry would be shifted by one.
    if (index == 0 && !entries.empty())
        entries[0] = std::move(value);
    else
        entries.push_back(std::move(value));
}

void DropNewline(std::string& line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
}

} // namespace

// `file` may be kept.file itself, as it is when ReportBriefErrorLine calls. Appending therefore
// only flushes the held lines, so that they come before whatever is added next. Any other mode
// closes the kept file completely, since the file is about to be read from its start or written
// anew.
bool OpenBriefErrorFile(platform::fs::TextFile& file, const char* mode, KeptBriefErrorFile& kept) {
    if (mode[0] == 'a')
        FlushKeptBriefErrorFile(kept);
    else
        CloseKeptBriefErrorFile(kept);
    if (OpenFileChecked(file, mode, "Brief Error File", Shell().archiveDir, "",
                        GetCurrentInputName(), ".brf"))
        return true;
    // Only a mode that writes counts as a report write failure; a brief file that cannot be opened
    // for reading just gives false.
    if (mode[0] != 'r')
        NoteReportWriteFailure(JoinDirName(Shell().archiveDir, GetCurrentInputName() + ".brf"),
                               file.ErrorText(), true);
    return false;
}

namespace {

// The brief error line in `buf` (see FormatBriefErrorLine); its length.
size_t FormatBriefErrorLineInto(char (&buf)[256], int number, std::string_view message,
                                std::string_view account, std::string_view dates,
                                std::string_view boxLabel, uint32_t claimNumber) {
    // Each text padded to its column width and cut to it, as "%-N.Ns"
    // would, from the views themselves; a text ends at a NUL as a C string
    // would.
    const auto text = [](std::string_view v, size_t width) {
        const size_t nul = v.find('\0');
        if (nul != std::string_view::npos) v = v.substr(0, nul);
        return v.substr(0, width);
    };
    const std::string_view box = text(boxLabel, 4), line = text(After(boxLabel, "Line "), 2),
                           page = text(After(boxLabel, "pg "), 2), msg = text(message, 34),
                           acct = text(account, 18), when = text(dates, 17);
    // " %-4.4d %-4.*s %-2.*s %-2.*s %-34.*s %-18.*s %-17.*s %u\n": the
    // number's precision pads it to four digits with zeros, so every line of
    // the brief error file keeps its columns.
    ColumnText out(buf, sizeof buf);
    out.Put(' ');
    // Number 37 is written "0037". A number of more than four digits is not cut and would move
    // every later column to the right.
    out.Number(number, 4);
    out.Put(' ');
    out.Left(box, 4);
    out.Put(' ');
    out.Left(line, 2);
    out.Put(' ');
    out.Left(page, 2);
    out.Put(' ');
    out.Left(msg, 34);
    out.Put(' ');
    out.Left(acct, 18);
    out.Put(' ');
    out.Left(when, 17);
    out.Put(' ');
    // The claim number comes last because it alone has no fixed width. With ten digits and the
    // newline the line is 100 characters long, which still fits one Gets of 101 in
    // ReadDailyBriefFile.
    out.Number(claimNumber, 0);
    out.Put('\n');
    return out.Size();
}

// The line of these inputs: one kept from an earlier message when it was
// made of the same, else made now and kept in place of the oldest.
const KeptBriefErrorFile::MadeLine&
MadeBriefErrorLine(KeptBriefErrorFile& kept, int number, std::string_view message,
                   std::string_view account, std::string_view dates, std::string_view boxLabel,
                   uint32_t claimNumber) {
    // All six inputs must match. The `known` test keeps a slot that was never filled from matching
    // a message with number 0 and empty texts.
    for (const KeptBriefErrorFile::MadeLine& made : kept.made)
        if (made.known && made.number == number && made.claimNumber == claimNumber &&
            made.message == message && made.account == account && made.dates == dates &&
            made.boxLabel == boxLabel)
            return made;
    // The slots are refilled in turn, so the returned reference holds its line only until later
    // messages come round to the same slot. The caller uses it at once and does not store it.
    KeptBriefErrorFile::MadeLine& made = kept.made[kept.nextMade];
    kept.nextMade = (kept.nextMade + 1) % KeptBriefErrorFile::kMadeLines;
    char buf[256];
    made.line.assign(
        buf, FormatBriefErrorLineInto(buf, number, message, account, dates, boxLabel, claimNumber));
    made.known = true;
    made.number = number;
    made.claimNumber = claimNumber;
    made.message.assign(message);
    made.account.assign(account);
    made.dates.assign(dates);
    made.boxLabel.assign(boxLabel);
    // The slot may still hold an older line's text, and the next call adds to what is there.
    made.written.clear();
    AppendFileLineEnds(made.written, made.line);
    return made;
}

} // namespace

std::string FormatBriefErrorLine(int number, std::string_view message, std::string_view account,
                                 std::string_view dates, std::string_view boxLabel,
                                 uint32_t claimNumber) {
    char buf[256];
    return std::string(
        buf, FormatBriefErrorLineInto(buf, number, message, account, dates, boxLabel, claimNumber));
}

void WriteBriefErrorLine(int number, std::string_view message, std::string_view account,
                         std::string_view dates, std::string_view boxLabel, uint32_t claimNumber,
                         platform::fs::TextFile& file) {
    WriteReport(file, FormatBriefErrorLine(number, message, account, dates, boxLabel, claimNumber));
}

void CloseBriefErrorFile(platform::fs::TextFile& file) {
    CloseReport(file);
}

// Adds one message to the current input's brief file. It moves to another file if the directory or
// input has changed, opens the file if needed, takes the line from the kept ones or formats it,
// and then either flushes at once or counts the line as held.
void ReportBriefErrorLine(KeptBriefErrorFile& kept, int number, std::string_view message,
                          std::string_view account, std::string_view dates,
                          std::string_view boxLabel, uint32_t claimNumber) {
    platform::fs::TextFile& file = kept.file;
    // The path is made again only when the archive directory or the input
    // changed since the file was opened.
    const std::string& directory = Shell().archiveDir;
    const std::string& input = TheShellProcess().inputName;
    if (file.IsOpen() && (kept.directory != directory || kept.input != input)) {
        const std::string path = BuildDataFilePath(directory, "", input, ".brf");
        // A different directory or input can still give the same path; then the file stays open
        // and only the remembered parts are updated below.
        if (kept.path != path) {
            // The lines of the file left behind go to it before it closes.
            FlushKeptBriefErrorFile(kept);
            file.Close();
        }
    }
    if (!file.IsOpen()) {
        // OpenBriefErrorFile has already noted the failure. The line is dropped, and the next
        // message tries to open the file again.
        if (!OpenBriefErrorFile(file, "a", kept)) return;
        kept.path = BuildDataFilePath(directory, "", input, ".brf");
    }
    if (kept.directory != directory) kept.directory = directory;
    if (kept.input != input) kept.input = input;
    const KeptBriefErrorFile::MadeLine& made =
        MadeBriefErrorLine(kept, number, message, account, dates, boxLabel, claimNumber);
    const bool written = WriteReportKept(file, made.line, made.written);
    // Without held claims each line is flushed as it is written. With heldClaims above zero the
    // line is only counted, and FlushKeptBriefErrorFile has to be called later.
    if (kept.heldClaims <= 0) {
        if (file.IsOpen() && !file.Flush()) NoteReportWriteFailure(file);
    } else if (written) {
        // A line whose write failed was noted there; its flush would have
        // found nothing more of it to fail.
        ++kept.unflushed;
    }
}

// Flushes the held lines once. If that fails, it notes one failure per line, as flushing line by
// line would have done: three held lines give three notes. The count is reset first, so the same
// lines are not reported again by a second call.
void FlushKeptBriefErrorFile(KeptBriefErrorFile& kept) {
    const int lines = kept.unflushed;
    kept.unflushed = 0;
    if (lines == 0 || !kept.file.IsOpen() || kept.file.Flush()) return;
    for (int i = 0; i < lines; ++i)
        NoteReportWriteFailure(kept.file);
}

// Held lines are flushed before the close so that a failure is counted for each of them. The
// cleared path, directory and input leave nothing of the old file to compare with when the next
// message opens one.
void CloseKeptBriefErrorFile(KeptBriefErrorFile& kept) {
    FlushKeptBriefErrorFile(kept);
    CloseReport(kept.file);
    kept.path.clear();
    kept.directory.clear();
    kept.input.clear();
}

// The kept file is closed first; otherwise later messages would go on into an open file whose name
// has been removed.
void RemoveBriefErrorFile(KeptBriefErrorFile& kept) {
    CloseKeptBriefErrorFile(kept);
    RemoveFileChecked(kDescription, Shell().archiveDir, "", GetCurrentInputName(), ".brf");
}

// The name follows the run clock's date, not the input: a date of 030524 gives "eu030524.brf".
std::string DailyBriefFilePath() {
    return JoinDirName(Shell().archiveDir, DailyBriefBaseName() + ".brf");
}

// Adds one block for an input to the daily file: its path, its claim offsets and a copy of its
// brief file. Offsets 0 and 512 are written as "[claimlist]", "0", "512" and "[endclaimlist]",
// each on its own line. The kept file must be closed first, because the input's brief file is read
// back below and would lack the held lines.
void AppendDailyBriefFile(KeptBriefErrorFile& kept, std::string_view inputName,
                          std::string_view inputExtension,
                          const std::vector<int32_t>& claimOffsets) {
    CloseKeptBriefErrorFile(kept);
    platform::fs::TextFile daily;
    if (!daily.Open(DailyBriefFilePath(), "a")) {
        // The editor finds the day's claims and errors through this file.
        NoteReportWriteFailure(DailyBriefFilePath(), daily.ErrorText());
        return;
    }

    std::string inputPath(inputName);
    // The extension may come with or without its dot; the path gets exactly one either way, and
    // none when the extension is empty.
    if (!inputExtension.empty() && inputExtension.front() != '.') inputPath += '.';
    inputPath += inputExtension;
    inputPath = JoinDirName(Shell().claimsDir, inputPath);

    std::string block = "[file]\n" + inputPath + "\n[claimlist]";
    for (int32_t offset : claimOffsets) {
        block += '\n';
        block += std::to_string(offset);
    }
    block += "\n[endclaimlist]\n[errorlist]\n";
    WriteReport(daily, block);

    platform::fs::TextFile brief;
    // If the brief file cannot be opened, the block simply ends with an empty error list.
    if (brief.Open(JoinDirName(Shell().archiveDir, std::string(inputName) + ".brf"), "r")) {
        WriteReport(daily, brief.ReadAll());
        brief.Close();
    }
    CloseReport(daily);
}

void RemoveDailyBriefFile(KeptBriefErrorFile& kept) {
    CloseKeptBriefErrorFile(kept);
    RemoveFileChecked(kDescription, Shell().archiveDir, "", DailyBriefBaseName(), ".brf");
}

// Unlike the other fields this one is not trimmed, as the writer fills it with zeros.
void ReadBriefErrorNumber(std::string_view line, std::string& out) {
    out.assign(Columns(line, 1, 4));
}

void ReadBriefBox(std::string_view line, std::string& out) {
    ReadTrimmed(line, 6, 4, out);
}

void ReadBriefLineNumber(std::string_view line, std::string& out) {
    ReadTrimmed(line, 11, 2, out);
}

// A blank page field means the label named no page, and counts as page 1.
void ReadBriefPage(std::string_view line, std::string& out) {
    ReadTrimmed(line, 14, 2, out);
    if (out.empty()) out = "1";
}

void ReadBriefAccount(std::string_view line, std::string& out) {
    ReadTrimmed(line, 52, 18, out);
}

// Combines the claim number with the page to give the position of that page: claim number 1200
// with page 3 gives 1202, and with a blank page 1200. A page of zero or below leaves the claim
// number as it is, and a line too short to reach column 89 counts from 0.
int32_t ReadBriefPageIndex(std::string_view line) {
    // At most eleven digits are taken and the first nine kept, so the
    // position always fits.
    std::string_view digits = Columns(line, 89, 11);
    size_t n = 0;
    while (n < digits.size() && digits[n] >= '0' && digits[n] <= '9')
        ++n;
    int32_t position = 0;
    for (size_t i = 0; i < n && i < 9; ++i)
        position = position * 10 + (digits[i] - '0');

    std::string pageText;
    ReadBriefPage(line, pageText);
    // The page field holds at most two characters: a sign and a digit, or
    // two digits.
    int32_t page = 0;
    size_t at = 0;
    bool negative = false;
    if (at < pageText.size() && (pageText[at] == '-' || pageText[at] == '+'))
        negative = pageText[at++] == '-';
    for (; at < pageText.size() && pageText[at] >= '0' && pageText[at] <= '9'; ++at)
        page = page * 10 + (pageText[at] - '0');
    if (negative) page = -page;
    return page >= 1 ? position + page - 1 : position;
}

// Fills the two vectors in parallel, so that the path and the claim list of a block share an
// index. If the file cannot be opened, each holds one empty string, so element 0 always exists.
void ReadDailyBriefFile(std::vector<std::string>& paths, std::vector<std::string>& claimLists,
                        std::string_view dailyPath) {
    paths.assign(1, std::string());
    claimLists.assign(1, std::string());
    platform::fs::TextFile file;
    if (!file.Open(dailyPath, "r")) return;

    size_t listsRead = 0;
    std::string line;
    // Error lines and anything else not beginning with "[" are passed over.
    while (file.Gets(line, 101)) {
        // Gets leaves the newline on the line, so a heading matches only when it fills its line
        // exactly.
        if (line == "[file]\n") {
            std::string path;
            if (file.Gets(path, 260)) DropNewline(path);
            StoreEntry(paths, listsRead, std::move(path));
        } else if (line == "[claimlist]\n") {
            std::string list;
            // The offsets are joined with a blank after each, as in "0 512 ". The list also ends
            // at the end of the file, and what was read until then is stored.
            while (file.Gets(line, 101) && line.rfind("[endclaimlist]", 0) != 0) {
                DropNewline(line);
                list += line;
                list += ' ';
            }
            StoreEntry(claimLists, listsRead, std::move(list));
            // The index moves on only after a claim list, so a path read before it goes to the
            // same place in its own vector.
            ++listsRead;
        }
    }
    file.Close();
}

// Derives the daily brief file's name from a summary path in the same directory.
// "C:\arch\xx030524.sum" gives "C:\arch\eu030524.brf": the first two characters of the name are
// replaced and the next six kept. An empty path leaves `out` untouched.
void GetDailyBriefFileName(std::string_view summaryPath, std::string& out) {
    if (summaryPath.empty()) return;
    std::string_view rest = summaryPath;
    std::string_view drive;
    // The drive is split off first, so that in a path like "C:xx030524.sum", which has no slash,
    // it is not taken for part of the name.
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = rest.substr(0, 2);
        rest.remove_prefix(2);
    }
    size_t slash = rest.find_last_of("/\\");
    std::string_view directory =
        slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash + 1);
    std::string_view file = rest.substr(directory.size());
    size_t dot = file.rfind('.');
    std::string_view base = dot == std::string_view::npos ? file : file.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : file.substr(dot);

    std::string name = "eu";
    if (base.size() > 2) name += base.substr(2, 6);
    std::string newExtension = "brf";
    if (extension != ".sum") {
        newExtension = "b";
        // The second and third characters after the dot are carried over, so ".s01" becomes
        // ".b01".
        if (extension.size() > 2) newExtension += extension.substr(2, 2);
    }
    out.assign(drive);
    out += directory;
    out += name;
    out += '.';
    out += newExtension;
}

} // namespace corvix
