/*
 * Gives callers a DOM-like view of a libxml2 tree through small handles: Document, Node, NodeList
 * and NamedNodeMap. Handles share ownership of a Tree, so nodes stay valid while a handle remains,
 * and nodes taken out of the tree wait in its `loose` list until the Tree is destroyed. Loading
 * goes through loadBytes, which parses, drops blank text and puts the XML declaration in as a
 * node; saving goes through SerializeDocument in the encoding that declaration names. Failures
 * surface as DomError, except that loading reports bad input through parseError.
 */
#include "platform/xmldom/dom.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <unordered_set>

namespace platform::xmldom {

namespace detail {

// One parsed or built tree. Nodes that leave it (removed ones) and nodes made
// for it but not yet inserted are remembered: handles may still point at them,
// so they are freed only with the tree, and only when they are not part of it
// or of another such node by then.
struct Tree {
    xmlDocPtr doc = nullptr;
    // May list a node twice, or one that has since been put into the tree; the destructor sorts
    // that out, so adding to it needs no check.
    std::vector<xmlNodePtr> loose;
    // Weak, because the shell owns the tree: a strong pointer back would keep both alive for good.
    std::weak_ptr<DocumentShell> owner;

    // Collects first and frees second. Freeing a root also frees what hangs below it, and a
    // descendant may be listed too, so reading `parent` after the first free could touch released
    // memory. For example, create A and B and append B to A: both are listed, but B has a parent,
    // so A alone becomes a root and B goes with it.
    ~Tree() {
        std::unordered_set<xmlNodePtr> roots;
        for (xmlNodePtr n : loose) {
            if (n->parent == nullptr) roots.insert(n);
        }
        for (xmlNodePtr n : roots) {
            if (n->type == XML_ATTRIBUTE_NODE)
                xmlFreeProp(reinterpret_cast<xmlAttrPtr>(n));
            else
                xmlFreeNode(n);
        }
        // The document goes last: libxml2 looks at a node's document while freeing the node, to
        // tell names held in the document's dictionary from names of its own.
        if (doc) xmlFreeDoc(doc);
    }
};

// What Document handles over the same shell share. A load replaces `tree` here, so they see the
// new document together, while Node handles taken earlier hold the old tree through their own
// pointer.
struct DocumentShell {
    std::shared_ptr<Tree> tree;
    bool resolveExternals = false;
    bool validateOnParse = false;
    ParseError parseError;
};

} // namespace detail

namespace {

using detail::DocumentShell;
using detail::Tree;

// Nothing outside the document is ever read: the parser gets no network and
// no entity or DTD loading, and this loader, the last line, refuses whatever
// libxml2 might still ask for.
xmlParserInputPtr RefuseExternal(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

// The entity loader is a process-wide setting of libxml2, so it is put in place once, whichever
// thread comes first, and has to be there before the first parse.
void InitialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternal);
    });
}

void Quiet(void*, const char*, ...) {}
void QuietStructured(void*, xmlErrorPtr) {}

// libxml2 reports some failures (an encoder that cannot write a name, an
// output error) on standard error through its per-thread handlers; they are
// failures of ours and surface as DomError or a parse error instead.
void SilenceLibrary() {
    // Set again on each load and serialisation, as a single set-up would leave other threads with
    // the default handlers.
    xmlSetGenericErrorFunc(nullptr, Quiet);
    xmlSetStructuredErrorFunc(nullptr, QuietStructured);
}

[[noreturn]] void Fail(const std::u16string& what, int32_t code = kResultFail) {
    throw DomError(what, code);
}

std::string U8(const std::u16string& s) {
    return platform::text::Utf16ToUtf8(s);
}

// The pointer lasts as long as `s`. X(U8(name)) works as a call argument, since the temporary
// lives to the end of the full expression; kept in a variable, the pointer would dangle.
const xmlChar* X(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

std::u16string W(const xmlChar* s) {
    return s ? platform::text::Utf8ToUtf16(reinterpret_cast<const char*>(s)) : std::u16string();
}

std::u16string W(std::string_view s) {
    return platform::text::Utf8ToUtf16(s);
}

// Takes a string libxml2 allocated for us.
std::u16string Take(xmlChar* s) {
    std::u16string out = W(s);
    if (s) xmlFree(s);
    return out;
}

std::shared_ptr<Tree> NewTree() {
    InitialiseLibrary();
    auto tree = std::make_shared<Tree>();
    tree->doc = xmlNewDoc(BAD_CAST "1.0");
    if (!tree->doc) Fail(u"out of memory", kResultOutOfMemory);
    // No declaration until one is inserted as a node.
    tree->doc->standalone = -1;
    return tree;
}

// Works because xmlDoc begins with the same fields as xmlNode, up to `doc`. Fields after those
// must not be used through this pointer, as the two layouts part there.
xmlNodePtr AsNode(xmlDocPtr doc) {
    return reinterpret_cast<xmlNodePtr>(doc);
}

bool IsDocument(xmlNodePtr n) {
    return n->type == XML_DOCUMENT_NODE || n->type == XML_HTML_DOCUMENT_NODE;
}

// The XML declaration is kept as a processing instruction "xml" at the top of
// the document, which is how callers see and make it.
bool IsDeclaration(xmlNodePtr n) {
    return n->type == XML_PI_NODE && n->name && xmlStrEqual(n->name, BAD_CAST "xml");
}

// Nodes whose children callers may walk. An entity reference's children are
// its entity's content, shared with the DTD, and stay hidden.
bool ShowsChildren(xmlNodePtr n) {
    return n->type == XML_ELEMENT_NODE || IsDocument(n) || n->type == XML_DOCUMENT_FRAG_NODE;
}

std::string QualifiedName(xmlNodePtr n) {
    std::string name = n->name ? reinterpret_cast<const char*>(n->name) : "";
    if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && n->ns && n->ns->prefix)
        return reinterpret_cast<const char*>(n->ns->prefix) + (":" + name);
    return name;
}

// The qualified name a query "./name" (or "name") asks for; any other query
// is refused.
std::string QueriedName(const std::u16string& query) {
    // The "./" is taken off once, so "./head" and "head" both ask for "head". "head/line",
    // "../head" and "@id" still hold a refused character and throw instead of quietly matching
    // nothing.
    std::u16string name = query;
    if (name.compare(0, 2, u"./") == 0) name.erase(0, 2);
    if (name.empty() || name.find_first_of(u"/[]@*()|=$ \t") != std::u16string::npos)
        Fail(u"the query \"" + query + u"\" is not supported", kResultInvalidArg);
    return U8(name);
}

// Whether `c` is an element named `wanted` (a qualified name), without
// building the name.
bool IsElementNamed(xmlNodePtr c, const std::string& wanted) {
    if (c->type != XML_ELEMENT_NODE || !c->name) return false;
    const std::string_view local = reinterpret_cast<const char*>(c->name);
    std::string_view rest = wanted;
    // For wanted "p:item" and an element with prefix "p", the first character matches, position 1
    // holds ':', and two characters are cut, leaving "item" to compare with the local name. The
    // size test comes first so that rest[prefix.size()] is inside the text. Prefixes are compared
    // as written, not by namespace URI.
    if (c->ns && c->ns->prefix) {
        const std::string_view prefix = reinterpret_cast<const char*>(c->ns->prefix);
        if (rest.size() <= prefix.size() || rest.compare(0, prefix.size(), prefix) != 0 ||
            rest[prefix.size()] != ':')
            return false;
        rest.remove_prefix(prefix.size() + 1);
    }
    return rest == local;
}

void RequireName(const std::u16string& name, const char16_t* what) {
    const std::string n = U8(name);
    // The NUL test is needed because xmlValidateName stops at the first NUL and would judge just
    // the part before it. The 0 allows no blanks around the name. Colons are accepted, so "p:item"
    // passes.
    if (n.empty() || n.find('\0') != std::string::npos || xmlValidateName(X(n), 0) != 0)
        Fail(std::u16string(what) + u" name \"" + name + u"\" is not a valid XML name",
             kResultInvalidArg);
}

// Where a node stands, for messages: "/order/head" for an element,
// "/order/@note" for an attribute, the element's path for its text; a node
// outside the tree starts at its topmost ancestor, without the leading "/".
std::string NodePath(xmlNodePtr n) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
        if (n->parent && !IsDocument(n->parent)) return NodePath(n->parent);
        return "#text";
    }
    std::string path;
    // Walks upwards and puts each step in front: for an attribute `note` of `order` the path grows
    // from "@note" to "order/@note". Meeting a null parent before a document is how a detached
    // node is told apart.
    for (xmlNodePtr at = n; at && !IsDocument(at); at = at->parent) {
        std::string step;
        switch (at->type) {
        case XML_ATTRIBUTE_NODE:
            step = "@" + QualifiedName(at);
            break;
        case XML_COMMENT_NODE:
            step = "comment()";
            break;
        case XML_PI_NODE:
            step = "processing-instruction(" + QualifiedName(at) + ")";
            break;
        default:
            step = QualifiedName(at);
            break;
        }
        path = path.empty() ? step : step + "/" + path;
        if (!at->parent) return path;
    }
    return "/" + path;
}

// XML 1.0 has no way to write C0 controls other than tab, line feed and
// carriage return, U+FFFE, U+FFFF or a surrogate that is not one half of a
// pair: a document holding one is not well formed, and nothing (our own
// reader included) would read it back. Such text is refused, naming the
// character and the node it was meant for.
void RequireXmlText(const std::u16string& text, const std::string& where) {
    // A valid surrogate pair moves `i` past its low half: for D83D DE00 the first test accepts and
    // steps over DE00, which on its own would fall into the second branch and be refused. A high
    // surrogate at the very end fails on the length test before text[i + 1] is read.
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        bool ok;
        if (c >= 0xD800 && c <= 0xDBFF) {
            ok = i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            if (ok) ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            ok = false;
        } else {
            ok = c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == 0x09 || c == 0x0A || c == 0x0D;
        }
        if (!ok) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
            Fail(u"the character " + W(std::string_view(code)) + u" cannot be written in XML (" +
                     W(where) + u")",
                 kResultInvalidArg);
        }
    }
}

// Attribute values are set as one text child, never parsed for entity
// references, so any text round-trips.
void SetAttributeValue(xmlAttrPtr attr, const std::string& value) {
    // The old text can be freed at once, unlike an element's children in setText: ShowsChildren
    // hides an attribute's children, so handles do not reach them. An empty value leaves no child,
    // which reads back as an empty string.
    if (attr->children) xmlFreeNodeList(attr->children);
    attr->children = attr->last = nullptr;
    if (value.empty()) return;
    xmlNodePtr text = xmlNewDocText(attr->doc, X(value));
    if (!text) Fail(u"out of memory", kResultOutOfMemory);
    text->parent = reinterpret_cast<xmlNodePtr>(attr);
    attr->children = attr->last = text;
}

xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& name) {
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        if (QualifiedName(reinterpret_cast<xmlNodePtr>(a)) == name) return a;
    }
    return nullptr;
}

// Links `child` into `parent` before `ref` (at the end for none), by hand:
// libxml2's own calls merge adjacent text nodes and free one of them, which
// would leave a caller's handle dangling.
void Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr ref) {
    // `child` must already be out of its old place and `ref`, when given, must be a child of
    // `parent`; insertBefore sees to both. Before the first child the parent's `children` has to
    // move to the new node, at the end its `last`.
    child->parent = parent;
    if (ref) {
        child->next = ref;
        child->prev = ref->prev;
        if (ref->prev)
            ref->prev->next = child;
        else
            parent->children = child;
        ref->prev = child;
    } else {
        child->next = nullptr;
        child->prev = parent->last;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    }
}

// An element keeps no pointer to its last attribute, so without `before` the list is walked to its
// end. `before` lets setAttributeNode put a replacement where the old attribute stood.
void LinkAttribute(xmlNodePtr element, xmlAttrPtr attr, xmlAttrPtr before) {
    attr->parent = element;
    attr->next = before;
    if (before) {
        attr->prev = before->prev;
        if (before->prev)
            before->prev->next = attr;
        else
            element->properties = attr;
        before->prev = attr;
        return;
    }
    attr->prev = nullptr;
    if (!element->properties) {
        element->properties = attr;
        return;
    }
    xmlAttrPtr last = element->properties;
    while (last->next)
        last = last->next;
    last->next = attr;
    attr->prev = last;
}

// ---- the XML declaration's data --------------------------------------------------

struct PseudoAttribute {
    std::string name;
    std::string value;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool EncodingKnown(const std::string& name) {
    InitialiseLibrary();
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name.c_str());
    if (!handler) return false;
    xmlCharEncCloseFunc(handler);
    return true;
}

// Reads `version="1.0" encoding="..." standalone="..."`: a version first, the
// other two optional and in that order. Throws for anything else; with
// `check` off (a declaration the parser accepted) the values are taken as
// they are, so an encoding name libxml2 lacks still reads back.
std::vector<PseudoAttribute> ParseDeclaration(const std::string& data, bool check = true) {
    // For version="1.0" the loop reads the name up to '=', notes the quote character, and cuts the
    // value at the next quote of the same kind, so a value may hold the other kind. Blanks around
    // '=' are allowed. Bad syntax throws with `check` off as well.
    std::vector<PseudoAttribute> out;
    size_t i = 0;
    auto skip = [&] {
        while (i < data.size() && IsBlank(data[i]))
            ++i;
    };
    skip();
    while (i < data.size()) {
        size_t start = i;
        while (i < data.size() && !IsBlank(data[i]) && data[i] != '=')
            ++i;
        PseudoAttribute a{data.substr(start, i - start), {}};
        skip();
        if (i >= data.size() || data[i] != '=') Fail(u"the XML declaration is malformed");
        ++i;
        skip();
        if (i >= data.size() || (data[i] != '"' && data[i] != '\''))
            Fail(u"the XML declaration is malformed");
        const char quote = data[i++];
        const size_t end = data.find(quote, i);
        if (end == std::string::npos) Fail(u"the XML declaration is malformed");
        a.value = data.substr(i, end - i);
        i = end + 1;
        if (i < data.size() && !IsBlank(data[i])) Fail(u"the XML declaration is malformed");
        skip();
        out.push_back(std::move(a));
    }
    if (!check) return out;
    static const char* const kOrder[] = {"version", "encoding", "standalone"};
    // `next` moves forward only, which enforces the order and refuses repeats. With version and
    // standalone it goes from 0 to 1, then skips encoding and ends at 3; an encoding after that
    // finds nothing left and fails, as does a second version.
    size_t next = 0;
    for (const PseudoAttribute& a : out) {
        while (next < 3 && a.name != kOrder[next])
            ++next;
        if (next == 3)
            Fail(u"the XML declaration has an unknown or misplaced part \"" + W(a.name) + u"\"");
        ++next;
        // Needs "1." and at least one more character: "1.0" and "1.1" pass, "1." and "2.0" do not.
        if (a.name == "version" && (a.value.size() < 3 || a.value.compare(0, 2, "1.") != 0))
            Fail(u"the XML declaration's version \"" + W(a.value) + u"\" is not supported");
        if (a.name == "encoding" && !EncodingKnown(a.value))
            Fail(u"the encoding \"" + W(a.value) + u"\" is not supported");
        if (a.name == "standalone" && a.value != "yes" && a.value != "no")
            Fail(u"the XML declaration's standalone value must be yes or no");
    }
    // The walk above would accept data that begins with encoding, as version is then just skipped,
    // so a missing version is caught here. Empty data fails here too.
    if (out.empty() || out[0].name != "version") Fail(u"the XML declaration has no version");
    return out;
}

// A declaration that cannot be read counts as naming no encoding, and SerializeDocument then
// writes UTF-8.
std::string DeclaredEncoding(xmlNodePtr declaration) {
    if (!declaration || !declaration->content) return "";
    try {
        for (const auto& a :
             ParseDeclaration(reinterpret_cast<const char*>(declaration->content), false))
            if (a.name == "encoding") return a.value;
    } catch (const DomError&) {
    }
    return "";
}

// The data of a declaration at the start of `text` (after a byte-order mark),
// or none.
std::optional<std::string> DeclarationText(std::u16string_view text) {
    if (!text.empty() && text[0] == 0xFEFF) text.remove_prefix(1);
    if (text.size() < 6 || text.substr(0, 5) != u"<?xml") return std::nullopt;
    // "<?xml" must be followed by a blank, or "<?xml-stylesheet" would pass for a declaration.
    // Characters from U+0080 up are replaced by 'x' first, because narrowing could make one look
    // blank: U+0120 would become 0x20, a space.
    if (!IsBlank(char(text[5] < 0x80 ? text[5] : 'x'))) return std::nullopt;
    const size_t end = text.find(u"?>");
    if (end == std::u16string_view::npos) return std::nullopt;
    // In <?xml version="1.0"?> the "?>" is found at 19, so the 14 characters from position 5 are
    // taken, and Trim removes the blank in front.
    std::string data = U8(std::u16string(text.substr(5, end - 5)));
    return std::string(platform::text::Trim(data, " \t\r\n"));
}

// ---- serialisation ---------------------------------------------------------------

int AppendToString(void* context, const char* buffer, int length) {
    static_cast<std::string*>(context)->append(buffer, size_t(length));
    return length;
}

int CloseNothing(void*) {
    return 0;
}

// The document's top-level nodes, each followed by CR LF, in `encoding`
// (UTF-8 for ""). Characters the encoding lacks become character references.
std::string SerializeDocument(xmlDocPtr doc, const std::string& encoding) {
    InitialiseLibrary();
    SilenceLibrary();
    xmlCharEncodingHandlerPtr handler = nullptr;
    // libxml2 holds text as UTF-8, so no converter is needed for it and `handler` stays null.
    const bool utf8 = encoding.empty() || platform::text::EqualsNoCase(encoding, "UTF-8");
    if (!utf8) {
        handler = xmlFindCharEncodingHandler(encoding.c_str());
        if (!handler) Fail(u"the encoding \"" + W(encoding) + u"\" is not supported");
    }
    std::string out;
    xmlOutputBufferPtr buffer =
        xmlOutputBufferCreateIO(AppendToString, CloseNothing, &out, handler);
    if (!buffer) {
        if (handler) xmlCharEncCloseFunc(handler);
        Fail(u"out of memory", kResultOutOfMemory);
    }
    for (xmlNodePtr n = doc->children; n; n = n->next) {
        // Goes through the same buffer, so it is converted to the target encoding with the rest.
        // Its own text is not adjusted: Node::xml asks for UTF-8 and still shows the encoding the
        // declaration names.
        if (IsDeclaration(n)) {
            xmlOutputBufferWriteString(buffer, "<?xml ");
            if (n->content)
                xmlOutputBufferWriteString(buffer, reinterpret_cast<const char*>(n->content));
            xmlOutputBufferWriteString(buffer, "?>");
        } else {
            xmlNodeDumpOutput(buffer, doc, n, 0, 0, utf8 ? nullptr : encoding.c_str());
        }
        xmlOutputBufferWriteString(buffer, "\r\n");
    }
    // Closing frees the buffer, so its error is read first. The close also flushes what is still
    // held and can fail by itself, hence both tests. It releases `handler` too, which the buffer
    // took over when it was created.
    const int error = buffer->error;
    if (xmlOutputBufferClose(buffer) < 0 || error != 0)
        Fail(u"the document could not be written as " + W(utf8 ? std::string("UTF-8") : encoding));
    return out;
}

std::string DumpNode(xmlNodePtr n) {
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer) Fail(u"out of memory", kResultOutOfMemory);
    xmlNodeDump(buffer, n->doc, n, 0, 0);
    std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                    size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return out;
}

// ---- loading ---------------------------------------------------------------------

struct FirstError {
    bool set = false;
    int code = 0;
    std::string message;
    int line = 0;
    int column = 0;
};

// libxml2 calls this with the parser context as `data`; loadBytes hangs its FirstError on
// `_private`. Warnings and errors after the first are skipped, so the position kept is where the
// trouble began. The line feed libxml2 puts after its messages is trimmed.
void RecordError(void* data, xmlErrorPtr error) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    auto* first = static_cast<FirstError*>(ctxt->_private);
    if (!first || first->set || !error || error->level < XML_ERR_ERROR) return;
    first->set = true;
    first->code = error->code;
    first->message = error->message ? error->message : "";
    while (!first->message.empty() && IsBlank(first->message.back()))
        first->message.pop_back();
    first->line = error->line;
    first->column = error->int2;
}

// Text made only of blanks between markup is dropped, unless xml:space keeps
// it: the mapper's content matching counts text nodes.
void DropBlankText(xmlNodePtr root) {
    // Nodes are freed after the walk, since freeing one on the spot would break the step to
    // c->next. The explicit stack spares the call stack in deep documents. CDATA sections have
    // another type and stay, blank or not. Freeing without `loose` works because loadBytes runs
    // this before a handle to the tree exists.
    std::vector<xmlNodePtr> drop;
    std::vector<xmlNodePtr> stack{root};
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        for (xmlNodePtr c = n->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE) {
                stack.push_back(c);
            } else if (c->type == XML_TEXT_NODE) {
                const char* s = reinterpret_cast<const char*>(c->content);
                bool blank = true;
                for (; s && *s; ++s) {
                    if (!IsBlank(*s)) {
                        blank = false;
                        break;
                    }
                }
                // The setting is inherited, so it is asked from the parent upwards; 1 means
                // preserve, while default and unset both drop the text.
                if (blank && xmlNodeGetSpacePreserve(n) != 1) drop.push_back(c);
            }
        }
    }
    for (xmlNodePtr n : drop) {
        xmlUnlinkNode(n);
        xmlFreeNode(n);
    }
}

std::u16string SourceLine(const std::u16string& text, int line) {
    if (line < 1) return u"";
    size_t start = 0;
    for (int l = 1; l < line; ++l) {
        const size_t nl = text.find(u'\n', start);
        if (nl == std::u16string::npos) return u"";
        start = nl + 1;
    }
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    if (end > start && text[end - 1] == u'\r') --end;
    return text.substr(start, end - start);
}

} // namespace

// ---- Node ------------------------------------------------------------------------

Node::Node(std::shared_ptr<detail::Tree> tree, _xmlNode* node)
    : tree_(std::move(tree)), node_(node) {
    // A handle to nothing keeps no tree alive. The walking methods rely on this: they pass a null
    // pointer for a missing child or sibling and get a null Node.
    if (!node_) tree_.reset();
}

// Guards the methods below: a null Node throws DomError with kResultPointer instead of being
// followed.
_xmlNode* Node::require() const {
    if (!node_) Fail(u"the node does not exist", kResultPointer);
    return node_;
}

NodeType Node::nodeType() const {
    switch (require()->type) {
    case XML_ELEMENT_NODE:
        return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE:
        return NODE_ATTRIBUTE;
    case XML_TEXT_NODE:
        return NODE_TEXT;
    case XML_CDATA_SECTION_NODE:
        return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE:
        return NODE_ENTITY_REFERENCE;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL:
        return NODE_ENTITY;
    case XML_PI_NODE:
        return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE:
        return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return NODE_DOCUMENT;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE:
        return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE:
        return NODE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE:
        return NODE_NOTATION;
    default:
        return NODE_INVALID;
    }
}

std::u16string Node::nodeName() const {
    xmlNodePtr n = require();
    switch (n->type) {
    case XML_TEXT_NODE:
        return u"#text";
    case XML_CDATA_SECTION_NODE:
        return u"#cdata-section";
    case XML_COMMENT_NODE:
        return u"#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return u"#document";
    case XML_DOCUMENT_FRAG_NODE:
        return u"#document-fragment";
    default:
        return W(QualifiedName(n));
    }
}

std::u16string Node::baseName() const {
    xmlNodePtr n = require();
    if (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) return W(n->name);
    return nodeName();
}

std::u16string Node::namespaceURI() const {
    xmlNodePtr n = require();
    if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && n->ns)
        return W(n->ns->href);
    return u"";
}

// nullopt tells a node that has no value, such as an element, from one whose value is empty. An
// attribute's value sits in its child nodes, so libxml2 joins them into a new string, which Take
// frees.
std::optional<std::u16string> Node::nodeValue() const {
    xmlNodePtr n = require();
    switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return W(n->content);
    case XML_ATTRIBUTE_NODE:
        return Take(xmlNodeGetContent(n));
    default:
        return std::nullopt;
    }
}

// Narrower than setText: an element has no value of its own, so it is refused here, where setText
// would replace its children.
void Node::setNodeValue(const std::u16string& value) {
    xmlNodePtr n = require();
    switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_ATTRIBUTE_NODE:
        setText(value);
        return;
    default:
        Fail(u"the value of a " + nodeName() + u" node cannot be set");
    }
}

std::u16string Node::text() const {
    xmlNodePtr n = require();
    switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_ENTITY_REF_NODE:
        return Take(xmlNodeGetContent(n));
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return W(n->content);
    default:
        return u"";
    }
}

void Node::setText(const std::u16string& text) {
    xmlNodePtr n = require();
    // Runs before the switch, so refused text leaves the node as it was.
    RequireXmlText(text, NodePath(n));
    const std::string value = U8(text);
    switch (n->type) {
    case XML_ELEMENT_NODE: {
        // The old children leave the tree but stay valid for their handles.
        while (xmlNodePtr c = n->children) {
            xmlUnlinkNode(c);
            tree_->loose.push_back(c);
        }
        // An empty value leaves the element without a text child. The new text node needs no entry
        // in `loose`, as it is linked in right away.
        if (!value.empty()) {
            xmlNodePtr t = xmlNewDocText(n->doc, X(value));
            if (!t) Fail(u"out of memory", kResultOutOfMemory);
            Link(n, t, nullptr);
        }
        return;
    }
    case XML_ATTRIBUTE_NODE:
        SetAttributeValue(reinterpret_cast<xmlAttrPtr>(n), value);
        return;
    case XML_PI_NODE:
        // Called for its checks: the parsed parts are dropped, and a bad declaration throws before
        // the content is replaced. In other instructions "?>" is refused because it would end them
        // early.
        if (IsDeclaration(n))
            ParseDeclaration(value);
        else if (value.find("?>") != std::string::npos)
            Fail(u"a processing instruction cannot contain \"?>\"", kResultInvalidArg);
        xmlNodeSetContent(n, X(value));
        return;
    case XML_COMMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        xmlNodeSetContent(n, X(value));
        return;
    default:
        Fail(u"the text of a " + nodeName() + u" node cannot be set");
    }
}

std::u16string Node::xml() const {
    xmlNodePtr n = require();
    // UTF-8 whatever the declaration names, because W decodes UTF-8.
    if (IsDocument(n)) return W(SerializeDocument(reinterpret_cast<xmlDocPtr>(n), ""));
    if (IsDeclaration(n))
        return W("<?xml " + std::string(n->content ? (const char*)n->content : "") + "?>");
    std::string markup = DumpNode(n);
    // An attribute is written with the blank that separates it in a tag.
    if (n->type == XML_ATTRIBUTE_NODE && !markup.empty() && markup[0] == ' ') markup.erase(0, 1);
    return W(markup);
}

Node Node::firstChild() const {
    xmlNodePtr n = require();
    return Node(tree_, ShowsChildren(n) ? n->children : nullptr);
}

Node Node::lastChild() const {
    xmlNodePtr n = require();
    return Node(tree_, ShowsChildren(n) ? n->last : nullptr);
}

// libxml2 chains attributes through next and prev and gives them their element as parent, but in
// the DOM they have neither siblings nor a parent, so this method, previousSibling and parentNode
// return a null Node for them.
Node Node::nextSibling() const {
    xmlNodePtr n = require();
    return Node(tree_, n->type == XML_ATTRIBUTE_NODE ? nullptr : n->next);
}

Node Node::previousSibling() const {
    xmlNodePtr n = require();
    return Node(tree_, n->type == XML_ATTRIBUTE_NODE ? nullptr : n->prev);
}

Node Node::parentNode() const {
    xmlNodePtr n = require();
    return Node(tree_, n->type == XML_ATTRIBUTE_NODE ? nullptr : n->parent);
}

Document Node::ownerDocument() const {
    require();
    std::shared_ptr<DocumentShell> shell = tree_->owner.lock();
    if (!shell) {
        // The document handle is gone; a new one over the same tree.
        shell = std::make_shared<DocumentShell>();
        // The new shell starts with default settings and an empty parse error. Storing it in
        // `owner` lets later calls find the same shell while a Document holds it.
        shell->tree = tree_;
        tree_->owner = shell;
    }
    return Document(shell);
}

// The list is live: it keeps the parent and walks its current children on each call, so it follows
// later inserts and removals. With no parent set it falls back to its empty `nodes_` and has
// length 0.
NodeList Node::childNodes() const {
    xmlNodePtr n = require();
    NodeList list;
    list.tree_ = tree_;
    if (ShowsChildren(n)) list.parent_ = n;
    return list;
}

// For an element the map is live. For a declaration, attribute nodes are made afresh from its
// text, so changing one does not change the declaration. On other node types the map has no tree,
// and its methods throw kResultPointer.
NamedNodeMap Node::attributes() const {
    xmlNodePtr n = require();
    NamedNodeMap map;
    if (n->type == XML_ELEMENT_NODE) {
        map.tree_ = tree_;
        map.element_ = n;
    } else if (IsDeclaration(n)) {
        map.tree_ = tree_;
        const std::string data = n->content ? reinterpret_cast<const char*>(n->content) : "";
        for (const PseudoAttribute& a : ParseDeclaration(data, false)) {
            xmlAttrPtr attr = xmlNewDocProp(n->doc, X(a.name), nullptr);
            if (!attr) Fail(u"out of memory", kResultOutOfMemory);
            // Recorded before the value is set, so the tree frees the node even if
            // SetAttributeValue throws.
            tree_->loose.push_back(reinterpret_cast<xmlNodePtr>(attr));
            SetAttributeValue(attr, a.value);
            map.nodes_.push_back(reinterpret_cast<xmlNodePtr>(attr));
        }
    }
    return map;
}

// The checks come first and the tree is changed in the last steps, so a refused insert leaves both
// nodes in place. A child that already has a parent is moved. Nodes of another tree are refused,
// because a Tree frees its own nodes.
Node Node::insertBefore(const Node& newChild, const Node& refChild) {
    xmlNodePtr parent = require();
    xmlNodePtr child = newChild.require();
    if (newChild.tree_ != tree_) Fail(u"the node belongs to another document", kResultInvalidArg);
    if (!ShowsChildren(parent)) Fail(u"a " + nodeName() + u" node cannot have children");
    switch (child->type) {
    case XML_ELEMENT_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
        break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
        if (IsDocument(parent)) Fail(u"text cannot be inserted at the top of a document");
        break;
    default:
        Fail(u"a " + newChild.nodeName() + u" node cannot be inserted as a child");
    }
    xmlNodePtr ref = nullptr;
    if (refChild) {
        ref = refChild.node_;
        // An attribute's parent pointer is its element, so the parent test alone would let it
        // through, and the child would be linked into the attribute chain.
        if (refChild.tree_ != tree_ || ref->type == XML_ATTRIBUTE_NODE || ref->parent != parent)
            Fail(u"the reference node is not a child of this node", kResultInvalidArg);
    }
    // Starts at `parent` itself, which covers inserting a node into itself as well as into a
    // descendant; either would make a loop in the tree.
    for (xmlNodePtr p = parent; p; p = p->parent) {
        if (p == child) Fail(u"a node cannot be inserted below itself");
    }
    if (IsDocument(parent) && child->type == XML_ELEMENT_NODE) {
        for (xmlNodePtr c = parent->children; c; c = c->next) {
            // Leaving out `child` lets the document element be moved among the comments and
            // instructions around it.
            if (c->type == XML_ELEMENT_NODE && c != child)
                Fail(u"a document has only one document element");
        }
    }
    // The node already stands where it is wanted. Going on would unlink it and then use it as its
    // own neighbour.
    if (ref == child) return newChild;
    if (child->parent) xmlUnlinkNode(child);
    Link(parent, child, ref);
    return newChild;
}

Node Node::appendChild(const Node& newChild) {
    return insertBefore(newChild, Node());
}

// The node is not freed but goes to `loose`, so the returned handle can be used to insert it
// again. Removed a second time it is listed twice, which the set in ~Tree evens out.
Node Node::removeChild(const Node& child) {
    xmlNodePtr parent = require();
    xmlNodePtr c = child.require();
    if (child.tree_ != tree_ || c->type == XML_ATTRIBUTE_NODE || c->parent != parent ||
        !ShowsChildren(parent))
        Fail(u"the node is not a child of this node", kResultInvalidArg);
    xmlUnlinkNode(c);
    tree_->loose.push_back(c);
    return child;
}

// Unlike childNodes, the result is a snapshot of the direct children that match, in document
// order, and does not follow later changes. Nodes removed since stay valid, as the list shares the
// tree.
NodeList Node::selectNodes(const std::u16string& query) const {
    xmlNodePtr n = require();
    const std::string wanted = QueriedName(query);
    NodeList list;
    list.tree_ = tree_;
    if (ShowsChildren(n)) {
        for (xmlNodePtr c = n->children; c; c = c->next) {
            if (IsElementNamed(c, wanted)) list.nodes_.push_back(c);
        }
    }
    return list;
}

Node Node::selectSingleNode(const std::u16string& query) const {
    xmlNodePtr n = require();
    const std::string wanted = QueriedName(query);
    // The first match ends the walk: asking whether a child is there costs
    // the children before it, not all of them.
    if (ShowsChildren(n)) {
        for (xmlNodePtr c = n->children; c; c = c->next) {
            if (IsElementNamed(c, wanted)) return Node(tree_, c);
        }
    }
    return Node();
}

// Name and value are checked before an attribute is made, so a refused value leaves no empty
// attribute behind. An existing one keeps its node and place, and handles to it see the new value.
void Node::setAttribute(const std::u16string& name, const std::u16string& value) {
    xmlNodePtr n = require();
    if (n->type != XML_ELEMENT_NODE) Fail(u"only an element has attributes");
    RequireName(name, u"the attribute");
    const std::string key = U8(name);
    RequireXmlText(value, NodePath(n) + "/@" + key);
    xmlAttrPtr attr = FindAttribute(n, key);
    if (!attr) {
        // Made with no value, because xmlNewDocProp would parse one for entity references;
        // SetAttributeValue then stores the text as it is.
        attr = xmlNewDocProp(n->doc, X(key), nullptr);
        if (!attr) Fail(u"out of memory", kResultOutOfMemory);
        LinkAttribute(n, attr, nullptr);
    }
    SetAttributeValue(attr, U8(value));
}

std::optional<std::u16string> Node::getAttribute(const std::u16string& name) const {
    xmlNodePtr n = require();
    if (n->type != XML_ELEMENT_NODE) Fail(u"only an element has attributes");
    xmlAttrPtr attr = FindAttribute(n, U8(name));
    // nullopt means absent; an attribute that is there but empty gives an empty string.
    if (!attr) return std::nullopt;
    return Take(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr)));
}

// Returns the attribute it replaced, or a null Node when there was none or `attribute` is already
// on this element. One on another element must be removed there first.
Node Node::setAttributeNode(const Node& attribute) {
    xmlNodePtr n = require();
    xmlNodePtr a = attribute.require();
    if (n->type != XML_ELEMENT_NODE) Fail(u"only an element has attributes");
    if (attribute.tree_ != tree_)
        Fail(u"the attribute belongs to another document", kResultInvalidArg);
    if (a->type != XML_ATTRIBUTE_NODE) Fail(u"the node is not an attribute", kResultInvalidArg);
    if (a->parent == n) return Node();
    if (a->parent) Fail(u"the attribute belongs to another element", kResultInvalidArg);
    auto* attr = reinterpret_cast<xmlAttrPtr>(a);
    xmlAttrPtr old = FindAttribute(n, QualifiedName(a));
    // Taken before the unlink, which clears old->next. With attributes a, b and c, replacing b
    // puts the new one before c, in the old place.
    xmlAttrPtr before = old ? old->next : nullptr;
    if (old) {
        xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(old));
        tree_->loose.push_back(reinterpret_cast<xmlNodePtr>(old));
    }
    LinkAttribute(n, attr, before);
    return Node(tree_, reinterpret_cast<xmlNodePtr>(old));
}

// Works as removeChild does for children: the attribute moves to `loose` and can be set on an
// element of the same tree again.
Node Node::removeAttributeNode(const Node& attribute) {
    xmlNodePtr n = require();
    xmlNodePtr a = attribute.require();
    if (n->type != XML_ELEMENT_NODE) Fail(u"only an element has attributes");
    if (attribute.tree_ != tree_ || a->type != XML_ATTRIBUTE_NODE || a->parent != n)
        Fail(u"the attribute is not one of this element's", kResultInvalidArg);
    xmlUnlinkNode(a);
    tree_->loose.push_back(a);
    return attribute;
}

// ---- NodeList and NamedNodeMap ---------------------------------------------------

int32_t NodeList::length() const {
    if (!tree_) Fail(u"the node list does not exist", kResultPointer);
    if (!parent_) return int32_t(nodes_.size());
    int32_t count = 0;
    for (xmlNodePtr c = parent_->children; c; c = c->next)
        ++count;
    return count;
}

Node NodeList::item(int32_t index) const {
    if (!tree_) Fail(u"the node list does not exist", kResultPointer);
    if (index < 0) return Node();
    if (!parent_)
        return size_t(index) < nodes_.size() ? Node(tree_, nodes_[size_t(index)]) : Node();
    // Walks from the first child on each call, so a long loop over item(i) costs far more than
    // firstChild and nextSibling. An index past the end leaves `c` null and gives a null Node.
    xmlNodePtr c = parent_->children;
    for (int32_t i = 0; c && i < index; ++i)
        c = c->next;
    return Node(tree_, c);
}

// Gives both kinds of map as one list: an element's current attributes, or the nodes made from a
// declaration. The other methods build on it and so get its check for a missing tree.
std::vector<_xmlNode*> NamedNodeMap::all() const {
    if (!tree_) Fail(u"the attribute map does not exist", kResultPointer);
    if (!element_) return nodes_;
    std::vector<_xmlNode*> out;
    for (xmlAttrPtr a = element_->properties; a; a = a->next)
        out.push_back(reinterpret_cast<xmlNodePtr>(a));
    return out;
}

int32_t NamedNodeMap::length() const {
    return int32_t(all().size());
}

Node NamedNodeMap::item(int32_t index) const {
    const auto nodes = all();
    if (index < 0 || size_t(index) >= nodes.size()) return Node();
    return Node(tree_, nodes[size_t(index)]);
}

Node NamedNodeMap::getNamedItem(const std::u16string& name) const {
    const std::string wanted = U8(name);
    for (xmlNodePtr a : all()) {
        if (QualifiedName(a) == wanted) return Node(tree_, a);
    }
    return Node();
}

Node NamedNodeMap::getQualifiedItem(const std::u16string& baseName,
                                    const std::u16string& namespaceURI) const {
    const std::string local = U8(baseName);
    const std::string uri = U8(namespaceURI);
    for (xmlNodePtr a : all()) {
        // No namespace counts as an empty URI, so an unprefixed attribute is found with an empty
        // `namespaceURI`.
        const std::string ns =
            a->ns && a->ns->href ? reinterpret_cast<const char*>(a->ns->href) : "";
        if (a->name && local == reinterpret_cast<const char*>(a->name) && ns == uri)
            return Node(tree_, a);
    }
    return Node();
}

// ---- Document --------------------------------------------------------------------

Document Document::create() {
    auto shell = std::make_shared<DocumentShell>();
    shell->tree = NewTree();
    shell->tree->owner = shell;
    return Document(shell);
}

detail::DocumentShell& Document::shell() const {
    if (!shell_) Fail(u"the document does not exist", kResultPointer);
    return *shell_;
}

bool Document::resolveExternals() const {
    return shell().resolveExternals;
}
void Document::setResolveExternals(bool value) {
    shell().resolveExternals = value;
}
bool Document::validateOnParse() const {
    return shell().validateOnParse;
}
void Document::setValidateOnParse(bool value) {
    shell().validateOnParse = value;
}

// A reference into the shell: the next load overwrites what it shows, so copy it to keep it.
const ParseError& Document::parseError() const {
    return shell().parseError;
}

Node Document::node() const {
    auto& tree = shell().tree;
    return Node(tree, AsNode(tree->doc));
}

Node Document::documentElement() const {
    auto& tree = shell().tree;
    return Node(tree, xmlDocGetRootElement(tree->doc));
}

// The text goes along twice: as UTF-8 for the parser, and as characters for the declaration and
// the source line in an error.
bool Document::loadXML(const std::u16string& text) {
    return loadBytes(U8(text), true, text);
}

bool Document::load(const std::string& path) {
    DocumentShell& s = shell();
    // A local file only: names with a scheme are not opened.
    const size_t colon = path.find(':');
    // A scheme needs two or more characters before the colon, so "C:\data.xml" (colon at 1) is a
    // path and a name starting "http:" (colon at 4) is not. "./a:b.xml" is a path too, as '/'
    // cannot be in a scheme.
    const bool url =
        colon != std::string::npos && colon > 1 &&
        std::all_of(path.begin(), path.begin() + long(colon), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        });
    std::string bytes;
    platform::fs::Status status;
    if (url) {
        status.code = EINVAL;
        status.message = "only local files can be loaded";
    } else {
        status = platform::fs::ReadFile(path, bytes);
    }
    if (!status.ok()) {
        // As in loadBytes, a failed load leaves an empty document and a filled parseError, not the
        // earlier content. Node handles into the old tree keep it alive.
        s.tree = NewTree();
        s.tree->owner = shell_;
        s.parseError = ParseError{kResultFail, W(status.message), u"", 0, 0};
        return false;
    }
    return loadBytes(bytes, false, u"");
}

// Bad input goes through `fail` and returns false, while running out of memory throws. The shell
// gets the new tree at the very end; until then a local Tree owns the parsed document and frees it
// if a later step throws.
bool Document::loadBytes(const std::string& bytes, bool fromText, const std::u16string& text) {
    DocumentShell& s = shell();
    InitialiseLibrary();
    SilenceLibrary();
    auto fail = [&](int code, const std::string& reason, int line, int column) {
        s.tree = NewTree();
        s.tree->owner = shell_;
        const std::u16string source = fromText ? text : W(bytes);
        s.parseError = ParseError{code ? code : kResultFail, W(reason), SourceLine(source, line),
                                  line, column};
        return false;
    };
    if (bytes.empty()) return fail(XML_ERR_DOCUMENT_EMPTY, "Document is empty", 1, 1);
    if (bytes.size() > size_t(INT_MAX)) return fail(kResultFail, "Document is too large", 0, 0);

    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) Fail(u"out of memory", kResultOutOfMemory);
    FirstError first;
    ctxt->_private = &first;
    ctxt->sax->serror = RecordError;
    // No network, no DTD and no external entity is loaded; entity references
    // stay references. Text given as characters ignores the encoding it
    // declares: it is characters already.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if (fromText) options |= XML_PARSE_IGNORE_ENC;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), int(bytes.size()), nullptr,
                                      fromText ? "UTF-8" : nullptr, options);
    // An undeclared prefix leaves wellFormed set and clears nsWellFormed, so both are asked.
    const bool ok = doc && ctxt->wellFormed && ctxt->nsWellFormed;
    if (!ok && !first.set) {
        // Fallback for a failure the handler did not record. The error belongs to the context, so
        // it is copied before the context is freed.
        xmlErrorPtr last = xmlCtxtGetLastError(ctxt);
        if (last && last->code != 0) {
            first.set = true;
            first.code = last->code;
            first.message = last->message ? last->message : "";
            while (!first.message.empty() && IsBlank(first.message.back()))
                first.message.pop_back();
            first.line = last->line;
            first.column = last->int2;
        }
    }
    xmlFreeParserCtxt(ctxt);
    if (!ok) {
        if (doc) xmlFreeDoc(doc);
        return fail(first.code,
                    first.set && !first.message.empty() ? first.message
                                                        : "The document is not well-formed",
                    first.line, first.column);
    }

    auto tree = std::make_shared<Tree>();
    tree->doc = doc;
    DropBlankText(AsNode(doc));
    // libxml2 uses -1 for no declaration, -2 for one without standalone, and 0 or 1 for no or yes.
    if (doc->standalone != -1) {
        // The declaration becomes the document's first node.
        std::optional<std::string> data = DeclarationText(
            fromText ? std::u16string_view(text) : std::u16string_view(W(bytes.substr(0, 512))));
        // No declaration could be read from the text, as with a UTF-16 file, whose bytes do not
        // spell "<?xml" in a row, or one that runs past the first 512 bytes of a file. It is then
        // rebuilt from what the parser kept, for instance version="1.0" encoding="UTF-16".
        if (!data) {
            std::string built =
                "version=\"" + std::string(doc->version ? (const char*)doc->version : "1.0") + "\"";
            if (doc->encoding)
                built += " encoding=\"" + std::string((const char*)doc->encoding) + "\"";
            if (doc->standalone >= 0)
                built += doc->standalone ? " standalone=\"yes\"" : " standalone=\"no\"";
            data = built;
        }
        xmlNodePtr pi = xmlNewDocPI(doc, BAD_CAST "xml", X(*data));
        if (!pi) Fail(u"out of memory", kResultOutOfMemory);
        Link(AsNode(doc), pi, doc->children);
    }
    s.tree = tree;
    tree->owner = shell_;
    s.parseError = ParseError{};
    return true;
}

// The first declaration among the top-level nodes names the encoding; without one the output is
// UTF-8.
std::string Document::serialize() const {
    xmlDocPtr doc = shell().tree->doc;
    xmlNodePtr declaration = nullptr;
    for (xmlNodePtr n = doc->children; n; n = n->next) {
        if (IsDeclaration(n)) {
            declaration = n;
            break;
        }
    }
    return SerializeDocument(doc, DeclaredEncoding(declaration));
}

void Document::save(const std::string& path) const {
    // The whole document is built in memory first, so one that cannot be encoded throws before the
    // file is touched.
    const std::string bytes = serialize();
    const platform::fs::Status status = platform::fs::WriteFileAtomically(path, bytes);
    if (!status.ok())
        Fail(u"the document could not be saved to \"" + W(path) + u"\": " + W(status.message));
}

// The element belongs to the document but is not in it yet; `loose` keeps track of it until the
// tree goes, inserted or not. A name such as "p:item" is stored whole, with no namespace attached.
Node Document::createElement(const std::u16string& name) {
    RequireName(name, u"the element");
    auto& tree = shell().tree;
    xmlNodePtr n = xmlNewDocNode(tree->doc, nullptr, X(U8(name)), nullptr);
    if (!n) Fail(u"out of memory", kResultOutOfMemory);
    tree->loose.push_back(n);
    return Node(tree, n);
}

Node Document::createAttribute(const std::u16string& name) {
    RequireName(name, u"the attribute");
    auto& tree = shell().tree;
    xmlAttrPtr a = xmlNewDocProp(tree->doc, X(U8(name)), nullptr);
    if (!a) Fail(u"out of memory", kResultOutOfMemory);
    tree->loose.push_back(reinterpret_cast<xmlNodePtr>(a));
    return Node(tree, reinterpret_cast<xmlNodePtr>(a));
}

Node Document::createTextNode(const std::u16string& data) {
    RequireXmlText(data, "#text");
    auto& tree = shell().tree;
    xmlNodePtr n = xmlNewDocText(tree->doc, X(U8(data)));
    if (!n) Fail(u"out of memory", kResultOutOfMemory);
    tree->loose.push_back(n);
    return Node(tree, n);
}

Node Document::createProcessingInstruction(const std::u16string& target,
                                           const std::u16string& data) {
    auto& tree = shell().tree;
    RequireXmlText(data, "processing-instruction(" + U8(target) + ")");
    const std::string value = U8(data);
    // The exact target "xml" makes the declaration, whose data must pass ParseDeclaration. Other
    // spellings such as "XML" are refused further down, as XML reserves the name in any letter
    // case.
    if (target == u"xml") {
        ParseDeclaration(value);
    } else {
        RequireName(target, u"the processing instruction's");
        if (platform::text::EqualsNoCase(target, u"xml"))
            Fail(u"the processing instruction name \"" + target + u"\" is reserved",
                 kResultInvalidArg);
        if (value.find("?>") != std::string::npos)
            Fail(u"a processing instruction cannot contain \"?>\"", kResultInvalidArg);
    }
    xmlNodePtr n = xmlNewDocPI(tree->doc, X(U8(target)), X(value));
    if (!n) Fail(u"out of memory", kResultOutOfMemory);
    tree->loose.push_back(n);
    return Node(tree, n);
}

} // namespace platform::xmldom
