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
    // Only the sixteenth byte varies, so EngineGuid(0x41) is 4F1B7C20-9D3E-4A57-B16C-3E8820140041.
    // Library, coclasses and interfaces draw on the same range of last bytes, and a value used
    // twice would make two identifiers equal.
    return GUID{0x4F1B7C20, 0x9D3E, 0x4A57, {0xB1, 0x6C, 0x3E, 0x88, 0x20, 0x14, 0x00, last}};
}

// As inline variables these identifiers have one address across all source files that include the
// header, which suits the class and interface tables, since they store pointers to them.
inline constexpr GUID LIBID_VELMIRA3ENGINELib = EngineGuid(0x00);

// Clients and registrations hold these values, so a CLSID must not be renumbered once in use. The
// next free coclass value is 0x1A, and the range can grow to 0x3F before it meets the interfaces.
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
// Each of these numbers has a case in EngineErrorText. A number added here without one would be
// reported with an empty description.
inline constexpr int kErrorOpenFile = 2000;
inline constexpr int kErrorInvalidMessageName = 2001;
inline constexpr int kErrorUnrecognisedMessage = 2002;
inline constexpr int kErrorBadParameter = 2003;
inline constexpr int kErrorIllegalOperation = 2004;
constexpr HRESULT EngineError(int number) {
    // The sum is formed on unsigned values, so it works on the bit pattern: 0x80040000 plus 2003
    // (0x7D3) is 0x800407D3. The top bit stays set, which is what makes the result count as a
    // failure.
    return HRESULT(uint32_t(kEngineErrorBase) + uint32_t(number));
}

// The enumerations of the definition browser's interfaces.
enum EMetaType : int32_t {
    // The numbers in this and the following enumerations cross the interface boundary, so compiled
    // clients depend on them. Add new values at the end and never renumber. The fixed int32_t base
    // keeps the size of an out parameter the same for both sides.
    v3MetaField = 0,
    v3MetaComposite = 1,
    v3MetaSegment = 2,
    v3MetaGroup = 3,
    v3MetaMessage = 4,
    v3MetaMessageSet = 5,
};
// Shared by several getters: the data types of IMetaData, IMVField and IMVArray and the base type
// of IMVCustom. A new value can therefore turn up in clients of all four.
enum EMetaDataType : int32_t {
    v3Short = 0,
    v3Long = 1,
    v3Float = 2,
    v3Double = 3,
    v3String = 4,
    v3Binary = 5,
    v3Custom = 6,
    v3Array = 7,
    v3Variable = 8,
};
enum EMetaAlignment : int32_t {
    v3Left = 0,
    v3Right = 1,
    v3LeftMin = 2,
    v3RightMin = 3,
    v3LeftMax = 4,
    v3RightMax = 5,
    v3ZeroMin = 6,
    v3ZeroMax = 7,
};
// Returned by IMVField::get_VariableType. Composite, custom and array each have a getter of
// matching name on that interface, which hands out the view of the type.
enum EMetaVariableType : int32_t {
    v3VarBasic = 0,
    v3VarComposite = 1,
    v3VarCustom = 2,
    v3VarArray = 3,
};
// The values follow the order of the rule interfaces, so value plus 0x53 is the last byte of the
// matching interface identifier: v3Required is 3 and IMVRequiredSyntaxRule has 0x56.
enum ESyntaxRuleType : int32_t {
    v3Paired = 0,
    v3Conditional = 1,
    v3ConditionalList = 2,
    v3Required = 3,
    v3Exclusive = 4,
};

// The interfaces of the definition browser. Properties are get_ members;
// DISPIDs run 1, 2, 3 ... in declaration order unless noted.
struct IMVComposite;
// The views refer to each other, in places in a circle, as message items and segment groups do.
// Pointers in signatures need no more than these declarations, so the definitions can follow in
// any order.
struct IMVField;
struct IMVSegment;
struct IMVMessage;
struct IMVValidationTable;
struct IMVSeparator;
struct IMVMessageItem;
struct IMVSegmentGroup;
struct IMVMatchListEntry;
struct IMVSyntaxRules;
struct IMVSyntaxRule;
struct IMVCustom;
struct IMVArray;
struct IMVMessageSet;

// As in every interface here, a compiled client calls a method by its position in the virtual
// table. Inserting, removing or reordering members breaks such clients even when the DISPIDs stay
// the same. By COM convention a returned interface pointer carries a reference that the caller
// releases, and a returned BSTR is freed by the caller.
struct IMetaData : IDispatch {
    static constexpr IID kIid = EngineGuid(0x45);
    using Base = IDispatch;
    virtual HRESULT get_MetaType(EMetaType* type) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_NumChildren(LONG* count) = 0;
    virtual HRESULT get_MinLength(LONG* length) = 0;
    virtual HRESULT get_MaxLength(LONG* length) = 0;
    virtual HRESULT get_MinRepeat(LONG* count) = 0;
    virtual HRESULT get_MaxRepeat(LONG* count) = 0;
    virtual HRESULT get_Required(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_Hidden(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_ChoiceGroup(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_DataType(EMetaDataType* type) = 0;
    // Handed out as plain IDispatch, so a C++ client has to query it for the view interface it
    // wants, while a late-bound client can use it directly.
    virtual HRESULT get_MVMessageElement(IDispatch** view) = 0; // DISPID 12

protected:
    // Protected and not virtual: nobody can delete an object through an interface pointer, which
    // leaves Release as the way to let go of it. A virtual destructor would also add entries to
    // the virtual table and shift the methods of derived interfaces.
    ~IMetaData() = default;
};

// A message set is reached either by position through get_MessageSet, with get_MessageSetCount
// giving the number, or by name through GetMessageSet. The two are separate members with DISPIDs 2
// and 3. The other views repeat this pattern for their children.
struct IMetaViewer : IDispatch {
    static constexpr IID kIid = EngineGuid(0x46);
    using Base = IDispatch;
    virtual HRESULT get_MessageSetCount(LONG* count) = 0;
    virtual HRESULT get_MessageSet(LONG index, IMVMessageSet** set) = 0;
    virtual HRESULT GetMessageSet(BSTR name, IMVMessageSet** set) = 0;
    // Filled in although the type library declares it [in].
    virtual HRESULT HasVariableFields(LONG* has) = 0;

protected:
    ~IMetaViewer() = default;
};

// The members with a DISPID comment continue the count without a gap: get_MessageTypeField is the
// fifteenth member and has 15, GetComposite follows with 16.
struct IMVMessageSet : IDispatch {
    static constexpr IID kIid = EngineGuid(0x47);
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_FixedWidth(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_TrimSegments(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_InitializeSeparatorsFromParent(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_CompositeCount(LONG* count) = 0;
    virtual HRESULT get_Composite(LONG index, IMVComposite** view) = 0;
    virtual HRESULT get_SegmentCount(LONG* count) = 0;
    virtual HRESULT get_Segment(LONG index, IMVSegment** view) = 0;
    virtual HRESULT get_MessageCount(LONG* count) = 0;
    virtual HRESULT get_Message(LONG index, IMVMessage** view) = 0;
    virtual HRESULT get_ValidationTableCount(LONG* count) = 0;
    virtual HRESULT get_ValidationTable(LONG index, IMVValidationTable** view) = 0;
    virtual HRESULT get_Separator(ESeparatorType kind, IMVSeparator** view) = 0;
    virtual HRESULT get_MessageTypeFieldCount(LONG* count) = 0;
    virtual HRESULT get_MessageTypeField(LONG index, BSTR* name) = 0;
    virtual HRESULT GetComposite(BSTR name, IMVComposite** view) = 0;             // DISPID 16
    virtual HRESULT GetSegment(BSTR name, IMVSegment** view) = 0;                 // DISPID 17
    virtual HRESULT GetMessage(BSTR name, IMVMessage** view) = 0;                 // DISPID 18
    virtual HRESULT GetValidationTable(BSTR name, IMVValidationTable** view) = 0; // DISPID 19
    // The one member of this interface that takes a value in and hands nothing back but its result
    // code. All the others fill an out parameter.
    virtual HRESULT SetSeparator(ESeparatorType kind, BSTR value) = 0;            // DISPID 20

protected:
    ~IMVMessageSet() = default;
};

struct IMVComposite : IDispatch {
    static constexpr IID kIid = EngineGuid(0x48);
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_SeparatorType(ESeparatorType* kind) = 0;
    virtual HRESULT get_FixedWidth(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_FieldCount(LONG* count) = 0;
    virtual HRESULT get_Field(LONG index, IMVField** field) = 0;
    virtual HRESULT GetField(BSTR name, IMVField** field) = 0;
    virtual HRESULT get_SyntaxRules(IMVSyntaxRules** rules) = 0;
    // Takes an index like get_Field, but the interface has no count member to go with it. The same
    // holds for the equations of IMVSegment and IMVMessageItem.
    virtual HRESULT get_ValidationEquation(LONG index, BSTR* equation) = 0;

protected:
    ~IMVComposite() = default;
};

// The flags here are VARIANT_BOOL, whose true is -1 and not 1. Test them against zero or
// VARIANT_FALSE rather than comparing them with 1.
struct IMVField : IDispatch {
    static constexpr IID kIid = EngineGuid(0x49);
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Hidden(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_Alignment(EMetaAlignment* alignment) = 0;
    virtual HRESULT get_Required(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_MinLength(LONG* length) = 0;
    virtual HRESULT get_MaxLength(LONG* length) = 0;
    virtual HRESULT get_MinRepeats(LONG* count) = 0;
    virtual HRESULT get_MaxRepeats(LONG* count) = 0;
    virtual HRESULT get_IsComposite(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_Composite(IMVComposite** view) = 0;
    virtual HRESULT get_DataType(EMetaDataType* type) = 0;
    virtual HRESULT get_DefaultValue(BSTR* value) = 0;
    virtual HRESULT get_ValidationTable(IMVValidationTable** view) = 0;
    virtual HRESULT get_IsVariable(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_VariableCompositeType(IMVComposite** view) = 0;
    virtual HRESULT get_VariableCustomType(IMVCustom** view) = 0;
    virtual HRESULT get_VariableArrayType(IMVArray** view) = 0;
    virtual HRESULT get_VariableDataType(EMetaDataType* type) = 0;
    // The selector for the variable getters above, which return different interface types: a
    // client reads this first to know which of them to ask.
    virtual HRESULT get_VariableType(EMetaVariableType* type) = 0;
    virtual HRESULT get_IsVariableTypeField(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_VariableFieldIndex(LONG* index) = 0;

protected:
    ~IMVField() = default;
};

// The only view whose DISPIDs do not follow the declaration order, which is why each member states
// its own.
struct IMVSegment : IDispatch {
    static constexpr IID kIid = EngineGuid(0x4A);
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;                                      // DISPID 1
    virtual HRESULT get_Tag(BSTR* tag) = 0;                                        // DISPID 2
    virtual HRESULT get_SeparatorType(ESeparatorType* kind) = 0;                   // DISPID 3
    virtual HRESULT get_FixedWidth(VARIANT_BOOL* on) = 0;                          // DISPID 4
    virtual HRESULT get_FieldCount(LONG* count) = 0;                               // DISPID 5
    virtual HRESULT get_Field(LONG index, IMVField** field) = 0;                   // DISPID 6
    virtual HRESULT get_MatchListEntryCount(LONG* count) = 0;                      // DISPID 8
    virtual HRESULT get_MatchListEntry(LONG index, IMVMatchListEntry** entry) = 0; // DISPID 9
    virtual HRESULT get_SyntaxRules(IMVSyntaxRules** rules) = 0;                   // DISPID 10
    virtual HRESULT get_ValidationEquation(LONG index, BSTR* equation) = 0;        // DISPID 11
    // Last in the virtual table but numbered 7, so the match list members above go straight from 6
    // to 8. Moving it up beside get_Field would tidy the numbers and break compiled clients.
    virtual HRESULT GetField(BSTR name, IMVField** field) = 0;                     // DISPID 7

protected:
    ~IMVSegment() = default;
};

struct IMVMessage : IDispatch {
    static constexpr IID kIid = EngineGuid(0x4B);
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_MessageItemCount(LONG* count) = 0;
    virtual HRESULT get_MessageItem(LONG index, IMVMessageItem** item) = 0;
    virtual HRESULT GetMessageItem(BSTR name, IMVMessageItem** item) = 0;
    virtual HRESULT get_MatchListEntryCount(LONG* count) = 0;
    virtual HRESULT get_MatchListEntry(LONG index, IMVMatchListEntry** entry) = 0;

protected:
    ~IMVMessage() = default;
};

struct IMVValidationTable : IDispatch {
    static constexpr IID kIid = EngineGuid(0x4C);
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_ValidationEntryCount(LONG* count) = 0;
    virtual HRESULT get_ValidationEntry(LONG index, BSTR* entry) = 0;

protected:
    ~IMVValidationTable() = default;
};

struct IMVSeparator : IDispatch {
    static constexpr IID kIid = EngineGuid(0x4D);
    using Base = IDispatch;
    virtual HRESULT get_Value(BSTR* value) = 0;
    virtual HRESULT get_ReplacementValue(BSTR* value) = 0;
    virtual HRESULT get_FieldPath(BSTR* path) = 0;
    virtual HRESULT get_Position(LONG* position) = 0;

protected:
    ~IMVSeparator() = default;
};

// An item is one place in a message or in a segment group. It carries its own repeat limits and
// flags, while what stands at that place is a separate view.
struct IMVMessageItem : IDispatch {
    static constexpr IID kIid = EngineGuid(0x4E);
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Required(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_MinRepeats(LONG* count) = 0;
    virtual HRESULT get_MaxRepeats(LONG* count) = 0;
    virtual HRESULT get_Hidden(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_MessageItemType(EMetaType* type) = 0;
    // This and the next two getters return different views of the item's content.
    // get_MessageItemType tells the kinds apart, with v3MetaSegment, v3MetaGroup and
    // v3MetaMessageSet among its values.
    virtual HRESULT get_Segment(IMVSegment** view) = 0;
    virtual HRESULT get_SegmentGroup(IMVSegmentGroup** view) = 0;
    virtual HRESULT get_MessageSet(IMVMessageSet** view) = 0;
    virtual HRESULT get_MatchListEntryCount(LONG* count) = 0;
    virtual HRESULT get_MatchListEntry(LONG index, IMVMatchListEntry** entry) = 0;
    virtual HRESULT get_ValidationEquation(LONG index, BSTR* equation) = 0;
    virtual HRESULT get_SituationalRule(BSTR* rule) = 0;

protected:
    ~IMVMessageItem() = default;
};

// A group holds message items, and an item can lead to a further group, so code that walks a
// message definition has to recurse.
struct IMVSegmentGroup : IDispatch {
    static constexpr IID kIid = EngineGuid(0x4F);
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_ChoiceGroup(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_MessageItemCount(LONG* count) = 0;
    virtual HRESULT get_MessageItem(LONG index, IMVMessageItem** item) = 0;
    virtual HRESULT GetMessageItem(BSTR name, IMVMessageItem** item) = 0;
    // A LONG, unlike the VARIANT_BOOL of get_ChoiceGroup, so the two flags should not be compared
    // with each other.
    virtual HRESULT get_UnorderedGroup(LONG* unordered) = 0;

protected:
    ~IMVSegmentGroup() = default;
};

struct IMVMatchListEntry : IDispatch {
    static constexpr IID kIid = EngineGuid(0x50);
    using Base = IDispatch;
    virtual HRESULT get_FieldPath(BSTR* path) = 0;
    virtual HRESULT get_Value(BSTR* value) = 0;

protected:
    ~IMVMatchListEntry() = default;
};

struct IMVSyntaxRules : IDispatch {
    static constexpr IID kIid = EngineGuid(0x51);
    using Base = IDispatch;
    virtual HRESULT get_Count(LONG* count) = 0;
    // Returns the common base interface. The caller reads get_Type and then queries for the
    // matching rule interface to reach the fields: type 0 calls for IMVPairedSyntaxRule.
    virtual HRESULT GetSyntaxRule(LONG index, IMVSyntaxRule** rule) = 0;

protected:
    ~IMVSyntaxRules() = default;
};

// The base of the five rule interfaces; their own members count from
// 0x60030000.
struct IMVSyntaxRule : IDispatch {
    static constexpr IID kIid = EngineGuid(0x52);
    using Base = IDispatch;
    // Inherited by the five rule interfaces, where it comes before their own members and keeps
    // DISPID 1. Their separate number range leaves room to extend this base without a clash of
    // DISPIDs, though a new method here would still shift their virtual tables.
    virtual HRESULT get_Type(ESyntaxRuleType* type) = 0; // DISPID 1

protected:
    // Protected, not private, because the destructors of the derived rule interfaces have to call
    // it.
    ~IMVSyntaxRule() = default;
};

// Base names the direct parent, here IMVSyntaxRule and not IDispatch. The own members are numbered
// 0x60030000 for the count and 0x60030001 for GetPairedField.
struct IMVPairedSyntaxRule : IMVSyntaxRule {
    static constexpr IID kIid = EngineGuid(0x53);
    using Base = IMVSyntaxRule;
    virtual HRESULT get_PairedFieldsCount(LONG* count) = 0;
    virtual HRESULT GetPairedField(LONG index, IMVField** field) = 0;

protected:
    ~IMVPairedSyntaxRule() = default;
};

// The extra get_TestField sits between count and accessor, so GetConditionalField has 0x60030002,
// where the accessors of the paired, required and exclusive rules have 0x60030001.
struct IMVConditionalSyntaxRule : IMVSyntaxRule {
    static constexpr IID kIid = EngineGuid(0x54);
    using Base = IMVSyntaxRule;
    virtual HRESULT get_ConditionalFieldsCount(LONG* count) = 0;
    virtual HRESULT get_TestField(IMVField** field) = 0;
    virtual HRESULT GetConditionalField(LONG index, IMVField** field) = 0;

protected:
    ~IMVConditionalSyntaxRule() = default;
};

// Member for member the same as IMVConditionalSyntaxRule, but a separate interface with its own
// identifier. Neither derives from the other, so a pointer to one must not be cast to the other;
// get_Type tells which one a rule is.
struct IMVConditionalListSyntaxRule : IMVSyntaxRule {
    static constexpr IID kIid = EngineGuid(0x55);
    using Base = IMVSyntaxRule;
    virtual HRESULT get_ConditionalFieldsCount(LONG* count) = 0;
    virtual HRESULT get_TestField(IMVField** field) = 0;
    virtual HRESULT GetConditionalField(LONG index, IMVField** field) = 0;

protected:
    ~IMVConditionalListSyntaxRule() = default;
};

struct IMVRequiredSyntaxRule : IMVSyntaxRule {
    static constexpr IID kIid = EngineGuid(0x56);
    using Base = IMVSyntaxRule;
    virtual HRESULT get_RequiredFieldsCount(LONG* count) = 0;
    virtual HRESULT GetRequiredField(LONG index, IMVField** field) = 0;

protected:
    ~IMVRequiredSyntaxRule() = default;
};

struct IMVExclusiveSyntaxRule : IMVSyntaxRule {
    static constexpr IID kIid = EngineGuid(0x57);
    using Base = IMVSyntaxRule;
    virtual HRESULT get_ExclusiveFieldsCount(LONG* count) = 0;
    virtual HRESULT GetExclusiveField(LONG index, IMVField** field) = 0;

protected:
    ~IMVExclusiveSyntaxRule() = default;
};

struct IMVCustom : IDispatch {
    static constexpr IID kIid = EngineGuid(0x58);
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_BaseType(EMetaDataType* type) = 0;
    virtual HRESULT get_DoValidation(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_RegularExpression(BSTR* expression) = 0;

protected:
    ~IMVCustom() = default;
};

struct IMVArray : IDispatch {
    static constexpr IID kIid = EngineGuid(0x59);
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_DataType(EMetaDataType* type) = 0;
    virtual HRESULT get_ArraySeparator(BSTR* separator) = 0;
    virtual HRESULT get_CustomType(IMVCustom** view) = 0;

protected:
    ~IMVArray() = default;
};

struct IValidationError : IDispatch {
    static constexpr IID kIid = EngineGuid(0x44);
    using Base = IDispatch;
    // DISPID 0 marks the default member, so a script that uses the error object as a value gets
    // this text.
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
    // As the default member, Item lets a script write errors(i) without naming it.
    virtual HRESULT Item(LONG index, IValidationError** error) = 0; // DISPID 0
    virtual HRESULT get_Count(LONG* count) = 0;                     // DISPID 1

protected:
    ~IValidationErrorList() = default;
};

// Needed because IMessageElement and IElementCollection name each other in their signatures.
struct IElementCollection;

struct IMessageElement : IDispatch {
    static constexpr IID kIid = EngineGuid(0x41);
    using Base = IDispatch;
    // DISPIDs count from 0x60020000 in this order; GetUserData has 1.
    virtual HRESULT AppendElement(BSTR messageType, IMessageElement** element) = 0;
    virtual HRESULT RemoveAllElements() = 0;
    virtual HRESULT RemoveElementAt(LONG index) = 0;
    // The VARIANT lets one method take either a position or a path. RemoveElementAt and
    // IElementCollection::GetElementAt accept a position only.
    virtual HRESULT GetElementAt(VARIANT indexOrPath, IMessageElement** element) = 0;
    virtual HRESULT GetElementCount(LONG* count) = 0;
    virtual HRESULT Validate(IValidationErrorList** errors) = 0;
    virtual HRESULT Clone(IMessageElement** copy) = 0;
    // The yes-or-no answers of this interface are LONG, not VARIANT_BOOL, so callers should test
    // for nonzero.
    virtual HRESULT IsPresent(LONG* present) = 0;
    virtual HRESULT SetEmpty() = 0;
    virtual HRESULT IsEmpty(LONG* empty) = 0;
    virtual HRESULT SetNull() = 0;
    virtual HRESULT IsNull(LONG* null) = 0;
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT GetPath(BSTR* path) = 0;
    // The one setter here with an out parameter: besides taking the value it returns a second
    // string, which the caller has to free.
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
    // The caller owns the returned VARIANT and clears it after use. The VARIANT given to
    // SetBinaryValue is passed by value and also stays the caller's to clear.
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
    // The low digits are the position in the interface counted from zero: this is the third
    // member, hence 2. The two members above have the small fixed DISPIDs 0 and 1 instead.
    virtual HRESULT GetElementCount(LONG* count) = 0;                        // 0x60020002
    virtual HRESULT GetElementAt(LONG index, IMessageElement** element) = 0; // 0x60020003

protected:
    ~IElementCollection() = default;
};

// The entry point for clients: the other objects are reached from here, messages through
// CreateMessage and Parse, the definition views through get_MetaViewer.
struct IMessageFactory : IDispatch {
    static constexpr IID kIid = EngineGuid(0x40);
    using Base = IDispatch;
    virtual HRESULT LoadDefinition(BSTR fileName) = 0;                              // DISPID 1
    virtual HRESULT CreateMessage(BSTR messageName, IMessageElement** message) = 0; // DISPID 2
    virtual HRESULT Parse(BSTR flatwire, IMessageElement** message) = 0;            // DISPID 3
    virtual HRESULT get_ValidationCaching(VARIANT_BOOL* on) = 0;                    // DISPID 4
    // Shares DISPID 4 with the getter, since both are one property and a late-bound call says
    // whether it reads or writes. They still take two places in the virtual table, so from here on
    // the DISPID is one less than the position: get_MetaViewer is the sixth member and has 5.
    virtual HRESULT put_ValidationCaching(VARIANT_BOOL on) = 0;                     // DISPID 4
    virtual HRESULT get_MetaViewer(IMetaViewer** viewer) = 0;                       // DISPID 5
    virtual HRESULT IsDefinitionLoaded(LONG* loaded) = 0;                           // DISPID 6
    virtual HRESULT GetUserData(BSTR key, BSTR* value) = 0;                         // DISPID 7

protected:
    ~IMessageFactory() = default;
};

} // namespace engine
