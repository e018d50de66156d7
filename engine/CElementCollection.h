// The automation object over a fixed list of elements selected from a node.
// It keeps its own copy of the list; the elements stay in their tree and are
// valid only while that tree lives and holds them.
#pragma once

#include "engine/Velmira3Engine.h"

namespace engine {

HRESULT NewElementCollection(const msglib::ElementCollection& elements, IElementCollection** out);

} // namespace engine
