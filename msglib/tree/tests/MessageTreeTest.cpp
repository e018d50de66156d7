// Message trees built through element operations only: the text they write,
// their paths, flat positions, selections and counts.
#include "ClaimTreeSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace msglib::claimtest {
namespace {

// An interchange holding one functional group with the given number of
// claims.
std::unique_ptr<MessageImpl> Interchange(const ClaimWorld& w, int claims) {
    auto m = w.NewInterchange();
    Set(*m, "ISA/ISA01", u"00");
    Set(*m, "ISA/ISA02", u"01");
    MessageElement& group = Append(*m, "FunctionalGroups", "FunctionalGroup");
    Set(group, "GS/GS01", u"HC");
    for (int i = 0; i < claims; ++i)
        FillClaim(Append(group, "Transactions", "837"));
    Set(group, "GE/GE01", u"1");
    Set(*m, "IEA/IEA01", u"1");
    return m;
}

TEST(MessageTree, WritesTheClaimItsElementsHold) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m);
    const std::u16string text = m->GetEncodedValue();
    EXPECT_EQ(text, kClaimText);
    EXPECT_EQ(m->GetValue(), text);
    // SE01 counts the segments written, through the message's count.
    EXPECT_EQ(m->GetSegmentCount(), 15);
    EXPECT_EQ(std::count(text.begin(), text.end(), u'~'), 15);
    EXPECT_EQ(m->GetElementByPath("SE/SE01")->GetValue(), u"15");
    // Writing leaves the tree as it was: a second write is the same.
    EXPECT_EQ(m->GetEncodedValue(), text);
}

// Written as bytes, a character is its Windows-1252 byte where it has one
// and '?' where it has none: a surrogate pair is one character, a lone
// surrogate or a C1 control one without a byte, ASCII and U+00A0 to U+00FF
// their own bytes, whatever stands around them.
TEST(MessageTree, WritesEachCharacterAsItsWindows1252Byte) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m);
    std::u16string name = u"A\u20ACB\u0085C\u00A0\u00FF\u0100D\U0001F600E";
    name += char16_t(0xD800); // a high surrogate before a plain character
    name += u"F\u00E9";
    name += char16_t(0xDC00); // a low surrogate alone
    name += u"\u20AC";
    name += char16_t(0xD83D); // a high surrogate at the end
    m->GetElementByPath("Loop1000A/NM1/NM103")->SetValue(name.c_str());
    std::string written;
    m->WriteEncodedBytes([&](std::string_view part) { written += part; });
    const std::string expected = "NM1*41*2*A\x80"
                                 "B?C\xA0\xFF?D?E?F\xE9?\x80?~";
    EXPECT_NE(written.find(expected), std::string::npos) << written;
    // Everything else is the text as it is written.
    const std::u16string text = m->GetEncodedValue();
    const size_t at = text.find(u"NM1*41*2*");
    ASSERT_NE(at, std::u16string::npos);
    EXPECT_EQ(written.substr(0, at), std::string(text.begin(), text.begin() + long(at)));
    // The pair is the only two characters that make one byte.
    EXPECT_EQ(written.size(), text.size() - 1);
}

TEST(MessageTree, CountFieldFollowsTheSegmentsAdded) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m);
    MessageElement& subscriber = *m->GetElementByPath("Loop2000A[0]/Loop2000B[0]");
    AddClaim(subscriber, u"A2", u"50", true, false);
    const std::u16string text = m->GetEncodedValue();
    EXPECT_EQ(m->GetSegmentCount(), 17);
    EXPECT_EQ(std::count(text.begin(), text.end(), u'~'), 17);
    EXPECT_NE(text.find(u"CLM*A2*50~REF*D9*X1~SE*17*0001~"), std::u16string::npos);
}

TEST(MessageTree, WritesTheNestedInterchange) {
    ClaimWorld w;
    auto m = Interchange(w, 2);
    const std::u16string claim = kClaimText;
    EXPECT_EQ(m->GetEncodedValue(), u"ISA*00*01~GS*HC~" + claim + claim + u"GE*1~IEA*1~");
    // The embedded sets write the same messages on their own.
    EXPECT_EQ(m->GetElementByPath("FunctionalGroups")->GetEncodedValue(),
              u"GS*HC~" + claim + claim + u"GE*1~");
    EXPECT_EQ(m->GetElementByPath("FunctionalGroups[0]/Transactions")->GetEncodedValue(),
              claim + claim);
}

TEST(MessageTree, WritesSingleGroupsAndRepeats) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m);
    const struct {
        const char* path;
        const char16_t* text;
    } cases[] = {
        {"Loop1000A", u"NM1*41*2*ACME~PER*IC*JANE~"},
        {"Loop1000A/PER", u"PER*IC*JANE~"},
        {"Loop2000A[0]/Loop2000B[0]/Loop2300", u"CLM*A1*100~REF*D9*X1~DTP*431*20260101~REF*EA*7~"},
        {"Loop2000A[0]/Loop2000B[0]/Loop2300[0]/Dates", u"DTP*431*20260101~REF*EA*7~"},
        {"Loop2000A", u"HL*1**20~PRV*BI~NM1*85*2*CLINIC~HL*2*1*22~SBR*P~CLM*A1*100~REF*D9*X1~"
                      u"DTP*431*20260101~REF*EA*7~"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m->GetElementByPath(c.path)->GetEncodedValue(), c.text) << c.path;
}

TEST(MessageTree, ChoiceGroupWritesItsFirstNonEmptyChild) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m);
    MessageElement& choice = *m->GetElementByPath("Loop2000A[0]/Loop2000B[0]/Loop2300[0]/ClaimRef");
    Set(choice, "DTP/DTP01", u"472");
    EXPECT_EQ(choice.GetEncodedValue(), u"REF*D9*X1~");
    Set(choice, "REF", u""); // emptied: the next alternative is written
    EXPECT_EQ(choice.GetEncodedValue(), u"DTP*472~");
}

TEST(MessageTree, ChoiceAlternativesMadeOutOfOrderKeepTheirItemOrder) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m);
    MessageElement& claim =
        AddClaim(*m->GetElementByPath("Loop2000A[0]/Loop2000B[0]"), u"A2", u"50", false, false);
    auto& choice = dynamic_cast<InternalElement&>(*claim.GetElementByPath("ClaimRef"));
    const int32_t count = choice.GetElementCount();
    // The second alternative first, then the first: the first is written.
    Set(choice, "DTP/DTP01", u"472");
    EXPECT_FALSE(choice.HasItem(0));
    EXPECT_TRUE(choice.HasItem(1));
    Set(choice, "REF/REF01", u"F8");
    EXPECT_TRUE(choice.HasItem(0));
    EXPECT_EQ(choice.GetEncodedValue(), u"REF*F8~");
    EXPECT_EQ(choice.GetElementAt(1)->GetEncodedValue(), u"DTP*472~");
    // A copy holds the same alternatives in the same places.
    std::unique_ptr<MessageElement> copy(choice.Clone());
    auto& copied = dynamic_cast<InternalElement&>(*copy);
    EXPECT_TRUE(copied.HasItem(0));
    EXPECT_TRUE(copied.HasItem(1));
    EXPECT_EQ(copied.GetEncodedValue(), u"REF*F8~");
    EXPECT_EQ(copied.GetElementByPath("DTP/DTP01")->GetValue(), u"472");
    // Emptied, it holds none and still has its positions.
    choice.SetEmpty();
    EXPECT_FALSE(choice.HasItem(0));
    EXPECT_FALSE(choice.HasItem(1));
    EXPECT_TRUE(choice.IsEmpty());
    EXPECT_EQ(choice.GetElementCount(), count);
    EXPECT_EQ(choice.GetEncodedValue(), u"");
    // The copy is its own.
    EXPECT_EQ(copied.GetEncodedValue(), u"REF*F8~");
}

TEST(MessageTree, AbsentRequiredItemsAreWrittenEmptyAndLeftAbsent) {
    ClaimWorld w;
    auto m = w.NewClaim();
    // Only the required structure: every required segment empty.
    EXPECT_EQ(m->GetEncodedValue(), u"ST*~BHT*~NM1*~HL*~NM1*~SE*6~");
    for (int32_t i = 0; i < m->ItemCount(); ++i)
        EXPECT_FALSE(m->HasItem(i)) << i;
    // A required repeat without occurrences writes one empty occurrence.
    MessageElement& providers = *m->GetElementByPath("Loop2000A");
    EXPECT_EQ(providers.GetEncodedValue(), u"HL*~NM1*~");
    EXPECT_EQ(providers.GetElementCount(), 0);
}

TEST(MessageTree, PathsOfElementsBuiltThroughOperations) {
    ClaimWorld w;
    auto m = Interchange(w, 1);
    MessageElement& claim = *m->GetElementByPath("FunctionalGroups[0]/Transactions[0]");
    const struct {
        const char* lookup;
        const char* path;
        const char* numerical;
    } cases[] = {
        {"ST", "FunctionalGroups[0]/Transactions[0]/ST", ""},
        {"st/ST02", "FunctionalGroups[0]/Transactions[0]/ST/ST02", "2"},
        {"loop1000a/PER[0]/PER02", "FunctionalGroups[0]/Transactions[0]/Loop1000A/PER[0]/PER02",
         "2"},
        {"Loop2000A[0]/Loop2000B[0]/Loop2300[0]/CLM",
         "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/Loop2300[0]/CLM", ""},
        // An unordered group has one instance: the index after it is dropped.
        {"Loop2000A[0]/Loop2000B[0]/Loop2300[0]/Dates[0]/REF",
         "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/Loop2300[0]/Dates/REF", ""},
        {"Loop2000A[]/HL/HL03", "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/HL/HL03", "3"},
        {"Loop2000A", "FunctionalGroups[0]/Transactions[0]/Loop2000A", ""},
    };
    for (const auto& c : cases) {
        auto* e = dynamic_cast<InternalElement*>(claim.GetElementByPath(c.lookup));
        ASSERT_NE(e, nullptr) << c.lookup;
        EXPECT_EQ(e->GetPath(), c.path) << c.lookup;
        EXPECT_EQ(e->GetNumericalPath(), c.numerical) << c.lookup;
    }
    EXPECT_EQ(m->GetElementByPath("FunctionalGroups")->GetPath(), "FunctionalGroups");
    EXPECT_EQ(m->GetPath(), "");
    // The same element through the whole path from the interchange.
    EXPECT_EQ(m->GetElementByPath("FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/HL"),
              claim.GetElementByPath("Loop2000A[0]/HL"));
}

TEST(MessageTree, ParentStepsPassOverTheHiddenGroup) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m);
    MessageElement* st = m->GetElementByPath("ST");
    EXPECT_EQ(st->GetElementByPath("(parent)"), m.get());
    EXPECT_EQ(st->GetElementByPath("(parent)/Loop1000A/NM1"), m->GetElementByPath("Loop1000A/NM1"));
    MessageElement* hl = m->GetElementByPath("Loop2000A[0]/HL");
    EXPECT_EQ(hl->GetElementByPath("(PARENT)/PRV"), m->GetElementByPath("Loop2000A[0]/PRV"));
    // A free message has no parent: "(parent)" is looked up as an item name.
    EXPECT_THROW(m->GetElementByPath("(parent)"), BadParameter);
    EXPECT_THROW(m->GetParent(), IllegalOperation);
}

TEST(MessageTree, FlatPositionsFollowTheWidthTable) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m);
    EXPECT_EQ(m->GetElementCount(), 6);
    const char* names[] = {"ST", "BHT", "Loop1000A", "BatchRef", "Loop2000A", "SE"};
    for (int32_t i = 0; i < 6; ++i) {
        MessageElement* e = m->GetElementAt(i);
        EXPECT_STREQ(e->GetName(), names[i]) << i;
        EXPECT_EQ(e->GetElementIndex(), i) << names[i];
    }
    for (int32_t bad : {-1, 6})
        EXPECT_THROW(m->GetElementAt(bad), BadParameter) << bad;
    // Item indexes stay item indexes.
    EXPECT_STREQ(m->GetOrCreateItem(0)->GetName(), "Header");
    EXPECT_THROW(m->GetOrCreateItem(5), BadParameter);
}

std::vector<std::string> Paths(const ElementCollection& c) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < c.GetElementCount(); ++i)
        out.push_back(dynamic_cast<InternalElement*>(c.GetElementAt(i))->GetPath());
    return out;
}

TEST(MessageTree, Selections) {
    ClaimWorld w;
    auto m = Interchange(w, 2);
    MessageElement& claim = *m->GetElementByPath("FunctionalGroups[0]/Transactions[1]");
    AddClaim(*claim.GetElementByPath("Loop2000A[0]/Loop2000B[0]"), u"A2", u"5");
    const std::string t0 = "FunctionalGroups[0]/Transactions[0]";
    const std::string t1 = "FunctionalGroups[0]/Transactions[1]";
    const std::string claims = t1 + "/Loop2000A[0]/Loop2000B[0]/Loop2300";

    EXPECT_EQ(Paths(claim.GetElementCollection("*")),
              (std::vector<std::string>{t1, t1 + "/Loop1000A", t1 + "/BatchRef", t1 + "/Loop2000A",
                                        t1 + "/SE"}));
    EXPECT_EQ(Paths(claim.GetElementCollection("Loop2000A[*]/Loop2000B[*]/Loop2300[*]/CLM")),
              (std::vector<std::string>{claims + "[0]/CLM", claims + "[1]/CLM"}));
    EXPECT_EQ(Paths(claim.GetElementCollection("Loop1000A/PER[*]")),
              (std::vector<std::string>{t1 + "/Loop1000A/PER[0]"}));
    MessageElement* transactions = m->GetElementByPath("FunctionalGroups[0]/Transactions");
    EXPECT_EQ(Paths(transactions->GetElementCollection("[*]")), (std::vector<std::string>{t0, t1}));
    EXPECT_EQ(Paths(transactions->GetElementCollection("[*]/Loop1000A/NM1")),
              (std::vector<std::string>{t0 + "/Loop1000A/NM1", t1 + "/Loop1000A/NM1"}));
    EXPECT_EQ(Paths(transactions->GetElementCollection("[1]/ST")),
              (std::vector<std::string>{t1 + "/ST"}));
    EXPECT_THROW(transactions->GetElementCollection("ST"), BadParameter);
    EXPECT_THROW(claim.GetElementCollection("Nothing"), BadParameter);
}

TEST(MessageTree, SelectionsCreateNothingWhileLookupsCreate) {
    ClaimWorld w;
    auto m = w.NewClaim();
    EXPECT_EQ(m->GetElementCollection("BatchRef").GetElementCount(), 0);
    EXPECT_FALSE(m->HasItem(2));
    EXPECT_EQ(m->GetElementCollection("*").GetElementCount(), 0);
    MessageElement* ref = m->GetElementByPath("BatchRef");
    EXPECT_TRUE(m->HasItem(2));
    EXPECT_EQ(m->GetElementCollection("BatchRef").GetElementAt(0), ref);
    // An empty optional item is not looked into.
    EXPECT_EQ(m->GetElementCollection("BatchRef/REF01").GetElementCount(), 0);
    EXPECT_TRUE(m->IsEmpty());
}

TEST(MessageTree, CountsByPathAndKind) {
    ClaimWorld w;
    auto m = Interchange(w, 2);
    MessageElement* claim = m->GetElementByPath("FunctionalGroups[0]/Transactions[1]");
    AddClaim(*claim->GetElementByPath("Loop2000A[0]/Loop2000B[0]"), u"A2", u"5", false, false);
    auto* c = dynamic_cast<InternalElement*>(claim);
    auto* transactions =
        dynamic_cast<InternalElement*>(m->GetElementByPath("FunctionalGroups[0]/Transactions"));
    const struct {
        InternalElement* from;
        const char* path;
        int32_t kind;
        int32_t count;
    } cases[] = {
        {c, "", kCountElement, 1},
        {c, "Loop2000A", kCountElement, 1},
        {c, "Loop2000A[0]/Loop2000B[0]/Loop2300", kCountElement, 2},
        {c, "", kCountSegments, 16},
        {c, "Loop1000A", kCountSegments, 2},
        {c, "Loop2000A[0]/Loop2000B", kCountSegments, 7},
        // Header, Loop1000A, and Loop2000A: itself, Loop2010AA, Loop2000B and
        // its two claims (the first with its choice and unordered group).
        {c, "", kCountGroups, 9},
        {c, "Loop2000A[0]/Loop2000B", kCountGroups, 5},
        {c, "", kCountMessages, 1},
        {c, "BatchRef", kCountSegments, 1},
        {transactions, "", kCountElement, 2},
        {transactions, "Loop1000A", kCountSegments, 4},
        {transactions, "[1]/Loop2000A[0]/Loop2000B[0]/Loop2300", kCountElement, 2},
        {transactions, "[*]", kCountSegments, 31},
        {m.get(), "", kCountMessages, 4},
        {m.get(), "FunctionalGroups", kCountMessages, 3},
        {m.get(), "FunctionalGroups", kCountSegments, 33},
        {m.get(), "", kCountSegments, 35},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.from->CountByPath(k.path, k.kind), k.count) << k.path << " " << k.kind;
    const std::u16string text = m->GetEncodedValue();
    EXPECT_EQ(m->GetSegmentCount(), int32_t(std::count(text.begin(), text.end(), u'~')));
    for (const char* bad : {"[-1]", "[2]", "[x"})
        EXPECT_THROW(transactions->CountByPath(bad, kCountSegments), BadParameter) << bad;
    EXPECT_THROW(c->CountByPath("", 5), BadParameter);
    EXPECT_THROW(c->CountByPath("Nothing", kCountElement), BadParameter);
}

TEST(MessageTree, CountsOfAbsentItems) {
    ClaimWorld w;
    auto m = w.NewClaim();
    // An absent optional item counts nothing and is not built.
    EXPECT_EQ(m->CountByPath("BatchRef", kCountSegments), 0);
    EXPECT_FALSE(m->HasItem(2));
    // Required items count what writing them produces: one empty occurrence
    // of the provider loop stands in for its minimum of one.
    auto* providers = dynamic_cast<InternalElement*>(m->GetElementByPath("Loop2000A"));
    EXPECT_EQ(providers->GetSegmentCount(), 2);
    EXPECT_EQ(providers->GetElementCount(), 0);
    EXPECT_EQ(m->GetSegmentCount(), 6);
    // An optional segment repeat counts its non-empty occurrences.
    MessageElement& per = *m->GetElementByPath("Loop1000A/PER");
    per.AppendElement("");
    Set(*per.AppendElement(""), "PER01", u"IC");
    EXPECT_EQ(dynamic_cast<InternalElement&>(per).GetSegmentCount(), 1);
}

} // namespace
} // namespace msglib::claimtest
