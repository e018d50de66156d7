// The engine object over XML documents: mapping files assembled here with
// XML structure descriptions in their sections, the encoding an XML input
// declares and the one its output then declares, and the orderly failures of
// the XML paths.
#include "mapper/engine/cmapper.h"

#include "engine_fixture.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/xmldom/dom.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/quor/assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mapper::engine::CMapper;
using platform::text::Utf16ToUtf8;
using platform::text::Utf8ToUtf16;

// doc (head) in, order (head) out; head's text copied.
const std::string kDocDescription = R"((xmlpcf (version 1 4) (documents "doc")
  (target 1 "doc" (kind 0) (type 0) (child 2 "head"))
  (target 2 "head" (kind 0) (type 0))))";
// It has the same shape as the doc description, one root with head as child 2. Renaming the root
// is thus the one structural change that a mapping has to make.
const std::string kOrderDescription = R"((xmlpcf (version 1 4) (documents "order")
  (target 1 "order" (kind 0) (type 0) (child 2 "head"))
  (target 2 "head" (kind 0) (type 0))))";

// Builds the text of a whole mapping file for Write to assemble. `pairs` goes in as it stands, so
// a caller passes one or more complete forms such as (pair "doc" "order"). The procedure stays the
// same whatever the pairs say: its assign takes the destination first, the target's head text, and
// then the source's head text.
std::string Program(const std::string& pairs, const std::string& output = kOrderDescription) {
    return "(quorfile (version 1 6) (kinds 1 1) (pairs " + pairs +
           ") (doctype -1 \"\" \"\")"
           " (section \"InputPCF\" " +
           kDocDescription + ") (section \"OutputPCF\" " + output +
           ")"
           " (declarations (entry \"maindoc\" (procedure \"maindoc\" 4 (texts)"
           " (params (m \"source\" 0 2) (m \"target\" 1 2))"
           " (assign (dot (m \"#PCDATA\" none 1) (dot (m \"head\" none 2) (var (m \"target\" 1 "
           "2))))"
           " (dot (m \"#PCDATA\" none 1) (dot (m \"head\" none 2) (var (m \"source\" 0 2)))))))))";
}

using engine_test::Strings;

// gtest constructs a fresh fixture for each test, so the engine and its directory start anew in
// each, while within one test the engine's state carries over from call to call.
struct XmlFixture : engine_test::EngineFixture {
    std::u16string Write(const std::string& name, const std::string& program) {
        return Assemble(name, program);
    }
};

TEST(CMapperXmlEncoding, DeclaredInputEncodings) {
    struct Case {
        const char* xml;
        int scheme;
        const char16_t* name;
    };
    // With no declaration, or one that names no encoding, the name falls back to lower-case utf-8.
    // A declared name is kept in the case it was written in, yet the scheme ignores that case:
    // ISO-8859-1 and iso-8859-1 both give CS_Ascii. A name outside the known schemes gives
    // CS_Other and is still reported.
    const Case cases[] = {
        {"<doc/>", mapper::engine::CS_Utf8, u"utf-8"},
        {"<?xml version=\"1.0\"?><doc/>", mapper::engine::CS_Utf8, u"utf-8"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><doc/>", mapper::engine::CS_Utf8, u"UTF-8"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><doc/>", mapper::engine::CS_Ascii,
         u"ISO-8859-1"},
        {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><doc/>", mapper::engine::CS_Ascii,
         u"iso-8859-1"},
        {"<?xml version=\"1.0\" encoding=\"ASCII\"?><doc/>", mapper::engine::CS_Ascii, u"ASCII"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><doc/>", mapper::engine::CS_Other,
         u"windows-1252"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        platform::xmldom::Document document = platform::xmldom::Document::create();
        // The document gets UTF-16 text whatever encoding the declaration names, so what is tested
        // is the reading of the declaration and not the decoding of bytes.
        ASSERT_TRUE(document.loadXML(Utf8ToUtf16(c.xml)))
            << Utf16ToUtf8(document.parseError().reason);
        // A new engine for each case, so that a scheme or name left from the case before cannot
        // satisfy the checks.
        CMapper mapper;
        mapper.ReadXmlDeclarationEncoding(document);
        EXPECT_EQ(mapper.GetInputScheme(), c.scheme);
        EXPECT_EQ(mapper.GetInputEncodingName(), c.name);
    }
}

TEST(CMapperXmlEncoding, ParseErrorEntries) {
    CMapper mapper;
    platform::xmldom::ParseError error;
    // A parse error with nothing filled in still makes an entry, with an empty description and
    // source.
    mapper.AddParseError(error, mapper::engine::ET_Input, 5001);
    error.reason = u"bad\r\ntag";
    error.srcText = u"<a>";
    mapper.AddParseError(error, mapper::engine::ET_Input, 5009);
    auto& list = mapper.GetErrors();
    // Must stop the test on failure, since the lines below dereference items 0 and 1.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(0)->getDescription(), u"");
    EXPECT_EQ(list.Item(0)->getSource(), u"");
    EXPECT_EQ(list.Item(0)->getSeverity(), mapper::values::ES_Error);
    // Carriage return and line feed each become a space, which is why two spaces stand between the
    // words.
    EXPECT_EQ(list.Item(1)->getDescription(), u"bad  tag");
    EXPECT_EQ(list.Item(1)->getSource(), u"<a>");
    EXPECT_EQ(list.Item(1)->getErrorNumber(), 5009);
}

TEST_F(XmlFixture, OutputDeclaresTheInputsEncodingUnlessItIsUtf8) {
    // The streamed part is evaluated when the assertion fails and not otherwise, so indexing the
    // first error does not touch an empty list on success.
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program("(pair \"doc\" \"order\")"))))
        << Errors()[0];
    struct Case {
        std::string input;
        // The output scheme to ask for, not one expected back.
        int scheme;
        std::string output;
    };
    // The tail of the Latin-1 output. U+00E9 is the single byte E9 in Latin-1 and the pair C3 A9
    // in UTF-8, so the expected bytes show whether the text was really converted and not just
    // declared differently.
    const std::string head = "<head>\xe9</head></order>\r\n";
    const Case cases[] = {
        // Same as the input: a Latin-1 input gives a Latin-1 output.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><doc><head>\xe9</head></doc>",
         mapper::engine::CS_SameAsInput,
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<order>" + head},
        // A UTF-8 input, or UTF-8 chosen, declares no encoding.
        {"<doc><head>\xc3\xa9</head></doc>", mapper::engine::CS_SameAsInput,
         "<?xml version=\"1.0\"?>\r\n<order><head>\xc3\xa9</head></order>\r\n"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><doc><head>\xe9</head></doc>",
         mapper::engine::CS_Utf8,
         "<?xml version=\"1.0\"?>\r\n<order><head>\xc3\xa9</head></order>\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Set again for each case because one engine and one loaded definition serve the whole
        // loop.
        ASSERT_TRUE(mapper.SetOutputEncodingScheme(c.scheme, u"", true));
        dir.Put("in.xml", c.input);
        ASSERT_TRUE(mapper.MapFiles(Path("in.xml"), Path("out.xml"))) << Errors()[0];
        EXPECT_EQ(Read("out.xml"), c.output);
    }
}

TEST_F(XmlFixture, StringInputAndOutputCarryNoEncoding) {
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program("(pair \"doc\" \"order\")"))));
    std::u16string text;
    // Asking for a result before any mapping has run fails and records an error of its own.
    EXPECT_FALSE(mapper.GetOutput(text));
    EXPECT_EQ(Errors(), Strings({"1001 4 2 Unexpected error when retrieving result"}));
    ASSERT_TRUE(mapper.SetInput(u"<doc><head>\u00e9</head></doc>"));
    // A string arrives already decoded, so there is no input encoding to report and the scheme
    // reads -1.
    EXPECT_EQ(mapper.GetInputScheme(), -1);
    ASSERT_TRUE(mapper.DoMapping());
    ASSERT_TRUE(mapper.GetOutput(text));
    EXPECT_EQ(text, u"<?xml version=\"1.0\"?>\r\n<order><head>\u00e9</head></order>\r\n");
    // Delivered twice, the same document.
    std::u16string again;
    ASSERT_TRUE(mapper.GetOutput(again));
    EXPECT_EQ(again, text);
}

TEST_F(XmlFixture, OrderlyFailures) {
    // The pair names an output root the description does not have: no
    // target document to run into.
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program("(pair \"doc\" \"nosuch\")"))));
    // The input side is in order, as doc is both paired and described. The unknown output root
    // therefore surfaces when the mapping runs, not at load or here.
    ASSERT_TRUE(mapper.SetInput(u"<doc><head>x</head></doc>"));
    EXPECT_FALSE(mapper.DoMapping());
    ASSERT_EQ(Errors().size(), 1u);
    // rfind with position 0 can match at the start alone, so this is a prefix test: number 2790
    // and type 3 are fixed, the severity and wording are left open.
    EXPECT_EQ(Errors()[0].rfind("2790 3 ", 0), 0u) << Errors()[0];
    std::u16string text;
    EXPECT_FALSE(mapper.GetOutput(text));

    // A root the program accepts but the input description lacks: recorded,
    // and without stop-on-error the input is taken with no document to map.
    ASSERT_TRUE(mapper.LoadDefinition(
        Write("map2.qf", Program("(pair \"doc\" \"order\") (pair \"other\" \"order\")"))));
    EXPECT_FALSE(mapper.SetInput(u"<other/>"));
    // Exactly one entry, although the failed mapping above had left its own: the earlier errors
    // are gone by the time this input has been refused.
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].rfind("2780 3 ", 0), 0u) << Errors()[0];
    // Until here the engine stops on errors, which is why the same input was refused above. Now
    // the call succeeds in spite of the missing root, and the failure moves on to DoMapping.
    mapper.SetStopOnError(false);
    EXPECT_TRUE(mapper.SetInput(u"<other/>"));
    EXPECT_FALSE(mapper.DoMapping());
    // Looks at the last entry, since errors recorded before it may still be in the list.
    EXPECT_EQ(Errors().back(), "1006 3 2 No input to map, call set input string first");

    // A description that does not load.
    EXPECT_FALSE(mapper.LoadDefinition(
        Write("bad.qf", "(quorfile (version 1 6) (kinds 1 1) (pairs) (doctype -1 \"\" \"\")"
                        " (section \"InputPCF\" (hex \"01\")) (section \"OutputPCF\" (hex \"01\"))"
                        " (declarations))")));
    // Each section holds the single byte 01 in place of a description, and the load itself fails,
    // before any input is given.
    EXPECT_EQ(Errors().back(), "5002 0 2 Could not load PCF from definition file");
}

} // namespace
