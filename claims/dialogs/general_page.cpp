/*
 * Keeps the office numbers and their row texts as two parallel lists, edits them in memory and
 * saves them only once the apply step's checks pass. Opening loads the type descriptions as well
 * as the numbers, since a row's text joins the two. Add and edit share one dialog path that
 * refuses a second number of the same type. Applying tidies the texts, then checks the folder, the
 * Claims page and the HIPAA page in that order, stopping at the first refusal.
 */
#include "claims/dialogs/general_page.h"

#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "folder_dialog.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

constexpr const char* kSelectFirst = "You need to select a number to be able to edit it.";

void TrimText(std::string& text) {
    text = std::string(platform::text::Trim(text, kWhiteSpace));
}

} // namespace

void CGeneralPropertyPage::Open() {
    // Both lists are read even when one fails: OK saves the office numbers,
    // and numbers not read would be lost.
    if (!types_.Load(programDir_)) ShellPrompter().Warn(types_.GetErrorText());
    if (!numbers_.Load(programDir_))
        ShellPrompter().Warn(numbers_.GetErrorText() +
                             "\n\nOnly the numbers shown were read. OK keeps only the numbers "
                             "shown; the invalid lines will be removed from the file.");
    // Row i describes number i, so selectedRow serves as the index into both lists; reopening
    // rebuilds the rows from scratch.
    rows_.clear();
    for (int i = 0; i < numbers_.GetCount(); ++i)
        rows_.push_back(RowText(i));
    selectedRow = -1;
}

std::string CGeneralPropertyPage::RowText(int index) const {
    return numbers_.GetValue(index) + " is our " + types_.GetDescription(numbers_.GetType(index));
}

void CGeneralPropertyPage::OnBrowse() {
    CFolderDialog dialog(parts_.folders);
    dialog.title = kBrowseTitle;
    dialog.initialSelection = claimsFolder;
    if (dialog.DoModal() == 1) claimsFolder = dialog.result;
}

// With -1 the chosen type is compared with every number; an edit passes its own index, so keeping
// its type is no duplicate. After a refusal the dialog's input is dropped and the callers change
// nothing.
bool CGeneralPropertyPage::RunNumberDialog(CInsuranceNumberDlg& dialog, int exceptIndex) {
    if (!parts_.dialogs.RunInsuranceNumber(dialog)) return false;
    if (numbers_.HasType(dialog.type, exceptIndex)) {
        ShellPrompter().Warn("A " + types_.GetDescription(dialog.type) +
                             " is already present in the list. You can only enter one number "
                             "of this type.");
        return false;
    }
    return true;
}

void CGeneralPropertyPage::OnAdd() {
    CInsuranceNumberDlg dialog(programDir_);
    if (!RunNumberDialog(dialog, -1)) return;
    numbers_.Add(dialog.value, static_cast<uint16_t>(dialog.type));
    // The new number is last, so its row is too: with two numbers before, the count is now 3 and
    // row 2 is selected.
    rows_.push_back(RowText(numbers_.GetCount() - 1));
    selectedRow = numbers_.GetCount() - 1;
}

void CGeneralPropertyPage::OnEdit() {
    if (selectedRow < 0 || selectedRow >= numbers_.GetCount()) {
        ShellPrompter().Warn(kSelectFirst);
        return;
    }
    CInsuranceNumberDlg dialog(programDir_);
    dialog.value = numbers_.GetValue(selectedRow);
    dialog.type = numbers_.GetType(selectedRow);
    if (!RunNumberDialog(dialog, selectedRow)) return;
    numbers_.SetAt(selectedRow, dialog.value, static_cast<uint16_t>(dialog.type));
    rows_[static_cast<size_t>(selectedRow)] = RowText(selectedRow);
}

void CGeneralPropertyPage::OnDelete() {
    if (selectedRow < 0 || selectedRow >= numbers_.GetCount()) {
        ShellPrompter().Warn(kSelectFirst);
        return;
    }
    if (!ShellPrompter().Confirm("Do you really want to delete the " +
                                 types_.GetDescription(numbers_.GetType(selectedRow)) + " <" +
                                 numbers_.GetValue(selectedRow) + ">?"))
        return;
    // Both lists must lose the same position, or later rows would describe the wrong numbers.
    numbers_.RemoveAt(selectedRow);
    rows_.erase(rows_.begin() + selectedRow);
    selectedRow = -1;
}

bool CGeneralPropertyPage::OnApply() {
    focus_ = 0;
    for (std::string* text : {&claimsFolder, &claimFileName, &extraSettings1, &extraSettings2})
        TrimText(*text);
    // Backslashes go first, then slashes, so "claims/\" ends as "claims".
    while (!claimsFolder.empty() && claimsFolder.back() == '\\')
        claimsFolder.pop_back();
    while (!claimsFolder.empty() && claimsFolder.back() == '/')
        claimsFolder.pop_back();

    // A relative folder is taken inside the program directory, as the run
    // takes it.
    if (claimsFolder.empty() ||
        !platform::fs::IsDirectory(platform::fs::ResolveCase(InProgramDirectory(claimsFolder)))) {
        ShellPrompter().Warn("The claim folder that you have entered does not exist.\n\n" +
                             claimsFolder);
        parts_.sheet.SetActivePage(kGeneralPage);
        focus_ = kClaimsFolderEdit;
        return false;
    }
    if (!parts_.claims.CheckComplete()) {
        if (!parts_.sheet.HasWindow(kClaimsPage)) parts_.sheet.SetActivePage(kClaimsPage);
        return false;
    }
    // The format comes from the Claims page's current field, so choosing 837i there already waives
    // the HIPAA checks in this same apply.
    if (!parts_.hipaa.CheckComplete(parts_.claims.inputFormat == kInput837i)) {
        // A HIPAA page with a window was already brought to the front by its own check; only one
        // without a window is activated here.
        if (!parts_.sheet.HasWindow(kHipaaPage)) parts_.sheet.SetActivePage(kHipaaPage);
        return false;
    }
    // The sheet closes all the same: the other settings are good, and the
    // box tells the user the numbers were not kept.
    if (!numbers_.Save(programDir_)) ShellPrompter().Warn(numbers_.GetErrorText());
    return true;
}

} // namespace corvix
