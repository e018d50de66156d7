// Checks of values kept as their bytes give the findings of checks on the
// values' elements: messages of segments holding values at each check's
// limits are read from held bytes and checked before anything else asks
// for their fields, and their findings (number, segment, path, place and
// text) and the text written after are compared with those of the same
// messages read with every element made (the full build).
#include "msglib/fields/FullBuild.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "msglib/tree/StreamParse.h"
#include "platform/text/text.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/msglib/TestDefinitionFiles.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {
namespace {

namespace dw = testsupport::defwriter;

struct FullBuildScope {
    explicit FullBuildScope(bool on) { SetFullBuildForTesting(on); }
    ~FullBuildScope() { SetFullBuildForTesting(false); }
};

dw::Field Shaped(dw::Field f, uint32_t alignment, uint32_t minLength, uint32_t maxLength) {
    f.alignment = alignment;
    f.minLength = minLength;
    f.maxLength = maxLength;
    return f;
}

// Set S, message M: a header "H*1~", then up to 999 segments "S" with
// fields:
//  T   text, 2 to 5 long;        TL  text, at least 3, filled on the left;
//  TZ  text, at least 4, zero filled;  I integer, at most 4 long;
//  R   real, at most 8 long;     C   text of table {"AB", "C\xE9", "9"};
//  D   text of expression [0-9]+;      N0 integer;
//  P   composite: C1 text at most 3, C2 real, C3 text of the table;
//  RQ  required text, 1 to 3 long;  SEL and V, V of the type SEL names:
//  "N" an integer, "R" a real, at most 6 long, any other value text.
// Separators as X12's, each with a release text ("?~", "?*", "?:", "?^"),
// a Null value ("NUL") and `decimal` as the decimal mark when given. With
// `writtenLength` the lengths checked are those of the escaped text.
dw::Definition KeptChecksDefinition(const std::string& decimal, bool writtenLength) {
    using namespace testsupport::msglib;
    dw::MessageSet set = X12Set();
    set.separators[v3SepSegment] = Fixed("~", kAfter, "?~");
    set.separators[v3SepField1] = Fixed("*", kBefore, "?*");
    set.separators[v3SepField2] = Fixed(":", kBetween, "?:");
    set.separators[v3SepRepeat] = Fixed("^", kBetween, "?^");
    set.separators[v3SepNull] = Fixed("NUL", kBetween);
    if (!decimal.empty()) set.separators[v3SepDecimal] = Fixed(decimal, kBetween);
    set.flag6 = writtenLength;
    set.tables.push_back(dw::ValidationTable{"T", {u"AB", u"C\u00e9", u"9"}});
    dw::Field coded = dw::TextField("C");
    coded.table = "T";
    dw::Field digits = dw::TextField("D");
    digits.picture = u"@[0-9]+";
    dw::Field codedComponent = dw::TextField("C3");
    codedComponent.table = "T";
    set.composites.push_back(dw::CompositeOf(
        1, "CP", {dw::TextField("C1", false, 3), dw::NumberField("C2", 3), codedComponent}));
    dw::Field real = dw::NumberField("R", 3);
    real.maxLength = 8;
    dw::Field integer = dw::NumberField("I", 1);
    integer.maxLength = 4;
    dw::Field variable = dw::NumberField("V", 11);
    variable.maxLength = 6;
    variable.variable.selectorField = 10;
    variable.variable.basicTypes = {{u"N", 1}, {u"R", 3}};
    set.segments.push_back(dw::SegmentOf(1, "H", {dw::TextField("H1")}, "H"));
    set.segments.push_back(
        dw::SegmentOf(2, "S",
                      {Shaped(dw::TextField("T"), 0, 2, 5), Shaped(dw::TextField("TL"), 2, 3, 0),
                       Shaped(dw::TextField("TZ"), 6, 4, 0), integer, real, coded, digits,
                       dw::NumberField("N0", 0), dw::CompositeField("P", 1),
                       Shaped(dw::TextField("RQ", true), 0, 1, 3), dw::TextField("SEL"), variable},
                      "S"));
    set.messages.push_back(
        dw::MessageOf("M", {dw::SegmentItem("H", 1, true), dw::SegmentItem("S", 2, false, 999)}));
    dw::Definition d;
    d.hasVariableFields = true;
    d.sets.push_back(std::move(set));
    return d;
}

// The value of field `index` of a segment whose other fields are empty but
// the required last: one segment per value.
struct Place {
    int index;
    std::vector<std::string> values;
    // The selector's value, for V.
    std::string selector = {};
};

// Values at each check's limits, as the file's bytes (Windows-1252).
std::vector<Place> Places() {
    const std::vector<std::string> anyText = {
        "", " ", "   ", "\xe9", "\x80", "\xa0\xff", "A?*B", "A?~", "?:", "A:B", "NUL", "x^y",
    };
    std::vector<Place> places = {
        {0,
         {"A", "AB", "ABCDE", "ABCDEF", "  ", "A\xe9", "\x80\x81", "\xff\xfe\xfd\xfc\xfb\xfa",
          "AB?*", "A?*BCD", "A?*BCDE"}},
        {1, {"A", "ABC", "A  ", " A", "\xe9\xe9"}},
        {2, {"1", "0001", "12345", "-1", "AB"}},
        {3,
         {"0", "1234", "12345", "-123", "+12", "-", "+", "007", "0012", "1.0", "1e3", "12a", " 12",
          "12 ", "\xb2"}},
        {4,
         {"0", ".5", "5.", "-0.5", "+1.25", "1e5", "1E-5", "1.5e+10", "1.5e", "e5", ".", "-.",
          "1.2.3", "12345678", "123456789", "00001.50", "1,5", "--1", "1e5e5"}},
        {5, {"AB", "ab", "A", "ABC", "C\xe9", "C\xc9", "9", "09", " AB"}},
        {6, {"20240101", "2024-01-01", "0", "12a", "\xb9"}},
        {7, {"0", "-0", "+0", "2147483647", "99999999999", "1.5", "-"}},
        {8,
         {"A:1.5:AB", "ABCD:1:AB", "A:x:AB", "A:1.5:ZZ", "A:1,5", ":1", "A", "::9", "A:-:9",
          "\xe9:.5:C\xe9", "A?::1", "NUL:1", "A:NUL", "A:1:AB:Q"}},
        {9, {"A", "ABC", "ABCD", " ", "NUL", "A?*"}},
    };
    const std::vector<std::string> numbers = {
        "0",    "-0",   "+12", "007", "1234567", "-",   "+",   ".5",  "5.", "-0.5", "1e5",
        "1E-5", "1.5e", "e5",  ".",   "1.2.3",   "1,5", "--1", "12a", " 1", "1 ",
    };
    for (const char* selector : {"N", "R", "T"})
        places.push_back({11, numbers, selector});
    for (Place& place : places)
        place.values.insert(place.values.end(), anyText.begin(), anyText.end());
    return places;
}

// A message of `places`' values, one segment each.
std::string MessageBytes(const std::vector<Place>& places) {
    std::string out = "H*1~";
    for (const Place& place : places)
        for (const std::string& value : place.values) {
            out += "S";
            const int fields = place.selector.empty() ? 10 : 12;
            for (int k = 0; k < fields; ++k) {
                out += "*";
                if (k == place.index) out += value;
                if (k == 9 && place.index != 9) out += "Q";
                if (k == 10) out += place.selector;
            }
            out += "~";
        }
    return out;
}

// The message's findings when it is checked first, then what it writes.
std::string CheckedFirst(MessageImpl& m) {
    std::list<ValidationError> findings;
    m.Validate(findings);
    std::string out;
    for (const ValidationError& f : findings)
        out += std::to_string(f.errorNumber) + " " + std::to_string(f.segmentNumber) + " " +
               f.path + " " + f.numericalPath + " " + platform::text::Utf16ToUtf8(f.text) + "\n";
    std::string written;
    m.WriteEncodedBytes([&](std::string_view part) { written += part; });
    return out + "written: " + written + "\n";
}

// Read from the held bytes, or from their widened text with every element
// made.
std::string Described(const MessageFactory& factory, const std::string& bytes, bool fullBuild) {
    FullBuildScope scope(fullBuild);
    std::unique_ptr<MessageImpl> m;
    if (fullBuild) {
        const std::u16string wide = platform::text::Cp1252ToUtf16(bytes);
        StringParserStream in(wide.data(), uint32_t(wide.size()));
        m = ParseNextFrom(factory, in);
    } else {
        const auto held = std::make_shared<const std::string>(bytes);
        NarrowParserStream in(held->data(), uint32_t(held->size()));
        in.HoldInput(held);
        m = ParseNextFrom(factory, in);
    }
    if (!m) return "no message";
    return CheckedFirst(*m);
}

TEST(KeptChecks, ValuesAtEachChecksLimitsFindWhatTheirElementsFind) {
    testsupport::common::TempDir dir{"keptchecks"};
    const std::vector<Place> places = Places();
    const std::string bytes = MessageBytes(places);
    struct Variant {
        const char* name;
        std::string decimal;
        bool writtenLength;
    };
    for (const Variant& v : {Variant{"plain", "", false}, Variant{"decimal comma", ",", false},
                             Variant{"written length", "", true}}) {
        const std::vector<uint8_t> definition =
            dw::WriteDefinition(KeptChecksDefinition(v.decimal, v.writtenLength),
                                testsupport::msglib::kTestDefinitionVersion);
        dir.Put("kept-checks.pcf", std::string(definition.begin(), definition.end()));
        MessageFactory factory;
        factory.LoadDefinition(dir / "kept-checks.pcf");
        const std::string full = Described(factory, bytes, true);
        EXPECT_EQ(Described(factory, bytes, false), full) << v.name;
        // The values give findings of every kind the checks make.
        for (const char* number : {"1007 ", "1008 ", "1010 ", "1012 ", "1014 ", "1015 "})
            EXPECT_NE(("\n" + full).find(std::string("\n") + number), std::string::npos)
                << v.name << ": " << number << "\n"
                << full;
    }
}

} // namespace
} // namespace msglib
