// The engine's entry object: one library message factory, which owns the
// loaded definition, behind IMessageFactory. Clients create it by its ProgID.
#pragma once

#include "engine/Velmira3Engine.h"

namespace engine {

HRESULT CreateMessageFactory(ServerModule& module, REFIID iid, void** object);

} // namespace engine
