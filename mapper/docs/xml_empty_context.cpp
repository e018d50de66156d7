/*
 * Serves an input element that has no content and may be absent from the document. One special
 * step yields a value built on the node, present or not; other steps are read as attributes
 * through the base class. There are no child slots, so matching the content succeeds at once.
 */
#include "xml_empty_context.h"

#include "mapper/docs/xml_ref_value.h"
#include "mapper/values/debug_output.h"
#include "mapper/values/quor_exception.h"
#include "xml_vocabulary.h"

namespace mapper::docs {

using mapper::values::ES_Error;
using mapper::values::QuorException;
using mapper::values::QuorMoniker;
using mapper::values::QuorReferentPtr;

// ---- XMLEmptyContext ---------------------------------------------------------------

XMLEmptyContext::XMLEmptyContext(XMLNode node, XMLTarget* target)
    : XMLSourceOffsetImpl(std::move(node), target) {
    prepareSourceSlots(0);
}

void XMLEmptyContext::matchContent(XMLNode& nextNode, bool& done, const XMLNode&) {
    nextNode = XMLNode();
    done = true;
}

bool XMLEmptyContext::optionalFieldExists(const QuorMoniker& moniker) {
    const std::string name = moniker.getName();
    // Must come before the node check: this step has to answer for an absent element too.
    if (name == kEmptyExistsName) return true;
    if (!node_) return false;
    int32_t dataType = 0;
    bool required = false;
    std::u16string defaultValue;
    if (target_->FindAttribute(name, dataType, required, defaultValue)) return hasAttribute(name);
    mapper::values::OutputDebugText(
        "XMLEmptyContext::optionalFieldExists - Attribute not found\r\n");
    return false;
}

QuorReferentPtr XMLEmptyContext::getReferent(const QuorMoniker& moniker) {
    const std::string name = moniker.getName();
    if (name == kEmptyExistsName) return QuorReferentPtr(new XMLEmptyValue(node_), true);
    if (!node_)
        throw QuorException(2750, ES_Error, u"Empty node \"%S\" does not exist", target_->name);
    // An attribute the target does not declare is read as an optional text
    // without a default.
    int32_t dataType = kDataString;
    bool required = false;
    std::u16string defaultValue;
    // A lookup that finds nothing leaves the preset values alone, so an undeclared attribute that
    // is also missing from the input raises the warning 2752.
    target_->FindAttribute(name, dataType, required, defaultValue);
    return readAttribute(name, dataType, required, defaultValue, 2751, 2752);
}

} // namespace mapper::docs
