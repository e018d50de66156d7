/*
 * Checks what constructing an XMLTargetDoc puts into a new document, namely the declaration,
 * doctype, namespaces and root with its required attributes, and which errors a bad root name or
 * skeleton gives. Most of this runs as a table through Skeleton(), which makes no step between
 * construction and serialising. Other tests write values first and compare the bytes, or the
 * canonical form that xmllint makes of them. Where output is serialised, removeFromDocument comes
 * first, so that no placeholder is left in it.
 */
#include "mapper/docs/xml_target_document.h"

#include "mapper/values/debug_output.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"
#include "xml_target_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace xmltarget_test;
using mapper::docs::DT_None;
using mapper::docs::DT_Public;
using mapper::docs::DT_System;
using mapper::docs::DT_Xmlns;
using mapper::values::QuorContext;

namespace {

// A small description with the namespaces p (name P) and q (name N) and a
// root whose required attribute has a default.
const char kSmall[] = R"(
(xmlpcf (version 1 4)
  (documents "doc")
  (namespaces (ns "p" "P") (ns "q" "N"))
  (target 1 "doc" (kind 0) (type 0) (attr "v" 1 required (default "2")) (child 2 "x"))
  (target 2 "x" (kind 0) (type 0)))
)";

// The description is loaded once for the suite, and each root takes it as a plain pointer. The
// static pointer owns it after release(), so it is deleted only when the last test is done.
class DocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { small_ = LoadDescription(kSmall).release(); }
    static void TearDownTestSuite() {
        delete small_;
        small_ = nullptr;
    }

    // The serialised output of a new skeleton.
    std::string Skeleton(const std::u16string& setting, int32_t kind, const std::u16string& uri,
                         const std::u16string& name, const std::u16string& encoding,
                         const std::string& rootName = "doc") {
        auto document = platform::xmldom::Document::create();
        // No step follows the construction, so the result is just what the constructor wrote.
        XMLTargetDoc root(document, small_, rootName, setting, kind, uri, name, encoding);
        root.removeFromDocument();
        return document.serialize();
    }

    static CXMLParserFile* small_;
};

CXMLParserFile* DocumentTest::small_ = nullptr;

// The setting is a row of pieces, each ended by a backquote: first the default namespace, then
// prefix:namespace entries. From "A`p:B`" come xmlns="A" and xmlns:p="B"; q has no entry and gets
// "urn:" plus its name in the description, "urn:N". Without the last backquote p:B does not count,
// and p falls back to "urn:P". The prefix ends at the first colon, so "p:urn:a:b" gives "urn:a:b".
// An entry without a colon stops the reading: in "`q:Q`nocolon`p:B`" q is taken and p is not.
TEST_F(DocumentTest, SkeletonTable) {
    // The kind decides what uri is for. With DT_Public and DT_System it is the system identifier
    // of the doctype, though a backquote in the setting suppresses the DT_System one. With
    // DT_Xmlns it becomes the default namespace unless the setting names one: "A`" wins over
    // "urn:U", while "`" leaves "urn:U" in place.
    struct Case {
        const char* what;
        std::u16string setting;
        int32_t kind;
        std::u16string uri;
        std::u16string name;
        std::u16string encoding;
        std::string expected;
    } cases[] = {
        {"PUBLIC doctype ended by CR LF, no xmlns", u"", DT_Public, u"http://x/d.dtd",
         u"-//X//DTD D//EN", u"",
         "<?xml version=\"1.0\"?>\r\n<!DOCTYPE doc PUBLIC \"-//X//DTD D//EN\" "
         "\"http://x/d.dtd\">\r\n<doc xmlns:p=\"urn:P\" xmlns:q=\"urn:N\" v=\"2\"/>\r\n"},
        {"SYSTEM doctype", u"", DT_System, u"d.dtd", u"", u"",
         "<?xml version=\"1.0\"?>\r\n<!DOCTYPE doc SYSTEM \"d.dtd\">\r\n"
         "<doc xmlns:p=\"urn:P\" xmlns:q=\"urn:N\" v=\"2\"/>\r\n"},
        {"a backquote with DT_System gives no doctype", u"A`", DT_System, u"d.dtd", u"", u"",
         "<?xml version=\"1.0\"?>\r\n<doc xmlns=\"A\" xmlns:p=\"urn:P\" xmlns:q=\"urn:N\" "
         "v=\"2\"/>\r\n"},
        {"A`p:B` with p and q declared", u"A`p:B`", DT_None, u"", u"", u"",
         "<?xml version=\"1.0\"?>\r\n<doc xmlns=\"A\" xmlns:p=\"B\" xmlns:q=\"urn:N\" "
         "v=\"2\"/>\r\n"},
        {"the same without its last backquote", u"A`p:B", DT_None, u"", u"", u"",
         "<?xml version=\"1.0\"?>\r\n<doc xmlns=\"A\" xmlns:p=\"urn:P\" xmlns:q=\"urn:N\" "
         "v=\"2\"/>\r\n"},
        {"the namespace keeps every later colon", u"`p:urn:a:b`", DT_None, u"", u"", u"",
         "<?xml version=\"1.0\"?>\r\n<doc xmlns:p=\"urn:a:b\" xmlns:q=\"urn:N\" v=\"2\"/>\r\n"},
        {"an entry without a colon ends the entries", u"`q:Q`nocolon`p:B`", DT_None, u"", u"", u"",
         "<?xml version=\"1.0\"?>\r\n<doc xmlns:p=\"urn:P\" xmlns:q=\"Q\" v=\"2\"/>\r\n"},
        {"only an entry without a colon", u"`nocolon`", DT_None, u"", u"", u"",
         "<?xml version=\"1.0\"?>\r\n<doc xmlns:p=\"urn:P\" xmlns:q=\"urn:N\" v=\"2\"/>\r\n"},
        {"a later entry of a prefix wins", u"`p:B`p:C`", DT_None, u"", u"", u"",
         "<?xml version=\"1.0\"?>\r\n<doc xmlns:p=\"C\" xmlns:q=\"urn:N\" v=\"2\"/>\r\n"},
        {"DT_Xmlns with an empty setting", u"", DT_Xmlns, u"urn:U", u"", u"",
         "<?xml version=\"1.0\"?>\r\n<doc xmlns=\"urn:U\" xmlns:p=\"urn:P\" xmlns:q=\"urn:N\" "
         "v=\"2\"/>\r\n"},
        {"DT_Xmlns with a default namespace in the setting", u"A`", DT_Xmlns, u"urn:U", u"", u"",
         "<?xml version=\"1.0\"?>\r\n<doc xmlns=\"A\" xmlns:p=\"urn:P\" xmlns:q=\"urn:N\" "
         "v=\"2\"/>\r\n"},
        {"DT_Xmlns with a setting of no default", u"`", DT_Xmlns, u"urn:U", u"", u"",
         "<?xml version=\"1.0\"?>\r\n<doc xmlns=\"urn:U\" xmlns:p=\"urn:P\" xmlns:q=\"urn:N\" "
         "v=\"2\"/>\r\n"},
        {"an encoding is declared", u"", DT_None, u"", u"", u"UTF-8",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<doc xmlns:p=\"urn:P\" "
         "xmlns:q=\"urn:N\" v=\"2\"/>\r\n"},
        {"an encoding that cannot be declared leaves the version alone", u"", DT_None, u"", u"",
         u"NOPE",
         "<?xml version=\"1.0\"?>\r\n<doc xmlns:p=\"urn:P\" xmlns:q=\"urn:N\" v=\"2\"/>\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Skeleton(c.setting, c.kind, c.uri, c.name, c.encoding), c.expected);
    }
}

TEST_F(DocumentTest, LatinOneOutputIsDeclaredAndWrittenSo) {
    auto document = platform::xmldom::Document::create();
    XMLTargetDoc root(document, small_, "doc", u"", DT_None, u"", u"", u"ISO-8859-1");
    // The text is a single character beyond ASCII after "caf". U+00E9 must come out as the one
    // byte E9, as the declared encoding says; UTF-8 would need the two bytes C3 A9. The escape in
    // the expected string ends at "<", which is no hex digit.
    Value(Context(root.getReferent(Step("x", 2)))->getReferent(Step("#PCDATA", 1)))
        ->setString(u"caf\u00e9");
    root.removeFromDocument();
    EXPECT_EQ(document.serialize(),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<doc xmlns:p=\"urn:P\" "
              "xmlns:q=\"urn:N\" v=\"2\"><x>caf\xe9</x></doc>\r\n");
}

TEST_F(DocumentTest, DeclarationFailureIsReportedToTheDebuggerOutput) {
    std::string seen;
    // The sink receives the address of seen as its context and appends each piece of text to it.
    mapper::values::SetDebugOutputSink(
        [](std::string_view text, void* context) {
            *static_cast<std::string*>(context) += std::string(text);
        },
        &seen);
    // The result is not needed. The constructor reports the encoding it cannot declare and goes on
    // without an exception; the last row of the table shows the document it then gives.
    Skeleton(u"", DT_None, u"", u"", u"NOPE");
    // The sink is reset before seen goes out of scope, so that later output is not written through
    // a dangling pointer.
    mapper::values::SetDebugOutputSink(nullptr, nullptr);
    EXPECT_NE(seen.find("XMLTargetDoc::XMLTargetDoc"), std::string::npos) << seen;
}

TEST_F(DocumentTest, UnknownRootGives2790AfterTheSkeletonIsLoaded) {
    auto document = platform::xmldom::Document::create();
    try {
        XMLTargetDoc root(document, small_, "other", u"", DT_None, u"", u"", u"");
        ADD_FAILURE() << "no error";
    } catch (const QuorException& e) {
        EXPECT_EQ(e.getErrorNumber(), 2790);
        // An unknown root is fatal, whereas the failed steps in the contexts tests have severity
        // ES_Error.
        EXPECT_EQ(e.getSeverity(), mapper::values::ES_Fatal);
        EXPECT_EQ(e.getMessage(), u"Cannot find type information for target document \"other\"");
    }
    // The document was created outside the try block and outlives the failed constructor. Its root
    // element is already there because the name is looked up in the description only after the
    // skeleton has been loaded. The assertion stops the test before nodeName is called on no
    // element.
    ASSERT_TRUE(document.documentElement());
    EXPECT_EQ(document.documentElement().nodeName(), u"other");
}

TEST_F(DocumentTest, SkeletonThatDoesNotParseGives2789) {
    struct Case {
        const char* what;
        std::string rootName;
        int32_t kind;
        std::u16string uri;
    } cases[] = {
        {"a root name that is no XML name", "a b", DT_None, u""},
        {"a quote in the system identifier", "doc", DT_System, u"a\"b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = platform::xmldom::Document::create();
        // "a b" is not in the description either, yet the error is 2789 and not 2790, since
        // parsing comes before the lookup. In the second case the quote ends the system identifier
        // early and leaves a stray b in the doctype.
        EXPECT_EQ(ErrorOf([&] {
                      XMLTargetDoc root(document, small_, c.rootName, u"", c.kind, c.uri, u"", u"");
                  }),
                  2789);
    }
}

TEST_F(DocumentTest, TheDoctypeIsNeverFetched) {
    // A system identifier naming a local file that is not valid DTD text: a
    // fetch would fail the load.
    testsupport::common::TempDir dir("xml-target-dtd");
    testsupport::common::WriteWholeFile(dir / "d.dtd", "this is no DTD <<<");
    // The path is widened character by character below, which is right for ASCII paths.
    const std::string uri = "file://" + (dir / "d.dtd");
    // Finding the doctype shows that the load succeeded: a skeleton that fails to load throws, and
    // Skeleton() would return nothing.
    EXPECT_NE(Skeleton(u"", DT_System, std::u16string(uri.begin(), uri.end()), u"", u"")
                  .find("<!DOCTYPE doc SYSTEM"),
              std::string::npos);
}

// The canonical form xmllint, an independent parser, makes of the output.
std::string Canonical(const std::string& bytes) {
    // The directory has to last until xmllint has read the file, so it lives to the end of the
    // function.
    testsupport::common::TempDir dir("xml-target-c14n");
    testsupport::common::WriteWholeFile(dir / "out.xml", bytes);
    const std::string command = "xmllint --c14n '" + (dir / "out.xml") + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    // Failures come back as text in brackets, so the caller's comparison fails and shows the
    // reason.
    if (!pipe) return "(xmllint did not start)";
    std::string canonical;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        canonical.append(buffer, n);
    // Closing the pipe waits for xmllint and gives its exit status. With any status but 0 the
    // output read so far is dropped, so a partial result is never compared.
    const int status = ::pclose(pipe);
    return status == 0 ? canonical : "(xmllint failed)";
}

TEST_F(DocumentTest, CanonicalFormThroughXmllint) {
    auto document = platform::xmldom::Document::create();
    {
        XMLTargetDoc root(document, small_, "doc", u"urn:A`p:urn:B`", DT_None, u"", u"", u"UTF-8");
        Value(Context(root.getReferent(Step("x", 2)))->getReferent(Step("#PCDATA", 1)))
            ->setString(u"1 < 2 & \u00e9");
        root.removeFromDocument();
    }
    // The canonical form has no XML declaration and is UTF-8, so the accented letter is expected
    // as C3 A9, and "<" and "&" stay escaped.
    EXPECT_EQ(Canonical(document.serialize()),
              "<doc xmlns=\"urn:A\" xmlns:p=\"urn:B\" xmlns:q=\"urn:N\" v=\"2\">"
              "<x>1 &lt; 2 &amp; \xc3\xa9</x></doc>");
}

using OrderDocumentTest = OrderOutput;

// A whole order written in an order of its own: items, group occurrences,
// variants of both kinds and an empty element, each in its place and no
// placeholder left.
TEST_F(OrderDocumentTest, CanonicalFormOfABuiltDocument) {
    SetText(Context(root->getReferent(Step("tail", 2))), u"end");
    QuorContext* pay = Context(root->getReferent(Step("pay", 4)));
    Value(Context(pay->getReferent(Step("cash", 4)))->getReferent(Step("amt", 1)))->setDouble(12.5);
    // Index 1 is asked for first and creates occurrence 0 as well. In occurrence 0 qty is written
    // before code, yet the result reads L1, 3, L2: occurrences follow their index, and children
    // the description.
    mapper::values::QuorCollection* lines = Collection(root->getReferent(Step("line#Grp1", 3)));
    SetText(Context(Context(lines->getReferent(1))->getReferent(Step("code", 2))), u"L2");
    Value(Context(Context(lines->getReferent(0))->getReferent(Step("qty", 2)))
              ->getReferent(Step("#PCDATA", 1)))
        ->setInt(3);
    SetText(Context(Context(lines->getReferent(0))->getReferent(Step("code", 2))), u"L1");
    QuorContext* choice = Context(root->getReferent(Step("choice#Grp1", 4)));
    SetText(Context(choice->getReferent(Step("b", 2))), u"bee");
    mapper::values::QuorCollection* items = Collection(root->getReferent(Step("item", 3)));
    Value(Context(items->getReferent(1))->getReferent(Step("n", 1)))->setInt(2);
    Value(Context(items->getReferent(0))->getReferent(Step("n", 1)))->setInt(1);
    mapper::values::QuorCollection* options = Collection(root->getReferent(Step("opt#Grp1", 3)));
    // Two occurrences exist but only number 0 gets a choice. The placeholder of number 1 has to be
    // gone at the end, so <a>A</a> is all that this list leaves.
    options->getReferent(1);
    SetText(Context(Context(options->getReferent(0))->getReferent(Step("a", 2))), u"A");
    root->getReferent(Step("flag", 2));
    SetText(Context(root->getReferent(Step("head", 2))), u"Order & co");
    root->removeFromDocument();
    // Canonical form writes empty elements as a start and an end tag, puts namespace declarations
    // before attributes, and sorts attributes without a namespace first, so amt precedes xsi:type.
    // The children follow the description from head to tail, although tail was written first and
    // head last.
    EXPECT_EQ(Canonical(document.serialize()),
              "<order xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" a-first=\"\" "
              "id=\"1\"><head>Order &amp; co</head><item n=\"1\"></item><item n=\"2\"></item>"
              "<code>L1</code><qty>3</qty><code>L2</code><a>A</a><b>bee</b>"
              "<pay amt=\"12.5\" xsi:type=\"cash\"></pay><flag></flag><tail>end</tail></order>");
}

} // namespace
