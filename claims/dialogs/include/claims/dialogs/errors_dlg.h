// The "Processing Results" dialog's model: after a UB-92 run it shows the
// run's passed and failed claims and offers to open the summary file. Qt-free;
// CErrorsDlgView draws it.
#pragma once

#include <string>

namespace corvix {

class CErrorsDlg {
public:
    enum class Result { Ok, Cancel };

    static constexpr const char* kTitle = "Processing Results";
    static constexpr const char* kPassedLabel = "Passed:";
    static constexpr const char* kFailedLabel = "Failed:";
    static constexpr const char* kOpenSummary = "&Open the summary file";
    static constexpr const char* kCancel = "&Cancel ";
    // Hidden, and without an action.
    static constexpr const char* kFixLater = "Fix errors &Later";

    CErrorsDlg() = default;
    // The passed and failed claims of the last UB-92 run.
    CErrorsDlg(int passed, int failed) : passedCount_(passed), failedCount_(failed) {}

    // Fills the two values from the last UB-92 run's counts when the run
    // type is UB-92; otherwise they keep their empty start texts.
    void OnInitDialog();

    const std::string& Passed() const { return passed_; }
    const std::string& Failed() const { return failed_; }

private:
    int passedCount_ = 0;
    int failedCount_ = 0;
    std::string passed_;
    std::string failed_;
};

} // namespace corvix
