// The parse driver behind MessageFactory::Parse: which message set a text
// opens, skipping unknown segments before the first known one, the
// preference for an outer set, and the retries with the failed sets left
// out.
#include "ParseDriver.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/ValidationError.h"
#include "msglib/text/Exceptions.h"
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

std::vector<int32_t> FindingNumbers(MessageElement& m) {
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
            if (ch == u'*')
                ch = e;
            else if (ch == u':')
                ch = c;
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
        {"a group read after a stray interchange end",
         false,
         u"IEA*1*1~" + group,
         nullptr,
         {otherGroup, group},
         group,
         group.c_str()},
        {"a transaction of a read interchange",
         false,
         plain,
         "FunctionalGroups[0]/Transactions[0]",
         {transaction},
         plainWithTransaction},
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
        std::unique_ptr<MessageImpl> fresh =
            (c.tiny ? tiny : x12).Parse(c.written.c_str(), nullptr);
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

// A message copied out of a message set stands on its own: it writes,
// validates and walks the same once the tree it came from is gone, with the
// separators of the text it was read from. While its set lives the copy names
// it as its parent (its paths start at the tree's root); once the set goes,
// the copy has no parent and its paths start at itself.
TEST_F(ParseDriverTest, MessagesClonedOutOfASetOutliveTheTree) {
    namespace env = testsupport::msglib;
    const std::u16string gs1 = u"GS*HC*SENDER*RECEIVER*20261214*0620*1*X*005010X222A1~";
    const std::u16string gs2 = u"GS*HC*SENDER*RECEIVER*20261214*0621*2*X*005010X222A1~";
    // The interchange of env::X12InterchangeText, with `e` between elements
    // and `c` between components.
    auto withSeparators = [](std::u16string body, char16_t e, char16_t c) {
        for (char16_t& ch : body) {
            if (ch == u'*')
                ch = e;
            else if (ch == u':')
                ch = c;
        }
        return body;
    };
    const std::u16string body = gs1 + env::Transaction837(u"0001", 2) +
                                env::Transaction837(u"0002", 1) + u"GE*2*1~" + gs2 +
                                env::Transaction837(u"0003", 3) + u"GE*1*2~IEA*2*000000001~";
    struct Case {
        const char* name;
        char16_t e, c;
        const char* at;         // the message copied
        std::u16string written; // what it writes, with '*' and ':'
        const char* inside;     // an element below it
        const char16_t* value;  // that element's value, found once in the text
    };
    const std::vector<Case> cases = {
        {"a transaction", u'*', u':', "FunctionalGroups[0]/Transactions[1]",
         env::Transaction837(u"0002", 1), "BillingProvider[0]/Subscriber[0]/Claim[0]/CLM/CLM01",
         u"C00"},
        {"a transaction, other separators", u'|', u'>', "FunctionalGroups[1]/Transactions[0]",
         env::Transaction837(u"0003", 3), "BillingProvider[0]/Subscriber[0]/Claim[2]/CLM/CLM01",
         u"C20"},
        {"a functional group holding a set", u'|', u'>', "FunctionalGroups[1]",
         gs2 + env::Transaction837(u"0003", 3) + u"GE*1*2~",
         "Transactions[0]/BillingProvider[0]/Subscriber[0]/Claim[1]/CLM/CLM01", u"C10"},
    };
    MessageFactory f;
    Load(f, env::X12Envelope());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string text = env::Isa(c.e, u'^', c.c) + withSeparators(body, c.e, c.c);
        const std::string written =
            platform::text::Utf16ToUtf8(withSeparators(c.written, c.e, c.c));
        std::unique_ptr<MessageImpl> tree = f.Parse(text.c_str(), nullptr);
        ASSERT_TRUE(tree);
        ASSERT_EQ(platform::text::Utf16ToUtf8(tree->GetEncodedValue()),
                  platform::text::Utf16ToUtf8(text));
        MessageElement* original = tree->GetElementByPath(c.at);
        ASSERT_EQ(platform::text::Utf16ToUtf8(original->GetEncodedValue()), written);
        const std::string originalPath = original->GetPath();
        const std::string originalInside = original->GetElementByPath(c.inside)->GetPath();
        MessageElement* set = original->GetParent();
        std::unique_ptr<MessageElement> clone(original->Clone());
        std::unique_ptr<MessageElement> dropped(original->Clone());
        auto& copy = dynamic_cast<MessageImpl&>(*clone);
        // While the tree lives the copy names the set as its parent and has
        // the original's paths, but the set does not hold it.
        EXPECT_EQ(clone->GetParent(), set);
        EXPECT_EQ(clone->GetPath(), originalPath);
        EXPECT_EQ(clone->GetElementByPath(c.inside)->GetPath(), originalInside);
        EXPECT_NE(set->GetElementAt(original->GetElementIndex()), clone.get());
        // A copy that goes first leaves the tree as it was.
        dropped.reset();
        EXPECT_EQ(platform::text::Utf16ToUtf8(tree->GetEncodedValue()),
                  platform::text::Utf16ToUtf8(text));
        const std::vector<int32_t> findings = FindingNumbers(copy);

        tree.reset();
        // Writing.
        EXPECT_EQ(platform::text::Utf16ToUtf8(clone->GetEncodedValue()), written);
        EXPECT_EQ(clone->GetSeparatorValue(v3SepField1), std::u16string(1, c.e));
        EXPECT_EQ(clone->GetSeparatorValue(v3SepField2), std::u16string(1, c.c));
        // Validating.
        EXPECT_EQ(FindingNumbers(copy), findings);
        // Walking: no parent any more, paths from the copy itself.
        EXPECT_FALSE(copy.HasParent());
        EXPECT_THROW(clone->GetParent(), IllegalOperation);
        EXPECT_THROW(clone->GetElementByPath("(parent)"), BadParameter);
        EXPECT_EQ(clone->GetPath(), "");
        EXPECT_EQ(clone->GetElementIndex(), 0);
        MessageElement* inside = clone->GetElementByPath(c.inside);
        EXPECT_EQ(inside->GetValue(), c.value);
        EXPECT_EQ(inside->GetPath(), c.inside);
        EXPECT_EQ(clone->GetElementByPath(inside->GetPath().c_str()), inside);
        // Changing it: the change reaches the copy's own text only.
        inside->SetValue(u"NEW");
        EXPECT_TRUE(copy.IsModified());
        std::u16string changed = withSeparators(c.written, c.e, c.c);
        // (The value is found once in the text.)
        const std::u16string old = c.value;
        ASSERT_EQ(changed.find(old), changed.rfind(old));
        changed.replace(changed.find(old), old.size(), u"NEW");
        EXPECT_EQ(platform::text::Utf16ToUtf8(clone->GetEncodedValue()),
                  platform::text::Utf16ToUtf8(changed));
        // A copy of the copy stands on its own too.
        std::unique_ptr<MessageElement> again(clone->Clone());
        clone.reset();
        EXPECT_EQ(platform::text::Utf16ToUtf8(again->GetEncodedValue()),
                  platform::text::Utf16ToUtf8(changed));
        EXPECT_EQ(again->GetPath(), "");
    }

    // The set goes while the tree stays: emptying the functional group
    // deletes its set of transactions, and a copy of one of them lives on
    // without a parent.
    const std::u16string text = env::X12InterchangeText();
    std::unique_ptr<MessageImpl> tree = f.Parse(text.c_str(), nullptr);
    ASSERT_TRUE(tree);
    std::unique_ptr<MessageElement> clone(
        tree->GetElementByPath("FunctionalGroups[0]/Transactions[1]")->Clone());
    EXPECT_EQ(clone->GetPath(), "FunctionalGroups[0]/Transactions[1]");
    tree->GetElementByPath("FunctionalGroups[0]")->SetEmpty();
    EXPECT_EQ(clone->GetPath(), "");
    EXPECT_THROW(clone->GetParent(), IllegalOperation);
    clone->GetElementByPath("ST/ST02")->SetValue(u"0009");
    std::u16string changed = env::Transaction837(u"0002", 1);
    changed.replace(changed.find(u"0002"), 4, u"0009");
    EXPECT_EQ(platform::text::Utf16ToUtf8(clone->GetEncodedValue()),
              platform::text::Utf16ToUtf8(changed));
    // The tree, without the first group's transactions, is unchanged by the
    // copy.
    EXPECT_EQ(tree->GetElementByPath("FunctionalGroups[1]/Transactions[0]/ST/ST02")->GetValue(),
              u"0003");
    tree.reset();
    EXPECT_EQ(platform::text::Utf16ToUtf8(clone->GetEncodedValue()),
              platform::text::Utf16ToUtf8(changed));
}

// The parent, or null where an element without one says so by throwing.
MessageElement* ParentOrNull(MessageElement& element) {
    try {
        return element.GetParent();
    } catch (const IllegalOperation&) {
        return nullptr;
    }
}

// A copy of any part of a tree (a segment, a group, a repeated item, a set of
// messages, a field) stands on its own: once the tree it came from is gone it
// writes the same text, with the separators of the text the tree was read
// from, gives the same findings and has no parent any more. While the tree
// lives it names the original's parent (same paths) without being attached.
TEST_F(ParseDriverTest, PartsClonedOutOfATreeOutliveTheTree) {
    namespace env = testsupport::msglib;
    const std::u16string gs1 = u"GS|HC|SENDER|RECEIVER|20261214|0620|1|X|005010X222A1~";
    const std::u16string gs2 = u"GS|HC|SENDER|RECEIVER|20261214|0621|2|X|005010X222A1~";
    auto withComponents = [](std::u16string body) {
        for (char16_t& ch : body)
            if (ch == u':') ch = u'>';
        return body;
    };
    const std::u16string text =
        env::Isa(u'|', u'^', u'>') +
        withComponents(gs1 + env::Transaction837(u"0001", 2, u'|') +
                       env::Transaction837(u"0002", 1, u'|') + u"GE|2|1~" + gs2 +
                       env::Transaction837(u"0003", 3, u'|') + u"GE|1|2~IEA|2|000000001~");
    const std::string claim =
        "FunctionalGroups[1]/Transactions[0]/BillingProvider[0]/Subscriber[0]";
    struct Case {
        const char* name;
        std::string at;        // the element copied
        int32_t kind;          // its element kind
        const char* written;   // what it writes ("" for no check beyond the original's)
        const char* inside;    // an element below it, or null
        const char16_t* value; // that element's value
        const char* pathAlone; // its path once it has no parent
    };
    const std::vector<Case> cases = {
        {"a segment", claim + "/Claim[1]/CLM", kSegmentElement, "CLM|C10|100|||11>B>1~", "CLM05",
         u"11>B>1", "CLM"},
        {"a group", claim + "/Claim[2]", kGroupElement,
         "CLM|C20|100|||11>B>1~HI|ABK>J020~DTP|472|D8|20261201~", "CLM/CLM01", u"C20", "Claim"},
        {"a repeated item", claim + "/Claim", kRepeatElement, "", "[1]/CLM/CLM01", u"C10", "Claim"},
        {"a message set", "FunctionalGroups[0]/Transactions", kMessageSetElement, "", "[1]/ST/ST02",
         u"0002", "Transactions"},
        {"a simple field", claim + "/Claim[1]/CLM/CLM01", kFieldElement, "C10", nullptr, nullptr,
         "CLM01"},
    };
    MessageFactory f;
    Load(f, env::X12Envelope());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MessageImpl> tree = f.Parse(text.c_str(), nullptr);
        ASSERT_TRUE(tree);
        ASSERT_EQ(platform::text::Utf16ToUtf8(tree->GetEncodedValue()),
                  platform::text::Utf16ToUtf8(text));
        MessageElement* original = tree->GetElementByPath(c.at.c_str());
        auto& inTree = dynamic_cast<InternalElement&>(*original);
        ASSERT_EQ(inTree.GetElementKind(), c.kind);
        const std::string written = platform::text::Utf16ToUtf8(original->GetEncodedValue());
        if (*c.written) {
            ASSERT_EQ(written, c.written);
        }
        MessageElement* parent = original->GetParent();
        const bool wasModified = inTree.IsModified();

        std::unique_ptr<MessageElement> clone(original->Clone());
        std::unique_ptr<MessageElement> dropped(original->Clone());
        auto& copy = dynamic_cast<InternalElement&>(*clone);
        // While the tree lives: the original's parent, index and paths, not
        // attached, nothing of the original changed.
        EXPECT_EQ(clone->GetParent(), parent);
        EXPECT_EQ(clone->GetPath(), c.at);
        EXPECT_EQ(clone->GetElementIndex(), original->GetElementIndex());
        EXPECT_EQ(inTree.IsModified(), wasModified);
        EXPECT_EQ(copy.IsModified(), wasModified);
        EXPECT_EQ(parent->GetElementAt(original->GetElementIndex()), original);
        if (c.inside) {
            EXPECT_EQ(clone->GetElementByPath(c.inside)->GetPath(),
                      original->GetElementByPath(c.inside)->GetPath());
        }
        EXPECT_EQ(platform::text::Utf16ToUtf8(clone->GetEncodedValue()), written);
        const std::vector<int32_t> findings = FindingNumbers(*clone);
        EXPECT_EQ(findings, FindingNumbers(*original));
        // A copy that goes first leaves the tree as it was.
        dropped.reset();
        EXPECT_EQ(platform::text::Utf16ToUtf8(tree->GetEncodedValue()),
                  platform::text::Utf16ToUtf8(text));

        tree.reset();
        // Writing, validating and walking without the tree.
        EXPECT_EQ(platform::text::Utf16ToUtf8(clone->GetEncodedValue()), written);
        EXPECT_EQ(clone->GetSeparatorValue(v3SepField1), u"|");
        EXPECT_EQ(clone->GetSeparatorValue(v3SepField2), u">");
        EXPECT_EQ(FindingNumbers(*clone), findings);
        EXPECT_FALSE(copy.HasParent());
        EXPECT_EQ(ParentOrNull(*clone), nullptr);
        EXPECT_EQ(clone->GetElementIndex(), 0);
        EXPECT_EQ(clone->GetPath(), c.pathAlone);
        if (c.inside) {
            MessageElement* inside = clone->GetElementByPath(c.inside);
            EXPECT_EQ(inside->GetValue(), c.value);
            // Paths below start at the copy.
            EXPECT_EQ(inside->GetPath().rfind(c.pathAlone, 0), 0u) << inside->GetPath();
            EXPECT_EQ(clone->GetElementByPath(c.inside), inside);
        }
        // A copy of the copy stands on its own too.
        std::unique_ptr<MessageElement> again(clone->Clone());
        clone.reset();
        EXPECT_EQ(platform::text::Utf16ToUtf8(again->GetEncodedValue()), written);
        EXPECT_EQ(FindingNumbers(*again), findings);
    }

    // The parent goes while the tree stays: emptying a claim drops its
    // segments, and a copy of one of them lives on without a parent.
    std::unique_ptr<MessageImpl> tree = f.Parse(text.c_str(), nullptr);
    ASSERT_TRUE(tree);
    std::unique_ptr<MessageElement> clone(
        tree->GetElementByPath((claim + "/Claim[1]/CLM").c_str())->Clone());
    std::unique_ptr<MessageElement> field(
        tree->GetElementByPath((claim + "/Claim[1]/CLM/CLM05").c_str())->Clone());
    EXPECT_EQ(clone->GetPath(), claim + "/Claim[1]/CLM");
    tree->GetElementByPath("FunctionalGroups[1]")->SetEmpty();
    EXPECT_EQ(ParentOrNull(*clone), nullptr);
    EXPECT_EQ(ParentOrNull(*field), nullptr);
    EXPECT_EQ(clone->GetPath(), "CLM");
    clone->GetElementByPath("CLM01")->SetValue(u"X99");
    EXPECT_EQ(platform::text::Utf16ToUtf8(clone->GetEncodedValue()), "CLM|X99|100|||11>B>1~");
    tree.reset();
    EXPECT_EQ(platform::text::Utf16ToUtf8(clone->GetEncodedValue()), "CLM|X99|100|||11>B>1~");
    EXPECT_EQ(platform::text::Utf16ToUtf8(field->GetEncodedValue()), "11>B>1");

    // Composites, with the separators the text's service string gave.
    MessageFactory edifact;
    Load(edifact, env::EdifactInterchange());
    const std::u16string orders = u"UNA>|.? 'UNB|UNOC>3|SENDER|RECEIVER|261214>0620|1'"
                                  u"UNH|1|ORDERS>D>96A>UN'BGM|220|PO?|123|9'"
                                  u"DTM|137>20261214>102'DTM|2>20261220>102'UNT|5|1'UNZ|1|1'";
    struct Composite {
        const char* at;
        const char* written;
        const char* pathAlone;
    };
    for (const Composite& c : {Composite{"UNH/UNH02", "ORDERS>D>96A>UN", "UNH02"},
                               Composite{"DTM[1]/DTM01", "2>20261220>102", "DTM01"}}) {
        SCOPED_TRACE(c.at);
        std::unique_ptr<MessageImpl> message = edifact.Parse(orders.c_str(), nullptr);
        ASSERT_TRUE(message);
        ASSERT_EQ(platform::text::Utf16ToUtf8(message->GetEncodedValue()),
                  platform::text::Utf16ToUtf8(orders));
        MessageElement* original = message->GetElementByPath(c.at);
        ASSERT_EQ(dynamic_cast<InternalElement&>(*original).GetElementKind(), kCompositeElement);
        std::unique_ptr<MessageElement> composite(original->Clone());
        EXPECT_EQ(composite->GetPath(), c.at);
        EXPECT_EQ(ParentOrNull(*composite), original->GetParent());
        EXPECT_EQ(platform::text::Utf16ToUtf8(composite->GetEncodedValue()), c.written);
        const std::vector<int32_t> findings = FindingNumbers(*composite);
        message.reset();
        EXPECT_EQ(platform::text::Utf16ToUtf8(composite->GetEncodedValue()), c.written);
        EXPECT_EQ(composite->GetSeparatorValue(v3SepField2), u">");
        EXPECT_EQ(FindingNumbers(*composite), findings);
        EXPECT_EQ(ParentOrNull(*composite), nullptr);
        EXPECT_EQ(composite->GetPath(), c.pathAlone);
        EXPECT_EQ(composite->GetElementByPath("C02")->GetPath(), std::string(c.pathAlone) + "/C02");
    }
}

} // namespace
} // namespace msglib
