// A repeated field of a segment: the occurrences of one simple or composite
// field, separated by the repeat separator or, where the message has none,
// laid out one after another. It checks their number against the field's
// repeat limits and answers the field-level services (overrides, variable
// types, equations) for its occurrences.
#pragma once

#include "msglib/defs/FieldDefn.h"
#include "msglib/fields/ItemListField.h"
#include "msglib/instances/InternalElement.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace msglib {

class CustomDefn;
class MessageDefn;
class SegmentFieldInstancesControl;

class RepeatFieldImpl : public ItemListField {
public:
    // `levelKind` is the separator kind of the structure that holds the
    // field, passed on to every occurrence.
    RepeatFieldImpl(const MessageDefn* messageDefn, const FieldDefn* definition,
                    SeparatorList* separators, int32_t levelKind, InternalElement* parent,
                    int32_t index);
    ~RepeatFieldImpl() override;
    RepeatFieldImpl(const RepeatFieldImpl&) = delete;
    RepeatFieldImpl& operator=(const RepeatFieldImpl&) = delete;

    // ---- element interface
    MessageElement* AppendElement(const char*) override;
    void RemoveAllElements() override;
    void RemoveElementAt(int32_t index) override;
    MessageElement* GetElementByPath(const char* path) override;
    void Validate(std::list<ValidationError>& errors) override;
    void SetEmpty() override;
    void SetNull() override;
    const char16_t* SetEncodedValue(const char16_t* text) override;
    std::u16string GetEncodedValue() override;
    ElementCollection GetElementCollection(const char* selection) override;

    // ---- library operations
    bool HasItem(int32_t index) override;
    bool IsRepeatingItem(int32_t) override { return true; }
    void WriteField(bool lastInSegment, SeparatorList* writer) override;
    bool ParseFrom(ParserStream* in, ParseErrorMap* errors) override;
    void ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) override;
    void RefreshVariableFields(int32_t fieldIndex, int32_t firstOccurrence, int32_t count) override;
    bool HasFieldEquation(int32_t fieldIndex) override;
    long double EvaluateFieldEquation(int32_t fieldIndex) override;
    void GetFieldEquationText(std::u16string& out, int32_t fieldIndex) override;
    InternalElement* GetOrCreateItem(int32_t index) override;
    void RemoveParseErrors(ParseErrorMap* errors) override;

    // ---- repeat operations
    // A new occurrence i of the field's class (not stored); for a
    // variable-typed field the resolved copy of its type comes back in
    // `resolved`.
    std::unique_ptr<InternalElement>
    CreateOccurrence(int32_t index, std::unique_ptr<VariableFieldDefn>* resolved = nullptr);
    // Rebuilds occurrence i for the type its selector now chooses, keeping
    // its text.
    void RecreateOccurrence(int32_t index);
    // The field's variable type resolved for occurrence i's selector value
    // (occurrence i of a repeated selector, else the selector itself); null
    // for a field that is not variable-typed.
    std::unique_ptr<VariableFieldDefn> ResolveVariableType(int32_t index);
    int32_t LevelKind() const { return itemKind_; }

protected:
    std::unique_ptr<ItemListField> NewList(SeparatorList* separators,
                                           InternalElement* parent) const override;
    // Copies the occurrences and the types resolved for them.
    void CopyItemsTo(ItemListField& clone) const override;
    // A repeat shows the kind, name and limits of its field.
    void FillListMetaData(ElementMetaData& metaData) override;

private:
    void ReadOccurrenceText(ParserStream* in, std::u16string& out);
    // A lifted read: the custom type's separators are taken off the levels
    // for the read and put back on every way out.
    void ReadLifted(ParserStream* in, std::u16string& out, int32_t maxLength, int32_t escapes,
                    const CustomDefn* custom);
    void ReadTypedToken(ParserStream* in, std::u16string& out, int32_t maxLength, int32_t escapes,
                        bool flat);
    void AppendOccurrence(std::unique_ptr<InternalElement> occurrence,
                          std::unique_ptr<VariableFieldDefn> resolved);
    void ForgetVariableType(InternalElement* occurrence);
    bool LevelKindActive(const SeparatorList* list) const;

    bool selectorRepeats_ = false;
};

} // namespace msglib
