// XMLCollectionImpl: the collection part shared by the XML collections of
// the input and output sides (the element that holds the items, and the
// operations that do not depend on the side).
#pragma once

#include "mapper/docs/xml_interface.h"

#include <cstdint>
#include <string>

namespace mapper::docs {

// The collection part shared by the XML collections of both sides.
class XMLCollectionImpl : public mapper::values::QuorCollection {
public:
    using QuorReferentPtr = mapper::values::QuorReferentPtr;
    using QuorValueObject = mapper::values::QuorValueObject;

    explicit XMLCollectionImpl(XMLNode node) : node_(std::move(node)) {}
    ~XMLCollectionImpl() override;

    bool isNull() const override { return false; }
    bool isEmpty() const override { return false; }
    using QuorCollection::isEmpty;
    using QuorCollection::isNull;
    QuorReferentPtr itemAt(int32_t index, int32_t itemType) override;
    QuorReferentPtr getReferent(int32_t index) override;
    QuorValueObject getValue(int32_t index) override;
    void setReferent(int32_t index, QuorReferentPtr referent) override;
    bool isNull(int32_t index) override;
    bool isEmpty(int32_t index) override;

protected:
    // What getValue gives for an item that is not a value: an empty value
    // here; the output side refuses instead (as XMLOffsetImpl).
    virtual QuorValueObject valueOfNonValue(int32_t index);

    XMLNode node_;
};

} // namespace mapper::docs
