// External-function modules for the tests, one source built in several
// forms (TEST_MODULE_FORM): a complete module, modules that lack parts of
// the interface and one whose initialisation throws. Every management call is appended, with the
// module's name, to the file named by CORVIX_TEST_MODULE_LOG, so a test sees each load and unload
// even after the module is gone; its constructor marks each load in the file
// named by CORVIX_TEST_MODULE_MARKER.
#include "mapper/values/external_proc_info.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

using namespace mapper::values;

namespace {

enum Form { Complete = 0, NoInit = 1, NoEnum = 2, NullEnum = 3, InitThrows = 4 };
constexpr Form kForm = Form(TEST_MODULE_FORM);

void Log(const char* what) {
    const char* path = std::getenv("CORVIX_TEST_MODULE_LOG");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s %s\n", TEST_MODULE_NAME, what);
        std::fclose(f);
    }
}

// InitExternals calls since this copy of the module was loaded.
int initCount = 0;

ExternalProcList& List() {
    static ExternalProcList list;
    return list;
}

QuorRef& Ref(QuorArgList* arguments, size_t index) {
    return static_cast<QuorRef&>(*arguments->at(index));
}

QuorRefValue* Echo(QuorArgList* arguments) {
    return new QuorRefValue(Ref(arguments, 0).getValue());
}

// Published under the name "Echo" after the first one: never found.
QuorRefValue* EchoShadowed(QuorArgList*) {
    return new QuorRefValue(std::u16string(u"shadowed"));
}

QuorRefValue* Throw(QuorArgList*) {
    throw std::runtime_error("the function fails");
}

QuorRefValue* InitCount(QuorArgList*) {
    return new QuorRefValue(int32_t(initCount));
}

// Sets the first argument to the sum of the other two; returns the flag.
bool AddInto(QuorArgList* arguments, bool flag) {
    Ref(arguments, 0)
        .setInt(Ref(arguments, 1).getValue().getInt() + Ref(arguments, 2).getValue().getInt());
    return flag;
}

bool ThrowProc(QuorArgList*, bool) {
    throw 42;
}

void Publish(const char* name, void* entry) {
    auto* info = new ExternalProcInfo();
    info->name = name;
    info->entryPoint = entry;
    List().push_back(info);
}

bool Initialise() {
    Log("InitExternals");
    if (kForm == InitThrows) throw std::runtime_error("cannot start");
    ++initCount;
    Publish("Echo", reinterpret_cast<void*>(&Echo));
    Publish("Echo", reinterpret_cast<void*>(&EchoShadowed));
    Publish("Throw", reinterpret_cast<void*>(&Throw));
    Publish("InitCount", reinterpret_cast<void*>(&InitCount));
    Publish("AddInto", reinterpret_cast<void*>(&AddInto));
    Publish("ThrowProc", reinterpret_cast<void*>(&ThrowProc));
    return true;
}

// Runs the moment the library is loaded, before anyone could ask it
// anything: a marker file shows whether a refused module was loaded at all.
__attribute__((constructor)) void MarkLoaded() {
    const char* path = std::getenv("CORVIX_TEST_MODULE_MARKER");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s loaded\n", TEST_MODULE_NAME);
        std::fclose(f);
    }
}

} // namespace

#if TEST_MODULE_FORM != 1
TEST_EXPORT bool InitExternals() {
    return Initialise();
}
#else
// Present under another name only: the mapper must not take it.
TEST_EXPORT bool InitExternalsLater() {
    return Initialise();
}
#endif

#if TEST_MODULE_FORM != 2
TEST_EXPORT ExternalProcList* EnumProcNames() {
    Log("EnumProcNames");
    return kForm == NullEnum ? nullptr : &List();
}
#endif

TEST_EXPORT bool UnInitExternals() {
    Log("UnInitExternals");
    for (ExternalProcInfo* info : List())
        delete info;
    List().clear();
    return true;
}
