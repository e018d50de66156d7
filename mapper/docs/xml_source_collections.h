// The repeating children of the XML input: a repeating choice
// (XMLVariantCollection), a repeating sequence group (XMLSeqRptGrpCollection)
// and a repeating element (XMLIndexedCollection), over their common input
// part XMLSourceCollectionImpl. Each pairs the element that holds the items
// with a target of the structure description; the items are fixed when the
// collection is matched and made on first use.
#pragma once

#include "mapper/docs/xml_collection_impl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mapper::docs {

class XMLSourceCollectionImpl : public XMLCollectionImpl, public XMLSourceInterface {
public:
    XMLSourceCollectionImpl(XMLNode node, XMLTarget* target, std::string name)
        : XMLCollectionImpl(std::move(node)), XMLSourceInterface(target), name_(std::move(name)) {}

    std::string getName() const override { return name_; }
    // The node list's length; without a list the DOM's missing-object error.
    int32_t getCount() override;
    // The markup of every listed node, in list order.
    std::u16string getEncodedValue() override;

    XMLNode getNode() override { return node_; }
    mapper::values::QuorReferent* getOwner() override { return this; }

protected:
    // Records a matched item starting at `node`.
    void recordItem(const XMLNode& node) { nodeTable_.push_back(node); }
    // A collection is matched once, and marked so before its first match: a
    // later call is done at once, with the last item's node as next node
    // (true). Otherwise marks it, clears the results and returns false.
    bool beginMatch(XMLNode& nextNode, bool& done);
    // QuorException `lowError` for an index below 0, `highError` for one at
    // or past the count.
    void checkItemIndex(int32_t index, int lowError, int highError);
    // The item object at `index`, made once by `make` from the item's node
    // (the recorded one when matched, the listed one otherwise).
    QuorReferentPtr
    itemObject(int32_t index,
               const std::function<std::unique_ptr<XMLInterface>(const XMLNode&)>& make);

    platform::xmldom::NodeList nodeList_;
    std::string name_;
};

// A repeating choice: each item is one variant of the collection's target.
class XMLVariantCollection : public XMLSourceCollectionImpl {
public:
    // Anonymous: the items are the owner's child nodes until it is matched.
    XMLVariantCollection(XMLNode ownerNode, XMLTarget* target, bool anonymous,
                         std::string itemName);

    int32_t getCount() override;
    QuorReferentPtr getReferent(int32_t index) override;

protected:
    void matchContent(XMLNode& nextNode, bool& done, const XMLNode& startNode) override;

private:
    bool tryGroupAlternatives(const XMLNode& node, XMLNode& nextNode);

    bool anonymous_;
    std::string itemName_;
};

// A repeating sequence group: each item is the group's content once.
class XMLSeqRptGrpCollection : public XMLSourceCollectionImpl {
public:
    XMLSeqRptGrpCollection(XMLNode ownerNode, XMLTarget* groupTarget);

    int32_t getCount() override { return int32_t(nodeTable_.size()); }
    QuorReferentPtr getReferent(int32_t index) override;

protected:
    void matchContent(XMLNode& nextNode, bool& done, const XMLNode& startNode) override;
};

// A repeating element: adjacent elements of one name.
class XMLIndexedCollection : public XMLSourceCollectionImpl {
public:
    // Not pre-matched: the items are the owner's children of that name.
    XMLIndexedCollection(XMLNode ownerNode, std::string name, XMLTarget* target, bool preMatched);

    int32_t getCount() override;
    QuorReferentPtr getReferent(int32_t index) override;

protected:
    void matchContent(XMLNode& nextNode, bool& done, const XMLNode& startNode) override;

private:
    bool preMatched_;
};

} // namespace mapper::docs
