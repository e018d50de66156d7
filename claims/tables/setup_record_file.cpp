/*
 * Moves the setup values between a settings source and a SetupRecord, in the two dialects of the
 * claims processor and the front end. SetupValues hides whether the values come from a profile
 * section or from loose key=value lines; its readers all draw on All. LoadSetupRecord picks the
 * dialect's loader and then completes the directories, and SaveSetupRecord puts the record back
 * key by key. An optional hook is told of each key as it is handled.
 */
#include "claims/tables/setup_record_file.h"

#include <optional>

#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/prompt/prompt.h"
#include "platform/text/sized_text.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

using platform::text::CutToBuffer;
using platform::text::EqualsNoCase;

constexpr std::string_view kSettingsFile = SetupRecord::kSettingsFile;
constexpr std::string_view kSection = SetupRecord::kSection;
constexpr size_t kPathWidth = SetupRecord::kPathWidth;

// ReadSetupWord turns the word into the number and SetupWordText turns it back on saving, so a
// change here affects both directions.
constexpr SetupWords kSpecialties = {{"LOOKUP", 1}, {"DOCTOR.DAT", 0}};
// Used for writing only: LoadAsClaimsProcessor does not read NameVsOrg, so a save writes the value
// the record already held.
constexpr SetupWords kNameVsOrg = {{"ORG", 1}, {"NAME", 0}};

// Trims blanks and ends a non-empty directory with a separator ('/', or the
// '\' a Windows-spelled value already ends with).
void AddTrailingSeparator(std::string& dir) {
    TrimBlanks(dir);
    // An empty directory stays empty; with a separator added it would name the root.
    if (!dir.empty()) dir = WithTrailingSeparator(dir);
}

const char* FlagText(int32_t flag) {
    return flag ? "YES" : "NO";
}

// ---- the claims processor's reading ----------------------------------------------

void LoadAsClaimsProcessor(const SetupValues& r, SetupRecord& record, const SetupKeyHook& after) {
    // Every member read this way is overwritten, by the default when the key is absent. The hook
    // runs after the store, so it can read the new value from the record.
    auto text = [&](std::string_view key, std::string& member, size_t width,
                    std::string_view def = {}) {
        member = r.Text(key, width, def);
        after(key);
    };
    text("ClaimDir", record.ClaimDir, kPathWidth);
    text("TextEditor", record.TextEditor, kPathWidth, "write.exe");
    text("CommProgram", record.CommProgram, kPathWidth, "rpk.exe");
    text("DBFileDestination", record.DBFileDestination, kPathWidth);
    text("ClaimFileName", record.ClaimFileName, kPathWidth);
    text("ClaimFileNameUb", record.ClaimFileNameUb, kPathWidth);
    text("Lpt", record.Lpt, kPathWidth, "PRN");
    text("PrinterModel", record.PrinterModel, SetupRecord::kPrinterModelWidth);
    text("PrintCompress", record.PrintCompress, kPathWidth);
    text("PrintReset", record.PrintReset, kPathWidth);
    text("PrintFixedFont", record.PrintFixedFont, kPathWidth);

    auto flag = [&](std::string_view key, int32_t& member, bool def) {
        member = r.Flag(key, def);
        after(key);
    };
    flag("Process", record.Process, true);
    flag("Upload", record.Upload, false);
    flag("doEdits", record.doEdits, true);

    auto word = [&](std::string_view key, int32_t& member, SetupWords words, int32_t def,
                    bool approval = false) {
        // An unknown word is logged and gives def, the same value as a missing key.
        member = ReadSetupWord(r, key, words, def, approval);
        after(key);
    };
    word("PhysNameOrder", record.PhysNameOrder, kSetupNameOrders, -99);
    word("RefPhysNameOrder", record.RefPhysNameOrder, kSetupNameOrders, -99);
    word("Specialty", record.Specialty, kSpecialties, 0, /*approval=*/true);

    text("DefaultPc", record.DefaultPc, SetupRecord::kDefaultPcWidth);
    // Read apart from the text helper so that the warning is logged before the hook runs. An empty
    // value and "0" count as not set and give no warning.
    record.SpecialHandling2 = r.Text("SpecialHandling2", SetupRecord::kSpecialHandling2Width);
    if (!record.SpecialHandling2.empty() && record.SpecialHandling2 != "0")
        LogSetupError("***WARNING***  SpecialHandling2 is for a special case. Change only with "
                      "program distributor "
                      "approval. Select Setup in the Process menu if incorrect.",
                      0);
    after("SpecialHandling2");

    const std::string paper = r.Raw("PaperVsNotify", "", 256);
    if (EqualsNoCase(paper, "PAPER")) {
        record.PaperVsNotify = kPaperPaper;
        // Changes the record only. While the settings still say PAPER, each UB load shows the note
        // again.
        if (Shell().runType == kRunUb92) {
            ShellPrompter().Ask("Note: UB paper claims cannot currently be sent electronically. "
                                "You must print and send your paper "
                                "claims from your office. Your setting has been changed.",
                                {}, platform::prompt::Buttons::Ok,
                                platform::prompt::Icon::Information);
            record.PaperVsNotify = kPaperNotify;
        }
    } else if (EqualsNoCase(paper, "ERROR")) {
        record.PaperVsNotify = kPaperError;
    } else if (EqualsNoCase(paper, "NOTIFY")) {
        record.PaperVsNotify = kPaperNotify;
    } else if (EqualsNoCase(paper, "SAVE")) {
        record.PaperVsNotify = kPaperSave;
    } else {
        // A missing key and an unknown word both end here, without a message.
        record.PaperVsNotify = kPaperPaper;
    }
    after("PaperVsNotify");
}

// ---- the front end's reading ----------------------------------------------------------

int LoadAsFrontEnd(const SetupValues& r, SetupRecord& record, const SetupKeyHook& after) {
    // What a load starts from; the other keys keep what they had.
    record.Process = 1;
    record.Upload = 0;
    record.Specialty = 0;
    record.Lpt = "prn";
    record.PrinterModel.clear();
    record.PrintFixedFont.clear();
    record.PrintCompress.clear();
    record.PrintReset.clear();
    record.SpecialHandling2.clear();
    record.PaperVsNotify = 0;
    record.PhysNameOrder = -99;
    record.RefPhysNameOrder = -99;

    // Goes through every occurrence of the key, so the last one wins. A key that is absent leaves
    // the member alone, while one with an empty value clears it. The hook runs in either case.
    auto text = [&](std::string_view key, std::string& member, size_t width) {
        for (const std::string& value : r.All(key))
            member = CutToBuffer(value, width);
        after(key);
    };
    text("ClaimDir", record.ClaimDir, kPathWidth);
    text("CorvixDir", record.CorvixDir, kPathWidth);
    text("TextEditor", record.TextEditor, kPathWidth);
    text("CommProgram", record.CommProgram, kPathWidth);
    text("DBFileDestination", record.DBFileDestination, kPathWidth);
    text("ClaimFileName", record.ClaimFileName, kPathWidth);
    text("ClaimFileNameUb", record.ClaimFileNameUb, kPathWidth);
    text("Lpt", record.Lpt, kPathWidth);
    text("PrinterModel", record.PrinterModel, SetupRecord::kPrinterModelWidth);
    text("PrintCompress", record.PrintCompress, kPathWidth);
    text("PrintReset", record.PrintReset, kPathWidth);
    text("PrintFixedFont", record.PrintFixedFont, kPathWidth);
    text("SpecialHandling2", record.SpecialHandling2, SetupRecord::kSpecialHandling2Width);
    text("DefaultPc", record.DefaultPc, SetupRecord::kDefaultPcWidth);

    int unknown = 0;
    auto word = [&](std::string_view key, int32_t& member, std::string_view one,
                    std::string_view zero, int32_t other) {
        // A word that is neither of the two sets the last argument and raises the count:
        // "Process=MAYBE" gives 1 and adds one to unknown.
        unknown += ReadSetupWordPair(r, key, member, one, zero, other);
        after(key);
    };
    word("Process", record.Process, "YES", "NO", 1);
    word("Upload", record.Upload, "YES", "NO", 1);
    word("doEdits", record.doEdits, "YES", "NO", 1);
    word("NameVsOrg", record.NameVsOrg, "ORG", "NAME", 0);
    word("PhysNameOrder", record.PhysNameOrder, "FIRST", "LAST", 1);
    word("RefPhysNameOrder", record.RefPhysNameOrder, "FIRST", "LAST", 1);
    word("Specialty", record.Specialty, "LOOKUP", "DOCTOR.DAT", 0);

    // Any other word leaves the setting as it was.
    for (const std::string& value : r.All("PaperVsNotify")) {
        // SAVE is not among the words known here, and an unknown word in this key is not added to
        // the count returned.
        if (EqualsNoCase(value, "PAPER"))
            record.PaperVsNotify = kPaperPaper;
        else if (EqualsNoCase(value, "NOTIFY"))
            record.PaperVsNotify = kPaperNotify;
        else if (EqualsNoCase(value, "ERROR"))
            record.PaperVsNotify = kPaperError;
    }
    after("PaperVsNotify");

    // Filled in after all reading, so a key given with an empty value gets the default too; in the
    // claims processor's reading an empty value stays empty. The hook for these keys has already
    // run and saw the member still empty.
    if (record.TextEditor.empty()) record.TextEditor = "write.exe";
    if (record.CommProgram.empty()) record.CommProgram = "rpk.exe";
    return unknown;
}

} // namespace

// ---- the values -------------------------------------------------------------------------

SetupValues SetupValues::OfSection(const platform::profile::ProfileDocument& doc) {
    SetupValues values;
    // Only the address is kept, so the document must outlive the values and later changes to it
    // are seen.
    values.doc_ = &doc;
    return values;
}

// Copies all lines at once, so the file is not needed afterwards. Section headings are not looked
// at: a key counts wherever it stands in the file.
SetupValues SetupValues::OfLines(platform::fs::TextFile& file, size_t lineBuffer) {
    SetupValues values;
    std::string line;
    while (file.Gets(line, lineBuffer)) {
        // The first '=' divides the line, so a value may hold more of them: "a=b=c" gives the key
        // "a" and the value "b=c". Lines without one are passed over.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key(TrimmedBlanks(std::string_view(line).substr(0, eq)));
        std::string value = line.substr(eq + 1);
        // Only the line end goes: the last piece of a file without one keeps
        // its last character.
        StripNewline(value);
        TrimBlanks(value);
        values.lines_.emplace_back(std::move(key), std::move(value));
    }
    return values;
}

// A section gives at most one value; loose lines give each match in file order, with the key's
// case ignored. An empty result means the key is absent, which an empty value does not.
std::vector<std::string> SetupValues::All(std::string_view key) const {
    std::vector<std::string> all;
    if (doc_ != nullptr) {
        if (std::optional<std::string> v = doc_->Get(kSection, key)) all.push_back(std::move(*v));
        return all;
    }
    for (const auto& [lineKey, value] : lines_)
        if (EqualsNoCase(lineKey, key)) all.push_back(value);
    return all;
}

std::string SetupValues::Raw(std::string_view key, std::string_view def, size_t bufferSize) const {
    const std::vector<std::string> all = All(key);
    // The last occurrence wins, and the default serves only for an absent key. The std::string
    // copy has to be made here because the view points into all, which ends with the function.
    return std::string(CutToBuffer(all.empty() ? def : std::string_view(all.back()), bufferSize));
}

std::string SetupValues::Text(std::string_view key, size_t width, std::string_view def) const {
    // The value passes a 4096 buffer first, so a larger width has no effect.
    return std::string(CutToBuffer(Raw(key, def, 4096), width));
}

// A blank value counts as not given. Any word other than YES, TRUE or ON means off, even where the
// default is on: "Process=Y" gives 0 here, while the front end's ReadSetupWordPair makes it 1 and
// counts it as unknown.
int32_t SetupValues::Flag(std::string_view key, bool def) const {
    std::string v = Raw(key, def ? "YES" : "NO", 64);
    if (IsBlank(v)) return def ? 1 : 0;
    return EqualsNoCase(v, "YES") || EqualsNoCase(v, "TRUE") || EqualsNoCase(v, "ON") ? 1 : 0;
}

int32_t ReadSetupWord(const SetupValues& values, std::string_view key, SetupWords words,
                      int32_t def, bool approval) {
    std::string v = values.Raw(key, "", 256);
    for (const SetupWord& w : words)
        if (EqualsNoCase(v, w.name)) return w.value;
    // An absent key and an empty value look alike here, and both take the default without a
    // message.
    if (v.empty()) return def;
    std::string names;
    size_t i = 0;
    for (const SetupWord& w : words) {
        // The last word gets ", or " and those between get a comma: two words give 'LOOKUP', or
        // 'DOCTOR.DAT'.
        if (i > 0) names += i + 1 == words.size() ? ", or " : ", ";
        names += "'";
        names += w.name;
        names += "'";
        ++i;
    }
    std::string text = "***ERROR***  " + std::string(kSettingsFile) + ": " + std::string(key) +
                       " must be one of " + names + ".";
    // approval changes only the closing advice of the message, not how the value is read.
    if (approval)
        text += " Change only with program distributor approval. Edit " +
                std::string(kSettingsFile) + " to correct.";
    else
        text += " Select Setup in the Process menu to correct.";
    LogSetupError(text, 1);
    return def;
}

// Each occurrence is applied in turn and each unknown one counted, even if a later line replaces
// it: MAYBE followed by NO leaves 0 and returns 1. With no occurrence the member is not touched,
// so the caller sets its starting value beforehand.
int ReadSetupWordPair(const SetupValues& values, std::string_view key, int32_t& member,
                      std::string_view one, std::string_view zero, int32_t other) {
    int unknown = 0;
    for (const std::string& value : values.All(key)) {
        if (EqualsNoCase(value, one)) {
            member = 1;
        } else if (EqualsNoCase(value, zero)) {
            member = 0;
        } else {
            member = other;
            ++unknown;
        }
    }
    return unknown;
}

// Gives "" for a value that has no word; on saving, that writes the key with an empty value.
const char* SetupWordText(SetupWords words, int32_t value) {
    for (const SetupWord& w : words)
        if (w.value == value) return w.name;
    return "";
}

// ---- the loader and the writer ----------------------------------------------------------

int LoadSetupRecord(const SetupValues& values, SetupRecord& record, SetupDialect dialect,
                    std::string_view programDir, const SetupKeyHook& after) {
    // Stands in for an absent hook so that the loaders can call theirs without testing it.
    const SetupKeyHook none = [](std::string_view) {};
    const SetupKeyHook& hook = after ? after : none;
    int unknown = 0;
    // Here unknown stays 0, because the claims processor's reading logs wrong words and does not
    // count them.
    if (dialect == SetupDialect::kClaimsProcessor)
        LoadAsClaimsProcessor(values, record, hook);
    else
        unknown = LoadAsFrontEnd(values, record, hook);
    // Must come before the separators are added, so that a directory taken from programDir gets
    // one as well. The key hooks have run by now and saw ClaimDir as it was read.
    if (record.CorvixDir.empty()) record.CorvixDir = programDir;
    AddTrailingSeparator(record.ClaimDir);
    AddTrailingSeparator(record.CorvixDir);
    return unknown;
}

// The record is not const because an empty editor name is filled in below.
void SaveSetupRecord(platform::profile::ProfileDocument& doc, SetupRecord& record,
                     SetupDialect dialect, std::string_view programDir, const SetupKeyHook& after) {
    const bool claims = dialect == SetupDialect::kClaimsProcessor;
    // Sets the key first and then tells the hook, so the hook finds the new value in doc.
    auto put = [&](std::string_view key, std::string_view value) {
        doc.Set(kSection, key, value);
        if (after) after(key);
    };
    put("ClaimDir", record.ClaimDir);
    // The claims processor empties this key whatever the record holds, and its next load then
    // reads an empty name.
    put("ClaimFileName", claims ? "" : record.ClaimFileName);
    if (claims) put("ClaimFileNameUb", record.ClaimFileNameUb);
    put("Lpt", record.Lpt);
    put("PrinterModel", record.PrinterModel);
    put("PrintFixedFont", record.PrintFixedFont);
    put("PrintCompress", record.PrintCompress);
    put("PrintReset", record.PrintReset);
    // The front end writes a name order it does not hold as LAST, and a
    // value other than 0 as the first word; the claims processor writes the
    // word of the value, or nothing for one no word stands for.
    if (claims) {
        // A value without a word is written as empty text, which ReadSetupWord later reads as not
        // given.
        put("NameVsOrg", SetupWordText(kNameVsOrg, record.NameVsOrg));
        put("PhysNameOrder", SetupWordText(kSetupNameOrders, record.PhysNameOrder));
        put("RefPhysNameOrder", SetupWordText(kSetupNameOrders, record.RefPhysNameOrder));
    } else {
        put("NameVsOrg", record.NameVsOrg ? "ORG" : "NAME");
        put("PhysNameOrder", record.PhysNameOrder == 1 ? "FIRST" : "LAST");
        put("RefPhysNameOrder", record.RefPhysNameOrder == 1 ? "FIRST" : "LAST");
    }
    // Another value keeps the key's line (the front end keeps SAVE, which it
    // does not offer).
    switch (record.PaperVsNotify) {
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
        // For the front end no put happens, so neither the line nor the hook is touched.
        if (claims) put("PaperVsNotify", "SAVE");
        break;
    default:
        break;
    }
    if (claims)
        put("DBFileDestination", CutToBuffer(record.DBFileDestination, kPathWidth));
    else
        put("ClaimFileNameUb", record.ClaimFileNameUb);
    put("DefaultPc", record.DefaultPc);
    if (claims) {
        // The claims processor writes the key for both states, so its file always carries a
        // doEdits line after a save.
        put("doEdits", FlagText(record.doEdits));
    } else if (record.doEdits == 0) {
        put("doEdits", "NO");
    } else {
        // The front end's line exists only to say NO; without it the edits
        // run.
        doc.Set(kSection, "doEdits", std::nullopt);
        // The hook is told of the removal too, so it hears of doEdits on every save that passes
        // one.
        if (after) after("doEdits");
    }
    put("Process", FlagText(record.Process));
    put("Upload", FlagText(record.Upload));
    if (claims)
        put("Specialty", SetupWordText(kSpecialties, record.Specialty));
    else
        put("Specialty", record.Specialty ? "LOOKUP" : "DOCTOR.DAT");
    put("SpecialHandling2", record.SpecialHandling2);
    // Writes the caller's programDir and not record.CorvixDir, which a load may have filled from
    // the settings.
    put("CorvixDir", programDir);
    // The default goes into the record as well, so that the record and the document agree after a
    // save. A name of blanks alone is replaced too, whereas the front end's load tests only for an
    // empty one.
    if (IsBlank(record.TextEditor)) record.TextEditor = "write.exe";
    put("TextEditor", record.TextEditor);
    put("CommProgram", record.CommProgram);
}

} // namespace corvix
