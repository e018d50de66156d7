// The "Patient Statements" page of the setup sheet as a model: the
// statement directory and file pattern, the card backing, the customer
// number and the label-set override, loaded from PatStat.ini when the page
// opens and saved by OK. The Qt page shows these fields and passes its
// clicks here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvix {

class FileChooser;

class CPSPropertyPage {
public:
    // The customer number's length on the page and in the A1 record.
    static constexpr size_t kCustomerNumberChars = 6;

    explicit CPSPropertyPage(FileChooser& chooser) : chooser_(chooser) {}

    // The seven label layouts of the drop-down list; entry k (from 1) is
    // label set k.
    static const std::vector<std::string>& LayoutTexts();

    // Loads PatStat.ini of the program directory into the fields.
    void OnInitDialog();
    // A file-open dialog; the chosen file's directory becomes the directory.
    void OnBrowse();
    // The two radio buttons exclude each other.
    void OnYes();
    void OnNo();
    // The list is enabled while the override is checked; unchecking it
    // clears the choice.
    void OnOverwriteLabels();
    // Checks the fields and saves them; false when the page must stay open
    // (its warning box has been shown).
    bool OnOK();

    // The fields, as the page's controls hold them.
    std::string directory;
    std::string fileName;
    std::string customerNumber;
    bool yes = false;
    bool no = true;
    bool overwriteLabels = false;
    // 0-based entry of LayoutTexts, -1 when none is selected.
    int selectedLayout = -1;
    bool layoutListEnabled = false;

private:
    FileChooser& chooser_;
};

} // namespace corvix
