// The edges of the message tree: attaching and detaching the parser's
// segments, teardown, copies, renumbering, the parser's missing-item
// question, message sets and their separators, user data.
#include "ClaimTreeSupport.h"

#include "msglib/instances/SeparatorList.h"
#include "msglib/text/ParseArena.h"
#include "msglib/tree/ItemContainer.h"
#include "testsupport/msglib/FakeElement.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace msglib::claimtest {
namespace {

// Scans the warehouse's third message set and returns the first segment whose name matches
// exactly. The pointer refers into the warehouse, so it is good for as long as w is. No match
// gives null, which Loose passes straight on to the SegmentImpl constructor, so a caller has to
// name a segment this set defines.
const SegmentDefn* SegmentNamed(const ClaimWorld& w, std::string_view name) {
    const MessageSetDefn& set = w.warehouse->MessageSet(2);
    for (int32_t i = 0; i < set.SegmentCount(); ++i)
        if (set.Segment(i).Name().View() == name) return &set.Segment(i);
    return nullptr;
}

// A segment as the segment reader makes it: no item, no parent, not placed.
std::unique_ptr<SegmentImpl> Loose(const ClaimWorld& w, MessageImpl& m, std::string_view name,
                                   int32_t number) {
    // The segment gets the message's separator list as a plain pointer. That is why the tests ask
    // a segment that has outlived its message for paths and values, and not for encoded text.
    return std::make_unique<SegmentImpl>(&w.ClaimDefn(), SegmentNamed(w, name),
                                         m.GetSeparatorList(), number, false);
}

// AttachItem takes a raw pointer and the item's index within the group: in Loop1000A, 0 is the
// single NM1 and 1 the repeated PER. The unique_ptrs here go on owning the segments after they are
// attached.
TEST(TreeEdges, AttachTakesEmptySingleItemsAndAppendsRepeats) {
    ClaimWorld w;
    auto m = w.NewClaim();
    auto nm1 = Loose(w, *m, "NM1", 3);
    auto second = Loose(w, *m, "NM1", 4);
    auto per = Loose(w, *m, "PER", 5);
    // Item 1 of the message is Loop1000A. The group has to exist before anything can be attached
    // to it, and a new claim has not been filled yet.
    InternalElement* submitter = m->GetOrCreateItem(1);
    ASSERT_TRUE(submitter->AttachItem(nm1.get(), 0));
    EXPECT_EQ(nm1->GetParent(), submitter);
    EXPECT_EQ(nm1->GetPath(), "Loop1000A/NM1");
    EXPECT_EQ(m->GetElementByPath("Loop1000A/NM1"), nm1.get());
    // An occupied single item refuses, and nothing changes.
    EXPECT_FALSE(submitter->AttachItem(second.get(), 0));
    // A refused segment stays without a parent.
    EXPECT_EQ(second->GetParent(), nullptr);
    EXPECT_EQ(m->GetElementByPath("Loop1000A/NM1"), nm1.get());
    // A repeated item appends.
    ASSERT_TRUE(submitter->AttachItem(per.get(), 1));
    EXPECT_EQ(per->GetPath(), "Loop1000A/PER[0]");
    EXPECT_EQ(per->GetElementIndex(), 0);
    // The parse's segments stay the parse's: the tree goes, they remain,
    // detached (ASan reports any use after free or double delete here).
    Set(*nm1, "NM101", u"41");
    // Locals are destroyed in reverse order, so the segments would go before m at the end of the
    // test. The explicit reset makes the tree go first, which is the order being tested; submitter
    // dangles from here on.
    m.reset();
    EXPECT_EQ(nm1->GetParent(), nullptr);
    EXPECT_EQ(per->GetParent(), nullptr);
    // With the parent link cleared, the path shrinks from "Loop1000A/NM1" to the segment's own
    // name.
    EXPECT_EQ(nm1->GetPath(), "NM1");
    EXPECT_EQ(nm1->GetElementAt(0)->GetValue(), u"41");
}

TEST(TreeEdges, SlotsKeepTheirItemsAsTheyFillAndEmpty) {
    // Each store is worked through the same steps and compared after each
    // with a map of what it should hold; it grows past four and eight slots,
    // out of item order. The steps name ten items, spread over the store's
    // items: a narrow store, and a wide one whose items span three words of
    // bits. The stores are made on the heap and in a parse's arena, whose
    // blocks are freed by their size: a store that misstated its size would
    // hand a neighbour's bytes out again (and, under AddressSanitizer, poison
    // them).
    enum Op { kPut, kClear, kRelease, kDropEmpty };
    // The index is one of the ten names 0 to 9; the loop multiplies it by the stride to get the
    // store's item.
    struct Step {
        Op op;
        size_t index;
    };
    // The first ten puts fill all the items out of order and the eleventh overwrites 5. Item 3 is
    // cleared twice, so clearing an empty item is covered. After the two releases 2, 4, 5, 6, 7
    // and 8 are held; after the second group of clears 0, 7, 8 and 9. The last six puts fill the
    // store again, so the Reset after the loop meets a full one.
    const std::vector<Step> steps = {
        {kPut, 5},   {kPut, 1},   {kPut, 9},     {kPut, 0},     {kPut, 7},       {kPut, 3},
        {kPut, 8},   {kPut, 2},   {kPut, 6},     {kPut, 4},     {kPut, 5},       {kClear, 3},
        {kClear, 3}, {kClear, 0}, {kRelease, 9}, {kRelease, 1}, {kDropEmpty, 0}, {kPut, 9},
        {kPut, 0},   {kClear, 2}, {kClear, 4},   {kClear, 5},   {kClear, 6},     {kDropEmpty, 0},
        {kPut, 3},   {kPut, 1},   {kPut, 2},     {kPut, 4},     {kPut, 5},       {kPut, 6},
    };
    const ParseArenaRef arena = ParseArenaRef::Make();
    // Runs 0 and 1 use the heap, 2 and 3 the arena; even runs have 10 items and odd ones 150. With
    // stride 15 the steps touch items 0, 15 and so on up to 135, which at 64 items to a word falls
    // in the first, second and third word.
    for (size_t run = 0; run < 4; ++run) {
        const size_t stride = run % 2 == 0 ? 1u : 15u;
        // The optional opens the scope in the arena runs alone. It is declared before slots, so
        // the store is destroyed while the scope is still open, and the scope closes before the
        // next run begins.
        std::optional<ParseArenaScope> scope;
        if (run >= 2) scope.emplace(arena);
        const size_t count = 10 * stride;
        ItemSlots slots;
        slots.Reset(count);
        std::map<size_t, std::u16string> held;
        int made = 0;
        // Compares the store with the map in two ways: by asking for each index, and by walking
        // the store. A failed ASSERT returns from this lambda and not from the test, so the later
        // steps still run.
        auto check = [&](size_t step) {
            ASSERT_EQ(slots.size(), count);
            for (size_t i = 0; i < count; ++i) {
                auto it = held.find(i);
                InternalElement* e = slots.Get(i);
                if (it == held.end()) {
                    EXPECT_EQ(e, nullptr)
                        << "stride " << stride << " step " << step << " item " << i;
                } else {
                    ASSERT_NE(e, nullptr)
                        << "stride " << stride << " step " << step << " item " << i;
                    // The cast holds because the test puts nothing but FakeElement objects into
                    // the store.
                    EXPECT_EQ(static_cast<testsupport::msglib::FakeElement*>(e)->value, it->second);
                }
            }
            std::map<size_t, std::u16string> seen;
            size_t last = 0;
            bool first = true;
            // The walk must give rising indexes even though the items were filled out of order.
            // The first flag lets index 0 through, since last also starts at 0.
            slots.ForEachIndexed([&](size_t i, ItemSlots::Element& slot) {
                EXPECT_TRUE(first || i > last) << "stride " << stride << " step " << step;
                first = false;
                last = i;
                // The walk may hand over a slot that holds nothing, as a release can leave behind,
                // so only filled slots are recorded.
                if (slot)
                    seen[i] = static_cast<testsupport::msglib::FakeElement*>(slot.get())->value;
            });
            // Comparing whole maps catches an item the walk missed as well as one it should no
            // longer give.
            EXPECT_EQ(seen, held) << "stride " << stride << " step " << step;
        };
        // Keeps the released elements alive to the end of the run, so the store's later steps work
        // without them while they still exist.
        std::vector<std::unique_ptr<InternalElement>> released;
        for (size_t s = 0; s < steps.size(); ++s) {
            const Step& step = steps[s];
            const size_t item = step.index * stride;
            switch (step.op) {
            case kPut: {
                auto e = std::make_unique<testsupport::msglib::FakeElement>(1, "item");
                // Each put in a run gets its own text: the first is "e5-a" and the eleventh, on
                // the same item, "e5-k". An overwrite that kept the old element would therefore
                // show. The 19 puts stay within the letters a to s.
                e->value = u"e" + std::u16string(1, char16_t(u'0' + step.index)) + u"-" +
                           std::u16string(1, char16_t(u'a' + made++));
                // Copied before the move on the next line, after which e is null.
                held[item] = e->value;
                slots.Slot(item) = std::move(e);
                break;
            }
            case kClear:
                slots.Clear(item);
                held.erase(item);
                break;
            case kRelease:
                // Moving out of the slot reference empties the slot without a call that tells the
                // store, unlike Clear.
                released.push_back(std::move(slots.Slot(item)));
                held.erase(item);
                break;
            case kDropEmpty:
                // The map is left alone here: dropping empty slots must not change what the store
                // holds.
                slots.DropEmpty();
                break;
            }
            check(s);
        }
        // Made again, the store holds nothing and keeps working.
        slots.Reset(3);
        held.clear();
        EXPECT_EQ(slots.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(slots.Get(i), nullptr);
        slots.Slot(2) = std::make_unique<testsupport::msglib::FakeElement>(1, "again");
        EXPECT_NE(slots.Get(2), nullptr);
        EXPECT_EQ(slots.Get(1), nullptr);
    }
}

// Mixes segments the tree owns with two that the test owns and attaches, to show that DeleteItems
// destroys the first kind, detaches the second, and treats their findings accordingly.
TEST(TreeEdges, DeleteItemsDetachesUnplacedSegmentsAndDropsTheirFindings) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m);
    auto hl = Loose(w, *m, "HL", 7);
    auto per = Loose(w, *m, "PER", 8);
    MessageElement& provider = *m->GetElementByPath("Loop2000A[0]");
    auto* subscriberLoops = dynamic_cast<InternalElement*>(provider.GetElementByPath("Loop2000B"));
    // A fresh subscriber loop has an empty HL item, which a single segment needs in order to
    // attach.
    auto* newSubscriber = dynamic_cast<InternalElement*>(subscriberLoops->AppendElement(""));
    ASSERT_TRUE(newSubscriber->AttachItem(hl.get(), 0));
    ASSERT_TRUE(m->GetOrCreateItem(1)->AttachItem(per.get(), 1));
    auto* placed = dynamic_cast<InternalElement*>(m->GetElementByPath("Loop1000A/NM1"));
    // The queue has one finding on a tree segment, one on an attached segment and one on no
    // element. The first goes, since its element is destroyed and the key would dangle; the other
    // two stay, so the size falls from 3 to 2.
    ParseErrorMap queue;
    queue.Insert(placed, ValidationError("", u"Extra data", 1022));
    queue.Insert(hl.get(), ValidationError("", u"Extra data", 1022));
    queue.Insert(nullptr, ValidationError("X", u"Unknown segment", 1003));
    m->ParseErrors().Insert(placed, ValidationError("", u"Extra data", 1022));
    m->ParseErrors().Insert(nullptr, ValidationError("Y", u"Unknown segment", 1003));

    m->DeleteItems(&queue);
    for (int32_t i = 0; i < m->ItemCount(); ++i)
        EXPECT_FALSE(m->HasItem(i)) << i;
    // placed now serves only as a lookup key; its element went with the tree.
    EXPECT_EQ(queue.Count(placed), 0u);
    EXPECT_EQ(queue.Count(hl.get()), 1u);
    EXPECT_EQ(queue.Size(), 2u);
    // The message keeps only the findings that name no element.
    ASSERT_EQ(m->ParseErrors().Size(), 1u);
    EXPECT_EQ(m->ParseErrors().begin()->error.path, "Y");
    EXPECT_EQ(hl->GetParent(), nullptr);
    EXPECT_EQ(per->GetParent(), nullptr);
    m.reset();
    EXPECT_EQ(hl->GetPath(), "HL");
}

// The message receives the list as a unique_ptr, yet DeleteItems has to make it let go without
// deleting, so that a reader can go on using its list after the message is destroyed.
TEST(TreeEdges, DeleteItemsLeavesTheReadersListToTheRead) {
    ClaimWorld w;
    const MessageSetDefn* set = w.ClaimDefn().OwnerSet();
    auto list = std::make_unique<SeparatorList>(set, false, nullptr);
    // Taken before the move, as this is the test's one way back to the list.
    SeparatorList* raw = list.get();
    auto m = std::make_unique<MessageImpl>(&w.ClaimDefn(), std::move(list));
    EXPECT_EQ(m->GetSeparatorList(), raw);
    FillClaim(*m);
    m->DeleteItems(nullptr);
    m.reset();
    // Still the read's to delete (ASan reports a double delete or a leak).
    std::unique_ptr<SeparatorList> back(raw);
    // Using the list after the message is gone shows that it is still alive and working.
    back->Reset(false, true);
    EXPECT_EQ(back->GetSeparatorSlot(v3SepSegment), u"~");
}

TEST(TreeEdges, CloneCopiesTheTreeButNotTheParseFindings) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m);
    auto* nm1 = dynamic_cast<InternalElement*>(m->GetElementByPath("Loop1000A/NM1"));
    // Inserted before the clone is made, so that there is a finding the copy could wrongly carry
    // over.
    m->ParseErrors().Insert(nm1, ValidationError("", u"Extra data", 1022));
    std::unique_ptr<MessageElement> copy(m->Clone());
    // The original goes before the copy is examined, so the text, paths and validation below must
    // come from the copy's own tree and separators.
    m.reset();
    EXPECT_EQ(copy->GetEncodedValue(), kClaimText);
    EXPECT_EQ(Validated(*copy), std::vector<Finding>{});
    EXPECT_EQ(copy->GetElementByPath("Loop2000A[0]/Loop2000B[0]/Loop2300[0]/CLM")->GetPath(),
              "Loop2000A[0]/Loop2000B[0]/Loop2300[0]/CLM");
    EXPECT_TRUE(dynamic_cast<MessageImpl&>(*copy).IsModified());
}

TEST(TreeEdges, CloneOfASetCopiesItsMessages) {
    ClaimWorld w;
    auto m = w.NewInterchange();
    MessageElement& group = Append(*m, "FunctionalGroups", "FunctionalGroup");
    FillClaim(Append(group, "Transactions", "837"));
    FillClaim(Append(group, "Transactions", "837"));
    MessageElement* set = m->GetElementByPath("FunctionalGroups[0]/Transactions");
    std::unique_ptr<MessageElement> copy(set->Clone());
    EXPECT_EQ(copy->GetElementCount(), 2);
    EXPECT_EQ(copy->GetEncodedValue(), set->GetEncodedValue());
    // The copied set still gives its place under the original interchange, which is alive here,
    // while the copied messages have the copy as their parent.
    EXPECT_EQ(copy->GetElementAt(1)->GetPath(), "FunctionalGroups[0]/Transactions[1]");
    EXPECT_EQ(copy->GetElementAt(1)->GetParent(), copy.get());
}

// There are three claims: the one from FillClaim, then A2 and A3. Removing the first turns [1]
// into [0] and [2] into [1], and both paths and validation findings have to follow.
TEST(TreeEdges, RemovingAnOccurrenceRenumbersPathsAndFindings) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m);
    MessageElement& subscriber = *m->GetElementByPath("Loop2000A[0]/Loop2000B[0]");
    AddClaim(subscriber, u"A2", u"20");
    AddClaim(subscriber, u"A3", u"30");
    // The second claim holds both alternatives of its choice.
    Set(subscriber, "Loop2300[1]/ClaimRef/DTP/DTP01", u"472");
    const std::string loops = "Loop2000A[0]/Loop2000B[0]/Loop2300";
    // This pointer is used across the removal below. The element stays where it is and its path
    // changes, while the value 20 proves that it is still A2's.
    MessageElement* clm = subscriber.GetElementByPath("Loop2300[1]/CLM/CLM02");
    EXPECT_EQ(clm->GetPath(), loops + "[1]/CLM/CLM02");
    EXPECT_EQ(Validated(*m), (std::vector<Finding>{{1021, loops + "[1]/ClaimRef",
                                                    u"Only one item allowed in a choice group"}}));

    MessageElement* claims = subscriber.GetElementByPath("Loop2300");
    claims->RemoveElementAt(0);
    EXPECT_EQ(claims->GetElementCount(), 2);
    EXPECT_EQ(claims->GetElementAt(0)->GetElementIndex(), 0);
    EXPECT_EQ(claims->GetElementAt(1)->GetElementIndex(), 1);
    EXPECT_EQ(clm->GetPath(), loops + "[0]/CLM/CLM02");
    EXPECT_EQ(clm->GetValue(), u"20");
    EXPECT_EQ(Validated(*m), (std::vector<Finding>{{1021, loops + "[0]/ClaimRef",
                                                    u"Only one item allowed in a choice group"}}));
    // Two occurrences are left, so index 2 equals the count and is the first one out of range.
    EXPECT_THROW(claims->RemoveElementAt(2), BadParameter);
    EXPECT_THROW(claims->RemoveElementAt(-1), BadParameter);
}

TEST(TreeEdges, RequiredItemMissingAlongItemPaths) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m, {false, false, true});
    using Path = std::vector<int32_t>;
    // The question takes a pointer range of item indexes, read from the message down: {3, 0} is
    // item 0 within Loop2000A, which is item 3 of the message.
    auto missing = [&](const Path& p) {
        return m->IsRequiredItemMissing(p.data(), p.data() + p.size());
    };
    // A required single segment is never missing here; SE is absent.
    EXPECT_FALSE(missing({4}));
    // A required repeat without occurrences is missing.
    m->GetElementByPath("Loop2000A");
    EXPECT_TRUE(missing({3, 0}));
    Set(Append(*m, "Loop2000A"), "HL/HL01", u"1");
    EXPECT_FALSE(missing({3, 0}));
    // Through an optional repeat without occurrences nothing required is
    // missing; the question goes on below it without failing.
    m->GetElementByPath("Loop2000A[0]/Loop2000B");
    EXPECT_FALSE(missing({3, 3, 0}));
    EXPECT_FALSE(missing({3, 3, 2, 0}));
    // An absent optional item is not looked into.
    EXPECT_FALSE(missing({2}));
    // Asking the question must not create the item it asks about.
    EXPECT_FALSE(m->HasItem(2));
    EXPECT_THROW(missing({9}), BadParameter);
}

TEST(TreeEdges, RepeatedItemPaths) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m);
    MessageElement* providers = m->GetElementByPath("Loop2000A");
    // Empty brackets mean the first occurrence.
    EXPECT_EQ(providers->GetElementByPath("[]"), providers->GetElementAt(0));
    EXPECT_EQ(providers->GetElementByPath("[0]/HL"), m->GetElementByPath("Loop2000A[0]/HL"));
    EXPECT_EQ(providers->GetElementByPath("(parent)"), m.get());
    // In turn: not a number, negative, past the single occurrence, a name with no index, and an
    // unclosed bracket.
    for (const char* bad : {"[a]", "[-1]", "[1]", "HL", "[0"})
        EXPECT_THROW(providers->GetElementByPath(bad), BadParameter) << bad;
    EXPECT_THROW(providers->GetElementAt(-1), BadParameter);
    EXPECT_EQ(providers->GetNodeType(), v3Repeating);
    ElementMetaData* meta = providers->GetMetaData();
    // The meta type tells this repeated group, 3, from the repeated segment PER below, 2.
    EXPECT_EQ(meta->metaType, 3);
    EXPECT_EQ(meta->minRepeat, 1);
    // A maxRepeat of 0 does not forbid occurrences: this repeat holds one.
    EXPECT_EQ(meta->maxRepeat, 0);
    EXPECT_TRUE(meta->required);
    EXPECT_EQ(m->GetElementByPath("Loop1000A/PER")->GetMetaData()->metaType, 2);
    EXPECT_THROW(providers->GetSegmentNumber(), IllegalOperation);
    // Appending belongs to repeats and message sets; a single group and a message both refuse it.
    EXPECT_THROW(m->GetElementByPath("Loop1000A")->AppendElement(""), IllegalOperation);
    EXPECT_THROW(m->AppendElement(""), IllegalOperation);
}

TEST(TreeEdges, MessageSetOperations) {
    ClaimWorld w;
    auto m = w.NewInterchange();
    MessageElement& group = Append(*m, "FunctionalGroups", "FunctionalGroup");
    MessageElement* set = group.GetElementByPath("Transactions");
    EXPECT_TRUE(set->IsEmpty());
    EXPECT_EQ(set->GetElementCount(), 0);
    EXPECT_THROW(set->GetElementAt(0), BadParameter);
    // The exact name only.
    EXPECT_THROW(set->AppendElement("837 "), BadParameter);
    // The name has to belong to this set: FunctionalGroup is a message of the interchange, but not
    // one of the transactions.
    EXPECT_THROW(set->AppendElement("FunctionalGroup"), BadParameter);
    for (const char16_t* id : {u"1", u"2", u"3"})
        Set(*set->AppendElement("837"), "ST/ST02", id);
    EXPECT_EQ(set->GetElementByPath("[]/ST/ST02")->GetValue(), u"1");
    // After the index a dot works as well as a slash.
    EXPECT_EQ(set->GetElementByPath("[1].ST/ST02")->GetValue(), u"2");
    EXPECT_EQ(set->GetElementByPath("(parent)"), &group);
    for (const char* bad : {"[1a]", "ST", "[3]", "[-1]", "[2"})
        EXPECT_THROW(set->GetElementByPath(bad), BadParameter) << bad;
    set->RemoveElementAt(0);
    ASSERT_EQ(set->GetElementCount(), 2);
    EXPECT_EQ(set->GetElementAt(0)->GetElementIndex(), 0);
    EXPECT_EQ(set->GetElementAt(1)->GetElementIndex(), 1);
    EXPECT_EQ(set->GetElementByPath("[0]/ST/ST02")->GetPath(),
              "FunctionalGroups[0]/Transactions[0]/ST/ST02");
    // The message with ST02 of 2 has moved from [1] to [0].
    EXPECT_EQ(set->GetElementByPath("[0]/ST/ST02")->GetValue(), u"2");
    EXPECT_EQ(set->GetNodeType(), v3MessageSet);
    EXPECT_EQ(set->GetMetaData()->metaType, 5);
    set->SetEmpty();
    EXPECT_EQ(set->GetElementCount(), 0);
}

TEST(TreeEdges, UserDataOfTheItemMessageAndSet) {
    ClaimWorld w;
    auto m = w.NewInterchange();
    MessageElement& group = Append(*m, "FunctionalGroups", "FunctionalGroup");
    MessageElement& claim = Append(group, "Transactions", "837");
    FillClaim(claim);
    std::u16string text;
    // A repeat and its occurrence give the same item's data, while the message and the set each
    // have their own. Nothing is inherited: Loop2000A finds no Usage although the claim around it
    // has one.
    const struct {
        MessageElement* element;
        const char16_t* key;
        bool found;
        const char16_t* text;
    } cases[] = {
        {claim.GetElementByPath("Loop2000A[0]/Loop2000B[0]/Loop2300"), u"Usage", true, u"claim"},
        {claim.GetElementByPath("Loop2000A[0]/Loop2000B[0]/Loop2300[0]"), u"Usage", true, u"claim"},
        {&claim, u"Usage", true, u"transaction"},
        {group.GetElementByPath("Transactions"), u"Usage", true, u"claims"},
        {claim.GetElementByPath("Loop2000A"), u"Usage", false, u""},
        {claim.GetElementByPath("Loop2000A[0]/Loop2000B[0]/Loop2300[0]"), u"Other", false, u""},
        {m.get(), u"Usage", false, u""},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the text of the case before cannot pass for an answer and
        // a failed lookup must leave it empty.
        text.clear();
        EXPECT_EQ(c.element->GetUserData(c.key, text), c.found) << c.element->GetPath();
        EXPECT_EQ(text, c.text) << c.element->GetPath();
    }
}

// Message separators between the messages of an embedded set: "\n" between
// messages, and a message that writes nothing in between.
testsupport::defwriter::Definition SeparatedSets() {
    using namespace testsupport::defwriter;
    Definition d;
    MessageSet outer = testsupport::msglib::X12Shaped("Outer", 1);
    // Given to the outer set here, it takes effect between the messages of the Inner set embedded
    // in it.
    outer.separators[v3SepMessage] =
        testsupport::msglib::Fixed("\n", testsupport::msglib::kBetween);
    outer.segments = {testsupport::msglib::Seg(1, "H", {"H01"})};
    // The 2 refers to the number that the Inner set is made with below.
    outer.messages.push_back(
        MessageOf("O", {SegmentItem("H", 1, true), MessageSetItem("Inner", 2, false, 0)}));
    MessageSet inner = testsupport::msglib::X12Shaped("Inner", 2);
    inner.segments = {testsupport::msglib::Seg(1, "X", {"X01"})};
    inner.messages.push_back(MessageOf("I", {SegmentItem("X", 1)}));
    // Two definitions of one name: the last is the one appended.
    inner.messages.push_back(MessageOf("I", {SegmentItem("X", 1), SegmentItem("X", 1)}));
    // MessageWithoutItems reaches this message by its position, index 2 in set 1, so the order of
    // messages and sets matters.
    inner.messages.push_back(MessageOf("Nothing", {}));
    d.sets = {std::move(outer), std::move(inner)};
    return d;
}

TEST(TreeEdges, EmptyMessageKeepsTheStackedSeparators) {
    auto warehouse = testsupport::msglib::Load(SeparatedSets(), 857);
    MessageImpl m(&warehouse->MessageSet(0).Message(0));
    Set(m, "H/H01", u"1");
    MessageElement* inner = m.GetElementByPath("Inner");
    Set(*inner->AppendElement("I"), "X/X01", u"A");
    // Appended and left unset, so this message writes nothing.
    inner->AppendElement("I");
    Set(*inner->AppendElement("I"), "X/X01", u"C");
    EXPECT_EQ(inner->GetElementAt(1)->GetEncodedValue(), u"");
    // The empty message in the middle adds no separator of its own: there is one "\n" between A
    // and C, not two, and none at the end.
    EXPECT_EQ(inner->GetEncodedValue(), u"X*A~\nX*C~");
    EXPECT_EQ(m.GetEncodedValue(), u"H*1~X*A~\nX*C~");
    // The last definition of the name: two items.
    EXPECT_EQ(inner->GetElementAt(0)->GetElementCount(), 2);
}

TEST(TreeEdges, MessageWithoutItems) {
    auto warehouse = testsupport::msglib::Load(SeparatedSets(), 857);
    MessageImpl m(&warehouse->MessageSet(1).Message(2));
    EXPECT_EQ(m.GetElementCount(), 0);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_THROW(m.GetElementAt(0), BadParameter);
    EXPECT_EQ(m.GetEncodedValue(), u"");
    EXPECT_EQ(Validated(m), std::vector<Finding>{});
    EXPECT_THROW(m.GetElementByPath("X"), BadParameter);
    // An empty path counts over the whole message.
    EXPECT_EQ(m.CountByPath("", kCountSegments), 0);
}

} // namespace
} // namespace msglib::claimtest

namespace msglib::claimtest {
namespace {

// SetEncodedValue replaces what an element holds and returns a pointer to the first character it
// did not read. That pointer leads into the caller's string, so the string has to outlive it.
TEST(TreeEdges, GroupsAndRepeatsReadTheirOwnText) {
    ClaimWorld w;
    auto m = w.NewClaim();
    FillClaim(*m);
    MessageElement* submitter = m->GetElementByPath("Loop1000A");
    const std::u16string text = u"NM1*41*2*OTHER~PER*IC*A~PER*EM*B~";
    const char16_t* rest = submitter->SetEncodedValue(text.c_str());
    // All of the text was used, so the pointer stands at the terminating null.
    EXPECT_EQ(std::u16string(rest), u"");
    EXPECT_EQ(submitter->GetElementByPath("PER")->GetElementCount(), 2);
    EXPECT_EQ(submitter->GetEncodedValue(), text);
    EXPECT_EQ(m->GetElementByPath("Loop1000A/PER[1]/PER01")->GetValue(), u"EM");

    MessageElement* contacts = m->GetElementByPath("Loop1000A/PER");
    const std::u16string more = u"PER*TE*C~HL*1~";
    rest = contacts->SetEncodedValue(more.c_str());
    // Reading stops at the first segment that does not fit the repeat, here HL. The count then
    // falls from two to one because the old occurrences are replaced and not added to.
    EXPECT_EQ(std::u16string(rest), u"HL*1~");
    EXPECT_EQ(contacts->GetElementCount(), 1);
    EXPECT_EQ(contacts->GetEncodedValue(), u"PER*TE*C~");

    // A group whose first, required item is not there takes nothing.
    const std::u16string other = u"HL*1~";
    // Compares addresses, not text: getting the same pointer back means that nothing was read. The
    // group's former content is gone all the same, as the next check shows.
    EXPECT_EQ(submitter->SetEncodedValue(other.c_str()), other.c_str());
    EXPECT_TRUE(submitter->IsEmpty());
}

} // namespace
} // namespace msglib::claimtest
