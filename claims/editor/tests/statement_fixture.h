// The shell fixture with the process log open, for the statement tests that
// check what the reader, the list and the writer log.
#pragma once

#include <string>

#include "claims/shell/run_log.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix::testing {

using testsupport::claims::ShellFixture;

class StatementFixture : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        LogCounters().Reset();
        ASSERT_TRUE(TheProcessLog().Open("w"));
    }
    void TearDown() override {
        TheProcessLog().Close();
        LogCounters().Reset();
        ShellFixture::TearDown();
    }

    // The log so far; a text file, so its lines end in CR LF.
    std::string LogText() {
        TheProcessLog().File().Flush();
        return Read("corvix.out");
    }
};

} // namespace corvix::testing
