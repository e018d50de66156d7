#include "msglib/tree/SegmentReader.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/EnvelopeDefinitions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace msglib {
namespace {

using testsupport::msglib::Isa;

struct Reading {
    explicit Reading(const testsupport::defwriter::Definition& d, const std::u16string& t)
        : warehouse(testsupport::msglib::Load(d, 857)), text(t), in(text),
          context(MakeParseContext(nullptr)) {}

    SegmentReadResult Next() { return ReadSegment(*warehouse, context, in); }

    std::unique_ptr<MessageWarehouseDefn> warehouse;
    std::u16string text;
    StringParserStream in;
    ParseContext context;
};

std::string NameOf(const SegmentReadResult& r) {
    return r.segment ? std::string(r.segment->GetName()) : "?";
}

TEST(SegmentReader, EntersAndLeavesTheThreeSetsOfAnX12Interchange) {
    Reading r(testsupport::msglib::X12Envelope(), testsupport::msglib::X12InterchangeText());
    struct Seen {
        std::string name;
        int32_t set;
        bool entered;
        SeparatorList* list;
    };
    std::vector<Seen> seen;
    int32_t expectedNumber = 0;
    while (!r.in.AtEnd()) {
        SegmentReadResult result = r.Next();
        ASSERT_TRUE(result.segment)
            << "unrecognised: " << std::string(result.text.begin(), result.text.end());
        EXPECT_EQ(result.segmentNumber, expectedNumber++);
        EXPECT_EQ(result.list, r.context.currentList);
        seen.push_back({NameOf(result), result.setIndex, result.setEntered, result.list});
    }
    ASSERT_EQ(seen.front().name, "ISA");
    ASSERT_EQ(seen.back().name, "IEA");

    SeparatorList* isaList = seen.front().list;
    SeparatorList* groupList = nullptr;
    SeparatorList* transactionList = nullptr;
    int groups = 0, transactions = 0;
    for (const Seen& s : seen) {
        if (s.name == "ISA" || s.name == "IEA") {
            EXPECT_EQ(s.set, 0) << s.name;
            EXPECT_EQ(s.list, isaList) << s.name;
            EXPECT_EQ(s.entered, s.name == "ISA");
        } else if (s.name == "GS") {
            ++groups;
            EXPECT_EQ(s.set, 1);
            EXPECT_TRUE(s.entered);
            EXPECT_NE(s.list, groupList) << "each group reads with a list of its own";
            // The group's separators come from the interchange.
            EXPECT_EQ(s.list->Enclosing(), isaList);
            groupList = s.list;
        } else if (s.name == "GE") {
            EXPECT_EQ(s.set, 1);
            EXPECT_FALSE(s.entered);
            EXPECT_EQ(s.list, groupList) << "GE returns to its group's list";
        } else if (s.name == "ST") {
            ++transactions;
            EXPECT_EQ(s.set, 2);
            EXPECT_TRUE(s.entered);
            EXPECT_NE(s.list, transactionList);
            EXPECT_EQ(s.list->Enclosing(), groupList);
            transactionList = s.list;
        } else {
            EXPECT_EQ(s.set, 2) << s.name;
            EXPECT_FALSE(s.entered) << s.name;
            EXPECT_EQ(s.list, transactionList) << s.name;
        }
    }
    EXPECT_EQ(groups, 2);
    EXPECT_EQ(transactions, 3);
}

TEST(SegmentReader, TakesTheSeparatorsFromTheIsa) {
    Reading r(testsupport::msglib::X12Envelope(),
              Isa(u'|', u'!', u'>') + u"GS|HC|A>B|R~ST|837|0001~BHT|0019~");
    SegmentReadResult isa = r.Next();
    ASSERT_EQ(NameOf(isa), "ISA");
    EXPECT_EQ(isa.list->GetSeparatorSlot(v3SepField1), u"|");
    EXPECT_EQ(isa.list->GetSeparatorSlot(v3SepRepeat), u"!");
    EXPECT_EQ(isa.list->GetSeparatorSlot(v3SepField2), u">");
    EXPECT_EQ(isa.segment->GetElementByPath("ISA16")->GetValue(), u">");
    SegmentReadResult gs = r.Next();
    ASSERT_EQ(NameOf(gs), "GS");
    EXPECT_EQ(gs.segment->GetElementByPath("GS01")->GetValue(), u"HC");
    EXPECT_EQ(gs.segment->GetElementByPath("GS02")->GetValue(), u"A>B");
    EXPECT_EQ(gs.segment->GetElementByPath("GS03")->GetValue(), u"R");
    SegmentReadResult st = r.Next();
    ASSERT_EQ(NameOf(st), "ST");
    EXPECT_EQ(st.segment->GetElementByPath("ST02")->GetValue(), u"0001");
    SegmentReadResult bht = r.Next();
    EXPECT_EQ(bht.segment->GetElementByPath("BHT01")->GetValue(), u"0019");
    EXPECT_TRUE(r.in.AtEnd());
}

TEST(SegmentReader, AnUnknownTagReturnsItsTextAndConsumesTheTerminator) {
    struct Case {
        const char* what;
        std::u16string after;
    };
    const Case cases[] = {
        {"segment separator", u"ZZ9*1*2~GS*HC~"},
        {"line break standing for it", u"ZZ9*1*2\r\nGS*HC~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reading r(testsupport::msglib::X12Envelope(), Isa() + c.after);
        ASSERT_EQ(NameOf(r.Next()), "ISA");
        SegmentReadResult unknown = r.Next();
        EXPECT_FALSE(unknown.segment);
        EXPECT_EQ(unknown.text, u"ZZ9*1*2");
        EXPECT_EQ(unknown.setIndex, 0);
        EXPECT_FALSE(unknown.ReadNothing());
        SegmentReadResult gs = r.Next();
        EXPECT_EQ(NameOf(gs), "GS");
        EXPECT_TRUE(r.in.AtEnd());
    }
}

TEST(SegmentReader, AnUnknownSegmentBeforeAnySetReadsWithTheFirstSetsSeparators) {
    Reading r(testsupport::msglib::X12Envelope(), u"XYZ*1~" + Isa());
    SegmentReadResult unknown = r.Next();
    EXPECT_FALSE(unknown.segment);
    EXPECT_EQ(unknown.text, u"XYZ*1");
    EXPECT_TRUE(unknown.ownsList);
    EXPECT_EQ(NameOf(r.Next()), "ISA");
}

TEST(SegmentReader, AtTheEndNothingIsRead) {
    Reading r(testsupport::msglib::X12Envelope(), Isa());
    ASSERT_EQ(NameOf(r.Next()), "ISA");
    SegmentReadResult end = r.Next();
    EXPECT_TRUE(end.ReadNothing());
}

// Of two definitions with one tag, the one with match entries is tried
// first even where it comes second in the set; when its match fails the
// other is taken.
TEST(SegmentReader, ADefinitionWithMatchEntriesIsTriedFirst) {
    testsupport::defwriter::Definition d;
    testsupport::defwriter::MessageSet set = testsupport::msglib::X12Set();
    testsupport::defwriter::Segment any = testsupport::msglib::TextSegment(1, "RefAny", 2, "REF");
    testsupport::defwriter::Segment ea = testsupport::msglib::TextSegment(2, "RefEA", 2, "REF");
    ea.fields[0].name = "REF01";
    ea.matches = {{"REF01", u"EA"}};
    set.segments = {any, ea};
    // No header items: the start of a message is not decided by the first
    // item's definition.
    set.headerItemCount = 0;
    set.messages.push_back(
        testsupport::defwriter::MessageOf("M", {testsupport::defwriter::SegmentItem("RefAny", 1),
                                                testsupport::defwriter::SegmentItem("RefEA", 2)}));
    d.sets = {set};
    Reading r(d, u"REF*EA*1~REF*XX*2~REF*EA*3~");
    EXPECT_EQ(NameOf(r.Next()), "RefEA");
    SegmentReadResult other = r.Next();
    EXPECT_EQ(NameOf(other), "RefAny");
    EXPECT_EQ(other.segment->GetElementByPath("RefAny02")->GetValue(), u"2");
    EXPECT_EQ(NameOf(r.Next()), "RefEA");
    EXPECT_TRUE(r.in.AtEnd());
    // The failed tries left no findings behind.
    EXPECT_TRUE(r.context.parseErrors()->Empty());
}

TEST(SegmentReader, ATriedSetIsNeverEnteredAgain) {
    Reading r(testsupport::msglib::X12Envelope(), Isa() + u"GS*HC~");
    r.context.triedSets = {0};
    SegmentReadResult first = r.Next();
    EXPECT_FALSE(first.segment) << "the ISA's set was tried";
    SegmentReadResult gs = r.Next();
    EXPECT_EQ(NameOf(gs), "GS");
    EXPECT_EQ(gs.setIndex, 1);
}

// Every read takes input while input remains, so no loop over reads can
// run for ever. Texts of unknown segments only, and random text.
TEST(SegmentReader, EveryReadConsumesInputWhileInputRemains) {
    std::vector<std::u16string> texts = {
        u"AAA\r\nBBB\r\nCCC\r\n",
        u"\r\n\r\n~~**::",
        Isa() + u"QQQ\r\nRRR*1\r\n\r\nGS*HC\r\n",
        u"~",
    };
    std::mt19937 random(20261214);
    const std::u16string alphabet = u"ISAGSTE*~:^|\r\n 019";
    for (int t = 0; t < 40; ++t) {
        std::u16string s;
        const int length = int(random() % 200);
        for (int i = 0; i < length; ++i)
            s += alphabet[random() % alphabet.size()];
        if (t % 3 == 0) s = Isa() + s;
        texts.push_back(s);
    }
    auto defs = {testsupport::msglib::X12Envelope(), testsupport::msglib::EdifactInterchange(),
                 testsupport::msglib::Hl7Message(), testsupport::msglib::FixedWidthFile()};
    for (const testsupport::defwriter::Definition& d : defs) {
        for (const std::u16string& text : texts) {
            Reading r(d, text);
            size_t reads = 0;
            while (!r.in.AtEnd()) {
                const uint32_t before = r.in.GetRemaining();
                SegmentReadResult result = r.Next();
                ASSERT_LT(r.in.GetRemaining(), before)
                    << "read " << reads << " of text " << std::string(text.begin(), text.end());
                ++reads;
            }
            EXPECT_LE(reads, text.size());
        }
    }
}

} // namespace
} // namespace msglib
