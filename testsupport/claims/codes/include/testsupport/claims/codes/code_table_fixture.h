// A program directory for the code-table tests: table texts written as bytes,
// modification times set explicitly, the fatal report recorded and turned
// into an exception that stops the caller, and the independent cache writer.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "claims/codes/code_tables.h"
#include "claims/codes/fatal_report.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "platform/process/process.h"
#include "testsupport/claims/shell_fixture.h"
#include "testsupport/common/files.h"

namespace testsupport::claims {

using corvix::FatalReport;
using corvix::LookupCpt4Code;
using corvix::SetFatalErrorHook;

// Thrown by the test hook: the program would have ended here.
struct FatalStop {
    FatalReport report;
};

class CodeTableFixture : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        SetFatalErrorHook([this](const FatalReport& report) {
            fatals_.push_back(report);
            throw FatalStop{report};
        });
    }

    // The data directory as a lookup receives it.
    std::string DataDir() const { return dir_ + "/"; }

    // Sets the file's modification time to `seconds` after a fixed moment.
    void SetTime(const std::string& rel, long seconds) {
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = 1000000000 + seconds;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(utimensat(AT_FDCWD, Path(rel).c_str(), times, 0), 0) << rel;
    }

    // Runs `f`, which must end in a fatal report, and returns that report.
    template <typename F> FatalReport ExpectFatal(F&& f) {
        try {
            f();
        } catch (const FatalStop& stop) {
            return stop.report;
        }
        ADD_FAILURE() << "no fatal report";
        return {};
    }

    // Runs the independent writer over (table name, text, cache) triples of
    // paths relative to the directory; true when it wrote every cache.
    bool RunWriter(const std::vector<std::array<std::string, 3>>& triples) {
        const char* source = std::getenv("CORVIX_SOURCE_DIR");
        EXPECT_NE(source, nullptr);
        if (source == nullptr) return false;
        std::vector<std::string> argv = {"python3", std::string(source) +
                                                        "/testsupport/ub92/codetable_writer.py"};
        for (const auto& t : triples) {
            argv.push_back(t[0]);
            argv.push_back(Path(t[1]));
            argv.push_back(Path(t[2]));
        }
        auto result = platform::process::RunProgramAndWait(argv);
        EXPECT_TRUE(result.started) << result.error;
        EXPECT_EQ(result.exitCode, 0);
        return result.exitCode == 0;
    }

    std::string Log() const { return Has("corvix.out") ? Read("corvix.out") : ""; }

    std::vector<FatalReport> fatals_;
};

inline uint32_t Cpt4Word(const std::string& dataDir, const std::string& code) {
    uint32_t word = 0xDEADBEEF;
    EXPECT_EQ(LookupCpt4Code(code, word, dataDir, true), 0) << code;
    return word;
}

} // namespace testsupport::claims
