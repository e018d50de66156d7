// XMLOffsetImpl, the context part shared by every XML context of the input
// and output sides (a DOM node, and the operations that do not depend on the
// side), and XMLSourceOffsetImpl, the base of the input side's contexts.
#pragma once

#include "mapper/docs/xml_interface.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mapper::docs {

// The context part shared by every XML context of the source and target
// sides: a DOM node and the operations that do not depend on the side.
class XMLOffsetImpl : public mapper::values::QuorContext {
public:
    using QuorMoniker = mapper::values::QuorMoniker;
    using QuorReferentPtr = mapper::values::QuorReferentPtr;
    using QuorValueObject = mapper::values::QuorValueObject;

    explicit XMLOffsetImpl(XMLNode node) : node_(std::move(node)) {}
    ~XMLOffsetImpl() override;

    std::string getName() const override;
    bool isNull() const override { return false; }
    bool isEmpty() const override { return false; }
    using QuorContext::getReferent;
    using QuorContext::setReferent;
    QuorValueObject getValue(const QuorMoniker& moniker) override;
    void setReferent(const QuorMoniker& moniker, QuorReferentPtr referent) override;
    std::u16string getEncodedValue() override;
    std::unique_ptr<mapper::values::MonikerEnum> getMonikers() override;
    bool isNull(const QuorMoniker& moniker) override;
    bool isEmpty(const QuorMoniker& moniker) override;
    virtual QuorReferentPtr getReferent(int32_t position);
    virtual void setReferent(int32_t position, QuorReferentPtr referent);
    virtual int32_t getChildCount() = 0;

    class ContextMonikerEnum : public mapper::values::MonikerEnum {
    public:
        bool hasMoreElements() override;
        QuorMoniker nextElement() override;
    };

protected:
    // What getValue gives for a child that is not a value (a context, a
    // collection, or none): an empty value here. The output side refuses
    // instead, since a program that reads a value it has not written there
    // has a fault to report.
    virtual QuorValueObject valueOfNonValue(const std::string& stepName);

    XMLNode node_;
    ContextMonikerEnum monikerEnum_;
};

class XMLSourceOffsetImpl : public XMLOffsetImpl, public XMLSourceInterface {
public:
    XMLSourceOffsetImpl(XMLNode node, XMLTarget* target)
        : XMLOffsetImpl(std::move(node)), XMLSourceInterface(target) {}

    XMLNode getNode() override { return node_; }
    mapper::values::QuorReferent* getOwner() override { return this; }

protected:
    // Whether the element has the attribute of the step name (without the
    // element's own prefix).
    bool hasAttribute(const std::string& stepName);
    // A new value over the element's attribute of the step name. A missing
    // attribute with a default is given that default first; without one it
    // throws `requiredError` (an error) or `optionalError` (a warning).
    QuorReferentPtr readAttribute(const std::string& stepName, int32_t dataType, bool required,
                                  const std::u16string& defaultValue, int requiredError,
                                  int optionalError);
};

} // namespace mapper::docs
