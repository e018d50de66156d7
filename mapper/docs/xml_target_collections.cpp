/*
 * Builds the repeating parts of the XML output, making items on demand. The base class runs the
 * common sequence in getOrCreateItem: find the insertion point, create a node, insert it, wrap it
 * in an item object and store that. The derived classes supply the steps that differ, namely where
 * the node goes, what it is called, which object wraps it and which error a negative index raises.
 * Document order is kept by asking the parent for the next node in use when a collection is still
 * empty, and by working from the existing items or slots afterwards.
 */
#include "xml_target_collections.h"

#include "mapper/docs/xml_utils.h"
#include "mapper/values/quor_exception.h"
#include "xml_vocabulary.h"

namespace mapper::docs {

using mapper::values::ES_Error;
using mapper::values::QuorException;
using platform::xmldom::DomError;

namespace {

// Splits off the occurrence and group parts of a step name and drops them; what is left can serve
// as an element name.
std::string BaseName(const std::string& name) {
    std::string base;
    int32_t occurrence = 0;
    bool isGroup = false;
    CXMLUtils::SplitStepName(name, base, occurrence, isGroup);
    return base;
}

// Accepts a null target, so that an error message can be built without one.
std::string TargetName(const CXMLParserFile::STarget* target) {
    return target ? target->name : std::string();
}

} // namespace

// ---- XMLTargetCollectionImpl --------------------------------------------------------

XMLTargetCollectionImpl::XMLTargetCollectionImpl(Node node, CXMLParserFile::STarget* newTarget)
    : XMLTargetInterface(newTarget), XMLCollectionImpl(std::move(node)) {}

XMLTargetCollectionImpl::~XMLTargetCollectionImpl() = default;

mapper::values::QuorValueObject XMLTargetCollectionImpl::valueOfNonValue(int32_t index) {
    // There is no return after this call, so refuseNonValue must throw.
    refuseNonValue("#" + std::to_string(index));
}

// The first item's node stands for the collection; before any item exists the result is null.
Node XMLTargetCollectionImpl::getNode() {
    XMLTargetInterface* first = childAt(0);
    return first ? first->getNode() : Node();
}

QuorReferentPtr XMLTargetCollectionImpl::AddItem(const QuorMoniker&) {
    throw QuorException(
        2788, u"XMLTargetCollectionImpl::AddItem - Not Implemented, shouldn't be called", ES_Error);
}

QuorReferentPtr XMLTargetCollectionImpl::getOrCreateItem(int32_t index) {
    requireLive("#" + std::to_string(index));
    // Must come before the loop: cast to size_t, a negative index would be huge and the loop would
    // go on creating items. Every refuseIndex override here throws.
    if (index < 0) refuseIndex(index);
    // Fills every gap up to the index: with one item present, index 3 creates items 1, 2 and 3.
    while (childObjects_.size() <= size_t(index)) {
        // Worked out before the new node is inserted, while the last stored item is still the
        // previous one. A null result puts the node at the end of the element.
        const Node before = insertionPoint();
        const Node itemNode = makeItemNode();
        node_.insertBefore(itemNode, before);
        std::unique_ptr<XMLTargetInterface> item;
        try {
            item = makeItem(itemNode);
        } catch (...) {
            // Takes the node out again so that the document keeps no node without an item. A
            // failure here is swallowed so that the original error is the one rethrown.
            try {
                node_.removeChild(itemNode);
            } catch (const DomError&) {
            }
            throw;
        }
        store(int32_t(childObjects_.size()), std::move(item), itemGroupFlag());
    }
    return QuorReferentPtr(childAt(index)->getOwner(), false);
}

Node XMLTargetCollectionImpl::insertionPoint() {
    if (!parent) return Node();
    bool isFirst = false;
    // Searches from this collection's own position, which suits an empty collection: the first
    // node found belongs to a later part, and the new item goes before it.
    return parent->findNodeFrom(position, isFirst);
}

Node XMLTargetCollectionImpl::findNodeFrom(int32_t start, bool& isFirst) {
    return searchSlots(start, isFirst);
}

Node XMLTargetCollectionImpl::firstContentNode() {
    bool isFirst = false;
    return searchSlots(0, isFirst);
}

void XMLTargetCollectionImpl::removeFromDocument() {
    removed_ = true;
    for (size_t i = 0; i < childObjects_.size(); ++i) {
        // Slots may be empty, hence the test.
        if (XMLTargetInterface* item = childAt(int32_t(i))) item->removeFromDocument();
    }
}

std::u16string XMLTargetCollectionImpl::getEncodedValue() {
    std::u16string out;
    for (size_t i = 0; i < childObjects_.size(); ++i) {
        XMLTargetInterface* item = childAt(int32_t(i));
        if (!item) continue;
        const Node itemNode = item->getNode();
        if (itemNode && itemNode == node_) {
            // An occurrence of a group writes into the collection's own
            // element: its markup is its content, up to its end marker.
            auto* occurrence = dynamic_cast<XMLTargetOffsetContext*>(item);
            // Without a marker the end is null and the loop runs to the last sibling. With the
            // content a b M a b M, where M is a marker, each occurrence yields its own a b and the
            // markers are left out.
            const Node end = occurrence ? occurrence->marker() : Node();
            for (Node n = item->firstContentNode(); n && !(n == end); n = n.nextSibling())
                out += n.xml();
        } else if (itemNode) {
            out += itemNode.xml();
        }
    }
    return out;
}

// ---- XMLTargetSeqRptGrpCollection ---------------------------------------------------

XMLTargetSeqRptGrpCollection::XMLTargetSeqRptGrpCollection(const std::string& name, Node node,
                                                           CXMLParserFile::STarget* newTarget)
    : XMLTargetCollectionImpl(std::move(node), newTarget), name_(BaseName(name)) {}

// An index past the end does not get here, since getOrCreateItem creates items for it.
void XMLTargetSeqRptGrpCollection::refuseIndex(int32_t index) const {
    throw QuorException(2798, ES_Error,
                        u"Invalid Index %i (too low) in output sequence repeating group %S", index,
                        TargetName(target_));
}

Node XMLTargetSeqRptGrpCollection::insertionPoint() {
    if (childObjects_.empty()) return XMLTargetCollectionImpl::insertionPoint();
    auto* previous =
        dynamic_cast<XMLTargetOffsetContext*>(childAt(int32_t(childObjects_.size() - 1)));
    // The new occurrence starts right after the previous one's end marker. If nothing follows that
    // marker, the result is null and the node is appended.
    return previous && previous->marker() ? previous->marker().nextSibling() : Node();
}

// This element is not an item of its own but the end marker of one occurrence, whose content goes
// before it.
Node XMLTargetSeqRptGrpCollection::makeItemNode() {
    return node_.ownerDocument().createElement(XMLWideName(kUnknownVariantName));
}

std::unique_ptr<XMLTargetInterface> XMLTargetSeqRptGrpCollection::makeItem(const Node& itemNode) {
    // The context works on the collection's own element, node_, and receives the new node as its
    // marker. That is why getEncodedValue compares each item's node with node_.
    return std::make_unique<XMLTargetOffsetContext>(node_, target_, itemNode);
}

// ---- XMLTargetIndexedCollection -----------------------------------------------------

XMLTargetIndexedCollection::XMLTargetIndexedCollection(const std::string& name, Node node,
                                                       CXMLParserFile::STarget* newTarget)
    : XMLTargetCollectionImpl(std::move(node), newTarget), name_(BaseName(name)) {}

void XMLTargetIndexedCollection::refuseIndex(int32_t index) const {
    throw QuorException(2791, ES_Error, u"Invalid Index %i (too low) in %S", index,
                        TargetName(target_));
}

Node XMLTargetIndexedCollection::insertionPoint() {
    if (childObjects_.empty()) return XMLTargetCollectionImpl::insertionPoint();
    XMLTargetInterface* previous = childAt(int32_t(childObjects_.size() - 1));
    const Node previousNode = previous ? previous->getNode() : Node();
    // Directly after the last item, so that the elements of one name stay adjacent, as
    // XMLIndexedCollection expects when it matches them.
    return previousNode ? previousNode.nextSibling() : Node();
}

Node XMLTargetIndexedCollection::makeItemNode() {
    return node_.ownerDocument().createElement(XMLWideName(name_));
}

std::unique_ptr<XMLTargetInterface> XMLTargetIndexedCollection::makeItem(const Node& itemNode) {
    // A null target falls through to the general context.
    if (target_ && target_->dataType == kDataEmpty)
        return std::make_unique<XMLTargetEmptyContext>(itemNode, target_);
    return std::make_unique<XMLTargetOffsetContext>(itemNode, target_);
}

// ---- XMLTargetVariantCollection -----------------------------------------------------

XMLTargetVariantCollection::XMLTargetVariantCollection(Node node,
                                                       CXMLParserFile::STarget* newTarget,
                                                       const std::string& name)
    : XMLTargetCollectionImpl(std::move(node), newTarget), name_(name) {}

// Reports the target's name; name_ serves as the element name of typed items.
std::string XMLTargetVariantCollection::getName() const {
    return TargetName(target_);
}

void XMLTargetVariantCollection::refuseIndex(int32_t index) const {
    throw QuorException(2799, ES_Error, u"Invalid Index %i (too low) in %S", index,
                        TargetName(target_));
}

Node XMLTargetVariantCollection::insertionPoint() {
    if (childObjects_.empty() || !parent) return XMLTargetCollectionImpl::insertionPoint();
    bool isFirst = false;
    // Starts one past its own position. Searching from position itself, as the base class does,
    // would find this collection's first item and put the new one before it.
    return parent->findNodeFrom(position + 1, isFirst);
}

Node XMLTargetVariantCollection::makeItemNode() {
    // Must agree with the test in makeItem: a typed item gets an element named name_ and an
    // XMLTargetAbstract, any other a placeholder element and an XMLTargetVariantContext.
    const bool typed = target_ && target_->typedVariant;
    return node_.ownerDocument().createElement(XMLWideName(typed ? name_ : kUnknownVariantName));
}

std::unique_ptr<XMLTargetInterface> XMLTargetVariantCollection::makeItem(const Node& itemNode) {
    if (target_ && target_->typedVariant)
        return std::make_unique<XMLTargetAbstract>(itemNode, target_);
    return std::make_unique<XMLTargetVariantContext>(itemNode, target_);
}

} // namespace mapper::docs
