// The fatal report: its message and source names through a recording hook,
// and the default end, which shows the box and exits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "claims/codes/fatal_report.h"
#include "claims/shell/shell_state.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

class FatalReportTest : public testsupport::claims::ShellFixture {};

// Thrown by the recording hook to unwind out of ReportFatalError; the report lambda catches it, so
// one test can make many fatal reports in a row.
struct Stop {};

TEST_F(FatalReportTest, FatalReportRecordsItsMessageAndSourceNames) {
    std::vector<FatalReport> reports;
    SetFatalErrorHook([&](const FatalReport& report) {
        reports.push_back(report);
        throw Stop{};
    });
    auto report = [](int flags, int code, const char* text) {
        try {
            ReportFatalError(flags, code, text);
        } catch (const Stop&) {
        }
    };
    // A report with a text carries that text in its message and leaves out both the code and the
    // name for its flags: 203 is checked through the code field alone.
    report(17, 203, "CPT4: ERROR: Data file x");
    // Flag values and the names expected for them. 17 gives CPT while 16 alone gives Unknown, so
    // the low bit matters for that name.
    const std::pair<int, const char*> names[] = {
        {1, "MCE"},
        {9, "ICD"},
        {17, "CPT"},
        {33, "CPTM"},
        {65, "POS"},
        {129, "MOD"},
        {257, "ICD9 PROC"},
        {1025, "TOS-CPT"},
        {2049, "POS-CPT"},
        {4097, "CIM/UNM/QUAL INS"},
        {8193, "CIM/UNM/QUAL PRV"},
        {16384, "CIM-26P"},
        {32768, "CIM-26P"},
        {65537, "GCE"},
        {16, "Unknown"},
        {0, "Unknown"},
    };
    for (const auto& [flags, name] : names)
        report(flags, 42, "");
    // The hook holds a reference to the local reports vector, so it must not stay installed after
    // this body returns.
    SetFatalErrorHook(nullptr);

    // Asserted, not merely expected, because the loop below indexes reports by this size. Entry 0
    // is the report with a text, so names[i] belongs to reports[i + 1].
    ASSERT_EQ(reports.size(), 1 + std::size(names));
    EXPECT_EQ(reports[0].message, "Fatal error in CPT4: ERROR: Data file x.");
    EXPECT_EQ(reports[0].flags, 17);
    EXPECT_EQ(reports[0].code, 203);
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(reports[i + 1].message, std::string("Fatal error in ") + names[i].second +
                                              ":error code=42. Notify Corvix with this "
                                              "information");
        EXPECT_EQ(FatalSourceName(names[i].first), names[i].second);
    }
}

TEST_F(FatalReportTest, DefaultFatalEndShowsTheBoxAndExits) {
    // The default ends the process, so it runs in a child.
    EXPECT_EXIT(
        {
            SetFatalErrorHook(nullptr);
            struct Reporter : platform::prompt::Prompter {
                // Runs in the child, whose memory the parent cannot inspect. The text and the
                // button check therefore go to stderr, which EXPECT_EXIT matches against its
                // pattern.
                platform::prompt::Answer Ask(std::string_view text, std::string_view,
                                             platform::prompt::Buttons buttons,
                                             platform::prompt::Icon) override {
                    fprintf(stderr, "box[%s] ok=%d\n", std::string(text).c_str(),
                            buttons == platform::prompt::Buttons::Ok);
                    return platform::prompt::Answer::Ok;
                }
            } reporter;
            SetShellPrompter(&reporter);
            ReportFatalError(65537, 7, "");
        },
        ::testing::ExitedWithCode(1),
        "box\\[Fatal error in GCE:error code=7. Notify Corvix with this information\\] ok=1");
}

} // namespace
} // namespace corvix
