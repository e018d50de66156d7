// The mapper server's module object and the object that clients create.
#pragma once

#include "mapper/server/Mapper.h"

namespace mapper::server {

// The one module object of the library (lock count and class table).
ServerModule& MapperModule();

// A CreateFunction for the class table: a new OrvaneMapper.
HRESULT CreateOrvaneMapper(ServerModule& module, REFIID iid, void** object);

} // namespace mapper::server
