// Unpacking update packages into the program directory, by the update rule's
// package code: every entry is checked and written whole before anything is
// replaced, and one entry that would land outside the directory refuses the
// whole package.
#include <string>
#include <vector>

#include "archive/update/package.h"
#include "archive/update/update_rule.h"
#include "transfer/download_transaction.h"
#include "transfer/runtime_log.h"

namespace transfer {

namespace update = archive::update;

namespace {

// The entry callback in ZipOptions() is given only a name, so it finds its log through this
// pointer. It is kept per thread, so unpacking on one thread does not log to the log of another.
thread_local CUnzipper* t_unzipper = nullptr;
thread_local std::string t_unzipError;

} // namespace

// Objects nest: each remembers the one before it and puts it back when destroyed. They must
// therefore end in reverse order, on the thread that made them.
CUnzipper::CUnzipper(CRuntimeLog* log) : previous_(t_unzipper), log_(log) {
    t_unzipper = this;
}

CUnzipper::~CUnzipper() {
    t_unzipper = previous_;
}

CRuntimeLog* CUnzipper::CurrentLog() {
    return t_unzipper != nullptr ? t_unzipper->log_ : nullptr;
}

// Holds the reason for the calling thread's last failure and is cleared when the next unzip
// starts, so read it before then.
const std::string& UnzipErrorText() {
    return t_unzipError;
}

namespace {

update::PackageOptions ZipOptions() {
    update::PackageOptions options;
    options.format = update::PackageFormat::Zip;
    options.names = update::EntryNames::KeepFolders;
    options.onEntry = [](const std::string& name) {
        if (CRuntimeLog* log = CUnzipper::CurrentLog())
            LogMessage(log, kLogInfo, "Extracting: %s", name.c_str());
    };
    return options;
}

// On failure the list stays empty, because both callers clear it first.
bool Finish(const update::PackageResult& result, std::vector<std::string>* extracted) {
    if (!result.ok) {
        t_unzipError = result.why;
        return false;
    }
    if (extracted != nullptr) *extracted = result.applied;
    return true;
}

} // namespace

bool UnzipToDirectory(const std::string& archivePath, const std::string& directory,
                      std::vector<std::string>* extracted, const UnzipGuard& guard) {
    t_unzipError.clear();
    if (extracted != nullptr) extracted->clear();
    // Without a guard this stays empty. The lambda refers to the caller's guard, so it must not be
    // kept beyond this call.
    update::EntryDecision decide;
    if (guard)
        decide = [&guard](const update::StagedEntry& e, const update::StagedManifest&) {
            UnzipEntryCheck check;
            check.name = e.name;
            check.target = e.facts.target;
            check.stagedPath = e.stagedPath;
            check.replaces = e.facts.exists;
            check.existingMode = e.facts.mode;
            check.entryMode = e.entryMode;
            return guard(check);
        };
    return Finish(update::ApplyPackage(archivePath, directory, ZipOptions(), decide), extracted);
}

// Here the given rule applies the package, in place of a guard for each entry.
bool UnzipUpdatePackage(const std::string& archivePath, const std::string& directory,
                        update::UpdateRule& rule, std::vector<std::string>* extracted) {
    t_unzipError.clear();
    if (extracted != nullptr) extracted->clear();
    return Finish(rule.ApplyPackage(archivePath, directory, ZipOptions()), extracted);
}

} // namespace transfer
