// Feeds claim-field text to the claims processor's text helpers, field
// splitter, date checks, normalizers and name splitter, and checks the
// invariants that hold for any input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "claims/shell/date_texts.h"
#include "claims/shell/field_normalizers.h"
#include "claims/shell/person_name.h"
#include "claims/shell/string_parser.h"
#include "claims/shell/text_helpers.h"

// The first byte sets the options of the helpers and the rest is the text they work on. Helpers
// that edit in place get `s`, which is assigned afresh from `text` before each one, so no helper
// sees another's result. A call with no check after it only has to return without a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvix;
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    // Field splitting under a rule taken from the input.
    StringParserSpec spec{',',
                          '"',
                          static_cast<char>(selector & 1 ? '\\' : 0),
                          (selector & 2) != 0,
                          (selector & 4) != 0,
                          (selector & 8) != 0};
    CStringParser parser;
    const size_t count = parser.Parse(text, spec);
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += parser[i].size();
    // Splitting may drop separators, quotes and escapes but never add bytes, so the fields
    // together cannot outgrow the text.
    if (total > text.size()) std::abort();

    std::string field;
    size_t pos = 0;
    // Each call must move `pos` forward, so a text of n bytes is used up in at most n rounds;
    // `guard` catches a loop that runs longer.
    for (int guard = 0; pos < text.size(); ++guard) {
        const size_t next = NextCsvField(text, pos, field, 40);
        if (next <= pos || field.size() > 40 || guard > static_cast<int>(text.size())) std::abort();
        pos = next;
    }

    std::string s(text);
    // Widths run from 0 to 39: selector 57 gives 17, and selector 40 gives 0, where the padded
    // field must come out empty.
    const int width = selector % 40;
    PadField(s, width, '0', selector & 16);
    if (s.size() != static_cast<size_t>(width)) std::abort();
    std::string cents;
    (void)FormatCentsAmount(
        static_cast<int64_t>(std::strtoll(std::string(text).c_str(), nullptr, 10)), cents, width);
    if (cents.size() != static_cast<size_t>(width)) std::abort();

    s.assign(text);
    // The selector fills bits 4 to 11 and bit 15 is always set, so selector 3 gives the mask
    // 0x8030.
    StripCharacters(s, 0x8000u | (static_cast<uint32_t>(selector) << 4));
    s.assign(text);
    FilterLine(selector, s);
    s.assign(text);
    BlankControlChars(s, selector);
    s.assign(text);
    RemoveNulChars(s, selector);

    DateParts parts;
    (void)ValidateDate(text, &parts);
    (void)ParseDateParts(text);
    int years = 0, units = 0;
    (void)DateDifference(text, text.substr(text.size() / 2), years, units);
    s.assign(text);
    NormalizeDateToCcyymmdd(s);
    // Eight characters are required whatever came in, an empty text or one that is no date
    // included.
    if (s.size() != 8) std::abort();
    s.assign(text);
    NormalizeDateDigits(s);
    std::string out;
    // The start of the second part is held to the text's size because substr throws beyond it. A
    // text of five bytes gives all five as the first part and an empty second one.
    FormatDateRange(out, text.substr(0, 8), text.substr(8 < text.size() ? 8 : text.size()),
                    selector & 32);

    s.assign(text);
    NormalizeAmountText(s);
    (void)AmountToCents(text);

    static const std::vector<std::string> titles = {"REV", "PHD", "MRS", "M"};
    PersonNameParts name;
    SplitPersonName(text, name, (selector & 64) ? "LAST" : "FIRST", titles);
    if (name.last.size() > 20 || name.first.size() > 12 || name.middle.size() > 1 ||
        name.suffix.size() > 3)
        std::abort();
    return 0;
}
