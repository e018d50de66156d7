/*
 * Provides Windows-style registry, path and library calls on top of the platform's own store and
 * the dlopen family. Opening a key takes a snapshot of the registry tree, and the RegistryKey
 * shares ownership of it, so the raw key pointer inside stays valid. Writes run as a function
 * handed to the store's Update. Store errors do not reach the caller: they go to the debug output
 * and come back as no key or false.
 */
#include "mapper/values/system_calls.h"

#include "mapper/values/debug_output.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <cstdio>
#include <dlfcn.h>

namespace mapper::values {

using platform::registry::Root;
using platform::registry::Store;
using platform::registry::StoreError;
using platform::registry::Tree;

namespace {

// The thread's last load failure. A plain buffer, not a string: a
// thread-local object with a destructor keeps the library holding it mapped
// until the thread ends, and this code is built into libraries that must
// unload when they are released. A longer reason is cut.
thread_local char lastLoadError[4096];

std::string ToFileName(const std::u16string& path) {
    return platform::text::Utf16ToUtf8(path);
}

} // namespace

RegistryKey::RegistryKey(std::shared_ptr<const Tree> tree, const platform::registry::Key* key)
    : tree_(std::move(tree)), key_(key) {}

// Returns a copy, so the value may outlive this key and its tree.
std::optional<platform::registry::Value> RegistryKey::queryValue(std::u16string_view name) const {
    const platform::registry::Value* v = key_->findValue(name);
    if (!v) return std::nullopt;
    return *v;
}

const platform::registry::NamedValue* RegistryKey::enumValue(uint32_t index) const {
    return key_->valueAt(index);
}

// The name belongs to the tree, so the pointer must not be used after the last holder of that
// snapshot is gone.
const std::u16string* RegistryKey::enumSubkey(uint32_t index) const {
    const platform::registry::Key* k = key_->subkeyAt(index);
    return k ? &k->name() : nullptr;
}

std::optional<RegistryKey> RegOpenKeyEx(Root root, std::u16string_view subKey) {
    std::shared_ptr<const Tree> tree;
    try {
        tree = Store().Snapshot();
    } catch (const StoreError& e) {
        OutputDebugText(std::string("Registry store not used: ") + e.what() + "\r\n");
        return std::nullopt;
    }
    const platform::registry::Key* key = tree->findKey(root, subKey);
    if (!key) return std::nullopt;
    // Moving the shared pointer leaves the tree where it is, so key still points into it.
    return RegistryKey(std::move(tree), key);
}

// Opens a key unless it is the guarded one under LocalMachine or lies below it. If B under A is
// guarded, the path A, B, C stops at B, while A, D opens normally. Keys are compared by address,
// so the check does not depend on how the path was spelled.
std::optional<RegistryKey> RegOpenKeyExOutside(Root root, std::u16string_view subKey,
                                               std::u16string_view guarded) {
    std::shared_ptr<const Tree> tree;
    try {
        tree = Store().Snapshot();
    } catch (const StoreError& e) {
        OutputDebugText(std::string("Registry store not used: ") + e.what() + "\r\n");
        return std::nullopt;
    }
    // Walked one name at a time through the same snapshot, so every key on
    // the way is the one the store finds for that name.
    const platform::registry::Key* fence = tree->findKey(Root::LocalMachine, guarded);
    const platform::registry::Key* key = &tree->root(root);
    // The root is tested by itself because the loop looks only at the keys below it.
    if (key == fence) return std::nullopt;
    for (const std::u16string& name : platform::registry::SplitKeyPath(subKey)) {
        key = key->findSubkey(name);
        // If the guarded key does not exist, fence is null and only a missing name ends the walk.
        if (!key || key == fence) return std::nullopt;
    }
    return RegistryKey(std::move(tree), key);
}

bool RegCreateKeyEx(Root root, std::u16string_view subKey) {
    bool ok = false;
    try {
        Store().Update([&](Tree& t) {
            // ok carries the outcome out of the lambda as well as back to Update.
            ok = t.createKey(root, subKey) != nullptr;
            return ok;
        });
    } catch (const StoreError& e) {
        OutputDebugText(std::string("Registry store not written: ") + e.what() + "\r\n");
        return false;
    }
    return ok;
}

bool RegSetValueEx(Root root, std::u16string_view subKey, std::u16string_view valueName,
                   const platform::registry::Value& value) {
    bool ok = false;
    try {
        Store().Update([&](Tree& t) {
            platform::registry::Key* key = t.createKey(root, subKey);
            // Creating the key and setting the value happen in one update, and a key that cannot
            // be had makes the call fail.
            ok = key && key->setValue(valueName, value);
            return ok;
        });
    } catch (const StoreError& e) {
        OutputDebugText(std::string("Registry store not written: ") + e.what() + "\r\n");
        return false;
    }
    return ok;
}

bool PathIsDirectory(const std::u16string& path) {
    return !path.empty() && platform::fs::IsDirectory(ToFileName(path));
}

std::u16string GetShortPathName(const std::u16string& path) {
    // There are no short names here, so the path comes back unchanged.
    return path;
}

// Finds the library or program containing the address, so passing a function of a module yields
// that module's file. An address in no loaded module gives an empty text.
std::u16string GetModuleFileName(const void* address) {
    Dl_info info{};
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname) return {};
    return platform::text::Utf8ToUtf16(info.dli_fname);
}

void* LoadLibrary(const std::u16string& path) {
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the library's symbols from serving later loads.
    void* module = ::dlopen(ToFileName(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // dlerror forgets its message once read, so it is fetched once and kept for
        // LoadLibraryError.
        const char* err = ::dlerror();
        std::snprintf(lastLoadError, sizeof lastLoadError, "%s", err ? err : "unknown error");
    }
    return module;
}

// Meaningful only after a failed LoadLibrary on the same thread; a later success does not clear
// the text.
std::string LoadLibraryError() {
    return lastLoadError;
}

void* GetProcAddress(void* module, const char* name) {
    return module && name ? ::dlsym(module, name) : nullptr;
}

bool FreeLibrary(void* module) {
    return module && ::dlclose(module) == 0;
}

} // namespace mapper::values
