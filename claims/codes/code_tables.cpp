// Loading, caching and looking up the medical code tables.
#include "claims/codes/code_tables.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include <sys/stat.h>

#include "claims/codes/fatal_report.h"
#include "claims/codes/provider_table.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/numeric_text.h"
#include "claims/shell/run_log.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include "cache_bytes.h"

namespace corvix {
namespace {

namespace fs = platform::fs;

// The modifier files are named after the code of state number 0 ("%s").
constexpr std::array<CodeTableSpec, kCodeTableCount> kSpecs = {{
    {"CPT4", "cpt4", "cpt4.dat", "cpt4.bdf", "cpt4Regr.dat", "cpt4Regr.bdf", 12, 17},
    {"CPT4 Medicaid", "cpt4m", "cpt4m.dat", "cpt4m.bdf", "cpt4mRegr.dat", "cpt4mRegr.bdf", 12, 33},
    {"ICD9", "icd9", "icd9.dat", "icd9.bdf", "icd9Regr.dat", "icd9Regr.bdf", 12, 9},
    {"ICD9", "icd9_ibc", "icd9_ibc.dat", "icd9_ibc.bdf", "icd9_ibcRegr.dat", "icd9_ibcRegr.bdf", 12,
     9},
    {"ICD9 Procedure", "icd9proc", "icd9proc.dat", "icd9proc.bdf", "icd9procRegr.dat",
     "icd9procRegr.bdf", 8, 257},
    {"Modifier", "mod", "mod%s.dat", "mod%s.bdf", "mod%sRegr.dat", "mod%sRegr.bdf", 8, 129},
}};

// A line of a table is read into a buffer of this size: at most 511
// characters, its line end included.
constexpr size_t kLineBuffer = 512;
// Category bits 17 to 26; bit 16 stays when a line names its categories.
constexpr uint32_t kCategoryClearMask = 0xF801FFFF;
// Starting capacity of the index, which gets one entry for each different first character. It is
// not a limit, since the vector grows past it.
constexpr int kIndexGrowth = 32;

// Where a table's texts sit inside its entry.
constexpr size_t kDecimalOffset = 0;
constexpr size_t kDecimalWidth = 2;
// The decimal part is stored ahead of the base: "250.01" lies in the entry as "01", then "250" and
// a NUL. Building, lookup and description share these offsets, and the cache holds the bytes as
// they lie, so a cache written before a change here would be misread until it is rebuilt.
constexpr size_t kBaseOffset = 2;
// Room for a base such as "E812"; a base of three characters leaves the fourth byte NUL.
constexpr size_t kIcd9BaseWidth = 4;
constexpr size_t kProcBaseWidth = 2;
// CPT4 codes and modifiers start at offset 0. A code of full width has no closing NUL, so whoever
// reads the field must stop at the width.
constexpr size_t kCptWidth = 5;
constexpr size_t kModifierWidth = 2;

// The flag is separate from the data because a table file without codes gives an empty table that
// still counts as loaded.
struct LoadedTable {
    CodeTableData data;
    bool loaded = false;
};

// Tables are filled one at a time by the first lookup that needs them, through EnsureLoaded, and
// stay until FreeCodeTables or a modifier lookup resets them. The directory a caller gives
// therefore matters just for the call that loads; later calls use the table already held.
struct CodeTables {
    std::array<LoadedTable, kCodeTableCount> tables;
    // The state number the modifier table was loaded for; 82 (no state)
    // before the first load, so the first lookup loads.
    int modifierState = kUnknownState;
};

// The tables are reached as a part of the shell process, so loading, lookup and freeing must all
// go through here to see the same state.
CodeTables& Tables() {
    return TheShellProcess().Part<CodeTables>();
}

// The text as a C string would hold it: up to its first NUL.
std::string_view CText(std::string_view s) {
    const size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// strncmp of a text (taken as NUL-padded past its end) with a NUL-padded
// field of n bytes.
int CompareField(std::string_view text, const char* field, size_t n) {
    // Bytes are compared as unsigned values, and a text that ends early sorts before a longer
    // field: "992" against "99213" gives -1 at the fourth byte. Text beyond n bytes is not looked
    // at, so "992135" equals "99213" at width 5; callers that mind must check the length
    // themselves.
    for (size_t i = 0; i < n; ++i) {
        const auto a = static_cast<unsigned char>(i < text.size() ? text[i] : '\0');
        const auto b = static_cast<unsigned char>(field[i]);
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
    return 0;
}

// The width bounds the count because a full field has no NUL to stop at.
size_t FieldLength(const char* field, size_t n) {
    size_t len = 0;
    while (len < n && field[len] != '\0')
        ++len;
    return len;
}

// There is no width check here; StoreCode must refuse texts that are too long before it calls
// this. The early return matters for codes without a point, whose decimal part is a view with a
// null pointer, which memcpy must not be given even for zero bytes.
void PutField(CodeEntry& entry, size_t offset, std::string_view text) {
    if (text.empty()) return;
    std::memcpy(entry.field.data() + offset, text.data(), text.size());
}

// Names without "%s" come back unchanged, so each table's names can go through this, although the
// modifier names alone hold the mark.
std::string FormatName(std::string_view pattern) {
    std::string name(pattern);
    if (const size_t at = name.find("%s"); at != std::string::npos)
        name.replace(at, 2, StateAbbrevFromCode(0));
    return name;
}

// The first listed bit that is set gives the name, so the list order decides when several are. For
// example, the flags 257 of the procedure table are 0x100 and 1, which gives "ICD9 Procedure".
// Flags without a listed bit give an empty name.
std::string_view CatalogTableName(int flags) {
    static constexpr std::pair<int, std::string_view> kNames[] = {
        {0x10, "CPT4"},          {0x20, "CPT4 Medicaid"},
        {0x8, "ICD9"},           {0x40, "Place of Service"},
        {0x80, "Modifier"},      {0x100, "ICD9 Procedure"},
        {0x400, "TOS to CPT"},   {0x800, "POS to CPT"},
        {0x1000, "Cim Insured"}, {0x2000, "Cim Provider"},
        {0x4000, "Cim 26P"},     {0x8000, "UB Cim HCPCs"},
    };
    for (const auto& [bit, name] : kNames)
        if (flags & bit) return name;
    return {};
}

// With several severity bits set, error wins over information and information over warning.
std::string_view SeverityWord(int flags) {
    if (flags & kCodeMsgError) return "ERROR";
    if (flags & kCodeMsgInformation) return "INFORMATION";
    if (flags & kCodeMsgWarning) return "WARNING";
    return {};
}

// Writes the message to the process log and makes the fatal report.
[[noreturn]] void TableDefect(int code, int flags, std::string_view text) {
    // The error bit is set before the message is formatted, so the text reads "ERROR" whatever
    // severity the table's own flags carry. Since this function does not return, the loading code
    // can go on after each check as if the data were good.
    flags |= kCodeMsgError;
    const std::string message = FormatCodeTableMessage(code, flags, text);
    TheProcessLog().Write("\t" + message + "\n");
    ReportFatalError(flags, code, message);
}

// ---- reading text lines ------------------------------------------------------------

// One line of at most 511 characters; the line end is removed, but only when
// it is one, so a last line without a line feed keeps its last character.
bool ReadTableLine(fs::TextFile& file, std::string& line) {
    if (!file.Gets(line, kLineBuffer)) return false;
    // The cut at the first NUL comes before the line end is looked at, so a line feed behind a NUL
    // is already gone and no character of the text is taken for it.
    line.resize(CText(line).size());
    if (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return true;
}

// The code and the restriction word of one line.
struct TableLine {
    std::string code;
    uint32_t restriction = 0;
};

// Allows or excludes one carrier category on a line. A line either names the
// categories it allows (the first allow clears all the others) or the ones it
// excludes; mixing both is a defect of the table.
bool ApplyRestrictionCategory(uint32_t& word, uint32_t bit, bool exclusion, bool& allowSeen,
                              bool& exclusionSeen) {
    // An exclusion clears its one bit and leaves the others, which works because CPT-like lines
    // start with the categories allowed. The bit is cleared even when the call then fails; the
    // caller drops the whole line in that case.
    if (exclusion) {
        word &= ~bit;
        if (allowSeen) return false;
        exclusionSeen = true;
        return true;
    }
    // The first allowed letter empties the category bits, and later ones add to them. With "D G"
    // the word ends with 0x40000 and 0x80000 as its categories; with "D ~G" or "~G D" the second
    // letter makes the line a defect.
    if (!allowSeen) {
        word &= kCategoryClearMask;
        if (exclusionSeen) return false;
    }
    allowSeen = true;
    word |= bit;
    return true;
}

// What a restriction letter does: set a flag bit, allow or exclude carrier
// categories (in order: "P" also counts as "N", and "N" as "T"), or only take
// part in the allow/exclude check.
enum class LetterKind { Flag, Categories, CheckOnly };
// A zero ends the list of bits, so a rule with fewer than three leaves the rest to zero
// initialization. Flag rules use the first bit alone.
struct LetterRule {
    char letter;
    LetterKind kind;
    std::array<uint32_t, 3> bits;
};
using F = LetterKind;

// Also used for the Medicaid and modifier tables. Allowing "P" sets 0x800000, 0x200000 and
// 0x400000 together, and excluding it clears all three.
constexpr LetterRule kCptLetters[] = {
    {'-', F::Flag, {0x01}},
    {'+', F::Flag, {0x02}},
    {'/', F::Flag, {0x04}},
    {'*', F::Flag, {0x08}},
    {'E', F::Flag, {0x10}},
    {'P', F::Categories, {0x800000, 0x200000, 0x400000}},
    {'N', F::Categories, {0x200000, 0x400000}},
    {'T', F::Categories, {0x400000}},
    {'D', F::Categories, {0x40000}},
    {'C', F::Categories, {0x20000}},
    {'G', F::Categories, {0x80000}},
    {'H', F::Categories, {0x100000}},
    {'I', F::Categories, {0x1000000}},
    {'K', F::Categories, {0x2000000}},
    {'^', F::Categories, {0x4000000}},
};
// The same letter can mean something else than in the CPT letters: "D" is the flag 0x80 here and
// the category 0x40000 there. "K" leaves the word as it is but still counts in the allow/exclude
// check, so a line with both "K" and "~K" is a defect.
constexpr LetterRule kIcd9Letters[] = {
    {'-', F::Flag, {0x01}},           {'+', F::Flag, {0x02}}, {'/', F::Flag, {0x04}},
    {'*', F::Flag, {0x08}},           {'F', F::Flag, {0x10}}, {'M', F::Flag, {0x20}},
    {'N', F::Flag, {0x40}},           {'D', F::Flag, {0x80}}, {'A', F::Flag, {0x100}},
    {'K', F::CheckOnly, {0x2000000}},
};
// "-", "/" and "K" are not listed, so in this table they are ignored like other unknown letters.
constexpr LetterRule kIcd9IbcLetters[] = {
    {'+', F::Flag, {0x02}}, {'*', F::Flag, {0x08}}, {'F', F::Flag, {0x10}},  {'M', F::Flag, {0x20}},
    {'N', F::Flag, {0x40}}, {'D', F::Flag, {0x80}}, {'A', F::Flag, {0x100}},
};
constexpr LetterRule kProcLetters[] = {
    {'-', F::Flag, {0x01}},
    {'+', F::Flag, {0x02}},
    {'/', F::Flag, {0x04}},
    {'*', F::Flag, {0x08}},
};

// The default serves the three tables that IsCptLike names. The two must agree: category letters
// need a word that starts with the categories set, or a line without letters would allow none.
std::span<const LetterRule> LettersOf(CodeTableId id) {
    switch (id) {
    case kTableIcd9:
        return kIcd9Letters;
    case kTableIcd9Ibc:
        return kIcd9IbcLetters;
    case kTableIcd9Proc:
        return kProcLetters;
    default:
        return kCptLetters;
    }
}

// The restriction word of one line and its allow and exclude marks.
class LetterReader {
public:
    // One reader serves one line, since the allow and exclude marks must start cleared for the
    // next.
    explicit LetterReader(uint32_t start) : word_(start) {}
    uint32_t Word() const { return word_; }

    // False when the letter mixes allowed and excluded categories on the line.
    // A letter the table does not know is ignored.
    bool Apply(std::span<const LetterRule> rules, char letter, bool exclusion) {
        for (const LetterRule& rule : rules) {
            if (rule.letter != letter) continue;
            // A tilde makes no difference to a flag letter: the bit is set either way.
            if (rule.kind == LetterKind::Flag) {
                word_ |= rule.bits[0];
                return true;
            }
            // For "P" the first bit clears the other categories and sets the allow mark, so the
            // second and third bits are added to the first instead of replacing it.
            for (uint32_t bit : rule.bits) {
                if (bit == 0) break;
                uint32_t scratch = word_;
                // A check-only letter runs the same rule on a throwaway copy: the allow and
                // exclude marks change, the word does not.
                uint32_t& word = rule.kind == LetterKind::Categories ? word_ : scratch;
                if (!ApplyRestrictionCategory(word, bit, exclusion, allowSeen_, exclusionSeen_))
                    return false;
            }
            return true;
        }
        // The end of the list without a match means an unknown letter, which is accepted without
        // effect.
        return true;
    }

private:
    uint32_t word_;
    bool allowSeen_ = false;
    bool exclusionSeen_ = false;
};

// Decides what a line without category letters means: all categories for these tables, no bits at
// all for the ICD tables.
bool IsCptLike(CodeTableId id) {
    return id == kTableCpt4 || id == kTableCpt4Medicaid || id == kTableModifier;
}

// Splits a prepared line into its code and restriction word; false when its
// letters mix allowed and excluded categories.
bool ParseLetters(CodeTableId id, std::string_view line, TableLine& out) {
    // The code runs to the first white space, and everything after it is read as single letters
    // with or without blanks between them. In the CPT4 line "99213 +D" the code is "99213", "+"
    // sets 0x02, and "D" leaves 0x40000 as the one allowed category.
    size_t i = 0;
    while (i < line.size() && !IsWhiteSpace(line[i]))
        ++i;
    out.code.assign(line.substr(0, i));
    LetterReader reader(IsCptLike(id) ? kAllCategoriesWord : 0);
    while (i < line.size()) {
        char c = line[i++];
        if (IsWhiteSpace(c)) continue;
        // Ends the letters for the other tables as well; a CPT4 line has lost its "#" part before
        // it gets here.
        if (c == '#') break;
        bool exclusion = false;
        // A tilde at the end of the line has no letter to exclude and is dropped.
        if (c == '~') {
            // The excluded letter follows the tilde directly.
            if (i >= line.size()) break;
            exclusion = true;
            c = line[i++];
        }
        // Letters are raised to upper case first, so a lower-case letter in the file works like
        // its capital. The code itself keeps its case.
        if (!reader.Apply(LettersOf(id), platform::text::ToUpperAscii(c), exclusion)) return false;
    }
    out.restriction = reader.Word();
    return true;
}

// Reads lines until one holds a code; false at the end of the file.
bool NextTableLine(CodeTableId id, fs::TextFile& file, std::string& line, TableLine& out) {
    const int flags = kSpecs[id].catalogFlags;
    while (ReadTableLine(file, line)) {
        // Only the CPT4 table has comments after its letters.
        if (id == kTableCpt4) line.resize(std::min(line.size(), line.find('#')));
        TrimBlanks(line);
        // Skips blank lines and comment lines; for CPT4 this includes lines that became empty when
        // their comment was cut off.
        if (line.empty() || line[0] == '#') continue;
        if (!ParseLetters(id, line, out)) TableDefect(kMsgInconsistentRestrictions, flags, line);
        return true;
    }
    return false;
}

// ---- storing codes ----------------------------------------------------------------------

void SplitIcd9Code(CodeTableId id, const std::string& code, std::string_view& base,
                   std::string_view& decimal) {
    const int flags = kSpecs[id].catalogFlags;
    const bool ibc = id == kTableIcd9Ibc;
    // "XXX" in the IBC table passes without the numeric check and is stored whole as a base.
    const bool exempt = ibc && code == "XXX";
    // The numeric check below starts at the second character, because the first may be a letter
    // such as "V" or "E".
    const std::string_view text(code);
    if (!exempt && IsNumericText(text.empty() ? text : text.substr(1)) != 0)
        TableDefect(kMsgCodeNotNumeric, flags, code);
    const char first = text.empty() ? '\0' : text[0];
    // The first point splits the code: "250.01" gives the base "250" and the decimal part "01". A
    // further point stays in the decimal part and counts toward its length.
    if (const size_t dot = text.find('.'); dot != std::string_view::npos) {
        base = text.substr(0, dot);
        decimal = text.substr(dot + 1);
    } else if (ibc ? exempt || (text.size() == 3 && (IsDigitByte(first) || first == 'V'))
                   : text.size() == 3 && first != 'E') {
        // Three characters are a whole base without a point, such as "460". The ICD9 table refuses
        // this for "E" codes, whose base has four; the IBC table asks for a digit or "V" in front,
        // "XXX" aside.
        base = text;
    } else if (ibc ? text.size() == 4 && !IsDigitByte(first) : text.size() == 4 && first == 'E') {
        // Four characters without a point are taken for "E" codes such as "E812"; the IBC table
        // accepts any first character that is not a digit.
        base = text;
    } else {
        TableDefect(kMsgNoDecimalPoint, flags, code);
    }
    // These two limits keep the copies in StoreCode inside their fields. A code without a point
    // has an empty decimal part and passes the first.
    if (decimal.size() > kDecimalWidth) TableDefect(kMsgTooManyDecimals, flags, code);
    if (base.size() > kIcd9BaseWidth) TableDefect(kMsgBaseTooLong, flags, code);
}

// Turns the code's text into the fixed fields of an entry, in the layout that the lookups and
// DescribeCodeEntry expect for the same table. Each width is checked before its copy, because
// PutField does not check it.
CodeEntry StoreCode(CodeTableId id, const TableLine& line) {
    const int flags = kSpecs[id].catalogFlags;
    const std::string& code = line.code;
    CodeEntry entry;
    entry.restriction = line.restriction;
    switch (id) {
    case kTableCpt4:
    case kTableCpt4Medicaid:
        if (code.size() > kCptWidth) TableDefect(kMsgCodeTooLong, flags, code);
        PutField(entry, 0, code);
        break;
    case kTableModifier:
        if (code.size() > kModifierWidth) TableDefect(kMsgCodeTooLong, flags, code);
        PutField(entry, 0, code);
        break;
    case kTableIcd9:
    case kTableIcd9Ibc: {
        std::string_view base, decimal;
        SplitIcd9Code(id, code, base, decimal);
        PutField(entry, kDecimalOffset, decimal);
        PutField(entry, kBaseOffset, base);
        break;
    }
    case kTableIcd9Proc: {
        const size_t dot = code.find('.');
        // Unlike the ICD9 tables, this one takes no code without a point: "36.15" becomes the base
        // "36" and the decimal part "15".
        if (dot == std::string::npos) TableDefect(kMsgNoDecimalPoint, flags, code);
        const std::string_view base = std::string_view(code).substr(0, dot);
        const std::string_view decimal = std::string_view(code).substr(dot + 1);
        if (decimal.size() > kDecimalWidth) TableDefect(kMsgTooManyDecimals, flags, code);
        if (base.size() > kProcBaseWidth) TableDefect(kMsgBaseTooLong, flags, code);
        PutField(entry, kDecimalOffset, decimal);
        PutField(entry, kBaseOffset, base);
        break;
    }
    default:
        break;
    }
    return entry;
}

// Gives the text that FormatCodeTableMessage puts after "Data file". The wording differs by table,
// and the Medicaid table names the path alone.
std::string DuplicateText(CodeTableId id, std::string_view path, std::string_view code) {
    const std::string p(path), c(code);
    switch (id) {
    case kTableCpt4Medicaid:
        return p;
    case kTableIcd9:
    case kTableIcd9Ibc:
        return p + " contains a duplicate code '" + c + "'\n";
    default:
        return p + " contains a duplicate code (" + c + ")";
    }
}

std::string OrderText(CodeTableId id, std::string_view path, std::string_view previous,
                      std::string_view code) {
    // Names the earlier code first, as in "(99214 > 99213)", so both neighbours can be found in
    // the file.
    const std::string tail = " is not sorted in ascending order (" + std::string(previous) + " > " +
                             std::string(code) + ")\n";
    switch (id) {
    case kTableCpt4:
    case kTableCpt4Medicaid:
    case kTableModifier:
        return "data file (" + std::string(path) + ")" + tail;
    default:
        return std::string(path) + tail;
    }
}

// ---- lookups ----------------------------------------------------------------------------

const CodeTableData& EnsureLoaded(CodeTableId id, std::string_view directory) {
    // The one place where a table is loaded, and it runs once per table until the table is reset.
    // It reads the cache when that is newer than the text, and otherwise builds the table from the
    // text, which also writes the cache again.
    LoadedTable& table = Tables().tables[id];
    if (!table.loaded) {
        const std::string text = CodeTableTextPath(id, directory);
        const std::string cache = CodeTableCachePath(id, directory);
        // Built completely before it is kept: a defect ends the load before
        // anything of it is stored.
        CodeTableData data = IsCacheStale(text, cache) ? BuildCodeTable(id, text, cache)
                                                       : ReadCodeTableCache(id, cache);
        table.data = std::move(data);
        // Set after the data is in place, so a table marked as loaded is a whole one.
        table.loaded = true;
    }
    return table.data;
}

// The first entry of the code's first character, or -1. The index lists the
// characters in file order, so a character below the current one (as a
// signed byte) is not in the table.
int32_t FindFirstEntry(const CodeTableData& data, char first) {
    for (const CodeIndexEntry& ix : data.index) {
        if (ix.character == first) {
            // The start may have been read from a cache file, where nothing has compared it with
            // the number of entries. Without this test a bad value would send the walks past the
            // end of the array.
            if (ix.start < 0 || static_cast<size_t>(ix.start) >= data.entries.size()) return -1;
            return ix.start;
        }
        if (static_cast<signed char>(first) < static_cast<signed char>(ix.character)) return -1;
    }
    return -1;
}

// The lookup of a CPT4 code (width 5) or a modifier (width 2).
int LookupFixedCode(const CodeTableData& data, std::string_view code, size_t width,
                    uint32_t& restriction) {
    // An empty code is looked up under the NUL character, which is found only if the table has a
    // code starting with it.
    const int32_t start = FindFirstEntry(data, code.empty() ? '\0' : code[0]);
    if (start < 0) return 1;
    // The walk has no test for the end of the character's block; it relies on the ascending order
    // that BuildCodeTable enforces. Looking for "99212" among "99211" and "99213" stops at
    // "99213", the first entry above it.
    for (size_t i = static_cast<size_t>(start); i < data.entries.size(); ++i) {
        const int order = CompareField(code, data.entries[i].field.data(), width);
        if (order == 0) {
            restriction = data.entries[i].restriction;
            return 0;
        }
        // The code sorts before this entry and so before the ones that follow. The caller's
        // restriction word stays as it was.
        if (order < 0) return 1;
    }
    return 1;
}

// The walk of the ICD tables over the entries of the code's first character.
// With `incompleteRule`, an entry whose base is the code's and whose decimal
// part continues the code's ends the walk: the code is incomplete, and
// `expectedLength` says how long the full code is.
int LookupSplitCode(const CodeTableData& data, char first, std::string_view base,
                    std::string_view decimal, size_t baseWidth, bool incompleteRule,
                    uint32_t& restriction, int& expectedLength) {
    const int32_t start = FindFirstEntry(data, first);
    if (start < 0) return 1;
    for (size_t i = static_cast<size_t>(start); i < data.entries.size(); ++i) {
        const CodeEntry& entry = data.entries[i];
        const char* entryDecimal = entry.field.data() + kDecimalOffset;
        const char* entryBase = entry.field.data() + kBaseOffset;
        // The entries of one first character lie together, so another character ends the search.
        if (entryBase[0] != first) break;
        const bool sameBase = CompareField(base, entryBase, baseWidth) == 0;
        // The exact match is tried before the incomplete rule. Since "250.0" sorts before
        // "250.00", a code that is itself in the table is met before any entry that continues it.
        if (sameBase && CompareField(decimal, entryDecimal, kDecimalWidth) == 0) {
            restriction = entry.restriction;
            return 0;
        }
        if (incompleteRule && sameBase) {
            const size_t decimalLength = FieldLength(entryDecimal, kDecimalWidth);
            // Codes of equal length and text were matched above, so the entry found here is
            // longer. With "250.0" given and "250.00" the first entry to continue it, the decimal
            // part "0" begins "00", the expected length is 3 + 2 = 5 without the point, and the
            // code still counts as not found.
            if (decimal.size() <= decimalLength &&
                std::memcmp(entryDecimal, decimal.data(), decimal.size()) == 0) {
                expectedLength =
                    static_cast<int>(FieldLength(entryBase, baseWidth) + decimalLength);
                return 1;
            }
        }
    }
    return 1;
}

int LookupIcd9In(CodeTableId id, std::string_view code, uint32_t& restriction, int& expectedLength,
                 std::string_view directory) {
    // Zero tells the caller that no longer code is known. The restriction word is not reset here,
    // so it has a meaning only when the result is 0.
    expectedLength = 0;
    code = CText(code);
    const CodeTableData& data = EnsureLoaded(id, directory);
    if (code.empty()) return 1;
    std::string_view base, decimal;
    if (const size_t dot = code.find('.'); dot != std::string_view::npos) {
        base = code.substr(0, dot);
        decimal = code.substr(dot + 1);
    } else {
        // Without a point the first character tells where the base ends: "25001" splits into "250"
        // and "01", "E8120" into "E812" and "0". Other first characters, and codes shorter than
        // their base, are not found.
        size_t baseLength = 0;
        if (IsDigitByte(code[0]) || code[0] == 'V')
            baseLength = 3;
        else if (code[0] == 'E')
            baseLength = 4;
        if (baseLength == 0 || code.size() < baseLength) return 1;
        base = code.substr(0, baseLength);
        decimal = code.substr(baseLength);
    }
    // The incomplete rule applies to the ICD9 table alone; for the IBC table the expected length
    // stays 0.
    return LookupSplitCode(data, code[0], base, decimal, kIcd9BaseWidth, id == kTableIcd9,
                           restriction, expectedLength);
}

// Origin and destination letters of an ambulance trip.
constexpr std::string_view kAmbulancePairs[] = {"D ", "E ", "G ", "H ", "I ", "J ", "N ",
                                                "P ", "R ", "S ", "X ", "AS", "QM", "QN"};

bool IsAmbulancePair(std::string_view modifier) {
    // The modifier must not be empty here; the caller has returned for blank ones already.
    const char first = modifier[0];
    const char second = modifier.size() > 1 ? modifier[1] : '\0';
    // A second letter also counts when it can begin a pair itself, so trips between two listed
    // letters need no entry of their own: "RH" passes because both "R " and "H " are listed.
    bool secondStartsPair = false;
    for (std::string_view pair : kAmbulancePairs)
        if (pair[0] == second) secondStartsPair = true;
    // The first letter must begin a listed pair in any case. "R " passes as a listed pair, while
    // "R" alone has a NUL as its second character and fails.
    for (std::string_view pair : kAmbulancePairs)
        if (pair[0] == first && (pair[1] == second || secondStartsPair)) return true;
    return false;
}

} // namespace

std::string EscapeTableText(std::string_view bytes) {
    std::string out;
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        // The backslash is escaped along with the unprintable bytes, so an "\x" in the result
        // always comes from this function. The byte 0xE9 becomes "\xE9".
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(b);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

// ---- specs and paths ------------------------------------------------------------------------

const CodeTableSpec& GetCodeTableSpec(CodeTableId id) {
    return kSpecs[id];
}

// The match is exact and case matters. When nothing matches, the caller's id is left alone.
bool FindCodeTableByToolName(std::string_view name, CodeTableId& id) {
    for (int i = 0; i < kCodeTableCount; ++i) {
        if (kSpecs[i].toolName == name) {
            id = static_cast<CodeTableId>(i);
            return true;
        }
    }
    return false;
}

// In test mode the regression name is handed over beside the normal one; the cache path is chosen
// by the same call, so text and cache are picked alike.
std::string CodeTableTextPath(CodeTableId id, std::string_view directory) {
    const CodeTableSpec& spec = kSpecs[id];
    return SelectDataFilePath(Shell().testMode, directory, FormatName(spec.textName),
                              FormatName(spec.regressionTextName));
}

std::string CodeTableCachePath(CodeTableId id, std::string_view directory) {
    const CodeTableSpec& spec = kSpecs[id];
    return SelectDataFilePath(Shell().testMode, directory, FormatName(spec.cacheName),
                              FormatName(spec.regressionCacheName));
}

// ---- the catalogue -----------------------------------------------------------------------------

std::string FormatCodeTableMessage(int code, int& flags, std::string_view text) {
    // Built from the flags as they came in, so even for an unknown code, where the flags are
    // replaced further down, the text names the caller's table.
    const std::string head =
        std::string(CatalogTableName(flags)) + ": " + std::string(SeverityWord(flags));
    const std::string t(text);
    std::string message;
    switch (code) {
    case kMsgCantOpenText:
        message = head + ":Unable to open data file " + t + ".";
        break;
    case kMsgTextMissing:
        message = head + ":Data file " + t + " missing.";
        break;
    case kMsgDuplicateCode:
    case kMsgNotSorted:
        message = head + ": Data file " + t;
        break;
    case kMsgNoIndexMemory:
        message = head + ": Unable to allocate memory for indices";
        break;
    case kMsgNoCodeMemory:
        message = head + ": Unable to allocate memory for codes and restrictions";
        break;
    case kMsgCantOpenCache:
        message = head + ": Unable to open binary data file " + t + ".";
        break;
    case kMsgCantCreateCache:
        message = head + ": Unable to create binary data file " + t + ".";
        break;
    case kMsgCantReadCache:
        message = head + ": Unable to read binary data file " + t + ".";
        break;
    case kMsgBadRestriction:
        message = head + ": Restriction code invalid [" + t + "]";
        break;
    case kMsgCodeTooLong:
        message = head + ": Code is too long [" + t + "]";
        break;
    case kMsgCodeNotNumeric:
        message = head + ": Code not numeric [" + t + "]";
        break;
    case kMsgNoDecimalPoint:
        message = head + ": Code is missing a decimal point in [" + t + "]";
        break;
    case kMsgTooManyDecimals:
        message = head + ": Too many places after decimal point in [" + t + "]";
        break;
    case kMsgBaseTooLong:
        message = head + ": Too many places before decimal point in [" + t + "]";
        break;
    case kMsgInconsistentRestrictions:
        message = head + ": Inconsistent allow/exclude restrictions [" + t + "]";
        break;
    default:
        message = head + ": Unknown message code [" + std::to_string(code) + "] - terminating MCE";
        // Changes the caller's flags as well, so the report that follows an unknown code runs
        // under the CPT4 flags.
        flags = kSpecs[kTableCpt4].catalogFlags;
        break;
    }
    // The ranges compare message numbers, so a new message numbered inside one of them also gets
    // the upgrade sentence.
    if ((code >= kMsgTextMissing && code <= kMsgNotSorted) ||
        (code >= kMsgBadRestriction && code <= kMsgBaseTooLong))
        message += "Please notify Corvix to download an upgrade.";
    return message;
}

// Here the flags decide the severity, unlike in TableDefect: each message is logged, but only one
// with the error bit goes on to the fatal report.
void ReportCodeTableMessage(int code, int flags, std::string_view text) {
    const std::string message = FormatCodeTableMessage(code, flags, text);
    TheProcessLog().Write("\t" + message + "\n");
    if (flags & kCodeMsgError) ReportFatalError(flags, code, message);
}

// ---- files
// ----------------------------------------------------------------------------------------

int IsCacheStale(std::string_view textPath, std::string_view cachePath) {
    struct stat text {};
    struct stat cache {};
    // A missing text counts as stale even when a cache exists. The load then goes to
    // BuildCodeTable, which reports the text it cannot open.
    if (::stat(fs::ResolveCase(textPath).c_str(), &text) != 0) return 1;
    if (::stat(fs::ResolveCase(cachePath).c_str(), &cache) != 0) return 1;
    const auto& t = text.st_mtim;
    const auto& c = cache.st_mtim;
    // The cache must be strictly newer, down to the nanosecond. Equal times count as stale,
    // because the text may have changed in the same instant the cache was written; the price is
    // one more build.
    const bool textOlder = t.tv_sec < c.tv_sec || (t.tv_sec == c.tv_sec && t.tv_nsec < c.tv_nsec);
    return textOlder ? 0 : 1;
}

int CountDataLines(fs::TextFile& file) {
    file.Seek(0, SEEK_SET);
    int count = 0;
    std::string line;
    while (file.Gets(line, kLineBuffer)) {
        line.resize(CText(line).size());
        // Counts roughly by the rules of NextTableLine, without parsing the line, so codes with
        // defects are counted too.
        if (!line.empty() && line[0] != '#' && !IsBlank(line)) ++count;
    }
    // The caller reads its lines from the same file next, so the position has to go back to the
    // start.
    file.Seek(0, SEEK_SET);
    return count;
}

CodeTableData BuildCodeTable(CodeTableId id, std::string_view textPath,
                             std::string_view cachePath) {
    const int flags = kSpecs[id].catalogFlags;
    fs::TextFile file;
    if (!file.Open(textPath, "r"))
        TableDefect(id == kTableIcd9Proc ? kMsgTextMissing : kMsgCantOpenText, flags, textPath);

    CodeTableData data;
    // The count only sizes the array: every line is checked again as it is
    // stored, and the array grows if the count fell short.
    if (id != kTableIcd9Proc) data.entries.reserve(static_cast<size_t>(CountDataLines(file)));
    data.index.reserve(kIndexGrowth);

    // Starts empty, so the first code compares as greater and passes the order check.
    std::string previous;
    char previousFirst = '\0';
    std::string line;
    TableLine parsed;
    while (NextTableLine(id, file, line, parsed)) {
        // Compares the whole text byte by byte, the point included: "250" comes before "250.0",
        // and digits before letters. The lookups rely on this order to stop early and to meet
        // shorter codes first.
        const int order = parsed.code.compare(previous);
        if (order == 0)
            TableDefect(kMsgDuplicateCode, flags, DuplicateText(id, textPath, previous));
        if (order < 0)
            TableDefect(kMsgNotSorted, flags, OrderText(id, textPath, previous, parsed.code));
        // Index starts and the cache's counts are 32-bit signed numbers, so more entries could not
        // be addressed.
        if (data.entries.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            TableDefect(kMsgNoCodeMemory, flags, {});
        const char first = parsed.code.empty() ? '\0' : parsed.code[0];
        // Ascending order keeps codes with the same first character together, so each character
        // gets one index entry. It must be added before the code is stored, while the number of
        // entries is still the position the code will take.
        if (first != previousFirst)
            data.index.push_back({first, static_cast<int32_t>(data.entries.size())});
        data.entries.push_back(StoreCode(id, parsed));
        previous = parsed.code;
        previousFirst = first;
    }
    file.Close();

    // Written under a temporary name and renamed: a failed write never leaves
    // a partial cache that a later run would take as current.
    if (!fs::WriteFileAtomically(cachePath, EncodeCodeTableCache(id, data)))
        TableDefect(kMsgCantCreateCache, flags, cachePath);
    return data;
}

std::string EncodeCodeTableCache(CodeTableId id, const CodeTableData& data) {
    // The entry size includes the four bytes of the restriction word, so an entry of 12 bytes has
    // 8 for text and one of 8 has 4.
    const size_t codeBytes = static_cast<size_t>(kSpecs[id].entrySize) - 4;
    std::string out;
    // The 8 covers the two counts. Two CPT4 entries with one index entry give 8 + 2 * 12 + 8 = 40
    // bytes.
    out.reserve(8 + data.entries.size() * (codeBytes + 4) + data.index.size() * 8);
    PutInt32(out, static_cast<uint32_t>(data.entries.size()));
    for (const CodeEntry& entry : data.entries) {
        out.append(entry.field.data(), codeBytes);
        PutInt32(out, entry.restriction);
    }
    PutInt32(out, static_cast<uint32_t>(data.index.size()));
    for (const CodeIndexEntry& ix : data.index) {
        out.push_back(ix.character);
        // Three filler bytes put the start at offset 4 of its 8-byte record, where
        // ReadCodeTableCache looks for it.
        out.append(3, '\0');
        PutInt32(out, static_cast<uint32_t>(ix.start));
    }
    return out;
}

CodeTableData ReadCodeTableCache(CodeTableId id, std::string_view cachePath) {
    const int flags = kSpecs[id].catalogFlags;
    const int64_t entrySize = kSpecs[id].entrySize;
    fs::File file;
    if (!file.Open(fs::ResolveCase(cachePath), fs::File::Access::Read))
        TableDefect(kMsgCantOpenCache, flags, cachePath);
    const int64_t size = file.Size();

    // The counts come from a file that arrives with upgrades: both are checked
    // against the file's size before anything is allocated for them.
    char word[4];
    if (size < 0 || !ReadExact(file, word, 4)) TableDefect(kMsgCantReadCache, flags, cachePath);
    const auto count = static_cast<int32_t>(GetUint32(word));
    // Worked out in 64 bits, since a large count times the entry size would overflow 32. The 8
    // allows for both counts, though the second has not been read yet.
    if (count < 0 || 8 + int64_t{count} * entrySize > size)
        TableDefect(kMsgCantReadCache, flags, cachePath);
    std::string entries(static_cast<size_t>(count * entrySize), '\0');
    if (!ReadExact(file, entries.data(), entries.size()) || !ReadExact(file, word, 4))
        TableDefect(kMsgCantReadCache, flags, cachePath);
    const auto indexCount = static_cast<int32_t>(GetUint32(word));
    // The size must now match exactly, so a file with bytes left over is refused like one that is
    // too short.
    if (indexCount < 0 || 8 + int64_t{count} * entrySize + int64_t{indexCount} * 8 != size)
        TableDefect(kMsgCantReadCache, flags, cachePath);
    std::string index(static_cast<size_t>(indexCount) * 8, '\0');
    if (!ReadExact(file, index.data(), index.size()))
        TableDefect(kMsgCantReadCache, flags, cachePath);

    CodeTableData data;
    const size_t codeBytes = static_cast<size_t>(entrySize) - 4;
    data.entries.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < data.entries.size(); ++i) {
        const char* p = entries.data() + i * static_cast<size_t>(entrySize);
        // Copies just the text bytes the table's entry size provides; the restriction word behind
        // them is decoded separately because its byte order is fixed.
        std::memcpy(data.entries[i].field.data(), p, codeBytes);
        data.entries[i].restriction = GetUint32(p + codeBytes);
    }
    data.index.resize(static_cast<size_t>(indexCount));
    for (size_t i = 0; i < data.index.size(); ++i) {
        const char* p = index.data() + i * 8;
        data.index[i].character = p[0];
        // The start is taken as it stands; FindFirstEntry checks it against the entries when it is
        // used.
        data.index[i].start = static_cast<int32_t>(GetUint32(p + 4));
    }
    return data;
}

std::string DescribeCodeEntry(CodeTableId id, const CodeEntry& entry) {
    const char* f = entry.field.data();
    switch (id) {
    case kTableIcd9:
    case kTableIcd9Ibc:
    case kTableIcd9Proc: {
        const size_t baseWidth = id == kTableIcd9Proc ? kProcBaseWidth : kIcd9BaseWidth;
        std::string out =
            EscapeTableText({f + kBaseOffset, FieldLength(f + kBaseOffset, baseWidth)});
        const size_t decimalLength = FieldLength(f + kDecimalOffset, kDecimalWidth);
        // The point is put back only when there is a decimal part, so an entry stored from "460"
        // is shown as "460" and not "460.".
        if (decimalLength > 0) out += "." + EscapeTableText({f + kDecimalOffset, decimalLength});
        return out;
    }
    case kTableModifier:
        return EscapeTableText({f, FieldLength(f, kModifierWidth)});
    default:
        return EscapeTableText({f, FieldLength(f, kCptWidth)});
    }
}

// ---- lookups -----------------------------------------------------------------------------------

int LookupCpt4Code(std::string_view code, uint32_t& restriction, std::string_view dataDirectory,
                   bool exactLength) {
    code = CText(code);
    const CodeTableData& data = EnsureLoaded(kTableCpt4, dataDirectory);
    // Without this test a longer code is compared by its first five characters, and a shorter one
    // matches only an entry just as short. The table is loaded before the test, so a defect in it
    // is reported even for a code of the wrong length.
    if (exactLength && code.size() != kCptWidth) return 1;
    return LookupFixedCode(data, code, kCptWidth, restriction);
}

int LookupCpt4MedicaidCode(std::string_view code, uint32_t& restriction,
                           std::string_view dataDirectory) {
    code = CText(code);
    const CodeTableData& data = EnsureLoaded(kTableCpt4Medicaid, dataDirectory);
    if (code.size() != kCptWidth) return 1;
    return LookupFixedCode(data, code, kCptWidth, restriction);
}

int LookupIcd9Code(std::string_view code, uint32_t& restriction, int& expectedLength,
                   std::string_view dataDirectory) {
    return LookupIcd9In(kTableIcd9, code, restriction, expectedLength, dataDirectory);
}

int LookupIcd9IbcCode(std::string_view code, uint32_t& restriction, int& expectedLength,
                      std::string_view dataDirectory) {
    return LookupIcd9In(kTableIcd9Ibc, code, restriction, expectedLength, dataDirectory);
}

int LookupIcd9ProcCode(std::string_view code, uint32_t& restriction, int& expectedLength,
                       std::string_view dataDirectory) {
    // Both results are cleared at the start, so unlike the ICD9 lookups this one leaves no old
    // restriction word behind when the code is not found.
    restriction = 0;
    expectedLength = 0;
    code = CText(code);
    const CodeTableData& data = EnsureLoaded(kTableIcd9Proc, dataDirectory);
    if (code.size() <= 1) return 1;
    std::string_view base, decimal;
    if (const size_t dot = code.find('.'); dot != std::string_view::npos) {
        base = code.substr(0, dot);
        decimal = code.substr(dot + 1);
        // Without this test "361.5" would match entries of base "36", because the comparison stops
        // at two characters.
        if (base.size() > kProcBaseWidth) return 1;
    } else {
        // Without a point the first two characters are the base, so "3615" is looked up as
        // "36.15".
        base = code.substr(0, kProcBaseWidth);
        decimal = code.substr(kProcBaseWidth);
    }
    return LookupSplitCode(data, code[0], base, decimal, kProcBaseWidth, true, restriction,
                           expectedLength);
}

int LookupModifierCode(std::string_view modifier, uint32_t& restriction,
                       std::string_view procedureCode, int stateNumber,
                       std::string_view programDirectory) {
    // Results that do not come from the table keep this word, which allows all categories: a blank
    // modifier, an ambulance pair, and also a modifier that is not found.
    restriction = kAllCategoriesWord;
    modifier = CText(modifier);
    procedureCode = CText(procedureCode);
    // No modifier is a valid answer, given before any table is loaded.
    if (IsBlank(modifier)) return 0;
    // For these procedure codes the letter pairs decide alone, so a modifier that stands in the
    // table is still refused if it is no pair.
    if (procedureCode.starts_with("A0") || (procedureCode.size() >= 5 && procedureCode[4] == 'Y'))
        return IsAmbulancePair(modifier) ? 0 : 1;
    if (modifier.size() != kModifierWidth) return 1;

    CodeTables& tables = Tables();
    LoadedTable& table = tables.tables[kTableModifier];
    if (table.loaded && tables.modifierState != stateNumber) {
        // An empty LoadedTable also clears the loaded flag, which is what makes EnsureLoaded read
        // the files again.
        table = LoadedTable{};
    }
    const CodeTableData& data = EnsureLoaded(kTableModifier, programDirectory);
    // Every load is the table of state number 0.
    tables.modifierState = 0;
    return LookupFixedCode(data, modifier, kModifierWidth, restriction);
}

// A later lookup loads its table again from the files. Pointers obtained from LoadedCodeTable must
// not be used after this call.
void FreeCodeTables() {
    for (LoadedTable& table : Tables().tables)
        table = LoadedTable{};
    FreeProviderTable();
}

// Looks without loading: null means that no lookup has loaded the table since the start or the
// last reset. The pointer leads into the shared tables and does not pass ownership.
const CodeTableData* LoadedCodeTable(CodeTableId id) {
    const LoadedTable& table = Tables().tables[id];
    return table.loaded ? &table.data : nullptr;
}

} // namespace corvix
