#include "claims/input/new_field_list.h"

#include <optional>
#include <string>
#include <string_view>

#include "claims/input/ub92_form_database.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

constexpr std::string_view kListName = "newfield";
constexpr std::string_view kListExtension = ".lst";

// The next word of the text from `pos`, skipping white space first.
std::string_view NextWord(std::string_view text, size_t& pos) {
    while (pos < text.size() && IsWhiteSpace(text[pos]))
        ++pos;
    const size_t start = pos;
    while (pos < text.size() && !IsWhiteSpace(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

// "number name on date": true with the number when the line has that shape.
// A field the form database gives no name (field 0, or one past the standard
// fields) was written as "number  on date", which is read too: the lines
// after it would otherwise never be read again.
bool ParseListLine(std::string_view line, int& number) {
    size_t pos = 0;
    const std::optional<int32_t> value = platform::text::ParseInt32(NextWord(line, pos));
    if (!value) return false;
    number = *value;
    const std::string_view second = NextWord(line, pos);
    const std::string_view third = NextWord(line, pos);
    const std::string_view fourth = NextWord(line, pos);
    if (!second.empty() && third == "on" && !fourth.empty()) return true;
    return second == "on" && !third.empty();
}

} // namespace

void LoadNewFieldList(NewFieldList& list) {
    list.Clear();
    const std::string& directory = Shell().archiveDir;
    TextFile file;
    if (!OpenFileQuiet(file, "r", "List of fields usually never filled", directory, "", kListName,
                       kListExtension)) {
        if (OpenFileChecked(file, "w", "List of fields usually never filled", directory, "",
                            kListName, kListExtension))
            file.Close();
        return;
    }
    std::string line;
    int number = 0;
    while (file.Gets(line, 256) && ParseListLine(line, number))
        if (number >= 0 && number < NewFieldList::kSize)
            list.SetFlag(number, NewFieldList::kListed);
    file.Close();
}

void SaveNewFieldList(const NewFieldList& list, const Ub92FormDatabase* database) {
    TextFile file;
    if (!OpenFileChecked(file, "a+", "List of fields usually never filled & used now",
                         Shell().archiveDir, "", kListName, kListExtension))
        return;
    const std::string date = CurrentRunClock().DateSlashed;
    const auto standard = StandardFormFields();
    for (int number = 0; number < NewFieldList::kSize; ++number) {
        if (list.Flag(number) != NewFieldList::kNewlyFilled) continue;
        std::string name;
        if (database != nullptr) name = database->fields[static_cast<size_t>(number)].name;
        if (name.empty() && number >= 1 && static_cast<size_t>(number) <= standard.size())
            name = standard[static_cast<size_t>(number - 1)].name;
        file.Write(std::to_string(number) + " " + name + " on " + date + "\n");
    }
    file.Close();
}

} // namespace corvix
