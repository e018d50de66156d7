/*
 * Reads an input element against its description and turns each step of a path into an attribute
 * value, a child element, a collection or a variant. Two ways lead to a child's node: a query by
 * name on the element, or a match of its content against the declared children, which fills
 * nodeTable_ and the slots of group children. After a successful match matched_ is set and
 * childNode answers from the table. Objects that getReferent puts into childObjects_ serve later
 * calls for the same child. XMLSourceDoc starts the chain at the root element.
 */
#include "mapper/docs/xml_offset_context.h"

#include "mapper/docs/xml_ref_value.h"
#include "mapper/docs/xml_utils.h"
#include "mapper/values/quor_exception.h"
#include "xml_empty_context.h"
#include "xml_source_collections.h"
#include "xml_variant_context.h"
#include "xml_vocabulary.h"

#include "platform/text/text.h"

namespace mapper::docs {

using mapper::values::ES_Error;
using mapper::values::ES_Warning;
using mapper::values::QuorException;
using mapper::values::QuorMoniker;
using mapper::values::QuorReferentPtr;

namespace {

bool EndsWithMark(const std::string& name) {
    return !name.empty() && name.back() == '#';
}

} // namespace

// ---- XMLOffsetContext --------------------------------------------------------------

XMLOffsetContext::XMLOffsetContext(XMLNode node, XMLTarget* target)
    : XMLSourceOffsetImpl(std::move(node), target) {
    // One slot for each declared child, so the target's child indexes, childObjects_ and
    // nodeTable_ line up. matchContent writes both by these indexes and depends on it.
    prepareSourceSlots(target_ ? target_->GetChildCount() : 0);
}

// The empty start node makes the match begin at this element's first content node. A failed match
// is not remembered, so the next call tries again.
bool XMLOffsetContext::ensureMatched() {
    if (matched_) return true;
    XMLNode next;
    bool done = false;
    parseChildren(next, done, XMLNode());
    return done;
}

// Walks the declared children and the content nodes side by side. With children a, repeating b and
// c over the nodes a, b, b, c: a fills slot 0, the first b fills slot 1 and the rest of its run is
// skipped, c fills slot 2, and no node is left, so the match succeeds. If b is also optional and
// the nodes are a, c, slot 1 stays empty and c still fills slot 2.
void XMLOffsetContext::matchContent(XMLNode& nextNode, bool& done, const XMLNode& startNode) {
    nextNode = XMLNode();
    done = false;
    if (matched_) {
        done = true;
        for (size_t k = nodeTable_.size(); k-- > 0;) {
            if (nodeTable_[k]) {
                nextNode = nodeTable_[k];
                break;
            }
        }
        return;
    }
    XMLNode current = startNode ? startNode : firstContentNode(node_.firstChild(), true);
    if (!current) return;

    // The match is built aside and only kept when it succeeds: a failed match
    // leaves the context as it was.
    const int32_t n = target_->GetChildCount();
    std::vector<XMLNode> nodes(size_t(n > 0 ? n : 0));
    std::vector<std::unique_ptr<XMLInterface>> groups(nodes.size());
    auto succeed = [&](const XMLNode& next) {
        for (size_t k = 0; k < nodes.size(); ++k) {
            nodeTable_[k] = nodes[k];
            // A slot already filled by an earlier lookup keeps its object:
            // the program may hold a handle to it.
            if (groups[k] && !childObjects_[k]) childObjects_[k] = std::move(groups[k]);
        }
        matched_ = true;
        done = true;
        nextNode = next;
    };

    int32_t i = 0;
    while (current) {
        if (i >= n) break; // the end check below
        bool childIsGroup = false;
        const std::string childName = target_->GetChildName(i, childIsGroup);
        bool found = false;
        if (XMLNodeName(current) == childName) {
            nodes[size_t(i)] = current;
            current = nextContentNode(current);
            if (target_->IsChildRepeating(i)) {
                current = skipSameName(current, childName);
                // The run used up the content, so the loop will not visit the children after it.
                // They are checked here, and a required one fails the match.
                if (!current) {
                    for (int32_t j = i + 1; j < n; ++j)
                        if (!target_->IsChildOptional(j)) return;
                    return succeed(XMLNode());
                }
            }
            found = true;
        } else if (childIsGroup) {
            // The group object is made on this context's node_ but matched from the current node.
            // If it fails, the object is dropped and current has not moved, so an optional group
            // is passed over and the next child is tried on the same node.
            if (XMLTarget* groupTarget = target_->GetChildTarget(i)) {
                std::unique_ptr<XMLSourceInterface> group;
                if (!target_->IsChildRepeating(i) && groupTarget->kind == kKindSequenceGroup)
                    // A sequence is matched child by child over this element's
                    // content, as a choice's sequence alternative is; a variant
                    // would take only its first node.
                    group = std::make_unique<XMLOffsetContext>(node_, groupTarget);
                else if (!target_->IsChildRepeating(i))
                    group = std::make_unique<XMLVariantContext>(groupTarget, node_, XMLNode());
                else if (groupTarget->kind == kKindSequenceGroup)
                    group = std::make_unique<XMLSeqRptGrpCollection>(node_, groupTarget);
                else
                    group = std::make_unique<XMLVariantCollection>(node_, groupTarget, false, "");
                XMLNode groupNext;
                bool groupDone = false;
                group->parseChildren(groupNext, groupDone, current);
                if (groupDone) {
                    nodes[size_t(i)] = current;
                    groups[size_t(i)] = std::move(group);
                    current = groupNext;
                    found = true;
                }
            }
        }
        if (!found && !target_->IsChildOptional(i)) return;
        ++i;
    }
    // Nodes left over fail an element; a group hands them back to its parent.
    if (!current || target_->isGroup) succeed(current);
}

// The index must be a valid slot. Once matched, the table decides, even where the slot is empty;
// before that, the query takes the first direct child of the name.
XMLNode XMLOffsetContext::childNode(int32_t index, const std::string& baseName) {
    if (matched_) return nodeTable_[size_t(index)];
    return node_.selectSingleNode(u"./" + XMLWideName(baseName));
}

// A step name the target does not declare as an attribute falls through to the element's own
// value, typed by the target's data type.
QuorReferentPtr XMLOffsetContext::getAttributeOrText(const std::string& stepName) {
    int32_t dataType = 0;
    bool required = false;
    std::u16string defaultValue;
    if (target_->FindAttribute(stepName, dataType, required, defaultValue))
        return readAttribute(stepName, dataType, required, defaultValue, 2763, 2764);
    return QuorReferentPtr(
        new XMLRefValue(ValueTypeForDataType(target_->dataType), node_, XMLNode()), true);
}

// Resolves one step to an object and keeps it in the child's slot, so repeated steps return the
// same object. The moniker type picks what is made: 1 an attribute or text value, 2 a single
// element, 3 a collection, 4 a variant. Type 1 leaves before the slot lookup and makes a new value
// on each call.
QuorReferentPtr XMLOffsetContext::getReferent(const QuorMoniker& moniker) {
    const std::string name = moniker.getName();
    if (!node_)
        throw QuorException(2761, ES_Error, u"No %S node to get child \"%S\" from", target_->name,
                            name);
    const int32_t type = moniker.getType();
    const bool endsWithMark = EndsWithMark(name);
    std::string baseName;
    int32_t occurrence = 0;
    bool groupStep = false;
    CXMLUtils::SplitStepName(name, baseName, occurrence, groupStep);

    if (type == 1) return getAttributeOrText(name);

    const int32_t i = findChildIndex(name);
    if (i < 0) throw QuorException(2762, ES_Error, u"Unknown child name \"%S\"", name);
    if (XMLInterface* existing = childObjects_[size_t(i)].get())
        return QuorReferentPtr(existing->getOwner(), false);
    if (target_->parseContent && !ensureMatched())
        throw QuorException(2765, ES_Error,
                            u"Could not parse child nodes of \"%s\" when looking for \"%S\"",
                            node_.nodeName(), name);
    // Matching the content makes the group objects it matched; the child is
    // then the one the matching made.
    if (XMLInterface* matched = childObjects_[size_t(i)].get())
        return QuorReferentPtr(matched->getOwner(), false);
    int32_t unused = -1;
    // Not null here: FindChild reports an index of 0 or more only together with a target, and i
    // has already passed that test.
    XMLTarget* childTarget = target_->FindChild(name, unused);

    std::unique_ptr<XMLInterface> child;
    if (type == 2) {
        XMLNode node = childNode(i, baseName);
        // The context for an empty element is made even without a node, so that it can report the
        // absence; for other elements a missing node throws.
        if (childTarget->dataType == kDataEmpty) {
            child = std::make_unique<XMLEmptyContext>(node, childTarget);
        } else {
            if (!node) {
                // Both cases are warnings; the number tells whether the missing node was optional
                // (2766) or required (2767).
                if (target_->IsChildOptional(i))
                    throw QuorException(2766, ES_Warning,
                                        u"Could not find optional node named \"%S\" to map under "
                                        u"\"%S\"",
                                        baseName, target_->name);
                throw QuorException(2767, ES_Warning,
                                    u"Could not find required node named \"%S\" to map under "
                                    u"\"%S\"",
                                    baseName, target_->name);
            }
            auto context = std::make_unique<XMLOffsetContext>(node, childTarget);
            if (childTarget->parseOnCreate && !context->ensureMatched())
                throw QuorException(2768, ES_Error,
                                    u"Could not parse nodes, to add \"%S\" under \"%S\"", baseName,
                                    target_->name);
            child = std::move(context);
        }
    } else if (type == 3) {
        std::unique_ptr<XMLSourceInterface> collection;
        XMLNode start;
        int failure = 0;
        // A plain name collects elements by that name. A typed variant or a matched context has a
        // start node and is parsed further down; the remaining case stores its collection straight
        // in child, which skips that parse.
        if (!endsWithMark && !groupStep) {
            if (childTarget->typedVariant) {
                collection =
                    std::make_unique<XMLVariantCollection>(node_, childTarget, false, baseName);
                start = childNode(i, baseName);
                failure = 2811;
            } else if (matched_) {
                collection =
                    std::make_unique<XMLIndexedCollection>(node_, baseName, childTarget, true);
                start = nodeTable_[size_t(i)];
                failure = 2770;
            } else {
                child = std::make_unique<XMLIndexedCollection>(node_, baseName, childTarget, false);
            }
        } else {
            if (endsWithMark) {
                start = firstContentNode(node_.firstChild(), childTarget->HasTextChild());
            } else {
                // The result is not needed: a failed match leaves the table untouched, so the
                // start is then an empty node.
                ensureMatched();
                start = nodeTable_[size_t(i)];
            }
            if (childTarget->kind != kKindSequenceGroup) {
                collection =
                    std::make_unique<XMLVariantCollection>(node_, childTarget, !groupStep, "");
                failure = 2769;
            } else {
                // A repeating sequence group asked for by its group step: its
                // items as far as they match, none when nothing does.
                auto group = std::make_unique<XMLSeqRptGrpCollection>(node_, childTarget);
                XMLNode next;
                bool done = false;
                group->parseChildren(next, done, start);
                child = std::move(group);
            }
        }
        // Set only where a failed parse has to raise an error; failure holds the number for that
        // case. A collection that fails is destroyed without reaching the slot.
        if (collection) {
            XMLNode next;
            bool done = false;
            collection->parseChildren(next, done, start);
            if (!done)
                throw QuorException(failure, ES_Error,
                                    u"Could not parse nodes for Variant Collection %S",
                                    childTarget->name);
            child = std::move(collection);
        }
    } else if (type == 4) {
        XMLNode node;
        // A trailing mark starts the variant at the first content node, a typed variant starts at
        // the node of its own name, and a group step passes no node, so the variant has only node_
        // to go by.
        if (endsWithMark) {
            node = firstContentNode(node_.firstChild(), target_->HasTextChild());
        } else if (groupStep) {
            node = XMLNode();
        } else if (childTarget->typedVariant) {
            node = childNode(i, baseName);
        } else {
            throw QuorException(2771, ES_Error, u"Unexpected child type when creating \"%S\"",
                                name);
        }
        child = std::make_unique<XMLVariantContext>(childTarget, node_, node);
    } else {
        throw QuorException(2772, ES_Error, u"Unknown Moniker type %i, for Moniker %S", type, name);
    }
    // The plain pointer is taken before the move empties child. The slot is filled last, so a step
    // that threw leaves it empty and can be tried again.
    XMLInterface* made = child.get();
    childObjects_[size_t(i)] = std::move(child);
    return QuorReferentPtr(made->getOwner(), false);
}

// Answers in stages: from the name alone, from a declared attribute, from a query by name, and by
// a match only for parsed content and groups. Only the last stage can throw here, when the content
// does not fit the description.
bool XMLOffsetContext::optionalFieldExists(const QuorMoniker& moniker) {
    const std::string name = moniker.getName();
    if (EndsWithMark(name)) return true;
    if (name == kPCDataName) return target_->dataType != kDataEmpty;
    int32_t dataType = 0;
    bool required = false;
    std::u16string defaultValue;
    if (moniker.getType() == 1 && target_->FindAttribute(name, dataType, required, defaultValue))
        return hasAttribute(name);
    int32_t i = -1;
    target_->FindChild(name, i);
    // A group stands on its parent's element, where a query would also find
    // nodes outside the group: it answers from what it matched.
    if (!target_->parseContent && !target_->isGroup && !target_->IsChildGroup(i)) {
        std::string baseName;
        int32_t occurrence = 0;
        bool groupStep = false;
        CXMLUtils::SplitStepName(name, baseName, occurrence, groupStep);
        return bool(node_.selectSingleNode(u"./" + XMLWideName(baseName)));
    }
    if (!ensureMatched())
        throw QuorException(
            2759, ES_Error,
            u"Couldn't parse nodes beneath \"%s\" when checking if field \"%S\" exists",
            node_.nodeName(), name);
    // A name the target does not declare has no slot.
    return i >= 0 && bool(nodeTable_[size_t(i)]);
}

// Counts filled slots, not nodes: a repeating child with three elements adds one, and an absent
// optional child adds nothing.
int32_t XMLOffsetContext::getChildCount() {
    if (!ensureMatched())
        throw QuorException(
            2760, ES_Error,
            u"Couldn't parse nodes beneath \"%s\" when checking if field \"%S\" exists",
            node_.nodeName(), target_->name);
    int32_t count = 0;
    for (const XMLNode& n : nodeTable_)
        if (n) ++count;
    return count;
}

// ---- XMLSourceDoc ------------------------------------------------------------------

namespace {

// Throws instead of returning null. It runs while the arguments of the base constructor are
// evaluated, so no XMLSourceDoc comes to exist without a target.
XMLTarget* RootTarget(const XMLNode& element, const CXMLParserFile& description) {
    const std::u16string name = element ? element.nodeName() : std::u16string();
    XMLTarget* target = description.FindTargetByName(platform::text::Utf16ToUtf8(name));
    if (!target)
        throw QuorException(2780, ES_Error,
                            u"Could not find info on structure of document \"%s\" being created",
                            name);
    return target;
}

} // namespace

XMLSourceDoc::XMLSourceDoc(const platform::xmldom::Document& document,
                           const CXMLParserFile& description)
    : XMLOffsetContext(document.documentElement(),
                       RootTarget(document.documentElement(), description)) {}

} // namespace mapper::docs
