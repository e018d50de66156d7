/*
 * Splits the children of an XML element into the items of a repeating part and hands them out by
 * index. Matching walks forward from a start node, records the first node of each item in
 * nodeTable_ and reports where it stopped, so that the caller can go on from there. Afterwards
 * counts and items follow that table, with childObjects_ parallel to it. Choices and repeating
 * elements make item objects on first access and may work unmatched from a node list; sequence
 * groups keep the objects built while matching, so they must be matched first.
 */
#include "xml_source_collections.h"

#include "mapper/docs/xml_offset_context.h"
#include "mapper/values/quor_exception.h"
#include "xml_empty_context.h"
#include "xml_variant_context.h"

#include "platform/xmldom/dom_error.h"

namespace mapper::docs {

using mapper::values::ES_Error;
using mapper::values::QuorException;
using mapper::values::QuorReferentPtr;

// ---- XMLSourceCollectionImpl -------------------------------------------------------

int32_t XMLSourceCollectionImpl::getCount() {
    return nodeList_.length();
}

std::u16string XMLSourceCollectionImpl::getEncodedValue() {
    std::u16string text;
    const int32_t count = nodeList_.length();
    for (int32_t i = 0; i < count; ++i)
        text += nodeList_.item(i).xml();
    return text;
}

void XMLSourceCollectionImpl::checkItemIndex(int32_t index, int lowError, int highError) {
    if (index < 0)
        throw QuorException(lowError, ES_Error, u"Invalid Index %i (too low) in %S", index,
                            target_->name);
    // getCount is virtual, so a matched collection is checked against its recorded items and not
    // against the node list.
    if (index >= getCount())
        throw QuorException(highError, ES_Error, u"Invalid Index %i (too high) in %S", index,
                            target_->name);
}

bool XMLSourceCollectionImpl::beginMatch(XMLNode& nextNode, bool& done) {
    nextNode = XMLNode();
    done = matched_;
    if (matched_) {
        // With no recorded items the next node stays null.
        if (!nodeTable_.empty()) nextNode = nodeTable_.back();
        return true;
    }
    matched_ = true;
    return false;
}

QuorReferentPtr XMLSourceCollectionImpl::itemObject(
    int32_t index, const std::function<std::unique_ptr<XMLInterface>(const XMLNode&)>& make) {
    // The index must have been checked already: a negative one would turn into a huge size here.
    if (size_t(index) >= childObjects_.size()) childObjects_.resize(size_t(index) + 1);
    auto& slot = childObjects_[size_t(index)];
    if (!slot) slot = make(matched_ ? nodeTable_[size_t(index)] : nodeList_.item(index));
    // The unique_ptr in the slot owns the object, so it dies with the collection or when the slots
    // are cleared.
    return QuorReferentPtr(slot->getOwner(), false);
}

// ---- XMLVariantCollection ----------------------------------------------------------

XMLVariantCollection::XMLVariantCollection(XMLNode ownerNode, XMLTarget* target, bool anonymous,
                                           std::string itemName)
    : XMLSourceCollectionImpl(std::move(ownerNode), target, std::string()), anonymous_(anonymous),
      itemName_(std::move(itemName)) {
    // Read from node_, because ownerNode has been moved from by now.
    name_ = XMLNodeName(node_);
    // A collection that is not anonymous gets no list, so it must be matched before it is counted.
    if (anonymous_) nodeList_ = node_.childNodes();
}

int32_t XMLVariantCollection::getCount() {
    return matched_ ? int32_t(nodeTable_.size()) : XMLSourceCollectionImpl::getCount();
}

bool XMLVariantCollection::tryGroupAlternatives(const XMLNode& node, XMLNode& nextNode) {
    for (int32_t i = 0; i < target_->GetChildCount(); ++i) {
        if (!target_->IsChildGroup(i)) continue;
        XMLTarget* childTarget = target_->GetChildTarget(i);
        // Each alternative is a throwaway probe: just its success and its next node are used, and
        // getReferent makes the real item object later.
        std::unique_ptr<XMLSourceInterface> alternative;
        if (target_->IsChildRepeating(i))
            alternative = std::make_unique<XMLSeqRptGrpCollection>(node_, childTarget);
        else
            alternative = std::make_unique<XMLOffsetContext>(node_, childTarget);
        bool done = false;
        alternative->parseChildren(nextNode, done, node);
        if (done) return true;
    }
    // A failed alternative may have left a node here.
    nextNode = XMLNode();
    return false;
}

void XMLVariantCollection::matchContent(XMLNode& nextNode, bool& done, const XMLNode& startNode) {
    if (beginMatch(nextNode, done)) return;
    XMLNode current = firstContentNode(startNode, target_->HasTextChild());
    if (target_->typedVariant) {
        const std::u16string wideItem = XMLWideName(itemName_);
        // Typed items share one element name. The first other node ends the run, and finding no
        // item still counts as done.
        while (current && current.nodeName() == wideItem) {
            recordItem(current);
            current = nextContentNode(current);
        }
    } else {
        while (current) {
            int32_t index = -1;
            if (target_->FindChild(XMLNodeName(current), index)) {
                recordItem(current);
                XMLNode next = nextContentNode(current);
                // A run of a repeating child is one item: if a repeats, the content a a b gives
                // two items, starting at the first a and at b.
                if (target_->IsChildRepeating(index))
                    next = skipSameName(next, XMLNodeName(current));
                current = next;
                continue;
            }
            XMLNode alternativeNext;
            // An alternative that takes no node is no item: counting it would
            // repeat it at the same node without end.
            if (tryGroupAlternatives(current, alternativeNext) && !(alternativeNext == current)) {
                recordItem(current);
                current = firstContentNode(alternativeNext, true);
                continue;
            }
            // A choice that is not a group must account for all the content, so an unknown node
            // fails the match with done still false. A group stops here and leaves the node to its
            // caller.
            if (!target_->isGroup) return;
            break;
        }
    }
    // Objects made before matching were indexed by the node list, so they are dropped.
    childObjects_.clear();
    childObjects_.resize(nodeTable_.size());
    nextNode = current;
    done = true;
}

QuorReferentPtr XMLVariantCollection::getReferent(int32_t index) {
    // The low error is passed first, although its number is the higher one.
    checkItemIndex(index, 2802, 2801);
    return itemObject(index, [&](const XMLNode& item) {
        return std::make_unique<XMLVariantContext>(target_, node_, item);
    });
}

// ---- XMLSeqRptGrpCollection --------------------------------------------------------

XMLSeqRptGrpCollection::XMLSeqRptGrpCollection(XMLNode ownerNode, XMLTarget* groupTarget)
    : XMLSourceCollectionImpl(std::move(ownerNode), groupTarget, std::string()) {}

void XMLSeqRptGrpCollection::matchContent(XMLNode& nextNode, bool& done, const XMLNode& startNode) {
    if (beginMatch(nextNode, done)) return;
    XMLNode current = startNode;
    while (current) {
        // Unlike the probes in tryGroupAlternatives this object is kept, so nodeTable_ and
        // childObjects_ grow in step.
        auto item = std::make_unique<XMLOffsetContext>(node_, target_);
        XMLNode next;
        bool itemDone = false;
        item->parseChildren(next, itemDone, current);
        // An item that takes no node ends the repetition: repeating it would
        // match the same node without end.
        if (!itemDone || next == current) break;
        recordItem(current);
        childObjects_.push_back(std::move(item));
        current = next;
    }
    // Without a single item done stays false, which lets tryGroupAlternatives go on to the next
    // group.
    if (nodeTable_.empty()) return;
    // For a group of a then b, the content a b a b c gives two items and c as next node.
    nextNode = current;
    done = true;
}

QuorReferentPtr XMLSeqRptGrpCollection::getReferent(int32_t index) {
    // Items come from matching alone; this class fills no node list to fall back on.
    if (!matched_)
        throw QuorException(2785, ES_Error, u"Must parse (%S) before attempting to retrieve child",
                            name_);
    if (index < 0)
        throw QuorException(2786, ES_Error,
                            u"Invalid index %i (too low) in repeating sequence group %S", index,
                            target_->name);
    if (index >= getCount())
        throw QuorException(2787, ES_Error,
                            u"Invalid index %i (too high) in repeating sequence group %S", index,
                            target_->name);
    return QuorReferentPtr(childObjects_[size_t(index)]->getOwner(), false);
}

// ---- XMLIndexedCollection ----------------------------------------------------------

XMLIndexedCollection::XMLIndexedCollection(XMLNode ownerNode, std::string name, XMLTarget* target,
                                           bool preMatched)
    : XMLSourceCollectionImpl(std::move(ownerNode), target, std::move(name)),
      preMatched_(preMatched) {
    if (!preMatched_) {
        try {
            nodeList_ = node_.selectNodes(u"./" + XMLWideName(name_));
        } catch (const platform::xmldom::DomError&) {
            nodeList_ = platform::xmldom::NodeList(); // no list: counting it fails
        }
        // The list may be null after a failed query, so its length is not asked for then.
        prepareChildSlots(nodeList_ ? nodeList_.length() : 0);
    }
}

int32_t XMLIndexedCollection::getCount() {
    return matched_ ? int32_t(nodeTable_.size()) : XMLSourceCollectionImpl::getCount();
}

void XMLIndexedCollection::matchContent(XMLNode& nextNode, bool& done, const XMLNode& startNode) {
    if (beginMatch(nextNode, done)) return;
    done = true;
    // Zero occurrences are a valid match, with a null next node.
    if (!startNode) return;
    // Taken without a name check, so the caller must already have placed the start node on an
    // element of this name.
    recordItem(startNode);
    const std::u16string wideName = XMLWideName(name_);
    XMLNode current = nextContentNode(startNode);
    // Just the adjacent run counts: item item note item gives two items with note as next node,
    // while the unmatched query ./item would list three.
    while (current && current.nodeName() == wideName) {
        recordItem(current);
        current = nextContentNode(current);
    }
    childObjects_.clear();
    childObjects_.resize(nodeTable_.size());
    nextNode = current;
}

QuorReferentPtr XMLIndexedCollection::getReferent(int32_t index) {
    checkItemIndex(index, 2753, 2754);
    return itemObject(index, [&](const XMLNode& item) -> std::unique_ptr<XMLInterface> {
        if (target_->dataType == kDataEmpty)
            return std::make_unique<XMLEmptyContext>(item, target_);
        return std::make_unique<XMLOffsetContext>(item, target_);
    });
}

} // namespace mapper::docs
