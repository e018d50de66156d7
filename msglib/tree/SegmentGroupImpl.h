// One occurrence of a segment group in a message tree: its items (segments,
// nested groups, repeated items and embedded message sets) in the order the
// group definition gives them. A choice group holds at most one of them, an
// unordered group takes them in any order within its own repeat counts, and a
// hidden group adds nothing to the paths and positions of its children.
#pragma once

#include "msglib/text/ParseArena.h"
#include "msglib/tree/ItemContainer.h"

#include "TreeSupport.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace msglib {

class SegmentGroupDefn;

class SegmentGroupImpl : public ItemContainer {
public:
    // A parse makes groups in numbers: they come from its arena.
    MSGLIB_PARSE_ARENA_ALLOCATED
    SegmentGroupImpl(const MessageDefn* messageDefn, const MessageItemDefn* item,
                     SeparatorList* separators, InternalElement* parent, int32_t index);

    const SegmentGroupDefn& Group() const { return *item_->Group(); }
    const MessageItemDefn* ItemDefinition() const { return item_; }
    void SetItemDefinition(const MessageItemDefn* item);

    int32_t ItemCount() const override;
    const MessageItemDefn& Item(int32_t index) const override;
    const ItemWidthTable* Widths() const override;

    // ---- element interface
    MessageElement* AppendElement(const char*) override;
    void RemoveAllElements() override;
    void RemoveElementAt(int32_t) override;
    MessageElement* GetElementByPath(const char* path) override;
    void Validate(std::list<ValidationError>& errors) override;
    MessageElement* Clone() override;
    const char* GetName() override;
    const char16_t* SetEncodedValue(const char16_t* text) override;
    std::u16string GetEncodedValue() override;
    void SetValue(const char16_t* text) override;
    std::u16string GetValue() override { return GetEncodedValue(); }
    ElementCollection GetElementCollection(const char* selection) override;
    ElementMetaData* GetMetaData() override;
    bool GetUserData(const char16_t* key, std::u16string& out) override;

    // ---- library operations
    void WriteStructure(SeparatorList* writer) override;
    int32_t GetGroupCount() override;
    int32_t GetMessageCount() override;
    int32_t GetElementKind() override { return kGroupElement; }
    InternalElement* CloneWithParent(InternalElement* newParent) override;
    void ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) override;
    void BuildPath(std::string& path) override;
    const char16_t* ParseText(const char16_t* text, ParseErrorMap* errors) override;
    bool IsHiddenGroup() override;
    void DropCachedPaths() override;
    void DropOwnCachedPath() override { cachedPath_.Reset(); }

    // The segment that opens the group: the first item, followed down
    // through nested groups; null where a first item is missing.
    InternalElement* GetFirstSegment();

private:
    // Never null, and its group is the group's definition: a new item
    // must name the same group.
    const MessageItemDefn* item_;
    // Made when the path is first built: most groups read and written never
    // build one.
    tree::KeptText cachedPath_;
};

} // namespace msglib
