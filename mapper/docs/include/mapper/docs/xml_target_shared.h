// The XML adapters' shared layer as the target side uses it: the XML part of
// every adapter object (its target and its owned child objects), the context
// and collection bases with the referent operations both document sides
// share, and the values that write through to the DOM. Kept in its own
// namespace so that it stands beside the source side's copy until the two
// are made one.
#pragma once

#include "mapper/docs/xml_parser_file.h"
#include "mapper/values/quor_referent.h"
#include "platform/xmldom/dom.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mapper::docs::xmlshared {

using mapper::values::MonikerEnum;
using mapper::values::QuorBinary;
using mapper::values::QuorCollection;
using mapper::values::QuorContext;
using mapper::values::QuorMoniker;
using mapper::values::QuorReferent;
using mapper::values::QuorReferentPtr;
using mapper::values::QuorRefValue;
using mapper::values::QuorValueObject;
using platform::xmldom::Node;

// A DOM node's name as the mapper's narrow (UTF-8) text.
std::string NarrowName(const Node& node);
// A narrow (UTF-8) name as DOM text.
std::u16string WideName(const std::string& name);

// The XML part of an adapter object.
class XMLInterface {
public:
    XMLInterface() = default;
    XMLInterface(const XMLInterface&) = delete;
    XMLInterface& operator=(const XMLInterface&) = delete;
    virtual ~XMLInterface();

    // The object's DOM node (a null node when it has none).
    virtual Node getNode() = 0;
    // The referent this XML part belongs to.
    virtual QuorReferent* getOwner() = 0;

    // The target's index for the step name; -1 without a target or child.
    int32_t findChildIndex(const std::string& name) const;
    // Exactly n empty slots.
    void prepareChildSlots(int32_t n);

    CXMLParserFile::STarget* target = nullptr;
    // One slot per child of the target; the table owns what it holds.
    std::vector<std::unique_ptr<XMLInterface>> children;
};

// The context base: a referent over one DOM node.
class XMLOffsetImpl : public QuorContext {
public:
    explicit XMLOffsetImpl(Node node);
    ~XMLOffsetImpl() override;

    using QuorContext::getReferent;
    using QuorContext::isEmpty;
    using QuorContext::isNull;
    using QuorContext::setReferent;

    std::string getName() const override;
    bool isNull() const override { return false; }
    bool isEmpty() const override { return false; }
    // The child's value; 2777 when the child is not a value.
    QuorValueObject getValue(const QuorMoniker& moniker) override;
    void setReferent(const QuorMoniker& moniker, QuorReferentPtr referent) override; // 2773
    std::u16string getEncodedValue() override;           // the node's markup, "" without one
    std::unique_ptr<MonikerEnum> getMonikers() override; // 2776
    bool isNull(const QuorMoniker& moniker) override;
    bool isEmpty(const QuorMoniker& moniker) override;
    virtual QuorReferentPtr getReferent(int32_t position);                // 2774
    virtual void setReferent(int32_t position, QuorReferentPtr referent); // 2775
    virtual int32_t getChildCount() = 0;

protected:
    Node node_;
};

// The collection base: the element that holds the items.
class XMLCollectionImpl : public QuorCollection {
public:
    explicit XMLCollectionImpl(Node node);
    ~XMLCollectionImpl() override;

    using QuorCollection::isEmpty;
    using QuorCollection::isNull;

    std::string getName() const override { return ""; }
    bool isNull() const override { return false; }
    bool isEmpty() const override { return false; }
    QuorReferentPtr itemAt(int32_t index, int32_t itemType) override;
    QuorReferentPtr getReferent(int32_t index) override; // an empty handle
    // The item's value; 2777 when the item is not a value.
    QuorValueObject getValue(int32_t index) override;
    void setReferent(int32_t index, QuorReferentPtr referent) override; // 2755
    bool isNull(int32_t index) override;
    bool isEmpty(int32_t index) override;

protected:
    Node node_;
};

// A value over an attribute or an element's text. Setters store the value
// and write its text to the document at once.
class XMLRefValue : public XMLInterface, public QuorRefValue {
public:
    // Reads the value of `valueNode` (an attribute, or an element whose text
    // is `textNode` or, without one, its first text child) as `valueType`.
    XMLRefValue(int32_t valueType, Node valueNode, Node textNode = Node());
    ~XMLRefValue() override;

    std::string getName() const override;
    void setValue(const QuorValueObject& value) override;
    void setDouble(double value) override;
    void setInt(int32_t value) override;
    void setBool(bool value) override;
    void setString(const std::u16string& value) override;
    std::u16string getEncodedValue() override;

    Node getNode() override { return textNode_ ? textNode_ : valueNode_; }
    QuorReferent* getOwner() override { return this; }

private:
    void writeText(const std::u16string& text);

    Node valueNode_;
    Node textNode_;
    bool isAttribute_ = false;
};

// The exists flag of an element of data type empty.
class XMLEmptyValue : public XMLInterface, public QuorRefValue {
public:
    explicit XMLEmptyValue(Node node);
    ~XMLEmptyValue() override;

    std::string getName() const override;
    void setValue(const QuorValueObject& value) override; // boolean, else 2784
    void setDouble(double value) override;                // 2782
    void setInt(int32_t value) override;                  // 2781
    void setString(const std::u16string& value) override; // 2783
    std::u16string getEncodedValue() override;

    Node getNode() override { return node_; }
    QuorReferent* getOwner() override { return this; }
    // Takes the element out of its parent when the flag is false; DOM errors
    // are ignored.
    void removeIfAbsent();

private:
    Node node_;
};

} // namespace mapper::docs::xmlshared
