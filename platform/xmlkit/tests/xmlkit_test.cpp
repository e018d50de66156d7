/*
 * Exercises both ways into the expat-based kit: a SaxParser feeding events to a handler, and a
 * DomBuilder returning a tree. Recorder turns each event into text in one string, so a single
 * comparison covers order and content, and Build sets both features before it parses. Trees are
 * read through raw pointers, which stay valid only while the returned document is held.
 */
#include "platform/xmlkit/xmlkit.h"

#include <gtest/gtest.h>

#include <string>

namespace xk = platform::xmlkit;

namespace {

// Records events as one line each, so a test compares the whole sequence.
class Recorder final : public xk::ContentHandler {
public:
    // Grows with each parse and is not cleared, so a test comparing two parses needs two
    // recorders.
    std::string log;
    void StartElement(const std::string& name, const std::string& uri,
                      const std::vector<xk::Attribute>& attributes) override {
        log += "<" + name;
        // The URI is shown only when there is one: with namespaces on, p:a reads as "<a{urn:x}>".
        if (!uri.empty()) log += "{" + uri + "}";
        for (const auto& a : attributes)
            log += " " + a.name + "=" + a.value;
        log += ">";
    }
    void EndElement(const std::string& name) override { log += "</" + name + ">"; }
    // The brackets mark where one piece of text ends and the next begins.
    void Characters(std::string_view text) override { log += "[" + std::string(text) + "]"; }
    void Comment(std::string_view text) override { log += "<!" + std::string(text) + ">"; }
    void StartCData() override { log += "{cdata"; }
    void EndCData() override { log += "}"; }
};

// Namespaces default to off here, although Features has them on, so most tree tests see names
// exactly as written.
std::unique_ptr<xk::Node> Build(std::string_view xml, bool namespaces = false,
                                bool whiteSpace = true) {
    xk::DomBuilder builder;
    builder.SetFeature("namespaces", namespaces);
    builder.SetFeature("white-space-in-element-content", whiteSpace);
    return builder.Parse(xml);
}

} // namespace

TEST(XmlKitSax, ReportsEventsInDocumentOrder) {
    Recorder r;
    xk::SaxParser(xk::Features{.namespaces = false})
        .Parse("<a x='1'>t&amp;u<!--c--><![CDATA[<z>]]><b/></a>", r);
    // Character data may arrive in pieces; joined it must read "t&u".
    std::string joined;
    // Where expat splits text is not fixed: "t&u" may come as "[t][&][u]". Removing the brackets
    // makes the comparison independent of that, which requires input text without brackets of its
    // own.
    for (char c : r.log)
        if (c != ']' && c != '[') joined += c;
    // An empty element reports a start and an end, just like an opened and closed one.
    EXPECT_EQ(joined, "<a x=1>t&u<!c>{cdata<z>}<b></b></a>");
}

TEST(XmlKitSax, NamespaceFeatureSplitsNames) {
    const char* doc = "<p:a xmlns:p='urn:x'><p:b/></p:a>";
    Recorder on, off;
    xk::SaxParser(xk::Features{.namespaces = true}).Parse(doc, on);
    xk::SaxParser(xk::Features{.namespaces = false}).Parse(doc, off);
    // With the feature on, the xmlns declaration is consumed; with it off, it arrives as an
    // ordinary attribute and the prefixes stay in the names.
    EXPECT_EQ(on.log, "<a{urn:x}><b{urn:x}></b></a>");
    EXPECT_EQ(off.log, "<p:a xmlns:p=urn:x><p:b></p:b></p:a>");
}

TEST(XmlKitSax, MalformedInputThrowsWithPosition) {
    Recorder r;
    try {
        xk::SaxParser().Parse("<a>\n<b></a>", r);
        FAIL() << "no exception";
    } catch (const xk::XmlException& e) {
        EXPECT_EQ(e.Line(), 2);
        EXPECT_NE(std::string(e.what()).find("mismatched tag"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
}

TEST(XmlKitSax, RefusesHostileDocuments) {
    Recorder r;
    // Entity expansion, external entities and runaway nesting all fail.
    const std::string cases[] = {
        "<!DOCTYPE a [<!ENTITY x 'xxxxxxxx'><!ENTITY y '&x;&x;&x;&x;'>]><a>&y;</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>&e;</a>",
        [] {
            // Builds 1000 balanced levels, well above the default maxDepth of 512, so that only
            // the depth can make it fail.
            std::string s;
            for (int i = 0; i < 1000; ++i)
                s += "<a>";
            for (int i = 0; i < 1000; ++i)
                s += "</a>";
            return s;
        }(),
        "",
        "<a>",
    };
    // One recorder serves all cases because its log is not examined. The message is cut to 60
    // characters to keep the nested document out of it.
    for (const auto& doc : cases)
        EXPECT_THROW(xk::SaxParser().Parse(doc, r), xk::XmlException) << doc.substr(0, 60);
}

TEST(XmlKitDom, BuildsTreeWithTypesAndOwnership) {
    auto doc = Build("<?xml version='1.0'?>\n<R T='x'>\n  <M>hi<!--c-->there</M>\n  <E/>\n</R>\n");
    ASSERT_EQ(doc->Type(), xk::NodeType::Document);
    xk::Node* root = doc->FirstElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "R");
    ASSERT_EQ(root->Attributes().size(), 1u);
    EXPECT_EQ(root->Attributes()[0].value, "x");
    // White-space text kept: "\n  ", M, "\n  ", E, "\n".
    ASSERT_EQ(root->Children().size(), 5u);
    EXPECT_EQ(root->Children()[0]->Type(), xk::NodeType::Text);
    EXPECT_EQ(root->Children()[0]->Value(), "\n  ");
    // The comment splits the text of M into two nodes, giving three children.
    const xk::Node* m = root->Children()[1].get();
    EXPECT_EQ(m->Parent(), root);
    ASSERT_EQ(m->Children().size(), 3u);
    EXPECT_EQ(m->Children()[0]->Value(), "hi");
    EXPECT_EQ(m->Children()[1]->Type(), xk::NodeType::Comment);
    EXPECT_EQ(m->Children()[2]->Value(), "there");
}

TEST(XmlKitDom, WhiteSpaceFeatureOffDropsBlankText) {
    auto doc = Build("<R>\n  <M> a </M>\n</R>", false, false);
    xk::Node* root = doc->FirstElement();
    // Both blank runs around M are gone, but the spaces in " a " stay: the feature drops only text
    // made entirely of white space.
    ASSERT_EQ(root->Children().size(), 1u);
    EXPECT_EQ(root->Children()[0]->Children()[0]->Value(), " a ");
}

TEST(XmlKitDom, CDataAndEntitiesAndUtf8) {
    auto doc = Build("<R>a&lt;b&#233;<![CDATA[x&y]]>z</R>");
    xk::Node* root = doc->FirstElement();
    // Pieces of text are joined into one node, so "a", the two references and "b" form the first
    // child. The CDATA section ends that run and keeps the z after it separate.
    ASSERT_EQ(root->Children().size(), 3u);
    EXPECT_EQ(root->Children()[0]->Value(), "a<b\xC3\xA9");
    EXPECT_EQ(root->Children()[1]->Type(), xk::NodeType::CDataSection);
    EXPECT_EQ(root->Children()[1]->Value(), "x&y");
    EXPECT_EQ(root->Children()[2]->Value(), "z");
}

TEST(XmlKitDom, UnknownFeatureIsRefused) {
    xk::DomBuilder b;
    // An unknown name is reported by the return value, not by an exception.
    EXPECT_FALSE(b.SetFeature("validation", true));
    EXPECT_TRUE(b.SetFeature("namespaces", false));
    EXPECT_FALSE(b.GetFeatures().namespaces);
}
