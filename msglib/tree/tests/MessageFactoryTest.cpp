// The message factory: loading, the name table of CreateMessage, user data
// and the validation-caching flag.
#include "msglib/tree/MessageFactory.h"

#include "msglib/defs/DefinitionFile.h"

#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/instances/ValidationError.h"
#include "msglib/text/Exceptions.h"
#include "msglib/tree/MessageImpl.h"
#include "platform/fs/file.h"
#include "platform/text/text.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/EnvelopeDefinitions.h"
#include "testsupport/msglib/TinyDefinition.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace msglib {
namespace {

std::string Bytes(const testsupport::defwriter::Definition& d) {
    const std::vector<uint8_t> bytes = testsupport::defwriter::WriteDefinition(d, 857);
    return std::string(bytes.begin(), bytes.end());
}

// Sets "Alpha" (messages M1, "a.b" and one with an empty name) and "Beta"
// (M1, M2), each message of one segment.
testsupport::defwriter::Definition NamedMessages() {
    using namespace testsupport::defwriter;
    Definition d;
    for (const auto& [setName, messages] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{{"Alpha", {"M1", "a.b", ""}},
                                                                       {"Beta", {"M1", "M2"}}}) {
        MessageSet set = MessageSetNamed(setName, uint32_t(d.sets.size() + 1));
        set.segments.push_back(SegmentOf(1, "A", {TextField("F1")}, "A"));
        for (const std::string& m : messages)
            set.messages.push_back(MessageOf(m, {SegmentItem("A", 1)}));
        d.sets.push_back(std::move(set));
    }
    return d;
}

// The text of the InvalidFile a call throws, "" when it throws none.
template <class F> std::string LoadErrorOf(F&& call) {
    try {
        call();
    } catch (const InvalidFile& e) {
        return e.Text();
    }
    return "";
}

class MessageFactoryTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const testsupport::defwriter::Definition& d) {
        dir.Put(name, Bytes(d));
        return dir / name;
    }
    // "set/message" of the definition a created message is built over, by
    // position ("0/1"), or "null".
    std::string Created(MessageFactory& f, const char* name) {
        std::unique_ptr<MessageImpl> m = f.CreateMessage(name);
        if (!m) return "null";
        const MessageWarehouseDefn& w = f.Warehouse();
        for (int32_t s = 0; s < w.MessageSetCount(); ++s)
            for (int32_t i = 0; i < w.MessageSet(s).MessageCount(); ++i)
                if (&w.MessageSet(s).Message(i) == &m->Definition())
                    return std::to_string(s) + "/" + std::to_string(i);
        return "foreign";
    }

    testsupport::common::TempDir dir{"msgfactory"};
};

TEST_F(MessageFactoryTest, EmptyFactoryHasNothingToCreate) {
    MessageFactory f;
    EXPECT_FALSE(f.IsDefinitionLoaded());
    EXPECT_EQ(Created(f, "M"), "null");
    EXPECT_EQ(Created(f, ""), "null");
    EXPECT_FALSE(f.GetValidationCaching());
}

TEST_F(MessageFactoryTest, CreateMessageNameTable) {
    MessageFactory f;
    f.LoadDefinition(Write("named.pcf", NamedMessages()));
    ASSERT_TRUE(f.IsDefinitionLoaded());
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"M1", "0/0"},        // a bare name: the first set that has it
        {"m1", "0/0"},        // letter case does not matter
        {"M2", "1/1"},        // found in a later set
        {"Beta.M1", "1/0"},   // set and message joined by a point
        {"bEtA/m1", "1/0"},   // or by a slash, in any case
        {"BETA.M2", "1/1"},   //
        {"Gamma.M1", "null"}, // the set part names no set
        {"Beta.a.b", "null"}, // Beta has no message "a.b"
        {"Alpha.a.b", "0/1"}, // three words: the set, then the other two
        {"alpha/A.B", "0/1"}, //
        {"a.b", "null"},      // "a" is taken as a set name
        {"", "0/2"},          // the first message with an empty name
        {"Alpha.", "0/2"},    // an empty message part
        {".M1", "null"},      // an empty set part names no set
        {"M3", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Created(f, c.name), c.expected) << "name \"" << c.name << "\"";
    EXPECT_EQ(Created(f, nullptr), "null");
}

TEST_F(MessageFactoryTest, EmptyNameMatchesNothingWithoutAnEmptyMessageName) {
    MessageFactory f;
    f.LoadDefinition(Write("tiny.pcf", testsupport::msglib::TinyDefinition()));
    EXPECT_EQ(Created(f, ""), "null");
    EXPECT_EQ(Created(f, "m"), "0/0");
    EXPECT_EQ(Created(f, "s.M"), "0/0");
}

TEST_F(MessageFactoryTest, DefinitionWithoutSetsCountsAsNotLoaded) {
    MessageFactory f;
    testsupport::defwriter::Definition none;
    f.LoadDefinition(Write("none.pcf", none));
    EXPECT_FALSE(f.IsDefinitionLoaded());
    EXPECT_EQ(Created(f, ""), "null");
}

TEST_F(MessageFactoryTest, LoadFailuresPassAsInvalidFile) {
    MessageFactory f;
    try {
        f.LoadDefinition(dir / "missing.pcf");
        FAIL() << "a missing file loaded";
    } catch (const InvalidFile& e) {
        EXPECT_EQ(e.Text(), "Input file was not opened");
    }
    EXPECT_FALSE(f.IsDefinitionLoaded());

    // A file cut short: the earlier definition is gone as well.
    f.LoadDefinition(Write("tiny.pcf", testsupport::msglib::TinyDefinition()));
    ASSERT_TRUE(f.IsDefinitionLoaded());
    const std::string whole = Bytes(testsupport::msglib::TinyDefinition());
    dir.Put("short.pcf", whole.substr(0, whole.size() / 2));
    EXPECT_THROW(f.LoadDefinition(dir / "short.pcf"), InvalidFile);
    EXPECT_FALSE(f.IsDefinitionLoaded());
    EXPECT_EQ(Created(f, "M"), "null");
}

TEST_F(MessageFactoryTest, ValidationCachingSurvivesReload) {
    MessageFactory f;
    EXPECT_FALSE(f.GetValidationCaching());
    f.SetValidationCaching(true);
    f.LoadDefinition(Write("tiny.pcf", testsupport::msglib::TinyDefinition()));
    EXPECT_TRUE(f.GetValidationCaching());
    f.LoadDefinition(Write("named.pcf", NamedMessages()));
    EXPECT_TRUE(f.GetValidationCaching());
    EXPECT_EQ(Created(f, "M"), "null"); // the tiny definition is gone
    f.SetValidationCaching(false);
    f.LoadDefinition(Write("tiny.pcf", testsupport::msglib::TinyDefinition()));
    EXPECT_FALSE(f.GetValidationCaching());
}

TEST_F(MessageFactoryTest, UserDataOfTheDefinition) {
    testsupport::defwriter::Definition d = testsupport::msglib::TinyDefinition();
    d.userDataKeys = {u"Owner", u"Unset"};
    d.userData = {{0, u"claims desk"}};
    MessageFactory f;
    std::u16string value = u"untouched";
    EXPECT_FALSE(f.GetUserData(u"Owner", value));
    f.LoadDefinition(Write("data.pcf", d));
    EXPECT_TRUE(f.GetUserData(u"Owner", value));
    EXPECT_EQ(value, u"claims desk");
    value = u"untouched";
    EXPECT_FALSE(f.GetUserData(u"Unset", value)); // a key without a value
    EXPECT_FALSE(f.GetUserData(u"Missing", value));
    EXPECT_EQ(value, u"untouched");
}

// ---- the mapper's two forms: a parse over a whole string and a load from a
// file the caller opened

// The string form reads the whole string, zero units and all, and has no
// shortcut of its own for an empty one: the parser answers it (this
// library's parser finds no message in no text).
TEST_F(MessageFactoryTest, WideStringParseReadsTheWholeString) {
    MessageFactory tiny;
    tiny.LoadDefinition(Write("tiny.pcf", testsupport::msglib::TinyDefinition()));
    std::unique_ptr<MessageImpl> m = tiny.Parse(std::u16string(u"A*x*y~"), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetEncodedValue(), u"A*x*y~");
    EXPECT_EQ(tiny.Parse(std::u16string(), 0), nullptr);
    EXPECT_EQ(tiny.Parse(std::u16string(u"B*x~"), 0), nullptr);
    // "A*x" then a zero unit then "*y~": the zero-terminated form sees "A*x"
    // only, the string form the zero unit as part of F1's text.
    const std::u16string withZero(u"A*x\0*y~", 7);
    std::unique_ptr<MessageImpl> cut = tiny.Parse(withZero.c_str());
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->GetEncodedValue(), u"A*x~");
    std::unique_ptr<MessageImpl> whole = tiny.Parse(withZero, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetElementByPath("A/F2")->GetValue(), u"y");
}

TEST_F(MessageFactoryTest, ParseAtReadsOneMessageAfterAnother) {
    MessageFactory x12;
    x12.LoadDefinition(Write("x12.pcf", testsupport::msglib::X12Envelope()));
    const std::u16string one = testsupport::msglib::X12InterchangeText();
    // Two interchanges, then a segment no set knows, which is no part of the
    // second: it is left unread, and a reading from there gives nothing. A
    // zero unit inside the first one's text is text like any other.
    std::u16string first = one;
    first.insert(first.find(u"PREMIER") + 3, 1, u'\0');
    const std::u16string text = first + one + u"XYZ*1~";
    size_t offset = 0;
    std::unique_ptr<MessageImpl> m = x12.ParseAt(text, offset);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(offset, first.size());
    EXPECT_EQ(m->GetEncodedValue(), first);
    m = x12.ParseAt(text, offset);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(offset, text.size() - 6);
    EXPECT_EQ(m->GetEncodedValue(), one);
    std::list<ValidationError> errors;
    m->Validate(errors);
    for (const ValidationError& e : errors)
        EXPECT_NE(e.errorNumber, kUnknownSegment) << platform::text::Utf16ToUtf8(e.text);
    ParseFailure why = ParseFailure::kNone;
    EXPECT_EQ(x12.ParseAt(text, offset, &why), nullptr);
    EXPECT_EQ(why, ParseFailure::kUnrecognised);
    EXPECT_EQ(offset, text.size() - 6);
    // Unknown text where a message should begin is not passed over to the
    // interchange after it.
    const std::u16string junkFirst = u"XYZ*1~" + one;
    size_t start = 0;
    EXPECT_EQ(x12.ParseAt(junkFirst, start), nullptr);
    EXPECT_EQ(start, 0u);
    // A parse of one text still takes the unknown segment as a finding.
    m = x12.Parse(one + u"XYZ*1~", 0);
    ASSERT_NE(m, nullptr);
    errors.clear();
    m->Validate(errors);
    int unknown = 0;
    for (const ValidationError& e : errors)
        unknown += e.errorNumber == kUnknownSegment;
    EXPECT_EQ(unknown, 1);
    size_t end = text.size();
    EXPECT_EQ(x12.ParseAt(text, end), nullptr);
    EXPECT_EQ(end, text.size());
}

TEST_F(MessageFactoryTest, DefinitionFileOverTheCallersFile) {
    EXPECT_EQ(LoadErrorOf([] { DefinitionFile in(static_cast<platform::fs::File*>(nullptr)); }),
              "Could not open input file");
    platform::fs::File closed;
    EXPECT_EQ(LoadErrorOf([&] { DefinitionFile in(&closed); }), "Input file was not opened");
    MessageFactory f;
    EXPECT_EQ(LoadErrorOf([&] { f.LoadDefinition(&closed); }), "Input file was not opened");
    EXPECT_EQ(LoadErrorOf([&] { f.LoadDefinition(static_cast<platform::fs::File*>(nullptr)); }),
              "Could not open input file");
}

// A definition inside a larger file, as the mapper finds one in its mapping
// file: read from the position on, only the definition, and the file stays
// open for its owner.
TEST_F(MessageFactoryTest, LoadsFromInsideALargerFile) {
    const std::string prefix = "QUORFILE and other sections";
    const std::string suffix = "trailing bytes of the file";
    dir.Put("whole.qf", prefix + Bytes(testsupport::msglib::TinyDefinition()) + suffix);
    platform::fs::File file;
    ASSERT_TRUE(file.Open(dir / "whole.qf", platform::fs::File::Access::Read));
    ASSERT_EQ(file.Seek(int64_t(prefix.size())), int64_t(prefix.size()));
    MessageFactory f;
    f.LoadDefinition(&file);
    ASSERT_TRUE(f.IsDefinitionLoaded());
    std::unique_ptr<MessageImpl> m = f.Parse(std::u16string(u"A*x*y~"), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetEncodedValue(), u"A*x*y~");
    // Still open and usable by its owner.
    ASSERT_TRUE(file.IsOpen());
    char head[8] = {};
    EXPECT_EQ(file.ReadAt(0, head, 8), 8);
    EXPECT_EQ(std::string(head, 8), "QUORFILE");
    // The same file positioned elsewhere is no definition.
    ASSERT_EQ(file.Seek(0), 0);
    MessageFactory other;
    EXPECT_NE(LoadErrorOf([&] { other.LoadDefinition(&file); }), "");
    EXPECT_FALSE(other.IsDefinitionLoaded());
}

} // namespace
} // namespace msglib
