/*
 * Runs the claim editor's document: it opens a summary with its brief file, gives the claim files
 * working copies, and moves between claims and errors. Field edits land in the page lines in
 * memory; WriteBackClaim splices that page into the working copy, and saving or moving back puts
 * the working copies over the claim files. Before either, the stamps taken at opening are compared
 * with the disk, so that another program's changes stop the overwrite. A changed page has to be
 * written back before another one is read, because the page lines hold one page at a time.
 */
#include "claims/editor/editor_doc.h"

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

#include "claims/shell/brief_error_file.h"
#include "claims/shell/crc32.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"

namespace corvix {

namespace {

using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

constexpr const char* kNotASummary = "You tried to open a file that does not look like a summary "
                                     "file. It will be opened as a text file!";
constexpr const char* kNoBriefFile = "No corresponding brief file (This may be an archived "
                                     "summary): Will open it as a text file.";
constexpr const char* kOverwriteQuestion =
    "You are about to overwrite the claim files. Do you want to continue?";
constexpr const char* kCantSave =
    "Can't save one of the files: it must be in used by another program.";
constexpr std::string_view kCantReadClaimFile = "Can't read the claim file <";
constexpr std::string_view kClaimFileChanged = "The claim file <";
constexpr std::string_view kNothingSaved =
    "> was changed by another program since the editor opened it. Nothing was saved: your "
    "changes stay in the editor. Close the editor and open the summary again to edit the "
    "claims as they are now.";
constexpr std::string_view kNothingMoved =
    "> was changed by another program since the editor opened it. Nothing was saved and the "
    "claims were not reprocessed: your changes stay in the editor. Close the editor and open "
    "the summary again to edit the claims as they are now.";
constexpr const char* kQuitQuestion =
    "Do you want to quit the editor without reprocessing the claims? (If you chose to click YES "
    "and quit, your changes will be lost)";
constexpr const char* kFirstClaim =
    "First claim in File!\nDo you want to jump to the previous file?";
constexpr const char* kLastClaim = "Last claim in File!\nDo you want to jump to the next file?";

// A summary line or a brief line is read at most this long.
constexpr size_t kLineReadChars = 100;
// The top of a summary's header box.
constexpr size_t kHeaderStars = 79;
// How often a failed move back is retried before the user is asked.
constexpr int kMoveRetries = 5;
constexpr int32_t kMoveRetryMillis = 500;
// Copies between files go in blocks of this size.
constexpr size_t kCopyBlock = 64 * 1024;

platform::prompt::Prompter& Prompt() {
    return ShellPrompter();
}

// "sum", or "s" and two digits (an archived summary), at the end.
bool LooksLikeSummaryName(const std::string& lower) {
    if (lower.size() < 3) return false;
    // The comparison is case-sensitive, so the caller passes a lowered path. "june.s07" passes
    // through its last three characters, and no dot is required.
    const std::string_view tail = std::string_view(lower).substr(lower.size() - 3);
    if (tail == "sum") return true;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return tail[0] == 's' && digit(tail[1]) && digit(tail[2]);
}

// Copies `count` bytes (or to the end when count is negative) from the
// current position of `from` to `to`; false on a read or write failure.
bool CopyBytes(platform::fs::File& from, platform::fs::File& to, int64_t count) {
    std::vector<char> block(kCopyBlock);
    while (count != 0) {
        size_t want = block.size();
        // The last block is cut to what is left: for 70000 bytes the first read asks for 65536,
        // and after a full read the second asks for 4464.
        if (count > 0) want = static_cast<size_t>(std::min<int64_t>(count, want));
        int64_t got = from.Read(block.data(), want);
        if (got < 0) return false;
        // Reaching the end early is no failure, even when fewer than `count` bytes were there.
        if (got == 0) return true;
        if (!to.Write(block.data(), static_cast<size_t>(got))) return false;
        if (count > 0) count -= got;
    }
    return true;
}

// The bytes that `lines` lines take from the current position, line ends
// included, up to the end of the file.
int64_t MeasureLines(platform::fs::File& file, int32_t lines) {
    std::vector<char> block(kCopyBlock);
    int64_t total = 0;
    int32_t left = lines;
    while (left > 0) {
        int64_t got = file.Read(block.data(), block.size());
        if (got <= 0) break;
        int64_t used = 0;
        while (used < got && left > 0) {
            const char* start = block.data() + used;
            const void* lf = std::memchr(start, '\n', static_cast<size_t>(got - used));
            if (lf == nullptr) {
                // The line goes on in the next block: the rest of this one is added to the total,
                // but no line is used up until its line feed turns up.
                used = got;
                break;
            }
            used = static_cast<const char*>(lf) - block.data() + 1;
            --left;
        }
        total += used;
    }
    return total;
}

// The CRC-32 of a claim file's bytes; 0 for none.
uint32_t ContentsCrc(std::string_view bytes) {
    return bytes.empty() ? 0 : Crc32String(bytes, 0);
}

// Line n (1-based) of a text file, read as the brief readers read it.
std::string ReadTextLine(std::string_view path, int32_t n) {
    platform::fs::TextFile file;
    std::string line;
    // An empty result stands for a line number below one, a file that cannot be opened and a file
    // that ends before line n. CountBriefLines reads with the same limit, so both number the lines
    // alike.
    if (n < 1 || !file.Open(path, "r")) return {};
    for (int32_t i = 1; i <= n; ++i) {
        if (!file.Gets(line, kLineReadChars + 1)) return {};
    }
    return line;
}

} // namespace

// The wait between move-back retries is kept as a callable, set here to half a second during which
// messages are still pumped. The form is loaded only for the kRunUb92 run type; for other types
// GetFieldSpec returns null.
CEditorDoc::CEditorDoc() : retryWait_([] { WaitPumpingMessages(kMoveRetryMillis); }) {
    if (Shell().runType == kRunUb92) {
        form_ = std::make_unique<Ub92FormDatabase>();
        if (!LoadUb92FormDatabase(Shell().programDir, *form_)) {
            // The loader logged why; the editor then shows no fields.
            form_ = std::make_unique<Ub92FormDatabase>();
        }
    }
}

CEditorDoc::~CEditorDoc() = default;

bool CEditorDoc::OnNewDocument() {
    claim_.reset();
    hasClaim = 0;
    errorDisplayState = 0;
    return true;
}

// ---- the form ------------------------------------------------------------------------------

const FormFieldSpec* CEditorDoc::GetFieldSpec(int32_t i) const {
    // Null covers another run type, a missing form and an index out of range, so the getters below
    // accept any index and then return 0. After OnCloseDocument has dropped the form, this holds
    // for every index.
    if (Shell().runType != kRunUb92 || form_ == nullptr || i < 0 ||
        static_cast<size_t>(i) >= form_->fields.size())
        return nullptr;
    return &form_->fields[static_cast<size_t>(i)];
}

int32_t CEditorDoc::GetFieldNumber(int32_t i) const {
    const FormFieldSpec* spec = GetFieldSpec(i);
    return spec == nullptr ? 0 : spec->field_number;
}

int32_t CEditorDoc::GetFieldLine(int32_t i) const {
    const FormFieldSpec* spec = GetFieldSpec(i);
    return spec == nullptr ? 0 : spec->line;
}

int32_t CEditorDoc::GetFieldColumn(int32_t i) const {
    const FormFieldSpec* spec = GetFieldSpec(i);
    return spec == nullptr ? 0 : spec->column;
}

int32_t CEditorDoc::GetFieldLength(int32_t i) const {
    const FormFieldSpec* spec = GetFieldSpec(i);
    return spec == nullptr ? 0 : spec->length;
}

// ---- opening -------------------------------------------------------------------------------

bool CEditorDoc::OnOpenDocument(std::string_view path) {
    // The previous claim goes before anything can fail, so a refused open does not leave the old
    // summary's claims in the editor.
    claim_.reset();
    hasClaim = 0;
    {
        platform::fs::TextFile probe;
        if (!probe.Open(path, "r")) return false;
    }
    pathName_ = std::string(path);
    const std::string lower = platform::text::LowerAscii(path);
    if (!LooksLikeSummaryName(lower)) {
        Prompt().Ask(kNotASummary, "", Buttons::Ok, Icon::Error);
        return false;
    }
    hasClaim = 1;
    claim_ = std::make_unique<CClaim>();
    if (Load(pathName_, lower)) return true;
    // A refused summary shows nothing: no claim files, no working copies.
    RemoveWorkingCopies();
    // The removal above has to come before the lists are cleared, because it finds its files
    // through claimFiles and workingCopies_. The emptied claim_ and hasClaim stay set after the
    // refusal.
    claim_->claimFiles.clear();
    claim_->claimLists.clear();
    claim_->claimOffsets.clear();
    workingCopies_.clear();
    return false;
}

// Sizes the error index from the number of brief lines, so it has to run before BuildErrorIndex. A
// brief file that cannot be opened refuses the summary after a message.
bool CEditorDoc::CountBriefLines(std::string_view briefPath) {
    platform::fs::TextFile file;
    if (!file.Open(briefPath, "r")) {
        Prompt().Ask(kNoBriefFile, "", Buttons::Ok, Icon::Warning);
        return false;
    }
    int32_t count = 0;
    std::string line;
    while (file.Gets(line, kLineReadChars + 1))
        ++count;
    file.Close();
    claim_->AllocateErrorIndex(count);
    return true;
}

// The order matters: the brief file yields claimFiles and claimLists, the claim offsets are built
// from these, the working copies need claimFiles, and OpenClaimFile needs both copies and offsets.
// A brief file that names no claim files also ends in false, upon which OnOpenDocument clears the
// lists and removes the working copies.
bool CEditorDoc::Load(const std::string& summaryPath, const std::string& lowerPath) {
    CClaim& claim = *claim_;
    std::string briefPath;
    GetDailyBriefFileName(lowerPath, briefPath);
    if (!CountBriefLines(briefPath)) return false;

    claim.briefPath = briefPath;
    claim.summaryPath = summaryPath;
    ReadDailyBriefFile(claim.claimFiles, claim.claimLists, briefPath);
    claim.BuildClaimOffsets();
    claim.currentFileIndex = 0;

    platform::fs::TextFile summary;
    if (!summary.Open(summaryPath, "r")) return false;
    std::string line;
    // The first line has to begin with 79 asterisks. A shorter line fails as well, since compare
    // then sees fewer characters; what follows the asterisks is not looked at.
    if (!summary.Gets(line, kLineReadChars + 1) ||
        line.compare(0, kHeaderStars, std::string(kHeaderStars, '*')) != 0) {
        Prompt().Ask(kNotASummary, "", Buttons::Ok, Icon::Warning);
        return false;
    }
    // Starts at 1 because the line of asterisks has already been read.
    int32_t count = 1;
    while (summary.Gets(line, kLineReadChars + 1))
        ++count;
    summary.Close();
    claim.AllocateSummaryWindow(count);
    claim.LoadSummaryWindow(0);

    if (!MakeWorkingCopies()) return false;
    const bool opened = !claim.claimFiles.empty() && OpenClaimFile(claim.claimFiles[0]);
    claim.summaryLoaded = opened ? 1 : 0;
    claim.BuildErrorIndex();
    return opened;
}

// The name settled by MakeWorkingCopies comes first, since it differs from the plain
// MakeWorkingCopyPath result when two claim files collide. The computed name serves while
// workingCopies_ has no such entry, and an index beyond both lists gives an empty path.
std::string CEditorDoc::WorkingCopyOf(size_t index) const {
    if (index < workingCopies_.size()) return workingCopies_[index];
    if (claim_ != nullptr && index < claim_->claimFiles.size())
        return MakeWorkingCopyPath(claim_->claimFiles[index]);
    return {};
}

// claimFiles, workingCopies_ and stamps_ share one index, so a path of three characters or less
// keeps its slot in each although no copy is written for it. Names are settled first, then the
// files are stamped and read, then old copies are removed, and the new ones are written last.
bool CEditorDoc::MakeWorkingCopies() {
    const std::vector<std::string>& files = claim_->claimFiles;
    workingCopies_.assign(files.size(), std::string());
    for (size_t i = 0; i < files.size(); ++i) {
        std::string copy = MakeWorkingCopyPath(files[i]);
        // Two claim files of one directory that differ only in their
        // extension ("claims.a", "claims.b") or only in case ("claims.a",
        // "CLAIMS.A") would share a working copy, and saving would write one
        // over the other: the later one keeps its extension in the working
        // copy's name.
        for (size_t j = 0; j < i; ++j) {
            // A path that is listed twice is not a collision, and both entries share one working
            // copy. The replacement name depends on the path alone, so repeated entries of a
            // renamed file agree as well.
            if (platform::text::EqualsNoCase(workingCopies_[j], copy) && files[j] != files[i]) {
                copy = MakeWorkingCopyPath(files[i] + ".edi");
                break;
            }
        }
        workingCopies_[i] = copy;
    }
    // Every claim file is read before any working copy is touched. One that
    // cannot be read refuses the summary: an empty working copy made of it
    // would be saved over the claims it holds.
    stamps_.assign(files.size(), ClaimFileStamp{});
    std::vector<std::string> contents(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].size() <= 3) continue;
        // Size and time are taken before the read. A write that lands between the two leaves the
        // older time in the stamp and so shows up later as a change. The CRC and the byte count
        // follow once the contents are known.
        StampClaimFile(i, {});
        const platform::fs::Status read = platform::fs::ReadFile(files[i], contents[i]);
        if (!read) {
            Prompt().Ask(std::string(kCantReadClaimFile) + files[i] + ">: " + read.message +
                             ". The summary will be opened as a text file.",
                         "", Buttons::Ok, Icon::Warning);
            stamps_.clear();
            return false;
        }
        stamps_[i].crc = ContentsCrc(contents[i]);
        stamps_[i].bytes = static_cast<int64_t>(contents[i].size());
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].size() <= 3) continue;
        if (platform::fs::Exists(workingCopies_[i])) platform::fs::RemoveFile(workingCopies_[i]);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].size() <= 3) continue;
        platform::fs::WriteFileAtomically(workingCopies_[i], contents[i]);
    }
    return true;
}

// Size and times come from the disk, the CRC and byte count from `contents`, so after a save the
// caller has to pass the very bytes it wrote. Without a new stamp then, the editor's own write
// would look like another program's change at the next save.
void CEditorDoc::StampClaimFile(size_t index, std::string_view contents) {
    ClaimFileStamp stamp;
    struct stat st {};
    if (::stat(platform::fs::ResolveCase(claim_->claimFiles[index]).c_str(), &st) == 0) {
        stamp.size = static_cast<int64_t>(st.st_size);
        stamp.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
        stamp.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    }
    stamp.crc = ContentsCrc(contents);
    stamp.bytes = static_cast<int64_t>(contents.size());
    stamps_[index] = stamp;
}

// Returns the path of the first changed claim file, or an empty string when there is none. The
// comparisons of size and time come first, so a file is read only while these still match; the CRC
// then catches a rewrite that kept both.
std::string CEditorDoc::FindChangedClaimFile() {
    if (claim_ == nullptr) return {};
    const std::vector<std::string>& files = claim_->claimFiles;
    for (size_t i = 0; i < files.size() && i < stamps_.size(); ++i) {
        if (files[i].size() <= 3) continue;
        const ClaimFileStamp& was = stamps_[i];
        struct stat st {};
        std::string now;
        // Gone, grown, replaced or rewritten: lines another program added
        // (as a billing system appends) would be lost under the copy.
        const bool changed = ::stat(platform::fs::ResolveCase(files[i]).c_str(), &st) != 0 ||
                             static_cast<int64_t>(st.st_size) != was.size ||
                             static_cast<int64_t>(st.st_mtim.tv_sec) != was.modifiedSeconds ||
                             static_cast<int64_t>(st.st_mtim.tv_nsec) != was.modifiedNanoseconds ||
                             !platform::fs::ReadFile(files[i], now) ||
                             static_cast<int64_t>(now.size()) != was.bytes ||
                             ContentsCrc(now) != was.crc;
        if (changed) return files[i];
    }
    return {};
}

void CEditorDoc::RemoveWorkingCopies() {
    if (claim_ == nullptr) return;
    for (size_t i = 0; i < claim_->claimFiles.size(); ++i) {
        const std::string& file = claim_->claimFiles[i];
        if (file.empty()) continue;
        const std::string closeTemp = MakeCloseTempPath(file);
        if (platform::fs::Exists(closeTemp)) platform::fs::RemoveFile(closeTemp);
        const std::string copy = WorkingCopyOf(i);
        // After a move back the copy has been renamed away, and the check then skips the removal.
        if (platform::fs::Exists(copy)) platform::fs::RemoveFile(copy);
    }
}

// Makes the file's working copy the current one and reads its first page. The offsets belong to
// claim.currentFileIndex, so callers set that index before the call. currentPage goes back to 0
// here; a caller that wants another page reads it afterwards and sets currentPage itself. A path
// that is not in claimFiles falls back to the computed copy name.
bool CEditorDoc::OpenClaimFile(std::string_view claimPath) {
    if (claim_ == nullptr) return false;
    CClaim& claim = *claim_;
    std::string copy = MakeWorkingCopyPath(claimPath);
    for (size_t i = 0; i < claim.claimFiles.size(); ++i) {
        if (claim.claimFiles[i] == claimPath) {
            copy = WorkingCopyOf(i);
            break;
        }
    }
    claim.SetWorkingCopyPath(copy);
    currentPage = 0;
    {
        platform::fs::TextFile probe;
        if (!probe.Open(copy, "r")) return false;
    }
    // With the widest field at column 60 and of length 20, this becomes 80 and 83 is asked for,
    // which leaves places behind the field for the line feed and the null.
    int32_t widest = 0;
    if (Shell().runType == kRunUb92 && form_ != nullptr) {
        for (const FormFieldSpec& spec : form_->fields)
            widest = std::max(widest, spec.column + spec.length);
    }
    claim.AllocatePageLines(widest + 3);
    return claim.ReadPageAt(copy, claim.GetClaimOffset(0));
}

// ---- write-back, save and move back -----------------------------------------------------------

void CEditorDoc::WriteBackClaim() {
    // Builds a temporary file from three parts: the copy's bytes before the page, the page lines
    // from memory, and the copy's bytes behind the old page. A rename then puts it in place of the
    // working copy. The claim file itself is not touched here, and pageChanged is cleared only
    // after the rename has succeeded.
    if (claim_ == nullptr || !claim_->HasPageLines()) return;
    CClaim& claim = *claim_;
    const int32_t i = currentPage;
    const uint32_t a = claim.GetClaimOffset(i);
    const std::string copyPath = platform::fs::ResolveCase(claim.GetWorkingCopyPath());
    const std::string tempPath = platform::fs::ResolveCase(claim.GetWorkingTempPath());

    platform::fs::File copy;
    platform::fs::File temp;
    if (!copy.Open(copyPath, platform::fs::File::Access::Read)) return;
    if (!temp.Open(tempPath, platform::fs::File::Access::Create)) return;
    bool ok = CopyBytes(copy, temp, a);

    const size_t width = static_cast<size_t>(claim.lineWidth);
    int64_t total = 0;
    std::string out;
    for (int32_t row = 0; row < claim.linesPerPage; ++row) {
        char* slot = claim.PageLine(row);
        if (slot == nullptr || width < 2) break;
        // A line end is forced into the last two places, so that strlen and the search for the
        // line feed stay inside the slot even when the text fills it. A shorter line is cut at its
        // own first line feed.
        slot[width - 2] = '\n';
        slot[width - 1] = '\0';
        std::string_view text(slot, std::strlen(slot));
        text = text.substr(0, text.find('\n'));
        out.append(text);
        out += "\r\n";
        // Each row is written with CR LF, so a row "ABC" adds 5 bytes.
        total += static_cast<int64_t>(text.size()) + 2;
    }
    ok = ok && temp.Write(out);

    // The page's old length. The page that starts last, and one that shares
    // its start with another, have no length in the claim list: their own
    // lines are measured, so what follows them (a trailing partial page, the
    // pages after a shared start) stays in the working copy.
    int64_t b = claim.GetClaimLength(i);
    if (b == 0 && copy.Seek(a, SEEK_SET) >= 0) b = MeasureLines(copy, claim.linesPerPage);
    if (ok && copy.Seek(static_cast<int64_t>(a) + b, SEEK_SET) >= 0) ok = CopyBytes(copy, temp, -1);
    // From here on the total is the growth of the page: 1800 bytes written over an old length of
    // 1790 leave 10. The pages behind it then start 10 bytes later in the copy, and without the
    // shift below they would be read from the wrong place. A shorter page gives a negative number.
    total -= b;
    copy.Close();
    ok = temp.Close() && ok;

    // The working copy is replaced only by a completely written file.
    if (!ok || !platform::fs::RenameReplace(tempPath, copyPath)) {
        platform::fs::RemoveFile(tempPath);
        return;
    }
    if (total != 0) claim.ShiftClaimOffsets(i, static_cast<int32_t>(total));
    claim.pageChanged = 0;
}

bool CEditorDoc::OnSaveClaims() {
    if (claim_ == nullptr) return false;
    // Declining is no failure: it returns true with nothing written. False is left for a missing
    // claim, a claim file changed by another program and a file that could not be saved.
    if (Prompt().Ask(kOverwriteQuestion, "", Buttons::OkCancel, Icon::Question) != Answer::Ok)
        return true;
    // The files are saved from the working copies, so the page in memory has to get there first.
    // It is written whether or not pageChanged is set.
    WriteBackClaim();
    // A claim file another program changed since its working copy was made
    // is not overwritten, and then none is: the save is all or nothing.
    if (const std::string changed = FindChangedClaimFile(); !changed.empty()) {
        Prompt().Ask(std::string(kClaimFileChanged) + changed + std::string(kNothingSaved), "",
                     Buttons::Ok, Icon::Warning);
        return false;
    }
    bool saved = true;
    for (size_t i = 0; i < claim_->claimFiles.size(); ++i) {
        const std::string& file = claim_->claimFiles[i];
        // Paths of three characters or less never got a working copy.
        if (file.size() <= 3) continue;
        // The bytes are copied and the working copy is not renamed as in MoveBack, because editing
        // goes on with it after a save.
        std::string contents;
        // The claim file is replaced whole or not at all.
        if (!platform::fs::ReadFile(WorkingCopyOf(i), contents) ||
            !platform::fs::WriteFileAtomically(file, contents)) {
            Prompt().Ask(kCantSave, "", Buttons::Ok, Icon::Warning);
            // One failing file does not keep the others from being saved. Its stamp stays as it
            // was, because the loop goes on before the new stamp is taken.
            saved = false;
            continue;
        }
        // What was saved is what a later save compares with.
        StampClaimFile(i, contents);
    }
    claim_->editsPending = 0;
    return saved;
}

bool CEditorDoc::MoveWorkingCopiesBack() {
    return MoveBack() == MoveResult::kMoved;
}

// kRefused means that a claim file had changed and none was replaced. kGivenUp means that there is
// no claim or that at least one file could not be moved; files moved before or after that one stay
// moved. The page in memory is not written back here, so the caller does that first, as
// PrepareReprocess does.
CEditorDoc::MoveResult CEditorDoc::MoveBack() {
    if (claim_ == nullptr) return MoveResult::kGivenUp;
    if (const std::string changed = FindChangedClaimFile(); !changed.empty()) {
        Prompt().Ask(std::string(kClaimFileChanged) + changed + std::string(kNothingMoved), "",
                     Buttons::Ok, Icon::Warning);
        return MoveResult::kRefused;
    }
    bool movedAll = true;
    for (size_t i = 0; i < claim_->claimFiles.size(); ++i) {
        const std::string& file = claim_->claimFiles[i];
        if (file.size() <= 3) continue;
        const std::string copy = WorkingCopyOf(i);
        // One rename replaces the claim file, so a failed move leaves the
        // claim file as it was and the working copy where it is.
        bool moved = platform::fs::RenameReplace(copy, file).ok();
        // Five retries half a second apart ride out a short lock for about 2.5 seconds before the
        // user is asked. With an empty retryWait_ they follow each other at once. After that, each
        // further attempt needs an Ok from the user, without a limit on their number.
        for (int retry = 0; !moved && retry < kMoveRetries; ++retry) {
            if (retryWait_) retryWait_();
            moved = platform::fs::RenameReplace(copy, file).ok();
        }
        while (!moved) {
            const std::string question = "Error while saving claim <" + file +
                                         ">. It may be in used by another program or your "
                                         "original claim is read-only! Try to save it again?";
            if (Prompt().Ask(question, "", Buttons::OkCancel, Icon::Question) != Answer::Ok) break;
            moved = platform::fs::RenameReplace(copy, file).ok();
        }
        if (!moved) movedAll = false;
    }
    return movedAll ? MoveResult::kMoved : MoveResult::kGivenUp;
}

// ---- closing -----------------------------------------------------------------------------------

bool CEditorDoc::OnCloseDocument() {
    // Any answer but Yes keeps the document open and unchanged. The question depends on
    // editsPending being 1, which is why PrepareReprocess clears it before it closes the document.
    if (claim_ != nullptr && claim_->editsPending == 1 &&
        Prompt().Ask(kQuitQuestion, "", Buttons::YesNo, Icon::Question) != Answer::Yes)
        return false;
    RemoveWorkingCopies();
    if (hasClaim) {
        claim_.reset();
        hasClaim = 0;
    }
    workingCopies_.clear();
    scrollToHighlight = 0;
    form_.reset();
    closed_ = true;
    return true;
}

// ---- the selected error ------------------------------------------------------------------------

void CEditorDoc::ApplyBriefErrorLine(int32_t pageIndex, std::string_view briefLine) {
    // The caller has already checked the page index against the claim list and read that page; the
    // remaining values are taken from the brief line.
    currentPage = pageIndex;
    std::string text;
    ReadBriefErrorNumber(briefLine, text);
    errorDisplayState = platform::text::AtoiPrefix(text);
    ReadBriefBox(briefLine, errorBox);
    ReadBriefLineNumber(briefLine, text);
    // The brief file counts lines from 1 and the editor from 0, so "12" becomes 11. A text that
    // yields 0 stays at 0 and does not become -1. The page below is treated the same way.
    errorLine = std::max(platform::text::AtoiPrefix(text) - 1, 0);
    ReadBriefPage(briefLine, text);
    errorPage = std::max(platform::text::AtoiPrefix(text) - 1, 0);
}

// ---- navigation --------------------------------------------------------------------------------

NavigationFlags& CEditorDoc::Flags() {
    // The flags are those of the main frame while there is one. Without a host the document falls
    // back on its own set, so the navigation methods need no null check.
    MainFrameHost* host = TheMainFrameHost();
    return host != nullptr ? host->Navigation() : ownFlags_;
}

// The scroll request stands only while RepaintAll runs, so a repaint at another time finds it at 0
// and does not jump to the highlight.
void CEditorDoc::Repaint(bool scroll) {
    scrollToHighlight = scroll ? 1 : 0;
    if (views_ != nullptr) views_->RepaintAll();
    scrollToHighlight = 0;
}

bool CEditorDoc::ReadPage(uint32_t offset) {
    return claim_->ReadPageAt(claim_->GetWorkingCopyPath(), offset);
}

// The flags are negative: 1 means that there is no such claim. On the last page of file 0 of 2,
// noNextClaim is still 0, because another file follows.
void CEditorDoc::SetClaimFlags() {
    const CClaim& claim = *claim_;
    NavigationFlags& flags = Flags();
    flags.noNextClaim = (claim.GetLastClaimIndex() >= currentPage + 1 ||
                         claim.currentFileIndex < claim.FileCount() - 1)
                            ? 0
                            : 1;
    flags.noPreviousClaim = (currentPage == 0 && claim.currentFileIndex == 0) ? 1 : 0;
}

void CEditorDoc::OnPreviousClaim() {
    if (claim_ == nullptr) return;
    CClaim& claim = *claim_;
    // The write-back comes before the offset is looked up, since it can shift the offsets, and
    // reading the next page replaces the edited lines.
    if (claim.pageChanged == 1) WriteBackClaim();
    const int32_t i = currentPage;
    if (i > 0) {
        ReadPage(claim.GetPreviousClaimOffset(i));
        currentPage = i - 1;
    } else if (claim.currentFileIndex > 0 &&
               Prompt().Ask(kFirstClaim, "", Buttons::OkCancel, Icon::Question) == Answer::Ok) {
        --claim.currentFileIndex;
        const size_t file = static_cast<size_t>(claim.currentFileIndex);
        OpenClaimFile(claim.claimFiles[file]);
        // OpenClaimFile has set currentPage to 0 and read the first page. Going backwards has to
        // land on the last claim, so that page is chosen and read here.
        currentPage = claim.GetLastClaimIndex();
        claim.ReadClaim(WorkingCopyOf(file), currentPage);
    }
    NavigationFlags& flags = Flags();
    flags.noPreviousClaim = (currentPage == 0 && claim.currentFileIndex == 0) ? 1 : 0;
    flags.noNextClaim = 0;
    errorDisplayState = 0;
    if (views_ != nullptr) views_->ClearSelectedField();
    Repaint(false);
}

void CEditorDoc::OnNextClaim() {
    if (claim_ == nullptr) return;
    CClaim& claim = *claim_;
    if (claim.pageChanged == 1) WriteBackClaim();
    const int32_t i = currentPage;
    // With a last index of 4, page 3 still has a successor, since 4 >= 4, but page 4 has none, and
    // then the next file is offered. Declining leaves the page and the file as they were.
    if (claim.GetLastClaimIndex() >= i + 1) {
        ReadPage(claim.GetNextClaimOffset(i));
        currentPage = i + 1;
    } else if (claim.currentFileIndex < claim.FileCount() - 1 &&
               Prompt().Ask(kLastClaim, "", Buttons::OkCancel, Icon::Question) == Answer::Ok) {
        currentPage = 0;
        ++claim.currentFileIndex;
        const size_t file = static_cast<size_t>(claim.currentFileIndex);
        OpenClaimFile(claim.claimFiles[file]);
        claim.ReadClaim(WorkingCopyOf(file), 0);
    }
    NavigationFlags& flags = Flags();
    flags.noNextClaim = (claim.GetLastClaimIndex() >= currentPage + 1 ||
                         claim.currentFileIndex < claim.FileCount() - 1)
                            ? 0
                            : 1;
    flags.noPreviousClaim = 0;
    errorDisplayState = 0;
    if (views_ != nullptr) views_->ClearSelectedField();
    Repaint(false);
}

// Follows error n through the index to its brief line and from there to the claim file and page.
// The caller has to write back a changed page first, because another file may be opened here. An
// invalid file index returns false with the current file kept; a later false leaves the error's
// file as the current one, while the error's box, line and page keep their old values.
bool CEditorDoc::ShowError(int32_t n) {
    CClaim& claim = *claim_;
    const std::string line = ReadTextLine(claim.briefPath, claim.GetErrorBriefLine(n));
    const int32_t k = ReadBriefPageIndex(line);
    const int32_t file = claim.GetErrorFileIndex(n);
    if (file < 0 || file >= static_cast<int32_t>(claim.claimFiles.size())) return false;
    claim.currentFileIndex = file;
    OpenClaimFile(claim.claimFiles[static_cast<size_t>(file)]);
    // A page the claim list does not hold is not shown as if it were
    // another.
    if (k < 0 || k > claim.GetLastClaimIndex()) return false;
    if (!claim.ReadClaim(WorkingCopyOf(static_cast<size_t>(file)), k)) return false;
    claim.PositionSummaryWindow(claim.GetErrorSummaryLine(n));
    ApplyBriefErrorLine(k, line);
    return true;
}

void CEditorDoc::OnGoToNextError() {
    if (claim_ == nullptr) return;
    CClaim& claim = *claim_;
    if (claim.pageChanged == 1) WriteBackClaim();
    const int32_t n = currentError;
    const int32_t end = claim.GetErrorEnd();
    // Errors count from 1 and `end` lies one past the last that can be shown. With an end of 4,
    // error 2 leads to 3, while 3 leads to the not-found state. A brief line of 0 marks an entry
    // without an error.
    if (claim.GetErrorBriefLine(n + 1) != 0 && n < end - 1) {
        if (!ShowError(n + 1)) errorDisplayState = kNextErrorNotFound;
    } else {
        errorDisplayState = kNextErrorNotFound;
    }
    // currentError may come to rest on `end`, behind the last error; going back from there shows
    // the last error again.
    currentError = std::min(n + 1, end);
    NavigationFlags& flags = Flags();
    flags.noNextError = currentError >= end ? 1 : 0;
    flags.noPreviousError = 0;
    SetClaimFlags();
    Repaint(true);
}

void CEditorDoc::OnGoToPreviousError() {
    if (claim_ == nullptr) return;
    CClaim& claim = *claim_;
    if (claim.pageChanged == 1) WriteBackClaim();
    const int32_t n = currentError;
    if (claim.GetErrorBriefLine(n - 1) != 0 && n > 1) {
        if (!ShowError(n - 1)) errorDisplayState = kPreviousErrorNotFound;
    } else {
        errorDisplayState = kPreviousErrorNotFound;
        // Setting 1 lets the decrement below arrive at 0, the place before the first error, from
        // which going forward shows error 1.
        currentError = 1;
    }
    if (currentError > 0) --currentError;
    NavigationFlags& flags = Flags();
    flags.noPreviousError = currentError <= 0 ? 1 : 0;
    flags.noNextError = 0;
    SetClaimFlags();
    Repaint(true);
}

void CEditorDoc::OnSummaryClick(std::optional<int32_t> line) {
    if (claim_ == nullptr) return;
    CClaim& claim = *claim_;
    const int32_t end = claim.GetErrorEnd();
    // Error 0 stands for no error, as when no line was passed. The test below also turns down
    // numbers past the end and entries without a brief line.
    currentError = line ? claim.FindErrorAtSummaryLine(*line) : 0;
    const int32_t u = currentError;
    if (u == 0 || u > end || claim.GetErrorBriefLine(u) == 0) {
        errorDisplayState = kErrorNotFound;
    } else {
        const std::string briefLine = ReadTextLine(claim.briefPath, claim.GetErrorBriefLine(u));
        // This has to use the page and offsets of the file that is still open, so it comes before
        // currentFileIndex changes.
        if (claim.pageChanged == 1) WriteBackClaim();
        const int32_t k = ReadBriefPageIndex(briefLine);
        const int32_t file = claim.GetErrorFileIndex(u);
        if (file >= 0 && file < static_cast<int32_t>(claim.claimFiles.size())) {
            claim.currentFileIndex = file;
            OpenClaimFile(claim.claimFiles[static_cast<size_t>(file)]);
            // A page the claim list does not hold is not shown as if it
            // were another.
            if (k >= 0 && k <= claim.GetLastClaimIndex() &&
                claim.ReadClaim(WorkingCopyOf(static_cast<size_t>(file)), k)) {
                claim.PositionSummaryWindow(claim.GetErrorSummaryLine(u));
                ApplyBriefErrorLine(k, briefLine);
            } else {
                errorDisplayState = kErrorNotFound;
            }
        }
    }
    NavigationFlags& flags = Flags();
    flags.noNextError = currentError >= end ? 1 : 0;
    flags.noPreviousError = currentError <= 0 ? 1 : 0;
    SetClaimFlags();
    Repaint(true);
}

// Only the file index is checked. The page has to be one that the file's claim list holds, because
// currentPage takes it over whatever the read returns. The flags are updated, but Repaint is not
// called here.
void CEditorDoc::ShowFoundPage(int32_t file, int32_t page) {
    if (claim_ == nullptr || file < 0 || file >= claim_->FileCount() ||
        static_cast<size_t>(file) >= claim_->claimFiles.size())
        return;
    CClaim& claim = *claim_;
    if (claim.pageChanged == 1) WriteBackClaim();
    // The page offsets are those of the current file.
    claim.currentFileIndex = file;
    OpenClaimFile(claim.claimFiles[static_cast<size_t>(file)]);
    claim.ReadClaim(WorkingCopyOf(static_cast<size_t>(file)), page);
    currentPage = page;
    errorDisplayState = 0;
    if (views_ != nullptr) views_->ClearSelectedField();
    SetClaimFlags();
}

// Moves the working copies over the claim files and closes the document ahead of a run. A refused
// move returns false and skips the closing, which would remove the working copies. Clearing
// editsPending keeps OnCloseDocument from asking its quit question, whose answer could keep the
// document open.
bool CEditorDoc::PrepareReprocess() {
    if (claim_ != nullptr) {
        if (claim_->pageChanged == 1) WriteBackClaim();
        // Claims another program added must not be lost, nor the run start
        // over claim files that do not hold the user's changes: the editor
        // stays open with its working copies.
        if (MoveBack() == MoveResult::kRefused) return false;
        claim_->editsPending = 0;
    }
    OnCloseDocument();
    return true;
}

// ---- field editing -----------------------------------------------------------------------------

void ApplyFieldText(CClaim& claim, int32_t line, int32_t column, int32_t length,
                    std::string_view text) {
    claim.editsPending = 1;
    // Form lines count from 1 and page slots from 0, while the column is already 0-based.
    char* slot = claim.PageLine(line - 1);
    const int32_t width = claim.lineWidth;
    if (slot == nullptr || column < 0 || length < 0) return;
    // The edit box takes at most the field's length.
    text = text.substr(0, static_cast<size_t>(length));
    // The field is cut at the slot's width: column 70 and length 20 in a slot of 83 end at 83 and
    // not at 90.
    const int32_t end = std::min(column + length, width);
    bool ended = false;
    size_t next = 0;
    for (int32_t j = 0; j < end; ++j) {
        char& c = slot[j];
        if (j < column) {
            // A short line is padded up to the field.
            if (c == '\n' || c == '\0') ended = true;
            // From the old line end on, the places before the field become blanks: "AB\n" with a
            // field at column 5 turns into "AB" and three blanks. Without this the text would
            // stand behind a line end and be cut off in the write-back.
            if (ended) c = ' ';
            continue;
        }
        if (next < text.size() && text[next] != '\0' && text[next] != '\n')
            c = text[next++];
        else {
            // A null or line feed ends the text, and moving to its end keeps later characters out.
            // The rest of the field is filled with blanks, so nothing of a longer old value
            // remains.
            next = text.size();
            c = ' ';
        }
    }
    bool lineEndAfter = false;
    for (int32_t j = column + length; j < width; ++j)
        if (slot[j] == '\n' || slot[j] == '\0') lineEndAfter = true;
    // A line end found behind the field leaves the rest of the line alone. Otherwise one is set
    // after the text: with column 5 and text "12", the line feed goes to 7, the null to 8 and
    // blanks follow.
    if (!lineEndAfter) {
        // The line ended inside the field: it now ends right after the text.
        const int32_t t = column + static_cast<int32_t>(text.size());
        for (int32_t j = t; j < width; ++j)
            slot[j] = j == t ? '\n' : (j == t + 1 ? '\0' : ' ');
    }
    // This makes the navigation methods write the page back before they leave it, and the
    // write-back clears it. editsPending lasts longer, until a save or a reprocess, and makes
    // closing ask first.
    claim.pageChanged = 1;
}

} // namespace corvix
