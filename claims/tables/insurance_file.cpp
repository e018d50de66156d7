/*
 * Runs the life of one carrier's output file, the baseName plus .nsf in a carrier folder below the
 * practice directory. Configure fills in the carrier's settings, and Open refuses a folder that
 * leads outside the practice directory, then records where the batch and the claim start. Claims
 * are written from those marks, and RollBackClaim cuts the file back to the last claim mark. Close
 * cuts the file at the current position, so whoever moves the position must return to the end
 * first. Archiving and removal make the same folder check as Open.
 */
#include "claims/tables/insurance_file.h"

#include <cerrno>
#include <cstdio>

#include "claims/record/carrier_class.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "platform/fs/fs.h"
#include "platform/fs/within.h"
#include "platform/text/sized_text.h"

namespace corvix {
namespace fs = platform::fs;

using platform::text::CutToBuffer;

namespace {

constexpr std::string_view kOpenDescription = "Insurance";
constexpr std::string_view kKeyedDescription = "Insurance NSF keyed file";
constexpr int kMaxArchiveNumber = 899;

std::string ProgramDirectory() {
    const CAppOptions* options = AppOptions();
    return options ? options->CorvixDir : std::string();
}

void Warn(const std::string& text) {
    ShellPrompter().Ask(text, "", platform::prompt::Buttons::Ok, platform::prompt::Icon::Warning);
}

} // namespace

// Judges the text alone, without looking at the disk. Each named part goes one level down and each
// ".." one level up, and the path is refused as soon as it climbs above its start. For example,
// "a/../b" gives depths 1, 0, 1 and passes, while "a/../../b" gives 1, 0, -1 and fails. An empty
// directory means the practice folder itself and passes.
bool IsCarrierDirectoryInside(std::string_view carrierDirectory) {
    if (carrierDirectory.empty()) return true;
    // A leading separator or a drive letter such as "C:" makes the path independent of the
    // practice folder, so counting levels would prove nothing.
    if (carrierDirectory[0] == '/' || carrierDirectory[0] == '\\') return false;
    if (carrierDirectory.size() >= 2 && carrierDirectory[1] == ':') return false;
    int depth = 0;
    size_t start = 0;
    // The bound is inclusive so that the last part is handled too: end becomes the size, start
    // then becomes size + 1, and the loop stops. A trailing separator just gives an empty part,
    // which changes no depth.
    while (start <= carrierDirectory.size()) {
        size_t end = carrierDirectory.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = carrierDirectory.size();
        std::string_view part = carrierDirectory.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

// The text check runs first and is cheap; the second check compares real locations on disk, which
// the text cannot show, for example when a folder is a link. An empty practice directory stands
// for the current one.
bool IsCarrierFolderInside(std::string_view practiceDir, std::string_view carrierDirectory) {
    if (!IsCarrierDirectoryInside(carrierDirectory)) return false;
    const std::string base = practiceDir.empty() ? std::string(".") : std::string(practiceDir);
    return fs::IsWithinDirectory(base, fs::JoinPath(base, carrierDirectory));
}

CInsuranceFile::CInsuranceFile() = default;

CInsuranceFile::CInsuranceFile(int32_t carrierClassValue, int32_t stateKeyValue)
    : carrierClass(carrierClassValue), stateKey(stateKeyValue) {}

// Can be called more than once: the table first applies defaults to each file and then the record
// that matches it. The carrier class and state key are not touched, since they identify the file
// in the table.
void CInsuranceFile::Configure(const InsuranceFileConfig& c) {
    numericId1 = c.numericId1;
    numericId2 = c.numericId2;
    numericId3 = c.numericId3;
    fileEndFlags = c.fileEndFlags;
    // NUL and '_' both mean no code character and are stored as a blank.
    codeCharacter = (c.codeCharacter == '\0' || c.codeCharacter == '_') ? ' ' : c.codeCharacter;
    identifierText1 = CutToBuffer(c.identifierText1, 20);
    identifierText2 = CutToBuffer(c.identifierText2, 17);
    identifierText3 = CutToBuffer(c.identifierText3, 11);
    versionText = CutToBuffer(c.versionText, 6);
    identifierText4 = CutToBuffer(c.identifierText4, 6);
    identifierText5 = CutToBuffer(c.identifierText5, 4);
    limits = c.limits;
    headerFlags = c.headerFlags;
    column24Flag = c.column24Flag;
    outputFormat = c.outputFormat;
    // An output format outside the known range leaves hcfaFlag as it was. Inside it, formats from
    // kFormatHcfaNsf upward set 1 and the ones below set 0.
    if (c.outputFormat >= kFormatUbNsf && c.outputFormat <= kFormatHcfaPaper)
        hcfaFlag = c.outputFormat >= kFormatHcfaNsf ? 1 : 0;
    route = c.route;
    carrierDirectory = c.carrierDirectory;
    column28Text = c.column28Text;
    column29Flag = c.column29Flag;
    column30Number = c.column30Number;
    hipaaFlag = c.hipaaFlag;
    furtherNumbers = c.furtherNumbers;
}

std::string CInsuranceFile::FilePath() const {
    // As the file is on disk, so that a report names a path the user finds.
    return fs::ResolveCase(
        BuildDataFilePath(ProgramDirectory(), carrierDirectory, baseName, ".nsf"));
}

// Gives 0 when no file is open, so the start marks can be taken after a failed open as well.
int64_t CInsuranceFile::Position() {
    return file_.IsOpen() ? file_.Tell() : 0;
}

// A refused folder never reaches file_, so file_ has no error text for it and the cause is built
// here. Trailing separators are dropped for display, but a lone "/" stays.
std::string CInsuranceFile::OpenFailureCause() {
    if (outsideRefused_) {
        std::string practice = ProgramDirectory();
        while (practice.size() > 1 && (practice.back() == '/' || practice.back() == '\\'))
            practice.pop_back();
        return "the carrier folder " + fs::JoinPath(practice, carrierDirectory) +
               " resolves outside the practice folder " + practice;
    }
    return file_.ErrorText();
}

// Returns 1 when the file is open and 0 when not, the same value as openFlag. A file still open
// from before is closed directly, without the cut that Close makes.
int CInsuranceFile::Open(const char* mode) {
    if (openFlag) file_.Close();
    openFlag = 0;
    const std::string dir = ProgramDirectory();
    outsideRefused_ = !IsCarrierFolderInside(dir, carrierDirectory);
    // Open is called several times in a run, so outsideReported_ keeps the message from coming up
    // at each call. The refusal itself is worked out anew every time.
    if (outsideRefused_ && !outsideReported_) {
        // Claims of this carrier cannot be written: the user must hear why,
        // once, rather than find the carrier's claims failed without a word.
        outsideReported_ = true;
        const std::string cause = OpenFailureCause();
        LogRunMessage("***ERROR***  Can't open " + std::string(kOpenDescription) + ", " + cause +
                          ". Its claims are not written. File Name:" + FilePath(),
                      kMsgHcfa);
        Warn("ERROR: Unable to open the carrier file " + baseName + ".nsf: " + cause +
             ". Correct the carrier directory " + carrierDirectory +
             " in the insurance options file. Its claims are not written.");
    }
    if (!outsideRefused_) {
        openFlag =
            OpenFileChecked(file_, mode, kOpenDescription, dir, carrierDirectory, baseName, ".nsf")
                ? 1
                : 0;
        // The boxes name the file as it is on this system: the parts joined
        // with "/".
        const std::string shown =
            fs::JoinPath(fs::JoinPath(dir, carrierDirectory), baseName + ".nsf");
        if (!openFlag) {
            Warn("ERROR: Unable to open " + shown +
                 ". Make the directory if it doesn't exist, and make sure no other program has "
                 "this file open. "
                 "Then hit Ok to retry once.");
            // The box above waits for the user, who can make the folder or close the other program
            // before this single retry.
            openFlag = OpenFileChecked(file_, mode, kOpenDescription, dir, carrierDirectory,
                                       baseName, ".nsf")
                           ? 1
                           : 0;
            if (!openFlag)
                Warn("ERROR: Unable to open " + shown +
                     ". Contact Corvix for help. Skipping this file.");
        }
    }
    std::string_view m(mode);
    // In append mode the C library need not report the end of the file as the position before the
    // first write, and "r+" starts at 0. Seeking here makes the marks below hold the true end. A
    // caller that wants to rewrite the beginning must seek back itself.
    if (openFlag &&
        (m.starts_with("a") || m.starts_with("r+") || m.starts_with("rb+") || m.starts_with("rt+")))
        file_.Seek(0, SEEK_END);
    openPosition = Position();
    MarkBatchStart();
    MarkClaimStart();
    return openFlag;
}

// Anything behind the current position is cut off before the file is closed. After a failed open
// this does nothing but clear openFlag.
void CInsuranceFile::Close() {
    if (openFlag && file_.IsOpen()) {
        TruncateFileAt(file_, file_.Tell());
        file_.Close();
    }
    openFlag = 0;
}

// Call this before writing a claim that may have to be undone. The claim counter is saved for ANSI
// 837 output only, and RollBackClaim restores it under the same condition.
int64_t CInsuranceFile::MarkClaimStart() {
    if (IsAnsi837()) claimCounterAtClaimStart = claimCounter;
    claimStart = Position();
    return claimStart;
}

// Undoes whatever was written since the last MarkClaimStart. If that claim began at position 0,
// nothing is left in the file, so hasData is cleared and RemoveEmptyFiles can delete it.
void CInsuranceFile::RollBackClaim() {
    TruncateFileAt(file_, claimStart);
    if (claimStart == 0) hasData = 0;
    if (IsAnsi837()) claimCounter = claimCounterAtClaimStart;
}

// Saves the file position and batch identity at which the current batch begins. Open calls it, so
// each reopening moves the mark to the position reached then.
void CInsuranceFile::MarkBatchStart() {
    if (IsAnsi837()) {
        controlTextAtBatchStart = controlText.substr(0, 11);
        claimCounterAtBatchStart = claimCounter;
    }
    batchStart = Position();
    savedBatchNumber = batchNumber;
    savedBatchTexts = batchTexts;
}

// Begins a batch in memory and writes nothing: it sets batchStartPending, saves the running counts
// as they stood before the batch, and zeroes the values kept per batch.
void CInsuranceFile::StartBatch() {
    ClearBatchBlock();
    batchStartPending = 1;
    savedBatchNumber = batchNumber;
    savedBatchTexts = batchTexts;
    claimCountAtBatchStart = claimCount;
    savedCounters = counters;
    batchClaimCount = 0;
    batchValues = {};
}

// The counts must be zeroed before StartBatch, which copies claimCount as the value at batch
// start. Control text restarts at "1" for HCFA ANSI 837, except for Medicare with state key 40,
// which keeps the text it has.
void CInsuranceFile::ResetForRun() {
    claimCount = 0;
    batchCount = 0;
    runStartValue = 1;
    runBlock = {};
    if (outputFormat == kFormatHcfaAnsi837 && !(carrierClass == CARR_MEDICARE && stateKey == 40))
        controlText = "1";
    StartBatch();
    ClearBatchBlock();
}

void CInsuranceFile::ClearBatchBlock() {
    batchBlock = {};
}

// Moves an earlier file out of the way under the first free number. If .1 and .2 exist it becomes
// .3; with test numbering the names are .t1, .t2 and so on. A rename error other than a taken name
// ends the search, and the file keeps its name.
void CInsuranceFile::ArchiveExistingFile() {
    const std::string dir = ProgramDirectory();
    if (!IsCarrierFolderInside(dir, carrierDirectory)) return;
    const std::string path = FilePath();
    if (!fs::Exists(path)) return;
    const char* prefix = Shell().testNumbering ? ".t" : ".";
    for (int n = 1; n <= kMaxArchiveNumber; ++n) {
        std::string copy =
            BuildDataFilePath(dir, carrierDirectory, baseName, prefix + std::to_string(n));
        if (fs::Exists(copy)) continue;
        fs::Status s = fs::RenameNoReplace(path, copy);
        // A name taken between the check and the rename moves on.
        if (s.ok() || s.code != EEXIST) return;
    }
}

// Returns false without touching the disk when the carrier folder lies outside the practice
// folder.
bool CInsuranceFile::RemoveFile() {
    if (!IsCarrierFolderInside(ProgramDirectory(), carrierDirectory)) return false;
    return RemoveFileChecked(kKeyedDescription, ProgramDirectory(), carrierDirectory, baseName,
                             ".nsf");
}

int64_t CInsuranceFile::GetFileLength() const {
    return GetFileLengthByParts(kKeyedDescription, ProgramDirectory(), carrierDirectory, baseName,
                                ".nsf");
}

void CInsuranceFile::WriteFileStart() {
    WriteUb92FileStart(*this);
}
void CInsuranceFile::WriteFileEnd() {
    WriteUb92FileEnd(*this);
}

// False for kFormatUbPaper alone; kFormatHcfaPaper gives true here, unlike in the table's
// IsPaperFormat.
bool IsNotPaperFormat(const CInsuranceFile& file) {
    return file.outputFormat != kFormatUbPaper;
}

} // namespace corvix
