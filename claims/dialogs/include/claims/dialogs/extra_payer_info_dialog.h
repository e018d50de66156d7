// The model of the "Extra Payer Name Information" dialog: one payer name as
// a practice's claims spell it, and the payer of the payer list it stands
// for, chosen from one fixed-pitch line per payer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvix {

class CPayorData;

class CExtraPayerInfoDlg {
public:
    // Set by the caller before Start; name and payer id are read back after
    // OK.
    const CPayorData* payers = nullptr;
    std::string name;
    std::string payerId;

    // Fills the lines ("%-40.40s %-10.10s" of each payer's name and payer
    // id, in list order), selects the first payer with the given payer id,
    // or the first line when none has it, and puts the name into the field.
    void Start();

    const std::vector<std::string>& Lines() const { return lines_; }
    int SelectedLine() const { return selected_; }
    const std::string& NameText() const { return nameText_; }

    // Edits from the window.
    void SetNameText(std::string_view text) { nameText_ = text; }
    void SelectLine(int line);

    // Checks the choice (a warning for a missing line, a name of blanks, a
    // name holding "|" or without a letter or digit, or a payer id that is
    // not 4 to 8 characters, and the dialog stays open: false: what it takes
    // must load back from xtraPr.dat); otherwise takes the payer id from the
    // selected line's position 41 on and the field's name, both trimmed.
    bool Ok();

private:
    std::vector<std::string> lines_;
    int selected_ = -1;
    std::string nameText_;
};

} // namespace corvix
