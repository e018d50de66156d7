// The model of the setup sheet's "Payer Names" page: the extra payer names
// of xtraPr.dat in a sorted list, the standardized names and payer id of the
// selected one, and adding, editing and deleting names through the "Extra
// Payer Name Information" dialog. The sheet's OK saves the list in the
// program directory; its Cancel drops the changes.
#pragma once

#include <string>
#include <vector>

#include "claims/dialogs/dialog_runners.h"
#include "claims/tables/extra_payer_names.h"
#include "claims/tables/payor_data.h"

namespace corvix {

class CExtraPayerNamesPP {
public:
    explicit CExtraPayerNamesPP(ExtraPayerInfoDialogs& dialogs) : dialogs_(dialogs) {}

    // Loads the payer list and the extra payer names of the program
    // directory, fills the lines and selects the first one. When the names
    // did not load whole, a warning shows the load's error and says that OK
    // keeps only the names shown.
    void Open();

    // The list box's lines, kept sorted ignoring case.
    const std::vector<std::string>& Lines() const { return lines_; }
    // The selected line's position, -1 for none.
    int SelectedLine() const { return selected_; }
    // Selecting a line (-1 for none) refills the details.
    void SelectLine(int line);
    // The standardized names of the selected name's payer id, joined with
    // CR LF, and that payer id; both empty without a selected item.
    const std::string& Details() const { return details_; }
    const std::string& PayerIdText() const { return payerIdText_; }

    // "&Add...": a new name through the dialog; a name the list already has
    // (ignoring case) is refused with a message.
    void Add();
    // "&Edit..." and a double-click: the selected name through the dialog.
    void Edit();
    // "&Delete": asks, then removes every item of the selected line's name
    // and selects the line before it, or the first line.
    void Delete();

    // The sheet's OK: saves xtraPr.dat. A failed save shows its error text;
    // the sheet closes all the same. Returns the save's result.
    bool Ok();
    // The sheet's Cancel: nothing is saved.
    void Cancel() {}

    const CExtraPayerNamesList& List() const { return list_; }
    const CPayorData& Payers() const { return payers_; }

private:
    // Inserts a line at its sorted place and returns that place.
    int InsertLine(const std::string& line);
    void ShowDetails();

    ExtraPayerInfoDialogs& dialogs_;
    CPayorData payers_;
    CExtraPayerNamesList list_;
    std::vector<std::string> lines_;
    int selected_ = -1;
    std::string details_;
    std::string payerIdText_;
};

} // namespace corvix
