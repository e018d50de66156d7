// Claim records for the writer tests: every text field filled through the
// field catalogue with str(slot) + field name (cut to the field's width), as
// tests/data/write_goldens.py expects, and the goldens' integer values.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "claims/record/ub92_claim_record.h"
#include "claims/record/ub92_field_catalogue.h"
#include "platform/fs/fs.h"

namespace corvix::testing {

inline std::unique_ptr<Ub92ClaimRecord> FullClaimRecord() {
    auto record = std::make_unique<Ub92ClaimRecord>();
    for (const Ub92FieldInfo& field : Ub92Fields())
        for (size_t slot = 0; slot < field.slots; ++slot)
            field.At(*record, slot).Assign(std::to_string(slot) + std::string(field.name));
    record->payer_carrier_class = {2, 55, 56}; // COMMERCIAL, no name, UNKNOWN
    record->payer_state_number = {33, 0, 81};  // NM, 00, XX
    record->unknown_records = {"REC1 A", "REC2 B"};
    return record;
}

inline std::string GoldenFile(const std::string& name) {
    const char* root = std::getenv("CORVIX_SOURCE_DIR");
    std::string bytes;
    platform::fs::ReadFile(std::string(root ? root : ".") + "/claims/output/tests/data/" + name,
                           bytes);
    return bytes;
}

} // namespace corvix::testing
