// The server module of libmapper.so: its class table, its type library and
// its four entry points. The module's process-wide state is initialised
// before the first class object is handed out, and torn down (external
// modules unloaded, database connections closed) when the library is
// unloaded or the process ends with it loaded.
#include "MapperModule.h"

#include "mapper/runtime/database_collection.h"
#include "mapper/runtime/dll_collection.h"
#include "mapper/runtime/quor_seams.h"
#include "mapper/values/debug_output.h"
#include "mapper/values/module_state.h"
#include "mapper/values/system_calls.h"

#include <iterator>
#include <mutex>

namespace mapper::server {
namespace {

const ClassEntry kClasses[] = {
    {&CLSID_OrvaneMapper, "Mapper.OrvaneMapper", 1, "OrvaneMapper Class", "Apartment",
     &CreateOrvaneMapper},
    {&CLSID_OrvaneMapErrors, "Mapper.OrvaneErrors", 1, "OrvaneErrors Class", "Apartment", nullptr},
    {&CLSID_OrvaneMapError, "Mapper.OrvaneError", 1, "OrvaneError Class", "Apartment", nullptr},
};

const InterfaceEntry kInterfaces[] = {
    {&IOrvaneMapper::kIid, "IOrvaneMapper"},
    {&IOrvaneMapErrors::kIid, "IOrvaneMapErrors"},
    {&IOrvaneMapError::kIid, "IOrvaneMapError"},
};

const TypeLibEntry kTypeLib{&LIBID_MAPPERLib,       1, 0, "Mapper 1.0 Type Library", kInterfaces,
                            std::size(kInterfaces), 0};

ServerModule gModule(kClasses, std::size(kClasses), &kTypeLib);

ModuleInitialiser gInitialise = &mapper::values::InitialiseModule;

constexpr std::u16string_view kSettingsKey = mapper::values::kMapperSettingsKey;

// Module termination: external-function modules are unloaded and database
// connections closed, so that nothing the library loaded outlives it.
struct ModuleTermination {
    ModuleTermination() = default;
    ModuleTermination(const ModuleTermination&) = delete;
    ModuleTermination& operator=(const ModuleTermination&) = delete;
    ~ModuleTermination() {
        try {
            {
                std::lock_guard<std::recursive_mutex> guard(mapper::values::ExternalModuleLock());
                mapper::runtime::GetExternalModules().UnloadAll();
            }
            mapper::runtime::ReleaseDatabaseCollection();
        } catch (...) {
            // Nothing can be reported while the library goes away.
        }
    }
};

// Whether the module state could be set up; decided on the first request for
// a class object, which also records the library's own file.
bool StartModule() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        started = gInitialise();
        if (!started) {
            mapper::values::OutputDebugText("Could not initialise mapper\r\n");
            return;
        }
        mapper::runtime::SetExternalModules(&mapper::runtime::ProcessDllCollection());
        mapper::values::SetModulePath(
            mapper::values::GetModuleFileName(reinterpret_cast<const void*>(&StartModule)));
        // Made after the module state and the module collection, so it ends
        // before them: static objects end in the reverse order they were
        // made, both when the library is unloaded and when the process exits
        // with it still loaded (where a library destructor function would
        // run after them).
        static ModuleTermination termination;
    });
    return started;
}

} // namespace

ServerModule& MapperModule() {
    return gModule;
}

void SetModuleInitialiser(ModuleInitialiser initialiser) {
    gInitialise = initialiser;
}

} // namespace mapper::server

using namespace mapper::server;

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return gModule.CanUnloadNow();
}

extern "C" __attribute__((visibility("default"))) HRESULT
DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    try {
        if (object != nullptr) *object = nullptr;
        if (!StartModule()) return E_UNEXPECTED;
        return gModule.GetClassObject(clsid, iid, object);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Creates the mapper settings with the default recursion limit when they are
// new (an administrator's changes are kept), then registers the classes.
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    try {
        using platform::registry::Root;
        if (!mapper::values::RegOpenKeyEx(Root::LocalMachine, kSettingsKey)) {
            if (!mapper::values::RegCreateKeyEx(Root::LocalMachine, kSettingsKey) ||
                !mapper::values::RegSetValueEx(Root::LocalMachine, kSettingsKey,
                                               u"MaxRecursionDepth",
                                               platform::registry::Value::FromNumber(uint32_t(
                                                   mapper::values::kDefaultMaxRecursionDepth))))
                return SELFREG_E_CLASS;
        }
        return gModule.RegisterServer(
            ModuleFileNameOf(reinterpret_cast<const void*>(&DllCanUnloadNow)));
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    try {
        return gModule.UnregisterServer();
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}
