// The conversion of an old installation's doctor.dat into the provider-name
// and office-number lists, against files written out by an independent
// writer.
#include "claims/shell/doctor_conversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "claims/shell/run_log.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::ShellFixture;

// The data is found from the source root in CORVIX_SOURCE_DIR, or from the current directory if
// that is not set.
std::string Fixture(const std::string& name) {
    const char* source = std::getenv("CORVIX_SOURCE_DIR");
    std::string bytes;
    platform::fs::ReadFile(
        std::string(source ? source : ".") + "/claims/shell/tests/data/doctor/" + name, bytes);
    return bytes;
}

TEST_F(ShellFixture, DoctorDataBecomesTheProviderAndOfficeListsWithItsProblemsExplained) {
    Put("doctor.dat", Fixture("doctor.dat"));
    // An old archive name has seven digits and loses the fifth: 0601100 becomes 060100. The
    // summary file with the same base name is renamed too. The last two files make a clash, where
    // the new name exists already, and both must stay untouched.
    Put("claims/cvx/0601100.c00", "old claims");
    Put("claims/cvx/0601100.s01", "old summary");
    Put("claims/cvx/abc100.c00", "not an old archive name");
    Put("claims/cvx/0602100.c00", "the new name is taken");
    Put("claims/cvx/060200.c00", "already here");

    // A non-zero result reports problems but does not mean that nothing was done: both lists are
    // written and the archives renamed all the same.
    EXPECT_NE(ConvertDoctorData(), 0);

    EXPECT_EQ(Read("drInfo.dat"), Fixture("drInfo.dat.golden"));
    EXPECT_EQ(Read("insData.dat"), Fixture("insData.dat.golden"));
    EXPECT_EQ(Read("options.err"), Fixture("options.err.golden"));
    // The explanations go to the run's output as well as to options.err, so one golden file serves
    // for both.
    EXPECT_EQ(Read("corvix.out"), Fixture("options.err.golden"));
    // Two submitter ids (4 messages), a name with two specialties (4 + 1), an
    // unknown specialty (2).
    EXPECT_EQ(LogCounters().errorPreProc.load(), 11);

    EXPECT_EQ(Read("claims/cvx/060100.c00"), "old claims");
    EXPECT_EQ(Read("claims/cvx/060100.s01"), "old summary");
    EXPECT_FALSE(Has("claims/cvx/0601100.c00"));
    EXPECT_TRUE(Has("claims/cvx/abc100.c00"));
    EXPECT_EQ(Read("claims/cvx/060200.c00"), "already here");
    EXPECT_TRUE(Has("claims/cvx/0602100.c00"));

    // The user sees a single prompt however many messages were logged.
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].text,
              "ERROR: Problem converting Doctor Data to the new format. View the 'System errors' "
              "file for information on how to enter Provider Names or Office Information in "
              "Setup");
}

TEST_F(ShellFixture, CleanDoctorDataConvertsWithoutAMessage) {
    // The "00IGNORED" field does not count as a submitter id, so SUBX is the only one and no
    // conflict is reported. The blank line at the end adds no record.
    Put("doctor.dat", "A 001 B 00IGNORED DR ONE\r\nA 036 B SUBX ANNE SMITH\r\n\r\n");
    EXPECT_EQ(ConvertDoctorData(), 0);
    EXPECT_EQ(Read("drInfo.dat"),
              "DR ONE|001 GENERAL PRACTICE|\r\nANNE SMITH|036 NUCLEAR MEDICINE|\r\n");
    EXPECT_EQ(Read("insData.dat"), "SUBX|0");
    EXPECT_FALSE(Has("options.err"));
    EXPECT_TRUE(prompter_.History().empty());
}

TEST_F(ShellFixture, ExistingProviderFilesLeaveEverythingAsItIs) {
    // Either list alone is enough to stop the conversion, and the capitals show that the name is
    // found whatever its case.
    for (const char* present : {"drInfo.dat", "INSDATA.DAT"}) {
        SCOPED_TRACE(present);
        Put("doctor.dat", Fixture("doctor.dat"));
        Put(present, "kept");
        Put("claims/cvx/0601100.c00", "old claims");
        EXPECT_EQ(ConvertDoctorData(), 0);
        EXPECT_EQ(Read(present), "kept");
        EXPECT_FALSE(Has(std::string(present) == "drInfo.dat" ? "insData.dat" : "drInfo.dat"));
        EXPECT_TRUE(Has("claims/cvx/0601100.c00"));
        EXPECT_FALSE(Has("options.err"));
        EXPECT_TRUE(prompter_.History().empty());
        // Without this the drInfo.dat of the first round would stop the second one too, and
        // INSDATA.DAT would prove nothing.
        std::filesystem::remove(Path(present));
    }
}

TEST_F(ShellFixture, WithoutDoctorDataNothingHappens) {
    EXPECT_EQ(ConvertDoctorData(), 0);
    EXPECT_FALSE(Has("drInfo.dat"));
    EXPECT_FALSE(Has("insData.dat"));
}

// Codes are compared over their whole length, so "08" finds nothing. Code "099" has a row of its
// own that says unknown, which differs from the null for a code without a row; callers have to
// check for null before using the text.
TEST(SpecialtyTableTest, FirstRowOfACodeWinsAndUnknownCodesAreNull) {
    EXPECT_STREQ(FindSpecialtyDescription("012"), "MANIPULATIVE THERAPY (OSTEOPATHIC)");
    EXPECT_STREQ(FindSpecialtyDescription("016"), "OB-GYNECOLOGY");
    EXPECT_STREQ(FindSpecialtyDescription("099"), "UNKNOWN PHYSICIAN SPECIALTY");
    EXPECT_EQ(FindSpecialtyDescription("047"), nullptr);
    EXPECT_EQ(FindSpecialtyDescription("ZZZ"), nullptr);
    EXPECT_EQ(FindSpecialtyDescription("08"), nullptr);
}

} // namespace
} // namespace corvix
