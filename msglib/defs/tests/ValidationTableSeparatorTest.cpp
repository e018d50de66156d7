/*
 * Checks how separator and validation table definitions load from binary records, both from bytes
 * spelled out by hand and from records made by DefinitionWriter. Separator records pass through
 * LoadSeparator, which also requires every byte to be consumed; LoadWritten puts the writer in
 * front of it. The layout depends on the version, so tests sit on both sides of two limits: 784,
 * where separators gain a position code, and 832, where table entries become wide.
 */
#include "msglib/defs/InputStream.h"
#include "msglib/defs/SeparatorDefn.h"
#include "msglib/defs/ValidationTableDefn.h"
#include "msglib/text/Exceptions.h"

#include "platform/text/text.h"
#include "testsupport/defwriter/DefinitionWriter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace msglib;
using Bytes = std::vector<uint8_t>;

namespace {

// A failed leftover check does not end the test, so the caller's comparisons still run and help
// show which part was misread.
SeparatorDefn LoadSeparator(const Bytes& bytes, int32_t version) {
    MemoryInputStream in(bytes.data(), bytes.size());
    SeparatorDefn s;
    s.Load(in, version);
    EXPECT_EQ(in.BytesLeft(), 0u) << "separator record not read to its end";
    return s;
}

// Writer and loader must get the same version, since it decides which fields the record holds.
SeparatorDefn LoadWritten(const testsupport::defwriter::Separator& record, int32_t version) {
    testsupport::defwriter::DefinitionWriter w(version);
    w.WriteSeparator(record);
    return LoadSeparator(w.Bytes(), version);
}

// The defaults give no path, position 0 and code 1, which loads as flag 0x20, so a case names just
// what it varies.
testsupport::defwriter::Separator Record(int32_t kind, std::string value,
                                         std::string replacement = "", std::string path = "",
                                         int32_t position = 0, int32_t code = 1) {
    testsupport::defwriter::Separator s;
    s.definitionKind = kind;
    s.value = std::move(value);
    s.replacement = std::move(replacement);
    s.fieldPath = std::move(path);
    s.position = position;
    s.positionCode = code;
    return s;
}

} // namespace

TEST(SeparatorRecord, NewDefinitionHasNoValueBetweenElements) {
    SeparatorDefn s;
    EXPECT_EQ(s.Flags(), 0x21);
    EXPECT_EQ(s.Value().Length(), 0);
    EXPECT_EQ(s.Position(), 0);
}

TEST(SeparatorRecord, HandWrittenRecords) {
    // Kind 2 at version 784: only the position code (2: after the last element).
    EXPECT_EQ(LoadSeparator({0, 0, 0, 2, 0, 0, 0, 2}, 784).Flags(), 0x61);
    // Kind 2 at version 783: nothing but the kind, and 0x20 regardless.
    EXPECT_EQ(LoadSeparator({0, 0, 0, 2}, 783).Flags(), 0x21);

    // Kind 1, path "ISA.16", position -1, code 0, value '*', replacement "?*".
    SeparatorDefn s = LoadSeparator({0,    0,    0,    1,                        // kind
                                     0,    1,    '*',                            // value
                                     0,    2,    '?',  '*',                      // replacement
                                     0,    6,    'I',  'S',  'A', '.', '1', '6', // path
                                     0xFF, 0xFF, 0xFF, 0xFF,                     // position
                                     0,    0,    0,    0},                       // code
                                    857);
    // 0x14 is 0x10 for code 0 plus 0x04 for a path. The path decides the low digit although the
    // value '*' is loaded too.
    EXPECT_EQ(s.Flags(), 0x14);
    EXPECT_EQ(s.Value().ToWString(), u"*");
    EXPECT_EQ(s.Replacement().ToWString(), u"?*");
    EXPECT_EQ(std::string(s.FieldPath().View()), "ISA/16");
    EXPECT_EQ(s.Position(), -1);

    // Kind 0 with a value byte above 0x7F: widened as signed.
    SeparatorDefn high = LoadSeparator({0, 0, 0, 0, 0, 1, 0x85, 0, 0, 0, 0, 0, 3}, 857);
    // Kind 0 goes from the replacement straight to the code, with no path or position between.
    // Code 3 gives 0x70, the value 0x02.
    EXPECT_EQ(high.Flags(), 0x72);
    // 0x85 as a signed byte is -123, which is 0xFF85 in 16 bits.
    EXPECT_EQ(high.Value().ToWString(), std::u16string(1, char16_t(0xFF85)));
}

// The low digit of the flags is 1 for no value, 2 for a value and 4 for a path. The high digit
// follows the position code: 0 gives 0x10, 1 gives 0x20, 2 gives 0x40 and 3 gives 0x70. So kind 1
// with code 2 and neither value nor path is 0x40 + 0x01 = 0x41. Versions before 784 load as if the
// code were 1.
TEST(SeparatorRecord, ValueFlagsByKindAndTexts) {
    struct Case {
        testsupport::defwriter::Separator record;
        int32_t version;
        int32_t flags;
        std::u16string value;
        std::u16string replacement;
        std::string path;
    } cases[] = {
        {Record(0, "~", "?~"), 857, 0x22, u"~", u"?~", ""},
        {Record(0, "", "?~"), 857, 0x21, u"", u"?~", ""}, // replacement kept
        {Record(1, "*", "r", "", 0, 0), 857, 0x12, u"*", u"r", ""},
        {Record(1, "", "r", "", 0, 2), 857, 0x41, u"", u"", ""}, // replacement emptied
        {Record(1, "", "r", "UNA.3", 4, 1), 857, 0x24, u"", u"r", "UNA/3"},
        {Record(2, "ignored"), 857, 0x21, u"", u"", ""},
        {Record(-7, "ignored", "", "", 0, 3), 857, 0x71, u"", u"", ""},
        {Record(0, ":", "", "", 0, 9), 857, 0x02, u":", u"", ""}, // unknown code adds nothing
        {Record(0, ":", "", "", 0, 0), 783, 0x22, u":", u"", ""}, // no code before 784
        {Record(1, "", "", "", 0, 0), 783, 0x21, u"", u"", ""},
    };
    for (const auto& c : cases) {
        SeparatorDefn s = LoadWritten(c.record, c.version);
        EXPECT_EQ(s.Flags(), c.flags) << c.record.definitionKind << " " << c.record.value;
        EXPECT_EQ(s.Value().ToWString(), c.value);
        EXPECT_EQ(s.Replacement().ToWString(), c.replacement);
        EXPECT_EQ(std::string(s.FieldPath().View()), c.path);
    }
    EXPECT_EQ(LoadWritten(Record(1, "", "", "MSH", -2, 1), 857).Position(), -2);
}

TEST(SeparatorRecord, EscapesInTheValue) {
    struct Case {
        std::string stored;
        std::u16string loaded;
    } cases[] = {
        {"\\x1D", std::u16string(1, char16_t(0x1D))},
        {"\\u2028", u"\u2028"},
        {"\\uabcD", u"\uABCD"},
        {"\\~", u"~"},
        {"\\\\", u"\\"},
        {"\\\\x41", u"\\x41"},  // the backslash produced is not scanned again
        {"\\x5Cx41", u"\\x41"}, // nor is a character an escape produced
        {"\\xZZ", u"\\xZZ"},
        {"\\xZZ\\x41", u"\\xZZA"}, // the scan goes on after a malformed escape
        {"\\x4", u"\\x4"},
        {"\\u12", u"\\u12"},
        {"\\u12\\~", u"\\u12~"}, // four characters follow, but not four digits
        {"\\~\\u1", u"~\\u1"},   // too short: the rest is kept as written
        {"a\\", u"a\\"},
        {"\\", u"\\"},
        {"\\x41\\x42", u"AB"},
        {"\\x00", std::u16string(1, char16_t(0))},
    };
    // Each text goes through a stored record and straight to the resolver, which tells a loading
    // error from a scanning error.
    for (const auto& c : cases) {
        EXPECT_EQ(LoadWritten(Record(0, c.stored), 857).Value().ToWString(), c.loaded) << c.stored;
        EXPECT_EQ(ResolveSeparatorEscapes(platform::text::Widen(c.stored)), c.loaded);
    }
    // Escapes in the replacement stay as written.
    EXPECT_EQ(LoadWritten(Record(0, "+", "\\x41"), 857).Replacement().ToWString(), u"\\x41");
}

// An entry's length prefix counts characters, not bytes. Before 832 the byte 0xE9 is a whole entry
// and widens as signed to 0xFFE9; from 832 the pair 0x00 0xE9 behind the same prefix 1 is U+00E9.
TEST(ValidationTableRecord, EntriesAreNarrowBefore832AndWideFrom832) {
    Bytes narrow = {0x00, 0x02, 'Y',  'N', 0x00, 0x00, 0x00,
                    0x02, 0x00, 0x01, 'Y', 0x00, 0x01, 0xE9};
    MemoryInputStream in(narrow.data(), narrow.size());
    ValidationTableDefn t;
    t.Load(in, 831);
    EXPECT_EQ(t.Name(), "YN");
    ASSERT_EQ(t.EntryCount(), 2);
    EXPECT_EQ(t.Entry(0).Value().ToWString(), u"Y");
    EXPECT_EQ(t.Entry(1).Value().ToWString(), std::u16string(1, char16_t(0xFFE9)));

    Bytes wide = {0x00, 0x02, 'Y', 'N', 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0xE9};
    MemoryInputStream win(wide.data(), wide.size());
    ValidationTableDefn w;
    w.Load(win, 832);
    ASSERT_EQ(w.EntryCount(), 1);
    EXPECT_EQ(w.Entry(0).Value().ToWString(), u"\u00E9");

    for (int32_t version : {831, 832}) {
        testsupport::defwriter::DefinitionWriter dw(version);
        dw.WriteValidationTable({"States", {u"CA", u"NY", u""}});
        MemoryInputStream din(dw.Bytes().data(), dw.Bytes().size());
        ValidationTableDefn d;
        d.Load(din, version);
        EXPECT_EQ(din.BytesLeft(), 0u);
        EXPECT_EQ(d.Name(), "States");
        ASSERT_EQ(d.EntryCount(), 3);
        EXPECT_EQ(d.Entry(1).Value().ToWString(), u"NY");
        EXPECT_EQ(d.Entry(2).Value().Length(), 0);
    }
}

TEST(ValidationTableRecord, EmptyNegativeAndOversizedCounts) {
    Bytes empty = {0x00, 0x01, 'E', 0x00, 0x00, 0x00, 0x00};
    MemoryInputStream in(empty.data(), empty.size());
    ValidationTableDefn t;
    t.Load(in, 857);
    EXPECT_EQ(t.EntryCount(), 0);

    // The counts are -1, 0x7FFFFFFF and 2, the last two followed by a single empty entry. A
    // negative count gets the general loading error; a count beyond the data fails when the next
    // entry cannot be read.
    struct Case {
        Bytes bytes;
        const char* text;
    } cases[] = {
        {{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
         "Unexpected error occurred while loading parser control file"},
        {{0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, "Unexpected end of input file"},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}, "Unexpected end of input file"},
    };
    for (const auto& c : cases) {
        MemoryInputStream bad(c.bytes.data(), c.bytes.size());
        ValidationTableDefn d;
        // Just InvalidFile is caught, so a huge count that ended in another exception, such as a
        // failed allocation, would fail the test too.
        try {
            d.Load(bad, 857);
            ADD_FAILURE() << "loaded";
        } catch (const InvalidFile& e) {
            EXPECT_EQ(e.Text(), c.text);
        }
    }
}
