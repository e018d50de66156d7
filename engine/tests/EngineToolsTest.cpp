// The engine as outside programs see it: registered by comreg and driven by
// a comcall script, each a separate process, against golden files.
#include "engine_fixture.h"

#include "testsupport/common/files.h"
#include "testsupport/common/run_program.h"
#include "testsupport/msglib/ViewsDefinition.h"

namespace enginetest {
namespace {

using testsupport::common::RunProgram;

const std::string kGolden = GOLDEN_DIR;
const std::string kSample =
    std::string(X12_SAMPLES_DIR) + "/837_005010X223A3_institutional-claim.837i";

// A golden script with its placeholders filled in, written to the test's
// folder, run by comcall.
testsupport::common::ProgramOutcome RunScript(const std::string& dir, const std::string& name) {
    std::string script = testsupport::common::ReadWholeFile(kGolden + "/" + name);
    for (auto [key, value] : {std::pair<std::string, std::string>{"$DEFS", dir + "/defs"},
                              {"$DIR", dir},
                              {"$SAMPLE", kSample},
                              {"$X12_837", X12_837_DEFINITION}}) {
        for (size_t at; (at = script.find(key)) != std::string::npos;)
            script.replace(at, key.size(), value);
    }
    testsupport::common::WriteWholeFile(dir + "/script.txt", script);
    return RunProgram({COMCALL_EXE, dir + "/script.txt"});
}

class EngineTools : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The tools start from a store without the engine's classes.
        ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
    }
};

TEST_F(EngineTools, ComregWritesEveryClassAndTheTypeLibrary) {
    ASSERT_EQ(RunProgram({COMREG_EXE, ENGINE_FILE}).exitCode, 0);
    testsupport::common::ProgramOutcome dump = RunProgram({COMREG_EXE, "--dump"});
    EXPECT_EQ(dump.exitCode, 0);
    EXPECT_EQ(dump.out, testsupport::common::ReadWholeFile(kGolden + "/engine.dump"));

    ASSERT_EQ(RunProgram({COMREG_EXE, "-u", ENGINE_FILE}).exitCode, 0);
    EXPECT_EQ(RunProgram({COMREG_EXE, "--dump"}).out,
              "[HKEY_CLASSES_ROOT\\CLSID]\n[HKEY_CLASSES_ROOT\\Interface]\n[HKEY_CLASSES_"
              "ROOT\\TypeLib]\n");
}

TEST_F(EngineTools, ComcallParsesValidatesAndWritesTheSample) {
    ASSERT_EQ(RunProgram({COMREG_EXE, ENGINE_FILE}).exitCode, 0);
    ASSERT_EQ(RunProgram({WRITE_DEFINITIONS_EXE, dir_ + "/defs"}).exitCode, 0);
    testsupport::common::ProgramOutcome r = RunScript(dir_, "engine_script.txt");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, testsupport::common::ReadWholeFile(kGolden + "/engine_script.out"));
    EXPECT_EQ(r.exitCode, 1) << "the script's one failing call";

    // What the message wrote is the sample itself.
    const std::string sample = testsupport::common::ReadWholeFile(kSample);
    EXPECT_NE(r.out.find(sample), std::string::npos);
}

TEST_F(EngineTools, ComcallBrowsesTheDefinition) {
    ASSERT_EQ(RunProgram({COMREG_EXE, ENGINE_FILE}).exitCode, 0);
    ASSERT_EQ(RunProgram({WRITE_DEFINITIONS_EXE, dir_ + "/defs"}).exitCode, 0);
    testsupport::common::ProgramOutcome r = RunScript(dir_, "meta_script.txt");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, testsupport::common::ReadWholeFile(kGolden + "/meta_script.out"));
    EXPECT_EQ(r.exitCode, 1) << "the script's failing calls";
}

// Element objects used after their message, their factory or their element
// went, as a script would: each lives on what it holds, or answers with the
// reason; nothing crashes the host.
TEST_F(EngineTools, ComcallUsesElementsAfterTheirOwnersGo) {
    ASSERT_EQ(RunProgram({COMREG_EXE, ENGINE_FILE}).exitCode, 0);
    ASSERT_EQ(RunProgram({WRITE_DEFINITIONS_EXE, dir_ + "/defs"}).exitCode, 0);
    testsupport::common::ProgramOutcome r = RunScript(dir_, "lifetime_script.txt");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, testsupport::common::ReadWholeFile(kGolden + "/lifetime_script.out"));
    EXPECT_EQ(r.exitCode, 1) << "the script's failing calls";
}

// Each kind of definition view object, walked once over the shipped 837
// definition and over a small one that has what the 837 lacks.
TEST_F(EngineTools, ComcallWalksEveryKindOfDefinitionView) {
    ASSERT_EQ(RunProgram({COMREG_EXE, ENGINE_FILE}).exitCode, 0);
    WriteDefinition("views.pcf", testsupport::msglib::ViewsDefinition());
    testsupport::common::ProgramOutcome r = RunScript(dir_, "views_script.txt");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, testsupport::common::ReadWholeFile(kGolden + "/views_script.out"));
    EXPECT_EQ(r.exitCode, 1) << "the script's failing calls";
}

} // namespace
} // namespace enginetest
