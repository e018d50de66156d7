// An array field of a message instance: one field position that holds a
// list of items of the array type's item type, cut out of the message as one
// token and split into items by the array separator alone. Its items are
// written with the separator text directly, outside the separator levels.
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

class ArrayDefn;
class MessageDefn;
class SegmentFieldInstancesControl;

class ArrayFieldImpl : public ItemListField {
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
    void SetEmpty() override;
    void SetNull() override;
    const char16_t* SetEncodedValue(const char16_t* text) override;
    std::u16string GetEncodedValue() override;
    ElementCollection GetElementCollection(const char* selection) override;

    // ---- library operations
    bool HasItem(int32_t index) override;
    bool IsRepeatingItem(int32_t) override { return false; }
    void WriteField(bool trimmable, SeparatorList* writer) override;
    bool ParseFrom(ParserStream* in, ParseErrorMap* errors) override;
    void ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) override;
    void RefreshVariableFields(int32_t fieldIndex, int32_t firstOccurrence, int32_t count) override;

    // The array type of this element: the definition's, or the one its
    // selector chose for a variable-typed array. Null when none is known.
    const ArrayDefn* GetArrayDefn() const;
    // The separator text in force in `list`: the array type's own text, or
    // the value of its separator kind.
    std::u16string SeparatorText(const SeparatorList* list) const;

protected:
    std::unique_ptr<ItemListField> NewList(SeparatorList* separators,
                                           InternalElement* parent) const override;
};

} // namespace msglib
