// Splits the one free-text person name of a claim (patient, insured,
// physician) into the last name, first name, middle initial and
// generational suffix that carrier formats need: the practice's name order
// is honoured, titles and degrees go, JR, SR, III and IV become the suffix,
// particles such as VAN DER stay with the last name and words holding digits
// are dropped.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace corvix {

struct PersonNameParts {
    std::string last;   // at most 20 bytes
    std::string first;  // at most 12 bytes
    std::string middle; // at most 1 byte
    std::string suffix; // at most 3 bytes
};

// Receives the warnings meant for the process log; an empty function when
// the log is not open.
using ProcessLogWriter = std::function<void(std::string_view)>;

// The name order that means "last name first"; any other text means first
// name first.
inline constexpr std::string_view kLastNameFirst = "LAST";

// Splits the first 52 bytes of `field` into `parts`. The middle initial and
// suffix are always cleared first; the last and first names are left as they
// were when fewer than two words remain. "SAME" is copied to the last name.
// `titles` is the practice's title list (titles.dat). Returns false when a
// word holding a digit had to be dropped.
bool SplitPersonName(std::string_view field, PersonNameParts& parts, std::string_view order,
                     std::span<const std::string> titles, const ProcessLogWriter& log = {});

// The number of runs of bytes other than white space, "," and ".".
int CountWords(std::string_view text);

// True for "MC", "MAC", "VAN", "VAN DE", "VAN DER", "VON", "O'", "D'", "LA",
// "CDE", "C DE", "DEL", "DELA", "DE LA" and "DE" (exact, case counts).
bool IsNameParticle(std::string_view word);

// Blanks out the degree " MD" (its letters may be spaced or dotted), a
// leading "DR " or "DR. " and each listed title that follows a blank at a
// word boundary while more than one word would remain. A listed title at the
// very start of the name is kept and reported through `log`.
void RemoveTitles(std::string& name, std::span<const std::string> titles,
                  const ProcessLogWriter& log = {});

// The number of blank- or tab-separated words the first 52 bytes of `name`
// would hold with bytes start to end (inclusive) blanked.
int CountWordsWithoutRange(std::string_view name, size_t start, size_t end);

} // namespace corvix
