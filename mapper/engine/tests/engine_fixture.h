// What the engine tests share: an engine, a scratch directory for mapping
// files and outputs, and the engine's error list as lines
// "number type severity description (source)".
#pragma once

#include "mapper/engine/cmapper.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/quor/assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine_test {

struct EngineFixture : ::testing::Test {
    testsupport::common::TempDir dir{"cmapper"};
    mapper::engine::CMapper mapper;

    std::u16string Path(const std::string& name) { return platform::text::Utf8ToUtf16(dir / name); }

    // Assembles `program` (sections' files are looked for in the directory).
    std::u16string Assemble(const std::string& name, const std::string& program) {
        dir.Put(name, testsupport::quor::Assemble(program, dir.path()));
        return Path(name);
    }

    std::vector<std::string> Errors() {
        using platform::text::Utf16ToUtf8;
        std::vector<std::string> out;
        auto& list = mapper.GetErrors();
        for (int i = 0; i < list.Count(); ++i) {
            const auto* e = list.Item(i);
            out.push_back(std::to_string(e->getErrorNumber()) + " " + std::to_string(e->getType()) +
                          " " + std::to_string(e->getSeverity()) + " " +
                          Utf16ToUtf8(e->getDescription()) +
                          (e->getSource().empty() ? "" : " (" + Utf16ToUtf8(e->getSource()) + ")"));
        }
        return out;
    }

    std::string Read(const std::string& name) {
        std::string bytes;
        EXPECT_TRUE(platform::fs::ReadFile(dir / name, bytes));
        return bytes;
    }
};

using Strings = std::vector<std::string>;

} // namespace engine_test
