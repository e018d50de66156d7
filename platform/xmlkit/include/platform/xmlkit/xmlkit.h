// A small XML kit over expat: a SAX2-style event parser and a DOM builder on
// top of it. Text is UTF-8 as expat delivers it. No DTD is ever fetched and
// no external entity is loaded; nesting depth is bounded, so a hostile
// document can neither reach the network nor exhaust the stack.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xmlkit {

// A parse failure: expat's reason with the line and column where it struck.
class XmlException : public std::runtime_error {
public:
    XmlException(const std::string& message, long line, long column)
        : std::runtime_error(message), line_(line), column_(column) {}
    long Line() const { return line_; }
    long Column() const { return column_; }

private:
    long line_;
    long column_;
};

struct Attribute {
    std::string name;
    std::string value;
    std::string namespaceUri; // only with namespace processing on
};

// Parser features, by the names the callers pass.
//   "namespaces": split qualified names and resolve prefixes (default on).
//   "white-space-in-element-content": keep text made only of white space
//   (default on).
struct Features {
    bool namespaces = true;
    bool whiteSpaceInElementContent = true;
    // Elements nested deeper than this make the parse fail.
    size_t maxDepth = 512;
};

// Receives the events of one parse, in document order.
class ContentHandler {
public:
    virtual ~ContentHandler() = default;
    virtual void StartElement(const std::string& name, const std::string& namespaceUri,
                              const std::vector<Attribute>& attributes) = 0;
    virtual void EndElement(const std::string& name) = 0;
    // Character data; one run of text may arrive in several pieces.
    virtual void Characters(std::string_view text) = 0;
    virtual void Comment(std::string_view) {}
    virtual void StartCData() {}
    virtual void EndCData() {}
    virtual void ProcessingInstruction(std::string_view /*target*/, std::string_view /*data*/) {}
};

class SaxParser {
public:
    explicit SaxParser(Features features = {}) : features_(features) {}
    // Parses exactly `bytes` as one document; throws XmlException.
    void Parse(std::string_view bytes, ContentHandler& handler) const;
    const Features& GetFeatures() const { return features_; }

private:
    Features features_;
};

// Node types as DOM Level 2 Core numbers them.
enum class NodeType {
    Element = 1,
    Text = 3,
    CDataSection = 4,
    ProcessingInstruction = 7,
    Comment = 8,
    Document = 9,
};

// One node of a parsed document. Nodes are owned by their parent; the
// document owns the tree. Pointers stay valid as long as the document lives.
class Node {
public:
    explicit Node(NodeType type, std::string name = {}, std::string value = {})
        : type_(type), name_(std::move(name)), value_(std::move(value)) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() = default;

    NodeType Type() const { return type_; }
    // The element's tag name (its local name with namespaces on), the
    // processing instruction's target, or "#text", "#comment", "#cdata-section",
    // "#document".
    const std::string& Name() const { return name_; }
    // The character data of a text, comment, CDATA or processing-instruction
    // node; empty for elements and the document.
    const std::string& Value() const { return value_; }
    const std::string& NamespaceUri() const { return namespaceUri_; }
    const std::vector<Attribute>& Attributes() const { return attributes_; }
    const std::vector<std::unique_ptr<Node>>& Children() const { return children_; }
    Node* Parent() const { return parent_; }

    // The first element child, the root element for a document.
    Node* FirstElement() const;

private:
    friend class DomBuilder;
    friend class DomHandler;
    Node* Append(std::unique_ptr<Node> child);

    NodeType type_;
    std::string name_;
    std::string value_;
    std::string namespaceUri_;
    std::vector<Attribute> attributes_;
    std::vector<std::unique_ptr<Node>> children_;
    Node* parent_ = nullptr;
};

class DomBuilder {
public:
    // Sets a feature by name ("namespaces", "white-space-in-element-content");
    // returns false for a name it does not know.
    bool SetFeature(std::string_view name, bool on);
    const Features& GetFeatures() const { return features_; }
    // Parses one document; throws XmlException.
    std::unique_ptr<Node> Parse(std::string_view bytes) const;

private:
    Features features_;
};

} // namespace platform::xmlkit
