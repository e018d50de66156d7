/*
 * Copies the database text file from the setup folder into an open destination, or deletes it; a
 * failed open leaves the destination untouched.
 */
#include "claims/shell/dbfile.h"

#include "claims/shell/file_utils.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"

namespace corvix {

void CDBFile::AppendTo(platform::fs::TextFile& destination) {
    if (!OpenFileChecked(file_, "r", "Database File", Shell().setupFilesDir, "", "DbFile", ".txt"))
        return;
    std::string piece;
    while (file_.Gets(piece, 19999))
        destination.Write(piece);
    file_.Close();
}

void CDBFile::Remove() {
    std::string path = Shell().setupFilesDir;
    // This must build the same path that AppendTo opens.
    if (!path.empty() && !EndsWithSeparator(path)) path += '/';
    path += "DbFile.txt";
    platform::fs::RemoveFile(path);
}

} // namespace corvix
