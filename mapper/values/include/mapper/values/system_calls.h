// The mapper's way to the operating system: the registry store, directories,
// its own module file and loadable modules. One set of entry points, all
// taking wide (UTF-16) names; paths reach the file system as UTF-8, mapped
// from the Windows spelling (backslashes, drive letters).
#pragma once

#include "platform/registry/registry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace mapper::values {

// An open registry key: a snapshot of the store taken when it was opened.
class RegistryKey {
public:
    RegistryKey(std::shared_ptr<const platform::registry::Tree> tree,
                const platform::registry::Key* key);

    // The value's data, or nullopt when it is absent.
    std::optional<platform::registry::Value> queryValue(std::u16string_view name) const;
    // The value at a 0-based index in the key's stable order, or nullptr at
    // the end.
    const platform::registry::NamedValue* enumValue(uint32_t index) const;
    // The name of the sub-key at an index, or nullptr at the end.
    const std::u16string* enumSubkey(uint32_t index) const;

private:
    std::shared_ptr<const platform::registry::Tree> tree_;
    const platform::registry::Key* key_;
};

// Opens a key of the registry store for reading. nullopt when the key is
// missing or the store cannot be used (an unsafe or malformed store file is
// reported once per call to the debugger output).
std::optional<RegistryKey> RegOpenKeyEx(platform::registry::Root root, std::u16string_view subKey);

// The same, except that a key which is the key `guarded` of HKEY_LOCAL_MACHINE
// or lies beneath it is not opened (nullopt, as for a missing key). The path
// is compared as the store resolves it, name by name with ASCII case ignored,
// not as text.
std::optional<RegistryKey> RegOpenKeyExOutside(platform::registry::Root root,
                                               std::u16string_view subKey,
                                               std::u16string_view guarded);

// Creates the key (and the keys above it) when absent. False when the store
// cannot be written or a name is refused.
bool RegCreateKeyEx(platform::registry::Root root, std::u16string_view subKey);
// Sets a value, creating its key when absent.
bool RegSetValueEx(platform::registry::Root root, std::u16string_view subKey,
                   std::u16string_view valueName, const platform::registry::Value& value);

// Whether the path names an existing directory (found ignoring case).
bool PathIsDirectory(const std::u16string& path);

// Paths have no short form here: the path itself.
std::u16string GetShortPathName(const std::u16string& path);

// The file of the loaded module that contains `address` (for example a
// function of the library), or "" when it cannot be told.
std::u16string GetModuleFileName(const void* address);

// Loads a module from a path (dlopen, symbols resolved at once and kept
// local). nullptr on failure; LoadLibraryError then describes it. Which
// modules may be loaded from where is the caller's decision.
void* LoadLibrary(const std::u16string& path);
std::string LoadLibraryError();
void* GetProcAddress(void* module, const char* name);
bool FreeLibrary(void* module);

} // namespace mapper::values
