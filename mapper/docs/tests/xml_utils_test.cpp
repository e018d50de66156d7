/*
 * Exercises three string and DOM helpers: splitting a step name into base, occurrence and group
 * mark, dropping a namespace prefix, and swapping an element for a newly named one. The first two
 * run over case tables that label each failure with the input name.
 */
#include "mapper/docs/xml_utils.h"

#include <gtest/gtest.h>

#include <string>

using mapper::docs::CXMLUtils;
namespace dom = platform::xmldom;

TEST(XmlUtils, SplitsStepNames) {
    struct Case {
        const char* name;
        const char* base;
        int32_t occurrence;
        bool group;
    };
    // The last "#" is the split point, so "a#b#4" gives "a#b" and 4. Without a split the
    // occurrence is 1; a split with no leading digits gives 0, and a number too large stops at
    // INT32_MAX.
    const Case cases[] = {
        {"line", "line", 1, false},
        {"line#3", "line", 3, false},
        {"addr#Grp2", "addr", 2, true},
        {"addr#Grp", "addr", 0, true},
        {"item#", "item", 0, false},
        {"item#x", "item", 0, false},
        {"item#12abc", "item", 12, false},
        {"a#b#4", "a#b", 4, false},
        {"x#Gr", "x", 0, false}, // too short for a group mark
        {"x#Gr7", "x", 0, false},
        {"#PCDATA", "#PCDATA", 1, false},
        {"", "", 1, false},
        {"#5", "", 5, false},
        {"n#99999999999", "n", INT32_MAX, false},
    };
    for (const Case& c : cases) {
        // No case expects "junk" or -7, so a call that leaves either output unset fails here.
        std::string base = "junk";
        int32_t occurrence = -7;
        bool group = true;
        CXMLUtils::SplitStepName(c.name, base, occurrence, group);
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(occurrence, c.occurrence) << c.name;
        EXPECT_EQ(group, c.group) << c.name;
    }
}

TEST(XmlUtils, StripsAPrefixTheElementShares) {
    dom::Document d = dom::Document::create();
    ASSERT_TRUE(d.loadXML(u"<p:e xmlns:p=\"urn:p\"><plain/></p:e>"));
    const dom::Node prefixed = d.documentElement();
    const dom::Node plain = prefixed.firstChild();
    struct Case {
        const char* name;
        const dom::Node& node;
        const char* expected;
    };
    const Case cases[] = {
        {"p:a", prefixed, "a"}, {"q:a", prefixed, "q:a"},   {"a", prefixed, "a"},
        {"p:a", plain, "p:a"},  {"pp:a", prefixed, "pp:a"}, {":a", prefixed, ":a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXMLUtils::StripMatchingPrefix(c.name, c.node), c.expected) << c.name;
}

TEST(XmlUtils, ReplacesAnElementByOneOfTheStepsName) {
    dom::Document d = dom::Document::create();
    ASSERT_TRUE(d.loadXML(u"<r><a/><old x=\"1\"><kid/></old><z/></r>"));
    dom::Node old = d.documentElement().childNodes().item(1);

    // The same name gives the node itself.
    EXPECT_EQ(CXMLUtils::ReplaceElementName(old, "old#2"), old);

    // The replacement starts without the old attributes and children. The old node leaves the tree
    // but keeps its own content, and the null node below yields a null result.
    dom::Node made = CXMLUtils::ReplaceElementName(old, "new#Grp3");
    EXPECT_EQ(made.nodeName(), u"new");
    EXPECT_EQ(d.xml(), u"<r><a/><new/><z/></r>\r\n");
    EXPECT_FALSE(old.parentNode());
    EXPECT_EQ(old.xml(), u"<old x=\"1\"><kid/></old>");
    EXPECT_FALSE(CXMLUtils::ReplaceElementName(dom::Node(), "x"));
}
