// The payer list payor.dat, delivered with the program: standardized payer
// names with their payer ids and the codes a claim needs for each payer. The
// carrier classification looks every payer line of every claim up in it by
// name, so the lookup goes through an index by first byte that keeps the
// list's order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "claims/shell/text_helpers.h"

namespace corvix {

// The filter that normalises payer names (payor.dat, xtraPr.dat and the
// claim's payer name): every printable character other than letters, digits
// and the blank becomes a blank; tabs, other control characters and bytes
// from 127 up stay.
inline constexpr uint32_t kPayerNameFilter =
    kFilterComma | kFilterPoint | kFilterDash | kFilterParentheses | kFilterSlash |
    kFilterBackslash | kFilterAmpersand | kFilterNumberSign | kFilterApostrophes | kFilterSymbols |
    kFilterBlankOut | kFilterColon | kFilterDollar;

// One payer of the list, its texts cut to the file's widths.
struct PayorEntry {
    std::string name;    // up to 39 characters, normalised
    std::string payerId; // up to 8 characters
    // '0' for "000000", '9' for "999999"; '9' as well when the file's code
    // was reported as illegal.
    char groupPolicy = '9';
    std::string hcfaOfficeCode; // 4 characters; four blanks for "NA"
    std::string ubOfficeCode;   // 4 characters
    char sourceCode = '#';
    std::string state; // up to 2 characters; empty on a five-field line
};

class CPayorData {
public:
    // "payor.dat", or "payorRegr.dat" in a regression run.
    static const char* FileName(bool regression);

    // Reads the list of the program directory, or of `directory`. Every
    // problem is logged and counted as a setup error; reading stops after the
    // line that brings this load's errors to 10. The list is replaced.
    void Load();
    void Load(std::string_view directory);

    int GetCount() const { return static_cast<int>(entries_.size()); }
    // Empty outside the list.
    std::string GetName(int index) const;
    std::string GetPayerId(int index) const;
    const PayorEntry* GetAt(int index) const;
    // Appends an entry as Load keeps it, for callers that build a list in
    // memory; the name must already be normalised.
    void Add(PayorEntry entry);

    // Empties `names` and appends, in list order, the name of every entry
    // whose payer id equals `payerId` exactly.
    void NamesForPayerId(std::vector<std::string>& names, std::string_view payerId) const;

    // Trims and upper-cases `name` in place and finds the first entry, in list
    // order, whose name begins it. The claim office code is the entry's UB
    // code while UB-92 claims are processed, else empty. Not found: source
    // " ", payer id "00000", claim office code four blanks, group policy
    // "999999", state empty.
    bool LookupByName(std::string& name, std::string& groupPolicy, std::string& claimOfficeCode,
                      std::string& payerId, std::string& sourceCode, std::string& state) const;
    // The entry with the payer id (upper-cased and trimmed first): the first
    // one whose state is blank or contains "N", else the last one found. The
    // name is cut to nameSize - 1 characters; not found, it is empty.
    bool LookupByPayerId(std::string& name, size_t nameSize, std::string_view payerId,
                         std::string& state) const;

    // The index of the first entry, in list order, whose name begins the
    // (already trimmed and upper-cased) name; -1 when none does. The first
    // walks the index, the second the whole list; both give the same answer.
    int FindEntryByName(std::string_view name) const;
    int FindEntryByNameLinear(std::string_view name) const;

private:
    void Clear();
    void IndexEntry(uint32_t index);

    std::vector<PayorEntry> entries_;
    // The names the lookup compares: the entry's name cut to 39 characters
    // and trimmed.
    std::vector<std::string> keys_;
    // Entry numbers by the first byte of their key, each in list order. An
    // entry with an empty key begins every name and is in every bucket.
    std::array<std::vector<uint32_t>, 256> byFirstByte_;
};

// The list start-up loaded; null before that. The classification reads it.
const CPayorData* PayorData();
void SetPayorData(const CPayorData* payors);

} // namespace corvix
