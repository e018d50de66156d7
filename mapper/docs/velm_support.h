// What the message-side adapters of the input and output share: the element
// path a step stands for, the definition facts of an element, and the
// adapter made for an item of a repeat or array.
#pragma once

#include "mapper/values/quor_referent.h"
#include "msglib/defs/FieldDefn.h"

#include <string>

namespace msglib {
class MessageElement;
}

namespace mapper::docs::velm {

// EMetaType and EMetaDataType codes the adapters test.
inline constexpr int32_t kMetaField = 0;
inline constexpr int32_t kDataArray = 7;
inline constexpr int32_t kDataVariable = 8;

// The step's display name with its first "#" made ":" (later ones stay).
std::string ElementPath(const mapper::values::QuorMoniker& moniker);
// The element's definition facts; an element without any reads as a plain
// structure that does not repeat.
const msglib::ElementMetaData& MetaOf(msglib::MessageElement* element);
// The element's name, "" when it has none.
std::string NameOf(msglib::MessageElement* element);
// The element the path names below `element`, or null when the path is
// unknown (the library's BadParameter).
msglib::MessageElement* FindByPath(msglib::MessageElement* element, const std::string& path);
// The element at a flat position, or null for a bad position.
msglib::MessageElement* FindAt(msglib::MessageElement* element, int32_t position);

// The adapter of an item of a repeat or array field (not of a message set):
// the input's or, with `target`, the output's classes.
mapper::values::QuorReferentPtr MakeItem(msglib::MessageElement* item, bool target);

// The value a context or collection hands out for a child that must be a
// value; 3999 naming the step when it is a structure or a collection.
mapper::values::QuorValueObject ValueOfChild(const mapper::values::QuorReferentPtr& child,
                                             const std::string& step, const std::string& owner);

} // namespace mapper::docs::velm
