// A property get through IDispatch::Invoke (table lookup, argument checks,
// result VARIANT) beside the same get through the vtable; prints the ratio
// of the two after the runs.
#include "platform/com/com.h"

#include "testsupport/common/ratio_reporter.h"

#include <benchmark/benchmark.h>

namespace {

using namespace platform::com;

// Measures what late binding adds to a call by reading two properties of one object, a number and
// a string, both directly and through Invoke. kMembers ties each dispatch ID to a getter, and
// DispatchImpl answers Invoke from the table built on it. The number getter does almost no work,
// so its ratio is nearly all dispatch cost, while the string getter also allocates on each call.
struct ICounter : IDispatch {
    static constexpr IID kIid{
        0x1B0C7E21, 0x3F4A, 0x4D55, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
    using Base = IDispatch;
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_Label(BSTR* label) = 0;

protected:
    // Protected and not virtual, so nobody can delete through an interface pointer; lifetime goes
    // through Release.
    ~ICounter() = default;
};

// Marks the getter's out pointer as the return value, so Invoke callers pass no arguments and read
// it from the result VARIANT.
constexpr DispParam kLongRet[] = {{VT_I4, kParamRetval}};
constexpr DispParam kBstrRet[] = {{VT_BSTR, kParamRetval}};
// The IDs 1 and 2 are repeated as literals in the Invoke calls below and must change together with
// them.
constexpr DispMember kMembers[] = {
    Member<&ICounter::get_Count>("Count", 1, DispKind::PropertyGet, kLongRet),
    Member<&ICounter::get_Label>("Label", 2, DispKind::PropertyGet, kBstrRet),
};
constexpr DispTable kTable = MakeDispTable<ICounter>(kMembers);

ServerModule gModule(nullptr, 0, nullptr);

class Counter final
    : public ComObject<DispatchImpl<ICounter, kTable>, SupportErrorInfoFor<ICounter>> {
public:
    explicit Counter(ServerModule& m) : ComObject(m) {}
    HRESULT get_Count(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        *count = ++count_;
        return S_OK;
    }
    // Allocates a new string on every call; the caller owns it and must free it.
    HRESULT get_Label(BSTR* label) override {
        if (label == nullptr) return E_POINTER;
        *label = BstrFromU16(u"counter");
        return S_OK;
    }

private:
    LONG count_ = 0;
};

ComPtr<ICounter> NewCounter() {
    ComPtr<ICounter> c;
    CreateObject<Counter>(gModule, ICounter::kIid, c.outVoid());
    return c;
}

void BM_PropertyGetVtable(benchmark::State& state) {
    ComPtr<ICounter> c = NewCounter();
    ICounter* volatile p = c.get(); // keep the call virtual
    for (auto _ : state) {
        LONG v = 0;
        p->get_Count(&v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_PropertyGetVtable);

void BM_PropertyGetInvoke(benchmark::State& state) {
    ComPtr<ICounter> c = NewCounter();
    IDispatch* d = c.get();
    DISPPARAMS none{};
    for (auto _ : state) {
        VARIANT r;
        VariantInit(&r);
        // The result is a plain LONG that owns no memory, so this loop needs no VariantClear.
        d->Invoke(1, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr);
        benchmark::DoNotOptimize(r.lVal);
    }
}
BENCHMARK(BM_PropertyGetInvoke);

void BM_TextGetVtable(benchmark::State& state) {
    ComPtr<ICounter> c = NewCounter();
    // The pointer itself is volatile and reloaded on each pass, so the compiler cannot settle on
    // Counter's getter and inline it.
    ICounter* volatile p = c.get();
    for (auto _ : state) {
        BSTR b = nullptr;
        p->get_Label(&b);
        benchmark::DoNotOptimize(b);
        // Freed inside the loop, as VariantClear does in the Invoke variant, so both timings carry
        // one allocation and one release.
        SysFreeString(b);
    }
}
BENCHMARK(BM_TextGetVtable);

void BM_TextGetInvoke(benchmark::State& state) {
    ComPtr<ICounter> c = NewCounter();
    IDispatch* d = c.get();
    DISPPARAMS none{};
    for (auto _ : state) {
        VARIANT r;
        VariantInit(&r);
        d->Invoke(2, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr);
        benchmark::DoNotOptimize(r.bstrVal);
        VariantClear(&r);
    }
}
BENCHMARK(BM_TextGetInvoke);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::common::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The last two arguments must match the registered benchmark names, numerator first: 40 ns
    // against 2 ns is a ratio of 20.
    reporter.PrintRatio("long property get", "Invoke / vtable", "BM_PropertyGetInvoke",
                        "BM_PropertyGetVtable");
    reporter.PrintRatio("text property get", "Invoke / vtable", "BM_TextGetInvoke",
                        "BM_TextGetVtable");
    benchmark::Shutdown();
    return 0;
}
