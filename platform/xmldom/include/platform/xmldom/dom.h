// The DOM the mapper reads its XML input from and builds its XML output in,
// over libxml2. Documents, nodes, node lists and attribute maps are
// reference-counted handles: a node keeps its document's tree alive, so a node
// removed from the tree stays usable for as long as anything refers to it.
//
// Loading never touches the network: no DTD is fetched, no external entity is
// loaded, and libxml2's nesting and size limits apply. Text crosses the
// interface as UTF-16, as the mapper holds it. Every failure throws DomError;
// a missing node (a null handle where a node is needed) has kResultPointer.
#pragma once

#include "platform/xmldom/dom_error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _xmlNode;

namespace platform::xmldom {

// Node types, numbered as DOM Level 1 numbers them.
enum NodeType : int32_t {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

namespace detail {
struct Tree;
struct DocumentShell;
} // namespace detail

class Document;
class NodeList;
class NamedNodeMap;

class Node {
public:
    Node() = default;

    bool isNull() const { return node_ == nullptr; }
    explicit operator bool() const { return node_ != nullptr; }
    // The same node of the same tree.
    bool operator==(const Node& other) const { return node_ == other.node_; }

    NodeType nodeType() const;
    // "#text", "#comment", "#cdata-section", "#document"; an element's or
    // attribute's qualified name; a processing instruction's target.
    std::u16string nodeName() const;
    // The name without its prefix, and the namespace it is in ("" for none).
    std::u16string baseName() const;
    std::u16string namespaceURI() const;
    // Text, CDATA, comment and processing-instruction data, and attribute
    // values; elements, documents and the rest have none.
    std::optional<std::u16string> nodeValue() const;
    void setNodeValue(const std::u16string& value);
    // The text of the node and everything below it, concatenated.
    std::u16string text() const;
    // Replaces an element's children by one text node (none for ""); sets the
    // value of the other nodes that have one.
    void setText(const std::u16string& text);
    // The node's markup: an attribute as name="value", the document as its
    // top-level nodes each followed by CR LF.
    std::u16string xml() const;

    Node firstChild() const;
    Node lastChild() const;
    Node nextSibling() const;
    Node previousSibling() const;
    Node parentNode() const;
    Document ownerDocument() const;
    NodeList childNodes() const;
    // The element's attributes (for the XML declaration, its pseudo-attributes
    // version, encoding and standalone); a null map for other nodes.
    NamedNodeMap attributes() const;

    // Inserts `newChild` before `refChild` (at the end when `refChild` is
    // null); a node that is in the tree already is moved. Returns `newChild`.
    Node insertBefore(const Node& newChild, const Node& refChild);
    Node appendChild(const Node& newChild);
    // Takes `child` out of this node's children and returns it.
    Node removeChild(const Node& child);

    // Queries of the form "./name" (or "name"): the child elements whose
    // qualified name is `name`, in document order.
    NodeList selectNodes(const std::u16string& query) const;
    Node selectSingleNode(const std::u16string& query) const;

    // Element operations; on any other node they throw.
    void setAttribute(const std::u16string& name, const std::u16string& value);
    std::optional<std::u16string> getAttribute(const std::u16string& name) const;
    // Sets an attribute node made by createAttribute; returns the attribute of
    // the same name that it replaced, or a null node.
    Node setAttributeNode(const Node& attribute);
    Node removeAttributeNode(const Node& attribute);

protected:
    friend class Document;
    friend class NodeList;
    friend class NamedNodeMap;
    Node(std::shared_ptr<detail::Tree> tree, _xmlNode* node);
    _xmlNode* require() const;

    std::shared_ptr<detail::Tree> tree_;
    _xmlNode* node_ = nullptr;
};

class NodeList {
public:
    NodeList() = default;
    bool isNull() const { return !tree_; }
    explicit operator bool() const { return bool(tree_); }
    int32_t length() const;
    // A null node for an index outside the list.
    Node item(int32_t index) const;

private:
    friend class Node;
    std::shared_ptr<detail::Tree> tree_;
    _xmlNode* parent_ = nullptr;   // the live children of this node, or
    std::vector<_xmlNode*> nodes_; // a fixed list when parent_ is null
};

class NamedNodeMap {
public:
    NamedNodeMap() = default;
    bool isNull() const { return !tree_; }
    explicit operator bool() const { return bool(tree_); }
    int32_t length() const;
    Node item(int32_t index) const;
    // By qualified name; a null node when there is none.
    Node getNamedItem(const std::u16string& name) const;
    // By local name and namespace URI.
    Node getQualifiedItem(const std::u16string& baseName, const std::u16string& namespaceURI) const;

private:
    friend class Node;
    std::vector<_xmlNode*> all() const;
    std::shared_ptr<detail::Tree> tree_;
    _xmlNode* element_ = nullptr;  // the live attributes of this element, or
    std::vector<_xmlNode*> nodes_; // the declaration's pseudo-attributes
};

// Why the last load failed. An error code of 0 means it did not.
struct ParseError {
    int32_t errorCode = 0;
    std::u16string reason;
    std::u16string srcText; // the source line the error was found on
    int32_t line = 0;
    int32_t linepos = 0;
};

class Document {
public:
    // A new empty document.
    static Document create();
    Document() = default;
    bool isNull() const { return !shell_; }
    explicit operator bool() const { return bool(shell_); }

    // Kept for the callers that set them; whatever their value, nothing is
    // fetched from outside and no DTD validation takes place.
    bool resolveExternals() const;
    void setResolveExternals(bool value);
    bool validateOnParse() const;
    void setValidateOnParse(bool value);

    // Parses `text` as the new content of the document. False when it is not
    // well-formed: the content is then empty and parseError says why.
    bool loadXML(const std::u16string& text);
    // The same for the bytes of a local file (a path, never a URL); a file
    // that cannot be read is a failed load too.
    bool load(const std::string& path);
    // Writes the document to a file in the encoding its XML declaration names
    // (UTF-8 without one).
    void save(const std::string& path) const;
    // The bytes save writes.
    std::string serialize() const;
    const ParseError& parseError() const;

    // The document as a node, and the node operations callers use on it.
    Node node() const;
    Node documentElement() const;
    Node firstChild() const { return node().firstChild(); }
    NodeList childNodes() const { return node().childNodes(); }
    Node insertBefore(const Node& newChild, const Node& refChild) {
        return node().insertBefore(newChild, refChild);
    }
    Node appendChild(const Node& newChild) { return node().appendChild(newChild); }
    Node removeChild(const Node& child) { return node().removeChild(child); }
    std::u16string xml() const { return node().xml(); }

    Node createElement(const std::u16string& name);
    Node createAttribute(const std::u16string& name);
    Node createTextNode(const std::u16string& data);
    // The target "xml" makes an XML declaration: its data must hold a version
    // and may name an encoding (one libxml2 can write) and standalone.
    Node createProcessingInstruction(const std::u16string& target, const std::u16string& data);

private:
    friend class Node;
    explicit Document(std::shared_ptr<detail::DocumentShell> shell) : shell_(std::move(shell)) {}
    detail::DocumentShell& shell() const;
    bool loadBytes(const std::string& bytes, bool fromText, const std::u16string& text);

    std::shared_ptr<detail::DocumentShell> shell_;
};

} // namespace platform::xmldom
