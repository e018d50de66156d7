// An array field of a message instance: one field position that holds a
// list of items of the array type's item type, cut out of the message as one
// token and split into items by the array separator alone. Its items are
// written with the separator text directly, outside the separator levels.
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

class ArrayDefn;
class FieldSegmentFacts;
class MessageDefn;
class SegmentFieldInstancesControl;

class ArrayFieldImpl : public FieldPlaceElement {
public:
    // `separatorKind` is the field separator kind of the container, passed on
    // to the items.
    ArrayFieldImpl(const MessageDefn* messageDefn, const FieldDefn* definition,
                   SeparatorList* separators, int32_t separatorKind, InternalElement* parent,
                   int32_t index);
    ~ArrayFieldImpl() override;
    ArrayFieldImpl(const ArrayFieldImpl&) = delete;
    ArrayFieldImpl& operator=(const ArrayFieldImpl&) = delete;

    // ---- element interface
    MessageElement* AppendElement(const char*) override;
    void RemoveAllElements() override;
    void RemoveElementAt(int32_t index) override;
    MessageElement* GetElementByPath(const char* path) override;
    MessageElement* GetElementAt(int32_t index) override;
    int32_t GetElementCount() override { return int32_t(items_.size()); }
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
    bool IsRepeatingItem(int32_t) override { return false; }
    void WriteField(bool trimmable, SeparatorList* writer) override;
    bool ParseFrom(ParserStream* in, ParseErrorMap* errors) override;
    int32_t GetElementKind() override { return kRepeatElement; }
    InternalElement* CloneWithParent(InternalElement* newParent) override;
    void ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) override;
    void BuildPath(std::string& path) override;
    void DropCachedPaths() override;
    void BuildNumericalPath(std::string& path) override;
    void SetMessageDefn(const MessageDefn* message) override;
    void RefreshVariableFields(int32_t fieldIndex, int32_t firstOccurrence, int32_t count) override;
    int32_t GetMetaType() override { return -1; }

    // The array type of this element: the definition's, or the one its
    // selector chose for a variable-typed array. Null when none is known.
    const ArrayDefn* GetArrayDefn() const;
    // The separator text in force in `list`: the array type's own text, or
    // the value of its separator kind.
    std::u16string SeparatorText(const SeparatorList* list) const;

private:
    WCharString GetDefaultValue();
    void CopyItemsTo(ArrayFieldImpl& clone) const;

    std::vector<std::unique_ptr<InternalElement>> items_;
    int32_t separatorKind_;
    std::unique_ptr<ElementMetaData> metaData_;
    bool haveDefault_ = false;
    WCharString defaultValue_;
};

} // namespace msglib
