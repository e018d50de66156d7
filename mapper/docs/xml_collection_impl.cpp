/*
 * Gives a collection of XML items its lookups by index, all resting on getReferent, which here
 * finds no item at any index. getValue, isNull and isEmpty fetch the referent first and answer
 * from it; storing an item is refused with an exception.
 */
#include "mapper/docs/xml_collection_impl.h"

#include "mapper/values/quor_exception.h"

namespace mapper::docs {

using mapper::values::ES_Error;
using mapper::values::QuorException;
using mapper::values::QuorReferentPtr;
using mapper::values::QuorValueObject;

// ---- XMLCollectionImpl -------------------------------------------------------------

XMLCollectionImpl::~XMLCollectionImpl() = default;

QuorReferentPtr XMLCollectionImpl::itemAt(int32_t index, int32_t) {
    return getReferent(index);
}

QuorReferentPtr XMLCollectionImpl::getReferent(int32_t) {
    return QuorReferentPtr();
}

QuorValueObject XMLCollectionImpl::getValue(int32_t index) {
    QuorReferentPtr r = getReferent(index);
    if (r && r->getReferentType() == mapper::values::QR_VALUE)
        return static_cast<mapper::values::QuorRef*>(r.get())->getValue();
    // An absent item and one that is not a plain value both end here.
    return valueOfNonValue(index);
}

QuorValueObject XMLCollectionImpl::valueOfNonValue(int32_t) {
    return QuorValueObject();
}

void XMLCollectionImpl::setReferent(int32_t, QuorReferentPtr) {
    throw QuorException(2755, u"SetReferent Not Allowed", ES_Error);
}

bool XMLCollectionImpl::isNull(int32_t index) {
    QuorReferentPtr r = getReferent(index);
    // A missing item counts as neither null nor empty.
    return r && r->isNull();
}

bool XMLCollectionImpl::isEmpty(int32_t index) {
    QuorReferentPtr r = getReferent(index);
    return r && r->isEmpty();
}

} // namespace mapper::docs
