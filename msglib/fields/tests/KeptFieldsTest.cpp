// Kept fields written straight from their kept text: what is written is what
// a stand-in element holding the same text writes, byte for byte, and the
// cases only an element can settle are left to it with nothing written.
#include "msglib/fields/KeptFields.h"

#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/format/FieldText.h"
#include "msglib/format/Formatter.h"
#include "msglib/instances/SeparatorList.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/SeparatorFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace msglib {
namespace {

using testsupport::defwriter::CompositeField;
using testsupport::defwriter::CompositeOf;
using testsupport::defwriter::Field;
using testsupport::defwriter::NumberField;
using testsupport::defwriter::SegmentOf;
using testsupport::defwriter::TextField;

enum FieldAt { kText, kRequired, kLeast, kMost, kNumber, kComposite, kFieldCount };

// T plain text; R required with default "D"; L at least 4 characters (left
// aligned, padded to its minimum); M at most 3; N a number; C a composite.
std::unique_ptr<MessageWarehouseDefn> Fields() {
    Field required = TextField("R", true);
    required.defaultValue = u"D";
    Field least = TextField("L", false, 6);
    least.alignment = v3LeftMin;
    least.minLength = 4;
    return testsupport::msglib::Load(
        testsupport::msglib::OneSet(
            {SegmentOf(1, "S",
                       {TextField("T"), required, least, TextField("M", false, 3),
                        NumberField("N", 0), CompositeField("C", 1)})},
            {CompositeOf(1, "C1", {TextField("C1"), TextField("C2")})}),
        857);
}

enum class Level { kDelimited, kDelimitedWithoutNull, kFixedWidth };

// "~" after segments and "*" between fields, each with its escape text,
// Null "" (but for kDelimitedWithoutNull) and a space as Filler; the
// writer stands at the field level with a "*" pending.
struct Writer {
    explicit Writer(Level level) {
        separators.Fixed(v3SepSegment, "~", testsupport::msglib::kPosAfter, "?~")
            .Fixed(v3SepField1, "*", testsupport::msglib::kPosBetween, "?*")
            .Fixed(v3SepFiller, " ");
        if (level != Level::kDelimitedWithoutNull) separators.Fixed(v3SepNull, "\"\"");
        list = separators.NewList();
        list->PushLevel(v3SepField1, level == Level::kFixedWidth);
        list->WriteSeparator(SeparatorList::kBetween, v3SepField1);
    }
    testsupport::msglib::SeparatorSetFixture separators;
    std::unique_ptr<SeparatorList> list;
};

TEST(KeptFields, WriteGivesWhatTheStandInWrites) {
    const auto warehouse = Fields();
    const SegmentDefn& segment = warehouse->MessageSet(0).Segment(0);
    struct Case {
        const char* what;
        FieldAt field;
        std::u16string text;
        bool null;
        bool normalize;
        bool trimmable;
        Level level;
        bool direct;
        std::u16string written;
    } cases[] = {
        {"plain", kText, u"abc", false, false, true, Level::kDelimited, true, u"*abc"},
        {"separators inside", kText, u"a~b*c", false, false, true, Level::kDelimited, true,
         u"*a?~b?*c"},
        {"escape text alone", kText, u"a?b", false, false, true, Level::kDelimited, true, u"*a?b"},
        {"null", kText, u"", true, false, true, Level::kDelimited, true, u"*\"\""},
        {"null, no Null value", kText, u"", true, false, true, Level::kDelimitedWithoutNull, false,
         u""},
        {"empty, trimmed", kText, u"", false, false, true, Level::kDelimited, true, u""},
        {"required, empty", kRequired, u"", false, false, true, Level::kDelimited, false, u""},
        {"required, filled", kRequired, u"x", false, false, true, Level::kDelimited, true, u"*x"},
        {"short of its minimum", kLeast, u"ab", false, false, true, Level::kDelimited, true,
         u"*ab  "},
        {"fixed width, too long", kMost, u"abcdef", false, false, false, Level::kFixedWidth, true,
         u"*abc"},
        {"fixed width, short", kMost, u"a", false, false, false, Level::kFixedWidth, true, u"*a  "},
        {"fixed width, empty", kMost, u"", false, false, false, Level::kFixedWidth, true, u"*   "},
        {"fixed width, trimmable", kMost, u"a", false, false, true, Level::kFixedWidth, true,
         u"*a"},
        {"number, its formatter set per place", kNumber, u"12", false, false, true,
         Level::kDelimited, false, u""},
        {"number, empty", kNumber, u"", false, false, true, Level::kDelimited, true, u""},
        {"number, null", kNumber, u"", true, false, true, Level::kDelimited, false, u""},
        {"a composite", kComposite, u"a", false, false, true, Level::kDelimited, false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeptFields kept;
        ASSERT_TRUE(
            kept.Keep(c.field, kFieldCount, ParsedFieldText{c.text, c.null, c.normalize}, 0));
        const FieldDefn& field = segment.Field(c.field);

        Writer direct(c.level);
        const KeptFieldPlace place{nullptr,     &field,  direct.list.get(),
                                   v3SepField1, nullptr, c.field};
        EXPECT_EQ(kept.Write(place, field.IsRequired(), c.trimmable, direct.list.get()), c.direct);
        // What a caller asks before writing answers as the write does.
        EXPECT_EQ(FieldImpl::CanWriteKept(field, KeptFields::BaseTypeOf(field), c.text.empty(),
                                          c.null, field.IsRequired(), false, direct.list.get()),
                  c.direct);
        EXPECT_EQ(direct.list->Output(), c.written);
        if (!c.direct) {
            EXPECT_EQ(direct.list->PendingCount(), 1u);
            continue;
        }

        Writer standIn(c.level);
        const KeptFieldPlace standInPlace{nullptr,     &field,  standIn.list.get(),
                                          v3SepField1, nullptr, c.field};
        kept.WithStandIn(standInPlace, true, [&](FieldImpl& e) {
            e.WriteField(c.trimmable, standIn.list.get());
            return 0;
        });
        EXPECT_EQ(direct.list->Output(), standIn.list->Output());
        EXPECT_EQ(direct.list->PendingCount(), standIn.list->PendingCount());
    }
}

// A composite's components are read back from its packed text in index
// order, each with its text and marks, without unpacking it.
TEST(KeptFields, PackedComponentsReadBackInOrder) {
    KeptFields components;
    ASSERT_TRUE(components.Keep(0, 4, ParsedFieldText{u"AB", false, false}, 0));
    ASSERT_TRUE(components.Keep(2, 4, ParsedFieldText{u"", true, false}, 0));
    ASSERT_TRUE(components.Keep(3, 4, ParsedFieldText{u"12", false, true}, 0));
    KeptFields holder;
    ASSERT_TRUE(holder.Keep(0, 3, ParsedFieldText{u"before", false, false}, 0));
    ASSERT_TRUE(holder.KeepComposite(1, 3, components, 0, 0));
    ASSERT_TRUE(holder.Keep(2, 3, ParsedFieldText{u"after", false, false}, 0));

    struct Expected {
        int32_t index;
        std::u16string text;
        bool null;
        bool normalizePending;
    } expected[] = {{0, u"AB", false, false}, {2, u"", true, false}, {3, u"12", false, true}};
    size_t at = 0;
    KeptFields::PackedComponent c;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.index);
        ASSERT_TRUE(holder.NextComponent(1, at, c));
        EXPECT_EQ(c.index, e.index);
        EXPECT_EQ(c.text, e.text);
        EXPECT_EQ(c.null, e.null);
        EXPECT_EQ(c.normalizePending, e.normalizePending);
    }
    EXPECT_FALSE(holder.NextComponent(1, at, c));
}

// A number whose caller looked its formatter up at its place is written
// with that formatter, none included, where without it the write is left to
// the element.
TEST(KeptFields, NumberWrittenWithTheFormatterOfItsPlace) {
    const auto warehouse = Fields();
    const FieldDefn& number = warehouse->MessageSet(0).Segment(0).Field(kNumber);
    const SectionedNumberFormatter money(u"#,##0.00");
    struct Case {
        const char* what;
        std::u16string text;
        bool null;
        std::optional<const Formatter*> formatter;
        bool direct;
        std::u16string written;
    } cases[] = {
        {"not looked up", u"1234", false, std::nullopt, false, u""},
        {"a picture", u"1234", false, &money, true, u"*1,234.00"},
        {"none", u"1234", false, nullptr, true, u"*1234"},
        {"null", u"", true, &money, true, u"*\"\""},
        {"null, not looked up", u"", true, std::nullopt, false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Writer w(Level::kDelimited);
        EXPECT_EQ(FieldImpl::CanWriteKept(number, 0, c.text.empty(), c.null, false,
                                          c.formatter.has_value(), w.list.get()),
                  c.direct);
        EXPECT_EQ(
            FieldImpl::WriteKept(number, 0, c.text, c.null, false, true, w.list.get(), c.formatter),
            c.direct);
        EXPECT_EQ(w.list->Output(), c.written);
    }
}

} // namespace
} // namespace msglib
