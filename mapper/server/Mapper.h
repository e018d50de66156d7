// The automation interfaces of the mapper library libmapper.so and the fixed
// identifiers of its type library, coclasses and interfaces. A client creates
// "Mapper.OrvaneMapper", loads a mapping file, gives it input, runs the
// mapping and takes the output; errors come back as error information and as
// a collection of error objects.
#pragma once

#include "mapper/engine/cmapper.h"
#include "mapper/runtime/mapper_error.h"
#include "platform/com/com.h"

namespace mapper::server {

using namespace platform::com;

// Every identifier of the mapper shares its first eight bytes; the last byte
// tells them apart: 0x00 the library, 0x01 to 0x03 the coclasses in class
// table order, 0x40 upward the interfaces.
constexpr GUID MapperGuid(uint8_t last) {
    return GUID{0x7A2E5C91, 0x3B4D, 0x4E68, {0x9F, 0x21, 0x5D, 0x07, 0xC3, 0x6A, 0x00, last}};
}

inline constexpr GUID LIBID_MAPPERLib = MapperGuid(0x00);
inline constexpr CLSID CLSID_OrvaneMapper = MapperGuid(0x01);
inline constexpr CLSID CLSID_OrvaneMapErrors = MapperGuid(0x02);
inline constexpr CLSID CLSID_OrvaneMapError = MapperGuid(0x03);

// The enumerations of the type library that the engine declares: what an
// error is about, how severe it is, and the output encodings.
using mapper::engine::CS_Ascii;
using mapper::engine::CS_Invalid;
using mapper::engine::CS_Other;
using mapper::engine::CS_SameAsInput;
using mapper::engine::CS_Ucs2;
using mapper::engine::CS_Utf8;
using mapper::engine::EEncodingScheme;
using mapper::runtime::EErrorSeverity;
using mapper::runtime::EErrorType;
using mapper::runtime::ES_Error;
using mapper::runtime::ES_Fatal;
using mapper::runtime::ES_Warning;
using mapper::runtime::ET_Definition;
using mapper::runtime::ET_Input;
using mapper::runtime::ET_Map;
using mapper::runtime::ET_Output;
using mapper::runtime::ET_Pcf;

// The XML doctype/uri type.
enum EXMLDTType : int32_t {
    DT_FIRST = -1,
    DT_None = -1,  // no doctype or uri
    DT_Public = 0, // public doctype
    DT_System = 1, // system doctype
    DT_Xmlns = 2,  // XML namespace
    DT_LAST = 2,
};

struct IOrvaneMapError : IDispatch {
    static constexpr IID kIid = MapperGuid(0x42);
    using Base = IDispatch;
    virtual HRESULT get_Type(EErrorType* pVal) = 0;         // DISPID 1
    virtual HRESULT get_Description(BSTR* pVal) = 0;        // DISPID 2
    virtual HRESULT get_Source(BSTR* pVal) = 0;             // DISPID 3
    virtual HRESULT get_ErrorNumber(LONG* pVal) = 0;        // DISPID 4
    virtual HRESULT get_Severity(EErrorSeverity* pVal) = 0; // DISPID 5

protected:
    ~IOrvaneMapError() = default;
};

struct IOrvaneMapErrors : IDispatch {
    static constexpr IID kIid = MapperGuid(0x41);
    using Base = IDispatch;
    virtual HRESULT Item(LONG lIndex, IOrvaneMapError** pErr) = 0; // DISPID 1
    virtual HRESULT get_Count(LONG* pVal) = 0;                     // DISPID 2

protected:
    ~IOrvaneMapErrors() = default;
};

struct IOrvaneMapper : IDispatch {
    static constexpr IID kIid = MapperGuid(0x40);
    using Base = IDispatch;
    virtual HRESULT LoadDefinition(BSTR bsFilename) = 0;               // 1
    virtual HRESULT GetMappingDetails(BSTR* bsDetails) = 0;            // 2
    virtual HRESULT SetInputString(BSTR bsInput) = 0;                  // 3
    virtual HRESULT DoMapping() = 0;                                   // 4
    virtual HRESULT GetOutputString(BSTR* bsResult) = 0;               // 5
    virtual HRESULT get_StopOnError(VARIANT_BOOL* pVal) = 0;           // 6
    virtual HRESULT put_StopOnError(VARIANT_BOOL newVal) = 0;          // 6
    virtual HRESULT GetErrors(IOrvaneMapErrors** pErrList) = 0;        // 7
    virtual HRESULT Map(BSTR bsInput, BSTR* bsOutput) = 0;             // 8
    virtual HRESULT MapFiles(BSTR bsInputFile, BSTR bsOutputFile) = 0; // 9
    virtual HRESULT MapDirectories(BSTR bsInputDir, BSTR bsSearchString, BSTR bsOutputDir,
                                   BSTR bsOutputFormat) = 0;                      // 10
    virtual HRESULT SetGlobalVarInitialValue(BSTR bsName, VARIANT vValue) = 0;    // 11
    virtual HRESULT ResetGlobalVarInitialValue() = 0;                             // 12
    virtual HRESULT GetGlobalVarFinalValue(BSTR bsVarName, VARIANT* pvValue) = 0; // 13
    virtual HRESULT ResetLinks() = 0;                                             // 14
    virtual HRESULT GetOutputEncodingScheme(BSTR* pbsSchemeName, VARIANT_BOOL* pbOutputBOM,
                                            EEncodingScheme* pScheme) = 0; // 15
    virtual HRESULT SetOutputEncodingScheme(EEncodingScheme eScheme, BSTR bsOtherSchemeName,
                                            VARIANT_BOOL bOutputBOM) = 0;              // 16
    virtual HRESULT get_InputEncodingScanLength(LONG* pVal) = 0;                       // 17
    virtual HRESULT put_InputEncodingScanLength(LONG newVal) = 0;                      // 17
    virtual HRESULT GetXMLDocType(EXMLDTType* pType, BSTR* pbsName, BSTR* pbsUri) = 0; // 18
    virtual HRESULT SetXMLDocType(EXMLDTType eType, BSTR bsName, BSTR bsUri) = 0;      // 19

protected:
    ~IOrvaneMapper() = default;
};

} // namespace mapper::server
