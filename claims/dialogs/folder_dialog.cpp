/*
 * Runs the folder chooser once and reports a cancel, an empty or overlong path and a non-directory
 * alike as 2, leaving the earlier result untouched.
 */
#include "folder_dialog.h"

#include <optional>

#include "platform/fs/fs.h"

namespace corvix {

int CFolderDialog::DoModal() {
    std::optional<std::string> chosen =
        chooser_.ChooseFolder(title.empty() ? "Open" : title, root, initialSelection);
    if (!chosen || chosen->empty() || chosen->size() > kMaxPath ||
        !platform::fs::IsDirectory(*chosen))
        return 2;
    result = std::move(*chosen);
    return 1;
}

} // namespace corvix
