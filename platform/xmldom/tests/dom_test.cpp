/*
 * Drives the DOM layer through its public handles and compares whole printed documents where it
 * can, since one string shows order, escaping and line ends together. Most tests parse a short
 * literal with Load, change or query it through Node handles, then check links, text or the output
 * of xml(). Narrow makes UTF-16 printable, Children flattens one sibling chain, and ResultOf turns
 * a thrown DomError into its code. The tests share no state: each builds its own documents, and
 * those that need files make their own temporary directory. The saving test also runs iconv and
 * xmllint, so both must be installed.
 */
#include "platform/xmldom/dom.h"

#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace dom = platform::xmldom;
using dom::Document;
using dom::DomError;
using dom::Node;

namespace {

std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// A failed parse is recorded with EXPECT_TRUE, because gtest's ASSERT macros cannot be used in a
// function that returns a value. The test then carries on with a document that did not load.
Document Load(const std::u16string& text) {
    Document d = Document::create();
    EXPECT_TRUE(d.loadXML(text)) << Narrow(d.parseError().reason);
    return d;
}

// The names of a node's children, joined by commas.
std::string Children(const Node& n) {
    std::string out;
    // Walks firstChild and nextSibling rather than childNodes(), so each comparison also checks
    // the sibling links. A null Node tests false and ends the loop; a childless node gives an
    // empty string.
    for (Node c = n.firstChild(); c; c = c.nextSibling()) {
        if (!out.empty()) out += ",";
        out += Narrow(c.nodeName());
    }
    return out;
}

// Returns 0 when nothing was thrown. The DOM codes are all nonzero, so a call that wrongly
// succeeds shows up as a mismatch. Exceptions of other types pass through and fail the test.
int32_t ResultOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DomError& e) {
        EXPECT_FALSE(e.description().empty());
        return e.resultCode();
    }
    return 0;
}

} // namespace

TEST(XmlDom, RoundTripsThroughLoadXmlAndXml) {
    // The input uses single quotes, bare line feeds and indentation so that the comparison below
    // shows each being normalised: double quotes, CR LF after each top-level node, and no blank
    // text between elements.
    Document d = Load(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      u"<!-- head -->\n"
                      u"<root a=\"1 &amp; 2\" b='x'>\n"
                      u"  <item>one &lt; two</item>\n"
                      u"  <item><![CDATA[<raw>]]></item>\n"
                      u"  <empty/>\n"
                      u"  <mixed>caf\u00e9 <b>bold</b> tail</mixed>\n"
                      u"</root>\n");
    EXPECT_EQ(d.xml(), u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                       u"<!-- head -->\r\n"
                       u"<root a=\"1 &amp; 2\" b=\"x\"><item>one &lt; two</item>"
                       u"<item><![CDATA[<raw>]]></item><empty/>"
                       u"<mixed>caf\u00e9 <b>bold</b> tail</mixed></root>\r\n");
    // The text between elements is gone, the text inside them is not.
    Node root = d.documentElement();
    EXPECT_EQ(Children(root), "item,item,empty,mixed");
    EXPECT_EQ(Children(root.childNodes().item(3)), "#text,b,#text");
    EXPECT_EQ(root.childNodes().length(), 4);
    EXPECT_EQ(root.text(), u"one < two<raw>caf\u00e9 bold tail");
    EXPECT_EQ(root.getAttribute(u"a"), std::u16string(u"1 & 2"));
    // An absent attribute gives an empty optional, which callers can tell from an attribute whose
    // value is empty.
    EXPECT_FALSE(root.getAttribute(u"zz").has_value());

    // The printed document loads again into the same text.
    Document again = Load(d.xml());
    // Compared with the first output, not with the input, because the first load already dropped
    // blanks and changed quotes. From then on printing and loading must change nothing.
    EXPECT_EQ(again.xml(), d.xml());
}

TEST(XmlDom, KeepsBlankTextWhereXmlSpaceAsksForIt) {
    // The attribute covers only a and what is below it. Both blank runs around b stay, while the
    // single space in c, which has no such attribute, is dropped and leaves c childless.
    Document d = Load(u"<r><a xml:space=\"preserve\">  <b/> </a><c> </c></r>");
    Node a = d.documentElement().firstChild();
    EXPECT_EQ(Children(a), "#text,b,#text");
    EXPECT_EQ(Children(a.nextSibling()), "");
}

TEST(XmlDom, DeclarationIsAProcessingInstructionWithAttributes) {
    Document d = Load(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?><r/>");
    Node decl = d.firstChild();
    ASSERT_TRUE(decl);
    EXPECT_EQ(decl.nodeType(), dom::NODE_PROCESSING_INSTRUCTION);
    EXPECT_EQ(decl.nodeName(), u"xml");
    // The parts of the declaration read as attributes in the order they were written, although XML
    // itself does not treat them as attributes.
    dom::NamedNodeMap attrs = decl.attributes();
    ASSERT_EQ(attrs.length(), 3);
    EXPECT_EQ(attrs.item(0).nodeName(), u"version");
    EXPECT_EQ(attrs.getNamedItem(u"encoding").nodeValue(), std::u16string(u"ISO-8859-1"));
    EXPECT_EQ(attrs.getNamedItem(u"standalone").text(), u"yes");

    // Without a declaration the document starts with its element.
    Document plain = Load(u"<r/>");
    EXPECT_EQ(plain.firstChild().nodeName(), u"r");
    // Printing adds no declaration of its own; one appears only if the tree holds that node.
    EXPECT_EQ(plain.xml(), u"<r/>\r\n");
}

TEST(XmlDom, InsertAppendAndRemoveKeepOrderAndParents) {
    Document d = Load(u"<r><a/><c/></r>");
    Node r = d.documentElement();
    Node a = r.firstChild();
    Node c = r.lastChild();
    Node b = d.createElement(u"b");
    // A created node belongs to the document but has no parent until it is inserted.
    EXPECT_FALSE(b.parentNode());
    // insertBefore returns the node it was given. Comparing handles compares the nodes they stand
    // for, so two handles obtained in different ways can be equal.
    EXPECT_EQ(r.insertBefore(b, c), b);
    EXPECT_EQ(Children(r), "a,b,c");
    EXPECT_EQ(b.parentNode(), r);
    EXPECT_EQ(b.previousSibling(), a);
    EXPECT_EQ(b.nextSibling(), c);

    Node d1 = r.appendChild(d.createElement(u"d"));
    EXPECT_EQ(Children(r), "a,b,c,d");
    EXPECT_EQ(r.lastChild(), d1);

    // Inserting a node that is in the tree moves it.
    r.insertBefore(d1, a);
    EXPECT_EQ(Children(r), "d,a,b,c");

    // Adjacent text nodes stay two nodes, each handle valid.
    Node t1 = b.appendChild(d.createTextNode(u"x"));
    // libxml2's xmlAddChild merges a text node into a text node before it and frees the added one.
    // Had that happened here, t2 would refer to a freed node, so the count, the link and both
    // values are checked.
    Node t2 = b.appendChild(d.createTextNode(u"y"));
    EXPECT_EQ(Children(b), "#text,#text");
    EXPECT_EQ(t1.nextSibling(), t2);
    EXPECT_EQ(b.text(), u"xy");

    // A removed node stays usable, with its subtree, after the tree moved on.
    Node removed = r.removeChild(b);
    EXPECT_EQ(removed, b);
    EXPECT_EQ(Children(r), "d,a,c");
    // Removal must clear the removed node's own links as well as join its neighbours. A stale
    // nextSibling on b would still lead into the tree it has left.
    EXPECT_FALSE(b.parentNode());
    EXPECT_FALSE(b.nextSibling());
    EXPECT_EQ(a.nextSibling(), c);
    EXPECT_EQ(c.previousSibling(), a);
    // setText replaces all children at once, so d, a and c leave the tree while handles to a and c
    // still exist. Those handles must keep their nodes alive.
    r.setText(u"gone");
    EXPECT_EQ(Children(r), "#text");
    EXPECT_EQ(a.nodeName(), u"a"); // removed by setText, still valid
    EXPECT_EQ(removed.xml(), u"<b>xy</b>");
    // Removal takes the whole subtree: the handle to the second text node still finds b as its
    // parent, although b has none.
    EXPECT_EQ(t2.parentNode(), b);
    // ... and can go back in.
    r.appendChild(b);
    EXPECT_EQ(d.xml(), u"<r>gone<b>xy</b></r>\r\n");
}

TEST(XmlDom, RemovedNodeOutlivesEveryOtherHandle) {
    Node kept;
    {
        Document d = Load(u"<r><a>text</a></r>");
        // The node is carried out of the block in which the only Document handle dies. From there
        // on, kept is the only handle left.
        kept = d.documentElement().removeChild(d.documentElement().firstChild());
    }
    EXPECT_EQ(kept.xml(), u"<a>text</a>");
    // The owner is still reachable, so a node handle must keep the whole document alive and not
    // only its own subtree. The root prints as an empty element because its one child was taken
    // out.
    EXPECT_EQ(kept.ownerDocument().xml(), u"<r/>\r\n");
}

TEST(XmlDom, RefusesWhatWouldBreakTheTree) {
    Document d = Load(u"<r><a/></r>");
    Document other = Load(u"<o/>");
    Node r = d.documentElement();
    Node a = r.firstChild();
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t code;
    };
    // The codes separate kinds of refusal: E_POINTER for a null handle, E_INVALIDARG for a foreign
    // node, a non-child or a bad name, and E_FAIL for a place the tree cannot allow, such as a
    // second root. The lambdas capture by reference, so d, other, r and a must outlive this table.
    const std::vector<Case> cases = {
        {"null child", [&] { r.appendChild(Node()); }, dom::kResultPointer},
        {"null node", [&] { Node().firstChild(); }, dom::kResultPointer},
        {"other document", [&] { r.appendChild(other.documentElement()); }, dom::kResultInvalidArg},
        {"ancestor below itself", [&] { a.appendChild(r); }, dom::kResultFail},
        {"itself", [&] { a.appendChild(a); }, dom::kResultFail},
        {"second document element", [&] { d.appendChild(d.createElement(u"x")); },
         dom::kResultFail},
        {"text at top", [&] { d.appendChild(d.createTextNode(u"x")); }, dom::kResultFail},
        {"reference not a child", [&] { a.insertBefore(d.createElement(u"x"), r); },
         dom::kResultInvalidArg},
        {"remove non-child", [&] { a.removeChild(r); }, dom::kResultInvalidArg},
        {"bad element name", [&] { d.createElement(u"a b"); }, dom::kResultInvalidArg},
        {"empty attribute name", [&] { r.setAttribute(u"", u"v"); }, dom::kResultInvalidArg},
        {"attribute as child", [&] { r.appendChild(d.createAttribute(u"x")); }, dom::kResultFail},
        {"attribute of text", [&] { d.createTextNode(u"t").setAttribute(u"x", u"y"); },
         dom::kResultFail},
        {"unknown encoding",
         [&] {
             // A declaration built by hand has its encoding checked at creation. Loading is more
             // lenient: a parsed document may name an unknown encoding and fails only when
             // serialized.
             d.createProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"no-such-set\"");
         },
         dom::kResultFail},
        {"declaration without version",
         [&] { d.createProcessingInstruction(u"xml", u"encoding=\"UTF-8\""); }, dom::kResultFail},
        {"general query", [&] { r.selectNodes(u"//a"); }, dom::kResultInvalidArg},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResultOf(c.call), c.code) << c.what;
    // All cases ran against the same document, so this one comparison shows that none of the
    // refused calls left a partial change behind.
    EXPECT_EQ(d.xml(), u"<r><a/></r>\r\n");
}

// Text XML cannot hold is refused by every setter, with the character and
// where it was meant to go, and the document stays as it was: well formed,
// as libxml2's own parser (through loadXML) confirms.
TEST(XmlDom, TextXmlCannotHoldIsRefusedNamingTheCharacterAndThePath) {
    struct Case {
        std::u16string text;
        const char* code; // nullptr: accepted
    };
    const Case cases[] = {
        {u"bell\u0007", "U+0007"},
        {std::u16string(u"nul\0x", 5), "U+0000"},
        {u"unit separator\u001F", "U+001F"},
        {u"lone high \xD800 x", "U+D800"},
        {u"lone low \xDC00", "U+DC00"},
        {u"reversed \xDC00\xD800", "U+DC00"},
        {u"high at the end \xD83D", "U+D83D"},
        {u"\uFFFE", "U+FFFE"},
        {u"\uFFFF", "U+FFFF"},
        {u"tab\t lf\n cr\r", nullptr},
        {u"smile \U0001F600 \uFFFD \u007F \u0085", nullptr},
    };
    struct Setter {
        const char* name;
        std::function<void(Document&, const std::u16string&)> set;
        const char* path;
    };
    // Each setter is a separate way for text to enter a document, with the path its error must
    // carry. Text in the tree is reported by its element and an attribute with @, while a node not
    // yet inserted has only its own name, such as #text.
    const Setter setters[] = {
        {"element text",
         [](Document& d, const std::u16string& t) { d.documentElement().firstChild().setText(t); },
         "/order/head"},
        {"attribute by name",
         [](Document& d, const std::u16string& t) {
             d.documentElement().firstChild().setAttribute(u"note", t);
         },
         "/order/head/@note"},
        {"attribute node",
         [](Document& d, const std::u16string& t) {
             d.documentElement().attributes().getNamedItem(u"id").setText(t);
         },
         "/order/@id"},
        {"attribute node's value",
         [](Document& d, const std::u16string& t) {
             d.documentElement().attributes().getNamedItem(u"id").setNodeValue(t);
         },
         "/order/@id"},
        {"text node in the tree",
         [](Document& d, const std::u16string& t) {
             d.documentElement().lastChild().firstChild().setText(t);
         },
         "/order/tail"},
        {"new text node",
         [](Document& d, const std::u16string& t) {
             d.documentElement().appendChild(d.createTextNode(t));
         },
         "#text"},
        {"processing instruction",
         [](Document& d, const std::u16string& t) {
             d.documentElement().appendChild(d.createProcessingInstruction(u"p", t));
         },
         "processing-instruction(p)"},
    };
    const std::u16string original = u"<order id=\"1\"><head/><tail>t</tail></order>";
    for (const Setter& setter : setters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(setter.name) + " " + Narrow(c.text));
            // Each of the 77 pairs, 7 setters by 11 texts, starts from a fresh document, so an
            // accepted text cannot affect the next comparison.
            Document d = Load(original);
            try {
                setter.set(d, c.text);
                // Reached only if the setter did not throw. A text that should have been refused
                // has a non-null code and fails here.
                EXPECT_EQ(c.code, nullptr);
            } catch (const DomError& e) {
                // This must stop the test rather than just record a failure, because the message
                // below is built from c.code and adding a null pointer to a string is undefined.
                ASSERT_NE(c.code, nullptr) << Narrow(e.description());
                EXPECT_EQ(e.resultCode(), dom::kResultInvalidArg);
                EXPECT_EQ(Narrow(e.description()), std::string("the character ") + c.code +
                                                       " cannot be written in XML (" + setter.path +
                                                       ")");
                EXPECT_EQ(d.xml(), original + u"\r\n");
            }
            // Runs after acceptance as well as refusal, so an accepted character printed in a form
            // the parser rejects is caught too.
            Document again = Document::create();
            EXPECT_TRUE(again.loadXML(d.xml())) << Narrow(again.parseError().reason);
        }
    }
}

TEST(XmlDom, AttributesByNameNodeAndNamespace) {
    Document d = Load(u"<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      u"xmlns:p=\"urn:p\" xsi:type=\"T1\" p:type=\"T2\" type=\"T3\"/>");
    Node r = d.documentElement();
    dom::NamedNodeMap attrs = r.attributes();
    // The two xmlns declarations are not counted as attributes; only the three type attributes
    // are.
    EXPECT_EQ(attrs.length(), 3);
    EXPECT_EQ(attrs.getNamedItem(u"xsi:type").text(), u"T1");
    // Lookup here goes by local name and namespace URI, which is how three attributes all called
    // type are told apart. The prefix in the source plays no part.
    EXPECT_EQ(attrs.getQualifiedItem(u"type", u"http://www.w3.org/2001/XMLSchema-instance").text(),
              u"T1");
    EXPECT_EQ(attrs.getQualifiedItem(u"type", u"urn:p").text(), u"T2");
    EXPECT_EQ(attrs.getQualifiedItem(u"type", u"").text(), u"T3");
    EXPECT_FALSE(attrs.getQualifiedItem(u"type", u"urn:none"));
    EXPECT_EQ(attrs.getNamedItem(u"p:type").baseName(), u"type");
    EXPECT_EQ(attrs.getNamedItem(u"p:type").namespaceURI(), u"urn:p");

    // setAttributeNode replaces the attribute of the same name in place.
    Node n = d.createAttribute(u"type");
    n.setText(u"new & <improved>");
    // The replaced attribute is handed back and stays readable on its own; its value is checked
    // again further down, after more changes to r.
    Node old = r.setAttributeNode(n);
    EXPECT_EQ(old.text(), u"T3");
    EXPECT_EQ(r.getAttribute(u"type"), std::u16string(u"new & <improved>"));
    // A detached or attached attribute prints as name="value" with the markup characters escaped,
    // while text() gives the raw characters.
    EXPECT_EQ(n.xml(), u"type=\"new &amp; &lt;improved&gt;\"");
    EXPECT_EQ(r.removeAttributeNode(n), n);
    EXPECT_FALSE(r.getAttribute(u"type"));
    EXPECT_EQ(n.text(), u"new & <improved>");
    EXPECT_EQ(old.text(), u"T3");
    r.setAttribute(u"z", u"1");
    r.setAttribute(u"z", u"2");
    // Setting z twice overwrites it. With the plain type attribute removed, the two prefixed ones
    // and z make three.
    EXPECT_EQ(r.attributes().length(), 3);
    EXPECT_EQ(r.getAttribute(u"z"), std::u16string(u"2"));
    // A node that cannot have attributes gives a null map, not an empty one.
    EXPECT_FALSE(d.createTextNode(u"t").attributes());
}

TEST(XmlDom, SelectsChildrenByName) {
    Document d = Load(u"<r><a>1</a><b/><a>2</a><x><a>deep</a></x></r>");
    Node r = d.documentElement();
    // Only direct children match: the a inside x is left out, so the list has two entries, not
    // three.
    dom::NodeList list = r.selectNodes(u"./a");
    ASSERT_EQ(list.length(), 2);
    EXPECT_EQ(list.item(0).text(), u"1");
    EXPECT_EQ(list.item(1).text(), u"2");
    // An index past the end gives a null node instead of throwing, as does a single-node query
    // without a match.
    EXPECT_FALSE(list.item(2));
    EXPECT_EQ(r.selectSingleNode(u"./b").nodeName(), u"b");
    EXPECT_FALSE(r.selectSingleNode(u"./zz"));
    EXPECT_EQ(r.selectNodes(u"a").length(), 2);
    // The first match is the first in document order.
    EXPECT_EQ(r.selectSingleNode(u"./a").text(), u"1");
}

TEST(XmlDom, SelectsChildrenByQualifiedName) {
    // Names are chosen to overlap: p and pq share a start, as do a and ab, so a comparison that
    // stops early would count too many. The text and the comment holding "a" must not match
    // either.
    Document d = Load(u"<r xmlns:p=\"urn:p\" xmlns:pq=\"urn:pq\" xmlns=\"urn:d\">"
                      u"<p:a>1</p:a><a>2</a><pq:a>3</pq:a><p:ab>4</p:ab><p:a>5</p:a>"
                      u"text<!--a--></r>");
    Node r = d.documentElement();
    // A query matches the name as written. The unprefixed a finds the element in the default
    // namespace, which standard XPath 1.0 would not, and the undeclared prefix q gives no match
    // rather than an error.
    struct Case {
        const char16_t* query;
        int count;
        const char16_t* first; // text of the single node; null for none
    } cases[] = {
        {u"./p:a", 2, u"1"}, {u"a", 1, u"2"},    {u"pq:a", 1, u"3"},   {u"p:ab", 1, u"4"},
        {u"p:", 0, nullptr}, {u"p", 0, nullptr}, {u"q:a", 0, nullptr}, {u"ab", 0, nullptr},
    };
    for (const Case& c : cases) {
        // Copies each UTF-16 unit into a char, which works because the queries are ASCII.
        SCOPED_TRACE(std::string(c.query, c.query + std::char_traits<char16_t>::length(c.query)));
        EXPECT_EQ(r.selectNodes(c.query).length(), c.count);
        Node first = r.selectSingleNode(c.query);
        if (c.first)
            EXPECT_EQ(first.text(), c.first);
        else
            EXPECT_FALSE(first);
    }
}

TEST(XmlDom, BuildsADocumentWithDeclarationAndDoctype) {
    Document d = Document::create();
    d.setResolveExternals(false);
    d.setValidateOnParse(false);
    // root.dtd does not exist; the document type is kept as a node and printed back without the
    // file being opened.
    ASSERT_TRUE(d.loadXML(u"<!DOCTYPE root SYSTEM \"root.dtd\">\r\n<root/>"));
    Node decl = d.createProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"ISO-8859-1\"");
    // The declaration must come first in the output, so it goes before the current first child,
    // which is the document type and not the root.
    d.insertBefore(decl, d.firstChild());
    EXPECT_EQ(d.firstChild().nodeType(), dom::NODE_PROCESSING_INSTRUCTION);
    EXPECT_EQ(decl.nextSibling().nodeType(), dom::NODE_DOCUMENT_TYPE);
    d.documentElement().setAttribute(u"xmlns", u"urn:x");
    // createElement accepts a prefix that nothing declares and prints it unchanged, whereas
    // loadXML refuses such a name.
    d.documentElement().appendChild(d.createElement(u"p:c"));
    EXPECT_EQ(d.xml(), u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                       u"<!DOCTYPE root SYSTEM \"root.dtd\">\r\n"
                       u"<root xmlns=\"urn:x\"><p:c/></root>\r\n");
}

TEST(XmlDom, SavesInTheDeclaredEncodingForXmllint) {
    testsupport::common::TempDir dir("xmldom-save");
    Document d = Document::create();
    ASSERT_TRUE(d.loadXML(u"<r/>"));
    d.insertBefore(
        d.createProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"ISO-8859-1\""),
        d.firstChild());
    d.documentElement().setAttribute(u"name", u"Jos\u00e9");
    // The euro sign is the point of this line: it has no Latin-1 byte, so the writer must fall
    // back to a character reference, 0x20AC being 8364 in decimal.
    d.documentElement().appendChild(d.createTextNode(u"caf\u00e9 \u00fc \u20ac"));
    const std::string file = dir / "latin1.xml";
    d.save(file);

    // Read as raw bytes, since decoding would hide which encoding was really written.
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(file, bytes).ok());
    // Latin-1 bytes, the euro sign (not in Latin-1) as a character reference.
    EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                     "<r name=\"Jos\xe9\">caf\xe9 \xfc &#8364;</r>\r\n");

    const std::string utf8 = dir / "utf8.xml";
    // An independent converter reads the file as Latin-1. The two-byte forms found below, such as
    // C3 A9, can only come out if single bytes were saved.
    auto iconv = platform::process::RunProgramAndWait(
        {"iconv", "-f", "ISO-8859-1", "-t", "UTF-8", "-o", utf8, file});
    // The exit code means something only if the program started, so this check comes first and
    // ends the test.
    ASSERT_TRUE(iconv.started) << iconv.error;
    EXPECT_EQ(iconv.exitCode, 0);
    std::string converted;
    ASSERT_TRUE(platform::fs::ReadFile(utf8, converted).ok());
    EXPECT_NE(converted.find("caf\xc3\xa9 \xc3\xbc"), std::string::npos);
    auto lint = platform::process::RunProgramAndWait({"xmllint", "--noout", file});
    ASSERT_TRUE(lint.started) << lint.error;
    EXPECT_EQ(lint.exitCode, 0);

    // The file loads back into the same characters.
    Document back = Document::create();
    // load works on bytes and so must follow the declared encoding, unlike loadXML, which receives
    // characters. It also turns the reference back into the euro sign.
    ASSERT_TRUE(back.load(file)) << Narrow(back.parseError().reason);
    EXPECT_EQ(back.documentElement().text(), u"caf\u00e9 \u00fc \u20ac");
    EXPECT_EQ(back.documentElement().getAttribute(u"name"), std::u16string(u"Jos\u00e9"));
    EXPECT_EQ(back.firstChild().attributes().getNamedItem(u"encoding").text(), u"ISO-8859-1");

    // Without a declaration the bytes are UTF-8.
    Document plain = Load(u"<r>\u00e9</r>");
    // serialize returns encoded bytes where xml() returns UTF-16, so the accented letter counts as
    // two bytes here.
    EXPECT_EQ(plain.serialize(), "<r>\xc3\xa9</r>\r\n");
}

TEST(XmlDom, NeverLoadsExternalEntitiesOrDtds) {
    testsupport::common::TempDir dir("xmldom-external");
    // Marker text is planted in both files; finding it in a parsed document later would prove that
    // the file was read.
    const std::string secret = dir / "secret.txt";
    testsupport::common::WriteWholeFile(secret, "TOP-SECRET-CONTENT");
    const std::string dtd = dir / "defs.dtd";
    testsupport::common::WriteWholeFile(dtd, "<!ENTITY fromdtd \"DTD-ENTITY-TEXT\">");

    // A local listener stands for a DTD server: a fetch would connect to it.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at zero, so the system picks a free one; getsockname reads it back for the
    // URL.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Once listening, the kernel queues connections by itself. A fetch made during any of the
    // parses would still be waiting when accept is called at the end.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/defs.dtd";

    // Covers a general entity by file URL and by plain path, an external DTD over HTTP and from
    // disk, and a parameter entity, which is fetched by a different route from the others.
    const std::vector<std::string> docs = {
        "<!DOCTYPE r [<!ENTITY ext SYSTEM \"file://" + secret + "\">]><r>&ext;</r>",
        "<!DOCTYPE r [<!ENTITY ext SYSTEM \"" + secret + "\">]><r a=\"x\">&ext;</r>",
        "<!DOCTYPE r SYSTEM \"" + url + "\"><r>text</r>",
        "<!DOCTYPE r SYSTEM \"" + dtd + "\"><r>&fromdtd;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><r/>",
    };
    for (const std::string& text : docs) {
        Document d = Document::create();
        d.setResolveExternals(true); // asking for it changes nothing
        // The documents must load, not fail: references to external content are tolerated and just
        // bring nothing in. Widening byte by byte is enough for this ASCII text.
        ASSERT_TRUE(d.loadXML(std::u16string(text.begin(), text.end())))
            << Narrow(d.parseError().reason);
        {
            EXPECT_EQ(d.xml().find(u"TOP-SECRET"), std::u16string::npos) << text;
            EXPECT_EQ(d.documentElement().text().find(u"TOP-SECRET"), std::u16string::npos) << text;
            EXPECT_EQ(d.xml().find(u"DTD-ENTITY"), std::u16string::npos) << text;
        }
    }
    // The SYSTEM URL document loads, and nothing ever connected.
    Document d = Document::create();
    ASSERT_TRUE(d.loadXML(std::u16string(docs[2].begin(), docs[2].end())));
    EXPECT_EQ(d.documentElement().text(), u"text");
    EXPECT_EQ(d.firstChild().nodeType(), dom::NODE_DOCUMENT_TYPE);
    // A negative result means the queue is empty, so none of the parses above connected.
    EXPECT_LT(accept(listener, nullptr, nullptr), 0);
    close(listener);

    // The same through load from a file.
    const std::string file = dir / "doc.xml";
    testsupport::common::WriteWholeFile(file, docs[0]);
    Document f = Document::create();
    // Either outcome is accepted for the file; what counts is that a successful load does not
    // contain the marker.
    if (f.load(file)) {
        EXPECT_EQ(f.xml().find(u"TOP-SECRET"), std::u16string::npos);
    }
}

TEST(XmlDom, MalformedDocumentsGiveAParseError) {
    struct Case {
        const char16_t* text;
        int32_t line;
    };
    const std::vector<Case> cases = {
        {u"<a><b></a>", 1},
        {u"<a>\n<b>\n</c></a>", 3},
        {u"", 1},
        {u"just text", 1},
        {u"<a/><b/>", 1},
        {u"<p:a/>", 1}, // undeclared prefix
        {u"<a x=\"1\" x=\"2\"/>", 1},
    };
    for (const Case& c : cases) {
        Document d = Document::create();
        EXPECT_FALSE(d.loadXML(c.text)) << Narrow(c.text);
        EXPECT_NE(d.parseError().errorCode, 0) << Narrow(c.text);
        EXPECT_FALSE(d.parseError().reason.empty()) << Narrow(c.text);
        EXPECT_EQ(d.parseError().line, c.line) << Narrow(c.text);
        // A failed load leaves no partial tree to walk.
        EXPECT_FALSE(d.documentElement());
    }
    Document d = Document::create();
    ASSERT_FALSE(d.loadXML(u"<a>\n<b>\n</c></a>"));
    // srcText is the whole line on which the error struck, not only the text from the error
    // onwards.
    EXPECT_EQ(d.parseError().srcText, u"</c></a>");
    // A good load clears the error.
    ASSERT_TRUE(d.loadXML(u"<ok/>"));
    // The same Document is reused after its failure, so a code left over from the first load would
    // show here.
    EXPECT_EQ(d.parseError().errorCode, 0);

    // A missing file and a URL fail the same way, with a reason.
    Document f = Document::create();
    EXPECT_FALSE(f.load("/nonexistent/dir/file.xml"));
    EXPECT_FALSE(f.parseError().reason.empty());
    // load takes local paths only. A URL is reported through parseError like a missing file, not
    // by an exception.
    EXPECT_FALSE(f.load("http://127.0.0.1:1/x.xml"));
    EXPECT_FALSE(f.parseError().reason.empty());
}

TEST(XmlDom, NestingIsBounded) {
    // The tags balance, so depth is the only reason this document can fail.
    std::u16string deep;
    for (int i = 0; i < 5000; ++i)
        deep += u"<a>";
    for (int i = 0; i < 5000; ++i)
        deep += u"</a>";
    Document d = Document::create();
    EXPECT_FALSE(d.loadXML(deep));
    EXPECT_FALSE(d.parseError().reason.empty());
}

TEST(XmlDom, LoadXmlIgnoresTheDeclaredEncodingOfText) {
    // Text is characters already: a declared Latin-1 does not re-decode it.
    Document d = Load(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\u20ac\u00e9</r>");
    EXPECT_EQ(d.documentElement().text(), u"\u20ac\u00e9");
    EXPECT_EQ(d.firstChild().attributes().getNamedItem(u"encoding").text(), u"ISO-8859-1");

    // An encoding no writer exists for reads back, and saving in it fails
    // rather than write bytes that do not match the declaration.
    Document unknown = Load(u"<?xml version=\"1.0\" encoding=\"x-no-such\"?><r/>");
    EXPECT_EQ(unknown.firstChild().attributes().getNamedItem(u"encoding").text(), u"x-no-such");
    // The lambda only defers the call so that ResultOf can catch what serialize throws.
    EXPECT_EQ(ResultOf([&] { unknown.serialize(); }), dom::kResultFail);
}
