/*
 * Implements the shared part of a field element that holds a list of items: child access,
 * emptiness, values, writing and cloning. Questions about content go to the items, while the
 * default text and metadata are built on first request and kept. Copies start from NewList, which
 * supplies the list object, and CopyItemsTo then clones each item with the new list as its parent.
 * Raw binary access is refused with IllegalOperation.
 */
#include "msglib/fields/ItemListField.h"

#include "FieldSupport.h"

#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"

namespace msglib {

using fields::TextLength;

ItemListField::ItemListField(const MessageDefn* messageDefn, const FieldDefn* definition,
                             SeparatorList* separators, int32_t itemKind, InternalElement* parent,
                             int32_t index)
    : FieldPlaceElement(messageDefn, definition, separators, parent, index), itemKind_(itemKind) {}

ItemListField::~ItemListField() = default;

MessageElement* ItemListField::GetElementAt(int32_t index) {
    // Indexes are zero-based, and the returned pointer is borrowed: the list keeps ownership.
    if (index < 0 || index >= GetElementCount()) throw BadParameter();
    return items_[size_t(index)].get();
}

// ---------------------------------------------------------------------------
// Unsupported operations

void ItemListField::SetBinaryValue(const void*, int32_t) {
    throw IllegalOperation();
}
const void* ItemListField::GetBinaryValue(int32_t*) {
    throw IllegalOperation();
}

// ---------------------------------------------------------------------------
// Paths

void ItemListField::BuildPath(std::string& path) {
    AppendNamedStep(path, definition_->Name().View());
}

void ItemListField::BuildNumericalPath(std::string& path) {
    AppendRepeatNumericalStep(path);
}

void ItemListField::DropCachedPaths() {
    for (auto& item : items_)
        if (item) item->DropCachedPaths();
}

// ---------------------------------------------------------------------------
// Presence and values

bool ItemListField::IsEmpty() {
    // A list with no items counts as empty.
    for (auto& item : items_)
        if (!item->IsEmpty()) return false;
    return true;
}

bool ItemListField::IsNull() {
    // Only a lone null item makes the field null; two null items do not.
    return items_.size() == 1 && items_[0]->IsNull();
}

void ItemListField::SetValue(const char16_t* text) {
    // Null and zero-length text both clear the field; other text goes on to SetEncodedValue.
    if (TextLength(text) == 0)
        SetEmpty();
    else
        SetEncodedValue(text);
}

const std::u16string& ItemListField::DefaultValueText() {
    // A separate flag marks the text as fetched, so an empty default is cached too.
    if (!haveDefault_) {
        defaultValue_ = PlaceDefaultValue().ToWString();
        haveDefault_ = true;
    }
    return defaultValue_;
}

ElementMetaData* ItemListField::GetMetaData() {
    if (!metaData_) {
        metaData_ = NewPlaceMetaData();
        metaData_->childCount = 0;
        metaData_->choiceGroup = false;
        FillListMetaData(*metaData_);
    }
    // Refreshed on each call, unlike the rest, which is filled once.
    metaData_->view = MetaDataView();
    return metaData_.get();
}

// ---------------------------------------------------------------------------
// Writing

bool ItemListField::WriteNullMark(SeparatorList* writer) {
    // False means nothing was written, so the caller still has the value to write.
    if (!IsNull() || !writer->IsSeparatorDefined(v3SepNull)) return false;
    WriteText(writer, writer->GetSeparatorSlot(v3SepNull));
    return true;
}

void ItemListField::WriteText(SeparatorList* writer, const std::u16string& text) {
    if (text.empty()) return;
    // Separators held back must precede the text; empty text returned above, leaving them pending.
    writer->FlushPendingSeparators();
    writer->Output() += text;
}

// ---------------------------------------------------------------------------
// Cloning

void ItemListField::CopyItemsTo(ItemListField& clone) const {
    clone.items_.reserve(items_.size());
    for (auto& item : items_)
        clone.items_.emplace_back(item->CloneWithParent(&clone));
}

MessageElement* ItemListField::Clone() {
    // The copy may outlive this field's tree: it writes with lists of its own.
    auto lists = CopyListChain(separatorList_);
    std::unique_ptr<ItemListField> clone =
        NewList(lists.empty() ? nullptr : lists.front().get(), parent_);
    CopyItemsTo(*clone);
    // Hands the copied lists over to the clone, which was built on the first of them.
    clone->StandApart(std::move(lists));
    return clone.release();
}

InternalElement* ItemListField::CloneWithParent(InternalElement* newParent) {
    // Under a new parent the copy uses that parent's separators; without one it shares this
    // field's list.
    std::unique_ptr<ItemListField> clone =
        NewList(newParent ? newParent->GetSeparatorList() : separatorList_, newParent);
    CopyItemsTo(*clone);
    return clone.release();
}

void ItemListField::SetMessageDefn(const MessageDefn* message) {
    messageDefn_ = message;
    for (auto& item : items_)
        item->SetMessageDefn(message);
}

} // namespace msglib
