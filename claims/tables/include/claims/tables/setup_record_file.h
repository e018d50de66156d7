// Section [Setup] of corvix1.ini as the two programs that keep it read and
// write it: the one loader and the one writer of the keys they share
// (SetupRecord), and the values a program reads its own keys from. The
// claims processor and the communication front end read the file by
// different rules, which the dialect names; each program's options class
// reads and writes its own keys through the hook, at their place among the
// shared ones, so the order of what is logged and of new lines stays.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "claims/tables/app_options.h"
#include "platform/fs/textfile.h"
#include "platform/profile/profile.h"

namespace corvix {

enum class SetupDialect {
    // The claims processor: the values of section [Setup] as the profile
    // calls read them; a key without a value takes its default; a flag is
    // set by YES, TRUE or ON; a word no key knows is a logged setup error
    // and gives the default. Saving writes every key it reads and clears
    // ClaimFileName.
    kClaimsProcessor,
    // The communication front end: every "key=value" line of the file, of
    // whatever section, the last one winning; a key without a line keeps
    // the value it had; a word other than the key's two is counted and gives
    // the key's fallback. Saving writes only the keys its setup page shows,
    // and the doEdits line only to say NO.
    kFrontEnd,
};

// The values of the file's keys, as a dialect reads them.
class SetupValues {
public:
    // Section [Setup] of a profile document, which must outlive the values.
    static SetupValues OfSection(const platform::profile::ProfileDocument& doc);
    // Every line of the file that holds '=', read in pieces of at most
    // `lineBuffer` - 1 characters: the key before it and the value after it,
    // both trimmed of blanks and the value of its line end.
    static SetupValues OfLines(platform::fs::TextFile& file, size_t lineBuffer);

    // Every value `key` has, in file order (keys compare ignoring case);
    // empty when it has none. A section has at most one.
    std::vector<std::string> All(std::string_view key) const;
    // The section's value as the profile calls give it: cut to fit a buffer
    // of `bufferSize` characters, or `def` when the key has none.
    std::string Raw(std::string_view key, std::string_view def, size_t bufferSize) const;
    // A text of at most `width` - 1 characters; `def` without a value.
    std::string Text(std::string_view key, size_t width, std::string_view def = {}) const;
    // The claims processor's flag: YES, TRUE or ON set it; a blank or
    // missing value gives `def`.
    int32_t Flag(std::string_view key, bool def) const;

private:
    const platform::profile::ProfileDocument* doc_ = nullptr;
    std::vector<std::pair<std::string, std::string>> lines_;
};

// A word of a key and the value it stands for; the first word of a value is
// the one written.
struct SetupWord {
    const char* name;
    int32_t value;
};
using SetupWords = std::initializer_list<SetupWord>;

inline constexpr SetupWords kSetupNameOrders = {{"FIRST", 1}, {"LAST", 0}};

// The claims processor's reading of a word: the value of the word the key
// holds, `def` when it holds none, else "***ERROR***  corvix1.ini: KEY must
// be one of 'A', 'B', or 'C'." logged as a setup error (with the advice to
// ask the distributor when `approval`) and `def`.
int32_t ReadSetupWord(const SetupValues& values, std::string_view key, SetupWords words,
                      int32_t def, bool approval = false);
// The front end's reading of a two-valued word, line after line: `one`
// sets `member` to 1, `zero` to 0, any other word to `other`. Returns how
// many lines held another word; without a line `member` keeps its value.
int ReadSetupWordPair(const SetupValues& values, std::string_view key, int32_t& member,
                      std::string_view one, std::string_view zero, int32_t other);
// The first word of `value`; empty when none stands for it.
const char* SetupWordText(SetupWords words, int32_t value);

// The names of the shared keys, which only this file's loader and writer
// spell; a program's hook compares the key it is given with them.
struct SetupKey {
    static constexpr std::string_view kClaimDir = "ClaimDir";
    static constexpr std::string_view kCorvixDir = "CorvixDir";
    static constexpr std::string_view kTextEditor = "TextEditor";
    static constexpr std::string_view kCommProgram = "CommProgram";
    static constexpr std::string_view kDBFileDestination = "DBFileDestination";
    static constexpr std::string_view kClaimFileName = "ClaimFileName";
    static constexpr std::string_view kClaimFileNameUb = "ClaimFileNameUb";
    static constexpr std::string_view kLpt = "Lpt";
    static constexpr std::string_view kPrinterModel = "PrinterModel";
    static constexpr std::string_view kPrintCompress = "PrintCompress";
    static constexpr std::string_view kPrintReset = "PrintReset";
    static constexpr std::string_view kPrintFixedFont = "PrintFixedFont";
    static constexpr std::string_view kSpecialHandling2 = "SpecialHandling2";
    static constexpr std::string_view kDefaultPc = "DefaultPc";
    static constexpr std::string_view kProcess = "Process";
    static constexpr std::string_view kUpload = "Upload";
    static constexpr std::string_view kDoEdits = "doEdits";
    static constexpr std::string_view kNameVsOrg = "NameVsOrg";
    static constexpr std::string_view kSpecialty = "Specialty";
    static constexpr std::string_view kPaperVsNotify = "PaperVsNotify";
    static constexpr std::string_view kPhysNameOrder = "PhysNameOrder";
    static constexpr std::string_view kRefPhysNameOrder = "RefPhysNameOrder";
};

// Called with a shared key's name as soon as it is read or written, so that
// the program reads or writes its own keys that follow it.
using SetupKeyHook = std::function<void(std::string_view key)>;

// Reads the shared keys into `record` by the dialect's rules. CorvixDir
// left empty takes `programDir`; ClaimDir and CorvixDir end with a
// separator. Returns how many words the front end did not know (always 0
// for the claims processor, which logs them instead).
int LoadSetupRecord(const SetupValues& values, SetupRecord& record, SetupDialect dialect,
                    std::string_view programDir, const SetupKeyHook& after);
// Puts the shared keys into section [Setup] of `doc` by the dialect's
// rules; CorvixDir is written as `programDir`, and a blank TextEditor
// becomes "write.exe" in `record` too.
void SaveSetupRecord(platform::profile::ProfileDocument& doc, SetupRecord& record,
                     SetupDialect dialect, std::string_view programDir, const SetupKeyHook& after);

} // namespace corvix
