// Loads arbitrary bytes as an XML document, as text (loadXML) and as a file
// (load): the load must succeed or fail with a parse error, never crash,
// overrun, fetch anything or exhaust the stack. A document that loads is
// walked, printed, changed and saved.
#include "platform/text/text.h"
#include "platform/xmldom/dom.h"

#include "testsupport/common/temp_dir.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dom = platform::xmldom;

namespace {

void Exercise(dom::Document& d) {
    (void)d.xml();
    std::vector<dom::Node> stack{d.node()};
    size_t visited = 0;
    while (!stack.empty() && visited < 10000) {
        dom::Node n = stack.back();
        stack.pop_back();
        ++visited;
        (void)n.nodeName();
        (void)n.nodeValue();
        (void)n.text();
        (void)n.xml();
        if (dom::NamedNodeMap attrs = n.attributes()) {
            for (int32_t i = 0; i < attrs.length(); ++i) {
                dom::Node a = attrs.item(i);
                (void)attrs.getQualifiedItem(a.baseName(), a.namespaceURI());
                (void)a.xml();
            }
        }
        for (dom::Node c = n.firstChild(); c; c = c.nextSibling())
            stack.push_back(c);
    }
    if (dom::Node root = d.documentElement()) {
        if (dom::Node first = root.firstChild()) {
            dom::Node removed = root.removeChild(first);
            (void)root.selectNodes(u"./" + removed.nodeName()).length();
            root.appendChild(removed);
        }
        root.setAttribute(u"fuzz", u"a&b<c>\"");
        root.appendChild(d.createTextNode(u"t\u00e9\u20ac"));
    }
    try {
        (void)d.serialize();
    } catch (const dom::DomError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const testsupport::common::TempDir scratch("xmldom-load-fuzz");
    static const std::string path = scratch / "input.xml";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        dom::Document text = dom::Document::create();
        if (text.loadXML(platform::text::Utf8ToUtf16(bytes))) Exercise(text);

        testsupport::common::WriteWholeFile(path, bytes);
        dom::Document file = dom::Document::create();
        if (file.load(path)) Exercise(file);
    } catch (const dom::DomError&) {
    }
    return 0;
}
