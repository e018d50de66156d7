// A temporary program directory with the shell's process-wide state pointed
// at it, the run clock pinned, and a scripted prompter.
#pragma once

#include <gtest/gtest.h>

#include "testsupport/common/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "claims/shell/run_clock.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"

namespace testsupport::claims {

using corvix::FormatClockStrings;
using corvix::SetShellPrompter;
using corvix::Shell;
using corvix::ShellState;
using corvix::TheShellProcess;

// Gives each test a fresh directory tree and leaves the process-wide shell, clock and file-fault
// hook reset for the next one. Tests seed files with Put, run shell code, then inspect results
// through Read and Has, all by paths relative to the same root. A derived fixture that overrides
// SetUp or TearDown must call these versions too.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
        std::filesystem::create_directories(dir_ + "/claims/cvx");
        TheShellProcess().Reset();
        ShellState& s = Shell();
        s.programDir = dir_;
        // Unlike programDir, this and the directories below end in a slash.
        s.dataDir = dir_ + "/";
        s.claimsDir = dir_ + "/claims/";
        s.archiveDir = dir_ + "/claims/cvx/";
        s.setupFilesDir = dir_ + "/";
        s.checkFileDir = dir_ + "/";
        SetShellPrompter(&prompter_);
        platform::clock::SetCurrentClock(
            std::make_shared<platform::clock::FixedClock>(2001, 9, 1, 1, 1, 0));
        // Comes after the clock is pinned, so the strings are formatted with 2001-09-01 01:01:00
        // current.
        FormatClockStrings();
    }
    void TearDown() override {
        TheShellProcess().Reset();
        // Drops a fault hook that a test installed, so it can't affect later tests.
        platform::fs::SetFaultHook(nullptr);
        platform::clock::ResetCurrentClock();
    }

    std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }
    void Put(const std::string& rel, const std::string& bytes) { temp_.Put(rel, bytes); }
    // The read's status is discarded; use Has to check that the file exists.
    std::string Read(const std::string& rel) const {
        std::string s;
        platform::fs::ReadFile(Path(rel), s);
        return s;
    }
    bool Has(const std::string& rel) const { return std::filesystem::exists(Path(rel)); }

    testsupport::common::TempDir temp_;
    std::string dir_;
    platform::prompt::ScriptedPrompter prompter_;
};

} // namespace testsupport::claims
