// Import of a tax-id list from comma-separated text, with its import.log in
// the program directory, and export to the same form.
#pragma once

#include <string>

#include "claims/tables/tax_id_list.h"

namespace corvix {

struct TaxIdImportResult {
    // False when a file failure ended the import (its box was shown).
    bool completed = false;
    int lines = 0;
    int errors = 0;
    int warnings = 0;
};

// The import log's path in the program directory.
std::string TaxIdImportLogPath();

// Merges the CSV's lines into the list and writes import.log; entries added
// before a file failure stay. Asks nothing: see OfferImportLog.
TaxIdImportResult ImportTaxIds(CTaxIdList& list, const CPinInfo::CPayerInfoList& payers,
                               const std::string& csvPath);
// After an import with errors or warnings, asks whether to view import.log
// and opens it in the configured text editor on Yes.
void OfferImportLog(const TaxIdImportResult& result);

// Writes one line per secondary id, CR LF ended; a file failure shows its
// reason in a box and returns false.
bool ExportTaxIds(const CTaxIdList& list, const std::string& csvPath);

} // namespace corvix
