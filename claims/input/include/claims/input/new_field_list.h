// The new-field list newfield.lst of the archive directory: a running record
// of which print-image form fields have ever been seen filled. Before each
// input file the list is read into one flag per field number; while the
// file's claims are read the form reader marks every filled field that was
// not listed; after the file those fields are appended with the run date.
#pragma once

#include <array>
#include <cstdint>

namespace corvix {

struct Ub92FormDatabase;

class NewFieldList {
public:
    static constexpr int32_t kNotListed = 0;
    static constexpr int32_t kListed = 1;
    static constexpr int32_t kNewlyFilled = 2;
    static constexpr int kSize = 375;

    void Clear() { flags_.fill(kNotListed); }
    // The flag of a field number; numbers outside 0 to 374 read as listed, so
    // nothing is ever marked for them.
    int32_t Flag(int fieldNumber) const {
        return fieldNumber >= 0 && fieldNumber < kSize ? flags_[fieldNumber] : kListed;
    }
    void SetFlag(int fieldNumber, int32_t value) {
        if (fieldNumber >= 0 && fieldNumber < kSize) flags_[fieldNumber] = value;
    }
    // A filled field not listed becomes newly filled.
    void MarkFilled(int fieldNumber) {
        if (Flag(fieldNumber) == kNotListed) flags_[fieldNumber] = kNewlyFilled;
    }

private:
    std::array<int32_t, kSize> flags_{};
};

// Clears the flags and reads newfield.lst of the archive directory, setting
// the flag of every listed number; a missing list is created empty. A read
// stops at the first line that is not "number name on date".
void LoadNewFieldList(NewFieldList& list);
// Appends "number name on MM/DD/YYYY" for every newly filled field, in
// ascending order, with the name the form database gives the field (the
// standard name when none is loaded). Nothing when the list cannot be opened.
void SaveNewFieldList(const NewFieldList& list, const Ub92FormDatabase* database);

} // namespace corvix
