#include "commfront/app_options.h"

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

constexpr std::string_view kSettingsFile = corvix::SetupRecord::kSettingsFile;
constexpr std::string_view kSection = corvix::SetupRecord::kSection;

// A directory as the programs keep it: trimmed, ending in one separator.
void EndWithSeparator(std::string& dir) {
    corvix::TrimBlanks(dir);
    if (!dir.empty()) dir = corvix::WithTrailingSeparator(dir);
}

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

CAppOptions::CAppOptions(std::string startDirectory, platform::prompt::Prompter& prompter)
    : startDirectory_(std::move(startDirectory)), prompter_(prompter) {}

std::string CAppOptions::SettingsPath() const {
    return platform::fs::JoinPath(programDirectory_.empty() ? startDirectory_ : programDirectory_,
                                  kSettingsFile);
}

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

bool CAppOptions::Load() {
    const int before = errors_;
    platform::fs::TextFile file;
    if (!file.Open(SettingsPath(), "r")) {
        Reset();
        return true;
    }
    NSFInput = 0;
    Process = 1;
    Upload = 0;
    Specialty = 0;
    Lpt = "prn";
    PrinterModel.clear();
    PrintFixedFont.clear();
    PrintCompress.clear();
    PrintReset.clear();
    SpecialHandling2.clear();
    PaperVsNotify = 0;
    for (int32_t* order :
         {&PhysNameOrder, &RefPhysNameOrder, &UBPatientNameOrder, &UBRespPartyNameOrder,
          &UBInsuredNameOrder, &UBAttendPhysNameOrder, &UBOtherPhysNameOrder})
        *order = -99;
    SpecialHandling1 = corvix::SpecialHandling1Flags();

    struct TextKey {
        std::string_view key;
        std::string* member;
        size_t width;
    };
    const TextKey texts[] = {
        {"ClaimDir", &ClaimDir, kPathWidth},
        {"CorvixDir", &CorvixDir, kPathWidth},
        {"TextEditor", &TextEditor, kPathWidth},
        {"CommProgram", &CommProgram, kPathWidth},
        {"DBFileDestination", &DBFileDestination, kPathWidth},
        {"ClaimFileName", &ClaimFileName, kPathWidth},
        {"ClaimFileNameUb", &ClaimFileNameUb, kPathWidth},
        {"Lpt", &Lpt, kPathWidth},
        {"PrinterModel", &PrinterModel, kPrinterModelWidth},
        {"PrintCompress", &PrintCompress, kPathWidth},
        {"PrintReset", &PrintReset, kPathWidth},
        {"PrintFixedFont", &PrintFixedFont, kPathWidth},
        {"SpecialHandling2", &SpecialHandling2, kSpecialHandling2Width},
    };
    // Two-valued words: the first word gives 1, the second 0; any other word
    // gives `other` and counts an error.
    struct WordKey {
        std::string_view key;
        int32_t* member;
        std::string_view one;
        std::string_view zero;
        int32_t other;
    };
    const WordKey words[] = {
        {"NSFInput", &NSFInput, "YES", "NO", 1},
        {"Process", &Process, "YES", "NO", 1},
        {"Upload", &Upload, "YES", "NO", 1},
        {"doEdits", &doEdits, "YES", "NO", 1},
        {"NameVsOrg", &NameVsOrg, "ORG", "NAME", 0},
        {"PhysNameOrder", &PhysNameOrder, "FIRST", "LAST", 1},
        {"RefPhysNameOrder", &RefPhysNameOrder, "FIRST", "LAST", 1},
        {"UBPatientNameOrder", &UBPatientNameOrder, "FIRST", "LAST", 1},
        {"UBRespPartyNameOrder", &UBRespPartyNameOrder, "FIRST", "LAST", 1},
        {"UBInsuredNameOrder", &UBInsuredNameOrder, "FIRST", "LAST", 1},
        {"UBAttendPhysNameOrder", &UBAttendPhysNameOrder, "FIRST", "LAST", 1},
        {"UBOtherPhysNameOrder", &UBOtherPhysNameOrder, "FIRST", "LAST", 1},
        {"Specialty", &Specialty, "LOOKUP", "DOCTOR.DAT", 0},
    };

    std::string line;
    while (file.Gets(line, kLineBuffer)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key(corvix::TrimmedBlanks(std::string_view(line).substr(0, eq)));
        std::string value = line.substr(eq + 1);
        // Only the line end goes: the last piece of a file without one keeps
        // its last character.
        corvix::StripNewline(value);
        corvix::TrimBlanks(value);

        bool matched = false;
        for (const TextKey& k : texts) {
            if (!EqualsNoCase(key, k.key)) continue;
            *k.member = CutToBuffer(value, k.width);
            matched = true;
            break;
        }
        if (matched) continue;
        for (const WordKey& k : words) {
            if (!EqualsNoCase(key, k.key)) continue;
            if (EqualsNoCase(value, k.one)) {
                *k.member = 1;
            } else if (EqualsNoCase(value, k.zero)) {
                *k.member = 0;
            } else {
                *k.member = k.other;
                ++errors_;
            }
            matched = true;
            break;
        }
        if (matched) continue;
        if (EqualsNoCase(key, "PaperVsNotify")) {
            if (EqualsNoCase(value, "PAPER"))
                PaperVsNotify = 1;
            else if (EqualsNoCase(value, "NOTIFY"))
                PaperVsNotify = 2;
            else if (EqualsNoCase(value, "ERROR"))
                PaperVsNotify = 3;
        } else if (EqualsNoCase(key, "DefaultPc")) {
            DefaultPc = CutToBuffer(value, kDefaultPcWidth);
        } else if (EqualsNoCase(key, "SpecialHandling1")) {
            corvix::LoadSpecialHandling1(value, SpecialHandling1, FrontEndSpecialHandling1Texts(),
                                         prompter_);
        }
    }

    if (TextEditor.empty()) TextEditor = "write.exe";
    if (CommProgram.empty()) CommProgram = "rpk.exe";
    if (CorvixDir.empty()) CorvixDir = programDirectory_;
    EndWithSeparator(ClaimDir);
    EndWithSeparator(CorvixDir);
    programDirectory_ = CorvixDir;
    return errors_ == before;
}

bool CAppOptions::Save() {
    lastError_.clear();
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
    put("ClaimDir", ClaimDir);
    put("ClaimFileName", ClaimFileName);
    put("Lpt", Lpt);
    put("PrinterModel", PrinterModel);
    put("PrintFixedFont", PrintFixedFont);
    put("PrintCompress", PrintCompress);
    put("PrintReset", PrintReset);
    put("NameVsOrg", NameVsOrg ? "ORG" : "NAME");
    put("PhysNameOrder", OrderText(PhysNameOrder));
    put("RefPhysNameOrder", OrderText(RefPhysNameOrder));
    // Other values (the claims processor's SAVE among them) keep their line.
    if (PaperVsNotify == 1) put("PaperVsNotify", "PAPER");
    if (PaperVsNotify == 2) put("PaperVsNotify", "NOTIFY");
    if (PaperVsNotify == 3) put("PaperVsNotify", "ERROR");
    put("ClaimFileNameUb", ClaimFileNameUb);
    put("UBPatientNameOrder", OrderText(UBPatientNameOrder));
    put("UBRespPartyNameOrder", OrderText(UBRespPartyNameOrder));
    put("UBInsuredNameOrder", OrderText(UBInsuredNameOrder));
    put("UBAttendPhysNameOrder", OrderText(UBAttendPhysNameOrder));
    put("UBOtherPhysNameOrder", OrderText(UBOtherPhysNameOrder));
    put("DefaultPc", DefaultPc);
    // The line exists only to say NO; without it the edits run.
    if (doEdits == 0)
        put("doEdits", "NO");
    else
        doc.Set(kSection, "doEdits", std::nullopt);
    put("NSFInput", NSFInput ? "YES" : "NO");
    put("Process", Process ? "YES" : "NO");
    put("Upload", Upload ? "YES" : "NO");
    put("Specialty", Specialty ? "LOOKUP" : "DOCTOR.DAT");
    put("SpecialHandling1", corvix::ComposeSpecialHandling1(SpecialHandling1));
    put("SpecialHandling2", SpecialHandling2);
    put("CorvixDir", programDirectory_);
    if (corvix::IsBlank(TextEditor)) TextEditor = "write.exe";
    put("TextEditor", TextEditor);
    put("CommProgram", CommProgram);

    if (platform::fs::Status s = doc.Save(path); !s) {
        lastError_ = path + ": " + s.message;
        return false;
    }
    return true;
}

} // namespace corvlink
