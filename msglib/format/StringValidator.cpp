#include "msglib/format/StringValidator.h"

#include <boost/cregex.hpp>
#include <boost/regex.hpp>

#include <new>
#include <vector>

#include "platform/text/text.h"

namespace msglib {

namespace {

// Boost.Regex works on wchar_t: a surrogate pair is one character, and the
// text ends at its first zero character, as a C string would.
std::wstring ToWide(std::u16string_view text) {
    return platform::text::Utf16ToWide(text.substr(0, text.find(u'\0')));
}

// Characters that stand for themselves in an extended expression, wherever
// they stand outside brackets.
bool IsLiteralCharacter(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           c == u' ' || c == u'-' || c == u'_' || c == u',' || c == u';' || c == u':' ||
           c == u'=' || c == u'@' || c == u'#' || c == u'%' || c == u'&' || c == u'/';
}

// The alternatives of a pattern made only of literal characters and "|",
// none of them empty; empty when the pattern is anything else.
std::vector<std::u16string> LiteralAlternatives(std::u16string_view pattern) {
    std::vector<std::u16string> alternatives(1);
    for (char16_t c : pattern) {
        if (c == u'|') {
            if (alternatives.back().empty()) return {};
            alternatives.emplace_back();
        } else if (IsLiteralCharacter(c)) {
            alternatives.back().push_back(c);
        } else {
            return {};
        }
    }
    if (alternatives.back().empty()) return {};
    return alternatives;
}

} // namespace

struct StringValidator::Compiled {
    boost::regex_tW regex{};
};

bool StringValidator::MatchesLiterals(std::u16string_view text) const {
    // "^" binds to the first alternative and "$" to the last; any between
    // them may stand anywhere in the text.
    text = text.substr(0, text.find(u'\0'));
    const size_t last = literals_.size() - 1;
    for (size_t i = 0; i <= last; ++i) {
        const std::u16string& alternative = literals_[i];
        if (last == 0) {
            if (text == alternative) return true;
        } else if (i == 0) {
            if (text.substr(0, alternative.size()) == alternative) return true;
        } else if (i == last) {
            if (text.size() >= alternative.size() &&
                text.substr(text.size() - alternative.size()) == alternative)
                return true;
        } else if (text.find(alternative) != std::u16string_view::npos) {
            return true;
        }
    }
    return false;
}

StringValidator::StringValidator(std::u16string_view pattern)
    : pattern_(pattern), compiled_(std::make_unique<Compiled>()) {
    std::wstring anchored = L"^" + ToWide(pattern) + L"$";
    int rc = boost::regcompW(&compiled_->regex, anchored.c_str(),
                             boost::REG_EXTENDED | boost::REG_NOSUB);
    if (rc != 0) {
        compiled_.reset(); // nothing to free after a failed compile
        throw 0;
    }
    literals_ = LiteralAlternatives(pattern_);
}

StringValidator::~StringValidator() {
    if (compiled_) boost::regfreeW(&compiled_->regex);
}

bool StringValidator::Matches(std::u16string_view text) const {
    if (!compiled_) return false;
    if (!literals_.empty()) return MatchesLiterals(text);
    std::wstring wide = ToWide(text);
    const int rc = boost::regexecW(&compiled_->regex, wide.c_str(), 0, nullptr, 0);
    if (rc == 0 || rc == boost::REG_NOMATCH) return rc == 0;
    // The C interface answers every failure inside the search alike. Asked
    // again through the interface that throws, a search too complex to finish
    // stays no match, while running out of memory ends the caller's work
    // rather than passing for a text that does not match (a parse would take
    // another message structure for it).
    try {
        const boost::wregex again(L"^" + ToWide(pattern_) + L"$",
                                  boost::regex::extended | boost::regex::nosubs);
        return boost::regex_search(wide, again);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return false;
    }
}

bool LazyStringValidator::IsValid(std::u16string_view text) const {
    std::call_once(once_, [this] {
        try {
            validator_ = std::make_unique<StringValidator>(pattern_);
        } catch (int code) {
            error_ = code;
        }
    });
    if (!validator_) throw error_;
    return validator_->Matches(text);
}

} // namespace msglib
