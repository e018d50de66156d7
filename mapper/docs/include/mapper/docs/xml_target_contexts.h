// The contexts that build an XML output document while a mapping program
// writes it. A path step that names a child of an output element creates
// that child (element, attribute, text, group, variant or repeating list) the
// first time it is named and returns the same object afterwards; new element
// nodes go where the structure description places them among their siblings,
// whatever order the program writes in. A placeholder element
// "C__Unknown_Variant__" holds the place of content whose element is not
// known yet; removeFromDocument takes the remaining ones out before the
// engine reads the output.
#pragma once

#include "mapper/docs/xml_collection_impl.h"
#include "mapper/docs/xml_offset_impl.h"
#include "mapper/docs/xml_ref_value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mapper::docs {

using mapper::values::QuorMoniker;
using mapper::values::QuorReferent;
using mapper::values::QuorReferentPtr;
using platform::xmldom::Node;

// Error numbers of the steps the output contexts refuse where an answer would
// have to be made up.
inline constexpr int kErrVariantValueChosenAgain = 2821; // a value-chosen variant named again
inline constexpr int kErrVariantPresenceSlot = 2822;     // presence of a variant's later child
inline constexpr int kErrTypedVariantUnknown = 2823;     // a typed variant chosen by unknown name
inline constexpr int kErrEmptyUnknownAttribute = 2824;   // an unknown attribute of an empty element
inline constexpr int kErrStepAfterRemoval = 2825;        // a step after removeFromDocument

// The XML part of every output object.
class XMLTargetInterface : public XMLInterface {
public:
    explicit XMLTargetInterface(XMLTarget* target) : XMLInterface(target) {}
    ~XMLTargetInterface() override;

    virtual QuorReferentPtr AddItem(const QuorMoniker& moniker) = 0;
    virtual QuorReferentPtr getOrCreateItem(int32_t index) = 0;
    // The DOM node before which a new child node at slot `start` or later is
    // inserted; none to append. `isFirst` tells whether it came from `start`.
    virtual Node findNodeFrom(int32_t start, bool& isFirst) = 0;
    // Takes placeholders and markers out of the document and deletes the
    // child objects; the nodes they made stay. Steps on the object fail
    // afterwards.
    virtual void removeFromDocument();
    // The first node of the object's content in its parent element: its own
    // node, or for a group, which shares its parent's element, the first node
    // its content has made (or its end marker); none while it has none.
    virtual Node firstContentNode();

    XMLTargetInterface* parent = nullptr;
    int32_t position = 0;
    bool group = false;

protected:
    XMLTargetInterface* childAt(int32_t index) const;
    // Stores `child` in slot `index` with this object as its parent and
    // returns a non-owning handle to it.
    QuorReferentPtr store(int32_t index, std::unique_ptr<XMLTargetInterface> child,
                          bool childGroup);
    // Each child's removeFromDocument, then every child deleted.
    void tearDownChildren();
    // The same for destructors: nothing escapes.
    void tearDownChildrenQuietly() noexcept;
    // Throws 2825 for a step on an object already removed.
    void requireLive(const std::string& step) const;
    // Throws 2777: getValue of a child or item that is not a value. The
    // output has no value there to give back.
    [[noreturn]] static void refuseNonValue(const std::string& stepName);
    // The first content node of the filled slots from `start` on.
    Node searchSlots(int32_t start, bool& isFirst);

    bool removed_ = false;
};

// The shared base of the output contexts.
class XMLTargetOffsetImpl : public XMLOffsetImpl, public XMLTargetInterface {
public:
    XMLTargetOffsetImpl(Node node, CXMLParserFile::STarget* target);
    ~XMLTargetOffsetImpl() override;

    using XMLOffsetImpl::getReferent;
    // A path step: the object's AddItem.
    QuorReferentPtr getReferent(const QuorMoniker& moniker) override;
    bool optionalFieldExists(const QuorMoniker& moniker) override;
    int32_t getChildCount() override;

    Node getNode() override { return node_; }
    QuorReferent* getOwner() override { return this; }
    QuorReferentPtr getOrCreateItem(int32_t) override { return QuorReferentPtr(); }
    void removeFromDocument() override;

protected:
    QuorValueObject valueOfNonValue(const std::string& stepName) override;
    // Child slots and the target's required attributes with their defaults.
    void takeTarget(CXMLParserFile::STarget* newTarget);
    // Each required attribute of the target with its default, in name order.
    void writeRequiredAttributes();
    // Throws 2825 after removeFromDocument and 2792 without a node.
    void requireNode(const std::string& display) const;
    // A new value over the attribute, created on the element when missing.
    QuorReferentPtr attributeValue(const std::string& display, int32_t dataType);
    // A new element of `name`, inserted before `before` in this context's
    // node (appended for none), with an element context over it in slot
    // `index`.
    QuorReferentPtr makeChildElement(const std::string& name, CXMLParserFile::STarget* childTarget,
                                     int32_t index, bool childGroup, const Node& before,
                                     bool empty);
    // The attribute node of a declared attribute, created when missing.
    Node attributeNode(const std::string& displayName);
    // The presence test shared by element, empty and untyped-variant contexts.
    bool presenceTest(const QuorMoniker& moniker, size_t slotLimit);
};

// An element (or, with the group flag, a group's content in its parent's
// element; with a marker, one occurrence of a repeating group).
class XMLTargetOffsetContext : public XMLTargetOffsetImpl {
public:
    XMLTargetOffsetContext(Node node, CXMLParserFile::STarget* target, Node marker = Node());
    ~XMLTargetOffsetContext() override;

    QuorReferentPtr AddItem(const QuorMoniker& moniker) override;
    Node findNodeFrom(int32_t start, bool& isFirst) override;
    void removeFromDocument() override;
    Node firstContentNode() override;

    // The end marker of a group occurrence; none for anything else.
    const Node& marker() const { return marker_; }

protected:
    // For the document, which takes its node and target after construction.
    void setNode(Node node) { node_ = std::move(node); }
    using XMLTargetOffsetImpl::takeTarget;

private:
    QuorReferentPtr addValue(const QuorMoniker& moniker, const std::string& displayName);

    Node marker_;
};

// An element of data type empty: attributes and its exists flag.
class XMLTargetEmptyContext : public XMLTargetOffsetImpl {
public:
    XMLTargetEmptyContext(Node node, CXMLParserFile::STarget* target);
    ~XMLTargetEmptyContext() override;

    QuorReferentPtr AddItem(const QuorMoniker& moniker) override;
    Node findNodeFrom(int32_t start, bool& isFirst) override;
    void removeFromDocument() override;

private:
    std::unique_ptr<XMLEmptyValue> emptyExists_;
};

// A typed variant: one element whose type the program chooses by name,
// marked with xsi:type.
class XMLTargetAbstract : public XMLTargetOffsetImpl {
public:
    XMLTargetAbstract(Node node, CXMLParserFile::STarget* target);
    ~XMLTargetAbstract() override;

    QuorReferentPtr AddItem(const QuorMoniker& moniker) override;
    bool optionalFieldExists(const QuorMoniker& moniker) override;
    Node findNodeFrom(int32_t start, bool& isFirst) override;

private:
    void ensureSchemaInstanceDeclaration();

    std::string chosenType_;
};

// An untyped variant: a placeholder until the program chooses one of the
// alternatives; each choice undoes the previous one.
class XMLTargetVariantContext : public XMLTargetOffsetImpl {
public:
    XMLTargetVariantContext(Node node, CXMLParserFile::STarget* target);
    ~XMLTargetVariantContext() override;

    QuorReferentPtr AddItem(const QuorMoniker& moniker) override;
    bool optionalFieldExists(const QuorMoniker& moniker) override;
    Node findNodeFrom(int32_t start, bool& isFirst) override;
    void removeFromDocument() override;
    Node firstContentNode() override;

private:
    void undoChoice();
    void removePlaceholder();

    std::string chosenStep_;
    Node parentElement_;
    bool chosenAsValue_ = false;
};

} // namespace mapper::docs
