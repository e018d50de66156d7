/*
 * Turns XML bytes into a stream of events or into a node tree, with expat doing the parsing.
 * SaxParser::Parse hooks the On... callbacks into a fresh expat parser, and they reach the
 * caller's ContentHandler through the ParseState passed as user data. DomBuilder::Parse runs that
 * same path with a DomHandler, which grows the tree under a document node. The callbacks return
 * nothing, so a refusal goes through Stop, which notes the reason, and Parse throws it as an
 * XmlException once expat has returned.
 */
#include "platform/xmlkit/xmlkit.h"

#include <expat.h>

#include <algorithm>
#include <climits>

namespace platform::xmlkit {

namespace {

// Separates namespace URI and local name in the names expat reports when
// namespace processing is on; a byte that cannot appear in a name.
constexpr char kNsSeparator = '\x01';

// Lives on the stack of SaxParser::Parse for a single run; its pointers are borrowed.
struct ParseState {
    XML_Parser parser = nullptr;
    ContentHandler* handler = nullptr;
    const Features* features = nullptr;
    size_t depth = 0;
    std::string failure; // set when we stopped the parser ourselves
};

// With namespaces on, "urn:a", the separator and "item" give the URI "urn:a" and the name "item";
// a name without a separator gets an empty URI. With namespaces off, "p:item" stays whole, prefix
// included.
void SplitName(const char* raw, bool namespaces, std::string& name, std::string& uri) {
    std::string_view all(raw);
    size_t sep = namespaces ? all.find(kNsSeparator) : std::string_view::npos;
    if (sep == std::string_view::npos) {
        name.assign(all);
        uri.clear();
    } else {
        uri.assign(all.substr(0, sep));
        name.assign(all.substr(sep + 1));
    }
}

void Stop(ParseState* st, const char* why) {
    // The first reason wins, because expat may still deliver a few callbacks after it has been
    // told to stop.
    if (st->failure.empty()) st->failure = why;
    // XML_FALSE makes the stop final: XML_Parse then returns an error instead of a state that can
    // be resumed.
    XML_StopParser(st->parser, XML_FALSE);
}

void XMLCALL OnStart(void* data, const XML_Char* rawName, const XML_Char** atts) {
    auto* st = static_cast<ParseState*>(data);
    // Counts before comparing, so the root is depth 1: with maxDepth 2 a grandchild of the root
    // reaches 3 and is refused.
    if (++st->depth > st->features->maxDepth) {
        Stop(st, "elements nested too deeply");
        return;
    }
    std::string name, uri;
    SplitName(rawName, st->features->namespaces, name, uri);
    std::vector<Attribute> attributes;
    // Expat passes names and values alternately, ended by a null name, hence the step of two.
    for (size_t i = 0; atts[i] != nullptr; i += 2) {
        Attribute a;
        SplitName(atts[i], st->features->namespaces, a.name, a.namespaceUri);
        a.value = atts[i + 1];
        attributes.push_back(std::move(a));
    }
    st->handler->StartElement(name, uri, attributes);
}

void XMLCALL OnEnd(void* data, const XML_Char* rawName) {
    auto* st = static_cast<ParseState*>(data);
    // The guard keeps the unsigned depth from wrapping round to a huge value.
    if (st->depth > 0) --st->depth;
    std::string name, uri;
    SplitName(rawName, st->features->namespaces, name, uri);
    st->handler->EndElement(name);
}

void XMLCALL OnChars(void* data, const XML_Char* s, int len) {
    auto* st = static_cast<ParseState*>(data);
    // The piece has no terminating NUL, so the length must go along with it.
    st->handler->Characters(std::string_view(s, static_cast<size_t>(len)));
}

void XMLCALL OnComment(void* data, const XML_Char* s) {
    static_cast<ParseState*>(data)->handler->Comment(s);
}

void XMLCALL OnStartCData(void* data) {
    static_cast<ParseState*>(data)->handler->StartCData();
}
void XMLCALL OnEndCData(void* data) {
    static_cast<ParseState*>(data)->handler->EndCData();
}

void XMLCALL OnPi(void* data, const XML_Char* target, const XML_Char* pi) {
    static_cast<ParseState*>(data)->handler->ProcessingInstruction(target, pi);
}

// Entity declarations in an internal subset are refused outright: replies
// never carry them, and refusing them closes the door on entity expansion
// attacks whatever the expat version's own limits are.
void XMLCALL OnEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*) {
    Stop(static_cast<ParseState*>(data), "entity declarations are not accepted");
}

// True for an empty string too. Other Unicode spaces, such as a no-break space, count as content.
bool IsXmlSpace(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

} // namespace

void SaxParser::Parse(std::string_view bytes, ContentHandler& handler) const {
    XML_Parser parser = features_.namespaces ? XML_ParserCreateNS(nullptr, kNsSeparator)
                                             : XML_ParserCreate(nullptr);
    if (parser == nullptr) throw XmlException("out of memory", 0, 0);
    ParseState st;
    st.parser = parser;
    st.handler = &handler;
    st.features = &features_;
    // Expat keeps this address and passes it to each callback, so st must outlive the parsing.
    XML_SetUserData(parser, &st);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnChars);
    XML_SetCommentHandler(parser, OnComment);
    XML_SetCdataSectionHandler(parser, OnStartCData, OnEndCData);
    XML_SetProcessingInstructionHandler(parser, OnPi);
    XML_SetEntityDeclHandler(parser, OnEntityDecl);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

    // Feed in slices so that lengths beyond int never reach expat.
    constexpr size_t kSlice = 1 << 20;
    XML_Status status = XML_STATUS_OK;
    size_t offset = 0;
    // A handler may throw out of XML_Parse. The parser is a plain C handle without a destructor,
    // so it is freed here before the exception travels on.
    try {
        // The body runs once even for empty input, so expat gets a final call and reports the
        // missing root element.
        do {
            size_t n = std::min(kSlice, bytes.size() - offset);
            // Only the final slice may carry the end flag: 2.5 MiB goes in as 1, 1 and 0.5 MiB,
            // flagged on the third call.
            bool last = offset + n == bytes.size();
            status = XML_Parse(parser, bytes.data() + offset, static_cast<int>(n),
                               last ? XML_TRUE : XML_FALSE);
            offset += n;
        } while (status == XML_STATUS_OK && offset < bytes.size());
    } catch (...) {
        XML_ParserFree(parser);
        throw;
    }
    if (status != XML_STATUS_OK) {
        // The position and error code must be read before the parser is freed. Expat counts lines
        // from 1 but columns from 0, hence the added 1.
        long line = static_cast<long>(XML_GetCurrentLineNumber(parser));
        long column = static_cast<long>(XML_GetCurrentColumnNumber(parser)) + 1;
        std::string why =
            !st.failure.empty() ? st.failure : XML_ErrorString(XML_GetErrorCode(parser));
        XML_ParserFree(parser);
        throw XmlException(why + " at line " + std::to_string(line) + ", column " +
                               std::to_string(column),
                           line, column);
    }
    XML_ParserFree(parser);
}

// Takes ownership; the returned pointer stays good while the parent keeps the child, since only
// the owning pointer moves, not the node.
Node* Node::Append(std::unique_ptr<Node> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
    return children_.back().get();
}

// Looks at direct children only, skipping text and comments; on a document node this finds the
// root element.
Node* Node::FirstElement() const {
    for (const auto& c : children_)
        if (c->Type() == NodeType::Element) return c.get();
    return nullptr;
}

// Builds the tree from the parser's events. Adjacent pieces of character
// data become one text node; a comment or child element between them starts
// a new one.
class DomHandler final : public ContentHandler {
public:
    DomHandler(Node* document, bool keepWhiteSpace)
        : current_(document), keepWhiteSpace_(keepWhiteSpace) {}

    void StartElement(const std::string& name, const std::string& namespaceUri,
                      const std::vector<Attribute>& attributes) override {
        // Text collected so far belongs to the parent and must be added before the child, or
        // document order is lost.
        FinishText();
        auto el = std::make_unique<Node>(NodeType::Element, name);
        el->namespaceUri_ = namespaceUri;
        el->attributes_ = attributes;
        current_ = current_->Append(std::move(el));
    }
    // The name can be ignored because expat has already matched the end tag to its start tag.
    void EndElement(const std::string&) override {
        FinishText();
        current_ = current_->Parent();
    }
    void Characters(std::string_view text) override {
        // CDATA text bypasses FinishText, so a section holding only spaces is kept even when white
        // space is dropped.
        if (inCData_ != nullptr) {
            inCData_->value_.append(text);
            return;
        }
        pendingText_.append(text);
        hasText_ = true;
    }
    void Comment(std::string_view text) override {
        FinishText();
        current_->Append(std::make_unique<Node>(NodeType::Comment, "#comment", std::string(text)));
    }
    void StartCData() override {
        FinishText();
        inCData_ =
            current_->Append(std::make_unique<Node>(NodeType::CDataSection, "#cdata-section"));
    }
    void EndCData() override { inCData_ = nullptr; }
    void ProcessingInstruction(std::string_view target, std::string_view data) override {
        FinishText();
        current_->Append(std::make_unique<Node>(NodeType::ProcessingInstruction,
                                                std::string(target), std::string(data)));
    }

private:
    void FinishText() {
        if (!hasText_) return;
        // Text outside the root element is only white space; it is never kept.
        bool keep =
            current_->Type() == NodeType::Element && (keepWhiteSpace_ || !IsXmlSpace(pendingText_));
        if (keep)
            current_->Append(
                std::make_unique<Node>(NodeType::Text, "#text", std::move(pendingText_)));
        // The string may have been moved from, which leaves its content unspecified; clearing
        // gives the next run a known start.
        pendingText_.clear();
        hasText_ = false;
    }

    Node* current_;
    Node* inCData_ = nullptr;
    bool keepWhiteSpace_;
    std::string pendingText_;
    bool hasText_ = false;
};

// Names must match exactly; an unknown one changes nothing and returns false.
bool DomBuilder::SetFeature(std::string_view name, bool on) {
    if (name == "namespaces") {
        features_.namespaces = on;
        return true;
    }
    if (name == "white-space-in-element-content") {
        features_.whiteSpaceInElementContent = on;
        return true;
    }
    return false;
}

std::unique_ptr<Node> DomBuilder::Parse(std::string_view bytes) const {
    auto document = std::make_unique<Node>(NodeType::Document, "#document");
    DomHandler handler(document.get(), features_.whiteSpaceInElementContent);
    // If this throws, the document pointer frees the half-built tree, so callers get a whole tree
    // or an exception.
    SaxParser(features_).Parse(bytes, handler);
    return document;
}

} // namespace platform::xmlkit
