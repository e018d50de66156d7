// The parse driver behind MessageFactory::Parse: which message set a text
// opens, skipping unknown segments before the first known one, the
// preference for an outer set, and the retries with the failed sets left
// out.
#include "ParseDriver.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/ValidationError.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/TestDefinitionFiles.h"
#include "testsupport/msglib/TestSeparatorSets.h"
#include "testsupport/msglib/TinyDefinition.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace msglib {
namespace {

using namespace testsupport::defwriter;

class ParseDriverTest : public ::testing::Test {
protected:
    void Load(MessageFactory& f, const Definition& d) {
        const std::vector<uint8_t> bytes = WriteDefinition(d, 857);
        dir.Put("def.pcf", std::string(bytes.begin(), bytes.end()));
        f.LoadDefinition(dir / "def.pcf");
    }
    testsupport::common::TempDir dir{"parsedriver"};
};

// The name of the parsed message's definition, or "null".
std::string ParsedName(MessageFactory& f, const char16_t* text) {
    std::unique_ptr<MessageImpl> m = f.Parse(text, nullptr);
    return m ? std::string(m->Definition().Name().View()) : "null";
}

std::vector<int32_t> FindingNumbers(MessageImpl& m) {
    std::list<ValidationError> findings;
    m.Validate(findings);
    std::vector<int32_t> numbers;
    for (const ValidationError& e : findings)
        numbers.push_back(e.errorNumber);
    return numbers;
}

// "~" after segments, "*" before each field.
MessageSet SetWith(const std::string& name, uint32_t id) {
    MessageSet set = testsupport::msglib::X12Set();
    set.name = name;
    set.id = id;
    return set;
}

TEST_F(ParseDriverTest, EmptyWarehouseGivesNothing) {
    MessageWarehouseDefn empty;
    StringParserStream in(u"A*x*y~");
    EXPECT_EQ(ParseMessage(empty, in, MessageCallback{}), nullptr);
    MessageFactory f;
    EXPECT_EQ(f.Parse(u"A*x*y~", nullptr), nullptr);
}

TEST_F(ParseDriverTest, EmptyOrNullTextGivesNothing) {
    MessageFactory f;
    Load(f, testsupport::msglib::TinyDefinition());
    EXPECT_EQ(f.Parse(u"", nullptr), nullptr);
    EXPECT_EQ(f.Parse(nullptr, nullptr), nullptr);
    EXPECT_NE(f.Parse(u"A*x*y~", nullptr), nullptr);
}

TEST_F(ParseDriverTest, TinyMessage) {
    MessageFactory f;
    Load(f, testsupport::msglib::TinyDefinition());
    std::unique_ptr<MessageImpl> m = f.Parse(u"A*x*y~", nullptr);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetElementByPath("A/F1")->GetValue(), u"x");
    EXPECT_EQ(m->GetElementByPath("A/F2")->GetValue(), u"y");
    EXPECT_EQ(m->GetEncodedValue(), u"A*x*y~");
    EXPECT_TRUE(FindingNumbers(*m).empty());
}

TEST_F(ParseDriverTest, UnknownSegmentsBeforeAKnownOneAreSkipped) {
    MessageFactory f;
    Load(f, testsupport::msglib::TinyDefinition());
    std::unique_ptr<MessageImpl> m = f.Parse(u"Q*1~BB*2*3~A*x*y~", nullptr);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetElementByPath("A/F1")->GetValue(), u"x");
    // The skipped text belongs to no message: nothing is reported for it.
    EXPECT_TRUE(FindingNumbers(*m).empty());
    EXPECT_EQ(m->GetEncodedValue(), u"A*x*y~");
    // Text of unknown segments only holds no message.
    EXPECT_EQ(f.Parse(u"Q*1~BB*2*3~", nullptr), nullptr);
    EXPECT_EQ(f.Parse(u"no separators at all", nullptr), nullptr);
}

// Set 0 "Outer" wraps set 1 "Inner": its message starts with the embedded
// set, whose first message starts with B.
Definition OuterAndInner() {
    Definition d;
    MessageSet outer = SetWith("Outer", 1);
    outer.segments = {SegmentOf(1, "Z", {TextField("Z01")}, "Z")};
    outer.messages.push_back(
        MessageOf("Wrapper", {MessageSetItem("Inner", 2, true), SegmentItem("Z", 1)}));
    MessageSet inner = SetWith("Inner", 2);
    inner.segments = {SegmentOf(1, "B", {TextField("B01")}, "B")};
    inner.messages.push_back(MessageOf("InnerMessage", {SegmentItem("B", 1, true)}));
    d.sets = {std::move(outer), std::move(inner)};
    return d;
}

TEST_F(ParseDriverTest, OuterSetIsPreferredForASegmentItCanStartWith) {
    MessageFactory f;
    Load(f, OuterAndInner());
    std::unique_ptr<MessageImpl> m = f.Parse(u"B*1~Z*2~", nullptr);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Definition().Name().View(), "Wrapper");
    EXPECT_EQ(m->GetElementByPath("Inner[0]/B/B01")->GetValue(), u"1");
    EXPECT_EQ(m->GetElementByPath("Z/Z01")->GetValue(), u"2");
    EXPECT_EQ(m->GetEncodedValue(), u"B*1~Z*2~");

    // With a required segment before the embedding item, B stays the inner
    // set's.
    Definition later = OuterAndInner();
    later.sets[0].messages[0].items = {SegmentItem("Z", 1, true), MessageSetItem("Inner", 2, true)};
    Load(f, later);
    EXPECT_EQ(ParsedName(f, u"B*1~"), "InnerMessage");
}

// Sets "First", "Second" and "Third" each know a segment tagged A; a
// message-level match entry makes a set's message accept only the A01
// value in `accepts`.
Definition ThreeSetsOnOneTag(const std::vector<std::u16string>& accepts) {
    Definition d;
    const char* names[] = {"First", "Second", "Third"};
    for (size_t i = 0; i < 3; ++i) {
        MessageSet set = SetWith(names[i], uint32_t(i + 1));
        set.segments = {SegmentOf(1, "A" + std::to_string(i), {TextField("A01")}, "A")};
        Message message =
            MessageOf(std::string("M") + names[i], {SegmentItem("A" + std::to_string(i), 1, true)});
        message.matches.push_back(Match{"A" + std::to_string(i) + "/A01", accepts[i]});
        set.messages.push_back(std::move(message));
        d.sets.push_back(std::move(set));
    }
    return d;
}

TEST_F(ParseDriverTest, RetriesLeaveTheFailedSetsOut) {
    MessageFactory f;
    Load(f, ThreeSetsOnOneTag({u"one", u"two", u"three"}));
    EXPECT_EQ(ParsedName(f, u"A*one~"), "MFirst");
    EXPECT_EQ(ParsedName(f, u"A*two~"), "MSecond");
    EXPECT_EQ(ParsedName(f, u"A*three~"), "MThird");
    // Every set tried once, none returned to: nothing.
    EXPECT_EQ(ParsedName(f, u"A*four~"), "null");

    // The third set accepts anything: the two failed sets before it are
    // passed over, and the retry starts at the same position.
    Load(f, ThreeSetsOnOneTag({u"one", u"two", u".*"}));
    std::unique_ptr<MessageImpl> m = f.Parse(u"X*0~A*four~", nullptr);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Definition().Name().View(), "MThird");
    EXPECT_EQ(m->GetElementByPath("A2/A01")->GetValue(), u"four");
}

TEST_F(ParseDriverTest, CallbackSeesEveryEmbeddedMessageAndMayDropIt) {
    MessageFactory f;
    Load(f,
         testsupport::msglib::Claim837Definition(testsupport::msglib::Guide837::Institutional5010));
    std::string text;
    ASSERT_EQ(platform::fs::ReadFile(std::string(X12_SAMPLES_DIR) +
                                         "/837_005010X223A3_two-claims-single-provider.837i",
                                     text)
                  .code,
              0);
    const std::u16string wide = platform::text::Cp1252ToUtf16(text);

    static std::vector<std::string> seen;
    seen.clear();
    std::unique_ptr<MessageImpl> kept = f.Parse(wide.c_str(), [](MessageElement* m) {
        seen.push_back(m->GetName());
        return false;
    });
    ASSERT_TRUE(kept);
    EXPECT_EQ(seen, (std::vector<std::string>{"837", "FunctionalGroup"}));
    EXPECT_EQ(kept->GetElementByPath("FunctionalGroups")->GetElementCount(), 1);
    EXPECT_EQ(platform::text::Utf16ToCp1252(kept->GetEncodedValue()), text);

    // A callback that drops the transactions leaves the group without them.
    std::unique_ptr<MessageImpl> dropped =
        f.Parse(wide.c_str(), [](MessageElement* m) { return std::string(m->GetName()) == "837"; });
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->GetElementByPath("FunctionalGroups[0]/Transactions")->GetElementCount(), 0);
}

// Parts of an interchange read without the segments that would carry their
// separators: each nested set's own fixed separators are the ones the text
// was read with, and the message writes its text back as it was read. An
// interchange segment out of place (skipped before the first message) leaves
// the interchange's list in force, unresolved, when a nested set is entered.
TEST_F(ParseDriverTest, EnvelopePartsWithoutTheirHeaderWriteBackWithTheirSeparators) {
    MessageFactory f;
    Load(f, testsupport::msglib::X12Envelope());
    const std::u16string group = u"GS*HC*SENDER*RECEIVER*20261214*0620*1*X*005010X222A1~" +
                                 testsupport::msglib::Transaction837(u"0001", 1) + u"GE*1*1~";
    const std::u16string transaction = testsupport::msglib::Transaction837(u"0002", 2);
    const struct {
        const char* what;
        std::u16string before;
        std::u16string message;
        std::string name;
    } cases[] = {
        {"a functional group", u"", group, "FunctionalGroup"},
        {"a transaction alone", u"", transaction, "837"},
        {"an interchange end, then a group", u"IEA*1*1~", group, "FunctionalGroup"},
        {"an interchange end, then a transaction", u"IEA*1*1~", transaction, "837"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string text = c.before + c.message;
        std::unique_ptr<MessageImpl> m = f.Parse(text.c_str(), nullptr);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Definition().Name().View(), c.name);
        EXPECT_EQ(platform::text::Utf16ToUtf8(m->GetEncodedValue()),
                  platform::text::Utf16ToUtf8(c.message));
    }
}

// A message the driver read keeps reading and writing with the separator
// lists of that read after it is given new text, any number of times, and a
// copy of it lives on without the original. Each case reads `first`, then
// sets each text of `then` into the message (or into the element at `at`)
// and expects the message to write `written` after the last; then a clone
// made before the original goes writes the same.
TEST_F(ParseDriverTest, ReadMessagesTakeNewTextAndOutliveTheirClones) {
    namespace env = testsupport::msglib;
    const std::u16string group = u"GS*HC*SENDER*RECEIVER*20261214*0620*1*X*005010X222A1~" +
                                 env::Transaction837(u"0001", 1) + u"GE*1*1~";
    const std::u16string otherGroup = u"GS*HC*OTHER*RECEIVER*20261215*0700*2*X*005010X222A1~" +
                                      env::Transaction837(u"0002", 2) + u"GE*1*2~";
    // The same interchange with other separators: "|" between elements, ">"
    // between components.
    auto interchange = [](char16_t e, char16_t c, const std::u16string& control) {
        std::u16string t = env::Isa(e, u'^', c);
        std::u16string body = u"GS*HC*SENDER*RECEIVER*20261214*0620*1*X*005010X222A1~" +
                              env::Transaction837(control, 1) + u"GE*1*1~IEA*1*000000001~";
        for (char16_t& ch : body) {
            if (ch == u'*') ch = e;
            else if (ch == u':') ch = c;
        }
        return t + body;
    };
    const std::u16string plain = interchange(u'*', u':', u"0001");
    const std::u16string piped = interchange(u'|', u'>', u"0009");
    const std::u16string transaction = env::Transaction837(u"0007", 3);
    std::u16string plainWithTransaction = plain;
    plainWithTransaction.replace(plain.find(u"ST*"), env::Transaction837(u"0001", 1).size(),
                                 transaction);
    struct Case {
        const char* name;
        bool tiny;
        std::u16string first;
        const char* at; // where the new text goes; null: the message
        std::vector<std::u16string> then;
        std::u16string written;
        const char16_t* firstWritten = nullptr; // when not `first`
    };
    const std::vector<Case> cases = {
        {"tiny, twice", true, u"A*x*y~", nullptr, {u"A*p*q~", u"A*r~"}, u"A*r~"},
        {"an interchange, with other separators", false, plain, nullptr, {piped}, piped},
        {"an interchange, back and forth", false, plain, nullptr, {piped, plain, piped}, piped},
        // An interchange segment skipped before the group leaves the
        // interchange's list unresolved: the group's list reads from a
        // stand-in the read made.
        {"a group read after a stray interchange end", false, u"IEA*1*1~" + group, nullptr,
         {otherGroup, group}, group, group.c_str()},
        {"a transaction of a read interchange", false, plain, "FunctionalGroups[0]/Transactions[0]",
         {transaction}, plainWithTransaction},
    };
    MessageFactory tiny;
    Load(tiny, testsupport::msglib::TinyDefinition());
    MessageFactory x12;
    Load(x12, testsupport::msglib::X12Envelope());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MessageImpl> m = (c.tiny ? tiny : x12).Parse(c.first.c_str(), nullptr);
        ASSERT_TRUE(m);
        ASSERT_EQ(platform::text::Utf16ToUtf8(m->GetEncodedValue()),
                  platform::text::Utf16ToUtf8(c.firstWritten ? c.firstWritten : c.first));
        MessageElement* target = c.at ? m->GetElementByPath(c.at) : m.get();
        for (const std::u16string& text : c.then) {
            const char16_t* rest = target->SetEncodedValue(text.c_str());
            EXPECT_EQ(*rest, u'\0');
        }
        EXPECT_EQ(platform::text::Utf16ToUtf8(m->GetEncodedValue()),
                  platform::text::Utf16ToUtf8(c.written));
        // The findings are those of the written text read afresh.
        std::unique_ptr<MessageImpl> fresh = (c.tiny ? tiny : x12).Parse(c.written.c_str(), nullptr);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(FindingNumbers(*m), FindingNumbers(*fresh));
        // A clone taken now writes the same once the original is gone.
        std::unique_ptr<MessageElement> clone(m->Clone());
        m.reset();
        EXPECT_EQ(platform::text::Utf16ToUtf8(clone->GetEncodedValue()),
                  platform::text::Utf16ToUtf8(c.written));
    }
    // Set through SetValue, and the first text's clone kept while the
    // message takes new text and goes.
    std::unique_ptr<MessageImpl> m = x12.Parse(plain.c_str(), nullptr);
    ASSERT_TRUE(m);
    std::unique_ptr<MessageElement> before(m->Clone());
    m->SetValue(piped.c_str());
    EXPECT_EQ(m->GetElementByPath("ISA/ISA16")->GetValue(), u">");
    m.reset();
    EXPECT_EQ(platform::text::Utf16ToUtf8(before->GetEncodedValue()),
              platform::text::Utf16ToUtf8(plain));
}

} // namespace
} // namespace msglib
