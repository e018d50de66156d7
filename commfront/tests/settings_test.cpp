// The front end's two settings files: Corvlink.ini through the shared
// communication record, corvix1.ini through the front end's own record.
#include "claims/tables/modem_options.h"
#include "commfront/app_options.h"
#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace {

using platform::prompt::Icon;
using platform::prompt::ScriptedPrompter;
using testsupport::common::TempDir;

// Loads a file with odd values and saves it again. What Load accepts and what Save writes differ
// in places, so both are checked.
TEST(FrontEndCommunicationSettings, ReadsExactKeysAndSavesPrivately) {
    TempDir dir;
    // Keys match by exact case: userid and baudrate come first in the file, yet UserID and
    // BaudRate supply the values. The blanks around Bob are dropped.
    dir.Put("Corvlink.ini", "userid=lower\r\n"
                            "UserID=  Bob \r\n"
                            "Password=secret\r\n"
                            "WindowsOpt=yes\r\n"
                            "SendViaCorvix=YESPLEASE\r\n"
                            "RedialWait=-5\r\n"
                            "OutsideTown=-1\r\n"
                            "SendOverInternet=1\r\n"
                            "baudrate=1200\r\n"
                            "BaudRate=28800e\r\n");
    corvix::CModemOptions options(dir.path());
    options.Load();
    EXPECT_EQ(options.UserID, "Bob");
    // The word is compared by case but not as a whole: yes gives 0 here, while YESPLEASE gives 1
    // below.
    EXPECT_EQ(options.WindowsOpt, 0);
    EXPECT_EQ(options.SendViaCorvix, 1);
    // A negative wait survives loading and becomes 0 in the saved file. OutsideTown keeps its -1
    // both ways, because there it is a state of its own: the worker refuses to start on it until
    // Yes or No is chosen.
    EXPECT_EQ(options.RedialWait, -5);
    EXPECT_EQ(options.OutsideTown, -1);
    // Upper-cased on loading, so 28800e and 28800E are one value.
    EXPECT_EQ(options.BaudRate, "28800E");

    ASSERT_TRUE(options.Save());
    // The file is rewritten in the record's order, not merged: userid and baudrate are gone, and
    // keys the input lacked appear with their defaults, such as RedialAttempts=2.
    EXPECT_EQ(dir.Read("Corvlink.ini"), "ExtraSettings=\r\n"
                                        "BaudRate=28800E\r\n"
                                        "UserID=Bob\r\n"
                                        "Password=secret\r\n"
                                        "ClientName=\r\n"
                                        "ComPort=Auto-Detect\r\n"
                                        "ModemType=Default Config (Most modems)\r\n"
                                        "OutsideTown=-1\r\n"
                                        "WindowsOpt=NO\r\n"
                                        "SendViaCorvix=YES\r\n"
                                        "Extension=\r\n"
                                        "RedialAttempts=2\r\n"
                                        "RedialWait=0\r\n"
                                        "PhoneNumber=\r\n"
                                        "SendOverInternet=1\r\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Corvlink.ini").c_str(), &st), 0);
    // The file holds the password in plain text, so the mode leaves it to its owner. The mask
    // drops the file-type bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A file as the claims processor writes it, with keys the front end does not
// know.
constexpr const char* kClaimsFile = "[Setup]\r\n"
                                    "ClaimDir=/data/claims\r\n"
                                    "InputFileFormat=837i\r\n"
                                    "HIPAAProviderIdType=EIN\r\n"
                                    "Process=MAYBE\r\n"
                                    "NameVsOrg=org\r\n"
                                    "Specialty=WHAT\r\n"
                                    "PaperVsNotify=SAVE\r\n"
                                    "UBPatientNameOrder=first\r\n"
                                    "PrinterModel=ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n"
                                    "DefaultPc=QX\r\n"
                                    "doEdits=NO\r\n"
                                    "TextEditor=   \r\n"
                                    "SpecialHandling1=UNM_PIN,GRP_SOURCE=BA02\r\n"
                                    "[Other]\r\n"
                                    "Kept=1\r\n";

// Takes the record through one file that mixes valid words, unknown words, overlong values and a
// blank one.
TEST(FrontEndProgramOptions, ReadsWordsAndWidthsAsTheFrontEndDoes) {
    TempDir dir;
    dir.Put("corvix1.ini", kClaimsFile);
    ScriptedPrompter prompter;
    corvlink::CAppOptions options(dir.path(), prompter);
    options.Reset();
    // A false result does not mean an empty record: Load goes on past a word it does not know, and
    // the values below come from this same call.
    EXPECT_FALSE(options.Load()); // two unknown words
    EXPECT_EQ(options.ErrorCount(), 2);
    // The closing slash is added by Load; the file has none.
    EXPECT_EQ(options.ClaimDir, "/data/claims/");
    EXPECT_EQ(options.CorvixDir, ""); // neither the key nor an earlier directory
    // MAYBE leaves Process at 1, the value it also has when there is no file.
    EXPECT_EQ(options.Process, 1);
    EXPECT_EQ(options.NameVsOrg, 1);
    EXPECT_EQ(options.Specialty, 0);
    EXPECT_EQ(options.PaperVsNotify, 0);
    EXPECT_EQ(options.UBPatientNameOrder, 1);
    // -99 stands for an order key that is absent. Save writes it as LAST, so after one save the
    // key is no longer absent.
    EXPECT_EQ(options.UBInsuredNameOrder, -99);
    // Text is cut to the width of its field without counting as an error: 26 letters become 19,
    // and QX below becomes Q.
    EXPECT_EQ(options.PrinterModel, "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(options.DefaultPc, "Q");
    EXPECT_EQ(options.doEdits, 0);
    EXPECT_EQ(options.Lpt, "prn");
    // A value of blanks counts as none and gives the default, as the absent CommProgram key does.
    EXPECT_EQ(options.TextEditor, "write.exe");
    EXPECT_EQ(options.CommProgram, "rpk.exe");
    EXPECT_EQ(options.SpecialHandling1.UnmPin, 1);
    // One SpecialHandling1 value carries several settings split at commas. UNM_PIN is a plain
    // switch, and the digits of BA02 become the number 2.
    EXPECT_EQ(options.SpecialHandling1.GrpSource, 2);
    // Unknown words are counted, not shown; the caller has to look at the result or at ErrorCount.
    EXPECT_TRUE(prompter.History().empty());
}

// Loads from the start folder and saves into another one, whose file has values of its own. The
// two files differ in InputFileFormat and Kept, which shows whose keys survive.
TEST(FrontEndProgramOptions, SavesIntoTheProgramFolderKeepingOtherKeys) {
    TempDir start;
    TempDir program;
    start.Put("corvix1.ini", kClaimsFile);
    program.Put("corvix1.ini", "[Setup]\r\n"
                               "InputFileFormat=NSF\r\n"
                               "HIPAAFederalTaxIdType=SSN\r\n"
                               "PaperVsNotify=SAVE\r\n"
                               "[Other]\r\n"
                               "Kept=2\r\n");
    ScriptedPrompter prompter;
    corvlink::CAppOptions options(start.path(), prompter);
    options.Reset();
    options.Load();
    // This field picks the folder Save writes to. The file just loaded has no CorvixDir key, so it
    // is set by hand.
    options.CorvixDir = program.path() + "/";
    ASSERT_TRUE(options.Save());
    EXPECT_EQ(options.ProgramDirectory(), program.path() + "/");
    EXPECT_EQ(start.Read("corvix1.ini"), kClaimsFile); // untouched
    // Save merges into the target file. Lines already there keep their place and value (NSF,
    // Kept=2), and the record's keys are added at the end of [Setup], before [Other]. The start
    // folder's unknown keys are not carried over: HIPAAProviderIdType does not appear.
    EXPECT_EQ(program.Read("corvix1.ini"), "[Setup]\r\n"
                                           "InputFileFormat=NSF\r\n"
                                           "HIPAAFederalTaxIdType=SSN\r\n"
                                           "PaperVsNotify=SAVE\r\n"
                                           "ClaimDir=/data/claims/\r\n"
                                           "ClaimFileName=\r\n"
                                           "Lpt=prn\r\n"
                                           "PrinterModel=ABCDEFGHIJKLMNOPQRS\r\n"
                                           "PrintFixedFont=\r\n"
                                           "PrintCompress=\r\n"
                                           "PrintReset=\r\n"
                                           "NameVsOrg=ORG\r\n"
                                           "PhysNameOrder=LAST\r\n"
                                           "RefPhysNameOrder=LAST\r\n"
                                           "ClaimFileNameUb=\r\n"
                                           "UBPatientNameOrder=FIRST\r\n"
                                           "UBRespPartyNameOrder=LAST\r\n"
                                           "UBInsuredNameOrder=LAST\r\n"
                                           "UBAttendPhysNameOrder=LAST\r\n"
                                           "UBOtherPhysNameOrder=LAST\r\n"
                                           "DefaultPc=Q\r\n"
                                           "doEdits=NO\r\n"
                                           "NSFInput=NO\r\n"
                                           "Process=YES\r\n"
                                           "Upload=NO\r\n"
                                           "Specialty=DOCTOR.DAT\r\n"
                                           "SpecialHandling1=UNM_PIN,GRP_SOURCE=BA02\r\n"
                                           "SpecialHandling2=\r\n"
                                           "CorvixDir=" +
                                               program.path() +
                                               "/\r\n"
                                               "TextEditor=write.exe\r\n"
                                               "CommProgram=rpk.exe\r\n"
                                               "[Other]\r\n"
                                               "Kept=2\r\n");

    // The next load reads the file of the program folder.
    EXPECT_EQ(options.SettingsPath(), program.path() + "/corvix1.ini");
    // Clearing the record must not lose the program folder, or Load would go back to the start
    // folder's file.
    options.Reset();
    options.Load();
    EXPECT_EQ(options.Process, 1);
    EXPECT_EQ(options.ClaimDir, "/data/claims/");
    // Process and ClaimDir would read the same from the start folder's file; the CorvixDir key
    // exists in this one.
    EXPECT_EQ(options.CorvixDir, program.path() + "/");
}

// An absent file is not an error: Load returns true and resets the record itself, with no Reset
// call before it.
TEST(FrontEndProgramOptions, AMissingFileResetsTheRecord) {
    TempDir dir;
    ScriptedPrompter prompter;
    corvlink::CAppOptions options(dir.path(), prompter);
    // Both values differ from the defaults, so a Load that left the record alone would be noticed.
    options.ClaimDir = "/x/";
    options.Process = 0;
    EXPECT_TRUE(options.Load());
    EXPECT_EQ(options.ClaimDir, "");
    EXPECT_EQ(options.Process, 1);
    EXPECT_EQ(options.PhysNameOrder, -99);
}

// Runs one SpecialHandling1 value per case through Load and compares the three parsed fields and
// the boxes shown.
TEST(FrontEndProgramOptions, SpecialHandling1ShowsTheFrontEndsTexts) {
    const std::string improperPin =
        "ERROR: PIN_SOURCE has improper format. Must be followed by '=' then by 'FA023', "
        "'CA028' or 'BA0' followed by 2,6,9,10, or 12 to 17 or 'x'. Contact Corvix for "
        "instructions.";
    const std::string both = "WARNING: SKIP_PIN_OVERWRITE cannot be entered at the same time "
                             "as PIN_SOURCE. Call Corvix for instructions.";
    const std::string badCont =
        "ERROR: CONT has improper format. Must be followed by '=' then by a string surrounded "
        "by double quotes indicating what marks a continued claim. Contact Pellora Claims for "
        "instructions.";
    struct Case {
        const char* value;
        // The pin is the number after BA0, -1 for FA023, and 18 where no valid source is given.
        int32_t skipCheck, skipOverwrite, pin;
        std::vector<std::string> boxes;
    };
    // BA011 is outside the accepted numbers (10, then 12 to 17), so it leaves 18 and shows a box.
    // BA015 gives 15 even in small letters. Conflicting options show a warning but are both still
    // stored.
    const Case cases[] = {
        {"PIN_SOURCE=BA011", 0, 0, 18, {improperPin}},
        {"PIN_SOURCE=ba015", 0, 0, 15, {}},
        {"SKIP", 1, 0, 18, {}},
        // The lone word counts only as written in capitals.
        {"skip", 0, 0, 18, {}},
        {"SKIP_PIN_OVERWRITE,PIN_SOURCE=FA023", 0, 1, -1, {both}},
        {"CONT", 0, 0, 18, {badCont}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TempDir dir;
        dir.Put("corvix1.ini", std::string("[Setup]\r\nSpecialHandling1=") + c.value + "\r\n");
        ScriptedPrompter prompter;
        corvlink::CAppOptions options(dir.path(), prompter);
        // Unlike the unknown words of other keys, mistakes in this value are shown at once, during
        // the load.
        options.Load();
        EXPECT_EQ(options.SpecialHandling1.SkipPinCheck, c.skipCheck);
        EXPECT_EQ(options.SpecialHandling1.SkipPinOverwrite, c.skipOverwrite);
        EXPECT_EQ(options.SpecialHandling1.PinSource, c.pin);
        // Compares the whole list, so a box too many fails as well as a missing one.
        EXPECT_EQ(prompter.Texts(), c.boxes);
        for (const auto& shown : prompter.History())
            EXPECT_EQ(shown.icon, Icon::Warning);
    }
}

} // namespace
