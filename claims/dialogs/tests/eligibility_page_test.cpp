// The eligibility package's two files against hand-written bytes, the load
// rules (the init suffix, the [mosc] section, the diagnostics flag), the
// recommended settings with and without a modem, and the checks of OK.
#include "claims/dialogs/eligibility_page.h"

#include "testsupport/claims/shell_fixture.h"

#include <gtest/gtest.h>

namespace {

using corvix::CCalventCommOptions;
using corvix::CEligibilityPropertyPage;
using corvix::DetectedModem;

// The three dial-in numbers appear in both sections, while the update number and the line settings
// are in [comm] alone. An empty phone or speed still gets its line, with a blank after the equals
// sign.
const std::string kHost = "[comm]\r\n"
                          "   data bits = 8\r\n"
                          "   stop bits = 1\r\n"
                          "   parity = NONE\r\n"
                          "   phone_1 = 5551000\r\n"
                          "   baud_1 = \r\n"
                          "   phone_2 = 5552000\r\n"
                          "   baud_2 = \r\n"
                          "   phone_3 = \r\n"
                          "   baud_3 = \r\n"
                          "   phone_updt = 5554000\r\n"
                          "   baud_updt = \r\n"
                          "   compression = 500\r\n"
                          "   serial = " +
                          std::string(corvix::kEligibilitySerial) +
                          "\r\n"
                          "\r\n"
                          "[mosc]\r\n"
                          "   phone_1 = 5551000\r\n"
                          "   baud_1 = \r\n"
                          "   phone_2 = 5552000\r\n"
                          "   baud_2 = \r\n"
                          "   phone_3 = \r\n"
                          "   baud_3 = \r\n";

// The init line carries ": 2 : OK" after the modem command, a suffix that loading cuts off again.
// The ID is the trimmed form of the one Fill types with blanks around it.
const std::string kApi = "[application]\r\n"
                         "   ixo id = IX42\r\n"
                         "   delimiter = CRLF\r\n"
                         "   comm diagnostics = NO\r\n"
                         "   progress = 12,30,20\r\n"
                         "\r\n"
                         "[modem1]\r\n"
                         "   device = /dev/ttyS0\r\n"
                         "   baud rate = 9600\r\n"
                         "   init = AT&F&C1&D2X4: 2 : OK\r\n"
                         "   port flow control = RTS/CTS\r\n"
                         "   command terminator = 013\r\n"
                         "   dial modifier = \r\n"
                         "   dial command = ATDT\r\n"
                         "   connect timeout = 30\r\n"
                         "   verify connect baud = NO\r\n"
                         "   hangup command = dropdtr\r\n"
                         "   phone scan = 1\r\n";

class EligibilityTest : public testsupport::claims::ShellFixture {
protected:
    // The package is installed: its folder exists.
    void SetUp() override {
        ShellFixture::SetUp();
        std::filesystem::create_directories(Path("envapi/bin"));
    }
    // Hands the page a detector that returns the given modem, or nothing for nullopt, and counts
    // its calls. The lambda keeps a pointer to the fixture, so the page must not outlive the test.
    CEligibilityPropertyPage Page(std::optional<DetectedModem> modem) {
        return CEligibilityPropertyPage([modem, this] {
            ++detections_;
            return modem;
        });
    }
    // The recommended settings go in first because they also set phone1; loaded last, they would
    // overwrite the number typed here. The blanks around the account ID check that saving trims
    // it.
    void Fill(CEligibilityPropertyPage& p) {
        p.OnLoadOptimalSettings();
        p.accountId = " IX42 ";
        p.phone1 = "5551000";
        p.phone2 = "5552000";
        p.updatePhone = "5554000";
    }
    int detections_ = 0;
};

TEST_F(EligibilityTest, OkWritesBothFilesAsThePackageReadsThem) {
    auto page = Page(DetectedModem{"Generic 33600 bps Modem", "/dev/ttyS0"});
    page.OnInitDialog();
    Fill(page);
    // The modem's name says 33600, but the recommended speed stops at 9600.
    EXPECT_EQ(page.baudRate, "9600");
    page.OnOK();
    EXPECT_TRUE(prompter_.Texts().empty());
    EXPECT_EQ(Read("envapi/bin/envhost.cfg"), kHost);
    EXPECT_EQ(Read("envapi/bin/envapi.cfg"), kApi);

    // What was written loads back into the same fields.
    auto again = Page(std::nullopt);
    // This page has no modem to detect and does not ask for recommended settings, so the values
    // checked below can come from the two files alone.
    again.OnInitDialog();
    EXPECT_EQ(again.init, "AT&F&C1&D2X4");
    EXPECT_EQ(again.accountId, "IX42");
    EXPECT_EQ(again.phone1, "5551000");
    EXPECT_EQ(again.comPort, "/dev/ttyS0");
    EXPECT_EQ(again.timeout, "30");
    EXPECT_EQ(again.diagnostic, "NO");
}

TEST_F(EligibilityTest, LoadKeepsOnlyTheCommSectionAndTheTextBeforeTheInitColon) {
    // The section decides what counts: phone_1 = 999 and parity = ODD stand under [mosc] and are
    // ignored, while the second [comm] is read again and supplies the stop bits. "7x" loads as 7
    // and " 111 " as "111".
    Put("envapi/bin/envhost.cfg", "[comm]\r\n   data bits = 7x\r\n   phone_1 =  111 \r\n"
                                  "[mosc]\r\n   phone_1 = 999\r\n   parity = ODD\r\n"
                                  "[comm]\r\n   stop bits = 2\r\n");
    // These lines have no section header and are still read. Of the two phone scan lines the later
    // one wins, giving 4.
    Put("envapi/bin/envapi.cfg", "   init = ATZ: 2 : OK\r\n   comm diagnostics = YESPLEASE\r\n"
                                 "   phone scan = 3\r\n   phone scan = 4\r\n   device=COM9\r\n");
    CCalventCommOptions o(Path(""));
    EXPECT_TRUE(o.Load());
    EXPECT_EQ(o.DataBits, 7);
    EXPECT_EQ(o.StopBits, 2);
    EXPECT_EQ(o.Phone1, "111");
    EXPECT_EQ(o.Parity, "");
    EXPECT_EQ(o.Init, "ATZ");
    // Loading is lenient, as "YESPLEASE" turns the flag on; the page's own field is held to a
    // stricter rule when OK saves it.
    EXPECT_TRUE(o.Diagnostics);
    EXPECT_EQ(o.PhoneScan, 4);
    EXPECT_EQ(o.Device, ""); // not the key's exact spelling
}

// One missing file makes Load return false, but the other is still read, so a caller can get
// usable fields together with a failure.
TEST_F(EligibilityTest, MissingFileLoadsEmptyAndSaysSo) {
    Put("envapi/bin/envapi.cfg", "   ixo id = A1\r\n");
    CCalventCommOptions o(Path(""));
    EXPECT_FALSE(o.Load());
    EXPECT_EQ(o.AccountId, "A1");
    EXPECT_EQ(o.Phone1, "");
}

// The field is trimmed and then compared with case: "yes" is written as NO, " YES " as YES. OK
// runs twice on one page, which shows that a save leaves it usable.
TEST_F(EligibilityTest, LowerCaseYesIsSavedAsNo) {
    auto page = Page(DetectedModem{"M", "/dev/ttyS1"});
    page.OnInitDialog();
    Fill(page);
    page.diagnostic = "yes";
    page.OnOK();
    EXPECT_NE(Read("envapi/bin/envapi.cfg").find("   comm diagnostics = NO\r\n"),
              std::string::npos);
    page.diagnostic = " YES ";
    page.OnOK();
    EXPECT_NE(Read("envapi/bin/envapi.cfg").find("   comm diagnostics = YES\r\n"),
              std::string::npos);
}

// A speed above 9600 is brought down to 9600, as with 14400, 28800 and 56000; 2400 and 4800 stay.
// A name without a number gives 2400, and the 32 in "V.32 4800" is not mistaken for the speed.
TEST_F(EligibilityTest, SpeedFromTheModemsName) {
    struct Case {
        const char* name;
        const char* speed;
    };
    for (const Case& c : {Case{"Fast 56000 bps Modem", "9600"}, Case{"28800 Data Fax", "9600"},
                          Case{"Plain Modem", "2400"}, Case{"Old 2400 Modem", "2400"},
                          Case{"V.32 4800", "4800"}, Case{"14400", "9600"}})
        EXPECT_EQ(CEligibilityPropertyPage::SpeedFor(c.name), c.speed) << c.name;
}

// Fields that a modem would supply keep what the user had, while the fixed recommendations are
// filled in anyway.
TEST_F(EligibilityTest, NoModemWarnsOnceAndStillFillsTheRecommendedValues) {
    auto page = Page(std::nullopt);
    page.OnInitDialog();
    page.accountId = "KEEP";
    page.phone2 = "222";
    page.comPort = "COM3";
    page.OnLoadOptimalSettings();
    // One call in total: opening the page does not search for a modem, only the request for
    // recommended settings does.
    EXPECT_EQ(detections_, 1);
    ASSERT_EQ(prompter_.Texts().size(), 1u);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test
    // and the rest of the message is left open.
    EXPECT_EQ(
        prompter_.Texts()[0].rfind("The program tried to detect the settings of your modem", 0),
        0u);
    EXPECT_EQ(page.comPort, "COM3");
    EXPECT_EQ(page.init, "AT&F&C1&D2X4");
    EXPECT_EQ(page.terminator, "013");
    EXPECT_EQ(page.hangup, "dropdtr");
    // The first number is replaced by the standard one, while the account ID and second number
    // typed above survive.
    EXPECT_EQ(page.phone1, corvix::kEligibilityDialInNumber);
    EXPECT_EQ(page.accountId, "KEEP");
    EXPECT_EQ(page.phone2, "222");
}

// The checks do not stop at the first empty field: one OK shows four boxes, and any of them blocks
// the save. Exactly four also means that opening without the files showed no message.
TEST_F(EligibilityTest, OkWarnsForEachEmptyFieldInOrderAndSavesNothing) {
    auto page = Page(std::nullopt);
    page.OnInitDialog();
    page.OnOK();
    auto texts = prompter_.Texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_NE(texts[0].find("<Com Port>"), std::string::npos);
    EXPECT_NE(texts[1].find("<Baud Rate>"), std::string::npos);
    EXPECT_EQ(texts[2], "You need to fill the <Ixo Id> box in the <Eligibility> section to be "
                        "able to submit a request.");
    EXPECT_EQ(texts[3], "You need to fill the <Phone Number 1> box in the <Eligibility> section "
                        "to be able to submit a request.");
    EXPECT_FALSE(std::filesystem::exists(Path("envapi/bin/envapi.cfg")));
    EXPECT_FALSE(std::filesystem::exists(Path("envapi/bin/envhost.cfg")));
}

TEST_F(EligibilityTest, AFileThatCannotBeWrittenIsNamedAndTheOtherIsStillWritten) {
    // Every operation except a read fails for paths containing "envhost"; the other file's path
    // does not match and is written normally.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
        return op != platform::fs::Op::Read && path.find("envhost") != std::string::npos ? EACCES
                                                                                         : 0;
    });
    CCalventCommOptions o(Path(""));
    o.AccountId = "A";
    // The result covers both files, so one failure makes it false although the other file was
    // written, as the last check shows.
    EXPECT_FALSE(o.Save());
    platform::fs::SetFaultHook(nullptr);
    ASSERT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_EQ(prompter_.Texts()[0], "Could not write Calvent communication option file <" +
                                        Path("envapi/bin/envhost.cfg") +
                                        ">! It may be read-only or in use by another program.");
    EXPECT_NE(Read("envapi/bin/envapi.cfg").find("   ixo id = A\r\n"), std::string::npos);
}

} // namespace
