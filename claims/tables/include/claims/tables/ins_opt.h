// The insurance options file (insUb92.opt, or insHcfa.opt for HCFA
// processing): which insurances the practice bills, which carrier class and
// state each belongs to, which carrier output file receives its claims and
// how each carrier output file is written, and the payer code of each
// insurance index. The file is always stored scrambled with the shared
// options key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "claims/tables/insurance_file_config.h"

namespace corvix {

// A "[doctorData]" record.
struct DoctorDataStruct {
    int32_t insuranceIndex = 0;
    std::string payerCode;
};

// An "[insurances]" record.
struct InsuranceStruct {
    int32_t insuranceId = 0;
    int32_t carrierId = 0;
    int32_t carrierStateId = 0;
    int32_t destinationCarrierId = 0;
    int32_t destinationCarrierStateId = 0;
    std::string doctorDataName;
    int32_t flag = 0;
    char payorSrc = '\0';
    std::string insuranceName;
};

// An "[insurance files]" record: the key (carrier class, state code) and the
// configuration of that carrier output file, converted from the 37 columns.
struct InsuranceFileStruct {
    int32_t carrierId = 0;
    int32_t stateId = 0;
    InsuranceFileConfig config;
};

class CInsOpt {
public:
    static constexpr int kUb92 = 0;
    static constexpr int kHcfa = 1;

    // "insUb92.opt" or "insHcfa.opt".
    static std::string FileName(int variant);

    // Reads the variant's file in the directory and appends its records to
    // the three lists; every record is kept, valid or not. Each problem is
    // shown in a warning box as it is found. True when the file was opened
    // and no problem was shown.
    bool Load(std::string_view directory, int variant);

    const std::vector<InsuranceStruct>& Insurances() const { return insurances_; }
    const std::vector<InsuranceFileStruct>& InsuranceFiles() const { return insuranceFiles_; }
    const std::vector<DoctorDataStruct>& DoctorData() const { return doctorData_; }

private:
    std::vector<InsuranceStruct> insurances_;
    std::vector<InsuranceFileStruct> insuranceFiles_;
    std::vector<DoctorDataStruct> doctorData_;
};

} // namespace corvix
