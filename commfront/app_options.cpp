/*
 * Loads and saves the front end's share of a settings file that also holds the claims processor's
 * keys. Load turns the file into key values, reads the name orders, NSFInput and the special
 * handling itself and leaves the remaining members to the shared setup record code; Save writes
 * through the same shared code and adds its own keys from a callback. Both find the file through
 * `programDirectory_`, with the start directory in its place while it is empty. Both also change
 * that folder, so a later call can work on a different file.
 */
#include "commfront/app_options.h"

#include "claims/tables/setup_record_file.h"

#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/profile/profile.h"
#include "platform/text/sized_text.h"
#include "platform/text/text.h"

#include <string_view>

namespace corvlink {
namespace {

using platform::text::CutToBuffer;
using platform::text::EqualsNoCase;

// Taken from the shared setup record, so that the front end uses the same file name and section as
// the code it hands the document to.
constexpr std::string_view kSettingsFile = corvix::SetupRecord::kSettingsFile;
constexpr std::string_view kSection = corvix::SetupRecord::kSection;

// Only 1 gives FIRST. Any other value gives LAST, including the -99 of an order that was never
// set.
const char* OrderText(int32_t order) {
    return order == 1 ? "FIRST" : "LAST";
}

} // namespace

corvix::SpecialHandling1Texts FrontEndSpecialHandling1Texts() {
    corvix::SpecialHandling1Texts texts;
    texts.sourceContact = "Corvix";
    texts.warningContact = "Corvix";
    texts.skipIgnoresCase = false;
    // The front end's boxes carry the exclamation icon of a plain message.
    texts.errorIcon = platform::prompt::Icon::Warning;
    texts.warningIcon = platform::prompt::Icon::Warning;
    return texts;
}

// Load shows its messages through the prompter, so the prompter has to live as long as this
// object.
CAppOptions::CAppOptions(std::string startDirectory, platform::prompt::Prompter& prompter)
    : startDirectory_(std::move(startDirectory)), prompter_(prompter) {}

// With the start directory "/start" and no program directory yet, the file is looked for in
// "/start". Once `programDirectory_` is "/prog", it is looked for there.
std::string CAppOptions::SettingsPath() const {
    return platform::fs::JoinPath(programDirectory_.empty() ? startDirectory_ : programDirectory_,
                                  kSettingsFile);
}

// The state when there is no settings file. -99 marks a name order as not set, apart from the 1
// that stands for FIRST. `programDirectory_` and the error count are left as they are.
void CAppOptions::Reset() {
    for (std::string* text : {&ClaimDir, &CorvixDir, &TextEditor, &CommProgram, &DBFileDestination,
                              &ClaimFileName, &ClaimFileNameUb, &Lpt, &PrinterModel, &PrintCompress,
                              &PrintReset, &PrintFixedFont, &SpecialHandling2, &DefaultPc})
        text->clear();
    NSFInput = Upload = NameVsOrg = Specialty = PaperVsNotify = 0;
    Process = doEdits = 1;
    for (int32_t* order :
         {&PhysNameOrder, &RefPhysNameOrder, &UBPatientNameOrder, &UBRespPartyNameOrder,
          &UBInsuredNameOrder, &UBAttendPhysNameOrder, &UBOtherPhysNameOrder})
        *order = -99;
    SpecialHandling1 = corvix::SpecialHandling1Flags();
}

// Returns false only when this load met an unknown word. A file that cannot be opened is no error:
// the members get their defaults and the result is true.
bool CAppOptions::Load() {
    platform::fs::TextFile file;
    if (!file.Open(SettingsPath(), "r")) {
        Reset();
        return true;
    }
    const corvix::SetupValues values = corvix::SetupValues::OfLines(file, kLineBuffer);
    // Cleared before reading, so that a key missing from this file does not keep its value from an
    // earlier load. Only the members read here are covered; the others are left to
    // LoadSetupRecord.
    NSFInput = 0;
    for (int32_t* order : {&UBPatientNameOrder, &UBRespPartyNameOrder, &UBInsuredNameOrder,
                           &UBAttendPhysNameOrder, &UBOtherPhysNameOrder})
        *order = -99;
    SpecialHandling1 = corvix::SpecialHandling1Flags();

    // A word other than the key's two counts as an error.
    int unknown = 0;
    auto word = [&](std::string_view key, int32_t& member, std::string_view one,
                    std::string_view zero, int32_t other) {
        unknown += corvix::ReadSetupWordPair(values, key, member, one, zero, other);
    };
    word("NSFInput", NSFInput, "YES", "NO", 1);
    word("UBPatientNameOrder", UBPatientNameOrder, "FIRST", "LAST", 1);
    word("UBRespPartyNameOrder", UBRespPartyNameOrder, "FIRST", "LAST", 1);
    word("UBInsuredNameOrder", UBInsuredNameOrder, "FIRST", "LAST", 1);
    word("UBAttendPhysNameOrder", UBAttendPhysNameOrder, "FIRST", "LAST", 1);
    word("UBOtherPhysNameOrder", UBOtherPhysNameOrder, "FIRST", "LAST", 1);
    // The key may occur more than once. Every occurrence works on the same flags, which is why
    // they are reset once above and not inside the loop.
    for (const std::string& value : values.All("SpecialHandling1"))
        corvix::LoadSpecialHandling1(value, SpecialHandling1, FrontEndSpecialHandling1Texts(),
                                     prompter_);
    unknown += corvix::LoadSetupRecord(values, *this, corvix::SetupDialect::kFrontEnd,
                                       programDirectory_, nullptr);
    // Changed only now, after the shared code was given the previous folder and `CorvixDir` was
    // read. From here on SettingsPath follows the loaded folder, or the start directory if
    // `CorvixDir` is empty.
    programDirectory_ = CorvixDir;
    // The count adds up over several loads while the result speaks for this one. After a load with
    // two unknown words and then one with none, `errors_` has grown by 2 and the second load
    // returns true.
    errors_ += unknown;
    return unknown == 0;
}

// Reads the existing file, changes its own keys in memory and writes the whole back. On failure it
// returns false with the path and the reason in `lastError_`, which is empty after a success.
bool CAppOptions::Save() {
    lastError_.clear();
    // Set before the path is built, so a newly entered program folder decides where the file goes.
    // It keeps the new value even when the save fails.
    programDirectory_ = CutToBuffer(CorvixDir, kPathWidth);
    const std::string path = SettingsPath();
    platform::profile::ProfileDocument doc;
    // The claims processor's keys and sections stay, so a file that cannot be
    // read is never replaced.
    if (platform::fs::Status s = doc.Load(path); !s) {
        lastError_ = path + ": " + s.message;
        return false;
    }
    auto put = [&doc](std::string_view key, std::string_view value) {
        doc.Set(kSection, key, value);
    };
    // The callback is given the record's keys as they are dealt with. At three of them it puts in
    // the front end's own keys, which ties each group to a fixed neighbour, such as NSFInput to
    // kDoEdits.
    corvix::SaveSetupRecord(
        doc, *this, corvix::SetupDialect::kFrontEnd, programDirectory_, [&](std::string_view key) {
            if (key == corvix::SetupKey::kClaimFileNameUb) {
                put("UBPatientNameOrder", OrderText(UBPatientNameOrder));
                put("UBRespPartyNameOrder", OrderText(UBRespPartyNameOrder));
                put("UBInsuredNameOrder", OrderText(UBInsuredNameOrder));
                put("UBAttendPhysNameOrder", OrderText(UBAttendPhysNameOrder));
                put("UBOtherPhysNameOrder", OrderText(UBOtherPhysNameOrder));
            } else if (key == corvix::SetupKey::kDoEdits) {
                put("NSFInput", NSFInput ? "YES" : "NO");
            } else if (key == corvix::SetupKey::kSpecialty) {
                put("SpecialHandling1", corvix::ComposeSpecialHandling1(SpecialHandling1));
            }
        });

    if (platform::fs::Status s = doc.Save(path); !s) {
        lastError_ = path + ": " + s.message;
        return false;
    }
    return true;
}

} // namespace corvlink
