// Client side: creating objects of registered classes. A class identifier (or
// a ProgID naming one) is looked up in the registry store's HKEY_CLASSES_ROOT,
// its server library is loaded by its bare file name from the module
// directories the store configures, and its class factory makes the object.
// A library named by a path, or found in no configured directory, is never
// loaded.
#pragma once

#include "platform/com/interfaces.h"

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

// Resolves a bare module name against the configured directories: the full
// path of the first regular file of that name, or "" when none (or the name
// is not bare).
std::string FindModule(std::string_view bareName);

// Loads a server library by bare name (or finds it loaded) and returns the
// address of one of its exports. Failures: CO_E_DLLNOTFOUND (not bare, not
// found in a configured directory, not loadable), CO_E_ERRORINDLL (the export
// is missing). The library stays loaded until CoFreeUnusedLibraries finds it
// unused.
HRESULT LoadServerExport(std::string_view bareName, const char* exportName, void** function);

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

// Unloads every server library whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// Names of the server libraries loaded now (for tests and tools).
std::vector<std::string> LoadedServerModules();

} // namespace platform::com
