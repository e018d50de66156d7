#include "mapper/runtime/dll_collection.h"

#include "mapper/values/debug_output.h"
#include "mapper/values/module_state.h"
#include "mapper/values/quor_exception.h"
#include "mapper/values/system_calls.h"
#include "platform/com/client.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

#include <sys/stat.h>

#include <vector>

namespace mapper::runtime {

using mapper::values::ES_Error;
using mapper::values::ES_Fatal;
using mapper::values::QuorArgList;
using mapper::values::QuorException;
using mapper::values::QuorRefValue;
using platform::registry::Root;

namespace {

// The two keys whose values name module directories, searched in this order.
constexpr const char16_t* kDirectoryKeys[] = {
    u"SOFTWARE\\Qel\\Velmira Mapper\\ExternalDll",
    u"SOFTWARE\\Ulmor\\Velmira Mapper\\ExternalDll",
};

// A directory value's data is read into a buffer of this many bytes; a value
// that does not fit ends the enumeration of its key, as a failed read would.
constexpr size_t kDirectoryValueBytes = 1024;

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The data of a registry value taken as a UTF-16 text ending at its first
// zero unit, whatever the value's type.
std::u16string TextOfValueBytes(const std::vector<uint8_t>& bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t unit = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) break;
        text += unit;
    }
    return text;
}

// What looking in one directory came to.
enum class Lookup { Absent, Loaded, Refused };

// Tries to load the module file from one directory (found ignoring case);
// on success `loadedFrom` is the path as loaded. A file that is there but
// fails the module trust checks is not loaded (its constructors would run
// at once): the reason goes to the debugger output and the search ends.
Lookup LoadFromDirectory(const std::string& directory, const std::string& fileName, void*& handle,
                         std::string& loadedFrom) {
    std::string path = directory;
    if (!IsSeparator(path.back())) path += '/';
    path = platform::fs::ResolveCase(path + fileName);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Lookup::Absent;
    // The directory as configured, in the spelling the file system knows.
    const size_t slash = path.find_last_of('/');
    const std::string configured = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : path.substr(0, slash);
    if (std::optional<std::string> reason = platform::com::UntrustedModuleFile(configured, path)) {
        mapper::values::OutputDebugText("CDllCollection::GetModule - " + fileName +
                                        " not loaded: " + *reason + "\r\n");
        return Lookup::Refused;
    }
    handle = mapper::values::LoadLibrary(platform::text::Utf8ToUtf16(path));
    if (!handle) return Lookup::Absent;
    loadedFrom = path;
    return Lookup::Loaded;
}

// Searches the configured directories in order; the first load, or the
// first refusal, ends the search.
void* LoadModuleFile(const std::string& fileName, std::string& loadedFrom) {
    void* handle = nullptr;
    // The mapper's own directory, while its path is known.
    const std::string own = platform::text::Utf16ToUtf8(mapper::values::GetModulePath());
    size_t cut = own.size();
    while (cut > 0 && !IsSeparator(own[cut - 1]))
        --cut;
    if (cut > 0) {
        if (LoadFromDirectory(own.substr(0, cut), fileName, handle, loadedFrom) != Lookup::Absent)
            return handle;
    }

    if (!mapper::values::RegOpenKeyEx(Root::LocalMachine, u"")) {
        mapper::values::OutputDebugText(
            "CDllCollection::GetModule - Could not connect to registry\r\n");
        return nullptr;
    }
    for (const char16_t* keyPath : kDirectoryKeys) {
        std::optional<mapper::values::RegistryKey> key =
            mapper::values::RegOpenKeyEx(Root::LocalMachine, keyPath);
        if (!key) {
            mapper::values::OutputDebugText(
                "CDllCollection::GetModule - Could not open registry path\r\n");
            continue;
        }
        for (uint32_t index = 0;; ++index) {
            const platform::registry::NamedValue* value = key->enumValue(index);
            if (!value) break;
            const std::vector<uint8_t> bytes = value->value.Bytes();
            if (bytes.size() > kDirectoryValueBytes) break;
            const std::u16string directory = TextOfValueBytes(bytes);
            if (directory.empty()) continue;
            if (LoadFromDirectory(platform::text::Utf16ToUtf8(directory), fileName, handle,
                                  loadedFrom) != Lookup::Absent)
                return handle;
        }
    }
    return nullptr;
}

// Undoes a load whose initialisation did not complete.
void Release(void* handle, bool initialised) {
    if (initialised) {
        auto uninit = reinterpret_cast<mapper::values::UnInitExternalsEntry>(
            mapper::values::GetProcAddress(handle, mapper::values::kUnInitExternals));
        try {
            if (uninit) uninit();
        } catch (...) {
            // The library is released whatever its clean-up did.
        }
    }
    mapper::values::FreeLibrary(handle);
}

} // namespace

std::optional<std::string> ExternalModuleFileName(const std::u16string& moduleName) {
    if (moduleName.empty() || moduleName == u"." || moduleName == u"..") return std::nullopt;
    if (moduleName.find_first_of(std::u16string_view(u"/\\\0", 3)) != std::u16string::npos)
        return std::nullopt;
    std::u16string stem = moduleName;
    static constexpr std::u16string_view kDll = u".dll";
    if (stem.size() >= kDll.size()) {
        bool dll = true;
        for (size_t i = 0; i < kDll.size(); ++i) {
            char16_t c = stem[stem.size() - kDll.size() + i];
            if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
            dll = dll && c == kDll[i];
        }
        if (dll) stem.resize(stem.size() - kDll.size());
    }
    if (stem.empty()) return std::nullopt;
    return "lib" + platform::text::Utf16ToUtf8(stem) + ".so";
}

CDllCollection::~CDllCollection() {
    UnloadAll();
}

ExternalModule* CDllCollection::GetModule(const std::u16string& moduleName) {
    auto found = modules_.find(moduleName);
    if (found != modules_.end()) return found->second.get();

    std::optional<std::string> fileName = ExternalModuleFileName(moduleName);
    std::string loadedFrom;
    void* handle = fileName ? LoadModuleFile(*fileName, loadedFrom) : nullptr;
    if (!handle)
        throw QuorException(2011, u"Could not load external library " + moduleName, ES_Fatal);

    auto init = reinterpret_cast<mapper::values::InitExternalsEntry>(
        mapper::values::GetProcAddress(handle, mapper::values::kInitExternals));
    bool initialised = false;
    if (init) {
        try {
            (void)init();
            initialised = true;
        } catch (...) {
        }
    }
    if (!initialised) {
        Release(handle, false);
        throw QuorException(2038, u"Could not initialise external library " + moduleName, ES_Fatal);
    }

    std::unique_ptr<ExternalModule> module;
    try {
        module = std::make_unique<ExternalModule>(handle, loadedFrom);
    } catch (...) {
        // Not recorded: balance the initialisation and drop the library, so
        // the next call loads it afresh.
        Release(handle, true);
        throw;
    }
    ExternalModule* result = module.get();
    modules_.emplace(moduleName, std::move(module));
    return result;
}

QuorRefValue* CDllCollection::CallFunction(const std::u16string& moduleName,
                                           const std::string& entry, QuorArgList& arguments) {
    ExternalModule* module = GetModule(moduleName);
    auto function =
        reinterpret_cast<mapper::values::ExternalFunctionEntry>(module->FindEntryPoint(entry));
    if (!function)
        throw QuorException(2009, ES_Fatal,
                            u"Could not find function \"%S\" in external module \"%s\"", entry,
                            moduleName);
    try {
        return function(&arguments);
    } catch (...) {
        throw QuorException(2010, ES_Error, u"Error occured when calling external function \"%S\"",
                            entry);
    }
}

bool CDllCollection::CallProcedure(const std::u16string& moduleName, const std::string& entry,
                                   QuorArgList& arguments, bool flag) {
    ExternalModule* module = GetModule(moduleName);
    auto procedure =
        reinterpret_cast<mapper::values::ExternalProcedureEntry>(module->FindEntryPoint(entry));
    if (!procedure)
        throw QuorException(2006, ES_Fatal,
                            u"Could not find procedure \"%S\" in external module \"%s\"", entry,
                            moduleName);
    try {
        return procedure(&arguments, flag);
    } catch (...) {
        throw QuorException(2007, ES_Error, u"Error occured when calling external procedure \"%S\"",
                            entry);
    }
}

void CDllCollection::UnloadAll() {
    for (auto& [name, module] : modules_)
        Release(module->handle(), true);
    modules_.clear();
}

CDllCollection& ProcessDllCollection() {
    static CDllCollection collection;
    return collection;
}

} // namespace mapper::runtime
