/*
 * Holds what contexts and collections share when they read an XML tree: child slots, a node table
 * of the same size, and the guarded entry to content matching. Callers go through parseChildren,
 * which counts the nesting before it calls matchContent; nested groups come back through the same
 * entry. Once matched_ is set, source nodes come from the table, and before that from the child
 * objects.
 */
#include "mapper/docs/xml_interface.h"

#include "mapper/values/debug_output.h"
#include "mapper/values/quor_exception.h"
#include "mapper/values/wide_text.h"

#include "platform/text/text.h"

namespace mapper::docs {

using mapper::values::ES_Error;
using mapper::values::QuorException;

std::string XMLNodeName(const XMLNode& node) {
    return platform::text::Utf16ToUtf8(node.nodeName());
}

std::u16string XMLWideName(const std::string& name) {
    return mapper::values::ConcatUtf8(u"", name);
}

namespace {

// Nested content matching (groups within groups of one element's content)
// deeper than this ends the whole match as failed. Real descriptions nest a
// handful of groups; only a group that contains itself gets near it.
constexpr int kMaxMatchDepth = 200;

// Counted per thread, so matches on different threads do not use up each other's depth.
thread_local int matchDepth = 0;

// Thrown past every level of a too-deep match (past the handlers that only
// exclude one alternative) to the outermost one, which reports "not matched".
struct MatchTooDeep {};

class MatchDepthGuard {
public:
    // The throw comes before the increment, and a constructor that throws gets no destructor call,
    // so the count stays balanced: levels 1 to 200 are entered, and the next attempt throws with
    // the count still at 200.
    MatchDepthGuard() {
        if (matchDepth >= kMaxMatchDepth) throw MatchTooDeep{};
        ++matchDepth;
    }
    ~MatchDepthGuard() { --matchDepth; }
    MatchDepthGuard(const MatchDepthGuard&) = delete;
    MatchDepthGuard& operator=(const MatchDepthGuard&) = delete;
    bool outermost() const { return matchDepth == 1; }
};

} // namespace

// ---- XMLInterface ------------------------------------------------------------------

XMLInterface::~XMLInterface() = default;

int32_t XMLInterface::findChildIndex(const std::string& name) const {
    int32_t index = -1;
    if (target_) target_->FindChild(name, index);
    return index;
}

void XMLInterface::prepareChildSlots(int32_t count) {
    childObjects_.clear();
    childObjects_.resize(size_t(count < 0 ? 0 : count));
}

XMLInterface* XMLInterface::getChildObject(int32_t index) const {
    if (index < 0 || size_t(index) >= childObjects_.size()) return nullptr;
    return childObjects_[size_t(index)].get();
}

// ---- XMLSourceInterface ------------------------------------------------------------

void XMLSourceInterface::parseChildren(XMLNode& nextNode, bool& done, const XMLNode& startNode) {
    // The guard stands outside the try block, so a throw from its constructor reaches the handler
    // of the enclosing level, not this one.
    MatchDepthGuard guard;
    try {
        matchContent(nextNode, done, startNode);
    } catch (const MatchTooDeep&) {
        if (!guard.outermost()) throw;
        mapper::values::OutputDebugText(
            "XMLSourceInterface::parseChildren - groups nested too deeply, match abandoned\r\n");
        nextNode = XMLNode();
        done = false;
    }
}

XMLNode XMLSourceInterface::getSourceNode(int32_t index) {
    if (index < 0)
        throw QuorException(2756, u"Invalid Index (too low) when getting source node", ES_Error);
    if (matched_) {
        if (size_t(index) >= nodeTable_.size())
            throw QuorException(2757, u"Invalid Index (too high) when getting source node",
                                ES_Error);
        return nodeTable_[size_t(index)];
    }
    // Before a match only the child objects made so far know their nodes, so a slot not yet filled
    // gives an empty node, not an error.
    if (size_t(index) >= childObjects_.size())
        throw QuorException(2758, u"InvalidIndex (too high) when getting source node", ES_Error);
    XMLInterface* child = childObjects_[size_t(index)].get();
    return child ? child->getNode() : XMLNode();
}

void XMLSourceInterface::prepareSourceSlots(int32_t count) {
    prepareChildSlots(count);
    nodeTable_.clear();
    nodeTable_.resize(childObjects_.size());
}

XMLNode XMLSourceInterface::firstContentNode(const XMLNode& node, bool withText) {
    for (XMLNode n = node; n; n = n.nextSibling()) {
        const auto type = n.nodeType();
        if (type == platform::xmldom::NODE_ELEMENT) return n;
        if (withText && type == platform::xmldom::NODE_TEXT) return n;
    }
    return XMLNode();
}

XMLNode XMLSourceInterface::nextContentNode(const XMLNode& node) {
    return firstContentNode(node.nextSibling(), true);
}

// Returns the first content node after a run of the given name, or an empty node at the end.
// Started at the first b of a, b, b, c it returns c. Text between two elements ends the run, since
// nextContentNode stops at text as well.
XMLNode XMLSourceInterface::skipSameName(const XMLNode& node, const std::string& name) {
    const std::u16string wide = XMLWideName(name);
    XMLNode n = node;
    while (n && n.nodeName() == wide)
        n = nextContentNode(n);
    return n;
}

} // namespace mapper::docs
