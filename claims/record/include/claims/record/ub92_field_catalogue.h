// The field catalogue of the UB-92 claim record: one entry per text field,
// in record order, with its width, its slot count, the standard names of
// ub92_db.dat that the print-image reader stores into it, the box names by
// which the claim edits address it and the label it is shown under. The box
// directory, the tagged writer, the check file and the print-image reader
// are driven from it, so the field list is written down once.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "claims/record/ub92_claim_record.h"

namespace corvix {

struct Ub92FieldInfo {
    std::string_view name; // the record member's name
    size_t width;          // characters, the terminator not counted
    size_t slots;          // repetitions over all dimensions, 1 for a single field
    // Standard form-field names: `formName` alone for a single field, or
    // `formName` followed by 1 ... `formCount` for the first `formCount`
    // slots. Empty when the print-image reader does not fill the field.
    std::string_view formName;
    size_t formCount;
    // Edit box names separated by blanks, one per slot from slot 0; a single
    // name for a repeated field (the service lines) stands for every slot.
    std::string_view editBoxes;
    // The label the field is shown under; empty when it has none of its own.
    // Slots with labels of their own are separated by "|".
    std::string_view label;
    FieldRef (*at)(Ub92ClaimRecord& record, size_t slot);

    FieldRef At(Ub92ClaimRecord& record, size_t slot = 0) const { return at(record, slot); }
    std::string_view View(const Ub92ClaimRecord& record, size_t slot = 0) const {
        return at(const_cast<Ub92ClaimRecord&>(record), slot).View();
    }
    // The standard form-field name of the slot; empty when it has none.
    std::string FormFieldName(size_t slot) const;
    // The edit box name of the slot; empty when it has none.
    std::string_view EditBox(size_t slot) const;
    // The label of the slot.
    std::string_view Label(size_t slot) const;
};

// Every text field of the record, in record order.
std::span<const Ub92FieldInfo> Ub92Fields();
// The entry of a record member by name; null when there is none.
const Ub92FieldInfo* FindUb92Field(std::string_view name);
// The field and slot that a standard form-field name fills; null when no
// field takes the name.
const Ub92FieldInfo* FindUb92FormField(std::string_view formField, size_t& slot);

// ---- fields named in tables ------------------------------------------------------------

// The record members' names, in catalogue order.
inline constexpr std::string_view kUb92FieldNames[] = {
#define UB_FIELD(member, formName, formCount, boxes, label) #member,
#include "claims/record/ub92_field_list.inc"
#undef UB_FIELD
};

// Reached only for a name the catalogue does not have, which stops the build
// there; never defined.
void NotAFieldOfTheClaimRecord();

// The catalogue index of a record member's name, looked up while the program
// is compiled.
consteval size_t Ub92FieldIndex(std::string_view name) {
    for (size_t i = 0; i < std::size(kUb92FieldNames); ++i)
        if (kUb92FieldNames[i] == name) return i;
    NotAFieldOfTheClaimRecord();
    return 0;
}

// A field of the catalogue as the tables of the writers, the box directory,
// the edit conditions and the continued-claim checks name it. The name is
// resolved when the program is compiled: a name that is not a field of the
// record stops the build, so no key of a table can drop out of the output
// through a misspelling. The empty name (and a default value) is no field.
class Ub92FieldName {
public:
    constexpr Ub92FieldName() = default;
    consteval Ub92FieldName(const char* name) : Ub92FieldName(std::string_view(name)) {}
    consteval Ub92FieldName(std::string_view name)
        : index_(name.empty() ? kNone : Ub92FieldIndex(name)) {}

    constexpr bool IsNone() const { return index_ == kNone; }
    // The member's name; empty for no field.
    constexpr std::string_view Name() const {
        return IsNone() ? std::string_view() : kUb92FieldNames[index_];
    }
    // The catalogue entry; null for no field.
    const Ub92FieldInfo* Field() const;

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t index_ = kNone;
};

} // namespace corvix
