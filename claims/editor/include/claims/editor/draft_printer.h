// Delivering a draft print job: the raw text of all its pages, collected
// while the job ran, goes out once at its end, so a file target keeps every
// page and a printer gets one job.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvix {

// Where the raw text goes: into `fileTarget` when it is not empty; else to
// the printer `printerName` as one raw job, `lp -d NAME -o raw FILE` from a
// temporary file that is removed afterwards. False when it could not be
// delivered (no printer named, the file or the spooler failed).
bool DeliverDraft(std::string_view bytes, std::string_view printerName,
                  std::string_view fileTarget);

// The spooler command for a raw job; "lp" is looked up in PATH.
std::vector<std::string> RawPrintCommand(std::string_view printerName, std::string_view file);

} // namespace corvix
