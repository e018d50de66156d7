// The basic types of our component object model: result codes, the integer
// types the interfaces are declared with, and the 128-bit identifiers that
// name classes, interfaces and libraries, with their braced text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::com {

using HRESULT = int32_t;
using SCODE = int32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using DISPID = int32_t;
using LCID = uint32_t;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using OLECHAR = char16_t;
using BSTR = char16_t*;

// True is -1, all sixteen bits set, so `~VARIANT_TRUE` is VARIANT_FALSE. A C++ `true` converts to
// 1 and does not compare equal to this constant; assign `flag ? VARIANT_TRUE : VARIANT_FALSE`, and
// test against VARIANT_FALSE.
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Severity goes to bit 31, the facility starts at bit 16 and the code fills the low 16 bits: (1,
// 7, 5) gives 0x80070005, which is E_ACCESSDENIED. Only `code` is masked, so a facility above
// 0x7FFF would spill into the severity bit.
constexpr HRESULT MakeHresult(uint32_t severity, uint32_t facility, uint32_t code) {
    return static_cast<HRESULT>((severity << 31) | (facility << 16) | (code & 0xFFFF));
}
// The severity bit is the sign bit of the signed HRESULT, so a sign test is enough. S_FALSE passes
// too; a caller that must tell it from S_OK has to compare the value itself.
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// Keeps the bit pattern of a code written in unsigned hex: 0x80004005 becomes -2147467259, which
// FAILED recognises by its sign.
constexpr HRESULT HresultOf(uint32_t value) {
    return static_cast<HRESULT>(value);
}

inline constexpr HRESULT S_OK = 0;
// A success code that carries a "no" or "nothing there": CanUnloadNow returns it while locks
// remain.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HresultOf(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = HresultOf(0x80004002);
inline constexpr HRESULT E_POINTER = HresultOf(0x80004003);
inline constexpr HRESULT E_ABORT = HresultOf(0x80004004);
inline constexpr HRESULT E_FAIL = HresultOf(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = HresultOf(0x8000FFFF);
// From here to E_INVALIDARG the facility is 7 and the low 16 bits hold a Win32 error number, e.g.
// 0x57 is 87, invalid parameter.
inline constexpr HRESULT E_ACCESSDENIED = HresultOf(0x80070005);
inline constexpr HRESULT E_HANDLE = HresultOf(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = HresultOf(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = HresultOf(0x80070057);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = HresultOf(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HresultOf(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = HresultOf(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = HresultOf(0x80040151);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HresultOf(0x80040154);
inline constexpr HRESULT SELFREG_E_TYPELIB = HresultOf(0x80040200);
// Also what the registration entry points return when an exception reaches them, since none may
// cross the C boundary.
inline constexpr HRESULT SELFREG_E_CLASS = HresultOf(0x80040201);
inline constexpr HRESULT CO_E_CLASSSTRING = HresultOf(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = HresultOf(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = HresultOf(0x800401F9);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = HresultOf(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = HresultOf(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = HresultOf(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HresultOf(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = HresultOf(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = HresultOf(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = HresultOf(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = HresultOf(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = HresultOf(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = HresultOf(0x8002000B);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = HresultOf(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = HresultOf(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = HresultOf(0x8002000F);
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = HresultOf(0x8002801C);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = HresultOf(0x8002801D);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = HresultOf(0x8002802B);

// A 128-bit identifier of a class, an interface or a type library.
struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    // Plain bytes in text order, covering the last two groups: "B31D-00DD010662DA" is B3 1D 00 DD
    // 01 06 62 DA. The three fields before it are integers, so their bytes in memory follow the
    // host's byte order.
    uint8_t Data4[8] = {};

    // The integers are compared first because they usually settle it: IUnknown, IDispatch and
    // IClassFactory differ only in Data1.
    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i) {
            if (a.Data4[i] != b.Data4[i]) return false;
        }
        return true;
    }
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{};

inline bool IsEqualGUID(const GUID& a, const GUID& b) {
    return a == b;
}

// "{6B29FC40-CA47-1067-B31D-00DD010662DA}": braced, upper-case hex digits.
std::string GuidToString(const GUID& guid);
std::u16string GuidToU16String(const GUID& guid);
// Reads the braced form, hex digits in either case; nullopt for anything else
// (no braces, wrong groups, stray characters).
std::optional<GUID> GuidFromString(std::string_view text);
// The all-zero identifier in braces is valid text and yields GUID_NULL, so test the optional
// itself to detect failure.
std::optional<GUID> GuidFromString(std::u16string_view text);

} // namespace platform::com
