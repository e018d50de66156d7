// The occurrences of a segment or segment group item that may occur more than
// once, in order: every occurrence's index is its position and its parent the
// repeated item. Their number is checked against the item's repeat counts by
// validation, not when they are added.
#pragma once

#include "msglib/instances/InternalElement.h"
#include "msglib/text/ParseArena.h"

#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <string>

namespace msglib {

class MessageItemDefn;

class RepeatItemImpl : public InternalElement {
public:
    // A parse makes repeated items in numbers: they come from its arena.
    MSGLIB_PARSE_ARENA_ALLOCATED
    RepeatItemImpl(const MessageDefn* messageDefn, const MessageItemDefn* item,
                   SeparatorList* separators, InternalElement* parent, int32_t index);
    ~RepeatItemImpl() override;
    RepeatItemImpl(const RepeatItemImpl&) = delete;
    RepeatItemImpl& operator=(const RepeatItemImpl&) = delete;

    const MessageItemDefn* ItemDefinition() const { return item_; }
    const MessageDefn* MessageDefinition() const { return messageDefn_; }

    // ---- element interface
    // A new empty occurrence at the end (the argument is not used).
    MessageElement* AppendElement(const char*) override;
    void RemoveAllElements() override;
    void RemoveElementAt(int32_t index) override;
    MessageElement* GetElementByPath(const char* path) override;
    MessageElement* GetElementAt(int32_t index) override;
    int32_t GetElementCount() override { return int32_t(count_); }
    void Validate(std::list<ValidationError>& errors) override;
    MessageElement* Clone() override;
    void SetEmpty() override;
    bool IsEmpty() override;
    void SetNull() override {}
    bool IsNull() override { return false; }
    int32_t GetNodeType() override { return v3Repeating; }
    const char* GetName() override;
    const char16_t* SetEncodedValue(const char16_t* text) override;
    std::u16string GetEncodedValue() override;
    void SetBinaryValue(const void*, int32_t) override;
    void SetValue(const char16_t* text) override;
    std::u16string GetValue() override { return GetEncodedValue(); }
    ElementCollection GetElementCollection(const char* selection) override;
    MessageElement* GetParent() override;
    ElementMetaData* GetMetaData() override;
    int32_t GetSegmentNumber() override;
    int32_t GetSegmentNumberInMessage() override;
    bool GetUserData(const char16_t* key, std::u16string& out) override;

    // ---- library operations
    bool HasItem(int32_t index) override;
    bool AttachItem(InternalElement* child, int32_t index) override;
    bool IsRequiredItemMissing(const int32_t* first, const int32_t* last) override;
    bool IsRepeatingItem(int32_t) override { return true; }
    void WriteStructure(SeparatorList* writer) override;
    bool ParseFrom(ParserStream*, ParseErrorMap*) override { return true; }
    int32_t CountByPath(const char* path, int32_t countKind) override;
    int32_t GetSegmentCount() override;
    int32_t GetGroupCount() override;
    int32_t GetMessageCount() override;
    int32_t GetElementKind() override { return kRepeatElement; }
    InternalElement* CloneWithParent(InternalElement* newParent) override;
    void ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) override;
    void BuildPath(std::string& path) override;
    const char16_t* ParseText(const char16_t* text, ParseErrorMap* errors) override;
    void RemoveParseErrors(ParseErrorMap* errors) override;
    InternalElement* GetOrCreateItem(int32_t index) override;
    void DropCachedPaths() override;
    int32_t GetMetaType() override;

    // Tears the occurrences down for a parse that gives the item up: group
    // occurrences and placed segments are deleted with their findings, the
    // parse's unplaced segments only detached.
    void DeleteItems(ParseErrorMap* errors);

private:
    using Element = std::unique_ptr<InternalElement>;

    bool IsGroupItem() const;
    std::unique_ptr<InternalElement> NewOccurrence(int32_t index);
    // An empty occurrence at the end while it lives.
    class TemporaryOccurrence;

    // ---- the occurrence store: most repeated items hold one or two
    // occurrences, kept in the item itself; more go to an array with room
    // for the power of two at or above their number (four at least).
    std::span<Element> Occurrences();
    Element& Occurrence(size_t index) { return Occurrences()[index]; }
    // Moves the occurrence in once there is room for it: when making room
    // fails, the caller still holds it.
    void AppendOccurrence(Element&& occurrence);
    // Takes the occurrence's slot out; the later ones move down.
    void EraseOccurrence(size_t index);
    // Forgets every slot (their elements must be gone).
    void ClearOccurrences();

    // The number of occurrences first: it fits in what the base class
    // leaves after its own members.
    uint32_t count_ = 0;
    static constexpr uint32_t kInline = 2;
    union Store {
        Store() : inline_{} {}
        ~Store() {}
        Element inline_[kInline];
        Element* heap_;
    } store_;
    const MessageDefn* messageDefn_;
    const MessageItemDefn* item_;
    std::unique_ptr<ElementMetaData> metaData_;
};

} // namespace msglib
