// The values the XML adapters hand out: XMLRefValue over an attribute or an
// element's text, and XMLEmptyValue, the exists flag of an element of data
// type empty. Both serve the source and the target side; their setters write
// through to the document.
#pragma once

#include "mapper/docs/xml_interface.h"

#include <cstdint>
#include <string>

namespace mapper::docs {

class XMLRefValue : public XMLInterface, public mapper::values::QuorRefValue {
public:
    // Reads the value of `valueNode` (an attribute, or an element whose text
    // is `textNode` or, when none is given, its first text child) as a value
    // of `valueType` (a QuorValueType code).
    XMLRefValue(int32_t valueType, XMLNode valueNode, XMLNode textNode = XMLNode());

    std::string getName() const override;
    void setValue(const mapper::values::QuorValueObject& value) override;
    void setDouble(double value) override;
    void setInt(int32_t value) override;
    void setBool(bool value) override;
    void setString(const std::u16string& value) override;
    std::u16string getEncodedValue() override;

    XMLNode getNode() override { return textNode_ ? textNode_ : valueNode_; }
    mapper::values::QuorReferent* getOwner() override { return this; }
    bool isAttribute() const { return isAttribute_; }

private:
    void writeText(const std::u16string& text);

    XMLNode valueNode_;
    XMLNode textNode_;
    bool isAttribute_ = false;
};

class XMLEmptyValue : public XMLInterface, public mapper::values::QuorRefValue {
public:
    // True when `node` is given.
    explicit XMLEmptyValue(XMLNode node);

    std::string getName() const override;
    void setValue(const mapper::values::QuorValueObject& value) override;
    void setDouble(double value) override;
    void setInt(int32_t value) override;
    void setBool(bool value) override;
    void setString(const std::u16string& value) override;
    std::u16string getEncodedValue() override;

    XMLNode getNode() override { return node_; }
    mapper::values::QuorReferent* getOwner() override { return this; }
    // Removes the element from its parent when the flag is false; a DOM
    // failure is ignored.
    void removeIfAbsent();

private:
    XMLNode node_;
};

// The text setDouble writes: "%f" without its trailing zeros, the decimal
// point kept (3 is "3.").
std::u16string XMLDoubleText(double value);

} // namespace mapper::docs
