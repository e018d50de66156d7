/*
 * Loads, checks and saves the claims program's options in one section of the settings file, and
 * publishes the set in use to the rest of the process. Load and Save hand the shared keys to
 * LoadSetupRecord and SaveSetupRecord, and add this program's own keys in a callback that acts
 * when certain shared keys come up. Word tables turn the file's words into numbers and back. Load
 * ends by checking that nothing needed is missing, and reports success by comparing the error
 * counter before and after.
 */
#include "claims/tables/app_options.h"

#include "claims/tables/setup_record_file.h"
#include "claims/tables/special_handling.h"

#include <atomic>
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

// The first name of a value is the one written.
constexpr SetupWords kInputFormats = {{"NSF", 1}, {"837i", 2}, {"Print", 0}};
constexpr SetupWords kNameOrders = kSetupNameOrders;
// Both "PERSON" and "PER" are read as 0, but 0 is written back as "PERSON", so the long form must
// stay ahead of the short one. The value 3, used for a type that is not set, has no word here.
constexpr SetupWords kNameTypes = {
    {"PERSON", 0}, {"PER", 0}, {"ORGANIZATION", 1}, {"ORG", 1}, {"MATCHED", 2}};
constexpr SetupWords kRelationCodes = {{"HIPAA", 1}, {"NSF", 0}};
constexpr SetupWords kIdTypes = {{"EIN", 1}, {"SSN", 0}, {"PIN", 3}, {"UPIN", 2}, {"VAR", 4}};

// The settings keys of one name box, with the messages CheckComplete logs when its order or type
// is not set.
struct NameKeys {
    const char* order;
    const char* type;
    const char* orderMissing;
    const char* typeMissing;
};
// Indexed by box number, so the rows must stay in the order of the name box constants. The
// messages do not always echo the keys: the UBOtherPhys row speaks of the operating physician, the
// UBOtherPhysB row of the other one.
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
    // The constructor sets type 0 for the same two boxes; change both together, or fresh options
    // and loaded ones will differ.
    return box == kPatientName || box == kOperPhysName;
}

// The options the run reads, as published; kept with the rest of the
// process's state. A claim's steps ask for them many times, on the run's
// thread and the communication worker's, so the pointer is an atomic read
// without the lock that finding a part takes.
struct PublishedOptions {
    // Points to options owned elsewhere: nothing here deletes them, so the owner must publish
    // another pointer or null before destroying them.
    std::atomic<CAppOptions*> options{nullptr};

    // Has to be spelled out, because declaring a copy constructor suppresses the implicit default
    // one.
    PublishedOptions() = default;
    PublishedOptions(const PublishedOptions&) = delete;
    // A process reset renews the part in place by assigning a fresh value:
    // nothing published.
    PublishedOptions& operator=(PublishedOptions&& other) noexcept {
        // An atomic cannot be assigned from another atomic, so the pointer is loaded from one and
        // stored in the other.
        options.store(other.options.load(std::memory_order_acquire), std::memory_order_release);
        return *this;
    }
};

std::atomic<CAppOptions*>& Published() {
    // A part is made once and keeps its place (a reset renews its value
    // where it is), so where it is is looked up once.
    static std::atomic<CAppOptions*>& published =
        TheShellProcess().Part<PublishedOptions>().options;
    return published;
}

} // namespace

CAppOptions* AppOptions() {
    // Null until something is published, and again after a reset. The acquire pairs with the
    // release in SetAppOptions, so a thread that sees the pointer also sees the fields written
    // before it was published.
    return Published().load(std::memory_order_acquire);
}
void SetAppOptions(CAppOptions* options) {
    // Fill the options before calling this. Changes made to them afterwards are not ordered for
    // other threads by this store.
    Published().store(options, std::memory_order_release);
}
const CAppOptions& PublishedOrDefaultOptions() {
    // Built once, on first use, and shared by each caller that finds nothing published. These are
    // the constructor's values; no file is read for them.
    static const CAppOptions defaults;
    const CAppOptions* published = Published().load(std::memory_order_acquire);
    return published != nullptr ? *published : defaults;
}

CAppOptions::CAppOptions() {
    // These two boxes start as a person, the same default Load gives them when the file names no
    // type.
    NameFormats[kPatientName].type = 0;
    NameFormats[kOperPhysName].type = 0;
}

std::string CAppOptions::SettingsPath() {
    return platform::fs::JoinPath(Shell().programDir, kSettingsFile);
}

void CAppOptions::LoadSpecialHandling1(std::string value) {
    SpecialHandling1Flags flags;
    // The qualifier is needed because the member function of the same name hides the free one. The
    // free function parses into a plain set of flags, which are then copied to the members.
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
    // Mirrors the copying in LoadSpecialHandling1. A new flag has to be added to both lists, or it
    // is read and then lost at the next save.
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
    // Noted before anything is read, so that only errors logged during this load decide the
    // result.
    const int before = LogCounters().errorPreProc;
    const std::string path = SettingsPath();
    platform::profile::ProfileDocument doc;
    // A file that cannot be read gives every default, as the profile calls do.
    if (!doc.Load(path)) doc.Parse({});
    // The values are taken here, before the callback below may change the document.
    const SetupValues r = SetupValues::OfSection(doc);

    LoadSetupRecord(
        r, *this, SetupDialect::kClaimsProcessor, Shell().programDir, [&](std::string_view key) {
            // Each branch hangs on a shared key and reads keys that belong to this program alone.
            // Some branches need others to have run first, so the keys they hang on matter.
            if (key == SetupKey::kPrintFixedFont) {
                // Files from before the 837 input knew only the NSF switch; it is
                // turned into the input format once, in the file itself.
                if (r.Flag("NSFInput", false)) {
                    // 1 is the value of "NSF" in kInputFormats, so this run and later ones agree
                    // on the format.
                    InputFileFormat = 1;
                    // Turning the old switch off sends the next load to the other branch, which
                    // then finds "NSF" under InputFileFormat. The result of the save is not looked
                    // at: if the file stays unchanged, the next load does the conversion again.
                    doc.Set(kSection, "NSFInput", "NO");
                    doc.Set(kSection, "InputFileFormat", "NSF");
                    doc.Save(path);
                } else {
                    // Without a known word the format is 0, "Print", for which CheckComplete asks
                    // the most.
                    InputFileFormat = ReadSetupWord(r, "InputFileFormat", kInputFormats, 0);
                }
            } else if (key == SetupKey::kSpecialty) {
                for (int box = 0; box < kNameBoxCount; ++box) {
                    // 3 stands for "not set" in both the order and the type, and CheckComplete
                    // looks for it.
                    NameFormats[box].order = ReadSetupWord(r, kNameKeys[box].order, kNameOrders, 3);
                    NameFormats[box].type = ReadSetupWord(r, kNameKeys[box].type, kNameTypes,
                                                          DefaultsToPerson(box) ? 0 : 3);
                }
            } else if (key == SetupKey::kDefaultPc) {
                LoadSpecialHandling1(r.Raw("SpecialHandling1", "", 256));
            } else if (key == SetupKey::kPaperVsNotify) {
                // The check comes directly after the ID types are read, since it tests them. It
                // also tests the claims folder, the input format and the name formats, so this key
                // has to come up after those that set them.
                LoadHipaaKeys(r);
                CheckComplete();
            }
        });

    // Has to wait until the record is loaded, because ContinuationText is filled from
    // SpecialHandling1 along the way.
    SetContinuationText(ContinuationText);
    // False if the counter moved at all, whether through CheckComplete or through an error logged
    // by the shared loading code.
    return LogCounters().errorPreProc == before;
}

void CAppOptions::LoadHipaaKeys(const SetupValues& r) {
    // The defaults -1 and kIdNotSet keep a missing choice apart from a valid 0, such as "NSF" here
    // or "SSN" below, so that CheckComplete can report it.
    HIPAAPatientRelationCode = ReadSetupWord(r, "HIPAAPatientRelationCode", kRelationCodes, -1);
    HIPAAFederalTaxIdType = ReadSetupWord(r, "HIPAAFederalTaxIdType", kIdTypes, kIdNotSet);
    HIPAAProviderIdType = ReadSetupWord(r, "HIPAAProviderIdType", kIdTypes, kIdNotSet);
    HIPAAAttendPhysIdType = ReadSetupWord(r, "HIPAAAttendPhysIdType", kIdTypes, kIdNotSet);
    HIPAAOtherPhysAIdType = ReadSetupWord(r, "HIPAAOtherPhysAIdType", kIdTypes, kIdNotSet);
    HIPAAOtherPhysBIdType = ReadSetupWord(r, "HIPAAOtherPhysBIdType", kIdTypes, kIdNotSet);
    // A missing switch simply counts as off; CheckComplete does not ask for these.
    HIPAADefaultToFederalTaxId = r.Flag("HIPAADefaultToFederalTaxId", false);
    HIPAAProviderSigOnFile = r.Flag("HIPAAProviderSigOnFile", false);
    HIPAARemoveExtraPayerInfo = r.Flag("HIPAARemoveExtraPayerInfo", false);
    HIPAAPaperEOBRequested = r.Flag("HIPAAPaperEOBRequested", false);
    HIPAAProviderAcceptsAssignment = r.Flag("HIPAAProviderAcceptsAssignment", false);
}

void CAppOptions::CheckComplete() const {
    // Each missing item is noted, then one counted error.
    bool missing = false;
    // Logs with a count of 0, so a file lacking six items gives six lines but a single counted
    // error, from the call at the end.
    auto note = [&missing](const char* text) {
        LogSetupError(text, 0);
        missing = true;
    };
    if (ClaimDir.empty()) note("The claims folder is missing.");
    // With format 2, "837i", only the claims folder is required; none of the name or ID settings
    // is asked for.
    if (InputFileFormat != 2) {
        // An organisation's name has no first and last part: its format is
        // never asked for, so it cannot be missing.
        if (InputFileFormat == 0)
            for (int box = 0; box < kNameBoxCount; ++box)
                if (NameFormats[box].order == 3 && NameFormats[box].type != 1)
                    note(kNameKeys[box].orderMissing);
        // Asked for with both Print and NSF input, unlike the name order. With Print, a box that
        // has neither order nor type gets two messages.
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
}

bool CAppOptions::Save() {
    // Cleared first, so after a successful save no message from an earlier attempt remains.
    lastError_.clear();
    const std::string path = SettingsPath();
    platform::profile::ProfileDocument doc;
    // Keys of other sections and unknown keys are kept, so a file that
    // cannot be read is never replaced.
    if (platform::fs::Status s = doc.Load(path); !s) {
        lastError_ = path + ": " + s.message;
        return false;
    }
    // Sets a value in the document in memory only; the disk is not touched until doc.Save below.
    auto put = [&doc](std::string_view key, std::string_view value) {
        doc.Set(kSection, key, value);
    };
    SaveSetupRecord(
        doc, *this, SetupDialect::kClaimsProcessor, Shell().programDir, [&](std::string_view key) {
            // The shared keys used here are not the ones Load uses: SpecialHandling1 is written at
            // kSpecialty but read at kDefaultPc. What must match between the two is the name of
            // each key and its word table, not the place.
            if (key == SetupKey::kDBFileDestination) {
                for (int box = 0; box < kNameBoxCount; ++box) {
                    put(kNameKeys[box].order, SetupWordText(kNameOrders, NameFormats[box].order));
                    put(kNameKeys[box].type, SetupWordText(kNameTypes, NameFormats[box].type));
                }
            } else if (key == SetupKey::kDoEdits) {
                put("InputFileFormat", SetupWordText(kInputFormats, InputFileFormat));
            } else if (key == SetupKey::kSpecialty) {
                // Several members go into this one value; LoadSpecialHandling1 takes it apart
                // again.
                put("SpecialHandling1", ComposeSpecialHandling1());
            } else if (key == SetupKey::kCorvixDir) {
                put("HIPAAPatientRelationCode",
                    SetupWordText(kRelationCodes, HIPAAPatientRelationCode));
                put("HIPAAFederalTaxIdType", SetupWordText(kIdTypes, HIPAAFederalTaxIdType));
                put("HIPAAProviderIdType", SetupWordText(kIdTypes, HIPAAProviderIdType));
                put("HIPAAAttendPhysIdType", SetupWordText(kIdTypes, HIPAAAttendPhysIdType));
                put("HIPAAOtherPhysAIdType", SetupWordText(kIdTypes, HIPAAOtherPhysAIdType));
                put("HIPAAOtherPhysBIdType", SetupWordText(kIdTypes, HIPAAOtherPhysBIdType));
                // Switches are written out as "NO" too, so the file shows each one even when it is
                // off.
                put("HIPAADefaultToFederalTaxId", HIPAADefaultToFederalTaxId ? "YES" : "NO");
                put("HIPAAProviderSigOnFile", HIPAAProviderSigOnFile ? "YES" : "NO");
                put("HIPAARemoveExtraPayerInfo", HIPAARemoveExtraPayerInfo ? "YES" : "NO");
                put("HIPAAPaperEOBRequested", HIPAAPaperEOBRequested ? "YES" : "NO");
                put("HIPAAProviderAcceptsAssignment",
                    HIPAAProviderAcceptsAssignment ? "YES" : "NO");
            }
        });

    // The only write to the file. On failure lastError_ holds the path and the reason, and the
    // members keep their values, so the save can be tried again.
    if (platform::fs::Status s = doc.Save(path); !s) {
        lastError_ = path + ": " + s.message;
        return false;
    }
    return true;
}

} // namespace corvix
