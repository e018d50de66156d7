// The segment reader and writer reach the same messages whether each
// candidate segment is read whole before its match entries are looked at
// (the full build) or decided on as soon as its matched fields are read:
// every message of every corpus text, read with every test definition, is
// described both ways (offsets, parse failures, written text, findings,
// every element's path and value) and the descriptions compared.
#include "msglib/fields/FullBuild.h"
#include "msglib/instances/ElementCollection.h"
#include "msglib/text/Exceptions.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "msglib/tree/SegmentImpl.h"
#include "msglib/tree/StreamParse.h"
#include "platform/text/text.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/msglib/CountFieldDefinition.h"
#include "testsupport/msglib/EnvelopeDefinitions.h"
#include "testsupport/msglib/Interchange837.h"
#include "testsupport/msglib/MessageDescription.h"
#include "testsupport/msglib/SharedTagDefinition.h"
#include "testsupport/msglib/TestDefinitionFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {
namespace {

struct Definition {
    std::string name;
    std::unique_ptr<MessageFactory> factory;
};

struct Text {
    std::string name;
    std::u16string text;
};

// Every message of the text in turn, as msgtool reads a file; then each
// message read again and checked before it is written.
std::string DescribeAll(const MessageFactory& factory, const std::u16string& text) {
    std::string out;
    size_t offset = 0;
    int read = 0;
    for (; offset < text.size() && read < 64; ++read) {
        const size_t start = offset;
        ParseFailure why = ParseFailure::kNone;
        std::unique_ptr<MessageImpl> m = factory.ParseAt(text, offset, &why);
        out += "at " + std::to_string(start) + " to " + std::to_string(offset) + ": ";
        if (!m) {
            out += std::string("no message: ") + ParseFailureText(why) + "\n";
            break;
        }
        out += "\n" + testsupport::msglib::DescribeMessage(*m);
        if (offset == start) break;
    }
    offset = 0;
    for (int again = 0; again < read && offset < text.size(); ++again) {
        const size_t start = offset;
        std::unique_ptr<MessageImpl> m = factory.ParseAt(text, offset, nullptr);
        if (!m) break;
        out += testsupport::msglib::DescribeCheckedFirst(*m);
        if (offset == start) break;
    }
    return out;
}

struct FullBuildScope {
    explicit FullBuildScope(bool on) { SetFullBuildForTesting(on); }
    ~FullBuildScope() { SetFullBuildForTesting(false); }
};

std::string Describe(const MessageFactory& factory, const std::u16string& text, bool fullBuild) {
    FullBuildScope scope(fullBuild);
    return DescribeAll(factory, text);
}

// Describes `text` both ways, expects the same, and expects the description
// to hold `line` (an element's path and value); gives the description.
std::string ExpectSameHolding(const MessageFactory& factory, const char* name,
                              const std::u16string& text, const char* line) {
    const std::string full = Describe(factory, text, true);
    EXPECT_EQ(full, Describe(factory, text, false)) << name;
    EXPECT_NE(full.find(std::string("\n") + line + "\n"), std::string::npos)
        << name << ": " << line << "\n"
        << full;
    return full;
}

std::string ValueOf(MessageElement* e) {
    return platform::text::Utf16ToUtf8(e->GetValue());
}

std::string WrittenOf(MessageElement* e) {
    return platform::text::Utf16ToUtf8(e->GetEncodedValue());
}

// The findings of validating `e`, a line each: number, path and text.
std::string FindingsOf(MessageElement* e) {
    std::list<ValidationError> found;
    e->Validate(found);
    std::string out;
    for (const ValidationError& f : found)
        out += std::to_string(f.errorNumber) + " " + f.path + " " +
               platform::text::Utf16ToUtf8(f.text) + "\n";
    return out;
}

// Reads `text` both ways and runs `edit` on each message just read, before
// anything else asked for its fields; expects the edit's answer (and
// `answer`, when given) and the whole message's description after it to be
// the same both ways.
void ExpectEditSameBothWays(const MessageFactory& factory, const std::u16string& text,
                            const char* name, const std::function<std::string(MessageImpl&)>& edit,
                            const char* answer) {
    std::string seen[2];
    for (bool fullBuild : {true, false}) {
        FullBuildScope scope(fullBuild);
        std::unique_ptr<MessageImpl> m = factory.Parse(text.c_str());
        ASSERT_NE(m, nullptr) << name;
        const std::string said = edit(*m);
        if (answer) {
            EXPECT_EQ(said, answer) << name << " full build " << fullBuild;
        }
        seen[fullBuild ? 0 : 1] = said + "\n" + testsupport::msglib::DescribeMessage(*m);
    }
    EXPECT_EQ(seen[0], seen[1]) << name;
    // Read from held bytes, so that segments read unchanged are written as
    // their bytes: the edit sees and leaves the same message. Only a text
    // that Windows-1252 holds is read so.
    const auto bytes = std::make_shared<const std::string>(platform::text::Utf16ToCp1252(text));
    if (platform::text::Cp1252ToUtf16(*bytes) != text) return;
    NarrowParserStream in(bytes->data(), uint32_t(bytes->size()));
    in.HoldInput(bytes);
    std::unique_ptr<MessageImpl> m = ParseNextFrom(factory, in);
    ASSERT_NE(m, nullptr) << name;
    const std::string said = edit(*m);
    EXPECT_EQ(said + "\n" + testsupport::msglib::DescribeMessage(*m), seen[0])
        << name << " read from held bytes";
}

// Set S, message M: a header "H*1~", then segments of tag "S" with fields
// F1 to F11. WIDE has more match entries than a trial read decides on (nine,
// F2 to F9 with "W2" to "W9" and, last, F1 with "W1"); NARROW is told apart by
// F1 = "N"; PLAIN by nothing. Each an optional item of up to nine
// occurrences, in that order, so WIDE is tried first for every segment.
testsupport::defwriter::Definition WideMatchDefinition() {
    namespace dw = testsupport::defwriter;
    dw::MessageSet set = testsupport::msglib::X12Set();
    set.segments.push_back(dw::SegmentOf(1, "H", {dw::TextField("H1")}, "H"));
    auto shared = [](uint32_t id, const std::string& name) {
        std::vector<dw::Field> fields;
        for (int f = 1; f <= 11; ++f)
            fields.push_back(dw::TextField("F" + std::to_string(f)));
        return dw::SegmentOf(id, name, std::move(fields), "S");
    };
    dw::Segment wide = shared(2, "WIDE");
    for (int f = 2; f <= 9; ++f)
        wide.matches.push_back(
            dw::Match{"F" + std::to_string(f), u"W" + std::u16string(1, char16_t(u'0' + f))});
    wide.matches.push_back(dw::Match{"F1", u"W1"});
    dw::Segment narrow = shared(3, "NARROW");
    narrow.matches.push_back(dw::Match{"F1", u"N"});
    dw::Segment plain = shared(4, "PLAIN");
    for (dw::Segment* s : {&wide, &narrow, &plain})
        set.segments.push_back(*s);
    std::vector<dw::Item> items = {dw::SegmentItem("H", 1, true)};
    for (int id = 2; id <= 4; ++id)
        items.push_back(dw::SegmentItem(set.segments[size_t(id - 1)].name, id, false, 9));
    set.messages.push_back(dw::MessageOf("M", std::move(items)));
    dw::Definition d;
    d.sets.push_back(std::move(set));
    return d;
}

// Set S, message M: a header "H*1~", then segments of tag "S" with fields K
// and A. DEFAULTED is told apart by K = "DV", K being required with that
// default; KEPT by K = "V1"; FREE has no entry of its own, and two items
// hold it: CHOSEN, whose item entry asks K = "I1", before OTHER. Each an
// optional item of up to nine occurrences, in that order.
testsupport::defwriter::Definition KeptMatchDefinition() {
    namespace dw = testsupport::defwriter;
    dw::MessageSet set = testsupport::msglib::X12Set();
    set.segments.push_back(dw::SegmentOf(1, "H", {dw::TextField("H1")}, "H"));
    dw::Segment defaulted =
        dw::SegmentOf(2, "DEFAULTED", {dw::TextField("K", true), dw::TextField("A")}, "S");
    defaulted.fields[0].defaultValue = u"DV";
    defaulted.matches.push_back(dw::Match{"K", u"DV"});
    dw::Segment kept = dw::SegmentOf(3, "KEPT", {dw::TextField("K"), dw::TextField("A")}, "S");
    kept.matches.push_back(dw::Match{"K", u"V1"});
    dw::Segment free = dw::SegmentOf(4, "FREE", {dw::TextField("K"), dw::TextField("A")}, "S");
    for (dw::Segment* segment : {&defaulted, &kept, &free})
        set.segments.push_back(std::move(*segment));
    dw::Item chosen = dw::SegmentItem("CHOSEN", 4, false, 9);
    chosen.matches.push_back(dw::Match{"K", u"I1"});
    set.messages.push_back(dw::MessageOf(
        "M", {dw::SegmentItem("H", 1, true), dw::SegmentItem("DEFAULTED", 2, false, 9),
              dw::SegmentItem("KEPT", 3, false, 9), std::move(chosen),
              dw::SegmentItem("OTHER", 4, false, 9)}));
    dw::Definition d;
    d.sets.push_back(std::move(set));
    return d;
}

// Fixed width: a header record "HXXXX", then 6-wide records of tag "D" with
// fields Code (2 wide, required, default "DV") and Rest (3 wide). DEFAULTED
// is told apart by Code = "DV", ANY by nothing; each an optional item of up
// to nine occurrences, in that order. A blank Code reads as an empty value,
// which its element shows as the default.
testsupport::defwriter::Definition FixedDefaultDefinition() {
    namespace dw = testsupport::defwriter;
    dw::Definition d = testsupport::msglib::SharedTagWidthsDefinition();
    dw::MessageSet& set = d.sets.front();
    set.segments.resize(1);
    set.messages.clear();
    auto field = [](const std::string& name, uint32_t width) {
        dw::Field f = dw::TextField(name, true, width);
        f.minLength = width;
        return f;
    };
    dw::Segment defaulted =
        dw::SegmentOf(2, "DEFAULTED", {field("Code", 2), field("Rest", 3)}, "D");
    defaulted.fields[0].defaultValue = u"DV";
    defaulted.matches.push_back(dw::Match{"Code", u"DV"});
    set.segments.push_back(std::move(defaulted));
    set.segments.push_back(dw::SegmentOf(3, "ANY", {field("Code", 2), field("Rest", 3)}, "D"));
    set.messages.push_back(dw::MessageOf("M", {dw::SegmentItem("H", 1, true),
                                               dw::SegmentItem("DEFAULTED", 2, false, 9),
                                               dw::SegmentItem("ANY", 3, false, 9)}));
    return d;
}

// Set S, message M: a header "H*1~", then up to nine segments SEG of tag
// "S" with fields A, composite P and B. P's components: C1 (at most three
// long), C2 (required), C3 and the number C4. The set writes a Null value as
// two double quotes. After them, up to nine segments RSEG of tag "R" whose P
// repeats up to three times, then up to nine DSEG of tag "D" whose P is
// the required composite CD: D1, D2 (required, its default "DF") and D3.
testsupport::defwriter::Definition KeptCompositeDefinition() {
    namespace dw = testsupport::defwriter;
    dw::MessageSet set = testsupport::msglib::X12Set();
    set.separators[v3SepNull] = testsupport::msglib::Fixed("\"\"", 1);
    set.composites.push_back(
        dw::CompositeOf(1, "CP",
                        {dw::TextField("C1", false, 3), dw::TextField("C2", true),
                         dw::TextField("C3"), dw::NumberField("C4", 1)}));
    set.segments.push_back(dw::SegmentOf(1, "H", {dw::TextField("H1")}, "H"));
    set.segments.push_back(dw::SegmentOf(
        2, "SEG", {dw::TextField("A"), dw::CompositeField("P", 1), dw::TextField("B")}, "S"));
    dw::Field repeated = dw::CompositeField("P", 1);
    repeated.maxRepeats = 3;
    set.segments.push_back(
        dw::SegmentOf(3, "RSEG", {dw::TextField("A"), repeated, dw::TextField("B")}, "R"));
    dw::Field defaulted = dw::TextField("D2", true);
    defaulted.defaultValue = u"DF";
    set.composites.push_back(
        dw::CompositeOf(2, "CD", {dw::TextField("D1"), defaulted, dw::TextField("D3")}));
    set.segments.push_back(dw::SegmentOf(
        4, "DSEG", {dw::TextField("A"), dw::CompositeField("P", 2, true), dw::TextField("B")},
        "D"));
    set.messages.push_back(dw::MessageOf(
        "M", {dw::SegmentItem("H", 1, true), dw::SegmentItem("SEG", 2, false, 9),
              dw::SegmentItem("RSEG", 3, false, 9), dw::SegmentItem("DSEG", 4, false, 9)}));
    dw::Definition d;
    d.sets.push_back(std::move(set));
    return d;
}

// Set S, message M: a header "H*1~", then up to nine segments SEG of tag
// "S" with fields SEL, V and LAST. V takes the type SEL names: "N" an
// integer, "Z" the custom type ZIP (five digits, then ":" and four more,
// the component separator exempt from escaping), "P" the plain custom
// number PN, "C" the composite PAIR; any other value, text.
testsupport::defwriter::Definition VariableKeptDefinition() {
    namespace dw = testsupport::defwriter;
    dw::Definition d;
    d.hasVariableFields = true;
    std::vector<bool> exempt(22, false);
    exempt[v3SepField2] = true;
    d.customTypes.push_back(dw::CustomType{"ZIP", 7, 4, false, exempt, 0, u"[0-9]{5}(:[0-9]{4})?"});
    d.customTypes.push_back(dw::CustomType{"PN", 9, 1, true, std::vector<bool>(22, false), 0, u""});
    dw::MessageSet set = testsupport::msglib::X12Set();
    set.composites.push_back(
        dw::CompositeOf(5, "PAIR", {dw::TextField("P1"), dw::TextField("P2")}));
    dw::Field variable = dw::NumberField("V", 11);
    variable.variable.selectorField = 0;
    variable.variable.basicTypes = {{u"N", 1}};
    variable.variable.namedTypes = {{u"Z", 7}, {u"P", 9}, {u"C", 5}};
    set.segments.push_back(dw::SegmentOf(1, "H", {dw::TextField("H1")}, "H"));
    set.segments.push_back(
        dw::SegmentOf(2, "SEG", {dw::TextField("SEL"), variable, dw::TextField("LAST")}, "S"));
    set.messages.push_back(
        dw::MessageOf("M", {dw::SegmentItem("H", 1, true), dw::SegmentItem("SEG", 2, false, 9)}));
    d.sets.push_back(std::move(set));
    return d;
}

class FullBuildDifferential : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        definitions_ = new std::vector<Definition>;
        auto load = [](const std::string& name, const testsupport::defwriter::Definition& d) {
            const std::vector<uint8_t> bytes = testsupport::defwriter::WriteDefinition(
                d, testsupport::msglib::kTestDefinitionVersion);
            dir().Put(name, std::string(bytes.begin(), bytes.end()));
            auto factory = std::make_unique<MessageFactory>();
            factory->LoadDefinition(dir() / name);
            definitions_->push_back({name, std::move(factory)});
        };
        for (const auto& file : testsupport::msglib::TestDefinitionFiles())
            load(file.fileName, file.definition);
        load("shared-tag.pcf", testsupport::msglib::SharedTagDefinition());
        load("wide-match.pcf", WideMatchDefinition());
        load("read-alike.pcf", testsupport::msglib::SharedTagWidthsDefinition());
        load("kept-match.pcf", KeptMatchDefinition());
        load("fixed-default.pcf", FixedDefaultDefinition());
        load("kept-composite.pcf", KeptCompositeDefinition());
        load("count-fields.pcf", testsupport::msglib::CountFieldDefinition());
        load("variable-kept.pcf", VariableKeptDefinition());
        auto shipped = std::make_unique<MessageFactory>();
        shipped->LoadDefinition(X12_837_DEFINITION);
        definitions_->push_back({"x12-837.pcf", std::move(shipped)});
    }
    static void TearDownTestSuite() {
        delete definitions_;
        definitions_ = nullptr;
    }
    static testsupport::common::TempDir& dir() {
        static testsupport::common::TempDir d{"fullbuild"};
        return d;
    }
    static const MessageFactory& Factory(const std::string& name) {
        for (const Definition& d : *definitions_)
            if (d.name == name) return *d.factory;
        throw std::runtime_error("no definition " + name);
    }

    // Every text read with every definition, both ways.
    static void ExpectSameEverywhere(const std::vector<Text>& texts) {
        for (const Text& t : texts)
            for (const Definition& d : *definitions_)
                EXPECT_EQ(Describe(*d.factory, t.text, true), Describe(*d.factory, t.text, false))
                    << t.name << " read with " << d.name;
    }

    static std::vector<Definition>* definitions_;
};

std::vector<Definition>* FullBuildDifferential::definitions_ = nullptr;

std::vector<Text> FilesOf(const std::string& folder, size_t skip = 0,
                          const std::string& head = "") {
    std::vector<Text> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = testsupport::common::ReadWholeFile(entry.path().string());
        if (bytes.size() < skip) continue;
        out.push_back({entry.path().filename().string(),
                       platform::text::Cp1252ToUtf16(head + bytes.substr(skip))});
    }
    return out;
}

TEST_F(FullBuildDifferential, TestTextsAndSamples) {
    namespace env = testsupport::msglib;
    std::vector<Text> texts = {
        {"tiny", u"A*x*y~A*z~"},
        {"x12 interchange", env::X12InterchangeText()},
        {"edifact", env::EdifactText()},
        {"hl7", env::Hl7Text()},
        {"fixed width", env::FixedWidthText()},
        {"three claims", env::Institutional837Interchange(3)},
    };
    for (const char* folder :
         {X12_SAMPLES_DIR, MSGTOOL_TESTS_DIR "/x12", MSGTOOL_TESTS_DIR "/broken"})
        for (Text& t : FilesOf(folder))
            if (t.name.find("LICENSE") == std::string::npos &&
                t.name.find(".md") == std::string::npos)
                texts.push_back(std::move(t));
    ExpectSameEverywhere(texts);
}

// Every message of a text read one after another from a stream, each
// described with the bytes it is written as: from the text's Windows-1252
// bytes through the narrow stream, written out as bytes a part at a time,
// or from the widened text, written whole and then narrowed.
std::string DescribeStreamed(const MessageFactory& factory, const std::string& bytes, bool narrow) {
    const std::u16string wide = platform::text::Cp1252ToUtf16(bytes);
    std::string out;
    size_t offset = 0;
    for (int read = 0; offset < bytes.size() && read < 64; ++read) {
        ParseFailure why = ParseFailure::kNone;
        std::unique_ptr<MessageImpl> m;
        const size_t start = offset;
        std::string written;
        if (narrow) {
            // The stream's bytes held for the message, as msgtool holds them.
            const auto held = std::make_shared<const std::string>(bytes);
            NarrowParserStream in(held->data() + offset, uint32_t(held->size() - offset));
            in.HoldInput(held);
            m = ParseNextFrom(factory, in, &why);
            offset = size_t(in.GetCurrent() - held->data());
            if (m) m->WriteEncodedBytes([&](std::string_view part) { written += part; });
        } else {
            StringParserStream in(wide.data() + offset, uint32_t(wide.size() - offset));
            m = ParseNextFrom(factory, in, &why);
            offset = size_t(in.GetCurrent() - wide.data());
            if (m) written = platform::text::Utf16ToCp1252(m->GetEncodedValue());
        }
        out += "at " + std::to_string(start) + " to " + std::to_string(offset) + ": ";
        if (!m) {
            out += std::string("no message: ") + ParseFailureText(why) + "\n";
            break;
        }
        out += "\n" + testsupport::msglib::DescribeMessage(*m) + "written: " + written + "\n";
        if (offset == start) break;
    }
    return out;
}

// Every element's line, path and value, in document order, as a printing
// walk shows them: a segment's kept fields whose text gives their value are
// shown from that text (the segment's path and the field's name), counted in
// `fromText`, the others through their elements.
void PrintWalk(InternalElement* e, std::string& out, size_t& fromText) {
    std::string line;
    e->BuildPath(line);
    const bool built = !line.empty();
    if (!built) line = e->GetName();
    const int32_t type = e->GetNodeType();
    if (type == v3Primitive) {
        out += line + " = " + platform::text::Utf16ToUtf8(e->GetValue()) + "\n";
        return;
    }
    out += line + "\n";
    const auto element = [&](MessageElement& field) {
        PrintWalk(dynamic_cast<InternalElement*>(&field), out, fromText);
    };
    if (e->GetElementKind() == kSegmentElement) {
        auto& segment = static_cast<SegmentImpl&>(*e);
        if (!built) {
            segment.VisitPresentFields(element);
            return;
        }
        segment.VisitPresentFields(element, [&](int32_t index, const std::u16string& value) {
            ++fromText;
            out += line + "/" + std::string(segment.Definition()->Field(index).Name().View()) +
                   " = " + platform::text::Utf16ToUtf8(value) + "\n";
        });
        segment.DropWalkState();
        return;
    }
    const bool occurrences = type == v3Repeating || type == v3MessageSet;
    const ElementCollection children = e->GetElementCollection(occurrences ? "[*]" : "*");
    for (int32_t i = 0; i < children.GetElementCount(); ++i)
        element(*children.GetElementAt(i));
}

std::string PrintedMessages(const MessageFactory& factory, const std::u16string& text,
                            bool fullBuild, size_t& fromText) {
    FullBuildScope scope(fullBuild);
    std::string out;
    size_t offset = 0;
    for (int read = 0; offset < text.size() && read < 64; ++read) {
        const size_t start = offset;
        std::unique_ptr<MessageImpl> m = factory.ParseAt(text, offset, nullptr);
        if (!m) break;
        PrintWalk(m.get(), out, fromText);
        out += platform::text::Utf16ToUtf8(m->GetEncodedValue()) + "\n";
        if (offset == start) break;
    }
    return out;
}

// A walk that shows kept fields from their text shows what the elements of
// a full build show, for every test text and sample read with every
// definition: null, empty required and computed fields, numbers to
// normalise and variable-typed fields fall back to their elements.
TEST_F(FullBuildDifferential, FieldsPrintedFromTheirKeptTextShowWhatTheirElementsShow) {
    namespace env = testsupport::msglib;
    std::vector<Text> texts = {
        {"x12 interchange", env::X12InterchangeText()},
        {"edifact", env::EdifactText()},
        {"hl7", env::Hl7Text()},
        {"fixed width", env::FixedWidthText()},
        {"three claims", env::Institutional837Interchange(3)},
    };
    for (const char* folder : {X12_SAMPLES_DIR, MSGTOOL_TESTS_DIR "/x12"})
        for (Text& t : FilesOf(folder))
            if (t.name.find("LICENSE") == std::string::npos &&
                t.name.find(".md") == std::string::npos)
                texts.push_back(std::move(t));
    size_t fromText = 0;
    for (const Text& t : texts) {
        for (const Definition& d : *definitions_) {
            size_t none = 0;
            const std::string full = PrintedMessages(*d.factory, t.text, true, none);
            EXPECT_EQ(none, 0u);
            EXPECT_EQ(PrintedMessages(*d.factory, t.text, false, fromText), full)
                << t.name << " read with " << d.name;
        }
    }
    // The walk did show kept fields from their text.
    EXPECT_GT(fromText, 100u);
}

TEST_F(FullBuildDifferential, ReadFromBytesAndWrittenAsBytesAsFromTheWidenedText) {
    namespace env = testsupport::msglib;
    std::vector<Text> texts = {
        {"tiny", u"A*x*y~A*z~"},
        {"above ascii", u"A*\u00E9\u20AC*\u0081\u0178~A*\u00FF~"},
        {"x12 interchange", env::X12InterchangeText()},
        {"edifact", env::EdifactText()},
        {"hl7", env::Hl7Text()},
        {"fixed width", env::FixedWidthText()},
        // Long enough to be written out in several parts.
        {"claims", env::Institutional837Interchange(200)},
    };
    for (const char* folder :
         {X12_SAMPLES_DIR, MSGTOOL_TESTS_DIR "/x12", MSGTOOL_TESTS_DIR "/broken"})
        for (Text& t : FilesOf(folder))
            if (t.name.find("LICENSE") == std::string::npos &&
                t.name.find(".md") == std::string::npos)
                texts.push_back(std::move(t));
    for (const Text& t : texts) {
        const std::string bytes = platform::text::Utf16ToCp1252(t.text);
        ASSERT_EQ(platform::text::Cp1252ToUtf16(bytes), t.text) << t.name;
        for (const Definition& d : *definitions_)
            EXPECT_EQ(DescribeStreamed(*d.factory, bytes, true),
                      DescribeStreamed(*d.factory, bytes, false))
                << t.name << " read with " << d.name;
    }
    // The claims' interchange nests its transactions in messages of their
    // own: their text is handed on in parts as well, none near the whole.
    const std::string claims = platform::text::Utf16ToCp1252(env::Institutional837Interchange(400));
    NarrowParserStream in(claims.data(), uint32_t(claims.size()));
    std::unique_ptr<MessageImpl> m = ParseNextFrom(Factory("x12-837.pcf"), in);
    ASSERT_NE(m, nullptr);
    size_t parts = 0, largest = 0;
    m->WriteEncodedBytes([&](std::string_view part) {
        ++parts;
        largest = std::max(largest, part.size());
    });
    EXPECT_GT(parts, 1u);
    EXPECT_LT(largest, claims.size() / 2);
}

// A character that Windows-1252 lacks, set after reading, is written as
// '?' whichever way the message is written.
TEST_F(FullBuildDifferential, CharactersWithoutAByteAreWrittenAsAQuestionMark) {
    const std::string bytes = "A*x*y~";
    NarrowParserStream in(bytes.data(), uint32_t(bytes.size()));
    std::unique_ptr<MessageImpl> m = ParseNextFrom(Factory("tiny.pcf"), in);
    ASSERT_NE(m, nullptr);
    m->GetElementByPath("A/F1")->SetValue(u"\u4E00\U0001F600\u00E9");
    std::string written;
    m->WriteEncodedBytes([&](std::string_view part) { written += part; });
    EXPECT_EQ(written, "A*??\xE9*y~");
    EXPECT_EQ(written, platform::text::Utf16ToCp1252(m->GetEncodedValue()));
}

TEST_F(FullBuildDifferential, SharedTagCandidates) {
    // Each line one message: the candidate that fits is found after others
    // failed early, late, on an empty or missing field, or not at all.
    const std::vector<Text> texts = {
        {"first field", u"H*1~S*V1*x~S*Q*AB*c:Z*7~S*V2*q**12~"},
        {"later field", u"H*1~S*V9*AA~S*V1~S*V2*AB~"},
        {"two fields", u"H*1~S*V2*x**4~S*V2*x**A~S*V2~"},
        {"component", u"H*1~S*W*x*a:Z~S*W*x*a:Y~S*W*x*Z~"},
        {"empty first field", u"H*1~S**AA~S*~S~S*V1~"},
        {"too long and extra data", u"H*1~S*V1XX*x~S*V1*x*a:b:c*1*extra~S*V2*x**1x~"},
        {"cut short", u"H*1~S*V"},
        {"no segment separator", u"H*1~S*V1*AA*P:Z*3"},
        {"unknown tags between", u"H*1~T*V1~S*V1~U~S*V2*AA**9~"},
        {"fill around the matched value", u"H*1~S* V1*x~S*V1 *AB~S*  *AA~S*V2 *x** 4 ~"},
        {"repeat and component marks in a matched field", u"H*1~S*V1^V1*x~S*V1:Q*AA~S*Q*A^B~"},
        {"line breaks around segments", u"H*1~\r\nS*V1*x~\r\nS*Q*AB~\nS*V2~"},
    };
    const MessageFactory& shared = Factory("shared-tag.pcf");
    for (const Text& t : texts)
        EXPECT_EQ(Describe(shared, t.text, true), Describe(shared, t.text, false)) << t.name;
    ExpectSameEverywhere(texts);
}

TEST_F(FullBuildDifferential, SharedTagTextIsReadAsDefined) {
    // The candidates are told apart as their match entries say, whichever
    // way they are read.
    const std::u16string text = u"H*1~S*V1*x~S*Q*AB~S*V2*x**4~S*W*x*a:Z~S*V3~";
    for (bool fullBuild : {true, false}) {
        const std::string d = Describe(Factory("shared-tag.pcf"), text, fullBuild);
        for (const char* line : {"FIRST[0]/K = V1", "LATER[0]/A = AB", "BOTH[0]/N = 4",
                                 "COMPONENT[0]/P/C2 = Z", "PLAIN[0]/K = V3"})
            EXPECT_NE(d.find(std::string("\n") + line + "\n"), std::string::npos)
                << line << " full build " << fullBuild << "\n"
                << d;
        EXPECT_EQ(d.find("finding"), std::string::npos) << d;
    }
}

TEST_F(FullBuildDifferential, CandidateWithMoreMatchEntriesThanATrialReadDecidesOn) {
    // WIDE is too wide for the early check and is always read whole; the
    // segments after it are told apart by their first field, which only
    // WIDE's last entry names, so an early check that cut its entries short
    // or gave it up would choose differently.
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<const char*> lines; // what the description must hold
    };
    const std::vector<Case> cases = {
        {"every entry holds",
         u"H*1~S*W1*W2*W3*W4*W5*W6*W7*W8*W9*x*y~",
         {"WIDE[0]/F1 = W1", "WIDE[0]/F9 = W9", "WIDE[0]/F11 = y"}},
        {"only the last entry fails, on the first field",
         u"H*1~S*N*W2*W3*W4*W5*W6*W7*W8*W9*x~",
         {"NARROW[0]/F1 = N", "NARROW[0]/F9 = W9"}},
        {"the ninth field fails",
         u"H*1~S*W1*W2*W3*W4*W5*W6*W7*W8*X9*x~",
         {"PLAIN[0]/F1 = W1", "PLAIN[0]/F9 = X9"}},
        {"the ninth field is missing", u"H*1~S*W1*W2*W3*W4*W5*W6*W7*W8~", {"PLAIN[0]/F8 = W8"}},
        {"one of each, in item order",
         u"H*1~S*W1*W2*W3*W4*W5*W6*W7*W8*W9~S*W1*W2*W3*W4*W5*W6*W7*W8*W9*z~S*N*a~"
         u"S*W1*W2*W3*W4*W5*W6*W7*W8*W9~",
         {"WIDE[0]/F9 = W9", "WIDE[1]/F10 = z", "NARROW[0]/F2 = a", "PLAIN[0]/F1 = W1"}},
    };
    const MessageFactory& wide = Factory("wide-match.pcf");
    for (const Case& c : cases) {
        const std::string full = Describe(wide, c.text, true);
        EXPECT_EQ(full, Describe(wide, c.text, false)) << c.name;
        for (const char* line : c.lines)
            EXPECT_NE(full.find(std::string("\n") + line + "\n"), std::string::npos)
                << c.name << ": " << line << "\n"
                << full;
        EXPECT_EQ(full.find("finding"), std::string::npos) << c.name << "\n" << full;
    }
}

TEST_F(FullBuildDifferential, EditsAfterReadingGiveTheSameMessageBothWays) {
    // Each edit runs on a message just read, before anything else asked for
    // its fields, and answers what it saw; then the whole message is
    // described.
    const std::string bytes = testsupport::common::ReadWholeFile(
        std::string(X12_SAMPLES_DIR) + "/837_005010X223A3_institutional-claim.837i");
    const std::u16string text = platform::text::Cp1252ToUtf16(bytes);
    const std::string n4 = "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2010AA/N4";
    // CLM05 reads "14:A:1"; the fourth HI's first composite "BE:A2:::15.31".
    const std::string claim = "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/"
                              "Loop2300[0]";
    const std::string clm = claim + "/CLM", clm05 = claim + "/CLM/CLM05";
    const std::string hi = claim + "/HI[3]/HI01";
    auto at = [](MessageElement& m, const std::string& path) {
        return m.GetElementByPath(path.c_str());
    };
    auto value = ValueOf;
    auto written = WrittenOf;
    auto findings = FindingsOf;
    struct Edit {
        const char* name;
        std::function<std::string(MessageImpl&)> run;
        // What the edit must answer both ways, when the case says.
        const char* answer = nullptr;
    };
    const std::vector<Edit> edits = {
        {"a clone keeps its values when the original changes",
         [&](MessageImpl& m) {
             std::unique_ptr<MessageElement> clone(m.Clone());
             at(m, n4 + "/N401")->SetValue(u"CHANGED");
             return testsupport::msglib::DescribeMessage(*clone);
         }},
        {"one field set, the others written as read",
         [&](MessageImpl& m) {
             at(m, n4 + "/N402")->SetValue(u"NY");
             return platform::text::Utf16ToUtf8(at(m, n4)->GetEncodedValue());
         }},
        {"a segment emptied",
         [&](MessageImpl& m) {
             MessageElement* segment = at(m, n4);
             segment->SetEmpty();
             return std::to_string(segment->IsEmpty()) +
                    platform::text::Utf16ToUtf8(segment->GetEncodedValue());
         }},
        {"a segment's presence, collection and text before its fields",
         [&](MessageImpl& m) {
             MessageElement* segment = at(m, n4);
             return std::to_string(segment->IsEmpty()) + " " +
                    std::to_string(segment->GetElementCollection("*").GetElementCount()) + " " +
                    platform::text::Utf16ToUtf8(segment->GetEncodedValue());
         }},
        {"validated before it is written, twice",
         [&](MessageImpl& m) {
             std::string out;
             for (int pass = 0; pass < 2; ++pass) {
                 std::list<ValidationError> findings;
                 m.Validate(findings);
                 for (const ValidationError& f : findings)
                     out += std::to_string(f.errorNumber) + " " + f.path + "\n";
                 out += platform::text::Utf16ToUtf8(m.GetEncodedValue()) + "\n";
             }
             return out;
         }},
        {"one field of a read segment set, the whole message written",
         [&](MessageImpl& m) {
             at(m, n4 + "/N402")->SetValue(u"NY");
             return platform::text::Utf16ToUtf8(m.GetEncodedValue());
         }},
        {"a field's element made and left as read, the whole message written",
         [&](MessageImpl& m) {
             const std::string seen = value(at(m, n4 + "/N401"));
             return seen + "\n" + platform::text::Utf16ToUtf8(m.GetEncodedValue());
         }},
        {"the component separator changed to a letter values read hold",
         [&](MessageImpl& m) {
             at(m, "ISA/ISA16")->SetValue(u"E");
             return platform::text::Utf16ToUtf8(m.GetEncodedValue());
         }},
        {"the field separator asked for, then the message written twice",
         [&](MessageImpl& m) {
             const std::string first = platform::text::Utf16ToUtf8(m.GetEncodedValue());
             return first + "\n" + platform::text::Utf16ToUtf8(m.GetEncodedValue());
         }},
        {"a segment's text set anew",
         [&](MessageImpl& m) {
             MessageElement* segment = at(m, n4);
             segment->SetEncodedValue(u"N4*ALBANY*NY*12207~");
             return value(at(*segment, "N401")) + value(at(*segment, "N403"));
         }},
        {"a composite cloned before its components were asked for, then the original changed",
         [&](MessageImpl& m) {
             MessageElement* composite = at(m, clm05);
             std::unique_ptr<MessageElement> clone(composite->Clone());
             at(*composite, "C02302")->SetValue(u"B");
             return written(clone.get()) + " " + value(at(*clone, "C02303")) + " " +
                    written(composite);
         },
         "14:A:1 1 14:B:1"},
        {"a segment cloned before its composite was asked for, then the composite emptied",
         [&](MessageImpl& m) {
             std::unique_ptr<MessageElement> clone(at(m, clm)->Clone());
             at(m, clm05)->SetEmpty();
             return written(clone.get()) + " " + value(at(*clone, "CLM05/C02301")) + " " +
                    written(at(m, clm));
         },
         "CLM*756048Q*89.93***14:A:1*Y*A*Y*Y~ 14 CLM*756048Q*89.93****Y*A*Y*Y~"},
        {"one component set, the others written as read",
         [&](MessageImpl& m) {
             at(m, hi + "/C02202")->SetValue(u"A3");
             return written(at(m, hi)) + " " + value(at(m, hi + "/C02205"));
         },
         "BE:A3:::15.31 15.31"},
        {"a composite's presence, findings, collection and text before its components",
         [&](MessageImpl& m) {
             MessageElement* composite = at(m, hi);
             return std::to_string(composite->IsEmpty()) + std::to_string(composite->IsNull()) +
                    " " + findings(composite) + findings(at(m, clm)) +
                    std::to_string(composite->GetElementCollection("*").GetElementCount()) + " " +
                    written(composite);
         },
         "00 3 BE:A2:::15.31"},
        {"a composite emptied, then a component asked for",
         [&](MessageImpl& m) {
             MessageElement* composite = at(m, clm05);
             composite->SetEmpty();
             return std::to_string(composite->IsEmpty()) + " [" + value(at(*composite, "C02302")) +
                    "] " + written(at(m, clm));
         },
         "1 [] CLM*756048Q*89.93****Y*A*Y*Y~"},
        {"a composite's text set anew",
         [&](MessageImpl& m) {
             MessageElement* composite = at(m, clm05);
             composite->SetEncodedValue(u"11:B:7");
             return value(at(*composite, "C02301")) + value(at(*composite, "C02303")) + " " +
                    written(at(m, clm));
         },
         "117 CLM*756048Q*89.93***11:B:7*Y*A*Y*Y~"},
    };
    const MessageFactory& shipped = Factory("x12-837.pcf");
    for (const Edit& e : edits)
        ExpectEditSameBothWays(shipped, text, e.name, e.run, e.answer);
    // Values the writer writes otherwise than read: numbers it normalises,
    // fill it trims, trailing empty fields it drops, a component separator
    // inside a simple field.
    std::u16string rewritten = text;
    for (const auto& [from, to] : std::vector<std::pair<std::u16string, std::u16string>>{
             {u"CLM*756048Q*89.93*", u"CLM*756048Q*089.930*"},
             {u"N4*", u"N4*  "},
             {u"~\nDMG*", u"~\nNTE**~\nDMG*"},
             {u"NM1*41*2*", u"NM1*41*2*A:B*"},
             {u"~\nSBR*", u"**~\nSBR*"}}) {
        const size_t at = rewritten.find(from);
        if (at != std::u16string::npos) rewritten.replace(at, from.size(), to);
    }
    ASSERT_NE(rewritten, text);
    // The edits whose answer depends on the sample's own values are left out.
    for (const Edit& e : edits)
        if (!e.answer) ExpectEditSameBothWays(shipped, rewritten, e.name, e.run, nullptr);

    // A segment cloned before any of its fields was asked for, then the
    // original changed.
    std::string clones[2];
    for (bool fullBuild : {true, false}) {
        FullBuildScope scope(fullBuild);
        std::unique_ptr<MessageImpl> m = Factory("shared-tag.pcf").Parse(u"H*1~S*V3*QQ~");
        ASSERT_NE(m, nullptr);
        MessageElement* segment = at(*m, "PLAIN[0]");
        std::unique_ptr<MessageElement> clone(segment->Clone());
        at(*segment, "K")->SetValue(u"ZZ");
        clones[fullBuild ? 0 : 1] = platform::text::Utf16ToUtf8(clone->GetEncodedValue()) + " " +
                                    value(at(*clone, "K")) + " " + value(at(*clone, "A")) + " " +
                                    platform::text::Utf16ToUtf8(segment->GetEncodedValue());
    }
    EXPECT_EQ(clones[0], "S*V3*QQ~ V3 QQ S*ZZ*QQ~");
    EXPECT_EQ(clones[1], clones[0]);
}

TEST_F(FullBuildDifferential, ValuesKeptByTheirPlaceInHeldBytesGiveTheSameMessage) {
    // Read from held bytes, a value that is its token's bytes is kept as its
    // place in them. Values asked before and after an edit, a release
    // character, a number the writer normalises, characters above ASCII:
    // each edit sees and leaves what the full build does.
    const std::string bytes = testsupport::common::ReadWholeFile(
        std::string(X12_SAMPLES_DIR) + "/837_005010X223A3_institutional-claim.837i");
    std::u16string x12 = platform::text::Cp1252ToUtf16(bytes);
    for (const auto& [from, to] : std::vector<std::pair<std::u16string, std::u16string>>{
             {u"CLM*756048Q*89.93*", u"CLM*756048Q*089.930*"},
             {u"N3*", u"N3*\u00e9\u00ff\u00a0 "}}) {
        const size_t at = x12.find(from);
        ASSERT_NE(at, std::u16string::npos);
        x12.replace(at, from.size(), to);
    }
    const std::string claim = "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/"
                              "Loop2300[0]";
    const std::string n4 = "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2010AA/N4";
    auto at = [](MessageElement& m, const std::string& path) {
        return m.GetElementByPath(path.c_str());
    };
    ExpectEditSameBothWays(
        Factory("x12-837.pcf"), x12, "values asked, one set, asked again, written",
        [&](MessageImpl& m) {
            std::string out = ValueOf(at(m, n4 + "/N401")) + "|" + ValueOf(at(m, n4 + "/N403")) +
                              "|" + ValueOf(at(m, claim + "/CLM/CLM02")) + "\n";
            at(m, n4 + "/N402")->SetValue(u"NY");
            at(m, claim + "/CLM/CLM02")->SetValue(u"12.5");
            out += ValueOf(at(m, n4 + "/N401")) + "|" + ValueOf(at(m, n4 + "/N402")) + "|" +
                   ValueOf(at(m, n4 + "/N403")) + "|" + ValueOf(at(m, claim + "/CLM/CLM02")) +
                   "\n" + WrittenOf(at(m, n4)) + WrittenOf(at(m, claim + "/CLM")) + "\n";
            return out + platform::text::Utf16ToUtf8(m.GetEncodedValue());
        },
        nullptr);
    ExpectEditSameBothWays(
        Factory("x12-837.pcf"), x12, "a number normalised, a value above ASCII",
        [&](MessageImpl& m) {
            return ValueOf(at(m, claim + "/CLM/CLM02")) + "|" +
                   ValueOf(at(m, "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/"
                                 "Loop2010AA/N3/N301")) +
                   "|" + FindingsOf(&m) + platform::text::Utf16ToUtf8(m.GetEncodedValue());
        },
        nullptr);
    // "?+" releases the plus of "PO+123"; its value is not its token's
    // bytes, the others of the segment are.
    ExpectEditSameBothWays(
        Factory("edifact.pcf"), testsupport::msglib::EdifactText(), "a release character",
        [&](MessageImpl& m) {
            std::string out;
            for (const char* path : {"BGM/BGM01", "BGM/BGM02", "BGM/BGM03"}) {
                MessageElement* e = nullptr;
                try {
                    e = m.GetElementByPath(path);
                } catch (const BadParameter&) {
                }
                out += std::string(path) + "=" + (e ? ValueOf(e) : "-") + "\n";
            }
            return out + platform::text::Utf16ToUtf8(m.GetEncodedValue());
        },
        nullptr);
}

TEST_F(FullBuildDifferential, ValuesOfBytesPastAsciiGiveOneAnswerReadAsBytesOrAsText) {
    // Simple fields whose bytes are 0x80 to 0xFF: 0x80 to 0x9F stand for
    // other characters (U+20AC, U+0152, U+2122), 0xA0 to 0xFF for their own;
    // one value of each kind alone, one mixed, one padded. Read from held
    // bytes, each value, edited or not, and the written message are what
    // the read of the text gives.
    const std::string bytes = testsupport::common::ReadWholeFile(
        std::string(X12_SAMPLES_DIR) + "/837_005010X223A3_institutional-claim.837i");
    std::u16string x12 = platform::text::Cp1252ToUtf16(bytes);
    for (const auto& [from, to] : std::vector<std::pair<std::u16string, std::u16string>>{
             {u"N3*", u"N3*\u20ac\u0152\u2122*\u00e9 \u00a0\u00ff  *"},
             {u"N4*", u"N4*A\u20ac\u00e9\u2122B*"}}) {
        const size_t at = x12.find(from);
        ASSERT_NE(at, std::u16string::npos);
        x12.replace(at, from.size(), to);
    }
    const std::string loop = "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2010AA/";
    auto at = [](MessageElement& m, const std::string& path) {
        return m.GetElementByPath(path.c_str());
    };
    ExpectEditSameBothWays(
        Factory("x12-837.pcf"), x12, "values past ASCII asked, one set, written",
        [&](MessageImpl& m) {
            std::string out;
            for (const char* name : {"N3/N301", "N3/N302", "N4/N401", "N4/N402"})
                out += ValueOf(at(m, loop + name)) + "|";
            at(m, loop + "N3/N302")->SetValue(u"\u00e9\u20ac");
            out += ValueOf(at(m, loop + "N3/N301")) + "|" + ValueOf(at(m, loop + "N3/N302")) +
                   "\n" + WrittenOf(at(m, loop + "N3")) + WrittenOf(at(m, loop + "N4")) + "\n" +
                   FindingsOf(&m);
            return out + platform::text::Utf16ToUtf8(m.GetEncodedValue());
        },
        nullptr);
}

TEST_F(FullBuildDifferential, CompositesOfBytesPastAsciiGiveOneAnswerReadAsBytesOrAsText) {
    // Components whose bytes are 0x80 to 0xFF: 0x80 to 0x9F stand for other
    // characters (U+20AC, U+0152, U+2122), 0xA0 to 0xFF for their own; alone,
    // mixed with ASCII, in the first composite of the message and in later
    // ones, next to a component holding a separator of another level, a
    // number and a release character. Read from held bytes, each component,
    // edited or not, the findings and the written message are what the
    // read of the text gives, and what the full build gives.
    auto at = [](MessageElement& m, const std::string& path) {
        return m.GetElementByPath(path.c_str());
    };
    const std::u16string text = u"H*1~S*a*\u00e9:\u00ff\u00a0:\u00e8*b~S*c*A\u2122:B\u20ac\u0152*d~"
                                u"S*e*\u00c9\u00ea:Q\u00ff:Z*f~S*g*\u00e9:\u0081:\u00e0:7.50*h~"
                                u"S*i*\u00e9:Y^Z:\u00ff*j~R*a*\u00e9:\u00ff^\u0152:R*b~";
    // Every character has its byte: the held bytes are read as well.
    ASSERT_EQ(platform::text::Cp1252ToUtf16(platform::text::Utf16ToCp1252(text)), text);
    ExpectEditSameBothWays(
        Factory("kept-composite.pcf"), text, "written untouched",
        [&](MessageImpl& m) { return WrittenOf(&m); }, nullptr);
    ExpectEditSameBothWays(
        Factory("kept-composite.pcf"), text, "components asked, one set, validated",
        [&](MessageImpl& m) {
            std::string out;
            for (int k = 0; k < 5; ++k)
                for (const char* c : {"/P/C1", "/P/C2", "/P/C3"})
                    out += ValueOf(at(m, "SEG[" + std::to_string(k) + "]" + c)) + "|";
            at(m, "SEG[1]/P/C3")->SetValue(u"\u00e9\u20ac");
            return out + "\n" + WrittenOf(at(m, "SEG[1]")) + WrittenOf(at(m, "RSEG[0]")) + "\n" +
                   FindingsOf(&m) + WrittenOf(&m);
        },
        nullptr);
}

TEST_F(FullBuildDifferential, SegmentsClonedFromHeldBytesOutliveTheMessageAndTheBytes) {
    // A clone of a segment read from held bytes holds its values itself: it
    // reads and writes the same once the message and the bytes are gone.
    const std::string bytes = testsupport::common::ReadWholeFile(
        std::string(X12_SAMPLES_DIR) + "/837_005010X223A3_institutional-claim.837i");
    const std::vector<std::string> paths = {
        "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2010AA/N4",
        "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/Loop2300[0]/CLM",
        "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/Loop2300[0]/HI[1]",
        "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/Loop2300[0]/HI[3]",
        "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/Loop2300[0]/HI[1]/HI02",
        "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/Loop2300[0]/DTP[0]"};
    auto describe = [](MessageElement& clone) {
        return WrittenOf(&clone) + "\n" + testsupport::msglib::DescribeMessage(clone);
    };
    std::vector<std::string> expected;
    {
        std::unique_ptr<MessageImpl> m =
            Factory("x12-837.pcf").Parse(platform::text::Cp1252ToUtf16(bytes).c_str());
        ASSERT_NE(m, nullptr);
        std::vector<std::unique_ptr<MessageElement>> fromText;
        for (const std::string& path : paths)
            fromText.emplace_back(m->GetElementByPath(path.c_str())->Clone());
        m.reset();
        for (const auto& clone : fromText)
            expected.push_back(describe(*clone));
    }
    std::vector<std::unique_ptr<MessageElement>> clones;
    {
        auto held = std::make_shared<std::string>(bytes);
        NarrowParserStream in(held->data(), uint32_t(held->size()));
        in.HoldInput(held);
        std::unique_ptr<MessageImpl> m = ParseNextFrom(Factory("x12-837.pcf"), in);
        ASSERT_NE(m, nullptr);
        in.HoldInput(nullptr);
        for (const std::string& path : paths)
            clones.emplace_back(m->GetElementByPath(path.c_str())->Clone());
        m.reset();
        // What the bytes were is written over before they go.
        std::fill(held->begin(), held->end(), '#');
    }
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(describe(*clones[i]), expected[i]) << paths[i];
}

TEST_F(FullBuildDifferential, CompositesKeptAsTextGiveTheSameMessageBothWays) {
    // Each case reads its text, runs its edit on the message just read and
    // answers what it saw, both ways; then the whole message is described.
    // A composite is kept as text only where its read gives no finding and
    // leaves it neither null nor empty; `kept` says which P waits so.
    auto at = [](MessageElement& m, const char* path) { return m.GetElementByPath(path); };
    auto value = ValueOf;
    auto written = WrittenOf;
    auto findings = FindingsOf;
    const std::u16string two = u"H*1~S*a*X:Y:Z*b~S*c*Q:R*d~";
    struct Case {
        const char* name;
        std::u16string text;
        bool kept; // SEG[0]/P waits as text after the read
        std::function<std::string(MessageImpl&)> run;
        const char* answer;
    };
    const std::vector<Case> cases = {
        {"asked for by path", two, true,
         [&](MessageImpl& m) {
             return value(at(m, "SEG[0]/P/C2")) + " " + written(at(m, "SEG[0]/P")) + " " +
                    value(at(m, "SEG[1]/P"));
         },
         "Y X:Y:Z Q:R"},
        {"asked for by index", two, true,
         [&](MessageImpl& m) {
             MessageElement* composite = at(m, "SEG[1]")->GetElementAt(1);
             return std::to_string(composite->GetElementCount()) + " " +
                    value(composite->GetElementAt(0)) + value(composite->GetElementAt(1)) + " " +
                    std::to_string(composite->IsEmpty()) + std::to_string(composite->IsNull());
         },
         "4 QR 00"},
        {"through a collection", two, true,
         [&](MessageImpl& m) {
             ElementCollection fields = at(m, "SEG[0]")->GetElementCollection("*");
             std::string out = std::to_string(fields.GetElementCount());
             for (int32_t i = 0; i < fields.GetElementCount(); ++i)
                 out += " " + written(fields.GetElementAt(i));
             return out;
         },
         "3 a X:Y:Z b"},
        {"a segment cloned, then the original's composite changed", two, true,
         [&](MessageImpl& m) {
             MessageElement* segment = at(m, "SEG[0]");
             std::unique_ptr<MessageElement> clone(segment->Clone());
             at(*segment, "P/C1")->SetValue(u"NEW");
             return written(clone.get()) + " " + value(at(*clone, "P/C3")) + " " + written(segment);
         },
         "S*a*X:Y:Z*b~ Z S*a*NEW:Y:Z*b~"},
        {"a segment emptied", two, true,
         [&](MessageImpl& m) {
             MessageElement* segment = at(m, "SEG[0]");
             segment->SetEmpty();
             return std::to_string(segment->IsEmpty()) + " [" + written(segment) + "] " +
                    value(at(*segment, "P/C1"));
         },
         "1 [] "},
        {"a segment's text set anew", two, true,
         [&](MessageImpl& m) {
             MessageElement* segment = at(m, "SEG[0]");
             segment->SetEncodedValue(u"S*e*K:L*f~");
             return value(at(*segment, "P/C1")) + value(at(*segment, "P/C3")) + " " +
                    written(segment);
         },
         "K S*e*K:L*f~"},
        {"written and validated before anything is asked", two, true,
         [&](MessageImpl& m) { return written(&m) + " " + findings(&m) + findings(&m); },
         "H*1~S*a*X:Y:Z*b~S*c*Q:R*d~ "},
        {"a number component", u"H*1~S*a*X:Y:Z:01.50*b~", true,
         [&](MessageImpl& m) {
             const std::string before = written(at(m, "SEG[0]"));
             return before + " " + value(at(m, "SEG[0]/P/C4")) + " " + written(&m);
         },
         nullptr},
        {"a component too long", u"H*1~S*a*WXYZ:Y*b~", true,
         [&](MessageImpl& m) { return findings(&m) + " " + findings(at(m, "SEG[0]")); }, nullptr},
        {"a required component missing", u"H*1~S*a*X::Z*b~", true,
         [&](MessageImpl& m) { return findings(at(m, "SEG[0]")) + " " + findings(&m); }, nullptr},
        {"more components than the composite has", u"H*1~S*a*X:Y:Z:1:W*b~", false,
         [&](MessageImpl& m) { return findings(&m) + " " + written(at(m, "SEG[0]")); }, nullptr},
        {"a Null composite", u"H*1~S*a*\"\"*b~", false,
         [&](MessageImpl& m) {
             MessageElement* composite = at(m, "SEG[0]/P");
             return std::to_string(composite->IsNull()) + " " + written(at(m, "SEG[0]"));
         },
         "1 S*a*\"\"*b~"},
        {"blank components", u"H*1~S*a* : *b~", true,
         [&](MessageImpl& m) { return written(&m) + " [" + value(at(m, "SEG[0]/P/C2")) + "]"; },
         "H*1~S*a* : *b~ [ ]"},
        {"a number component of blanks only", u"H*1~S*a*:::  *b~", true,
         [&](MessageImpl& m) {
             return std::to_string(at(m, "SEG[0]/P")->IsEmpty()) + " " + written(&m) + " " +
                    findings(&m);
         },
         nullptr},
        // Text kept one byte per character while it allows, then as UTF-16
        // (in UTF-8 here: \xc3\xa9 is U+00E9, \xc4\x80 U+0100).
        {"characters past one byte in components", u"H*1~S*a\u00e9*X:\u0100:Z*b~S*c*Q\u00ff:R*d~",
         true,
         [&](MessageImpl& m) {
             return value(at(m, "SEG[0]/P/C2")) + " " + value(at(m, "SEG[1]/P/C1")) + " " +
                    written(&m);
         },
         "\xc4\x80 Q\xc3\xbf H*1~S*a\xc3\xa9*X:\xc4\x80:Z*b~S*c*Q\xc3\xbf:R*d~"},
        {"a wide value after a kept composite", u"H*1~S*a\u00e9*X:Y*b\u0100~", true,
         [&](MessageImpl& m) {
             std::unique_ptr<MessageElement> clone(at(m, "SEG[0]")->Clone());
             return value(at(*clone, "P/C1")) + value(at(*clone, "P/C2")) + " " +
                    written(clone.get()) + " " + written(at(m, "SEG[0]/P")) + " " + findings(&m);
         },
         "XY S*a\xc3\xa9*X:Y*b\xc4\x80~ X:Y "},
        {"a composite of separators only", u"H*1~S*a*::*b~", false,
         [&](MessageImpl& m) {
             return std::to_string(at(m, "SEG[0]")->IsEmpty()) + " " + written(&m) + " " +
                    findings(&m);
         },
         nullptr},
    };
    const MessageFactory& factory = Factory("kept-composite.pcf");
    for (const Case& c : cases) {
        {
            std::unique_ptr<MessageImpl> m = factory.Parse(c.text.c_str());
            ASSERT_NE(m, nullptr) << c.name;
            auto* segment = dynamic_cast<SegmentImpl*>(m->GetElementByPath("SEG[0]"));
            ASSERT_NE(segment, nullptr) << c.name;
            EXPECT_EQ(segment->IsKept(1), c.kept) << c.name;
        }
        ExpectEditSameBothWays(factory, c.text, c.name, c.run, c.answer);
    }
}

TEST_F(FullBuildDifferential, CompositesKeptAsTheirBytesGiveTheSameMessage) {
    // Read from held bytes, a composite whose components are the pieces of
    // its bytes points there, and a segment of such composites unchanged
    // since its read is written as its bytes. Asked before and after an
    // edit, set past its last component, emptied, validated, repeated, with
    // a release character, a component left out (a required one written as
    // its default), a trailing separator, a number the writer reshapes: each
    // edit sees and leaves what the full build does.
    auto at = [](MessageElement& m, const std::string& path) {
        return m.GetElementByPath(path.c_str());
    };
    auto value = ValueOf;
    auto written = WrittenOf;
    auto findings = FindingsOf;
    const std::u16string kept = u"H*1~S*a*X:Y:Z*b~S*c*:Q*d~S*e*X:Y:*f~S*g*AB:C:D:0012.50*h~"
                                u"R*a*X:Y^Q:R*b~R*c*X:Y*d~D*a*X::Z*b~D*c*X:Y*d~";
    struct Edit {
        const char* name;
        std::function<std::string(MessageImpl&)> run;
    };
    const std::vector<Edit> edits = {
        {"written untouched", [&](MessageImpl& m) { return written(&m); }},
        {"a component asked before and after an edit",
         [&](MessageImpl& m) {
             std::string out = value(at(m, "SEG[0]/P/C2")) + "|" + value(at(m, "SEG[1]/P/C1"));
             at(m, "SEG[0]/P/C3")->SetValue(u"NEW");
             return out + " " + value(at(m, "SEG[0]/P/C2")) + value(at(m, "SEG[0]/P/C3")) + " " +
                    written(at(m, "SEG[0]")) + " " + written(&m);
         }},
        {"a component set past the last",
         [&](MessageImpl& m) {
             at(m, "SEG[1]/P/C3")->SetValue(u"T");
             return written(at(m, "SEG[1]/P")) + " " + written(&m);
         }},
        {"a composite emptied, another set anew",
         [&](MessageImpl& m) {
             at(m, "SEG[0]/P")->SetEmpty();
             at(m, "SEG[2]/P")->SetEncodedValue(u"K:L");
             return written(&m);
         }},
        {"validated before it is written, twice",
         [&](MessageImpl& m) {
             std::string out;
             for (int pass = 0; pass < 2; ++pass)
                 out += findings(&m) + written(&m) + "\n";
             return out;
         }},
        {"repeated composites asked and edited",
         [&](MessageImpl& m) {
             std::string out = value(at(m, "RSEG[0]/P[1]/C1")) + written(at(m, "RSEG[1]"));
             at(m, "RSEG[1]/P[0]/C1")->SetValue(u"V");
             return out + " " + written(&m);
         }},
        {"a segment cloned, its bytes' message edited",
         [&](MessageImpl& m) {
             std::unique_ptr<MessageElement> clone(at(m, "SEG[0]")->Clone());
             at(m, "SEG[0]/P/C1")->SetValue(u"W");
             return written(clone.get()) + " " + value(at(*clone, "P/C3")) + " " + written(&m);
         }},
    };
    for (const Edit& e : edits)
        ExpectEditSameBothWays(Factory("kept-composite.pcf"), kept, e.name, e.run, nullptr);

    // A release character in a composite: its component is not its bytes.
    std::u16string edifact = testsupport::msglib::EdifactText();
    const size_t date = edifact.find(u"DTM+137:20261214");
    ASSERT_NE(date, std::u16string::npos);
    edifact.replace(date, 16, u"DTM+137:2026?:1214");
    for (const Edit& e : std::vector<Edit>{
             {"written untouched", [&](MessageImpl& m) { return written(&m); }},
             {"components asked, one set",
              [&](MessageImpl& m) {
                  std::string out =
                      value(at(m, "DTM[0]/DTM01/C02")) + "|" + value(at(m, "DTM[1]/DTM01/C02"));
                  at(m, "DTM[1]/DTM01/C03")->SetValue(u"2:3");
                  return out + " " + findings(&m) + written(&m);
              }},
         })
        ExpectEditSameBothWays(Factory("edifact.pcf"), edifact, e.name, e.run, nullptr);

    // The claim's composites, a number and a date the writer might reshape.
    const std::string bytes = testsupport::common::ReadWholeFile(
        std::string(X12_SAMPLES_DIR) + "/837_005010X223A3_institutional-claim.837i");
    std::u16string x12 = platform::text::Cp1252ToUtf16(bytes);
    for (const auto& [from, to] : std::vector<std::pair<std::u16string, std::u16string>>{
             {u"CLM*756048Q*89.93*", u"CLM*756048Q*089.930*"},
             {u"DTP*434*D8*19960911", u"DTP*434*D8*1996091"},
             {u"HI*BG:09", u"HI*BG:09:"}}) {
        const size_t where = x12.find(from);
        ASSERT_NE(where, std::u16string::npos);
        x12.replace(where, from.size(), to);
    }
    const std::string claim = "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/"
                              "Loop2300[0]";
    for (const Edit& e : std::vector<Edit>{
             {"written untouched", [&](MessageImpl& m) { return written(&m); }},
             {"composites asked, edited, validated",
              [&](MessageImpl& m) {
                  std::string out = value(at(m, claim + "/CLM/CLM05/C02301")) + "|" +
                                    value(at(m, claim + "/HI[1]/HI02/C02202"));
                  at(m, claim + "/CLM/CLM05/C02302")->SetValue(u"B");
                  at(m, claim + "/HI[3]/HI01/C02205")->SetValue(u"16");
                  return out + " " + value(at(m, claim + "/CLM/CLM05/C02301")) + " " +
                         written(at(m, claim + "/CLM")) + written(at(m, claim + "/HI[3]")) + " " +
                         findings(&m) + written(&m);
              }},
         })
        ExpectEditSameBothWays(Factory("x12-837.pcf"), x12, e.name, e.run, nullptr);
}

TEST_F(FullBuildDifferential, VariableTypedFieldsKeptAsTextGiveTheSameMessageBothWays) {
    // A date whose qualifier selects its type (DTP03 by DTP02) waits as text
    // with its qualifier; read, checked, written, visited, cloned and edited
    // in either order it gives what its element gives.
    const std::string bytes = testsupport::common::ReadWholeFile(
        std::string(X12_SAMPLES_DIR) + "/837_005010X223A3_institutional-claim.837i");
    const std::string dtp = "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/"
                            "Loop2300[0]/DTP[0]";
    auto at = [](MessageElement& m, const std::string& path) {
        return m.GetElementByPath(path.c_str());
    };
    auto value = ValueOf;
    auto written = WrittenOf;
    auto findings = FindingsOf;
    struct Edit {
        const char* name;
        std::function<std::string(MessageImpl&)> run;
    };
    const std::vector<Edit> edits = {
        {"read and written", [&](MessageImpl& m) { return written(&m); }},
        {"validated before it is written, twice",
         [&](MessageImpl& m) {
             std::string out;
             for (int pass = 0; pass < 2; ++pass)
                 out += findings(&m) + written(&m) + "\n";
             return out;
         }},
        {"the date's value, findings and text before anything else",
         [&](MessageImpl& m) {
             return value(at(m, dtp + "/DTP03")) + " " + findings(at(m, dtp)) + written(at(m, dtp));
         }},
        {"the qualifier changed",
         [&](MessageImpl& m) {
             at(m, dtp + "/DTP02")->SetValue(u"RD8");
             return findings(&m) + written(at(m, dtp));
         }},
        {"the date set, then its qualifier",
         [&](MessageImpl& m) {
             at(m, dtp + "/DTP03")->SetValue(u"19960911-19960912");
             at(m, dtp + "/DTP02")->SetValue(u"RD8");
             return findings(&m) + written(at(m, dtp));
         }},
        {"the qualifier asked for, then the date set",
         [&](MessageImpl& m) {
             const std::string qualifier = value(at(m, dtp + "/DTP02"));
             at(m, dtp + "/DTP03")->SetValue(u"1200");
             return qualifier + " " + findings(&m) + written(at(m, dtp));
         }},
        {"the qualifier emptied",
         [&](MessageImpl& m) {
             at(m, dtp + "/DTP02")->SetEmpty();
             return findings(&m) + written(at(m, dtp));
         }},
        {"a clone, then the original's qualifier changed",
         [&](MessageImpl& m) {
             std::unique_ptr<MessageElement> clone(at(m, dtp)->Clone());
             at(m, dtp + "/DTP02")->SetValue(u"TM");
             return written(clone.get()) + " " + findings(clone.get()) +
                    value(at(*clone, "DTP03")) + " " + written(at(m, dtp));
         }},
        {"the segment's fields visited",
         [&](MessageImpl& m) {
             std::string out;
             dynamic_cast<SegmentImpl&>(*at(m, dtp)).VisitPresentFields([&](MessageElement& e) {
                 out += e.GetPath() + " = " + value(&e) + " " + written(&e) + " " +
                        std::to_string(e.GetNodeType()) + findings(&e) + "\n";
             });
             return out;
         }},
        {"the segment's text set anew",
         [&](MessageImpl& m) {
             at(m, dtp)->SetEncodedValue(u"DTP*434*TM*2460~");
             return findings(at(m, dtp)) + value(at(m, dtp + "/DTP03"));
         }},
    };
    const struct {
        const char* segment;
        bool kept; // the date and its qualifier wait as text after the read
    } dates[] = {
        {"DTP*434*D8*19960911", true},
        {"DTP*434*D8*19000229", true},
        {"DTP*434*RD8*19960930-19960901", true},
        {"DTP*434*DT*199609112400", true},
        {"DTP*434*TM*1200", true},
        {"DTP*434*D6*960911", true},
        {"DTP*434*D8*1996:0911", true},
        {"DTP*434*D8", false},
        {"DTP*434**19960911", false},
    };
    const MessageFactory& shipped = Factory("x12-837.pcf");
    for (const auto& d : dates) {
        SCOPED_TRACE(d.segment);
        std::string changed = bytes;
        const size_t where = changed.find("DTP*434*D8*19960911");
        ASSERT_NE(where, std::string::npos);
        changed.replace(where, std::strlen("DTP*434*D8*19960911"), d.segment);
        const std::u16string text = platform::text::Cp1252ToUtf16(changed);
        std::unique_ptr<MessageImpl> m = shipped.Parse(text.c_str());
        ASSERT_NE(m, nullptr);
        auto* segment = dynamic_cast<SegmentImpl*>(at(*m, dtp));
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->IsKept(1), !std::string_view(d.segment).starts_with("DTP*434**"));
        EXPECT_EQ(segment->IsKept(2), d.kept);
        for (const Edit& e : edits)
            ExpectEditSameBothWays(shipped, text, e.name, e.run, nullptr);
    }
}

TEST_F(FullBuildDifferential, CompositesWithoutTheirTypedComponentsWaitAsText) {
    // A diagnosis (C022) whose qualifier and date, a selector and the
    // variable-typed date it drives, are left out waits as text; one that
    // holds either gets its element. Set, checked, cloned and written in
    // either order they give what the elements give.
    const std::string bytes = testsupport::common::ReadWholeFile(
        std::string(X12_SAMPLES_DIR) + "/837_005010X223A3_institutional-claim.837i");
    const std::string claim = "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/"
                              "Loop2300[0]";
    const std::string hi = claim + "/HI[0]/HI01";
    auto at = [](MessageElement& m, const std::string& path) {
        return m.GetElementByPath(path.c_str());
    };
    const struct {
        const char* name;
        std::function<std::string(MessageImpl&)> run;
    } edits[] = {
        {"validated before it is written, twice",
         [](MessageImpl& m) {
             std::string out;
             for (int pass = 0; pass < 2; ++pass)
                 out += FindingsOf(&m) + WrittenOf(&m) + "\n";
             return out;
         }},
        {"a qualifier set, then its date",
         [&](MessageImpl& m) {
             at(m, hi + "/C02203")->SetValue(u"RD8");
             at(m, hi + "/C02204")->SetValue(u"19960911-19960912");
             return FindingsOf(&m) + WrittenOf(at(m, hi));
         }},
        {"a date set, then its qualifier",
         [&](MessageImpl& m) {
             at(m, hi + "/C02204")->SetValue(u"19960911-19960912");
             at(m, hi + "/C02203")->SetValue(u"D8");
             return FindingsOf(&m) + WrittenOf(at(m, hi));
         }},
        {"a clone, then the original's date set",
         [&](MessageImpl& m) {
             std::unique_ptr<MessageElement> clone(at(m, hi)->Clone());
             at(m, hi + "/C02204")->SetValue(u"19960911");
             return WrittenOf(clone.get()) + " " + ValueOf(at(*clone, "C02204")) + " " +
                    WrittenOf(at(m, hi));
         }},
    };
    const struct {
        const char* segment;
        bool kept; // HI[0]/HI01 waits as text after the read
    } diagnoses[] = {
        {"HI*BK:3669", true},
        {"HI*BE:A2:::15.31", true},
        {"HI*BK:3669:D8", false},
        {"HI*BK:3669::19960911", false},
        {"HI*BK:3669:D8:19960911", false},
    };
    const MessageFactory& shipped = Factory("x12-837.pcf");
    for (const auto& d : diagnoses) {
        SCOPED_TRACE(d.segment);
        std::string changed = bytes;
        const size_t where = changed.find("HI*BK:3669");
        ASSERT_NE(where, std::string::npos);
        changed.replace(where, std::strlen("HI*BK:3669"), d.segment);
        const std::u16string text = platform::text::Cp1252ToUtf16(changed);
        std::unique_ptr<MessageImpl> m = shipped.Parse(text.c_str());
        ASSERT_NE(m, nullptr);
        auto* segment = dynamic_cast<SegmentImpl*>(at(*m, claim + "/HI[0]"));
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->IsKept(0), d.kept);
        for (const auto& e : edits)
            ExpectEditSameBothWays(shipped, text, e.name, e.run, nullptr);
    }
}

TEST_F(FullBuildDifferential, KeptVariableFieldsOfEachTypeGiveTheSameMessageBothWays) {
    // A variable field kept as text is read, written, escaped and checked as
    // the type its selector names: a number, a custom type with its pattern
    // and its own escaping, a plain custom number; a composite type and a
    // field without its selector get their elements as they are read.
    auto at = [](MessageElement& m, const char* path) { return m.GetElementByPath(path); };
    const struct {
        const char* name;
        std::u16string text;
        bool kept; // SEG[0]/V waits as text after the read
    } cases[] = {
        {"a number", u"H*1~S*N*12*L~", true},
        {"a number to normalise", u"H*1~S*N*0012*L~", true},
        {"not a number", u"H*1~S*N*1X*L~", true},
        {"a custom value holding an exempt separator", u"H*1~S*Z*12345:6789*L~", true},
        {"a custom value its pattern refuses", u"H*1~S*Z*1234*L~", true},
        {"a plain custom number", u"H*1~S*P*007*L~", true},
        {"another selector value", u"H*1~S*Q*TEXT*L~", true},
        {"a composite type", u"H*1~S*C*X:Y*L~", false},
        {"no selector", u"H*1~S**12345*L~", false},
        {"one of each", u"H*1~S*N*12~S*Z*12345:6789~S*Z*1~S*P*7~S*C*X:Y~S*Q*T~S**5~", true},
    };
    const struct {
        const char* name;
        std::function<std::string(MessageImpl&)> run;
    } edits[] = {
        {"validated before it is written, twice",
         [](MessageImpl& m) {
             std::string out;
             for (int pass = 0; pass < 2; ++pass)
                 out += FindingsOf(&m) + WrittenOf(&m) + "\n";
             return out;
         }},
        {"the value, then the selector changed to Z",
         [&](MessageImpl& m) {
             const std::string before = ValueOf(at(m, "SEG[0]/V"));
             at(m, "SEG[0]/SEL")->SetValue(u"Z");
             return before + " " + FindingsOf(&m) + WrittenOf(&m);
         }},
        {"the field set, then the selector changed to N",
         [&](MessageImpl& m) {
             at(m, "SEG[0]/V")->SetValue(u"0042");
             at(m, "SEG[0]/SEL")->SetValue(u"N");
             return FindingsOf(&m) + WrittenOf(&m);
         }},
        {"a clone, then the selector changed to C",
         [&](MessageImpl& m) {
             std::unique_ptr<MessageElement> clone(at(m, "SEG[0]")->Clone());
             at(m, "SEG[0]/SEL")->SetValue(u"C");
             return WrittenOf(clone.get()) + " " + FindingsOf(clone.get()) + WrittenOf(&m);
         }},
    };
    const MessageFactory& factory = Factory("variable-kept.pcf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(factory, c.text, true), Describe(factory, c.text, false));
        std::unique_ptr<MessageImpl> m = factory.Parse(c.text.c_str());
        ASSERT_NE(m, nullptr);
        auto* segment = dynamic_cast<SegmentImpl*>(at(*m, "SEG[0]"));
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->IsKept(1), c.kept);
        EXPECT_EQ(m->GetEncodedValue(), c.text);
        for (const auto& e : edits)
            ExpectEditSameBothWays(factory, c.text, e.name, e.run, nullptr);
    }
}

TEST_F(FullBuildDifferential, ComputedFieldsAreWrittenAsTheirElementsPresentThem) {
    // A count or equation field is written as its element presents it. A
    // check presents every component of a composite, making the absent ones,
    // and a count component presented keeps its count as its value: after
    // a check the count is written, also where the field was read empty and
    // its composite kept as text. A count that cannot be counted (its path
    // names no item) is -1. Each case is read twice, both ways: written
    // first, then checked; and checked first, then written.
    struct Case {
        const char* name;
        std::u16string text;
        const char* written;        // written first
        const char* checkedWritten; // written after a check
        const char* findings;       // of the check before any write
    };
    const std::vector<Case> cases = {
        {"a count component read empty", u"H*1~KQ*A*B::C~", "H*1~KQ*A*B::C~", "H*1~KQ*A*B:0:C~",
         ""},
        {"a count component, with counted segments", u"H*1~KQ*A*B::C~LX*1~LX*2~",
         "H*1~KQ*A*B::C~LX*1~LX*2~", "H*1~KQ*A*B:2:C~LX*1~LX*2~", ""},
        {"a count of an item the message lacks", u"H*1~KU*A*B::C~", "H*1~KU*A*B::C~",
         "H*1~KU*A*B:-1:C~", ""},
        {"a count the item's setting makes", u"H*1~KO*A*B::C~LX*1~", "H*1~KO*A*B::C~LX*1~",
         "H*1~KO*A*B:1:C~LX*1~", ""},
        {"a count component missing at the end", u"H*1~KQ*A*B~", "H*1~KQ*A*B~", "H*1~KQ*A*B:0~",
         ""},
        {"a count component read with a stored count", u"H*1~KQ*A*B:7:C~LX*1~",
         "H*1~KQ*A*B:1:C~LX*1~", "H*1~KQ*A*B:1:C~LX*1~",
         "1011 KQ/P/N Specified field count does not match actual count\n"},
        {"a simple count field read empty", u"H*1~KC*A**b~LX*1~", "H*1~KC*A**b~LX*1~",
         "H*1~KC*A**b~LX*1~", ""},
        {"a simple count field with a stored count", u"H*1~KC*A*5*b~LX*1~", "H*1~KC*A*1*b~LX*1~",
         "H*1~KC*A*1*b~LX*1~", "1011 KC/N Specified field count does not match actual count\n"},
        {"a repeated composite with count components read empty", u"H*1~KR*A*B::C^D::E~LX*1~",
         "H*1~KR*A*B::C^D::E~LX*1~", "H*1~KR*A*B:1:C^D:1:E~LX*1~", ""},
        {"an equation field read empty", u"H*1~KE*2*3*~", "H*1~KE*2*3~", "H*1~KE*2*3~", ""},
        {"an equation field with a value", u"H*1~KE*2*3*9~", "H*1~KE*2*3*5~", "H*1~KE*2*3*5~",
         "1037 KE/S Specified field value does not match validation equation value\n"},
        {"a required count component in a composite with a length", u"H*1~KL*A*B::C~LX*1~",
         "H*1~KL*A*B:1:C~LX*1~", "H*1~KL*A*B:1:C~LX*1~", ""},
    };
    const MessageFactory& factory = Factory("count-fields.pcf");
    for (const Case& c : cases) {
        // A write presents the counts it writes, so a check after it finds
        // them as stored.
        ExpectEditSameBothWays(
            factory, c.text, c.name,
            [](MessageImpl& m) {
                const std::string written = WrittenOf(&m);
                return written + "|" + FindingsOf(&m);
            },
            (std::string(c.written) + "|").c_str());
        ExpectEditSameBothWays(
            factory, c.text, c.name,
            [](MessageImpl& m) {
                const std::string findings = FindingsOf(&m);
                return findings + "|" + WrittenOf(&m);
            },
            (std::string(c.findings) + "|" + c.checkedWritten).c_str());
    }
}

TEST_F(FullBuildDifferential, MatchEntriesAnsweredFromKeptFieldsChooseAsElementsDo) {
    // A match entry, of the segment or of the item, that names a plain field
    // is answered from the field's kept text, which stays kept; an empty
    // required field answers with its default, as its element would.
    struct Case {
        const char* name;
        std::u16string text;
        const char* line;    // what the description must hold
        const char* segment; // the segment whose K must still be kept after the parse
    };
    const std::vector<Case> cases = {
        {"a segment entry holds", u"H*1~S*V1*x~", "KEPT[0]/K = V1", "KEPT[0]"},
        {"an item entry holds", u"H*1~S*I1*x~", "CHOSEN[0]/K = I1", "CHOSEN[0]"},
        {"an item entry fails", u"H*1~S*I2*x~", "OTHER[0]/K = I2", "OTHER[0]"},
        {"no entry holds", u"H*1~S*V2*x~", "OTHER[0]/K = V2", "OTHER[0]"},
        {"the default of an empty required field", u"H*1~S**x~", "DEFAULTED[0]/K = DV", nullptr},
        {"blanks in a required field are its text", u"H*1~S*  *x~", "OTHER[0]/A = x", "OTHER[0]"},
        {"the default given as text", u"H*1~S*DV*x~", "DEFAULTED[0]/K = DV", "DEFAULTED[0]"},
        {"one of each, in item order", u"H*1~S*DV~S**y~S*V1~S*V1*z~S*I1~S*Q~", "DEFAULTED[1]/A = y",
         nullptr},
    };
    const MessageFactory& factory = Factory("kept-match.pcf");
    for (const Case& c : cases) {
        ExpectSameHolding(factory, c.name, c.text, c.line);
        if (!c.segment) continue;
        std::unique_ptr<MessageImpl> m = factory.Parse(c.text.c_str());
        ASSERT_NE(m, nullptr) << c.name;
        auto* segment = dynamic_cast<SegmentImpl*>(m->GetElementByPath(c.segment));
        ASSERT_NE(segment, nullptr) << c.name;
        EXPECT_TRUE(segment->IsKept(0)) << c.name;
    }
    // Fixed width keeps a blank required field as an empty value; its match
    // entry sees the default, as the element shows it.
    const MessageFactory& fixed = Factory("fixed-default.pcf");
    ExpectSameHolding(fixed, "a blank required field", u"HXXXX\nD  abc\n",
                      "DEFAULTED[0]/Code = DV");
    ExpectSameHolding(fixed, "another code", u"HXXXX\nDQQabc\n", "ANY[0]/Code = QQ");
}

TEST_F(FullBuildDifferential, ValuesTooLongToKeepAsTextGetTheirElementsAtOnce) {
    // A segment keeps at most 65,535 characters of field text; a value that
    // would pass that gets its element as it is read, and the fields around
    // it are kept as usual. Either way the message is the same.
    struct Case {
        const char* name;
        size_t k;   // length of K's value
        size_t a;   // length of A's value
        bool keptK; // K is still kept after the parse
        bool keptA; // A is still kept after the parse
    };
    const std::vector<Case> cases = {
        {"short values", 3, 4, true, true},
        {"the most one segment keeps", 65000, 535, true, true},
        {"one past the most", 65000, 536, true, false},
        {"one value past the most", 2, 70000, true, false},
        {"the first value past the most", 70000, 2, false, true},
    };
    const MessageFactory& factory = Factory("kept-match.pcf");
    for (const Case& c : cases) {
        const std::u16string k(c.k, u'k'), a(c.a, u'a');
        const std::u16string text = u"H*1~S*" + k + u"*" + a + u"~";
        const std::string line = "OTHER[0]/A = " + std::string(c.a, 'a');
        ExpectSameHolding(factory, c.name, text, line.c_str());
        std::unique_ptr<MessageImpl> m = factory.Parse(text.c_str());
        ASSERT_NE(m, nullptr) << c.name;
        auto* segment = dynamic_cast<SegmentImpl*>(m->GetElementByPath("OTHER[0]"));
        ASSERT_NE(segment, nullptr) << c.name;
        EXPECT_EQ(segment->IsKept(0), c.keptK) << c.name;
        EXPECT_EQ(segment->IsKept(1), c.keptA) << c.name;
        EXPECT_EQ(m->GetEncodedValue(), text) << c.name;
        EXPECT_EQ(segment->GetElementAt(0)->GetValue(), k) << c.name;
        EXPECT_EQ(segment->GetElementAt(1)->GetValue(), a) << c.name;
    }
}

TEST_F(FullBuildDifferential, CandidatesOfOtherFieldWidthsReadTheirOwnTokens) {
    // The candidates for one record are tried in item order; those that read
    // their fields alike are decided on the tokens the first of them took,
    // the others read the text again at their own widths. Reading a 3-wide
    // Code as the 2-wide one (or the other way round) would choose another
    // record, mostly ANY.
    struct Case {
        const char* name;
        std::u16string text;
        const char* line; // what the description must hold
    };
    const std::vector<Case> cases = {
        {"the first candidate", u"HXXXX\nDV12MMMMRRRRR\n", "LONG[0]/Code = V12"},
        {"narrower after wider", u"HXXXX\nDV1KEEPRRRRRR\n", "SHORT[0]/Mid = KEEP"},
        {"the same value, a later field fails the first", u"HXXXX\nDV1XXXXRRRRRR\n",
         "SHORT2[0]/Code = V1"},
        {"a pattern, on the kept tokens", u"HXXXX\nDV4MMMMRRRRRR\n", "OTHER[0]/Code = V4"},
        {"wider after narrower", u"HXXXX\nDV3XMMMMRRRRR\n", "LATE[0]/Code = V3X"},
        {"no candidate holds", u"HXXXX\nDQQQMMMMRRRRR\n", "ANY[0]/Code = QQQ"},
        {"every record in turn",
         u"HXXXX\nDV12MMMMRRRRR\nDV1KEEPRRRRRR\nDV1XXXXRRRRRR\nDV2MMMMRRRRRR\n"
         u"DV3XMMMMRRRRR\nDQQQMMMMRRRRR\n",
         "OTHER[0]/Code = V2"},
    };
    const MessageFactory& alike = Factory("read-alike.pcf");
    for (const Case& c : cases) {
        const std::string full = ExpectSameHolding(alike, c.name, c.text, c.line);
        EXPECT_EQ(full.find("finding"), std::string::npos) << c.name << "\n" << full;
    }
    // A blank Code, and text cut short inside the deciding field or before
    // it.
    ExpectSameEverywhere({{"a blank code", u"HXXXX\nD   MMMMRRRRR\n"},
                          {"cut in the code", u"HXXXX\nDV1"},
                          {"cut after the tag", u"HXXXX\nD"}});
}

TEST_F(FullBuildDifferential, FuzzCorpora) {
    // The message fuzz target's inputs: the first byte chooses a test
    // definition as the target does, the rest is the text.
    const size_t count = testsupport::msglib::TestDefinitionFiles().size();
    for (const auto& entry :
         std::filesystem::directory_iterator(FUZZ_CORPUS_DIR "/message_parse_fuzz")) {
        const std::string bytes = testsupport::common::ReadWholeFile(entry.path().string());
        if (bytes.empty()) continue;
        const MessageFactory& f = *(*definitions_)[uint8_t(bytes[0]) % count].factory;
        const std::u16string text = platform::text::Cp1252ToUtf16(bytes.substr(1));
        EXPECT_EQ(Describe(f, text, true), Describe(f, text, false)) << entry.path();
    }
    // The segment fuzz target's inputs, after the tag it gives them, read
    // as whole messages with every definition.
    ExpectSameEverywhere(FilesOf(FUZZ_CORPUS_DIR "/segment_parse_fuzz", 1, "S"));
}

} // namespace
} // namespace msglib
