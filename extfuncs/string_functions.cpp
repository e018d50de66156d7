// Helvix's string and number functions. Texts are UTF-16; positions and
// lengths count code units from 0.
#include "arguments.h"
#include "helvix.h"

#include "mapper/values/wide_text.h"
#include "platform/text/text.h"

#include <boost/regex.hpp>

#include <cmath>
#include <limits>

using mapper::values::QuorArgList;
using mapper::values::QuorRefValue;
using mapper::values::QuorValueObject;

namespace extfuncs {
namespace {

// The white space the trim functions remove: blank, carriage return, line
// feed, tab, form feed, vertical tab.
constexpr std::u16string_view kWhiteSpace = u" \r\n\t\f\v";
// The decimal point of IsNumeric and DblToStr, whatever the locale.
constexpr char16_t kDecimalPoint = u'.';

// An index past the end of the list ends the call with std::out_of_range, and an entry without a
// referent with std::invalid_argument, as the argument tests expect. The functions below therefore
// do no checks of their own.
std::u16string TextArgument(QuorArgList* arguments, size_t index) {
    return Argument(arguments, index).getString();
}

int32_t IntArgument(QuorArgList* arguments, size_t index) {
    return Argument(arguments, index).getInt();
}

double DoubleArgument(QuorArgList* arguments, size_t index) {
    return Argument(arguments, index).getDouble();
}

// The text up to its first NUL character.
std::u16string_view UpToNul(const std::u16string& text) {
    // Without a NUL, find gives npos, the largest size_t, and min picks the text's own size. The
    // view points into the caller's string, which must outlive it; callers pass a named local.
    return std::u16string_view(text.data(), std::min(text.size(), text.find(u'\0')));
}

// The double's "%f" text without its trailing zeros and then without a
// trailing point. Formatted in full, so no magnitude can overrun a buffer.
std::u16string DoubleText(double value) {
    std::string text = platform::text::FormatFixed(value, 6);
    // Zeros go first and the point second: 2.500000 becomes 2.5, while 3.000000 becomes "3." and
    // then 3. A text without a point is left alone, since its trailing zeros would be part of the
    // number.
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return mapper::values::NarrowToWide(text);
}

// Casting a double outside the int range is undefined in C++, so NaN gives 0 and the ends are
// clamped before the cast. 2.9 gives 2, -2.9 gives -2 and 1e10 gives 2147483647.
int32_t TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

// Turns the library's "not found" into the -1 that the descriptors of StrFind and StrRegFind
// promise.
int32_t Position(size_t position) {
    return position == std::u16string::npos ? -1 : int32_t(position);
}

} // namespace
} // namespace extfuncs

using namespace extfuncs;

extern "C" {

QuorRefValue* StrLeft(QuorArgList* arguments) {
    const std::u16string text = TextArgument(arguments, 0);
    const int32_t count = IntArgument(arguments, 1);
    // A negative count, or one beyond the text, returns the whole text. For "abc", 2 gives "ab", 0
    // gives the empty text, and both -1 and 9 give "abc".
    if (count < 0 || size_t(count) > text.size()) return StringResult(text);
    return StringResult(text.substr(0, size_t(count)));
}

QuorRefValue* StrRight(QuorArgList* arguments) {
    const std::u16string text = TextArgument(arguments, 0);
    // Widened to 64 bits so that length - count cannot overflow, even for the smallest int. "abc"
    // with 2 starts at 3 - 2 = 1 and gives "bc".
    const int64_t count = IntArgument(arguments, 1);
    const int64_t length = int64_t(text.size());
    if (length < count) return StringResult(text);
    // A negative count starts past the end: substr throws, and the caller
    // reports the failed call.
    return StringResult(text.substr(size_t(length - count)));
}

QuorRefValue* StrMid(QuorArgList* arguments) {
    const std::u16string text = TextArgument(arguments, 0);
    const int64_t position = IntArgument(arguments, 1);
    const int32_t count = IntArgument(arguments, 2);
    // Only a position beyond the end is caught here; one equal to the length passes on, and substr
    // gives the empty text for it. "abcdef" from 2 for 3 gives "cde", and a negative count reads
    // to the end: "cdef".
    if (int64_t(text.size()) < position) return StringResult(u"");
    // A negative position is one past the end for substr, which throws.
    const size_t start = position < 0 ? text.size() + 1 : size_t(position);
    return StringResult(text.substr(start, count < 0 ? std::u16string::npos : size_t(count)));
}

// Tests characters, not the shape of a number: "12.5" gives true, while a sign, blank or exponent
// gives false. An empty text never enters the loop and gives true.
QuorRefValue* IsNumeric(QuorArgList* arguments) {
    const std::u16string text = TextArgument(arguments, 0);
    for (char16_t c : text) {
        if (!((c >= u'0' && c <= u'9') || c == kDecimalPoint)) return BoolResult(false);
    }
    return BoolResult(true);
}

QuorRefValue* StrToInt(QuorArgList* arguments) {
    const QuorValueObject value = Argument(arguments, 0);
    // The type is tested before the value is read, so an argument of another type gives 0 and is
    // not converted. IntToStr, StrToDbl and DblToStr follow the same pattern with their own
    // defaults.
    if (value.getType() != mapper::values::QV_STRING) return IntResult(0);
    return IntResult(DecimalToInt(value.getString()));
}

QuorRefValue* IntToStr(QuorArgList* arguments) {
    const QuorValueObject value = Argument(arguments, 0);
    if (value.getType() != mapper::values::QV_INT) return StringResult(u"0");
    return StringResult(platform::text::Utf8ToUtf16(platform::text::FormatInt(value.getInt())));
}

QuorRefValue* StrToDbl(QuorArgList* arguments) {
    const QuorValueObject value = Argument(arguments, 0);
    if (value.getType() != mapper::values::QV_STRING) return DoubleResult(0.0);
    return DoubleResult(platform::text::AtofPrefix(NumberText(value.getString())));
}

QuorRefValue* DblToStr(QuorArgList* arguments) {
    const QuorValueObject value = Argument(arguments, 0);
    // The default for a non-double differs from the text of a real zero, which DoubleText trims to
    // "0".
    if (value.getType() != mapper::values::QV_DOUBLE) return StringResult(u"0.");
    return StringResult(DoubleText(value.getDouble()));
}

QuorRefValue* StrFind(QuorArgList* arguments) {
    const std::u16string text = TextArgument(arguments, 0);
    const std::u16string sought = TextArgument(arguments, 1);
    // Searches the full text, also beyond a NUL, unlike StrRegFind. An empty sought text is found
    // at 0.
    return IntResult(Position(text.find(sought)));
}

QuorRefValue* StrSize(QuorArgList* arguments) {
    return IntResult(int32_t(TextArgument(arguments, 0).size()));
}

QuorRefValue* StrToUpper(QuorArgList* arguments) {
    const std::u16string text = TextArgument(arguments, 0);
    // Cuts at the first NUL before converting, so the result can be shorter than the input.
    // Letters outside ASCII stay as they are.
    return StringResult(platform::text::UpperAscii(UpToNul(text)));
}

QuorRefValue* StrToLower(QuorArgList* arguments) {
    const std::u16string text = TextArgument(arguments, 0);
    return StringResult(platform::text::LowerAscii(UpToNul(text)));
}

QuorRefValue* StrTrim(QuorArgList* arguments) {
    const std::u16string text = TextArgument(arguments, 0);
    const size_t first = text.find_first_not_of(kWhiteSpace);
    // A text of nothing but white space must leave here, because npos would break the length
    // computed below. For " ab " first is 1 and last is 2, which makes 2 units.
    if (first == std::u16string::npos) return StringResult(u"");
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return StringResult(text.substr(first, last - first + 1));
}

QuorRefValue* StrTrimL(QuorArgList* arguments) {
    const std::u16string text = TextArgument(arguments, 0);
    const size_t first = text.find_first_not_of(kWhiteSpace);
    return StringResult(first == std::u16string::npos ? u"" : text.substr(first));
}

QuorRefValue* StrTrimR(QuorArgList* arguments) {
    const std::u16string text = TextArgument(arguments, 0);
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return StringResult(last == std::u16string::npos ? u"" : text.substr(0, last + 1));
}

QuorRefValue* DblToInt(QuorArgList* arguments) {
    return IntResult(TruncateToInt(DoubleArgument(arguments, 0)));
}

QuorRefValue* IntToDbl(QuorArgList* arguments) {
    return DoubleResult(double(IntArgument(arguments, 0)));
}

QuorRefValue* Round(QuorArgList* arguments) {
    const double number = DoubleArgument(arguments, 0);
    const double scale = std::pow(10.0, double(IntArgument(arguments, 1)));
    // Adding a half before floor sends ties upwards: to 0 places, 2.5 gives 3 and -2.5 gives -2.
    // Negative places round left of the point: 1234 to -2 places gives 1200.
    return DoubleResult(std::floor(number * scale + 0.5) / scale);
}

QuorRefValue* SquareRoot(QuorArgList* arguments) {
    const double number = DoubleArgument(arguments, 0);
    // -1 marks an argument without a real root; a true root is never negative, so the two cannot
    // be confused.
    if (std::isnan(number) || number < 0) return DoubleResult(-1.0);
    return DoubleResult(std::sqrt(number));
}

QuorRefValue* StrRegFind(QuorArgList* arguments) {
    const std::u16string text = TextArgument(arguments, 0);
    const std::u16string pattern = TextArgument(arguments, 1);
    boost::wregex expression;
    expression.assign(platform::text::Utf16ToWide(pattern),
                      boost::regex_constants::normal | boost::regex_constants::no_except);
    // With no_except a malformed pattern sets the status and does not throw, so it must be tested
    // before the search. A bad pattern then reads like no match.
    if (expression.status() != 0) return IntResult(-1);
    const std::u16string_view searched = UpToNul(text);
    const std::wstring wide = platform::text::Utf16ToWide(searched);
    boost::wsmatch match;
    if (!boost::regex_search(wide, match, expression)) return IntResult(-1);
    // The match starts after this many characters: count their UTF-16 units.
    const std::wstring_view before(wide.data(), size_t(match.position(size_t(0))));
    // The search counts wide characters. With U+1F600 before an "x", the match is at wide position
    // 1, and converting that one character back gives 2 units, the position StrFind would report.
    return IntResult(int32_t(platform::text::WideToUtf16(before).size()));
}

} // extern "C"
