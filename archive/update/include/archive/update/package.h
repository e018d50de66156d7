// Putting a received package (a ZIP archive, or a BAL archive of the
// bulletin board) into a program's folder so that nothing is damaged on the
// way: every entry is first written whole into a private folder beside its
// targets and checked (the archive's check value, names that stay inside the
// folder), then a decision is asked for each file, and only then is each
// accepted file renamed over its target. A package that fails anywhere
// before that last step leaves every file of the folder as it was.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace archive::update {

enum class PackageFormat { Zip, Bal };

// How entry names become paths below the folder.
enum class EntryNames {
    KeepFolders, // "sub/readme.txt" lands in the folder's "sub" (made when missing)
    Bare,        // only the name after the last '/', '\' or ':' is used
};

// What stands at the path an entry names, found ignoring case. A symbolic
// link is judged by what it leads to: the new file replaces the link's
// target, and the link stays.
struct TargetFacts {
    std::string target;  // the path the entry names below the folder
    std::string writeTo; // where the new file goes: the target, or its link's target
    bool exists = false; // a regular file is there (through a link)
    bool link = false;   // the target is a symbolic link
    unsigned mode = 0;   // the mode bits of the file there
    std::string problem; // why nothing can go there ("" when something can)
};
// Judges `target`, a path below `root`.
TargetFacts JudgeTarget(const std::string& root, const std::string& target);

// One file entry of a package, written whole and checked, not yet in place.
struct StagedEntry {
    std::string name;       // as the package stores it
    TargetFacts facts;      // what it would replace
    std::string stagedPath; // its bytes
    // The mode bits of a ZIP entry's Unix attributes; 0 when it has none.
    unsigned entryMode = 0;
};

// The package's own manifest and signature (kManifestName and
// kManifestSignatureName at its root), staged; "" for one it lacks.
struct StagedManifest {
    std::string manifestPath;
    std::string signaturePath;
};

// Decides each file entry once everything is staged: true puts it in place,
// false leaves its target as it was (the rest of the package still goes).
using EntryDecision = std::function<bool(const StagedEntry&, const StagedManifest&)>;

struct PackageOptions {
    PackageFormat format = PackageFormat::Zip;
    EntryNames names = EntryNames::KeepFolders;
    // Each file entry as it is staged (its name as stored), for a log.
    std::function<void(const std::string&)> onEntry;
    // Each entry's problem in a BAL archive, for the caller's trace.
    std::function<void(const std::string&)> onProblem;
};

struct PackageResult {
    // True when the package was whole and every accepted file is in place.
    bool ok = false;
    // Why not, for the user and the log.
    std::string why;
    // The names (as stored) put in place, and those the decision refused.
    std::vector<std::string> applied;
    std::vector<std::string> refused;
};

// Applies the package at `archivePath` to the folder `root`. Every entry must
// stay inside the folder: an absolute name, a ".." step, a drive letter, a
// symbolic link entry, an encrypted entry, a path through a symbolic link or
// a target that is a folder refuses the whole package before anything is
// written; so does an entry whose bytes are damaged or fail their check
// value. A replaced file keeps its mode (a program stays runnable, a
// settings file stays private); a new one takes the mode of the entry's Unix
// attributes without write rights for group and others, else 0644. Without
// `decide` every file is put in place.
PackageResult ApplyPackage(const std::string& archivePath, const std::string& root,
                           const PackageOptions& options, const EntryDecision& decide = {});

// Puts one staged file in place of `facts` (a new file gets `newMode`, a
// replaced one keeps its mode); "" or the reason it could not.
std::string PutInPlace(const std::string& staged, const TargetFacts& facts,
                       unsigned newMode = 0644);

} // namespace archive::update
