/*
 * Shows the dialogs and file choosers of the setup models as modal Qt windows and turns the way
 * each window ended into a plain return value. Each call builds its window on the stack over the
 * parent held at that moment and blocks in its event loop until the user closes it. Open and save
 * requests share one helper, which sets up the file dialog from the caller's spec. Text goes into
 * Qt through ToQt and comes back through FromQt.
 */
#include "qt_dialog_runners.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include "edit_id_dialog_view.h"
#include "edit_pin_dialog_view.h"
#include "extra_payer_info_dialog_view.h"
#include "import_name_duplicate_dialog_view.h"
#include "insurance_number_dlg_view.h"
#include "name_list_editor_dialog_view.h"
#include "org_person_name_dialog_view.h"
#include "platform/fs/fs.h"
#include "qt_text.h"
#include "tax_id_editor_dialog_view.h"

namespace corvix::app {

// "Reports|*.i*;*.s*||" splits into "Reports", "*.i*;*.s*" and two empty parts. The first pair
// gives "Reports (*.i* *.s*)"; the empty label at index 2 ends the list.
QStringList QtNameFilters(std::string_view filter) {
    // Pairs of label and patterns; the patterns are separated by ";" in the
    // stored form and by blanks in Qt's.
    QStringList parts = ToQt(filter).split('|');
    QStringList filters;
    // Testing i + 1 drops a last label that has no patterns part, and keeps an empty filter text,
    // which splits into one empty part, from being read past its end.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';')) {
            QString t = p.trimmed();
            if (t == "*.*") t = "*"; // every file, with or without a dot
            if (!t.isEmpty()) patterns << t;
        }
        filters << parts[i] + " (" + patterns.join(' ') + ")";
    }
    return filters;
}

namespace {

std::optional<std::string> Run(QWidget* parent, const FileChooserSpec& spec, bool save) {
    QFileDialog dialog(parent, ToQt(spec.title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet, so ExistingFile applies only to an open
    // request with mustExist set.
    dialog.setFileMode(save || !spec.mustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(ToQt(spec.defaultExtension));
    dialog.setNameFilters(QtNameFilters(spec.filter));
    // The option is the negative of the spec's flag: it switches Qt's question off.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !spec.overwritePrompt);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The label already names its patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    if (!spec.initialDirectory.empty()) dialog.setDirectory(ToQt(spec.initialDirectory));
    // Comes after the directory is set, so that a bare file name is selected in that folder.
    if (!spec.defaultName.empty()) dialog.selectFile(ToQt(spec.defaultName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return FromQt(dialog.selectedFiles().front());
}

} // namespace

std::optional<std::string> QtFileChooser::ChooseOpen(const FileChooserSpec& spec) {
    return Run(parent_, spec, false);
}

std::optional<std::string> QtFileChooser::ChooseSave(const FileChooserSpec& spec) {
    return Run(parent_, spec, true);
}

std::optional<std::string> QtFolderChooser::ChooseFolder(const std::string& title,
                                                         const std::string& root,
                                                         const std::string& initial) {
    QFileDialog dialog(parent_, ToQt(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // A folder that does not exist leaves the dialog where it starts.
    const std::string initialDir = platform::fs::ResolveCase(initial);
    const std::string rootDir = platform::fs::ResolveCase(root);
    // The initial folder wins; the root is only the second choice for where to start and does not
    // confine the user to it.
    if (!initial.empty() && platform::fs::IsDirectory(initialDir))
        dialog.setDirectory(ToQt(initialDir));
    else if (!root.empty() && platform::fs::IsDirectory(rootDir))
        dialog.setDirectory(ToQt(rootDir));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return FromQt(dialog.selectedFiles().front());
}

bool QtSetupPageDialogs::RunInsuranceNumber(CInsuranceNumberDlg& dialog) {
    CInsuranceNumberDlgView view(dialog, parent_);
    return view.exec() == QDialog::Accepted;
}

void QtSetupPageDialogs::RunNameListEditor(COrgPersonNameList& list, const std::string& title) {
    RunNameListEditorDialog(parent_, list, title);
}

void QtSetupPageDialogs::RunTaxIdEditor() {
    RunTaxIdEditorDialog(parent_);
}

bool QtIdentificationDialogs::RunEditId(CEditIdDialog& dialog) {
    CEditIdDialogView view(dialog, parent_);
    // The PIN dialogs it opens sit over it.
    QWidget* outer = parent_;
    // RunEditPin reads parent_ when it is called, so a PIN dialog opened while exec runs gets this
    // view as its parent.
    parent_ = &view;
    bool ok = view.exec() == QDialog::Accepted;
    // Must happen before the return: the view is destroyed there, and parent_ would point to a
    // dead window.
    parent_ = outer;
    return ok;
}

bool QtIdentificationDialogs::RunEditPin(CEditPinDialog& dialog) {
    CEditPinDialogView view(dialog, parent_);
    return view.exec() == QDialog::Accepted;
}

bool QtExtraPayerInfoDialogs::RunExtraPayerInfo(CExtraPayerInfoDlg& dialog) {
    CExtraPayerInfoDlgView view(dialog, parent_);
    return view.exec() == QDialog::Accepted;
}

bool QtOrgPersonNameDialogs::RunName(COrgPersonNameDialog& dialog) {
    COrgPersonNameDialogView view(dialog, parent_);
    return view.exec() == QDialog::Accepted;
}

int QtImportNameDuplicateQuestion::Ask(CImportNameDuplicateErrorDialog& dialog) {
    CImportNameDuplicateErrorDialogView view(dialog, parent_);
    // The window's own result code goes back to the caller, not reduced to accepted or not as in
    // the runners above.
    return view.exec();
}

} // namespace corvix::app
