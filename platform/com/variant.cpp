/*
 * Implements the lifetime, copying and conversion of VARIANT values and the one-dimensional
 * SAFEARRAY they can hold. A conversion first copies the source, following a reference, into a
 * private value, builds the result from it, and replaces the destination only once that has
 * worked. Most numeric conversions pass through a double, so rounding and range checks sit in one
 * place. Variants and arrays call each other: clearing or copying a variant destroys or copies its
 * array, and array elements may be variants again. Strings are duplicated, objects gain a
 * reference, and by-reference values are never freed here.
 */
#include "platform/com/variant.h"
#include "platform/com/interfaces.h"

#include "platform/text/text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace platform::com {
namespace {

// Decides which type tags copying and conversion accept. An array needs an element type with a
// size and no flags beyond array and by-reference. VT_VARIANT on its own is refused and valid only
// behind a reference or as an array element; a reference to VT_EMPTY or VT_NULL is refused too, as
// there is nothing to point at.
bool IsKnownType(VARTYPE vt) {
    VARTYPE base = vt & VT_TYPEMASK;
    if (vt & VT_ARRAY)
        return SafeArrayElementSize(base) != 0 && !(vt & ~(VT_ARRAY | VT_BYREF | VT_TYPEMASK));
    if (vt & VT_BYREF) return base == VT_VARIANT || VariantScalarSize(base) != 0;
    return base == VT_EMPTY || base == VT_NULL || VariantScalarSize(base) != 0;
}

// A double as its shortest round-tripping text with at most 15 significant
// digits, as automation writes doubles: "0.1", "1E+20".
std::string DoubleText(double d) {
    // Ample room: with 15 digits, a sign, a point and an exponent such as e-308, the text stays
    // well below 64 characters.
    char buf[64];
    // The general format drops trailing zeros and switches to an exponent for large or tiny
    // values: 2.0 / 3 gives 0.666666666666667, and 1e20 gives 1e+20 before the letter is raised.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    for (char& c : s) {
        if (c == 'e') c = 'E';
    }
    return s;
}

// Round half to even, then range-check.
template <class Int> HRESULT DoubleToInt(double d, Int* out) {
    // Must come first: both range comparisons below are false for NaN, so it would reach the cast.
    if (std::isnan(d)) return DISP_E_OVERFLOW;
    double r = std::nearbyint(d); // default rounding mode: half to even
    // The rounded value is what has to fit. For VT_I2, 32767.4 becomes 32767 and passes, while
    // 32767.5 becomes 32768 and overflows. The limits are compared as doubles, before the cast,
    // because casting a value out of range is undefined.
    if (r < double(std::numeric_limits<Int>::min()) || r > double(std::numeric_limits<Int>::max()))
        return DISP_E_OVERFLOW;
    *out = Int(r);
    return S_OK;
}

// A numeric value of any numeric source as a double; false when not numeric.
HRESULT SourceAsDouble(const VARIANT& v, double* out) {
    switch (v.vt) {
    case VT_EMPTY:
        *out = 0;
        return S_OK;
    case VT_I2:
        *out = v.iVal;
        return S_OK;
    case VT_I4:
        *out = v.lVal;
        return S_OK;
    case VT_UI1:
        *out = v.bVal;
        return S_OK;
    case VT_R4:
        *out = v.fltVal;
        return S_OK;
    case VT_R8:
        *out = v.dblVal;
        return S_OK;
    case VT_BOOL:
        *out = v.boolVal ? -1 : 0;
        return S_OK;
    // Text is trimmed of blanks and tabs, so " -7 " is parsed as "-7". The words True and False
    // count as numbers in any case, with the same -1 and 0 as VT_BOOL.
    case VT_BSTR: {
        std::string s = text::Utf16ToCp1252(BstrView(v.bstrVal));
        size_t b = s.find_first_not_of(" \t");
        size_t e = s.find_last_not_of(" \t");
        // Empty or all blank. Without this return the subtraction below would work on npos.
        if (b == std::string::npos) return DISP_E_TYPEMISMATCH;
        std::string_view t(s.data() + b, e - b + 1);
        if (text::EqualsNoCase(t, "True")) {
            *out = -1;
            return S_OK;
        }
        if (text::EqualsNoCase(t, "False")) {
            *out = 0;
            return S_OK;
        }
        auto d = text::ParseDouble(t);
        // Text that parses to infinity or NaN is treated as no number at all, so it reports a
        // mismatch and not an overflow.
        if (!d || !std::isfinite(*d)) return DISP_E_TYPEMISMATCH;
        *out = *d;
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Stores new text in dest without clearing it, so dest must own nothing. It is left untouched when
// the allocation fails.
HRESULT SetBstr(VARIANT* dest, std::string_view ascii) {
    BSTR b = BstrFromU16(text::Widen(ascii));
    if (b == nullptr) return E_OUTOFMEMORY;
    dest->vt = VT_BSTR;
    dest->bstrVal = b;
    return S_OK;
}

// Converts a non-reference source into `dest` (already empty).
HRESULT Convert(VARIANT* dest, const VARIANT& src, uint16_t flags, VARTYPE vt) {
    // Comes before the refusals below, so that VT_NULL, VT_ERROR and arrays can still be converted
    // to their own type, as a plain copy.
    if (src.vt == vt) return VariantCopy(dest, &src);
    if (src.vt == VT_NULL || src.vt == VT_ERROR || (src.vt & VT_ARRAY) || (vt & VT_ARRAY))
        return DISP_E_TYPEMISMATCH;
    switch (vt) {
    case VT_EMPTY:
        return S_OK;
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_R4:
    case VT_R8:
    case VT_BOOL: {
        if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
        double d;
        HRESULT hr = SourceAsDouble(src, &d);
        if (FAILED(hr)) return hr;
        // The number is built aside, and its tag is set only after the range check, so a failure
        // leaves dest empty.
        VARIANT r;
        VariantInit(&r);
        switch (vt) {
        case VT_I2:
            hr = DoubleToInt(d, &r.iVal);
            break;
        case VT_I4:
            hr = DoubleToInt(d, &r.lVal);
            break;
        case VT_UI1:
            hr = DoubleToInt(d, &r.bVal);
            break;
        case VT_R4:
            // Checked before narrowing: 1e39 or an infinity is an overflow, while NaN compares
            // false and stays NaN.
            if (std::fabs(d) > double(std::numeric_limits<float>::max()))
                hr = DISP_E_OVERFLOW;
            else
                r.fltVal = float(d);
            break;
        case VT_R8:
            r.dblVal = d;
            break;
        case VT_BOOL:
            // Every nonzero number is true, including fractions: the test sees the unrounded 0.5.
            r.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        }
        if (FAILED(hr)) return hr;
        r.vt = vt;
        *dest = r;
        return S_OK;
    }
    case VT_BSTR:
        switch (src.vt) {
        case VT_EMPTY:
            return SetBstr(dest, "");
        case VT_I2:
            return SetBstr(dest, text::FormatInt(src.iVal));
        case VT_I4:
            return SetBstr(dest, text::FormatInt(src.lVal));
        case VT_UI1:
            return SetBstr(dest, text::FormatInt(src.bVal));
        case VT_R4:
            return SetBstr(dest, DoubleText(src.fltVal));
        case VT_R8:
            return SetBstr(dest, DoubleText(src.dblVal));
        case VT_BOOL:
            if (flags & VARIANT_ALPHABOOL) return SetBstr(dest, src.boolVal ? "True" : "False");
            return SetBstr(dest, src.boolVal ? "-1" : "0");
        default:
            return DISP_E_TYPEMISMATCH;
        }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        // An empty source becomes a null object pointer of the wanted type.
        if (src.vt == VT_EMPTY) {
            dest->vt = vt;
            dest->punkVal = nullptr;
            return S_OK;
        }
        if (src.vt != VT_DISPATCH && src.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
        // There is no object to query; null stays null and only the tag changes.
        if (src.punkVal == nullptr) {
            dest->vt = vt;
            dest->punkVal = nullptr;
            return S_OK;
        }
        void* p = nullptr;
        HRESULT hr =
            src.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
        if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        dest->vt = vt;
        dest->punkVal = static_cast<IUnknown*>(p);
        return S_OK;
    }
    // Reached for VT_NULL and VT_ERROR as targets: known types, but nothing other than themselves
    // converts to them.
    default:
        return DISP_E_BADVARTYPE;
    }
}

} // namespace

// Overwrites without releasing, so it is for fresh storage or for values whose content has been
// moved or freed. Zeroing everything also makes the pointer members null.
void VariantInit(VARIANT* v) {
    if (v == nullptr) return;
    std::memset(static_cast<void*>(v), 0, sizeof(VARIANT));
    v->vt = VT_EMPTY;
}

// Frees what the variant owns and makes it empty, so clearing twice is harmless. When a locked
// array cannot be destroyed, the variant is left unchanged and still owns it; callers must pass
// that failure on before writing over it.
HRESULT VariantClear(VARIANT* v) {
    if (v == nullptr) return E_INVALIDARG;
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            if (v->parray != nullptr) {
                HRESULT hr = SafeArrayDestroy(v->parray);
                if (FAILED(hr)) return hr;
            }
        } else {
            switch (v->vt) {
            case VT_BSTR:
                SysFreeString(v->bstrVal);
                break;
            case VT_DISPATCH:
            case VT_UNKNOWN:
                if (v->punkVal != nullptr) v->punkVal->Release();
                break;
            default:
                break;
            }
        }
    }
    VariantInit(v);
    return S_OK;
}

// The type is checked before dest is cleared, so an unknown source leaves the old value in place.
// After that point a failed allocation leaves dest empty.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    // Clearing dest would otherwise free the very value about to be copied.
    if (dest == src) return S_OK;
    if (!IsKnownType(src->vt)) return DISP_E_BADVARTYPE;
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    // Starts as a bitwise copy that still shares the source's pointers. The branches below replace
    // the array or string with a duplicate, or add the reference the copy needs.
    VARIANT r = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            if (src->parray != nullptr) {
                hr = SafeArrayCopy(src->parray, &r.parray);
                if (FAILED(hr)) return hr;
            }
        } else if (src->vt == VT_BSTR) {
            if (src->bstrVal != nullptr) {
                // Copied by byte length, so embedded zeros and an odd last byte survive.
                r.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal),
                                                  SysStringByteLen(src->bstrVal));
                if (r.bstrVal == nullptr) return E_OUTOFMEMORY;
            }
        } else if (src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) {
            if (src->punkVal != nullptr) src->punkVal->AddRef();
        }
    }
    *dest = r;
    return S_OK;
}

// Like VariantCopy, but a reference is followed one level and dest receives a value of its own.
// With VT_BYREF | VT_BSTR, the string pointer is read through the reference and its text then
// duplicated.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
    if (!IsKnownType(src->vt)) return DISP_E_BADVARTYPE;
    if (src->byref == nullptr) return E_INVALIDARG;
    VARTYPE base = src->vt & ~VT_BYREF;
    if (base == VT_VARIANT) {
        const VARIANT* inner = src->pvarVal;
        if (inner->vt & VT_BYREF) return E_INVALIDARG; // a reference to a reference
        if (inner == dest) return S_OK;
        // Also works when dest is src: the inner pointer has been read already, and clearing a
        // reference frees nothing.
        return VariantCopy(dest, inner);
    }
    VARIANT shallow;
    VariantInit(&shallow);
    shallow.vt = base;
    // Borrows the referenced value without owning it, so shallow must never be cleared. The value
    // members share one address, which lets a single copy of the right size serve all types; for
    // an array it copies only the pointer.
    std::memcpy(&shallow.lVal, src->byref, VariantScalarSize(base));
    if (dest == src) {
        // Copy out before clearing, the reference stays with its owner.
        VARIANT tmp;
        VariantInit(&tmp);
        HRESULT hr = VariantCopy(&tmp, &shallow);
        if (FAILED(hr)) return hr;
        *dest = tmp;
        return S_OK;
    }
    return VariantCopy(dest, &shallow);
}

// On failure dest keeps its old value, because it is cleared only when the result is ready. That
// also allows dest to be src: for "15" to VT_I2 the text is copied, converted to 15, and only then
// freed.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    // A result is always a value; a reference would need storage that nobody here provides.
    if (!IsKnownType(vt) || (vt & VT_BYREF)) return DISP_E_BADVARTYPE;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = VariantCopyInd(&value, src);
    if (FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    hr = Convert(&result, value, flags, vt);
    // Released whether or not the conversion worked: the result never shares ownership with this
    // copy.
    VariantClear(&value);
    if (FAILED(hr)) return hr;
    if (dest == src) {
        VariantClear(dest);
    } else {
        hr = VariantClear(dest);
        if (FAILED(hr)) {
            // dest holds a locked array and keeps it, so the finished result has to be dropped.
            VariantClear(&result);
            return hr;
        }
    }
    *dest = result;
    return S_OK;
}

// Frees the three strings and resets every field, so a second call finds only null strings.
void ClearExcepInfo(EXCEPINFO* info) {
    if (info == nullptr) return;
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrHelpFile);
    *info = EXCEPINFO{};
}

// The size of a value as it sits in a variant or behind a reference. Zero means there is no such
// value, which IsKnownType relies on to reject tags. An array counts as its pointer, whatever its
// element type.
size_t VariantScalarSize(VARTYPE vt) {
    if (vt & VT_ARRAY) return sizeof(SAFEARRAY*);
    switch (vt) {
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_R8:
        return 8;
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(void*);
    default:
        return 0;
    }
}

// ---- SAFEARRAY ---------------------------------------------------------------

ULONG SafeArrayElementSize(VARTYPE vt) {
    // Arrays cannot be elements themselves; a VT_VARIANT element can hold one instead.
    if (vt & VT_ARRAY) return 0;
    if (vt == VT_VARIANT) return sizeof(VARIANT);
    return static_cast<ULONG>(VariantScalarSize(vt));
}

// Returns null for every kind of failure: more than one dimension, an element type without size,
// bounds out of range or no memory. Zero elements are allowed and need no data block.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds) {
    if (cDims != 1 || bounds == nullptr) return nullptr;
    ULONG size = SafeArrayElementSize(vt);
    if (size == 0) return nullptr;
    // The upper bound must be representable.
    if (bounds[0].cElements > 0 &&
        int64_t(bounds[0].lLbound) + int64_t(bounds[0].cElements) - 1 > INT32_MAX)
        return nullptr;
    SAFEARRAY* psa = new (std::nothrow) SAFEARRAY;
    if (psa == nullptr) return nullptr;
    psa->cbElements = size;
    psa->rgsabound[0] = bounds[0];
    psa->vt = vt;
    size_t bytes = size_t(size) * bounds[0].cElements;
    if (bytes > 0) {
        // The zeros matter: they are null strings, null objects and empty variants, so elements
        // never written can be cleared like any others.
        psa->pvData = std::calloc(bounds[0].cElements, size);
        if (psa->pvData == nullptr) {
            delete psa;
            return nullptr;
        }
    }
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count) {
    SAFEARRAYBOUND b{count, lowerBound};
    return SafeArrayCreate(vt, 1, &b);
}

namespace {

// Takes an offset from zero, not a caller's index, and checks nothing; Offset turns one into the
// other.
void* ElementAt(SAFEARRAY* psa, size_t i) {
    return static_cast<char*>(psa->pvData) + i * psa->cbElements;
}

// Releases what the element owns but leaves a string or object pointer in its slot, so the caller
// must overwrite or free that slot next.
void ClearElement(VARTYPE vt, void* p) {
    switch (vt) {
    case VT_BSTR:
        SysFreeString(*static_cast<BSTR*>(p));
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        if (*static_cast<IUnknown**>(p) != nullptr) (*static_cast<IUnknown**>(p))->Release();
        break;
    case VT_VARIANT:
        VariantClear(static_cast<VARIANT*>(p));
        break;
    default:
        break;
    }
}

// Copies one element into raw (zeroed) storage.
HRESULT CopyElement(VARTYPE vt, void* dest, const void* src, ULONG size) {
    switch (vt) {
    case VT_BSTR: {
        BSTR s = *static_cast<const BSTR*>(src);
        BSTR d = nullptr;
        if (s != nullptr) {
            d = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
            if (d == nullptr) return E_OUTOFMEMORY;
        }
        *static_cast<BSTR*>(dest) = d;
        return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown* u = *static_cast<IUnknown* const*>(src);
        if (u != nullptr) u->AddRef();
        *static_cast<IUnknown**>(dest) = u;
        return S_OK;
    }
    case VT_VARIANT:
        // VariantCopy clears its destination first, so that must be a valid empty variant even if
        // the storage held something else.
        VariantInit(static_cast<VARIANT*>(dest));
        return VariantCopy(static_cast<VARIANT*>(dest), static_cast<const VARIANT*>(src));
    default:
        std::memcpy(dest, src, size);
        return S_OK;
    }
}

HRESULT Offset(SAFEARRAY* psa, const LONG* index, size_t* offset) {
    if (psa == nullptr || index == nullptr) return E_INVALIDARG;
    // Widened to 64 bits so that extreme indexes cannot wrap. With lower bound 5 and 3 elements,
    // index 6 gives 1, while 4 gives -1 and 8 gives 3, both refused.
    int64_t i = int64_t(*index) - psa->rgsabound[0].lLbound;
    if (i < 0 || i >= int64_t(psa->rgsabound[0].cElements)) return DISP_E_BADINDEX;
    *offset = size_t(i);
    return S_OK;
}

} // namespace

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (psa == nullptr) return S_OK;
    // Tested before anything is freed, so a locked array stays fully usable. Null counts as
    // already destroyed.
    if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    for (size_t i = 0; i < psa->rgsabound[0].cElements; ++i)
        ClearElement(psa->vt, ElementAt(psa, i));
    std::free(psa->pvData);
    delete psa;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
    return psa == nullptr ? 0 : psa->cDims;
}
UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa == nullptr ? 0 : psa->cbElements;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt) {
    if (psa == nullptr || vt == nullptr) return E_INVALIDARG;
    *vt = psa->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* bound) {
    if (psa == nullptr || bound == nullptr) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = psa->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* bound) {
    if (psa == nullptr || bound == nullptr) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = LONG(int64_t(psa->rgsabound[0].lLbound) + int64_t(psa->rgsabound[0].cElements) - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (psa == nullptr) return E_INVALIDARG;
    if (psa->cLocks >= 65535) return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (psa == nullptr) return E_INVALIDARG;
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

// The pointer stays usable while the lock is held, because SafeArrayDestroy refuses a locked
// array. Each successful call needs one SafeArrayUnaccessData.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
    if (psa == nullptr || data == nullptr) return E_INVALIDARG;
    HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr)) return hr;
    *data = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    return SafeArrayUnlock(psa);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* index, const void* value) {
    size_t i;
    HRESULT hr = Offset(psa, index, &i);
    if (FAILED(hr)) return hr;
    if (value == nullptr) return E_INVALIDARG;
    // Text and object elements are passed as the pointer itself, every other
    // type as a pointer to the value.
    const void* src = value;
    // CopyElement expects the address of an element. For these types value already is the element,
    // so the address of the parameter is passed.
    if (psa->vt == VT_BSTR || psa->vt == VT_DISPATCH || psa->vt == VT_UNKNOWN) src = &value;
    alignas(VARIANT) char fresh[sizeof(VARIANT)] = {};
    // The new element is made before the old one is released. A failed copy leaves the array as it
    // was, and an element may be assigned its own current text.
    hr = CopyElement(psa->vt, fresh, src, psa->cbElements);
    if (FAILED(hr)) return hr;
    ClearElement(psa->vt, ElementAt(psa, i));
    // Moves ownership into the slot; fresh must not be cleared afterwards.
    std::memcpy(ElementAt(psa, i), fresh, psa->cbElements);
    return S_OK;
}

// Hands out a copy that the caller must free or release. Whatever value held before is
// overwritten, not released.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* index, void* value) {
    size_t i;
    HRESULT hr = Offset(psa, index, &i);
    if (FAILED(hr)) return hr;
    if (value == nullptr) return E_INVALIDARG;
    return CopyElement(psa->vt, value, ElementAt(psa, i), psa->cbElements);
}

// Copies every element by its own rule, so strings are duplicated and objects gain a reference.
// The output is null on any failure after the argument check.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** copy) {
    if (psa == nullptr || copy == nullptr) return E_INVALIDARG;
    *copy = nullptr;
    SAFEARRAY* c = SafeArrayCreate(psa->vt, 1, psa->rgsabound);
    if (c == nullptr) return E_OUTOFMEMORY;
    for (size_t i = 0; i < psa->rgsabound[0].cElements; ++i) {
        HRESULT hr = CopyElement(psa->vt, ElementAt(c, i), ElementAt(psa, i), psa->cbElements);
        if (FAILED(hr)) {
            // Elements not reached yet are still zero, so destroying the half-filled copy releases
            // just what was copied.
            SafeArrayDestroy(c);
            return hr;
        }
    }
    *copy = c;
    return S_OK;
}

} // namespace platform::com
