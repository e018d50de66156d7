// The report viewer's settings, documents and print rules, the page setup
// and the about box's texts, without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "about_box.h"
#include "app_profile.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/shell_state.h"
#include "page_setup.h"
#include "platform/fs/fs.h"
#include "platform/profile/profile.h"
#include "testsupport/claims/shell_fixture.h"
#include "tolvane_doc.h"
#include "viewer_settings.h"

namespace corvix {
namespace {

// Gives each test an empty profile of its own to load from and save to. The tests compare its raw
// bytes, so line ends, blanks and the order of lines count, which a lookup by key would not show.
class ViewerModelTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        profile_ = Path("config/corvix.ini");
        ASSERT_TRUE(CreatePrivateProfile(profile_));
    }
    std::string Profile() const {
        std::string bytes;
        platform::fs::ReadFile(profile_, bytes);
        return bytes;
    }
    // Replaces the whole file, so a test begins with exactly these sections and nothing left from
    // before.
    void PutProfile(const std::string& bytes) {
        ASSERT_TRUE(platform::fs::WriteFileAtomically(profile_, bytes, 0600).ok());
    }

    std::string profile_;
};

TEST_F(ViewerModelTest, AFirstStartHasCourierNewEightCharacterTabsAndNoWrap) {
    ViewerSettings settings;
    settings.Load(profile_, std::nullopt);
    EXPECT_EQ(settings.wordWrap, 0);
    // Tab stops are held in dialog units, four to a character: 32 stands for eight characters.
    EXPECT_EQ(settings.tabStops, 32);
    EXPECT_EQ(settings.displayFont, (LogFont{-13, 400, 0, 0, 0x31, "Courier New"}));
    // Without a printer's resolution the printer font is -62 high.
    EXPECT_EQ(settings.printerFont, (LogFont{-62, 400, 0, 0, 0x31, "Courier New"}));
}

TEST(ViewerSettingsTest, ThePrinterFontIsSevenAndAHalfPointsAtThePrintersResolution) {
    struct Case {
        std::optional<int> dpi;
        int32_t height;
    };
    const Case cases[] = {{600, -63}, {300, -31}, {1200, -125},
                          {96, -10},  {0, -62},   {std::nullopt, -62}};
    // The height is 7.5 / 72 of the resolution, rounded and negated: 600 gives 62.5 and so -63,
    // 300 gives 31.25 and so -31. A resolution of 0 counts as none and takes the fixed -62. The -1
    // in the message only marks a missing value.
    for (const Case& c : cases)
        EXPECT_EQ(ViewerSettings::PrinterHeight(c.dpi), c.height) << c.dpi.value_or(-1);
}

TEST_F(ViewerModelTest, StoredFontsAreReadWithTheirFaceCutToThirtyOneCharacters) {
    PutProfile("[Font]\r\nHeight=-16\r\nWeight=700\r\nItalic=1\r\nUnderline=0\r\n"
               "PitchAndFamily=34\r\nFaceName=An Extraordinarily Long Typeface Name\r\n"
               "[PrintFont]\r\nHeight=-40\r\n");
    ViewerSettings settings;
    // The resolution given here would make the printer font -63 high, but the stored -40 wins over
    // it.
    settings.Load(profile_, 600);
    // Thirty-one characters and the closing null fill the 32 places of a Windows LOGFONT face
    // name, hence the cut after "Typefac".
    EXPECT_EQ(settings.displayFont,
              (LogFont{-16, 700, 1, 0, 34, "An Extraordinarily Long Typefac"}));
    // A section with a height but nothing else takes "System" and zeros.
    EXPECT_EQ(settings.printerFont, (LogFont{-40, 0, 0, 0, 0, "System"}));
}

TEST_F(ViewerModelTest, OnlyChangedTabStopsAndWordWrapAreWrittenBackFontsAlways) {
    // The blanks around the equals sign are there on purpose: rewriting the line would lose them
    // and show up in the comparison.
    const std::string start = "[Settings]\r\nWindowPos=0,1,-1,-1,-1,-1,1,2,3,4\r\n"
                              "TabStops = 40\r\nWordWrap=0\r\n";
    PutProfile(start);
    ViewerSettings unchanged;
    unchanged.Load(profile_, std::nullopt);
    EXPECT_EQ(unchanged.tabStops, 40);
    unchanged.Save(profile_);
    const std::string fonts = "[Font]\r\nHeight=-13\r\nWeight=400\r\nItalic=0\r\nUnderline=0\r\n"
                              "PitchAndFamily=49\r\nFaceName=Courier New\r\n"
                              "[PrintFont]\r\nHeight=-62\r\nWeight=400\r\nItalic=0\r\n"
                              "Underline=0\r\nPitchAndFamily=49\r\nFaceName=Courier New\r\n";
    // The settings' lines stay as they were, blanks included.
    EXPECT_EQ(Profile(), start + fonts);

    ViewerSettings changed;
    changed.Load(profile_, std::nullopt);
    changed.tabStops = 64;
    // Only the TabStops line is rewritten, now without its blanks. The font sections are written
    // again with equal values in their old places, so they appear once.
    changed.Save(profile_);
    EXPECT_EQ(Profile(), "[Settings]\r\nWindowPos=0,1,-1,-1,-1,-1,1,2,3,4\r\n"
                         "TabStops=64\r\nWordWrap=0\r\n" +
                             fonts);

    ViewerSettings wrapped;
    wrapped.Load(profile_, std::nullopt);
    wrapped.wordWrap = 1;
    wrapped.Save(profile_);
    EXPECT_EQ(platform::profile::GetString(profile_, "Settings", "WordWrap", ""), "1");
    // This object loaded 64 and left it alone, so saving the word wrap must not disturb the tab
    // stops stored before.
    EXPECT_EQ(platform::profile::GetString(profile_, "Settings", "TabStops", ""), "64");
}

TEST_F(ViewerModelTest, SettingsNeverLoadedLeaveTheUsersFontsAlone) {
    // A batch run that ends by itself saves the settings at exit without
    // having loaded them.
    const std::string start = "[Font]\r\nHeight=-16\r\nWeight=700\r\nItalic=0\r\nUnderline=0\r\n"
                              "PitchAndFamily=49\r\nFaceName=Lucida Console\r\n";
    PutProfile(start);
    ViewerSettings notLoaded;
    // Had the defaults been written here, Courier New would have replaced the user's Lucida
    // Console.
    notLoaded.Save(profile_);
    EXPECT_EQ(Profile(), start);
}

TEST(SetTabStopsTest, OneToSixteenCharactersStoredInDialogUnits) {
    struct Case {
        int characters;
        bool accepted;
    };
    const Case cases[] = {{0, false}, {1, true}, {8, true}, {16, true}, {17, false}, {-1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CSetTabStops::Accepts(c.characters), c.accepted) << c.characters;
    // Both conversions use four units to a character: 16 * 4 = 64 and 32 / 4 = 8.
    EXPECT_EQ(CSetTabStops::DialogUnits(16), 64);
    EXPECT_EQ(CSetTabStops::Characters(32), 8);
}

TEST(TolvaneDocTest, LinesLoseTheirCrLfInTheWidgetAndGetItBackOnSave) {
    struct Case {
        const char* file;
        const char* widget;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\r\nb", "a\nb"},
        {"", ""},
        {"\r\n\r\n", "\n\n"},
    };
    // Each row is checked in both directions, so a file opened and saved unchanged keeps its
    // bytes. A last line without CR LF does not gain one.
    for (const Case& c : cases) {
        EXPECT_EQ(CTolvaneDoc::WidgetText(c.file), c.widget) << c.file;
        EXPECT_EQ(CTolvaneDoc::FileBytes(c.widget), c.file) << c.file;
    }
    // A CR alone is a byte of the text.
    EXPECT_EQ(CTolvaneDoc::WidgetText("a\rb\r\n"), "a\rb\n");

    CTolvaneDoc doc;
    EXPECT_EQ(doc.Title(), "Untitled");
    doc.SetPathName("/p/options.err");
    EXPECT_EQ(doc.Title(), "/p/options.err");
}

TEST(TolvaneDocTest, OnlyInsuranceReportsInPortraitAskFirst) {
    struct Case {
        const char* path;
        bool landscape;
        bool asks;
    };
    const Case cases[] = {
        {"/p/cvx/112504.i01", false, true},  {"/p/cvx/112504.I99", false, true},
        {"/p/cvx/112504.i01", true, false},  {"/p/archive/ub112504.sum", false, false},
        {"/p/cvx/112504.i1", false, false},  {"/p/cvx/report.x01", false, false},
        {"/p/cvxi01", false, true},          {"", false, false},
        {"/p/cvx/112504.ia1", false, false},
    };
    // The path must end in "i" or "I" and two digits, and landscape must be off. No dot is asked
    // for, so "/p/cvxi01" counts, while ".i1" and ".ia1" lack a digit. A path too short for the
    // ending, such as the empty one, does not ask.
    for (const Case& c : cases)
        EXPECT_EQ(AsksAboutPortrait(c.path, c.landscape), c.asks)
            << c.path << (c.landscape ? " landscape" : " portrait");
}

TEST_F(ViewerModelTest, PageSetupDefaultsGivePageThreeItsFileAndNumber) {
    CPageSetupDlg pages;
    // The profile is still empty, so the texts and times checked here are the built-in defaults.
    pages.LoadSettings(profile_);
    EXPECT_EQ(pages.FormatHeader(0, "/p/cvx/112504.i01", 3), "File: /p/cvx/112504.i01");
    EXPECT_EQ(pages.FormatFooter(0, "/p/cvx/112504.i01", 3), "Page: 3");
    EXPECT_EQ(pages.Values().headerTime, 0);
    EXPECT_EQ(pages.Values().footerTime, 0);
}

TEST(PageTemplateTest, OnlyTheFirstOfEachTokenIsReplacedPageBeforeFile) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"&p of &p", "7 of &p"},
        {"No tokens here", "No tokens here"},
        {"&f &f", "r.txt &f"},
        {"", ""},
        // The page goes in first, so a file name holding "&p" stays as it is.
        {"&f / &p", "r.txt / 7"},
        {"&&p", "&7"},
    };
    // There is no escape for "&": in "&&p" the first one is plain text and the rest is the page
    // token.
    for (const Case& c : cases)
        EXPECT_EQ(FillPageTemplate(c.text, "r.txt", 7), c.expected) << c.text;
    // With the file put in first, the text would be "a&pb-&p" and the page would land inside the
    // name, giving "a2b-&p".
    EXPECT_EQ(FillPageTemplate("&f-&p", "a&pb", 2), "a&pb-2");
}

TEST_F(ViewerModelTest, PageSetupWritesOnlyWhatChanged) {
    CPageSetupDlg pages;
    pages.LoadSettings(profile_);
    // The dialog cancelled: nothing changes.
    pages.SaveSettings(profile_);
    EXPECT_EQ(Profile(), "");

    CPageSetupDlg::Fields edited = pages.Values();
    edited.footer = "Sheet &p";
    // Accept takes the edited values into the dialog; the profile changes only at SaveSettings,
    // which compares them with what was loaded.
    pages.Accept(edited);
    pages.SaveSettings(profile_);
    EXPECT_EQ(Profile(), "[PageSetup]\r\nFooter=Sheet &p\r\n");

    // A new dialog takes the stored footer as its starting value. Saving it afterwards therefore
    // adds HeaderTime alone and leaves the Footer line as it is.
    CPageSetupDlg next;
    next.LoadSettings(profile_);
    EXPECT_EQ(next.FormatFooter(0, "x", 4), "Sheet 4");
    CPageSetupDlg::Fields times = next.Values();
    times.headerTime = 1;
    next.Accept(times);
    next.SaveSettings(profile_);
    EXPECT_EQ(Profile(), "[PageSetup]\r\nFooter=Sheet &p\r\nHeaderTime=1\r\n");
}

TEST(AboutBoxTest, FieldsTakeTheMachinesValuesInKilobytes) {
    platform::sysinfo::CSysInfo info;
    info.operatingSystem = "Debian GNU/Linux 12 (bookworm) Linux 6.1.0";
    info.processorName = "Example CPU @ 3.00GHz";
    info.totalPhysical = 17179869184ull; // 16 GB: past 32 bits
    info.availablePhysical = 1048576000ull;
    // Sizes arrive in bytes and are divided by 1024: 17179869184 becomes 16777216 KB and
    // 5368709120 becomes 5242880 KB. The first is past 32 bits, so a narrower type on the way
    // would spoil it.
    const AboutBoxFields f = CAboutBox::Fields(info, 5368709120ll, "/srv/practice");
    EXPECT_EQ(f.title, "About Pellora Claims Claim Processor");
    EXPECT_EQ(f.productTitle, "Pellora Claims Claim Processor");
    EXPECT_EQ(f.version, GetVersionString());
    EXPECT_EQ(f.build, GetBuildNumber());
    EXPECT_EQ(f.versionDate, GetVersionDate());
    EXPECT_EQ(f.operatingSystem, info.operatingSystem);
    // No browser version on this platform: no value, and the row is left out.
    EXPECT_EQ(f.browser, "");
    EXPECT_EQ(f.processor, "Example CPU @ 3.00GHz");
    EXPECT_EQ(f.physicalMemory, "16777216 KB Total");
    EXPECT_EQ(f.availableMemory, "1024000 KB Free");
    EXPECT_EQ(f.diskSpace, "5242880 KB Free");
    EXPECT_EQ(f.workingDirectory, "/srv/practice");

    // A negative disk size means that none could be found out, which is shown in words rather than
    // as a number.
    EXPECT_EQ(CAboutBox::Fields(info, -1, "/srv/practice").diskSpace, "Unavailable");
    // The version's numbers are stored from the highest index down: 6, 0 and 2900 at places 3, 2
    // and 1 read "6.0.2900". Place 0 does not appear in the text.
    info.browserVersion[3] = 6; // first number
    info.browserVersion[2] = 0;
    info.browserVersion[1] = 2900;
    EXPECT_EQ(CAboutBox::Fields(info, 0, "/").browser, "6.0.2900");
}

} // namespace
} // namespace corvix
