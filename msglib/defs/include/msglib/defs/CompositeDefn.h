// A composite: a field made of sub-fields, each a field definition that may
// itself be a composite field. Composite fields name their composite by id.
#pragma once

#include "msglib/defs/FieldListDefn.h"

#include <cstdint>

namespace msglib {

class CompositeDefn : public FieldListDefn {
public:
    CompositeDefn();
    ~CompositeDefn() override;

    void Load(MessageSetDefn* ownerSet, InputStream& in, int32_t version, PendingUpdates& pending,
              int depth = 0);

    // SyntaxRuleLevel
    const SyntaxRuleSet* OwnRules() const override { return syntaxRules_.get(); }

private:
    friend class MessageSetDefn;
};

} // namespace msglib
