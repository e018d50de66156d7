/*
 * Looks up and calls members of an interface through a static table instead of a type library.
 * DispGetIDsOfNames turns a name into an identifier, and DispInvoke takes that identifier, picks
 * the table row, checks the argument counts, loads the caller's values into Arguments in
 * declaration order and runs the row's thunk. Most of the care goes into ownership: a slot either
 * borrows the caller's value or holds a converted copy that Arguments clears. Failures of the
 * member itself are reported through the thread's error information, which is emptied before the
 * call.
 */
#include "platform/com/dispatch.h"

#include "platform/text/text.h"

#include <cstring>
#include <set>
#include <vector>

namespace platform::com {
namespace {

// The end test on both sides rejects prefixes: "Add" against "Adds" leaves the loop at i = 3,
// where wanted[3] is 's', so the result is false.
bool NameMatches(const char* name, const OLECHAR* wanted) {
    size_t i = 0;
    for (; name[i] != 0; ++i) {
        if (wanted[i] == 0) return false;
        // Going through unsigned char stops sign extension: where char is signed, a byte 0xE9
        // would otherwise widen to 0xFFE9.
        if (text::ToUpperAscii(char16_t(static_cast<unsigned char>(name[i]))) !=
            text::ToUpperAscii(wanted[i]))
            return false;
    }
    return wanted[i] == 0;
}

// One identifier may have a method, a get and a put row, so all rows are scanned before choosing.
// If two rows share both identifier and kind, the later one wins.
const DispMember* FindMember(const DispTable& table, DISPID id, WORD flags) {
    const DispMember* method = nullptr;
    const DispMember* get = nullptr;
    const DispMember* put = nullptr;
    for (size_t i = 0; i < table.count; ++i) {
        const DispMember& m = table.members[i];
        if (m.id != id) continue;
        switch (m.kind) {
        case DispKind::Method:
            method = &m;
            break;
        case DispKind::PropertyGet:
            get = &m;
            break;
        case DispKind::PropertyPut:
            put = &m;
            break;
        }
    }
    // A put flag decides alone, even when other flags are set. With DISPATCH_METHOD |
    // DISPATCH_PROPERTYGET, a method row is preferred and the get row is the fallback.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return put;
    if ((flags & DISPATCH_METHOD) && method) return method;
    if ((flags & DISPATCH_PROPERTYGET) && get) return get;
    return nullptr;
}

bool IsMissing(const VARIANT& v) {
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

// The arguments of one call, in declaration order; values converted here are
// owned and freed after the call. Most members take few arguments: those
// stay on the stack.
class Arguments {
public:
    // Up to 8 slots use the inline array; a ninth moves them all to the heap. Every slot is
    // initialised here, so each is a valid VARIANT even if loading stops early.
    explicit Arguments(size_t n) : n_(n) {
        if (n > kInline) {
            heap_.resize(n);
            slots_ = heap_.data();
        }
        for (size_t i = 0; i < n; ++i)
            VariantInit(&slots_[i]);
    }
    // A copy would point slots_ at the other object's inline array and clear the owned values
    // twice.
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    ~Arguments() {
        for (size_t i = 0; i < n_; ++i) {
            // Slots not marked as owned are left alone, because their strings, arrays and objects
            // belong to the caller or, for a retval, are dealt with by DispInvoke.
            if (i < 64 ? ((owned_ >> i) & 1) != 0 : ownedHigh_.count(i) != 0)
                VariantClear(&slots_[i]);
        }
    }
    VARIANT* data() { return slots_; }
    VARIANT& operator[](size_t i) { return slots_[i]; }
    void own(size_t i) {
        if (i < 64)
            owned_ |= uint64_t(1) << i;
        else
            ownedHigh_.insert(i);
    }

private:
    static constexpr size_t kInline = 8;
    size_t n_;
    VARIANT inline_[kInline];
    VARIANT* slots_ = inline_;
    std::vector<VARIANT> heap_;
    // Bit i marks slot i as owned; indexes from 64 up do not fit and go to ownedHigh_.
    uint64_t owned_ = 0;
    std::set<size_t> ownedHigh_;
};

// Puts one in-argument of declared type `type` into `slot`.
HRESULT LoadIn(const VARIANT& src, const DispParam& p, Arguments& args, size_t i) {
    VARIANT& slot = args[i];
    if (p.type == VT_VARIANT) {
        if (src.vt == (VT_BYREF | VT_VARIANT)) {
            if (src.pvarVal == nullptr) return DISP_E_TYPEMISMATCH;
            // The slot gets its own copy of the VARIANT referred to, so it must be marked as owned
            // once the copy has succeeded.
            HRESULT hr = VariantCopyInd(&slot, &src);
            if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
            args.own(i);
            return S_OK;
        }
        slot = src; // borrowed: the caller keeps ownership
        return S_OK;
    }
    const VARIANT* value = &src;
    VARIANT deref;
    if (src.vt & VT_BYREF) {
        VARTYPE base = src.vt & ~VT_BYREF;
        if (src.byref == nullptr) return DISP_E_TYPEMISMATCH;
        if (base == VT_VARIANT) {
            // byref and pvarVal share storage, so the null test above covers this pointer too.
            // Only one level is followed: a reference inside the referenced VARIANT is refused.
            value = src.pvarVal;
            if (value->vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
        } else {
            size_t n = VariantScalarSize(base);
            if (n == 0) return DISP_E_BADVARTYPE;
            // Builds a by-value VARIANT from the referenced scalar, so that the matching and
            // conversion below need to handle values only.
            VariantInit(&deref);
            deref.vt = base;
            std::memcpy(&deref.lVal, src.byref, n);
            value = &deref;
        }
    }
    if (value->vt == p.type) {
        if (p.type & VT_ARRAY) {
            // A null array passes; otherwise it must have one dimension and exactly the declared
            // element type.
            SAFEARRAY* a = value->parray;
            if (a != nullptr && (a->cDims != 1 || a->vt != (p.type & VT_TYPEMASK)))
                return DISP_E_TYPEMISMATCH;
        }
        slot = *value; // borrowed
        return S_OK;
    }
    // Arrays are not converted: anything but an exact type match is refused.
    if (p.type & VT_ARRAY) return DISP_E_TYPEMISMATCH;
    HRESULT hr = VariantChangeType(&slot, value, 0, p.type);
    if (FAILED(hr)) {
        // Resets whatever the failed conversion left, as the slot is not marked as owned.
        VariantInit(&slot);
        return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
    }
    args.own(i);
    return S_OK;
}

} // namespace

HRESULT DispGetIDsOfNames(const DispTable& table, REFIID iid, OLECHAR** names, UINT count,
                          DISPID* ids) {
    if (iid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0) return S_OK;
    if (names == nullptr || ids == nullptr) return E_INVALIDARG;
    // Every entry gets a defined value before the first lookup can fail. With count = 3 and a
    // known member, ids[0] is its identifier and the other two stay DISPID_UNKNOWN.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    if (names[0] == nullptr) return DISP_E_UNKNOWNNAME;
    for (size_t m = 0; m < table.count; ++m) {
        if (table.members[m].name != nullptr && NameMatches(table.members[m].name, names[0])) {
            ids[0] = table.members[m].id;
            // Parameter names are not known: named arguments are not taken.
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT DispInvoke(const DispTable& table, IDispatch* self, DISPID id, REFIID iid, WORD flags,
                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    if (iid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (self == nullptr) return E_UNEXPECTED;
    if (params == nullptr) return E_INVALIDARG;
    // The last condition also keeps the subtraction that yields `given` from wrapping below zero.
    if ((params->cArgs > 0 && params->rgvarg == nullptr) ||
        (params->cNamedArgs > 0 && params->rgdispidNamedArgs == nullptr) ||
        params->cNamedArgs > params->cArgs)
        return E_INVALIDARG;
    const DispMember* m = FindMember(table, id, flags);
    if (m == nullptr || m->thunk == nullptr) return DISP_E_MEMBERNOTFOUND;

    const bool put = m->kind == DispKind::PropertyPut;
    const size_t n = m->paramCount;
    const bool hasRetval = n > 0 && (m->params[n - 1].flags & kParamRetval);
    // Parameters the caller fills by position (a put's value comes named).
    size_t positional = n - (hasRetval ? 1 : 0);
    if (put) {
        // A put row without a parameter for the value cannot be called.
        if (positional == 0) return DISP_E_MEMBERNOTFOUND;
        --positional;
        // A put must bring exactly one named argument, its value, tagged DISPID_PROPERTYPUT.
        if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return params->cNamedArgs == 0 ? DISP_E_PARAMNOTFOUND : DISP_E_NONAMEDARGS;
    } else if (params->cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    const size_t given = params->cArgs - params->cNamedArgs;
    if (given > positional) return DISP_E_BADPARAMCOUNT;
    // Only optional parameters may be left out, and only from the end of the positional ones.
    for (size_t i = given; i < positional; ++i) {
        if (!(m->params[i].flags & kParamOptional)) return DISP_E_BADPARAMCOUNT;
    }

    // Index in rgvarg of the argument for parameter i (reverse order, the
    // named put value first).
    auto argIndex = [&](size_t i) -> size_t {
        // For a put with parameters (index, value) and cArgs = 2, the value is i = 1 and maps to
        // 0, while the index is i = 0 and maps to 2 - 1 - 0 = 1.
        if (put && i == n - 1 - (hasRetval ? 1 : 0)) return 0;
        return params->cArgs - 1 - i;
    };
    Arguments args(n);
    for (size_t i = 0; i < n; ++i) {
        const DispParam& p = m->params[i];
        if (p.flags & kParamRetval) {
            // The type is set without VT_BYREF, which makes the thunk pass the address of the
            // storage inside this slot for the member to write to.
            args[i].vt = p.type == VT_VARIANT ? VARTYPE(VT_EMPTY) : p.type;
            continue;
        }
        size_t k;
        if ((put && i == n - 1 - (hasRetval ? 1 : 0)) || i < given) {
            k = argIndex(i);
        } else {
            // An omitted optional argument looks to the member just like one the caller passed
            // explicitly as missing.
            args[i].vt = VT_ERROR;
            args[i].scode = DISP_E_PARAMNOTFOUND;
            continue;
        }
        const VARIANT& src = params->rgvarg[k];
        HRESULT hr = S_OK;
        if (IsMissing(src)) {
            if (!(p.flags & kParamOptional))
                hr = DISP_E_PARAMNOTOPTIONAL;
            else
                args[i] = src;
        } else if (p.flags & kParamOut) {
            // Out arguments are not converted, since the member writes straight into the caller's
            // variable and the types must agree exactly.
            if (src.vt != (VT_BYREF | p.type) || src.byref == nullptr)
                hr = DISP_E_TYPEMISMATCH;
            else
                args[i] = src;
        } else {
            hr = LoadIn(src, p, args, i);
        }
        if (FAILED(hr)) {
            // Reports the position in the caller's reversed array, not the parameter number.
            if (argErr != nullptr) *argErr = UINT(k);
            return hr;
        }
    }

    // Error information left from an earlier call must not be taken for
    // this call's.
    SetErrorInfo(0, nullptr);
    HRESULT hr;
    // n means that no argument was refused; the thunk stores a smaller index when one was.
    size_t badArg = n;
    try {
        hr = m->thunk(self, args.data(), &badArg);
    } catch (...) {
        // An exception becomes a failed result and takes the same path as a failure the member
        // returned.
        hr = E_UNEXPECTED;
    }
    if (badArg < n) {
        // The member never ran: an argument did not fit, as for any other
        // argument of the wrong type.
        if (hasRetval) VariantClear(&args[n - 1]);
        if (argErr != nullptr) *argErr = UINT(argIndex(badArg));
        return FAILED(hr) ? hr : DISP_E_TYPEMISMATCH;
    }

    if (hasRetval) {
        VARIANT& r = args[n - 1];
        // The result moves to the caller without a copy. The retval slot was not marked as owned,
        // so Arguments does not clear it again.
        if (SUCCEEDED(hr) && result != nullptr) {
            *result = r;
        } else {
            VariantClear(&r);
        }
    } else if (result != nullptr) {
        VariantInit(result);
    }
    // A caller that passes no EXCEPINFO gets the member's own failure code instead of
    // DISP_E_EXCEPTION.
    if (FAILED(hr) && excep != nullptr) {
        ComPtr<ISupportErrorInfo> support;
        bool supported =
            SUCCEEDED(self->QueryInterface(IID_ISupportErrorInfo, support.outVoid())) && support &&
            (table.iid == nullptr || support->InterfaceSupportsErrorInfo(*table.iid) == S_OK);
        // Only an object that reports error information for interfaces may
        // have left it; anything else on the thread is not this call's.
        if (!supported) SetErrorInfo(0, nullptr);
        FillExcepInfo(excep, hr);
        return DISP_E_EXCEPTION;
    }
    return hr;
}

} // namespace platform::com
