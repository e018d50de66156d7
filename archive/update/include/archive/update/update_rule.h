// The one rule under which both of the programs' update roads (the Internet
// client's downloads and the bulletin board's upgrades) put a received file
// in place. A file that would replace or create a program (an existing file
// with an execute bit, or an entry whose mode carries one; a symbolic link is
// judged by what it leads to), a shared library or a settings file of the
// programs (".ini", ".opt", ".cfg", ".settings") is guarded: it goes in only
// when a manifest signed by the update key names it with exactly its bytes
// (and that release is not older than the last one applied), or when the
// user, asked, says Yes; a run nobody watches never asks and refuses it.
// Every other file goes in as it is. Each outcome is logged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/update/manifest.h"
#include "archive/update/package.h"
#include "platform/prompt/prompt.h"

namespace archive::update {

// Whom the messages name as the sender that signs the programs' updates.
inline constexpr const char* kProviderName = "Pellora Claims";

// What makes a file guarded.
enum class GuardedKind {
    None,
    Program,       // it carries an execute bit, or replaces a file that does
    SharedLibrary, // "name.so" or "name.so.1.2"
    Settings,      // ".ini", ".opt", ".cfg", ".settings"
    Named,         // a file the program names itself (its trust files)
};

// The kinds a file name alone makes guarded: settings files and shared
// libraries. Programs are known by their modes (GuardedKindOf).
GuardedKind GuardedKindOfName(std::string_view name);

enum class LogLevel { Info, Warning, Error };

struct UpdatePolicy {
    // The PEM public key of the update key; "" when none is configured.
    std::string publicKeyPath;
    // The serial of the last release applied (kept in the program's settings).
    int64_t lastSerial = 0;
    // Whom to ask; null, or `unattended`, never asks and refuses.
    platform::prompt::Prompter* prompter = nullptr;
    bool unattended = false;
    // The caption of the question.
    std::string caption;
    // Paths guarded whatever their kind (files that say whom the program
    // trusts), and paths left out of the rule (a file with a rule of its own).
    std::vector<std::string> alsoGuarded;
    std::vector<std::string> exempt;
    // Where each outcome is written.
    std::function<void(LogLevel, const std::string&)> log;
};

class UpdateRule {
public:
    explicit UpdateRule(UpdatePolicy policy);

    // Whether writing a file over `facts` falls under the rule; `entryMode`
    // is the mode the package gives it (0: none).
    GuardedKind GuardedKindOf(const TargetFacts& facts, unsigned entryMode) const;

    // The rule for one guarded file `name` whose bytes wait at `staged`:
    // true when `manifest` vouches for them or the user says Yes.
    bool MayApply(const std::string& name, const std::string& staged,
                  const SignedManifest& manifest);

    // Applies a package to `root` under the rule. The package's own manifest
    // (at its root) is the only one that vouches for its entries; it is put
    // in the folder with them, and a manifest an earlier package left there
    // is removed when this one brings none, so that it vouches for nothing
    // of this package later. The names of refused entries are in the
    // result's `refused`.
    PackageResult ApplyPackage(const std::string& archivePath, const std::string& root,
                               PackageOptions options);

    // The serial to keep as the last applied: the highest release whose
    // signed manifest vouched for a guarded file this rule let in (a package
    // that failed counts for nothing).
    int64_t LastSerial() const { return lastSerial_; }
    const UpdatePolicy& Policy() const { return policy_; }

private:
    void Log(LogLevel level, const std::string& text) const;

    UpdatePolicy policy_;
    int64_t lastSerial_;
};

// The message a refused file is reported with ("Not applied: <name> was not
// signed by ...").
std::string RefusalMessage(std::string_view name);

// Whether the update program at `path`, about to be started, is vouched for
// by the manifest pair in `directory` (kManifestName, kManifestSignatureName)
// under the update key and the last serial; `why` says why not.
bool ProgramIsVouchedFor(const std::string& path, const std::string& directory,
                         const std::string& publicKeyPath, int64_t lastSerial, std::string& why);

} // namespace archive::update
