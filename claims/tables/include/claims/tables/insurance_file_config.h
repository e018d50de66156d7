// The configuration of one carrier output file as the "[insurance files]"
// section of the insurance options file gives it, in the order the file
// takes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace corvix {

// Output formats of a carrier output file.
enum OutputFormat {
    kFormatUbNsf = 0,
    kFormatUbAnsi837 = 1,
    kFormatUbNeic = 2,
    kFormatUbPaper = 3,
    kFormatHcfaNsf = 4,
    kFormatHcfaAnsi837 = 5,
    kFormatHcfaPaper = 6,
};

// Routes; -66 marks a route that was never set.
enum Route { kRouteBbs = 0, kRouteDirect = 1, kRouteNotSet = -66 };

// The file-end flags.
enum FileEndFlag { kFileEndCtlZ = 1, kFileEndLf = 2, kFileEndCrLf = 4, kFileEndCtlC = 8 };

// Per-claim limits, in their order.
enum Limit {
    kMaxServiceLines = 0,
    kMaxConditionCodes,
    kMaxValueCodes,
    kMaxOccurrenceCodes,
    kMaxOccurrenceSpanCodes,
    kMaxOtherDiagnoses,
    kMaxOtherProcedures,
    kLimitCount
};

struct InsuranceFileConfig {
    int32_t numericId1 = 0; // the carrier index
    int32_t numericId2 = 0;
    int32_t numericId3 = 0; // the receiver number
    int32_t fileEndFlags = 0;
    char codeCharacter = '\0';
    std::string identifierText1;
    std::string identifierText2;
    std::string identifierText3;
    std::string versionText;
    std::string identifierText4;
    std::string identifierText5 = "  ";
    std::array<int32_t, kLimitCount> limits{};
    int32_t headerFlags = 0;
    int32_t column24Flag = 0;
    int32_t outputFormat = kFormatHcfaNsf;
    int32_t route = kRouteNotSet;
    std::string carrierDirectory;
    std::string column28Text;
    int32_t column29Flag = 0;
    int32_t column30Number = -66;
    int32_t hipaaFlag = 0;
    std::array<int32_t, 7> furtherNumbers{};
};

} // namespace corvix
