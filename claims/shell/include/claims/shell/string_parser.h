// Splits a text into fields under a small rule: separator, optional quote and
// escape characters and three flags. Used for the comma-separated lists of
// the address parser and of the name-list and tax-id imports.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvix {

// A field-splitting rule: six one-byte settings, in a fixed order that
// aggregate initialisations (and kCommaQuoteSpec below) rely on.
struct StringParserSpec {
    char separator = ',';
    char quote = 0;               // 0: none
    char escape = 0;              // 0: none
    bool collapse = false;        // a run of separators counts as one
    bool noTrailingField = false; // a text ending in a separator gets no empty last field
    bool keepQuotes = false;      // quote characters are copied into the field
};

// The rule every list of the system uses: comma, double quote, nothing else.
inline constexpr StringParserSpec kCommaQuoteSpec{',', '"', 0, false, false, false};

class CStringParser {
public:
    CStringParser() = default;
    virtual ~CStringParser() = default;

    // Splits `text` and returns the number of fields; the fields of the
    // previous parse are dropped. A text that ends right after a separator
    // gets an empty last field unless the rule says otherwise; the empty
    // text has no field. Inside quoting a doubled quote gives one quote; a
    // run of escapes before a quote is halved, and an odd run makes the
    // quote an ordinary character. Returns 0 with errno ENOMEM when memory
    // runs out.
    size_t Parse(std::string_view text, const StringParserSpec& spec);
    // Parse of a null text: no fields.
    size_t Parse(std::nullptr_t);

    size_t Count() const { return count_; }
    // Field i (0-based); valid until the next parse.
    std::string_view Field(size_t i) const {
        return std::string_view(block_).substr(starts_[i], starts_[i + 1] - starts_[i]);
    }
    std::string_view operator[](size_t i) const { return Field(i); }

private:
    template <bool Write> size_t Split(std::string_view text, const StringParserSpec& spec);

    // All field texts run together in one block; starts_ holds count_ + 1
    // offsets. Both keep their capacity across parses.
    std::string block_;
    std::vector<size_t> starts_;
    size_t count_ = 0;
};

} // namespace corvix
