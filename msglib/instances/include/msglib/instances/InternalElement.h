// The library's own half of the element interface: parsing, writing,
// validating, paths, counts and definition hooks, with the behaviour every
// instance class shares. Every instance class derives from it.
#pragma once

#include "msglib/instances/MessageElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {

class InternalElement;
// What a field asks of the segment above it: the segment element itself.
using FieldSegmentFacts = InternalElement;
class MessageDefn;
class MessageSetDefn;
class ParserStream;
class SegmentDefn;
class SegmentFieldInstancesControl;
class SyntaxRuleSet;
class VariableFieldDefn;
class ParseErrorMap;
class SeparatorList;

// Element kinds, as GetElementKind reports them.
enum ElementKind : int32_t {
    kFieldElement = 0,
    kCompositeElement = 1,
    kSegmentElement = 2,
    kGroupElement = 3,
    kRepeatElement = 4,
    kMessageElement = 5,
    kMessageSetElement = 6,
};

// Count kinds of CountByPath.
enum CountKind : int32_t {
    kCountElement = 1,
    kCountSegments = 2,
    kCountGroups = 3,
    kCountMessages = 4
};

class InternalElement : public MessageElement {
public:
    InternalElement(SeparatorList* separators, InternalElement* parent, int32_t index)
        : separatorList_(separators), parent_(parent), index_(index) {}

    // ---- shared behaviour of the public interface
    std::string GetPath() override;
    const void* GetBinaryValue(int32_t* byteLength) override;
    int32_t GetElementIndex() override;
    // The current value of a separator kind (0 to 21, else BadParameter).
    std::u16string GetSeparatorValue(int32_t kind) override;
    // Sets a separator and, when a simple field defines it, the field's text
    // (the defining path is looked up from the enclosing message). Either both
    // change or neither does: a kind outside 0 to 21, a defining path that
    // names no element, or a failing field update leaves the separator as it
    // was and is rethrown to the caller.
    void SetSeparatorValue(int32_t kind, const char16_t* value) override;
    bool IsPresent() override { return !IsEmpty(); }

    // ---- the library's own operations
    virtual bool HasItem(int32_t index);
    virtual bool AttachItem(InternalElement* child, int32_t index);
    virtual bool IsRequired();
    // Follows a list of item indexes; true where a required repeating item
    // has no occurrence.
    virtual bool IsRequiredItemMissing(const int32_t* first, const int32_t* last);
    virtual bool IsRepeatingItem(int32_t index) = 0;
    virtual void WriteField(bool lastInSegment, SeparatorList* writer);
    virtual void WriteStructure(SeparatorList* writer);
    virtual bool ParseFrom(ParserStream* in, ParseErrorMap* errors) = 0;
    virtual int32_t CountByPath(const char* path, int32_t countKind) = 0;
    virtual int32_t GetSegmentCount() = 0;
    virtual int32_t GetGroupCount() = 0;
    virtual int32_t GetMessageCount() = 0;
    virtual bool HasParent() { return parent_ != nullptr; }
    virtual int32_t GetElementKind() = 0;
    // What the fields below a segment ask of it: the segment element gives
    // itself, every other element null. The questions are virtual calls of
    // the element itself (below), so that a segment carries no second table
    // pointer for them.
    virtual FieldSegmentFacts* GetSegmentFacts() { return nullptr; }
    // ---- what the fields ask of their segment (GetSegmentFacts); an element
    // that is no segment answers null and keeps nothing.
    // The segment's definition, or null.
    virtual const SegmentDefn* GetFieldSegmentDefn() { return nullptr; }
    // The per-instance overrides of the message item that holds the segment,
    // or null when the segment belongs to no item.
    virtual const SegmentFieldInstancesControl* GetFieldInstances() { return nullptr; }
    // Whether the segment belongs to a message item (paths are then cached).
    virtual bool BelongsToItem() { return false; }
    // The copy of its variable-type description that the segment keeps for
    // a variable-typed element: the type resolved for that element from its
    // own selector value. Null when the segment keeps none for it.
    virtual const VariableFieldDefn* GetVariableType(InternalElement*) { return nullptr; }
    // Keeps `copy` as the resolved type of a variable-typed element built
    // below the segment, in place of any it kept for that element before.
    virtual void SetVariableType(InternalElement*, std::unique_ptr<VariableFieldDefn> copy);
    // Forgets the element's copy (the element is going away or is rebuilt).
    virtual void RemoveVariableType(InternalElement*) {}
    // The syntax rules of the message item that holds the segment, or null
    // when it has none (composites then check their definition's own).
    virtual const SyntaxRuleSet* GetItemSyntaxRules() { return nullptr; }
    virtual InternalElement* CloneWithParent(InternalElement* newParent) = 0;
    virtual void ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) = 0;
    // Appends the element path.
    virtual void BuildPath(std::string& path) = 0;
    // Appends the numerical path below the segment; structures add nothing.
    virtual void BuildNumericalPath(std::string& path);
    virtual bool IsModified();
    virtual void SetModified(bool modified);
    // Parses text through a string stream; returns the first unconsumed
    // character (the text itself when nothing was parsed).
    virtual const char16_t* ParseText(const char16_t* text, ParseErrorMap* errors);
    virtual void SetMessageDefn(const MessageDefn* message);
    virtual void RefreshVariableFields(int32_t fieldIndex, int32_t firstOccurrence, int32_t count);
    virtual bool HasFieldEquation(int32_t fieldIndex);
    virtual long double EvaluateFieldEquation(int32_t fieldIndex);
    virtual void GetFieldEquationText(std::u16string& out, int32_t fieldIndex);
    virtual InternalElement* GetOrCreateItem(int32_t index);
    virtual void RemoveParseErrors(ParseErrorMap* errors);
    // Forgets the paths this element and the elements below it keep, so that
    // they are built again from the current positions (after a renumbering).
    virtual void DropCachedPaths() {}

    // ---- definition hooks the shared code reads
    // The meta type the element's metadata reports (0 simple field, 1
    // composite, 2 segment, 3 group, 4 message, 5 message set); by default
    // the one that goes with the element kind, -1 for a repeat. A separator
    // is written into a field's text only for 0.
    virtual int32_t GetMetaType();
    // A group whose item definition is hidden: it adds nothing to paths and
    // lends its parent's flat positions to its children.
    virtual bool IsHiddenGroup() { return false; }
    // The item widths of a message's or group's definition, or null when it
    // has no width table (or one without pairs).
    virtual const std::vector<int32_t>* GetItemWidths() { return nullptr; }

    // ---- helpers
    std::string GetNumericalPath();
    // This element when it is a message, else the nearest enclosing message.
    InternalElement* GetEnclosingMessage();
    // The parent, or a hidden group's parent in its place: the target of
    // "(parent)" for segments, groups, repeat items and message sets.
    InternalElement* ParentSkippingHiddenGroup();
    // Gives default values to the unset separators defined by the header
    // items before the named segment.
    void DefaultSeparatorsBefore(SeparatorList* list, const std::vector<std::string>& headerItems,
                                 std::string_view segmentName);
    // Marks as set the separators defined by the header items before the
    // segment, and by the segment's first `fieldCount` fields. A null segment
    // name walks every header item.
    void ResolveSeparatorsUpTo(SeparatorList* list, const std::vector<std::string>& headerItems,
                               const std::string* segmentName,
                               const std::vector<std::string>& segmentFieldNames,
                               int32_t fieldCount);

    // The same over the definitions: the header items of the message (of the
    // set's first message) before the segment.
    void DefaultSeparatorsBefore(SeparatorList* list, const MessageDefn* message,
                                 const SegmentDefn* segment);
    void ResolveSeparatorsUpTo(SeparatorList* list, const MessageSetDefn* set,
                               const SegmentDefn* segment, int32_t fieldCount);

    SeparatorList* GetSeparatorList() const { return separatorList_; }
    void SetSeparatorList(SeparatorList* list) { separatorList_ = list; }
    InternalElement* GetInternalParent() const { return parent_; }
    void SetInternalParent(InternalElement* parent) { parent_ = parent; }
    int32_t GetIndex() const { return index_; }
    void SetIndex(int32_t index) { index_ = index; }

    // ---- copies that stand apart from the tree of their original
    // Copies of `list` and of every list it reads from, each copy reading
    // from the next: what a copy made by Clone writes with, so that it does
    // not depend on lists the original's tree owns. The first is the copy
    // of `list` itself; none for a null list.
    static std::vector<std::unique_ptr<SeparatorList>> CopyListChain(const SeparatorList* list);
    // Called on a copy made by Clone, built on the first of `lists` (from
    // CopyListChain): the copy keeps the lists until it goes and, while it
    // names a parent that does not hold it, the parent tells it when it goes;
    // from then on the copy has no parent (index 0, paths from the copy
    // itself). Nothing of this is kept for elements that are no such copy
    // nor named by one.
    void StandApart(std::vector<std::unique_ptr<SeparatorList>> lists);

protected:
    // ---- path steps the classes share
    // A message: "[index]" under a parent, nothing at the root.
    void AppendMessageStep(std::string& path);
    // A message set, repeat item, repeating or array field: "/" unless the
    // path is empty, then the name.
    void AppendNamedStep(std::string& path, std::string_view name);
    // A segment, group, field or composite: "[index]" under a repeating
    // parent, else "/" unless empty and the name; a hidden group adds
    // nothing; a segment without a parent is its name alone.
    void AppendItemStep(std::string& path, std::string_view name);
    // A field or composite: "[index]" under a repeating parent, else "."
    // unless empty and its position from 1.
    void AppendFieldNumericalStep(std::string& path);
    // A repeating or array field: "." unless empty and its position from 1.
    void AppendRepeatNumericalStep(std::string& path);

    // ---- lookups the classes share
    // "(parent)" as a step: the parent (a hidden group's parent in its
    // place), or what it finds for the rest.
    MessageElement* LookUpFromParent(const std::string& rest);
    // Message sets, repeat items, repeating and array fields: "(parent)" at
    // the very start, else "[n]" and the rest after the next "." or "/".
    MessageElement* LookUpOccurrence(const char* path);
    // Simple and custom fields: only "(parent)" at the start; anything else
    // is IllegalOperation.
    MessageElement* LookUpFromField(const char* path);
    // Message sets and repeats: "[*]" or "[n]", then each visited element's
    // selection of the rest, or the element itself.
    ElementCollection SelectOccurrences(const char* selection);

    SeparatorList* separatorList_;
    InternalElement* parent_;
    int32_t index_;

private:
    friend struct ElementCopyLinks;
    // The parent of this copy is gone.
    void LoseParent(const InternalElement* parent);
};

} // namespace msglib
