/*
 * Unpacks archives into a folder by two routes. ExpandArchive extracts directly and hands back the
 * bare names, the list MoveExtractedSummary searches for the summary it renames. The two upgrade
 * functions instead go through the caller's UpdateRule by way of ApplyUpgrade, which traces
 * problems and names refused entries in a box. They delete an archive only after the rule reported
 * success, so a failed one is still there for another try.
 */
#include "ArchiveExpansion.h"

#include "archive/bal/al_pathname.h"
#include "archive/extract/extract.h"
#include "bbs/AllModem.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

#include <cstdio>

namespace dialtor {

namespace {

using archive::bal::ALPathName;
namespace fs = platform::fs;

// Joining alone is not enough: names from archives and fixed names may differ in letter case from
// the file on disk, so the joined path is matched to an existing spelling.
std::string InDirectory(const std::string& directory, const std::string& name) {
    return fs::ResolveCase(fs::JoinPath(directory, name));
}

// Each object's problem as one line of the session's trace.
void TraceProblem(const TapiTraceHandler& trace, const archive::ExtractProblem& problem) {
    // The handler is optional, null by default in the header, so it is tested before any text is
    // built.
    if (!trace) return;
    using Kind = archive::ExtractProblem::Kind;
    // The switch has no default: a new Kind needs its own case, or its trace line would be a bare
    // newline.
    std::string line;
    switch (problem.kind) {
    case Kind::FileInTheWay:
        line = "Expansion could not delete " + problem.path + ": " + problem.reason;
        break;
    case Kind::RefusedName:
        line =
            "Expansion refused the archive entry '" + problem.storedName + "': " + problem.reason;
        break;
    case Kind::ObjectFailed:
        line = "Expansion failed for " + problem.path + ": " + problem.reason;
        break;
    }
    trace(line + "\n");
}

} // namespace

bool ExpandArchive(const std::string& archiveDirectory, const std::string& name,
                   const std::string& destination, int format, std::vector<std::string>* extracted,
                   const TapiTraceHandler& trace) {
    if (extracted) extracted->clear();
    // An empty directory means that `name` already carries its own path, so it is matched for case
    // but not joined to anything.
    const std::string path =
        archiveDirectory.empty() ? fs::ResolveCase(name) : InDirectory(archiveDirectory, name);
    archive::ExtractOptions options;
    options.format = format == kBalFormat ? archive::Format::Bal : archive::Format::Zip;
    // Upgrades replace program files: one whose delete is refused is made
    // readable and writable and deleted again.
    options.readOnly = archive::ReadOnlyFile::MakeMode644;
    options.report = [&trace](const archive::ExtractProblem& p) { TraceProblem(trace, p); };
    // A missing or unreadable archive fails here, with nothing extracted.
    archive::ExtractResult result = archive::ExtractToDirectory(path, destination, options);
    // Filled before the result is known to be good, so after a failure the list can still name
    // entries. Callers decide by the return value, not by whether the list is empty.
    if (extracted) *extracted = std::move(result.names);
    return result.ok;
}

int MoveExtractedSummary(const std::vector<std::string>& extracted,
                         const std::string& dataDirectory, const std::string& cvxDirectory) {
    // Read once, so all the names tried in one call carry the same day even when midnight passes
    // meanwhile.
    const platform::clock::LocalTime today = platform::clock::CurrentClock().Now();
    auto datedName = [&](int sequence) {
        char name[32];
        // Each part is padded to two digits: 5 March 2024 with sequence 0 gives "030524.i00".
        std::snprintf(name, sizeof name, "%2.2i%2.2i%2.2i.i%2.2i", today.month, today.day,
                      today.year % 100, sequence);
        return InDirectory(cvxDirectory, name);
    };
    for (const std::string& name : extracted) {
        if (!ALPathName(name, archive::bal::AL_MIXED_NOCASE).operator==("insur.sum")) continue;
        // The search starts over for each summary. A second one in the same archive finds the name
        // the first just took and goes on to the next number.
        int sequence = 0;
        std::string target = datedName(sequence);
        // Stops at a free name or at 99, whichever comes first. With .i00 and .i01 taken it ends
        // at .i02; 99 itself is not known to be free, which is why the rename must be one that
        // refuses to replace.
        while (fs::Exists(target) && sequence < 99)
            target = datedName(++sequence);
        // With every number of the day taken the rename to the last one
        // fails: the summary stays rather than replace an earlier day's.
        fs::RenameNoReplace(InDirectory(dataDirectory, name), target);
    }
    return 1;
}

namespace {

// Applies one upgrade archive under the rule; the entries it refused are
// named in one box.
bool ApplyUpgrade(const std::string& directory, const std::string& name,
                  archive::update::PackageFormat format, archive::update::UpdateRule& rule,
                  const TapiTraceHandler& trace) {
    archive::update::PackageOptions options;
    options.format = format;
    // Upgrades have always been expanded under bare names.
    options.names = archive::update::EntryNames::Bare;
    // The rule's lines come without a line end, which is added here to match what TraceProblem
    // writes.
    if (trace) options.onProblem = [&trace](const std::string& line) { trace(line + "\n"); };
    const archive::update::PackageResult result =
        rule.ApplyPackage(InDirectory(directory, name), directory, options);
    if (!result.ok && trace) trace("Upgrade " + name + " not expanded: " + result.why + "\n");
    // Tested apart from result.ok, so refused entries are named after a success as well as after a
    // failure.
    if (!result.refused.empty()) {
        std::string text;
        for (const std::string& refused : result.refused)
            text += (text.empty() ? "" : "\n") + archive::update::RefusalMessage(refused);
        ShowApplicationBox(text, platform::prompt::Icon::Warning);
    }
    return result.ok;
}

} // namespace

bool ExpandUpgradeArchives(const std::string& directory, archive::update::UpdateRule& rule,
                           const TapiTraceHandler& trace) {
    // One failed archive does not stop the others; it only turns the final result false.
    bool all = true;
    for (const std::string& name : fs::FindFiles(directory, "upgr*.cvx")) {
        if (ApplyUpgrade(directory, name, archive::update::PackageFormat::Bal, rule, trace)) {
            const std::string path = InDirectory(directory, name);
            if (fs::Exists(path)) fs::RemoveFile(path);
        } else {
            all = false;
            ShowApplicationBox("Problem expanding software upgrade file '" + name +
                                   "'. Notify Corvix.",
                               platform::prompt::Icon::Warning);
        }
    }
    return all;
}

bool ExpandUpgradeZip(const std::string& directory, archive::update::UpdateRule& rule,
                      const TapiTraceHandler& trace) {
    // One archive at most is applied in a call. With both present upgrade.zip stays untouched, and
    // a later call takes it once the full one has been deleted.
    std::string name = "upgradefull.zip";
    if (!fs::Exists(InDirectory(directory, name))) name = "upgrade.zip";
    const std::string path = InDirectory(directory, name);
    if (!fs::Exists(path)) return true;
    if (ApplyUpgrade(directory, name, archive::update::PackageFormat::Zip, rule, trace)) {
        if (fs::Exists(path)) fs::RemoveFile(path);
        return true;
    }
    ShowApplicationBox("Problem expanding software upgrade file '" + name +
                           "'. Notify Pellora Claims support.",
                       platform::prompt::Icon::Warning);
    return false;
}

} // namespace dialtor
