// GetElementAt by path and GetValue through the engine's Invoke, as a
// late-bound client makes them, beside GetElementByPath and GetValue on the
// library's own message; prints the ratio of the two after the runs.
#include "engine/Velmira3Engine.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "platform/registry/registry.h"
#include "testsupport/common/files.h"
#include "testsupport/common/ratio_reporter.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/msglib/TestDefinitionFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace engine;

// Segment ISA, then its element ISA13, the interchange control number in X12. The direct benchmark
// spells the same path as a narrow literal, so the two must change together or the ratio compares
// different lookups.
constexpr char16_t kPath[] = u"ISA/ISA13";
constexpr char kSample[] = X12_SAMPLES_DIR "/837_005010X223A3_institutional-claim.837i";

// A private registry store naming the build's engine, and the 837 definition
// written to a file.
struct Setting {
    testsupport::common::TempDir dir;
    std::string definition;

    // The order matters: the variable naming the registry store is set before the store is first
    // used, and the module path is written before the engine's DllRegisterServer is loaded and
    // run.
    Setting() {
        ::setenv("CORVIX_REGISTRY", (dir.path() + "/registry").c_str(), 1);
        platform::registry::Store().Update([](platform::registry::Tree& t) {
            const std::string modules = ENGINE_DIR;
            t.createKey(platform::registry::Root::LocalMachine, kComSettingsKey)
                ->setString(kModulePathValue, std::u16string(modules.begin(), modules.end()));
            return true;
        });
        void* reg = nullptr;
        ServerModuleUse use;
        if (SUCCEEDED(LoadServerExport(ENGINE_FILE, "DllRegisterServer", &reg, use)))
            reinterpret_cast<HRESULT (*)()>(reg)();
        const std::vector<uint8_t> bytes = testsupport::defwriter::WriteDefinition(
            testsupport::msglib::Claim837Definition(
                testsupport::msglib::Guide837::Institutional5010),
            testsupport::msglib::kTestDefinitionVersion);
        // The definition is for the same 5010 institutional claim as the sample, which both
        // benchmarks parse with it.
        definition = dir.path() + "/837i-5010.pcf";
        testsupport::common::WriteWholeFile(definition, std::string(bytes.begin(), bytes.end()));
    }
};

Setting& TheSetting() {
    // Built on the first call and then shared by both benchmarks, so the registration happens once
    // and the temporary directory lasts until the program exits.
    static Setting s;
    return s;
}

std::u16string SampleText() {
    const std::string bytes = testsupport::common::ReadWholeFile(kSample);
    // Each byte becomes one UTF-16 unit without any decoding, which suits ASCII text only.
    return std::u16string(bytes.begin(), bytes.end());
}

// A late-bound call of one member by its identifier.
HRESULT Call(IDispatch* object, DISPID id, VARIANT* args, UINT count, VARIANT* result) {
    DISPPARAMS params;
    params.rgvarg = args;
    params.cArgs = count;
    return object->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

// The lookup's own result is not checked: a name that is not found leaves DISPID_UNKNOWN to be
// passed on to Invoke.
DISPID IdOf(IDispatch* object, const char16_t* name) {
    DISPID id = DISPID_UNKNOWN;
    OLECHAR* names[] = {const_cast<OLECHAR*>(name)};
    object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    return id;
}

void BM_PathAndValueInvoke(benchmark::State& state) {
    Setting& setting = TheSetting();
    ComPtr<IDispatch> factory;
    if (FAILED(CoCreateInstance(CLSID_MessageFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                factory.outVoid()))) {
        state.SkipWithError("the engine is not available");
        return;
    }
    Variant file =
        Variant::Text(std::u16string(setting.definition.begin(), setting.definition.end()));
    Variant text = Variant::Text(SampleText());
    Variant message;
    // The definition is loaded first because Parse needs it; if loading fails, the || skips Parse.
    if (FAILED(Call(factory.get(), IdOf(factory.get(), u"LoadDefinition"), &file, 1, nullptr)) ||
        FAILED(Call(factory.get(), IdOf(factory.get(), u"Parse"), &text, 1, &message))) {
        state.SkipWithError("the sample does not parse");
        return;
    }
    // Both names are resolved before the loop, so the timing covers Invoke without the name
    // lookup. GetValue's identifier is taken from the message but used on the element, which
    // relies on both giving that member the same one.
    const DISPID getElementAt = IdOf(message.pdispVal, u"GetElementAt");
    const DISPID getValue = IdOf(message.pdispVal, u"GetValue");
    Variant path = Variant::Text(kPath);
    for (auto _ : state) {
        // Declared inside the loop so that each pass starts with empty results and the cost of
        // releasing them is timed too.
        Variant element, value;
        Call(message.pdispVal, getElementAt, &path, 1, &element);
        Call(element.pdispVal, getValue, nullptr, 0, &value);
        benchmark::DoNotOptimize(value.bstrVal);
    }
}
BENCHMARK(BM_PathAndValueInvoke);

void BM_PathAndValueDirect(benchmark::State& state) {
    Setting& setting = TheSetting();
    msglib::MessageFactory factory;
    factory.LoadDefinition(setting.definition);
    const std::u16string text = SampleText();
    std::unique_ptr<msglib::MessageImpl> message = factory.Parse(text.c_str());
    if (!message) {
        state.SkipWithError("the sample does not parse");
        return;
    }
    msglib::MessageElement* volatile root = message.get(); // keep the calls virtual
    for (auto _ : state) {
        msglib::MessageElement* element = root->GetElementByPath("ISA/ISA13");
        // The value is held in a string of its own on each pass, the counterpart of the string
        // that Invoke returns.
        std::u16string value = element->GetValue();
        benchmark::DoNotOptimize(value.data());
    }
}
BENCHMARK(BM_PathAndValueDirect);

} // namespace

// Written out instead of using BENCHMARK_MAIN because the runs need this reporter, which is asked
// for the ratio afterwards by the benchmarks' registered names.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::common::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("GetElementAt by path and GetValue", "Invoke / direct",
                        "BM_PathAndValueInvoke", "BM_PathAndValueDirect");
    benchmark::Shutdown();
    CoFreeUnusedLibraries();
    return 0;
}
