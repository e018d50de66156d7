// Expanding what the host sent: the reports archive and the upgrade archives
// are unpacked into the data folder, and the carriers' summary of a reports
// archive moves under a dated name into the claims folder's cvx folder, where
// the claims processor looks for that day's reports.
#pragma once

#include "archive/update/update_rule.h"
#include "bbs/TAPICalls.h"

#include <string>
#include <vector>

namespace dialtor {

// Archive formats of ExpandArchive.
inline constexpr int kBalFormat = 0;
inline constexpr int kZipFormat = 1;

// Extracts every entry of the archive `name` in `archiveDirectory` into
// `destination` under its bare file name (any folder part of the stored name
// is dropped, so nothing lands outside `destination`). A file in the way is
// replaced: upgrades replace program files, and one whose delete is refused is
// made writable and deleted again. `format` 0 is a BAL archive, any other a
// ZIP archive. When `extracted` is given it is emptied and receives the bare
// names in archive order. True when the extraction succeeded. The process's
// working directory is not touched. Each entry's problem (a file in the way
// that could not be deleted, a refused name, an entry not written) is one line
// of `trace`, the session's trace.
bool ExpandArchive(const std::string& archiveDirectory, const std::string& name,
                   const std::string& destination, int format, std::vector<std::string>* extracted,
                   const TapiTraceHandler& trace = nullptr);

// Moves each "insur.sum" (any letter case) of `extracted` from `dataDirectory`
// to `cvxDirectory` as MMDDYY.iNN: today's local date and the first sequence
// number from 00 that is free, at most 99. The rename never replaces, so with
// every number of the day taken the summary stays where it is. Always 1.
int MoveExtractedSummary(const std::vector<std::string>& extracted,
                         const std::string& dataDirectory, const std::string& cvxDirectory);

// Upgrades are put in place under the programs' update rule
// (archive::update::UpdateRule): every entry is written whole and checked
// before any file is replaced, a damaged archive replaces nothing, a
// replaced program keeps its mode (a new one takes its entry's), and a
// program or a settings file goes in only with the release's signed manifest
// or the user's Yes. Each entry refused so is named in one box afterwards.

// Expands every "upgr*.cvx" BAL archive of `directory` into it, deleting each
// one that expanded; one that does not stays, after a box that says so.
// Entries' problems go to `trace` as in ExpandArchive. True when every one
// expanded.
bool ExpandUpgradeArchives(const std::string& directory, archive::update::UpdateRule& rule,
                           const TapiTraceHandler& trace = nullptr);
// Expands "upgradefull.zip" of `directory`, or "upgrade.zip" when there is no
// full one, into it, and deletes it; on failure it stays, after a box. True
// when it expanded (or there was none).
bool ExpandUpgradeZip(const std::string& directory, archive::update::UpdateRule& rule,
                      const TapiTraceHandler& trace = nullptr);

} // namespace dialtor
