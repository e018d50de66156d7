// A composite: a field made of sub-fields, each a field definition that may
// itself be a composite field. Composite fields name their composite by id.
#pragma once

#include "msglib/defs/FieldListDefn.h"

#include <cstdint>

namespace msglib {

class MVComposite;

class CompositeDefn : public FieldListDefn {
public:
    CompositeDefn();
    ~CompositeDefn() override;

    void Load(MessageSetDefn* ownerSet, InputStream& in, int32_t version, PendingUpdates& pending,
              int depth = 0);

    // Records the view and gives each field its view of the same index
    // (none when `view` is null).
    void SetView(MVComposite* view);
    MVComposite* View() const { return view_; }

    // SyntaxRuleLevel
    const SyntaxRuleSet* OwnRules() const override { return syntaxRules_.get(); }

private:
    friend class MessageSetDefn;
    MVComposite* view_ = nullptr;
};

} // namespace msglib
