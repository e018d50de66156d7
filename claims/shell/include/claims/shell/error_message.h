// The catalogue of messages the claim checks give for the boxes of the HCFA
// claim form: number, severity, the form field of the box, and the text.
// Numbers are box number * 100 + a sequence within the box.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvix {

class CErrorMessage {
public:
    struct Entry {
        int severity; // 0 internal, 1 error, 2 warning, 4 (boxes 6, 9a, 11c)
        int number;
        int boxField;     // field index of the box in the HCFA form layout
        std::string text; // Windows-1252 bytes
    };

    // Builds the whole catalogue in its fixed order.
    CErrorMessage();

    const std::vector<Entry>& Entries() const { return entries_; }
    size_t Count() const { return entries_.size(); }

    // The first entry with the number, searching from the top; the search
    // also ends at an entry of severity 9, the table's end mark. Null when
    // there is none.
    const Entry* Find(int number) const;

private:
    std::vector<Entry> entries_;
};

// The process-wide catalogue, built on first use.
const CErrorMessage& ErrorMessages();

} // namespace corvix
