// Per-occurrence overrides of field definitions: a segment item may change the
// default value, picture, validation table, required and hidden settings of
// the segment's fields, and a composite field of its composite's sub-fields,
// down any number of composite levels.
#pragma once

#include "msglib/format/Formatter.h"
#include "msglib/text/CharString.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace msglib {

class FieldDefn;
class SegmentDefn;
class CompositeDefn;
class ValidationTableDefn;
class MessageSetDefn;

class CompositeFieldInstancesControl;

// One override slot: the values whose flags are set, and for a composite field
// the overrides of its sub-fields.
struct FieldOverride {
    static constexpr int8_t kDefaultValue = 0x01;
    static constexpr int8_t kPicture = 0x02;
    static constexpr int8_t kValidationTable = 0x04;
    static constexpr int8_t kRequired = 0x08;
    static constexpr int8_t kHidden = 0x10;
    // Set by the override itself: a "#" default made the field a count field.
    static constexpr int8_t kCountKind = 0x20;

    int8_t flags = 0;
    WCharString defaultValue;
    WCharString picture;
    CharString tableName;
    const ValidationTableDefn* table = nullptr;
    bool required = false;
    bool hidden = false;
    // Built from an "@" picture; null overrides the field's formatter with none.
    std::unique_ptr<Formatter> formatter;
    int32_t countKind = 0;
    std::unique_ptr<CompositeFieldInstancesControl> nested;

    ~FieldOverride();
};

// The override table of one level: one slot per field of that level.
class FieldInstancesControl {
public:
    virtual ~FieldInstancesControl();

    // Creates the override at `path` (field indexes, outermost first) with the
    // values whose flags are set; it replaces an earlier override of the same
    // field (the overrides of a composite field's own fields stay). An index
    // at or above the field count of its level, or a step into a field that
    // is not a composite field, is BadParameter. An empty path changes
    // nothing. For a simple field a "#" default makes a count field ("#path",
    // "#path#S", "#G", "#M"), and an "@" picture a formatter (number picture
    // for data types 0-3, regular expression for text) with an empty default;
    // a "#" default on another field, a bad count letter, or any default on a
    // raw binary field is InvalidFile.
    void AddInstance(const std::vector<int32_t>& path, int8_t flags,
                     const WCharString& defaultValue, const WCharString& picture,
                     const CharString& tableName, bool required, bool hidden);

    bool HasInstances() const;

    // The settings of the field at `path` from position `start` on. The walk
    // goes down the path level by level: at each field the override of this
    // table (and the overrides nested in it for the rest of the path) answer
    // when they hold a value for the question; otherwise a simple field, or
    // the field at the path's end, answers from its definition, and a
    // composite field hands the rest of the path to its own override table,
    // the one its override records built. An override of a composite field
    // answers only required and hidden, and only at the path's end.
    bool IsHidden(std::span<const int32_t> path, size_t start) const;
    bool IsRequired(std::span<const int32_t> path, size_t start) const;
    WCharString GetDefaultValue(std::span<const int32_t> path, size_t start) const;
    // The formatter in force (null: none).
    const Formatter* GetFormatter(std::span<const int32_t> path, size_t start) const;
    // 0 when the field is not a count field.
    int32_t GetCountKind(std::span<const int32_t> path, size_t start) const;
    // BadParameter when the path is empty or an index is not below the field
    // count of its level.
    const ValidationTableDefn* GetValidationTable(std::span<const int32_t> path,
                                                  size_t start) const;
    // The same for a path given as a list (the steps of a span take an
    // explicit start, so that an empty list names one overload).
    bool IsHidden(const std::vector<int32_t>& path, size_t start = 0) const {
        return IsHidden(std::span<const int32_t>(path), start);
    }
    bool IsRequired(const std::vector<int32_t>& path, size_t start = 0) const {
        return IsRequired(std::span<const int32_t>(path), start);
    }
    WCharString GetDefaultValue(const std::vector<int32_t>& path, size_t start = 0) const {
        return GetDefaultValue(std::span<const int32_t>(path), start);
    }
    const Formatter* GetFormatter(const std::vector<int32_t>& path, size_t start = 0) const {
        return GetFormatter(std::span<const int32_t>(path), start);
    }
    int32_t GetCountKind(const std::vector<int32_t>& path, size_t start = 0) const {
        return GetCountKind(std::span<const int32_t>(path), start);
    }
    const ValidationTableDefn* GetValidationTable(const std::vector<int32_t>& path,
                                                  size_t start = 0) const {
        return GetValidationTable(std::span<const int32_t>(path), start);
    }
    // The settings a value check of the field at `path` needs, found in one
    // walk down the path: each answers as its own question above does
    // (required as IsRequired, the formatter as GetFormatter, the table as
    // GetValidationTable, the count kind as GetCountKind), an item's
    // override first, then the composite field's own, then the definition.
    // BadParameter where GetValidationTable is.
    struct CheckedSettings {
        bool required = false;
        const Formatter* formatter = nullptr;
        const ValidationTableDefn* table = nullptr;
        int32_t countKind = 0;
    };
    CheckedSettings GetCheckedSettings(std::span<const int32_t> path, size_t start) const;
    CheckedSettings GetCheckedSettings(const std::vector<int32_t>& path, size_t start = 0) const {
        return GetCheckedSettings(std::span<const int32_t>(path), start);
    }
    // The required flag of the field at `index` of this level.
    bool IsRequiredAt(int32_t index) const;
    // The count kind of the field at `index` of this level, as GetCountKind
    // gives it for the one-step path {index}; 0 outside the level.
    int32_t CountKindAt(int32_t index) const;
    // The required flag of component `component` of the composite field at
    // `path`, looked up as IsRequired looks up the path extended by the
    // component: the item's override of it, else the composite field's own,
    // else the component's definition. A path that ends at a simple field
    // gives that field's flag; a component outside the composite is
    // BadParameter.
    bool IsComponentRequired(std::span<const int32_t> path, int32_t component) const;
    bool IsComponentRequired(const std::vector<int32_t>& path, int32_t component) const {
        return IsComponentRequired(std::span<const int32_t>(path), component);
    }

    // The settings of every component of the composite field at `index` of
    // this level, each as GetCheckedSettings gives it for the path {index,
    // component}: what writing and checking ask of each component of a
    // composite, for every composite, answered from one walk per component
    // made the first time they are asked and kept with the table (threads
    // may ask at once: the one kept is the first stored). Null when the
    // field at `index` is outside the level or not a composite field.
    struct ComponentSettings {
        const CompositeDefn* composite = nullptr;
        std::vector<CheckedSettings> components;
        // True when some component counts at its place as its element
        // asks: by these settings where its definition has per-place
        // settings, else by its definition.
        bool anyCountsAtPlace = false;
    };
    const ComponentSettings* ComponentsAt(int32_t index) const {
        if (index < 0 || index >= fieldCount_) return nullptr;
        const ComponentSettings* known = components_[size_t(index)].load(std::memory_order_acquire);
        return known ? known : KeepComponentsAt(index);
    }

    // What writing a field of this level kept as read text asks of it,
    // one entry per field, worked out on first use and kept like
    // ComponentsAt's answers: kCountsAtPlace when CountKindAt gives a count
    // and the field has per-place settings, or the definition a count
    // without them; kRequiredAtPlace the same for IsRequiredAt and the
    // definition's required mark.
    static constexpr uint8_t kCountsAtPlace = 0x01;
    static constexpr uint8_t kRequiredAtPlace = 0x02;
    const uint8_t* PlaceMarks() const {
        const uint8_t* known = placeMarks_.load(std::memory_order_acquire);
        return known ? known : KeepPlaceMarks();
    }

    // GetCheckedSettings' answer for the one-step path {index}: the
    // settings a field of this level is checked with at its place, asked
    // for every field a segment checks. Worked out for every field of the
    // level the first time one is asked and kept like PlaceMarks' entries.
    // Null outside the level.
    const CheckedSettings* CheckedSettingsAt(int32_t index) const {
        if (index < 0 || index >= fieldCount_) return nullptr;
        const CheckedSettings* known = checked_.load(std::memory_order_acquire);
        return (known ? known : KeepCheckedSettings()) + index;
    }

    const FieldDefn* Fields() const { return fields_; }
    int32_t FieldCount() const { return fieldCount_; }
    // The override of the field at `index`, or null. Asked for every field
    // checked and written: kept inline.
    const FieldOverride* SlotAt(int32_t index) const {
        return index >= 0 && size_t(index) < byIndex_.size() ? byIndex_[size_t(index)] : nullptr;
    }

protected:
    FieldInstancesControl(const FieldDefn* fields, int32_t fieldCount, const MessageSetDefn* set);

private:
    // A path of field indexes, optionally followed by one more index: the
    // path of a component of the field the steps name, asked about without
    // copying the steps.
    class StepPath {
    public:
        StepPath(std::span<const int32_t> steps) : steps_(steps) {}
        StepPath(std::span<const int32_t> steps, int32_t last)
            : steps_(steps), last_(last), extended_(true) {}
        size_t size() const { return steps_.size() + (extended_ ? 1 : 0); }
        int32_t operator[](size_t k) const { return k < steps_.size() ? steps_[k] : last_; }

    private:
        std::span<const int32_t> steps_;
        int32_t last_ = 0;
        bool extended_ = false;
    };
    // What answers a question about the field at a path: an override that
    // holds the value (`slot`), else the field definition (`field`); both
    // null when the path leaves the defined fields.
    struct Answer {
        const FieldOverride* slot = nullptr;
        const FieldDefn* field = nullptr;
    };
    // `flag` is the override flag that holds the value asked for; `strict`
    // makes an empty path or an index outside its level BadParameter.
    Answer Lookup(const StepPath& path, size_t start, int8_t flag, bool strict) const;
    bool RequiredAlong(const StepPath& path, size_t start) const;
    static const FieldOverride* OverrideAnswer(const FieldOverride* slot, const FieldDefn* field,
                                               const StepPath& path, size_t next, int8_t flag);
    void FillOverride(FieldOverride& slot, const FieldDefn& field, int8_t flags,
                      const WCharString& defaultValue, const WCharString& picture,
                      const CharString& tableName, bool required, bool hidden) const;

    const ComponentSettings* KeepComponentsAt(int32_t index) const;
    const uint8_t* KeepPlaceMarks() const;
    const CheckedSettings* KeepCheckedSettings() const;
    void DropKeptComponents();

    const FieldDefn* fields_;
    int32_t fieldCount_;
    const MessageSetDefn* set_;
    // Only overridden fields hold an entry: every segment item has a table,
    // and most override nothing.
    std::map<int32_t, std::unique_ptr<FieldOverride>> slots_;
    // The same overrides by field index, for SlotAt: empty while nothing is
    // overridden, else one entry per field (null where none). Kept by
    // AddInstance, which only loading calls.
    std::vector<const FieldOverride*> byIndex_;
    // ComponentsAt's answers by field index (null: not yet asked, or the
    // field is not a composite field).
    std::unique_ptr<std::atomic<const ComponentSettings*>[]> components_;
    // PlaceMarks' entries (null: not yet asked).
    mutable std::atomic<const uint8_t*> placeMarks_{nullptr};
    // CheckedSettingsAt's entries (null: not yet asked).
    mutable std::atomic<const CheckedSettings*> checked_{nullptr};
};

class SegmentFieldInstancesControl : public FieldInstancesControl {
public:
    static std::unique_ptr<SegmentFieldInstancesControl> Create(const SegmentDefn& segment);

private:
    explicit SegmentFieldInstancesControl(const SegmentDefn& segment);
};

class CompositeFieldInstancesControl : public FieldInstancesControl {
public:
    CompositeFieldInstancesControl(const CompositeDefn& composite, const MessageSetDefn* set);
    const CompositeDefn& Composite() const { return composite_; }

private:
    const CompositeDefn& composite_;
};

} // namespace msglib
