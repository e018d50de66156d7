// The carrier warnings of warnings.dat: edit codes listed with the carriers
// for which their findings are dropped. The run loads one list per input
// file; the edit engine's reporter asks it for every error or warning it is
// about to write. Codes are "U" and the edit number for errors (U9002), "U0"
// and a three-character number as a second try, and the plain number for
// warnings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvix {

class CWarningsData {
public:
    struct Entry {
        std::string code; // upper-cased
        // Numbers are insurance keys, single letters insurance types; an
        // empty list means every carrier.
        std::vector<std::string> carriers;
    };

    // Empties the list and reads warnings.dat of the directory when it
    // exists; true unless a message was shown (the file could not be opened,
    // or a carrier token was refused).
    bool Load(std::string_view directory);
    // True when the first entry that matches the code applies to the carrier:
    // a code that begins with a digit matches an entry whose code reads as
    // the same number, and any entry matches its exact code.
    bool Applies(std::string_view code, int32_t insuranceKey, char insuranceType) const;
    void Clear() { entries_.clear(); }

    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

} // namespace corvix
