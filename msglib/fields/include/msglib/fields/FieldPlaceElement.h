// What every field-level element of a message instance (simple, custom,
// composite, array and repeated field) knows of its place: its definition,
// the message definition, and, found from its parents when asked, the
// segment that holds it and the index path from there, by which
// instance-controlled definitions look up the settings of each place
// (required, hidden, default value). What is rarely needed sits in a side
// part made on first use, so that every field made costs little.
#pragma once

#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/MVFieldImpl.h"
#include "msglib/instances/InternalElement.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace msglib {

class Formatter;
class MessageDefn;
class SegmentDefn;
class SegmentFieldInstancesControl;
class SyntaxRuleSet;
class ValidationTableDefn;

// Where a field-level element stands below its segment: the segment, the
// index of the segment's field that holds it and the indexes from the
// segment down to the element (repeats add no level, so every occurrence of
// a repeated field shares one path). No segment above: segment null and no
// steps. Found by walking up the parents; the steps sit in the object for
// the usual depths, so that a lookup by path needs no heap.
class SegmentPlace {
public:
    explicit SegmentPlace(InternalElement* element);
    InternalElement* Segment() const { return segment_; }
    int32_t IndexInSegment() const { return indexInSegment_; }
    std::span<const int32_t> Steps() const;

private:
    static constexpr size_t kInlineSteps = 6;
    InternalElement* segment_ = nullptr;
    int32_t indexInSegment_ = -1;
    size_t count_ = 0;
    std::array<int32_t, kInlineSteps> inline_{};
    std::vector<int32_t> deeper_;
};

// The settings a simple field's checks look up at its place: the item's
// setting where the definition has per-place settings, else the
// definition's own.
struct PlaceSettings {
    bool required = false;
    const Formatter* formatter = nullptr;
    const ValidationTableDefn* table = nullptr;
    int32_t countKind = 0;
};

// An element's named step; kept once the segment belongs to a message item.
struct CachedStep {
    bool have = false;
    std::string text;
    void Drop() {
        have = false;
        text.clear();
    }
};

// What a field-level element rarely needs, kept apart and made on first
// use: the metadata view of a variable-typed element, the metadata record,
// the bytes of a byte-valued field, the text shown in place of a value (the
// Null mark, a default) and the kept path step.
struct FieldSidePart {
    std::unique_ptr<MVFieldImpl> variableView;
    // The browser the copy was made from (MessageWarehouseDefn's count).
    uint64_t variableViewGeneration = 0;
    std::unique_ptr<ElementMetaData> metaData;
    std::vector<unsigned char> binary;
    std::u16string presentation;
    CachedStep pathStep;
};

class FieldPlaceElement : public InternalElement {
    // First, so that they take the space InternalElement leaves at its end.
    bool haveRequired_ = false;
    bool required_ = false;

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

    // The settings an element of `definition` made as child `index` of
    // `parent` would look up: for a field kept without its element.
    static PlaceSettings SettingsAt(const FieldDefn& definition, InternalElement* parent,
                                    int32_t index);

protected:
    FieldPlaceElement(const MessageDefn* messageDefn, const FieldDefn* definition,
                      SeparatorList* separators, InternalElement* parent, int32_t index);

    // The segment above the element (through composites and repeats), or
    // null; the index of the segment's field that holds the element, or -1.
    InternalElement* SegmentAbove() const;
    int32_t IndexInSegment() const;
    FieldSegmentFacts* Facts() const;
    // The settings of the message item that holds the segment, for a
    // definition that has per-place settings; else null.
    const SegmentFieldInstancesControl* Overrides() const;
    // Asks `ask(overrides, indexPath)` of the place's settings when the
    // definition has per-place settings and the segment belongs to an item
    // that has them; else `fallback()`.
    template <class Ask, class Fallback> auto AskPlace(Ask ask, Fallback fallback) const {
        if (const SegmentFieldInstancesControl* o = Overrides()) {
            SegmentPlace place(const_cast<FieldPlaceElement*>(this));
            return ask(*o, place.Steps());
        }
        return fallback();
    }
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
    // A copy of this element's separators resolved to its place, with no
    // output: what EncodeInPlace writes into. Needs separators.
    SeparatorList SeparatorsInPlace();
    // The element written alone with a copy of its separators resolved to
    // its place (empty without separators).
    std::u16string EncodeInPlace(bool trimmable);
    // Adds a finding about this element, at its path.
    void AddFinding(std::list<ValidationError>& errors, int32_t number, const std::u16string& text);
    // The side part, made on first use.
    FieldSidePart& Side();
    // The side part if it was made, else null; makes nothing.
    FieldSidePart* SideIfMade() const { return side_.get(); }
    // Appends the element's named step; once the segment belongs to a
    // message item the step is kept in `cache` and reused.
    void AppendCachedItemStep(std::string& path, CachedStep& cache);

    const MessageDefn* messageDefn_;
    const FieldDefn* definition_;

private:
    std::unique_ptr<FieldSidePart> side_;
};

} // namespace msglib
