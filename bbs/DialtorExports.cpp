/*
 * Loads the dialling library at run time and keeps its entry points in a table of function
 * pointers. Load opens the shared object, fills the table through Bind and keeps it only if every
 * name was found. Unload empties the table and closes the handle; Load starts with it and the
 * destructor ends with it, so one object holds at most one library.
 */
#include "bbs/DialtorExports.h"

#include <dlfcn.h>

#include "bbs/TransferMonitor.h"

namespace dialtor {

// SetApplicationPrompter is not tested here, although Load insists on it;
// InstallApplicationPrompter checks that pointer itself.
bool DialtorExports::Complete() const {
    return QnxFindAndInstall && QnxCallAndConnect && UploadNSFFiles && UploadNSFFilesChoice &&
           UploadZipStatsFile && GetReports && GetUbUpgrade && GetUpgrade && QnxDisconnectAndHangUp;
}

DialtorLibrary::~DialtorLibrary() {
    Unload();
}

// The table is emptied first because its pointers lead into code that dlclose may unmap. A second
// call finds a null handle and does nothing more.
void DialtorLibrary::Unload() {
    exports_ = DialtorExports{};
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
}

namespace {

// Keeps the first missing name in error and leaves entry untouched on failure.
template <class Entry> bool Bind(void* handle, const char* name, Entry& entry, std::string& error) {
    ::dlerror();
    void* address = ::dlsym(handle, name);
    if (!address) {
        if (error.empty()) error = std::string("entry point missing: ") + name;
        return false;
    }
    entry = reinterpret_cast<Entry>(address);
    return true;
}

} // namespace

bool DialtorLibrary::Load(const std::string& directory) {
    Unload();
    error_.clear();
    // A path with a slash: the loader takes the file named, never one from
    // its search path.
    std::string path = directory.empty() ? std::string(".") : directory;
    if (path.back() != '/') path += '/';
    path += kFileName;
    // RTLD_NOW makes an unresolved function fail here rather than at its first call in the middle
    // of a session.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = ::dlerror();
        error_ = reason ? reason : "cannot load " + path;
        return false;
    }
    bool bound = Bind(handle_, "QnxFindAndInstall", exports_.QnxFindAndInstall, error_);
    // The &= form, unlike &&, goes on binding after a miss.
    bound &= Bind(handle_, "QnxCallAndConnect", exports_.QnxCallAndConnect, error_);
    bound &= Bind(handle_, "UploadNSFFiles", exports_.UploadNSFFiles, error_);
    bound &= Bind(handle_, "UploadNSFFilesChoice", exports_.UploadNSFFilesChoice, error_);
    bound &= Bind(handle_, "UploadZipStatsFile", exports_.UploadZipStatsFile, error_);
    bound &= Bind(handle_, "GetReports", exports_.GetReports, error_);
    bound &= Bind(handle_, "GetUbUpgrade", exports_.GetUbUpgrade, error_);
    bound &= Bind(handle_, "GetUpgrade", exports_.GetUpgrade, error_);
    bound &= Bind(handle_, "QnxDisconnectAndHangUp", exports_.QnxDisconnectAndHangUp, error_);
    bound &=
        Bind(handle_, "DialtorSetApplicationPrompter", exports_.SetApplicationPrompter, error_);
    if (!bound) {
        std::string reason = error_;
        Unload();
        error_ = reason;
        return false;
    }
    return true;
}

void InstallApplicationPrompter(const DialtorExports& exports,
                                platform::prompt::Prompter* prompter) {
    SetApplicationPrompter(prompter);
    if (exports.SetApplicationPrompter) exports.SetApplicationPrompter(prompter);
}

} // namespace dialtor
