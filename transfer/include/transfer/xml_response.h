// Reply documents of the transfer server, parsed once per reply and looked
// up by dotted element paths ("RESPONSE.FILES"), attribute specifications
// ("RESPONSE:TYPE") and element lists, with names matched ignoring case.
// Also the escaping that makes any value safe inside a request document.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xmlkit/xmlkit.h"

namespace transfer {

using XmlNode = platform::xmlkit::Node;

class CXmlResponse {
public:
    CXmlResponse() = default;
    virtual ~CXmlResponse() = default;

    // Replaces the document by the parse of exactly `length` bytes. False
    // with the parser's message in ErrorText() when the text is malformed.
    bool Parse(const char* text, size_t length);
    bool Parse(std::string_view text) { return Parse(text.data(), text.size()); }

    // The first text child of the element at `path`; true also when the
    // element has no text. The text is in the client's code page.
    bool GetText(std::string_view path, std::string& out) const;
    // The same from `node`; without a path, the text of the node itself.
    bool GetNodeText(const XmlNode* node, const char* path, std::string& out) const;
    // "path:NAME", or a bare "NAME" on the starting node itself.
    bool GetAttribute(std::string_view spec, std::string& out) const;
    bool GetNodeAttribute(const XmlNode* node, std::string_view spec, std::string& out) const;
    // The child elements of the element at `path`, in document order; valid
    // until the next Parse.
    std::vector<const XmlNode*> GetElements(std::string_view path) const;

    const XmlNode* FindChild(const XmlNode* node, std::string_view name) const;
    const XmlNode* FindPath(const XmlNode* node, std::string_view path) const;

    const XmlNode* Document() const { return document_.get(); }
    const std::string& ErrorText() const { return errorText_; }

private:
    std::unique_ptr<XmlNode> document_;
    std::string errorText_;
};

// Splits at every separator: "a.b" -> {a, b}, "a." -> {a, ""}, "a" -> {a}.
void SplitText(std::string_view text, char separator, std::vector<std::string>& out);

// Replaces & < > ' and " by their entities, each exactly once.
std::string EscapeXml(std::string_view text);

} // namespace transfer
