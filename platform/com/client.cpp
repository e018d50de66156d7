#include "platform/com/client.h"
#include "platform/com/object.h"

#include "platform/registry.h"
#include "platform/text.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <mutex>
#include <optional>

namespace platform::com {
namespace {

namespace reg = platform::registry;

struct LoadedModule {
    std::string name;
    void* handle;
};

std::mutex& TableLock() {
    static std::mutex m;
    return m;
}
std::vector<LoadedModule>& Table() {
    static std::vector<LoadedModule> t;
    return t;
}

// The default value of a key of HKEY_CLASSES_ROOT as UTF-16; nullopt when
// absent. Throws reg::StoreError when the store cannot be used.
std::optional<std::u16string> ClassesDefault(const std::u16string& path) {
    reg::Tree tree = reg::Store().Read();
    const reg::Key* k = tree.findKey(reg::Root::ClassesRoot, path);
    if (k == nullptr) return std::nullopt;
    const reg::Value* v = k->findValue(u"");
    if (v == nullptr || v->type != reg::ValueType::String) return std::nullopt;
    return v->text;
}

} // namespace

std::vector<std::string> ModuleDirectories() {
    std::vector<std::string> dirs;
    std::u16string setting;
    bool configured = false;
    try {
        reg::Tree tree = reg::Store().Read();
        const reg::Key* k = tree.findKey(reg::Root::LocalMachine, kComSettingsKey);
        const reg::Value* v = k ? k->findValue(kModulePathValue) : nullptr;
        if (v != nullptr && v->type == reg::ValueType::String) {
            setting = v->text;
            configured = true;
        }
    } catch (const reg::StoreError&) {
        return dirs; // a store that is refused configures nothing
    }
    if (!configured) {
        std::string self = ModuleFileNameOf(reinterpret_cast<const void*>(&ModuleDirectories));
        size_t slash = self.find_last_of('/');
        if (slash != std::string::npos && slash > 0) dirs.push_back(self.substr(0, slash));
        return dirs;
    }
    std::string all = text::Utf16ToUtf8(setting);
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

bool IsBareModuleName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string FindModule(std::string_view bareName) {
    if (!IsBareModuleName(bareName)) return {};
    for (const std::string& dir : ModuleDirectories()) {
        std::string path = dir + "/" + std::string(bareName);
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return {};
}

HRESULT LoadServerExport(std::string_view bareName, const char* exportName, void** function) {
    if (function == nullptr) return E_POINTER;
    *function = nullptr;
    if (!IsBareModuleName(bareName)) return CO_E_DLLNOTFOUND;
    std::lock_guard<std::mutex> lock(TableLock());
    auto& table = Table();
    void* handle = nullptr;
    bool fresh = false;
    for (const LoadedModule& m : table) {
        if (m.name == bareName) handle = m.handle;
    }
    if (handle == nullptr) {
        std::string path = FindModule(bareName);
        if (path.empty()) return CO_E_DLLNOTFOUND;
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return CO_E_DLLNOTFOUND;
        fresh = true;
    }
    void* f = ::dlsym(handle, exportName);
    if (f == nullptr) {
        if (fresh) ::dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    if (fresh) table.push_back({std::string(bareName), handle});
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
        auto text = ClassesDefault(std::u16string(progId) + u"\\CLSID");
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
        auto text = ClassesDefault(u"CLSID\\" + GuidToU16String(clsid) + u"\\ProgID");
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
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    std::optional<std::u16string> module;
    try {
        module = ClassesDefault(u"CLSID\\" + GuidToU16String(clsid) + u"\\InprocServer32");
    } catch (const reg::StoreError&) {
        return REGDB_E_READREGDB;
    }
    if (!module || module->empty()) return REGDB_E_CLASSNOTREG;
    void* f = nullptr;
    HRESULT hr = LoadServerExport(text::Utf16ToUtf8(*module), "DllGetClassObject", &f);
    if (FAILED(hr)) return hr;
    try {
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
    std::lock_guard<std::mutex> lock(TableLock());
    auto& table = Table();
    for (size_t i = 0; i < table.size();) {
        using CanUnloadFn = HRESULT (*)();
        auto can = reinterpret_cast<CanUnloadFn>(::dlsym(table[i].handle, "DllCanUnloadNow"));
        if (can != nullptr && can() == S_OK) {
            ::dlclose(table[i].handle);
            table.erase(table.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

std::vector<std::string> LoadedServerModules() {
    std::lock_guard<std::mutex> lock(TableLock());
    std::vector<std::string> names;
    for (const LoadedModule& m : Table())
        names.push_back(m.name);
    return names;
}

} // namespace platform::com
