// The office's own identifying numbers ("Office Information") and their
// number types: insDesc.dat in the program directory lists the types (a
// description and the id pictures a value must match), insData.dat the
// office's numbers (a value and its type's index). The setup sheet's General
// page lists, adds, edits and removes the numbers through the office-number
// dialog and saves insData.dat when the sheet closes with OK.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvix {

// What the lists give for an index outside them.
inline constexpr const char* kInvalidPosition = "Invalid Position Specification";

class CInsuranceNumberDescriptionItem {
public:
    // Takes a trimmed "description|pictures" line; false (the item unchanged)
    // when the bar, the description or the pictures are missing.
    bool Parse(std::string_view line);
    const std::string& GetDescription() const { return description_; }
    const std::string& GetPictures() const { return pictures_; }

private:
    std::string description_;
    std::string pictures_;
};

// The number types of insDesc.dat, in file order: an item's index is the
// number type that insData.dat stores.
class CInsuranceNumberDescriptionList {
public:
    static constexpr const char* kFileName = "insDesc.dat";

    // Reads insDesc.dat of `directory` (empty: the bare name). A missing file
    // is an empty list. The first invalid line ends the load with false and
    // leaves the error text; the types before it stay, so that the indices
    // of the types read keep their meaning.
    bool Load(std::string_view directory);
    int GetCount() const { return static_cast<int>(items_.size()); }
    // The description or the pictures, or kInvalidPosition outside the list.
    std::string GetDescription(int index) const;
    std::string GetPictures(int index) const;
    std::string GetErrorText() const { return errorText_; }

private:
    std::vector<std::unique_ptr<CInsuranceNumberDescriptionItem>> items_;
    std::string errorText_;
};

// The office's numbers of insData.dat: values with their number types, in
// file order.
class CInsuranceNumberData {
public:
    static constexpr const char* kFileName = "insData.dat";

    // Reads insData.dat of `directory` (empty: the bare name). A missing file
    // is an empty list. An invalid line makes the load false and leaves the
    // error text of the first one; the lines after it are still read, since
    // the page saves what it holds and would otherwise lose them.
    bool Load(std::string_view directory);
    // Writes every entry as "value|type" in CR LF text, replacing the file
    // whole. False, with the reason in the error text, when it cannot be
    // written; the file then keeps what it held.
    bool Save(std::string_view directory);

    int GetCount() const { return static_cast<int>(values_.size()); }
    // The value, or kInvalidPosition outside the list.
    std::string GetValue(int index) const;
    // The type, or -1 outside the list.
    int GetType(int index) const;
    void Add(const std::string& value, uint16_t type);
    // Nothing for an index outside the list.
    void SetAt(int index, const std::string& value, uint16_t type);
    void RemoveAt(int index);
    // True when an entry other than the one at exceptIndex has the type.
    bool HasType(int type, int exceptIndex) const;
    std::string GetErrorText() const { return errorText_; }

private:
    std::vector<std::string> values_;
    std::vector<uint16_t> types_;
    std::string errorText_;
};

// The "Office Information" dialog: a number type from insDesc.dat and the
// value, checked against the type's pictures on OK. The caller sets `value`
// and `type` (-1 for none) before it runs and reads them after OK: the value
// upper-cased and the chosen type.
class CInsuranceNumberDlg {
public:
    // insDesc.dat is read from `directory`, the program directory.
    explicit CInsuranceNumberDlg(std::string directory) : directory_(std::move(directory)) {}

    // Opening: reads the types, fills the type list and selects the given
    // type, or the first one when none was given.
    void OnInitDialog();
    const std::vector<std::string>& TypeEntries() const { return entries_; }
    // OK: true when the dialog may close; otherwise a warning was shown.
    bool OnOK();

    std::string value;
    int type = -1; // the selected entry of TypeEntries, -1 for none

private:
    std::string directory_;
    CInsuranceNumberDescriptionList types_;
    std::vector<std::string> entries_;
};

} // namespace corvix
