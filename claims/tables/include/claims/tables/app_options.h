// The claims processor's options record: every setting of section [Setup] of
// corvix1.ini in the program directory, plus the directories start-up fills
// in. Start-up creates one record, loads it and publishes it; the setup sheet
// is its only editor. Load reports bad and missing values as setup errors
// (options.err and corvix.out); Save writes every key back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvix {

class SetupValues;

// The claim boxes whose names have a configured order and type.
enum NameBox {
    kPatientName = 0, // box 12
    kRespPartyName,   // box 38
    kInsuredName,     // box 58
    kAttendPhysName,  // box 82
    kOperPhysName,    // box 83a
    kOtherPhysName,   // box 83b
    kNameBoxCount
};

struct NameFormat {
    // 0 last name first, 1 first name first, 3 not set.
    int32_t order = 3;
    // 0 person, 1 organisation, 2 compared to the name list, 3 not set.
    int32_t type = 3;
};

// Values of the ID-type settings.
enum IdType { kIdNotSet = -1, kIdSsn = 0, kIdEin = 1, kIdUpin = 2, kIdPin = 3, kIdVaries = 4 };

// Paper claims policy.
enum PaperPolicy { kPaperPaper = 1, kPaperNotify = 2, kPaperError = 3, kPaperSave = 4 };

// The keys of section [Setup] of corvix1.ini that both programs that read
// the file keep (the claims processor and the communication front end), with
// their widths and defaults: one record, so that the two agree on every key
// they share. Both read and write them with LoadSetupRecord and
// SaveSetupRecord (setup_record_file.h), each by its own rules; each
// program's options class adds its own keys.
struct SetupRecord {
    static constexpr std::string_view kSettingsFile = "corvix1.ini";
    static constexpr std::string_view kSection = "Setup";

    // The widths of the fixed text fields; a text holds one character less,
    // and a longer value read from corvix1.ini is cut to fit, so every
    // program that reads the file sees the same value.
    static constexpr size_t kPathWidth = 260;
    static constexpr size_t kPrinterModelWidth = 20;
    static constexpr size_t kSpecialHandling2Width = 16;
    static constexpr size_t kDefaultPcWidth = 2;

    std::string ClaimDir;  // kept with a trailing separator
    std::string CorvixDir; // the program directory with a trailing separator
    std::string TextEditor;
    std::string CommProgram;
    std::string DBFileDestination;
    std::string ClaimFileName;
    std::string ClaimFileNameUb;
    std::string Lpt;
    std::string PrinterModel;
    std::string PrintCompress;
    std::string PrintReset;
    std::string PrintFixedFont;
    std::string SpecialHandling2;
    std::string DefaultPc;
    int32_t Process = 1;
    int32_t Upload = 0;
    int32_t doEdits = 1;
    int32_t NameVsOrg = 0;
    int32_t Specialty = 0; // 1 LOOKUP, 0 DOCTOR.DAT
    int32_t PaperVsNotify = 0;
    int32_t PhysNameOrder = -99;
    int32_t RefPhysNameOrder = -99;
};

class CAppOptions : public SetupRecord {
public:
    CAppOptions();

    // Reads and checks every key. True when no counted setup error was
    // logged during the load.
    bool Load();
    // Writes every key back in one replacement of the file (written to a
    // temporary name, then renamed). False, with the reason in LastError,
    // when the file cannot be read or written; the file is then unchanged.
    bool Save();
    const std::string& LastError() const { return lastError_; }

    // corvix1.ini in the program directory (the bare name when there is none).
    static std::string SettingsPath();

    std::string DataDir;         // the program directory with a trailing separator
    int32_t InputFileFormat = 0; // 0 print image, 1 NSF, 2 837 institutional
    int32_t SkipPinOverwrite = 0;
    int32_t UnmPin = 0;
    int32_t OrgSpecialty = 0;
    int32_t PinSource = 18; // -1 with SKIP_PIN_OVERWRITE
    int32_t GrpSource = -1;
    int32_t SkipPinCheck = 0;
    NameFormat NameFormats[kNameBoxCount];
    std::string ContinuationText;
    int32_t HIPAAFederalTaxIdType = kIdNotSet;
    int32_t HIPAAPatientRelationCode = -1; // 1 HIPAA codes, 0 NSF codes
    int32_t HIPAAProviderIdType = kIdNotSet;
    int32_t HIPAAAttendPhysIdType = kIdNotSet;
    int32_t HIPAAOtherPhysAIdType = kIdNotSet;
    int32_t HIPAAOtherPhysBIdType = kIdNotSet;
    int32_t HIPAADefaultToFederalTaxId = 0;
    int32_t HIPAAProviderSigOnFile = 0;
    int32_t HIPAARemoveExtraPayerInfo = 0;
    int32_t HIPAAProviderAcceptsAssignment = 0;
    int32_t HIPAAPaperEOBRequested = 0;

private:
    void LoadSpecialHandling1(std::string value);
    void LoadHipaaKeys(const SetupValues& values);
    // Logs each missing setting, then one counted setup error.
    void CheckComplete() const;
    std::string ComposeSpecialHandling1() const;

    std::string lastError_;
};

// The record start-up published; null before that.
CAppOptions* AppOptions();
void SetAppOptions(CAppOptions* options);
// The published record, or a default-constructed one before start-up has
// published any (the run's steps read options that way).
const CAppOptions& PublishedOrDefaultOptions();

} // namespace corvix
