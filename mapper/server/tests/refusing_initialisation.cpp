// Built into a test copy of the mapper library, libmapper_refusing.so: its
// module initialisation refuses, as a failed start-up would.
#include "MapperModule.h"

namespace {

const bool kRefusing = [] {
    mapper::server::SetModuleInitialiser([] { return false; });
    return true;
}();

} // namespace
