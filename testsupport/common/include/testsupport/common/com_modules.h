// For tests that load in-process servers as a client does: the private
// registry store names the folder servers are loaded from, and a server's
// exports (DllRegisterServer, DllCanUnloadNow) are called by name. The test
// links platform_com and platform_registry.
#pragma once

#include "platform/com/client.h"
#include "platform/registry/registry.h"

#include <string>

namespace testsupport::common {

// Names the folders (':'-separated) that servers are loaded from, in the
// registry store CORVIX_REGISTRY names.
inline void SetComModulePath(const std::u16string& folders) {
    platform::registry::Store().Update([&](platform::registry::Tree& t) {
        t.createKey(platform::registry::Root::LocalMachine, platform::com::kComSettingsKey)
            ->setString(platform::com::kModulePathValue, folders);
        return true;
    });
}

// Calls the export NAME, a function of no arguments answering an HRESULT, of
// the server library FILE (a bare name found in the module folders); a
// failed load answers its error.
inline platform::com::HRESULT CallServerExport(const char* file, const char* name) {
    void* function = nullptr;
    platform::com::ServerModuleUse use;
    platform::com::HRESULT hr = platform::com::LoadServerExport(file, name, &function, use);
    if (platform::com::FAILED(hr)) return hr;
    return reinterpret_cast<platform::com::HRESULT (*)()>(function)();
}

} // namespace testsupport::common
