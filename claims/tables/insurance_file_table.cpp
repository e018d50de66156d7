/*
 * Owns the set of carrier output files, one for each destination carrier and state, and takes them
 * through a run together. Build creates the files from the insurances and must come first, as the
 * insurances refer to files by the index it assigns. PrepareForRun then archives old output and
 * leaves empty files, and WriteFileStarts and WriteFileEnds reopen each file to append its header
 * and trailer. RewriteFileStarts writes some headers again in place. The closing steps remove
 * files that are not wanted or hold no data.
 */
#include "claims/tables/insurance_file_table.h"

#include <string>

#include "claims/record/carrier_class.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "platform/fs/fs.h"

namespace corvix {
namespace fs = platform::fs;

namespace {

void Warn(const std::string& text) {
    ShellPrompter().Ask(text, "", platform::prompt::Buttons::Ok, platform::prompt::Icon::Warning);
}

bool IsPaperFormat(int32_t format) {
    return format == kFormatUbPaper || format == kFormatHcfaPaper;
}

} // namespace

// Returns false if a record matches no file or an insurance ends up with an unconfigured one. Each
// problem is shown to the user and the work goes on, so the table is usable for the entries that
// did match.
bool CInsuranceFileTable::Build(CInsuranceTable& insurances,
                                const std::vector<InsuranceFileStruct>& records) {
    RemoveAll();
    for (size_t i = 0; i < insurances.GetSize(); ++i) {
        CInsurance* insurance = insurances.GetAt(i);
        // Insurances with the same destination share a file. If two of them go to carrier 5, state
        // 10, the first creates the file and the second finds it and gets the same index.
        int32_t index = Find(insurance->destinationCarrierId, insurance->destinationCarrierStateId);
        if (index < 0) {
            files_.push_back(std::make_unique<CInsuranceFile>(
                insurance->destinationCarrierId, insurance->destinationCarrierStateId));
            index = static_cast<int32_t>(files_.size() - 1);
        }
        insurance->fileIndex = index;
    }
    // The paper file is present even when no insurance names it as its destination.
    if (Find(CARR_PAPER, 0) < 0) files_.push_back(std::make_unique<CInsuranceFile>(CARR_PAPER, 0));

    // Defaults go to every file before the records are applied, so a file without a record has
    // defined settings.
    const InsuranceFileConfig defaults;
    for (auto& file : files_)
        file->Configure(defaults);

    bool ok = true;
    for (const InsuranceFileStruct& record : records) {
        int32_t index = Find(record.carrierId, record.stateId);
        if (index < 0) {
            Warn("Cannot find insurance file in list, may be an invalid setup.opt for " +
                 CarrierClassName(record.carrierId) + " of " + StateAbbrevFromCode(record.stateId) +
                 "!" + " Or there may be no insurance using this file.");
            ok = false;
            continue;
        }
        files_[static_cast<size_t>(index)]->Configure(record.config);
    }

    // A service line limit of 0 is taken as the sign that no record configured the file. Only
    // files reached through an insurance are tested, so a paper file added above that nobody uses
    // gives no warning.
    for (size_t i = 0; i < insurances.GetSize(); ++i) {
        const CInsuranceFile* file = GetAt(insurances.GetAt(i)->fileIndex);
        if (file == nullptr || file->limits[kMaxServiceLines] != 0) continue;
        std::string state = StateAbbrevFromCode(file->stateKey);
        if (state == "00") state = "ALL_STATES";
        Warn("Did not initialize insurance file " + CarrierClassName(file->carrierClass) + " of " +
             state +
             ". There was no corresponding insurance file. May be a mismatch between state in "
             "[insurance] section "
             "from the state in [insurance files]. Or, the carrier is missing from the [insurance "
             "files] section");
        ok = false;
    }
    return ok;
}

// A bad index, including the -1 that Find returns, gives null rather than an out of range access.
CInsuranceFile* CInsuranceFileTable::GetAt(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= files_.size()) return nullptr;
    return files_[static_cast<size_t>(index)].get();
}

int32_t CInsuranceFileTable::Find(int32_t carrierClass, int32_t stateKey) const {
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i]->carrierClass == carrierClass && files_[i]->stateKey == stateKey)
            return static_cast<int32_t>(i);
    return -1;
}

// The folder name is appended as plain text, so base must end in a separator. Folders that lead
// outside are skipped, and existing ones are left alone.
void CInsuranceFileTable::CreateCarrierDirectories() {
    const CAppOptions* options = AppOptions();
    std::string base = options ? options->CorvixDir : std::string();
    if (!EndsWithSeparator(base)) base += '/';
    for (auto& file : files_) {
        if (!IsCarrierFolderInside(base, file->carrierDirectory)) continue;
        std::string path = base + file->carrierDirectory;
        if (!fs::IsDirectory(path)) fs::MakeDirectory(path);
    }
}

// Archiving has to come before Open("w"), which empties whatever is still under that name. Opening
// and closing at once leaves an empty file for the later append steps.
void CInsuranceFileTable::PrepareForRun(std::string_view baseName) {
    for (auto& file : files_) {
        file->baseName = std::string(baseName);
        file->ArchiveExistingFile();
        file->Open("w");
        file->hasData = 0;
        file->ClearRunCount();
        file->Close();
    }
    // Bit 0 of headerFlags asks for an electronic file ID: a value of 3 has it set, 2 does not.
    // Paper output carries none, so an ID left from before is cleared.
    for (auto& file : files_) {
        if ((file->headerFlags & 1) == 0) continue;
        if (IsPaperFormat(file->outputFormat)) {
            file->electronicFileId.clear();
            continue;
        }
        int kind = file->outputFormat >= kFormatHcfaNsf ? kRunHcfa : kRunUb92;
        file->electronicFileId = NextElectronicFileId("", 1, kind, Shell().testMode, false);
    }
}

// The batch number and texts are reset here because the file's own ResetForRun leaves them alone.
void CInsuranceFileTable::ResetForRun() {
    for (auto& file : files_) {
        file->ResetForRun();
        file->batchNumber = 1;
        for (std::string& text : file->batchTexts)
            text.clear();
        file->runValue = 0;
        file->counters = {};
    }
}

void CInsuranceFileTable::WriteFileStarts() {
    for (auto& file : files_) {
        file->Open("a");
        file->WriteFileStart();
        file->Close();
    }
}

// A file that cannot be opened is skipped, and the rest still get their trailers.
void CInsuranceFileTable::WriteFileEnds() {
    for (auto& file : files_) {
        if (!file->Open("a+")) continue;
        file->WriteFileEnd();
        file->Close();
    }
}

// Mode "r+" overwrites in place without moving what follows, so a header longer than the one
// already there would run into the next record.
void CInsuranceFileTable::RewriteFileStarts() {
    for (auto& file : files_) {
        if (file->outputFormat != kFormatUbNsf && file->outputFormat != kFormatUbNeic) continue;
        if (!file->Open("r+")) continue;
        file->File().Seek(0, SEEK_SET);
        file->WriteFileStart();
        // Close cuts the file at the current position; without this seek everything after the
        // header would be lost.
        file->File().Seek(0, SEEK_END);
        file->Close();
    }
}

// Flag 0 also deletes the self-pay and workers' compensation files; other values only close.
void CInsuranceFileTable::CloseAll(int flag) {
    for (auto& file : files_) {
        file->Close();
        if (flag == 0 &&
            (file->carrierClass == CARR_SELFPAY || file->carrierClass == CARR_WORKCOMP))
            file->RemoveFile();
    }
}

// The length is looked up only when hasData is set, since a file without data goes in either case.
void CInsuranceFileTable::RemoveEmptyFiles() {
    for (auto& file : files_)
        if (file->hasData == 0 || file->GetFileLength() < kMinimumFileBytes) file->RemoveFile();
}

// Paper files are kept when the options say so; with no options loaded they are removed like the
// others.
void CInsuranceFileTable::RemoveNsfFiles(bool dateName) {
    const CAppOptions* options = AppOptions();
    bool savePaper = options && options->PaperVsNotify == kPaperSave;
    for (auto& file : files_) {
        if (savePaper && file->carrierClass == CARR_PAPER) continue;
        if (!IsCarrierFolderInside(Shell().programDir, file->carrierDirectory)) continue;
        RemoveInsuranceNsfFile(file->carrierDirectory, dateName);
    }
}

} // namespace corvix
