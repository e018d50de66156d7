// What array and repeated fields share: one field position that holds a list
// of items built from the field's definition. The list answers the element
// interface that does not depend on how the items are read or written
// (count, presence, paths, cloning, metadata bookkeeping), and the writing
// steps both share (the null mark and a required field's default value).
#pragma once

#include "msglib/defs/FieldDefn.h"
#include "msglib/fields/FieldPlaceElement.h"
#include "msglib/instances/InternalElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace msglib {

class MessageDefn;

class ItemListField : public FieldPlaceElement {
public:
    ~ItemListField() override;
    ItemListField(const ItemListField&) = delete;
    ItemListField& operator=(const ItemListField&) = delete;

    // ---- element interface
    MessageElement* GetElementAt(int32_t index) override;
    int32_t GetElementCount() override { return int32_t(items_.size()); }
    MessageElement* Clone() override;
    bool IsEmpty() override;
    bool IsNull() override;
    int32_t GetNodeType() override { return v3Repeating; }
    void SetBinaryValue(const void*, int32_t) override;
    void SetValue(const char16_t* text) override;
    std::u16string GetValue() override { return GetEncodedValue(); }
    const void* GetBinaryValue(int32_t*) override;
    MessageElement* GetParent() override { return parent_; }
    // The definition's metadata with this place's required and hidden
    // marks, no children and no choice group, filled in by FillListMetaData.
    ElementMetaData* GetMetaData() override;

    // ---- library operations
    int32_t GetElementKind() override { return kRepeatElement; }
    InternalElement* CloneWithParent(InternalElement* newParent) override;
    void BuildPath(std::string& path) override;
    void DropCachedPaths() override;
    void BuildNumericalPath(std::string& path) override;
    void SetMessageDefn(const MessageDefn* message) override;
    int32_t GetMetaType() override { return -1; }

protected:
    // `itemKind` is the separator kind of the structure that holds the
    // field, passed on to every item.
    ItemListField(const MessageDefn* messageDefn, const FieldDefn* definition,
                  SeparatorList* separators, int32_t itemKind, InternalElement* parent,
                  int32_t index);

    // A new, empty list of this list's own kind with the same definition,
    // item kind and index, under `parent` with `separators`.
    virtual std::unique_ptr<ItemListField> NewList(SeparatorList* separators,
                                                   InternalElement* parent) const = 0;
    // Copies the items into an empty clone made by NewList.
    virtual void CopyItemsTo(ItemListField& clone) const;
    // Sets what the list's own kind shows in its metadata, once; nothing by
    // default.
    virtual void FillListMetaData(ElementMetaData&) {}

    // Writes the null text when the list is null and the writer defines one;
    // true when the list was written so.
    bool WriteNullMark(SeparatorList* writer);
    // Writes `text` after the pending separators; nothing for empty text.
    static void WriteText(SeparatorList* writer, const std::u16string& text);
    // The default value of this place, looked up once.
    const std::u16string& DefaultValueText();

    std::vector<std::unique_ptr<InternalElement>> items_;
    const int32_t itemKind_;

private:
    std::unique_ptr<ElementMetaData> metaData_;
    bool haveDefault_ = false;
    std::u16string defaultValue_;
};

} // namespace msglib
