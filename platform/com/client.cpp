#include "platform/com/client.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"

#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::com {
namespace {

namespace reg = platform::registry;
namespace fs = platform::fs;

// One loaded server library. `uses` counts callers between resolving an
// export and the return of their call into it (ServerModuleUse); the entry
// lives on the heap so that a use can point at it while the table changes.
struct LoadedModule {
    std::string name;
    void* handle = nullptr;
    long uses = 0;
};

std::mutex& TableLock() {
    static std::mutex m;
    return m;
}
std::vector<std::unique_ptr<LoadedModule>>& Table() {
    static std::vector<std::unique_ptr<LoadedModule>> t;
    return t;
}

std::shared_ptr<const reg::Tree> StoreSnapshot() {
    return reg::Store().Snapshot();
}

// The default value of a key of HKEY_CLASSES_ROOT as UTF-16; nullopt when
// absent.
std::optional<std::u16string> ClassesDefault(const reg::Tree& tree, const std::u16string& path) {
    const reg::Key* k = tree.findKey(reg::Root::ClassesRoot, path);
    if (k == nullptr) return std::nullopt;
    const reg::Value* v = k->findValue(u"");
    if (v == nullptr || v->type != reg::ValueType::String) return std::nullopt;
    return v->text;
}

std::vector<std::string> ModuleDirectoriesOf(const reg::Tree& tree) {
    std::vector<std::string> dirs;
    const reg::Key* k = tree.findKey(reg::Root::LocalMachine, kComSettingsKey);
    const reg::Value* v = k ? k->findValue(kModulePathValue) : nullptr;
    if (v == nullptr || v->type != reg::ValueType::String) {
        std::string self = ModuleFileNameOf(reinterpret_cast<const void*>(&ModuleDirectories));
        size_t slash = self.find_last_of('/');
        if (slash != std::string::npos && slash > 0) dirs.push_back(self.substr(0, slash));
        return dirs;
    }
    std::string all = text::Utf16ToUtf8(v->text);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        // Only absolute directories: a relative one would depend on the
        // current directory of whoever creates an object.
        if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
        start = end + 1;
    }
    return dirs;
}

// Whether a module directory or file may be trusted: it belongs to root or
// the calling user and neither its group nor others may write it. Otherwise
// the reason.
std::optional<std::string> Untrusted(const std::string& path, const char* what) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::string("cannot examine ") + what + " " + path;
    std::string why = fs::UntrustedReason(st);
    if (why.empty()) return std::nullopt;
    return std::string(what) + " " + path + " " + why;
}

std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out(real);
    std::free(real);
    return out;
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::vector<std::string> ModuleDirectories() {
    try {
        return ModuleDirectoriesOf(*StoreSnapshot());
    } catch (const reg::StoreError&) {
        return {}; // a store that is refused configures nothing
    }
}

bool IsBareModuleName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<std::string> UntrustedModuleFile(const std::string& directory,
                                               const std::string& path) {
    // The checks look at what the links lead to: the directory as
    // configured, the directory the file really is in, and the file.
    std::string realDir = RealPath(directory);
    std::string realFile = RealPath(path);
    if (realDir.empty() || realFile.empty()) return "cannot resolve " + path;
    if (std::optional<std::string> reason = Untrusted(realDir, "module directory")) return reason;
    std::string holder = DirectoryOf(realFile);
    if (holder != realDir) {
        if (std::optional<std::string> reason = Untrusted(holder, "module directory"))
            return reason;
    }
    return Untrusted(realFile, "module");
}

std::string FindModule(std::string_view bareName, std::string* refusal) {
    if (refusal != nullptr) refusal->clear();
    if (!IsBareModuleName(bareName)) return {};
    for (const std::string& dir : ModuleDirectories()) {
        std::string path = dir + "/" + std::string(bareName);
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (std::optional<std::string> reason = UntrustedModuleFile(dir, path)) {
            if (refusal != nullptr) *refusal = *reason;
            return {};
        }
        // Loaded by the name as found, so the library knows itself by the
        // name it is registered under; the link sits in a checked directory.
        return path;
    }
    return {};
}

ServerModuleUse& ServerModuleUse::operator=(ServerModuleUse&& other) noexcept {
    if (this != &other) {
        reset();
        entry_ = other.entry_;
        other.entry_ = nullptr;
    }
    return *this;
}

void ServerModuleUse::reset() {
    if (entry_ == nullptr) return;
    std::lock_guard<std::mutex> lock(TableLock());
    --static_cast<LoadedModule*>(entry_)->uses;
    entry_ = nullptr;
}

HRESULT LoadServerExport(std::string_view bareName, const char* exportName, void** function,
                         ServerModuleUse& use) {
    use.reset();
    if (function == nullptr) return E_POINTER;
    *function = nullptr;
    if (!IsBareModuleName(bareName)) return CO_E_DLLNOTFOUND;
    std::lock_guard<std::mutex> lock(TableLock());
    auto& table = Table();
    LoadedModule* entry = nullptr;
    for (const auto& m : table) {
        if (m->name == bareName) entry = m.get();
    }
    std::unique_ptr<LoadedModule> fresh;
    if (entry == nullptr) {
        std::string refusal;
        std::string path = FindModule(bareName, &refusal);
        if (path.empty()) {
            if (refusal.empty()) return CO_E_DLLNOTFOUND;
            return ReportError(GUID_NULL, u"COM runtime",
                               text::Utf8ToUtf16(std::string(bareName) + " not loaded: " + refusal),
                               CO_E_DLLNOTFOUND);
        }
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return CO_E_DLLNOTFOUND;
        fresh = std::make_unique<LoadedModule>();
        fresh->name = std::string(bareName);
        fresh->handle = handle;
        entry = fresh.get();
    }
    void* f = ::dlsym(entry->handle, exportName);
    if (f == nullptr) {
        if (fresh) ::dlclose(fresh->handle);
        return CO_E_ERRORINDLL;
    }
    if (fresh) table.push_back(std::move(fresh));
    // Counted under the table lock, so CoFreeUnusedLibraries either unloads
    // the module before this or sees the use.
    ++entry->uses;
    use.entry_ = entry;
    *function = f;
    return S_OK;
}

HRESULT CLSIDFromString(std::u16string_view text, CLSID* clsid) {
    if (clsid == nullptr) return E_INVALIDARG;
    if (!text.empty() && text[0] == u'{') {
        auto g = GuidFromString(text);
        if (!g) return CO_E_CLASSSTRING;
        *clsid = *g;
        return S_OK;
    }
    return CLSIDFromProgID(text, clsid);
}

HRESULT CLSIDFromProgID(std::u16string_view progId, CLSID* clsid) {
    if (clsid == nullptr) return E_INVALIDARG;
    *clsid = GUID_NULL;
    if (progId.empty() || progId.find(u'\\') != std::u16string_view::npos) return CO_E_CLASSSTRING;
    try {
        auto text = ClassesDefault(*StoreSnapshot(), std::u16string(progId) + u"\\CLSID");
        if (!text) return CO_E_CLASSSTRING;
        auto g = GuidFromString(*text);
        if (!g) return CO_E_CLASSSTRING;
        *clsid = *g;
        return S_OK;
    } catch (const reg::StoreError&) {
        return REGDB_E_READREGDB;
    }
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, std::u16string* progId) {
    if (progId == nullptr) return E_INVALIDARG;
    try {
        auto text =
            ClassesDefault(*StoreSnapshot(), u"CLSID\\" + GuidToU16String(clsid) + u"\\ProgID");
        if (!text) return REGDB_E_CLASSNOTREG;
        *progId = *text;
        return S_OK;
    } catch (const reg::StoreError&) {
        return REGDB_E_READREGDB;
    }
}

using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // A client call: no server code is running on this thread on behalf of
    // an object that is gone.
    ReleaseDeferredModuleUnlocks();
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    std::optional<std::u16string> module;
    try {
        module = ClassesDefault(*StoreSnapshot(),
                                u"CLSID\\" + GuidToU16String(clsid) + u"\\InprocServer32");
    } catch (const reg::StoreError&) {
        return REGDB_E_READREGDB;
    }
    if (!module || module->empty()) return REGDB_E_CLASSNOTREG;
    void* f = nullptr;
    ServerModuleUse use;
    HRESULT hr = LoadServerExport(text::Utf16ToUtf8(*module), "DllGetClassObject", &f, use);
    if (FAILED(hr)) return hr;
    try {
        // The factory this returns holds the module's lock count; until it
        // exists, `use` keeps the module loaded.
        return reinterpret_cast<GetClassObjectFn>(f)(clsid, iid, object);
    } catch (...) {
        return CO_E_ERRORINDLL;
    }
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.outVoid());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(outer, iid, object);
}

void CoFreeUnusedLibraries() {
    ReleaseDeferredModuleUnlocks();
    std::lock_guard<std::mutex> lock(TableLock());
    auto& table = Table();
    for (size_t i = 0; i < table.size();) {
        LoadedModule& m = *table[i];
        // A module in use by a caller between resolving an export and the
        // return of its call is not asked: its count may not show the use
        // yet. The check and the unload happen under the lock that new uses
        // take, so none can start in between.
        using CanUnloadFn = HRESULT (*)();
        auto can = m.uses == 0 ? reinterpret_cast<CanUnloadFn>(::dlsym(m.handle, "DllCanUnloadNow"))
                               : nullptr;
        if (can != nullptr && can() == S_OK) {
            ::dlclose(m.handle);
            table.erase(table.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

std::vector<std::string> LoadedServerModules() {
    std::lock_guard<std::mutex> lock(TableLock());
    std::vector<std::string> names;
    for (const auto& m : Table())
        names.push_back(m->name);
    return names;
}

} // namespace platform::com
