// The run's state has one owner: one Reset of the process puts back what
// every library of the run keeps between calls, so no test has to reset
// the pieces one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "claims/codes/code_tables.h"
#include "claims/codes/fatal_report.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/edits/edit_restrictions.h"
#include "claims/output/report_type_settings.h"
#include "claims/run/ub92_run.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "claims/tables/payor_data.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::ShellFixture;

TEST_F(ShellFixture, OneResetPutsBackEveryPartOfTheRun) {
    CAppOptions options;
    SetAppOptions(&options);
    CPayorData payors;
    SetPayorData(&payors);
    SetFatalErrorHook([](const FatalReport&) {});
    const std::string programDir = Shell().programDir;
    ASSERT_EQ(CReportTypeSettings::ForProgram().Directory(), programDir);
    Put("cpt4.dat", "99213\n");
    uint32_t word = 0;
    ASSERT_EQ(LookupCpt4Code("99213", word, dir_ + "/", true), 0);
    ASSERT_NE(LoadedCodeTable(kTableCpt4), nullptr);

    TheShellProcess().Reset();

    EXPECT_EQ(AppOptions(), nullptr);
    EXPECT_EQ(PayorData(), nullptr);
    EXPECT_FALSE(SetFatalErrorHook(nullptr));
    EXPECT_EQ(LoadedCodeTable(kTableCpt4), nullptr);
    // The report-type settings are read afresh, from the program directory
    // the reset shell names.
    EXPECT_NE(CReportTypeSettings::ForProgram().Directory(), programDir);
}

} // namespace
} // namespace corvix
