// The mapper's automation objects: OrvaneMapper over one engine object, the
// errors collection that shows the engine's current error list, and the error
// objects that collection hands out.
#include "MapperModule.h"

#include "mapper/engine/cmapper.h"
#include "mapper/values/debug_output.h"
#include "mapper/values/module_state.h"
#include "mapper/values/system_calls.h"
#include "mapper/values/wide_text.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace mapper::server {
namespace {

using mapper::engine::CMapper;
using mapper::runtime::MapperError;
using mapper::runtime::MapperErrorList;
using mapper::values::OutputDebugText;

// What the errors collection and every error object share: the address of
// the mapper's error list, cleared when the mapper goes. Error objects hold
// the link, not the list, so they can tell that the list is gone.
struct ErrorListLink {
    // Null means the mapper has gone. COrvaneMapper's destructor writes that null through
    // COrvaneErrors::Attach, and because the link is shared, the one write reaches the error
    // objects handed out earlier as well.
    MapperErrorList* list = nullptr;
};

// Each table lists the parameters of a method in declaration order. A kParamRetval entry is the
// trailing pointer that carries the result, so a late-bound client calls Map with one argument and
// gets the output text back as the result of Invoke.
constexpr DispParam kBstrIn[] = {{VT_BSTR}};
constexpr DispParam kBstrRet[] = {{VT_BSTR, kParamRetval}};
constexpr DispParam kLongRet[] = {{VT_I4, kParamRetval}};
constexpr DispParam kLongIn[] = {{VT_I4}};
constexpr DispParam kBoolRet[] = {{VT_BOOL, kParamRetval}};
constexpr DispParam kBoolIn[] = {{VT_BOOL}};
constexpr DispParam kErrorsRet[] = {{VT_DISPATCH, kParamRetval}};
constexpr DispParam kItemParams[] = {{VT_I4}, {VT_DISPATCH, kParamRetval}};
constexpr DispParam kMapParams[] = {{VT_BSTR}, {VT_BSTR, kParamRetval}};
constexpr DispParam kTwoBstr[] = {{VT_BSTR}, {VT_BSTR}};
constexpr DispParam kFourBstr[] = {{VT_BSTR}, {VT_BSTR}, {VT_BSTR}, {VT_BSTR}};
constexpr DispParam kSetGlobal[] = {{VT_BSTR}, {VT_VARIANT}};
constexpr DispParam kGetGlobal[] = {{VT_BSTR}, {VT_VARIANT, kParamRetval}};
// The name and the BOM flag are ordinary out parameters; only the scheme number in last place is
// the call's result. The order must stay that of GetOutputEncodingScheme.
constexpr DispParam kGetScheme[] = {
    {VT_BSTR, kParamOut}, {VT_BOOL, kParamOut}, {VT_I4, kParamRetval}};
constexpr DispParam kSetScheme[] = {{VT_I4}, {VT_BSTR}, {VT_BOOL}};
constexpr DispParam kGetDocType[] = {
    {VT_I4, kParamOut}, {VT_BSTR, kParamOut}, {VT_BSTR, kParamOut}};
constexpr DispParam kSetDocType[] = {{VT_I4}, {VT_BSTR}, {VT_BSTR}};

using E = IOrvaneMapError;
// The number after each name is its DISPID. Clients may keep a DISPID instead of the name, so an
// existing number must not be given to another member.
constexpr DispMember kErrorMembers[] = {
    Member<&E::get_Type>("Type", 1, DispKind::PropertyGet, kLongRet),
    Member<&E::get_Description>("Description", 2, DispKind::PropertyGet, kBstrRet),
    Member<&E::get_Source>("Source", 3, DispKind::PropertyGet, kBstrRet),
    Member<&E::get_ErrorNumber>("ErrorNumber", 4, DispKind::PropertyGet, kLongRet),
    Member<&E::get_Severity>("Severity", 5, DispKind::PropertyGet, kLongRet),
};
constexpr DispTable kErrorTable = MakeDispTable<IOrvaneMapError>(kErrorMembers);

using L = IOrvaneMapErrors;
constexpr DispMember kErrorsMembers[] = {
    Member<&L::Item>("Item", 1, DispKind::Method, kItemParams),
    Member<&L::get_Count>("Count", 2, DispKind::PropertyGet, kLongRet),
};
constexpr DispTable kErrorsTable = MakeDispTable<IOrvaneMapErrors>(kErrorsMembers);

using M = IOrvaneMapper;
// A property that can be read and written has two entries with the same name and DISPID, told
// apart by their DispKind: StopOnError is 6 for both get and put. A new member needs a number of
// its own.
constexpr DispMember kMapperMembers[] = {
    Member<&M::LoadDefinition>("LoadDefinition", 1, DispKind::Method, kBstrIn),
    Member<&M::GetMappingDetails>("GetMappingDetails", 2, DispKind::Method, kBstrRet),
    Member<&M::SetInputString>("SetInputString", 3, DispKind::Method, kBstrIn),
    Member<&M::DoMapping>("DoMapping", 4, DispKind::Method),
    Member<&M::GetOutputString>("GetOutputString", 5, DispKind::Method, kBstrRet),
    Member<&M::get_StopOnError>("StopOnError", 6, DispKind::PropertyGet, kBoolRet),
    Member<&M::put_StopOnError>("StopOnError", 6, DispKind::PropertyPut, kBoolIn),
    Member<&M::GetErrors>("GetErrors", 7, DispKind::Method, kErrorsRet),
    Member<&M::Map>("Map", 8, DispKind::Method, kMapParams),
    Member<&M::MapFiles>("MapFiles", 9, DispKind::Method, kTwoBstr),
    Member<&M::MapDirectories>("MapDirectories", 10, DispKind::Method, kFourBstr),
    Member<&M::SetGlobalVarInitialValue>("SetGlobalVarInitialValue", 11, DispKind::Method,
                                         kSetGlobal),
    Member<&M::ResetGlobalVarInitialValue>("ResetGlobalVarInitialValue", 12, DispKind::Method),
    Member<&M::GetGlobalVarFinalValue>("GetGlobalVarFinalValue", 13, DispKind::Method, kGetGlobal),
    Member<&M::ResetLinks>("ResetLinks", 14, DispKind::Method),
    Member<&M::GetOutputEncodingScheme>("GetOutputEncodingScheme", 15, DispKind::Method,
                                        kGetScheme),
    Member<&M::SetOutputEncodingScheme>("SetOutputEncodingScheme", 16, DispKind::Method,
                                        kSetScheme),
    Member<&M::get_InputEncodingScanLength>("InputEncodingScanLength", 17, DispKind::PropertyGet,
                                            kLongRet),
    Member<&M::put_InputEncodingScanLength>("InputEncodingScanLength", 17, DispKind::PropertyPut,
                                            kLongIn),
    Member<&M::GetXMLDocType>("GetXMLDocType", 18, DispKind::Method, kGetDocType),
    Member<&M::SetXMLDocType>("SetXMLDocType", 19, DispKind::Method, kSetDocType),
};
constexpr DispTable kMapperTable = MakeDispTable<IOrvaneMapper>(kMapperMembers);

// A wide text of an [in] BSTR; a null BSTR is "".
std::u16string Text(BSTR text) {
    return std::u16string(BstrView(text));
}

// VARIANT_TRUE is -1, so a client that passes 1 or 2 gets false. Boolean global variables follow a
// different rule: SetGlobalVarInitialValue takes any non-zero value as true.
bool IsTrue(VARIANT_BOOL value) {
    return value == VARIANT_TRUE;
}

// A C++ true converted directly would become 1, which IsTrue reads as false, so results have to go
// out as -1 or 0.
VARIANT_BOOL Bool(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// Runs a member's body; any exception is E_FAIL.
template <class Body> HRESULT Guarded(Body&& body) noexcept {
    // An exception must not cross a COM interface, so bodies that build strings or may throw
    // inside the engine run in here. Running out of memory ends as E_FAIL too, and no error
    // information is set on this path.
    try {
        return body();
    } catch (...) {
        return E_FAIL;
    }
}

// One error of the engine, held as a position and an address instead of a copy of its fields. Each
// property looks the entry up again through the shared link, so the object may outlive both the
// entry and the mapper and then answers E_POINTER.
class COrvaneError final : public ComObject<DispatchImpl<IOrvaneMapError, kErrorTable>,
                                            SupportErrorInfoFor<IOrvaneMapError>> {
public:
    // The index and the entry must describe the same place in the list, as COrvaneErrors::Item
    // passes them. A pair that does not match makes each property answer E_POINTER.
    COrvaneError(ServerModule& module, std::shared_ptr<ErrorListLink> link, int index,
                 const MapperError* entry)
        : ComObject(module), link_(std::move(link)), index_(index), entry_(entry) {}

    HRESULT get_Type(EErrorType* pVal) override {
        return Field(pVal, [](const MapperError& e) { return EErrorType(e.getType()); });
    }
    // An entry without a description reads as "Unknown Error", so the client has some text to
    // show. LastError reads the engine's entry directly and does not make this substitution.
    HRESULT get_Description(BSTR* pVal) override {
        return Field(pVal, [](const MapperError& e) {
            std::u16string text = e.getDescription();
            return BstrFromU16(text.empty() ? u"Unknown Error" : text);
        });
    }
    HRESULT get_Source(BSTR* pVal) override {
        return Field(pVal, [](const MapperError& e) { return BstrFromU16(e.getSource()); });
    }
    HRESULT get_ErrorNumber(LONG* pVal) override {
        return Field(pVal, [](const MapperError& e) { return LONG(e.getErrorNumber()); });
    }
    HRESULT get_Severity(EErrorSeverity* pVal) override {
        return Field(pVal, [](const MapperError& e) { return EErrorSeverity(e.getSeverity()); });
    }

private:
    // The entry, or null when the list is gone or no longer holds it at the
    // same place. The entry's address is only compared, never followed,
    // until the list shows that it is still there.
    const MapperError* Entry() const {
        // The list pointer turns null when the mapper is destroyed, so this test has to come
        // before the lookup, which would otherwise go into a freed engine.
        if (entry_ == nullptr || link_ == nullptr || link_->list == nullptr) return nullptr;
        // Place and address must both match. An object made for index 1 counts as gone as soon as
        // index 1 yields another address, even if its entry were still elsewhere in the list.
        return link_->list->Item(index_) == entry_ ? entry_ : nullptr;
    }

    // The common path of the properties: find the live entry, check the client's pointer, then let
    // the small function passed in convert one field.
    template <class T, class Get> HRESULT Field(T* out, Get&& get) {
        return Guarded([&] {
            const MapperError* entry = Entry();
            // The entry is tested before the out pointer, so an object whose entry is gone answers
            // E_POINTER even when the client passes null; E_INVALIDARG means that the entry still
            // exists.
            if (entry == nullptr) return E_POINTER;
            if (out == nullptr) return E_INVALIDARG;
            *out = get(*entry);
            return S_OK;
        });
    }

    std::shared_ptr<ErrorListLink> link_;
    int index_;
    const MapperError* entry_;
};

// A live view of the engine's list, not a snapshot: Item and get_Count read the list at the time
// of the call. A client can fetch the collection once, before the first mapping, and read the
// errors of each later run from it.
class COrvaneErrors final : public ComObject<DispatchImpl<IOrvaneMapErrors, kErrorsTable>,
                                             SupportErrorInfoFor<IOrvaneMapErrors>> {
public:
    // The link starts with a null list, so Item and get_Count answer E_POINTER until the mapper
    // has called Attach.
    explicit COrvaneErrors(ServerModule& module)
        : ComObject(module), link_(std::make_shared<ErrorListLink>()) {}

    // Changes the list inside the shared link and must not replace the link itself: error objects
    // hold the same link and would never see a new one. The list stays the engine's property.
    void Attach(MapperErrorList* list) { link_->list = list; }

    // Indexes start at 0. Each successful call makes a new error object, whose reference belongs
    // to the client.
    HRESULT Item(LONG lIndex, IOrvaneMapError** pErr) override {
        return Guarded([&] {
            if (link_->list == nullptr) return E_POINTER;
            if (pErr == nullptr) return E_INVALIDARG;
            *pErr = nullptr;
            // With two entries, 0 and 1 are accepted and -1 and 2 are refused. The out pointer is
            // already null here, so a refused index leaves the client nothing to release.
            if (lIndex < 0 || lIndex >= link_->list->Count()) return E_INVALIDARG;
            // The index and the address found there now are stored together; COrvaneError::Entry
            // later compares this pair with the list.
            return CreateObject<COrvaneError>(module(), IOrvaneMapError::kIid,
                                              reinterpret_cast<void**>(pErr), link_, int(lIndex),
                                              link_->list->Item(int(lIndex)));
        });
    }
    HRESULT get_Count(LONG* pVal) override {
        // The order of the two checks is that of Item: a missing mapper is reported before a null
        // out pointer.
        if (link_->list == nullptr) return E_POINTER;
        if (pVal == nullptr) return E_INVALIDARG;
        *pVal = link_->list->Count();
        return S_OK;
    }

private:
    std::shared_ptr<ErrorListLink> link_;
};

// Passes automation calls on to one engine and turns its true or false into an HRESULT. Failed
// loads, inputs, mappings and outputs go through LastError and so leave a text for the client;
// failures on global variables and the document type give only a code. The usual sequence is
// LoadDefinition, SetInputString, DoMapping, GetOutputString, and Map does the last three in one
// call.
class COrvaneMapper final : public ComObject<DispatchImpl<IOrvaneMapper, kMapperTable>,
                                             SupportErrorInfoFor<IOrvaneMapper>> {
public:
    explicit COrvaneMapper(ServerModule& module)
        : ComObject(module), engine_(std::make_unique<CMapper>()),
          errors_(new COrvaneErrors(module)) {
        // The mapper's own reference, given back in the destructor. It keeps the collection alive
        // when a client releases the reference it got from GetErrors.
        errors_->AddRef();
        // Only the address is stored, so the list must stay at the same place as long as engine_
        // lives.
        errors_->Attach(&engine_->GetErrors());
    }
    ~COrvaneMapper() override {
        // Must happen while the engine still exists; engine_ is destroyed after this body. A
        // client that still holds the collection or an error object then meets a null list instead
        // of a freed one.
        errors_->Attach(nullptr);
        // Gives up only the mapper's reference. The collection lives on while a client holds it,
        // and it keeps the library loaded for that time.
        errors_->Release();
    }

    HRESULT LoadDefinition(BSTR bsFilename) override {
        return Guarded([&] {
            const std::u16string name = Text(bsFilename);
            if (!engine_->LoadDefinition(name)) return LastError();
            // Has to follow the load: loading drops the namespace of an earlier definition, so one
            // set beforehand would be lost. When the registry has no setting for this name,
            // ReadNamespace leaves the engine as the load left it.
            ReadNamespace(name);
            return S_OK;
        });
    }
    HRESULT GetMappingDetails(BSTR* bsDetails) override {
        if (bsDetails == nullptr) return E_INVALIDARG;
        return Guarded([&] {
            std::u16string text;
            // The client's pointer is written only after the engine has succeeded, so a failure
            // leaves *bsDetails as the client passed it.
            if (!engine_->GetMappingDetails(text)) return LastError();
            *bsDetails = BstrFromU16(text);
            return S_OK;
        });
    }
    HRESULT SetInputString(BSTR bsInput) override {
        return Guarded([&] { return engine_->SetInput(Text(bsInput)) ? S_OK : LastError(); });
    }
    HRESULT DoMapping() override {
        return Guarded([&] { return engine_->DoMapping() ? S_OK : LastError(); });
    }
    HRESULT GetOutputString(BSTR* bsResult) override {
        if (bsResult == nullptr) return E_INVALIDARG;
        return Guarded([&] {
            std::u16string text;
            if (!engine_->GetOutput(text)) return LastError();
            *bsResult = BstrFromU16(text);
            return S_OK;
        });
    }
    HRESULT get_StopOnError(VARIANT_BOOL* pVal) override {
        if (pVal == nullptr) return E_INVALIDARG;
        *pVal = Bool(engine_->GetStopOnError());
        return S_OK;
    }
    HRESULT put_StopOnError(VARIANT_BOOL newVal) override {
        engine_->SetStopOnError(IsTrue(newVal));
        return S_OK;
    }
    HRESULT GetErrors(IOrvaneMapErrors** pErrList) override {
        if (pErrList == nullptr) return E_INVALIDARG;
        // QueryInterface adds the reference that the client must release. Repeated calls return
        // the same collection.
        return errors_->QueryInterface(IOrvaneMapErrors::kIid, reinterpret_cast<void**>(pErrList));
    }
    HRESULT Map(BSTR bsInput, BSTR* bsOutput) override {
        if (bsOutput == nullptr) return E_INVALIDARG;
        return Guarded([&] {
            std::u16string text;
            // The first step that fails ends the chain: with an unreadable input neither the
            // mapping nor the output step runs, and LastError reports from the list as that step
            // left it.
            if (!engine_->SetInput(Text(bsInput)) || !engine_->DoMapping() ||
                !engine_->GetOutput(text))
                return LastError();
            *bsOutput = BstrFromU16(text);
            return S_OK;
        });
    }
    HRESULT MapFiles(BSTR bsInputFile, BSTR bsOutputFile) override {
        return Guarded([&] {
            return engine_->MapFiles(Text(bsInputFile), Text(bsOutputFile)) ? S_OK : LastError();
        });
    }
    HRESULT MapDirectories(BSTR bsInputDir, BSTR bsSearchString, BSTR bsOutputDir,
                           BSTR bsOutputFormat) override {
        return Guarded([&] {
            return engine_->MapDirectories(Text(bsInputDir), Text(bsSearchString),
                                           Text(bsOutputDir), Text(bsOutputFormat))
                       ? S_OK
                       : LastError();
        });
    }
    // The variant's type selects the engine's overload, and narrower numbers are widened first:
    // VT_I2 becomes a 32-bit integer and VT_R4 a double. Other types, by-reference variants among
    // them, are refused with E_INVALIDARG before the engine is asked.
    HRESULT SetGlobalVarInitialValue(BSTR bsName, VARIANT vValue) override {
        return Guarded([&]() -> HRESULT {
            const std::string name = mapper::values::WideToNarrow(BstrView(bsName));
            bool done = false;
            switch (vValue.vt) {
            case VT_I2:
                done = engine_->SetGlobalVariable(name, int32_t(vValue.iVal));
                break;
            case VT_I4:
                done = engine_->SetGlobalVariable(name, int32_t(vValue.lVal));
                break;
            case VT_R4:
                done = engine_->SetGlobalVariable(name, double(vValue.fltVal));
                break;
            case VT_R8:
                done = engine_->SetGlobalVariable(name, vValue.dblVal);
                break;
            case VT_BSTR:
                done = engine_->SetGlobalVariable(name, Text(vValue.bstrVal));
                break;
            case VT_BOOL:
                // Non-zero is true here, so 1 counts as true although put_StopOnError would read
                // it as false.
                done = engine_->SetGlobalVariable(name, vValue.boolVal != 0);
                break;
            case VT_ARRAY | VT_UI1: {
                SAFEARRAY* array = vValue.parray;
                LONG lower = 0;
                // The null test must stand first, as the other two need an array. All three
                // refusals write the same diagnostic line, so that line can also mean that there
                // was no array.
                if (array == nullptr || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
                    lower != 0) {
                    OutputDebugText("Lower bound of binary safe array wasn't zero\r\n");
                    return E_INVALIDARG;
                }
                void* data = nullptr;
                HRESULT hr = SafeArrayAccessData(array, &data);
                if (FAILED(hr)) {
                    OutputDebugText("Couldn't access safe array\r\n");
                    return hr;
                }
                // The byte count comes from the array's first dimension; a vector of three bytes
                // gives 3.
                mapper::values::QuorBinary bytes(static_cast<const uint8_t*>(data),
                                                 int32_t(array->rgsabound[0].cElements));
                SafeArrayUnaccessData(array);
                done = engine_->SetGlobalVariable(name, bytes);
                break;
            }
            default:
                OutputDebugText("Unexpected variant type\r\n");
                return E_INVALIDARG;
            }
            // E_FAIL means that the engine refused the value, while E_INVALIDARG above means that
            // the type never reached it.
            return done ? S_OK : E_FAIL;
        });
    }
    HRESULT ResetGlobalVarInitialValue() override {
        return Guarded([&] { return engine_->ResetGlobalVariables() ? S_OK : E_FAIL; });
    }
    // The engine reports a kind and fills the matching variable; the switch moves that one into
    // the variant. The variant's old content is overwritten without being cleared, so the client
    // has to pass it in empty.
    HRESULT GetGlobalVarFinalValue(BSTR bsVarName, VARIANT* pvValue) override {
        if (pvValue == nullptr) return E_INVALIDARG;
        return Guarded([&]() -> HRESULT {
            int kind = mapper::engine::GK_None;
            std::u16string text;
            int32_t number = 0;
            double real = 0;
            bool flag = false;
            mapper::values::QuorBinary binary;
            if (!engine_->GetGlobalVariable(mapper::values::WideToNarrow(BstrView(bsVarName)), kind,
                                            text, number, real, flag, binary))
                return E_INVALIDARG;
            switch (kind) {
            case mapper::engine::GK_String:
                pvValue->vt = VT_BSTR;
                pvValue->bstrVal = BstrFromU16(text);
                return S_OK;
            case mapper::engine::GK_Long:
                pvValue->vt = VT_I4;
                pvValue->lVal = number;
                return S_OK;
            case mapper::engine::GK_Double:
                pvValue->vt = VT_R8;
                pvValue->dblVal = real;
                return S_OK;
            case mapper::engine::GK_Bool:
                pvValue->vt = VT_BOOL;
                pvValue->boolVal = Bool(flag);
                return S_OK;
            case mapper::engine::GK_Binary: {
                const int32_t length = binary.getLength();
                // The lower bound is 0, which is what SetGlobalVarInitialValue demands, so a
                // client can pass a value it read here back as an initial value.
                SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(length));
                if (array == nullptr) return E_OUTOFMEMORY;
                void* data = nullptr;
                if (FAILED(SafeArrayAccessData(array, &data))) {
                    // The variant does not own the array yet, so nobody else would free it.
                    SafeArrayDestroy(array);
                    return E_FAIL;
                }
                // An empty value still becomes an array, one with no elements; the copy is skipped
                // so that memcpy is not called for nothing.
                if (length > 0) std::memcpy(data, binary.getData(), size_t(length));
                SafeArrayUnaccessData(array);
                pvValue->vt = VT_ARRAY | VT_UI1;
                // From here the array belongs to the client, who frees it with VariantClear.
                pvValue->parray = array;
                return S_OK;
            }
            // Null and empty final values end here and look to the client like an unknown name.
            default:
                return E_INVALIDARG;
            }
        });
    }
    HRESULT ResetLinks() override {
        return Guarded([&] {
            engine_->ResetLinks();
            return S_OK;
        });
    }
    HRESULT GetOutputEncodingScheme(BSTR* pbsSchemeName, VARIANT_BOOL* pbOutputBOM,
                                    EEncodingScheme* pScheme) override {
        // All three pointers are checked before any is written, so a refused call changes none of
        // them.
        if (pbsSchemeName == nullptr || pbOutputBOM == nullptr || pScheme == nullptr)
            return E_INVALIDARG;
        return Guarded([&] {
            int scheme = 0;
            std::u16string name;
            bool bom = false;
            engine_->GetOutputEncodingScheme(scheme, name, bom);
            *pbsSchemeName = BstrFromU16(name);
            *pbOutputBOM = Bool(bom);
            *pScheme = EEncodingScheme(scheme);
            return S_OK;
        });
    }
    HRESULT SetOutputEncodingScheme(EEncodingScheme eScheme, BSTR bsOtherSchemeName,
                                    VARIANT_BOOL bOutputBOM) override {
        return Guarded([&] {
            return engine_->SetOutputEncodingScheme(int(eScheme), Text(bsOtherSchemeName),
                                                    IsTrue(bOutputBOM))
                       ? S_OK
                       : LastError();
        });
    }
    HRESULT get_InputEncodingScanLength(LONG* pVal) override {
        if (pVal == nullptr) return E_INVALIDARG;
        *pVal = engine_->GetInputEncodingScanLength();
        return S_OK;
    }
    HRESULT put_InputEncodingScanLength(LONG newVal) override {
        engine_->SetInputEncodingScanLength(int(newVal));
        return S_OK;
    }
    HRESULT GetXMLDocType(EXMLDTType* pType, BSTR* pbsName, BSTR* pbsUri) override {
        if (pType == nullptr || pbsName == nullptr || pbsUri == nullptr) return E_INVALIDARG;
        return Guarded([&] {
            int32_t type = DT_None;
            std::u16string name, uri;
            if (!engine_->GetXMLDocType(type, name, uri)) return E_FAIL;
            *pType = EXMLDTType(type);
            *pbsName = BstrFromU16(name);
            *pbsUri = BstrFromU16(uri);
            return S_OK;
        });
    }
    HRESULT SetXMLDocType(EXMLDTType eType, BSTR bsName, BSTR bsUri) override {
        return Guarded([&] {
            return engine_->SetXMLDocType(int32_t(eType), Text(bsName), Text(bsUri)) ? S_OK
                                                                                     : E_FAIL;
        });
    }

private:
    // The first entry of the error list as the thread's error information.
    // An engine failure that left no entry is still a failure.
    HRESULT LastError() {
        // Reports the first entry, which need not come from the call that failed: after a failed
        // input, a failing load adds its own entry behind and the input error is reported again.
        MapperErrorList& list = engine_->GetErrors();
        if (list.Count() == 0) {
            OutputDebugText("No errors found in COrvaneMapper::LastError\r\n");
            return E_FAIL;
        }
        const MapperError* first = list.Item(0);
        std::u16string text = first->getDescription();
        const std::u16string source = first->getSource();
        // The description "Could not parse input string" with the source "nothing" becomes "Could
        // not parse input string ( nothing )". An entry without a source keeps its bare
        // description.
        if (!source.empty()) text += u" ( " + source + u" )";
        std::u16string progId;
        // The registry is asked first; if it does not know the class, the module's own versioned
        // name is used, so the error information still has a source.
        if (FAILED(ProgIDFromCLSID(CLSID_OrvaneMapper, &progId)))
            progId = module().VersionedProgId(CLSID_OrvaneMapper);
        return ReportError(IOrvaneMapper::kIid, progId, text, DISP_E_EXCEPTION);
    }

    // The namespace registered for the mapping file under the exact name the
    // client passed. A value that does not fit 256 bytes is not used.
    void ReadNamespace(const std::u16string& fileName) {
        auto key = mapper::values::RegOpenKeyEx(platform::registry::Root::LocalMachine,
                                                std::u16string(mapper::values::kMapperSettingsKey) +
                                                    u"\\Namespaces");
        // A missing key or value is a normal case: the mapping then runs without a registered
        // namespace, and the load does not fail.
        if (!key) return;
        auto value = key->queryValue(fileName);
        if (!value) return;
        const std::vector<uint8_t> bytes = value->Bytes();
        // A text of 127 UTF-16 units and its terminator takes 256 bytes and is used; one unit more
        // makes 258 bytes, and the setting is ignored as a whole, not cut.
        if (bytes.size() > 256) return;
        std::u16string text;
        // Each unit is stored low byte first, so the bytes 75 00 give "u". The condition i + 1 <
        // size also leaves out an odd last byte. Reading stops at the terminator or, when there is
        // none, at the end of the data.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const char16_t unit = char16_t(bytes[i] | (bytes[i + 1] << 8));
            if (unit == 0) break;
            text.push_back(unit);
        }
        engine_->SetNamespace(text);
    }

    std::unique_ptr<CMapper> engine_;
    // A counted reference held by hand, taken in the constructor and released in the destructor.
    COrvaneErrors* errors_;
};

} // namespace

HRESULT CreateOrvaneMapper(ServerModule& module, REFIID iid, void** object) {
    try {
        // The constructor builds the engine and the errors collection outside Guarded, so whatever
        // it throws has to be stopped here, before it reaches the class object's caller.
        return CreateObject<COrvaneMapper>(module, iid, object);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace mapper::server
