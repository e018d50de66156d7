// What the XML source tests share: a structure description assembled by
// qfbuild into a mapping file and loaded from its section as the mapper loads
// it, input documents parsed by the DOM, and a check that a call throws a
// given QuorException.
#pragma once

#include "mapper/docs/xml_parser_file.h"
#include "mapper/values/quor_exception.h"
#include "mapper/values/quor_moniker.h"
#include "platform/text/text.h"
#include "platform/xmldom/dom.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/quor/xml_description.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace xmlsource_test {

using mapper::docs::CXMLParserFile;
using mapper::values::QuorException;
using mapper::values::QuorMoniker;
using platform::xmldom::Document;
using platform::xmldom::Node;

inline std::u16string W(const std::string& s) {
    return platform::text::Utf8ToUtf16(s);
}
inline std::string N(const std::u16string& s) {
    return platform::text::Utf16ToUtf8(s);
}

// Steps for a value (an attribute or "#PCDATA") and for an element.
inline QuorMoniker Value(const std::string& name) {
    return QuorMoniker(name, 1);
}
inline QuorMoniker Element(const std::string& name) {
    return QuorMoniker(name, 2);
}

class XmlSourceTest : public ::testing::Test {
protected:
    testsupport::common::TempDir dir{"xml-source"};
    int files = 0;

    // `targets` is the (target ...) records of a version 1.4 description.
    std::unique_ptr<CXMLParserFile> Describe(const std::string& targets) {
        auto f = testsupport::quor::LoadXmlDescription(
            dir / ("program" + std::to_string(files++) + ".qf"), "InputPCF",
            "(xmlpcf (version 1 4) (documents \"doc\") " + targets + ")");
        if (f) return f;
        ADD_FAILURE() << "the description did not load";
        return std::make_unique<CXMLParserFile>();
    }

    static Document Parse(const std::string& xml) {
        Document d = Document::create();
        d.setResolveExternals(false);
        d.setValidateOnParse(false);
        EXPECT_TRUE(d.loadXML(W(xml))) << N(d.parseError().reason);
        return d;
    }

    // The first element child of `node` named `name`.
    static Node Child(const Node& node, const std::string& name) {
        return node.selectSingleNode(u"./" + W(name));
    }
};

// Runs `call` and returns the QuorException it throws; fails the test when it
// throws none.
inline QuorException Thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (const QuorException& e) {
        return e;
    }
    ADD_FAILURE() << "no QuorException";
    return QuorException(0, u"", 0);
}

} // namespace xmlsource_test
