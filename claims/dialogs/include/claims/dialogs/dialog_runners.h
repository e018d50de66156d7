// What a setup dialog opens besides message boxes: file choosers and the
// nested identification dialogs. They sit behind these small interfaces so
// that the dialogs' models run without a display: the program passes
// window-backed ones, tests pass scripted ones.
#pragma once

#include <optional>
#include <string>

namespace corvix {

class CEditIdDialog;
class CEditPinDialog;
class CExtraPayerInfoDlg;
class CInsuranceNumberDlg;
class COrgPersonNameDialog;
class COrgPersonNameList;

// A file-open or file-save dialog. `filter` pairs a label with its patterns,
// separated by "|" and ended by "||" (the stored dialogs' own form).
struct FileChooserSpec {
    std::string title;
    std::string defaultExtension;
    std::string filter;
    // Open: the chosen file must exist. Save: ask before replacing a file.
    bool mustExist = false;
    bool overwritePrompt = false;
    // Where the dialog starts (empty: where the toolkit likes) and the name
    // it offers, which may be a wildcard pattern that filters the list.
    std::string initialDirectory;
    std::string defaultName;
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen path, or nullopt when the user cancelled.
    virtual std::optional<std::string> ChooseOpen(const FileChooserSpec& spec) = 0;
    virtual std::optional<std::string> ChooseSave(const FileChooserSpec& spec) = 0;
};

// A directory-only browser. `title` is shown above the folders; the browser
// starts at `initial` when that is a folder, else at `root` when that is one,
// else where the toolkit likes.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    // The chosen folder's path, or nullopt when the user cancelled.
    virtual std::optional<std::string>
    ChooseFolder(const std::string& title, const std::string& root, const std::string& initial) = 0;
};

// What the setup sheet's pages open modally: the office-number dialog
// (true when its OK accepted), the name list editor over a loaded list under
// its title, and the HIPAA ID list editor, which keeps its own file.
class SetupPageDialogs {
public:
    virtual ~SetupPageDialogs() = default;
    virtual bool RunInsuranceNumber(CInsuranceNumberDlg& dialog) = 0;
    virtual void RunNameListEditor(COrgPersonNameList& list, const std::string& title) = 0;
    virtual void RunTaxIdEditor() = 0;
};

// Runs the identification dialogs modally over their models; true when the
// user confirmed with OK (the model's Ok accepted), false for Cancel.
class IdentificationDialogs {
public:
    virtual ~IdentificationDialogs() = default;
    virtual bool RunEditId(CEditIdDialog& dialog) = 0;
    virtual bool RunEditPin(CEditPinDialog& dialog) = 0;
};

// Runs the "Extra Payer Name Information" dialog of the Payer Names page
// modally over its model; true when the user confirmed with OK (the model's
// Ok accepted), false for Cancel.
class ExtraPayerInfoDialogs {
public:
    virtual ~ExtraPayerInfoDialogs() = default;
    virtual bool RunExtraPayerInfo(CExtraPayerInfoDlg& dialog) = 0;
};

// Runs the "Name" dialog of the name list editor modally over its model;
// true when the user confirmed with OK.
class OrgPersonNameDialogs {
public:
    virtual ~OrgPersonNameDialogs() = default;
    virtual bool RunName(COrgPersonNameDialog& dialog) = 0;
};

} // namespace corvix
