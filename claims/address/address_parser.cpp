// Splitting printed addresses into address lines, city, state and zip.
#include "claims/address/address_parser.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "claims/shell/run_log.h"
#include "claims/shell/string_parser.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "platform/text/sized_text.h"

namespace corvix {

using platform::text::Cut;

namespace {

constexpr size_t kMessageBuffer = 1000;

bool IsMark(char c) {
    return c == ',' || c == ';';
}
bool HasMark(std::string_view text) {
    return text.find_first_of(",;") != std::string_view::npos;
}
bool IsTokenBreak(char c) {
    return IsWhiteSpace(c) || IsMark(c);
}
bool IsDigitOrDash(char c) {
    return IsDigitByte(c) || c == '-';
}
bool IsAlnumByte(char c) {
    return IsAlphaByte(c) || IsDigitByte(c);
}
bool EndsWithUsa(std::string_view text) {
    return text.size() >= 3 && text.substr(text.size() - 3) == "USA";
}
// Blank-separated words (no commas involved), at most `limit` of them.
std::vector<std::string> BlankWords(std::string_view text, size_t limit) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size() && words.size() < limit) {
        while (i < text.size() && IsWhiteSpace(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !IsWhiteSpace(text[i]))
            ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}
void RemoveAll(std::string& text, std::string_view chars) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [&](char c) { return chars.find(c) != std::string_view::npos; }),
               text.end());
}
void NonAlnumToBlank(std::string& text) {
    for (char& c : text)
        if (!IsAlnumByte(c)) c = ' ';
}
bool OnlyBlanksCommasDashes(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return IsWhiteSpace(c) || c == ',' || c == '-'; });
}

// Puts each token where its kind letter says: C tokens build the city
// (single blanks, at most 70 characters), S is the state, Z tokens build
// the zip (no blanks, at most 12 characters). Tokens past the pattern go.
void PutTokens(const std::vector<std::string>& tokens, std::string_view pattern, std::string& city,
               std::string& state, std::string& zip) {
    for (size_t i = 0; i < tokens.size() && i < pattern.size(); ++i) {
        std::string token = tokens[i];
        switch (pattern[i]) {
        case 'C':
            if (city.size() < kTokenCityLimit - 2) {
                if (!city.empty()) city += ' ';
                city += token.substr(0, kTokenCityLimit - city.size());
            }
            break;
        case 'S':
            state = std::string(Cut(token, kTokenCityLimit));
            break;
        case 'Z':
            if (EndsWithUsa(token)) token.resize(token.size() - 3);
            if (zip.size() < kTokenZipLimit) zip += token.substr(0, kTokenZipLimit - zip.size());
            break;
        default:
            break;
        }
    }
}

// The kind letters of n blank-separated tokens of a city line.
std::string CityLinePattern(std::vector<std::string>& t) {
    const size_t n = t.size();
    auto pair = [&] { return JoinsToZip(t[n - 2], t[n - 1]); };
    auto lastZip = [&] { return IsZipText(t[n - 1]); };
    auto lastState = [&] { return LooksLikeState(t[n - 1]); };
    auto stateAt = [&](size_t i) { return LooksLikeState(t[i]); };
    switch (n) {
    case 1:
        if (lastZip()) return "Z";
        if (lastState()) return "S";
        return "C";
    case 2:
        if (pair()) return "ZZ";
        if (lastZip()) return stateAt(0) ? "SZ" : "CZ";
        if (lastState()) return "CS";
        return "CC";
    case 3:
        if (pair()) return stateAt(0) ? "SZZ" : "CZZ";
        if (lastZip()) return stateAt(1) ? "CSZ" : "CCZ";
        if (lastState()) return "CCS";
        return "CCC";
    case 4:
        if (pair()) return stateAt(1) ? "CSZZ" : "CCZZ";
        if (lastZip()) return stateAt(2) ? "CCSZ" : "CCCZ";
        if (lastState()) return "CCCS";
        return "CCCC";
    case 5:
        if (pair()) return stateAt(2) ? "CCSZZ" : "CCCZZ";
        if (lastZip()) return stateAt(3) ? "CCCSZ" : "CCCCZ";
        if (lastState()) return "CCCCS";
        return "CCCCC";
    case 6:
        if (pair()) return stateAt(3) ? "CCCSZZ" : "CCCCZZ";
        if (lastZip()) return stateAt(4) ? "CCCCSZ" : "CCCCCZ";
        if (lastState()) return "CCCCCS";
        return "CCCCCC";
    default:
        return "";
    }
}

} // namespace

// ---- layout codes ---------------------------------------------------------------------

int AddressLayoutOf(FieldPosition address, FieldPosition city, FieldPosition state,
                    FieldPosition zip) {
    int code = 0;
    if (address == city) code |= kLayoutAddressCity;
    if (city == state) code |= kLayoutCityState;
    if (state == zip) code |= kLayoutStateZip;
    return code;
}

// ---- text tests ---------------------------------------------------------------------------

bool IsZipText(std::string& text) {
    if (EndsWithUsa(text)) text.resize(text.size() - 3);
    return text.size() >= 5 && std::all_of(text.begin(), text.end(), IsDigitOrDash);
}

bool IsZipTextCopy(std::string_view text) {
    std::string copy = std::string(Cut(text, kAddress23Width));
    return IsZipText(copy);
}

bool LooksLikeState(std::string_view text) {
    return std::count_if(text.begin(), text.end(), [](char c) { return c != '.'; }) == 2;
}

bool JoinsToZip(std::string_view a, std::string_view b) {
    std::string joined(a);
    joined += b;
    return IsZipTextCopy(joined) && IsZipTextCopy(a);
}

int ZipTokens(std::string_view previous, std::string_view last) {
    if (!std::all_of(last.begin(), last.end(), IsDigitOrDash)) return 0;
    const auto lastDigits = std::count_if(last.begin(), last.end(), IsDigitByte);
    if (lastDigits == 5 || lastDigits == 9) return 1;
    if (lastDigits == 4 && std::all_of(previous.begin(), previous.end(), IsDigitOrDash) &&
        std::count_if(previous.begin(), previous.end(), IsDigitByte) == 5)
        return 2;
    return 0;
}

std::vector<std::string> TokenizeAddress(std::string_view text) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsTokenBreak(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !IsTokenBreak(text[i]))
            ++i;
        if (i > start) tokens.emplace_back(text.substr(start, i - start));
    }
    return tokens;
}

std::string JoinTokens(const std::vector<std::string>& tokens, size_t first, size_t end) {
    std::string joined;
    end = std::min(end, tokens.size());
    for (size_t i = first; i < end; ++i) {
        if (i > first) joined += ' ';
        joined += tokens[i];
    }
    return joined;
}

// ---- splitting operations ------------------------------------------------------------------

void ParseCityStateZip(std::string_view whole, std::string& city, std::string& state,
                       std::string& zip) {
    const std::string_view text = whole.substr(0, kAddressFieldSize - 1);
    city.clear();
    state.clear();
    zip.clear();
    const size_t separator = FindListSeparator(text);
    if (separator != std::string_view::npos) {
        // The city is everything before the first mark, as it stands.
        city = std::string(text.substr(0, separator));
        std::string rest(text.substr(separator));
        NonAlnumToBlank(rest);
        std::vector<std::string> t = BlankWords(rest, 3);
        const char* pattern = "";
        if (t.size() == 1)
            pattern = IsZipText(t[0]) ? "Z" : "S";
        else if (t.size() == 2)
            pattern = JoinsToZip(t[0], t[1]) ? "ZZ" : "SZ";
        else if (t.size() == 3)
            pattern = "SZZ";
        PutTokens(t, pattern, city, state, zip);
        return;
    }
    if (IsBlank(text)) return;
    std::vector<std::string> t = BlankWords(text, 6);
    const std::string pattern = CityLinePattern(t);
    PutTokens(t, pattern, city, state, zip);
}

void SplitTrailingZip(std::string& text, std::string& zip) {
    if (EndsWithUsa(text)) text.resize(text.size() - 3);
    size_t start = text.size();
    while (start > 0 && IsDigitOrDash(text[start - 1]))
        --start;
    zip = text.substr(start);
    text.resize(start);
    NonAlnumToBlank(text);
    TrimBlanks(text);
}

void SplitTrailingState(std::string& text, std::string& state) {
    if (text.empty()) {
        state.clear();
        return;
    }
    size_t end = text.size();
    while (end > 0 && IsWhiteSpace(text[end - 1]))
        --end;
    size_t start = end;
    while (start > 1 && (IsAlphaByte(text[start - 1]) || text[start - 1] == '.'))
        --start;
    state = text.substr(start);
    text.resize(start);
    if (!text.empty() && IsMark(text.back())) text.pop_back();
}

void SplitAtLastSeparator(std::string& text, std::string& tail) {
    const size_t mark = text.find_last_of(",;");
    if (mark == std::string::npos || mark == 0) {
        tail = text;
        text.clear();
        return;
    }
    tail = text.substr(mark + 1);
    text.resize(mark);
}

void SplitStateZipTokens(std::string& text, std::string& state, std::string& zip) {
    const std::vector<std::string> tokens = TokenizeAddress(text);
    size_t left = tokens.size();
    if (left > 0 && tokens[left - 1] == "USA") --left;
    if (left == 0) {
        // Nothing but "USA" (or nothing at all): no address, state or zip.
        text.clear();
        state.clear();
        zip.clear();
        return;
    }
    const std::string_view previous = left >= 2 ? std::string_view(tokens[left - 2]) : "";
    switch (ZipTokens(previous, tokens[left - 1])) {
    case 1:
        zip = tokens[left - 1];
        left -= 1;
        break;
    case 2:
        zip = tokens[left - 2] + tokens[left - 1];
        left -= 2;
        break;
    default:
        break;
    }
    if (left > 0 && LooksLikeState(tokens[left - 1])) {
        state = tokens[left - 1];
        left -= 1;
    }
    text = JoinTokens(tokens, 0, left);
}

void SplitAtCityLine(std::string& text, std::string& city, std::string& state, std::string& zip) {
    text = std::string(Cut(text, kAddressFieldSize - 1));
    size_t mark = std::string::npos;
    for (int attempt = 0; attempt < 3; ++attempt) {
        mark = text.find_first_of(",;", mark == std::string::npos ? 0 : mark + 1);
        if (mark == std::string::npos) break;
        std::string c, s, z;
        ParseCityStateZip(std::string_view(text).substr(mark + 1), c, s, z);
        if (s.size() == 2 && IsZipTextCopy(z)) {
            city = std::move(c);
            state = std::move(s);
            zip = std::move(z);
            text.resize(mark);
            return;
        }
    }
    city.clear();
    state.clear();
    zip.clear();
}

bool RemoveUsedText(std::string& line, std::string_view used, bool isZip) {
    if (IsBlank(used)) return false;
    bool removed = RemoveWholeWord(line, used);
    if (!removed && isZip && used.size() == 9) {
        std::string copy = line;
        if (RemoveWholeWord(copy, used.substr(0, 5)) && RemoveWholeWord(copy, used.substr(5))) {
            line = std::move(copy);
            removed = true;
        }
    }
    if (OnlyBlanksCommasDashes(line)) line.clear();
    return removed;
}

// ---- PO boxes ---------------------------------------------------------------------------------

bool CAddressParser::FindPoBox(const std::vector<std::string>& tokens, size_t first, size_t& start,
                               size_t& end) const {
    const size_t n = tokens.size();
    for (size_t i = first; i < n && n - i >= 2; ++i) {
        // Three words, then two, then one; joins stop at the last token.
        for (size_t words = 3; words >= 1; --words) {
            const size_t stop = std::min(i + words, n);
            if (IsPoBoxAbbreviation(JoinTokens(tokens, i, stop))) {
                start = i;
                end = stop;
                return true;
            }
        }
    }
    return false;
}

bool CAddressParser::IsPoBoxAddress(std::string_view text) const {
    if (text.empty()) return false;
    size_t start = 0, end = 0;
    return FindPoBox(TokenizeAddress(text), 0, start, end);
}

void CAddressParser::SplitPoBox(std::string& text, std::string& rest) const {
    const std::vector<std::string> tokens = TokenizeAddress(text);
    size_t start = 0, end = 0;
    if (!FindPoBox(tokens, 0, start, end)) {
        rest.clear();
        return;
    }
    text = JoinTokens(tokens, start, end + 1);
    rest = JoinTokens(tokens, end + 1, tokens.size());
}

// ---- print-image address groups
// ------------------------------------------------------------------

bool CAddressParser::SplitAddressFields(std::string& address, std::string& line2, std::string& city,
                                        std::string& state, std::string& zip, int layout,
                                        std::string& message) const {
    for (std::string* field : {&address, &line2, &city, &state, &zip}) {
        *field = std::string(Cut(*field, kAddressFieldSize));
        if (*field == "USA") field->clear();
    }
    const std::string addressCopy = address;
    TrimBlanks(address);
    TrimBlanks(city);
    TrimBlanks(state);
    TrimBlanks(zip);

    auto addressCityOrPoBox = [&] {
        const std::string addressBefore = address;
        const std::string cityBefore = city;
        SplitAtLastSeparator(address, city);
        if (IsBlank(address) || IsBlank(city)) {
            address = addressBefore;
            city = cityBefore;
            SplitPoBox(address, city);
        }
    };
    std::string unusedZip;
    switch (layout) {
    case kLayoutStateZip:
        SplitTrailingZip(state, zip);
        break;
    case kLayoutCityState: {
        // The zip the city line may hold is not taken; the zip field keeps its text.
        const std::string text = city;
        ParseCityStateZip(text, city, state, unusedZip);
        break;
    }
    case kLayoutCityStateZip: {
        const std::string text = city;
        ParseCityStateZip(text, city, state, zip);
        break;
    }
    case kLayoutAddressCity:
        addressCityOrPoBox();
        break;
    case kLayoutAddressCityAndStateZip:
        SplitTrailingZip(state, zip);
        addressCityOrPoBox();
        break;
    case kLayoutAddressCityState:
        SplitTrailingState(address, state);
        SplitAtLastSeparator(address, city);
        break;
    case kLayoutAddressCityStateZip:
        SplitAtCityLine(address, city, state, zip);
        if (IsBlank(city)) {
            SplitStateZipTokens(address, state, zip);
            SplitPoBox(address, city);
        }
        break;
    default:
        break;
    }

    if (EndsWithUsa(zip)) zip.resize(zip.size() - 3);
    RemoveAll(zip, " \t-");
    RemoveAll(state, " \t.");
    if (!address.empty() && IsMark(address.back())) address.pop_back();
    if (!city.empty() && IsMark(city.back())) city.pop_back();
    TrimBlanks(address);
    TrimBlanks(city);
    TrimBlanks(state);
    TrimBlanks(zip);

    // NSF and 837 input carry the address line as its own field.
    const CAppOptions* options = AppOptions();
    if (options != nullptr && options->InputFileFormat != 0) address = addressCopy;

    const bool badState = state.size() != 2;
    const char* format = nullptr;
    switch (layout) {
    case kLayoutStateZip:
        if (HasMark(state) || HasMark(zip) || badState)
            format = "Bad state,zip; addr: [%s], city: [%s], state: [%s], zip: [%s]\n";
        break;
    case kLayoutCityState:
        if (HasMark(city) || HasMark(state) || badState)
            format = "Bad city,state; addr: [%s], city: [%s], state: [%s], zip: [%s]\n";
        break;
    case kLayoutCityStateZip:
        if (HasMark(city) || HasMark(state) || HasMark(zip) || badState)
            format = "Bad city,state,zip; addr: [%s], city: [%s], state: [%s], zip: [%s]\n";
        break;
    case kLayoutAddressCity:
        if (HasMark(address) || HasMark(city))
            format = "Bad addr,city; addr: [%s], city: [%s], state: [%s], zip: [%s]\n";
        break;
    case kLayoutAddressCityAndStateZip:
        if (HasMark(address) || HasMark(city) || HasMark(state) || HasMark(zip))
            format =
                "Bad addr, city and state,zip; addr: [%s], city: [%s], state: [%s], zip: [%s]\n";
        break;
    case kLayoutAddressCityState:
        if (HasMark(address) || HasMark(city) || HasMark(state))
            format = "Bad addr,city,state; addr: [%s], city: [%s], state: [%s], zip: [%s]\n";
        break;
    case kLayoutAddressCityStateZip:
        if (HasMark(address) || HasMark(city) || HasMark(state) || HasMark(zip))
            format = "Bad addr,city,state,zip; addr: [%s], city: [%s], state: [%s], zip: [%s]\n";
        break;
    default:
        break;
    }
    if (format == nullptr) return true;
    char buffer[kMessageBuffer];
    std::snprintf(buffer, sizeof buffer, format, address.c_str(), city.c_str(), state.c_str(),
                  zip.c_str());
    message = buffer;
    return false;
}

void CAddressParser::FixAddressFields(std::string& address, std::string& line2, std::string& city,
                                      std::string& state, std::string& zip, int layout) const {
    std::string message;
    if (SplitAddressFields(address, line2, city, state, zip, layout, message)) return;
    WriteToProcessLog(message + "\n");
}

// ---- one-line addresses by commas -------------------------------------------------------------

namespace {

// "OH 45402": a blank at the third position, two letters before it and a
// zip text after it.
bool SplitStateAndZip(std::string& state, std::string& zip) {
    if (state.size() < 3 || state[2] != ' ') return false;
    zip = std::string(TrimmedBlanks(state.substr(3)));
    state.resize(2);
    return IsAllAlpha(state) && IsZipText(zip);
}

} // namespace

void CAddressParser::ParseCommaAddress(std::string& address1, std::string& address2,
                                       std::string& address3, std::string& city, std::string& state,
                                       std::string& zip, int code) const {
    std::string a1 = address1, a2 = address2, a3 = address3, c = city, s = state, z = zip;
    CStringParser parser;
    const size_t count = parser.Parse(a1, kCommaQuoteSpec);
    if (count >= 4 && count <= 6) {
        std::vector<std::string> f(count);
        for (size_t i = 0; i < count; ++i)
            f[i] = std::string(TrimmedBlanks(parser[i]));
        a1 = f[0];
        a2 = f[1];
        bool ok = true;
        if (count == 4) {
            c = f[2];
            s = f[3];
            ok = SplitStateAndZip(s, z);
        } else if (count == 5) {
            const std::string_view raw5 = parser[4];
            if (raw5.find(' ') == 2) {
                a3 = f[2];
                c = f[3];
                s = f[4];
                ok = SplitStateAndZip(s, z);
            } else if (IsZipTextCopy(f[4])) {
                c = f[2];
                s = f[3];
                z = f[4];
                ok = IsAllAlpha(s);
            } else {
                ok = false;
            }
        } else {
            a3 = f[2];
            c = f[3];
            s = f[4];
            z = f[5];
            ok = IsAllAlpha(s) && IsZipText(z);
        }
        if (!ok) {
            a2.clear();
            a3.clear();
            c.clear();
            s.clear();
            z.clear();
        }
    } else {
        if ((code & (kFindState | kFindZip)) != 0) SplitStateZipTokens(a1, s, z);
        const std::vector<std::string> tokens = TokenizeAddress(a1);
        size_t start = 0, end = 0;
        if (FindPoBox(tokens, 0, start, end)) {
            a1 = JoinTokens(tokens, 0, start);
            a2 = JoinTokens(tokens, start, end + 1);
            std::string after = JoinTokens(tokens, end + 1, tokens.size());
            if (IsBlank(c))
                c = std::move(after);
            else
                a3 = std::move(after);
        }
    }
    if (IsBlank(a2) || IsBlank(c) || IsBlank(s) || IsBlank(z)) return;
    address1 = std::string(Cut(a1, kAddress1Width));
    address2 = std::string(Cut(a2, kAddress23Width));
    address3 = std::string(Cut(a3, kAddress23Width));
    city = std::string(Cut(c, kCityWidth));
    state = std::string(Cut(s, kStateWidth));
    zip = std::string(Cut(z, kZipWidth));
}

// ---- free address lines -------------------------------------------------------------------

namespace {

// The line (1 to 4) that holds the zip: the last one that is a zip text or
// whose last two tokens make a zip; 0 for none.
int LineWithZip(const std::array<std::string, 4>& lines) {
    for (int i = 4; i >= 1; --i) {
        const std::string& line = lines[i - 1];
        if (IsZipTextCopy(line)) return i;
        const std::vector<std::string> t = TokenizeAddress(line);
        if (t.empty()) continue;
        const std::string_view previous = t.size() >= 2 ? std::string_view(t[t.size() - 2]) : "";
        if (ZipTokens(previous, t.back()) != 0) return i;
    }
    return 0;
}

// The line (1 to 4) that holds a PO box phrase among three or more tokens;
// 0 for none.
int LineWithPoBox(const CAddressParser& parser, const std::array<std::string, 4>& lines) {
    for (int i = 4; i >= 1; --i) {
        const std::vector<std::string> t = TokenizeAddress(lines[i - 1]);
        size_t start = 0, end = 0;
        if (t.size() >= 3 && parser.FindPoBox(t, 0, start, end)) return i;
    }
    return 0;
}

// True when none of the fields is blank.
bool AllFilled(std::initializer_list<std::string_view> fields) {
    return std::none_of(fields.begin(), fields.end(),
                        [](std::string_view f) { return IsBlank(f); });
}

// The work fields of a free-lines parse. A split copies one input line into
// one of them and splits line2 to zip as a print-image address group, line2
// standing as its address; a comma parse splits address into all six. What a
// split or parse leaves in them stays for the next step.
struct WorkAddress {
    std::string address;
    std::string line2;
    std::string line3;
    std::string city;
    std::string state;
    std::string zip;
};

// One parse of an address given as free lines. The zip's line decides how the
// lines are read: the lines before it give the address lines, city and state
// it does not hold itself; no line after it goes to an output. Every text that goes to an
// output is removed from the line it came from, so that the remains show what
// was not used.
class FreeLinesParse {
public:
    FreeLinesParse(const CAddressParser& parser, const std::array<std::string, 4>& lines,
                   AddressLineOutputs& out);
    void Run();

private:
    void ZipOnLine1();
    void ZipOnLine2();
    void ZipOnLine3();
    void ZipOnLine4();
    // The branches of a zip on line 3 where line 3 gives only state and zip.
    void CityOnLine2AddressesOnLine1();
    void AddressAndCityOnLine2();
    // The branches of a zip alone on line 3 or 4.
    bool AddressCityStateOnLine2();
    void AddressesAroundPoBoxOnLine1AfterCityState();
    void AddressAndCityOnLine2OrCityAlone();

    // Copies `line` into the work field `into` and splits the group line2 to
    // zip with `layout`.
    void Split(std::string& into, const std::string& line, int layout);
    // A comma parse of line 1 that looks for `parts`.
    void CommaParseLine1(int parts);

    // Each step below that finds its parts outputs them and removes them from
    // the line; false when they are not all there.
    bool TakeCityStateZip(std::string& line);
    bool TakeStateZip(std::string& line);
    bool TakeCityState(std::string& line);
    void TakeZipText(std::string& line);
    bool TakeStateLine(std::string& line);
    void TakeCityLine(std::string& line);

    void OutputStateZip(std::string& line);
    void OutputCityStateZip(std::string& line);
    void OutputWorkAddresses();
    // Lines 1 and 2 as address lines 2 and 3 (line 1 holds the PO box, or no
    // line does), or as address lines 1 and 2 (line 2 holds it).
    void Lines1And2AsAddresses2And3();
    void Lines1And2AsAddresses1And2();
    // Line 1's words before its PO box phrase, the phrase with its number,
    // and the words after those; false without a phrase.
    bool SplitLine1AtPoBox(std::string& before, std::string& box, std::string& after) const;

    void SetAddress1(std::string_view v) { out_.address1 = std::string(Cut(v, kAddress1Width)); }
    void SetAddress2(std::string_view v) { out_.address2 = std::string(Cut(v, kAddress23Width)); }
    void SetAddress3(std::string_view v) { out_.address3 = std::string(Cut(v, kAddress23Width)); }
    void SetCity(std::string_view v) { out_.city = std::string(Cut(v, kCityWidth)); }
    void SetState(std::string_view v) { out_.state = std::string(Cut(v, kStateWidth)); }
    void SetZip(std::string_view v) { out_.zip = std::string(Cut(v, kZipWidth)); }
    static void Remove(std::string& line, std::string_view used) {
        RemoveUsedText(line, used, false);
    }
    static void RemoveZip(std::string& line, std::string_view used) {
        RemoveUsedText(line, used, true);
    }

    const CAddressParser& parser_;
    AddressLineOutputs& out_;
    // The non-blank input lines in order, missing ones empty.
    std::array<std::string, 4> lines_;
    std::string& l1_ = lines_[0];
    std::string& l2_ = lines_[1];
    std::string& l3_ = lines_[2];
    std::string& l4_ = lines_[3];
    // Found on the lines as given, before anything is removed.
    int poBoxLine_ = 0;
    WorkAddress work_;
};

FreeLinesParse::FreeLinesParse(const CAddressParser& parser,
                               const std::array<std::string, 4>& lines, AddressLineOutputs& out)
    : parser_(parser), out_(out) {
    size_t taken = 0;
    for (const std::string& line : lines)
        if (!IsBlank(line)) lines_[taken++] = std::string(Cut(line, kAddressLineWidth));
    poBoxLine_ = LineWithPoBox(parser_, lines_);
}

void FreeLinesParse::Run() {
    switch (LineWithZip(lines_)) {
    case 1:
        ZipOnLine1();
        break;
    case 2:
        ZipOnLine2();
        break;
    case 3:
        ZipOnLine3();
        break;
    case 4:
        ZipOnLine4();
        break;
    default:
        // No zip line: nothing is output.
        break;
    }
    for (size_t i = 0; i < 4; ++i)
        out_.remains[i] = lines_[i];
}

// Everything on line 1: its comma fields, or its words around a PO box phrase.
void FreeLinesParse::ZipOnLine1() {
    CommaParseLine1(kFindAddressLines | kFindCity | kFindState | kFindZip);
    if (!AllFilled({work_.line2, work_.city, work_.state, work_.zip})) return;
    OutputWorkAddresses();
    OutputCityStateZip(l1_);
    Remove(l1_, work_.line2);
}

// Line 2 holds the zip with, by what it splits into, the address lines, city
// and state, or the city and state, or the state, or nothing more; line 1
// gives what line 2 does not.
void FreeLinesParse::ZipOnLine2() {
    work_.address = l1_;
    Split(work_.line2, l2_, kLayoutAddressCityStateZip);
    if (AllFilled({work_.line2, work_.city, work_.state, work_.zip})) {
        OutputWorkAddresses();
        OutputCityStateZip(l2_);
        Remove(l2_, work_.line2);
        return;
    }

    work_.line2.clear();
    work_.state.clear();
    work_.zip.clear();
    if (TakeCityStateZip(l2_)) {
        CommaParseLine1(kFindAddressLines);
        if (AllFilled({work_.line2, work_.city, work_.state, work_.zip})) {
            OutputWorkAddresses();
            Remove(l1_, work_.line3);
            Remove(l1_, work_.line2);
        }
        return;
    }

    work_.city.clear();
    work_.zip.clear();
    if (TakeStateZip(l2_)) {
        CommaParseLine1(kFindAddressLines | kFindCity);
        if (AllFilled({work_.line2, work_.city, work_.state, work_.zip})) {
            OutputWorkAddresses();
            SetCity(work_.city);
            Remove(l1_, out_.city);
            Remove(l1_, work_.line3);
            Remove(l1_, work_.line2);
        }
        return;
    }

    TakeZipText(l2_);
    CommaParseLine1(kFindAddressLines | kFindCity | kFindState);
    if (AllFilled({work_.line2, work_.city, work_.state})) {
        OutputWorkAddresses();
        SetCity(work_.city);
        SetState(work_.state);
        Remove(l1_, out_.state);
        Remove(l1_, out_.city);
        Remove(l1_, work_.line2);
    }
}

// Line 3 holds the zip with the city and state, or the state, or nothing
// more; lines 1 and 2 give the rest, placed by the line with the PO box.
void FreeLinesParse::ZipOnLine3() {
    if (TakeCityStateZip(l3_)) {
        if (poBoxLine_ == 1)
            Lines1And2AsAddresses2And3();
        else if (poBoxLine_ == 0 || poBoxLine_ == 2)
            Lines1And2AsAddresses1And2();
        return;
    }

    work_.city.clear();
    if (TakeStateZip(l3_)) {
        if (poBoxLine_ == 1)
            CityOnLine2AddressesOnLine1();
        else if (poBoxLine_ == 2)
            AddressAndCityOnLine2();
        return;
    }

    TakeZipText(l3_);
    if (AddressCityStateOnLine2()) return;
    work_.state.clear();
    work_.line2.clear();
    if (TakeCityState(l2_)) {
        CommaParseLine1(kFindAddressLines);
        if (!IsBlank(work_.line2)) {
            SetAddress1(work_.address);
            SetAddress2(work_.line2);
            Remove(l1_, work_.line2);
        }
    } else if (TakeStateLine(l2_)) {
        CommaParseLine1(kFindAddressLines | kFindCity);
        if (AllFilled({work_.line2, work_.city})) {
            SetAddress1(work_.address);
            SetAddress2(work_.line2);
            SetCity(work_.city);
            Remove(l1_, out_.city);
            Remove(l1_, work_.line2);
        }
    }
}

// State and zip on line 3, the PO box on line 1: line 2 is the city and line
// 1 splits into the address lines.
void FreeLinesParse::CityOnLine2AddressesOnLine1() {
    TakeCityLine(l2_);
    CommaParseLine1(kFindAddressLines);
    if (IsBlank(work_.line2)) return;
    OutputWorkAddresses();
    Remove(l1_, work_.line3);
    Remove(l1_, work_.line2);
}

// State and zip on line 3, the PO box on line 2: line 1 is address line 1 and
// line 2 splits into the PO box address and the city.
void FreeLinesParse::AddressAndCityOnLine2() {
    work_.address = l1_;
    Split(work_.line2, l2_, kLayoutAddressCity);
    if (!AllFilled({work_.line2, work_.city})) return;
    OutputWorkAddresses();
    SetCity(work_.city);
    Remove(l2_, out_.city);
    Remove(l2_, work_.line3);
    Remove(l2_, work_.line2);
}

// Zip alone on line 3: line 2 as an address, city and state, with line 1 as
// address line 1.
bool FreeLinesParse::AddressCityStateOnLine2() {
    Split(work_.line2, l2_, kLayoutAddressCityState);
    if (!AllFilled({work_.line2, work_.city, work_.state})) return false;
    SetAddress1(l1_);
    SetAddress2(work_.line2);
    SetAddress3(work_.line3);
    SetCity(work_.city);
    SetState(work_.state);
    Remove(l2_, out_.state);
    Remove(l2_, out_.city);
    Remove(l2_, work_.line3);
    Remove(l2_, work_.line2);
    return true;
}

// Line 4 holds the zip with the city and state, or the state, or nothing
// more; lines 1 to 3 give the rest.
void FreeLinesParse::ZipOnLine4() {
    if (TakeCityStateZip(l4_)) {
        SetAddress1(l1_);
        SetAddress2(l2_);
        SetAddress3(l3_);
        Remove(l3_, out_.address3);
        Remove(l2_, out_.address2);
        return;
    }

    work_.zip.clear();
    work_.city.clear();
    if (TakeStateZip(l4_)) {
        TakeCityLine(l3_);
        if (parser_.IsPoBoxAddress(l1_) || !parser_.IsPoBoxAddress(l2_))
            Lines1And2AsAddresses2And3();
        else
            Lines1And2AsAddresses1And2();
        return;
    }

    TakeZipText(l4_);
    if (TakeCityState(l3_))
        AddressesAroundPoBoxOnLine1AfterCityState();
    else if (TakeStateLine(l3_))
        AddressAndCityOnLine2OrCityAlone();
}

// Zip alone on line 4, city and state on line 3: lines 1 and 2 are the
// address lines. A PO box phrase on line 1 splits it into three, line 2
// joining the third.
void FreeLinesParse::AddressesAroundPoBoxOnLine1AfterCityState() {
    std::string before, box, after;
    if (SplitLine1AtPoBox(before, box, after)) {
        SetAddress1(before);
        SetAddress2(box);
        SetAddress3(TrimmedBlanks(after + " " + l2_));
        Remove(l1_, out_.address3);
        l2_.clear();
        Remove(l1_, out_.address2);
    } else if (parser_.IsPoBoxAddress(l2_)) {
        Lines1And2AsAddresses1And2();
    } else {
        Lines1And2AsAddresses2And3();
    }
}

// Zip alone on line 4, a state alone on line 3: line 2 as an address and
// city, else line 2 as the city and line 1 as the address lines.
void FreeLinesParse::AddressAndCityOnLine2OrCityAlone() {
    Split(work_.line2, l2_, kLayoutAddressCity);
    if (AllFilled({work_.line2, work_.city})) {
        SetAddress1(l1_);
        SetAddress2(work_.line2);
        SetCity(work_.city);
        Remove(l2_, out_.city);
        Remove(l2_, work_.line2);
        return;
    }
    TakeCityLine(l2_);
    std::string before, box, after;
    if (SplitLine1AtPoBox(before, box, after)) {
        SetAddress1(before);
        SetAddress2(box);
        SetAddress3(after);
        Remove(l1_, out_.address3);
    } else {
        SetAddress2(l1_);
    }
    Remove(l1_, out_.address2);
}

void FreeLinesParse::Split(std::string& into, const std::string& line, int layout) {
    into = line;
    parser_.FixAddressFields(work_.line2, work_.line3, work_.city, work_.state, work_.zip, layout);
}

void FreeLinesParse::CommaParseLine1(int parts) {
    work_.address = l1_;
    parser_.ParseCommaAddress(work_.address, work_.line2, work_.line3, work_.city, work_.state,
                              work_.zip, parts);
}

bool FreeLinesParse::TakeCityStateZip(std::string& line) {
    Split(work_.city, line, kLayoutCityStateZip);
    if (!AllFilled({work_.city, work_.state, work_.zip})) return false;
    OutputCityStateZip(line);
    return true;
}

bool FreeLinesParse::TakeStateZip(std::string& line) {
    Split(work_.state, line, kLayoutStateZip);
    if (!AllFilled({work_.state, work_.zip})) return false;
    OutputStateZip(line);
    return true;
}

bool FreeLinesParse::TakeCityState(std::string& line) {
    Split(work_.city, line, kLayoutCityState);
    if (!AllFilled({work_.city, work_.state})) return false;
    SetCity(work_.city);
    SetState(work_.state);
    Remove(line, out_.state);
    Remove(line, out_.city);
    return true;
}

// A line that is a zip text (a trailing "USA" goes from the line either way).
void FreeLinesParse::TakeZipText(std::string& line) {
    if (!IsZipText(line)) return;
    work_.zip = line;
    SetZip(work_.zip);
    RemoveZip(line, out_.zip);
}

bool FreeLinesParse::TakeStateLine(std::string& line) {
    if (!LooksLikeState(line)) return false;
    work_.state = line;
    SetState(work_.state);
    Remove(line, out_.state);
    return true;
}

void FreeLinesParse::TakeCityLine(std::string& line) {
    work_.city = line;
    SetCity(work_.city);
    Remove(line, out_.city);
}

void FreeLinesParse::OutputStateZip(std::string& line) {
    SetState(work_.state);
    SetZip(work_.zip);
    RemoveZip(line, out_.zip);
    Remove(line, out_.state);
}

void FreeLinesParse::OutputCityStateZip(std::string& line) {
    SetCity(work_.city);
    OutputStateZip(line);
    Remove(line, out_.city);
}

void FreeLinesParse::OutputWorkAddresses() {
    SetAddress1(work_.address);
    SetAddress2(work_.line2);
    SetAddress3(work_.line3);
}

void FreeLinesParse::Lines1And2AsAddresses2And3() {
    SetAddress2(l1_);
    SetAddress3(l2_);
    Remove(l2_, out_.address3);
    Remove(l1_, out_.address2);
}

void FreeLinesParse::Lines1And2AsAddresses1And2() {
    SetAddress1(l1_);
    SetAddress2(l2_);
    Remove(l2_, out_.address2);
}

bool FreeLinesParse::SplitLine1AtPoBox(std::string& before, std::string& box,
                                       std::string& after) const {
    const std::vector<std::string> t = TokenizeAddress(l1_);
    size_t start = 0, end = 0;
    if (!parser_.FindPoBox(t, 0, start, end)) return false;
    before = JoinTokens(t, 0, start);
    box = JoinTokens(t, start, end + 1);
    after = JoinTokens(t, end + 1, t.size());
    return true;
}

} // namespace

void CAddressParser::ParseAddressLines(const std::array<std::string, 4>& lines,
                                       AddressLineOutputs& out) const {
    FreeLinesParse(*this, lines, out).Run();
}

} // namespace corvix
