/*
 * Loads a composite definition in the order the file stores it: name, layout, fields, then rules
 * and extras, which need the field count that LoadFields returns.
 */
#include "msglib/defs/CompositeDefn.h"

#include "msglib/defs/InputStream.h"

namespace msglib {

CompositeDefn::CompositeDefn() = default;
CompositeDefn::~CompositeDefn() = default;

void CompositeDefn::Load(MessageSetDefn* ownerSet, InputStream& in, int32_t version,
                         PendingUpdates& pending, int /*depth*/) {
    in.ReadCharString(name_);
    LoadLayout(in);
    int32_t count = LoadFields(ownerSet, in, version, pending);
    LoadRulesAndExtras(ownerSet, in, version, count);
}

} // namespace msglib
