// Archives unpacked to disk through each caller's policy. The first input
// byte picks the caller and the surroundings, the rest is the archive:
//   % 4 == 0: the bulletin-board library's reports archive (BAL), expanded
//             into the data folder, its carriers' summary then moved under
//             a dated name into the cvx folder;
//   % 4 == 1: the bulletin-board library's upgrade package (upgrade.zip),
//             under the update rule of a run nobody watches: a package that
//             fails (a refused name, a damaged entry) changes nothing;
//   % 4 == 2: the claims processor's archive call (BAL, or ZIP with bit
//             0x10);
//   % 4 == 3: the transfer client's report archive (BAL), expanded into the
//             program folder, its summary filed in the claims folder's cvx
//             folder and its 835 and EOB reports moved there.
// Bit 0x20 takes every dated summary name of the day before the run; bit
// 0x40 puts a read-only file in the folder first.
// The data (program) folder is the target of a scratch tree. Checks: nothing
// outside it changes; the summaries filed before the run keep their bytes;
// a summary unpacked by the bulletin-board library is moved or stays, never
// lost; every new file is named by an entry; an entry name that leaves no
// file name is refused, the expansion then fails, and each caller reports
// every refused entry its own way: the session's trace (bulletin board), a
// line of the process log corvix.out and a counted system error (claims),
// a line of the transfer log and the expansion's failure (transfer). Which
// entries are refused is learnt first by unpacking the archive into a
// folder of its own.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ArchiveExpansion.h"
#include "archive/extract/extract.h"
#include "archive/update/update_rule.h"
#include "claims/archive/calls/archive_calls.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "platform/clock/clock.h"
#include "platform/text/text.h"
#include "testsupport/common/files.h"
#include "testsupport/common/fuzz_check.h"
#include "testsupport/common/scratch_tree.h"
#include "transfer/download_transaction.h"
#include "transfer/progress.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"

namespace {

using testsupport::common::FuzzCheck;
using testsupport::common::ScratchTree;

const ScratchTree& Tree() {
    static const ScratchTree tree("extract-fuzz");
    static const bool set = [] {
        // The summaries are dated 1 September 2001: 090101.iNN.
        platform::clock::SetCurrentClock(std::make_shared<platform::clock::FixedClock>(2001, 9, 1));
        transfer::SetProgramDirectory(tree.Target());
        return true;
    }();
    (void)set;
    return tree;
}

std::string DatedSummary(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "090101.i%02d", n);
    return name;
}

// Every regular file below `dir`, by path below it, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    const std::filesystem::path root = dir;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink(ec)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        const std::string rel = it->path().lexically_relative(root).string();
        out[rel] = testsupport::common::ReadWholeFile(it->path().string());
    }
    return out;
}

// An entry's bare name: the text after its last '/', '\' or ':'.
std::string Bare(const std::string& name) {
    const size_t sep = name.find_last_of("/\\:");
    return sep == std::string::npos ? name : name.substr(sep + 1);
}

bool NoFileName(const std::string& bare) {
    return bare.empty() || bare == "." || bare == "..";
}

std::string Lower(std::string_view s) {
    return platform::text::LowerAscii(s);
}

size_t Occurrences(std::string_view text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The archive unpacked into a folder of its own (removed afterwards): the
// entries whose names leave no file name, which must be refused, and how
// many the extraction refused.
struct Probe {
    int noName = 0;
    int refused = 0;
};

Probe ProbeArchive(const std::string& path, const std::string& folder, archive::Format format) {
    std::filesystem::create_directories(folder);
    Probe probe;
    archive::ExtractOptions options;
    options.format = format;
    options.report = [&probe](const archive::ExtractProblem& p) {
        if (p.kind == archive::ExtractProblem::Kind::RefusedName) ++probe.refused;
    };
    const archive::ExtractResult result = archive::ExtractToDirectory(path, folder, options);
    for (const std::string& name : result.names)
        probe.noName += NoFileName(Bare(name)) ? 1 : 0;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return probe;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const ScratchTree& tree = Tree();
    const std::string target = tree.Target();
    const int caller = data[0] % 4;
    const bool zip = (data[0] & 0x10) != 0;
    const std::string_view archive(reinterpret_cast<const char*>(data) + 1, size - 1);

    // The cvx folder with the summaries filed earlier today.
    const std::string cvx = caller == 3 ? target + "/claims/cvx" : target + "/cvx";
    std::filesystem::create_directories(cvx);
    const int earlier = (data[0] & 0x20) != 0 ? 100 : 2;
    for (int n = 0; n < earlier; ++n)
        testsupport::common::WriteWholeFile(cvx + "/" + DatedSummary(n),
                                            "earlier summary " + std::to_string(n) + "\n");
    if ((data[0] & 0x40) != 0) {
        testsupport::common::WriteWholeFile(target + "/readme.txt", "read only\n");
        ::chmod((target + "/readme.txt").c_str(), 0444);
    }
    const std::string archiveName = caller == 1 ? "upgrade.zip" : "reports.bal";
    testsupport::common::WriteWholeFile(target + "/" + archiveName, archive);
    const archive::Format format =
        caller == 1 || (caller == 2 && zip) ? archive::Format::Zip : archive::Format::Bal;
    const Probe probe = ProbeArchive(target + "/" + archiveName, target + "/probe", format);
    // Every entry without a file name is refused.
    FuzzCheck(probe.refused >= probe.noName);
    const auto before = FilesBelow(target);

    std::vector<std::string> extracted;
    int refusedReports = 0, problems = 0;
    bool ok = false;
    std::string summaryBytes;
    bool summaryUnpacked = false;
    auto trace = [&](std::string_view line) {
        ++problems;
        if (line.find("refused the archive entry") != std::string_view::npos) ++refusedReports;
    };
    switch (caller) {
    case 0: {
        ok = dialtor::ExpandArchive(target, archiveName, target, dialtor::kBalFormat, &extracted,
                                    trace);
        // What the move must keep: the summary as unpacked.
        for (const auto& [file, bytes] : FilesBelow(target))
            if (Lower(file) == "insur.sum") {
                summaryUnpacked = true;
                summaryBytes = bytes;
            }
        dialtor::MoveExtractedSummary(extracted, target, cvx);
        break;
    }
    case 1: {
        // A run nobody watches: programs and settings files go in only
        // signed, and nothing here is.
        archive::update::UpdatePolicy policy;
        policy.unattended = true;
        archive::update::UpdateRule rule(policy);
        int notExpanded = 0;
        ok = dialtor::ExpandUpgradeZip(target, rule, [&](std::string_view line) {
            if (line.find(" not expanded: ") != std::string_view::npos) ++notExpanded;
        });
        // A failure (an entry without a file name, a damaged entry) leaves
        // the package for the next call and every file as it was, and one
        // line of the trace says why. Folder entries, which the probe
        // refuses, are no part of where files land here.
        FuzzCheck(ok == !std::filesystem::exists(target + "/" + archiveName));
        FuzzCheck(notExpanded == (ok ? 0 : 1));
        if (!ok) FuzzCheck(FilesBelow(target) == before);
        break;
    }
    case 2: {
        corvix::Shell().programDir = target;
        FuzzCheck(corvix::TheProcessLog().Open("w"));
        const int counted = corvix::LogCounters().hcfa;
        ok = corvix::ExtractArchive(target, archiveName, target, zip ? 1 : 0);
        problems = corvix::LogCounters().hcfa - counted;
        corvix::TheProcessLog().Close();
        const std::string log = testsupport::common::ReadWholeFile(target + "/corvix.out");
        refusedReports = int(Occurrences(log, "***ERROR***: Unable to extract '"));
        // Each refused entry is a line of the log and a counted system error.
        FuzzCheck(problems >= probe.refused);
        break;
    }
    default: {
        transfer::CTransferSettings settings;
        settings.desktopType = transfer::kDesktopHcfa;
        settings.claimDir = target + "/claims/";
        transfer::CRuntimeLog log;
        FuzzCheck(log.Open("transfer.log", 1 << 20, 0));
        transfer::TransferContext ctx;
        ctx.settings = &settings;
        ctx.log = &log;
        transfer::CDownloadTransaction download(ctx);
        ok = download.ExpandReports(target + "/" + archiveName);
        log.Close();
        const std::string text = testsupport::common::ReadWholeFile(target + "/transfer.log");
        refusedReports = int(Occurrences(text, "Refused to extract a report named '"));
        // The expansion's failure is logged as well.
        if (probe.refused > 0)
            FuzzCheck(text.find("Failed to extract report files from") != std::string::npos);
        break;
    }
    }
    // Every refused entry is reported by the caller, and fails the expansion
    // (the upgrade package checks its own way, above).
    if (caller != 1) {
        FuzzCheck(refusedReports >= probe.refused);
        if (probe.refused > 0) FuzzCheck(!ok);
    }

    tree.AbortOnChangeOutsideTarget();
    const auto after = FilesBelow(target);
    const std::string cvxBelow = std::filesystem::path(cvx).lexically_relative(target).string();
    // The summaries filed before keep their bytes.
    for (int n = 0; n < earlier; ++n) {
        const std::string name = cvxBelow + "/" + DatedSummary(n);
        FuzzCheck(after.count(name) == 1 && after.at(name) == before.at(name));
    }
    if (summaryUnpacked) {
        // Moved under a new dated name, or (every name taken) left where it was.
        bool kept = false;
        for (const auto& [file, bytes] : after)
            if (bytes == summaryBytes && (before.count(file) == 0 || Lower(file) == "insur.sum"))
                kept = true;
        FuzzCheck(kept);
    }
    if (caller == 0) {
        // Each entry that leaves no file name is refused and reported.
        int noName = 0;
        std::set<std::string> named;
        for (const std::string& name : extracted) {
            noName += NoFileName(Bare(name)) ? 1 : 0;
            named.insert(Lower(Bare(name)));
        }
        FuzzCheck(refusedReports >= noName);
        if (noName > 0) FuzzCheck(!ok);
        // Every new file of the folder is named by an entry, or is a
        // summary the move filed.
        for (const auto& [file, bytes] : after) {
            if (before.count(file) != 0) continue;
            if (file.starts_with(cvxBelow + "/")) continue;
            FuzzCheck(named.count(Lower(file)) == 1);
        }
    }
    // A refused entry fails the expansion.
    FuzzCheck(refusedReports == 0 || !ok);
    tree.ResetTarget();
    return 0;
}
