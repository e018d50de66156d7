// XMLEmptyContext: an input element of data type empty, which may be absent;
// its "#EmptyExists" step tells which, and its other steps read attributes.
#pragma once

#include "mapper/docs/xml_offset_impl.h"

namespace mapper::docs {

// An element of data type empty, which may be absent (no node).
class XMLEmptyContext : public XMLSourceOffsetImpl {
public:
    XMLEmptyContext(XMLNode node, XMLTarget* target);

    using XMLOffsetImpl::getReferent;
    QuorReferentPtr getReferent(const QuorMoniker& moniker) override;
    bool optionalFieldExists(const QuorMoniker& moniker) override;
    int32_t getChildCount() override { return 0; }

protected:
    void matchContent(XMLNode& nextNode, bool& done, const XMLNode& startNode) override;
};

} // namespace mapper::docs
