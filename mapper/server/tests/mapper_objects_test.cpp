// The mapper library loaded as a client loads it: a private registry store
// names the build folder as the module directory, the library registers
// itself there and objects are made by ProgID through CoCreateInstance.
// Mapping files are assembled here over the mapper's test definition.
#include "Mapper.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "testsupport/common/com_modules.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/MapperDefinition.h"
#include "testsupport/msglib/TestDefinitionFiles.h"
#include "testsupport/quor/assembler.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace mapper::server;
using platform::registry::Root;
using platform::text::Utf16ToUtf8;
using platform::text::Utf8ToUtf16;

// An assignment with the target first: H01 in HDR of the target message gets H01 in HDR of the
// source. The innermost var names the message, and each dot around it goes one level deeper.
const std::string kCopyH01 =
    "(assign (dot (m \"H01\" none 1) (dot (m \"HDR\" none 2) (var (m \"target\" 1 2))))"
    " (dot (m \"H01\" none 1) (dot (m \"HDR\" none 2) (var (m \"source\" 0 2)))))";

// A mapping from INVOICE to ORDER that copies one field. The globals text is put in after the
// declarations and before the last bracket, so it has to be a complete bracketed list or empty.
std::string Program(const std::string& globals = "") {
    return "(quorfile (version 1 6) (kinds 0 0) (pairs (pair \"INVOICE\" \"ORDER\"))"
           " (doctype -1 \"\" \"\")"
           " (section \"InputPCF\" (file \"messages.pcf\"))"
           " (section \"OutputPCF\" (file \"messages.pcf\"))"
           " (declarations (entry \"mainINVOICE\" (procedure \"mainINVOICE\" 4 (texts)"
           " (params (m \"source\" 0 2) (m \"target\" 1 2)) " +
           kCopyH01 + ")))" + globals + ")";
}

// A message mapped to an XML document: the input's H01 becomes the text of
// head under the root order.
const std::string kToXml = R"q((quorfile (version 1 6) (kinds 0 1) (pairs (pair "INVOICE" "order"))
  (doctype -1 "" "")
  (section "InputPCF" (file "messages.pcf"))
  (section "OutputPCF" (xmlpcf (version 1 4) (documents "order")
    (target 1 "order" (kind 0) (type 0) (child 2 "head"))
    (target 2 "head" (kind 0) (type 0))))
  (declarations (entry "mainINVOICE" (procedure "mainINVOICE" 4 (texts)
    (params (m "source" 0 2) (m "target" 1 2))
    (assign (dot (m "#PCDATA" none 1) (dot (m "head" none 2) (var (m "target" 1 2))))
            (dot (m "H01" none 1) (dot (m "HDR" none 2) (var (m "source" 0 2))))))))))q";

// An XML document copied to another. The two optional attributes of the
// input's root have no default; both are read for the run's log, each one
// missing is a warning, and the mapping still succeeds.
const std::string kXmlWithWarnings = R"q((quorfile (version 1 6) (kinds 1 1)
  (pairs (pair "doc" "doc")) (doctype -1 "" "")
  (section "InputPCF" (xmlpcf (version 1 4) (documents "doc")
    (target 1 "doc" (kind 0) (type 0) (attr "opt" 0) (attr "note" 0) (child 2 "head"))
    (target 2 "head" (kind 0) (type 0))))
  (section "OutputPCF" (xmlpcf (version 1 4) (documents "doc")
    (target 1 "doc" (kind 0) (type 0) (child 2 "head"))
    (target 2 "head" (kind 0) (type 0))))
  (declarations (entry "maindoc" (procedure "maindoc" 4 (texts)
    (params (m "source" 0 2) (m "target" 1 2))
    (debug "opt" (dot (m "opt" none 1) (var (m "source" 0 2))))
    (debug "note" (dot (m "note" none 1) (var (m "source" 0 2))))
    (assign (dot (m "#PCDATA" none 1) (dot (m "head" none 2) (var (m "target" 1 2))))
            (dot (m "#PCDATA" none 1) (dot (m "head" none 2) (var (m "source" 0 2))))))))))q";

// A message mapped to a message through an external function of the
// standard function module: H01 in upper case.
const std::string kThroughHelvix = R"q((quorfile (version 1 6) (kinds 0 0)
  (pairs (pair "INVOICE" "ORDER")) (doctype -1 "" "")
  (section "InputPCF" (file "messages.pcf"))
  (section "OutputPCF" (file "messages.pcf"))
  (declarations
    (entry "mainINVOICE" (procedure "mainINVOICE" 4 (texts)
      (params (m "source" 0 2) (m "target" 1 2))
      (assign (dot (m "H01" none 1) (dot (m "HDR" none 2) (var (m "target" 1 2))))
              (extcall "StrToUpper"
                (dot (m "H01" none 1) (dot (m "HDR" none 2) (var (m "source" 0 2))))))))
    (entry "StrToUpper" (extfunction "StrToUpper" "Helvix" (params (m "s" 0 1)))))))q";

// An input that parses. The test mappings take only the A in its first field, which is why the
// expected outputs are "HDR*A********~" or a head element holding A.
const std::u16string kValid = u"HDR*A*1*2*x:1*r*a|b*3**q~LIN*one*1~";
// The interface argument of GetIDsOfNames and Invoke is reserved and has to be the null IID.
constexpr IID kNoIid{};
// The key that registration fills and removal leaves in place; the Namespaces key lies below it.
const std::u16string kSettingsKey = u"SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings";

std::u16string TakeErrorSource(std::u16string* description) {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.out()) != S_OK || !info) return u"<none>";
    Bstr source, text;
    info->GetSource(source.out());
    info->GetDescription(text.out());
    if (description) *description = std::u16string(text.view());
    return std::u16string(source.view());
}

bool HasErrorInfo() {
    ComPtr<IErrorInfo> info;
    // This takes the error object away as well, so two checks in a row are independent of each
    // other.
    return GetErrorInfo(0, info.out()) == S_OK && info;
}

// An error object's fields, each read through its property: number, type,
// severity, description, then " | " and the source.
std::u16string Fields(IOrvaneMapError* e) {
    LONG number = 0;
    EErrorType type{};
    EErrorSeverity severity{};
    Bstr description, source;
    EXPECT_EQ(e->get_ErrorNumber(&number), S_OK);
    EXPECT_EQ(e->get_Type(&type), S_OK);
    EXPECT_EQ(e->get_Severity(&severity), S_OK);
    EXPECT_EQ(e->get_Description(description.out()), S_OK);
    EXPECT_EQ(e->get_Source(source.out()), S_OK);
    // An error with number 2764, type 3, severity 0 and no source reads "2764 3 0 ", the
    // description and then " | " with nothing behind it.
    return Utf8ToUtf16(std::to_string(number) + " " + std::to_string(int(type)) + " " +
                       std::to_string(int(severity)) + " ") +
           std::u16string(description.view()) + u" | " + std::u16string(source.view());
}

// Each test gets a folder of its own with the registry store and the message definition in it, so
// registrations and settings made by one test are not seen by the next.
class MapperServer : public ::testing::Test {
protected:
    // The order matters: the variables must be set and the module path named before
    // DllRegisterServer runs, because the registration is written to the store that
    // CORVIX_REGISTRY names.
    void SetUp() override {
        // The library's diagnostics go to standard error, where tests read them.
        ::setenv("CORVIX_DEBUG_OUTPUT", "1", 1);
        ::setenv("CORVIX_REGISTRY", (dir_.path() + "/registry").c_str(), 1);
        testsupport::common::SetComModulePath(Utf8ToUtf16(MAPPER_DIR));
        ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
        const std::vector<uint8_t> bytes = testsupport::defwriter::WriteDefinition(
            testsupport::msglib::MapperDefinition(), testsupport::msglib::kTestDefinitionVersion);
        // The programs refer to "messages.pcf" by its bare name, and WriteProgram gives this
        // folder to the assembler, so the file must exist before a program is assembled.
        dir_.Put("messages.pcf", std::string(bytes.begin(), bytes.end()));
    }
    void TearDown() override {
        // The objects a test held in local variables are released by now, so the library can go
        // before the next test registers it in another store. This runs while the variable still
        // names the present store.
        CoFreeUnusedLibraries();
        ::unsetenv("CORVIX_REGISTRY");
    }

    // Calls an export of the mapper library unless another file is given; the test of the refused
    // initialisation passes its own copy.
    static HRESULT CallExport(const char* name, const char* module = MAPPER_FILE) {
        return testsupport::common::CallServerExport(module, name);
    }

    std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

    // Assembles the program into the test's folder and returns the full path, ready to be passed
    // to LoadDefinition.
    Bstr WriteProgram(const std::string& name, const std::string& program) {
        dir_.Put(name, testsupport::quor::Assemble(program, dir_.path()));
        return Bstr(Utf8ToUtf16(Path(name)));
    }

    // The checks here are EXPECT, since ASSERT cannot be used in a function that returns a value.
    // If creation fails, the test goes on with an empty pointer.
    static ComPtr<IOrvaneMapper> NewMapper() {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(u"Mapper.OrvaneMapper", &clsid), S_OK);
        ComPtr<IOrvaneMapper> m;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IOrvaneMapper::kIid,
                                   m.outVoid()),
                  S_OK);
        return m;
    }

    // The given globals become part of the mapping; without them the program has no global
    // variables.
    ComPtr<IOrvaneMapper> LoadedMapper(const std::string& globals = "") {
        ComPtr<IOrvaneMapper> m = NewMapper();
        Bstr file = WriteProgram("map.qf", Program(globals));
        EXPECT_EQ(m->LoadDefinition(file.get()), S_OK);
        return m;
    }

    // A mapper that has run a mapping through the standard function module,
    // which it has loaded for that: H01 in upper case.
    ComPtr<IOrvaneMapper> UpperCaseMapper() {
        // The function module is found through the registry, so a test has to call
        // RegisterFunctionModules before this.
        ComPtr<IOrvaneMapper> m = NewMapper();
        Bstr file = WriteProgram("upper.qf", kThroughHelvix);
        EXPECT_EQ(m->LoadDefinition(file.get()), S_OK);
        // The field is in lower case on purpose: ABC in the output can only come from the external
        // function, not from a plain copy.
        Bstr input(u"HDR*abc*1*2*x:1*r*a|b*3**q~LIN*one*1~"), output;
        EXPECT_EQ(m->Map(input.get(), output.out()), S_OK);
        EXPECT_EQ(output.view(), u"HDR*ABC********~");
        return m;
    }

    // Reads the description through the error object and not from the thread's error information,
    // so the text comes without the source in brackets.
    static std::u16string FirstError(IOrvaneMapper* m) {
        ComPtr<IOrvaneMapErrors> errors;
        EXPECT_EQ(m->GetErrors(errors.out()), S_OK);
        ComPtr<IOrvaneMapError> e;
        if (errors->Item(0, e.out()) != S_OK) return u"<none>";
        Bstr text;
        e->get_Description(text.out());
        return std::u16string(text.view());
    }

    // Created before SetUp and removed after TearDown, so the files exist as long as the library
    // may read them.
    testsupport::common::TempDir dir_{"mapserver"};
};

TEST_F(MapperServer, CallsBeforeALoadFailWithoutErrorInformation) {
    ComPtr<IOrvaneMapper> m = NewMapper();
    Bstr input(kValid);
    // Clears what an earlier call on this thread may have left, so that HasErrorInfo below can
    // only see the result of this test's calls.
    SetErrorInfo(0, nullptr);
    // Without a definition the engine refuses but adds no entry. LastError then finds an empty
    // list and answers plain E_FAIL instead of DISP_E_EXCEPTION.
    EXPECT_EQ(m->SetInputString(input.get()), E_FAIL);
    EXPECT_FALSE(HasErrorInfo());
    EXPECT_EQ(m->DoMapping(), E_FAIL);
    EXPECT_FALSE(HasErrorInfo());
    EXPECT_EQ(m->ResetGlobalVarInitialValue(), E_FAIL);
    // The null pointers are refused before the engine is asked; with valid pointers the missing
    // definition would decide the result.
    EXPECT_EQ(m->GetXMLDocType(nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(m->SetXMLDocType(DT_None, nullptr, nullptr), E_FAIL);
    Bstr details;
    // Asking for the details is no failure without a definition: the engine answers with a text
    // that says so.
    EXPECT_EQ(m->GetMappingDetails(details.out()), S_OK);
    EXPECT_EQ(details.view(), u"No definition loaded");
}

TEST_F(MapperServer, RefusalsAreExplainedOnTheDiagnosticsOutput) {
    ComPtr<IOrvaneMapper> m = NewMapper();
    Bstr input(kValid), name(u"g");
    VARIANT v;
    // VariantInit leaves the type VT_EMPTY, which SetGlobalVarInitialValue does not accept; that
    // gives the line about the unexpected type.
    VariantInit(&v);
    // Two bytes numbered from 1, to reach the check of the lower bound. The global "g" does not
    // exist, which does not matter because the value is refused before the name is looked up.
    SAFEARRAY* fromOne = SafeArrayCreateVector(VT_UI1, 1, 2);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m->SetInputString(input.get()), E_FAIL);
    EXPECT_EQ(m->SetGlobalVarInitialValue(name.get(), v), E_INVALIDARG);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = fromOne;
    EXPECT_EQ(m->SetGlobalVarInitialValue(name.get(), v), E_INVALIDARG);
    const std::string diagnostics = ::testing::internal::GetCapturedStderr();
    // The mapper does not take the array over, so the test frees it. The variant still points to
    // it and is therefore not cleared.
    SafeArrayDestroy(fromOne);
    // Each line is only searched for, so the test does not depend on the order of the lines or on
    // other output between them.
    for (const char* line :
         {"No errors found in COrvaneMapper::LastError\r\n", "Unexpected variant type\r\n",
          "Lower bound of binary safe array wasn't zero\r\n"})
        EXPECT_NE(diagnostics.find(line), std::string::npos) << line;
}

TEST_F(MapperServer, NullOutPointersAreRefused) {
    ComPtr<IOrvaneMapper> m = LoadedMapper();
    BSTR name = nullptr;
    VARIANT_BOOL bom = 0;
    EEncodingScheme scheme{};
    EXPECT_EQ(m->GetMappingDetails(nullptr), E_INVALIDARG);
    EXPECT_EQ(m->GetOutputString(nullptr), E_INVALIDARG);
    EXPECT_EQ(m->get_StopOnError(nullptr), E_INVALIDARG);
    EXPECT_EQ(m->GetErrors(nullptr), E_INVALIDARG);
    // The missing output pointer decides; the null input is not looked at and would otherwise
    // count as an empty text.
    EXPECT_EQ(m->Map(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(m->GetGlobalVarFinalValue(nullptr, nullptr), E_INVALIDARG);
    // One pointer is null at a time, so leaving out any one of the three checks would make a line
    // here fail. Nothing is written to name, which is why it needs no freeing.
    EXPECT_EQ(m->GetOutputEncodingScheme(nullptr, &bom, &scheme), E_INVALIDARG);
    EXPECT_EQ(m->GetOutputEncodingScheme(&name, nullptr, &scheme), E_INVALIDARG);
    EXPECT_EQ(m->GetOutputEncodingScheme(&name, &bom, nullptr), E_INVALIDARG);
    EXPECT_EQ(m->get_InputEncodingScanLength(nullptr), E_INVALIDARG);
}

TEST_F(MapperServer, MapsThroughTheObjectAndByName) {
    ComPtr<IOrvaneMapper> m = LoadedMapper();
    Bstr input(kValid), output;
    ASSERT_EQ(m->Map(input.get(), output.out()), S_OK);
    // Only H01 is assigned, so the remaining fields come out empty as a row of separators, and the
    // LIN segment of the input has no counterpart.
    EXPECT_EQ(output.view(), u"HDR*A********~");

    // The same call late bound, by name.
    DISPID id = 0;
    OLECHAR name[] = u"Map";
    OLECHAR* names[] = {name};
    ASSERT_EQ(m->GetIDsOfNames(kNoIid, names, 1, 0, &id), S_OK);
    // The DISPID is the one in the library's member table; a changed number would break clients
    // that stored it.
    EXPECT_EQ(id, 8);
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(kValid.c_str());
    // One positional argument and no named ones. The method's second parameter is its return
    // value, so it is not counted here and arrives in result.
    DISPPARAMS params{&arg, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(m->Invoke(id, kNoIid, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(BstrView(result.bstrVal), u"HDR*A********~");
    // Invoke leaves the argument with the caller, and the returned text belongs to the caller too,
    // so both are cleared here.
    VariantClear(&arg);
    VariantClear(&result);
}

TEST_F(MapperServer, FailedInputIsTheFirstErrorOfLaterCalls) {
    ComPtr<IOrvaneMapper> m = LoadedMapper();
    Bstr bad(u"nothing"), out;
    std::u16string description;
    // The list now has an entry, so the failure is DISP_E_EXCEPTION with error information, unlike
    // the plain E_FAIL before a load.
    EXPECT_EQ(m->SetInputString(bad.get()), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorSource(&description), u"Mapper.OrvaneMapper.1");
    EXPECT_EQ(description, u"Could not parse input string ( nothing )");
    // The entry holds description and source apart; the form with brackets exists only in the
    // error information.
    EXPECT_EQ(FirstError(m.get()), u"Could not parse input string");

    // Map fails in its input step in the same way as SetInputString, so code, source and text are
    // the same.
    EXPECT_EQ(m->Map(bad.get(), out.out()), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorSource(&description), u"Mapper.OrvaneMapper.1");
    EXPECT_EQ(description, u"Could not parse input string ( nothing )");

    // A failing load adds behind the input error, which stays first.
    Bstr missing(Utf8ToUtf16(Path("missing.qf")));
    EXPECT_EQ(m->LoadDefinition(missing.get()), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorSource(&description), u"Mapper.OrvaneMapper.1");
    EXPECT_EQ(description, u"Could not parse input string ( nothing )");
    ComPtr<IOrvaneMapErrors> errors;
    ASSERT_EQ(m->GetErrors(errors.out()), S_OK);
    LONG count = 0;
    ASSERT_EQ(errors->get_Count(&count), S_OK);
    // Two inputs and one load have failed, but there are two entries: the second input did not add
    // to the first one's error, whereas the load did add to the list.
    EXPECT_EQ(count, 2);
    ComPtr<IOrvaneMapError> second;
    ASSERT_EQ(errors->Item(1, second.out()), S_OK);
    EXPECT_EQ(Fields(second.get()),
              u"1002 0 2 Could not load Quor code from file | " + Utf8ToUtf16(Path("missing.qf")));
    // The entry still exists, so the null pointer is what gets reported; an entry that is gone
    // would give E_POINTER.
    EXPECT_EQ(second->get_Source(nullptr), E_INVALIDARG);
    ComPtr<IOrvaneMapError> none;
    // With two entries the last valid index is 1, so 2 is the first one beyond the end.
    EXPECT_EQ(errors->Item(2, none.out()), E_INVALIDARG);
    EXPECT_EQ(errors->Item(-1, none.out()), E_INVALIDARG);
    EXPECT_EQ(errors->get_Count(nullptr), E_INVALIDARG);
}

TEST_F(MapperServer, MissingInputFileIsReportedWithItsPath) {
    ComPtr<IOrvaneMapper> m = LoadedMapper();
    const std::u16string absent = Utf8ToUtf16(Path("absent.txt"));
    Bstr in(absent), out(Utf8ToUtf16(Path("out.txt")));
    // The number is the value of DISP_E_EXCEPTION, written out as a client without the headers
    // would see it.
    EXPECT_EQ(m->MapFiles(in.get(), out.get()), HRESULT(0x80020009));
    std::u16string description;
    EXPECT_EQ(TakeErrorSource(&description), u"Mapper.OrvaneMapper.1");
    EXPECT_EQ(description, u"File not found ( " + absent + u" )");
}

TEST_F(MapperServer, OnlyVariantTrueIsTrue) {
    ComPtr<IOrvaneMapper> m = NewMapper();
    VARIANT_BOOL value = 0;
    for (VARIANT_BOOL given : {VARIANT_BOOL(1), VARIANT_BOOL(2), VARIANT_FALSE}) {
        // The property is set to true before each case, so reading false proves that the given
        // value was taken as false and not merely ignored.
        ASSERT_EQ(m->put_StopOnError(VARIANT_TRUE), S_OK);
        ASSERT_EQ(m->put_StopOnError(given), S_OK);
        ASSERT_EQ(m->get_StopOnError(&value), S_OK);
        EXPECT_EQ(value, VARIANT_FALSE) << given;
    }
    ASSERT_EQ(m->put_StopOnError(VARIANT_TRUE), S_OK);
    ASSERT_EQ(m->get_StopOnError(&value), S_OK);
    EXPECT_EQ(value, VARIANT_TRUE);
}

TEST_F(MapperServer, GlobalsTakeTheVariantTypesOfTheTable) {
    // One global for each type that can be set, and two more, gn and ge, that have no plain value
    // and serve the checks at the end.
    const std::string globals = " (globals (global \"gi\" \"int\" (int 5))"
                                " (global \"gd\" \"double\" (double 1.5))"
                                " (global \"gs\" \"string\" (string \"x\"))"
                                " (global \"gb\" \"boolean\" (bool false))"
                                " (global \"gx\" \"binary\" (binary \"00\"))"
                                " (global \"gn\" \"int\" (type 4))"
                                " (global \"ge\" \"int\" (type 5)))";
    ComPtr<IOrvaneMapper> m = LoadedMapper(globals);
    struct Case {
        const char16_t* name;
        VARTYPE vt;
        HRESULT expected;
    };
    // The variant is copied flat: a text or an array inside it remains the test's property, and
    // the mapper must not free it.
    auto set = [&](const char16_t* name, VARIANT v) {
        Bstr n(name);
        return m->SetGlobalVarInitialValue(n.get(), v);
    };
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I2;
    v.iVal = 12;
    EXPECT_EQ(set(u"gi", v), S_OK);
    v.vt = VT_I4;
    v.lVal = 13;
    // The second value replaces 12, so 13 is what has to come back after the run.
    EXPECT_EQ(set(u"gi", v), S_OK);
    v.vt = VT_R4;
    v.fltVal = 2.5f;
    EXPECT_EQ(set(u"gd", v), S_OK);
    v.vt = VT_R8;
    v.dblVal = 3.25;
    EXPECT_EQ(set(u"gd", v), S_OK);
    v.vt = VT_BOOL;
    v.boolVal = 1; // any non-zero value
    EXPECT_EQ(set(u"gb", v), S_OK);
    // Only the type is changed; it is refused before any value is read from the variant.
    v.vt = VT_UI1;
    EXPECT_EQ(set(u"gi", v), E_INVALIDARG);
    v.vt = VT_EMPTY;
    EXPECT_EQ(set(u"gi", v), E_INVALIDARG);

    Bstr text(u"yz");
    v.vt = VT_BSTR;
    // The text is only lent to the variant. The Bstr frees it, so v must not be cleared.
    v.bstrVal = text.get();
    EXPECT_EQ(set(u"gs", v), S_OK);

    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 3);
    uint8_t* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(bytes, reinterpret_cast<void**>(&data)), S_OK);
    // A zero byte and a byte above 0x7F show that the value is carried by its length and is
    // neither cut at the zero nor converted as text.
    data[0] = 0x00;
    data[1] = 0xFF;
    data[2] = 0x41;
    SafeArrayUnaccessData(bytes);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = bytes;
    EXPECT_EQ(set(u"gx", v), S_OK);
    // The array is freed before the mapping runs, so the bytes read back below must come from the
    // engine's own copy.
    SafeArrayDestroy(bytes);
    SAFEARRAY* fromOne = SafeArrayCreateVector(VT_UI1, 1, 2);
    v.parray = fromOne;
    // The refused array must not touch the value set before: gx still has its three bytes when it
    // is read.
    EXPECT_EQ(set(u"gx", v), E_INVALIDARG);
    SafeArrayDestroy(fromOne);

    Bstr input(kValid);
    ASSERT_EQ(m->SetInputString(input.get()), S_OK);
    // Final values exist after a run. The mapping does not change the globals, so the initial
    // values come back unchanged.
    ASSERT_EQ(m->DoMapping(), S_OK);

    // VariantInit forgets the old content without freeing it, so a text or an array read with this
    // has to be cleared before the variant is used again.
    auto get = [&](const char16_t* name, VARIANT* out) {
        Bstr n(name);
        VariantInit(out);
        return m->GetGlobalVarFinalValue(n.get(), out);
    };
    VARIANT r;
    ASSERT_EQ(get(u"gi", &r), S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 13);
    ASSERT_EQ(get(u"gd", &r), S_OK);
    EXPECT_EQ(r.vt, VT_R8);
    EXPECT_EQ(r.dblVal, 3.25);
    ASSERT_EQ(get(u"gb", &r), S_OK);
    EXPECT_EQ(r.vt, VT_BOOL);
    // The value went in as 1 and comes out as -1: the engine keeps a plain true, and the result is
    // written in the variant's form.
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);
    ASSERT_EQ(get(u"gs", &r), S_OK);
    ASSERT_EQ(r.vt, VT_BSTR);
    EXPECT_EQ(BstrView(r.bstrVal), u"yz");
    VariantClear(&r);
    ASSERT_EQ(get(u"gx", &r), S_OK);
    ASSERT_EQ(r.vt, VT_ARRAY | VT_UI1);
    LONG lower = -1;
    ASSERT_EQ(SafeArrayGetLBound(r.parray, 1, &lower), S_OK);
    // The array starts at 0, so it would be accepted as an initial value again.
    EXPECT_EQ(lower, 0);
    ASSERT_EQ(r.parray->rgsabound[0].cElements, 3u);
    ASSERT_EQ(SafeArrayAccessData(r.parray, reinterpret_cast<void**>(&data)), S_OK);
    // Both strings are built with the length 3; without it the comparison would stop at the
    // leading zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), std::string("\x00\xFF\x41", 3));
    SafeArrayUnaccessData(r.parray);
    VariantClear(&r);
    // Null and empty final values have no VARIANT form.
    EXPECT_EQ(get(u"gn", &r), E_INVALIDARG);
    EXPECT_EQ(get(u"ge", &r), E_INVALIDARG);
    // An unknown name gives the same code as a value without a variant form, so a client cannot
    // tell the two apart.
    EXPECT_EQ(get(u"nosuch", &r), E_INVALIDARG);
}

TEST_F(MapperServer, ErrorObjectsAnswerEPointerOnceTheirEntryOrMapperIsGone) {
    ComPtr<IOrvaneMapper> m = LoadedMapper();
    Bstr bad(u"nothing");
    ASSERT_EQ(m->SetInputString(bad.get()), DISP_E_EXCEPTION);
    ComPtr<IOrvaneMapErrors> errors;
    ASSERT_EQ(m->GetErrors(errors.out()), S_OK);
    // Holds the entry at index 0 as it is now; the next steps take that entry away from under it.
    ComPtr<IOrvaneMapError> entry;
    ASSERT_EQ(errors->Item(0, entry.out()), S_OK);
    LONG number = 0;
    ASSERT_EQ(entry->get_ErrorNumber(&number), S_OK);
    EXPECT_EQ(number, 6004);

    // A successful input empties the list: the entry is gone.
    Bstr good(kValid);
    ASSERT_EQ(m->SetInputString(good.get()), S_OK);
    Bstr text;
    EXPECT_EQ(entry->get_ErrorNumber(&number), E_POINTER);
    EXPECT_EQ(entry->get_Description(text.out()), E_POINTER);
    // The missing entry is noticed before the null pointer, so the answer is E_POINTER here and
    // not E_INVALIDARG.
    EXPECT_EQ(entry->get_Description(nullptr), E_POINTER);

    // A new error in its place is not the removed entry.
    ASSERT_EQ(m->SetInputString(bad.get()), DISP_E_EXCEPTION);
    // Taken so that a valid error object exists at the moment the mapper goes; the first one was
    // already without its entry.
    ComPtr<IOrvaneMapError> fresh;
    ASSERT_EQ(errors->Item(0, fresh.out()), S_OK);

    // The mapper goes; its errors object and error objects stay, and refuse.
    m = ComPtr<IOrvaneMapper>();
    LONG count = 0;
    // The collection is still a valid object because the test holds a reference; only its link to
    // the list has been cut.
    EXPECT_EQ(errors->get_Count(&count), E_POINTER);
    ComPtr<IOrvaneMapError> none;
    EXPECT_EQ(errors->Item(0, none.out()), E_POINTER);
    // The error object learns of the mapper's end through the link it shares with the collection.
    EXPECT_EQ(fresh->get_ErrorNumber(&number), E_POINTER);
    EXPECT_EQ(fresh->get_Source(text.out()), E_POINTER);
}

TEST_F(MapperServer, RegistrationKeepsAChangedRecursionLimit) {
    // Reads the limit from the stored registry; -1 means that the key or the value is missing.
    auto depth = [] {
        const platform::registry::Tree tree = platform::registry::Store().Read();
        const auto* key = tree.findKey(Root::LocalMachine, kSettingsKey);
        const auto* value = key ? key->findValue(u"MaxRecursionDepth") : nullptr;
        return value ? int64_t(value->number) : -1;
    };
    EXPECT_EQ(depth(), 1024);
    // Stands for an administrator who changed the setting after the installation.
    platform::registry::Store().Update([&](platform::registry::Tree& t) {
        t.findKey(Root::LocalMachine, kSettingsKey)->setNumber(u"MaxRecursionDepth", 300);
        return true;
    });
    // The registration program runs as a process of its own and finds the same store through the
    // inherited CORVIX_REGISTRY.
    const std::string command = std::string(COMREG_EXE) + " " + MAPPER_FILE + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The second run shows that registering repeatedly still keeps the 300 and does not bring back
    // 1024.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(depth(), 300);
}

// Runs a shell command and returns its standard output. When the pipe cannot be opened the result
// is empty.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n = 0;
    // Reads up to 4096 bytes at a time and appends exactly the number read, so output of any
    // length, zero bytes included, comes through whole; 0 ends the loop.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

TEST_F(MapperServer, RegistrationDumpAndRemoval) {
    const std::string comreg = COMREG_EXE;
    ASSERT_EQ(std::system((comreg + " " + MAPPER_FILE + " >/dev/null").c_str()), 0);
    std::ifstream golden(std::string(GOLDEN_DIR) + "/mapper.dump");
    std::stringstream expected;
    expected << golden.rdbuf();
    std::string dump = Output(comreg + " --dump");
    // The module directory is this build's.
    const std::string modules = MAPPER_DIR;
    // The build folder differs from machine to machine, so it is replaced by a fixed mark before
    // the comparison. The search starts at the beginning each time and ends because the mark does
    // not contain the folder.
    for (size_t at = dump.find(modules); at != std::string::npos; at = dump.find(modules))
        dump.replace(at, modules.size(), "<MODULES>");
    EXPECT_EQ(dump, expected.str());

    ASSERT_EQ(std::system((comreg + " -u " + MAPPER_FILE + " >/dev/null").c_str()), 0);
    const platform::registry::Tree tree = platform::registry::Store().Read();
    // Removal deletes the class entries but leaves the settings key, so changed settings survive
    // until the library is registered again.
    EXPECT_NE(tree.findKey(Root::LocalMachine, kSettingsKey), nullptr);
    EXPECT_EQ(tree.findKey(Root::ClassesRoot, u"Mapper.OrvaneMapper"), nullptr);
    EXPECT_EQ(tree.findKey(Root::ClassesRoot, u"Mapper.OrvaneMapper.1"), nullptr);
    EXPECT_EQ(Output(comreg + " --dump").find("Mapper."), std::string::npos);
}

// The namespace setting of a mapping file, registered under a value named by
// a file name; the Namespaces key holds nothing else.
void RegisterNamespace(const std::u16string& fileName, const std::u16string& setting) {
    platform::registry::Store().Update([&](platform::registry::Tree& t) {
        const std::u16string key = kSettingsKey + u"\\Namespaces";
        // The whole key is removed first. Otherwise a setting from an earlier case could still be
        // found under its file name and hide a failure.
        t.removeKey(Root::LocalMachine, key, true);
        t.createKey(Root::LocalMachine, key)->setString(fileName, setting);
        return true;
    });
}

// A namespace setting of `units` code units: a default namespace and the
// backquote that ends it.
std::u16string SettingOfLength(size_t units) {
    // The prefix takes four units and the backquote one, so 127 gives 122 times x between them.
    // The length must be at least 5, as the unsigned subtraction would wrap below that.
    return u"urn:" + std::u16string(units - 5, u'x') + u"`";
}

// The document the XML mapping makes of kValid, with the root's namespace.
std::u16string OrderDocument(const std::u16string& xmlns) {
    // Without a namespace the attribute is left out altogether, instead of being written empty.
    const std::u16string attribute = xmlns.empty() ? u"" : u" xmlns=\"" + xmlns + u"\"";
    return u"<?xml version=\"1.0\"?>\r\n<order" + attribute + u"><head>A</head></order>\r\n";
}

TEST_F(MapperServer, TheNamespaceIsRegisteredUnderTheFileNameAsPassed) {
    WriteProgram("a.qf", kToXml);
    const std::u16string exact = Utf8ToUtf16(Path("a.qf"));
    // The same file on disk under a different text; the registry lookup compares the text, so this
    // spelling finds no setting.
    const std::u16string respelt = Utf8ToUtf16(dir_.path() + "/./a.qf");
    const std::u16string fits = SettingOfLength(127); // 256 bytes with its terminator
    // With its terminator this takes 258 bytes, just past the limit of 256.
    const std::u16string tooLong = SettingOfLength(128);
    struct Case {
        const char* what;
        std::u16string registeredAs, setting, loadedAs, xmlns;
    };
    // The expected namespace is the setting without its closing backquote, so the one of 127 units
    // leaves 126. The setting that is too long gives no namespace at all, not a shortened one.
    const Case cases[] = {
        {"the same name", exact, u"urn:orders`", exact, u"urn:orders"},
        {"the same file spelt otherwise", exact, u"urn:orders`", respelt, u""},
        {"the bare name registered", u"a.qf", u"urn:orders`", exact, u""},
        {"a setting that fills the buffer", exact, fits, exact, fits.substr(0, 126)},
        {"a setting beyond the buffer", exact, tooLong, exact, u""},
    };
    Bstr input(kValid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterNamespace(c.registeredAs, c.setting);
        // A new mapper for each case, so no namespace from the case before can show in the output.
        ComPtr<IOrvaneMapper> m = NewMapper();
        Bstr file(c.loadedAs), output;
        ASSERT_EQ(m->LoadDefinition(file.get()), S_OK);
        ASSERT_EQ(m->Map(input.get(), output.out()), S_OK);
        EXPECT_EQ(output.view(), OrderDocument(c.xmlns));
    }

    // Each load looks the name up afresh: a later load by a name without a
    // setting drops the namespace of the earlier one.
    RegisterNamespace(exact, u"urn:orders`");
    ComPtr<IOrvaneMapper> m = NewMapper();
    // Both names lead to the same mapping file, so a difference between the two outputs can only
    // come from the lookup of the name.
    Bstr byExact(exact), byRespelt(respelt), output;
    ASSERT_EQ(m->LoadDefinition(byExact.get()), S_OK);
    ASSERT_EQ(m->Map(input.get(), output.out()), S_OK);
    EXPECT_EQ(output.view(), OrderDocument(u"urn:orders"));
    ASSERT_EQ(m->LoadDefinition(byRespelt.get()), S_OK);
    ASSERT_EQ(m->Map(input.get(), output.out()), S_OK);
    EXPECT_EQ(output.view(), OrderDocument(u""));
}

TEST_F(MapperServer, TheNamespaceOfARelativeNameIsTheOneRegisteredUnderThatName) {
    WriteProgram("a.qf", kToXml);
    // The mapping file is loaded by a name relative to the working folder.
    struct WorkingFolder {
        // Initialised before the constructor's body changes the folder, so it holds the one to go
        // back to.
        std::filesystem::path before = std::filesystem::current_path();
        explicit WorkingFolder(const std::string& folder) { std::filesystem::current_path(folder); }
        // Restores the folder also when an ASSERT leaves the test early, and does so before the
        // fixture removes the temporary folder.
        ~WorkingFolder() { std::filesystem::current_path(before); }
    } inFolder(dir_.path());
    struct Case {
        std::u16string registeredAs, xmlns;
    };
    // Registered under the full path, the setting is not found although the file is the same;
    // registered as "a.qf", just as the client passes it, it is.
    const Case cases[] = {{Utf8ToUtf16(Path("a.qf")), u""}, {u"a.qf", u"urn:orders"}};
    Bstr input(kValid), relative(u"a.qf");
    for (const Case& c : cases) {
        RegisterNamespace(c.registeredAs, u"urn:orders`");
        ComPtr<IOrvaneMapper> m = NewMapper();
        Bstr output;
        ASSERT_EQ(m->LoadDefinition(relative.get()), S_OK);
        ASSERT_EQ(m->Map(input.get(), output.out()), S_OK);
        EXPECT_EQ(output.view(), OrderDocument(c.xmlns)) << Utf16ToUtf8(c.registeredAs);
    }
}

TEST_F(MapperServer, CountIncludesWarnings) {
    ComPtr<IOrvaneMapper> m = NewMapper();
    Bstr file = WriteProgram("warn.qf", kXmlWithWarnings);
    ASSERT_EQ(m->LoadDefinition(file.get()), S_OK);
    ComPtr<IOrvaneMapErrors> errors;
    // The collection is fetched once, before the first mapping, and has to show the errors of each
    // later run.
    ASSERT_EQ(m->GetErrors(errors.out()), S_OK);
    const std::u16string opt = u"Could not find optional attribute \"opt\" of doc";
    const std::u16string note = u"Could not find optional attribute \"note\" of doc";
    struct Case {
        std::u16string input;
        std::vector<std::u16string> warnings;
    };
    // The number of warnings goes down from two to none with the same mapper, so entries left from
    // an earlier run would be noticed in the counts.
    const Case cases[] = {
        {u"<doc><head>h</head></doc>", {opt, note}},
        {u"<doc note=\"n\"><head>h</head></doc>", {opt}},
        {u"<doc opt=\"o\" note=\"n\"><head>h</head></doc>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.input));
        Bstr input(c.input), output;
        // A missing optional attribute is only a warning: the call succeeds and the document is
        // the same in all three cases.
        ASSERT_EQ(m->Map(input.get(), output.out()), S_OK);
        EXPECT_EQ(output.view(), u"<?xml version=\"1.0\"?>\r\n<doc><head>h</head></doc>\r\n");
        LONG count = -1;
        ASSERT_EQ(errors->get_Count(&count), S_OK);
        // This has to stop the test on a mismatch, because the loop uses the count as an index
        // into the expected warnings.
        ASSERT_EQ(count, LONG(c.warnings.size()));
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IOrvaneMapError> e;
            ASSERT_EQ(errors->Item(i, e.out()), S_OK);
            // A mapping warning without a source.
            EXPECT_EQ(Fields(e.get()), u"2764 3 0 " + c.warnings[size_t(i)] + u" | ");
        }
    }
}

// Whether the loader has the library mapped (by its name or its path).
bool Loaded(const char* file) {
    // RTLD_NOLOAD only gives a handle to a library that is already loaded, but that handle counts
    // as a reference. It has to be closed again, or the question itself would keep the library in
    // memory.
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

bool LibraryLoaded() {
    return Loaded(MAPPER_FILE);
}

// Asks the COM runtime for its list of servers, while LibraryLoaded asks the system's loader; a
// library could be gone from one and still be in the other. The entry only has to contain the file
// name.
bool Listed() {
    const std::vector<std::string> loaded = LoadedServerModules();
    return std::any_of(loaded.begin(), loaded.end(), [](const std::string& file) {
        return file.find(MAPPER_FILE) != std::string::npos;
    });
}

TEST_F(MapperServer, TheLibraryUnloadsOnceNoObjectLives) {
    {
        ComPtr<IOrvaneMapper> m = LoadedMapper();
        ComPtr<IOrvaneMapErrors> errors;
        ASSERT_EQ(m->GetErrors(errors.out()), S_OK);
        // S_FALSE says that objects of the library are still alive, so a sweep must not unload it.
        EXPECT_EQ(CallExport("DllCanUnloadNow"), S_FALSE);
        // The mapper goes, but the client's reference to the errors collection remains, and its
        // code lies in the library as well.
        m = ComPtr<IOrvaneMapper>();
        CoFreeUnusedLibraries();
        EXPECT_TRUE(Listed()); // the errors object keeps it
    }
    // The collection was released at the end of the block, so nothing holds the library any more.
    CoFreeUnusedLibraries();
    EXPECT_EQ(CallExport("DllCanUnloadNow"), S_OK);
    CoFreeUnusedLibraries();
    // Both views are checked: the runtime no longer lists the library, and the loader has really
    // removed it.
    EXPECT_FALSE(Listed());
    EXPECT_FALSE(LibraryLoaded());
}

// Names the build's folder of the standard function module as a module
// directory.
void RegisterFunctionModules() {
    // Has to be done before a mapping calls an external function, since the mapper looks for the
    // function module in the folder named here.
    platform::registry::Store().Update([&](platform::registry::Tree& t) {
        t.createKey(Root::LocalMachine, u"SOFTWARE\\Qel\\Velmira Mapper\\ExternalDll")
            ->setString(u"functions", Utf8ToUtf16(HELVIX_DIR));
        return true;
    });
}

TEST_F(MapperServer, ExternalModulesTheObjectLoadedGoWithTheLibrary) {
    RegisterFunctionModules();
    {
        ComPtr<IOrvaneMapper> m = UpperCaseMapper();
        EXPECT_TRUE(Loaded(MAPPER_FILE));
        // Shows that both libraries were in memory at this point; without it the checks after the
        // sweep would also pass if the function module had never been loaded.
        EXPECT_TRUE(Loaded(HELVIX_MODULE));
    }
    CoFreeUnusedLibraries();
    EXPECT_FALSE(Listed());
    EXPECT_FALSE(Loaded(MAPPER_FILE));
    // The test never frees the function module itself; it has to go when the mapper library is
    // unloaded.
    EXPECT_FALSE(Loaded(HELVIX_MODULE));
}

TEST_F(MapperServer, ARefusedInitialisationFailsEveryCreation) {
    // The refusing copy registers the same classes in place of the library.
    ASSERT_EQ(CallExport("DllRegisterServer", REFUSING_FILE), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Mapper.OrvaneMapper", &clsid), S_OK);
    ::testing::internal::CaptureStderr();
    // The first attempt runs the initialisation and the second meets its stored result; both must
    // give the same code and leave the pointer empty.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ComPtr<IOrvaneMapper> m;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IOrvaneMapper::kIid,
                                   m.outVoid()),
                  E_UNEXPECTED);
        EXPECT_FALSE(m);
    }
    const std::string diagnostics = ::testing::internal::GetCapturedStderr();
    // The initialisation runs once; every later request fails the same way.
    const std::string line = "Could not initialise mapper\r\n";
    const size_t first = diagnostics.find(line);
    EXPECT_NE(first, std::string::npos) << diagnostics;
    // Searching again from one place after the first find shows that the line appears only once,
    // although two creations were refused.
    EXPECT_EQ(diagnostics.find(line, first + 1), std::string::npos) << diagnostics;
    // Nothing holds the refusing library: it goes with the next sweep.
    CoFreeUnusedLibraries();
    // A refused creation must not leave an object or a lock behind, otherwise the library would
    // stay loaded here.
    EXPECT_FALSE(Loaded(REFUSING_FILE));
}

TEST_F(MapperServer, AProcessEndsCleanlyWithTheLibraryAndItsModulesLoaded) {
    // Written to the store before the child process of EXPECT_EXIT starts, so that the child finds
    // the function module. The child ends with 3 if that module is not loaded, which keeps the
    // test from passing without the case it is meant for.
    RegisterFunctionModules();
    // The client neither releases the object nor frees unused libraries:
    // the module termination runs as the process ends.
    EXPECT_EXIT(
        {
            static ComPtr<IOrvaneMapper> kept = UpperCaseMapper();
            std::exit(Loaded(HELVIX_MODULE) ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
