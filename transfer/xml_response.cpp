/*
 * Parses XML into a tree and answers lookups in it by dotted path, ignoring the case of names.
 * Parse has to succeed first; the path functions then walk down through FindChild, and text and
 * attribute values are converted to the client's code page on the way out. Node pointers handed to
 * callers belong to the tree in document_ and must not be used after the next Parse. SplitText and
 * EscapeXml are free helpers that need no document.
 */
#include "transfer/xml_response.h"

#include "platform/text/text.h"

namespace transfer {

namespace text = platform::text;
namespace xk = platform::xmlkit;

namespace {

// Attribute specifications were copied into a buffer of this size.
constexpr size_t kSpecBuffer = 2048;

// The kit hands out UTF-8; the client works in its single-byte code page.
std::string ToClient(std::string_view utf8) {
    return text::Utf8ToCp1252(utf8);
}

} // namespace

bool CXmlResponse::Parse(const char* bytes, size_t length) {
    errorText_.clear();
    // The old tree goes before parsing starts, so after a failed Parse lookups find nothing
    // instead of answering from the previous document.
    document_.reset();
    try {
        xk::DomBuilder builder;
        builder.SetFeature("namespaces", false);
        builder.SetFeature("white-space-in-element-content", true);
        document_ = builder.Parse(
            std::string_view(bytes == nullptr ? "" : bytes, bytes == nullptr ? 0 : length));
        return true;
    } catch (const xk::XmlException& e) {
        errorText_ = e.what();
    } catch (...) {
        errorText_ = "Unknown error while parsing XML document";
    }
    return false;
}

// Looks at direct children only and returns the first match. A null node stands for the top of the
// document.
const XmlNode* CXmlResponse::FindChild(const XmlNode* node, std::string_view name) const {
    if (node == nullptr) node = document_.get();
    if (node == nullptr || name.empty()) return nullptr;
    for (const auto& child : node->Children())
        if (child->Type() == xk::NodeType::Element && text::EqualsNoCase(child->Name(), name))
            return child.get();
    return nullptr;
}

// Takes the first match at each level and does not go back: for A.B, if the first A has no B, the
// result is null even when a second A has one. An empty path or an empty part, as in A..B, also
// gives null.
const XmlNode* CXmlResponse::FindPath(const XmlNode* node, std::string_view path) const {
    if (node == nullptr) node = document_.get();
    if (node == nullptr) return nullptr;
    std::vector<std::string> parts;
    SplitText(path, '.', parts);
    for (const std::string& part : parts) {
        node = FindChild(node, part);
        // Has to stop here, because FindChild would take the null as the top of the document and
        // carry on from there.
        if (node == nullptr) return nullptr;
    }
    return node;
}

bool CXmlResponse::GetText(std::string_view path, std::string& out) const {
    // The view may lack a terminator, which GetNodeText needs in its path.
    std::string p(path);
    return GetNodeText(document_.get(), p.c_str(), out);
}

// A null or empty path means the node itself. True says that the node exists, even if it has no
// text and out is empty.
bool CXmlResponse::GetNodeText(const XmlNode* node, const char* path, std::string& out) const {
    out.clear();
    if (node == nullptr) return false;
    if (path != nullptr && *path != '\0') {
        node = FindPath(node, path);
        if (node == nullptr) return false;
    }
    // Only the first text child counts, so text that follows a nested element is not included.
    for (const auto& child : node->Children()) {
        if (child->Type() == xk::NodeType::Text) {
            out = ToClient(child->Value());
            break;
        }
    }
    return true;
}

bool CXmlResponse::GetAttribute(std::string_view spec, std::string& out) const {
    return GetNodeAttribute(document_.get(), spec, out);
}

// The part before the last colon is a path and the part after it the attribute: A.B:C reads C of
// node A.B, while C alone reads it from the node given. A true result with an empty out means that
// the attribute is there but empty.
bool CXmlResponse::GetNodeAttribute(const XmlNode* node, std::string_view spec,
                                    std::string& out) const {
    out.clear();
    if (node == nullptr || spec.empty()) return false;
    // One byte less than the buffer, so a longer specification is matched on its first 2047 bytes.
    if (spec.size() > kSpecBuffer - 1) spec = spec.substr(0, kSpecBuffer - 1);
    std::string_view name = spec;
    size_t colon = spec.rfind(':');
    if (colon != std::string_view::npos) {
        name = spec.substr(colon + 1);
        node = FindPath(node, spec.substr(0, colon));
        if (node == nullptr) return false;
    } else if (spec.find('.') != std::string_view::npos) {
        // Dots without a colon give a path but no attribute name.
        return false;
    }
    for (const auto& a : node->Attributes()) {
        if (text::EqualsNoCase(a.name, name)) {
            out = ToClient(a.value);
            return true;
        }
    }
    return false;
}

// Gives the element children of the node at path in document order. The list is empty both when
// the path is not found and when the node has no such children.
std::vector<const XmlNode*> CXmlResponse::GetElements(std::string_view path) const {
    std::vector<const XmlNode*> list;
    const XmlNode* node = FindPath(document_.get(), path);
    if (node == nullptr) return list;
    for (const auto& child : node->Children())
        if (child->Type() == xk::NodeType::Element) list.push_back(child.get());
    return list;
}

// Keeps empty parts, so n separators give n + 1 parts: a..b becomes a, an empty part and b, and
// empty input gives one empty part.
void SplitText(std::string_view s, char separator, std::vector<std::string>& out) {
    out.clear();
    size_t pos = 0;
    for (size_t sep; (sep = s.find(separator, pos)) != std::string_view::npos; pos = sep + 1)
        out.emplace_back(s.substr(pos, sep - pos));
    out.emplace_back(s.substr(pos));
}

// Each input character is handled once, so the ampersands of the entities it writes are not
// escaped again. Apostrophes matter because BuildXmlPart puts its values between single quotes.
std::string EscapeXml(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (char c : in) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace transfer
