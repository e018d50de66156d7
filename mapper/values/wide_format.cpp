/*
 * Builds UTF-16 messages from a printf-style format and a list of typed arguments. FormatWide
 * copies plain units and parses each conversion into a fresh Spec; star values and the argument
 * itself come from one shared reader, so arguments are used strictly from left to right. A
 * formatter for the conversion's family checks the argument kind, produces the text and hands it
 * to Emit for padding. Whatever is refused throws std::invalid_argument, and the partial text is
 * dropped.
 */
#include "mapper/values/wide_format.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#include "platform/text/text.h"

namespace mapper::values {

namespace {

// Holds one parsed conversion. Width 0 means none, unlike precision, where 0 is a real setting and
// needs -1 as its "absent" mark.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1; // -1: none given
    enum class Len { None, hh, h, l, ll, L, w } len = Len::None;
    char16_t conv = 0;
};

// Being noreturn, it lets callers use it as a guard and carry on without an else branch.
[[noreturn]] void Bad(const std::string& what) {
    throw std::invalid_argument("message format: " + what);
}

// Hands out arguments in order. The initializer_list does not own its array, which lives as long
// as the caller's expression, so a reader must not outlast the FormatWide call.
class ArgReader {
public:
    explicit ArgReader(std::initializer_list<WideFormatArg> args) : args_(args) {}
    const WideFormatArg& next() {
        if (pos_ >= args_.size()) Bad("too few arguments");
        return args_.begin()[pos_++];
    }
    int nextInt() {
        const WideFormatArg& a = next();
        if (a.kind() != WideFormatArg::Kind::Signed && a.kind() != WideFormatArg::Kind::Unsigned) {
            Bad("'*' needs an integer argument");
        }
        return static_cast<int>(a.asSigned());
    }

private:
    std::initializer_list<WideFormatArg> args_;
    size_t pos_ = 0;
};

// Pads a converted field to the width. `prefixLen` units at the front (sign,
// "0x") stay in front of zero padding.
void Emit(std::u16string& out, const Spec& spec, std::u16string body, size_t prefixLen,
          bool zeroPadAllowed) {
    // The width is a minimum: a longer body is appended uncut.
    size_t width = spec.width > 0 ? size_t(spec.width) : 0;
    if (body.size() < width) {
        size_t pad = width - body.size();
        // Left alignment overrides the zero flag, since zeros added at the end would change the
        // number.
        if (spec.left) {
            body.append(pad, u' ');
        } else if (spec.zero && zeroPadAllowed) {
            // With "-42", width 5 and prefixLen 1, two zeros go in after the sign, giving "-0042".
            body.insert(prefixLen, pad, u'0');
        } else {
            body.insert(0, pad, u' ');
        }
    }
    out += body;
}

bool IsInteger(const WideFormatArg& a) {
    return a.kind() == WideFormatArg::Kind::Signed || a.kind() == WideFormatArg::Kind::Unsigned;
}

void FormatSigned(std::u16string& out, const Spec& spec, const WideFormatArg& a) {
    if (!IsInteger(a)) Bad("%d needs an integer argument");
    int64_t v = a.asSigned();
    // Cuts the value to the size the format names, whatever the argument holds. No modifier and
    // 'l' both mean 32 bits, so 4294967301 prints as 5 unless ll or I64 is given.
    switch (spec.len) {
    case Spec::Len::hh:
        v = int8_t(v);
        break;
    case Spec::Len::h:
        v = int16_t(v);
        break;
    case Spec::Len::ll:
        break;
    default:
        v = int32_t(v);
        break;
    }
    // Negates in unsigned arithmetic, because the lowest int64_t has no positive counterpart and
    // negating it directly would overflow.
    uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    std::string digits;
    // Precision 0 with value 0 yields no digits; a sign from '+' or space is still added below.
    if (!(spec.precision == 0 && mag == 0)) {
        // A 64-bit magnitude has at most 20 decimal digits, so the conversion always fits.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, mag);
        digits.assign(buf, r.ptr);
    }
    if (spec.precision > 0 && digits.size() < size_t(spec.precision)) {
        digits.insert(0, size_t(spec.precision) - digits.size(), '0');
    }
    std::string sign = v < 0 ? "-" : spec.plus ? "+" : spec.space ? " " : "";
    // A given precision switches the zero flag off: %05.3d of 7 becomes "007" padded with two
    // spaces.
    Emit(out, spec, platform::text::Widen(sign + digits), sign.size(), spec.precision < 0);
}

void FormatUnsigned(std::u16string& out, const Spec& spec, const WideFormatArg& a) {
    if (!IsInteger(a)) Bad("%u/%x/%o needs an integer argument");
    uint64_t v = a.asUnsigned();
    // -1 arrives as all ones and is cut here, so %u prints 4294967295.
    switch (spec.len) {
    case Spec::Len::hh:
        v = uint8_t(v);
        break;
    case Spec::Len::h:
        v = uint16_t(v);
        break;
    case Spec::Len::ll:
        break;
    default:
        v = uint32_t(v);
        break;
    }
    int base = spec.conv == u'o' ? 8 : (spec.conv == u'x' || spec.conv == u'X') ? 16 : 10;
    std::string digits;
    if (!(spec.precision == 0 && v == 0)) {
        // Octal is the longest base used, with 22 digits for 64 bits.
        char buf[72];
        auto r = std::to_chars(buf, buf + sizeof buf, v, base);
        digits.assign(buf, r.ptr);
    }
    // to_chars writes lower-case hex digits, so %X raises them afterwards.
    if (spec.conv == u'X') {
        for (char& c : digits)
            c = (c >= 'a' && c <= 'f') ? char(c - 'a' + 'A') : c;
    }
    if (spec.precision > 0 && digits.size() < size_t(spec.precision)) {
        digits.insert(0, size_t(spec.precision) - digits.size(), '0');
    }
    std::string prefix;
    if (spec.alt && v != 0 && base == 16) prefix = spec.conv == u'X' ? "0X" : "0x";
    // Runs after the precision zeros, so a zero already in front is not doubled: 8 with %#.3o
    // stays "010". It also gives "0" for %#.0o of 0, where no digits were made. The octal zero
    // counts as a digit, not as a prefix.
    if (spec.alt && base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
    Emit(out, spec, platform::text::Widen(prefix + digits), prefix.size(), spec.precision < 0);
}

void FormatFloat(std::u16string& out, const Spec& spec, const WideFormatArg& a) {
    if (a.kind() != WideFormatArg::Kind::Double) Bad("%f/%e/%g needs a double argument");
    double v = a.asDouble();
    int precision = spec.precision < 0 ? 6 : spec.precision;
    // Setting bit 0x20 lower-cases the letter, so E, F and G share the choice below.
    char lower = char(spec.conv | 0x20);
    std::chars_format fmt = lower == 'f'   ? std::chars_format::fixed
                            : lower == 'e' ? std::chars_format::scientific
                                           : std::chars_format::general;
    // '#' asks %g to keep trailing zeros, which the general format of to_chars drops.
    if (spec.alt && lower == 'g') Bad("'#' with %g is not supported");
    // For %g the precision counts significant digits, so 0 is raised to 1.
    if (lower == 'g' && precision == 0) precision = 1;
    // Fixed notation of the largest doubles takes a little over 300 digits.
    char buf[400 + 350];
    auto r = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
    // A large precision such as %.800f does not fit in the buffer; to_chars reports that through
    // ec without writing past the end.
    if (r.ec != std::errc()) Bad("number too long");
    std::string text(buf, r.ptr);
    // Infinity and NaN are recognised by having no digits. They get no added point and no zero
    // padding.
    bool finite = text.find_first_of("0123456789") != std::string::npos;
    if (spec.alt && precision == 0 && finite && text.find('.') == std::string::npos) {
        // The point belongs before the exponent: 3 with %#.0e turns "3e+00" into "3.e+00".
        size_t e = text.find('e');
        text.insert(e == std::string::npos ? text.size() : e, ".");
    }
    if (spec.conv == u'E' || spec.conv == u'G' || spec.conv == u'F') {
        for (char& c : text)
            c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    size_t signLen = 0;
    // to_chars has already written the minus, also for -0.0, so '+' and space apply just to texts
    // without one.
    if (!text.empty() && text[0] == '-') {
        signLen = 1;
    } else if (spec.plus) {
        text.insert(0, "+");
        signLen = 1;
    } else if (spec.space) {
        text.insert(0, " ");
        signLen = 1;
    }
    Emit(out, spec, platform::text::Widen(text), signLen, finite);
}

void FormatText(std::u16string& out, const Spec& spec, const WideFormatArg& a, bool wantWide) {
    std::u16string text;
    if (wantWide) {
        if (a.kind() != WideFormatArg::Kind::Wide) Bad("%s needs a wide text argument");
        text = a.isNull() ? u"(null)" : std::u16string(a.wide());
    } else {
        if (a.kind() != WideFormatArg::Kind::Narrow) Bad("%S needs a narrow text argument");
        // %S widens as the C library does in its default locale: each byte
        // becomes the unit of the same unsigned value.
        text = a.isNull() ? u"(null)" : platform::text::Latin1ToUtf16(a.narrow());
    }
    // Precision counts UTF-16 units and cuts the "(null)" text as well.
    if (spec.precision >= 0 && text.size() > size_t(spec.precision))
        text.resize(size_t(spec.precision));
    // Text is padded with spaces even when the zero flag is set.
    Emit(out, spec, std::move(text), 0, false);
}

void FormatChar(std::u16string& out, const Spec& spec, const WideFormatArg& a, bool wantWide) {
    if (!IsInteger(a)) Bad("%c needs a character code");
    uint64_t v = a.asUnsigned();
    char16_t c = wantWide ? char16_t(v & 0xFFFF) : char16_t(v & 0xFF);
    Emit(out, spec, std::u16string(1, c), 0, false);
}

} // namespace

std::u16string FormatWide(std::u16string_view format, std::initializer_list<WideFormatArg> args) {
    ArgReader reader(args);
    std::u16string out;
    size_t i = 0;
    const size_t n = format.size();
    while (i < n) {
        char16_t c = format[i++];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i >= n) Bad("'%' at the end");
        Spec spec;
        // Flags may come in any order and repeat. A leading 0 is taken here, so "05" is the zero
        // flag plus width 5.
        for (; i < n; ++i) {
            char16_t f = format[i];
            if (f == u'-')
                spec.left = true;
            else if (f == u'+')
                spec.plus = true;
            else if (f == u' ')
                spec.space = true;
            else if (f == u'#')
                spec.alt = true;
            else if (f == u'0')
                spec.zero = true;
            else
                break;
        }
        if (i < n && format[i] == u'*') {
            ++i;
            int w = reader.nextInt();
            // A negative star width means left alignment. INT32_MIN cannot be negated, so it
            // becomes INT32_MAX and is refused by the limit below.
            if (w < 0) {
                spec.left = true;
                w = w == INT32_MIN ? INT32_MAX : -w;
            }
            spec.width = w;
        } else {
            while (i < n && format[i] >= u'0' && format[i] <= u'9') {
                // Tested before each multiplication, so the width reaches at most 1000009 and
                // cannot overflow.
                if (spec.width > 100000) Bad("width too large");
                spec.width = spec.width * 10 + (format[i++] - u'0');
            }
        }
        if (i < n && format[i] == u'.') {
            ++i;
            // A point with no digits after it means precision 0, not "none given".
            spec.precision = 0;
            if (i < n && format[i] == u'*') {
                ++i;
                int p = reader.nextInt();
                spec.precision = p < 0 ? -1 : p;
            } else {
                while (i < n && format[i] >= u'0' && format[i] <= u'9') {
                    if (spec.precision > 100000) Bad("precision too large");
                    spec.precision = spec.precision * 10 + (format[i++] - u'0');
                }
            }
        }
        // Catches star values, which bypass the digit loops, and keeps padding from growing
        // without bound.
        if (spec.width > 1000000 || spec.precision > 1000000) Bad("width or precision too large");
        // Two-letter modifiers are tried before their first letter alone; otherwise "hh" would
        // leave an 'h' to be read as the conversion.
        std::u16string_view rest = format.substr(i);
        if (rest.substr(0, 2) == u"hh") {
            spec.len = Spec::Len::hh;
            i += 2;
        } else if (rest.substr(0, 2) == u"ll") {
            spec.len = Spec::Len::ll;
            i += 2;
        } else if (rest.substr(0, 3) == u"I64") {
            spec.len = Spec::Len::ll;
            i += 3;
        } else if (rest.substr(0, 3) == u"I32") {
            spec.len = Spec::Len::l;
            i += 3;
        } else if (!rest.empty() && rest[0] == u'h') {
            spec.len = Spec::Len::h;
            ++i;
        } else if (!rest.empty() && rest[0] == u'l') {
            spec.len = Spec::Len::l;
            ++i;
        } else if (!rest.empty() && rest[0] == u'L') {
            spec.len = Spec::Len::L;
            ++i;
        } else if (!rest.empty() && rest[0] == u'w') {
            spec.len = Spec::Len::w;
            ++i;
        }
        // Reached with "%5" or "%l", where the format ends before a conversion letter.
        if (i >= n) Bad("incomplete conversion");
        spec.conv = format[i++];
        switch (spec.conv) {
        // Takes no argument, so the next conversion still gets the one due to it.
        case u'%':
            out += u'%';
            break;
        case u'd':
        case u'i':
            FormatSigned(out, spec, reader.next());
            break;
        case u'u':
        case u'o':
        case u'x':
        case u'X':
            FormatUnsigned(out, spec, reader.next());
            break;
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
            FormatFloat(out, spec, reader.next());
            break;
        // In wide formatting "%s" and "%c" are wide unless 'h' makes them
        // narrow; "%S" and "%C" are narrow unless 'l' or 'w' makes them wide.
        case u's':
            FormatText(out, spec, reader.next(), spec.len != Spec::Len::h);
            break;
        case u'S':
            FormatText(out, spec, reader.next(),
                       spec.len == Spec::Len::l || spec.len == Spec::Len::w);
            break;
        case u'c':
            FormatChar(out, spec, reader.next(), spec.len != Spec::Len::h);
            break;
        case u'C':
            FormatChar(out, spec, reader.next(),
                       spec.len == Spec::Len::l || spec.len == Spec::Len::w);
            break;
        default:
            Bad("unsupported conversion");
        }
    }
    return out;
}

bool FormatWideCapped(std::u16string& out, size_t cap, std::u16string_view format,
                      std::initializer_list<WideFormatArg> args) {
    // The whole text is formatted before it is cut, so the cap limits the result and not the work.
    // If formatting throws, out keeps its old content.
    out = FormatWide(format, args);
    if (out.size() <= cap) return true;
    out.resize(cap);
    return false;
}

} // namespace mapper::values
