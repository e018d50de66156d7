// What the XML adapters use among themselves: XMLInterface (the target of
// the structure description an object stands for, and the child objects made
// for it), and XMLSourceInterface, the input side's part, which matches an
// element's content nodes against the target's children and records where
// each child was found.
#pragma once

#include "mapper/docs/xml_parser_file.h"
#include "mapper/values/quor_referent.h"
#include "platform/xmldom/dom.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mapper::docs {

using XMLNode = platform::xmldom::Node;
using XMLTarget = CXMLParserFile::STarget;

// A DOM node's name as a narrow (UTF-8) text, the form of the description's
// names and of the program's step names.
std::string XMLNodeName(const XMLNode& node);
// A narrow name as the DOM's wide text.
std::u16string XMLWideName(const std::string& name);

class XMLInterface {
public:
    explicit XMLInterface(XMLTarget* target) : target_(target) {}
    // Deletes the child objects.
    virtual ~XMLInterface();
    XMLInterface(const XMLInterface&) = delete;
    XMLInterface& operator=(const XMLInterface&) = delete;

    virtual XMLNode getNode() = 0;
    // The referent this XML part belongs to.
    virtual mapper::values::QuorReferent* getOwner() = 0;

    XMLTarget* getTarget() const { return target_; }
    // The index the target's FindChild gives for the step name; -1 without
    // a target or for a name it does not declare.
    int32_t findChildIndex(const std::string& name) const;
    // Exactly `count` empty child slots.
    void prepareChildSlots(int32_t count);
    int32_t getChildSlotCount() const { return int32_t(childObjects_.size()); }
    XMLInterface* getChildObject(int32_t index) const;

protected:
    XMLTarget* target_;
    // One slot per child; owns what it holds.
    std::vector<std::unique_ptr<XMLInterface>> childObjects_;
};

class XMLSourceInterface : public XMLInterface {
public:
    using XMLInterface::XMLInterface;

    // Matches the content from `startNode` (an element context starts at its
    // own first content node when none is given). `done` tells whether it
    // matched; `nextNode` is where the content of whatever follows begins.
    // Nested matching is depth-limited: a description whose group contains
    // itself ends in a failed match, not in a stack overflow.
    void parseChildren(XMLNode& nextNode, bool& done, const XMLNode& startNode);
    // The node recorded for child `index` (matched), or the node of the child
    // object in that slot (not matched). QuorException 2756 to 2758.
    virtual XMLNode getSourceNode(int32_t index);

    bool isMatched() const { return matched_; }
    // Exactly `count` empty slots in both tables.
    void prepareSourceSlots(int32_t count);

    // The first node from `node` on (following next siblings) that is an
    // element, or a text node when `withText`; comments, processing
    // instructions, CDATA sections are passed over. Null when none is left.
    static XMLNode firstContentNode(const XMLNode& node, bool withText);
    // firstContentNode of the node's next sibling, with text.
    static XMLNode nextContentNode(const XMLNode& node);
    // Passes over the nodes named `name`, from `node` on.
    static XMLNode skipSameName(const XMLNode& node, const std::string& name);

protected:
    virtual void matchContent(XMLNode& nextNode, bool& done, const XMLNode& startNode) = 0;

    std::vector<XMLNode> nodeTable_;
    bool matched_ = false;
};

} // namespace mapper::docs
