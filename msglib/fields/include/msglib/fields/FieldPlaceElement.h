// What every field-level element of a message instance (simple, custom,
// composite, array and repeated field) knows of its place: its definition,
// the message definition, the segment that holds it and the index path from
// there, by which instance-controlled definitions look up the settings of
// each place (required, hidden, default value).
#pragma once

#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/MVFieldImpl.h"
#include "msglib/instances/InternalElement.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace msglib {

class MessageDefn;
class SegmentDefn;
class SegmentFieldInstancesControl;
class SyntaxRuleSet;

// What a field asks of the segment above it. The segment element implements
// it beside InternalElement.
class FieldSegmentFacts {
public:
    virtual ~FieldSegmentFacts();
    // The segment's definition, or null.
    virtual const SegmentDefn* GetFieldSegmentDefn() = 0;
    // The per-instance overrides of the message item that holds the segment,
    // or null when the segment belongs to no item.
    virtual const SegmentFieldInstancesControl* GetFieldInstances() = 0;
    // Whether the segment belongs to a message item (paths are then cached).
    virtual bool BelongsToItem() = 0;
    // The copy of its variable-type description that the segment keeps for
    // a variable-typed element: the type resolved for that element from its
    // own selector value. Null when the segment keeps none for it.
    virtual const VariableFieldDefn* GetVariableType(InternalElement* element) = 0;
    // Keeps `copy` as the resolved type of a variable-typed element built
    // below the segment, in place of any it kept for that element before.
    virtual void SetVariableType(InternalElement* element,
                                 std::unique_ptr<VariableFieldDefn> copy) = 0;
    // Forgets the element's copy (the element is going away or is rebuilt).
    virtual void RemoveVariableType(InternalElement* element) = 0;
    // The syntax rules of the message item that holds the segment, or null
    // when it has none (composites then check their definition's own).
    virtual const SyntaxRuleSet* GetItemSyntaxRules() = 0;
};

// Where a field-level element stands below its segment: the segment, the
// index of the segment's field that holds it and the indexes from the
// segment down to the element (repeats add no level, so every occurrence of
// a repeated field shares one path). No segment above: segment null.
struct SegmentPlace {
    InternalElement* segment = nullptr;
    int32_t indexInSegment = -1;
    std::vector<int32_t> indexPath;
};
SegmentPlace LocateInSegment(InternalElement* element);

class FieldPlaceElement : public InternalElement {
public:
    // Required by the place's settings, else by the definition; looked up
    // once.
    bool IsRequired() override;
    int32_t GetSegmentNumber() override;
    int32_t GetSegmentNumberInMessage() override;
    const char* GetName() override;
    // The definition's user data named `key`, through its warehouse.
    bool GetUserData(const char16_t* key, std::u16string& out) override;
    // A field holds no segments, groups or messages: these throw
    // IllegalOperation.
    int32_t CountByPath(const char*, int32_t) override;
    int32_t GetSegmentCount() override;
    int32_t GetGroupCount() override;
    int32_t GetMessageCount() override;
    // Checks the element with a copy of its separators, set as they stand
    // before its segment in the message.
    void Validate(std::list<ValidationError>& errors) override;

    const FieldDefn* Definition() const { return definition_; }

protected:
    // Locates the element below its segment. The index path is kept when the
    // definition has per-place settings, or always with `keepIndexPath` (a
    // composite finds its item's syntax rules by it).
    FieldPlaceElement(const MessageDefn* messageDefn, const FieldDefn* definition,
                      SeparatorList* separators, InternalElement* parent, int32_t index,
                      bool keepIndexPath = false);

    FieldSegmentFacts* Facts() const;
    // The settings of the message item that holds the segment, for a
    // definition that has per-place settings; else null.
    const SegmentFieldInstancesControl* Overrides() const;
    // The definition's metadata with this place's required and hidden marks.
    std::unique_ptr<ElementMetaData> NewPlaceMetaData();
    // The type resolved for this element, else for its repeating parent;
    // null when the segment keeps none.
    const VariableFieldDefn* ResolvedVariableType() const;
    // The view this element's metadata shows: the definition's, or for a
    // variable-typed field a copy of it bound to the type resolved for this
    // element, kept by the element. Null while the definition has no
    // browser.
    MVMessageElement* MetaDataView();
    // The default value of this place: its setting, else the definition's.
    WCharString PlaceDefaultValue() const;
    // The user data named `key` in `userData`, through the definition's
    // warehouse.
    bool LookUpUserData(const char16_t* key, const UserDataMap& userData,
                        std::u16string& out) const;
    // The names of the header items of this element's message; none without
    // a message set.
    std::vector<std::string> HeaderItems() const;
    // Resolves the separators of `list` as they stand at this element's
    // field of its segment; does nothing without a segment.
    void ResolveSeparatorsToPlace(SeparatorList* list);
    // The element written alone with a copy of its separators resolved to
    // its place (empty without separators).
    std::u16string EncodeInPlace(bool trimmable);
    // Adds a finding about this element, at its path.
    void AddFinding(std::list<ValidationError>& errors, int32_t number, const std::u16string& text);
    // Appends the element's named step; once the segment belongs to a
    // message item the step is kept in `cache` and reused.
    struct CachedStep {
        bool have = false;
        std::string text;
        void Drop() {
            have = false;
            text.clear();
        }
    };
    void AppendCachedItemStep(std::string& path, CachedStep& cache);

    const MessageDefn* messageDefn_;
    const FieldDefn* definition_;
    std::vector<int32_t> indexPath_;
    InternalElement* segment_ = nullptr;
    int32_t indexInSegment_ = -1;

private:
    bool haveRequired_ = false;
    bool required_ = false;
    std::unique_ptr<MVFieldImpl> variableView_;
    // The browser the copy was made from (MessageWarehouseDefn's count).
    uint64_t variableViewGeneration_ = 0;
};

} // namespace msglib
