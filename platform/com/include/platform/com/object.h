// Server side: the module that a server library is (its lock count and class
// table), the objects it serves (reference counting, QueryInterface over the
// interfaces they implement) and their class factories.
#pragma once

#include "platform/com/interfaces.h"

#include <atomic>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

namespace platform::com {

class ServerModule;

// Makes a new object of one class and asks it for `iid`.
using CreateFunction = HRESULT (*)(ServerModule& module, REFIID iid, void** object);

// One coclass of a server. Registration writes, under HKEY_CLASSES_ROOT:
// "<progId>.<version>" and "<progId>" (with CurVer) naming the class, and
// CLSID\{clsid} with ProgID, VersionIndependentProgID, Programmable,
// InprocServer32 (the module's file name and the threading model) and TypeLib.
struct ClassEntry {
    const CLSID* clsid = nullptr;
    const char* progId = nullptr;             // version-independent, e.g. "Mapper.OrvaneMapper"
    int version = 1;                          // the versioned ProgID is progId + "." + version
    const char* description = nullptr;        // e.g. "OrvaneMapper Class"
    const char* threadingModel = "Apartment"; // null: no ThreadingModel value
    CreateFunction create = nullptr;          // null: made only by other objects of the server
};

struct InterfaceEntry {
    const IID* iid = nullptr;
    const char* name = nullptr; // e.g. "IOrvaneMapper"
};

// The type library a server registers: its identifier, version and help
// text, the interfaces it describes and its locale (0 for a library that is
// the same in every language; registered, as the version is, in hex).
struct TypeLibEntry {
    const GUID* libid = nullptr;
    int major = 1;
    int minor = 0;
    const char* helpText = nullptr;
    const InterfaceEntry* interfaces = nullptr;
    size_t interfaceCount = 0;
    LCID lcid = 0;
};

// The state of one server library: its class table and its lock count (one
// per live object and per class-factory lock). Each server library holds one
// as a static object; objects keep a pointer to it.
class ServerModule {
public:
    ServerModule(const ClassEntry* classes, size_t classCount, const TypeLibEntry* typeLib)
        : classes_(classes), classCount_(classCount), typeLib_(typeLib) {}
    ServerModule(const ServerModule&) = delete;
    ServerModule& operator=(const ServerModule&) = delete;

    void Lock() { locks_.fetch_add(1, std::memory_order_relaxed); }
    void Unlock(LONG count = 1) { locks_.fetch_sub(count, std::memory_order_acq_rel); }
    LONG LockCount() const { return locks_.load(std::memory_order_acquire); }

    const ClassEntry* classes() const { return classes_; }
    size_t classCount() const { return classCount_; }
    const TypeLibEntry* typeLib() const { return typeLib_; }
    // The class's entry, or null when the table has none.
    const ClassEntry* FindClass(REFCLSID clsid) const;
    // "<progId>.<version>": the source error information names.
    std::u16string VersionedProgId(REFCLSID clsid) const;

    // The bodies of the four entry points. `moduleFile` is the library's own
    // file; registration writes its bare name, the only form the loader takes.
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);
    HRESULT CanUnloadNow() const { return LockCount() == 0 ? S_OK : S_FALSE; }
    HRESULT RegisterServer(const std::string& moduleFile);
    HRESULT UnregisterServer();

private:
    const ClassEntry* classes_;
    size_t classCount_;
    const TypeLibEntry* typeLib_;
    std::atomic<LONG> locks_{0};
};

// Gives up one lock of `module` once the calling thread is out of the
// module's code. An object's destructor runs in its server library and still
// has instructions to run there after its last unlock: were the count to
// drop at once, another thread could unload the library under them. So the
// unlock is kept for the thread and made when the thread next enters the
// runtime as a client (CoGetClassObject, CoCreateInstance,
// CoFreeUnusedLibraries), where no code of a library that would need it is
// running, or when the thread ends.
void DeferModuleUnlock(ServerModule& module);
// Makes the calling thread's deferred unlocks.
void ReleaseDeferredModuleUnlocks();

namespace detail {
template <class I> bool InterfaceMatches(REFIID iid) {
    if (iid == I::kIid) return true;
    if constexpr (!std::is_void_v<typename I::Base>)
        return InterfaceMatches<typename I::Base>(iid);
    else
        return false;
}
} // namespace detail

// The base of a server object implementing `Interfaces...` (each a dual
// interface, usually through DispatchImpl, or a mixin such as
// SupportErrorInfoFor). The reference count is atomic; every live object
// holds one lock on its module, given up after its destruction has left the
// module (DeferModuleUnlock). IUnknown and IDispatch answer with the first
// interface.
template <class... Interfaces> class ComObject : public Interfaces... {
public:
    explicit ComObject(ServerModule& module) : module_(&module) { module_->Lock(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() { DeferModuleUnlock(*module_); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        void* found = nullptr;
        ((found == nullptr && detail::InterfaceMatches<Interfaces>(iid)
              ? (found = static_cast<Interfaces*>(this), 0)
              : 0),
         ...);
        if (found == nullptr) return E_NOINTERFACE;
        AddRef();
        *object = found;
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    ServerModule& module() const { return *module_; }

private:
    ServerModule* module_;
    std::atomic<ULONG> refs_{0};
};

// Answers S_OK for the one interface whose methods report error information.
template <class Iface> struct SupportErrorInfoFor : ISupportErrorInfo {
    using Base = ISupportErrorInfo;
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
        return iid == Iface::kIid ? S_OK : S_FALSE;
    }
};

// Makes a `T` (constructed from the module and `args`) and asks it for
// `iid`; the object is freed when that fails.
template <class T, class... Args>
HRESULT CreateObject(ServerModule& module, REFIID iid, void** object, Args&&... args) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    T* p = new (std::nothrow) T(module, std::forward<Args>(args)...);
    if (p == nullptr) return E_OUTOFMEMORY;
    p->AddRef();
    HRESULT hr = p->QueryInterface(iid, object);
    p->Release();
    return hr;
}

// A CreateFunction for the class table.
template <class T> HRESULT CreateFor(ServerModule& module, REFIID iid, void** object) {
    return CreateObject<T>(module, iid, object);
}

// The file of the shared library holding `address` ("" when unknown).
std::string ModuleFileNameOf(const void* address);

} // namespace platform::com

// Defines the four entry points of a server library over its ServerModule.
#define CORVIX_COM_SERVER_ENTRY_POINTS(module)                                                     \
    extern "C" __attribute__((visibility("default"))) ::platform::com::HRESULT DllCanUnloadNow() { \
        return (module).CanUnloadNow();                                                            \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) ::platform::com::HRESULT DllGetClassObject(  \
        const ::platform::com::CLSID& clsid, const ::platform::com::IID& iid, void** object) {     \
        try {                                                                                      \
            return (module).GetClassObject(clsid, iid, object);                                    \
        } catch (...) {                                                                            \
            return ::platform::com::E_UNEXPECTED;                                                  \
        }                                                                                          \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) ::platform::com::HRESULT                     \
    DllRegisterServer() {                                                                          \
        try {                                                                                      \
            return (module).RegisterServer(::platform::com::ModuleFileNameOf(                      \
                reinterpret_cast<const void*>(&DllCanUnloadNow)));                                 \
        } catch (...) {                                                                            \
            return ::platform::com::SELFREG_E_CLASS;                                               \
        }                                                                                          \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) ::platform::com::HRESULT                     \
    DllUnregisterServer() {                                                                        \
        try {                                                                                      \
            return (module).UnregisterServer();                                                    \
        } catch (...) {                                                                            \
            return ::platform::com::SELFREG_E_CLASS;                                               \
        }                                                                                          \
    }
