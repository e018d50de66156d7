// A repeated field of a segment: the occurrences of one simple or composite
// field, separated by the repeat separator or, where the message has none,
// laid out one after another. It checks their number against the field's
// repeat limits and answers the field-level services (overrides, variable
// types, equations) for its occurrences.
#pragma once

#include "msglib/defs/FieldDefn.h"
#include "msglib/fields/FieldPlaceElement.h"
#include "msglib/instances/InternalElement.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace msglib {

class CustomDefn;
class FieldSegmentFacts;
class MessageDefn;
class SegmentFieldInstancesControl;

class RepeatFieldImpl : public FieldPlaceElement {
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
    MessageElement* GetElementAt(int32_t index) override;
    int32_t GetElementCount() override { return int32_t(occurrences_.size()); }
    void Validate(std::list<ValidationError>& errors) override;
    MessageElement* Clone() override;
    void SetEmpty() override;
    bool IsEmpty() override;
    void SetNull() override;
    bool IsNull() override;
    int32_t GetNodeType() override { return v3Repeating; }
    const char16_t* SetEncodedValue(const char16_t* text) override;
    std::u16string GetEncodedValue() override;
    void SetBinaryValue(const void*, int32_t) override;
    void SetValue(const char16_t* text) override;
    std::u16string GetValue() override { return GetEncodedValue(); }
    const void* GetBinaryValue(int32_t*) override;
    ElementCollection GetElementCollection(const char* selection) override;
    MessageElement* GetParent() override { return parent_; }
    ElementMetaData* GetMetaData() override;

    // ---- library operations
    bool HasItem(int32_t index) override;
    bool IsRepeatingItem(int32_t) override { return true; }
    void WriteField(bool lastInSegment, SeparatorList* writer) override;
    bool ParseFrom(ParserStream* in, ParseErrorMap* errors) override;
    int32_t GetElementKind() override { return kRepeatElement; }
    InternalElement* CloneWithParent(InternalElement* newParent) override;
    void ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) override;
    void BuildPath(std::string& path) override;
    void DropCachedPaths() override;
    void BuildNumericalPath(std::string& path) override;
    void SetMessageDefn(const MessageDefn* message) override;
    void RefreshVariableFields(int32_t fieldIndex, int32_t firstOccurrence, int32_t count) override;
    bool HasFieldEquation(int32_t fieldIndex) override;
    long double EvaluateFieldEquation(int32_t fieldIndex) override;
    void GetFieldEquationText(std::u16string& out, int32_t fieldIndex) override;
    InternalElement* GetOrCreateItem(int32_t index) override;
    void RemoveParseErrors(ParseErrorMap* errors) override;
    int32_t GetMetaType() override { return -1; }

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
    const std::u16string& GetDefaultValueText();
    int32_t LevelKind() const { return levelKind_; }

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
    void CopyOccurrencesTo(RepeatFieldImpl& clone) const;

    std::vector<std::unique_ptr<InternalElement>> occurrences_;
    int32_t levelKind_;
    std::unique_ptr<ElementMetaData> metaData_;
    bool selectorRepeats_ = false;
    bool haveDefault_ = false;
    std::u16string defaultValue_;
};

} // namespace msglib
