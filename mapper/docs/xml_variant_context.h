// XMLVariantContext: the alternative a choice group takes in the input (one
// child of the group's target, chosen once by element name or by trying the
// group alternatives), or the type an element's xsi:type attribute names.
#pragma once

#include "mapper/docs/xml_offset_impl.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mapper::docs {

// The variant a choice takes: one child of the group's target, chosen once.
class XMLVariantContext : public XMLSourceOffsetImpl {
public:
    // `node` is the variant's first content node, or the element itself for
    // a typed variant; it may be null until the context is matched.
    XMLVariantContext(XMLTarget* target, XMLNode ownerNode, XMLNode node);

    using XMLOffsetImpl::getReferent;
    QuorReferentPtr getReferent(const QuorMoniker& moniker) override;
    bool optionalFieldExists(const QuorMoniker& moniker) override;
    int32_t getChildCount() override;

    int32_t getChosenIndex() const { return chosenIndex_; }
    const std::string& getVariantName() const { return variantName_; }

protected:
    void matchContent(XMLNode& nextNode, bool& done, const XMLNode& startNode) override;

private:
    // Tries the group alternatives in order from `startNode`; true when one
    // matched, which then is the chosen child.
    bool chooseByParse(const XMLNode& startNode, XMLNode& nextNode);
    std::unique_ptr<XMLInterface> createChild(const QuorMoniker& step, bool asGroupAlternative);
    XMLNode nextAfterChosen();

    XMLNode ownerNode_;
    std::string variantName_;
    int32_t chosenIndex_ = -1;
};

} // namespace mapper::docs
