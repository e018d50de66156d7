// The message-set parse loop: which message definitions it tries, in which
// order, and what a set's text setters leave; and whole texts of four
// standards set into new messages and written back byte for byte.
#include "MessageSetImpl.h"
#include "ParseDriver.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/text/Exceptions.h"
#include "msglib/text/ParseArena.h"
#include "msglib/tree/MessageImpl.h"
#include "platform/text/text.h"
#include "testsupport/defwriter/HostileDefinitions.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/EnvelopeDefinitions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace msglib {
namespace {

using namespace testsupport::defwriter;

// Set 1 "Orders": HDR (HDR01, HDR02), LIN (LIN01), TRL (TRL01). Messages are
// the test's own. Set 2 "Outer": a message of OHD then an embedded Orders
// set.
Definition OrdersDefinition(std::vector<Message> messages, std::vector<std::string> typeFields) {
    Definition d;
    MessageSet orders = testsupport::msglib::X12Set();
    orders.name = "Orders";
    orders.id = 1;
    orders.initializeSeparatorsFromParent = true;
    orders.messageTypeFields = std::move(typeFields);
    orders.segments = {testsupport::msglib::TextSegment(1, "HDR", 2),
                       testsupport::msglib::TextSegment(2, "LIN", 1),
                       testsupport::msglib::TextSegment(3, "TRL", 1)};
    orders.messages = std::move(messages);
    MessageSet outer = testsupport::msglib::X12Set();
    outer.name = "Outer";
    outer.id = 2;
    outer.segments = {testsupport::msglib::TextSegment(1, "OHD", 1)};
    outer.messages.push_back(
        MessageOf("Outer", {SegmentItem("OHD", 1, true), MessageSetItem("Orders", 1, false, 0)}));
    d.sets = {std::move(orders), std::move(outer)};
    return d;
}

Message Order(const std::string& name, const std::string& typeValue,
              std::vector<Match> matches = {}, int firstSegment = 1) {
    std::vector<Item> items;
    if (firstSegment == 1) items.push_back(SegmentItem("HDR", 1, true));
    items.push_back(SegmentItem("LIN", 2, firstSegment == 2, 0));
    items.push_back(SegmentItem("TRL", 3));
    Message m = MessageOf(name, std::move(items), typeValue);
    m.matches = std::move(matches);
    return m;
}

// Parses one message with the parse driver's frame (a set without parent).
struct Loop {
    Loop(const Definition& d, const std::u16string& t)
        : warehouse(testsupport::msglib::Load(d, 857)), text(t), in(text),
          context(MakeParseContext(nullptr)), frame(&warehouse->MessageSet(0)),
          position(queue.end()) {}

    std::string Next() {
        message.reset(frame.ParseMessages(context, queue, position, in, nullptr));
        return message ? message->GetName() : "";
    }

    std::unique_ptr<MessageWarehouseDefn> warehouse;
    std::u16string text;
    StringParserStream in;
    ParseContext context;
    MessageSetImpl frame;
    ReadQueue queue;
    QueuePosition position;
    std::unique_ptr<MessageImpl> message;
};

TEST(MessageSetParse, DefinitionsWithMatchEntriesAreTriedFirst) {
    // "Special" comes second in the set but has match entries.
    const Definition d = OrdersDefinition(
        {Order("Plain", "ORD"), Order("Special", "ORD", {{"HDR/HDR02", u"X"}})}, {"HDR/HDR01"});
    EXPECT_EQ(Loop(d, u"HDR*ORD*X~LIN*1~").Next(), "Special");
    EXPECT_EQ(Loop(d, u"HDR*ORD*Y~LIN*1~").Next(), "Plain");
}

TEST(MessageSetParse, AKeyInOtherCaseFindsNoEntry) {
    const Definition d = OrdersDefinition({Order("Plain", "ORD")}, {"HDR/HDR01"});
    EXPECT_EQ(Loop(d, u"HDR*ORD~").Next(), "Plain");
    Loop loop(d, u"HDR*ord~");
    EXPECT_EQ(loop.Next(), "");
    // What was read stays queued for the caller.
    EXPECT_EQ(loop.queue.size(), 1u);
}

TEST(MessageSetParse, WithoutTypeFieldsTheFirstRequiredSegmentDecides) {
    const Definition d =
        OrdersDefinition({Order("StartsWithHeader", ""), Order("StartsWithLine", "", {}, 2)}, {});
    EXPECT_EQ(Loop(d, u"HDR*1~LIN*1~").Next(), "StartsWithHeader");
    EXPECT_EQ(Loop(d, u"LIN*1~TRL*1~").Next(), "StartsWithLine");
}

TEST(MessageSetParse, ReadsAheadToTheTypeSegment) {
    const Definition d = OrdersDefinition({Order("One", "T1"), Order("Two", "T2")}, {"LIN/LIN01"});
    Loop loop(d, u"HDR*1~LIN*T2~TRL*1~");
    EXPECT_EQ(loop.Next(), "Two");
    EXPECT_EQ(loop.message->GetElementByPath("HDR/HDR01")->GetValue(), u"1");
    EXPECT_TRUE(loop.in.AtEnd());

    // The input ends before the type segment: nothing, and the segments
    // read stay queued.
    Loop early(d, u"HDR*1~TRL*1~");
    EXPECT_EQ(early.Next(), "");
    EXPECT_EQ(early.queue.size(), 2u);
}

struct Nested {
    explicit Nested(const Definition& d)
        : warehouse(testsupport::msglib::Load(d, 857)),
          outer(&warehouse->MessageSet(1).Message(0)) {
        outer.GetElementByPath("OHD/OHD01")->SetValue(u"B");
        set = static_cast<MessageSetImpl*>(outer.GetElementByPath("Orders"));
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < set->GetElementCount(); ++i)
            names.push_back(set->GetElementAt(i)->GetName());
        return names;
    }
    std::unique_ptr<MessageWarehouseDefn> warehouse;
    MessageImpl outer;
    MessageSetImpl* set;
};

TEST(MessageSetParse, ParentMatchEntriesAndThrowingCandidatesRejectOnlyTheirCandidate) {
    struct Case {
        const char* what;
        std::vector<Match> matches;
        std::string expected;
    };
    const Case cases[] = {
        {"the enclosing value matches", {{"(parent)/(parent)/OHD/OHD01", u"B"}}, "Picky"},
        {"the enclosing value differs", {{"(PARENT)/(parent)/OHD/OHD01", u"A"}}, "Any"},
        {"the path names nothing (BadParameter)", {{"(parent)/(parent)/NOPE/X", u"A"}}, "Any"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Nested n(OrdersDefinition({Order("Picky", "", c.matches), Order("Any", "")}, {}));
        const std::u16string text = u"HDR*1~LIN*1~";
        EXPECT_EQ(std::u16string(n.set->SetEncodedValue(text.c_str())), u"");
        EXPECT_EQ(n.Names(), std::vector<std::string>{c.expected});
        EXPECT_EQ(n.set->GetElementAt(0)->GetElementIndex(), 0);
        EXPECT_EQ(n.set->GetEncodedValue(), text);
    }
}

TEST(MessageSetParse, ParseTextReturnsWhatNoMessageTook) {
    Nested n(OrdersDefinition({Order("Order", "")}, {}));
    const std::u16string text = u"HDR*1~LIN*1~HDR*2~TRL*2~OHD*X~HDR*3~";
    const char16_t* rest = n.set->SetEncodedValue(text.c_str());
    EXPECT_EQ(std::u16string(rest), u"OHD*X~HDR*3~");
    EXPECT_EQ(n.Names(), (std::vector<std::string>{"Order", "Order"}));
    EXPECT_EQ(n.set->GetElementByPath("[1]/TRL/TRL01")->GetValue(), u"2");
    // Setting again replaces the messages.
    n.set->SetEncodedValue(u"HDR*9~");
    EXPECT_EQ(n.set->GetElementCount(), 1);
    EXPECT_EQ(n.outer.GetEncodedValue(), u"OHD*B~HDR*9~");
}

// A message whose items are all optional would fit at a segment of another
// set without using it; it is not accepted, or the set would take such
// empty messages at that segment for ever.
TEST(MessageSetParse, AMessageThatUsesNoSegmentIsNotAccepted) {
    Nested n(OrdersDefinition(
        {MessageOf("Loose", {SegmentItem("LIN", 2, false, 0), SegmentItem("TRL", 3)})}, {}));
    const std::u16string text = u"LIN*1~OHD*X~";
    EXPECT_EQ(std::u16string(n.set->SetEncodedValue(text.c_str())), u"OHD*X~");
    EXPECT_EQ(n.Names(), std::vector<std::string>{"Loose"});
}

TEST(MessageSetParse, ASetWithoutEnclosingMessageParsesNothing) {
    auto warehouse = testsupport::msglib::Load(OrdersDefinition({Order("Order", "")}, {}), 857);
    MessageSetImpl frame(&warehouse->MessageSet(0));
    const std::u16string text = u"HDR*1~";
    EXPECT_EQ(frame.ParseText(text.c_str(), nullptr), text.c_str());
    EXPECT_EQ(frame.GetElementCount(), 0);
}

// ---- whole texts ---------------------------------------------------------------------------

struct RoundTrip {
    const char* what;
    Definition definition;
    std::u16string text;
    // The start of a following message, which ends this one.
    std::u16string next;
};

TEST(MessageSetParse, WholeTextsComeBackByteForByte) {
    const RoundTrip cases[] = {
        {"X12 interchange of two groups and three transactions", testsupport::msglib::X12Envelope(),
         testsupport::msglib::X12InterchangeText(), testsupport::msglib::Isa()},
        {"X12 with the ISA's own separators", testsupport::msglib::X12Envelope(),
         testsupport::msglib::Isa(u'|', u'!', u'>') +
             u"GS|HC|A>B~ST|837|0001~BHT|0019~NM1|41|2|X~HL|1||20|1~NM1|85|2|Y~SE|6|0001~"
             u"GE|1|1~IEA|1|000000001~",
         testsupport::msglib::Isa()},
        {"EDIFACT with UNA", testsupport::msglib::EdifactInterchange(),
         testsupport::msglib::EdifactText(), u"UNA:+.? 'UNB+UNOC:3+S+R+261214:0621+2'"},
        {"HL7", testsupport::msglib::Hl7Message(), testsupport::msglib::Hl7Text(),
         u"MSH|^~\\&|X\r"},
        {"fixed width", testsupport::msglib::FixedWidthFile(),
         testsupport::msglib::FixedWidthText(), u"HNEXT     20261215\n"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.what);
        auto warehouse = testsupport::msglib::Load(c.definition, 857);
        MessageImpl m(&warehouse->MessageSet(0).Message(0));
        const std::u16string whole = c.text + c.next;
        const char16_t* rest = m.SetEncodedValue(whole.c_str());
        EXPECT_EQ(std::u16string(rest), c.next);
        EXPECT_EQ(m.GetEncodedValue(), c.text);
        std::vector<std::u16string> findings;
        for (const ParseErrorMap::Entry& e : m.ParseErrors())
            findings.push_back(e.error.text);
        EXPECT_TRUE(findings.empty());
        // The message alone reads the same.
        MessageImpl again(&warehouse->MessageSet(0).Message(0));
        EXPECT_EQ(std::u16string(again.SetEncodedValue(c.text.c_str())), u"");
        EXPECT_EQ(again.GetEncodedValue(), c.text);
    }
}

TEST(MessageSetParse, TheRestBeginsAtTheNextInterchange) {
    auto warehouse = testsupport::msglib::Load(testsupport::msglib::X12Envelope(), 857);
    MessageImpl m(&warehouse->MessageSet(0).Message(0));
    const std::u16string first = testsupport::msglib::X12InterchangeText();
    const std::u16string second =
        testsupport::msglib::Isa() + u"GS*HC~ST*837*9~SE*2*9~GE*1*1~IEA*1*1~";
    const std::u16string both = first + second;
    EXPECT_EQ(std::u16string(m.SetEncodedValue(both.c_str())), second);
    EXPECT_EQ(m.GetEncodedValue(), first);
    EXPECT_EQ(m.GetElementByPath("FunctionalGroups")->GetElementCount(), 2);
    EXPECT_EQ(m.GetElementByPath("FunctionalGroups[0]/Transactions")->GetElementCount(), 2);
    EXPECT_EQ(m.GetElementByPath("FunctionalGroups[1]/Transactions")->GetElementCount(), 1);
    EXPECT_EQ(m.GetElementByPath("FunctionalGroups[1]/Transactions[0]/BillingProvider[0]/"
                                 "Subscriber[0]/Claim[2]/CLM/CLM01")
                  ->GetValue(),
              u"C20");
}

// ---- going back in the read queue ---------------------------------------------------------

// A copy of the 837 transaction named `name`, with match entries.
Message TransactionCopy(const Definition& d, const std::string& name, std::vector<Match> matches) {
    Message m = d.sets[2].messages[0];
    m.name = name;
    m.matches = std::move(matches);
    return m;
}

// The findings of an interchange and of its functional groups, each with
// the number of its segment.
std::vector<std::u16string> FindingsOf(MessageImpl& interchange) {
    std::vector<std::u16string> findings;
    auto add = [&findings](MessageImpl& m) {
        for (const ParseErrorMap::Entry& e : m.ParseErrors())
            findings.push_back(e.error.text + u" [" +
                               platform::text::Widen(std::to_string(e.error.segmentNumber)) + u"]");
    };
    add(interchange);
    MessageElement* groups = interchange.GetElementByPath("FunctionalGroups");
    for (int32_t i = 0; i < groups->GetElementCount(); ++i)
        add(*static_cast<MessageImpl*>(groups->GetElementAt(i)));
    return findings;
}

struct GoingBack {
    const char* what;
    std::function<void(Definition&)> tweak;
    std::u16string text;
    std::vector<std::pair<const char*, std::u16string>> values;
    std::vector<std::u16string> findings;
    // What the interchange writes.
    std::u16string written;
};

// A message parse lets go of the segments it has passed; every frame that
// goes back to a segment (a candidate after a failed one, the passing over of
// a failed embedded message, the undecided HL of each subscriber loop) still
// finds what it finds when nothing is let go.
TEST(MessageSetParse, FramesThatGoBackFindTheirSegments) {
    const std::u16string interchange = testsupport::msglib::X12InterchangeText();
    const std::string gs01 = "(parent)/(parent)/GS/GS01";
    const std::u16string again = testsupport::msglib::Isa() +
                                 u"GS*HC~ST*837*0001~BHT*0019~ST*837*0002~NM1*41*2*X~HL*1**20*1~"
                                 u"NM1*85*2*Y~SE*6*0002~GE*1*1~IEA*1*000000001~";
    const std::string claim3 = "FunctionalGroups[1]/Transactions[0]/BillingProvider[0]/"
                               "Subscriber[0]/Claim[2]/CLM/CLM01";
    const GoingBack cases[] = {
        {"an interchange of three transactions",
         nullptr,
         interchange,
         {{"FunctionalGroups[0]/Transactions[1]/ST/ST02", u"0002"},
          {"FunctionalGroups[0]/Transactions[1]/BillingProvider[0]/Subscriber[0]/SBR/SBR03",
           u"12312-A"},
          {claim3.c_str(), u"C20"},
          {"IEA/IEA02", u"000000001"}},
         {},
         interchange},
        {"a candidate failing at its end leaves every segment to the next",
         [](Definition& d) {
             d.sets[2].messages.push_back(TransactionCopy(d, "Strict", {{"SE/SE01", u"99"}}));
         },
         interchange,
         {{"FunctionalGroups[0]/Transactions[0]/Submitter/PER/PER02", u"JERRY"},
          {claim3.c_str(), u"C20"},
          {"FunctionalGroups[1]/Transactions[0]/SE/SE01", u"18"}},
         {},
         interchange},
        {"a candidate that the enclosing values let follow keeps the segments too",
         [&gs01](Definition& d) {
             d.sets[2].messages = {
                 TransactionCopy(d, "Strict", {{gs01, u"HC"}, {"SE/SE01", u"99"}}),
                 TransactionCopy(d, "ForHc", {{gs01, u"HC"}}),
                 TransactionCopy(d, "ForZz", {{gs01, u"ZZ"}})};
         },
         interchange,
         {{"FunctionalGroups[0]/Transactions[0]/Submitter/PER/PER02", u"JERRY"},
          {claim3.c_str(), u"C20"},
          {"FunctionalGroups[1]/Transactions[0]/SE/SE01", u"18"}},
         {},
         interchange},
        {"transactions failing at their end are passed over",
         [](Definition& d) {
             d.sets[2].messages[0].matches = {{"SE/SE02", u"0002"}};
         },
         interchange,
         {{"FunctionalGroups[0]/Transactions[0]/ST/ST02", u"0002"},
          {"FunctionalGroups[0]/GE/GE01", u"2"},
          {"FunctionalGroups[1]/GE/GE02", u"2"}},
         {u"Failed to parse embedded 837 message [2]",
          u"Failed to parse embedded 837 message [32]"},
         testsupport::msglib::Isa() + u"GS*HC*SENDER*RECEIVER*20261214*0620*1*X*005010X222A1~" +
             testsupport::msglib::Transaction837(u"0002", 1) +
             u"GE*2*1~GS*HC*SENDER*RECEIVER*20261214*0621*2*X*005010X222A1~GE*1*2~"
             u"IEA*2*000000001~"},
        {"a failed transaction is passed over up to a header it had taken",
         [](Definition& d) {
             Message& m = d.sets[2].messages[0];
             m.items.insert(m.items.begin() + 2, SegmentItem("Again", 1));
             m.matches = {{"ST/ST02", u"0002"}};
         },
         again,
         {{"FunctionalGroups[0]/Transactions[0]/ST/ST02", u"0002"},
          {"FunctionalGroups[0]/Transactions[0]/BillingProvider[0]/NM1/NM103", u"Y"}},
         {u"Failed to parse embedded 837 message [2]"},
         testsupport::msglib::Isa() +
             u"GS*HC~ST*837*0002~BHT*~NM1*41*2*X~HL*1**20*1~NM1*85*2*Y~SE*6*0002~GE*1*1~"
             u"IEA*1*000000001~"},
    };
    for (const GoingBack& c : cases) {
        SCOPED_TRACE(c.what);
        Definition d = testsupport::msglib::X12Envelope();
        if (c.tweak) c.tweak(d);
        auto warehouse = testsupport::msglib::Load(d, 857);
        MessageImpl m(&warehouse->MessageSet(0).Message(0));
        EXPECT_EQ(std::u16string(m.SetEncodedValue(c.text.c_str())), u"");
        EXPECT_EQ(m.GetEncodedValue(), c.written);
        for (const auto& [path, value] : c.values) {
            SCOPED_TRACE(path);
            MessageElement* e = nullptr;
            EXPECT_NO_THROW(e = m.GetElementByPath(path));
            if (e) {
                EXPECT_EQ(e->GetValue(), value);
            }
        }
        EXPECT_EQ(FindingsOf(m), c.findings);
        // The parse driver's frame reads the same.
        StringParserStream in(c.text);
        std::unique_ptr<MessageImpl> driven = ParseMessage(*warehouse, in, MessageCallback());
        ASSERT_NE(driven, nullptr);
        EXPECT_EQ(driven->GetEncodedValue(), c.written);
        EXPECT_EQ(FindingsOf(*driven), c.findings);
    }
}

// A set's message-type value is read from the first queued segment of the
// type field's name, also when that segment is the enclosing message's own
// (here the outer LIN, read before the embedded set begins): letting go of
// the segments a parse has passed must not change which segment answers.
TEST(MessageSetParse, TheTypeValueComesFromTheFirstQueuedSegmentOfItsName) {
    Definition d = OrdersDefinition({Order("One", "T1"), Order("Two", "T2")}, {"LIN/LIN01"});
    MessageSet& outer = d.sets[1];
    outer.segments.push_back(testsupport::msglib::TextSegment(2, "LIN", 1));
    outer.messages[0].items.insert(outer.messages[0].items.begin() + 1, SegmentItem("LIN", 2));
    auto warehouse = testsupport::msglib::Load(d, 857);
    MessageImpl m(&warehouse->MessageSet(1).Message(0));
    const std::u16string text = u"OHD*B~LIN*T1~HDR*1~LIN*T2~TRL*1~";
    EXPECT_EQ(std::u16string(m.SetEncodedValue(text.c_str())), u"");
    EXPECT_EQ(m.GetEncodedValue(), text);
    MessageElement* orders = m.GetElementByPath("Orders");
    ASSERT_EQ(orders->GetElementCount(), 1);
    EXPECT_EQ(std::string(orders->GetElementAt(0)->GetName()), "One");
}

// ---- where a parse's objects live ----------------------------------------------------------

// A segment the set's loop read ahead, past the end of the message it made,
// stays valid in the queue when that message goes: it comes from the arena
// of the parse, which the segment holds as long as it lives, and the next
// message takes it.
TEST(MessageSetParse, ASegmentReadAheadOutlivesTheMessageItsParseMade) {
    const Definition d = OrdersDefinition({Order("One", "T1"), Order("Two", "T2")}, {"LIN/LIN01"});
    const size_t before = ParseArena::LiveArenasForTesting();
    Loop loop(d, u"HDR*1~LIN*T2~LIN*T2~HDR*2~LIN*T1~TRL*3~");
    {
        ParseArenaScope scope(ParseArenaRef::Make());
        EXPECT_EQ(loop.Next(), "Two");
        EXPECT_EQ(ParseArena::Of(loop.message->GetElementByPath("HDR")), ParseArena::Current());
    }
    // The message ended at the second HDR, which it read and left queued.
    const SegmentImpl* ahead = nullptr;
    for (const SegmentReadResult& r : loop.queue)
        if (r.segment && !r.segment->GetInternalParent()) ahead = r.segment.get();
    ASSERT_NE(ahead, nullptr);
    EXPECT_EQ(ahead->Definition()->Name().View(), "HDR");
    EXPECT_EQ(loop.message->GetEncodedValue(), u"HDR*1~LIN*T2~LIN*T2~");
    loop.message.reset();
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before + 1);

    // Read on outside any arena: the queued segment opens the next message.
    EXPECT_EQ(loop.Next(), "One");
    EXPECT_EQ(loop.message->GetEncodedValue(), u"HDR*2~LIN*T1~TRL*3~");
    EXPECT_EQ(loop.message->GetElementByPath("HDR/HDR01")->GetValue(), u"2");
    EXPECT_EQ(ParseArena::Of(loop.message->GetElementByPath("TRL")), nullptr);
    loop.message.reset();
    loop.queue.clear();
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before);
}

// What the caller's function sees and makes while the parse calls it for an
// embedded message: no arena is current, so what it keeps is its own and
// outlives the parsed message.
const ParseArena* g_arenaInCallback = nullptr;
int g_callbacks = 0;
std::vector<std::unique_ptr<MessageElement>> g_keptByCallback;

bool KeepAClone(MessageElement* message) {
    ++g_callbacks;
    g_arenaInCallback = ParseArena::Current();
    g_keptByCallback.emplace_back(message->GetElementByPath("HDR")->Clone());
    return false;
}

TEST(MessageSetParse, TheCallersFunctionRunsWithTheArenaSuspended) {
    auto warehouse = testsupport::msglib::Load(OrdersDefinition({Order("Order", "")}, {}), 857);
    const size_t before = ParseArena::LiveArenasForTesting();
    g_arenaInCallback = reinterpret_cast<const ParseArena*>(&g_callbacks);
    g_callbacks = 0;
    const std::u16string text = u"OHD*B~HDR*1~LIN*1~TRL*1~HDR*2~TRL*2~";
    std::unique_ptr<MessageImpl> m;
    {
        StringParserStream in(text);
        MessageCallback callback;
        callback.onMessage = KeepAClone;
        m = ParseMessage(*warehouse, in, callback);
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetEncodedValue(), text);
    EXPECT_EQ(g_callbacks, 2);
    EXPECT_EQ(g_arenaInCallback, nullptr);
    // The parse's segments are the message's arena's; the clones are not.
    EXPECT_EQ(ParseArena::Of(m->GetElementByPath("Orders[1]/HDR")), m->Arena().get());
    ASSERT_EQ(g_keptByCallback.size(), 2u);
    EXPECT_EQ(g_keptByCallback[0]->GetEncodedValue(), u"HDR*1~");
    EXPECT_EQ(g_keptByCallback[1]->GetEncodedValue(), u"HDR*2~");
    m.reset();
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before);
    // A clone writes with its message's separators, which went with it; its
    // values stay.
    EXPECT_EQ(g_keptByCallback[0]->GetElementByPath("HDR01")->GetValue(), u"1");
    EXPECT_EQ(g_keptByCallback[1]->GetElementByPath("HDR01")->GetValue(), u"2");
    for (const auto& clone : g_keptByCallback)
        EXPECT_EQ(ParseArena::Of(clone.get()), nullptr);
    g_keptByCallback.clear();
}

// Text set into an embedded set comes from the enclosing message's arena.
TEST(MessageSetParse, TextSetIntoAnEmbeddedSetComesFromTheEnclosingMessagesArena) {
    Nested n(OrdersDefinition({Order("Order", "")}, {}));
    const std::u16string text = u"HDR*1~LIN*1~HDR*2~TRL*2~";
    EXPECT_EQ(std::u16string(n.set->SetEncodedValue(text.c_str())), u"");
    EXPECT_NE(n.outer.Arena().get(), nullptr);
    EXPECT_EQ(ParseArena::Of(n.set->GetElementByPath("[1]/TRL")), n.outer.Arena().get());
    EXPECT_EQ(ParseArena::Of(n.set->GetElementByPath("[0]/LIN")), n.outer.Arena().get());
    EXPECT_EQ(n.outer.GetEncodedValue(), u"OHD*B~" + text);
}

// ---- embedded sets nested one inside another ------------------------------------------------

constexpr const char* kGenericLoadError =
    "Unexpected error occurred while loading parser control file";

// "H1*a~H2*a~..." through `depth` sets.
std::u16string ChainText(int depth) {
    std::u16string text;
    for (int k = 1; k <= depth; ++k)
        text += u"H" + platform::text::Widen(std::to_string(k)) + u"*a~";
    return text;
}

// The loader refuses chains of embedded sets deeper than the nesting limit
// of every other record, so that no text can drive the parse's recursion
// through them off the end of the stack.
TEST(EmbeddedSetNesting, ChainsDeeperThanTheLimitFailTheLoad) {
    struct Case {
        int depth;
        const char* error;
    };
    for (const Case& c :
         {Case{63, ""}, Case{64, ""}, Case{65, kGenericLoadError}, Case{10000, kGenericLoadError}})
        EXPECT_EQ(testsupport::msglib::LoadError(
                      testsupport::defwriter::hostile::EmbeddedSetChain(c.depth), 857),
                  c.error)
            << c.depth;
}

// A set that comes back to one on its chain loads: the parse bounds how
// deep a text takes it, and a text deeper than that ends the parse whole.
TEST(EmbeddedSetNesting, ASetEmbeddingItselfLoadsAndItsParseIsBounded) {
    Definition d = testsupport::defwriter::hostile::EmbeddedSetChain(3);
    d.sets[2].messages[0].items.push_back(MessageSetItem("S1", 1));
    EXPECT_EQ(testsupport::msglib::LoadError(d, 857), "");

    std::u16string text;
    for (int k = 0; k < 30; ++k)
        text += u"H1*a~H2*a~H3*a~";
    Loop deep(d, text);
    EXPECT_THROW(deep.Next(), ParseTooDeep);
    Loop shallow(d, u"H1*a~H2*a~H3*a~H1*a~H2*a~H3*a~");
    EXPECT_EQ(shallow.Next(), "M1");
}

// A text through the deepest chain the loader takes parses whole, one
// message inside another.
TEST(EmbeddedSetNesting, ATextThroughTheDeepestAcceptedChainParses) {
    const int depth = 64;
    const std::u16string text = ChainText(depth);
    Loop loop(testsupport::defwriter::hostile::EmbeddedSetChain(depth), text);
    ASSERT_EQ(loop.Next(), "M1");
    MessageElement* inner = loop.message.get();
    for (int k = 1; k <= depth; ++k) {
        if (k > 1) {
            inner = inner->GetElementAt(1); // the embedded set
            ASSERT_NE(inner, nullptr) << k;
            ASSERT_EQ(inner->GetElementCount(), 1) << k;
            inner = inner->GetElementAt(0);
        }
        ASSERT_EQ(std::string(inner->GetName()), "M" + std::to_string(k));
        const std::string n = std::to_string(k);
        EXPECT_EQ(inner->GetElementByPath(("H" + n + "/H" + n + "01").c_str())->GetValue(), u"a")
            << k;
    }
}

// The parse bounds its own depth as well: a parse already that deep ends
// with the exception that ends the whole parse, which no candidate takes
// for a mismatch.
TEST(EmbeddedSetNesting, AParseNestedBeyondItsLimitEndsWhole) {
    Loop loop(testsupport::defwriter::hostile::EmbeddedSetChain(3), ChainText(3));
    loop.context.messageDepth = kMaxParseNesting - 2;
    EXPECT_THROW(loop.Next(), ParseTooDeep);
    EXPECT_EQ(loop.context.messageDepth, kMaxParseNesting - 2);

    Loop fits(testsupport::defwriter::hostile::EmbeddedSetChain(3), ChainText(3));
    fits.context.messageDepth = kMaxParseNesting - 3;
    EXPECT_EQ(fits.Next(), "M1");
}

} // namespace
} // namespace msglib
