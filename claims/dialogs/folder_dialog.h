// The folder chooser: lets the user pick a directory, as the General page's
// "&Browse..." button does for the claims folder.
#pragma once

#include <string>

#include "claims/dialogs/dialog_runners.h"

namespace corvix {

class CFolderDialog {
public:
    // Paths longer than this do not fit the settings that take the result.
    static constexpr size_t kMaxPath = 259;

    explicit CFolderDialog(FolderChooser& chooser) : chooser_(chooser) {}
    virtual ~CFolderDialog() = default;

    // 1 (OK) when a folder was chosen and its path stored in `result`; 2
    // (cancel) when the user cancelled or the choice is not a folder whose
    // path fits.
    int DoModal();

    std::string title;            // "Open" when empty
    std::string root;             // the browser's top; empty for the default
    std::string initialSelection; // the folder selected at first; may be empty
    std::string result;           // the chosen folder's path after OK

private:
    FolderChooser& chooser_;
};

} // namespace corvix
