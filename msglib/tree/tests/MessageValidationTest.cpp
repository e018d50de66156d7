// Validation of message trees: the findings of messages, groups, repeated
// items and message sets with their exact texts and paths, the parse
// findings before them, and the validation cache.
#include "ClaimTreeSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace msglib::claimtest {
namespace {

// Builds claim messages and interchanges in code, spoils one thing in a tree and compares the
// complete list of findings with the expected one. The case tables pair a starting tree with a
// change function; their loops make a fresh ClaimWorld per row, fill the tree, apply the change
// and validate. The later tests put parse findings in by hand and switch the warehouse's
// validation caching, to show in which order findings come out and what makes a stored result go
// stale. Lists are compared whole and in order, so an additional finding fails a row just as a
// missing one does.
const std::string kClaim0 = "Loop2000A[0]/Loop2000B[0]/Loop2300[0]";

struct Case {
    const char* name;
    // Three flags in order, {} leaving their defaults: the rows that clear the first, second and
    // third expect findings on BatchRef, Loop2000A and SE.
    ClaimParts parts;
    // Runs after the message is filled, so it edits a tree that would otherwise validate without
    // findings, as the "clean" row shows.
    std::function<void(MessageImpl&)> change;
    std::vector<Finding> expected;
};

const std::u16string kSituational = u"Required According to Situational Rule";

// Looking a path up can change the outcome. The last two rows both leave the provider loop out:
// untouched, Loop2000A counts as a missing group (1002), but after GetElementByPath has asked for
// it, it counts as a repeat with too few occurrences (1018, 0 < 1). Keep such lookups out of rows
// that are not about them.
std::vector<Case> ClaimCases() {
    return {
        {"clean", {}, [](MessageImpl&) {}, {}},
        {"both alternatives of the choice",
         {},
         [](MessageImpl& m) { Set(m, (kClaim0 + "/ClaimRef/DTP/DTP01").c_str(), u"472"); },
         {{1021, kClaim0 + "/ClaimRef", u"Only one item allowed in a choice group"}}},
        {"three contacts",
         {},
         [](MessageImpl& m) {
             // These two come on top of the PER that FillClaim made: 1 + 2 gives the 3 in "3 > 2".
             Set(Append(m, "Loop1000A/PER"), "PER01", u"IC");
             Set(Append(m, "Loop1000A/PER"), "PER01", u"EM");
         },
         {{1019, "Loop1000A/PER", u"Too many repeats: 3 > 2"}}},
        {"one date item",
         {},
         [](MessageImpl& m) { Set(m, (kClaim0 + "/Dates/REF").c_str(), u""); },
         {{1029, kClaim0 + "/Dates", u"Not enough message items in unordered group"}}},
        {"four date items",
         {},
         [](MessageImpl& m) {
             // Unlike the repeat findings, this one gives no counts and names the group, not one
             // of the DTP occurrences added here.
             for (int i = 0; i < 3; ++i)
                 Set(Append(m, (kClaim0 + "/Dates/DTP").c_str()), "DTP01", u"472");
         },
         {{1030, kClaim0 + "/Dates", u"Too many message items in unordered group"}}},
        {"reference on a claim of nothing",
         {},
         [](MessageImpl& m) { Set(m, (kClaim0 + "/CLM/CLM02").c_str(), u"0"); },
         {{1035, kClaim0 + "/ClaimRef", u"Situational Rule Violated"}}},
        {"second claim without its reference",
         {},
         [](MessageImpl& m) {
             // The new claim goes under the same parent as the filled one and so gets index 1. The
             // expected path pins the finding to Loop2300[1], which shows that the rule is judged
             // per claim.
             AddClaim(*m.GetElementByPath("Loop2000A[0]/Loop2000B[0]"), u"A2", u"5", false, true);
         },
         {{1036, "Loop2000A[0]/Loop2000B[0]/Loop2300[1]/ClaimRef", kSituational}}},
        {"provider without specialty and name",
         {},
         [](MessageImpl& m) { Set(Append(m, "Loop2000A"), "HL/HL03", u"20"); },
         {{1036, "Loop2000A[1]/PRV", kSituational},
          {1002, "Loop2000A[1]/Loop2010AA", u"Required group missing"}}},
        // A free message's path is empty: the rule's finding keeps its "/".
        {"contact without batch reference",
         {false, true, true},
         [](MessageImpl&) {},
         {{1036, "/BatchRef", kSituational}}},
        {"no trailer",
         {true, true, false},
         [](MessageImpl&) {},
         {{1001, "SE", u"Required segment missing"}}},
        {"no provider loop",
         {true, false, true},
         [](MessageImpl&) {},
         {{1002, "Loop2000A", u"Required group missing"}}},
        {"provider loop without occurrences",
         {true, false, true},
         [](MessageImpl& m) { m.GetElementByPath("Loop2000A"); },
         {{1018, "Loop2000A", u"Not enough repeats: 0 < 1"}}},
    };
}

TEST(MessageValidation, ClaimFindingsWithAndWithoutTheCache) {
    for (bool caching : {false, true}) {
        for (const Case& c : ClaimCases()) {
            // With a new world per row, no stored result or changed setting carries over. The
            // message is declared after the world and is therefore destroyed before it.
            ClaimWorld w;
            w.warehouse->SetValidationCaching(caching);
            auto m = w.NewClaim();
            FillClaim(*m, c.parts);
            c.change(*m);
            // The second call below checks two things: with caching, that the stored answer equals
            // the computed one; without it, that validating does not pile findings up in the
            // message.
            EXPECT_EQ(Validated(*m), c.expected) << c.name << (caching ? " cached" : "");
            // Asked again, the same.
            EXPECT_EQ(Validated(*m), c.expected) << c.name << (caching ? " cached" : "");
        }
    }
}

// Builds the envelope with the given number of groups and the same number of claims in each.
// Counts are not checked against the definition, so 3 claims are built although validation accepts
// 2. With 0 groups FunctionalGroups is not touched at all, and with 0 claims nothing is appended
// to Transactions.
std::unique_ptr<MessageImpl> Interchange(const ClaimWorld& w, int groups, int claims) {
    auto m = w.NewInterchange();
    Set(*m, "ISA/ISA01", u"00");
    Set(*m, "IEA/IEA01", u"1");
    for (int g = 0; g < groups; ++g) {
        MessageElement& group = Append(*m, "FunctionalGroups", "FunctionalGroup");
        Set(group, "GS/GS01", u"HC");
        Set(group, "GE/GE01", u"1");
        for (int i = 0; i < claims; ++i)
            FillClaim(Append(group, "Transactions", "837"));
    }
    return m;
}

// Message sets have their own numbers for wrong counts, 1016 and 1017, where repeated items use
// 1018 and 1019. Unlike a provider loop, a group set gives the same finding whether or not it was
// looked up before validating.
TEST(MessageValidation, InterchangeFindings) {
    const struct {
        const char* name;
        int groups;
        int claims;
        std::function<void(MessageImpl&)> change;
        std::vector<Finding> expected;
    } cases[] = {
        {"one group of one claim", 1, 1, [](MessageImpl&) {}, {}},
        {"no functional group",
         0,
         0,
         [](MessageImpl&) {},
         {{1016, "FunctionalGroups", u"Not enough messages: 0 < 1"}}},
        {"no functional group, set built",
         0,
         0,
         [](MessageImpl& m) { m.GetElementByPath("FunctionalGroups"); },
         {{1016, "FunctionalGroups", u"Not enough messages: 0 < 1"}}},
        {"three claims",
         1,
         3,
         [](MessageImpl&) {},
         {{1017, "FunctionalGroups[0]/Transactions", u"Too many messages: 3 > 2"}}},
        {"rule of the group set",
         1,
         1,
         [](MessageImpl& m) { Set(m, "ISA/ISA01", u"XX"); },
         {{1035, "FunctionalGroups", u"Situational Rule Violated"}}},
        {"claim without trailer",
         1,
         1,
         [](MessageImpl& m) {
             // The set is emptied first, so the claim without a trailer gets index 0 and the count
             // stays at 1. Appending it beside the filled claim would move the expected path to
             // Transactions[1].
             m.GetElementByPath("FunctionalGroups[0]/Transactions")->RemoveAllElements();
             FillClaim(Append(m, "FunctionalGroups[0]/Transactions", "837"), {true, true, false});
         },
         {{1001, "FunctionalGroups[0]/Transactions[0]/SE", u"Required segment missing"}}},
        {"transaction set without claims",
         1,
         0,
         [](MessageImpl&) {},
         {{1016, "FunctionalGroups[0]/Transactions", u"Not enough messages: 0 < 1"}}},
    };
    for (const auto& c : cases) {
        ClaimWorld w;
        auto m = Interchange(w, c.groups, c.claims);
        c.change(*m);
        EXPECT_EQ(Validated(*m), c.expected) << c.name;
    }
}

// Validating a part reports what lies in that part, with paths that still start at the message.
// The claim and the loop around it both give the choice finding; Loop1000A, which does not contain
// the claim, gives none.
TEST(MessageValidation, ElementsValidatedOnTheirOwn) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m);
    Set(*m, (kClaim0 + "/ClaimRef/DTP/DTP01").c_str(), u"472");
    const Finding choice{1021, kClaim0 + "/ClaimRef", u"Only one item allowed in a choice group"};
    EXPECT_EQ(Validated(*m->GetElementByPath(kClaim0.c_str())), std::vector<Finding>{choice});
    EXPECT_EQ(Validated(*m->GetElementByPath("Loop2000A")), std::vector<Finding>{choice});
    EXPECT_EQ(Validated(*m->GetElementByPath("Loop1000A")), std::vector<Finding>{});
}

TEST(MessageValidation, ParseFindingsComeFirstInTheOrderFound) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m, {true, true, false});
    // Insert takes an InternalElement, hence the casts. A failed cast would give null, the finding
    // would lose its path prefix, and the comparison below would fail.
    auto* nm1 = dynamic_cast<InternalElement*>(m->GetElementByPath("Loop1000A/NM1"));
    auto* hl = dynamic_cast<InternalElement*>(m->GetElementByPath("Loop2000A[0]/HL"));
    // The element's path is put before the error's own: "HL01" on hl becomes
    // "Loop2000A[0]/HL/HL01". With a null element the error's path stands alone, and with an empty
    // one the element's path stands without a trailing slash.
    m->ParseErrors().Insert(hl, ValidationError("HL01", u"Field too long: 4 > 3", 1008, 5, "1"));
    m->ParseErrors().Insert(nullptr, ValidationError("XYZ", u"Unknown segment", 1003, 9, ""));
    m->ParseErrors().Insert(nm1, ValidationError("", u"Extra data", 1022, 3, ""));
    // The three parse findings keep the order of insertion, sorted neither by error number (1008,
    // 1003, 1022) nor by path. The missing trailer, found by validation itself, follows them.
    const std::vector<Finding> expected{
        {1008, "Loop2000A[0]/HL/HL01", u"Field too long: 4 > 3"},
        {1003, "XYZ", u"Unknown segment"},
        {1022, "Loop1000A/NM1", u"Extra data"},
        {1001, "SE", u"Required segment missing"},
    };
    // If building the full path altered the stored finding, the second call would give
    // "Loop2000A[0]/HL/Loop2000A[0]/HL/HL01".
    EXPECT_EQ(Validated(*m), expected);
    // The stored findings keep their own paths: the same again.
    EXPECT_EQ(Validated(*m), expected);
}

TEST(MessageValidation, CacheAnswersUntilTheMessageChanges) {
    ClaimWorld w;
    w.warehouse->SetValidationCaching(true);
    auto m = w.NewClaim();
    FillClaim(*m, {true, true, false});
    const std::vector<Finding> first{{1001, "SE", u"Required segment missing"}};
    std::list<ValidationError> errors;
    // Called directly, not through Validated, because the test needs the caller's list itself to
    // alter it below.
    m->Validate(errors);
    EXPECT_EQ(Findings(errors), first);
    EXPECT_FALSE(m->IsModified());
    // What the caller gets is a copy.
    errors.front().text = u"changed";
    // A finding added behind the cache's back is not seen: nothing is
    // validated again while nothing changed.
    m->ParseErrors().Insert(nullptr, ValidationError("X", u"Unknown segment", 1003));
    EXPECT_EQ(Validated(*m), first);
    // A change makes the next validation see everything.
    Set(*m, "SE/SE02", u"0001");
    // Asked before validating, since validation clears the flag, as the check after the first
    // Validate shows.
    EXPECT_TRUE(m->IsModified());
    // The one edit does two things: it supplies the trailer, so 1001 goes, and it marks the
    // message modified, so the finding X put in earlier comes out.
    EXPECT_EQ(Validated(*m), (std::vector<Finding>{{1003, "X", u"Unknown segment"}}));

    // Without the cache every validation looks again.
    w.warehouse->SetValidationCaching(false);
    m->ParseErrors().Insert(nullptr, ValidationError("Y", u"Unknown segment", 1003));
    // X is still there because parse findings stay with the message; Y shows up without any edit
    // of the tree.
    EXPECT_EQ(Validated(*m), (std::vector<Finding>{{1003, "X", u"Unknown segment"},
                                                   {1003, "Y", u"Unknown segment"}}));
}

TEST(MessageValidation, ChangesBelowReachTheCachingMessage) {
    ClaimWorld w;
    w.warehouse->SetValidationCaching(true);
    auto m = Interchange(w, 1, 1);
    // Stores an empty result first. If the appends below did not reach the interchange, this empty
    // list would come back.
    EXPECT_EQ(Validated(*m), std::vector<Finding>{});
    // A change deep in an embedded claim marks the interchange changed.
    Append(*m, "FunctionalGroups[0]/Transactions", "837");
    // Together with the claim from Interchange this makes 3, one over the limit of 2.
    Append(*m, "FunctionalGroups[0]/Transactions", "837");
    EXPECT_TRUE(m->IsModified());
    const auto findings = Validated(*m);
    ASSERT_FALSE(findings.empty());
    // The two appended claims were left unfilled and may bring findings of their own, so just the
    // first finding is compared.
    EXPECT_EQ(findings.front(),
              (Finding{1017, "FunctionalGroups[0]/Transactions", u"Too many messages: 3 > 2"}));
}

} // namespace
} // namespace msglib::claimtest
