// The bulletin-board library's entry points that its callers drive, as one
// table of function pointers: the programs bind it to libdialtor.so, tests to
// a scripted fake or to the session library linked in. The claims
// processor's worker uses seven of them, the front end's worker six; the
// table holds both sets.
#pragma once

#include "bbs/CommParams.h"

#include <string>

namespace platform::prompt {
class Prompter;
}

namespace dialtor {

struct DialtorExports {
    using Step = int (*)(CommParams* params);
    using KeyStep = int (*)(CommParams* params, const char* key);
    using ChoiceStep = int (*)(CommParams* params, const char* key, const char* choice);

    Step QnxFindAndInstall = nullptr;
    Step QnxCallAndConnect = nullptr;
    KeyStep UploadNSFFiles = nullptr;
    ChoiceStep UploadNSFFilesChoice = nullptr;
    KeyStep UploadZipStatsFile = nullptr;
    KeyStep GetReports = nullptr;
    Step GetUbUpgrade = nullptr;
    Step GetUpgrade = nullptr;
    Step QnxDisconnectAndHangUp = nullptr;
    // Gives the library the prompter for the boxes no window owns.
    void (*SetApplicationPrompter)(platform::prompt::Prompter* prompter) = nullptr;

    // True when every entry the workers call is bound; the prompter setter
    // is not needed for that (a scripted table leaves it out).
    bool Complete() const;
};

// libdialtor.so loaded from a directory the program names (its own), never
// found through the loader's search path. The table stays valid while the
// object lives; the library is unloaded with it.
class DialtorLibrary {
public:
    static constexpr const char* kFileName = "libdialtor.so";

    DialtorLibrary() = default;
    ~DialtorLibrary();
    DialtorLibrary(const DialtorLibrary&) = delete;
    DialtorLibrary& operator=(const DialtorLibrary&) = delete;

    // Loads kFileName from `directory` and binds every entry of the table.
    // False, with Error() saying why and nothing kept loaded, when the file
    // cannot be loaded or an entry is missing.
    bool Load(const std::string& directory);
    bool Loaded() const { return handle_ != nullptr; }
    const DialtorExports& Exports() const { return exports_; }
    const std::string& Error() const { return error_; }

private:
    void Unload();

    void* handle_ = nullptr;
    DialtorExports exports_;
    std::string error_;
};

// Installs `prompter` for the boxes no window owns, both in this program's
// own copy of the session code and, when bound, in the loaded library's
// (null: none in either).
void InstallApplicationPrompter(const DialtorExports& exports,
                                platform::prompt::Prompter* prompter);

} // namespace dialtor
