/*
 * Resolves which alternative of a choice group the input holds and gives access to it as a single
 * child. The choice is made by matching the content's element name against the group's children,
 * by trial parsing of the group alternatives, or, for a typed variant, by the xsi:type attribute.
 * Its outcome lives in chosenIndex_, childObjects_[0] and variantName_, which the matching and
 * lookup methods share. A question about existence can therefore fix the choice for later calls.
 */
#include "xml_variant_context.h"

#include "mapper/docs/xml_offset_context.h"
#include "mapper/docs/xml_ref_value.h"
#include "mapper/docs/xml_utils.h"
#include "mapper/values/quor_exception.h"
#include "xml_empty_context.h"
#include "xml_source_collections.h"

namespace mapper::docs {

using mapper::values::ES_Error;
using mapper::values::QuorException;
using mapper::values::QuorMoniker;
using mapper::values::QuorReferentPtr;

namespace {

// The namespace of the xsi:type attribute that names a typed variant.
constexpr char16_t kSchemaInstanceNamespace[] = u"http://www.w3.org/2001/XMLSchema-instance";

} // namespace

// ---- XMLVariantContext -------------------------------------------------------------

XMLVariantContext::XMLVariantContext(XMLTarget* target, XMLNode ownerNode, XMLNode node)
    : XMLSourceOffsetImpl(std::move(node), target), ownerNode_(std::move(ownerNode)) {
    prepareSourceSlots(1);
}

XMLNode XMLVariantContext::nextAfterChosen() {
    XMLNode next = nextContentNode(node_);
    // A repeating element takes the whole run of siblings with its name: for b, b, c with b
    // chosen, the next node is c.
    if (chosenIndex_ >= 0 && target_->IsChildRepeating(chosenIndex_))
        next = skipSameName(next, XMLNodeName(node_));
    return next;
}

void XMLVariantContext::matchContent(XMLNode& nextNode, bool& done, const XMLNode& startNode) {
    nextNode = XMLNode();
    done = false;
    // The match is made once; later calls ignore startNode and work out the following node from
    // the stored choice.
    if (matched_) {
        // Without a node this is the DOM's missing-object error.
        nextNode = nextAfterChosen();
        done = true;
        return;
    }
    matched_ = true;
    node_ = firstContentNode(startNode, true);
    if (!node_) return;
    // The flag sets the order of the two tests: group alternatives first with the element name as
    // fallback, or the other way round. The order matters when a group's first element is also
    // declared as a direct child.
    if (target_->parseContent) {
        if (chooseByParse(node_, nextNode)) {
            done = true;
            return;
        }
        target_->FindChild(XMLNodeName(node_), chosenIndex_);
        if (chosenIndex_ < 0) {
            nextNode = node_;
            return;
        }
    } else {
        target_->FindChild(XMLNodeName(node_), chosenIndex_);
        if (chosenIndex_ < 0) {
            done = chooseByParse(node_, nextNode);
            return;
        }
    }
    nextNode = nextAfterChosen();
    done = true;
}

// The first alternative that parses wins, so the order of the children in the target decides
// between alternatives that would both match.
bool XMLVariantContext::chooseByParse(const XMLNode& startNode, XMLNode& nextNode) {
    nextNode = XMLNode();
    for (int32_t i = 0; i < target_->GetChildCount(); ++i) {
        if (!target_->IsChildGroup(i)) continue;
        XMLTarget* childTarget = target_->GetChildTarget(i);
        if (!childTarget || childTarget->kind == kKindText) continue;
        const QuorMoniker step(childTarget->name,
                               target_->IsChildRepeating(i) ? 3 : int32_t(childTarget->kind));
        std::unique_ptr<XMLInterface> child;
        try {
            // A repeating sequence group is already parsed inside createChild and throws when it
            // does not fit, so the handler below counts that as no match.
            child = createChild(step, true);
        } catch (const QuorException&) {
            continue; // this alternative cannot be made
        }
        auto* source = dynamic_cast<XMLSourceInterface*>(child.get());
        if (!source) continue;
        XMLNode next;
        bool done = false;
        source->parseChildren(next, done, startNode);
        if (done) {
            // Keeping the parsed child and its name lets getReferent return it without building it
            // again.
            childObjects_[0] = std::move(child);
            variantName_ = childTarget->name;
            chosenIndex_ = i;
            nextNode = next;
            return true;
        }
    }
    chosenIndex_ = -1;
    return false;
}

std::unique_ptr<XMLInterface> XMLVariantContext::createChild(const QuorMoniker& step,
                                                             bool asGroupAlternative) {
    const int32_t type = step.getType();
    const std::string name = step.getName();
    // Type 1 is the text itself and needs no declared child, so it is answered before the lookup.
    if (type == 1)
        return std::make_unique<XMLRefValue>(mapper::values::QV_STRING, ownerNode_, node_);
    int32_t index = -1;
    XMLTarget* childTarget = target_->FindChild(name, index);
    if (!childTarget)
        throw QuorException(2805, ES_Error, u"Could not find variant child \"%S\" under \"%S\"",
                            name, target_->name);
    if (type == 2) {
        if (childTarget->dataType == kDataEmpty)
            return std::make_unique<XMLEmptyContext>(node_, childTarget);
        // A group has no element of its own, so its context sits on the owner; a plain element's
        // sits on the matched node.
        return std::make_unique<XMLOffsetContext>(asGroupAlternative ? ownerNode_ : node_,
                                                  childTarget);
    }
    if (type == 3) {
        std::unique_ptr<XMLSourceInterface> collection;
        if (childTarget->kind == kKindChoiceGroup) {
            // An untyped choice collection is returned without the trial parse below; a typed one
            // goes through it under the base name, "item" for "item#2".
            if (!childTarget->typedVariant)
                return std::make_unique<XMLVariantCollection>(ownerNode_, childTarget, true, "");
            std::string baseName;
            int32_t occurrence = 0;
            bool isGroup = false;
            CXMLUtils::SplitStepName(name, baseName, occurrence, isGroup);
            collection =
                std::make_unique<XMLVariantCollection>(ownerNode_, childTarget, false, baseName);
        } else if (childTarget->isGroup) {
            // Sequence groups, and any kind other than a choice, repeat as a
            // sequence group or, when not a group, as a repeating element.
            collection = std::make_unique<XMLSeqRptGrpCollection>(ownerNode_, childTarget);
        } else {
            collection =
                std::make_unique<XMLIndexedCollection>(ownerNode_, name, childTarget, true);
        }
        XMLNode next;
        bool done = false;
        collection->parseChildren(next, done, node_);
        if (!done)
            throw QuorException(
                2807, ES_Error,
                u"Could not parse nodes under %S when looking for repeating sequence group %S",
                target_->name, name);
        return collection;
    }
    // Type 4 is accepted only for a typed variant; otherwise it falls through to the error, which
    // chooseByParse treats as an alternative to skip.
    if (type == 4 && childTarget->typedVariant)
        return std::make_unique<XMLVariantContext>(childTarget, ownerNode_, node_);
    throw QuorException(2808, ES_Error,
                        u"Unknown moniker type %i when trying to get Variant type %S under %S",
                        type, name, target_->name);
}

bool XMLVariantContext::optionalFieldExists(const QuorMoniker& moniker) {
    if (!node_) return false;
    if (target_->typedVariant) {
        XMLNode type = node_.attributes().getQualifiedItem(u"type", kSchemaInstanceNamespace);
        if (type && type.text() == XMLWideName(moniker.getStoredName())) {
            chosenIndex_ = moniker.getIndex();
            return true;
        }
        return false;
    }
    const std::string name = moniker.getName();
    int32_t index = -1;
    target_->FindChild(name, index);
    if (target_->parseContent) {
        XMLNode next;
        bool done = false;
        parseChildren(next, done, node_);
        if (!done)
            throw QuorException(2803, ES_Error, u"Parse of %S failed when seeing if %S exists",
                                target_->name, name);
    }
    if (chosenIndex_ < 0) {
        std::string baseName;
        int32_t occurrence = 0;
        bool groupStep = false;
        CXMLUtils::SplitStepName(name, baseName, occurrence, groupStep);
        // A group step has no element name to look for, so the alternatives are tried. The one
        // that matches may be another than the one asked for, and then the answer is false.
        if (groupStep) {
            XMLNode next;
            chooseByParse(node_, next);
        } else {
            target_->FindChild(XMLNodeName(node_), chosenIndex_);
        }
    }
    // A name the group does not declare is never the chosen one.
    return index >= 0 && index == chosenIndex_;
}

QuorReferentPtr XMLVariantContext::getReferent(const QuorMoniker& moniker) {
    const std::string name = moniker.getName();
    if (childObjects_[0] && name == variantName_)
        return QuorReferentPtr(childObjects_[0]->getOwner(), false);
    if (!node_)
        throw QuorException(2804, ES_Error, u"No %S node to get type info from for %S",
                            target_->name, name);
    // Once a choice stands, only a name that resolves to the same index is served; without one,
    // optionalFieldExists makes the choice and must confirm the name.
    if (chosenIndex_ >= 0) {
        int32_t index = -1;
        target_->FindChild(name, index);
        if (index != chosenIndex_)
            throw QuorException(2805, ES_Error, u"Could not find variant child \"%S\" under \"%S\"",
                                name, target_->name);
    } else if (!optionalFieldExists(moniker)) {
        throw QuorException(2806, ES_Error, u"Could not find Variant child \"%S\" under \"%S\"",
                            name, target_->name);
    }
    // The slot may already be filled by chooseByParse, and that child must be kept because it has
    // been parsed.
    if (!childObjects_[0])
        childObjects_[0] = createChild(moniker, target_->IsChildGroup(chosenIndex_));
    variantName_ = name;
    return QuorReferentPtr(childObjects_[0]->getOwner(), false);
}

// Zero or one. The match has to come first, and content that fits no alternative throws 2810 at
// that point rather than counting as zero.
int32_t XMLVariantContext::getChildCount() {
    if (!matched_) {
        XMLNode next;
        bool done = false;
        parseChildren(next, done, node_);
        if (!done)
            throw QuorException(2810, ES_Error, u"Could not Parse Nodes of %S when getting size",
                                target_->name);
    }
    return chosenIndex_ >= 0 ? 1 : 0;
}

} // namespace mapper::docs
