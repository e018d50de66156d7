// The options record over corvix1.ini texts: the fields it gives, the setup
// errors it writes to options.err, and what Save writes back.
#include "claims/tables/app_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "claims/shell/continuation.h"
#include "claims/shell/shell_process.h"
#include "platform/profile/profile.h"
#include "testsupport/claims/setup_errors.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using platform::prompt::Answer;

// Every key a complete file needs for a print-image practice.
const char kComplete[] = "[Setup]\r\n"
                         "ClaimDir=/data/claims\r\n"
                         "InputFileFormat=Print\r\n"
                         "UBPatientNameOrder=LAST\r\n"
                         "UBPatientNameType=PERSON\r\n"
                         "UBRespPartyNameOrder=FIRST\r\n"
                         "UBRespPartyNameType=PER\r\n"
                         "UBInsuredNameOrder=last\r\n"
                         "UBInsuredNameType=ORGANIZATION\r\n"
                         "UBAttendPhysNameOrder=LAST\r\n"
                         "UBAttendPhysNameType=MATCHED\r\n"
                         "UBOtherPhysNameOrder=LAST\r\n"
                         "UBOtherPhysNameType=org\r\n"
                         "UBOtherPhysBNameOrder=FIRST\r\n"
                         "UBOtherPhysBNameType=PERSON\r\n"
                         "HIPAAPatientRelationCode=HIPAA\r\n"
                         "HIPAAFederalTaxIdType=EIN\r\n"
                         "HIPAAProviderIdType=PIN\r\n"
                         "HIPAAAttendPhysIdType=UPIN\r\n"
                         "HIPAAOtherPhysAIdType=SSN\r\n"
                         "HIPAAOtherPhysBIdType=var\r\n";

const char kInitError[] = "Initialization file error! Select Setup in the Process menu and select "
                          "the options you want, then click OK to save the options.";

class AppOptionsTest : public testsupport::claims::ShellFixture {
protected:
    void TearDown() override {
        SetContinuationText("");
        SetAppOptions(nullptr);
        ShellFixture::TearDown();
    }

    std::vector<std::string> SetupErrors() const {
        return testsupport::claims::UnwrapSetupErrors(Read("options.err"));
    }
};

// ---- loading ---------------------------------------------------------------------------

struct LoadCase {
    const char* name;
    std::string ini; // empty: no file at all
    bool result;
    std::vector<std::string> errors; // options.err, in order
    int counted;                     // ErrorPreProc afterwards
    std::function<void(const CAppOptions&)> check;
};

TEST_F(AppOptionsTest, LoadTable) {
    const std::string complete = kComplete;
    std::string withBadFormat = complete;
    withBadFormat.replace(withBadFormat.find("InputFileFormat=Print"), 21, "InputFileFormat=XML");
    const std::vector<LoadCase> cases = {
        {"complete",
         complete,
         true,
         {},
         0,
         [&](const CAppOptions& o) {
             EXPECT_EQ(o.ClaimDir, "/data/claims/");
             EXPECT_EQ(o.CorvixDir, dir_ + "/");
             EXPECT_EQ(o.InputFileFormat, 0);
             EXPECT_EQ(o.NameFormats[kPatientName].order, 0);
             EXPECT_EQ(o.NameFormats[kRespPartyName].order, 1);
             EXPECT_EQ(o.NameFormats[kRespPartyName].type, 0); // "PER"
             EXPECT_EQ(o.NameFormats[kInsuredName].order, 0);  // names ignore case
             EXPECT_EQ(o.NameFormats[kInsuredName].type, 1);
             EXPECT_EQ(o.NameFormats[kAttendPhysName].type, 2);
             EXPECT_EQ(o.NameFormats[kOperPhysName].type, 1);
             EXPECT_EQ(o.NameFormats[kOtherPhysName].order, 1);
             EXPECT_EQ(o.HIPAAPatientRelationCode, 1);
             EXPECT_EQ(o.HIPAAFederalTaxIdType, kIdEin);
             EXPECT_EQ(o.HIPAAProviderIdType, kIdPin);
             EXPECT_EQ(o.HIPAAAttendPhysIdType, kIdUpin);
             EXPECT_EQ(o.HIPAAOtherPhysAIdType, kIdSsn);
             EXPECT_EQ(o.HIPAAOtherPhysBIdType, kIdVaries);
             // Keys that are missing take their defaults.
             EXPECT_EQ(o.TextEditor, "write.exe");
             EXPECT_EQ(o.CommProgram, "rpk.exe");
             EXPECT_EQ(o.Lpt, "PRN");
             EXPECT_EQ(o.Process, 1);
             EXPECT_EQ(o.Upload, 0);
             EXPECT_EQ(o.doEdits, 1);
             EXPECT_EQ(o.PhysNameOrder, -99);
             EXPECT_EQ(o.Specialty, 0);
             EXPECT_EQ(o.PaperVsNotify, kPaperPaper);
             EXPECT_EQ(o.PinSource, 18);
             EXPECT_EQ(o.GrpSource, -1);
             EXPECT_EQ(o.HIPAAPaperEOBRequested, 0);
         }},
        {"no file",
         "",
         false,
         {"The claims folder is missing.", "The patient name format is missing.",
          "The responsible party name format is missing.", "The insured name format is missing.",
          "The attending physician name format is missing.",
          "The operating physician name format is missing.",
          "The other physician name format is missing.",
          "The responsible party name type is missing.", "The insured name type is missing.",
          "The attending physician name type is missing.",
          "The other physician name type is missing.",
          "The patient relationship code type is missing.", "The federal tax ID type is missing.",
          "The provider ID type is missing.", "The attending physician ID type is missing.",
          "The operating physician ID type is missing.", "The other physician ID type is missing.",
          kInitError},
         1,
         [&](const CAppOptions& o) {
             EXPECT_EQ(o.ClaimDir, "");
             EXPECT_EQ(o.NameFormats[kPatientName].type, 0);
             EXPECT_EQ(o.NameFormats[kOperPhysName].type, 0);
             EXPECT_EQ(o.NameFormats[kInsuredName].type, 3);
         }},
        {"837i needs no names or HIPAA types",
         "[Setup]\r\nClaimDir=c:\\claims\\\r\nInputFileFormat=837I\r\n",
         true,
         {},
         0,
         [](const CAppOptions& o) {
             EXPECT_EQ(o.InputFileFormat, 2);
             EXPECT_EQ(o.ClaimDir, "c:\\claims\\"); // a Windows spelling keeps its separator
         }},
        {"NSF needs no name formats",
         "[Setup]\r\nClaimDir=/"
         "c\r\nInputFileFormat=nsf\r\nUBRespPartyNameType=PER\r\nUBInsuredNameType=PER\r\n"
         "UBAttendPhysNameType=PER\r\nUBOtherPhysBNameType=PER\r\nHIPAAPatientRelationCode=NSF\r\n",
         false,
         {"The federal tax ID type is missing.", "The provider ID type is missing.",
          "The attending physician ID type is missing.",
          "The operating physician ID type is missing.", "The other physician ID type is missing.",
          kInitError},
         1,
         [](const CAppOptions& o) { EXPECT_EQ(o.HIPAAPatientRelationCode, 0); }},
        {"an organisation's name needs no format",
         [&] {
             std::string ini = complete;
             for (const char* key :
                  {"UBInsuredNameOrder=last\r\n", "UBOtherPhysNameOrder=LAST\r\n"})
                 ini.erase(ini.find(key), std::string(key).size());
             return ini;
         }(),
         true,
         {},
         0,
         [](const CAppOptions& o) {
             EXPECT_EQ(o.NameFormats[kInsuredName].order, 3);
             EXPECT_EQ(o.NameFormats[kInsuredName].type, 1);
         }},
        {"a person's name still needs one",
         [&] {
             std::string ini = complete;
             const std::string key = "UBOtherPhysBNameOrder=FIRST\r\n";
             ini.erase(ini.find(key), key.size());
             return ini;
         }(),
         false,
         {"The other physician name format is missing.", kInitError},
         1,
         [](const CAppOptions& o) { EXPECT_EQ(o.NameFormats[kOtherPhysName].order, 3); }},
        {"bad enumerations",
         withBadFormat + "Specialty=BOGUS\r\nPhysNameOrder=MIDDLE\r\n",
         false,
         {"***ERROR***  corvix1.ini: InputFileFormat must be one of 'NSF', '837i', or 'Print'. "
          "Select Setup in the "
          "Process menu to correct.",
          "***ERROR***  corvix1.ini: PhysNameOrder must be one of 'FIRST', or 'LAST'. Select Setup "
          "in the Process "
          "menu to correct.",
          "***ERROR***  corvix1.ini: Specialty must be one of 'LOOKUP', or 'DOCTOR.DAT'. Change "
          "only with program "
          "distributor approval. Edit corvix1.ini to correct."},
         3,
         [](const CAppOptions& o) {
             EXPECT_EQ(o.InputFileFormat, 0);
             EXPECT_EQ(o.Specialty, 0);
             EXPECT_EQ(o.PhysNameOrder, -99);
         }},
        {"first of duplicated keys wins",
         "[Setup]\r\nInputFileFormat=BAD\r\n" + complete.substr(9),
         false,
         {"***ERROR***  corvix1.ini: InputFileFormat must be one of 'NSF', '837i', or 'Print'. "
          "Select Setup in the "
          "Process menu to correct."},
         1,
         nullptr},
        {"blank and present keys",
         complete +
             "Process=\r\nUpload=  \r\ndoEdits=off\r\nTextEditor=\r\nHIPAAProviderSigOnFile=on\r\n"
             "HIPAAPaperEOBRequested=True\r\nSpecialty=lookup\r\nRefPhysNameOrder=\r\n",
         true,
         {},
         0,
         [](const CAppOptions& o) {
             EXPECT_EQ(o.Process, 1); // blank: the default
             EXPECT_EQ(o.Upload, 0);
             EXPECT_EQ(o.doEdits, 0);
             EXPECT_EQ(o.TextEditor, ""); // present, so not the default
             EXPECT_EQ(o.HIPAAProviderSigOnFile, 1);
             EXPECT_EQ(o.HIPAAPaperEOBRequested, 1);
             EXPECT_EQ(o.Specialty, 1);
             EXPECT_EQ(o.RefPhysNameOrder, -99); // empty: the default, no error
         }},
        {"widths",
         complete + "PrinterModel=ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\nDefaultPc=49\r\n",
         true,
         {},
         0,
         [](const CAppOptions& o) {
             EXPECT_EQ(o.PrinterModel, "ABCDEFGHIJKLMNOPQRS");
             EXPECT_EQ(o.DefaultPc, "4");
         }},
        {"SpecialHandling2 warns without counting",
         complete + "SpecialHandling2=ALT\r\n",
         true,
         {"***WARNING***  SpecialHandling2 is for a special case. Change only with program "
          "distributor approval. "
          "Select Setup in the Process menu if incorrect."},
         0,
         [](const CAppOptions& o) { EXPECT_EQ(o.SpecialHandling2, "ALT"); }},
        {"SpecialHandling2 of 0 is quiet",
         complete + "SpecialHandling2=0\r\n",
         true,
         {},
         0,
         nullptr},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Path("corvix1.ini"));
        std::filesystem::remove(Path("options.err"));
        LogCounters().Reset();
        if (!c.ini.empty()) Put("corvix1.ini", c.ini);
        CAppOptions options;
        EXPECT_EQ(options.Load(), c.result);
        EXPECT_EQ(SetupErrors(), c.errors);
        EXPECT_EQ(LogCounters().errorPreProc, c.counted);
        if (c.check) c.check(options);
    }
    // Every setup error went to the process log as well.
    EXPECT_NE(Read("corvix.out").find("The claims folder is missing."), std::string::npos);
}

// The run's steps read the options as last published, whether published
// again with another record, withdrawn, or put back by a process reset.
TEST_F(AppOptionsTest, PublishedOptionsAreReadAsLastPublished) {
    CAppOptions first;
    first.InputFileFormat = 1;
    first.ClaimDir = "/first";
    CAppOptions second;
    second.InputFileFormat = 2;
    second.ClaimDir = "/second";
    const CAppOptions& defaults = PublishedOrDefaultOptions();
    EXPECT_EQ(AppOptions(), nullptr);
    EXPECT_EQ(defaults.InputFileFormat, 0);
    EXPECT_TRUE(defaults.ClaimDir.empty());

    struct Step {
        const char* name;
        std::function<void()> act;
        const CAppOptions* published; // null: none, the defaults read
        int format;
        const char* claimDir;
    };
    const std::vector<Step> steps = {
        {"first", [&] { SetAppOptions(&first); }, &first, 1, "/first"},
        {"changed in place", [&] { first.ClaimDir = "/first/changed"; }, &first, 1,
         "/first/changed"},
        {"second", [&] { SetAppOptions(&second); }, &second, 2, "/second"},
        {"withdrawn", [] { SetAppOptions(nullptr); }, nullptr, 0, ""},
        {"first again", [&] { SetAppOptions(&first); }, &first, 1, "/first/changed"},
        {"reset", [] { TheShellProcess().Reset(); }, nullptr, 0, ""},
        {"second after the reset", [&] { SetAppOptions(&second); }, &second, 2, "/second"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(AppOptions(), step.published) << step.name;
        const CAppOptions& read = PublishedOrDefaultOptions();
        EXPECT_EQ(&read, step.published != nullptr ? step.published : &defaults) << step.name;
        EXPECT_EQ(read.InputFileFormat, step.format) << step.name;
        EXPECT_EQ(read.ClaimDir, step.claimDir) << step.name;
    }
}

TEST_F(AppOptionsTest, PaperVsNotifyRules) {
    const std::pair<const char*, int> cases[] = {
        {"", kPaperPaper},        {"PAPER", kPaperPaper}, {"paper", kPaperPaper},
        {"Notify", kPaperNotify}, {"ERROR", kPaperError}, {"save", kPaperSave},
        {"NEIC", kPaperPaper},
    };
    for (const auto& [value, expected] : cases) {
        Put("corvix1.ini", std::string(kComplete) + "PaperVsNotify=" + value + "\r\n");
        CAppOptions options;
        options.Load();
        EXPECT_EQ(options.PaperVsNotify, expected) << value;
    }
    EXPECT_TRUE(prompter_.History().empty());

    // During a UB-92 run, paper claims turn into notices, with a note.
    Shell().runType = kRunUb92;
    Put("corvix1.ini", std::string(kComplete) + "PaperVsNotify=Paper\r\n");
    CAppOptions options;
    EXPECT_TRUE(options.Load());
    EXPECT_EQ(options.PaperVsNotify, kPaperNotify);
    EXPECT_EQ(prompter_.Texts(),
              (std::vector<std::string>{
                  "Note: UB paper claims cannot currently be sent electronically. You must print "
                  "and send your paper claims from your office. Your setting has been changed."}));
}

TEST_F(AppOptionsTest, LegacyNsfInputIsMigratedInTheFile) {
    Put("corvix1.ini", std::string(kComplete) + "NSFInput=yes\r\n");
    CAppOptions options;
    EXPECT_TRUE(options.Load());
    EXPECT_EQ(options.InputFileFormat, 1);
    std::string ini = Read("corvix1.ini");
    // The migration changes only the two lines; the first InputFileFormat
    // line is rewritten in place.
    std::string expected = kComplete;
    expected.replace(expected.find("InputFileFormat=Print"), 21, "InputFileFormat=NSF");
    expected += "NSFInput=NO\r\n";
    EXPECT_EQ(ini, expected);

    // The next load reads the format as written.
    CAppOptions again;
    EXPECT_TRUE(again.Load());
    EXPECT_EQ(again.InputFileFormat, 1);
}

// ---- SpecialHandling1 -------------------------------------------------------------------

struct SpecialCase {
    const char* value;
    int skipPinCheck, skipPinOverwrite, unmPin, orgSpecialty, pinSource, grpSource;
    const char* continuation;
    const char* written;
    std::vector<std::string> boxes;
};

TEST_F(AppOptionsTest, SpecialHandling1ParseAndCompose) {
    const std::string improperPin =
        "ERROR: PIN_SOURCE has improper format. Must be followed by '=' then by 'FA023', 'CA028' "
        "or 'BA0' followed "
        "by 2,6,9,10, or 12 to 17 or 'x'. Contact Pellora Claims for instructions.";
    const std::string improperGrp =
        "ERROR: GRP_SOURCE has improper format. Must be followed by '=' then by 'FA023', 'CA028' "
        "or 'BA0' followed "
        "by 2,6,9,10, or 12 to 17 or 'x'. Contact Pellora Claims for instructions.";
    const std::string improperCont =
        "ERROR: CONT has improper format. Must be followed by '=' then by a string surrounded by "
        "double quotes "
        "indicating what marks a continued claim. Contact Pellora Claims for instructions.";
    const std::string overwrite = "WARNING: SKIP_PIN_OVERWRITE cannot be entered at the same time "
                                  "as PIN_SOURCE. Call Pellora Claims for "
                                  "instructions.";
    const std::vector<SpecialCase> cases = {
        {"", 0, 0, 0, 0, 18, -1, "", "", {}},
        {"skip", 1, 0, 0, 0, 18, -1, "", "SKIP_PIN_CHECK", {}},
        {"skip_pin_check,unm_pin", 1, 0, 1, 0, 18, -1, "", "SKIP_PIN_CHECK,UNM_PIN", {}},
        {"PIN_SOURCE=BA0x", 0, 0, 0, 0, 18, -1, "", "", {}},
        {"GRP_SOURCE=BA0x", 0, 0, 0, 0, 18, 18, "", "GRP_SOURCE=BA0x", {}},
        {"PIN_SOURCE=BA011", 0, 0, 0, 0, 18, -1, "", "", {improperPin}},
        {"PIN_SOURCE", 0, 0, 0, 0, 18, -1, "", "", {improperPin}},
        {"GRP_SOURCE=XA02", 0, 0, 0, 0, 18, -1, "", "", {improperGrp}},
        {"ORG_SPECIALTY,UNM_PIN,PIN_SOURCE = =FA023,GRP_SOURCE==CA028",
         0,
         0,
         1,
         1,
         23,
         28,
         "",
         "UNM_PIN,ORG_SPECIALTY,PIN_SOURCE=FA023,GRP_SOURCE=CA028",
         {}},
        {"PIN_SOURCE=BA02,GRP_SOURCE=BA017",
         0,
         0,
         0,
         0,
         2,
         17,
         "",
         "PIN_SOURCE=BA02,GRP_SOURCE=BA017",
         {}},
        {"SKIP_PIN_OVERWRITE,PIN_SOURCE=BA09",
         0,
         1,
         0,
         0,
         -1,
         -1,
         "",
         "SKIP_PIN_OVERWRITE",
         {overwrite}},
        {"SKIP_PIN_OVERWRITE,PIN_SOURCE=BA08",
         0,
         1,
         0,
         0,
         -1,
         -1,
         "",
         "SKIP_PIN_OVERWRITE",
         {improperPin}},
        {"CONT=\"page 2\"", 0, 0, 0, 0, 18, -1, "PAGE 2", "CONT=PAGE 2", {}},
        {"UNM_PIN,CONT= continued here",
         0,
         0,
         1,
         0,
         18,
         -1,
         "CONTINUED HERE",
         "UNM_PIN,CONT=CONTINUED HERE",
         {}},
        {"UNM_PIN,CONT", 0, 0, 1, 0, 18, -1, "", "UNM_PIN", {improperCont}},
    };
    for (const SpecialCase& c : cases) {
        SCOPED_TRACE(c.value);
        prompter_ = platform::prompt::ScriptedPrompter();
        Put("corvix1.ini", std::string(kComplete) + "SpecialHandling1=" + c.value + "\r\n");
        CAppOptions options;
        EXPECT_TRUE(options.Load());
        EXPECT_EQ(options.SkipPinCheck, c.skipPinCheck);
        EXPECT_EQ(options.SkipPinOverwrite, c.skipPinOverwrite);
        EXPECT_EQ(options.UnmPin, c.unmPin);
        EXPECT_EQ(options.OrgSpecialty, c.orgSpecialty);
        EXPECT_EQ(options.PinSource, c.pinSource);
        EXPECT_EQ(options.GrpSource, c.grpSource);
        EXPECT_EQ(options.ContinuationText, c.continuation);
        EXPECT_EQ(ContinuationText(), c.continuation); // the run's continuation test uses it
        EXPECT_EQ(prompter_.Texts(), c.boxes);
        ASSERT_TRUE(options.Save()) << options.LastError();
        EXPECT_EQ(
            platform::profile::GetString(Path("corvix1.ini"), "Setup", "SpecialHandling1", "?"),
            c.written);
    }
}

// ---- saving ------------------------------------------------------------------------------

TEST_F(AppOptionsTest, SaveOfANewRecordWritesEveryKeyInOrder) {
    CAppOptions options;
    ASSERT_TRUE(options.Save()) << options.LastError();
    const std::string expected = "[Setup]\r\n"
                                 "ClaimDir=\r\n"
                                 "ClaimFileName=\r\n"
                                 "ClaimFileNameUb=\r\n"
                                 "Lpt=\r\n"
                                 "PrinterModel=\r\n"
                                 "PrintFixedFont=\r\n"
                                 "PrintCompress=\r\n"
                                 "PrintReset=\r\n"
                                 "NameVsOrg=NAME\r\n"
                                 "PhysNameOrder=\r\n"
                                 "RefPhysNameOrder=\r\n"
                                 "DBFileDestination=\r\n"
                                 "UBPatientNameOrder=\r\n"
                                 "UBPatientNameType=PERSON\r\n"
                                 "UBRespPartyNameOrder=\r\n"
                                 "UBRespPartyNameType=\r\n"
                                 "UBInsuredNameOrder=\r\n"
                                 "UBInsuredNameType=\r\n"
                                 "UBAttendPhysNameOrder=\r\n"
                                 "UBAttendPhysNameType=\r\n"
                                 "UBOtherPhysNameOrder=\r\n"
                                 "UBOtherPhysNameType=PERSON\r\n"
                                 "UBOtherPhysBNameOrder=\r\n"
                                 "UBOtherPhysBNameType=\r\n"
                                 "DefaultPc=\r\n"
                                 "doEdits=YES\r\n"
                                 "InputFileFormat=Print\r\n"
                                 "Process=YES\r\n"
                                 "Upload=NO\r\n"
                                 "Specialty=DOCTOR.DAT\r\n"
                                 "SpecialHandling1=\r\n"
                                 "SpecialHandling2=\r\n"
                                 "CorvixDir=" +
                                 dir_ +
                                 "\r\n"
                                 "HIPAAPatientRelationCode=\r\n"
                                 "HIPAAFederalTaxIdType=\r\n"
                                 "HIPAAProviderIdType=\r\n"
                                 "HIPAAAttendPhysIdType=\r\n"
                                 "HIPAAOtherPhysAIdType=\r\n"
                                 "HIPAAOtherPhysBIdType=\r\n"
                                 "HIPAADefaultToFederalTaxId=NO\r\n"
                                 "HIPAAProviderSigOnFile=NO\r\n"
                                 "HIPAARemoveExtraPayerInfo=NO\r\n"
                                 "HIPAAPaperEOBRequested=NO\r\n"
                                 "HIPAAProviderAcceptsAssignment=NO\r\n"
                                 "TextEditor=write.exe\r\n"
                                 "CommProgram=\r\n";
    EXPECT_EQ(Read("corvix1.ini"), expected);
    EXPECT_EQ(options.TextEditor, "write.exe");
}

TEST_F(AppOptionsTest, LoadSaveLoadKeepsEveryValueAndOtherLines) {
    Put("corvix1.ini",
        "; kept\r\n[Other]\r\nKey=1\r\n" + std::string(kComplete) +
            "Unknown=stays\r\nTextEditor=gedit\r\nCommProgram=comm\r\nLpt=LPT2\r\n"
            "PrinterModel=LaserJet\r\nPrintFixedFont=\\x1b(s0P\r\nDBFileDestination=/db\r\n"
            "ClaimFileNameUb=*.ub\r\nClaimFileName=*.hc\r\nDefaultPc=9\r\nProcess=NO\r\nUpload="
            "YES\r\n"
            "doEdits=NO\r\nSpecialty=LOOKUP\r\nPhysNameOrder=FIRST\r\nRefPhysNameOrder=LAST\r\n"
            "PaperVsNotify=SAVE\r\nSpecialHandling2=0\r\nHIPAADefaultToFederalTaxId=YES\r\n"
            "HIPAARemoveExtraPayerInfo=YES\r\nHIPAAProviderAcceptsAssignment=YES\r\n"
            "SpecialHandling1=UNM_PIN,GRP_SOURCE=BA06\r\n");
    CAppOptions first;
    ASSERT_TRUE(first.Load());
    ASSERT_TRUE(first.Save()) << first.LastError();
    std::string ini = Read("corvix1.ini");
    EXPECT_EQ(ini.compare(0, 27, "; kept\r\n[Other]\r\nKey=1\r\n[Se"), 0);
    EXPECT_NE(ini.find("Unknown=stays\r\n"), std::string::npos);
    EXPECT_NE(ini.find("ClaimFileName=\r\n"), std::string::npos); // always written empty
    EXPECT_NE(ini.find("UBRespPartyNameType=PERSON\r\n"),
              std::string::npos); // "PER" saved as "PERSON"
    EXPECT_NE(ini.find("ClaimDir=/data/claims/\r\n"), std::string::npos);

    CAppOptions second;
    ASSERT_TRUE(second.Load());
    EXPECT_EQ(second.ClaimDir, first.ClaimDir);
    EXPECT_EQ(second.TextEditor, "gedit");
    EXPECT_EQ(second.CommProgram, "comm");
    EXPECT_EQ(second.Lpt, "LPT2");
    EXPECT_EQ(second.PrinterModel, "LaserJet");
    EXPECT_EQ(second.PrintFixedFont, "\\x1b(s0P");
    EXPECT_EQ(second.DBFileDestination, "/db");
    EXPECT_EQ(second.ClaimFileNameUb, "*.ub");
    EXPECT_EQ(second.ClaimFileName, "");
    EXPECT_EQ(second.DefaultPc, "9");
    EXPECT_EQ(second.Process, 0);
    EXPECT_EQ(second.Upload, 1);
    EXPECT_EQ(second.doEdits, 0);
    EXPECT_EQ(second.Specialty, 1);
    EXPECT_EQ(second.PhysNameOrder, 1);
    EXPECT_EQ(second.RefPhysNameOrder, 0);
    EXPECT_EQ(second.PaperVsNotify, kPaperSave);
    EXPECT_EQ(second.UnmPin, 1);
    EXPECT_EQ(second.GrpSource, 6);
    EXPECT_EQ(second.HIPAADefaultToFederalTaxId, 1);
    EXPECT_EQ(second.HIPAAProviderSigOnFile, 0);
    EXPECT_EQ(second.HIPAARemoveExtraPayerInfo, 1);
    EXPECT_EQ(second.HIPAAProviderAcceptsAssignment, 1);
    for (int box = 0; box < kNameBoxCount; ++box) {
        EXPECT_EQ(second.NameFormats[box].order, first.NameFormats[box].order) << box;
        EXPECT_EQ(second.NameFormats[box].type, first.NameFormats[box].type) << box;
    }
    EXPECT_EQ(second.HIPAAOtherPhysBIdType, kIdVaries);
    // A second save of the same values changes nothing.
    ASSERT_TRUE(second.Save());
    EXPECT_EQ(Read("corvix1.ini"), ini);
}

TEST_F(AppOptionsTest, UnsetPaperPolicyLeavesTheKeyAlone) {
    Put("corvix1.ini", "[Setup]\r\nPaperVsNotify=odd value\r\n");
    CAppOptions options;
    options.PaperVsNotify = 0;
    ASSERT_TRUE(options.Save());
    EXPECT_EQ(platform::profile::GetString(Path("corvix1.ini"), "Setup", "PaperVsNotify", ""),
              "odd value");
}

TEST_F(AppOptionsTest, FailedSaveIsReportedAndLeavesTheFileWhole) {
    Put("corvix1.ini", kComplete);
    CAppOptions options;
    ASSERT_TRUE(options.Load());
    options.ClaimDir = "/elsewhere/";

    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        return op == platform::fs::Op::Rename ? ENOSPC : 0;
    });
    EXPECT_FALSE(options.Save());
    EXPECT_NE(options.LastError().find("No space left on device"), std::string::npos);
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(Read("corvix1.ini"), kComplete);
    // No temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"claims", "corvix1.ini"}));

    // A file that cannot be read is not replaced either.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        return op == platform::fs::Op::Open ? EACCES : 0;
    });
    EXPECT_FALSE(options.Save());
    EXPECT_NE(options.LastError().find("Permission denied"), std::string::npos);
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(Read("corvix1.ini"), kComplete);

    ASSERT_TRUE(options.Save());
    EXPECT_EQ(options.LastError(), "");
    EXPECT_NE(Read("corvix1.ini").find("ClaimDir=/elsewhere/\r\n"), std::string::npos);
}

TEST_F(AppOptionsTest, SettingsFileIsFoundIgnoringCase) {
    Put("CORVIX1.INI", "[SETUP]\r\nclaimdir=/upper\r\n");
    CAppOptions options;
    options.Load();
    EXPECT_EQ(options.ClaimDir, "/upper/");
    Shell().programDir.clear();
    EXPECT_EQ(CAppOptions::SettingsPath(), "corvix1.ini");
}

} // namespace
} // namespace corvix
