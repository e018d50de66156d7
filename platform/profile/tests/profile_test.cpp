/*
 * Checks reading, writing and deleting of INI settings against real files in a temporary folder.
 * Before each test the fixture writes the same sample text afresh, so a test may change the file
 * without affecting the next. Reading tests compare returned values; writing tests compare the
 * file's raw bytes, because comments, blanks, line ends and untouched lines must survive a write.
 */
#include "platform/profile/profile.h"

#include <gtest/gtest.h>

#include "testsupport/common/temp_dir.h"

#include <filesystem>
#include <fstream>

namespace profile = platform::profile;
namespace fs = platform::fs;

namespace {

// Holds the awkward cases on purpose: a trailing blank, quotes, a repeated key, a repeated section
// and LF among CRLF line ends. The expected texts and counts below depend on its exact bytes.
const char kIni[] = "; settings written by hand\r\n"
                    "[Setup]\r\n"
                    "ClaimsDir = C:\\claims \r\n"
                    "Name=\"a b\"\r\n"
                    "Single='x'\r\n"
                    "Odd=\"unbalanced\r\n"
                    "Count=42 apples\r\n"
                    "claimsdir=second wins never\r\n"
                    "\r\n"
                    "[Other]\n"
                    "Key=other\n"
                    "[setup]\r\n"
                    "Late=ignored\r\n";

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
        path_ = dir_ + "/corvix1.ini";
        // Binary mode keeps the mixed line ends as written. The unnamed stream is closed at the
        // end of this statement, so the file is complete before a test reads it.
        std::ofstream(path_, std::ios::binary) << kIni;
    }
    std::string Raw() {
        std::string s;
        EXPECT_TRUE(fs::ReadFile(path_, s).ok());
        return s;
    }
    testsupport::common::TempDir temp_;
    std::string dir_, path_;
};

} // namespace

TEST_F(ProfileTest, ReadsWithProfileSemantics) {
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Setup", "ClaimsDir", "C:\\claims"}, // blanks trimmed
        {"SETUP", "claimsdir", "C:\\claims"}, // names ignore case, first wins
        {"Setup", "Name", "a b"},             // one pair of quotes removed
        {"Setup", "Single", "x"},
        {"Setup", "Odd", "\"unbalanced"}, // unmatched quote kept
        {"Setup", "Late", "dflt"},        // only the first [Setup] counts
        {"Setup", "Missing", "dflt"},
        {"Nowhere", "Key", "dflt"},
        {"other", "KEY", "other"}, // LF-only lines read too
    };
    for (const auto& c : cases)
        EXPECT_EQ(profile::GetString(path_, c.section, c.key, "dflt"), c.expected)
            << c.section << "/" << c.key;
    // The size 3 leaves room for only two characters of the unquoted value "a b", hence "a " with
    // its blank kept.
    EXPECT_EQ(profile::GetString(path_, "Setup", "Name", "", 3), "a ");
    // The number ends at the first character that is not a digit, so "42 apples" gives 42.
    EXPECT_EQ(profile::GetInt(path_, "Setup", "Count", 7), 42);
    EXPECT_EQ(profile::GetInt(path_, "Setup", "Missing", 7), 7);
    EXPECT_EQ(profile::GetString(dir_ + "/none.ini", "A", "B", "d"), "d");
    // The file is found whatever the case of its name.
    EXPECT_EQ(profile::GetString(dir_ + "/CORVIX1.INI", "Other", "Key", ""), "other");
}

TEST_F(ProfileTest, ReadsAWholeSection) {
    auto pairs = profile::GetSection(path_, "other");
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"Key", "other"}));
    // Six pairs: ClaimsDir, Name, Single, Odd, Count and the repeated claimsdir. A section read
    // keeps duplicates, while Late belongs to the second [setup] and is left out.
    EXPECT_EQ(profile::GetSection(path_, "Setup").size(), 6u);
    EXPECT_TRUE(profile::GetSection(path_, "Nowhere").empty());
}

TEST_F(ProfileTest, WritingOneKeyChangesOnlyItsLine) {
    ASSERT_TRUE(profile::WriteString(path_, "setup", "NAME", "new").ok());
    std::string expected = kIni;
    // The ten characters of Name="a b" give way to the new text. The key takes the caller's
    // spelling, and the CRLF after it stays.
    expected.replace(expected.find("Name=\"a b\""), 10, "NAME=new");
    EXPECT_EQ(Raw(), expected);
}

TEST_F(ProfileTest, WritingAppendsKeysAndSectionsAndDeletes) {
    ASSERT_TRUE(profile::WriteString(path_, "Other", "Added", "1").ok());
    ASSERT_TRUE(profile::WriteString(path_, "Setup", "Fresh", "2").ok());
    ASSERT_TRUE(profile::WriteString(path_, "New", "K", "3").ok());
    ASSERT_TRUE(profile::WriteString(path_, "Setup", "Single", std::nullopt).ok());
    // Fresh lands before the blank line that ends [Setup], not after it. Added gets CRLF although
    // its neighbours end in LF, and the new section goes to the end of the file.
    std::string expected = "; settings written by hand\r\n"
                           "[Setup]\r\n"
                           "ClaimsDir = C:\\claims \r\n"
                           "Name=\"a b\"\r\n"
                           "Odd=\"unbalanced\r\n"
                           "Count=42 apples\r\n"
                           "claimsdir=second wins never\r\n"
                           "Fresh=2\r\n"
                           "\r\n"
                           "[Other]\n"
                           "Key=other\n"
                           "Added=1\r\n"
                           "[setup]\r\n"
                           "Late=ignored\r\n"
                           "[New]\r\n"
                           "K=3\r\n";
    EXPECT_EQ(Raw(), expected);
    // No key means the whole section goes, up to the next header; the [setup] that follows must
    // remain.
    ASSERT_TRUE(profile::WriteString(path_, "other", std::nullopt, std::nullopt).ok());
    EXPECT_EQ(Raw().find("[Other]"), std::string::npos);
    EXPECT_NE(Raw().find("[setup]\r\nLate=ignored\r\n"), std::string::npos);
}

TEST_F(ProfileTest, WritingCreatesAMissingFile) {
    std::string p = dir_ + "/ferrix.ini";
    ASSERT_TRUE(profile::WriteString(p, "Main", "Url", "https://host/").ok());
    std::string s;
    ASSERT_TRUE(fs::ReadFile(p, s).ok());
    EXPECT_EQ(s, "[Main]\r\nUrl=https://host/\r\n");
    // Deleting from a missing section changes nothing.
    ASSERT_TRUE(profile::WriteString(p, "None", "X", std::nullopt).ok());
    ASSERT_TRUE(fs::ReadFile(p, s).ok());
    EXPECT_EQ(s, "[Main]\r\nUrl=https://host/\r\n");
}

TEST_F(ProfileTest, AFileWithoutFinalLineEndGetsOneBeforeAppending) {
    std::string p = dir_ + "/t.ini";
    // Without an added line end the new key would run into the old value as "x=1y=2".
    std::ofstream(p, std::ios::binary) << "[A]\r\nx=1";
    ASSERT_TRUE(profile::WriteString(p, "A", "y", "2").ok());
    std::string s;
    ASSERT_TRUE(fs::ReadFile(p, s).ok());
    EXPECT_EQ(s, "[A]\r\nx=1\r\ny=2\r\n");
}
