// Per-occurrence overrides of field definitions: a segment item may change the
// default value, picture, validation table, required and hidden settings of
// the segment's fields, and a composite field of its composite's sub-fields,
// down any number of composite levels.
#pragma once

#include "msglib/CharString.h"

#include <cstdint>
#include <memory>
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

    int8_t flags = 0;
    WCharString defaultValue;
    WCharString picture;
    CharString tableName;
    const ValidationTableDefn* table = nullptr;
    bool required = false;
    bool hidden = false;
    std::unique_ptr<CompositeFieldInstancesControl> nested;

    ~FieldOverride();
};

// The override table of one level: one slot per field of that level.
class FieldInstancesControl {
public:
    virtual ~FieldInstancesControl();

    // Creates or updates the override at `path` (field indexes, outermost
    // first) with the values whose flags are set. An index at or above the
    // field count of its level, or a step into a field that is not a composite
    // field, is BadParameter. An empty path changes nothing.
    void AddInstance(const std::vector<int32_t>& path, int8_t flags,
                     const WCharString& defaultValue, const WCharString& picture,
                     const CharString& tableName, bool required, bool hidden);

    bool HasInstances() const;

    // The settings of the field at `path` from position `start` on: the
    // override of the field at the path's end when it holds a value for the
    // question, else the field definition's own value.
    bool IsHidden(const std::vector<int32_t>& path, size_t start = 0) const;
    bool IsRequired(const std::vector<int32_t>& path, size_t start = 0) const;
    WCharString GetDefaultValue(const std::vector<int32_t>& path, size_t start = 0) const;
    // BadParameter when an index is not below the field count of its level.
    const ValidationTableDefn* GetValidationTable(const std::vector<int32_t>& path,
                                                  size_t start = 0) const;
    // The required flag of the field at `index` of this level.
    bool IsRequiredAt(int32_t index) const;

    int32_t FieldCount() const { return int32_t(slots_.size()); }
    const FieldOverride* SlotAt(int32_t index) const;

protected:
    FieldInstancesControl(const FieldDefn* fields, int32_t fieldCount, const MessageSetDefn* set);

private:
    // The override and the field definition that answer for `path`, or nulls
    // when the walk leaves the defined fields.
    struct Answer {
        const FieldOverride* slot = nullptr;
        const FieldDefn* field = nullptr;
    };
    Answer Walk(const std::vector<int32_t>& path, size_t start, bool strict) const;

    const FieldDefn* fields_;
    const MessageSetDefn* set_;
    std::vector<std::unique_ptr<FieldOverride>> slots_;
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
