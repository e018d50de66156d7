// Communication settings in Corvlink.ini: the line reader, the fifteen lines
// Save writes (byte for byte, mode 0600) and the default dial-in number.
#include "claims/tables/modem_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "claims/tables/app_options.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

class ModemOptionsTest : public testsupport::claims::ShellFixture {
protected:
    // One test registers a CAppOptions that lives on its own stack. Clearing the pointer here
    // keeps the next test from reaching a destroyed record, even when an assertion ended the test
    // early.
    void TearDown() override {
        SetAppOptions(nullptr);
        ShellFixture::TearDown();
    }
    unsigned ModeOf(const std::string& rel) const {
        struct stat st {};
        EXPECT_EQ(stat(Path(rel).c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permission, set-id and sticky bits, so a
        // regular file compares equal to a plain 0600. If stat fails, the zeroed struct yields 0.
        return st.st_mode & 07777;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        // Directory iteration has no guaranteed order, so the names are sorted before a test
        // compares them with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The golden file was written by hand from the file's layout: fifteen lines,
// CR LF each.
std::string Golden() {
    // getenv returns null when the variable is unset. EXPECT_NE does not stop the function, so the
    // check below is what keeps a null pointer out of std::string; the result is then empty and
    // the byte comparison fails too.
    const char* source = std::getenv("CORVIX_SOURCE_DIR");
    std::string bytes;
    EXPECT_NE(source, nullptr);
    if (source) {
        EXPECT_TRUE(platform::fs::ReadFile(
            std::string(source) + "/claims/tables/tests/data/Corvlink.golden", bytes));
    }
    return bytes;
}

TEST_F(ModemOptionsTest, SaveWritesTheGoldenFileWithMode0600) {
    CModemOptions options(dir_);
    // Several values here are untidy: blanks around this one, a newline after UserID and a
    // negative RedialAttempts. The checks below show what becomes of them.
    options.ExtraSettings = "  &K3 ";
    options.BaudRate = "57600";
    options.UserID = "clinic42\n";
    options.Password = "s3cret pass";
    options.ClientName = "Valley Clinic";
    options.ComPort = "/dev/ttyUSB0";
    options.ModemType = "Office Modem (on /dev/ttyUSB0)";
    options.OutsideTown = 1;
    options.WindowsOpt = 0;
    options.SendViaCorvix = 1;
    options.Extension = "9";
    options.RedialAttempts = -3;
    options.RedialWait = 45;
    options.PhoneNumber = "1 800 555 0100";
    options.SendOverInternet = 1;
    ASSERT_TRUE(options.Save()) << options.LastError();
    EXPECT_EQ(Read("Corvlink.ini"), Golden());
    EXPECT_EQ(ModeOf("Corvlink.ini"), 0600u);
    // Save changes the object as well as the file: -3 becomes 0 here and the newline is gone from
    // UserID, so a caller sees the values that were stored.
    EXPECT_EQ(options.RedialAttempts, 0);
    EXPECT_EQ(options.UserID, "clinic42");

    // Reading it back gives the same values.
    CModemOptions again(dir_);
    again.Load();
    EXPECT_EQ(again.ExtraSettings, "&K3");
    EXPECT_EQ(again.Password, "s3cret pass");
    EXPECT_EQ(again.ModemType, "Office Modem (on /dev/ttyUSB0)");
    EXPECT_EQ(again.OutsideTown, 1);
    EXPECT_EQ(again.WindowsOpt, 0);
    EXPECT_EQ(again.RedialWait, 45);
    EXPECT_EQ(again.PhoneNumber, "1 800 555 0100");
    EXPECT_EQ(again.SendOverInternet, 1);
    // A load followed by a save has to reproduce the same bytes, so neither step may alter a value
    // that is already tidy.
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(Read("Corvlink.ini"), Golden());
}

TEST_F(ModemOptionsTest, RewriteTightensALooseFileAndDefaultsSaveAsExpected) {
    Put("Corvlink.ini", "UserID=old\r\n");
    // The mode is set explicitly because the one a new file gets depends on the umask. Starting
    // from 0644 shows that Save narrows an existing file and does not just inherit its mode.
    ASSERT_EQ(chmod(Path("Corvlink.ini").c_str(), 0644), 0);
    CModemOptions options(dir_);
    options.Load();
    EXPECT_EQ(options.UserID, "old");
    // An emptied setting still gets its line, "UserID=", so the file keeps its fifteen lines.
    options.UserID.clear();
    ASSERT_TRUE(options.Save());
    EXPECT_EQ(ModeOf("Corvlink.ini"), 0600u);
    // The file held only UserID, so the other values are the defaults Load filled in. WindowsOpt
    // and SendViaCorvix are stored as YES or NO, whereas OutsideTown and SendOverInternet are
    // stored as numbers.
    EXPECT_EQ(Read("Corvlink.ini"),
              "ExtraSettings=\r\nBaudRate=9600\r\nUserID=\r\nPassword=\r\nClientName=\r\nComPort="
              "Auto-Detect\r\n"
              "ModemType=Default Config (Most "
              "modems)\r\nOutsideTown=0\r\nWindowsOpt=YES\r\nSendViaCorvix=YES\r\n"
              "Extension=\r\nRedialAttempts=2\r\nRedialWait=30\r\nPhoneNumber=\r\nSendOverInternet="
              "0\r\n");
}

TEST_F(ModemOptionsTest, LoadReadsLinesByCaseSensitivePrefixAndTheLaterLineWins) {
    Put("Corvlink.ini", "UserID= first \r\n"
                        "UserID=  second\r\n"
                        "userid=ignored\r\n"
                        "Password =ignored too\r\n"
                        "BaudRate=v.34 fast\r\n"
                        "WindowsOpt=yes\r\n"
                        "SendViaCorvix=YESSIR\r\n"
                        "OutsideTown=-1\r\n"
                        "RedialAttempts=-4\r\n"
                        "RedialWait=abc\r\n"
                        "SendOverInternet=1\r\n"
                        "SendOverInternetX\r\n"
                        "ComPort=\r\n"
                        "Extension=\t9 \r\n"
                        "PhoneNumber=  555 0100  \r\n"
                        "Unknown=1\r\n");
    CModemOptions options(dir_);
    options.Load();
    EXPECT_EQ(options.UserID, "second");
    // The key must be followed directly by the equals sign; with a blank between them the line
    // matches nothing.
    EXPECT_EQ(options.Password, "");
    EXPECT_EQ(options.BaudRate, "V.34 FAST");
    EXPECT_EQ(options.WindowsOpt, 0); // case counts
    // YESSIR counts as set because the value only has to begin with YES.
    EXPECT_EQ(options.SendViaCorvix, 1);
    EXPECT_EQ(options.OutsideTown, -1);
    // Load keeps the negative count as read. It is Save that raises it to 0, as the saved text
    // below shows, while OutsideTown stays -1 through both.
    EXPECT_EQ(options.RedialAttempts, -4);
    // Text that is not a number gives 0, not the default of 30.
    EXPECT_EQ(options.RedialWait, 0);
    EXPECT_EQ(options.SendOverInternet, 1);
    // A line that is present but empty overrides the default Auto-Detect, whereas ModemType has no
    // line at all and keeps its default.
    EXPECT_EQ(options.ComPort, "");
    EXPECT_EQ(options.ModemType, "Default Config (Most modems)");
    EXPECT_EQ(options.Extension, "9");
    EXPECT_EQ(options.PhoneNumber, "555 0100");

    ASSERT_TRUE(options.Save());
    const std::string saved = Read("Corvlink.ini");
    EXPECT_NE(saved.find("\r\nWindowsOpt=NO\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\nRedialAttempts=0\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\nOutsideTown=-1\r\n"), std::string::npos);
    EXPECT_NE(saved.find("BaudRate=V.34 FAST\r\n"), std::string::npos);
}

TEST_F(ModemOptionsTest, LongLinesAreReadIn255CharacterPieces) {
    // The rest of an over-long line is read as a line of its own.
    std::string filler(255 - 13, 'x');
    // "ExtraSettings" has 13 characters and the filler 242, so the first piece is exactly 255 long
    // and the second starts at "UserID=". The first piece has an x where the equals sign belongs,
    // so it sets nothing.
    Put("Corvlink.ini", "ExtraSettings" + filler + "UserID=tail\r\n");
    CModemOptions options(dir_);
    options.Load();
    EXPECT_EQ(options.UserID, "tail");
    EXPECT_EQ(options.ExtraSettings, "");
}

TEST_F(ModemOptionsTest, MalformedPhoneNumberTakesTheDefaultDialInNumber) {
    // Only digits and blanks can be dialled; a tab is not a blank.
    const char* malformed[] = {"555-0100",     "(800) 5550100", "555 O100",
                               "+18005550100", "555\t0100",     "1 800\t555 0100"};
    // No dialtor.ini exists yet, so these rounds exercise the built-in number.
    for (const char* number : malformed) {
        Put("Corvlink.ini", std::string("PhoneNumber=") + number + "\r\n");
        CModemOptions options(dir_);
        options.Load();
        EXPECT_EQ(options.PhoneNumber, "18005550142") << number;
    }
    // The default is a setting of dialtor.ini.
    Put("dialtor.ini", "[Dialing]\r\nDefaultNumber=1 888 555 0199\r\n");
    // Corvlink.ini still holds the last malformed number from the loop, which is why the default
    // is needed here.
    CModemOptions options(dir_);
    options.Load();
    EXPECT_EQ(options.PhoneNumber, "1 888 555 0199");
    // A setting that could not be dialled either is not used.
    Put("dialtor.ini", "[Dialing]\r\nDefaultNumber=555-CALL\r\n");
    // The same object held 1 888 555 0199 a moment ago. Getting the built-in number now shows that
    // dialtor.ini is read again on each Load.
    options.Load();
    EXPECT_EQ(options.PhoneNumber, "18005550142");
    // An empty number stays empty: the transfer library chooses.
    Put("Corvlink.ini", "PhoneNumber=   \r\n");
    options.Load();
    EXPECT_EQ(options.PhoneNumber, "");
}

TEST_F(ModemOptionsTest, MissingFileGivesDefaultsAndTheFileFollowsTheOptionsRecord) {
    CModemOptions options(dir_);
    // Even when there is no file, Load has to discard what the object held before.
    options.UserID = "stale";
    options.Load();
    EXPECT_EQ(options.UserID, "");
    EXPECT_EQ(options.BaudRate, "9600");
    EXPECT_EQ(options.ComPort, "Auto-Detect");
    EXPECT_EQ(options.RedialAttempts, 2);
    EXPECT_EQ(options.RedialWait, 30);
    EXPECT_EQ(options.WindowsOpt, 1);
    EXPECT_EQ(options.SendViaCorvix, 1);

    // Without an options record: the bare name.
    EXPECT_EQ(CModemOptions().FilePath(), "Corvlink.ini");
    // With one: its CorvixDir; the file is found ignoring case.
    CAppOptions app;
    // The trailing slash must not be doubled in the path expected below.
    app.CorvixDir = dir_ + "/";
    SetAppOptions(&app);
    Put("CORVLINK.INI", "ClientName=Upper Case\r\n");
    CModemOptions fromRecord;
    // FilePath gives the standard spelling although the file on disk is in capitals; matching
    // without regard to case happens when Load looks for it.
    EXPECT_EQ(fromRecord.FilePath(), dir_ + "/Corvlink.ini");
    fromRecord.Load();
    EXPECT_EQ(fromRecord.ClientName, "Upper Case");
}

TEST_F(ModemOptionsTest, FailedSaveIsReportedAndKeepsTheOldFile) {
    Put("Corvlink.ini", Golden());
    CModemOptions options(dir_);
    options.Load();
    options.Password = "new";

    // The hook returns an errno value to make an operation fail and 0 to let it go ahead, so only
    // writes fail.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        return op == platform::fs::Op::Write ? EIO : 0;
    });
    EXPECT_FALSE(options.Save());
    EXPECT_NE(options.LastError().find("Input/output error"), std::string::npos);
    // The reason never carries a setting's value.
    EXPECT_EQ(options.LastError().find("new"), std::string::npos);
    // The hook is not tied to the options object, so it stays in force until it is removed.
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(Read("Corvlink.ini"), Golden());
    // The listing shows that the failed save left no partial or temporary file behind.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Corvlink.ini", "claims"}));

    // A missing directory cannot take the file.
    CModemOptions nowhere(dir_ + "/no/such/folder");
    // Save does not create missing folders; it returns false and passes on the system's reason.
    EXPECT_FALSE(nowhere.Save());
    EXPECT_NE(nowhere.LastError().find("No such file or directory"), std::string::npos);
}

} // namespace
} // namespace corvix
