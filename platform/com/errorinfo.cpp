/*
 * Carries the description of a failure from the code that fails to the code that reports it,
 * beside the plain HRESULT. ReportError creates an error object, fills it and stores it in a slot
 * that each thread has for itself. GetErrorInfo takes the object out of the slot again, so it can
 * be read once; FillExcepInfo does so to fill an EXCEPINFO. The slot holds one counted reference,
 * which passes to whoever takes the object.
 */
#include "platform/com/errorinfo.h"

#include <atomic>
#include <new>
#include <string>

namespace platform::com {
namespace {

// Null counts as empty text, so passing null to a setter clears the field.
std::u16string FromZ(const OLECHAR* s) {
    return s == nullptr ? std::u16string() : std::u16string(s);
}

HRESULT OutText(const std::u16string& text, BSTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = BstrFromU16(text);
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// The error object CreateErrorInfo hands out.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    // Both bases derive from IUnknown. A request for IUnknown gets the IErrorInfo side every time,
    // as COM requires one fixed pointer for comparing identity.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IErrorInfo)
            *object = static_cast<IErrorInfo*>(this);
        else if (iid == IID_ICreateErrorInfo)
            *object = static_cast<ICreateErrorInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        // The acquire and release ordering makes other threads' earlier writes visible before the
        // last holder deletes the object.
        ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetGUID(GUID* guid) override {
        if (guid == nullptr) return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) override { return OutText(source_, out); }
    HRESULT GetDescription(BSTR* out) override { return OutText(description_, out); }
    HRESULT GetHelpFile(BSTR* out) override { return OutText(helpFile_, out); }
    HRESULT GetHelpContext(DWORD* out) override {
        if (out == nullptr) return E_INVALIDARG;
        *out = helpContext_;
        return S_OK;
    }

    HRESULT SetGUID(REFIID guid) override {
        guid_ = guid;
        return S_OK;
    }
    HRESULT SetSource(const OLECHAR* s) override {
        source_ = FromZ(s);
        return S_OK;
    }
    HRESULT SetDescription(const OLECHAR* s) override {
        description_ = FromZ(s);
        return S_OK;
    }
    HRESULT SetHelpFile(const OLECHAR* s) override {
        helpFile_ = FromZ(s);
        return S_OK;
    }
    HRESULT SetHelpContext(DWORD c) override {
        helpContext_ = c;
        return S_OK;
    }

private:
    // Private, so that outside code has to end the object's life through Release.
    ~ErrorObject() = default;
    // Starts at 1 for the creator, which is why CreateErrorInfo hands the object out without
    // AddRef.
    std::atomic<ULONG> refs_{1};
    GUID guid_;
    std::u16string source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

// The thread's error information; released when the thread ends.
struct ThreadSlot {
    IErrorInfo* info = nullptr;
    ~ThreadSlot() {
        if (info != nullptr) info->Release();
    }
};
thread_local ThreadSlot tSlot;

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
    if (info == nullptr) return E_INVALIDARG;
    ErrorObject* e = new (std::nothrow) ErrorObject;
    if (e == nullptr) {
        *info = nullptr;
        return E_OUTOFMEMORY;
    }
    *info = e;
    return S_OK;
}

HRESULT SetErrorInfo(DWORD, IErrorInfo* info) {
    // The new reference is taken before the old one is released, so storing the object that is
    // already in the slot does not destroy it.
    if (info != nullptr) info->AddRef();
    IErrorInfo* old = tSlot.info;
    tSlot.info = info;
    // Released only after the slot has its new value, since Release may run code that uses the
    // slot again. Passing null just empties the slot.
    if (old != nullptr) old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(DWORD, IErrorInfo** info) {
    if (info == nullptr) return E_INVALIDARG;
    *info = tSlot.info;
    // The slot's reference moves to the caller, so there is no AddRef, and a second call in a row
    // gives S_FALSE and null.
    tSlot.info = nullptr;
    return *info != nullptr ? S_OK : S_FALSE;
}

// Returns `hr` whatever happens, so a member can end with a return of this call. If no object can
// be created, the slot keeps what it held.
HRESULT ReportError(REFIID iid, std::u16string_view source, std::u16string_view description,
                    HRESULT hr) {
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.out()))) return hr;
    create->SetGUID(iid);
    // A view need not end in zero, hence the temporary strings. The setters read up to the first
    // zero, so text after an embedded zero is lost.
    create->SetSource(std::u16string(source).c_str());
    create->SetDescription(std::u16string(description).c_str());
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.outVoid())))
        SetErrorInfo(0, info.get());
    return hr;
}

void FillExcepInfo(EXCEPINFO* excep, HRESULT hr) {
    if (excep == nullptr) return;
    // Overwritten, not freed: the caller hands in an empty structure.
    *excep = EXCEPINFO{};
    // Set before the lookup, so the code is there even when the thread has no error object.
    excep->scode = hr;
    IErrorInfo* raw = nullptr;
    if (GetErrorInfo(0, &raw) != S_OK) return;
    // Attach takes over the reference from GetErrorInfo without adding one, and the object is
    // released on return.
    ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
    // The strings become the caller's to free. A getter that fails leaves its field empty, and the
    // others are still filled.
    info->GetSource(&excep->bstrSource);
    info->GetDescription(&excep->bstrDescription);
    info->GetHelpFile(&excep->bstrHelpFile);
    info->GetHelpContext(&excep->dwHelpContext);
}

} // namespace platform::com
