// The extra payer names of xtraPr.dat: payer names as a practice's system
// spells them on its claims, each with the payer id of the payer list it
// stands for. The classification replaces such a name by the standardized
// name of that payer id.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvix {

class CExtraPayerNamesItem {
public:
    const std::string& GetName() const { return name_; }
    const std::string& GetPayerId() const { return payerId_; }
    void SetName(std::string_view name) { name_ = name; }
    void SetPayerId(std::string_view payerId) { payerId_ = payerId; }

    // Reads "name|payer id": the line is trimmed, the name normalised like the
    // payer list's names and must not be empty, the payer id trimmed and 4 to
    // 8 characters long without a further "|". False for a line without "|"
    // or with nothing after it.
    bool Parse(std::string_view line);
    // name + "|" + payer id.
    void Format(std::string& out) const;

private:
    std::string name_;
    std::string payerId_;
};

class CExtraPayerNamesList {
public:
    static constexpr std::string_view kFileName = "xtraPr.dat";

    // Reads xtraPr.dat of the directory; the list is replaced. A file that
    // cannot be opened is an empty list. Invalid lines are left out and the
    // rest is read; the load is then false, with the first one's error
    // text.
    bool Load(std::string_view directory);
    // Writes every item as one CR LF line, replacing the file in one step.
    // False, with the error text, when the file cannot be written.
    bool Save(std::string_view directory);

    int GetCount() const { return static_cast<int>(items_.size()); }
    // Null when the index is outside the list.
    CExtraPayerNamesItem* GetAt(int index) const;
    void Add(std::unique_ptr<CExtraPayerNamesItem> item);
    // The first item whose name equals `name` ignoring case; null when none.
    CExtraPayerNamesItem* FindByName(std::string_view name) const;
    // Deletes every item whose name equals `name` exactly.
    void RemoveByName(std::string_view name);
    const std::string& GetErrorText() const { return errorText_; }

    // The file's path: directory, a separator when the directory does not
    // end in one, and the file name; the bare name for an empty directory.
    static std::string FilePath(std::string_view directory);

private:
    std::vector<std::unique_ptr<CExtraPayerNamesItem>> items_;
    std::string errorText_;
};

} // namespace corvix
