/*
 * Supplies the shared part of contexts whose steps are named by a moniker. getValue, isNull and
 * isEmpty go through getReferent, while stores, numeric offsets and the listing of monikers raise
 * an exception. For input documents it also looks up attributes and, where the description gives a
 * default, writes that default into the input tree and reads it back.
 */
#include "mapper/docs/xml_offset_impl.h"

#include "mapper/docs/xml_ref_value.h"
#include "mapper/docs/xml_utils.h"
#include "mapper/values/quor_exception.h"

namespace mapper::docs {

using mapper::values::ES_Error;
using mapper::values::ES_Warning;
using mapper::values::QuorException;
using mapper::values::QuorMoniker;
using mapper::values::QuorReferentPtr;
using mapper::values::QuorValueObject;

// ---- XMLOffsetImpl -----------------------------------------------------------------

XMLOffsetImpl::~XMLOffsetImpl() = default;

std::string XMLOffsetImpl::getName() const {
    return node_ ? XMLNodeName(node_) : std::string();
}

QuorValueObject XMLOffsetImpl::getValue(const QuorMoniker& moniker) {
    QuorReferentPtr r = getReferent(moniker);
    if (r && r->getReferentType() == mapper::values::QR_VALUE)
        return static_cast<mapper::values::QuorRef*>(r.get())->getValue();
    // An absent referent and one that is not a value both get the fallback value instead of an
    // error.
    return valueOfNonValue(moniker.getName());
}

QuorValueObject XMLOffsetImpl::valueOfNonValue(const std::string&) {
    return QuorValueObject();
}

void XMLOffsetImpl::setReferent(const QuorMoniker&, QuorReferentPtr) {
    throw QuorException(2773, u"SetReferent Not Allowed", ES_Error);
}

std::u16string XMLOffsetImpl::getEncodedValue() {
    return node_ ? node_.xml() : std::u16string();
}

std::unique_ptr<mapper::values::MonikerEnum> XMLOffsetImpl::getMonikers() {
    throw QuorException(2776, u"XMLOffsetContext::getMonikers() - NOT IMPLEMENTED", ES_Error);
}

// Works on the value, so it raises whatever getReferent raises, for instance for a missing
// attribute, and asking can already write a default into the input.
bool XMLOffsetImpl::isNull(const QuorMoniker& moniker) {
    return getValue(moniker).getType() == mapper::values::QV_NULL;
}

bool XMLOffsetImpl::isEmpty(const QuorMoniker& moniker) {
    return getValue(moniker).getType() == mapper::values::QV_EMPTY;
}

QuorReferentPtr XMLOffsetImpl::getReferent(int32_t) {
    throw QuorException(2774, u"XMLOffsetContext::getReferent(int offset) - NOT IMPLEMENTED",
                        ES_Error);
}

void XMLOffsetImpl::setReferent(int32_t, QuorReferentPtr) {
    throw QuorException(2775, u"SetReferent Not Allowed", ES_Error);
}

bool XMLOffsetImpl::ContextMonikerEnum::hasMoreElements() {
    throw QuorException(
        2778, u"XMLOffsetContext::ContextMonikerEnum::hasMoreElements() - NOT IMPLEMENTED",
        ES_Error);
}

QuorMoniker XMLOffsetImpl::ContextMonikerEnum::nextElement() {
    throw QuorException(
        2779, u"XMLOffsetContext::ContextMonikerEnum::nextElement() - NOT IMPLEMENTED", ES_Error);
}

// ---- XMLSourceOffsetImpl -----------------------------------------------------------

bool XMLSourceOffsetImpl::hasAttribute(const std::string& stepName) {
    // The same reduction of the name as in readAttribute. If the two differed, an existence check
    // and the read after it could disagree about one step.
    const std::string localName = CXMLUtils::StripMatchingPrefix(stepName, node_);
    return bool(node_.attributes().getNamedItem(XMLWideName(localName)));
}

// A default outranks the required flag: when the attribute is missing and the default is not
// empty, neither error is raised. Without a default, required chooses between an error numbered
// requiredError and a warning numbered optionalError. The caller must make sure that node_ is
// present.
QuorReferentPtr XMLSourceOffsetImpl::readAttribute(const std::string& stepName, int32_t dataType,
                                                   bool required,
                                                   const std::u16string& defaultValue,
                                                   int requiredError, int optionalError) {
    const std::string localName = CXMLUtils::StripMatchingPrefix(stepName, node_);
    const std::u16string wideLocal = XMLWideName(localName);
    XMLNode attribute = node_.attributes().getNamedItem(wideLocal);
    if (!attribute) {
        if (defaultValue.empty()) {
            if (required)
                throw QuorException(requiredError, ES_Error,
                                    u"Could not find required attribute \"%S\" of %s", localName,
                                    node_.nodeName());
            throw QuorException(optionalError, ES_Warning,
                                u"Could not find optional attribute \"%S\" of %s", localName,
                                node_.nodeName());
        }
        // The one change the source makes to its input: the default becomes
        // the attribute's value, as if the input had carried it.
        node_.setAttribute(wideLocal, defaultValue);
        // Looked up again because the first lookup gave an empty node and the value object needs
        // the one now in the tree. A later hasAttribute for this step finds it too.
        attribute = node_.attributes().getNamedItem(wideLocal);
    }
    return QuorReferentPtr(new XMLRefValue(ValueTypeForDataType(dataType), attribute, XMLNode()),
                           true);
}

} // namespace mapper::docs
