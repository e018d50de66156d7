// The "Duplicate Found" question of a name list import: a name of the file
// is already in the list. It has five answers, more than a message box
// offers, so it has its own small interface: the program runs a window,
// tests and tools answer it themselves.
#pragma once

#include <string>
#include <string_view>

namespace corvix {

class CImportNameDuplicateErrorDialog {
public:
    // The results, as the dialog's buttons return them.
    static constexpr int kYes = 6;
    static constexpr int kYesAll = 64;
    static constexpr int kNo = 7;
    static constexpr int kNoAll = 65;
    static constexpr int kCancel = 2;

    // Set by the caller before the dialog runs.
    std::string question;
};

class ImportNameDuplicateQuestion {
public:
    virtual ~ImportNameDuplicateQuestion() = default;
    // Runs the dialog modally; one of the five results.
    virtual int Ask(CImportNameDuplicateErrorDialog& dialog) = 0;
};

} // namespace corvix
