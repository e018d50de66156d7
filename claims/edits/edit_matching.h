// The argument matching that the edit conditions and validations share: a
// claim text against a term's value list (patterns and ranges), ICD-9 codes
// against code ranges, substring lists, and the helpers that find the
// service line or payer line a field belongs to.
//
// Rule files rely on every quirk here: the range flags of a list are kept
// for the whole list, so a range with a non-numeric end makes every later
// range of the list compare by characters (A-Z, 100-199 admits 1500), and
// characters compare as signed bytes.
#pragma once

#include <string_view>
#include <vector>

#include "claims/edits/edit_restrictions.h"
#include "claims/edits/ub_box_map.h"

namespace corvix {

// 1 when the text matches one of the arguments, walked in order: a single
// value by MatchPattern, a range as whole numbers, decimal numbers or
// characters, chosen by flags kept across the list.
int MatchesArgumentList(std::string_view text, const std::vector<TermArgument>& list);
// Works out each argument's range flags and decimal values for
// MatchesArgumentList, once for a list it will be given every time.
void ReadRangeFlags(std::vector<TermArgument>& list);
// 1 when the texts have the same length and every character is equal, a
// lowercase "x" of the pattern matching any character.
int MatchPattern(std::string_view pattern, std::string_view text);
// 1 when, at every position of the low text, the low text has a lowercase
// "x" or the text's character (signed) lies between the low and high
// characters there. Characters past the low text are not looked at.
int MatchCharacterRange(std::string_view low, std::string_view high, std::string_view text);
// 1 when the ICD-9 code, given its decimal point and without its leading
// letter, matches one of the arguments: a single value as a pattern, a
// range by letter and decimal value.
int MatchesIcd9Ranges(std::string_view code, const std::vector<TermArgument>& list);
// 1 when one of the single-value arguments occurs in the text; ranges are
// ignored.
int ContainsAnyArgument(std::string_view text, const std::vector<TermArgument>& list);

// Compares two texts of digits as whole numbers of any length: -1, 0 or 1.
// Leading zeros do not count; the empty text is 0.
int CompareWholeNumbers(std::string_view a, std::string_view b);

// The line (0 to 91) of a service-line field (boxes 42 to 48 and the two
// modifiers); -1 for any other field.
int ServiceLineIndex(const BoxField& field);
// The payer line (0, 1, 2 for A, B, C) of a field of the payer, insured
// and employer groups (boxes 50 to 55 and 58 to 66); -1 for any other.
int PayerLineOf(const BoxField& field);

} // namespace corvix
