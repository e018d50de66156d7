/*
 * Checks how the transfer settings are read from the ini files in the program directory and
 * written back to ferrix.ini. A test writes its input into a temporary directory, calls Load() and
 * compares the fields; the tests of saving also read the file back. CTransferSettings takes no
 * path, so the directory given to SetProgramDirectory() is state shared by the settings objects
 * and must be set before Load().
 */
#include "transfer/settings.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "testsupport/transfer/transfer_server.h"

using testsupport::common::ReadWholeFile;
using testsupport::common::TempDir;
using testsupport::common::WriteWholeFile;
using transfer::CTransferSettings;

namespace {

class TransferSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { transfer::SetProgramDirectory(dir.path()); }
    void Write(std::string_view name, std::string_view contents) {
        WriteWholeFile(dir / name, contents);
    }
    // A HCFA desktop with the given ferrix.ini.
    CTransferSettings LoadWith(std::string_view ferrixIni) {
        // ClaimFileName alone makes a HCFA desktop. Each call overwrites both files, so a test
        // with its own corvix1.ini has to load without this helper.
        Write("corvix1.ini", "[Setup]\r\nClaimFileName=hcfa.txt\r\nClaimDir=C:\\claims\r\n");
        Write("ferrix.ini", ferrixIni);
        CTransferSettings s;
        EXPECT_TRUE(s.Load());
        return s;
    }
    TempDir dir;
};

} // namespace

TEST_F(TransferSettingsTest, NoDesktopFoundReadsNothing) {
    Write("ferrix.ini", "[Main]\r\nPort=8443\r\n");
    CTransferSettings s;
    EXPECT_FALSE(s.Load());
    EXPECT_EQ(s.desktopType, transfer::kDesktopNone);
    // Neither the file's 8443 nor the default 443 appears: with no desktop, the port is neither
    // read nor filled in.
    EXPECT_EQ(s.port, 0);
    EXPECT_TRUE(s.hosts.empty());
    // corvix1.ini without either claim-file key is no desktop either.
    Write("corvix1.ini", "[Setup]\r\nClaimDir=C:\\claims\r\n");
    EXPECT_FALSE(CTransferSettings().Load());
}

// ClaimFileName beats ClaimFileNameUb when both are set, and HuxUsed.txt beats ZavUsed.txt. A null
// corvix means no corvix1.ini at all. The markers are empty files, so their presence is what
// counts, and ostrander.SETTINGS shows that the case of the name does not matter.
TEST_F(TransferSettingsTest, DesktopDetection) {
    struct Case {
        const char* corvix;
        std::vector<const char*> markers;
        int type;
        const char* name;
        const char* edition;
    } cases[] = {
        {"[Setup]\r\nClaimFileName=h\r\nClaimFileNameUb=u\r\n", {}, 2, "HCFA", ""},
        {"[Setup]\r\nClaimFileNameUb=u\r\n", {}, 1, "UB92", ""},
        {nullptr, {"Ostrander.settings"}, 3, "Java", "Unknown"},
        {nullptr, {"Ostrander.settings", "HuxUsed.txt", "ZavUsed.txt"}, 3, "Java", "Hux"},
        {nullptr, {"ostrander.SETTINGS", "ZavUsed.txt"}, 3, "Java", "Zav"},
    };
    for (const auto& c : cases) {
        TempDir d;
        transfer::SetProgramDirectory(d.path());
        if (c.corvix) WriteWholeFile(d / "corvix1.ini", c.corvix);
        for (const char* m : c.markers)
            WriteWholeFile(d / m, "");
        CTransferSettings s;
        ASSERT_TRUE(s.Load()) << c.name;
        EXPECT_EQ(s.desktopType, c.type) << c.name;
        EXPECT_EQ(s.GetDesktopName(), c.name);
        EXPECT_EQ(s.edition, c.edition) << c.name;
    }
    // The last case's TempDir is out of scope here, so the program directory must not keep
    // pointing at it.
    transfer::SetProgramDirectory(dir.path());
}

// Ostrander.settings wins even over a corvix1.ini that would make a HCFA desktop. claimDir does
// not even get the "/" that an empty ClaimDir becomes there.
TEST_F(TransferSettingsTest, JavaDesktopNeverReadsCorvixIni) {
    Write("Ostrander.settings", "");
    Write("corvix1.ini", "[Setup]\r\nClaimFileName=h\r\nClaimDir=C:\\claims\r\n");
    CTransferSettings s;
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.desktopType, transfer::kDesktopJava);
    EXPECT_EQ(s.claimDir, "");
}

// Save() is not called here: Load() itself creates the missing ferrix.ini, which the last check
// compares byte for byte.
TEST_F(TransferSettingsTest, DefaultsAndFirstSave) {
    Write("corvix1.ini", "[Setup]\r\nClaimFileNameUb=u\r\n");
    CTransferSettings s;
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.logFile, "ferrix.txt");
    EXPECT_EQ(s.logLevel, 1);
    EXPECT_EQ(s.logSize, 524288);
    EXPECT_EQ(s.port, 443);
    EXPECT_EQ(s.backupInterval, 1);
    EXPECT_EQ(s.lastBackup, "");
    EXPECT_EQ(s.supportContact, transfer::kDefaultSupportContact);
    ASSERT_EQ(s.hosts, std::vector<std::string>{transfer::kDefaultTransferHost});
    // An empty ClaimDir becomes the root.
    EXPECT_EQ(s.claimDir, "/");
    // ferrix.ini did not exist: it is created with the values in use, in
    // the fixed order, the default host as host 1.
    EXPECT_EQ(
        ReadWholeFile(dir / "ferrix.ini"),
        std::string("[Main]\r\nLogFile=ferrix.txt\r\nLogLevel=1\r\nLogSize=524288\r\nHost1=") +
            transfer::kDefaultTransferHost + "\r\nPort=443\r\nBackupInterval=1\r\nLastBackup=\r\n" +
            "TechSupportContact=" + transfer::kDefaultSupportContact + "\r\n");
}

// A non-empty Host is used alone. Otherwise Host1, Host2 and so on are read up to the first empty
// one, so Host3=c after an empty Host2 is not reached. Key names match in any case.
TEST_F(TransferSettingsTest, HostList) {
    struct Case {
        const char* ini;
        std::vector<std::string> hosts;
    } cases[] = {
        {"[Main]\r\nHost=a\r\nHost1=b\r\n", {"a"}},
        {"[Main]\r\nHost1=a\r\nHost2=\r\nHost3=c\r\n", {"a"}},
        {"[Main]\r\nHost1=a\r\nHost2=b\r\nHost3=c\r\n", {"a", "b", "c"}},
        {"[Main]\r\nHost=\r\nhost1=a\r\n", {"a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadWith(c.ini).hosts, c.hosts) << c.ini;
}

// Host=a hides the numbered hosts on loading, so the list has one entry, which Save() writes as
// Host1. A key the settings do not know, such as Extra, is lost on saving.
TEST_F(TransferSettingsTest, SingleHostSavesAsHostOne) {
    CTransferSettings s = LoadWith("[Main]\r\nHost=a\r\nHost1=b\r\nHost2=c\r\nExtra=1\r\n");
    s.Save();
    CTransferSettings again = LoadWith(ReadWholeFile(dir / "ferrix.ini"));
    EXPECT_EQ(again.hosts, std::vector<std::string>{"a"});
    std::string saved = ReadWholeFile(dir / "ferrix.ini");
    EXPECT_NE(saved.find("Host1=a\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Host2"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Host="), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Extra"), std::string::npos) << saved;
}

// Levels 0 to 4 are kept, and 5, 7 and -1 fall back to 1. Text without a number reads as 0, which
// is in range, so x gives 0 and not the default. Leading blanks and trailing letters are ignored:
// " 3abc" gives 3.
TEST_F(TransferSettingsTest, LogLevelRule) {
    struct Case {
        const char* value;
        int level;
    } cases[] = {{"7", 1}, {"-1", 1}, {"0", 0}, {"4", 4}, {"5", 1}, {"x", 0}, {" 3abc", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(LoadWith(std::string("[Main]\r\nLogLevel=") + c.value + "\r\n").logLevel, c.level)
            << c.value;
}

TEST_F(TransferSettingsTest, NumbersAndTexts) {
    CTransferSettings s = LoadWith("[Main]\r\nLogFile=my.log\r\nLogSize=1000\r\nPort="
                                   "8443x\r\nBackupInterval=7\r\nLastBackup=20260101\r\n"
                                   "TechSupportContact=555-1234\r\nCAFile=ca.pem\r\n");
    EXPECT_EQ(s.logFile, "my.log");
    EXPECT_EQ(s.logSize, 1000);
    EXPECT_EQ(s.port, 8443);
    EXPECT_EQ(s.backupInterval, 7);
    EXPECT_EQ(s.lastBackup, "20260101");
    EXPECT_EQ(s.supportContact, "555-1234");
    EXPECT_EQ(s.caFile, "ca.pem");
    s.lastBackup = "20261214";
    s.Save();
    // Save() also writes what the input left out, LogLevel=1 and the default host, and the port
    // without its trailing x. CAFile is here because it was set; the file made from defaults has
    // no such line.
    EXPECT_EQ(ReadWholeFile(dir / "ferrix.ini"),
              "[Main]\r\nLogFile=my.log\r\nLogLevel=1\r\nLogSize=1000\r\nHost1=" +
                  std::string(transfer::kDefaultTransferHost) +
                  "\r\nPort=8443\r\nBackupInterval=7\r\nLastBackup=20261214\r\nTechSupportContact="
                  "555-1234\r\n"
                  "CAFile=ca.pem\r\n");
}

// The key is found in lower case but saved as UpdateKey. Clearing the field drops the whole line,
// so no empty UpdateKey= stays behind.
TEST_F(TransferSettingsTest, UpdateKeyIsSavedOnlyWhenSet) {
    CTransferSettings s = LoadWith("[Main]\r\nupdatekey=keys\\provider.pem\r\n");
    EXPECT_EQ(s.updateKey, "keys\\provider.pem");
    s.Save();
    std::string saved = ReadWholeFile(dir / "ferrix.ini");
    EXPECT_NE(saved.find("\r\nUpdateKey=keys\\provider.pem\r\n"), std::string::npos) << saved;
    s.updateKey.clear();
    s.Save();
    EXPECT_EQ(ReadWholeFile(dir / "ferrix.ini").find("UpdateKey"), std::string::npos);
}

// Only a number of at least 1 is taken: 0, -5 and plain text give the default 120, while 300s
// gives 300.
TEST_F(TransferSettingsTest, StallTimeout) {
    struct Case {
        const char* ini;
        int32_t seconds;
    } cases[] = {
        {"[Main]\r\n", 120},
        {"[Main]\r\nStallTimeout=1\r\n", 1},
        {"[Main]\r\nstalltimeout= 300s\r\n", 300},
        {"[Main]\r\nStallTimeout=0\r\n", 120},
        {"[Main]\r\nStallTimeout=-5\r\n", 120},
        {"[Main]\r\nStallTimeout=soon\r\n", 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadWith(c.ini).stallTimeout, c.seconds) << c.ini;
    // Save keeps a value someone set, and leaves the key out otherwise.
    CTransferSettings s = LoadWith("[Main]\r\nStallTimeout=45\r\n");
    s.Save();
    std::string saved = ReadWholeFile(dir / "ferrix.ini");
    EXPECT_NE(saved.find("\r\nStallTimeout=45\r\n"), std::string::npos) << saved;
    EXPECT_EQ(LoadWith(saved).stallTimeout, 45);
    // A field equal to the default counts as not set, so its line is dropped.
    s.stallTimeout = transfer::kDefaultStallTimeout;
    s.Save();
    EXPECT_EQ(ReadWholeFile(dir / "ferrix.ini").find("StallTimeout"), std::string::npos);
}

TEST_F(TransferSettingsTest, SaveGoesThroughTemporaryFileAndRename) {
    CTransferSettings s = LoadWith("[Main]\r\nHost1=a\r\n");
    const std::string before = ReadWholeFile(dir / "ferrix.ini");
    // The rename into place fails: the old file stays whole.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        // An errno value makes the operation fail and 0 lets it go ahead, so just the rename
        // fails.
        return op == platform::fs::Op::Rename ? EIO : 0;
    });
    s.hosts = {"z"};
    // A non-fatal check, so the hook is still removed below if it fails; left in place, it would
    // break later renames.
    EXPECT_EQ(s.Save(), 1);
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(ReadWholeFile(dir / "ferrix.ini"), before);
    EXPECT_EQ(platform::fs::FindFiles(dir.path(), ".ferrix*").size(), 0u);
}

// The drive letter goes, backslashes become slashes and one slash ends the path, so
// C:\prog\claims\cvx gives /prog/claims/cvx/. A slash already at the end is not doubled.
TEST_F(TransferSettingsTest, ClaimDirIsAPathEndingWithASlash) {
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {{"C:\\claims", "/claims/"},
                 {"C:\\claims\\", "/claims/"},
                 {"C:\\prog\\claims\\cvx", "/prog/claims/cvx/"},
                 {"/home/doc/claims", "/home/doc/claims/"},
                 {"/home/doc/claims/", "/home/doc/claims/"},
                 {"", "/"}};
    for (const auto& c : cases) {
        Write("corvix1.ini",
              std::string("[Setup]\r\nClaimFileName=h\r\nClaimDir=") + c.value + "\r\n");
        CTransferSettings s;
        ASSERT_TRUE(s.Load());
        EXPECT_EQ(s.claimDir, c.expected) << c.value;
    }
}

// Both values come back in upper case. Key names match in any case but only whole, so UserIDX is
// ignored, as is a UserID with blanks before it. The last of two equal keys wins, an extra equals
// sign is skipped, and blanks around a value go while those inside stay.
TEST_F(TransferSettingsTest, CorvlinkCredentials) {
    struct Case {
        const char* file;
        const char* user;
        const char* password;
    } cases[] = {
        {"userid = abc\r\n", "ABC", ""},
        {"UserIDX=abc\r\nPassword==pw\r\n", "", "PW"},
        {"UserID=first\r\nUSERID=second\r\n", "SECOND", ""},
        {"  UserID=abc\r\nPassword pw\r\nPassword\t=\tSecret word \r\n", "", "SECRET WORD"},
        {"[Comm]\r\nPort=COM1\r\nUserID=u1\r\nPassword=p1", "U1", "P1"},
    };
    for (const auto& c : cases) {
        Write("corvix1.ini", "[Setup]\r\nClaimFileName=h\r\n");
        Write("Corvlink.ini", c.file);
        CTransferSettings s;
        ASSERT_TRUE(s.Load());
        EXPECT_EQ(s.userId, c.user) << c.file;
        EXPECT_EQ(s.password, c.password) << c.file;
    }
}

// Only the lines of [Versions] count. A line splits at its first equals sign, so mapper.dll=1=2
// gives 1=2; a line with none is skipped, and the second corvix.exe replaces the first.
TEST_F(TransferSettingsTest, VersionsSection) {
    Write("versions.ini", "[other]\r\nx.exe=9\r\n[Versions]\r\ncorvix.exe=4."
                          "1\r\nnoequals\r\nmapper.dll=1=2\r\ncorvix.exe=4.2\r\n"
                          "[next]\r\ny.exe=1\r\n");
    CTransferSettings s = LoadWith("[Main]\r\n");
    std::map<std::string, std::string> expected{{"corvix.exe", "4.2"}, {"mapper.dll", "1=2"}};
    EXPECT_EQ(s.fileVersions, expected);
}

TEST_F(TransferSettingsTest, ExistenceHelpers) {
    Write("file.txt", "x");
    platform::fs::MakeDirectory(dir / "sub");
    EXPECT_TRUE(transfer::FileExists(dir / "file.txt"));
    EXPECT_FALSE(transfer::FileExists(dir / "sub"));
    EXPECT_FALSE(transfer::FileExists(""));
    EXPECT_FALSE(transfer::FileExists(dir / "missing"));
    EXPECT_TRUE(transfer::DirectoryExists(dir / "sub"));
    EXPECT_FALSE(transfer::DirectoryExists(dir / "file.txt"));
    EXPECT_FALSE(transfer::DirectoryExists(""));
    EXPECT_EQ(transfer::GetProgramDirectory(), dir.path() + "/");
    // GetLastErrorText() works from errno, which a later system call may change, so it is set just
    // before.
    errno = ENOENT;
    std::string text;
    transfer::GetLastErrorText(text);
    EXPECT_EQ(text, "No such file or directory");
}
