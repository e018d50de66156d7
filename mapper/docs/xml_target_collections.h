// The repeating children of an output element as collections: asking for
// item i creates every missing item up to and including i, each at its place
// in the document, and keeps them in order. Items are never removed before
// the collection is deleted.
#pragma once

#include "mapper/docs/xml_target_contexts.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mapper::docs {

class XMLTargetCollectionImpl : public XMLTargetInterface, public XMLCollectionImpl {
public:
    XMLTargetCollectionImpl(Node node, CXMLParserFile::STarget* target);
    ~XMLTargetCollectionImpl() override;

    int32_t getCount() override { return int32_t(childObjects_.size()); }
    // Creates the items up to `index`.
    QuorReferentPtr getReferent(int32_t index) override { return getOrCreateItem(index); }
    // The items' markup, in item order, joined.
    std::u16string getEncodedValue() override;

    Node getNode() override;
    QuorReferent* getOwner() override { return this; }
    QuorReferentPtr AddItem(const QuorMoniker& moniker) override; // 2788
    QuorReferentPtr getOrCreateItem(int32_t index) override;
    Node findNodeFrom(int32_t start, bool& isFirst) override;
    void removeFromDocument() override;
    Node firstContentNode() override;

protected:
    QuorValueObject valueOfNonValue(int32_t index) override;
    // The error for a negative index.
    virtual void refuseIndex(int32_t index) const = 0;
    // Where the next item's node goes (none: at the end of the node).
    virtual Node insertionPoint();
    // The next item's node, not yet in the document.
    virtual Node makeItemNode() = 0;
    // The item's context over its node.
    virtual std::unique_ptr<XMLTargetInterface> makeItem(const Node& itemNode) = 0;
    virtual bool itemGroupFlag() const { return group; }
};

// The occurrences of a repeating sequence group: each occurrence writes into
// the group's element, before a placeholder that marks its end.
class XMLTargetSeqRptGrpCollection : public XMLTargetCollectionImpl {
public:
    XMLTargetSeqRptGrpCollection(const std::string& name, Node node,
                                 CXMLParserFile::STarget* target);
    std::string getName() const override { return name_; }

protected:
    void refuseIndex(int32_t index) const override;
    Node insertionPoint() override;
    Node makeItemNode() override;
    std::unique_ptr<XMLTargetInterface> makeItem(const Node& itemNode) override;
    bool itemGroupFlag() const override { return true; }

private:
    std::string name_;
};

// A repeating element: one element per item, one after the other.
class XMLTargetIndexedCollection : public XMLTargetCollectionImpl {
public:
    XMLTargetIndexedCollection(const std::string& name, Node node, CXMLParserFile::STarget* target);
    std::string getName() const override { return name_; }

protected:
    void refuseIndex(int32_t index) const override;
    Node insertionPoint() override;
    Node makeItemNode() override;
    std::unique_ptr<XMLTargetInterface> makeItem(const Node& itemNode) override;

private:
    std::string name_;
};

// A list of variants: typed ones as elements of the collection's name,
// untyped ones as placeholders until chosen.
class XMLTargetVariantCollection : public XMLTargetCollectionImpl {
public:
    XMLTargetVariantCollection(Node node, CXMLParserFile::STarget* target, const std::string& name);
    std::string getName() const override;

protected:
    void refuseIndex(int32_t index) const override;
    Node insertionPoint() override;
    Node makeItemNode() override;
    std::unique_ptr<XMLTargetInterface> makeItem(const Node& itemNode) override;

private:
    std::string name_;
};

} // namespace mapper::docs
