/*
 * Decides, entry by entry, whether a package may replace the guarded files of a folder.
 * UpdateRule::ApplyPackage hands the package code a callback: an entry that GuardedKindOf finds
 * guarded goes to MayApply, which asks the package's manifest first and the user second.
 * lastSerial_ rises as entries are verified and is put back when the package as a whole fails.
 * ProgramIsVouchedFor checks a program later, against the manifest kept in the folder.
 */
#include "archive/update/update_rule.h"

#include <algorithm>

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace archive::update {

namespace fs = platform::fs;
namespace text = platform::text;

namespace {

// The size test comes first: for a shorter name the subtraction would wrap around and substr would
// throw.
bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           text::EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// A shared library: "name.so" or a versioned "name.so.1.2".
bool IsSharedLibraryName(std::string_view name) {
    if (EndsWithNoCase(name, ".so")) return true;
    const std::string lower = text::LowerAscii(name);
    const size_t at = lower.find(".so.");
    if (at == std::string::npos) return false;
    // "libx.so.1.2" leaves "1.2" here and passes; "libx.so.old" leaves "old" and fails at its
    // first letter.
    for (char c : lower.substr(at + 4))
        if (c != '.' && (c < '0' || c > '9')) return false;
    return true;
}

// The settings files of the programs, by kind: every one of them is read by
// a program and can change what it does or whom it talks to.
constexpr const char* kSettingsKinds[] = {".ini", ".opt", ".cfg", ".settings"};

// Callers pass the policy's path as `a`, so a blank entry in a policy list matches no file.
bool SamePath(const std::string& a, const std::string& b) {
    return !a.empty() && fs::ResolveCase(a) == fs::ResolveCase(b);
}

} // namespace

GuardedKind GuardedKindOfName(std::string_view name) {
    for (const char* kind : kSettingsKinds)
        if (EndsWithNoCase(name, kind)) return GuardedKind::Settings;
    if (IsSharedLibraryName(name)) return GuardedKind::SharedLibrary;
    return GuardedKind::None;
}

std::string RefusalMessage(std::string_view name) {
    return "Not applied: " + std::string(name) + " was not signed by " + kProviderName;
}

// Members are initialized in the order the class declares them, so policy_ has to be declared
// before lastSerial_, which reads from it.
UpdateRule::UpdateRule(UpdatePolicy policy)
    : policy_(std::move(policy)), lastSerial_(policy_.lastSerial) {}

void UpdateRule::Log(LogLevel level, const std::string& line) const {
    if (policy_.log) policy_.log(level, line);
}

// The order matters: an exempt path wins even over an executable, then modes count before names,
// and the policy's own list comes last. Any one execute bit is enough, as in 0750 & 0111 = 0110.
GuardedKind UpdateRule::GuardedKindOf(const TargetFacts& facts, unsigned entryMode) const {
    for (const std::string& path : policy_.exempt)
        if (SamePath(path, facts.target)) return GuardedKind::None;
    // A link is judged by what it leads to.
    if (facts.exists && (facts.mode & 0111) != 0) return GuardedKind::Program;
    // Catches a new program, which has no file in the folder to take a mode from: "run.sh" stored
    // with 0755 is guarded.
    if ((entryMode & 0111) != 0) return GuardedKind::Program;
    const GuardedKind byName = GuardedKindOfName(fs::BaseName(facts.target));
    if (byName != GuardedKind::None) return byName;
    // The link's own name may say nothing: "current" leading to "corvix1.ini" still counts as
    // settings.
    if (facts.link) {
        const GuardedKind byTarget = GuardedKindOfName(fs::BaseName(facts.writeTo));
        if (byTarget != GuardedKind::None) return byTarget;
    }
    for (const std::string& path : policy_.alsoGuarded)
        if (SamePath(path, facts.target) || SamePath(path, facts.writeTo))
            return GuardedKind::Named;
    return GuardedKind::None;
}

// Runs while entries are being decided, so a true answer permits the entry but does not mean it is
// in place yet.
bool UpdateRule::MayApply(const std::string& name, const std::string& staged,
                          const SignedManifest& manifest) {
    std::string why;
    if (manifest.Vouches(name, staged, why)) {
        Log(LogLevel::Info, "Update of " + name + " verified");
        // The maximum keeps the serial from going back. A user's Yes does not come through here,
        // so an unverified package leaves the serial alone.
        lastSerial_ = std::max(lastSerial_, manifest.Serial());
        return true;
    }
    // With no prompter there is nobody to ask, so the entry is refused just as in an unattended
    // run.
    if (policy_.unattended || policy_.prompter == nullptr) {
        Log(LogLevel::Warning, "Update of " + name +
                                   " refused: it replaces a program or settings file and its "
                                   "signature could not be verified (" +
                                   why + ")");
        return false;
    }
    Log(LogLevel::Warning, "Update of " + name + " could not be verified (" + why + ")");
    const std::string question = "The update received for " + name +
                                 " replaces a program or settings file but could not be verified "
                                 "as coming from " +
                                 kProviderName + ". Do you want to apply it?";
    if (policy_.prompter->Ask(question, policy_.caption, platform::prompt::Buttons::YesNo,
                              platform::prompt::Icon::Warning) == platform::prompt::Answer::Yes) {
        Log(LogLevel::Info, "Update of " + name + " applied by the user");
        return true;
    }
    Log(LogLevel::Warning, "Update of " + name + " not applied by the user");
    return false;
}

PackageResult UpdateRule::ApplyPackage(const std::string& archivePath, const std::string& root,
                                       PackageOptions options) {
    SignedManifest manifest;
    bool manifestRead = false;
    bool packageHasManifest = false;
    auto decide = [&](const StagedEntry& entry, const StagedManifest& staged) {
        // The staged paths are known only inside the callback, so the manifest is loaded at the
        // first entry and reused for the rest.
        if (!manifestRead) {
            manifestRead = true;
            packageHasManifest = !staged.manifestPath.empty();
            if (packageHasManifest)
                manifest = SignedManifest::Load(staged.manifestPath, staged.signaturePath,
                                                policy_.publicKeyPath, policy_.lastSerial);
        }
        if (GuardedKindOf(entry.facts, entry.entryMode) == GuardedKind::None) return true;
        return MayApply(entry.name, entry.stagedPath, manifest);
    };
    // MayApply can raise the serial before the package is known to succeed: if it goes from 5 to 9
    // and a later step fails, 5 comes back.
    const int64_t serialBefore = lastSerial_;
    PackageResult result = archive::update::ApplyPackage(archivePath, root, options, decide);
    if (!result.ok) {
        // Nothing of it counts as applied.
        lastSerial_ = serialBefore;
        return result;
    }
    if (!packageHasManifest) {
        // A manifest of an earlier package must not vouch for this one's files.
        const std::string folder = fs::MapWindowsPath(root);
        // A failed package has returned above, so it leaves the earlier manifest where it was.
        for (const char* name : {kManifestName, kManifestSignatureName}) {
            const std::string path = fs::ResolveCase(fs::JoinPath(folder, name));
            if (fs::IsRegularFile(path)) fs::RemoveFile(path);
        }
    }
    return result;
}

// The manifest is asked for the bare file name of `path`. A serial equal to lastSerial still
// passes, so the release that set it can start its own program: serial 9 is accepted with
// lastSerial 9 and turned down with 10.
bool ProgramIsVouchedFor(const std::string& path, const std::string& directory,
                         const std::string& publicKeyPath, int64_t lastSerial, std::string& why) {
    const std::string folder = fs::MapWindowsPath(directory);
    const SignedManifest manifest = SignedManifest::Load(
        fs::ResolveCase(fs::JoinPath(folder, kManifestName)),
        fs::ResolveCase(fs::JoinPath(folder, kManifestSignatureName)), publicKeyPath, lastSerial);
    return manifest.Vouches(fs::BaseName(path), path, why);
}

} // namespace archive::update
