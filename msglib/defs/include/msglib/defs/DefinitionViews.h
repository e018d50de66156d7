// The definition views: read-only objects through which client programs walk
// a loaded definition, one interface per kind of definition. The definition
// browser (MetaViewer.h) is their root. Every view is owned by the view that
// created it; callers only borrow the pointers they are handed.
//
// By-index operations throw BadParameter for an index below 0 or not below
// the count; by-name operations throw BadParameter for a null or empty name
// or one that names nothing, and find the first definition of that name
// ignoring ASCII case. An operation that does not apply to the definition at
// hand throws IllegalOperation.
#pragma once

#include <cstdint>
#include <string>

namespace msglib {

class MVComposite;
class MVSegment;
class MVField;
class MVMessage;
class MVMessageItem;
class MVMessageSet;
class MVSegmentGroup;
class MVCustom;
class MVArray;
class MVValidationTable;
class MVSeparator;
class MVMatchListEntry;
class MVSyntaxRules;
class MVSyntaxRuleBase;

// Meta types reported by GetMetaType.
enum EMetaType : int32_t {
    v3MetaField = 0,
    v3MetaComposite = 1,
    v3MetaSegment = 2,
    v3MetaGroup = 3,
    v3MetaMessage = 4,
    v3MetaMessageSet = 5,
};

class MVMessageElement {
public:
    virtual const std::string& GetName() = 0;
    virtual int32_t GetMetaType() = 0;
    virtual ~MVMessageElement() = default;
};

class MVMessageSet : public MVMessageElement {
public:
    virtual bool GetFixedWidth() = 0;
    virtual bool GetTrimSegments() = 0;
    virtual bool GetInitializeSeparatorsFromParent() = 0;
    virtual int32_t GetCompositeCount() = 0;
    virtual MVComposite* GetComposite(const char* name) = 0;
    virtual MVComposite* GetComposite(int32_t index) = 0;
    virtual int32_t GetSegmentCount() = 0;
    virtual MVSegment* GetSegment(const char* name) = 0;
    virtual MVSegment* GetSegment(int32_t index) = 0;
    virtual int32_t GetMessageCount() = 0;
    virtual MVMessage* GetMessage(const char* name) = 0;
    virtual MVMessage* GetMessage(int32_t index) = 0;
    virtual int32_t GetValidationTableCount() = 0;
    virtual MVValidationTable* GetValidationTable(const char* name) = 0;
    virtual MVValidationTable* GetValidationTable(int32_t index) = 0;
    // Separator kinds 0 to 20.
    virtual MVSeparator* GetSeparator(int32_t kind) = 0;
    // Changes the loaded definition: separator lists made afterwards start
    // from the new value. Separator views made earlier keep their copies.
    virtual void SetSeparator(int32_t kind, const std::u16string& value) = 0;
    virtual int32_t GetMessageTypeFieldCount() = 0;
    virtual std::string GetMessageTypeField(int32_t index) = 0;
};

class MVComposite : public MVMessageElement {
public:
    virtual int32_t GetSeparatorType() = 0;
    virtual bool GetFixedWidth() = 0;
    virtual int32_t GetFieldCount() = 0;
    virtual MVField* GetField(const char* name) = 0;
    virtual MVField* GetField(int32_t index) = 0;
    virtual bool HasSyntaxRules() = 0;
    virtual MVSyntaxRules* GetSyntaxRules() = 0;
    virtual bool HasValidationEquation(int32_t fieldIndex) = 0;
    // "field = expression".
    virtual std::string GetValidationEquation(int32_t fieldIndex) = 0;
    virtual MVMessageSet* GetMessageSet() = 0;
};

class MVSegment : public MVMessageElement {
public:
    virtual const std::u16string& GetTag() = 0;
    virtual int32_t GetSeparatorType() = 0;
    virtual bool GetFixedWidth() = 0;
    virtual int32_t GetMatchListEntryCount() = 0;
    virtual MVMatchListEntry* GetMatchListEntry(int32_t index) = 0;
    virtual int32_t GetFieldCount() = 0;
    virtual MVField* GetField(const char* name) = 0;
    virtual MVField* GetField(int32_t index) = 0;
    virtual bool HasSyntaxRules() = 0;
    virtual MVSyntaxRules* GetSyntaxRules() = 0;
    virtual bool HasValidationEquation(int32_t fieldIndex) = 0;
    virtual std::string GetValidationEquation(int32_t fieldIndex) = 0;
    virtual MVMessageSet* GetMessageSet() = 0;
};

// Data types reported by the field, custom and array views.
enum EMetaDataType : int32_t {
    v3DataShort = 0,
    v3DataLong = 1,
    v3DataFloat = 2,
    v3DataDouble = 3,
    v3DataString = 4,
    v3DataBinary = 5,
    v3DataCustom = 6,
    v3DataArray = 7,
    v3DataVariable = 8,
};

class MVField : public MVMessageElement {
public:
    virtual bool GetHidden() = 0;
    virtual int32_t GetAlignment() = 0;
    virtual bool GetRequired() = 0;
    virtual int32_t GetMinLength() = 0;
    virtual int32_t GetMaxLength() = 0;
    virtual int32_t GetMinRepeats() = 0;
    virtual int32_t GetMaxRepeats() = 0;
    virtual bool IsComposite() = 0;
    virtual bool IsVariable() = 0;
    virtual bool IsVariableTypeField() = 0;
    virtual int32_t GetDataType() = 0;
    virtual const std::u16string& GetDefaultValue() = 0;
    virtual MVValidationTable* GetValidationTable() = 0;
    virtual MVComposite* GetComposite() = 0;
    // 0 basic, 1 composite, 2 custom, 3 array.
    virtual int32_t GetVariableType() = 0;
    virtual int32_t GetVariableDataType() = 0;
    virtual MVComposite* GetVariableCompositeType() = 0;
    virtual MVCustom* GetVariableCustomType() = 0;
    virtual MVArray* GetVariableArrayType() = 0;
    // For a type selector: the index of the field whose type it selects.
    virtual int32_t GetVariableFieldIndex() = 0;
};

class MVMessage : public MVMessageElement {
public:
    virtual int32_t GetMessageItemCount() = 0;
    virtual MVMessageItem* GetMessageItem(const char* name) = 0;
    virtual MVMessageItem* GetMessageItem(int32_t index) = 0;
    virtual int32_t GetMatchListEntryCount() = 0;
    virtual MVMatchListEntry* GetMatchListEntry(int32_t index) = 0;
};

class MVMessageItem : public MVMessageElement {
public:
    virtual bool GetRequired() = 0;
    virtual int32_t GetMinRepeats() = 0;
    virtual int32_t GetMaxRepeats() = 0;
    virtual bool GetHidden() = 0;
    // 2 segment item, 3 group item, 5 embedded message set.
    virtual int32_t GetMessageItemType() = 0;
    virtual MVSegment* GetSegment() = 0;
    virtual MVSegmentGroup* GetSegmentGroup() = 0;
    virtual MVMessageSet* GetMessageSet() = 0;
    virtual int32_t GetMatchListEntryCount() = 0;
    virtual MVMatchListEntry* GetMatchListEntry(int32_t index) = 0;
    virtual bool HasValidationEquation(int32_t fieldIndex) = 0;
    virtual std::string GetValidationEquation(int32_t fieldIndex) = 0;
    virtual bool HasSituationalRule() = 0;
    virtual void GetSituationalRule(std::u16string& rule) = 0;
};

class MVSegmentGroup : public MVMessageElement {
public:
    virtual bool GetChoiceGroup() = 0;
    virtual bool GetUnorderedGroup() = 0;
    virtual int32_t GetMessageItemCount() = 0;
    virtual MVMessageItem* GetMessageItem(const char* name) = 0;
    virtual MVMessageItem* GetMessageItem(int32_t index) = 0;
};

class MVCustom : public MVMessageElement {
public:
    // One byte per separator kind, 22 in all.
    virtual const uint8_t* GetSeparatorFlags() = 0;
    virtual int32_t GetBaseType() = 0;
    virtual bool GetDoValidation() = 0;
    virtual bool HasRegularExpression() = 0;
    virtual std::u16string GetRegularExpression() = 0;
};

class MVArray : public MVMessageElement {
public:
    virtual std::u16string GetArraySeparator() = 0;
    virtual int32_t GetDataType() = 0;
    virtual MVCustom* GetCustomType() = 0;
};

class MVValidationTable {
public:
    virtual const std::string& GetName() = 0;
    virtual int32_t GetValidationEntryCount() = 0;
    virtual std::u16string GetValidationEntry(int32_t index) = 0;
    virtual ~MVValidationTable() = default;
};

class MVSeparator {
public:
    virtual const std::u16string& GetValue() = 0;
    virtual const std::u16string& GetReplacementValue() = 0;
    virtual const std::string& GetFieldPath() = 0;
    virtual int32_t GetPosition() = 0;
    virtual ~MVSeparator() = default;
};

class MVMatchListEntry {
public:
    virtual const std::string& GetFieldPath() = 0;
    virtual const std::u16string& GetValue() = 0;
    virtual ~MVMatchListEntry() = default;
};

// The rules of a segment or composite. Not deleted through this interface:
// its owner deletes the implementation.
class MVSyntaxRules {
public:
    virtual MVSyntaxRuleBase* GetSyntaxRule(int32_t index) = 0;
    virtual int32_t GetCount() = 0;

protected:
    ~MVSyntaxRules() = default;
};

class MVSyntaxRuleBase {
public:
    virtual ~MVSyntaxRuleBase() = default;
    // ESyntaxRuleType: 0 paired, 1 conditional, 2 conditional list, 3
    // required, 4 exclusive.
    virtual int32_t GetType() = 0;
};

class MVPairedSyntaxRule : public MVSyntaxRuleBase {
public:
    virtual int32_t GetPairedFieldsCount() = 0;
    virtual MVField* GetPairedField(int32_t index) = 0;
};

class MVConditionalSyntaxRule : public MVSyntaxRuleBase {
public:
    virtual int32_t GetConditionalFieldsCount() = 0;
    virtual MVField* GetConditionalField(int32_t index) = 0;
    virtual MVField* GetTestField() = 0;
};

class MVConditionalListSyntaxRule : public MVSyntaxRuleBase {
public:
    virtual int32_t GetConditionalFieldsCount() = 0;
    virtual MVField* GetConditionalField(int32_t index) = 0;
    virtual MVField* GetTestField() = 0;
};

class MVRequiredSyntaxRule : public MVSyntaxRuleBase {
public:
    virtual int32_t GetRequiredFieldsCount() = 0;
    virtual MVField* GetRequiredField(int32_t index) = 0;
};

class MVExclusiveSyntaxRule : public MVSyntaxRuleBase {
public:
    virtual int32_t GetExclusiveFieldsCount() = 0;
    virtual MVField* GetExclusiveField(int32_t index) = 0;
};

} // namespace msglib
