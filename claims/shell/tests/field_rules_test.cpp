// Field format rules: the picture language of rule files and id pictures,
// their explanation texts, and loading rule files (plain and zipped).
#include "claims/shell/field_rules.h"

#include <gtest/gtest.h>

#include "testsupport/common/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process/process.h"

namespace corvix {
namespace {

namespace stdfs = std::filesystem;

class FieldRulesTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = temp_.path(); }
    void TearDown() override { SetPinRuleLists(nullptr, nullptr); }
    void Put(const std::string& name, const std::string& bytes) { temp_.Put(name, bytes); }
    // A ZIP archive named `name` holding `bytes` under the same name, made by
    // Python's zipfile.
    void PutZipped(const std::string& name, const std::string& bytes) {
        auto result = platform::process::RunProgramAndWait(
            {"python3", "-c",
             "import sys, zipfile\n"
             "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
             "    z.writestr(sys.argv[2], sys.argv[3].encode('latin-1'))\n",
             dir_ + "/" + name, name, bytes});
        ASSERT_TRUE(result.started) << result.error;
        ASSERT_EQ(result.exitCode, 0);
    }
    // A list with one rule for the field "F", loaded from a plain file.
    CFieldRuleList ListWith(const std::string& rule) {
        Put("one.rules", "F " + rule + "\n");
        CFieldRuleList list("one.rules", "Test Rules");
        EXPECT_TRUE(list.Load(dir_, false)) << list.GetErrorText();
        return list;
    }

    testsupport::common::TempDir temp_;
    std::string dir_;
};

// ---- rule lists ----------------------------------------------------------------------

struct RuleCase {
    const char* rule;
    const char* value;
    bool accepted;
};

TEST_F(FieldRulesTest, RuleListChecksValues) {
    const RuleCase cases[] = {
        {"2n'-'7n", "12-3456789", true},
        {"2n'-'7n", "123456789", false},
        {"2n'-'7n", "12-345678", false},
        {"2n'-'7n", "12-34567890", false},
        {"2n+'-'+7n", "12-3456789", true}, // "+" is removed when read
        {"9n,inv'000000000'", "000000000", false},
        {"9n,inv'000000000'", "123456789", true},
        {"9n,inv'000000000'", "12345678", false},
        {"6-9c", "ABC123", true},
        {"6-9c", "ABCDEF123", true},
        {"6-9c", "ABCDE", false},
        {"6-9c", "ABCDEFG123", false},
        {"2a4n", "AB1234", true},
        {"2a4n", "A11234", false},
        // Anything printable after the matched part fails, blanks included.
        {"4n", "1234 ", false},
        {"4n", "1234\t", true},
        // Bare class letters are one character of their class; any other
        // letter is one character of any kind.
        {"a'-'n", "Q-7", true},
        {"a'-'n", "7-Q", false},
        {"x3n", "#123", true},
        {"3x", "a b", true},
        // Alternatives: any allowed one will do.
        {"2a7n,9n", "AB1234567", true},
        {"2a7n,9n", "123456789", true},
        {"2a7n,9n", "AB123456", false},
        // Only forbidden forms: everything else goes.
        {"inv'0'", "0", false},
        {"inv'0'", "1", true},
        // A "," inside a literal belongs to it.
        {"2n','2n", "12,34", true},
    };
    for (const auto& c : cases) {
        CFieldRuleList list = ListWith(c.rule);
        EXPECT_EQ(list.CheckValue(c.value, "F", -1), c.accepted) << c.rule << " / " << c.value;
    }
}

TEST_F(FieldRulesTest, RuleListExplanations) {
    const std::pair<const char*, const char*> cases[] = {
        {"2n'-'7n", "it must be 2 numeric digits followed by '-' followed by 7 numeric digits"},
        {"9n,inv'000000000'", "it must be 9 numeric digits, and can not be '000000000'"},
        {"6-9c", "it must be 6 to 9 alphanumeric characters"},
        {"2a7n,9n",
         "it must be 2 alphabetic characters followed by 7 numeric digits, or be 9 numeric digits"},
        {"inv'0',inv3n", "it must not be '0', and can not be 3 numeric digits"},
        {"1a5-8x", "it must be 1 alphabetic characters followed by 5 to 8 characters"},
    };
    for (const auto& [rule, text] : cases) {
        CFieldRuleList list = ListWith(rule);
        EXPECT_EQ(list.GetRuleText("F", -1), text) << rule;
    }
}

TEST_F(FieldRulesTest, RulesAreFoundByNumberFirstThenByName) {
    Put("pin.rules", "# provider PIN formats\n"
                     "BOX51 2n'-'7n\n"
                     "@%24 9n   # Medicaid\n"
                     "@%7 1a\n"
                     "BOX51 5n\n");
    CFieldRuleList list("pin.rules", "Provider Pin Format Rules");
    ASSERT_TRUE(list.Load(dir_, false)) << list.GetErrorText();
    ASSERT_EQ(list.Items().size(), 4u);
    EXPECT_EQ(list.Items()[1]->GetName(), "@%24");
    EXPECT_EQ(list.Items()[1]->Number(), 24);
    EXPECT_EQ(list.Items()[0]->Number(), -1);
    EXPECT_EQ(list.Path(), dir_ + "/pin.rules");

    // Number 24 finds its rule whatever the field name.
    EXPECT_TRUE(list.CheckValue("123456789", "BOX51", 24));
    EXPECT_FALSE(list.CheckValue("12-3456789", "BOX51", 24));
    EXPECT_EQ(list.GetRuleText("anything", 24), "it must be 9 numeric digits");
    // No rule for the number: the first rule of the name.
    EXPECT_TRUE(list.CheckValue("12-3456789", "BOX51", 3));
    EXPECT_EQ(list.GetRuleText("BOX51", 3),
              "it must be 2 numeric digits followed by '-' followed by 7 numeric digits");
    // Names are exact; -1 never finds a rule by number.
    EXPECT_TRUE(list.CheckValue("anything", "box51", -1));
    EXPECT_EQ(list.GetRuleText("box51", -1), "");
    EXPECT_TRUE(list.CheckValue("anything", "", -1));
}

TEST_F(FieldRulesTest, LoadErrors) {
    CFieldRuleList missing("pin.rules", "Provider Pin Format Rules");
    EXPECT_FALSE(missing.Load(dir_, true));
    EXPECT_EQ(missing.GetErrorText(),
              "Cannot find Provider Pin Format Rules file <" + dir_ + "/pin.rules>.");

    Put("pin24k.rules", "A 1n\nB 2n\nONLYANAME\nC 3n\n");
    CFieldRuleList invalid("pin24k.rules", "Rendering Provider Pin Format Rules");
    EXPECT_FALSE(invalid.Load(dir_, false));
    EXPECT_EQ(invalid.GetErrorText(),
              "Invalid line <ONLYANAME> in Rendering Provider Pin Format Rules file <" + dir_ +
                  "/pin24k.rules>.");
    // The rules before the bad line stay.
    ASSERT_EQ(invalid.Items().size(), 2u);
    EXPECT_EQ(invalid.Items()[1]->GetName(), "B");

    // Name and rule are separated by a blank; a tab does not separate them.
    struct TabCase {
        const char* file;
        const char* badLine; // nullptr: the file loads
        size_t items;
        const char* lastName;
    } tabCases[] = {
        {"A 1n\nB\t2n\nC 3n\n", "B\t2n", 1, "A"},
        {"\tA\t1n\t\n", "A\t1n", 0, nullptr}, // the reader trims the ends only
        {"A\t1n 2n\n", nullptr, 1, "A\t1n"},  // split at the blank, as the name ends there
    };
    for (const auto& c : tabCases) {
        Put("tabs.rules", c.file);
        CFieldRuleList list("tabs.rules", "Provider Pin Format Rules");
        EXPECT_EQ(list.Load(dir_, false), c.badLine == nullptr) << c.file;
        if (c.badLine) {
            EXPECT_EQ(list.GetErrorText(), std::string("Invalid line <") + c.badLine +
                                               "> in Provider Pin Format Rules file <" + dir_ +
                                               "/tabs.rules>.");
        }
        ASSERT_EQ(list.Items().size(), c.items) << c.file;
        if (c.lastName) {
            EXPECT_EQ(list.Items().back()->GetName(), c.lastName);
        }
    }

    // A plain file where a zipped one is expected.
    CFieldRuleList notZip("pin24k.rules", "Rendering Provider Pin Format Rules");
    EXPECT_FALSE(notZip.Load(dir_, true));
    EXPECT_EQ(notZip.GetErrorText(),
              "Could not open Rendering Provider Pin Format Rules file <pin24k.rules>.");
}

TEST_F(FieldRulesTest, ZippedRuleFileLoadsAndLeavesNoTemporaryFile) {
    PutZipped("pin.rules", "@%24 9n,inv'000000000'\r\nBOX51 2n'-'7n\r\n");
    CFieldRuleList list("pin.rules", "Provider Pin Format Rules");
    ASSERT_TRUE(list.Load(dir_, true)) << list.GetErrorText();
    ASSERT_EQ(list.Items().size(), 2u);
    EXPECT_FALSE(list.CheckValue("000000000", "", 24));
    EXPECT_TRUE(list.CheckValue("123456789", "", 24));
    EXPECT_EQ(list.GetRuleText("BOX51", 0),
              "it must be 2 numeric digits followed by '-' followed by 7 numeric digits");
    std::vector<std::string> left;
    for (const auto& e : stdfs::directory_iterator(dir_))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"pin.rules"}));
}

TEST_F(FieldRulesTest, CheckProviderPinFormatPicksTheListByProviderKind) {
    std::string message = "untouched";
    // Nothing loaded: valid.
    EXPECT_EQ(CheckProviderPinFormat(24, "BOX51", "bad", 1, message), 1);

    Put("pin.rules", "@%24 9n\n");
    Put("pin24k.rules", "@%24 2a\n");
    CFieldRuleList provider("pin.rules", "Provider Pin Format Rules");
    CFieldRuleList rendering("pin24k.rules", "Rendering Provider Pin Format Rules");
    ASSERT_TRUE(provider.Load(dir_, false));
    ASSERT_TRUE(rendering.Load(dir_, false));
    SetPinRuleLists(&provider, &rendering);

    EXPECT_EQ(CheckProviderPinFormat(24, "BOX51", "123456789", 1, message), 1);
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(CheckProviderPinFormat(24, "BOX51", "AB", 1, message), 0);
    EXPECT_EQ(message, "it must be 9 numeric digits");
    for (int kind : {24, 82, 83}) {
        message.clear();
        EXPECT_EQ(CheckProviderPinFormat(24, "BOX51", "AB", kind, message), 1) << kind;
        EXPECT_EQ(CheckProviderPinFormat(24, "BOX51", "123456789", kind, message), 0) << kind;
        EXPECT_EQ(message, "it must be 2 alphabetic characters");
    }
    // A blank value is valid whatever the rule.
    EXPECT_EQ(CheckProviderPinFormat(24, "BOX51", "   ", 1, message), 1);
    EXPECT_EQ(CheckProviderPinFormat(24, "BOX51", "", 82, message), 1);
    // Only the rendering list loaded: the provider kinds are valid.
    SetPinRuleLists(nullptr, &rendering);
    EXPECT_EQ(CheckProviderPinFormat(24, "BOX51", "AB", 1, message), 1);
}

// ---- id pictures ---------------------------------------------------------------------

struct PictureCase {
    const char* picture;
    const char* value;
    int result;
    const char* explanation;
};

TEST(IdPicture, MatchesAndExplains) {
    const PictureCase cases[] = {
        {"2n'-'7n", "12-3456789", 1,
         "It must be 2 numeric digits followed by '-'  followed by 7 numeric digits"},
        {"2n'-'7n", "123456789", 0,
         "It must be 2 numeric digits followed by '-'  followed by 7 numeric digits"},
        {"2n'-'7n", "12-34567890", 0,
         "It must be 2 numeric digits followed by '-'  followed by 7 numeric digits"},
        // Only letters and digits after the matched part spoil a match.
        {"2n'-'7n", "12-3456789 X", 1,
         "It must be 2 numeric digits followed by '-'  followed by 7 numeric digits"},
        {"2n'-'7n", "12-3456789-", 1,
         "It must be 2 numeric digits followed by '-'  followed by 7 numeric digits"},
        {"inv'000'", "000", 0, "It must not be '000' "},
        {"inv'000'", "000123", 1, "It must not be '000' "},
        {"inv'000'", "ABC", 1, "It must not be '000' "},
        {"9n,inv'000000000'", "000000000", 0,
         "It must be 9 numeric digits, and must not be '000000000' "},
        {"9n,inv'000000000'", "123456789", 1,
         "It must be 9 numeric digits, and must not be '000000000' "},
        // A forbidden form that matches ends the check: later ones are not read.
        {"inv'1'8n,9n,1a8n", "123456789", 0, "It must not be '1'  followed by 8 numeric digits"},
        {"1a8n,9n", "A12345678", 1,
         "It must be 1 alphabetic characters followed by 8 numeric digits, or must be "
         "9 numeric digits"},
        {"6-9c", "ABCDEF123", 1, "It must be 6 to 9 alphanumeric characters"},
        {"6-9c", "ABCDE", 0, "It must be 6 to 9 alphanumeric characters"},
        {"2-3a", "XYZ", 1, "It must be 2 to 3 alphabetic characters"},
        // Letters without a count and "+" are skipped in pictures.
        {"x2n+", "12", 1, "It must be 2 numeric digits"},
        // The picture ends at a line feed.
        {"3n\n,inv'123'", "123", 1, "It must be 3 numeric digits"},
        {"", "anything", 1, ""},
    };
    for (const auto& c : cases) {
        std::string explanation = "stale";
        EXPECT_EQ(MatchIdPicture(c.value, c.picture, explanation), c.result)
            << c.picture << " / " << c.value;
        EXPECT_EQ(explanation, c.explanation) << c.picture << " / " << c.value;
    }
    std::string explanation;
    EXPECT_EQ(MatchIdPicture("123", std::string_view("3n\0,inv'123'", 12), explanation), 1);
    EXPECT_EQ(explanation, "It must be 3 numeric digits");
}

} // namespace
} // namespace corvix
