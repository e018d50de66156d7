// The XML input of a mapping as the mapping program reads it: each element
// context pairs one DOM element with the target of the structure description
// that describes it and resolves the program's path steps against the
// target's children, either by a name query on the element or, for targets
// that ask for it, by matching the element's content nodes once against the
// child list in order. The input side never changes the input document,
// except that a missing attribute with a default value is added to its
// element before it is read.
#pragma once

#include "mapper/docs/xml_offset_impl.h"

#include <cstdint>
#include <string>

namespace mapper::docs {

// One element of the input and the target that describes it.
class XMLOffsetContext : public XMLSourceOffsetImpl {
public:
    XMLOffsetContext(XMLNode node, XMLTarget* target);

    using XMLOffsetImpl::getReferent;
    QuorReferentPtr getReferent(const QuorMoniker& moniker) override;
    bool optionalFieldExists(const QuorMoniker& moniker) override;
    int32_t getChildCount() override;

protected:
    void matchContent(XMLNode& nextNode, bool& done, const XMLNode& startNode) override;

private:
    // Matches the content when it has not been; false when it does not match.
    bool ensureMatched();
    QuorReferentPtr getAttributeOrText(const std::string& stepName);
    XMLNode childNode(int32_t index, const std::string& baseName);
};

// The root: the input document's element and the target of its name.
class XMLSourceDoc : public XMLOffsetContext {
public:
    // QuorException 2780 when the description has no target of the document
    // element's name.
    XMLSourceDoc(const platform::xmldom::Document& document, const CXMLParserFile& description);
};

} // namespace mapper::docs
