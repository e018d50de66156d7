// The automation object over a fixed list of elements selected from a node.
// It keeps its own copy of the list and holds the owning element object of
// their tree; an entry whose node was deleted since, or whose definition a new
// load replaced, answers E_POINTER with error information.
#pragma once

#include "engine/Velmira3Engine.h"

namespace engine {

// `owner` is the owning element object of the tree the elements are in.
HRESULT NewElementCollection(const msglib::ElementCollection& elements, IMessageElement* owner,
                             IElementCollection** out);

} // namespace engine
