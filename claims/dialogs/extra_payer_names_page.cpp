#include "claims/dialogs/extra_payer_names_page.h"

#include <algorithm>
#include <memory>

#include "claims/dialogs/extra_payer_info_dialog.h"
#include "claims/shell/shell_state.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

void Inform(const std::string& text) {
    ShellPrompter().Ask(text, {}, Buttons::Ok, Icon::Information);
}

} // namespace

void CExtraPayerNamesPP::Open() {
    const std::string& dir = Shell().programDir;
    payers_.Load(dir);
    const bool whole = list_.Load(dir);
    // The lines are filled, then sorted once: inserting each at its sorted
    // place made a large list quadratic. A stable sort leaves equal names in
    // file order, as the sorted insert did.
    lines_.clear();
    lines_.reserve(static_cast<size_t>(list_.GetCount()));
    for (int i = 0; i < list_.GetCount(); ++i)
        lines_.push_back(list_.GetAt(i)->GetName());
    std::stable_sort(lines_.begin(), lines_.end(), [](const std::string& a, const std::string& b) {
        return platform::text::CompareNoCase(a, b) < 0;
    });
    SelectLine(lines_.empty() ? -1 : 0);
    // The sheet's OK rewrites the file from the page: the user must know
    // that what could not be read will be gone.
    if (!whole)
        ShellPrompter().Ask(list_.GetErrorText() +
                                "\n\nOnly the names shown were read. OK keeps only the names "
                                "shown; the invalid lines will be removed from the file.",
                            {}, Buttons::Ok, Icon::Warning);
}

int CExtraPayerNamesPP::InsertLine(const std::string& line) {
    // A sorted list box puts a new line after the lines that compare equal
    // to it ignoring case.
    auto at = std::upper_bound(lines_.begin(), lines_.end(), line,
                               [](const std::string& a, const std::string& b) {
                                   return platform::text::CompareNoCase(a, b) < 0;
                               });
    at = lines_.insert(at, line);
    return static_cast<int>(at - lines_.begin());
}

void CExtraPayerNamesPP::SelectLine(int line) {
    selected_ = line >= 0 && static_cast<size_t>(line) < lines_.size() ? line : -1;
    ShowDetails();
}

void CExtraPayerNamesPP::ShowDetails() {
    details_.clear();
    payerIdText_.clear();
    if (selected_ < 0) return;
    const CExtraPayerNamesItem* item = list_.FindByName(lines_[static_cast<size_t>(selected_)]);
    if (!item) return;
    std::vector<std::string> names;
    payers_.NamesForPayerId(names, item->GetPayerId());
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) details_ += "\r\n";
        details_ += names[i];
    }
    payerIdText_ = item->GetPayerId();
}

void CExtraPayerNamesPP::Add() {
    CExtraPayerInfoDlg dialog;
    dialog.payers = &payers_;
    if (!dialogs_.RunExtraPayerInfo(dialog)) return;
    if (list_.FindByName(dialog.name)) {
        Inform("The name you entered is already in the list! It cannot be twice in the list.");
        return;
    }
    auto item = std::make_unique<CExtraPayerNamesItem>();
    item->SetName(dialog.name);
    item->SetPayerId(dialog.payerId);
    list_.Add(std::move(item));
    SelectLine(InsertLine(dialog.name));
}

void CExtraPayerNamesPP::Edit() {
    CExtraPayerNamesItem* item =
        selected_ < 0 ? nullptr : list_.FindByName(lines_[static_cast<size_t>(selected_)]);
    if (!item) {
        Inform("The selection you are trying to edit is invalid.");
        return;
    }
    CExtraPayerInfoDlg dialog;
    dialog.payers = &payers_;
    dialog.name = item->GetName();
    dialog.payerId = item->GetPayerId();
    if (!dialogs_.RunExtraPayerInfo(dialog)) return;
    item->SetName(dialog.name);
    item->SetPayerId(dialog.payerId);
    lines_.erase(lines_.begin() + selected_);
    SelectLine(InsertLine(dialog.name));
}

void CExtraPayerNamesPP::Delete() {
    if (selected_ < 0 || !list_.FindByName(lines_[static_cast<size_t>(selected_)])) {
        Inform("The selection you are trying to delete is invalid.");
        return;
    }
    const std::string name = lines_[static_cast<size_t>(selected_)];
    if (ShellPrompter().Ask("Are you sure you want to delete the line containing information "
                            "for <" +
                                name + "> ?",
                            {}, Buttons::YesNo, Icon::Question) != Answer::Yes)
        return;
    const int line = selected_;
    lines_.erase(lines_.begin() + line);
    list_.RemoveByName(name);
    SelectLine(lines_.empty() ? -1 : std::max(line - 1, 0));
}

bool CExtraPayerNamesPP::Ok() {
    if (list_.Save(Shell().programDir)) return true;
    // The user's edits did not reach the file: say so before the sheet
    // closes.
    ShellPrompter().Ask(list_.GetErrorText(), {}, Buttons::Ok, Icon::Warning);
    return false;
}

} // namespace corvix
