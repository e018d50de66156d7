// Regular-expression checks of text field values.
#pragma once

#include "msglib/format/Formatter.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {

class SimplePattern;

// The formatter of a text field: a POSIX extended regular expression that the
// value must match. The pattern is wrapped as "^" + pattern + "$" with no
// parentheses added, so the anchors bind only to the first and the last
// alternative ("A|B" accepts "xB"), and the match is searched for in the text.
// A pattern that does not compile throws an int of value 0, which the
// definition loader reports as its load failure. A match that the library gives up on (too complex
// for the text) is no match.
//
// A pattern may begin with a named check, which no expression can make and
// which a value must pass besides matching the rest of the pattern:
// "(?ordered-range)" refuses two dates CCYYMMDD-CCYYMMDD whose first is
// after its second (any other value passes the check). "(?" starts no valid
// extended expression, so no pattern that compiled before means anything
// else now.
class StringValidator : public Formatter {
public:
    explicit StringValidator(std::u16string_view pattern);
    ~StringValidator() override;
    StringValidator(const StringValidator&) = delete;
    StringValidator& operator=(const StringValidator&) = delete;

    // True when the text (up to a zero character) matches.
    bool IsValid(std::u16string_view text) override { return Matches(text); }
    bool Matches(std::u16string_view text) const override;
    bool Test(std::u16string_view text) const { return Matches(text); }

    bool Parse(std::u16string_view) override { return false; }
    void SetDouble(double) override {}
    void SetInt(int32_t) override {}
    bool Format(std::u16string& out) const override {
        out.clear();
        return true;
    }
    int32_t GetInt() const override { return 0; }
    double GetDouble() const override { return 0.0; }
    bool ParseValue(std::u16string_view, double&) const override { return false; }
    bool FormatValue(double, std::u16string& out) const override {
        out.clear();
        return true;
    }

    const std::u16string& Pattern() const { return pattern_; }
    // Whether printable ASCII texts are matched without the expression
    // engine (for tests).
    bool MatchesWithoutEngine() const { return !literals_.empty() || simple_ != nullptr; }

private:
    struct Compiled;
    std::u16string pattern_;
    // The pattern without its named check.
    std::u16string expression_;
    std::unique_ptr<Compiled> compiled_;
    // A pattern of literal alternatives only is matched without the
    // expression engine, with the same anchoring.
    std::vector<std::u16string> literals_;
    bool MatchesLiterals(std::u16string_view text) const;
    // A pattern of a few simple constructs, compiled under C/POSIX rules, is
    // matched by a small automaton on printable ASCII text (the engine
    // answers the rest).
    std::unique_ptr<SimplePattern> simple_;
    // The named check "(?ordered-range)".
    bool orderedRange_ = false;
};

// A pattern compiled on first use and kept, for definitions (custom types)
// whose values are checked on every validation run. Safe to use from several
// threads. A pattern that does not compile throws (an int of value 0) on every
// use, as compiling it afresh would.
class LazyStringValidator {
public:
    explicit LazyStringValidator(std::u16string_view pattern) : pattern_(pattern) {}

    bool IsValid(std::u16string_view text) const;
    const std::u16string& Pattern() const { return pattern_; }

private:
    std::u16string pattern_;
    mutable std::once_flag once_;
    mutable std::unique_ptr<StringValidator> validator_;
    mutable int error_ = 0;
};

} // namespace msglib
