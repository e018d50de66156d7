// The automation object over one node of a message tree. An object made by
// CreateMessage, Parse or Clone owns its tree and deletes it on its final
// release; every other element object points into a tree owned elsewhere and
// is valid only while that tree lives and still holds the node.
#pragma once

#include "engine/Velmira3Engine.h"

namespace engine {

// A new element object over `element` in *out. When `owned`, the object
// takes the element, and the element is deleted should the object not be
// made. A null element gives S_OK and a null object.
HRESULT NewElementObject(msglib::MessageElement* element, bool owned, IMessageElement** out);

} // namespace engine
