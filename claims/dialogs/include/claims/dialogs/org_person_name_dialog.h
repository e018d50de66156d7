// The model of the "Name" dialog: one name of a person and organisation
// name list and its type, as the name list editor adds or edits it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvix {

class COrgPersonNameDialog {
public:
    // Set by the caller before Start; read back after OK. The type index is
    // 0 person, 1 organisation.
    std::string name;
    int32_t typeIndex = 0;

    // Titles the dialog "Edit Name" when a name came in, else "Add Name".
    void Start() { title_ = name.empty() ? "Add Name" : "Edit Name"; }
    const std::string& Title() const { return title_; }

    // Field edits from the window; typed letters become upper case.
    void SetNameText(std::string_view text);
    void ChooseType(int32_t index) { typeIndex = index; }
    // OK is enabled only while the name is not empty.
    bool OkEnabled() const { return !name.empty(); }

private:
    std::string title_ = "Name";
};

} // namespace corvix
