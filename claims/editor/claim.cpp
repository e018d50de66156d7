/*
 * Finds claims inside claim files by byte offset, reads one page of a claim into fixed-width rows,
 * and links the errors of a summary file to the lines of a brief file. The constructor takes the
 * page height from the format database; AllocatePageLines sizes the buffer by it and has to run
 * before ReadClaim can fill anything. Offsets come from BuildClaimOffsets, and currentFileIndex
 * chooses the set the claim queries use. BuildErrorIndex fills the records made by
 * AllocateErrorIndex and reads no further than the line counts given to the two allocation calls
 * for summary and errors.
 */
#include "claims/editor/claim.h"

#include <algorithm>
#include <cstring>

#include "claims/input/ub92_form_database.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/textfile.h"
#include "platform/text/text.h"

namespace corvix {

namespace {

// A page line is read at most this long (the rest of a longer line is the
// next read's).
constexpr size_t kPageReadChars = 998;
// A summary line is read at most this long.
constexpr size_t kSummaryReadChars = 100;

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The parts are views into the path that was split, so that text must outlive them. Joined in this
// order they give the path again.
struct PathParts {
    std::string_view drive;
    std::string_view directory; // with its trailing separator
    std::string_view name;
    std::string_view extension; // with its dot
};

// "C:\claims\a.b.edi" splits into "C:", "\claims\", "a.b" and ".edi". The directory is cut off
// before the dot is looked for, so a dot in a directory name is not taken for an extension.
PathParts SplitPath(std::string_view path) {
    PathParts parts;
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        parts.directory = path.substr(0, slash + 1);
        path.remove_prefix(slash + 1);
    }
    size_t dot = path.rfind('.');
    parts.name = dot == std::string_view::npos ? path : path.substr(0, dot);
    if (dot != std::string_view::npos) parts.extension = path.substr(dot);
    return parts;
}

// The separator the path is spelled with: a backslash when it uses only
// those, else '/'.
char SeparatorOf(std::string_view directory) {
    if (directory.find('\\') != std::string_view::npos &&
        directory.find('/') == std::string_view::npos)
        return '\\';
    return '/';
}

// Whether a component of the directory is "cvx" (a relative directory may
// begin with it).
bool HoldsCvx(std::string_view directory) {
    // The bound leaves room for the three letters and the separator after them. "/data/CVX/"
    // matches at 6; "/cvx2/" does not, as the letters must fill the whole component.
    for (size_t i = 0; i + 4 <= directory.size(); ++i) {
        if ((i == 0 || IsSeparator(directory[i - 1])) && IsSeparator(directory[i + 3]) &&
            platform::text::EqualsNoCase(directory.substr(i, 3), "cvx"))
            return true;
    }
    return false;
}

// Puts the file into a cvx directory next to the claim and swaps the extension. With keepCvx,
// "/data/a.txt" and "/data/cvx/a.txt" both lead to "/data/cvx/"; without it the second leads to
// "/data/cvx/cvx/". A bare "a.txt" gets "cvx/" in front.
std::string BuildCvxPath(std::string_view claimPath, bool keepCvx, std::string_view extension) {
    PathParts parts = SplitPath(claimPath);
    std::string out(parts.drive);
    out += parts.directory;
    if (!keepCvx || !HoldsCvx(parts.directory)) {
        out += "cvx";
        out += SeparatorOf(parts.directory);
    }
    out += parts.name;
    out += extension;
    return out;
}

// Reads one line as fgets with a buffer of 999 does: at most 998 characters,
// the line feed kept.
bool ReadPageLine(platform::fs::TextFile& file, std::string& line) {
    return file.Gets(line, kPageReadChars + 1);
}

} // namespace

// The claim's own extension is lost: a.txt and a.dat in one directory share a working copy.
std::string MakeWorkingCopyPath(std::string_view claimPath) {
    return BuildCvxPath(claimPath, true, ".edi");
}

std::string MakeCloseTempPath(std::string_view claimPath) {
    return BuildCvxPath(claimPath, false, ".tmp");
}

int32_t GetClaimFieldCount() {
    return Shell().runType == kRunUb92 ? 374 : 0;
}

// No page is allocated here. When the file does not open, linesPerPage is left as it was.
CClaim::CClaim() {
    TextFile file;
    if (!OpenFileChecked(file, "r", "UB92 Claim Format Database", Shell().programDir, "", "ub92_db",
                         ".dat"))
        return;
    std::string line;
    // A count the run would refuse is a damaged file: the page then reads
    // empty, as without the file.
    if (file.Gets(line, 25)) linesPerPage = LinesPerPageOf(line);
    file.Close();
}

// The rectangle is stored as 16 bytes: left, top, right, bottom, each with its low byte first, so
// 258 becomes 02 01 00 00. Storing replaces what bytes held; loading from fewer than 16 leaves the
// rectangle unchanged.
void CClaim::Serialize(bool storing, std::string& bytes) {
    // Both directions walk this one table, which keeps the order of the fields the same for
    // storing and loading.
    int32_t* values[] = {&clickRectangle.left, &clickRectangle.top, &clickRectangle.right,
                         &clickRectangle.bottom};
    if (storing) {
        bytes.clear();
        for (int32_t* v : values) {
            uint32_t u = static_cast<uint32_t>(*v);
            for (int b = 0; b < 4; ++b)
                bytes += static_cast<char>((u >> (8 * b)) & 0xFF);
        }
        return;
    }
    if (bytes.size() < 16) return;
    for (size_t i = 0; i < 4; ++i) {
        uint32_t u = 0;
        // The cast to unsigned char comes first, or a byte from 0x80 on could spread its sign over
        // the higher bytes.
        for (int b = 0; b < 4; ++b)
            u |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i * 4 + b])) << (8 * b);
        *values[i] = static_cast<int32_t>(u);
    }
}

// ---- allocation ------------------------------------------------------------------

void CClaim::AllocatePageLines(int32_t width) {
    FreePageLines();
    lineWidth = std::max(width, 0);
    // One row more than the page has: 60 lines at width 80 take 80 * 61 = 4880 bytes. linesPerPage
    // must not change afterwards, because PageLine checks rows against it and not against the
    // buffer.
    pageLines_.assign(static_cast<size_t>(lineWidth) * (static_cast<size_t>(linesPerPage) + 1),
                      '\0');
}

void CClaim::AllocateSummaryWindow(int32_t count) {
    FreeSummaryWindow();
    // The count does not size the window, which has a fixed number of bytes; it limits how far
    // BuildErrorIndex reads the summary.
    summaryLineCount = count;
    summaryWindow_.assign(kSummaryWindowBytes, '\0');
}

void CClaim::AllocateErrorIndex(int32_t count) {
    FreeErrorIndex();
    briefLineCount = std::max(count, 0);
    // The additional record leaves room for the end mark that BuildErrorIndex writes after the
    // last error.
    errorIndex_.assign(static_cast<size_t>(briefLineCount) + 1, ClaimErrorRecord{});
}

void CClaim::FreePageLines() {
    pageLines_.clear();
    // clear() alone would keep the capacity; this asks for the memory to be given back.
    pageLines_.shrink_to_fit();
}

void CClaim::FreeSummaryWindow() {
    summaryWindow_.clear();
    summaryWindow_.shrink_to_fit();
}

void CClaim::FreeErrorIndex() {
    errorIndex_.clear();
    errorIndex_.shrink_to_fit();
}

// ---- claim positions ----------------------------------------------------------------

void CClaim::BuildClaimOffsets() {
    // Each list is a text of blank-separated numbers: "0 1200 2400" gives three offsets, while "0
    // 1200  2400" stops at the double blank with two.
    claimOffsets.assign(claimLists.size(), {});
    for (size_t f = 0; f < claimLists.size(); ++f) {
        std::vector<uint32_t>& offsets = claimOffsets[f];
        // Starts with one offset of 0, so an empty list still stands for one claim at the start of
        // the file.
        offsets.assign(1, 0);
        const std::string& list = claimLists[f];
        bool first = true;
        size_t start = 0;
        // Runs one step past the last character so that a number at the very end is closed like
        // the others.
        for (size_t at = 0; at <= list.size(); ++at) {
            const bool end = at == list.size() || list[at] == '\0';
            if (!end && !IsWhiteSpace(list[at])) continue;
            // An empty token (a leading blank, two blanks in a row) ends the
            // list, as does its end.
            if (at == start) break;
            uint32_t value =
                static_cast<uint32_t>(platform::text::AtoiPrefix(list.substr(start, at - start)));
            // The first number replaces the preset 0; appending it would move every claim up by
            // one index.
            if (first)
                offsets[0] = value;
            else
                offsets.push_back(value);
            first = false;
            if (end) break;
            start = at + 1;
        }
    }
}

const std::vector<uint32_t>* CClaim::CurrentOffsets() const {
    if (currentFileIndex < 0 || currentFileIndex >= static_cast<int32_t>(claimOffsets.size()))
        return nullptr;
    return &claimOffsets[static_cast<size_t>(currentFileIndex)];
}

// 0 is also the result for an index out of range, so it cannot be told from a claim at the start
// of the file.
uint32_t CClaim::GetClaimOffset(int32_t i) const {
    const std::vector<uint32_t>* offsets = CurrentOffsets();
    if (offsets == nullptr || i < 0 || static_cast<size_t>(i) >= offsets->size()) return 0;
    return (*offsets)[static_cast<size_t>(i)];
}

int32_t CClaim::GetLastClaimIndex() const {
    const std::vector<uint32_t>* offsets = CurrentOffsets();
    return offsets == nullptr ? -1 : static_cast<int32_t>(offsets->size()) - 1;
}

// The offsets need not be in file order, so the length is the distance to the next one in a sorted
// copy. For {500, 0, 1200} claim 0 has 700 and claim 1 has 500; claim 2 gets 0, as no later offset
// bounds it. Equal offsets also give 0.
uint32_t CClaim::GetClaimLength(int32_t i) const {
    const std::vector<uint32_t>* offsets = CurrentOffsets();
    if (offsets == nullptr || i < 0 || static_cast<size_t>(i) >= offsets->size()) return 0;
    std::vector<uint32_t> sorted = *offsets;
    std::sort(sorted.begin(), sorted.end());
    const uint32_t mine = (*offsets)[static_cast<size_t>(i)];
    size_t p = static_cast<size_t>(std::find(sorted.begin(), sorted.end(), mine) - sorted.begin());
    if (p + 1 >= sorted.size()) return 0;
    return sorted[p + 1] - sorted[p];
}

// Moves the claims that lie behind claim i in the file, whatever their index: {500, 0, 1200} with
// i = 0 and delta 20 becomes {500, 0, 1220}. A negative delta works through unsigned wraparound.
void CClaim::ShiftClaimOffsets(int32_t i, int32_t delta) {
    if (currentFileIndex < 0 || currentFileIndex >= static_cast<int32_t>(claimOffsets.size()))
        return;
    std::vector<uint32_t>& offsets = claimOffsets[static_cast<size_t>(currentFileIndex)];
    if (i < 0 || static_cast<size_t>(i) >= offsets.size()) return;
    const uint32_t mine = offsets[static_cast<size_t>(i)];
    for (uint32_t& offset : offsets)
        if (offset > mine) offset += static_cast<uint32_t>(delta);
}

// ---- the page ------------------------------------------------------------------------

char* CClaim::PageLine(int32_t row) {
    // Row linesPerPage itself is accepted, as the buffer has that spare row. The pointer holds
    // until the page is allocated again or freed.
    if (row < 0 || row > linesPerPage || pageLines_.empty() || lineWidth <= 0) return nullptr;
    return pageLines_.data() + static_cast<size_t>(row) * static_cast<size_t>(lineWidth);
}

const char* CClaim::PageLine(int32_t row) const {
    return const_cast<CClaim*>(this)->PageLine(row);
}

std::string CClaim::PageLineText(int32_t row) const {
    const char* slot = PageLine(row);
    if (slot == nullptr) return {};
    // The length is bounded because a full row has no terminator of its own.
    return std::string(slot, strnlen(slot, static_cast<size_t>(lineWidth)));
}

std::string CClaim::GetWorkingTempPath() const {
    // Built on the path ReadClaim stored: "/data/cvx/a.edi" gives "/data/cvx/a.tmp".
    PathParts parts = SplitPath(workingCopyPath_);
    std::string out(parts.drive);
    out += parts.directory;
    out += parts.name;
    out += ".tmp";
    return out;
}

// A negative index reads from the start of the file. The working copy path is set even when the
// file then fails to open.
bool CClaim::ReadClaim(std::string_view path, int32_t i) {
    workingCopyPath_ = MakeWorkingCopyPath(path);
    return ReadPageAt(path, i < 0 ? 0 : GetClaimOffset(i));
}

bool CClaim::ReadPageAt(std::string_view path, uint32_t offset) {
    TextFile file;
    if (!file.Open(path, "r")) return false;
    file.Seek(offset, SEEK_SET);
    const size_t width = static_cast<size_t>(lineWidth);
    std::string line;
    for (int32_t row = 0; row < linesPerPage; ++row) {
        char* slot = PageLine(row);
        if (slot == nullptr) break;
        // Cleared before the read, so rows past the end of the file come out blank and do not show
        // the page read before.
        std::memset(slot, 0, width);
        if (!ReadPageLine(file, line)) continue;
        // At most width - 1 characters stay: the slot's last byte ends it.
        std::memcpy(slot, line.data(), std::min(line.size(), width));
        slot[width - 1] = '\0';
    }
    file.Close();

    for (int32_t row = 0; row < linesPerPage; ++row) {
        char* slot = PageLine(row);
        if (slot == nullptr) break;
        for (size_t j = 0; j < width; ++j) {
            // Spelled signed because the sign of plain char depends on the platform; bytes from
            // 0x80 on must turn negative to fall under the first test.
            const signed char c = static_cast<signed char>(slot[j]);
            // Control characters, the terminator and every byte from 0x80 on.
            if (c < 0x20 || c == 0x7F) slot[j] = ' ';
        }
        // Trailing blanks go, never the first character; a line feed and a
        // terminator follow, the terminator only while it fits in the slot
        // (the next row's first character is that row's own).
        size_t last = width == 0 ? 0 : width - 1;
        while (last > 0 && slot[last] == ' ')
            --last;
        if (width == 0) continue;
        // At width 10 the line "AB" becomes A, B, line feed, terminator. A line of 9 or more
        // characters keeps 9, with the line feed in the last byte and no terminator.
        if (last + 1 < width) slot[last + 1] = '\n';
        if (last + 2 < width) slot[last + 2] = '\0';
    }
    return true;
}

// ---- summary and errors -----------------------------------------------------------------

void CClaim::BuildErrorIndex() {
    // The nth error of the summary and the nth list line of the brief file share a record, by
    // position alone. Old records are not cleared, so AllocateErrorIndex has to come first.
    const size_t capacity = errorIndex_.size();
    size_t stored = 0;
    TextFile summary;
    if (summary.Open(summaryPath, "r")) {
        std::string line;
        int32_t lastLine = 0;
        for (int32_t n = 1; n <= summaryLineCount && summary.Gets(line, kSummaryReadChars + 1);
             ++n) {
            if (line.compare(0, 6, "ERROR:") != 0 && line.compare(0, 6, "WARN :") != 0) continue;
            if (stored < capacity) errorIndex_[stored].summaryLine = n;
            // Counts on even when the records are full, so the test after the loop can tell that
            // there is no room for a closing line.
            ++stored;
            lastLine = n;
        }
        summary.Close();
        if (stored > 0 && stored < capacity) errorIndex_[stored].summaryLine = lastLine + 9;
    }

    size_t filled = 0;
    TextFile brief;
    if (brief.Open(briefPath, "r")) {
        std::string line;
        int32_t section = -1;
        int32_t lineNumber = 0;
        bool inList = false;
        while (lineNumber < briefLineCount && brief.Gets(line, kSummaryReadChars + 1)) {
            ++lineNumber;
            if (!inList) {
                if (line.compare(0, 3, "[er") == 0) {
                    ++section;
                    inList = true;
                }
                continue;
            }
            if (line.empty() || line == "\n" || line[0] == '[') {
                inList = false;
                // A header that ends a list may open the next one.
                if (line.compare(0, 3, "[er") == 0) {
                    ++section;
                    inList = true;
                }
                continue;
            }
            if (filled < capacity) {
                errorIndex_[filled].fileIndex = section;
                errorIndex_[filled].briefLine = lineNumber;
            }
            ++filled;
        }
        brief.Close();
    }
    if (filled < capacity) {
        // The -1 ends the index for the searches below. Without a brief file it lands in the first
        // record, so the index reads as empty whatever the summary held.
        errorIndex_[filled].fileIndex = -1;
        errorIndex_[filled].briefLine = 0;
    }
}

// Errors are numbered from 1; 0 means there is no such record.
int32_t CClaim::GetErrorBriefLine(int32_t n) const {
    if (n < 1 || static_cast<size_t>(n) > errorIndex_.size()) return 0;
    return errorIndex_[static_cast<size_t>(n) - 1].briefLine;
}

int32_t CClaim::GetErrorSummaryLine(int32_t n) const {
    if (n < 1 || static_cast<size_t>(n) > errorIndex_.size()) return 0;
    return errorIndex_[static_cast<size_t>(n) - 1].summaryLine;
}

int32_t CClaim::GetErrorFileIndex(int32_t n) const {
    if (n < 1 || static_cast<size_t>(n) > errorIndex_.size()) return -1;
    return errorIndex_[static_cast<size_t>(n) - 1].fileIndex;
}

// The number of the end record, one more than the count of errors: 4 for three errors. 0 means no
// end mark was found.
int32_t CClaim::GetErrorEnd() const {
    const size_t limit = std::min(errorIndex_.size(), static_cast<size_t>(briefLineCount));
    for (size_t i = 0; i < limit; ++i)
        if (errorIndex_[i].fileIndex == -1) return static_cast<int32_t>(i) + 1;
    return 0;
}

int32_t CClaim::FindErrorAtSummaryLine(int32_t line) const {
    const size_t limit = std::min(errorIndex_.size(), static_cast<size_t>(briefLineCount));
    for (size_t i = 0; i < limit; ++i) {
        if (errorIndex_[i].fileIndex == -1) break;
        const int32_t s = errorIndex_[i].summaryLine;
        const int32_t t = i + 1 < errorIndex_.size() ? errorIndex_[i + 1].summaryLine : 0;
        // A range never runs past nine lines.
        const int32_t end = (t - s > 9 || t <= 0) ? s + 9 : t;
        if (line >= s && line < end) return static_cast<int32_t>(i) + 1;
    }
    return 0;
}

void CClaim::LoadSummaryWindow(int32_t k) {
    if (summaryWindow_.empty()) return;
    summaryWindowIndex_ = std::max(k, 0);
    // Cleared before the file is opened, so a failed open or a short file leaves empty lines and
    // not those of the former window.
    std::fill(summaryWindow_.begin(), summaryWindow_.end(), '\0');
    TextFile file;
    if (!file.Open(summaryPath, "r")) return;
    std::string line;
    const int64_t skip = static_cast<int64_t>(kSummaryWindowStep) * summaryWindowIndex_;
    for (int64_t n = 0; n < skip; ++n)
        if (!file.Gets(line, kSummaryReadChars + 1)) break;
    for (int slot = 0; slot < kSummaryWindowLines; ++slot) {
        if (!file.Gets(line, kSummaryReadChars + 1)) break;
        std::memcpy(summaryWindow_.data() + static_cast<size_t>(slot) * kSummarySlotWidth,
                    line.data(), std::min(line.size(), size_t{kSummaryReadChars}));
    }
    file.Close();
}

int32_t CClaim::PositionSummaryWindow(int32_t line) {
    const int64_t base = static_cast<int64_t>(kSummaryWindowStep) * summaryWindowIndex_;
    // Reloads when the line is among the first two of the window or lies beyond its step. Taking
    // off 32 before the division puts a line from 32 on at slot 32 or later in the new window,
    // with earlier lines above it.
    if (line <= base + 2 || line >= base + kSummaryWindowStep) {
        // Integer division truncating toward zero, as the window's step rule
        // wants: lines up to 172 load window 0.
        LoadSummaryWindow((line - 32) / kSummaryWindowStep);
    }
    int64_t slot = line - static_cast<int64_t>(kSummaryWindowStep) * summaryWindowIndex_;
    // The clamp also covers lines below 1 and a window that was not allocated, where nothing is
    // loaded.
    if (slot < 1) slot = 1;
    if (slot >= kSummaryWindowLines) slot = kSummaryWindowLines - 1;
    return static_cast<int32_t>(slot);
}

// Numbered from 1, like the slots PositionSummaryWindow returns.
std::string CClaim::SummaryWindowLine(int32_t n) const {
    if (n < 1 || n > kSummaryWindowLines || summaryWindow_.empty()) return {};
    const char* slot = summaryWindow_.data() + static_cast<size_t>(n - 1) * kSummarySlotWidth;
    return std::string(slot, strnlen(slot, kSummarySlotWidth));
}

} // namespace corvix
