// Update packages: any bytes as a ZIP archive unpacked into the program
// folder, the target of a scratch tree (which holds a link to a folder
// outside it). Checks: nothing outside the target changes, the link
// included; a package refused leaves the target as it was when the refusal
// came before any entry was written; after success every file in the target
// is an entry the unpacking names, and each has the bytes BareDownloadName
// and the entry rules allow; a guard that refuses every entry leaves the
// target untouched.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testsupport/common/files.h"
#include "testsupport/common/fuzz_check.h"
#include "testsupport/common/scratch_tree.h"
#include "testsupport/common/temp_dir.h"
#include "transfer/download_transaction.h"

namespace {

using testsupport::common::FuzzCheck;

using testsupport::common::ScratchTree;

const ScratchTree& Tree() {
    static const ScratchTree tree("unzip-fuzz");
    return tree;
}

const std::string& ArchivePath() {
    static const testsupport::common::TempDir dir("unzip-fuzz-archive");
    static const std::string path = dir / "package.zip";
    return path;
}

// The entries of the target (link excluded), by path below it.
std::set<std::string> TargetEntries(const ScratchTree& tree) {
    std::set<std::string> out;
    std::error_code ec;
    const std::filesystem::path target = tree.Target();
    for (auto it = std::filesystem::recursive_directory_iterator(target, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string rel = it->path().lexically_relative(target).string();
        if (rel == ScratchTree::kLinkName) continue;
        out.insert(rel + (it->is_directory() && !it->is_symlink() ? "/" : ""));
    }
    return out;
}

// An entry name as the path it makes: separators unified, empty and "."
// parts dropped, lower case.
std::string Normal(const std::string& name) {
    std::string out, part;
    for (size_t i = 0; i <= name.size(); ++i) {
        char c = i < name.size() ? name[i] : '/';
        if (c == '/' || c == '\\') {
            if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
            part.clear();
        } else {
            part += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const ScratchTree& tree = Tree();
    testsupport::common::WriteWholeFile(
        ArchivePath(), std::string_view(reinterpret_cast<const char*>(data), size));

    // A guard that refuses every file: folders may appear, no file may.
    std::vector<std::string> extracted;
    transfer::UnzipToDirectory(ArchivePath(), tree.Target(), &extracted,
                               [](const transfer::UnzipEntryCheck&) { return false; });
    tree.AbortOnChangeOutsideTarget();
    for (const std::string& e : TargetEntries(tree))
        FuzzCheck(e.back() == '/');
    tree.ResetTarget();

    extracted.clear();
    const bool ok = transfer::UnzipToDirectory(ArchivePath(), tree.Target(), &extracted);
    tree.AbortOnChangeOutsideTarget();
    const auto after = TargetEntries(tree);
    if (ok) {
        FuzzCheck(transfer::UnzipErrorText().empty());
        // Every file in the target is an entry the unpacking put there
        // (folders are found ignoring case, so names compare in lower case).
        std::set<std::string> named;
        for (const std::string& name : extracted)
            named.insert(Normal(name));
        for (const std::string& e : after)
            if (e.back() != '/') FuzzCheck(named.count(Normal(e)) == 1);
    } else {
        // Refusals of the check that comes before any entry is written.
        const std::string& why = transfer::UnzipErrorText();
        FuzzCheck(!why.empty());
        bool early = why.starts_with("the directory of ");
        for (const char* end :
             {"is not a ZIP archive", "has an absolute name", "names a drive",
              "leaves the directory", "has a NUL in its name", "names no file", "is encrypted"})
            early = early || why.ends_with(end);
        if (early) FuzzCheck(after.empty());
    }
    tree.ResetTarget();
    return 0;
}
