// The address parser of a UB-92 run: splits addresses printed by the
// practice-management system into address lines, city, a two-letter state
// and a zip, cleans the parts, reports fields it cannot make sense of to the
// process log and tells whether an address is a post-office box. The run
// owns one parser, loaded once from address.list; the claim edits use the
// same instance.
//
// Claim addresses are outside input: every copy is cut to the width of the
// field it lands in, and every token loop moves forward.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "claims/address/abbreviation_set.h"

namespace corvix {

class ProcessLog;

// ---- widths --------------------------------------------------------------------

// The field buffers of a print-image address group.
inline constexpr size_t kAddressFieldSize = 70;
// Outputs of ParseAddressLines and ParseCommaAddress.
inline constexpr size_t kAddress1Width = 41;
inline constexpr size_t kAddress23Width = 55;
inline constexpr size_t kCityWidth = 30;
inline constexpr size_t kStateWidth = 2;
inline constexpr size_t kZipWidth = 15;
// Input lines of ParseAddressLines and their remains.
inline constexpr size_t kAddressLineWidth = 50;
// What ParseCityStateZip collects from tokens.
inline constexpr size_t kTokenCityLimit = 70;
inline constexpr size_t kTokenZipLimit = 12;

// ---- layout codes --------------------------------------------------------------------

// Where a field stands on the printed form.
struct FieldPosition {
    int column = 0;
    int line = 0;
    bool operator==(const FieldPosition&) const = default;
};

// The layout code (0 to 7) of an address group says which of its fields
// share one print position, and so which field holds the text of the others.
// Each name lists the parts one field holds; the three single-bit layouts are
// the bits the others are made of. Codes are plain ints where they are passed
// around, since they come from the form's print positions; a code outside 0
// to 7 splits nothing.
enum AddressLayout : int {
    kLayoutSeparate = 0,               // address, city, state and zip each in its own field
    kLayoutStateZip = 1,               // state and zip in the state field
    kLayoutCityState = 2,              // city and state in the city field
    kLayoutCityStateZip = 3,           // city, state and zip in the city field
    kLayoutAddressCity = 4,            // address and city in the address field
    kLayoutAddressCityAndStateZip = 5, // as kLayoutAddressCity and kLayoutStateZip together
    kLayoutAddressCityState = 6,       // address, city and state in the address field
    kLayoutAddressCityStateZip = 7,    // everything in the address field
};

// The layout code of an address group from the print positions of its
// address, city, state and zip fields: bit 2 when address and city share a
// position, bit 1 when city and state do, bit 0 when state and zip do.
int AddressLayoutOf(FieldPosition address, FieldPosition city, FieldPosition state,
                    FieldPosition zip);

// ---- text tests ------------------------------------------------------------------------

// Drops a trailing "USA" from the text itself, then true when five or more
// characters remain, every one a digit or "-".
bool IsZipText(std::string& text);
// The same test on a copy of at most 55 characters; the text is unchanged.
bool IsZipTextCopy(std::string_view text);
// Exactly two characters other than ".".
bool LooksLikeState(std::string_view text);
// `a` followed directly by `b` is a zip text, and so is `a` alone.
bool JoinsToZip(std::string_view a, std::string_view b);
// 1 when `last` (only digits and "-") holds 5 or 9 digits; else 2 when
// `previous` (only digits and "-") holds 5 digits and `last` holds 4; else 0.
int ZipTokens(std::string_view previous, std::string_view last);
// The words of a text, split at every run of blanks, commas and semicolons.
std::vector<std::string> TokenizeAddress(std::string_view text);
// Tokens [first, end) joined with single blanks.
std::string JoinTokens(const std::vector<std::string>& tokens, size_t first, size_t end);

// ---- splitting operations ------------------------------------------------------------

// City, state and zip out of one text (cut to 69 characters); the three
// outputs start empty.
void ParseCityStateZip(std::string_view text, std::string& city, std::string& state,
                       std::string& zip);
// The trailing run of digits and "-" becomes the zip (a trailing "USA" cut
// first); the rest, letters and digits only, stays in the text.
void SplitTrailingZip(std::string& text, std::string& zip);
// The trailing run of letters and points (never the first character)
// becomes the state, with one "," or ";" just before it cut away.
void SplitTrailingState(std::string& text, std::string& state);
// What follows the last "," or ";" (never the first character) becomes the
// tail; without one the whole text does and the text becomes empty.
void SplitAtLastSeparator(std::string& text, std::string& tail);
// A zip (one token, or five and four digits in two) and a state-like word in
// front of it come off the end of the text; a last "USA" is skipped. A text
// of "USA" alone leaves text, state and zip empty. Outputs not found keep
// their texts.
void SplitStateZipTokens(std::string& text, std::string& state, std::string& zip);
// Tries the text after its first, second and third "," or ";" as a city
// line; the first that gives a two-letter state and a zip wins and the text
// ends before that separator. Otherwise city, state and zip are emptied.
void SplitAtCityLine(std::string& text, std::string& city, std::string& state, std::string& zip);
// Removes text already taken for an output from a free address line as a
// whole word; a nine-character zip not found whole goes as its five and four
// digits when both are there. A line left with only blanks, commas and dashes
// becomes empty. False when nothing was removed.
bool RemoveUsedText(std::string& line, std::string_view used, bool isZip);

// The parts a comma parse of a one-line address still looks for, as the bits
// of its code; the free-lines parse leaves out what it found on other lines
// (8 after city, state and zip; 12 after state and zip; 14 after the zip; 15
// for everything). Only the state and zip bits change the parse: with either
// set, a trailing state and zip come off the line before a PO box phrase is
// looked for.
enum CommaAddressPart : int {
    kFindZip = 1,
    kFindState = 2,
    kFindCity = 4,
    kFindAddressLines = 8,
};

// ---- the parser ------------------------------------------------------------------------------

// The outputs of ParseAddressLines. Outputs a branch does not name keep what
// the caller put in them; the remains are always written.
struct AddressLineOutputs {
    std::string address1;
    std::string address2;
    std::string address3;
    std::string city;
    std::string state;
    std::string zip;
    std::array<std::string, 4> remains;
};

class CAddressParser {
public:
    // The run's parser is CAddressParser("address.list", "Address Abbreviations").
    CAddressParser(std::string fileName, std::string description);
    ~CAddressParser();
    CAddressParser(const CAddressParser&) = delete;
    CAddressParser& operator=(const CAddressParser&) = delete;

    // Reads the four word sets from the file in `directory` (zipped: a ZIP
    // archive of that name holding a member of the same name). True when all
    // four sections loaded. Failures are written to the log when it is given
    // and open, else shown through the shell's prompter.
    bool LoadAddressAbbreviation(std::string_view directory, bool zipped, ProcessLog* log);
    // True when the phrase is an entry of the PO box set (exact comparison).
    bool IsPoBoxAbbreviation(std::string_view phrase) const;
    void ClearAbbreviations();

    // The first PO box phrase from token `first` on, tried at each start
    // while two or more tokens remain, three words before two before one:
    // `start` is its first token, `end` the token after it.
    bool FindPoBox(const std::vector<std::string>& tokens, size_t first, size_t& start,
                   size_t& end) const;
    // The text is not empty and holds a PO box phrase.
    bool IsPoBoxAddress(std::string_view text) const;
    // With a PO box phrase the text becomes the phrase and the word after it
    // and the rest the words after those; without one the rest is emptied.
    void SplitPoBox(std::string& text, std::string& rest) const;

    // Splits and cleans a print-image address group in place by its layout
    // code; writes the layout's message to the process log when the result
    // fails the layout's check.
    void FixAddressFields(std::string& address, std::string& line2, std::string& city,
                          std::string& state, std::string& zip, int layout) const;
    // The split itself: false, with the message, when the result fails the
    // layout's check.
    bool SplitAddressFields(std::string& address, std::string& line2, std::string& city,
                            std::string& state, std::string& zip, int layout,
                            std::string& message) const;
    // A one-line address split at commas (or, without four to six fields,
    // at a PO box phrase). The six fields are written back only when address
    // 2, city, state and zip all end up non-blank. `code` holds the
    // CommaAddressPart bits of what is still to be found on the line.
    void ParseCommaAddress(std::string& address1, std::string& address2, std::string& address3,
                           std::string& city, std::string& state, std::string& zip, int code) const;
    // An address given as up to four free lines (blank lines are skipped).
    void ParseAddressLines(const std::array<std::string, 4>& lines, AddressLineOutputs& out) const;

    const CAbbreviationSet& PoBoxSet() const { return poBox_; }
    const CAbbreviationSet& StreetSet() const { return street_; }
    const CAbbreviationSet& DirectionsSet() const { return directions_; }
    const CAbbreviationSet& SuiteSet() const { return suite_; }
    const std::string& GetErrorText() const { return errorText_; }
    const std::string& GetListPath() const { return listPath_; }

private:
    void Report(ProcessLog* log, const std::string& text) const;

    CAbbreviationSet poBox_;
    CAbbreviationSet street_;
    CAbbreviationSet directions_;
    CAbbreviationSet suite_;
    std::string listPath_;
    std::string description_;
    std::string errorText_;
    std::string fileName_;
};

} // namespace corvix
