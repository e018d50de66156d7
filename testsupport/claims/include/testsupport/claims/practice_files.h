// Writes a whole practice for a UB-92 run with the practice writer of
// testsupport/ub92 (its scrambled files through the build's scramble tool),
// from a JSON description, into a test's directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/process/process.h"

namespace testsupport::claims {

// The description is written to `dir`/practice.json, then the practice into
// `dir`. Fails the calling test when the writer cannot run or fails.
inline void WritePracticeFiles(const std::string& description, const std::string& dir) {
    const std::string json = dir + "/practice.json";
    {
        std::ofstream out(json, std::ios::binary);
        out << description;
    }
    const char* source = std::getenv("CORVIX_SOURCE_DIR");
    const char* binary = std::getenv("CORVIX_BINARY_DIR");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(binary, nullptr);
    auto result = platform::process::RunProgramAndWait(
        {"python3", std::string(source) + "/testsupport/ub92/practice_writer.py",
         std::string(binary) + "/tools/scramble/scramble", json, dir});
    ASSERT_TRUE(result.started) << result.error;
    ASSERT_EQ(result.exitCode, 0);
}

} // namespace testsupport::claims
