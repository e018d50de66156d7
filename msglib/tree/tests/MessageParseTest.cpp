// Messages set from text: where each segment lands in the 837-shaped claim
// definition, and the exact findings of segments that fit nowhere.
#include "ClaimTreeSupport.h"

#include "msglib/defs/MessageWarehouseDefn.h"
#include "testsupport/msglib/EnvelopeDefinitions.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace msglib::claimtest {
namespace {

using Tweak = std::function<void(testsupport::defwriter::Definition&)>;

// Searches only the top-level items of the claim message, not those inside its groups. The
// reference points into the definition's own vector, so inserting items afterwards can leave it
// dangling.
testsupport::defwriter::Item& ClaimItem(testsupport::defwriter::Definition& d,
                                        const std::string& name) {
    for (auto& item : d.sets[2].messages[0].items)
        if (item.name == name) return item;
    // A name that is not found throws, so a tweak that no longer fits the definition stops the
    // test instead of changing nothing.
    throw std::runtime_error("no item " + name);
}

// Notes (NTE, repeated) and an optional group Extra that begins with NTE,
// after the batch reference: a run of NTE segments stays ambiguous.
void AddNotes(testsupport::defwriter::Definition& d) {
    auto& claim = d.sets[2];
    // Number 14 is the key by which the two NTE items below refer to this segment, so it must
    // differ from the numbers the set already uses.
    claim.segments.push_back(testsupport::defwriter::SegmentOf(
        14, "NTE", {testsupport::defwriter::TextField("NTE01")}, "NTE"));
    auto& items = claim.messages[0].items;
    // Both new items can begin with segment 14, and only a following N3 would tell Extra from
    // Notes. Inserting before the fourth item needs at least three items to be there already.
    items.insert(items.begin() + 3,
                 {testsupport::defwriter::SegmentItem("Notes", 14, false, 0),
                  testsupport::defwriter::GroupItem(
                      "Extra", {testsupport::defwriter::SegmentItem("NTE", 14, true),
                                testsupport::defwriter::SegmentItem("N3", 12)})});
    // The element count is kept apart from the item list, so it is raised by hand for the two
    // items just inserted.
    claim.messages[0].widths->elementCount += 2;
}

// Both NM1 positions accept only their own entity codes.
void MatchEntityCodes(testsupport::defwriter::Definition& d) {
    // The NM1 items are reached by position: the first item of Loop1000A here, and below the first
    // item of the group that is third in Loop2000A. Reordering the claim definition would put the
    // match on another item.
    auto& submitter = ClaimItem(d, "Loop1000A").group->items[0];
    submitter.matches = {{"NM101", u"41"}};
    auto& provider = ClaimItem(d, "Loop2000A").group->items[2].group->items[0];
    provider.matches = {{"NM101", u"85"}};
}

// The functional group accepts only GS01 "HC".
void GroupMatchesHc(testsupport::defwriter::Definition& d) {
    d.sets[1].messages[0].matches = {{"GS/GS01", u"HC"}};
}

// One text with everything expected after it is set. The findings are compared as a whole and in
// order, so an extra finding fails a case just as a missing one does.
struct ParseCase {
    const char* what;
    // Changes the definition before it is loaded; null leaves it as it is.
    Tweak tweak;
    // True parses with the first message of set 0, false with the claim message of set 2.
    bool interchange;
    std::u16string text;
    std::vector<std::pair<const char*, std::u16string>> values;
    std::vector<Finding> findings;
    // What the returned pointer still has ahead of it; empty when the whole text was consumed.
    std::u16string rest;
};

std::u16string Repeat(char16_t c, size_t n) {
    return std::u16string(n, c);
}

TEST(MessageParse, PlacesSegmentsAndReportsWhatFitsNowhere) {
    // 4 + 96 = 100 characters. At that length the finding shows the first 80 and " ...", which is
    // 84 in all; the case with exactly 84 characters is shown whole, as shortening it would save
    // nothing.
    const std::u16string unknown100 = u"ZZZ*" + Repeat(u'x', 96);
    // Segment numbers in the findings count from 0, so the stray BHT after ST, BHT and NM1 is [3].
    // Ignored segments do not end the message: the PER after that BHT still lands in Loop1000A. A
    // GE, which belongs to another set, does end it, and the PER behind it stays in the rest
    // although it would have fitted.
    const std::vector<ParseCase> cases = {
        {"a deferred segment resolved by a later one",
         nullptr,
         false,
         kClaimText,
         {{"Loop2000A[0]/HL/HL01", u"1"},
          {"Loop2000A[0]/Loop2000B[0]/HL/HL01", u"2"},
          {"Loop2000A[0]/Loop2000B[0]/Loop2300[0]/ClaimRef/REF/REF01", u"D9"},
          {"Loop2000A[0]/Loop2000B[0]/Loop2300[0]/Dates/DTP[0]/DTP01", u"431"},
          {"Loop2000A[0]/Loop2000B[0]/Loop2300[0]/Dates/REF/REF01", u"EA"},
          {"SE/SE01", u"15"}},
         {},
         u""},
        {"three ambiguous segments in a row",
         AddNotes,
         false,
         u"ST*837*0001~BHT*0019~NM1*41*2*ACME~NTE*1~NTE*2~NTE*3~HL*1**20~NM1*85*2*C~SE*9*0001~",
         {{"Notes[0]/NTE01", u"1"},
          {"Notes[1]/NTE01", u"2"},
          {"Notes[2]/NTE01", u"3"},
          {"Loop2000A[0]/Loop2010AA/NM1/NM101", u"85"}},
         {},
         u""},
        {"a segment of another set ends the message",
         nullptr,
         false,
         u"ST*837*0001~BHT*0019~NM1*41*2*ACME~GE*1~PER*IC~",
         {{"Loop1000A/NM1/NM103", u"ACME"}},
         {},
         u"GE*1~PER*IC~"},
        {"a failed embedded message is skipped",
         GroupMatchesHc,
         true,
         u"ISA*00*01~GS*XX~GE*1~IEA*1~",
         {{"ISA/ISA01", u"00"}, {"IEA/IEA01", u"1"}},
         {{1005, "", u"Failed to parse embedded FunctionalGroup message"}},
         u""},
        {"a segment placed later by the item order, without a warning",
         nullptr,
         false,
         u"ST*837*0001~BHT*0019~PRV*BI~SE*4*0001~",
         {{"Loop2000A[0]/PRV/PRV01", u"BI"}, {"SE/SE02", u"0001"}},
         {},
         u""},
        {"an unknown segment of 100 characters",
         nullptr,
         false,
         u"ST*837*0001~" + unknown100 + u"~BHT*0019~",
         {{"BHT/BHT01", u"0019"}},
         {{1003, "",
           u"Segment [1] " + unknown100.substr(0, 80) + u" ...: Unknown segment, ignored"}},
         u""},
        {"an unknown segment of 84 characters is shown whole",
         nullptr,
         false,
         u"ST*837*0001~" + unknown100.substr(0, 84) + u"~",
         {{"ST/ST02", u"0001"}},
         {{1003, "", u"Segment [1] " + unknown100.substr(0, 84) + u": Unknown segment, ignored"}},
         u""},
        {"an unexpected segment",
         nullptr,
         false,
         u"ST*837*0001~BHT*0019~NM1*41*2*ACME~BHT*2~PER*IC~",
         {{"Loop1000A/PER[0]/PER01", u"IC"}},
         {{1004, "Loop1000A", u"Segment \"BHT\" [3]: Unexpected segment, ignored"}},
         u""},
        {"a segment every item match list refuses",
         MatchEntityCodes,
         false,
         u"ST*837*0001~BHT*0019~NM1*XX*2~NM1*41*2*ACME~",
         {{"Loop1000A/NM1/NM101", u"41"}},
         {{1023, "", u"Segment \"NM1\" [2]: Message Item Match-List failed to match correctly"}},
         u""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that one case's tweak does not reach the next.
        testsupport::defwriter::Definition d = testsupport::msglib::ClaimTreeDefinition();
        // Calling an empty std::function would throw, hence the test for null.
        if (c.tweak) c.tweak(d);
        auto warehouse = testsupport::msglib::Load(d, 857);
        // The definition belongs to the warehouse, and the message is built on a pointer to it.
        // The warehouse is declared before the message and so is destroyed after it.
        const MessageDefn& defn = c.interchange ? warehouse->MessageSet(0).Message(0)
                                                : warehouse->MessageSet(2).Message(0);
        MessageImpl m(&defn);
        const char16_t* rest = m.SetEncodedValue(c.text.c_str());
        EXPECT_EQ(std::u16string(rest), c.rest);
        for (const auto& [path, value] : c.values) {
            SCOPED_TRACE(path);
            // Stays null when the lookup throws. The failure is then reported, the value check is
            // skipped and the remaining paths are still tried.
            MessageElement* e = nullptr;
            EXPECT_NO_THROW(e = m.GetElementByPath(path));
            if (e) {
                EXPECT_EQ(e->GetValue(), value);
            }
        }
        std::vector<Finding> findings;
        for (const ParseErrorMap::Entry& entry : m.ParseErrors())
            findings.emplace_back(entry.error.errorNumber, entry.error.path, entry.error.text);
        EXPECT_EQ(findings, c.findings);
    }
}

TEST(MessageParse, TheWholeClaimComesBackByteForByte) {
    ClaimWorld w;
    auto m = w.NewClaim();
    const std::u16string text = kClaimText;
    EXPECT_EQ(std::u16string(m->SetEncodedValue(text.c_str())), u"");
    EXPECT_EQ(m->GetEncodedValue(), text);
    EXPECT_TRUE(m->ParseErrors().Empty());
    // Setting the text again replaces what was there.
    m->SetEncodedValue(text.c_str());
    // Had the second call added to the first, the claim's segments would be written twice here.
    EXPECT_EQ(m->GetEncodedValue(), text);
    // An empty value empties the message.
    m->SetValue(u"");
    EXPECT_TRUE(m->IsEmpty());
}

// A repeated choice of segments of one tag told apart by K: single
// alternatives D0 to D2 and a repeating alternative R. The same single
// alternative twice in a row starts a new occurrence of the choice, like
// another alternative does; a repeating alternative keeps its occurrence.
TEST(MessageParse, ARepeatedChoiceTakesTheSameAlternativeAgain) {
    namespace dw = testsupport::defwriter;
    dw::MessageSet set = testsupport::msglib::X12Set();
    set.segments.push_back(dw::SegmentOf(1, "H", {dw::TextField("H1")}, "H"));
    std::vector<dw::Item> alternatives;
    for (const std::string name : {"D0", "D1", "D2", "R"}) {
        // Taken before the segment is added, so it equals the segment's place counted from 1: H is
        // 1, D0 to D2 are 2 to 4 and R is 5.
        const uint32_t id = uint32_t(set.segments.size() + 1);
        // The four segments differ in name but share the tag S, so the tag alone cannot choose
        // between them; the match on K added next does.
        dw::Segment s =
            dw::SegmentOf(id, name, {dw::TextField("K", true), dw::TextField("A")}, "S");
        // The key is V and the name: S*VD1 selects D1 and S*VR selects R.
        s.matches.push_back(dw::Match{"K", u"V" + std::u16string(name.begin(), name.end())});
        set.segments.push_back(std::move(s));
        // The last argument is the repeat limit: 0 lets R repeat without limit, 1 keeps each D to
        // a single segment per occurrence.
        alternatives.push_back(dw::SegmentItem(name, int32_t(id), false, name == "R" ? 0 : 1));
    }
    set.messages.push_back(
        dw::MessageOf("M", {dw::SegmentItem("H", 1, true),
                            dw::ChoiceItem("L", std::move(alternatives), false, 0)}));
    dw::Definition d;
    d.sets.push_back(std::move(set));
    auto warehouse = testsupport::msglib::Load(d, 857);

    struct Case {
        std::u16string text;
        // The alternative each occurrence of L holds, with its count of
        // segments.
        std::vector<std::pair<const char*, int32_t>> occurrences;
    };
    // In the last text the two VR share one occurrence, each VD1 opens its own, and the final VR
    // opens a fourth, because the D1 between them ended the first run of R.
    const std::vector<Case> cases = {
        {u"H*1~S*VD1~S*VD2~", {{"D1", 1}, {"D2", 1}}},
        {u"H*1~S*VD1~S*VD1~", {{"D1", 1}, {"D1", 1}}},
        {u"H*1~S*VD0~S*VD0~S*VD0~S*VD2~S*VD2~",
         {{"D0", 1}, {"D0", 1}, {"D0", 1}, {"D2", 1}, {"D2", 1}}},
        {u"H*1~S*VR~S*VR*x~S*VD1~S*VD1~S*VR~", {{"R", 2}, {"D1", 1}, {"D1", 1}, {"R", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        MessageImpl m(&warehouse->MessageSet(0).Message(0));
        EXPECT_EQ(std::u16string(m.SetEncodedValue(c.text.c_str())), u"");
        EXPECT_TRUE(m.ParseErrors().Empty());
        EXPECT_EQ(m.GetEncodedValue(), c.text);
        MessageElement* choice = m.GetElementByPath("L");
        ASSERT_NE(choice, nullptr);
        // Checked with ASSERT because the loop below builds a path for each expected occurrence.
        ASSERT_EQ(choice->GetElementCount(), int32_t(c.occurrences.size()));
        for (size_t i = 0; i < c.occurrences.size(); ++i) {
            const auto& [name, count] = c.occurrences[i];
            const std::string at = "L[" + std::to_string(i) + "]/" + name;
            SCOPED_TRACE(at);
            MessageElement* alternative = m.GetElementByPath(at.c_str());
            ASSERT_NE(alternative, nullptr);
            // Only R is a repeated element whose element count is its number of segments. A single
            // alternative counts as 1 once its path has been found.
            EXPECT_EQ(std::string(name) == "R" ? alternative->GetElementCount() : 1, count);
        }
    }
}

// Setting text that fits nowhere ends: one finding per unknown segment (an
// empty line is one too), and random text ends as well. A parse that did not
// end would be stopped by the test's time limit.
TEST(MessageParse, TextOfUnknownSegmentsOnlyEnds) {
    auto warehouse = testsupport::msglib::Load(testsupport::msglib::X12Envelope(), 857);
    const MessageDefn& interchange = warehouse->MessageSet(0).Message(0);
    {
        MessageImpl m(&interchange);
        // A CR LF pair ends one segment, so nothing empty appears between AAA and BBB. The second
        // pair in a row closes an empty segment, which takes number 2 and moves CCC to 3.
        const std::u16string text = u"AAA\r\nBBB*1\r\n\r\nCCC~";
        EXPECT_EQ(std::u16string(m.SetEncodedValue(text.c_str())), u"");
        std::vector<std::u16string> unknown;
        // Other finding numbers are left out, so the comparison covers just the unknown segments
        // and their order.
        for (const ParseErrorMap::Entry& entry : m.ParseErrors())
            if (entry.error.errorNumber == 1003) unknown.push_back(entry.error.text);
        EXPECT_EQ(unknown,
                  (std::vector<std::u16string>{u"Segment [0] AAA: Unknown segment, ignored",
                                               u"Segment [1] BBB*1: Unknown segment, ignored",
                                               u"Segment [2] : Unknown segment, ignored",
                                               u"Segment [3] CCC: Unknown segment, ignored"}));
    }
    // With a fixed seed, and plain remainders instead of library distributions, the same texts
    // come up on every run, so a failure can be repeated.
    std::mt19937 random(1214);
    // Has the letters to spell tags such as ISA, GS, ST, HL and NM1, along with separators and
    // line ends, so random text can also hit segments the definition knows.
    const std::u16string alphabet = u"ISAGSTEHLNM1*~:^\r\n 0";
    for (int t = 0; t < 60; ++t) {
        std::u16string text;
        const int length = int(random() % 300);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        // Even rounds begin with an ISA segment, which lets the parse get past the header before
        // the random part; odd rounds are random from the first character.
        if (t % 2 == 0) text = testsupport::msglib::Isa() + text;
        MessageImpl m(&interchange);
        const char16_t* rest = m.SetEncodedValue(text.c_str());
        // The returned pointer must lie within the text given, its end included, whatever was
        // read.
        EXPECT_GE(rest, text.c_str());
        EXPECT_LE(rest, text.c_str() + text.size());
        (void)m.GetEncodedValue();
        // Writing and validating the resulting tree must finish without an exception as well; what
        // they produce is not compared.
        std::list<ValidationError> errors;
        m.Validate(errors);
    }
}

} // namespace
} // namespace msglib::claimtest
