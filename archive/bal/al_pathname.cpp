/*
 * Holds a file name in a chosen case mode, and compares it or matches it against wildcards without
 * regard to slash direction. SetName() applies the upper or lower mode once, on storing, and
 * Fold() brings the other side into the same form for each comparison. WildCardMatch() first
 * rewrites the pattern, turning backslashes into slashes or escapes, and then runs Match() over
 * the result. The slashes are changed in copies, so the stored name keeps its own.
 */
#include "archive/bal/al_pathname.h"

#include <algorithm>

namespace archive::bal {

namespace {

// Changes ASCII letters only and ignores the locale, so other bytes, such as those of UTF-8
// characters, stay as they are.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// Brings both names into the form they are compared in.
void Fold(ALCase mode, std::string& self, std::string& other) {
    // In the upper and lower modes SetName() has already converted self, so only other changes.
    // AL_MIXED_NOCASE keeps the stored spelling and therefore folds both copies; AL_MIXED compares
    // exact case.
    switch (mode) {
    case AL_UPPER:
        other = Upper(std::move(other));
        break;
    case AL_LOWER:
        other = Lower(std::move(other));
        break;
    case AL_MIXED_NOCASE:
        self = Lower(std::move(self));
        other = Lower(std::move(other));
        break;
    case AL_MIXED:
        break;
    }
}

// A backslash before one of these is an escape in a pattern; before anything else it is a path
// separator.
bool IsEscapable(char c) {
    return c == '!' || c == '*' || c == '-' || c == '?' || c == '[' || c == ']' || c == '^';
}

// Matches name[n..] against pattern[p..]: '*' any run, '?' one character,
// '[...]' a set (leading '^' or '!' negates, 'a-z' ranges), '\' takes the
// next character as it stands.
bool Match(const std::string& pattern, size_t p, const std::string& name, size_t n) {
    // Iterative with one back-tracking point for the last '*'.
    size_t starP = std::string::npos, starN = 0;
    // On a mismatch the last '*' takes one more character and matching resumes behind it. For
    // "*ab" and "aab", 'b' fails against the second 'a', the star takes the first 'a', and "ab"
    // then fits.
    while (n < name.size()) {
        if (p < pattern.size()) {
            const char pc = pattern[p];
            if (pc == '*') {
                starP = ++p;
                starN = n;
                continue;
            }
            if (pc == '?') {
                ++p;
                ++n;
                continue;
            }
            // A backslash at the very end of the pattern skips this branch and is compared as an
            // ordinary character.
            if (pc == '\\' && p + 1 < pattern.size()) {
                if (pattern[p + 1] == name[n]) {
                    p += 2;
                    ++n;
                    continue;
                }
            } else if (pc == '[') {
                size_t q = p + 1;
                bool negate = false;
                if (q < pattern.size() && (pattern[q] == '^' || pattern[q] == '!')) {
                    negate = true;
                    ++q;
                }
                bool found = false;
                bool closed = false;
                const unsigned char c = static_cast<unsigned char>(name[n]);
                for (bool first = true; q < pattern.size(); first = false) {
                    // A ']' in first place belongs to the set, so "[]a]" matches ']' or 'a'.
                    if (pattern[q] == ']' && !first) {
                        closed = true;
                        break;
                    }
                    unsigned char lo = static_cast<unsigned char>(pattern[q]);
                    if (lo == '\\' && q + 1 < pattern.size())
                        lo = static_cast<unsigned char>(pattern[++q]);
                    unsigned char hi = lo;
                    // A '-' makes a range only with a character other than ']' behind it, so
                    // "[a-]" matches 'a' or '-'. A range written backwards, such as "z-a", matches
                    // nothing.
                    if (q + 2 < pattern.size() && pattern[q + 1] == '-' && pattern[q + 2] != ']') {
                        hi = static_cast<unsigned char>(pattern[q + 2]);
                        q += 2;
                    }
                    if (c >= lo && c <= hi) found = true;
                    ++q;
                }
                if (closed) {
                    // A closed set that does not fit falls through to the star handling below,
                    // like other mismatches.
                    if (found != negate) {
                        p = q + 1;
                        ++n;
                        continue;
                    }
                } else if (name[n] == '[') { // an open '[' stands for itself
                    ++p;
                    ++n;
                    continue;
                }
            } else if (pc == name[n]) {
                ++p;
                ++n;
                continue;
            }
        }
        // Also reached when the pattern is used up but name characters remain; without a star that
        // is a final mismatch.
        if (starP == std::string::npos) return false;
        p = starP;
        n = ++starN;
    }
    // Stars left over match the empty rest, so "a**" fits "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

ALPathName::ALPathName(std::string_view name, ALCase caseMode) : mCase(caseMode) {
    SetName(name);
}

void ALPathName::SetName(std::string_view name) {
    // Saves the previous name before replacing it; mName changes last, so the argument may be a
    // view of mName itself.
    mOldName = mName;
    std::string value(name);
    if (mCase == AL_UPPER) value = Upper(std::move(value));
    if (mCase == AL_LOWER) value = Lower(std::move(value));
    mName = std::move(value);
}

// Orders by byte value after folding, so "a\b" equals "a/b". UnmarkDuplicates() uses this both for
// sorting and for finding equals.
int ALPathName::Compare(std::string_view other) const {
    std::string a = mName, b(other);
    Fold(mCase, a, b);
    a = Slashes(std::move(a));
    b = Slashes(std::move(b));
    return a.compare(b);
}

bool ALPathName::WildCardMatch(std::string_view patternText) const {
    std::string name = mName, pattern(patternText);
    Fold(mCase, name, pattern);
    // Makes a trailing ".*" match names without an extension too: "*.*" becomes "**" and
    // "readme.*" becomes "readme*", which also fits "readme2.txt". A pattern of just ".*" is left
    // alone.
    if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
        pattern.erase(pattern.size() - 2);
        pattern += '*';
    }
    std::string converted;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Match() reads a backslash as an escape, so separators must become slashes first.
        // "dir\a.txt" turns into "dir/a.txt", while in "dir\*" the backslash stays and the star
        // stands for itself.
        if (pattern[i] == '\\') {
            if (i + 1 < pattern.size() && IsEscapable(pattern[i + 1])) {
                converted += '\\';
                converted += pattern[++i];
            } else {
                converted += '/';
            }
        } else {
            converted += pattern[i];
        }
    }
    return Match(converted, 0, Slashes(std::move(name)), 0);
}

// Cuts after the last slash, backslash or colon: "C:\x\a.txt" and "C:a.txt" both give "a.txt". A
// name ending in a separator gives an empty string, which IsSafeBareName() refuses.
std::string ALPathName::StripPath(std::string_view name) {
    const size_t cut = name.find_last_of("\\/:");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

} // namespace archive::bal
