// Client side: creating objects of registered classes. A class identifier (or
// a ProgID naming one) is looked up in the registry store's HKEY_CLASSES_ROOT,
// its server library is loaded by its bare file name from the module
// directories the store configures, and its class factory makes the object.
// A library named by a path, or found in no configured directory, is never
// loaded.
#pragma once

#include "platform/com/interfaces.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::com {

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_ALL = 0x17;

// Where the module directories are configured: the value `ModulePath` of
// HKEY_LOCAL_MACHINE\SOFTWARE\Corvix\COM, absolute directories separated by
// ':' as in a search path. Without that value, the directory holding the
// COM runtime library itself.
inline constexpr char16_t kComSettingsKey[] = u"SOFTWARE\\Corvix\\COM";
inline constexpr char16_t kModulePathValue[] = u"ModulePath";

std::vector<std::string> ModuleDirectories();

// A server library's bare file name: not empty, no '/', not "." or "..".
bool IsBareModuleName(std::string_view name);

// Whether the module file `path`, found in the configured directory
// `directory`, may be loaded: with symbolic links resolved, the directory as
// configured, the directory that really holds the file and the file itself
// must each belong to root or the calling user and be writable by no one
// else, since anyone who could change them could make every process that
// loads the module run their code. nullopt when it may; otherwise the reason
// ("module directory /x is writable by group or others"). The COM client and
// the mapper's external-function modules both load only what passes it.
std::optional<std::string> UntrustedModuleFile(const std::string& directory,
                                               const std::string& path);

// Resolves a bare module name against the configured directories: the path
// (directory and name) of the first regular file of that name, or "" when
// none (or the name is not bare). The first file found must pass these
// checks of UntrustedModuleFile, or it is refused (not passed over for a
// later directory) and `refusal`, when given, gets the reason.
std::string FindModule(std::string_view bareName, std::string* refusal = nullptr);

// Keeps a loaded server library from being unloaded while its holder runs
// code of it that no lock of the library's own covers yet: from the moment an
// export is resolved until the call has returned (by then a class factory or
// object holds the library's lock count). Release it as soon as the call
// returns.
class ServerModuleUse {
public:
    ServerModuleUse() = default;
    ServerModuleUse(ServerModuleUse&& other) noexcept : entry_(other.entry_) {
        other.entry_ = nullptr;
    }
    ServerModuleUse& operator=(ServerModuleUse&& other) noexcept;
    ServerModuleUse(const ServerModuleUse&) = delete;
    ServerModuleUse& operator=(const ServerModuleUse&) = delete;
    ~ServerModuleUse() { reset(); }

    void reset();
    explicit operator bool() const { return entry_ != nullptr; }

private:
    friend HRESULT LoadServerExport(std::string_view, const char*, void**, ServerModuleUse&);
    void* entry_ = nullptr;
};

// Loads a server library by bare name (or finds it loaded) and returns the
// address of one of its exports, with `use` holding the library loaded.
// Failures: CO_E_DLLNOTFOUND (not bare, not found in a configured directory,
// refused by the checks of FindModule, not loadable; the reason is left as
// the thread's error information), CO_E_ERRORINDLL (the export is missing).
// The library stays loaded until CoFreeUnusedLibraries finds it unused.
HRESULT LoadServerExport(std::string_view bareName, const char* exportName, void** function,
                         ServerModuleUse& use);

// "{...}" or a ProgID -> the class identifier. CO_E_CLASSSTRING when neither.
HRESULT CLSIDFromProgID(std::u16string_view progId, CLSID* clsid);
HRESULT CLSIDFromString(std::u16string_view text, CLSID* clsid);
// The class's registered ProgID (the versioned one the class key names).
HRESULT ProgIDFromCLSID(REFCLSID clsid, std::u16string* progId);

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID iid, void** object);
// REGDB_E_CLASSNOTREG when the store does not register the class for an
// in-process server; otherwise what the server's factory answers (a class
// the server does not make gives CLASS_E_CLASSNOTAVAILABLE).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// Unloads every server library that no caller is using through
// ServerModuleUse and whose DllCanUnloadNow answers S_OK. An object released
// on another thread counts as in use until that thread next calls
// CoGetClassObject, CoCreateInstance or CoFreeUnusedLibraries, or ends (see
// DeferModuleUnlock).
void CoFreeUnusedLibraries();

// Names of the server libraries loaded now (for tests and tools).
std::vector<std::string> LoadedServerModules();

} // namespace platform::com
