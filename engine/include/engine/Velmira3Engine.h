// The automation interfaces of the message engine libvelmira3engine.so and
// the fixed identifiers of its type library, coclasses and interfaces. A
// client creates "Velmira3Engine.MessageFactory", loads a definition file,
// parses or creates messages and walks, changes, validates and writes them
// through IMessageElement.
#pragma once

#include "msglib/defs/SeparatorDefn.h"
#include "msglib/instances/MessageElement.h"
#include "platform/com/com.h"

namespace engine {

using namespace platform::com;
using msglib::ENodeType;
using msglib::ESeparatorType;

// Every identifier of the engine shares its first eight bytes; the last byte
// tells them apart: 0x00 the library, 0x01 to 0x19 the coclasses in class
// table order, 0x40 upward the interfaces.
constexpr GUID EngineGuid(uint8_t last) {
    return GUID{0x4F1B7C20, 0x9D3E, 0x4A57, {0xB1, 0x6C, 0x3E, 0x88, 0x20, 0x14, 0x00, last}};
}

inline constexpr GUID LIBID_VELMIRA3ENGINELib = EngineGuid(0x00);

inline constexpr CLSID CLSID_MessageFactory = EngineGuid(0x01);
inline constexpr CLSID CLSID_MessageElement = EngineGuid(0x02);
inline constexpr CLSID CLSID_ElementCollection = EngineGuid(0x03);
inline constexpr CLSID CLSID_ValidationErrorList = EngineGuid(0x04);
inline constexpr CLSID CLSID_ValidationError = EngineGuid(0x05);
inline constexpr CLSID CLSID_MetaData = EngineGuid(0x06);
inline constexpr CLSID CLSID_MetaViewer = EngineGuid(0x07);
inline constexpr CLSID CLSID_MVMessageSet = EngineGuid(0x08);
inline constexpr CLSID CLSID_MVComposite = EngineGuid(0x09);
inline constexpr CLSID CLSID_MVField = EngineGuid(0x0A);
inline constexpr CLSID CLSID_MVSegment = EngineGuid(0x0B);
inline constexpr CLSID CLSID_MVMessage = EngineGuid(0x0C);
inline constexpr CLSID CLSID_MVValidationTable = EngineGuid(0x0D);
inline constexpr CLSID CLSID_MVSeparator = EngineGuid(0x0E);
inline constexpr CLSID CLSID_MVMessageItem = EngineGuid(0x0F);
inline constexpr CLSID CLSID_MVSegmentGroup = EngineGuid(0x10);
inline constexpr CLSID CLSID_MVMatchListEntry = EngineGuid(0x11);
inline constexpr CLSID CLSID_MVSyntaxRules = EngineGuid(0x12);
inline constexpr CLSID CLSID_MVPairedSyntaxRule = EngineGuid(0x13);
inline constexpr CLSID CLSID_MVConditionalSyntaxRule = EngineGuid(0x14);
inline constexpr CLSID CLSID_MVConditionalListSyntaxRule = EngineGuid(0x15);
inline constexpr CLSID CLSID_MVRequiredSyntaxRule = EngineGuid(0x16);
inline constexpr CLSID CLSID_MVExclusiveSyntaxRule = EngineGuid(0x17);
inline constexpr CLSID CLSID_MVCustom = EngineGuid(0x18);
inline constexpr CLSID CLSID_MVArray = EngineGuid(0x19);

// Error numbers of the engine's string table; a failure reports
// kEngineErrorBase plus the number.
inline constexpr HRESULT kEngineErrorBase = HresultOf(0x80040000);
inline constexpr int kErrorOpenFile = 2000;
inline constexpr int kErrorInvalidMessageName = 2001;
inline constexpr int kErrorUnrecognisedMessage = 2002;
inline constexpr int kErrorBadParameter = 2003;
inline constexpr int kErrorIllegalOperation = 2004;
constexpr HRESULT EngineError(int number) {
    return HRESULT(uint32_t(kEngineErrorBase) + uint32_t(number));
}

// An interface of the definition browser, declared here with its identifier
// so that the members that hand one out have their type.
#define VELMIRA3_VIEW_INTERFACE(Name, Parent, last)                                                \
    struct Name : Parent {                                                                         \
        static constexpr IID kIid = EngineGuid(last);                                              \
        using Base = Parent;                                                                       \
                                                                                                   \
    protected:                                                                                     \
        ~Name() = default;                                                                         \
    }

VELMIRA3_VIEW_INTERFACE(IMetaData, IDispatch, 0x45);
VELMIRA3_VIEW_INTERFACE(IMetaViewer, IDispatch, 0x46);
VELMIRA3_VIEW_INTERFACE(IMVMessageSet, IDispatch, 0x47);
VELMIRA3_VIEW_INTERFACE(IMVComposite, IDispatch, 0x48);
VELMIRA3_VIEW_INTERFACE(IMVField, IDispatch, 0x49);
VELMIRA3_VIEW_INTERFACE(IMVSegment, IDispatch, 0x4A);
VELMIRA3_VIEW_INTERFACE(IMVMessage, IDispatch, 0x4B);
VELMIRA3_VIEW_INTERFACE(IMVValidationTable, IDispatch, 0x4C);
VELMIRA3_VIEW_INTERFACE(IMVSeparator, IDispatch, 0x4D);
VELMIRA3_VIEW_INTERFACE(IMVMessageItem, IDispatch, 0x4E);
VELMIRA3_VIEW_INTERFACE(IMVSegmentGroup, IDispatch, 0x4F);
VELMIRA3_VIEW_INTERFACE(IMVMatchListEntry, IDispatch, 0x50);
VELMIRA3_VIEW_INTERFACE(IMVSyntaxRules, IDispatch, 0x51);
VELMIRA3_VIEW_INTERFACE(IMVSyntaxRule, IDispatch, 0x52);
VELMIRA3_VIEW_INTERFACE(IMVPairedSyntaxRule, IMVSyntaxRule, 0x53);
VELMIRA3_VIEW_INTERFACE(IMVConditionalSyntaxRule, IMVSyntaxRule, 0x54);
VELMIRA3_VIEW_INTERFACE(IMVConditionalListSyntaxRule, IMVSyntaxRule, 0x55);
VELMIRA3_VIEW_INTERFACE(IMVRequiredSyntaxRule, IMVSyntaxRule, 0x56);
VELMIRA3_VIEW_INTERFACE(IMVExclusiveSyntaxRule, IMVSyntaxRule, 0x57);
VELMIRA3_VIEW_INTERFACE(IMVCustom, IDispatch, 0x58);
VELMIRA3_VIEW_INTERFACE(IMVArray, IDispatch, 0x59);

#undef VELMIRA3_VIEW_INTERFACE

struct IValidationError : IDispatch {
    static constexpr IID kIid = EngineGuid(0x44);
    using Base = IDispatch;
    virtual HRESULT get_Error(BSTR* text) = 0;           // DISPID 0
    virtual HRESULT get_Path(BSTR* path) = 0;            // DISPID 1
    virtual HRESULT get_SegmentNumber(LONG* number) = 0; // DISPID 2
    virtual HRESULT get_NumericalPath(BSTR* path) = 0;   // DISPID 3
    virtual HRESULT get_ErrorNumber(LONG* number) = 0;   // DISPID 4

protected:
    ~IValidationError() = default;
};

struct IValidationErrorList : IDispatch {
    static constexpr IID kIid = EngineGuid(0x43);
    using Base = IDispatch;
    virtual HRESULT Item(LONG index, IValidationError** error) = 0; // DISPID 0
    virtual HRESULT get_Count(LONG* count) = 0;                     // DISPID 1

protected:
    ~IValidationErrorList() = default;
};

struct IElementCollection;

struct IMessageElement : IDispatch {
    static constexpr IID kIid = EngineGuid(0x41);
    using Base = IDispatch;
    // DISPIDs count from 0x60020000 in this order; GetUserData has 1.
    virtual HRESULT AppendElement(BSTR messageType, IMessageElement** element) = 0;
    virtual HRESULT RemoveAllElements() = 0;
    virtual HRESULT RemoveElementAt(LONG index) = 0;
    virtual HRESULT GetElementAt(VARIANT indexOrPath, IMessageElement** element) = 0;
    virtual HRESULT GetElementCount(LONG* count) = 0;
    virtual HRESULT Validate(IValidationErrorList** errors) = 0;
    virtual HRESULT Clone(IMessageElement** copy) = 0;
    virtual HRESULT IsPresent(LONG* present) = 0;
    virtual HRESULT SetEmpty() = 0;
    virtual HRESULT IsEmpty(LONG* empty) = 0;
    virtual HRESULT SetNull() = 0;
    virtual HRESULT IsNull(LONG* null) = 0;
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT GetPath(BSTR* path) = 0;
    virtual HRESULT SetEncodedValue(BSTR value, BSTR* rest) = 0;
    virtual HRESULT GetEncodedValue(BSTR* text) = 0;
    virtual HRESULT SetValue(BSTR value) = 0;
    virtual HRESULT GetValue(BSTR* value) = 0;
    virtual HRESULT GetParent(IMessageElement** parent) = 0;
    virtual HRESULT GetElementIndex(LONG* index) = 0;
    virtual HRESULT GetElementCollection(BSTR spec, IElementCollection** collection) = 0;
    virtual HRESULT GetNodeType(ENodeType* type) = 0;
    virtual HRESULT GetMetaData(IMetaData** metaData) = 0;
    virtual HRESULT GetSeparatorValue(ESeparatorType kind, BSTR* value) = 0;
    virtual HRESULT GetBinaryValue(VARIANT* bytes) = 0;
    virtual HRESULT SetBinaryValue(VARIANT bytes) = 0;
    virtual HRESULT SetSeparatorValue(ESeparatorType kind, BSTR value) = 0;
    virtual HRESULT GetSegmentNumber(LONG* number) = 0;
    virtual HRESULT GetSegmentNumberInMessage(LONG* number) = 0;
    virtual HRESULT GetUserData(BSTR key, BSTR* value) = 0;

protected:
    ~IMessageElement() = default;
};

struct IElementCollection : IDispatch {
    static constexpr IID kIid = EngineGuid(0x42);
    using Base = IDispatch;
    virtual HRESULT Item(LONG index, IMessageElement** element) = 0;         // DISPID 0
    virtual HRESULT get_Count(LONG* count) = 0;                              // DISPID 1
    virtual HRESULT GetElementCount(LONG* count) = 0;                        // 0x60020002
    virtual HRESULT GetElementAt(LONG index, IMessageElement** element) = 0; // 0x60020003

protected:
    ~IElementCollection() = default;
};

struct IMessageFactory : IDispatch {
    static constexpr IID kIid = EngineGuid(0x40);
    using Base = IDispatch;
    virtual HRESULT LoadDefinition(BSTR fileName) = 0;                              // DISPID 1
    virtual HRESULT CreateMessage(BSTR messageName, IMessageElement** message) = 0; // DISPID 2
    virtual HRESULT Parse(BSTR flatwire, IMessageElement** message) = 0;            // DISPID 3
    virtual HRESULT get_ValidationCaching(VARIANT_BOOL* on) = 0;                    // DISPID 4
    virtual HRESULT put_ValidationCaching(VARIANT_BOOL on) = 0;                     // DISPID 4
    virtual HRESULT get_MetaViewer(IMetaViewer** viewer) = 0;                       // DISPID 5
    virtual HRESULT IsDefinitionLoaded(LONG* loaded) = 0;                           // DISPID 6
    virtual HRESULT GetUserData(BSTR key, BSTR* value) = 0;                         // DISPID 7

protected:
    ~IMessageFactory() = default;
};

} // namespace engine
