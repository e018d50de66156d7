// The engine's tests load libvelmira3engine.so as a client would: a private
// registry store names the build folder as the module directory, the server
// registers itself there, and objects are made through CoCreateInstance.
// Definitions are written by the independent definition writer.
#pragma once

#include "engine/Velmira3Engine.h"
#include "platform/text/text.h"
#include "testsupport/common/com_modules.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace enginetest {

using namespace engine;

// Set S: segment A (F1 a required text field with user data, BIN a base64
// field), up to five B segments (V text). Definition user data "Usage" is
// "abc", F1's "Usage" is "uv".
inline testsupport::defwriter::Definition EngineTestDefinition() {
    using namespace testsupport::defwriter;
    Definition d;
    d.userDataKeys = {u"Usage", u"Other"};
    d.userData = {{0, u"abc"}};
    MessageSet set = testsupport::msglib::X12Set();
    Field f1 = TextField("F1", true);
    f1.userData = {{0, u"uv"}};
    Field bin = TextField("BIN");
    bin.dataType = 6; // base64: binary to the automation layer
    set.segments.push_back(SegmentOf(1, "A", {f1, bin}, "A"));
    set.segments.push_back(SegmentOf(2, "B", {TextField("V")}, "B"));
    set.messages.push_back(
        MessageOf("M", {SegmentItem("A", 1, true), SegmentItem("B", 2, false, 5)}));
    d.sets.push_back(std::move(set));
    return d;
}

// Set T with one message N of one segment C.
inline testsupport::defwriter::Definition OtherDefinition() {
    using namespace testsupport::defwriter;
    Definition d;
    MessageSet set = MessageSetNamed("T", 1);
    set.segments.push_back(SegmentOf(1, "C", {TextField("G")}, "C"));
    set.messages.push_back(MessageOf("N", {SegmentItem("C", 1, true)}));
    d.sets.push_back(std::move(set));
    return d;
}

// The description of the thread's error information, taken.
inline std::u16string TakeErrorText() {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.out()) != S_OK || !info) return {};
    Bstr description;
    info->GetDescription(description.out());
    return std::u16string(description.view());
}

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
        ::setenv("CORVIX_REGISTRY", (dir_ + "/registry").c_str(), 1);
        const std::string modules = ENGINE_DIR;
        testsupport::common::SetComModulePath(std::u16string(modules.begin(), modules.end()));
        ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
        definition_ = WriteDefinition("engine.pcf", EngineTestDefinition());
        other_ = WriteDefinition("other.pcf", OtherDefinition());
    }
    void TearDown() override {
        CoFreeUnusedLibraries();
        ::unsetenv("CORVIX_REGISTRY");
    }

    std::string WriteDefinition(const std::string& name,
                                const testsupport::defwriter::Definition& d) {
        const std::vector<uint8_t> bytes = testsupport::defwriter::WriteDefinition(d, 857);
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    static HRESULT CallExport(const char* name) {
        return testsupport::common::CallServerExport(ENGINE_FILE, name);
    }

    static ComPtr<IMessageFactory> NewFactory() {
        ComPtr<IMessageFactory> f;
        EXPECT_EQ(CoCreateInstance(CLSID_MessageFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IMessageFactory::kIid, f.outVoid()),
                  S_OK);
        return f;
    }
    ComPtr<IMessageFactory> LoadedFactory() {
        ComPtr<IMessageFactory> f = NewFactory();
        Bstr path = Bstr::FromAnsi(definition_);
        EXPECT_EQ(f->LoadDefinition(path.get()), S_OK) << platform::text::Narrow(TakeErrorText());
        return f;
    }
    static ComPtr<IMessageElement> ParseText(IMessageFactory* f, std::u16string_view text) {
        ComPtr<IMessageElement> m;
        Bstr t(text);
        EXPECT_EQ(f->Parse(t.get(), m.out()), S_OK);
        return m;
    }
    static ComPtr<IMessageElement> ByPath(IMessageElement* e, std::u16string_view path) {
        ComPtr<IMessageElement> found;
        Variant v = Variant::Text(path);
        EXPECT_EQ(e->GetElementAt(v, found.out()), S_OK) << "path";
        return found;
    }

    testsupport::common::TempDir temp_;
    std::string dir_;
    std::string definition_;
    std::string other_;
};

// The thread's error information, taken.
struct ErrorInfo {
    GUID guid{};
    std::u16string source;
    std::u16string description;
    bool present = false;
};
inline ErrorInfo TakeErrorInfo() {
    ErrorInfo r;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.out()) != S_OK || !info) return r;
    r.present = true;
    info->GetGUID(&r.guid);
    Bstr source, description;
    info->GetSource(source.out());
    info->GetDescription(description.out());
    r.source = source.view();
    r.description = description.view();
    return r;
}

// One late-bound call by name: arguments in their natural order, borrowed
// (a temporary Variant lives until the call has returned).
struct Call {
    HRESULT hr = E_UNEXPECTED;
    Variant result;
    HRESULT scode = S_OK;
    std::u16string source;
    std::u16string description;
};
inline Call InvokeByName(IDispatch* object, const char16_t* name, WORD flags,
                         std::vector<VARIANT> args = {}) {
    Call c;
    DISPID id = 0;
    OLECHAR* names[] = {const_cast<OLECHAR*>(name)};
    c.hr = object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    if (FAILED(c.hr)) return c;
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = UINT(reversed.size());
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    EXCEPINFO excep;
    UINT argErr = 0;
    c.hr = object->Invoke(id, GUID_NULL, 0, flags, &params, &c.result, &excep, &argErr);
    if (c.hr == DISP_E_EXCEPTION) {
        c.scode = excep.scode;
        c.source = BstrView(excep.bstrSource);
        c.description = BstrView(excep.bstrDescription);
    }
    ClearExcepInfo(&excep);
    return c;
}
inline Call Method(IDispatch* object, const char16_t* name, std::vector<VARIANT> args = {}) {
    return InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args));
}
inline Variant I2(SHORT value) {
    Variant v;
    v.vt = VT_I2;
    v.iVal = value;
    return v;
}
inline Variant R8(double value) {
    Variant v;
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}
inline Variant Bool(VARIANT_BOOL value) {
    Variant v;
    v.vt = VT_BOOL;
    v.boolVal = value;
    return v;
}
// The object a call returned, as `I`.
template <class I> ComPtr<I> ObjectOf(const Call& c) {
    ComPtr<I> p;
    if (c.result.vt == VT_DISPATCH && c.result.pdispVal != nullptr)
        c.result.pdispVal->QueryInterface(I::kIid, p.outVoid());
    return p;
}

} // namespace enginetest
