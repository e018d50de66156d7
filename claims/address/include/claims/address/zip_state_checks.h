// Small fixed checks of claim fields that the edit engine and the UB-92 run
// apply: known state codes, zips that fit their state, the form of zips and
// tax ids, and the groups of carrier classes that share
// edits. The checks return 0 when the value passes and 1 when it does not;
// the group tests return 1 for a member.
#pragma once

#include <string>
#include <string_view>

namespace corvix {

// One row of the zip-to-state map: a state or territory code and its lowest
// and highest three-digit zip prefix (0 and 0: any zip).
struct ZipStateRow {
    std::string_view state;
    int lowest = 0;
    int highest = 0;
};
// The fixed map in table order, its empty end row included.
const ZipStateRow* ZipStateMap();
int ZipStateMapSize();

// 0 when the code equals, case-sensitively, the code of a row of the map (the
// empty end row included).
int IsKnownStateCode(std::string_view state);

// 0 when the zip fits the state (or either is empty); otherwise 1 with the
// reason in `message`. A state missing from the map is also written to the
// process log and counted as a system error.
int CheckZipForState(std::string_view zip, std::string_view state, std::string& message);

// An empty zip passes; otherwise five digits first; with `allowExtension`,
// blanks and dashes may follow, then only digits, five or nine in all.
int IsValidZipFormat(std::string_view zip, bool allowExtension);

// An empty id passes; otherwise nine characters, each a digit, blank or dash,
// and not all "0".
int IsValidTaxIdFormat(std::string_view id);

} // namespace corvix
