// Pending changes of field definitions that can be made only once the
// composites of the message set are known: the override records of composite
// fields.
#pragma once

#include "msglib/text/CharString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace msglib {

class FieldDefn;

// A pending change of a field definition, applied once the composites of the
// message set are known.
class UpdateFieldDefn {
public:
    virtual ~UpdateFieldDefn();
    virtual void Apply(FieldDefn* field, int32_t fieldIndex) = 0;
};

// The override records of one composite field, in file order. Index -2 closes
// a nested composite level, -3 is the field-level record.
class UpdateCompositeFieldInstances : public UpdateFieldDefn {
public:
    static constexpr int32_t kCloseLevel = -2;
    static constexpr int32_t kFieldLevel = -3;

    struct Record {
        int32_t index = 0;
        int8_t flags = 0;
        WCharString defaultValue;
        WCharString picture;
        CharString tableName;
        bool required = false;
        bool hidden = false;
    };

    UpdateCompositeFieldInstances() = default;
    void AddUpdate(std::unique_ptr<Record> record);
    // Builds the field's sub-field override table from the records.
    void Apply(FieldDefn* field, int32_t fieldIndex) override;

    const std::vector<std::unique_ptr<Record>>& Records() const { return records_; }

private:
    std::vector<std::unique_ptr<Record>> records_;
};

} // namespace msglib
