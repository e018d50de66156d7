// VARIANT, the tagged value of automation, and SAFEARRAY, its array, in the
// subset this system uses: empty, null, I2, I4, UI1, R4, R8, BOOL, BSTR,
// DISPATCH, UNKNOWN, ERROR (a missing optional argument), VARIANT, by
// reference, and one-dimensional arrays.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/types.h"

namespace platform::com {

struct IUnknown;
struct IDispatch;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct SAFEARRAYBOUND {
    ULONG cElements = 0;
    LONG lLbound = 0;
};

// One-dimensional only; `vt` is the element type.
struct SAFEARRAY {
    USHORT cDims = 1;
    USHORT fFeatures = 0;
    ULONG cbElements = 0;
    ULONG cLocks = 0;
    void* pvData = nullptr;
    SAFEARRAYBOUND rgsabound[1];
    VARTYPE vt = VT_EMPTY;
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

// Flags of VariantChangeType.
inline constexpr uint16_t VARIANT_NOVALUEPROP = 0x01;
inline constexpr uint16_t VARIANT_ALPHABOOL = 0x02;

void VariantInit(VARIANT* v);
// Frees what the value owns (text, object reference, array) and makes it
// empty; by-reference values own nothing.
HRESULT VariantClear(VARIANT* v);
// Deep copy: text and arrays are duplicated, objects get a reference. `dest`
// is cleared first.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, but a by-reference source is copied as the value it points to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Converts without regard to any locale: numbers are written and read with
// '.' as decimal point, doubles round half to even when they become integers,
// and a value out of range gives DISP_E_OVERFLOW. `dest` may equal `src`.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt);

// ---- SAFEARRAY ---------------------------------------------------------------

// Bytes per element of an array of `vt`; 0 for a type arrays do not hold.
ULONG SafeArrayElementSize(VARTYPE vt);
// Bytes a by-reference value of `vt` points at (a pointer for arrays); 0 for
// a type that values do not carry.
size_t VariantScalarSize(VARTYPE vt);
// Null for a type arrays do not hold, more than one dimension, or no memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count);
// DISP_E_ARRAYISLOCKED while locked; frees the elements' text, references
// and values.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt);
// `dim` counts from 1; any other dimension gives DISP_E_BADINDEX.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* bound);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// Element access by index (within the bounds, else DISP_E_BADINDEX). Put
// takes text and object elements as the pointer itself, others by address;
// copies text and values and takes a reference on objects; Get hands out a
// copy the caller owns.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* index, const void* value);
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* index, void* value);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** copy);

// Owns one VARIANT; clears it when destroyed.
class Variant : public VARIANT {
public:
    Variant() { VariantInit(this); }
    Variant(const Variant& other) : Variant() { VariantCopy(this, &other); }
    Variant(Variant&& other) noexcept : VARIANT(other) { VariantInit(&other); }
    Variant& operator=(const Variant& other) {
        if (this != &other) VariantCopy(this, &other);
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            VariantClear(this);
            static_cast<VARIANT&>(*this) = other;
            VariantInit(&other);
        }
        return *this;
    }
    ~Variant() { VariantClear(this); }

    static Variant I4(LONG value) {
        Variant v;
        v.vt = VT_I4;
        v.lVal = value;
        return v;
    }
    static Variant Text(std::u16string_view text) {
        Variant v;
        v.vt = VT_BSTR;
        v.bstrVal = BstrFromU16(text);
        return v;
    }
    // Takes ownership of a VARIANT's contents, leaving it empty.
    static Variant Take(VARIANT* src) {
        Variant v;
        static_cast<VARIANT&>(v) = *src;
        VariantInit(src);
        return v;
    }
};

} // namespace platform::com
