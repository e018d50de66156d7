#include "claims/edits/warnings_data.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::ShellFixture;

const char kOldFormat[] =
    "An old-format or invalid-format carrier specification has been found in <warnings.dat> in ";

TEST_F(ShellFixture, WarningsFileTable) {
    struct Probe {
        const char* code;
        int key;
        char type;
        bool applies;
    };
    struct Case {
        const char* file;
        bool loads;
        int boxes;
        std::vector<Probe> probes;
    } cases[] = {
        // The code alone drops the error for every carrier.
        {"U9002\n", true, 0, {{"U9002", 1, 'C', true}, {"U9003", 1, 'C', false}}},
        // Tokens 123 and M: that insurance key and that insurance type only.
        {"U9002 123, M\n",
         true,
         0,
         {{"U9002", 123, 'X', true},
          {"U9002", 7, 'M', true},
          {"U9002", 124, 'C', false},
          {"U9002", 0, '\0', false}}},
        // An old-format token: one message, the entry kept with no carriers.
        {"U9002 ABC\n", false, 1, {{"U9002", 5, 'C', true}}},
        // The comment is cut and the code upper-cased.
        {"u9002 # drop for everyone\n", true, 0, {{"U9002", 9, 'Z', true}}},
        // Numbers compare as numbers.
        {"45 7\n", true, 0, {{"45", 7, 'C', true}, {"045", 7, 'C', true}, {"45", 8, 'C', false}}},
        {"045 7\n", true, 0, {{"45", 7, 'C', true}, {"45", 6, 'C', false}}},
        // The first matching entry decides; control characters are blanks.
        {"2406 9\r\n\t\n2406\n", true, 0, {{"2406", 1, 'C', false}, {"2406", 9, 'C', true}}},
    };
    for (const Case& c : cases) {
        Put("warnings.dat", c.file);
        const size_t before = prompter_.History().size();
        CWarningsData warnings;
        EXPECT_EQ(warnings.Load(dir_), c.loads) << c.file;
        EXPECT_EQ(static_cast<int>(prompter_.History().size() - before), c.boxes) << c.file;
        for (const Probe& p : c.probes)
            EXPECT_EQ(warnings.Applies(p.code, p.key, p.type), p.applies)
                << c.file << " " << p.code << " " << p.key << " " << p.type;
    }
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Warning);

    // No file: nothing dropped, no message.
    std::filesystem::remove(Path("warnings.dat"));
    CWarningsData none;
    EXPECT_TRUE(none.Load(dir_));
    EXPECT_TRUE(none.Entries().empty());
    EXPECT_FALSE(none.Applies("U9002", 1, 'C'));
    EXPECT_EQ(prompter_.History().size(), 1u);
}

TEST_F(ShellFixture, WarningsFileMessages) {
    Put("warnings.dat", "U1 AB, 7, CD\nU2 9\n");
    CWarningsData warnings;
    EXPECT_FALSE(warnings.Load(dir_));
    ASSERT_EQ(prompter_.History().size(), 2u); // one per refused token
    EXPECT_EQ(prompter_.History()[0].text,
              kOldFormat + dir_ + "! Please call Corvix to help you fix this file!");
    ASSERT_EQ(warnings.Entries().size(), 2u);
    EXPECT_EQ(warnings.Entries()[0].carriers, std::vector<std::string>{"7"});

    // A file that exists but cannot be opened.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
        const bool ours = path.find("WARNINGS.DAT") != std::string::npos ||
                          path.find("warnings.dat") != std::string::npos;
        return op == platform::fs::Op::Open && ours ? EIO : 0;
    });
    EXPECT_FALSE(warnings.Load(dir_));
    ASSERT_EQ(prompter_.History().size(), 3u);
    EXPECT_EQ(prompter_.History()[2].text, "Could not open file <warnings.dat> in " + dir_ + "!");
    EXPECT_TRUE(warnings.Entries().empty());
}

} // namespace
} // namespace corvix
