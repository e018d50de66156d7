#include "msglib/format/StringValidator.h"

#include <boost/cregex.hpp>
#include <boost/regex.hpp>

#include <new>

#include "platform/text/text.h"

namespace msglib {

namespace {

// Boost.Regex works on wchar_t: a surrogate pair is one character, and the
// text ends at its first zero character, as a C string would.
std::wstring ToWide(std::u16string_view text) {
    return platform::text::Utf16ToWide(text.substr(0, text.find(u'\0')));
}

} // namespace

struct StringValidator::Compiled {
    boost::regex_tW regex{};
};

StringValidator::StringValidator(std::u16string_view pattern)
    : pattern_(pattern), compiled_(std::make_unique<Compiled>()) {
    std::wstring anchored = L"^" + ToWide(pattern) + L"$";
    int rc = boost::regcompW(&compiled_->regex, anchored.c_str(),
                             boost::REG_EXTENDED | boost::REG_NOSUB);
    if (rc != 0) {
        compiled_.reset(); // nothing to free after a failed compile
        throw 0;
    }
}

StringValidator::~StringValidator() {
    if (compiled_) boost::regfreeW(&compiled_->regex);
}

bool StringValidator::Matches(std::u16string_view text) const {
    if (!compiled_) return false;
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
