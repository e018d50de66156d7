/*
 * Keeps a list that maps names to a person or organization type, edited by hand or through CSV
 * files. The list object holds the data, while rows_ is a sorted copy for display, so the commands
 * update both. Open fills the rows and comes first; Edit and Delete then act on selected_, an
 * index into rows_ or -1 for none. Changes to names reach the list at once, and only the default
 * type waits for Close.
 */
#include "claims/dialogs/name_list_editor_dialog.h"

#include <algorithm>

#include "claims/dialogs/org_person_name_dialog.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/string_parser.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/textfile.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

// "a Person" / "an Organization", as the refused Add names them.
std::string_view TypePhrase(int32_t type) {
    return type == COrgPersonNameList::kPerson ? "a Person" : "an Organization";
}

void ShowFileFailure(const platform::fs::TextFile& file) {
    ShellPrompter().Ask(file.ErrorText(), {}, Buttons::Ok, Icon::Error);
}

bool AskToContinue(const std::string& text) {
    return ShellPrompter().Ask(text, {}, Buttons::YesNo, Icon::Warning) == Answer::Yes;
}

} // namespace

// Any type other than kPerson reads as Organization. Export writes these same words and import
// accepts them, so an exported file can be read back.
std::string_view CNameListEditorDialog::TypeText(int32_t type) {
    return type == COrgPersonNameList::kPerson ? "Person" : "Organization";
}

void CNameListEditorDialog::Open() {
    rows_.clear();
    // A working copy, which Close writes back to the list.
    defaultTypeIndex_ = list ? list->defaultType : 0;
    if (list)
        for (const auto& [name, type] : list->Names())
            InsertRow(name, type);
    SelectRow(rows_.empty() ? -1 : 0);
}

// Returns the index where the row landed, ready for SelectRow. With ADAMS, BAKER and CLARK shown,
// a second BAKER goes in before CLARK and the result is 2.
int CNameListEditorDialog::InsertRow(const std::string& name, int32_t type) {
    // The list view keeps its rows sorted ascending by name, ignoring case;
    // a new row goes after the rows equal to it.
    auto at =
        std::upper_bound(rows_.begin(), rows_.end(), name, [](const std::string& a, const Row& b) {
            // upper_bound passes the searched value first and the element second, hence the two
            // parameter types.
            return platform::text::CompareNoCase(a, b.name) < 0;
        });
    // The insert can move the vector's storage, so its returned iterator must replace the old one
    // before the subtraction.
    at = rows_.insert(at, Row{name, std::string(TypeText(type))});
    return static_cast<int>(at - rows_.begin());
}

// An index outside the rows becomes -1, the value Edit and Delete test for, so callers need not
// check theirs.
void CNameListEditorDialog::SelectRow(int row) {
    selected_ = row >= 0 && static_cast<size_t>(row) < rows_.size() ? row : -1;
}

void CNameListEditorDialog::Add() {
    if (!list) return;
    COrgPersonNameDialog dialog;
    if (!names_.RunName(dialog)) return;
    // A non-null result means the name is taken; its entry stays as it was and the user is sent to
    // Edit.
    if (const int32_t* type = list->Lookup(dialog.name)) {
        const int32_t other = *type == COrgPersonNameList::kPerson
                                  ? COrgPersonNameList::kOrganization
                                  : COrgPersonNameList::kPerson;
        ShellPrompter().Ask("The name '" + dialog.name +
                                "' already exists in the list. If you would like to change the "
                                "type of the name from " +
                                std::string(TypePhrase(*type)) + " to " +
                                std::string(TypePhrase(other)) +
                                ", hilight the name, and click Edit.",
                            {}, Buttons::Ok, Icon::None);
        return;
    }
    // The dialog's index is stored as the type itself, so its choices must be numbered like
    // kPerson and kOrganization.
    list->SetAt(dialog.name, dialog.typeIndex);
    SelectRow(InsertRow(dialog.name, dialog.typeIndex));
}

void CNameListEditorDialog::Edit() {
    if (!list || selected_ < 0) return;
    const std::string oldName = rows_[static_cast<size_t>(selected_)].name;
    // The type is read from the list because a row holds only its display text.
    const int32_t* type = list->Lookup(oldName);
    if (!type) return;
    COrgPersonNameDialog dialog;
    dialog.name = oldName;
    dialog.typeIndex = *type;
    if (!names_.RunName(dialog)) return;
    if (dialog.name != oldName) {
        // No check against the other names: renaming onto a name already in
        // the list leaves one entry, with the new type.
        list->RemoveKey(oldName);
        // A new name can sort elsewhere, so the row is taken out and inserted afresh. Erasing
        // comes first because an insert could shift the row that selected_ points at.
        rows_.erase(rows_.begin() + selected_);
        SelectRow(InsertRow(dialog.name, dialog.typeIndex));
    } else {
        // An unchanged name keeps its place in the order, so the row is replaced where it stands
        // and stays selected.
        rows_[static_cast<size_t>(selected_)] =
            Row{dialog.name, std::string(TypeText(dialog.typeIndex))};
    }
    // Serves both branches: it adds the key after a rename and otherwise just replaces the type.
    list->SetAt(dialog.name, dialog.typeIndex);
}

void CNameListEditorDialog::Delete() {
    if (!list || selected_ < 0) return;
    const std::string name = rows_[static_cast<size_t>(selected_)].name;
    if (ShellPrompter().Ask("Do you really want to delete '" + name + "' from the list?", {},
                            Buttons::YesNo, Icon::Question) != Answer::Yes)
        return;
    list->RemoveKey(name);
    const int row = selected_;
    rows_.erase(rows_.begin() + row);
    const int count = static_cast<int>(rows_.size());
    // The row that moves up is selected, or the new last one. Deleting index 2 of three rows
    // leaves a count of 2 and selects 1; deleting the only row gives -1.
    SelectRow(row < count ? row : count - 1);
}

FileChooserSpec CNameListEditorDialog::Spec(const char* title) const {
    FileChooserSpec spec;
    spec.title = title;
    spec.defaultExtension = "csv";
    return spec;
}

void CNameListEditorDialog::Import() {
    FileChooserSpec spec = Spec("Import");
    spec.filter = std::string(kImportFilter);
    spec.mustExist = true;
    std::optional<std::string> path = files_.ChooseOpen(spec);
    if (path) ImportFrom(*path);
}

// Merges the file into the list line by line. Stopping at a question still returns true and keeps
// the names already set; false means no list, or a file that failed to open or read.
bool CNameListEditorDialog::ImportFrom(const std::string& path) {
    if (!list) return false;
    platform::fs::TextFile file;
    if (!file.Open(path, "rt")) {
        ShowFileFailure(file);
        SelectRow(rows_.empty() ? -1 : 0);
        return false;
    }
    // Both flags outlive a single line. After a "to all" answer ask stays false and overwrite
    // keeps that answer for later duplicates; a plain Yes or No settles one name only.
    bool ask = true;
    bool overwrite = false;
    CStringParser parser;
    std::string line;
    while (file.ReadLine(line)) {
        std::string_view text = platform::text::TrimRight(line, kWhiteSpace);
        if (text.empty()) continue;
        const size_t fields = parser.Parse(text, kCommaQuoteSpec);
        // Yes skips just this line, No ends the import.
        if (fields != 2) {
            if (!AskToContinue("There are " + std::string(fields > 2 ? "more" : "less") +
                               " than two columns in the import file!\n\n" + std::string(text) +
                               "\n\nWould you like to continue importing this file?"))
                break;
            continue;
        }
        // Names are trimmed and put in upper case, the form SetNameText gives to typed ones, so "
        // Acme " is looked up as "ACME".
        std::string name(platform::text::Trim(parser[0], kWhiteSpace));
        for (char& c : name)
            c = platform::text::ToUpperAscii(c);
        const std::string typeText(platform::text::Trim(parser[1], kWhiteSpace));

        // Must be read before SetAt, after which the name would be found every time. It also
        // decides below whether an existing row is searched for.
        const bool known = list->Lookup(name) != nullptr;
        if (known) {
            if (ask) {
                CImportNameDuplicateErrorDialog question;
                question.question = name + " already exists in the list. Overwrite it?";
                const int answer = duplicates_.Ask(question);
                if (answer == CImportNameDuplicateErrorDialog::kCancel) break;
                overwrite = answer == CImportNameDuplicateErrorDialog::kYes ||
                            answer == CImportNameDuplicateErrorDialog::kYesAll;
                if (answer == CImportNameDuplicateErrorDialog::kYesAll ||
                    answer == CImportNameDuplicateErrorDialog::kNoAll)
                    ask = false;
            }
            if (!overwrite) continue;
        }

        // Nothing is stored until the keyword is recognized, so a line with an unknown type leaves
        // an existing entry as it was.
        int32_t type;
        if (platform::text::EqualsNoCase(typeText, "Person")) {
            type = COrgPersonNameList::kPerson;
        } else if (platform::text::EqualsNoCase(typeText, "Organization")) {
            type = COrgPersonNameList::kOrganization;
        } else {
            if (!AskToContinue("An unknown name type keyword was found in the import file!\n\n" +
                               typeText + "\n\nWould you like to continue importing this file?"))
                break;
            continue;
        }

        list->SetAt(name, type);
        auto row = known ? std::find_if(rows_.begin(), rows_.end(),
                                        [&](const Row& r) {
                                            return platform::text::EqualsNoCase(r.name, name);
                                        })
                         : rows_.end();
        if (row != rows_.end())
            row->typeText = TypeText(type);
        else
            InsertRow(name, type);
    }
    // Inserted rows may have shifted the earlier selection, so it returns to the first row.
    SelectRow(rows_.empty() ? -1 : 0);
    // A read failure ends the import; the names set so far stay.
    if (file.LastError().ok()) return true;
    ShowFileFailure(file);
    return false;
}

// False covers a cancelled chooser as well as a failed write.
bool CNameListEditorDialog::Export() {
    FileChooserSpec spec = Spec("Export");
    spec.filter = std::string(kExportFilter);
    spec.overwritePrompt = true;
    std::optional<std::string> path = files_.ChooseSave(spec);
    return path && ExportTo(*path);
}

bool CNameListEditorDialog::ExportTo(const std::string& path) {
    if (!list) return false;
    platform::fs::TextFile out;
    if (!out.Open(path, "wt")) {
        ShowFileFailure(out);
        return false;
    }
    for (const auto& [name, type] : list->Names()) {
        // A quote inside the name is doubled, as the import's parser reads a
        // quote inside a quoted field; other names are written as they are.
        std::string quoted;
        // The name THE "A" TEAM is written as "THE ""A"" TEAM" in the file.
        for (char c : name) {
            quoted += c;
            if (c == '"') quoted += c;
        }
        if (!out.Write("\"" + quoted + "\"," + std::string(TypeText(type)) + "\n")) {
            ShowFileFailure(out);
            return false;
        }
    }
    // Buffered text may reach the disk only on closing, so success is not reported before this.
    if (!out.Close()) {
        ShowFileFailure(out);
        return false;
    }
    return true;
}

void CNameListEditorDialog::Close() {
    if (list) list->defaultType = defaultTypeIndex_;
}

} // namespace corvix
