/*
 * Builds the table of claim edit restrictions from the text of ubedit.dat and derives the compact
 * lists that an evaluation can step through. LoadEditRestrictions empties the table,
 * ReadEditDefinitionFile fetches and unscrambles the text, and ParseEditDefinitionText splits it
 * into rows. AddRestrictionRow turns a row into one record per repeat copy and has ParseExpression
 * break its condition and validation columns into terms. From the finished records, Walk makes one
 * small entry each and finds the alike ones, and Steps filters those entries for a set of
 * carriers. Both results are cached, so a change to the records has to be followed by a fresh
 * Walk, which DropWalk forces.
 */
#include "claims/edits/edit_restrictions.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "claims/codes/fatal_report.h"
#include "claims/edits/edit_conditions.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/progress_display.h"
#include "claims/shell/scrambler.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "edit_functions.h"
#include "edit_log.h"
#include "edit_matching.h"
#include "edit_text.h"
#include "edit_validations.h"
#include "platform/text/sized_text.h"

namespace corvix {
namespace {

using platform::text::Cut;
using platform::text::Trim;

// The other procedures' dates: their copies are named 81a2, 81b2, ... where
// the codes' are 81a1, 81b1, ...
constexpr Ub92FieldName kOtherProcDate = "other_proc_date";

const char kProductName[] = "Pellora Claims Claim Processor";
const char kEditFileName[] = "ubedit.dat";

// The longest line the reader takes at once; a longer one goes on as the
// next line.
constexpr size_t kMaxLineLength = 1000;
// A line whose first 11 columns end at or before this position is cut short.
constexpr size_t kMinimumColumnsEnd = 12;
constexpr int kGceFlags = 0x10001;
constexpr int kBadFormatCode = 101;

// Mask bits of the first 21 carrier columns (columns 12 to 32), in column
// order; columns 33 and 34 are read and set nothing.
constexpr int kCarrierColumnBits[21] = {2,  4,  5,  6,  7,  9,  8,  0,  1,  10, 12,
                                        19, 11, 13, 14, 15, 16, 17, 18, 20, 21};
constexpr size_t kCarrierColumns = 23;
constexpr size_t kCarrierColumnWidth = 4;

std::string_view DropBoxPrefix(std::string_view name) {
    if (name.substr(0, 3) == "box") name.remove_prefix(3);
    return name;
}

// Returns text.size() when nothing but spaces and tabs is left, so a caller must know that
// something follows, or test the position, before it indexes the text.
size_t SkipSpaces(std::string_view text, size_t position) {
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
        ++position;
    return position;
}

// The position is a zero-based index into the expression as ParseExpression cut it at the line
// feed, not into the whole row.
void LogParseError(const char* what, const EditRestriction& restriction, size_t position,
                   std::string_view expression) {
    WriteEditLogLine(FormatText("***ERROR: GCE %s in edit %s at position %d in '%s'. Must be "
                                "'&&','||','AND ' or 'OR '",
                                what, restriction.editId.c_str(), static_cast<int>(position),
                                std::string(expression).c_str()),
                     true);
}

// The name of a term: up to "(", "&", "|" or the end, at most 50 characters,
// trimmed.
size_t ParseName(std::string_view expression, size_t position, std::string& name) {
    // Only these three characters end a name. Without parentheses the words AND and OR become part
    // of it: "A AND B(1)" is one term named "A AND B", while "A(1) AND B(1)" is two.
    size_t end = position;
    while (end < expression.size() && expression[end] != '(' && expression[end] != '&' &&
           expression[end] != '|')
        ++end;
    name = std::string(Trim(
        expression.substr(position, std::min(end - position, kFunctionNameWidth)), kWhiteSpace));
    // The end of the whole name is returned even when the stored name was cut to its width, so
    // that parsing goes on at the parenthesis or operator and not inside the name.
    return end;
}

// The name as written stays in term.name; boundName comes from the entry, so the two differ when
// an unknown name falls back to AlwaysFunction.
void Bind(RestrictionTerm& term, const EditFunctionEntry& entry) {
    term.function = entry.function;
    term.boundName = entry.boundName;
    term.claimCondition = entry.claimCondition;
    term.perServiceLine = entry.perServiceLine;
}

// The display name and error number of copy i of a row.
void NameCopy(RepeatFamily family, size_t i, const EditRowColumns& row, const BoxField& box,
              std::string& displayName, int32_t& errorNumber) {
    const std::string_view errorText = row.errorNumber;
    // What follows the first two characters of the error number is kept, so that renumber can put
    // a copy's box number in front of it. With "2405", copy 2 of a condition code is box 26 and
    // gets error 2605.
    const std::string_view tail = errorText.size() > 2 ? errorText.substr(2) : std::string_view();
    // The names are put together piece by piece, as "%s Line %d on pg %d"
    // and the others would print them: every copy of a repeat row gets one,
    // and a formatted print of each cost more than the rest of the row.
    const int page = RepeatPage(i, family);
    const std::string onPage = page > 1 ? " on pg " + std::to_string(page) : std::string();
    // The box name as "%s" prints it: up to its first NUL.
    const std::string_view boxName =
        std::string_view(row.boxName).substr(0, row.boxName.find('\0'));
    errorNumber = ReadDecimal(errorText);
    auto renumber = [&](int box) {
        errorNumber = ReadDecimal(std::to_string(box) + std::string(tail));
    };
    switch (family) {
    case RepeatFamily::None:
        displayName = row.boxName;
        break;
    case RepeatFamily::ServiceLine:
        displayName = boxName;
        displayName += " Line ";
        displayName += std::to_string(RepeatLine(i, family));
        displayName += onPage;
        break;
    case RepeatFamily::OtherProcedure: {
        const bool date = box.field != nullptr && box.field == kOtherProcDate.Field();
        displayName = "81";
        // The letters a to e repeat every five copies: copy 7 is "81c1", or "81c2" for a date
        // field, and the page suffix tells apart copies with the same letter.
        displayName += static_cast<char>('a' + i % 5);
        displayName += date ? '2' : '1';
        displayName += onPage;
        break;
    }
    case RepeatFamily::ConditionCode: {
        // Boxes 24 to 30, then again from 24: copy 8 is box 25.
        const int box = 24 + static_cast<int>(i % 7);
        displayName = std::to_string(box) + onPage;
        renumber(box);
        break;
    }
    case RepeatFamily::Occurrence: {
        // Eight copies fill four boxes, first all the "a" halves and then the "b" halves: copy 5
        // gives k = 5, box 33 and "33b".
        const size_t k = i % 8;
        const int box = 32 + static_cast<int>(k % 4);
        displayName = std::to_string(box) + (k < 4 ? "a" : "b") + onPage;
        renumber(box);
        break;
    }
    case RepeatFamily::OccurrenceSpan: {
        // The character after the box number and letter is carried over from the row: "box36a1"
        // becomes "36a1", whose index 3 is "1", so copy 1 is shown as "36b1". A shorter name adds
        // nothing.
        const std::string_view bare = DropBoxPrefix(row.boxName);
        displayName = std::string("36") + (i % 2 == 0 ? "a" : "b") +
                      (bare.size() > 3 ? std::string(1, bare[3]) : std::string()) + onPage;
        renumber(36);
        break;
    }
    case RepeatFamily::ValueCode:
        // All copies share this name and keep the row's own error number; no page is added.
        displayName = "39";
        break;
    case RepeatFamily::OtherDiagnosis: {
        // Boxes 68 to 75, eight to a round: copy 9 is box 69.
        const int box = 68 + static_cast<int>(i % 8);
        displayName = std::to_string(box) + onPage;
        renumber(box);
        break;
    }
    }
    // The cut comes after the page suffix was added, so a long box name can lose its suffix.
    displayName = std::string(Cut(displayName, kDisplayNameWidth));
}

} // namespace

// An unknown condition name is not an error here: the term is bound to AlwaysFunction and parsing
// goes on. The returned position is at "(", "&", "|" or the end.
size_t ParseConditionName(std::string_view expression, size_t position, RestrictionTerm& term) {
    const size_t end = ParseName(expression, position, term.name);
    const EditFunctionEntry* entry = FindConditionFunction(term.name);
    Bind(term, entry ? *entry : AlwaysFunction());
    return end;
}

// Works as ParseConditionName does but looks in the validation functions. An empty name also gets
// through; ParseExpression reports it.
size_t ParseValidationName(std::string_view expression, size_t position, RestrictionTerm& term) {
    const size_t end = ParseName(expression, position, term.name);
    const EditFunctionEntry* entry = FindValidationFunction(term.name);
    Bind(term, entry ? *entry : AlwaysFunction());
    return end;
}

// Returns the position of the closing parenthesis itself, which ParseLogicalOperator then steps
// over. Parentheses do not nest: the first ")" ends the list, and without one the list runs to the
// end of the expression. The restriction's copy, family and edit id must be set already, as box
// arguments are resolved with them.
size_t ParseTermArguments(std::string_view expression, size_t position, RestrictionTerm& term,
                          const EditRestriction& restriction) {
    if (position < expression.size() && expression[position] == '(') ++position;
    size_t end = expression.find(')', position);
    if (end == std::string_view::npos) end = expression.size();
    const std::string_view list = expression.substr(position, end - position);
    // An empty list leaves the term without values, just as if no parentheses had been written.
    if (IsBlank(list)) return end;

    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        const std::string_view piece =
            Trim(list.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                    : comma - start),
                 kWhiteSpace);
        // A box argument goes into its own fields and not into the values, so a term holds one at
        // most and a later one replaces an earlier one. An empty piece is still a value: "1,,2"
        // gives three, the middle one with empty text.
        if (piece.substr(0, 3) == "box") {
            const std::string_view name = Trim(piece.substr(3), kWhiteSpace);
            term.boxArgumentName = Cut(name, kBoxArgumentNameWidth);
            // The box is moved to the slot of the restriction's own copy, so that a term in a
            // repeated row looks at the same copy as the field being edited.
            term.boxArgument = RepeatSlotField(
                restriction.copy, FindUbBoxField(name, restriction.editId), restriction.family);
        } else {
            TermArgument argument;
            // The last dash separates the bounds: "10-20" is 10 to 20, and "1-2-3" has the low
            // bound "1-2" and the high bound "3".
            const size_t dash = piece.rfind('-');
            if (dash == std::string_view::npos) {
                argument.low = Cut(piece, kArgumentTextWidth);
            } else {
                argument.single = false;
                argument.low = Cut(Trim(piece.substr(0, dash), kWhiteSpace), kArgumentTextWidth);
                argument.high = Cut(Trim(piece.substr(dash + 1), kWhiteSpace), kArgumentTextWidth);
            }
            term.values.push_back(std::move(argument));
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Takes the complete list, so it has to wait until the last piece has been added.
    ReadRangeFlags(term.values);
    return end;
}

// Reads what joins a term to the next one and returns where the next term starts. At most one ")"
// is skipped, the one ParseTermArguments stopped at. After ") && B(2)" the position is that of
// "B".
size_t ParseLogicalOperator(std::string_view expression, size_t position, int32_t& op) {
    position = SkipSpaces(expression, position);
    if (position < expression.size() && expression[position] == ')')
        position = SkipSpaces(expression, position + 1);
    // Nothing more to read is a regular end: kOperatorNone makes ParseExpression stop without a
    // message.
    if (position >= expression.size() || IsBlank(expression.substr(position))) {
        op = kOperatorNone;
        return expression.size();
    }
    const std::string_view rest = expression.substr(position);
    size_t length = 0;
    if (rest.substr(0, 2) == "&&") {
        op = kOperatorAnd;
        length = 2;
    } else if (rest.substr(0, 2) == "||") {
        op = kOperatorOr;
        length = 2;
    } else if (EqualsIgnoringCase(rest.substr(0, 4), "AND ")) {
        op = kOperatorAnd;
        length = 4;
    } else if (EqualsIgnoringCase(rest.substr(0, 3), "OR ")) {
        op = kOperatorOr;
        length = 3;
    } else {
        op = -1; // neither an operator nor the end: the caller reports it here
        return position;
    }
    return SkipSpaces(expression, position + length);
}

// The operator stored in a term joins it to the term after it: "A(1) && !B" gives A with
// kOperatorAnd and a negated B with kOperatorNone. After an error the terms read so far are
// returned, so a bad expression is shortened and not discarded. A blank expression gives an empty
// list.
std::vector<RestrictionTerm> ParseExpression(std::string_view expression, bool validation,
                                             const EditRestriction& restriction) {
    // A line feed ends the expression.
    const size_t lineEnd = expression.find('\n');
    if (lineEnd != std::string_view::npos) expression = expression.substr(0, lineEnd);

    std::vector<RestrictionTerm> terms;
    size_t position = 0;
    // Every pass consumes at least the term's name or stops, so the loop
    // ends within the expression's length.
    while (position < expression.size() && !IsBlank(expression.substr(position))) {
        // The reference stays good for the whole pass because the vector grows only here, at the
        // start of the next one.
        RestrictionTerm& term = terms.emplace_back();
        position = SkipSpaces(expression, position);
        // One negation is taken, and "not " only in lower case. A second mark becomes part of the
        // name: "!!A" is a negated term named "!A".
        if (expression[position] == '!') {
            term.negate = true;
            ++position;
        } else if (expression.substr(position, 4) == "not ") {
            term.negate = true;
            position += 4;
        }
        const size_t nameStart = position;
        position = validation ? ParseValidationName(expression, position, term)
                              : ParseConditionName(expression, position, term);
        // A validation column such as "&& B" stops here with a single term bound to
        // AlwaysFunction, and the rest of the column is dropped. An empty condition name is not
        // reported and keeps the binding ParseConditionName gave it.
        if (validation && term.name.empty()) {
            LogParseError("missing function name", restriction, nameStart, expression);
            Bind(term, AlwaysFunction());
            break;
        }
        if (position < expression.size() && expression[position] == '(')
            position = ParseTermArguments(expression, position, term, restriction);
        ReadTermClasses(term);
        int32_t op = kOperatorNone;
        position = ParseLogicalOperator(expression, position, op);
        // The term before the bad operator stays in the list with the operator it was created
        // with, since term.op is set only further down.
        if (op < 0) {
            LogParseError("illegal logical operator", restriction, position, expression);
            break;
        }
        term.op = op;
        if (op == kOperatorNone) break;
    }
    return terms;
}

// The position goes in at the first carrier column and comes out after the last. A column sets its
// bit in one mask at most, so the three masks never overlap; a mark other than R, O or S, in
// either case, sets nothing.
void ReadCarrierColumns(std::string_view line, size_t& position, uint32_t& requiredMask,
                        uint32_t& optionalMask, uint32_t& specialMask) {
    requiredMask = optionalMask = specialMask = 0;
    std::string column;
    for (size_t k = 0; k < kCarrierColumns; ++k) {
        // The field is read before the test below so that columns without a bit still move the
        // position on.
        position = NextCsvField(line, position, column, kCarrierColumnWidth);
        if (k >= std::size(kCarrierColumnBits) || column.empty()) continue;
        char mark = column[0];
        if (mark >= 'a' && mark <= 'z') mark = static_cast<char>(mark - 32);
        // The table's bits lie between 0 and 21, each used once and 3 not at all, so the shift
        // fits 32 bits. An "r" in the second carrier column sets bit 4, which is 0x10 in the
        // required mask.
        const uint32_t bit = 1u << kCarrierColumnBits[k];
        if (mark == 'R')
            requiredMask |= bit;
        else if (mark == 'O')
            optionalMask |= bit;
        else if (mark == 'S')
            specialMask |= bit;
    }
}

namespace {

// Whether the condition list is gated by its first term's once-per-line
// result (see EditRestriction::lineGate).
int8_t LineGateOf(const EditRestriction& restriction) {
    // The result is the plain answer of the first term that makes the whole list false: 0 for a
    // plain term, 1 for a negated one. That holds only when the list has no OR, as a later term
    // could otherwise still make it true.
    const std::vector<RestrictionTerm>& terms = restriction.conditions;
    if (terms.empty() || restriction.serviceLine < 0 ||
        static_cast<size_t>(restriction.serviceLine) >= kServiceLineSlots)
        return EditRestriction::kNoLineGate;
    const RestrictionTerm& first = terms.front();
    // The evaluation takes a once-per-claim result before a per-line one.
    if (first.function == nullptr || !first.perServiceLine || first.claimCondition >= 0)
        return EditRestriction::kNoLineGate;
    if (TermListHasOr(terms)) return EditRestriction::kNoLineGate;
    return first.negate ? 1 : 0;
}

// Whether every term of the lists is bound to a function of the tables
// whose answer may be shared; `columns` is set when one reads the carrier
// columns.
bool ShareableTerms(const std::vector<RestrictionTerm>& terms, bool& columns) {
    // The flag is set and never cleared, so one variable can gather the answer over both lists of
    // a restriction. The caller starts it at false and ignores it when the result is false.
    for (const RestrictionTerm& term : terms) {
        const EditFunctionEntry* entry = FindFunctionEntry(term.function);
        if (entry == nullptr || entry->unshared) return false;
        if (entry->readsCarrierColumns) columns = true;
    }
    return true;
}

bool SameArguments(const TermArgument& a, const TermArgument& b) {
    return a.single == b.single && a.low == b.low && a.high == b.high &&
           a.flagsRead == b.flagsRead && a.digitsSoFar == b.digitsSoFar &&
           a.decimalSoFar == b.decimalSoFar && a.lowValue == b.lowValue &&
           a.highValue == b.highValue;
}

// A field added to RestrictionTerm that can change an answer has to be compared here too, or
// unlike restrictions would land in one share group.
bool SameTerms(const std::vector<RestrictionTerm>& a, const std::vector<RestrictionTerm>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const RestrictionTerm& x = a[i];
        const RestrictionTerm& y = b[i];
        if (x.function != y.function || x.op != y.op || x.claimCondition != y.claimCondition ||
            x.negate != y.negate || x.perServiceLine != y.perServiceLine ||
            x.classesRead != y.classesRead || x.anyClass != y.anyClass ||
            x.classCharacters != y.classCharacters || x.boundName != y.boundName ||
            x.name != y.name || x.boxArgumentName != y.boxArgumentName ||
            !(x.boxArgument == y.boxArgument) || x.values.size() != y.values.size())
            return false;
        for (size_t k = 0; k < x.values.size(); ++k)
            if (!SameArguments(x.values[k], y.values[k])) return false;
    }
    return true;
}

// Whether two restrictions are alike: everything the evaluation of their
// expressions and their reports read is the same but the edit id and the
// carrier columns (and those too when a term reads them, `columns`).
bool Alike(const EditRestriction& a, const EditRestriction& b, bool columns) {
    // The columns flag comes from the later restriction alone. That is enough: if the terms are
    // the same, so are their functions, and the earlier one has the same flag.
    return a.field == b.field && a.fieldPlace.offset == b.fieldPlace.offset &&
           a.fieldPlace.width == b.fieldPlace.width && a.serviceLine == b.serviceLine &&
           a.severity == b.severity && a.lineGate == b.lineGate &&
           a.validationsOr == b.validationsOr && a.errorNumber == b.errorNumber &&
           a.family == b.family && a.copy == b.copy && a.displayName == b.displayName &&
           a.fieldDescription == b.fieldDescription && a.missingText == b.missingText &&
           a.invalidText == b.invalidText &&
           (!columns || (a.requiredMask == b.requiredMask && a.optionalMask == b.optionalMask &&
                         a.specialMask == b.specialMask)) &&
           SameTerms(a.conditions, b.conditions) && SameTerms(a.validations, b.validations);
}

// A quick mark of a restriction that alike ones share (a part of what Alike
// compares), so that only restrictions with the same mark are compared.
uint64_t AlikeMark(const EditRestriction& r) {
    // Equal marks prove nothing and Alike still decides. Only values that Alike compares may be
    // mixed in, since anything else, such as the edit id, would keep alike restrictions apart.
    // Addresses are part of the mark, so it has no meaning outside the running process.
    uint64_t mark = 1469598103934665603ull;
    const auto mix = [&mark](uint64_t value) {
        mark ^= value;
        mark *= 1099511628211ull;
    };
    mix(reinterpret_cast<uintptr_t>(r.field.field));
    mix(r.field.slot);
    mix(static_cast<uint32_t>(r.errorNumber));
    mix(static_cast<unsigned char>(r.severity));
    mix(r.displayName.size());
    mix(r.invalidText.size());
    // The two sizes share one value: 2 conditions and 3 validations give 0x20003.
    mix(r.conditions.size() << 16 | r.validations.size());
    for (const std::vector<RestrictionTerm>* terms : {&r.conditions, &r.validations})
        for (const RestrictionTerm& term : *terms)
            mix(reinterpret_cast<uintptr_t>(term.function) ^ term.values.size());
    return mark;
}

} // namespace

// Writes the row's copies from index n on and returns the next free index, or MAX_NB_RESTRICTIONS
// once the table is full. The order of the assignments matters: ParseExpression needs copy, family
// and edit id, validationsOr needs the parsed validations, and LineGateOf needs the service line
// and the parsed conditions.
size_t AddRestrictionRow(ProgressDisplay* dialog, RestrictionTable& table, size_t n,
                         uint32_t requiredMask, uint32_t optionalMask, uint32_t specialMask,
                         const EditRowColumns& row, bool repeat) {
    // Rows after a full table are dropped without a further message; the one below was written
    // when the last slot was filled.
    if (n >= MAX_NB_RESTRICTIONS) return n;
    // The count is shown only when a row happens to start at a multiple of ten: a row of 5 copies
    // at 8 goes on to 13 and passes 10 by.
    if (n % 10 == 0 && dialog) dialog->SetCount(static_cast<int>(n));

    const BoxField field = FindUbBoxField(row.boxName, row.editId);
    const RepeatFamily family = repeat ? FamilyOfField(field) : RepeatFamily::None;
    const size_t copies = RepeatCopies(family);
    // Records may be overwritten in place, which changes neither their number nor their address,
    // the two things Walk checks. Its cache must therefore be dropped explicitly.
    table.DropWalk();
    for (size_t i = 0; i < copies; ++i) {
        const size_t index = n + i;
        if (table.records.size() <= index) table.records.resize(index + 1);
        EditRestriction& restriction = table.records[index];
        // The slot may hold an earlier record, so every field goes back to its default before the
        // new values are set.
        restriction = EditRestriction{};
        restriction.field = RepeatSlotField(i, field, family);
        restriction.requiredMask = requiredMask;
        restriction.optionalMask = optionalMask;
        restriction.specialMask = specialMask;
        // The union of the three masks lets Steps pass over a record with a single test.
        restriction.carrierMask = requiredMask | optionalMask | specialMask;
        restriction.family = family;
        restriction.copy = i;
        restriction.serviceLine = ServiceLineSlot(restriction.field);
        NameCopy(family, i, row, field, restriction.displayName, restriction.errorNumber);
        restriction.fieldDescription = Cut(row.description, kFieldDescriptionWidth);
        restriction.missingText = row.missingText;
        restriction.invalidText = row.invalidText;
        restriction.editId = Cut(row.editId, kEditIdWidth);
        // A missing severity is logged once for each copy, and the record is still added, with a
        // NUL as its severity.
        if (IsBlank(row.severity)) {
            WriteEditLogLine(
                FormatText("ERROR: severity not set for error number %s.", row.errorNumber.c_str()),
                true);
            restriction.severity = '\0';
        } else {
            restriction.severity = row.severity[0];
        }
        restriction.conditions = ParseExpression(row.conditions, false, restriction);
        restriction.validations = ParseExpression(row.validations, true, restriction);
        restriction.validationsOr = TermListHasOr(restriction.validations) ? 1 : 0;
        restriction.fieldPlace = RecordPlaceOf(restriction.field);
        restriction.lineGate = LineGateOf(restriction);

        // Tested after the record is complete, so the last slot is used. The message appears when
        // that slot is filled, even if no copy or row is left to add.
        if (index == MAX_NB_RESTRICTIONS - 1) {
            WriteEditLogLine("ERROR: too many restrictions, increase MAX_NB_RESTRICTIONS. Not all "
                             "edits will be performed this run.",
                             true);
            return MAX_NB_RESTRICTIONS;
        }
    }
    return n + copies;
}

// Appends to what the table already holds and returns the table's total count, not the number of
// rows read.
int ParseEditDefinitionText(ProgressDisplay* dialog, RestrictionTable& table,
                            std::string_view text) {
    size_t position = 0;
    // A line keeps its line feed, so it is never empty and line.front() has a character to read:
    // "ab", a line feed and "cd" give lines of 3 and 2 characters. The position moves on by the
    // shortened length, which is how the rest of a long line becomes the next one.
    auto nextLine = [&](std::string_view& line) {
        if (position >= text.size()) return false;
        const size_t lineFeed = text.find('\n', position);
        size_t length =
            lineFeed == std::string_view::npos ? text.size() - position : lineFeed - position + 1;
        length = std::min(length, kMaxLineLength);
        line = text.substr(position, length);
        position += length;
        return true;
    };

    std::string_view line;
    nextLine(line); // the header is never a restriction
    size_t n = table.Count();
    int lineNumber = 0;
    EditRowColumns row;
    while (nextLine(line)) {
        // Counts from 1 after the header and includes "#" lines and each further piece of an
        // overlong line.
        ++lineNumber;
        if (line.front() == '#') {
            PumpMessages();
            continue;
        }
        size_t at = 0;
        // The calls follow the column order of the file, each starting where the one before
        // stopped. The last number is the column's width, so longer text is limited to it.
        at = NextCsvField(line, at, row.editId, 9);
        at = NextCsvField(line, at, row.boxName, 10);
        at = NextCsvField(line, at, row.suffix, 10);
        at = NextCsvField(line, at, row.conditions, 300);
        at = NextCsvField(line, at, row.validations, 300);
        at = NextCsvField(line, at, row.unused, 300);
        at = NextCsvField(line, at, row.description, 300);
        at = NextCsvField(line, at, row.errorNumber, 5);
        at = NextCsvField(line, at, row.severity, 1);
        at = NextCsvField(line, at, row.missingText, 800);
        at = NextCsvField(line, at, row.invalidText, 800);
        // A character position, taken here because ReadCarrierColumns moves the variable further
        // along the line.
        const size_t columnsEnd = at;
        uint32_t required = 0, optional = 0, special = 0;
        ReadCarrierColumns(line, at, required, optional, special);

        // A small "x" in the suffix marks a repeat row, and only the text before it joins the box
        // name: "box44" with "ax" gives "box44a" and repeats, while "box44" with "a" gives the
        // same name once.
        const size_t x = row.suffix.find('x');
        const bool repeat = x != std::string::npos;
        row.boxName += row.suffix.substr(0, repeat ? x : row.suffix.size());

        if (columnsEnd <= kMinimumColumnsEnd) {
            ReportFatalError(kGceFlags, kBadFormatCode,
                             FormatText("GCE:Bad format in ubedit.dat, call tech support with this "
                                        "message. line %d, only %d columns, expected %d",
                                        lineNumber, static_cast<int>(columnsEnd),
                                        static_cast<int>(kMinimumColumnsEnd)));
        }
        // A row without a box name adds no record, but its line has been counted.
        if (!IsBlank(row.boxName))
            n = AddRestrictionRow(dialog, table, n, required, optional, special, row, repeat);
        PumpMessages();
    }
    return static_cast<int>(table.Count());
}

// A file that cannot be opened leaves the text empty, so the parser adds nothing and the table's
// present count is returned. The message about it is written only while the process log is open.
int ReadEditDefinitionFile(ProgressDisplay* dialog, RestrictionTable& table) {
    if (dialog) dialog->SetCountCaption(kEditCountCaption);
    const std::string& dir = Shell().programDir;
    const int64_t length = GetFileLengthByParts("Options", dir, "", "ubedit", ".dat");
    std::string text;
    platform::fs::TextFile file;
    // Binary mode keeps the bytes as stored; a translated line ending would upset both the length
    // test and the unscrambling.
    if (OpenFileChecked(file, "rb", "Options", dir, "", "ubedit", ".dat")) {
        text = file.ReadAll();
        file.Close();
        // The text ends at the bytes the file's length promised.
        if (length >= 0 && text.size() > static_cast<uint64_t>(length))
            text.resize(static_cast<size_t>(length));
    } else if (TheProcessLog().IsOpen()) {
        WriteEditLogLine(FormatText("***ERROR*** File '%s' is missing. Re-install %s from your "
                                    "setup floppies.",
                                    JoinDirName(dir, kEditFileName).c_str(), kProductName),
                         true);
    }
    // A leading quote marks plain text, and anything else goes through ScrambleBuffer in place.
    // For an empty text the first test already decides, so front() is not called on it.
    if (text.empty() || text.front() != '"')
        ScrambleBuffer(text.data(), text.size(), kEditDefinitionsScrambleKey);
    // The reader works on a C text: a NUL byte ends it.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return ParseEditDefinitionText(dialog, table, text);
}

// Returns 1 when at least one restriction was loaded and 0 otherwise, so a missing file and a file
// without usable rows look the same to the caller.
int LoadEditRestrictions(ProgressDisplay* dialog, RestrictionTable& table) {
    if (dialog) dialog->SetStatusLine(kReadingEditsText);
    table.records.clear();
    // With room for the full table set aside, the resizing in AddRestrictionRow never has to move
    // the records while they are loaded.
    table.records.reserve(MAX_NB_RESTRICTIONS);
    return ReadEditDefinitionFile(dialog, table) > 0 ? 1 : 0;
}

// Clearing alone keeps the memory, so shrink_to_fit asks for its release. The walk is dropped as
// well because it was derived from these records.
void FreeRestrictionTable(RestrictionTable& table) {
    table.records.clear();
    table.records.shrink_to_fit();
    table.DropWalk();
}

// Entry i belongs to record i. The cache counts as current while the number and address of the
// records are unchanged, so whoever alters a record in place must call DropWalk.
const std::vector<RestrictionWalkEntry>& RestrictionTable::Walk() {
    if (walk_.size() == records.size() && (records.empty() || walkOf_ == records.data()))
        return walk_;
    walk_.clear();
    // The steps hold record indexes, group numbers and copied masks from the old walk, so they
    // cannot outlive it.
    steps_.clear();
    shareGroups_ = 0;
    walk_.reserve(records.size());
    // The first member of each group of alike restrictions, by their mark;
    // a group takes a number when it has a second member.
    std::unordered_map<uint64_t, std::vector<size_t>> firsts;
    for (const EditRestriction& r : records) {
        RestrictionWalkEntry& entry = walk_.emplace_back();
        entry.carrierMask = r.carrierMask;
        entry.requiredMask = r.requiredMask;
        entry.optionalMask = r.optionalMask;
        entry.specialMask = r.specialMask;
        // A place the entry cannot hold is left to the record.
        const bool placed = r.fieldPlace.IsKnown() && r.fieldPlace.offset < kNoWalkPlace &&
                            r.fieldPlace.width <= UINT16_MAX;
        entry.fieldOffset = placed ? static_cast<uint32_t>(r.fieldPlace.offset) : kNoWalkPlace;
        entry.fieldWidth = placed ? static_cast<uint16_t>(r.fieldPlace.width) : 0;
        const bool gated = r.lineGate != EditRestriction::kNoLineGate && r.serviceLine >= 0 &&
                           r.serviceLine <= INT8_MAX;
        entry.serviceLine = gated ? static_cast<int8_t>(r.serviceLine) : -1;
        entry.lineGate = gated ? r.lineGate : EditRestriction::kNoLineGate;
        // Set for any record on a service line, whereas serviceLine above is -1 unless the record
        // also has a gate.
        entry.line = r.serviceLine >= 0 && r.serviceLine <= INT8_MAX &&
                             static_cast<size_t>(r.serviceLine) < kServiceLineSlots
                         ? static_cast<int8_t>(r.serviceLine)
                         : -1;
        // Set before the early exits below, so a record that cannot be shared, or has no match
        // yet, is marked as being in no group.
        entry.shareGroup = kNoShareGroup;
        bool columns = false;
        if (!ShareableTerms(r.conditions, columns) || !ShareableTerms(r.validations, columns))
            continue;
        const size_t index = walk_.size() - 1;
        std::vector<size_t>& candidates = firsts[AlikeMark(r)];
        // The record's own index stands for "no match"; such a record becomes the first member
        // that later ones are compared with.
        size_t found = index;
        for (size_t first : candidates)
            if (Alike(records[first], r, columns)) {
                found = first;
                break;
            }
        if (found == index) {
            candidates.push_back(index);
            continue;
        }
        RestrictionWalkEntry& first = walk_[found];
        // If records 4, 9 and 12 are alike, 4 is only remembered, 9 gives group 0 to both, and 12
        // joins it.
        if (first.shareGroup == kNoShareGroup) {
            // When the numbers run out, the record simply stays unshared; groups that already have
            // a number can still grow.
            if (shareGroups_ >= kNoShareGroup) continue;
            first.shareGroup = static_cast<uint16_t>(shareGroups_++);
        }
        entry.shareGroup = first.shareGroup;
    }
    walkOf_ = records.data();
    return walk_;
}

// Keeps the records that concern at least one of the given carrier bits, in table order, and adds
// the runs found among them. The result is kept per carrier mask; the reference lasts at most
// until the cache is emptied, here or by a rebuild in Walk.
const RestrictionSteps& RestrictionTable::Steps(uint32_t carriers) {
    // Must come before the search, since a rebuild empties the kept steps and a stale set could be
    // returned otherwise.
    const std::vector<RestrictionWalkEntry>& walk = Walk();
    for (const auto& [bits, made] : steps_)
        if (bits == carriers) return made;
    if (steps_.size() >= kKeptSteps) steps_.clear();
    RestrictionSteps& made = steps_.emplace_back(carriers, RestrictionSteps{}).second;
    std::vector<RestrictionStep>& steps = made.steps;
    // The table holds at most MAX_NB_RESTRICTIONS records: an index fits the
    // step's 16 bits.
    static_assert(MAX_NB_RESTRICTIONS <= UINT16_MAX);
    const size_t count = std::min(walk.size(), static_cast<size_t>(UINT16_MAX) + 1);
    for (size_t i = 0; i < count; ++i) {
        const RestrictionWalkEntry& entry = walk[i];
        if ((entry.carrierMask & carriers) == 0) continue;
        const RestrictionCarrierOutcome outcome = CarrierOutcome(entry, carriers);
        RestrictionStep& step = steps.emplace_back();
        step.fieldOffset = entry.fieldOffset;
        step.fieldWidth = entry.fieldWidth;
        // The index in the table, which differs from the step's own position as soon as a record
        // was passed over.
        step.record = static_cast<uint16_t>(i);
        step.outcome = static_cast<uint8_t>((outcome.required ? RestrictionStep::kRequired : 0) |
                                            (outcome.optional ? RestrictionStep::kOptional : 0) |
                                            (outcome.special ? RestrictionStep::kSpecial : 0));
        step.serviceLine = entry.serviceLine;
        step.lineGate = entry.lineGate;
        step.line = entry.line;
        step.shareGroup = entry.shareGroup;
    }
    // This is the count for the whole table, so a group number always fits, though this list may
    // hold one member of a group or none.
    made.shareGroups = shareGroups_;

    for (size_t i = steps.size(); i-- > 0;) {
        RestrictionStep& step = steps[i];
        if (step.lineGate == EditRestriction::kNoLineGate) continue;
        const RestrictionStep* next = i + 1 < steps.size() ? &steps[i + 1] : nullptr;
        const bool continued = next != nullptr && next->lineGate == step.lineGate &&
                               next->serviceLine == step.serviceLine + 1 &&
                               next->gateRun < UINT16_MAX;
        step.gateRun = static_cast<uint16_t>(continued ? next->gateRun + 1 : 1);
    }

    // Runs of optional steps with places, grouped by their fields.
    const auto runnable = [&](size_t i) {
        // The comparison is for equality, so a step that is also required or special for these
        // carriers does not qualify.
        return steps[i].outcome == RestrictionStep::kOptional &&
               steps[i].fieldOffset != kNoWalkPlace;
    };
    std::map<std::vector<uint64_t>, uint16_t> groups;
    for (size_t i = 0; i < steps.size();) {
        if (!runnable(i)) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < steps.size() && end - i < RestrictionStep::kBlankRunLimit && runnable(end))
            ++end;
        // A single step is not worth a run and keeps its defaults. The test on the map's size
        // keeps the group number within 16 bits.
        if (end - i >= 2 && groups.size() < UINT16_MAX) {
            std::vector<uint64_t> fields;
            for (size_t k = i; k < end; ++k)
                fields.push_back(uint64_t{steps[k].fieldOffset} << 16 | steps[k].fieldWidth);
            // A list of fields seen before keeps its number, because emplace leaves an existing
            // entry alone. A new one takes the size from before the insertion, so numbering starts
            // at 0.
            const auto [at, added] =
                groups.emplace(std::move(fields), static_cast<uint16_t>(groups.size()));
            // Only the first step of a run carries its length and group; the others keep their
            // defaults.
            steps[i].blankRun = static_cast<uint16_t>(end - i);
            steps[i].blankGroup = at->second;
            // True when the run starts on a service line and each step is one line further: 3, 4,
            // 5 qualifies, 3, 3, 4 does not.
            bool lines = steps[i].line >= 0;
            for (size_t k = i + 1; k < end && lines; ++k)
                lines = steps[k].line == steps[i].line + static_cast<int>(k - i);
            steps[i].blankRunLines = lines ? 1 : 0;
        }
        // Moves past the run whether or not it was recorded, so runs never overlap; one cut at the
        // limit goes on as a new run.
        i = end;
    }
    made.runGroups = groups.size();
    return made;
}

} // namespace corvix
