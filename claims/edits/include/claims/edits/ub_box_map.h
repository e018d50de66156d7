// The UB-92 box directory: turns a box name of the edit definitions (such as
// "42", "58adz" or, as a term argument, "box47") into the claim record field
// that holds the box and into the field number by which the claim editor shows
// it. It also knows which boxes repeat on the form and where copy i of each
// repeated box lies, which the restriction expansion and the box arguments of
// terms rely on.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "claims/record/ub92_claim_record.h"
#include "claims/record/ub92_field_catalogue.h"

namespace corvix {

// One box of the claim: a field of the record's catalogue and a slot of it.
// A null field is no box at all (the empty name).
struct BoxField {
    const Ub92FieldInfo* field = nullptr;
    size_t slot = 0;

    bool IsNull() const { return field == nullptr; }
    FieldRef At(Ub92ClaimRecord& record) const { return field->At(record, slot); }
    // The box's text in the record; empty for the null box.
    std::string_view View(const Ub92ClaimRecord& record) const {
        return field ? field->View(record, slot) : std::string_view();
    }
    bool operator==(const BoxField& other) const {
        return field == other.field && slot == other.slot;
    }
};

// Where a box's bytes lie in every record: a field slot that is a direct
// part of the record sits at the same offset of each one, so code that reads
// the same box of many claims finds it once. `offset` is kNoRecordPlace for
// the null box or a slot outside the record's own bytes.
inline constexpr size_t kNoRecordPlace = static_cast<size_t>(-1);
struct RecordPlace {
    size_t offset = kNoRecordPlace;
    size_t width = 0;

    bool IsKnown() const { return offset != kNoRecordPlace; }
    // The text of the box in the record, as FieldRef::View gives it.
    std::string_view View(const Ub92ClaimRecord& record) const {
        return FieldText(reinterpret_cast<const char*>(&record) + offset, width);
    }
    // True for the empty text; a blank-only text is left to the caller.
    bool IsEmpty(const Ub92ClaimRecord& record) const {
        return reinterpret_cast<const char*>(&record)[offset] == '\0';
    }
};
RecordPlace RecordPlaceOf(const Ub92FieldInfo* field, size_t slot);
inline RecordPlace RecordPlaceOf(const BoxField& box) {
    return RecordPlaceOf(box.field, box.slot);
}

// One row of ub_box_map: the box number, the name, the editor's field number
// and the record field it stands for.
struct UbBoxMapRow {
    int box;
    std::string_view name;
    int fieldNumber;
    std::string_view member; // the catalogue's name of the record field
    size_t slot;
};

// The 305 rows in table order, without the end row.
std::span<const UbBoxMapRow> UbBoxMap();
// The field number of the end row and of the empty name.
inline constexpr int kNoBoxFieldNumber = 375;
// The field number of the remarks box 84a, where unknown names fall back.
inline constexpr int kRemarksFieldNumber = 371;

// The field of a box name: a leading "box" is dropped, then the rows are
// compared by name (exact, case-sensitive), then by the name read as a
// number (the first row of that box number, with a warning in the process
// log), else the remarks field 84a with an error line. The edit id only
// serves the log lines. The empty name gives the null box.
BoxField FindUbBoxField(std::string_view name, std::string_view editId);
// The same lookup giving field numbers: 375 for the empty name, 371 when not
// found.
int LookupUbBoxField(std::string_view name);

// ---- repeated box families -----------------------------------------------------

enum class RepeatFamily {
    None,
    ServiceLine,    // 42-48 and the two modifiers, 92 copies, 23 a page
    OtherProcedure, // 81a1 / 81a2, 24 copies, 5 a page
    ConditionCode,  // 24, 40 copies, 7 a page
    Occurrence,     // 32a1 / 32a2, 40 copies, 8 a page
    OccurrenceSpan, // 36a1 / 36a2 / 36a3, 24 copies, 2 a page
    ValueCode,      // 39a1, 2 copies, 12 a page
    OtherDiagnosis, // 68, 32 copies, 8 a page
};

// Family tests: true when the box is the first slot of one of the family's
// arrays.
bool IsServiceLineField(const BoxField& box);
bool IsOtherProcedureField(const BoxField& box);
bool IsConditionCodeField(const BoxField& box);
bool IsOccurrenceField(const BoxField& box);
bool IsOccurrenceSpanField(const BoxField& box);
bool IsValueCodeField(const BoxField& box);
bool IsOtherDiagnosisField(const BoxField& box);
// The family whose first slot the box is; None for any other box.
RepeatFamily FamilyOfField(const BoxField& box);
// True when the box lies in one of the family's arrays, at any slot.
bool IsInFamilyArray(const BoxField& box, RepeatFamily family);

// The number of copies a repeat row makes and the slots of a form page.
size_t RepeatCopies(RepeatFamily family);
size_t RepeatSlotsPerPage(RepeatFamily family);

// Slot functions: the box of slot i when the box is the first slot of one of
// the family's arrays (and i lies within the copies), else the box unchanged.
BoxField ServiceLineSlotField(size_t i, const BoxField& box);
BoxField OtherProcedureSlotField(size_t i, const BoxField& box);
BoxField ConditionCodeSlotField(size_t i, const BoxField& box);
BoxField OccurrenceSlotField(size_t i, const BoxField& box);
BoxField OccurrenceSpanSlotField(size_t i, const BoxField& box);
BoxField ValueCodeSlotField(size_t i, const BoxField& box);
BoxField OtherDiagnosisSlotField(size_t i, const BoxField& box);
BoxField RepeatSlotField(size_t i, const BoxField& box, RepeatFamily family);

// The page (from 1) and the line within the page (from 1) of copy i; a box
// outside every family counts as page 1.
int RepeatPage(size_t i, RepeatFamily family);
int RepeatLine(size_t i, RepeatFamily family);

} // namespace corvix
