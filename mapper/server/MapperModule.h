// The mapper server's module object and the object that clients create.
#pragma once

#include "Mapper.h"

namespace mapper::server {

// The one module object of the library (lock count and class table).
ServerModule& MapperModule();

// The module initialisation, run once before the first class object is
// handed out: mapper::values::InitialiseModule unless replaced. A test build
// of the library replaces it from a static initialiser to exercise the
// refused initialisation, which no real start-up gives today.
using ModuleInitialiser = bool (*)();
void SetModuleInitialiser(ModuleInitialiser initialiser);

// A CreateFunction for the class table: a new OrvaneMapper.
HRESULT CreateOrvaneMapper(ServerModule& module, REFIID iid, void** object);

} // namespace mapper::server
