/*
 * Writes and reads numbers by pictures such as "#,##0.00". The constructor of
 * SimpleNumberFormatter compiles one section into marked characters, a scale and counts of digit
 * positions; FormatValue and ParseInto then walk that compiled form without changing it.
 * SectionedNumberFormatter splits a picture at ";" and passes each number to its positive or
 * negative section. Only the Parse methods store a value, which GetInt later returns as an
 * integer.
 */
#include "msglib/format/Formatter.h"

#include "msglib/format/NumberText.h"
#include "msglib/text/Characters.h"

#include <charconv>
#include <cmath>

namespace msglib {

namespace {

// Longest number text the picture writer handles, as the fixed print buffer
// of the format allowed.
constexpr size_t kMaxPrinted = 79;

// The signed-overpunch character of a digit.
char16_t Overpunch(char16_t digit, bool negative) {
    if (digit == u'0') return negative ? u'}' : u'{';
    // The digits 1 to 9 become "A" to "I" when positive and "J" to "R" when negative: a negative
    // "2" is 50 + 25 = 75, "K". Zero does not fit this run and is handled above.
    return char16_t(digit + (negative ? 25 : 16));
}

// The text up to its first zero character, as a C string argument would be.
std::u16string_view UpToNul(std::u16string_view text) {
    size_t nul = text.find(u'\0');
    return nul == std::u16string_view::npos ? text : text.substr(0, nul);
}

} // namespace

Formatter::~Formatter() = default;

// ---------------------------------------------------------------------------
// SimpleNumberFormatter

SimpleNumberFormatter::SimpleNumberFormatter(std::u16string_view section) {
    // The order of the steps matters: literals are marked first, because the later scans use Is(),
    // which passes over marked characters.
    for (char16_t c : section)
        picture_.push_back({c, false});
    // A backslash marks the next character as a literal; a marked character
    // is no backslash, so "\\" escapes only once. The backslash stays.
    for (size_t i = 0; i + 1 < picture_.size(); ++i) {
        if (picture_[i].c == u'\\' && !picture_[i].literal) picture_[i + 1].literal = true;
    }
    // Without a "." or "v" the decimal position is the end of the picture, so all digit positions
    // count as integer ones.
    auto findDecimal = [this]() {
        for (size_t i = 0; i < picture_.size(); ++i)
            if (Is(i, u'.') || Is(i, u'v')) return i;
        return picture_.size();
    };
    size_t d = findDecimal();
    // Commas directly before the decimal position scale the value.
    while (d > 0 && Is(d - 1, u',')) {
        // Each erased comma multiplies the scale by 1000: "0,," ends as "0" with a scale of
        // 1000000, and 5000000 is written as "5".
        picture_.erase(picture_.begin() + ptrdiff_t(d - 1));
        --d;
        scale_ *= 1000.0;
    }
    for (size_t i = 0; i < picture_.size(); ++i)
        if (Is(i, u',')) grouping_ = true;
    if (grouping_) {
        // Commas before the decimal position are removed, since FormatValue places its own by
        // counting digits. After an erase the next character stands at i, so i stays and d moves
        // left.
        for (size_t i = 0; i < d;) {
            if (Is(i, u',')) {
                picture_.erase(picture_.begin() + ptrdiff_t(i));
                --d;
            } else {
                ++i;
            }
        }
    }
    for (size_t i = 0; i < picture_.size(); ++i)
        if (Is(i, u'%')) {
            // FormatValue divides by the scale, so 0.25 under "0%" is written as "25%". Only the
            // first percent sign counts.
            scale_ *= 0.01;
            break;
        }
    // From the first forced position up to the decimal position, and from the
    // decimal position up to the last forced position, "#" is forced too.
    size_t firstForced = picture_.size();
    size_t lastForced = picture_.size();
    for (size_t i = 0; i < picture_.size(); ++i) {
        if (Is(i, u'0') || Is(i, u'!')) {
            if (firstForced == picture_.size()) firstForced = i;
            lastForced = i;
        }
    }
    // Forcing fills the gaps between forced positions and the decimal position: "#0##.#0#" becomes
    // "#000.00#", with the outer "#" still optional.
    for (size_t i = firstForced; i < d; ++i)
        if (Is(i, u'#')) picture_[i].c = u'0';
    size_t last = lastForced;
    // An implied decimal writes no point, so every position behind it must produce a digit for the
    // text to be read back: "0v##" becomes "0v00".
    if (d < picture_.size() && Is(d, u'v')) last = picture_.size() - 1;
    if (last != picture_.size()) {
        for (size_t i = d; i <= last && i < picture_.size(); ++i)
            if (Is(i, u'#')) picture_[i].c = u'0';
    }
    decimal_ = int32_t(d);
    for (size_t i = 0; i < picture_.size(); ++i) {
        if (IsDigitPosition(i)) {
            ++digits_;
            if (i > d) ++fraction_;
        }
    }
}

// An index past the end gives false, so callers may test a position without checking the size
// first.
bool SimpleNumberFormatter::Is(size_t i, char16_t c) const {
    return i < picture_.size() && !picture_[i].literal && picture_[i].c == c;
}

// A "0" position writes a digit in any case, "#" only when the number has one there, and "!"
// writes a digit that carries the sign.
bool SimpleNumberFormatter::IsDigitPosition(size_t i) const {
    return Is(i, u'0') || Is(i, u'#') || Is(i, u'!');
}

// Shows the picture after the constructor's changes, so "#,##0" comes back as "###0". Backslashes
// are included.
std::u16string SimpleNumberFormatter::CompiledPicture() const {
    std::u16string out;
    for (const PicChar& p : picture_)
        out.push_back(p.c);
    return out;
}

int32_t NumberFormatter::GetInt() const {
    return TruncateToInt32(value_);
}

// Prints the number to s, strips the zeros it does not need, then walks the picture with p and the
// digits with si. It returns false, with result untouched, for a value that is not finite or too
// long to print.
bool SimpleNumberFormatter::FormatValue(double v, std::u16string& result) const {
    double x = v / scale_;
    if (!std::isfinite(x)) return false;
    bool negative = !(x >= 0);
    if (negative) x = -x;

    // Print with the fraction positions as precision, zero-padded to the
    // width of all digit positions (and the point).
    size_t width = size_t(digits_) + (fraction_ > 0 ? 1 : 0);
    if (width > kMaxPrinted || x >= 1e80) return false;
    char buffer[200];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed,
                                   fraction_ > 0 ? fraction_ : 0);
    if (ec != std::errc()) return false;
    std::string s(buffer, end);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    if (s.size() > kMaxPrinted) return false;

    // Leading zeros go, also when the number is all zeros: then only the "0"
    // positions of the picture write digits.
    size_t firstNonZero = s.find_first_not_of('0');
    s.erase(0, firstNonZero == std::string::npos ? s.size() : firstNonZero);
    size_t point = s.find('.');
    if (fraction_ > 0 && point != std::string::npos) {
        // Zeros at the end of the fraction go, so that optional positions stay empty: 2.5 under
        // "0.0#" is printed as "2.50", cut to "2.5" and written as "2.5".
        while (!s.empty() && s.back() == '0')
            s.pop_back();
    }
    // The number of integer digits left, 0 for a value below 1. With 7.5 under "000.00", s is
    // "7.5" and n is 1, so two integer positions must be filled from the picture.
    int32_t n = int32_t(point == std::string::npos ? s.size() : point);

    std::u16string out;
    size_t p = 0;
    size_t si = 0;
    bool signWritten = false;
    auto writeLiteral = [&](size_t i) {
        // A bare backslash only marks the next character.
        if (!(picture_[i].c == u'\\' && !picture_[i].literal)) out.push_back(picture_[i].c);
    };
    auto nextDigit = [&]() -> char16_t {
        if (si < s.size() && s[si] != '.') return char16_t(s[si++]);
        return u'0';
    };
    auto group = [&](int32_t remaining) {
        // Called after a digit is written, with the count of integer digits from that one on.
        // 1234567 gets its commas at counts 7 and 4; the count 1 is the last digit and gets none.
        if (grouping_ && remaining != 1 && remaining % 3 == 1) out.push_back(u',');
    };

    // Leading literals.
    while (p < picture_.size() && !IsDigitPosition(p) && !Is(p, u'.') && !Is(p, u'v'))
        writeLiteral(p++);
    // A picture of literals alone writes just these, whatever the value.
    if (p == picture_.size()) {
        result = out;
        return true;
    }

    int32_t integerPositions = digits_ - fraction_;
    // Digits beyond the picture's integer positions are written, not cut.
    while (n > integerPositions) {
        // 1234 under "0" writes "123" here, and the one position of the picture then takes the
        // "4".
        out.push_back(nextDigit());
        group(n);
        --n;
    }
    // Integer positions the number does not need.
    while (n < integerPositions && p < picture_.size()) {
        // Passes over positions until as many are left as the number has digits: 7 under "#00"
        // skips the "#", writes "0" and leaves the last position for the 7.
        size_t i = p++;
        if (Is(i, u'#')) {
            --integerPositions;
        } else if (Is(i, u'0') || Is(i, u'!')) {
            if (Is(i, u'0')) {
                out.push_back(u'0');
            } else {
                out.push_back(Overpunch(u'0', negative));
                signWritten = true;
            }
            group(integerPositions);
            --integerPositions;
        } else {
            writeLiteral(i);
        }
    }
    // The integer digits.
    while (integerPositions > 0 && p < picture_.size()) {
        size_t i = p++;
        if (Is(i, u'#') || Is(i, u'0')) {
            out.push_back(nextDigit());
        } else if (Is(i, u'!')) {
            out.push_back(Overpunch(nextDigit(), negative));
            signWritten = true;
        } else {
            // A literal uses up no digit, so the count must not move: 1234567 under "000-0000"
            // gives "123-4567".
            writeLiteral(i);
            continue;
        }
        group(integerPositions);
        --integerPositions;
    }
    // The point.
    while (si < s.size() && s[si] != '.')
        ++si;
    // Steps over the point, so that si stands at the first fraction digit or at the end of s.
    if (si < s.size()) ++si;
    while (p < picture_.size() && !Is(p, u'.') && !Is(p, u'v'))
        writeLiteral(p++);
    if (p < picture_.size()) {
        // A "v" marks the place but writes nothing: 12.34 under "0v00" gives "1234".
        if (Is(p, u'.')) out.push_back(u'.');
        ++p;
    }
    // The fraction.
    int32_t fractionLeft = fraction_;
    for (; p < picture_.size(); ++p) {
        if (fractionLeft > 0 && IsDigitPosition(p)) {
            --fractionLeft;
            // Once the digits have run out, "0" and "!" positions write a zero and "#" writes
            // nothing.
            if (si < s.size()) {
                char16_t digit = char16_t(s[si++]);
                if (Is(p, u'!')) {
                    out.push_back(Overpunch(digit, negative));
                    signWritten = true;
                } else {
                    out.push_back(digit);
                }
            } else if (Is(p, u'0')) {
                out.push_back(u'0');
            } else if (Is(p, u'!')) {
                out.push_back(Overpunch(u'0', negative));
                signWritten = true;
            }
        } else {
            writeLiteral(p);
        }
    }
    // The minus goes before everything, leading literals included, so -5 under "$0" gives "-$5".
    // When a "!" position has already carried the sign no minus is added: -12 under "0!" gives
    // "1K".
    if (negative && !signWritten) out.insert(out.begin(), u'-');
    result = std::move(out);
    return true;
}

// Walks the picture over a copy of the input, erasing literals and turning overpunched characters
// into digits, until a plain number is left to read. A kMismatch sets neither output, kLeftOver
// sets only unscaled, and kOk sets both.
SimpleNumberFormatter::ParseResult
SimpleNumberFormatter::ParseInto(std::u16string_view input, double& value, double& unscaled) const {
    std::u16string t(UpToNul(input));
    bool negative = false;
    // When the picture itself begins with "-", the minus is left in place for the picture to deal
    // with.
    if (!t.empty() && t[0] == u'-' && !(picture_.size() > 0 && picture_[0].c == u'-')) {
        t.erase(0, 1);
        negative = true;
    }
    size_t d = size_t(decimal_);
    // Implied decimal: the point goes in as many characters from the end as
    // the picture has characters after the "v".
    if (Is(d, u'v') && fraction_ > 0) {
        size_t k = 0;
        for (size_t i = d + 1; i < picture_.size(); ++i)
            if (!(picture_[i].c == u'\\' && !picture_[i].literal)) ++k;
        // Under "0v00", "1234" becomes "12.34". The zeros put in front make sure there are enough
        // characters: "5" becomes "05" and then ".05".
        if (t.size() < k) t.insert(0, k - t.size(), u'0');
        t.insert(t.size() - k, 1, u'.');
    }

    // Once only "0" and "#" positions remain the walk ends, and the number reader takes the rest
    // of the text as it stands.
    auto onlyDigitRunsLeft = [this](size_t from) {
        for (size_t i = from; i < picture_.size(); ++i)
            if (!Is(i, u'0') && !Is(i, u'#')) return false;
        return true;
    };

    size_t p = 0;
    size_t pos = 0;
    while (p < picture_.size() && !onlyDigitRunsLeft(p)) {
        if (Is(p, u'0') || Is(p, u'#')) {
            // Commas are dropped only up to the decimal position: "1,234.50" under "#,##0.00"
            // becomes "1234.50". After an erase pos already stands at the next character.
            bool integerPart = p <= d;
            while (Is(p, u'0') || Is(p, u'#'))
                ++p;
            while (pos < t.size()) {
                if (IsDigit(t[pos])) {
                    ++pos;
                } else if (integerPart && t[pos] == u',') {
                    t.erase(pos, 1);
                } else {
                    break;
                }
            }
        } else if (Is(p, u'!')) {
            // Undoes Overpunch: "1K" under "0!" becomes "12" with the sign turned to minus. A
            // character outside these ranges stays, and the number reader below decides about it.
            if (pos < t.size()) {
                char16_t& c = t[pos];
                if (c == u'{') {
                    c = u'0';
                } else if (c == u'}') {
                    c = u'0';
                    negative = !negative;
                } else if (c >= u'A' && c <= u'I') {
                    c = char16_t(c - u'A' + u'1');
                } else if (c >= u'J' && c <= u'R') {
                    c = char16_t(c - u'J' + u'1');
                    negative = !negative;
                }
                ++pos;
            }
            ++p;
        } else if (Is(p, u'.') || Is(p, u'v')) {
            if (pos < t.size()) ++pos;
            ++p;
        } else if (Is(p, u'\\')) {
            ++p;
        } else {
            // A run of literals must stand at the current position.
            if (pos >= t.size()) return ParseResult::kMismatch;
            bool first = true;
            for (; p < picture_.size(); ++p) {
                if (IsDigitPosition(p) || Is(p, u'.') || Is(p, u'v')) break;
                if (Is(p, u'\\')) continue;
                if (pos < t.size() && t[pos] == picture_[p].c) {
                    t.erase(pos, 1);
                } else if (first) {
                    // Only the first literal of a run is required; later ones are erased if they
                    // are there and passed over if not.
                    return ParseResult::kMismatch;
                }
                first = false;
            }
        }
    }

    double number = 0.0;
    size_t used = 0;
    if (fraction_ > 0) {
        used = ReadCDouble(t, number);
    } else {
        int32_t integer = 0;
        used = ReadCLong(t, integer);
        number = integer;
    }
    // Set before the check for left-over characters, so it holds the number without scale and sign
    // even when the text was not read to its end.
    unscaled = number;
    if (used != t.size()) return ParseResult::kLeftOver;
    // Reading multiplies by the scale where FormatValue divides, so "25%" under "0%" gives 0.25.
    value = number * scale_;
    if (negative) value = -value;
    return ParseResult::kOk;
}

bool SimpleNumberFormatter::ParseValue(std::u16string_view text, double& value) const {
    double unscaled = 0.0;
    return ParseInto(text, value, unscaled) == ParseResult::kOk;
}

bool SimpleNumberFormatter::Matches(std::u16string_view text) const {
    double value = 0.0;
    return ParseValue(text, value);
}

// Unlike ParseValue, this keeps a number that was followed by left-over characters: it is stored
// without scale and sign although false is returned. A mismatch leaves the stored value alone.
bool SimpleNumberFormatter::Parse(std::u16string_view text) {
    double value = 0.0;
    double unscaled = 0.0;
    switch (ParseInto(text, value, unscaled)) {
    case ParseResult::kOk:
        value_ = value;
        return true;
    case ParseResult::kLeftOver:
        value_ = unscaled;
        return false;
    case ParseResult::kMismatch:
        break;
    }
    return false;
}

// ---------------------------------------------------------------------------
// SectionedNumberFormatter

namespace {

// The position of the first ";" after an even number of backslashes, or npos.
size_t FindSectionEnd(std::u16string_view text) {
    // Counts the backslashes directly before the current character. After one backslash a ";" is a
    // literal; after two, the backslashes belong together and the ";" ends the section.
    size_t backslashes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u';' && backslashes % 2 == 0) return i;
        backslashes = text[i] == u'\\' ? backslashes + 1 : 0;
    }
    return std::u16string_view::npos;
}

} // namespace

// An empty picture makes no section, and a ";" with nothing behind it makes no negative one. What
// follows a second unescaped ";" is not used.
SectionedNumberFormatter::SectionedNumberFormatter(std::u16string_view picture)
    : picture_(picture) {
    if (picture.empty()) return;
    size_t end = FindSectionEnd(picture);
    positive_ = std::make_unique<SimpleNumberFormatter>(picture.substr(0, end));
    if (end == std::u16string_view::npos) return;
    std::u16string_view rest = picture.substr(end + 1);
    if (rest.empty()) return;
    negative_ = std::make_unique<SimpleNumberFormatter>(rest.substr(0, FindSectionEnd(rest)));
}

SectionedNumberFormatter::~SectionedNumberFormatter() = default;

// The positive section is tried first. The negative one reads a number without its sign, which is
// added here: under "0;(0)" the text "(5)" gives -5.
bool SectionedNumberFormatter::ParseValue(std::u16string_view text, double& value) const {
    double v = 0.0;
    if (positive_ && positive_->ParseValue(text, v)) {
        value = v;
        return true;
    }
    if (negative_ && negative_->ParseValue(text, v)) {
        value = -v;
        return true;
    }
    return false;
}

// A text that fits neither section leaves the stored value as it was, even where characters were
// merely left over.
bool SectionedNumberFormatter::Parse(std::u16string_view text) {
    double v = 0.0;
    if (!ParseValue(text, v)) return false;
    value_ = v;
    return true;
}

bool SectionedNumberFormatter::Matches(std::u16string_view text) const {
    double v = 0.0;
    return ParseValue(text, v);
}

bool SectionedNumberFormatter::FormatValue(double value, std::u16string& out) const {
    // The negative section gets the number without its sign, because its own picture shows it: -5
    // under "0;(0)" gives "(5)". Without such a section the positive one puts a minus in front. A
    // nan also takes this branch and is refused by the section's FormatValue.
    if (negative_ && !(value >= 0)) return negative_->FormatValue(-value, out);
    if (positive_) return positive_->FormatValue(value, out);
    // An empty picture writes nothing.
    if (!std::isfinite(value)) return false;
    out.clear();
    return true;
}

} // namespace msglib
