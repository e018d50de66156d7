// Kept fields written straight from their kept text: what is written is what
// a stand-in element holding the same text writes, byte for byte, and the
// cases only an element can settle are left to it with nothing written.
#include "msglib/fields/KeptFields.h"

#include "PackedComponents.h"

#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/format/FieldText.h"
#include "msglib/format/Formatter.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/ParseArena.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/SeparatorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
        // Kept one byte per character, read back as the characters they were.
        {"past ASCII, below U+0100", kText, u"\u00e9\u00ff\u0080~", false, false, true,
         Level::kDelimited, true, u"*\u00e9\u00ff\u0080?~"},
        {"from U+0100 up", kText, u"\u0100*\U0001F600", false, false, true, Level::kDelimited, true,
         u"*\u0100?*\U0001F600"},
        {"a lone surrogate", kText, u"a\xdc00", false, false, true, Level::kDelimited, true,
         u"*a\xdc00"},
        {"past ASCII, short of its minimum", kLeast, u"\u00e9", false, false, true,
         Level::kDelimited, true, u"*\u00e9   "},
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

    fieldtest::ExpectPacked(
        holder, 1, {{0, u"AB", false, false}, {2, u"", true, false}, {3, u"12", false, true}});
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
        EXPECT_EQ(FieldImpl::WriteKept(number, 0, KeptText(c.text), c.null, false, true,
                                       w.list.get(), c.formatter),
                  c.direct);
        EXPECT_EQ(w.list->Output(), c.written);
    }
}

// One value a table keeps: a simple field's text, or a composite's
// components (index and text; null when `null` names it).
struct HeldValue {
    std::u16string text;
    std::vector<std::pair<int32_t, std::u16string>> components = {};
    bool null = false;
    int32_t nullComponent = -1;
};

constexpr size_t kComponentCount = 5;

KeptFields ComponentsOf(const HeldValue& value) {
    KeptFields components;
    for (const auto& [i, text] : value.components)
        EXPECT_TRUE(components.Keep(i, kComponentCount,
                                    ParsedFieldText{text, i == value.nullComponent, false}, 0));
    return components;
}

// Everything `kept` holds reads back as it was kept: texts, null marks,
// composites' checks and, unpacked, their components.
void ExpectHolds(const KeptFields& kept, const std::vector<HeldValue>& values) {
    ASSERT_EQ(kept.Size(), int32_t(values.size()));
    for (int32_t i = 0; i < int32_t(values.size()); ++i) {
        SCOPED_TRACE(i);
        const HeldValue& value = values[size_t(i)];
        ASSERT_TRUE(kept.Holds(i));
        if (value.components.empty()) {
            EXPECT_FALSE(kept.IsComposite(i));
            EXPECT_EQ(kept.Text(i).ToString(), value.text);
            EXPECT_EQ(kept.Text(i).size(), value.text.size());
            EXPECT_EQ(kept.State(i).text, value.text);
            EXPECT_EQ(kept.State(i).null, value.null);
            EXPECT_EQ(kept.Null(i), value.null);
            continue;
        }
        ASSERT_TRUE(kept.IsComposite(i));
        EXPECT_EQ(kept.CompositeChecksOf(i), KeptFields::kComponentMayRewrite);
        KeptFields components;
        components.UnpackComponents(kept.Text(i), kComponentCount);
        EXPECT_EQ(components.Wide(), kept.Wide());
        size_t held = 0;
        for (const auto& [c, text] : value.components) {
            SCOPED_TRACE(c);
            ASSERT_TRUE(components.Holds(c));
            EXPECT_EQ(components.Text(c).ToString(), text);
            EXPECT_EQ(components.Null(c), c == value.nullComponent);
            ++held;
        }
        for (int32_t c = 0; c < components.Size(); ++c)
            held -= components.Holds(c) ? 1 : 0;
        EXPECT_EQ(held, 0u) << "only the components kept are held";
    }
}

TEST(KeptFields, TextReadsBackExactlyNarrowOrWide) {
    // A holder keeps its text one byte per character until a character from
    // U+0100 up comes, then switches all it holds to UTF-16; either way every
    // value, and every component of a kept composite, reads back exactly.
    const std::u16string pair = u"\U0001F600";
    const std::u16string lone = u"\xd800";
    struct Case {
        const char* what;
        std::vector<HeldValue> values; // kept in this order as fields 0, 1, ...
        bool wide;                     // the holder's text is UTF-16 after them
    } cases[] = {
        {"all narrow", {{u"abc"}, {u""}, {u"x~y", {}, true}, {u"\u007f\u0080"}}, false},
        {"U+00FF is narrow", {{u"a\u00ff"}, {u"\u00e9"}}, false},
        {"U+0100 is wide", {{u"a"}, {u"\u0100"}}, true},
        {"a wide character first", {{u"\u0100bc"}, {u"de"}, {u"\u00ff"}}, true},
        {"a wide character last", {{u"abc"}, {u"de"}, {u"f\u20ac"}}, true},
        {"switched after narrow values",
         {{u"abc"}, {u"\u00e9", {}, true}, {u"\u0394"}, {u"zz"}},
         true},
        {"a surrogate pair", {{u"ab"}, {u"x" + pair + u"y"}}, true},
        {"a lone surrogate", {{u"ab"}, {lone}, {u"c" + std::u16string(u"\xdc00") + u"d"}}, true},
        {"narrow composites", {{u"a"}, {u"", {{0, u"C1"}, {2, u"\u00ff"}}, false, 2}}, false},
        {"a wide character in a component",
         {{u"ab"}, {u"", {{0, u"x"}, {1, u"\u0100"}, {4, u"z"}}, false, 4}, {u"cd"}},
         true},
        {"narrow composites, then a wide value",
         {{u"", {{0, u"abc"}, {1, u""}, {3, u"\u00e9"}}, false, 1},
          {u"q"},
          {u"", {{1, u"long component text"}}},
          {u"w" + pair}},
         true},
        {"a narrow composite kept wide",
         {{u"\u0100"}, {u"", {{0, u"ab"}, {1, u"\u00e9"}}, false, 0}},
         true},
        {"a narrow composite, then a wide one",
         {{u"", {{0, u"ab"}, {2, u"cd"}}}, {u"", {{1, lone}, {3, u"e"}}, false, 3}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeptFields kept;
        for (size_t i = 0; i < c.values.size(); ++i) {
            const HeldValue& value = c.values[i];
            if (value.components.empty())
                ASSERT_TRUE(kept.Keep(int32_t(i), c.values.size(),
                                      ParsedFieldText{value.text, value.null, false}, 0));
            else
                ASSERT_TRUE(kept.KeepComposite(int32_t(i), c.values.size(), ComponentsOf(value),
                                               KeptFields::kComponentMayRewrite, 0));
        }
        EXPECT_EQ(kept.Wide(), c.wide);
        ExpectHolds(kept, c.values);

        const KeptFields clone(kept);
        EXPECT_EQ(clone.Wide(), c.wide);
        ExpectHolds(clone, c.values);

        kept.FinishRead();
        EXPECT_EQ(kept.Wide(), c.wide);
        ExpectHolds(kept, c.values);
        ExpectHolds(KeptFields(kept), c.values);

        // A value forgotten leaves the others, and the holder's width, as
        // they were.
        kept.Forget(0);
        EXPECT_FALSE(kept.Holds(0));
        EXPECT_EQ(kept.Wide(), c.wide);
        for (int32_t i = 1; i < kept.Size(); ++i) {
            if (c.values[size_t(i)].components.empty()) {
                EXPECT_EQ(kept.Text(i).ToString(), c.values[size_t(i)].text);
            }
        }
    }
}

TEST(KeptFields, HoldsAtMostTheMostTextNarrowOrWide) {
    // A holder keeps at most kMaxText characters, narrow or wide; a value
    // past that is refused, keeping nothing, and what was kept stays exact.
    const size_t most = KeptFields::kMaxText;
    const char16_t narrow = u'\u00e9', wide = u'\u0100';
    struct Case {
        const char* what;
        std::u16string first;
        std::u16string second;
        bool keepsSecond;
        bool wide; // the holder's text is UTF-16 after both
    } cases[] = {
        {"narrow, to the most", std::u16string(most - 5, narrow), u"abcde", true, false},
        {"narrow, one past", std::u16string(most - 5, narrow), u"abcdef", false, false},
        {"wide, to the most", std::u16string(most - 5, wide), u"abcde", true, true},
        {"wide, one past", std::u16string(most - 5, wide), u"abcdef", false, true},
        {"switching, to the most", std::u16string(most - 5, narrow), u"abcd\u0100", true, true},
        {"one value the most, narrow", std::u16string(most, u'a'), u"", true, false},
        {"one value the most, wide", std::u16string(most - 1, u'a') + wide, u"", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeptFields kept;
        ASSERT_TRUE(kept.Keep(0, 2, ParsedFieldText{c.first, false, false}, 0));
        EXPECT_EQ(kept.Keep(1, 2, ParsedFieldText{c.second, false, false}, 0), c.keepsSecond);
        EXPECT_EQ(kept.Holds(1), c.keepsSecond);
        if (c.keepsSecond) {
            EXPECT_EQ(kept.Text(1).ToString(), c.second);
        }
        EXPECT_EQ(kept.Text(0).ToString(), c.first);
        EXPECT_EQ(kept.Wide(), c.wide);
        const KeptFields clone(kept);
        EXPECT_EQ(clone.Text(0).ToString(), c.first);
    }
    for (const char16_t c : {narrow, wide}) {
        KeptFields kept;
        EXPECT_FALSE(
            kept.Keep(0, 1, ParsedFieldText{std::u16string(most + 1, c), false, false}, 0));
        EXPECT_FALSE(kept.Any());
    }
}

// Keeps `values` into `kept` as fields 0, 1, ... of as many.
void KeepAll(KeptFields& kept, const std::vector<HeldValue>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        const HeldValue& value = values[i];
        if (value.components.empty())
            ASSERT_TRUE(kept.Keep(int32_t(i), values.size(),
                                  ParsedFieldText{value.text, value.null, false}, 0));
        else
            ASSERT_TRUE(kept.KeepComposite(int32_t(i), values.size(), ComponentsOf(value),
                                           KeptFields::kComponentMayRewrite, 0));
    }
}

TEST(KeptFields, TokensKeptByTheirPlaceReadBackAndCopiesOwnTheirText) {
    // Values kept as the place of their tokens in an input text read back
    // as the input's bytes, beside values kept as text, through the holder
    // turning wide, a finished read, a value forgotten and one kept again;
    // a copy holds them itself and reads back the same once the input is
    // gone.
    auto input = std::make_unique<std::string>("SEG*ab*\xE9z*12.50*tail");
    const char* base = input->data();
    KeptFields kept;
    ASSERT_TRUE(kept.UseInput(base));
    EXPECT_EQ(kept.Input(), base);
    {
        KeptFields::ReadScope scope(kept);
        ASSERT_TRUE(kept.KeepToken(0, 6, 4, 2, ParsedFieldText{u"ab", false, false}, 0));
        ASSERT_TRUE(kept.Keep(1, 6, ParsedFieldText{u"own", false, false}, 0));
        ASSERT_TRUE(kept.KeepToken(2, 6, 7, 2, ParsedFieldText{u"\u00e9z", true, false}, 0));
        ASSERT_TRUE(kept.KeepToken(3, 6, 10, 5, ParsedFieldText{u"12.50", false, true}, 0));
    }
    // Nothing more is taken while it holds values.
    EXPECT_FALSE(kept.UseInput(base + 1));
    const std::vector<HeldValue> before = {{u"ab"}, {u"own"}, {u"\u00e9z", {}, true}, {u"12.50"}};
    ExpectHolds(kept, before);
    EXPECT_TRUE(kept.State(3).normalizePending);
    EXPECT_TRUE(kept.Null(2));

    // A wide value turns the kept text wide; the tokens stay where they are.
    ASSERT_TRUE(kept.Keep(4, 6, ParsedFieldText{u"\u0394", false, false}, 0));
    EXPECT_TRUE(kept.Wide());
    std::vector<HeldValue> after = before;
    after.push_back({u"\u0394"});
    ExpectHolds(kept, after);
    kept.FinishRead();
    ExpectHolds(kept, after);

    // A token forgotten, then kept as text, then as a token again.
    kept.Forget(0);
    ASSERT_TRUE(kept.Keep(0, 6, ParsedFieldText{u"new", false, false}, 0));
    after[0] = {u"new"};
    ExpectHolds(kept, after);
    ASSERT_TRUE(kept.KeepToken(5, 6, 16, 4, ParsedFieldText{u"tail", false, false}, 0));
    after.push_back({u"tail"});
    ExpectHolds(kept, after);

    KeptFields copy(kept);
    KeptFields assigned;
    assigned = kept;
    const KeptFields moved(std::move(kept));
    ExpectHolds(moved, after);
    input.reset();
    ExpectHolds(copy, after);
    ExpectHolds(assigned, after);
    EXPECT_TRUE(copy.State(3).normalizePending);
}

TEST(KeptFields, TokensKeptByTheirPlaceOnlyWhereTheHolderCanPointThere) {
    // Without an input, past the reach of its offsets or past the most text
    // a holder keeps (a copy must take the tokens in), a token is refused
    // and nothing kept.
    const std::string input(KeptFields::kMaxText + 8, 'a');
    const ParsedFieldText three{u"aaa", false, false};
    KeptFields none;
    EXPECT_FALSE(none.KeepToken(0, 1, 0, 3, three, 0));
    EXPECT_FALSE(none.Any());

    KeptFields far;
    ASSERT_TRUE(far.UseInput(input.data()));
    EXPECT_FALSE(far.KeepToken(0, 2, KeptFields::kMaxText - 2, 3, three, 0));
    EXPECT_FALSE(far.KeepToken(0, 2, 0, 0, ParsedFieldText{}, 0));
    EXPECT_FALSE(far.Any());
    ASSERT_TRUE(far.KeepToken(0, 2, KeptFields::kMaxText - 3, 3, three, 0));
    EXPECT_EQ(far.Text(0).ToString(), u"aaa");

    KeptFields full;
    ASSERT_TRUE(full.UseInput(input.data()));
    ASSERT_TRUE(full.Keep(
        0, 3, ParsedFieldText{std::u16string(KeptFields::kMaxText - 5, u'b'), false, false}, 0));
    ASSERT_TRUE(full.KeepToken(1, 3, 0, 3, three, 0));
    EXPECT_FALSE(full.KeepToken(2, 3, 0, 3, three, 0));
    EXPECT_FALSE(full.Keep(2, 3, three, 0));
    EXPECT_FALSE(full.Holds(2));
    const KeptFields copy(full);
    EXPECT_EQ(copy.Text(1).ToString(), u"aaa");
    EXPECT_EQ(copy.Text(0).size(), KeptFields::kMaxText - 5);
}

TEST(KeptFields, CompositesKeptByTheirPlaceSplitIntoTheirComponentsAndCopiesOwnThem) {
    // A composite kept as the place of its token reads back, component by
    // component, as the pieces between its separator bytes (an empty piece
    // a component left out, a trailing piece the last one); unpacked, the
    // components point into the same input; forgotten or kept over, the
    // holder still copies whole; a copy, narrow or wide, packs the
    // components itself and reads back the same once the input is gone.
    auto input = std::make_unique<std::string>("SEG*ab*A:B::D*x:y*\xE9");
    const char* base = input->data();
    const std::vector<fieldtest::PackedExpected> first = {{0, u"A"}, {1, u"B"}, {3, u"D"}};
    const std::vector<fieldtest::PackedExpected> second = {{0, u"x"}, {1, u"y"}};
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        KeptFields kept;
        ASSERT_TRUE(kept.UseInput(base));
        {
            KeptFields::ReadScope scope(kept);
            ASSERT_TRUE(kept.KeepToken(0, 5, 4, 2, ParsedFieldText{u"ab", false, false}, 0));
            ASSERT_TRUE(kept.KeepCompositeToken(1, 5, 7, 6, ':', 0, 0));
            ASSERT_TRUE(kept.KeepCompositeToken(2, 5, 14, 3, ':', 0, 0));
            // One holder splits its composites by one byte.
            EXPECT_FALSE(kept.KeepCompositeToken(3, 5, 14, 3, '*', 0, 0));
            EXPECT_FALSE(kept.Holds(3));
            if (wide) {
                ASSERT_TRUE(kept.Keep(3, 5, ParsedFieldText{u"\u0394", false, false}, 0));
            }
        }
        EXPECT_EQ(kept.Wide(), wide);
        EXPECT_TRUE(kept.IsComposite(1) && kept.IsCompositeToken(1));
        fieldtest::ExpectPacked(kept, 1, first);
        fieldtest::ExpectPacked(kept, 2, second);

        KeptFields components;
        components.UnpackComponents(kept, 1, 4);
        EXPECT_EQ(components.Input(), base);
        EXPECT_TRUE(components.Holds(0) && components.Holds(1) && components.Holds(3));
        EXPECT_FALSE(components.Holds(2));
        EXPECT_EQ(components.Text(3).ToString(), u"D");
        EXPECT_EQ(components.Text(3).NarrowData(), reinterpret_cast<const uint8_t*>(base + 12));
        const KeptFields ownComponents(components);

        // Kept over by a packed composite, then forgotten and kept again.
        KeptFields over(kept);
        ASSERT_TRUE(kept.KeepComposite(2, 5, std::vector<KeptFields::PackedComponent>{}, 0, 0));
        kept.Forget(2);
        ASSERT_TRUE(kept.KeepCompositeToken(2, 5, 14, 3, ':', 0, 0));
        KeptFields copy(kept);
        KeptFields assigned;
        assigned = kept;
        std::fill(input->begin(), input->end(), '#');
        for (const KeptFields* held : {&copy, &assigned, &over}) {
            EXPECT_TRUE(held->IsComposite(1));
            EXPECT_FALSE(held->IsCompositeToken(1));
            EXPECT_EQ(held->Text(0).ToString(), u"ab");
            fieldtest::ExpectPacked(*held, 1, first);
            fieldtest::ExpectPacked(*held, 2, second);
        }
        EXPECT_EQ(ownComponents.Text(0).ToString(), u"A");
        EXPECT_EQ(ownComponents.Text(3).ToString(), u"D");
        *input = "SEG*ab*A:B::D*x:y*\xE9";
    }
}

TEST(KeptFields, CompositesKeptByTheirPlaceOnlyWhereTheHolderCanPointThere) {
    // As a token: without an input, past the reach of the offsets, or where
    // a copy could not take the packed components in, nothing is kept.
    const std::string input(KeptFields::kMaxText + 8, 'a');
    KeptFields none;
    EXPECT_FALSE(none.KeepCompositeToken(0, 1, 0, 3, ':', 0, 0));
    EXPECT_FALSE(none.Any());
    KeptFields far;
    ASSERT_TRUE(far.UseInput(input.data()));
    EXPECT_FALSE(far.KeepCompositeToken(0, 2, KeptFields::kMaxText - 2, 3, ':', 0, 0));
    EXPECT_FALSE(far.KeepCompositeToken(0, 2, 0, 0, ':', 0, 0));
    EXPECT_FALSE(far.Any());
    // Three bytes pack to eight: five of head, three of text.
    KeptFields full;
    ASSERT_TRUE(full.UseInput(input.data()));
    ASSERT_TRUE(full.Keep(
        0, 3, ParsedFieldText{std::u16string(KeptFields::kMaxText - 8, u'b'), false, false}, 0));
    EXPECT_FALSE(full.KeepCompositeToken(1, 3, 0, 4, ':', 0, 0));
    ASSERT_TRUE(full.KeepCompositeToken(1, 3, 0, 3, ':', 0, 0));
    const KeptFields copy(full);
    fieldtest::ExpectPacked(copy, 1, {{0, u"aaa"}});
}

// Tables made in a parse's arena, of every room from a few bytes to more
// than an arena block holds, grown, turned wide, some freed while the arena
// is current (their room handed to the next tables) and the rest after it
// is gone: each keeps its values, and the arena goes with the last of them.
TEST(KeptFields, TablesOfEveryRoomGoBackToTheirArena) {
    const size_t arenasBefore = ParseArena::LiveArenasForTesting();
    const auto valuesOf = [](size_t length, size_t salt) {
        std::vector<HeldValue> values;
        values.push_back({std::u16string(length, char16_t(u'a' + salt % 26))});
        values.push_back({u"x"});
        values.push_back({std::u16string(length / 2 + 1, char16_t(u'A' + salt % 26))});
        if (salt % 3 == 0) values.push_back({u"w\u0100"});
        return values;
    };
    const size_t lengths[] = {1, 6, 30, 200, 1500, 5000, 20000};
    std::vector<std::pair<std::unique_ptr<KeptFields>, std::vector<HeldValue>>> tables;
    {
        ParseArenaRef arena = ParseArenaRef::Make();
        {
            ParseArenaScope scope(arena);
            for (int round = 0; round < 2; ++round) {
                for (size_t i = 0; i < std::size(lengths); ++i) {
                    auto kept = std::make_unique<KeptFields>();
                    std::vector<HeldValue> values = valuesOf(lengths[i], i + size_t(round) * 7);
                    KeepAll(*kept, values);
                    tables.emplace_back(std::move(kept), std::move(values));
                }
                // Every other table goes while the arena is current.
                for (size_t i = tables.size() - std::size(lengths); i < tables.size(); i += 2)
                    tables[i].first.reset();
            }
            EXPECT_GT(arena->ChunkCountForTesting(), 0u);
        }
        for (const auto& [kept, values] : tables)
            if (kept) ExpectHolds(*kept, values);
    }
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), arenasBefore + 1);
    for (auto& [kept, values] : tables) {
        if (!kept) continue;
        ExpectHolds(*kept, values);
        const KeptFields copy(*kept);
        kept.reset();
        ExpectHolds(copy, values);
    }
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), arenasBefore);
}

TEST(KeptFields, ATableReadInAScopeKeepsItsValuesPastTheScope) {
    // A table read in a scope keeps what it read once the scope is left,
    // whether the read finished it or the scope did, and however far the
    // read outgrew the scope's buffer; a later read in the same thread, or
    // a second holder read while the first is, changes none of it.
    const std::u16string pair = u"\U0001F600";
    struct Case {
        const char* what;
        std::vector<HeldValue> values;
        bool finished; // the read calls FinishRead itself
    } cases[] = {
        {"short values", {{u"abc"}, {u""}, {u"", {}, true}, {u"d\u00e9f"}}, true},
        {"left without finishing", {{u"abc"}, {u"de"}}, false},
        {"a composite", {{u"a"}, {u"", {{0, u"C1"}, {2, u"C3"}}, false, 2}, {u"z"}}, true},
        {"turning wide", {{u"abc"}, {u"x" + pair}, {u"d"}}, false},
        {"outgrowing the buffer",
         {{std::u16string(3000, u'a')}, {std::u16string(3000, u'b')}, {u"c"}},
         true},
        {"one value past the buffer", {{std::u16string(9000, u'a')}, {u"b"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeptFields kept;
        {
            KeptFields::ReadScope scope(kept);
            KeepAll(kept, c.values);
            if (c.finished) kept.FinishRead();
        }
        ExpectHolds(kept, c.values);

        // Another read in the same thread, its scope where the first one's
        // stood.
        KeptFields later;
        {
            KeptFields::ReadScope scope(later);
            KeepAll(later, {{u"ZZZZZZZZZZZZ"}, {u"YYYYYYYYYYYYYYYY"}, {u"XXXX"}});
        }
        ExpectHolds(kept, c.values);
        ExpectHolds(later, {{u"ZZZZZZZZZZZZ"}, {u"YYYYYYYYYYYYYYYY"}, {u"XXXX"}});
    }

    // A table read on a thread keeps its values once the thread has ended
    // and its buffer is gone.
    const std::vector<HeldValue> onThread = {{u"read on"}, {u"a thread"}};
    KeptFields threadKept;
    std::thread([&] {
        KeptFields::ReadScope scope(threadKept);
        KeepAll(threadKept, onThread);
    }).join();
    ExpectHolds(threadKept, onThread);

    // Two holders read at once, each in its own scope, the second inside
    // the first's.
    const std::vector<HeldValue> outerValues = {{u"outer one"}, {u"outer two"}, {u"3"}};
    const std::vector<HeldValue> innerValues = {{u"inner one"}, {u"inner two"}};
    KeptFields outer;
    KeptFields inner;
    {
        KeptFields::ReadScope outerScope(outer);
        ASSERT_TRUE(outer.Keep(0, 3, ParsedFieldText{u"outer one", false, false}, 0));
        {
            KeptFields::ReadScope innerScope(inner);
            KeepAll(inner, innerValues);
            ASSERT_TRUE(outer.Keep(1, 3, ParsedFieldText{u"outer two", false, false}, 0));
        }
        ASSERT_TRUE(outer.Keep(2, 3, ParsedFieldText{u"3", false, false}, 0));
        ExpectHolds(inner, innerValues);
    }
    ExpectHolds(outer, outerValues);
    ExpectHolds(inner, innerValues);

    // A scope left by an exception still gives the holder its own table.
    KeptFields thrown;
    try {
        KeptFields::ReadScope scope(thrown);
        KeepAll(thrown, {{u"kept before"}, {u"the throw"}});
        throw std::runtime_error("read failed");
    } catch (const std::runtime_error&) {
    }
    KeptFields after;
    {
        KeptFields::ReadScope scope(after);
        KeepAll(after, {{u"OVERWRITTEN"}, {u"OVERWRITTEN"}});
    }
    ExpectHolds(thrown, {{u"kept before"}, {u"the throw"}});
}

} // namespace
} // namespace msglib
