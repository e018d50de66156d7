#include "claims/tables/app_options.h"

#include "claims/tables/special_handling.h"

#include <initializer_list>
#include <optional>
#include <string_view>

#include "claims/shell/continuation.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/profile/profile.h"
#include "platform/text/sized_text.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

constexpr std::string_view kSettingsFile = SetupRecord::kSettingsFile;
constexpr std::string_view kSection = SetupRecord::kSection;

struct EnumName {
    const char* name;
    int32_t value;
};
using EnumTable = std::initializer_list<EnumName>;

// The first name of a value is the one written.
constexpr EnumTable kInputFormats = {{"NSF", 1}, {"837i", 2}, {"Print", 0}};
constexpr EnumTable kNameOrders = {{"FIRST", 1}, {"LAST", 0}};
constexpr EnumTable kNameTypes = {
    {"PERSON", 0}, {"PER", 0}, {"ORGANIZATION", 1}, {"ORG", 1}, {"MATCHED", 2}};
constexpr EnumTable kSpecialties = {{"LOOKUP", 1}, {"DOCTOR.DAT", 0}};
constexpr EnumTable kRelationCodes = {{"HIPAA", 1}, {"NSF", 0}};
constexpr EnumTable kIdTypes = {{"EIN", 1}, {"SSN", 0}, {"PIN", 3}, {"UPIN", 2}, {"VAR", 4}};
constexpr EnumTable kNameVsOrg = {{"ORG", 1}, {"NAME", 0}};

struct NameKeys {
    const char* order;
    const char* type;
    const char* orderMissing;
    const char* typeMissing;
};
constexpr NameKeys kNameKeys[kNameBoxCount] = {
    {"UBPatientNameOrder", "UBPatientNameType", "The patient name format is missing.",
     "The patient name type is missing."},
    {"UBRespPartyNameOrder", "UBRespPartyNameType", "The responsible party name format is missing.",
     "The responsible party name type is missing."},
    {"UBInsuredNameOrder", "UBInsuredNameType", "The insured name format is missing.",
     "The insured name type is missing."},
    {"UBAttendPhysNameOrder", "UBAttendPhysNameType",
     "The attending physician name format is missing.",
     "The attending physician name type is missing."},
    {"UBOtherPhysNameOrder", "UBOtherPhysNameType",
     "The operating physician name format is missing.",
     "The operating physician name type is missing."},
    {"UBOtherPhysBNameOrder", "UBOtherPhysBNameType", "The other physician name format is missing.",
     "The other physician name type is missing."},
};

// The name types whose default is "person" rather than "not set".
constexpr bool DefaultsToPerson(int box) {
    return box == kPatientName || box == kOperPhysName;
}

// The options the run reads, as published; kept with the rest of the
// process's state.
struct PublishedOptions {
    CAppOptions* options = nullptr;
};

CAppOptions*& Published() {
    return TheShellProcess().Part<PublishedOptions>().options;
}

// Reads keys of [Setup] with the profile calls' semantics.
class SetupReader {
public:
    explicit SetupReader(const platform::profile::ProfileDocument& doc) : doc_(doc) {}

    std::string Raw(std::string_view key, std::string_view def, size_t bufferSize) const {
        const std::optional<std::string> v = doc_.Get(kSection, key);
        return std::string(platform::text::CutToBuffer(v ? std::string_view(*v) : def, bufferSize));
    }
    std::string Text(std::string_view key, size_t width, std::string_view def = {}) const {
        return std::string(platform::text::CutToBuffer(Raw(key, def, 4096), width));
    }
    int32_t Flag(std::string_view key, bool def) const {
        std::string v = Raw(key, def ? "YES" : "NO", 64);
        if (IsBlank(v)) return def ? 1 : 0;
        using platform::text::EqualsNoCase;
        return EqualsNoCase(v, "YES") || EqualsNoCase(v, "TRUE") || EqualsNoCase(v, "ON") ? 1 : 0;
    }
    int32_t Enum(std::string_view key, EnumTable table, int32_t def, bool approval = false) const {
        std::string v = Raw(key, "", 256);
        for (const EnumName& e : table)
            if (platform::text::EqualsNoCase(v, e.name)) return e.value;
        if (v.empty()) return def;
        std::string names;
        size_t i = 0;
        for (const EnumName& e : table) {
            if (i > 0) names += i + 1 == table.size() ? ", or " : ", ";
            names += "'";
            names += e.name;
            names += "'";
            ++i;
        }
        std::string text = "***ERROR***  " + std::string(kSettingsFile) + ": " + std::string(key) +
                           " must be one of " + names + ".";
        if (approval)
            text += " Change only with program distributor approval. Edit " +
                    std::string(kSettingsFile) + " to correct.";
        else
            text += " Select Setup in the Process menu to correct.";
        LogSetupError(text, 1);
        return def;
    }

private:
    const platform::profile::ProfileDocument& doc_;
};

const char* EnumText(EnumTable table, int32_t value) {
    for (const EnumName& e : table)
        if (e.value == value) return e.name;
    return "";
}

const char* FlagText(int32_t flag) {
    return flag ? "YES" : "NO";
}

// Trims blanks and ends a non-empty directory with a separator ('/', or the
// '\' a Windows-spelled value already ends with).
void AddTrailingSeparator(std::string& dir) {
    TrimBlanks(dir);
    if (!dir.empty() && !EndsWithSeparator(dir)) dir.push_back('/');
}

void Box(std::string_view text, platform::prompt::Icon icon) {
    ShellPrompter().Ask(text, {}, platform::prompt::Buttons::Ok, icon);
}

} // namespace

CAppOptions* AppOptions() {
    return Published();
}
void SetAppOptions(CAppOptions* options) {
    Published() = options;
}
const CAppOptions& PublishedOrDefaultOptions() {
    static const CAppOptions defaults;
    CAppOptions* published = Published();
    return published != nullptr ? *published : defaults;
}

CAppOptions::CAppOptions() {
    NameFormats[kPatientName].type = 0;
    NameFormats[kOperPhysName].type = 0;
}

std::string CAppOptions::SettingsPath() {
    return platform::fs::JoinPath(Shell().programDir, kSettingsFile);
}

void CAppOptions::LoadSpecialHandling1(std::string value) {
    SpecialHandling1Flags flags;
    corvix::LoadSpecialHandling1(std::move(value), flags, ClaimsSpecialHandling1Texts(),
                                 ShellPrompter());
    SkipPinCheck = flags.SkipPinCheck;
    SkipPinOverwrite = flags.SkipPinOverwrite;
    UnmPin = flags.UnmPin;
    OrgSpecialty = flags.OrgSpecialty;
    PinSource = flags.PinSource;
    GrpSource = flags.GrpSource;
    ContinuationText = flags.ContinuationText;
}

std::string CAppOptions::ComposeSpecialHandling1() const {
    SpecialHandling1Flags flags;
    flags.SkipPinCheck = SkipPinCheck;
    flags.SkipPinOverwrite = SkipPinOverwrite;
    flags.UnmPin = UnmPin;
    flags.OrgSpecialty = OrgSpecialty;
    flags.PinSource = PinSource;
    flags.GrpSource = GrpSource;
    flags.ContinuationText = ContinuationText;
    return corvix::ComposeSpecialHandling1(flags);
}

bool CAppOptions::Load() {
    const int before = LogCounters().errorPreProc;
    const std::string path = SettingsPath();
    platform::profile::ProfileDocument doc;
    // A file that cannot be read gives every default, as the profile calls do.
    if (!doc.Load(path)) doc.Parse({});
    const SetupReader r(doc);

    ClaimDir = r.Text("ClaimDir", kPathWidth);
    TextEditor = r.Text("TextEditor", kPathWidth, "write.exe");
    CommProgram = r.Text("CommProgram", kPathWidth, "rpk.exe");
    DBFileDestination = r.Text("DBFileDestination", kPathWidth);
    ClaimFileName = r.Text("ClaimFileName", kPathWidth);
    ClaimFileNameUb = r.Text("ClaimFileNameUb", kPathWidth);
    Lpt = r.Text("Lpt", kPathWidth, "PRN");
    PrinterModel = r.Text("PrinterModel", kPrinterModelWidth);
    PrintCompress = r.Text("PrintCompress", kPathWidth);
    PrintReset = r.Text("PrintReset", kPathWidth);
    PrintFixedFont = r.Text("PrintFixedFont", kPathWidth);

    // Files from before the 837 input knew only the NSF switch; it is turned
    // into the input format once, in the file itself.
    if (r.Flag("NSFInput", false)) {
        InputFileFormat = 1;
        doc.Set(kSection, "NSFInput", "NO");
        doc.Set(kSection, "InputFileFormat", "NSF");
        doc.Save(path);
    } else {
        InputFileFormat = r.Enum("InputFileFormat", kInputFormats, 0);
    }

    Process = r.Flag("Process", true);
    Upload = r.Flag("Upload", false);
    doEdits = r.Flag("doEdits", true);

    PhysNameOrder = r.Enum("PhysNameOrder", kNameOrders, -99);
    RefPhysNameOrder = r.Enum("RefPhysNameOrder", kNameOrders, -99);
    Specialty = r.Enum("Specialty", kSpecialties, 0, /*approval=*/true);
    for (int box = 0; box < kNameBoxCount; ++box) {
        NameFormats[box].order = r.Enum(kNameKeys[box].order, kNameOrders, 3);
        NameFormats[box].type =
            r.Enum(kNameKeys[box].type, kNameTypes, DefaultsToPerson(box) ? 0 : 3);
    }

    DefaultPc = r.Text("DefaultPc", kDefaultPcWidth);
    LoadSpecialHandling1(r.Raw("SpecialHandling1", "", 256));

    SpecialHandling2 = r.Text("SpecialHandling2", kSpecialHandling2Width);
    if (!SpecialHandling2.empty() && SpecialHandling2 != "0")
        LogSetupError("***WARNING***  SpecialHandling2 is for a special case. Change only with "
                      "program distributor "
                      "approval. Select Setup in the Process menu if incorrect.",
                      0);

    const std::string paper = r.Raw("PaperVsNotify", "", 256);
    using platform::text::EqualsNoCase;
    if (EqualsNoCase(paper, "PAPER")) {
        PaperVsNotify = kPaperPaper;
        if (Shell().runType == kRunUb92) {
            Box("Note: UB paper claims cannot currently be sent electronically. You must print and "
                "send your paper "
                "claims from your office. Your setting has been changed.",
                platform::prompt::Icon::Information);
            PaperVsNotify = kPaperNotify;
        }
    } else if (EqualsNoCase(paper, "ERROR")) {
        PaperVsNotify = kPaperError;
    } else if (EqualsNoCase(paper, "NOTIFY")) {
        PaperVsNotify = kPaperNotify;
    } else if (EqualsNoCase(paper, "SAVE")) {
        PaperVsNotify = kPaperSave;
    } else {
        PaperVsNotify = kPaperPaper;
    }

    HIPAAPatientRelationCode = r.Enum("HIPAAPatientRelationCode", kRelationCodes, -1);
    HIPAAFederalTaxIdType = r.Enum("HIPAAFederalTaxIdType", kIdTypes, kIdNotSet);
    HIPAAProviderIdType = r.Enum("HIPAAProviderIdType", kIdTypes, kIdNotSet);
    HIPAAAttendPhysIdType = r.Enum("HIPAAAttendPhysIdType", kIdTypes, kIdNotSet);
    HIPAAOtherPhysAIdType = r.Enum("HIPAAOtherPhysAIdType", kIdTypes, kIdNotSet);
    HIPAAOtherPhysBIdType = r.Enum("HIPAAOtherPhysBIdType", kIdTypes, kIdNotSet);
    HIPAADefaultToFederalTaxId = r.Flag("HIPAADefaultToFederalTaxId", false);
    HIPAAProviderSigOnFile = r.Flag("HIPAAProviderSigOnFile", false);
    HIPAARemoveExtraPayerInfo = r.Flag("HIPAARemoveExtraPayerInfo", false);
    HIPAAPaperEOBRequested = r.Flag("HIPAAPaperEOBRequested", false);
    HIPAAProviderAcceptsAssignment = r.Flag("HIPAAProviderAcceptsAssignment", false);

    // Completeness: each missing item is noted, then one counted error.
    bool missing = false;
    auto note = [&missing](const char* text) {
        LogSetupError(text, 0);
        missing = true;
    };
    if (ClaimDir.empty()) note("The claims folder is missing.");
    if (InputFileFormat != 2) {
        // An organisation's name has no first and last part: its format is
        // never asked for, so it cannot be missing.
        if (InputFileFormat == 0)
            for (int box = 0; box < kNameBoxCount; ++box)
                if (NameFormats[box].order == 3 && NameFormats[box].type != 1)
                    note(kNameKeys[box].orderMissing);
        for (int box = 0; box < kNameBoxCount; ++box)
            if (NameFormats[box].type == 3) note(kNameKeys[box].typeMissing);
        if (HIPAAPatientRelationCode == -1) note("The patient relationship code type is missing.");
        if (HIPAAFederalTaxIdType == kIdNotSet) note("The federal tax ID type is missing.");
        if (HIPAAProviderIdType == kIdNotSet) note("The provider ID type is missing.");
        if (HIPAAAttendPhysIdType == kIdNotSet) note("The attending physician ID type is missing.");
        if (HIPAAOtherPhysAIdType == kIdNotSet) note("The operating physician ID type is missing.");
        if (HIPAAOtherPhysBIdType == kIdNotSet) note("The other physician ID type is missing.");
    }
    if (missing)
        LogSetupError("Initialization file error! Select Setup in the Process menu and select the "
                      "options you want, "
                      "then click OK to save the options.",
                      1);

    if (CorvixDir.empty()) CorvixDir = Shell().programDir;
    AddTrailingSeparator(ClaimDir);
    AddTrailingSeparator(CorvixDir);

    SetContinuationText(ContinuationText);
    return LogCounters().errorPreProc == before;
}

bool CAppOptions::Save() {
    lastError_.clear();
    const std::string path = SettingsPath();
    platform::profile::ProfileDocument doc;
    // Keys of other sections and unknown keys are kept, so a file that
    // cannot be read is never replaced.
    if (platform::fs::Status s = doc.Load(path); !s) {
        lastError_ = path + ": " + s.message;
        return false;
    }
    auto put = [&doc](std::string_view key, std::string_view value) {
        doc.Set(kSection, key, value);
    };

    put("ClaimDir", ClaimDir);
    put("ClaimFileName", "");
    put("ClaimFileNameUb", ClaimFileNameUb);
    put("Lpt", Lpt);
    put("PrinterModel", PrinterModel);
    put("PrintFixedFont", PrintFixedFont);
    put("PrintCompress", PrintCompress);
    put("PrintReset", PrintReset);
    put("NameVsOrg", EnumText(kNameVsOrg, NameVsOrg));
    put("PhysNameOrder", EnumText(kNameOrders, PhysNameOrder));
    put("RefPhysNameOrder", EnumText(kNameOrders, RefPhysNameOrder));
    switch (PaperVsNotify) {
    case kPaperPaper:
        put("PaperVsNotify", "PAPER");
        break;
    case kPaperNotify:
        put("PaperVsNotify", "NOTIFY");
        break;
    case kPaperError:
        put("PaperVsNotify", "ERROR");
        break;
    case kPaperSave:
        put("PaperVsNotify", "SAVE");
        break;
    default:
        break; // the key stays as it is
    }
    put("DBFileDestination", platform::text::CutToBuffer(DBFileDestination, kPathWidth));
    for (int box = 0; box < kNameBoxCount; ++box) {
        put(kNameKeys[box].order, EnumText(kNameOrders, NameFormats[box].order));
        put(kNameKeys[box].type, EnumText(kNameTypes, NameFormats[box].type));
    }
    put("DefaultPc", DefaultPc);
    put("doEdits", FlagText(doEdits));
    put("InputFileFormat", EnumText(kInputFormats, InputFileFormat));
    put("Process", FlagText(Process));
    put("Upload", FlagText(Upload));
    put("Specialty", EnumText(kSpecialties, Specialty));
    put("SpecialHandling1", ComposeSpecialHandling1());
    put("SpecialHandling2", SpecialHandling2);
    put("CorvixDir", Shell().programDir);
    put("HIPAAPatientRelationCode", EnumText(kRelationCodes, HIPAAPatientRelationCode));
    put("HIPAAFederalTaxIdType", EnumText(kIdTypes, HIPAAFederalTaxIdType));
    put("HIPAAProviderIdType", EnumText(kIdTypes, HIPAAProviderIdType));
    put("HIPAAAttendPhysIdType", EnumText(kIdTypes, HIPAAAttendPhysIdType));
    put("HIPAAOtherPhysAIdType", EnumText(kIdTypes, HIPAAOtherPhysAIdType));
    put("HIPAAOtherPhysBIdType", EnumText(kIdTypes, HIPAAOtherPhysBIdType));
    put("HIPAADefaultToFederalTaxId", FlagText(HIPAADefaultToFederalTaxId));
    put("HIPAAProviderSigOnFile", FlagText(HIPAAProviderSigOnFile));
    put("HIPAARemoveExtraPayerInfo", FlagText(HIPAARemoveExtraPayerInfo));
    put("HIPAAPaperEOBRequested", FlagText(HIPAAPaperEOBRequested));
    put("HIPAAProviderAcceptsAssignment", FlagText(HIPAAProviderAcceptsAssignment));
    if (IsBlank(TextEditor)) TextEditor = "write.exe";
    put("TextEditor", TextEditor);
    put("CommProgram", CommProgram);

    if (platform::fs::Status s = doc.Save(path); !s) {
        lastError_ = path + ": " + s.message;
        return false;
    }
    return true;
}

} // namespace corvix
