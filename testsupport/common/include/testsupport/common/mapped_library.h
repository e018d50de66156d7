// Whether a shared library is mapped in the test's process, for tests that
// check that an unload really unmapped it (so a reload starts afresh).
#pragma once

#include <dlfcn.h>
#include <string>

namespace testsupport::common {

// Asks the loader without loading: true while the file is mapped. The test
// links the loader library itself (CMAKE_DL_LIBS).
inline bool IsLibraryMapped(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

} // namespace testsupport::common
