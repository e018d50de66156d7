// The interfaces of the test server libcomtest.so: a creatable Widget with a
// dual interface (methods, a property with get and put, an optional
// argument, results through retval, an object argument and result, a method
// that fails with error information) and a Part that only a Widget makes.
#pragma once

#include "platform/com/com.h"

namespace testsupport::comtest {

using namespace platform::com;

inline constexpr CLSID CLSID_Widget{
    0x5D3C1A10, 0x7B2E, 0x4C11, {0x9A, 0x41, 0x10, 0x22, 0x33, 0x44, 0x55, 0x01}};
inline constexpr CLSID CLSID_Part{
    0x5D3C1A10, 0x7B2E, 0x4C11, {0x9A, 0x41, 0x10, 0x22, 0x33, 0x44, 0x55, 0x02}};
inline constexpr GUID LIBID_ComTest{
    0x5D3C1A10, 0x7B2E, 0x4C11, {0x9A, 0x41, 0x10, 0x22, 0x33, 0x44, 0x55, 0x00}};

struct IComPart : IDispatch {
    static constexpr IID kIid{
        0x5D3C1A10, 0x7B2E, 0x4C11, {0x9A, 0x41, 0x10, 0x22, 0x33, 0x44, 0x55, 0x12}};
    using Base = IDispatch;
    virtual HRESULT get_Value(LONG* value) = 0; // DISPID 1

protected:
    ~IComPart() = default;
};

struct IComTest : IDispatch {
    static constexpr IID kIid{
        0x5D3C1A10, 0x7B2E, 0x4C11, {0x9A, 0x41, 0x10, 0x22, 0x33, 0x44, 0x55, 0x11}};
    using Base = IDispatch;
    // a + b; b is optional (missing counts 0) and converted to a number.
    virtual HRESULT Add(LONG a, VARIANT b, LONG* sum) = 0; // DISPID 1
    virtual HRESULT get_Name(BSTR* name) = 0;              // DISPID 2
    virtual HRESULT put_Name(BSTR name) = 0;               // DISPID 2
    virtual HRESULT Echo(BSTR text, BSTR* copy) = 0;       // DISPID 3
    // Fails with `code` and error information whose description is `text`.
    virtual HRESULT Fail(LONG code, BSTR text) = 0; // DISPID 4
    // A new Part whose Value is `value`.
    virtual HRESULT MakePart(LONG value, IComPart** part) = 0;  // DISPID 5
    virtual HRESULT PartValue(IComPart* part, LONG* value) = 0; // DISPID 6
    virtual HRESULT get_Flag(VARIANT_BOOL* flag) = 0;           // DISPID 7
    virtual HRESULT put_Flag(VARIANT_BOOL flag) = 0;            // DISPID 7
    // The string's length and its first character through out parameters.
    virtual HRESULT Measure(BSTR text, LONG* length, BSTR* first) = 0; // DISPID 8
    virtual HRESULT get_Scale(double* scale) = 0;                      // DISPID 9
    virtual HRESULT put_Scale(double scale) = 0;                       // DISPID 9
    virtual HRESULT get_Bytes(SAFEARRAY** bytes) = 0;                  // DISPID 10
    virtual HRESULT put_Bytes(SAFEARRAY* bytes) = 0;                   // DISPID 10
    // The part's Value plus `add`: an object argument before another one.
    virtual HRESULT PartPlus(IComPart* part, LONG add, LONG* value) = 0; // DISPID 11

protected:
    ~IComTest() = default;
};

} // namespace testsupport::comtest
