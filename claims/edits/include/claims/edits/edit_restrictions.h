// The edit definitions file ubedit.dat and the restriction table built from
// it. Every claim of a run is checked against these rules, which arrive with
// program upgrades rather than being compiled in: each row names a box of the
// form, the carriers for which it is required, optional or special, a
// condition expression (when it applies) and a validation expression (what
// the box must hold). Rows for boxes that repeat on the form expand into one
// restriction per slot.
//
// The file is outside input: every column is cut to its width, every count
// is bounded, and a defective line stops the program through the fatal
// report rather than letting claims be checked against half a table.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "claims/edits/ub_box_map.h"

namespace corvix {

struct ClaimRun;
class ProgressDisplay;
struct EditRestriction;
struct RestrictionTerm;

// A condition or validation function: called with the restriction and the
// term, returns an int (conditions: 1 true, 0 false; validations report
// their own messages and the result is not used).
using EditFunction = int (*)(ClaimRun& run, const EditRestriction& restriction,
                             const RestrictionTerm& term);

// One value argument of a term: a single value or pattern, or a range.
struct TermArgument {
    bool single = true;
    std::string low;  // the value, or the lower end; at most 29 characters
    std::string high; // the upper end of a range; empty for a single value
    // The list's range flags once this argument is seen, and the decimal
    // values of its ends (see MatchesArgumentList), worked out when the
    // term is parsed; false `flagsRead` leaves them to each match.
    bool flagsRead = false;
    bool digitsSoFar = true;
    bool decimalSoFar = true;
    double lowValue = 0;
    double highValue = 0;
};
inline constexpr size_t kArgumentTextWidth = 29;

enum TermOperator : int32_t { kOperatorNone = 0, kOperatorAnd = 1, kOperatorOr = 2 };

// One operand of an expression. What the walk over a term list reads of
// every term it meets (the function, the operator, how a condition's value
// is kept, the negation) comes first, so a term is met in one stretch of
// memory; the rest is read only by the function and the logs.
struct RestrictionTerm {
    EditFunction function = nullptr;
    int32_t op = kOperatorNone; // the operator that follows this term
    // The bound condition's place in the once-per-claim results, or -1 when
    // its value depends on the restriction or the term (see
    // EditFunctionEntry).
    int32_t claimCondition = -1;
    bool negate = false;
    // The bound condition's value for a service-line field depends only on
    // the claim and the field's line (see EditFunctionEntry).
    bool perServiceLine = false;
    // The characters the class names among the values admit, as the
    // character-set validations read them ("alpha", "numeric", "space", ...;
    // "any" admits every character), worked out when the term is parsed.
    // False `classesRead` when a name is unknown: the validation then reads
    // the names, and logs the unknown one, each time it runs.
    bool classesRead = false;
    bool anyClass = false;
    // The name of the function bound ("always" for an unknown name), and the
    // name as written (at most 50 characters, trimmed): kept for the log
    // lines and the definitions dump.
    std::string_view boundName;
    std::string name;
    // The term's last argument that begins with "box": its name without the
    // prefix (at most 7 characters) and its field at the restriction's slot.
    std::string boxArgumentName;
    BoxField boxArgument;
    std::vector<TermArgument> values;
    std::bitset<256> classCharacters;
};
// Whether a term list holds an "||".
inline bool TermListHasOr(const std::vector<RestrictionTerm>& terms) {
    for (const RestrictionTerm& term : terms)
        if (term.op == kOperatorOr) return true;
    return false;
}

// The number of conditions whose value holds for a whole claim.
inline constexpr size_t kClaimConditionCount = 14;
inline constexpr size_t kBoxArgumentNameWidth = 7;
inline constexpr size_t kFunctionNameWidth = 50;

// One restriction: a row of the file, or one slot's copy of a repeat row.
// The members every claim reads come first, so the walk over the table
// reads one stretch of each restriction and only goes further for the
// restrictions that apply.
struct EditRestriction {
    uint32_t requiredMask = 0;
    uint32_t optionalMask = 0;
    uint32_t specialMask = 0;
    // The three masks together, worked out when the row is added: a claim
    // whose carriers' bits miss it skips the restriction with one test.
    uint32_t carrierMask = 0;
    // The service line (0 to 91) of the field when it is one of a line's
    // revenue code, HCPCS/rates, modifiers, date, units or charges; -1
    // otherwise. Worked out when the row is added.
    int32_t serviceLine = -1;
    char severity = '\0'; // E, X, F, W; anything else reports nothing
    // The condition list cannot hold when its first term, a per-line
    // condition, is false for the service line: the list has no "||" and
    // the first term's value is the line's once-per-claim result (see
    // RestrictionTerm::perServiceLine). kNoLineGate when that is not so;
    // else whether the first term is negated. Worked out when the row is
    // added.
    int8_t lineGate = kNoLineGate;
    // Whether the validation list holds an "||", which makes its failing
    // alternatives hold their reports: 1 or 0 as worked out when the row is
    // added; kOrUnknown (a restriction put together otherwise) has the list
    // looked at on every evaluation.
    int8_t validationsOr = kOrUnknown;
    std::vector<RestrictionTerm> conditions;
    std::vector<RestrictionTerm> validations;
    BoxField field;
    // Where the field's bytes lie in every record (see RecordPlace).
    RecordPlace fieldPlace;
    std::string editId;           // at most 7 characters
    std::string displayName;      // at most 23 characters
    std::string fieldDescription; // at most 51 characters
    int32_t errorNumber = 0;
    std::string missingText;
    std::string invalidText;
    // The family the row repeats over (None for a single restriction) and
    // this copy's index in it.
    RepeatFamily family = RepeatFamily::None;
    size_t copy = 0;

    static constexpr int8_t kNoLineGate = -1;
    static constexpr int8_t kOrUnknown = -1;
    // The restriction's field in the claim.
    std::string_view FieldView(const Ub92ClaimRecord& claim) const {
        return fieldPlace.IsKnown() ? fieldPlace.View(claim) : field.View(claim);
    }
};
inline constexpr size_t kEditIdWidth = 7;
inline constexpr size_t kDisplayNameWidth = 23;
inline constexpr size_t kFieldDescriptionWidth = 51;

// The table's capacity: rows past it are dropped with one log line.
inline constexpr size_t MAX_NB_RESTRICTIONS = 4000;

// What the walk over a claim reads of a restriction before it knows the
// restriction applies, packed so the whole table's entries lie close
// together: most restrictions of a claim are passed over on these alone.
struct RestrictionWalkEntry {
    uint32_t carrierMask = 0;
    uint32_t requiredMask = 0;
    uint32_t optionalMask = 0;
    uint32_t specialMask = 0;
    // The field's place in the record; kNoWalkPlace when it has none.
    uint32_t fieldOffset = 0;
    uint16_t fieldWidth = 0;
    int8_t serviceLine = -1;
    int8_t lineGate = EditRestriction::kNoLineGate;
    // The restriction's service line whether gated or not (-1: none).
    int8_t line = -1;
    // The group of alike restrictions it belongs to, or kNoShareGroup.
    uint16_t shareGroup = 0;
};
inline constexpr uint32_t kNoWalkPlace = static_cast<uint32_t>(-1);
inline constexpr uint16_t kNoShareGroup = UINT16_MAX;

// A restriction as the walk of a claim with given carrier bits meets it:
// only the restrictions those bits apply to, each with how it applies
// already decided, in table order.
struct RestrictionStep {
    static constexpr uint8_t kRequired = 1;
    static constexpr uint8_t kOptional = 2;
    static constexpr uint8_t kSpecial = 4;
    // As the walk entry's.
    uint32_t fieldOffset = 0;
    uint16_t fieldWidth = 0;
    uint16_t record = 0; // the restriction's index in the table
    uint8_t outcome = 0; // kRequired, kOptional, kSpecial
    int8_t serviceLine = -1;
    int8_t lineGate = EditRestriction::kNoLineGate;
    // The service line of the restriction's field, gated or not; -1 for a
    // field of no service line. A line the claim does not use is blank.
    int8_t line = -1;
    // At the first step of a run of optional steps with places (at most
    // kBlankRunLimit, one after another): the run's length, and its group,
    // which every run over the same fields in the same order shares. 0 on
    // every other step.
    uint16_t blankRun = 0;
    uint16_t blankGroup = 0;
    // At the first step of such a run: 1 when the run's fields lie on the
    // service lines that follow this step's one by one (a repeat row's
    // copies), so that a claim's lines past the last in use, all blank, need
    // no look.
    uint8_t blankRunLines = 0;
    // On a gated step: how many steps from this one on are gated alike on
    // the lines that follow this step's one by one (a repeat row's copies),
    // this one included; 0 on every other step.
    uint16_t gateRun = 0;
    // The group of restrictions alike but for their edit ids and carrier
    // columns (see RestrictionTable::Walk), whose condition answer, and
    // whose validation answer when it passed without a message, one walk
    // asks for once; kNoShareGroup for a restriction alike to none.
    uint16_t shareGroup = kNoShareGroup;

    static constexpr size_t kBlankRunLimit = 64;
};

// The steps of one pair of carrier bits, how many groups their runs make,
// and how many groups of alike restrictions the table has.
struct RestrictionSteps {
    std::vector<RestrictionStep> steps;
    size_t runGroups = 0;
    size_t shareGroups = 0;
};

struct RestrictionTable {
    std::vector<EditRestriction> records; // in file order, at most 4000

    size_t Count() const { return records.size(); }
    // The walk entries of the records, made from them at the first use.
    // Adding a row or freeing the table drops them; entries that no longer
    // match the records' number or place are made again. The entries group
    // the restrictions that are alike but for their edit ids and carrier
    // columns (a row copied for other carriers): same field, texts, number,
    // severity and expressions, every term bound to a function of the tables
    // that is not `unshared`.
    const std::vector<RestrictionWalkEntry>& Walk();
    // The number of groups of alike restrictions of the walk entries.
    size_t ShareGroups() const { return shareGroups_; }
    // The steps of the walk for the carrier bits `carriers` (the OR of the
    // two carriers' CarrierColumnMask), made from the walk entries at the
    // first claim with those bits and kept with the entries. The reference
    // holds until the next call.
    const RestrictionSteps& Steps(uint32_t carriers);
    void DropWalk() {
        walk_.clear();
        steps_.clear();
        shareGroups_ = 0;
    }

private:
    std::vector<RestrictionWalkEntry> walk_;
    const EditRestriction* walkOf_ = nullptr;
    size_t shareGroups_ = 0;
    // The steps made so far, by their carrier bits; a run meets few pairs of
    // carriers, and past kKeptSteps lists they are made afresh.
    static constexpr size_t kKeptSteps = 32;
    std::vector<std::pair<uint32_t, RestrictionSteps>> steps_;
};

// The columns 1 to 11 of a row as read (each trimmed and cut to its width).
struct EditRowColumns {
    std::string editId;      // 9
    std::string boxName;     // 10, with the column-3 suffix appended
    std::string suffix;      // 10
    std::string conditions;  // 300
    std::string validations; // 300
    std::string unused;      // 300
    std::string description; // 300
    std::string errorNumber; // 5
    std::string severity;    // 1
    std::string missingText; // 800
    std::string invalidText; // 800
};

// Shows "Reading UB editor restriction list" on the dialog's status line,
// creates the table and reads ubedit.dat of the program directory into it;
// 1 when at least one restriction was loaded.
int LoadEditRestrictions(ProgressDisplay* dialog, RestrictionTable& table);
// Reads ubedit.dat of the program directory (unscrambling a file that does
// not begin with a double quote) and adds every row; returns the number of
// restrictions. A missing file leaves the table empty.
int ReadEditDefinitionFile(ProgressDisplay* dialog, RestrictionTable& table);
// The same over the plain text of the file (after unscrambling).
int ParseEditDefinitionText(ProgressDisplay* dialog, RestrictionTable& table,
                            std::string_view text);
// Adds the restriction or restrictions of one row at index n; returns the
// next free index.
size_t AddRestrictionRow(ProgressDisplay* dialog, RestrictionTable& table, size_t n,
                         uint32_t requiredMask, uint32_t optionalMask, uint32_t specialMask,
                         const EditRowColumns& row, bool repeat);
// Reads the 23 carrier columns from the position on.
void ReadCarrierColumns(std::string_view line, size_t& position, uint32_t& requiredMask,
                        uint32_t& optionalMask, uint32_t& specialMask);

// The pieces of the expression parser. Each takes the expression and a
// position and returns the position after what it consumed. The names bind
// in the condition table (column 4) or the validation table (column 5).
size_t ParseConditionName(std::string_view expression, size_t position, RestrictionTerm& term);
size_t ParseValidationName(std::string_view expression, size_t position, RestrictionTerm& term);
size_t ParseTermArguments(std::string_view expression, size_t position, RestrictionTerm& term,
                          const EditRestriction& restriction);
size_t ParseLogicalOperator(std::string_view expression, size_t position, int32_t& op);
// Parses a whole expression into the term list; parse errors are logged
// with the edit id and the rest of the expression is dropped.
std::vector<RestrictionTerm> ParseExpression(std::string_view expression, bool validation,
                                             const EditRestriction& restriction);

// Frees the table's restrictions.
void FreeRestrictionTable(RestrictionTable& table);

// The text of the count field and the status line while the file is read.
inline constexpr std::string_view kReadingEditsText = "Reading UB editor restriction list";
inline constexpr std::string_view kEditCountCaption = "Edit cnt:";

} // namespace corvix
