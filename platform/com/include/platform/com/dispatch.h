// Late binding without type libraries. Each dual interface has a static
// dispatch table that lists its members (name, dispatch identifier, kind,
// argument types with their optional, out and retval flags) and, per member,
// a thunk that calls the member through the interface's virtual function.
// One generic Invoke checks the caller's arguments against the table,
// converts them, calls the thunk and turns a failure into DISP_E_EXCEPTION
// with the thread's error information; a malformed call gives a result code,
// never a crash.
#pragma once

#include "platform/com/errorinfo.h"
#include "platform/com/interfaces.h"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace platform::com {

inline constexpr uint8_t kParamIn = 0;
inline constexpr uint8_t kParamOut = 1;      // by reference: VT_BYREF | type
inline constexpr uint8_t kParamOptional = 2; // must be a VARIANT; missing = VT_ERROR
inline constexpr uint8_t kParamRetval = 4;   // the last parameter, becomes the result

struct DispParam {
    VARTYPE type = VT_EMPTY;
    uint8_t flags = kParamIn;
};

enum class DispKind : uint8_t {
    Method = DISPATCH_METHOD,
    PropertyGet = DISPATCH_PROPERTYGET,
    PropertyPut = DISPATCH_PROPERTYPUT,
};

// Calls one member. `args` holds one VARIANT per parameter of the member, in
// declaration order, already of the declared type (see DispInvoke). An
// argument the member cannot take (an object without the interface it
// declares) is not passed: its position goes to `badArg` and the result is
// DISP_E_TYPEMISMATCH, a fault of the call rather than of the member.
using DispThunk = HRESULT (*)(IDispatch* self, VARIANT* args, size_t* badArg);

struct DispMember {
    const char* name = nullptr; // ASCII; matched ignoring case
    DISPID id = 0;
    DispKind kind = DispKind::Method;
    const DispParam* params = nullptr;
    uint8_t paramCount = 0;
    DispThunk thunk = nullptr;
};

struct DispTable {
    const DispMember* members = nullptr;
    size_t count = 0;
    const IID* iid = nullptr; // the dual interface the table describes
};

template <class Iface, size_t N> constexpr DispTable MakeDispTable(const DispMember (&members)[N]) {
    return DispTable{members, N, &Iface::kIid};
}

// The generic implementations of GetIDsOfNames and Invoke over a table.
// `self` is the interface the table describes.
HRESULT DispGetIDsOfNames(const DispTable& table, REFIID iid, OLECHAR** names, UINT count,
                          DISPID* ids);
HRESULT DispInvoke(const DispTable& table, IDispatch* self, DISPID id, REFIID iid, WORD flags,
                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr);

// ---- thunks -------------------------------------------------------------------

namespace detail {

template <class T> struct MethodTraits;
template <class C, class... A> struct MethodTraits<HRESULT (C::*)(A...)> {
    using Class = C;
    using Args = std::tuple<A...>;
    static constexpr size_t kArity = sizeof...(A);
};

template <class T> constexpr bool kIsInterfacePtr = false;
template <class T> constexpr bool kIsInterfacePtr<T*> = std::is_base_of_v<IUnknown, T>;

template <class T> constexpr bool IsLong() {
    if constexpr (std::is_enum_v<T>)
        return sizeof(T) == 4;
    else
        return std::is_same_v<T, LONG>;
}

// Whether the C++ type `T` of an in-parameter can carry declared type `vt`.
template <class T> constexpr bool InTypeMatches(VARTYPE vt) {
    if (vt & VT_ARRAY) return std::is_same_v<T, SAFEARRAY*>;
    switch (vt) {
    case VT_BSTR:
        return std::is_same_v<T, BSTR>;
    case VT_I4:
        return IsLong<T>();
    case VT_I2:
    case VT_BOOL:
        return std::is_same_v<T, SHORT>;
    case VT_UI1:
        return std::is_same_v<T, BYTE>;
    case VT_R4:
        return std::is_same_v<T, float>;
    case VT_R8:
        return std::is_same_v<T, double>;
    case VT_VARIANT:
        return std::is_same_v<T, VARIANT>;
    case VT_DISPATCH:
        if constexpr (kIsInterfacePtr<T>)
            return std::is_base_of_v<IDispatch, std::remove_pointer_t<T>>;
        else
            return false;
    case VT_UNKNOWN:
        return kIsInterfacePtr<T>;
    default:
        return false;
    }
}

template <class T> constexpr bool OutTypeMatches(VARTYPE vt) {
    if constexpr (!std::is_pointer_v<T>) {
        return false;
    } else {
        using U = std::remove_pointer_t<T>;
        if (vt & VT_ARRAY) return std::is_same_v<U, SAFEARRAY*>;
        switch (vt) {
        case VT_VARIANT:
            return std::is_same_v<U, VARIANT>;
        case VT_ERROR:
            return std::is_same_v<U, SCODE>;
        default:
            return InTypeMatches<U>(vt);
        }
    }
}

template <class T> constexpr bool ParamMatches(const DispParam& p) {
    if (p.flags & (kParamOut | kParamRetval)) return OutTypeMatches<T>(p.type);
    if (p.flags & kParamOptional) return p.type == VT_VARIANT && std::is_same_v<T, VARIANT>;
    return InTypeMatches<T>(p.type);
}

// One argument as the thunk hands it to the member.
template <class T> struct ArgSlot {
    VARIANT* v;
    ComPtr<IUnknown> hold;

    HRESULT prepare() {
        if constexpr (kIsInterfacePtr<T> && !std::is_same_v<T, IUnknown*> &&
                      !std::is_same_v<T, IDispatch*>) {
            // The caller's object must really have the interface the member
            // takes: ask it rather than trust the pointer's type.
            if (v->byref != nullptr) {
                void* p = nullptr;
                HRESULT hr = static_cast<IUnknown*>(v->byref)->QueryInterface(
                    std::remove_pointer_t<T>::kIid, &p);
                if (FAILED(hr) || p == nullptr) return DISP_E_TYPEMISMATCH;
                hold = ComPtr<IUnknown>::Attach(static_cast<IUnknown*>(p));
                v->byref = p;
            }
        }
        return S_OK;
    }

    T get() {
        if constexpr (std::is_same_v<T, VARIANT>) {
            return *v;
        } else if constexpr (kIsInterfacePtr<T>) {
            return static_cast<T>(v->byref);
        } else if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, BSTR> &&
                             !std::is_same_v<T, SAFEARRAY*>) {
            using U = std::remove_pointer_t<T>;
            if (v->vt & VT_BYREF) return static_cast<T>(v->byref);
            if constexpr (std::is_same_v<U, VARIANT>)
                return v;
            else
                return reinterpret_cast<T>(&v->lVal);
        } else if constexpr (std::is_same_v<T, BSTR>) {
            return v->bstrVal;
        } else if constexpr (std::is_same_v<T, SAFEARRAY*>) {
            return v->parray;
        } else if constexpr (std::is_enum_v<T>) {
            return static_cast<T>(v->lVal);
        } else if constexpr (std::is_same_v<T, LONG>) {
            return v->lVal;
        } else if constexpr (std::is_same_v<T, SHORT>) {
            return v->iVal;
        } else if constexpr (std::is_same_v<T, BYTE>) {
            return v->bVal;
        } else if constexpr (std::is_same_v<T, float>) {
            return v->fltVal;
        } else {
            static_assert(std::is_same_v<T, double>, "unsupported argument type");
            return v->dblVal;
        }
    }
};

template <auto M> HRESULT Thunk(IDispatch* self, VARIANT* args, size_t* badArg) {
    using Tr = MethodTraits<decltype(M)>;
    using C = typename Tr::Class;
    return [&]<size_t... I>(std::index_sequence<I...>)->HRESULT {
        std::tuple<ArgSlot<std::tuple_element_t<I, typename Tr::Args>>...> slots{
            ArgSlot<std::tuple_element_t<I, typename Tr::Args>>{&args[I], {}}...};
        HRESULT hr = S_OK;
        [[maybe_unused]] auto prepare = [&](auto& slot, size_t index) {
            if (FAILED(hr)) return;
            hr = slot.prepare();
            if (FAILED(hr)) *badArg = index;
        };
        (prepare(std::get<I>(slots), I), ...);
        if (FAILED(hr)) return hr;
        return (static_cast<C*>(self)->*M)(std::get<I>(slots).get()...);
    }
    (std::make_index_sequence<Tr::kArity>{});
}

inline void TableError(const char*) {} // not constexpr: reaching it fails compilation

} // namespace detail

// One table row. The parameter types are checked against the member's C++
// signature when the table is built, so a table that does not fit its
// interface does not compile.
template <auto M, size_t N>
constexpr DispMember Member(const char* name, DISPID id, DispKind kind,
                            const DispParam (&params)[N]) {
    using Tr = detail::MethodTraits<decltype(M)>;
    static_assert(std::is_base_of_v<IDispatch, typename Tr::Class>, "member of a dual interface");
    static_assert(Tr::kArity == N, "the table lists as many parameters as the member has");
    [&]<size_t... I>(std::index_sequence<I...>) {
        bool ok =
            (detail::ParamMatches<std::tuple_element_t<I, typename Tr::Args>>(params[I]) && ...);
        if (!ok) detail::TableError("dispatch table parameter does not fit the member");
        for (size_t i = 0; i + 1 < N; ++i) {
            if (params[i].flags & kParamRetval) detail::TableError("retval must come last");
        }
    }
    (std::make_index_sequence<N>{});
    return DispMember{name, id, kind, params, static_cast<uint8_t>(N), &detail::Thunk<M>};
}

template <auto M> constexpr DispMember Member(const char* name, DISPID id, DispKind kind) {
    using Tr = detail::MethodTraits<decltype(M)>;
    static_assert(std::is_base_of_v<IDispatch, typename Tr::Class>, "member of a dual interface");
    static_assert(Tr::kArity == 0, "the table lists as many parameters as the member has");
    return DispMember{name, id, kind, nullptr, 0, &detail::Thunk<M>};
}

// Implements IDispatch for the dual interface `Iface` with its table.
template <class Iface, const DispTable& Table> class DispatchImpl : public Iface {
public:
    using Base = Iface;

    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, UINT count, LCID, DISPID* ids) override {
        return DispGetIDsOfNames(Table, iid, names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr) override {
        return DispInvoke(Table, static_cast<IDispatch*>(static_cast<Iface*>(this)), id, iid, flags,
                          params, result, excep, argErr);
    }
};

} // namespace platform::com
