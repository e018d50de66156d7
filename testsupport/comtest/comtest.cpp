// The test server: what a real server library looks like, small.
#include "testsupport/comtest/comtest.h"

#include <cmath>
#include <string>

namespace testsupport::comtest {
namespace {

// Builds a small COM server from constant tables and two classes. The member tables tie each
// interface method to a name, a DISPID, a kind and a parameter list, and DispatchImpl takes them
// as template arguments. gModule holds the class and type library entries, and CreateWidget,
// reached through the class entry, makes a Widget. A Widget in turn makes Parts, passing on its
// own module. Each object keeps its own state; nothing is shared between Widgets but the module
// and the constant tables.
constexpr char16_t kWidgetSource[] = u"ComTest.Widget.1";

constexpr DispParam kLongRet[] = {{VT_I4, kParamRetval}};
constexpr DispMember kPartMembers[] = {
    Member<&IComPart::get_Value>("Value", 1, DispKind::PropertyGet, kLongRet),
};
constexpr DispTable kPartTable = MakeDispTable<IComPart>(kPartMembers);

// Each list follows the method's C++ signature, one entry per parameter in the same order, with
// the result last. The optional entry is the VARIANT that Add() tests for a missing argument.
constexpr DispParam kAddParams[] = {{VT_I4}, {VT_VARIANT, kParamOptional}, {VT_I4, kParamRetval}};
constexpr DispParam kBstrRet[] = {{VT_BSTR, kParamRetval}};
constexpr DispParam kBstrIn[] = {{VT_BSTR}};
constexpr DispParam kEchoParams[] = {{VT_BSTR}, {VT_BSTR, kParamRetval}};
constexpr DispParam kFailParams[] = {{VT_I4}, {VT_BSTR}};
constexpr DispParam kMakePartParams[] = {{VT_I4}, {VT_DISPATCH, kParamRetval}};
constexpr DispParam kPartValueParams[] = {{VT_DISPATCH}, {VT_I4, kParamRetval}};
constexpr DispParam kBoolRet[] = {{VT_BOOL, kParamRetval}};
constexpr DispParam kBoolIn[] = {{VT_BOOL}};
// Two results come back here, so both are plain out parameters and neither is marked as the return
// value.
constexpr DispParam kMeasureParams[] = {{VT_BSTR}, {VT_I4, kParamOut}, {VT_BSTR, kParamOut}};
constexpr DispParam kDoubleRet[] = {{VT_R8, kParamRetval}};
constexpr DispParam kDoubleIn[] = {{VT_R8}};
constexpr DispParam kBytesRet[] = {{VT_ARRAY | VT_UI1, kParamRetval}};
constexpr DispParam kBytesIn[] = {{VT_ARRAY | VT_UI1}};
constexpr DispParam kPartPlusParams[] = {{VT_DISPATCH}, {VT_I4}, {VT_I4, kParamRetval}};

// A property's get and put share one name and one DISPID and differ only in kind, so Name appears
// twice as 2. The numbers must agree with the DISPID notes beside the interface's methods.
constexpr DispMember kWidgetMembers[] = {
    Member<&IComTest::Add>("Add", 1, DispKind::Method, kAddParams),
    Member<&IComTest::get_Name>("Name", 2, DispKind::PropertyGet, kBstrRet),
    Member<&IComTest::put_Name>("Name", 2, DispKind::PropertyPut, kBstrIn),
    Member<&IComTest::Echo>("Echo", 3, DispKind::Method, kEchoParams),
    Member<&IComTest::Fail>("Fail", 4, DispKind::Method, kFailParams),
    Member<&IComTest::MakePart>("MakePart", 5, DispKind::Method, kMakePartParams),
    Member<&IComTest::PartValue>("PartValue", 6, DispKind::Method, kPartValueParams),
    Member<&IComTest::get_Flag>("Flag", 7, DispKind::PropertyGet, kBoolRet),
    Member<&IComTest::put_Flag>("Flag", 7, DispKind::PropertyPut, kBoolIn),
    Member<&IComTest::Measure>("Measure", 8, DispKind::Method, kMeasureParams),
    Member<&IComTest::get_Scale>("Scale", 9, DispKind::PropertyGet, kDoubleRet),
    Member<&IComTest::put_Scale>("Scale", 9, DispKind::PropertyPut, kDoubleIn),
    Member<&IComTest::get_Bytes>("Bytes", 10, DispKind::PropertyGet, kBytesRet),
    Member<&IComTest::put_Bytes>("Bytes", 10, DispKind::PropertyPut, kBytesIn),
    Member<&IComTest::PartPlus>("PartPlus", 11, DispKind::Method, kPartPlusParams),
};
constexpr DispTable kWidgetTable = MakeDispTable<IComTest>(kWidgetMembers);

// Declared ahead because the class table needs its address, while its body needs Widget, which is
// defined further down.
HRESULT CreateWidget(ServerModule& module, REFIID iid, void** object);

// Part has no creation function and no threading model: a client gets one from Widget::MakePart()
// instead.
const ClassEntry kClasses[] = {
    {&CLSID_Widget, "ComTest.Widget", 1, "Widget Class", "Apartment", &CreateWidget},
    {&CLSID_Part, "ComTest.Part", 1, "Part Class", nullptr, nullptr},
};
const InterfaceEntry kInterfaces[] = {
    {&IComTest::kIid, "IComTest"},
    {&IComPart::kIid, "IComPart"},
};
// The 2 is the length of kInterfaces, given by hand; a new interface entry needs it raised too.
const TypeLibEntry kTypeLib{&LIBID_ComTest, 1, 0, "ComTest 1.0 Type Library", kInterfaces, 2};

// The 2 counts the entries of kClasses and must change with that table.
ServerModule gModule(kClasses, 2, &kTypeLib);

class Part final : public ComObject<DispatchImpl<IComPart, kPartTable>> {
public:
    Part(ServerModule& module, LONG value) : ComObject(module), value_(value) {}
    HRESULT get_Value(LONG* value) override {
        if (value == nullptr) return E_POINTER;
        *value = value_;
        return S_OK;
    }

private:
    LONG value_;
};

// SupportErrorInfoFor names the same interface as the ReportError() calls below; keep the two in
// step when adding an interface.
class Widget final
    : public ComObject<DispatchImpl<IComTest, kWidgetTable>, SupportErrorInfoFor<IComTest>> {
public:
    explicit Widget(ServerModule& module) : ComObject(module) {}

    // The addition is done unsigned so that it wraps instead of overflowing a signed LONG:
    // 2147483647 plus 1 gives -2147483648.
    HRESULT Add(LONG a, VARIANT b, LONG* sum) override {
        if (sum == nullptr) return E_POINTER;
        LONG extra = 0;
        // An omitted optional argument arrives as VT_ERROR with DISP_E_PARAMNOTFOUND and counts as
        // 0. Anything else is converted into a separate Variant, leaving the caller's b as it was;
        // the string "5" added to 2 gives 7.
        if (!(b.vt == VT_ERROR && b.scode == DISP_E_PARAMNOTFOUND)) {
            Variant n;
            HRESULT hr = VariantChangeType(&n, &b, 0, VT_I4);
            if (FAILED(hr)) return ReportError(IComTest::kIid, kWidgetSource, u"Not a number", hr);
            extra = n.lVal;
        }
        *sum = LONG(uint32_t(a) + uint32_t(extra));
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = BstrFromU16(name_);
        return S_OK;
    }
    HRESULT put_Name(BSTR name) override {
        name_ = BstrView(name);
        return S_OK;
    }
    HRESULT Echo(BSTR text, BSTR* copy) override {
        if (copy == nullptr) return E_POINTER;
        *copy = BstrFromU16(BstrView(text));
        return S_OK;
    }
    HRESULT Fail(LONG code, BSTR text) override {
        return ReportError(IComTest::kIid, kWidgetSource, BstrView(text), HRESULT(code));
    }
    HRESULT MakePart(LONG value, IComPart** part) override {
        // CreateObject() fills a void**, so the IID passed here must be that of the pointer type
        // behind the cast.
        return CreateObject<Part>(module(), IComPart::kIid, reinterpret_cast<void**>(part), value);
    }
    // Only the part is checked here; a null value pointer is left for the part's get_Value() to
    // refuse. Unlike PartPlus(), a null part is reported with error information.
    HRESULT PartValue(IComPart* part, LONG* value) override {
        if (part == nullptr)
            return ReportError(IComTest::kIid, kWidgetSource, u"No part", E_POINTER);
        return part->get_Value(value);
    }
    // VARIANT_TRUE is -1, so the bool is mapped explicitly; a plain cast would give 1.
    HRESULT get_Flag(VARIANT_BOOL* flag) override {
        if (flag == nullptr) return E_POINTER;
        *flag = flag_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_Flag(VARIANT_BOOL flag) override {
        flag_ = flag == VARIANT_TRUE;
        return S_OK;
    }
    // For "abc" the results are 3 and "a"; an empty string gives 0 and an empty string, since
    // substr(0, 1) accepts a view of length zero.
    HRESULT Measure(BSTR text, LONG* length, BSTR* first) override {
        if (length == nullptr || first == nullptr) return E_POINTER;
        *length = LONG(SysStringLen(text));
        SysFreeString(*first);
        *first = BstrFromU16(BstrView(text).substr(0, 1));
        return S_OK;
    }
    HRESULT get_Scale(double* scale) override {
        if (scale == nullptr) return E_POINTER;
        *scale = scale_;
        return S_OK;
    }
    HRESULT put_Scale(double scale) override {
        scale_ = scale;
        return S_OK;
    }
    // The vector starts at index 0, so i serves both the array and bytes_. With no bytes stored,
    // an array of zero elements is requested and the loop doesn't run.
    HRESULT get_Bytes(SAFEARRAY** bytes) override {
        if (bytes == nullptr) return E_POINTER;
        *bytes = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes_.size()));
        if (*bytes == nullptr) return E_OUTOFMEMORY;
        for (LONG i = 0; i < LONG(bytes_.size()); ++i)
            SafeArrayPutElement(*bytes, &i, &bytes_[size_t(i)]);
        return S_OK;
    }
    HRESULT put_Bytes(SAFEARRAY* bytes) override {
        if (bytes == nullptr) return E_INVALIDARG;
        // These starting values describe an empty range: should neither bound be read, hi - lo + 1
        // is 0.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(bytes, 1, &lo);
        SafeArrayGetUBound(bytes, 1, &hi);
        if (lo != 0)
            return ReportError(IComTest::kIid, kWidgetSource, u"Lower bound is not zero",
                               E_INVALIDARG);
        void* data = nullptr;
        HRESULT hr = SafeArrayAccessData(bytes, &data);
        if (FAILED(hr)) return hr;
        const auto* p = static_cast<const unsigned char*>(data);
        // The upper bound is inclusive, so bounds 0 and 4 give 5 bytes. The 64-bit arithmetic
        // keeps the + 1 from overflowing at the largest LONG. The bytes are copied before the
        // array is released, so bytes_ doesn't depend on the caller's memory.
        bytes_.assign(p, p + (int64_t(hi) - lo + 1));
        SafeArrayUnaccessData(bytes);
        return S_OK;
    }

    HRESULT PartPlus(IComPart* part, LONG add, LONG* value) override {
        if (part == nullptr || value == nullptr) return E_POINTER;
        // The part's value goes to a local first, so a failing get_Value() leaves the caller's
        // *value untouched.
        LONG v = 0;
        HRESULT hr = part->get_Value(&v);
        if (FAILED(hr)) return hr;
        *value = LONG(uint32_t(v) + uint32_t(add));
        return S_OK;
    }

private:
    std::u16string name_;
    bool flag_ = false;
    double scale_ = 1.0;
    std::string bytes_;
};

HRESULT CreateWidget(ServerModule& module, REFIID iid, void** object) {
    return CreateObject<Widget>(module, iid, object);
}

} // namespace
} // namespace testsupport::comtest

// gModule has internal linkage, so this line has to stay in the same source file; being outside
// the namespaces, it needs the qualified name.
CORVIX_COM_SERVER_ENTRY_POINTS(testsupport::comtest::gModule)
