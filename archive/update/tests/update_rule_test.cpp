// The update rule over packages: which files it guards, what a signed
// manifest lets in (and what it does not: another program's name, other
// bytes, an older release), the user's Yes, and a run nobody watches.
#include "archive/update/update_rule.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport/archive/python_zip.h"
#include "testsupport/archive/update_signer.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

namespace {

using archive::update::GuardedKind;
using archive::update::PackageOptions;
using archive::update::PackageResult;
using archive::update::UpdatePolicy;
using archive::update::UpdateRule;
using platform::prompt::Answer;
using platform::prompt::ScriptedPrompter;
using testsupport::archive::MakeZip;
using testsupport::archive::UpdateSigner;
using testsupport::common::ModeOf;
using testsupport::common::TempDir;

// The settings files of the programs are guarded by their kind, in the same
// list as shared libraries; other files are not.
TEST(UpdateRuleKinds, SettingsFilesAndLibrariesByName) {
    for (const char* name :
         {"corvix1.ini", "Corvlink.ini", "ferrix.INI", "corvixc.opt", "insUb92.opt", "envhost.cfg",
          "envapi.cfg", "printImageMapping.settings", "Ostrander.settings"})
        EXPECT_EQ(archive::update::GuardedKindOfName(name), GuardedKind::Settings) << name;
    for (const char* name : {"libhelvix.so", "libdialtor.so.1", "libx.so.1.2"})
        EXPECT_EQ(archive::update::GuardedKindOfName(name), GuardedKind::SharedLibrary) << name;
    for (const char* name : {"readme.txt", "ub92_db.dat", "report.cfgx", "libx.so.old", "MOTD.html",
                             "update.manifest", "update.manifest.sig"})
        EXPECT_EQ(archive::update::GuardedKindOfName(name), GuardedKind::None) << name;
}

struct Release {
    TempDir dir{"update-rule"};
    std::string program = dir / "program";
    UpdateSigner signer{dir / "keys", dir / "update.pub"};
    ScriptedPrompter prompter;
    std::vector<std::string> log;

    Release() { dir.Put("program/.keep", ""); }

    UpdatePolicy Policy(bool unattended, int64_t lastSerial = 0) {
        UpdatePolicy p;
        p.publicKeyPath = dir / "update.pub";
        p.lastSerial = lastSerial;
        p.prompter = &prompter;
        p.unattended = unattended;
        p.caption = "Test";
        p.log = [this](archive::update::LogLevel, const std::string& line) { log.push_back(line); };
        return p;
    }
    // A package of `entries`; `signedAs` (name in the manifest, path of the
    // bytes the manifest describes) with `serial` when not empty.
    void Package(std::vector<std::string> entries,
                 const std::vector<std::pair<std::string, std::string>>& signedAs = {},
                 long long serial = 5) {
        if (!signedAs.empty()) {
            dir.Put("sign/.keep", "");
            signer.WriteSigned(dir / "sign", serial, signedAs);
            entries.push_back("update.manifest<" + (dir / "sign/update.manifest"));
            entries.push_back("update.manifest.sig<" + (dir / "sign/update.manifest.sig"));
        }
        ASSERT_TRUE(MakeZip(dir / "p.zip", entries));
    }
    PackageResult Apply(UpdateRule& rule) {
        return rule.ApplyPackage(dir / "p.zip", program, PackageOptions{});
    }
};

// Each way a guarded file can come, with what the rule does with it.
TEST(UpdateRuleTest, AGuardedFileNeedsItsOwnSignedBytesOrAYes) {
    enum Signing { kNone, kSigned, kOtherName, kOtherBytes, kOlderRelease };
    const struct Case {
        const char* label;
        const char* entry; // "@mode" for a Unix mode
        unsigned existingMode;
        Signing signing;
        bool unattended;
        std::vector<Answer> answers;
        bool asked, applied;
    } cases[] = {
        {"program, signed", "corvlink", 0755, kSigned, true, {}, false, true},
        {"program, unsigned, batch", "corvlink", 0755, kNone, true, {}, false, false},
        {"program, signed under another name",
         "corvlink",
         0755,
         kOtherName,
         true,
         {},
         false,
         false},
        {"program, other bytes than signed", "corvlink", 0755, kOtherBytes, true, {}, false, false},
        {"program, an older release", "corvlink", 0755, kOlderRelease, true, {}, false, false},
        {"program, unsigned, No", "corvlink", 0755, kNone, false, {Answer::No}, true, false},
        {"program, unsigned, Yes", "corvlink", 0755, kNone, false, {Answer::Yes}, true, true},
        {"new executable entry, unsigned", "run.sh@755", 0, kNone, true, {}, false, false},
        {"settings, unsigned", "Corvlink.ini", 0600, kNone, true, {}, false, false},
        {"settings by kind, unsigned", "envhost.cfg", 0644, kNone, true, {}, false, false},
        {"settings, signed", "corvixc.opt", 0644, kSigned, true, {}, false, true},
        {"data, unsigned", "readme.txt", 0644, kNone, true, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Release r;
        const std::string entry = c.entry;
        const std::string name = entry.substr(0, entry.find('@'));
        const std::string target = r.program + "/" + name;
        if (c.existingMode != 0) {
            r.dir.Put("program/" + name, "old");
            ::chmod(target.c_str(), c.existingMode);
        }
        r.dir.Put("new", "new");
        r.dir.Put("other", "owe");
        std::vector<std::pair<std::string, std::string>> signedAs;
        if (c.signing == kSigned || c.signing == kOlderRelease) signedAs = {{name, r.dir / "new"}};
        if (c.signing == kOtherName) signedAs = {{"corvix", r.dir / "new"}};
        if (c.signing == kOtherBytes) signedAs = {{name, r.dir / "other"}};
        r.Package({entry + "<" + (r.dir / "new"), "other.txt=the rest"}, signedAs);
        for (Answer a : c.answers)
            r.prompter.Plan(a);
        UpdateRule rule(r.Policy(c.unattended, c.signing == kOlderRelease ? 6 : 0));
        const PackageResult result = r.Apply(rule);
        ASSERT_TRUE(result.ok) << result.why;
        EXPECT_EQ(r.prompter.History().size(), c.asked ? 1u : 0u);
        EXPECT_EQ(r.dir.Read("program/other.txt"), "the rest");
        if (c.applied)
            EXPECT_EQ(r.dir.Read("program/" + name), "new");
        else if (c.existingMode != 0)
            EXPECT_EQ(r.dir.Read("program/" + name), "old");
        else
            EXPECT_FALSE(r.dir.Has("program/" + name));
        EXPECT_EQ(result.refused,
                  c.applied ? std::vector<std::string>{} : std::vector<std::string>{name});
        if (!c.applied && c.unattended) {
            ASSERT_FALSE(r.log.empty());
            EXPECT_EQ(r.log.back().rfind("Update of " + name + " refused: ", 0), 0u)
                << r.log.back();
        }
        // Only a release that vouched for something it let in moves the
        // last serial on.
        EXPECT_EQ(rule.LastSerial(), c.signing == kSigned ? 5 : c.signing == kOlderRelease ? 6 : 0);
    }
}

// "ferrix -> ferrix-4.0": the link leads to a program, so an unsigned entry
// named ferrix is a program's update and a batch run refuses it; signed, it
// replaces ferrix-4.0 and the link stays.
TEST(UpdateRuleTest, ALinkToAProgramIsAProgram) {
    for (bool signedRelease : {false, true}) {
        SCOPED_TRACE(signedRelease ? "signed" : "unsigned");
        Release r;
        r.dir.Put("program/ferrix-4.0", "version 4.0");
        ::chmod((r.program + "/ferrix-4.0").c_str(), 0755);
        ASSERT_EQ(::symlink("ferrix-4.0", (r.program + "/ferrix").c_str()), 0);
        r.dir.Put("new", "version 4.1");
        r.Package({"ferrix<" + (r.dir / "new")},
                  signedRelease
                      ? std::vector<std::pair<std::string, std::string>>{{"ferrix", r.dir / "new"}}
                      : std::vector<std::pair<std::string, std::string>>{});
        UpdateRule rule(r.Policy(true));
        ASSERT_TRUE(r.Apply(rule).ok);
        struct stat st;
        ASSERT_EQ(::lstat((r.program + "/ferrix").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(r.dir.Read("program/ferrix-4.0"), signedRelease ? "version 4.1" : "version 4.0");
        EXPECT_EQ(ModeOf(r.program + "/ferrix-4.0"), 0755u);
    }
}

// The package's manifest goes into the folder with it (the update program
// is checked against it when it is started); one an earlier package left is
// removed by a package that brings none.
TEST(UpdateRuleTest, OnlyThePackagesOwnManifestStays) {
    Release r;
    r.dir.Put("new", "setup program");
    r.Package({"upgrade<" + (r.dir / "new")}, {{"upgrade", r.dir / "new"}}, 9);
    UpdateRule first(r.Policy(true));
    ASSERT_TRUE(r.Apply(first).ok);
    std::string why;
    EXPECT_TRUE(archive::update::ProgramIsVouchedFor(r.program + "/upgrade", r.program,
                                                     r.dir / "update.pub", 9, why))
        << why;
    EXPECT_FALSE(archive::update::ProgramIsVouchedFor(r.program + "/upgrade", r.program,
                                                      r.dir / "update.pub", 10, why));

    r.Package({"readme.txt=later"});
    UpdateRule second(r.Policy(true, 9));
    ASSERT_TRUE(r.Apply(second).ok);
    EXPECT_FALSE(r.dir.Has("program/update.manifest"));
    EXPECT_FALSE(r.dir.Has("program/update.manifest.sig"));
    EXPECT_FALSE(archive::update::ProgramIsVouchedFor(r.program + "/upgrade", r.program,
                                                      r.dir / "update.pub", 9, why));
}

} // namespace
