/*
 * Registers a module's COM classes and type library, hands out class factories for them and delays
 * module unlocks until a thread has left the module. The tables held by ServerModule drive the
 * work: registration turns their entries into keys under ClassesRoot, and GetClassObject wraps an
 * entry in a factory that calls its create function. Registry changes run inside Store().Update
 * callbacks, where the helpers report failure by throwing and the public methods turn that into a
 * SELFREG code. Unlocks queued by DeferModuleUnlock are kept per thread and paid by
 * ReleaseDeferredModuleUnlocks or at the thread's end.
 */
#include "platform/com/object.h"

#include "platform/registry/registry.h"
#include "platform/text/text.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform::com {
namespace {

namespace reg = platform::registry;

// Each byte becomes one UTF-16 unit, so only ASCII text comes out right. The argument must not be
// null.
std::u16string U16(const char* ascii) {
    std::u16string s;
    for (const char* p = ascii; *p != 0; ++p)
        s += char16_t(static_cast<unsigned char>(*p));
    return s;
}

// The version is written in decimal: "ComTest.Widget" with version 1 gives "ComTest.Widget.1".
std::u16string VersionedName(const ClassEntry& c) {
    return U16(c.progId) + u"." + U16(std::to_string(c.version).c_str());
}

// Type library versions are keyed in hexadecimal, so 1 and 10 give "1.a". Two 32-bit numbers need
// at most 8 + 1 + 8 characters and the terminator, which fits the buffer.
std::u16string HexVersion(int major, int minor) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%x.%x", unsigned(major), unsigned(minor));
    return U16(buf);
}

// Leaves an Update callback before its "return true". It must stay derived from std::exception,
// which is what RegisterServer catches.
struct RegistrationFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns a null result into an exception, so callers can chain calls without checking each key.
reg::Key& Create(reg::Tree& t, const std::u16string& path) {
    reg::Key* k = t.createKey(reg::Root::ClassesRoot, path);
    if (k == nullptr) throw RegistrationFailed("cannot create key");
    return *k;
}

reg::Key& Sub(reg::Key& k, std::u16string_view name) {
    reg::Key* s = k.createSubkey(name);
    if (s == nullptr) throw RegistrationFailed("cannot create key");
    return *s;
}

void SetDefault(reg::Key& k, std::u16string text) {
    if (!k.setString(u"", std::move(text))) throw RegistrationFailed("cannot set value");
}

void WriteClass(reg::Tree& t, const ClassEntry& c, const std::u16string& module,
                const TypeLibEntry* lib) {
    const std::u16string clsid = GuidToU16String(*c.clsid);
    const std::u16string desc = U16(c.description);
    const std::u16string versioned = VersionedName(c);
    const std::u16string plain = U16(c.progId);

    // The ProgID keys are overwritten in place, not removed first as the class key is.
    reg::Key& v = Create(t, versioned);
    SetDefault(v, desc);
    SetDefault(Sub(v, u"CLSID"), clsid);

    reg::Key& p = Create(t, plain);
    SetDefault(p, desc);
    SetDefault(Sub(p, u"CLSID"), clsid);
    // Only the version-independent name has CurVer, which leads from it to the versioned ProgID.
    SetDefault(Sub(p, u"CurVer"), versioned);

    // The class key is written afresh, so nothing of an earlier
    // registration survives in it.
    const std::u16string classPath = u"CLSID\\" + clsid;
    // This must come before Create, or it would take away the key just written.
    t.removeKey(reg::Root::ClassesRoot, classPath, true);
    reg::Key& k = Create(t, classPath);
    SetDefault(k, desc);
    SetDefault(Sub(k, u"ProgID"), versioned);
    SetDefault(Sub(k, u"VersionIndependentProgID"), plain);
    // A marker key: its presence is the information, so it gets no value.
    Sub(k, u"Programmable");
    reg::Key& server = Sub(k, u"InprocServer32");
    SetDefault(server, module);
    // A class without a threading model gets no such value at all, rather than an empty one.
    if (c.threadingModel != nullptr && !server.setString(u"ThreadingModel", U16(c.threadingModel)))
        throw RegistrationFailed("cannot set value");
    // The same condition lets RegisterServer go on to the library, so a class refers only to a
    // library that registration also tries to write.
    if (lib != nullptr && lib->libid != nullptr)
        SetDefault(Sub(k, u"TypeLib"), GuidToU16String(*lib->libid));
}

// Builds TypeLib\{libid}\version\locale\linux with the module name as the last key's value. The
// version key is not removed first, so entries for other locales stay. The caller has checked that
// libid is not null.
void WriteTypeLib(reg::Tree& t, const TypeLibEntry& lib, const std::u16string& module) {
    const std::u16string libid = GuidToU16String(*lib.libid);
    const std::u16string version = HexVersion(lib.major, lib.minor);
    reg::Key& v = Create(t, u"TypeLib\\" + libid + u"\\" + version);
    SetDefault(v, lib.helpText ? U16(lib.helpText) : u"");
    char locale[16];
    // The locale is keyed in hexadecimal without a prefix: 1033 becomes "409".
    std::snprintf(locale, sizeof locale, "%x", unsigned(lib.lcid));
    SetDefault(Sub(Sub(v, U16(locale)), u"linux"), module);
    SetDefault(Sub(v, u"FLAGS"), u"0");
    // Interface keys are found by identifier alone, so the library registered last owns them. The
    // libid and the Version value together lead back to the library key written above.
    for (size_t i = 0; i < lib.interfaceCount; ++i) {
        const InterfaceEntry& e = lib.interfaces[i];
        const std::u16string path = u"Interface\\" + GuidToU16String(*e.iid);
        t.removeKey(reg::Root::ClassesRoot, path, true);
        reg::Key& k = Create(t, path);
        SetDefault(k, U16(e.name));
        reg::Key& tl = Sub(k, u"TypeLib");
        SetDefault(tl, libid);
        if (!tl.setString(u"Version", version)) throw RegistrationFailed("cannot set value");
    }
}

// Removes a ProgID key only when it names this class, so another server's
// ProgID of the same spelling stays.
void RemoveProgId(reg::Tree& t, const std::u16string& progId, const std::u16string& clsid) {
    const reg::Key* k = t.findKey(reg::Root::ClassesRoot, progId);
    if (k == nullptr) return;
    const reg::Key* c = k->findSubkey(u"CLSID");
    const reg::Value* v = c ? c->findValue(u"") : nullptr;
    // Only a string that names a different class protects the key; a ProgID with no CLSID subkey,
    // no value or a value of another type is removed. Case is ignored because the hexadecimal
    // digits of a GUID may be written either way.
    if (v != nullptr && v->type == reg::ValueType::String && !text::EqualsNoCase(v->text, clsid))
        return;
    t.removeKey(reg::Root::ClassesRoot, progId, true);
}

// Refcounted factory of one creatable class; holds a lock on its module
// while it lives, so the module cannot be unloaded under it.
class ClassFactory final : public IClassFactory {
public:
    ClassFactory(ServerModule& module, const ClassEntry& entry) : module_(module), entry_(entry) {
        module_.Lock();
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // Both interfaces are served by the same pointer, which keeps the factory's identity
        // single.
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // Relaxed order is enough, since the caller already holds a reference that keeps the object
    // alive.
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        // The release and acquire order makes other threads' last uses of the factory visible
        // before the delete. The count is kept in a local because the members are gone afterwards.
        ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // C++ exceptions must not cross the COM interface, so they end here as result codes.
        try {
            return entry_.create(module_, iid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }
    HRESULT LockServer(int lock) override {
        // The lock is counted on the module, not on this factory, so it outlasts the factory and
        // may be undone through another one.
        if (lock) {
            module_.Lock();
        } else {
            if (module_.LockCount() <= 0) return E_UNEXPECTED;
            module_.Unlock();
        }
        return S_OK;
    }

private:
    // Private, so that only Release can end a factory.
    ~ClassFactory() { module_.Unlock(); }
    ServerModule& module_;
    // Refers into the module's class table, not to a copy.
    const ClassEntry& entry_;
    // Starts at one, the reference GetClassObject holds while it queries the new factory.
    std::atomic<ULONG> refs_{1};
};

} // namespace

// Entries without an identifier are skipped, and the first match wins. The result points into the
// module's own table, so the caller must not free it.
const ClassEntry* ServerModule::FindClass(REFCLSID clsid) const {
    for (size_t i = 0; i < classCount_; ++i) {
        if (classes_[i].clsid != nullptr && *classes_[i].clsid == clsid) return &classes_[i];
    }
    return nullptr;
}

// An unknown class gives an empty string.
std::u16string ServerModule::VersionedProgId(REFCLSID clsid) const {
    const ClassEntry* c = FindClass(clsid);
    return c == nullptr ? std::u16string() : VersionedName(*c);
}

HRESULT ServerModule::GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    const ClassEntry* c = FindClass(clsid);
    // A class may be registered yet not creatable: with a null create function it is refused just
    // like an unknown one.
    if (c == nullptr || c->create == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
    ClassFactory* f = new (std::nothrow) ClassFactory(*this, *c);
    if (f == nullptr) return E_OUTOFMEMORY;
    // On success the query raises the count to 2 and Release leaves 1 for the caller. On failure
    // Release takes it from 1 to 0, which deletes the factory and drops its module lock.
    HRESULT hr = f->QueryInterface(iid, object);
    f->Release();
    return hr;
}

// Classes and type library are written in two updates, so a failure in the second is reported as
// SELFREG_E_TYPELIB and does not undo the classes here.
HRESULT ServerModule::RegisterServer(const std::string& moduleFile) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    // "/x/libcomtest.so" gives "libcomtest.so"; a path ending in a slash gives an empty name and
    // is refused.
    std::string base = moduleFile.substr(moduleFile.find_last_of('/') + 1);
    if (base.empty()) return SELFREG_E_CLASS;
    const std::u16string module = text::Utf8ToUtf16(base);
    try {
        reg::Store().Update([&](reg::Tree& t) {
            for (size_t i = 0; i < classCount_; ++i)
                WriteClass(t, classes_[i], module, typeLib_);
            return true;
        });
    } catch (const std::exception&) {
        return SELFREG_E_CLASS;
    }
    if (typeLib_ == nullptr || typeLib_->libid == nullptr) return S_OK;
    try {
        reg::Store().Update([&](reg::Tree& t) {
            WriteTypeLib(t, *typeLib_, module);
            return true;
        });
    } catch (const std::exception&) {
        return SELFREG_E_TYPELIB;
    }
    return S_OK;
}

// Classes and type library go in a single update. The results of removeKey are not looked at, so
// they cannot turn into a failure code.
HRESULT ServerModule::UnregisterServer() {
    try {
        reg::Store().Update([&](reg::Tree& t) {
            for (size_t i = 0; i < classCount_; ++i) {
                const ClassEntry& c = classes_[i];
                const std::u16string clsid = GuidToU16String(*c.clsid);
                RemoveProgId(t, VersionedName(c), clsid);
                RemoveProgId(t, U16(c.progId), clsid);
                t.removeKey(reg::Root::ClassesRoot, u"CLSID\\" + clsid, true);
            }
            if (typeLib_ != nullptr && typeLib_->libid != nullptr) {
                for (size_t i = 0; i < typeLib_->interfaceCount; ++i) {
                    t.removeKey(reg::Root::ClassesRoot,
                                u"Interface\\" + GuidToU16String(*typeLib_->interfaces[i].iid),
                                true);
                }
                const std::u16string lib = u"TypeLib\\" + GuidToU16String(*typeLib_->libid);
                t.removeKey(reg::Root::ClassesRoot,
                            lib + u"\\" + HexVersion(typeLib_->major, typeLib_->minor), true);
                // Looked up after the version key is gone: the library key itself goes only when
                // no other version and no value is left in it.
                const reg::Key* k = t.findKey(reg::Root::ClassesRoot, lib);
                if (k != nullptr && k->subkeyCount() == 0 && k->valueCount() == 0)
                    t.removeKey(reg::Root::ClassesRoot, lib, false);
            }
            return true;
        });
    } catch (const std::exception&) {
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

namespace {

// Set once the thread's list below is gone: a release made later in the
// thread's teardown (by another thread-local object) unlocks at once.
thread_local bool tDeferredUnlocksEnded = false;

// The unlocks a thread owes, one entry per module.
class DeferredUnlocks {
public:
    ~DeferredUnlocks() {
        Release();
        // Set after the last Release, so that later calls on this thread no longer touch the
        // destroyed list.
        tDeferredUnlocksEnded = true;
    }
    // Repeated unlocks of one module only raise its count, so three releases are paid as one
    // Unlock(3).
    void Add(ServerModule& module) {
        for (auto& [m, count] : owed_) {
            if (m == &module) {
                ++count;
                return;
            }
        }
        owed_.emplace_back(&module, 1);
    }
    void Release() {
        for (auto& [m, count] : owed_)
            m->Unlock(count);
        owed_.clear();
    }

private:
    // Plain pointers suffice because the lock still owed keeps its module loaded until it is paid.
    std::vector<std::pair<ServerModule*, LONG>> owed_;
};

thread_local DeferredUnlocks tDeferredUnlocks;

} // namespace

// An object that unlocked its module at once could let another thread unload the code this thread
// is still returning through, so the unlock is only noted here.
void DeferModuleUnlock(ServerModule& module) {
    if (tDeferredUnlocksEnded) {
        module.Unlock();
        return;
    }
    tDeferredUnlocks.Add(module);
}

// Call this only where the thread is no longer running code of a module it owes an unlock, since
// that module may be unloaded afterwards.
void ReleaseDeferredModuleUnlocks() {
    if (!tDeferredUnlocksEnded) tDeferredUnlocks.Release();
}

// Gives an empty string when the address lies in no loaded object; RegisterServer answers such a
// name with SELFREG_E_CLASS.
std::string ModuleFileNameOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

} // namespace platform::com
