#include "claims/output/report_type_settings.h"

#include <string>

#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::ShellFixture;

TEST(ReportTypes, ParseType) {
    struct Case {
        const char* text;
        int32_t type;
    } cases[] = {
        {"MACHINE_READABLE", 1}, {"HUMAN_READABLE", 0},    {"HIPAA", 2},   {"HIPAA277", 2},
        {"machine_readable", 3}, {"MACHINE_READABLE ", 3}, {"HIPAA27", 3}, {"", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CReportTypeSettings::ParseType(c.text), c.type) << c.text;
}

TEST_F(ShellFixture, ReportTypeFile) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::pair<const char*, int32_t>> users;
    } cases[] = {
        {"ids ignore case, type texts do not",
         "abc123 MACHINE_READABLE\r\nxyz machine_readable\r\n",
         {{"ABC123", 1}, {"abc123", 1}, {"XYZ", 3}, {"nobody", 3}}},
        {"an odd token at the end is dropped",
         "USER1 HIPAA USER2",
         {{"USER1", 2}, {"USER2", 3}, {"HIPAA", 3}}},
        {"tokens of at most 19 characters: a longer one splits and the pairs shift",
         "ABCDEFGHIJKLMNOPQRSTUV HIPAA USER2 USER3 HIPAA277\n",
         {{"ABCDEFGHIJKLMNOPQRS", 3}, {"USER2", 3}, {"USER3", 2}, {"HIPAA", 3}}},
        {"a later pair for the same user wins; any white space separates",
         "u1\tHIPAA\n\n  U1   MACHINE_READABLE\r\nu3 HUMAN_READABLE",
         {{"U1", 1}, {"U3", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put("reportType.dat", c.file);
        CReportTypeSettings settings(dir_);
        EXPECT_FALSE(settings.FileMissing());
        for (const auto& [user, type] : c.users)
            EXPECT_EQ(settings.GetForUser(user), type) << user;
    }

    // A missing file: everyone gets the default type.
    CReportTypeSettings missing(dir_ + "/nowhere");
    EXPECT_TRUE(missing.FileMissing());
    EXPECT_EQ(missing.GetForUser("ABC123"), 3);
    EXPECT_EQ(missing.Count(), 0u);
}

TEST_F(ShellFixture, ReportTypeCachesTheLastUser) {
    Put("reportType.dat", "abc123 MACHINE_READABLE\n");
    CReportTypeSettings settings(dir_);
    EXPECT_EQ(settings.GetForUser("abc123"), 1);
    // Read afresh, the file says otherwise; the same user still gets the
    // cached answer until another user is asked for.
    Put("reportType.dat", "abc123 HUMAN_READABLE\n");
    settings.Load();
    EXPECT_EQ(settings.GetForUser("ABC123"), 1);
    EXPECT_EQ(settings.GetForUser("other"), 3);
    EXPECT_EQ(settings.GetForUser("abc123"), 0);
}

TEST_F(ShellFixture, CurrentUserFromCorvlinkIni) {
    const std::string overlong =
        "ExtraSettings=" + std::string(85, 'x') + "UserID=piece\r\nUserID=real\r\n";
    struct Case {
        const char* ini; // null: no file
        const char* id;
    } cases[] = {
        {nullptr, "Not available"},
        {"[Comm]\r\nPort=1\r\n", "Not available"},
        {"[Comm]\r\nUserID=abc123\r\nUserID=second\r\n", "ABC123"},
        {"  UserID= mixed Case \r\n", " MIXED CASE "},
        // The key is matched as written.
        {"userid=lower\r\nUserID=upper", "UPPER"},
        {"UserID=\r\n", ""},
        // The setup writes ExtraSettings and BaudRate first; a value holding
        // the key does not hide the user id line after it.
        {"ExtraSettings=AT UserID=modem\r\nBaudRate=9600\r\nUserID=real\r\n", "REAL"},
        // Nor does the part of an overlong line that is read as a piece of
        // its own (99 characters per piece).
        {overlong.c_str(), "REAL"},
        // A line that merely contains the key still counts when none starts
        // with it.
        {"[Comm]\r\nModemUserID=only\r\n", "ONLY"},
    };
    for (const auto& c : cases) {
        platform::fs::RemoveFile(Path("Corvlink.ini"));
        if (c.ini) Put("Corvlink.ini", c.ini);
        EXPECT_EQ(ReadCommUserId(dir_), c.id) << (c.ini ? c.ini : "(none)");
    }

    // The program-wide settings read the program directory on first use;
    // the current user's type follows Corvlink.ini there.
    Put("reportType.dat", "abc123 MACHINE_READABLE\n");
    Put("Corvlink.ini", "UserID=abc123\r\n");
    CReportTypeSettings::ReloadForProgram();
    EXPECT_EQ(CReportTypeSettings::ForProgram().Directory(), dir_);
    EXPECT_EQ(CReportTypeSettings::ForProgram().GetForCurrentUser(), 1);
    Put("Corvlink.ini", "UserID=someone\r\n");
    EXPECT_EQ(CReportTypeSettings::ForProgram().GetForCurrentUser(), 3);
    // "Not available" is looked up like any other id.
    Put("reportType.dat", "Not_available HIPAA\n");
    platform::fs::RemoveFile(Path("Corvlink.ini"));
    CReportTypeSettings::ReloadForProgram();
    EXPECT_EQ(CReportTypeSettings::ForProgram().GetForCurrentUser(), 3);
}

} // namespace
} // namespace corvix
