/*
 * Splits a text into fields at a separator, with optional quoting and escaping. The characters of
 * the fields lie back to back in block_, and field i runs from starts_[i] to starts_[i + 1]. Parse
 * runs Split twice with the same rules, first to measure and then to write.
 */
#include "claims/shell/string_parser.h"

#include <cerrno>
#include <new>

namespace corvix {

size_t CStringParser::Parse(std::nullptr_t) {
    block_.clear();
    starts_.assign(1, 0);
    count_ = 0;
    return 0;
}

// One pass over the text. The counting pass (Write false) only measures the
// block and the field count, so the writing pass fills storage reserved once.
template <bool Write>
size_t CStringParser::Split(std::string_view text, const StringParserSpec& spec) {
    const size_t len = text.size();
    const char quote = spec.quote;
    const char escape = spec.escape;
    size_t chars = 0;
    size_t fields = 0;
    auto put = [&](char c, size_t n = 1) {
        if constexpr (Write) block_.append(n, c);
        chars += n;
    };
    auto endField = [&] {
        ++fields;
        if constexpr (Write) starts_.push_back(block_.size());
    };

    size_t pos = 0;
    bool quoting = false;
    // A quote that opens the text is dropped here, even when keepQuotes is set.
    if (quote != 0 && len > 1 && text[0] == quote) {
        quoting = true;
        pos = 1;
    }
    while (pos < len) {
        for (;;) {
            size_t escapes = 0;
            if (escape != 0)
                while (pos < len && text[pos] == escape) {
                    ++escapes;
                    ++pos;
                }
            bool copyChar = true;
            if (quote != 0 && pos < len && text[pos] == quote) {
                // An even run of escapes leaves the quote active, an odd one makes it literal.
                // Half the run is kept: three escapes and a quote give one escape and a plain
                // quote. Escapes before other characters all stay.
                if (escapes % 2 == 0) {
                    if (quoting && pos + 1 < len && text[pos + 1] == quote) {
                        ++pos; // the second quote of the pair is copied below
                    } else {
                        quoting = !quoting;
                        copyChar = spec.keepQuotes;
                    }
                }
                escapes /= 2;
            }
            if (escapes) put(escape, escapes);
            if (pos >= len) {
                endField();
                break;
            }
            const char c = text[pos];
            if (!quoting && c == spec.separator && copyChar) {
                endField();
                ++pos;
                if (spec.collapse)
                    while (pos < len && text[pos] == spec.separator)
                        ++pos;
                // The outer loop ends here, so the empty field after a final separator is added
                // now: "a," gives "a" and "".
                if (pos >= len && !spec.noTrailingField) endField();
                break;
            }
            if (copyChar) put(c);
            ++pos;
        }
    }
    return Write ? fields : chars;
}

size_t CStringParser::Parse(std::string_view text, const StringParserSpec& spec) {
    // The old fields are cleared first, so text must not point into this parser's own storage.
    Parse(nullptr);
    try {
        const size_t chars = Split<false>(text, spec);
        block_.reserve(chars);
        // The worst case is a text of separators only: "," has two fields and so three offsets,
        // its length plus 2.
        starts_.reserve(text.size() + 2);
        count_ = Split<true>(text, spec);
    } catch (const std::bad_alloc&) {
        Parse(nullptr);
        errno = ENOMEM;
        return 0;
    }
    return count_;
}

} // namespace corvix
