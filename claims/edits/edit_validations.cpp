/*
 * Tests the run's current claim against the value lists, character sets, lengths and presence
 * rules of a restriction term. A gcev_ function picks the text to test through Field or Value or
 * straight from the claim, works out a plain yes or no, and in most cases lets Passes apply the
 * term's negation. It returns 1 for a pass, and also when the run has no claim; a failure is
 * reported before it returns 0. Character classes can be worked out beforehand by ReadTermClasses
 * and kept in the term; otherwise ReadClasses reads them at each evaluation, logging unknown names
 * through the run's edit state.
 */
#include "edit_validations.h"

#include <array>
#include <bitset>
#include <charconv>
#include <string>

#include "claims/edits/claim_run.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/shell/text_helpers.h"
#include "edit_log.h"
#include "edit_matching.h"
#include "edit_text.h"

namespace corvix {
namespace {

std::string_view Field(const EditRestriction& restriction, const Ub92ClaimRecord& claim) {
    return restriction.FieldView(claim);
}

// The tested value: the box argument when the term has one, else the
// restriction's field.
std::string_view Value(const EditRestriction& restriction, const RestrictionTerm& term,
                       const Ub92ClaimRecord& claim) {
    return term.boxArgument.IsNull() ? Field(restriction, claim) : term.boxArgument.View(claim);
}

// Negation flips the outcome: a test that holds passes a plain term and fails a negated one.
// Callers must hand in the plain test, or the negation would be applied twice.
bool Passes(bool test, const RestrictionTerm& term) {
    return test != term.negate;
}

// The composed detail when the restriction has no invalid text of its own.
std::string Composed(const EditRestriction& restriction, std::string detail) {
    // Callers build the detail before it is known to be needed; it is dropped here when the
    // restriction brings its own text.
    return IsBlank(restriction.invalidText) ? std::move(detail) : std::string();
}

// Reports under the restriction's own display name. gcev_value_code_in_ranges goes past this
// helper when it has to name a single slot instead.
void Report(ClaimRun& run, const EditRestriction& restriction, std::string_view detail,
            std::string_view data) {
    ReportRestrictionError(run, restriction, restriction.displayName, restriction.errorNumber,
                           detail, data);
}

// The data of a value-list failure: the value, or the restriction's field
// when the restriction has its own invalid text.
std::string_view ValueData(const EditRestriction& restriction, const RestrictionTerm& term,
                           const Ub92ClaimRecord& claim) {
    return IsBlank(restriction.invalidText) ? Value(restriction, term, claim)
                                            : Field(restriction, claim);
}

// Keeps the order of the term's values: a range 10 to 20 followed by the single value 35 gives
// "10-20, 35". A term without values gives an empty text.
std::string ArgumentList(const RestrictionTerm& term) {
    std::string out;
    for (size_t i = 0; i < term.values.size(); ++i) {
        if (i > 0) out += ", ";
        const TermArgument& argument = term.values[i];
        out += argument.low;
        if (!argument.single) out += "-" + argument.high;
    }
    return out;
}

// The characters the class names of an "allow" or "names" term admit.
struct AllowedCharacters {
    // When set, the bitset no longer matters and every byte is admitted.
    bool any = false;
    std::bitset<256> admitted;

    // The cast keeps bytes above 127 from becoming negative where char is signed; as an index such
    // a value would be far beyond 256, and test() would throw.
    bool Admits(char c) const { return any || admitted.test(static_cast<unsigned char>(c)); }
};

// One class name and the characters it stands for; a name may bring several, as "parenthesis"
// brings both brackets.
struct CharacterClass {
    std::string_view name;
    std::string_view characters;
};

// Some characters have more than one name, such as "hyphen", "dash" and "minus". The words "any",
// "alpha" and "numeric" are handled in AdmitClasses before this table is searched, so an entry
// with one of those names would never be reached.
constexpr CharacterClass kClasses[] = {
    {"period", "."},        {"dot", "."},        {"comma", ","},          {"hyphen", "-"},
    {"dash", "-"},          {"minus", "-"},      {"slash", "/"},          {"frontslash", "/"},
    {"space", " "},         {"apostrophe", "'"}, {"singlequote", "'"},    {"exclamation", "!"},
    {"doublequote", "\""},  {"ampersand", "&"},  {"parenthesis", "()"},   {"plus", "+"},
    {"semicolon", ";"},     {"question", "?"},   {"equal", "="},          {"percent", "%"},
    {"tilde", "~"},         {"at", "@"},         {"squarebracket", "[]"}, {"underscore", "_"},
    {"curlybracket", "{}"}, {"backslash", "\\"}, {"verticalbar", "|"},    {"lessthan", "<"},
    {"greaterthan", ">"},   {"pound", "#"},      {"dollar", "$"},
};

// Admits the characters of the term's class names; false when a name is
// unknown, which is logged (and counted, also in the edit state `log`) when
// `log` is given.
bool AdmitClasses(const RestrictionTerm& term, AllowedCharacters& out, EditEngineState* log) {
    // An unknown name does not end the loop: the remaining names still add their characters, and
    // each further unknown name gets its own log line.
    bool allKnown = true;
    auto admit = [&](char c) { out.admitted.set(static_cast<unsigned char>(c)); };
    for (const TermArgument& argument : term.values) {
        // A range is no class name; it is passed over without counting as unknown.
        if (!argument.single) continue;
        const std::string_view name = argument.low;
        if (EqualsIgnoringCase(name, "any")) {
            out.any = true;
            continue;
        }
        if (EqualsIgnoringCase(name, "alpha")) {
            // Adding 32 turns an ASCII capital into its small letter, 'A' (65) into 'a' (97), so
            // both cases are admitted.
            for (char c = 'A'; c <= 'Z'; ++c) {
                admit(c);
                admit(static_cast<char>(c + 32));
            }
            continue;
        }
        if (EqualsIgnoringCase(name, "numeric")) {
            for (char c = '0'; c <= '9'; ++c)
                admit(c);
            continue;
        }
        bool known = false;
        for (const CharacterClass& cls : kClasses)
            if (EqualsIgnoringCase(name, cls.name)) {
                for (char c : cls.characters)
                    admit(c);
                known = true;
                break;
            }
        if (known) continue;
        allKnown = false;
        if (log)
            WriteEditLogLine(*log,
                             FormatText("***ERROR: unexpected parameter to the 'allow' function: "
                                        "'%s'. Notify Pellora Claims with this message",
                                        argument.low.c_str()),
                             true);
    }
    return allKnown;
}

// The term's class characters: as worked out when the term was parsed, or,
// for a term with an unknown name (or one not parsed), read now, each
// unknown name logged every time a term is evaluated.
AllowedCharacters ReadClasses(ClaimRun& run, const RestrictionTerm& term) {
    AllowedCharacters out;
    if (term.classesRead) {
        out.any = term.anyClass;
        out.admitted = term.classCharacters;
        return out;
    }
    // The false result for an unknown name is not needed here: the known classes still apply, and
    // the unknown name simply admits nothing.
    AdmitClasses(term, out, &run.edit);
    return out;
}

// The length of the field, written as a decimal number, against the list.
bool LengthMatches(std::string_view field, const RestrictionTerm& term) {
    // A 64-bit size has at most 20 digits, so the buffer always suffices and the conversion cannot
    // fail. to_chars writes no closing NUL, hence the view is cut at the returned pointer. A field
    // of 9 characters is matched as the text "9", which lets lengths use the same list and range
    // syntax as values.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, field.size());
    return MatchesArgumentList(std::string_view(digits, static_cast<size_t>(written.ptr - digits)),
                               term.values) != 0;
}

} // namespace

// Must run again if the term's values change, since ReadClasses trusts the stored set once
// classesRead is true. With an unknown name classesRead stays false, and the partial set stored
// here is not used.
void ReadTermClasses(RestrictionTerm& term) {
    AllowedCharacters allowed;
    term.classesRead = AdmitClasses(term, allowed, nullptr);
    term.anyClass = allowed.any;
    term.classCharacters = allowed.admitted;
}

std::string AllowedValuesText(const RestrictionTerm& term) {
    return (term.negate ? "Disallowed value(s) [" : "Allowed value(s) [") + ArgumentList(term) +
           "]";
}

std::string AllowedLengthsText(const RestrictionTerm& term) {
    return (term.negate ? "Disallowed length(s) [" : "Allowed length(s) [") + ArgumentList(term) +
           "]";
}

std::string RangesRequiredText(const RestrictionTerm& term, std::string_view subject) {
    return std::string(subject) + " in the range(s) [" + ArgumentList(term) +
           (term.negate ? "] must not exist." : "] is required.");
}

// Slots count from 0, twelve to a page: slot 13 has remainder 1 and quotient 1, giving "39b pg 2".
std::string ValueCodeSlotLabel(size_t k) {
    static constexpr std::string_view kLabels[12] = {"39a", "39b", "39c", "39d", "40a", "40b",
                                                     "40c", "40d", "41a", "41b", "41c", "41d"};
    return std::string(kLabels[k % 12]) + FormatText(" pg %d", static_cast<int>(k / 12 + 1));
}

// A blank value is not excused; it goes to the list match like any other.
int gcev_in_ranges(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const bool test = MatchesArgumentList(Value(restriction, term, *claim), term.values);
    if (Passes(test, term)) return 1;
    Report(run, restriction, Composed(restriction, AllowedValuesText(term)),
           ValueData(restriction, term, *claim));
    return 0;
}

// Reads the claim's DRG directly, so neither the restriction's field nor a box argument plays a
// part, and the DRG is the reported data even when the restriction has its own text.
int gcev_drg_in_ranges(ClaimRun& run, const EditRestriction& restriction,
                       const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view drg = claim->drg_code.View();
    if (Passes(MatchesArgumentList(drg, term.values), term)) return 1;
    Report(run, restriction, Composed(restriction, AllowedValuesText(term)), drg);
    return 0;
}

// The test holds when every character is admitted, so an empty value passes a plain term and fails
// a negated one. Negation turns round that whole result: with the class "numeric", a negated term
// fails "123" but passes "12A".
int gcev_allow(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const AllowedCharacters allowed = ReadClasses(run, term);
    bool test = true;
    for (char c : Value(restriction, term, *claim))
        if (!allowed.Admits(c)) {
            test = false;
            break;
        }
    if (Passes(test, term)) return 1;
    Report(run, restriction, Composed(restriction, AllowedValuesText(term)),
           ValueData(restriction, term, *claim));
    return 0;
}

int gcev_names(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const AllowedCharacters allowed = ReadClasses(run, term);
    const std::string_view value = Value(restriction, term, *claim);
    // The first character must be a letter whatever the classes say, and an empty value fails the
    // test. The classes govern only the rest: "O'Neil" needs both "alpha" and "apostrophe".
    bool test = !value.empty() && IsAlphaByte(value.front());
    for (size_t i = 1; test && i < value.size(); ++i)
        if (!allowed.Admits(value[i])) test = false;
    if (Passes(test, term)) return 1;
    // The precision in the format cuts the list of classes to 130 characters, so a long term
    // cannot crowd out the note after it.
    const std::string detail = FormatText(
        "First character must be A-Z and the rest must be one of the following: %.130s    "
        "(Note: To insure recognition of names, do not use more than first, middle and last "
        "name. Some companies don't allow embedded spaces.)",
        AllowedValuesText(term).c_str());
    Report(run, restriction, Composed(restriction, detail), ValueData(restriction, term, *claim));
    return 0;
}

int gcev_chars(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    if (Passes(LengthMatches(Field(restriction, *claim), term), term)) return 1;
    Report(run, restriction, Composed(restriction, AllowedLengthsText(term)),
           Value(restriction, term, *claim));
    return 0;
}

// Negation covers the two checks together: with length 9 listed, "12345678A" fails the digit
// check, so a plain term fails and a negated one passes.
int gcev_digits(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view field = Field(restriction, *claim);
    if (Passes(IsAllDigits(field) && LengthMatches(field, term), term)) return 1;
    Report(run, restriction,
           Composed(restriction, AllowedLengthsText(term) + ". Must contain only digits."),
           Value(restriction, term, *claim));
    return 0;
}

// Works like gcev_digits, with letters admitted too: a punctuation mark fails a plain term even
// when the length is listed.
int gcev_alnum(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view field = Field(restriction, *claim);
    if (Passes(IsAllAlnum(field) && LengthMatches(field, term), term)) return 1;
    Report(run, restriction, Composed(restriction, AllowedLengthsText(term)),
           Value(restriction, term, *claim));
    return 0;
}

// One argument found in the field is enough. The term's negation is not consulted.
int gcev_contains(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string_view field = Field(restriction, *claim);
    if (ContainsAnyArgument(field, term.values)) return 1;
    Report(run, restriction, "", field);
    return 0;
}

int gcev_box_exists(ClaimRun& run, const EditRestriction& restriction,
                    const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    // The rule binds only when the restriction's field is filled; a blank field passes plain and
    // negated terms alike.
    if (claim == nullptr || IsBlank(Field(restriction, *claim))) return 1;
    if (Passes(!IsBlank(term.boxArgument.View(*claim)), term)) return 1;
    Report(run, restriction,
           FormatText("Box %s must %sexist if this field exists.", term.boxArgumentName.c_str(),
                      term.negate ? "not " : ""),
           "");
    return 0;
}

int gcev_blank(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    EditEngineState& state = run.edit;
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    // Copied because the message below needs a NUL-terminated text, which a view does not promise.
    const std::string field(Field(restriction, *claim));
    if (Passes(IsBlank(field), term)) return 1;
    // Error 4510 is reported on the first claim of an input file only.
    if (restriction.errorNumber == 4510) {
        // The flag is looked at only after the test has failed, so passing claims do not use up
        // the one report. Once it is set, a further failure returns 1 as if it had passed.
        if (state.blank4510Reported) return 1;
        state.blank4510Reported = 1;
    }
    Report(run, restriction, "",
           FormatText("Box %s [%s] must %sbe blank", restriction.displayName.c_str(), field.c_str(),
                      term.negate ? "not " : ""));
    return 0;
}

int gcev_blank_or_zero(ClaimRun& run, const EditRestriction& restriction,
                       const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const std::string field(Field(restriction, *claim));
    // ReadDecimal gives 0 for text without leading digits, so "ABC" would count as zero without
    // the digit check. "000" passes as zero; "0.00" does not, because the point is not a digit.
    const bool test = IsBlank(field) || (IsAllDigits(field) && ReadDecimal(field) == 0);
    if (Passes(test, term)) return 1;
    Report(run, restriction, "",
           FormatText("Box %s [%s] must %sbe blank or zero", restriction.displayName.c_str(),
                      field.c_str(), term.negate ? "not " : ""));
    return 0;
}

// Unlike the other checks, this can report several times for one claim: if slots 0 and 13 fail,
// the messages name "39a pg 1" and "39b pg 2", and the result is 0.
int gcev_value_code_in_ranges(ClaimRun& run, const EditRestriction& restriction,
                              const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const bool ownText = !IsBlank(restriction.invalidText);
    int result = 1;
    for (size_t k = 0; k < claim->value_code.size(); ++k) {
        const std::string_view code = claim->value_code[k].View();
        // Empty slots are left out for plain and negated terms alike, so a claim without value
        // codes passes.
        if (IsBlank(code)) continue;
        if ((MatchesArgumentList(code, term.values) != 0) != term.negate) continue;
        // The restriction's own text names no slot, so one message stands for all failing slots
        // and the search stops.
        if (ownText) {
            Report(run, restriction, "", Field(restriction, *claim));
            return 0;
        }
        ReportRestrictionError(run, restriction, ValueCodeSlotLabel(k), restriction.errorNumber,
                               AllowedValuesText(term), code);
        result = 0;
    }
    return result;
}

// Looks for one filled code on the list, so a plain term fails on a claim without occurrence codes
// and a negated term passes. A negated term fails as soon as one code matches.
int gcev_exists_occ_code(ClaimRun& run, const EditRestriction& restriction,
                         const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    bool test = false;
    for (const FixedText<7>& code : claim->occurrence_code)
        if (!code.IsBlank() && MatchesArgumentList(code.View(), term.values)) {
            test = true;
            break;
        }
    if (Passes(test, term)) return 1;
    Report(run, restriction,
           Composed(restriction, RangesRequiredText(term, "At least one occurrence code")), "");
    return 0;
}

int gcev_at_least_one_svc_line(ClaimRun& run, const EditRestriction& restriction,
                               const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    // A code that reads as the number 1, such as "0001", does not count as a service line. Text
    // without leading digits reads as 0 and does count. The term is not used, so its values and
    // negation have no effect.
    for (const FixedText<15>& code : claim->revenue_code)
        if (!code.IsBlank() && ReadDecimal(code.View()) != 1) return 1;
    Report(run, restriction, "", Field(restriction, *claim));
    return 0;
}

} // namespace corvix
