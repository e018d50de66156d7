// Splitting printed addresses into address lines, city, state and zip.
#include "claims/address/address_parser.h"

#include <algorithm>
#include <cstdio>

#include "claims/setup/app_options.h"
#include "claims/shell/run_log.h"
#include "claims/shell/string_parser.h"
#include "claims/shell/text_helpers.h"

namespace corvix {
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
void Cut(std::string& text, size_t width) {
    if (text.size() > width) text.resize(width);
}
std::string CutCopy(std::string_view text, size_t width) {
    return std::string(text.substr(0, width));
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
            state = CutCopy(token, kTokenCityLimit);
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
    if (address == city) code |= 4;
    if (city == state) code |= 2;
    if (state == zip) code |= 1;
    return code;
}

// ---- text tests ---------------------------------------------------------------------------

bool IsZipText(std::string& text) {
    if (EndsWithUsa(text)) text.resize(text.size() - 3);
    return text.size() >= 5 && std::all_of(text.begin(), text.end(), IsDigitOrDash);
}

bool IsZipTextCopy(std::string_view text) {
    std::string copy = CutCopy(text, kAddress23Width);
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
    Cut(text, kAddressFieldSize - 1);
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
        Cut(*field, kAddressFieldSize);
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
    case 1:
        SplitTrailingZip(state, zip);
        break;
    case 2: {
        // The zip the city line may hold is not taken; the zip field keeps its text.
        const std::string text = city;
        ParseCityStateZip(text, city, state, unusedZip);
        break;
    }
    case 3: {
        const std::string text = city;
        ParseCityStateZip(text, city, state, zip);
        break;
    }
    case 4:
        addressCityOrPoBox();
        break;
    case 5:
        SplitTrailingZip(state, zip);
        addressCityOrPoBox();
        break;
    case 6:
        SplitTrailingState(address, state);
        SplitAtLastSeparator(address, city);
        break;
    case 7:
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
    case 1:
        if (HasMark(state) || HasMark(zip) || badState)
            format = "Bad state,zip; addr: [%s], city: [%s], state: [%s], zip: [%s]\n";
        break;
    case 2:
        if (HasMark(city) || HasMark(state) || badState)
            format = "Bad city,state; addr: [%s], city: [%s], state: [%s], zip: [%s]\n";
        break;
    case 3:
        if (HasMark(city) || HasMark(state) || HasMark(zip) || badState)
            format = "Bad city,state,zip; addr: [%s], city: [%s], state: [%s], zip: [%s]\n";
        break;
    case 4:
        if (HasMark(address) || HasMark(city))
            format = "Bad addr,city; addr: [%s], city: [%s], state: [%s], zip: [%s]\n";
        break;
    case 5:
        if (HasMark(address) || HasMark(city) || HasMark(state) || HasMark(zip))
            format =
                "Bad addr, city and state,zip; addr: [%s], city: [%s], state: [%s], zip: [%s]\n";
        break;
    case 6:
        if (HasMark(address) || HasMark(city) || HasMark(state))
            format = "Bad addr,city,state; addr: [%s], city: [%s], state: [%s], zip: [%s]\n";
        break;
    case 7:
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
        if ((code & 3) != 0) SplitStateZipTokens(a1, s, z);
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
    address1 = CutCopy(a1, kAddress1Width);
    address2 = CutCopy(a2, kAddress23Width);
    address3 = CutCopy(a3, kAddress23Width);
    city = CutCopy(c, kCityWidth);
    state = CutCopy(s, kStateWidth);
    zip = CutCopy(z, kZipWidth);
}

// ---- free address lines
// ----------------------------------------------------------------------------

namespace {

// The line that holds the zip: the last one that is a zip text or whose last
// two tokens make a zip; 0 for none.
int LineWithZip(const std::array<std::string, 4>& L) {
    for (int i = 4; i >= 1; --i) {
        const std::string& line = L[i - 1];
        if (IsZipTextCopy(line)) return i;
        const std::vector<std::string> t = TokenizeAddress(line);
        if (t.empty()) continue;
        const std::string_view previous = t.size() >= 2 ? std::string_view(t[t.size() - 2]) : "";
        if (ZipTokens(previous, t.back()) != 0) return i;
    }
    return 0;
}

} // namespace

void CAddressParser::ParseAddressLines(const std::array<std::string, 4>& lines,
                                       AddressLineOutputs& out) const {
    // The non-blank lines in order; missing ones are empty.
    std::array<std::string, 4> L;
    size_t taken = 0;
    for (const std::string& line : lines)
        if (!IsBlank(line)) L[taken++] = CutCopy(line, kAddressLineWidth);
    std::string& L1 = L[0];
    std::string& L2 = L[1];
    std::string& L3 = L[2];
    std::string& L4 = L[3];

    std::string wAddr, wLine2, wLine3, wCity, wState, wZip;
    auto split = [&](std::string& target, const std::string& line, int layout) {
        target = line;
        FixAddressFields(wLine2, wLine3, wCity, wState, wZip, layout);
    };
    auto comma = [&](int code) {
        ParseCommaAddress(wAddr, wLine2, wLine3, wCity, wState, wZip, code);
    };
    auto set = [](std::string& output, std::string_view value, size_t width) {
        output = CutCopy(value, width);
    };
    auto setA1 = [&](std::string_view v) { set(out.address1, v, kAddress1Width); };
    auto setA2 = [&](std::string_view v) { set(out.address2, v, kAddress23Width); };
    auto setA3 = [&](std::string_view v) { set(out.address3, v, kAddress23Width); };
    auto setCity = [&](std::string_view v) { set(out.city, v, kCityWidth); };
    auto setState = [&](std::string_view v) { set(out.state, v, kStateWidth); };
    auto setZip = [&](std::string_view v) { set(out.zip, v, kZipWidth); };
    auto remove = [](std::string& line, std::string_view used) {
        RemoveUsedText(line, used, false);
    };
    auto removeZip = [](std::string& line, std::string_view used) {
        RemoveUsedText(line, used, true);
    };
    auto filled = [](std::initializer_list<const std::string*> fields) {
        return std::all_of(fields.begin(), fields.end(),
                           [](const std::string* f) { return !IsBlank(*f); });
    };
    // The line (1 to 4) that holds a PO box phrase among three or more
    // tokens; 0 for none.
    auto lineWithPoBox = [&]() {
        for (int i = 4; i >= 1; --i) {
            const std::vector<std::string> t = TokenizeAddress(L[i - 1]);
            size_t s = 0, e = 0;
            if (t.size() >= 3 && FindPoBox(t, 0, s, e)) return i;
        }
        return 0;
    };
    // Both are found on the lines as given, before anything is removed.
    const int poBoxLine = lineWithPoBox();
    auto holdsPoBox = [&](const std::string& line) { return IsPoBoxAddress(line); };
    // Address lines 1 to 3 from a line with a PO box phrase: the words before
    // it, the phrase with its number, and the words after those.
    auto splitAtPoBox = [&](const std::string& line, std::string& before, std::string& box,
                            std::string& after) {
        const std::vector<std::string> t = TokenizeAddress(line);
        size_t s = 0, e = 0;
        if (!FindPoBox(t, 0, s, e)) return false;
        before = JoinTokens(t, 0, s);
        box = JoinTokens(t, s, e + 1);
        after = JoinTokens(t, e + 1, t.size());
        return true;
    };
    // The state and zip (and city) found on a line go out and off the line.
    auto outputStateZip = [&](std::string& line) {
        setState(wState);
        setZip(wZip);
        removeZip(line, out.zip);
        remove(line, out.state);
    };
    auto outputCityStateZip = [&](std::string& line) {
        setCity(wCity);
        outputStateZip(line);
        remove(line, out.city);
    };
    // Addresses 1 to 3 from the work fields of a comma parse or a split.
    auto outputWorkAddresses = [&] {
        setA1(wAddr);
        setA2(wLine2);
        setA3(wLine3);
    };

    switch (LineWithZip(L)) {
    case 1:
        wAddr = L1;
        comma(15);
        if (filled({&wLine2, &wCity, &wState, &wZip})) {
            outputWorkAddresses();
            outputCityStateZip(L1);
            remove(L1, wLine2);
        }
        break;

    case 2:
        wAddr = L1;
        split(wLine2, L2, 7);
        if (filled({&wLine2, &wCity, &wState, &wZip})) {
            outputWorkAddresses();
            outputCityStateZip(L2);
            remove(L2, wLine2);
            break;
        }
        wLine2.clear();
        wState.clear();
        wZip.clear();
        split(wCity, L2, 3);
        if (filled({&wCity, &wState, &wZip})) {
            outputCityStateZip(L2);
            wAddr = L1;
            comma(8);
            if (filled({&wLine2, &wCity, &wState, &wZip})) {
                outputWorkAddresses();
                remove(L1, wLine3);
                remove(L1, wLine2);
            }
            break;
        }
        wCity.clear();
        wZip.clear();
        split(wState, L2, 1);
        if (filled({&wState, &wZip})) {
            outputStateZip(L2);
            wAddr = L1;
            comma(12);
            if (filled({&wLine2, &wCity, &wState, &wZip})) {
                outputWorkAddresses();
                setCity(wCity);
                remove(L1, out.city);
                remove(L1, wLine3);
                remove(L1, wLine2);
            }
            break;
        }
        if (IsZipText(L2)) {
            wZip = L2;
            setZip(wZip);
            removeZip(L2, out.zip);
        }
        wAddr = L1;
        comma(14);
        if (filled({&wLine2, &wCity, &wState})) {
            outputWorkAddresses();
            setCity(wCity);
            setState(wState);
            remove(L1, out.state);
            remove(L1, out.city);
            remove(L1, wLine2);
        }
        break;

    case 3: {
        split(wCity, L3, 3);
        if (filled({&wCity, &wState, &wZip})) {
            outputCityStateZip(L3);
            if (poBoxLine == 1) {
                setA2(L1);
                setA3(L2);
                remove(L2, out.address3);
                remove(L1, out.address2);
            } else if (poBoxLine == 0 || poBoxLine == 2) {
                setA1(L1);
                setA2(L2);
                remove(L2, out.address2);
            }
            break;
        }
        wCity.clear();
        split(wState, L3, 1);
        if (filled({&wState, &wZip})) {
            outputStateZip(L3);
            if (poBoxLine == 1) {
                wCity = L2;
                setCity(wCity);
                remove(L2, out.city);
                wAddr = L1;
                comma(8);
                if (!IsBlank(wLine2)) {
                    outputWorkAddresses();
                    remove(L1, wLine3);
                    remove(L1, wLine2);
                }
            } else if (poBoxLine == 2) {
                wAddr = L1;
                split(wLine2, L2, 4);
                if (filled({&wLine2, &wCity})) {
                    outputWorkAddresses();
                    setCity(wCity);
                    remove(L2, out.city);
                    remove(L2, wLine3);
                    remove(L2, wLine2);
                }
            }
            break;
        }
        if (IsZipText(L3)) {
            wZip = L3;
            setZip(wZip);
            removeZip(L3, out.zip);
        }
        split(wLine2, L2, 6);
        if (filled({&wLine2, &wCity, &wState})) {
            setA1(L1);
            setA2(wLine2);
            setA3(wLine3);
            setCity(wCity);
            setState(wState);
            remove(L2, out.state);
            remove(L2, out.city);
            remove(L2, wLine3);
            remove(L2, wLine2);
            break;
        }
        wState.clear();
        wLine2.clear();
        split(wCity, L2, 2);
        if (filled({&wCity, &wState})) {
            setCity(wCity);
            setState(wState);
            remove(L2, out.state);
            remove(L2, out.city);
            wAddr = L1;
            comma(8);
            if (!IsBlank(wLine2)) {
                setA1(wAddr);
                setA2(wLine2);
                remove(L1, wLine2);
            }
        } else if (LooksLikeState(L2)) {
            wState = L2;
            setState(wState);
            remove(L2, out.state);
            wAddr = L1;
            comma(12);
            if (filled({&wLine2, &wCity})) {
                setA1(wAddr);
                setA2(wLine2);
                setCity(wCity);
                remove(L1, out.city);
                remove(L1, wLine2);
            }
        }
        break;
    }

    case 4: {
        split(wCity, L4, 3);
        if (filled({&wCity, &wState, &wZip})) {
            outputCityStateZip(L4);
            setA1(L1);
            setA2(L2);
            setA3(L3);
            remove(L3, out.address3);
            remove(L2, out.address2);
            break;
        }
        wZip.clear();
        wCity.clear();
        split(wState, L4, 1);
        if (filled({&wState, &wZip})) {
            outputStateZip(L4);
            wCity = L3;
            setCity(wCity);
            remove(L3, out.city);
            if (holdsPoBox(L1) || !holdsPoBox(L2)) {
                setA2(L1);
                setA3(L2);
                remove(L2, out.address3);
                remove(L1, out.address2);
            } else {
                setA1(L1);
                setA2(L2);
                remove(L2, out.address2);
            }
            break;
        }
        if (IsZipText(L4)) {
            wZip = L4;
            setZip(wZip);
            removeZip(L4, out.zip);
        }
        split(wCity, L3, 2);
        if (filled({&wCity, &wState})) {
            setCity(wCity);
            setState(wState);
            remove(L3, out.state);
            remove(L3, out.city);
            std::string before, box, after;
            if (splitAtPoBox(L1, before, box, after)) {
                setA1(before);
                setA2(box);
                setA3(std::string(TrimmedBlanks(after + " " + L2)));
                remove(L1, out.address3);
                L2.clear();
                remove(L1, out.address2);
            } else if (holdsPoBox(L2)) {
                setA1(L1);
                setA2(L2);
                remove(L2, out.address2);
            } else {
                setA2(L1);
                setA3(L2);
                remove(L2, out.address3);
                remove(L1, out.address2);
            }
        } else if (LooksLikeState(L3)) {
            wState = L3;
            setState(wState);
            remove(L3, out.state);
            split(wLine2, L2, 4);
            if (filled({&wLine2, &wCity})) {
                setA1(L1);
                setA2(wLine2);
                setCity(wCity);
                remove(L2, out.city);
                remove(L2, wLine2);
            } else {
                wCity = L2;
                setCity(wCity);
                remove(L2, out.city);
                std::string before, box, after;
                if (splitAtPoBox(L1, before, box, after)) {
                    setA1(before);
                    setA2(box);
                    setA3(after);
                    remove(L1, out.address3);
                } else {
                    setA2(L1);
                }
                remove(L1, out.address2);
            }
        }
        break;
    }

    default:
        // No zip line: nothing is output.
        break;
    }

    for (size_t i = 0; i < 4; ++i)
        out.remains[i] = L[i];
}

} // namespace corvix
