/*
 * Checks that an XML reply can be parsed and then searched by dotted paths for texts, attributes
 * and child elements, and that the splitting and escaping helpers give exact results. The lookup
 * tests share one sample reply and run tables of paths against it. A CXmlResponse must be parsed
 * before a lookup can find anything, and one object can be parsed again.
 */
#include "transfer/xml_response.h"

#include <gtest/gtest.h>

using transfer::CXmlResponse;

namespace {

// FILES has four child elements with blanks between them, and the LATIN text ends in a two-byte
// UTF-8 character; the tests below count the first and convert the second.
const char* kReply = "<?xml version='1.0' encoding='UTF-8'?>\n"
                     "<RESPONSE TYPE='DOWNLOAD'>\n"
                     "  <CODE>0</CODE>\n"
                     "  <MESSAGE></MESSAGE>\n"
                     "  <NOTE>before<!-- c -->after</NOTE>\n"
                     "  <CDATA><![CDATA[hidden]]>shown</CDATA>\n"
                     "  <NESTED><INNER>deep</INNER></NESTED>\n"
                     "  <FILES>\n"
                     "    <FILE TYPE='R' NAME='a.zip'>/f/a</FILE>\n"
                     "    <FILE TYPE='R' NAME='b.zip'>/f/b</FILE>\n"
                     "    <FILE TYPE='U' NAME='c.exe'>/f/c</FILE>\n"
                     "    <STRAY/>\n"
                     "  </FILES>\n"
                     "  <LATIN>caf\xC3\xA9</LATIN>\n"
                     "</RESPONSE>\n";

} // namespace

// Only the first text directly inside the element is returned: NOTE stops at the comment, the
// CDATA section is passed over, and NESTED is found but empty. Paths start at the document, so
// CODE alone fails, and an empty part, as in RESPONSE..CODE, matches nothing. Text comes back with
// one byte per character, \xE9 for the UTF-8 pair.
TEST(XmlResponseLookup, Texts) {
    CXmlResponse r;
    ASSERT_TRUE(r.Parse(kReply, strlen(kReply))) << r.ErrorText();
    struct Case {
        const char* path;
        bool found;
        const char* text;
    } cases[] = {
        {"RESPONSE.CODE", true, "0"},
        {"response.code", true, "0"},
        {"RESPONSE.MESSAGE", true, ""},
        {"RESPONSE.MISSING", false, ""},
        {"RESPONSE.NOTE", true, "before"},
        {"RESPONSE.CDATA", true, "shown"},
        {"RESPONSE.NESTED", true, ""},
        {"RESPONSE.NESTED.INNER", true, "deep"},
        {"RESPONSE..CODE", false, ""},
        {".RESPONSE", false, ""},
        {"RESPONSE.", false, ""},
        {"", true, ""}, // the document itself has no text child
        {"CODE", false, ""},
        {"RESPONSE.LATIN", true, "caf\xE9"},
    };
    for (const auto& c : cases) {
        // The junk proves that a failed lookup empties the output instead of leaving the old text.
        std::string out = "junk";
        EXPECT_EQ(r.GetText(c.path, out), c.found) << c.path;
        EXPECT_EQ(out, c.text) << c.path;
    }
}

// The name after the colon matches in any case. Where several elements fit the path the first is
// used, so FILE:NAME gives a.zip.
TEST(XmlResponseLookup, Attributes) {
    CXmlResponse r;
    ASSERT_TRUE(r.Parse(kReply, strlen(kReply)));
    struct Case {
        const char* spec;
        bool found;
        const char* value;
    } cases[] = {
        {"RESPONSE:TYPE", true, "DOWNLOAD"},
        {"RESPONSE:type", true, "DOWNLOAD"},
        {"response:Type", true, "DOWNLOAD"},
        {"RESPONSE.TYPE", false, ""}, // a dot and no colon: refused at once
        {"RESPONSE:NAME", false, ""},
        {"RESPONSE.FILES.FILE:NAME", true, "a.zip"},
        {"RESPONSE.NOPE:TYPE", false, ""},
        {"TYPE", false, ""}, // the document node has no attributes
        {"", false, ""},
    };
    for (const auto& c : cases) {
        std::string out = "junk";
        EXPECT_EQ(r.GetAttribute(c.spec, out), c.found) << c.spec;
        EXPECT_EQ(out, c.value) << c.spec;
    }
}

TEST(XmlResponseLookup, ElementsAndNodeLookups) {
    CXmlResponse r;
    ASSERT_TRUE(r.Parse(kReply, strlen(kReply))) << r.ErrorText();
    auto files = r.GetElements("RESPONSE.FILES");
    // GetElements() returns the children of the element at the path, STRAY included, and leaves
    // out the blank text between them.
    ASSERT_EQ(files.size(), 4u);
    std::string name, type, object;
    EXPECT_TRUE(r.GetNodeAttribute(files[1], "NAME", name));
    EXPECT_EQ(name, "b.zip");
    EXPECT_TRUE(r.GetNodeAttribute(files[2], "type", type));
    EXPECT_EQ(type, "U");
    // A null path means the text of the node itself; in FindChild() and FindPath() below, a null
    // node means the document.
    EXPECT_TRUE(r.GetNodeText(files[0], nullptr, object));
    EXPECT_EQ(object, "/f/a");
    EXPECT_FALSE(r.GetNodeAttribute(files[3], "NAME", name));
    EXPECT_EQ(name, "");
    EXPECT_TRUE(r.GetElements("RESPONSE.NOFILES").empty());
    const auto* root = r.FindChild(nullptr, "response");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(r.FindPath(root, "FILES"), r.FindPath(nullptr, "RESPONSE.FILES"));
    EXPECT_TRUE(r.GetNodeAttribute(root, "TYPE", type));
    EXPECT_FALSE(r.GetNodeText(nullptr, "X", name));
}

TEST(XmlResponseLookup, ParseErrorsAndReparse) {
    CXmlResponse r;
    std::string out;
    EXPECT_FALSE(r.GetText("RESPONSE", out)); // no document yet
    EXPECT_TRUE(r.GetElements("RESPONSE").empty());
    const std::string bad = "<RESPONSE TYPE='X'><CODE>0</RESPONSE>";
    EXPECT_FALSE(r.Parse(bad.data(), bad.size()));
    EXPECT_NE(r.ErrorText().find("mismatched tag"), std::string::npos) << r.ErrorText();
    EXPECT_FALSE(r.GetAttribute("RESPONSE:TYPE", out));
    // Exactly `length` bytes are parsed: a cut-off document is malformed.
    const std::string good = "<RESPONSE TYPE='OK'/>trailing";
    // The first 21 bytes are exactly the RESPONSE element, so the trailing text is not seen. The
    // 10 bytes used below end inside the tag.
    EXPECT_TRUE(r.Parse(good.data(), 21));
    EXPECT_TRUE(r.ErrorText().empty());
    EXPECT_TRUE(r.GetAttribute("RESPONSE:TYPE", out));
    EXPECT_EQ(out, "OK");
    EXPECT_FALSE(r.Parse(good.data(), 10));
    EXPECT_FALSE(r.Parse(nullptr, 0));
}

// There is one piece more than there are separators, so ".a..b" gives four and the empty string
// gives one empty piece. Old contents of the vector are replaced.
TEST(XmlResponseHelpers, SplitText) {
    struct Case {
        const char* in;
        std::vector<std::string> out;
    } cases[] = {
        {"a.b", {"a", "b"}},           {"a.", {"a", ""}}, {"a", {"a"}}, {"", {""}},
        {".a..b", {"", "a", "", "b"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> out{"junk"};
        transfer::SplitText(c.in, '.', out);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

// Text that is already escaped is escaped again, &amp; becoming &amp;amp;, so a value must go
// through EscapeXml() just once. Bytes such as \xE9 pass unchanged.
TEST(XmlResponseHelpers, EscapeXml) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a&b<c>d'e\"f", "a&amp;b&lt;c&gt;d&apos;e&quot;f"},
        {"&amp;", "&amp;amp;"},
        {"&&", "&amp;&amp;"},
        {"plain", "plain"},
        {"", ""},
        {"\xE9", "\xE9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transfer::EscapeXml(c.in), c.out) << c.in;
    // An escaped value reads back through a real parser unchanged.
    CXmlResponse r;
    std::string doc = "<R>" + transfer::EscapeXml("x<&>'\"y") + "</R>";
    ASSERT_TRUE(r.Parse(doc));
    std::string out;
    r.GetText("R", out);
    EXPECT_EQ(out, "x<&>'\"y");
}
