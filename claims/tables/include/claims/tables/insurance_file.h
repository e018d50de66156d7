// One carrier output file of a processing run: its configuration from the
// insurance options file, the open text file (CR LF line ends), the file
// positions where the current batch and claim began so a rejected claim can
// be cut off again, and the counters its file start and file end records
// report. Files live in a carrier directory under the options' CorvixDir and
// are named by BuildDataFilePath (base name + ".nsf", upper-cased).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "claims/tables/insurance_file_config.h"
#include "platform/fs/textfile.h"

namespace corvix {

// True when a carrier directory names a place inside the program directory:
// not absolute (no leading separator, no drive letter) and never climbing
// above its start with "..". Directories are created and files deleted in
// it, so a value from the options file must not reach anywhere else.
bool IsCarrierDirectoryInside(std::string_view carrierDirectory);
// The same, and the folder as it is on disk: the carrier directory under
// `practiceDir`, its links resolved (a missing one through its nearest
// existing parent), must lie within the resolved practice folder. A folder
// linked out of the practice is refused like "../". Used wherever carrier
// files are created, opened, packed or deleted.
bool IsCarrierFolderInside(std::string_view practiceDir, std::string_view carrierDirectory);

class CInsuranceFile {
public:
    CInsuranceFile();
    CInsuranceFile(int32_t carrierClass, int32_t stateKey);
    CInsuranceFile(const CInsuranceFile&) = delete;
    CInsuranceFile& operator=(const CInsuranceFile&) = delete;

    // Stores the configuration. Fixed-width texts are cut to their field
    // width less one; a code character of NUL or "_" becomes a blank; the
    // HCFA flag follows the output format (a format outside 0-6 leaves it).
    void Configure(const InsuranceFileConfig& config);

    int32_t GetCarrierIndex() const { return numericId1; }
    int32_t GetReceiverNumber() const { return numericId3; }

    // Opens the carrier file in the mode; a failure is shown and retried
    // once. Append and update modes start at the end. Marks the batch and
    // claim start at the position reached. Returns the open flag. A carrier
    // folder that resolves outside the practice is never opened: the first
    // refusal of the run is shown in a box and logged as a counted error.
    int Open(const char* mode);
    // Why the last Open failed: that the folder resolves outside the
    // practice, or the system's reason; empty when it gave none.
    std::string OpenFailureCause();
    // Cuts the file at the current position and closes it.
    void Close();
    int64_t MarkClaimStart();
    // Cuts the file back to the claim start.
    void RollBackClaim();
    void MarkBatchStart();
    void StartBatch();
    void ResetForRun();
    void ClearBatchBlock();
    void ClearRunCount() { runCount = 0; }
    // Renames an existing carrier file to base name + ".1" ... ".899" (".t1"
    // ... with the shell's testNumbering), the first name that is free.
    void ArchiveExistingFile();
    bool RemoveFile();
    // Bytes, or -1 when the file does not exist.
    int64_t GetFileLength() const;
    void WriteFileStart();
    void WriteFileEnd();

    // The carrier file's path: the name as BuildDataFilePath gives it (upper
    // case, as the file is created), in its folders as they are on disk.
    std::string FilePath() const;
    platform::fs::TextFile& File() { return file_; }
    bool IsOpen() const { return openFlag != 0; }

    // identity
    int32_t carrierClass = 0;
    int32_t stateKey = 0;
    int32_t hcfaFlag = 0;
    // configuration
    std::string column28Text;
    int32_t outputFormat = 0;
    std::string carrierDirectory;
    // file
    std::string baseName;
    int32_t openFlag = 0;
    // configuration
    int32_t route = 0;
    int32_t column29Flag = 0;
    int32_t column30Number = 0;
    // batch key; the first batch text is the provider number the batch end
    // record prints
    int32_t batchNumber = 0;
    std::array<std::string, 4> batchTexts;
    int32_t savedBatchNumber = 0;
    std::array<std::string, 4> savedBatchTexts;
    // configuration
    int32_t fileEndFlags = 0;
    std::array<int32_t, kLimitCount> limits{};
    std::string identifierText5; // at most 3 characters
    int32_t headerFlags = 0;
    // run
    std::string electronicFileId; // at most 6 characters
    // configuration
    std::string identifierText2; // at most 16 characters
    std::string identifierText3; // at most 10 characters
    std::string identifierText1; // at most 19 characters
    char codeCharacter = '\0';
    int32_t hipaaFlag = 0;
    std::string versionText;     // at most 5 characters
    std::string identifierText4; // at most 5 characters
    int32_t numericId1 = 0;
    int32_t numericId2 = 0;
    int32_t numericId3 = 0;
    int32_t column24Flag = 0;
    std::array<int32_t, 7> furtherNumbers{};
    // run
    int32_t runValue = 0;
    std::array<int32_t, 2> runValuesA{};
    int32_t hasData = 0;
    int32_t batchCount = 0;
    std::string controlText; // ANSI 837 control number, at most 31 characters
    int32_t runStartValue = 0;
    int32_t batchStartPending = 0;
    int32_t claimCounter = 0;
    int32_t claimCounterAtClaimStart = 0;
    int32_t claimCounterAtBatchStart = 0;
    std::string controlTextAtBatchStart;
    // positions, in bytes of the file
    int64_t claimStart = 0;
    int64_t batchStart = 0;
    int64_t openPosition = 0;
    // run
    int32_t runCount = 0;
    int32_t claimCount = 0;
    int32_t claimCountAtBatchStart = 0;
    // Claims written whose federal tax number differs from the carrier's
    // provider number (batch text 0), and whose first provider number
    // differs from its second id (batch text 1), each counted only when the
    // carrier's text is not blank. Cleared by the constructor.
    std::array<int32_t, 2> mismatchCounts{};
    std::string reportText;
    int32_t batchClaimCount = 0;
    std::array<unsigned char, 28> batchBlock{};
    std::array<int32_t, 4> batchValues{};
    std::array<int32_t, 4> runBlock{};
    std::array<int32_t, 4> counters{};
    std::array<int32_t, 4> savedCounters{};

private:
    bool IsAnsi837() const {
        return outputFormat == kFormatUbAnsi837 || outputFormat == kFormatHcfaAnsi837;
    }
    int64_t Position();

    platform::fs::TextFile file_;
    // The last Open was refused because the folder resolves outside the
    // practice; the refusal has been shown and logged once.
    bool outsideRefused_ = false;
    bool outsideReported_ = false;
};

// True unless the file's output format is UB-92 paper: a paper file takes
// every type of bill into one batch of the summary.
bool IsNotPaperFormat(const CInsuranceFile& file);

// The file start and file end records of a UB-92 carrier output file; both
// write nothing when the file is not open.
// "File Start:Paper=<policy> CarrierDir:<dir> CarrierId:<class>"
void WriteUb92FileStart(CInsuranceFile& file);
// "File End:Total batches:<n> Total claims:<n>, CarrierIdDest:<class> StateIdDest:<state>"
void WriteUb92FileEnd(CInsuranceFile& file);

} // namespace corvix
