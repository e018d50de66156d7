// The run's carrier output files: one per distinct destination (carrier
// class, state) of the insurances, plus the paper file (CARR_PAPER, all
// states), configured from the "[insurance files]" section. The index of a
// file here is the file index each insurance stores. The UB-92 run drives
// the operations below around its claim loop, in this order: Build,
// CreateCarrierDirectories, PrepareForRun, ResetForRun, WriteFileStarts, the
// claims, CloseAll, WriteFileEnds, RewriteFileStarts, RemoveEmptyFiles.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file.h"
#include "claims/tables/insurance_table.h"

namespace corvix {

class CInsuranceFileTable {
public:
    // Files below this many bytes hold no claim worth sending.
    static constexpr int64_t kMinimumFileBytes = 718;

    // Builds the files and binds every insurance to its file. Each problem
    // is shown in a warning box; nothing stops early. True when every record
    // found its file and every insurance's file was configured.
    bool Build(CInsuranceTable& insurances, const std::vector<InsuranceFileStruct>& records);
    void RemoveAll() { files_.clear(); }
    CInsuranceFile* GetAt(int32_t index);
    size_t GetSize() const { return files_.size(); }
    // Index of the first file of (carrier class, state), -1 when none.
    int32_t Find(int32_t carrierClass, int32_t stateKey) const;

    // Creates each missing carrier directory (one level) under CorvixDir.
    void CreateCarrierDirectories();
    // Per file: base name, archive an existing file, create it empty, clear
    // its has-data flag and run count. Then new electronic file ids for the
    // files whose header flags ask for one.
    void PrepareForRun(std::string_view baseName);
    void ResetForRun();
    void WriteFileStarts();
    void WriteFileEnds();
    // UB NSF and UB NEIC files get their file start record again at offset 0.
    void RewriteFileStarts();
    // Closes every file; with flag 0 also deletes the files of CARR_SELFPAY
    // and CARR_WORKCOMP.
    void CloseAll(int flag);
    // Deletes the file of every carrier output file that received no claim or
    // is shorter than kMinimumFileBytes.
    void RemoveEmptyFiles();
    // Deletes the ".nsf" output in every carrier directory, except the paper
    // file's when the paper policy is SAVE.
    void RemoveNsfFiles(bool dateName);

private:
    std::vector<std::unique_ptr<CInsuranceFile>> files_;
};

} // namespace corvix
