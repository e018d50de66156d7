/*
 * Splits a free-form person name into last, first, middle initial and suffix. SplitPersonName
 * copies and cleans the field, strips titles and suffixes when there are more than two words, then
 * assigns what is left by word count, name order and known particles such as "VAN DER". Removed
 * pieces are overwritten with blanks, so positions stay valid and the later word scan simply skips
 * the gaps. Titles come from the caller, and doubtful ones are only reported through the log
 * writer.
 */
#include "claims/shell/person_name.h"

#include <algorithm>
#include <array>

#include "claims/shell/text_helpers.h"

namespace corvix {
namespace {

constexpr size_t kNameInput = 52;
constexpr size_t kLastMax = 20;
constexpr size_t kFirstMax = 12;
constexpr size_t kSuffixMax = 3;

constexpr std::array<std::string_view, 15> kParticles = {"MC",   "MAC", "VAN",  "VAN DE", "VAN DER",
                                                         "VON",  "O'",  "D'",   "LA",     "CDE",
                                                         "C DE", "DEL", "DELA", "DE LA",  "DE"};

struct SuffixPattern {
    std::string_view pattern;
    std::string_view suffix;
};
// Every pattern ends in a blank, so a suffix at the end of the name matches only because
// SplitPersonName appends one first.
constexpr std::array<SuffixPattern, 4> kSuffixes = {
    {{" JR ", "JR"}, {" SR ", "SR"}, {"III ", "III"}, {" IV ", "IV"}}};

// The match found by FindPhraseSkippingDots ends a word.
bool EndsAtWordBoundary(std::string_view name, size_t end) {
    // end is the index of the last matched character, not one past it. " MD" is accepted in "ANN
    // LEE MD" but not in "ANN MDLER", where "L" follows; a phrase ending in a blank is its own
    // boundary.
    return end + 1 >= name.size() || name[end + 1] == ' ' || name[end] == ' ';
}

// Both ends are inclusive, and an end past the name is cut to its length.
void BlankRange(std::string& name, size_t start, size_t end) {
    std::fill(name.begin() + static_cast<std::ptrdiff_t>(start),
              name.begin() + static_cast<std::ptrdiff_t>(std::min(end + 1, name.size())), ' ');
}

void Assign(std::string& out, std::string_view value, size_t maximum) {
    out.assign(value.substr(0, std::min(maximum, value.size())));
}

// Two words joined by one blank form a particle.
bool IsParticlePair(std::string_view a, std::string_view b) {
    // The size test comes first: it keeps p[a.size()] in range and stops the two words from
    // overlapping. "DE" and "LA" need 2 + 1 + 2 = 5 characters, as in "DE LA".
    for (std::string_view p : kParticles)
        if (p.size() == a.size() + 1 + b.size() && p.starts_with(a) && p[a.size()] == ' ' &&
            p.ends_with(b))
            return true;
    return false;
}

bool HasDigit(std::string_view word) {
    return std::any_of(word.begin(), word.end(), IsDigitByte);
}

} // namespace

// Commas and dots separate words as blanks do, so "SMITH,JOHN A." counts 3.
int CountWords(std::string_view text) {
    int words = 0;
    bool inWord = false;
    for (char c : text) {
        const bool separator = IsWhiteSpace(c) || c == ',' || c == '.';
        if (!separator && !inWord) ++words;
        inWord = !separator;
    }
    return words;
}

bool IsNameParticle(std::string_view word) {
    return std::find(kParticles.begin(), kParticles.end(), word) != kParticles.end();
}

// Counts what would remain if start to end, both inclusive, were blanked, looking at the first 52
// characters only. "DR ANN LEE" without 0 to 2 gives 2.
int CountWordsWithoutRange(std::string_view name, size_t start, size_t end) {
    const size_t n = std::min(name.size(), kNameInput);
    int words = 0;
    bool inWord = false;
    for (size_t i = 0; i < n; ++i) {
        const bool separator = (i >= start && i <= end) || name[i] == ' ' || name[i] == '\t';
        if (!separator && !inWord) ++words;
        inWord = !separator;
    }
    return words;
}

void RemoveTitles(std::string& name, std::span<const std::string> titles,
                  const ProcessLogWriter& log) {
    size_t start = 0;
    size_t end = 0;
    if (FindPhraseSkippingDots(name, " MD", start, end) && EndsAtWordBoundary(name, end))
        BlankRange(name, start, end);

    // Only a leading "DR" followed by a blank is taken, so a name such as "DRAKE" is left alone.
    if (name.starts_with("DR "))
        BlankRange(name, 0, 2);
    else if (name.starts_with("DR. "))
        BlankRange(name, 0, 3);

    std::string phrase;
    for (const std::string& title : titles) {
        if (title.empty()) continue; // a blank title would match every blank
        phrase.assign(1, ' ').append(title);
        // A title is removed only if at least two words remain, so that a first and a last name
        // can still be told apart.
        if (FindPhraseSkippingDots(name, phrase, start, end) && EndsAtWordBoundary(name, end) &&
            CountWordsWithoutRange(name, start, end) > 1)
            BlankRange(name, start, end);
        phrase.assign(title).push_back(' ');
        // At the very start the word may be a real name, so it is logged and kept. The writer may
        // be empty, in which case nothing is reported.
        if (FindPhraseSkippingDots(name, phrase, start, end) && start == 0 && log) {
            std::string warning = "***WARNING*** Found what might be a title at the beginning of "
                                  "a name: '";
            warning.append(name).append("'.\n*** It will not be removed and will be passed on "
                                        "to the insurance company.\n");
            log(warning);
        }
    }
}

// Returns false when a word holding a digit was dropped; the parts are still filled from the other
// words. Middle and suffix are cleared on entry, so nothing is carried over from an earlier name.
bool SplitPersonName(std::string_view field, PersonNameParts& parts, std::string_view order,
                     std::span<const std::string> titles, const ProcessLogWriter& log) {
    parts.middle.clear();
    parts.suffix.clear();
    bool result = true;

    std::string name(field.substr(0, std::min(field.size(), kNameInput)));
    TrimBlanks(name);
    if (name == "SAME") {
        parts.last = name;
        return true;
    }
    ReplaceChar(name, kNameInput + 1, '.', ' ');
    ReplaceChar(name, kNameInput + 1, ',', ' ');
    ReplaceChar(name, kNameInput + 1, ';', ' ');

    const int wordCount = CountWords(name);
    // With two words or fewer, a word that looks like a title or suffix may be the name itself, so
    // nothing is stripped.
    if (wordCount > 2) {
        RemoveTitles(name, titles, log);
        name.push_back(' ');
        for (const SuffixPattern& s : kSuffixes) {
            // The loop does not stop at a hit: each pattern found is blanked, and the last one in
            // table order sets the suffix.
            const size_t at = name.find(s.pattern);
            if (at == std::string::npos) continue;
            parts.suffix.assign(s.suffix);
            BlankRange(name, at, at + s.pattern.size() - 1);
        }
        TrimBlanks(name);
    }
    if (wordCount == 0) {
        parts.last.clear();
        parts.first.clear();
        parts.middle.clear();
        parts.suffix.clear();
        return true;
    }

    // Up to five words; those holding a digit are dropped.
    std::array<std::string_view, 5> words;
    size_t n = 0;
    // The words are views into name, so name must not change from here on.
    const std::string_view text(name);
    size_t p = 0;
    // A dropped word still uses up one of the five reads.
    for (int read = 0; read < 5; ++read) {
        while (p < text.size() && IsWhiteSpace(text[p]))
            ++p;
        if (p >= text.size()) break;
        const size_t s = p;
        while (p < text.size() && !IsWhiteSpace(text[p]))
            ++p;
        const std::string_view word = text.substr(s, p - s);
        if (HasDigit(word))
            result = false;
        else
            words[n++] = word;
    }

    // Names of several words are put together in the output itself.
    auto assignJoined = [&](std::string& out, size_t from, size_t to, size_t maximum) {
        // The limit applies to the joined text, blanks included, not to each word.
        out.assign(words[from]);
        for (size_t i = from + 1; i <= to; ++i)
            out.append(1, ' ').append(words[i]);
        if (out.size() > maximum) out.resize(maximum);
    };
    const bool lastFirst = order == kLastNameFirst;
    if (n == 2) {
        Assign(parts.first, lastFirst ? words[1] : words[0], kFirstMax);
        Assign(parts.last, lastFirst ? words[0] : words[1], kLastMax);
    } else if (n == 3) {
        // First name first: "JOHN MC DONALD" gives last "MC DONALD" and no middle, while "JOHN
        // PAUL SMITH" gives last "SMITH" and middle "P".
        if (!lastFirst) {
            Assign(parts.first, words[0], kFirstMax);
            if (IsNameParticle(words[1])) {
                assignJoined(parts.last, 1, 2, kLastMax);
            } else {
                Assign(parts.last, words[2], kLastMax);
                parts.middle.assign(1, words[1][0]);
            }
        } else if (IsNameParticle(words[0])) {
            assignJoined(parts.last, 0, 1, kLastMax);
            Assign(parts.first, words[2], kFirstMax);
        } else {
            Assign(parts.last, words[0], kLastMax);
            Assign(parts.first, words[1], kFirstMax);
            parts.middle.assign(1, words[2][0]);
        }
    } else if (n >= 4) {
        // Only the first four words are used; a fifth is ignored. "JAN VAN DER BERG" gives last
        // "VAN DER BERG"; "MARY ANN DE LUCA" has no particle pair at "ANN DE", so it gives last
        // "DE LUCA" and middle "A".
        if (!lastFirst) {
            Assign(parts.first, words[0], kFirstMax);
            if (IsParticlePair(words[1], words[2])) {
                assignJoined(parts.last, 1, 3, kLastMax);
            } else {
                assignJoined(parts.last, 2, 3, kLastMax);
                parts.middle.assign(1, words[1][0]);
            }
        } else if (IsParticlePair(words[0], words[1])) {
            assignJoined(parts.last, 0, 2, kLastMax);
            Assign(parts.first, words[3], kFirstMax);
        } else {
            // Without a particle pair the last name is still taken as two words: "DE LUCA MARY
            // ANN" gives "DE LUCA", "MARY" and "A".
            assignJoined(parts.last, 0, 1, kLastMax);
            Assign(parts.first, words[2], kFirstMax);
            parts.middle.assign(1, words[3][0]);
        }
    }
    if (parts.suffix.size() > kSuffixMax) parts.suffix.resize(kSuffixMax);
    TrimBlanks(parts.middle);
    return result;
}

} // namespace corvix
