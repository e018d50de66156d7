// comreg [-u] MODULE   registers (or with -u unregisters) a server library,
//                      loaded by its bare name from the configured module
//                      directories.
// comreg --dump        prints the class keys of the registry store, sorted,
//                      texts spelled as in the store file (escaped).
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

#include <cstdio>
#include <string>

namespace {

using namespace platform::com;
namespace reg = platform::registry;

int Usage() {
    std::fprintf(stderr, "usage: comreg [-u] MODULE\n       comreg --dump\n");
    return 2;
}

// Texts are printed as the store file spells them, control characters
// escaped, so that a value can neither drive the terminal nor break the
// one-line-per-value form.
std::string Quoted(const std::u16string& text) {
    return "\"" + reg::EscapeText(text) + "\"";
}

// Key names hold no '\\' and no C0 control characters, but may hold C1 ones.
std::string KeyName(const std::u16string& name) {
    return reg::EscapeText(name);
}

void DumpKey(const reg::Key& key, const std::string& path) {
    std::printf("[%s]\n", path.c_str());
    for (size_t i = 0; i < key.valueCount(); ++i) {
        const reg::NamedValue* v = key.valueAt(i);
        std::string name = v->name.empty() ? "@" : Quoted(v->name);
        if (v->value.type == reg::ValueType::Number) {
            std::printf("%s=dword:%08x\n", name.c_str(), unsigned(v->value.number));
        } else {
            std::printf("%s=%s\n", name.c_str(), Quoted(v->value.text).c_str());
        }
    }
    for (size_t i = 0; i < key.subkeyCount(); ++i) {
        const reg::Key* sub = key.subkeyAt(i);
        DumpKey(*sub, path + "\\" + KeyName(sub->name()));
    }
}

int Dump() {
    try {
        reg::Tree tree = reg::Store().Read();
        const reg::Key& root = tree.root(reg::Root::ClassesRoot);
        for (size_t i = 0; i < root.subkeyCount(); ++i) {
            const reg::Key* sub = root.subkeyAt(i);
            DumpKey(*sub, std::string(reg::RootName(reg::Root::ClassesRoot)) + "\\" +
                              KeyName(sub->name()));
        }
    } catch (const reg::StoreError& e) {
        std::fprintf(stderr, "comreg: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    std::string module;
    if (argc == 2 && std::string(argv[1]) == "--dump") return Dump();
    if (argc == 3 && std::string(argv[1]) == "-u") {
        unregister = true;
        module = argv[2];
    } else if (argc == 2 && argv[1][0] != '-') {
        module = argv[1];
    } else {
        return Usage();
    }
    if (!IsBareModuleName(module)) {
        std::fprintf(stderr, "comreg: %s: a module is named by its bare file name\n",
                     module.c_str());
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    void* f = nullptr;
    ServerModuleUse use;
    HRESULT hr = LoadServerExport(module, entry, &f, use);
    if (FAILED(hr)) {
        std::string reason = hr == CO_E_DLLNOTFOUND
                                 ? "not found in the module directories or not loadable"
                                 : "not a server library";
        // A module refused for its directory or file says why.
        ComPtr<IErrorInfo> info;
        Bstr description;
        if (GetErrorInfo(0, info.out()) == S_OK && info &&
            SUCCEEDED(info->GetDescription(description.out())) && !description.view().empty())
            reason = reg::EscapeText(description.view());
        std::fprintf(stderr, "comreg: %s: %s (0x%08X)\n", module.c_str(), reason.c_str(),
                     unsigned(hr));
        return 1;
    }
    try {
        hr = reinterpret_cast<HRESULT (*)()>(f)();
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    use.reset();
    CoFreeUnusedLibraries();
    if (FAILED(hr)) {
        std::fprintf(stderr, "comreg: %s: %s failed (0x%08X)\n", module.c_str(), entry,
                     unsigned(hr));
        return 1;
    }
    return 0;
}
