// The separator facts of a loaded definition in the shapes the separator
// list and the shared element code take: a message set's separators and
// flags, the names of a message's header items, a segment's field names.
#pragma once

#include "msglib/instances/SeparatorList.h"

#include <string>
#include <vector>

namespace msglib {

class MessageDefn;
class MessageSetDefn;
class SegmentDefn;

SeparatorSetDefinition SeparatorSetOf(const MessageSetDefn& set);
// The names of the message's header items (its first items, as many as the
// set's header-item count), in order.
std::vector<std::string> HeaderItemNames(const MessageSetDefn& set, const MessageDefn& message);
// The segment names of those items; an item without a segment gives its own
// name.
std::vector<std::string> HeaderSegmentNames(const MessageSetDefn& set, const MessageDefn& message);
std::vector<std::string> FieldNames(const SegmentDefn& segment);

} // namespace msglib
