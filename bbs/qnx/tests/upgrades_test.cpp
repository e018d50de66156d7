// The upgrade downloads through the entry points against the fake QNX host:
// ZIP upgrade archives written by Python's zipfile, BAL upgrade archives by
// the balx tool, and full-upgrade ".fup" files, sent by the host's sz.
#include "live_host.h"

#include "platform/process/process.h"
#include "testsupport/archive/python_zip.h"
#include "testsupport/archive/update_signer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace {

using bbs_test::Line;
using bbs_test::LiveHost;
using ::testing::ElementsAre;
using testsupport::zmodempeer::ListDirectory;
using Names = std::vector<std::string>;

// Both the ordinary and the UB upgrade end with this line when they succeed.
const std::string kUpgradeDone = Line("6\tAll upgrade files have been successfully downloaded");

// Makes the files the host will send and returns their full paths for its script. Declare it
// before the LiveHost, so that its folder outlasts the session that sends from it.
class Outgoing {
public:
    std::string Zip(const std::string& name, const std::string& member, const std::string& bytes) {
        // Path, member and contents reach the script as arguments, so none of them needs quoting
        // inside the Python text. With -c, sys.argv[1] is the first argument after the script.
        const std::string script = "import sys, zipfile\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) "
                                   "as z:\n"
                                   "    z.writestr(sys.argv[2], sys.argv[3])\n";
        auto r = platform::process::RunProgramAndWait(
            {"python3", "-c", script, dir / name, member, bytes});
        EXPECT_TRUE(r.started && r.exitCode == 0);
        return dir / name;
    }
    std::string Bal(const std::string& name, const std::string& member, const std::string& bytes) {
        std::filesystem::create_directories(dir / ("src-" + name));
        // The member is created as a real file, in a folder named after its archive, so archives
        // with equal member names do not overwrite each other's sources.
        const std::string source = dir / ("src-" + name + "/" + member);
        testsupport::common::WriteWholeFile(source, bytes);
        auto r = platform::process::RunProgramAndWait({BALX_TOOL, "c", dir / name, source});
        EXPECT_TRUE(r.started && r.exitCode == 0);
        return dir / name;
    }
    std::string Put(const std::string& name, const std::string& bytes) {
        dir.Put(name, bytes);
        return dir / name;
    }
    // A ZIP archive of `entries` (testsupport::archive::MakeZip's forms).
    std::string ZipOf(const std::string& name, const std::vector<std::string>& entries,
                      bool stored = false) {
        // `stored` leaves the contents uncompressed, which lets a test find and change them inside
        // the finished archive.
        EXPECT_TRUE(testsupport::archive::MakeZip(dir / name, entries, stored));
        return dir / name;
    }
    testsupport::common::TempDir dir{"bbs-outgoing"};
};

std::string Keys(const char* key, const Names& paths, const std::string& more = "") {
    // Gives one member without braces, because LiveHost joins it to its own: for the key
    // upgrade_files with /a and /b the result is "upgrade_files": ["/a", "/b"]. `more` follows
    // after a comma when it is not empty.
    std::string json = std::string("\"") + key + "\": [";
    for (size_t i = 0; i < paths.size(); ++i)
        json += (i ? ", \"" : "\"") + paths[i] + "\"";
    return json + "]" + (more.empty() ? "" : ", " + more);
}

// The data folder without the files every session has.
Names DataFiles(LiveHost& h) {
    // dialtor.ini comes from LiveHost and comm.rst from the library, so leaving both out lets a
    // test state the exact remaining contents.
    Names files;
    for (const std::string& f : ListDirectory(h.data.path()))
        if (f != "dialtor.ini" && f != "comm.rst") files.push_back(f);
    return files;
}

TEST(Upgrades, FullUpgradePlacesEverythingInTheDataFolder) {
    Outgoing out;
    const Names sent{
        out.Put("corvix.fup", "new corvix"),
        out.Put("help.en.fup", "new help"),
        out.Zip("upgrade.zip", "bin/from-upgrade-zip", "partial"),
        out.Zip("upgradefull.zip", "bin/from-full-zip", "full"),
        out.Bal("upgrade.cvx", "patch1.dat", "first patch"),
        out.Bal("upgr1.cvx", "patch2.dat", "second patch"),
    };
    LiveHost h(Keys("upgrade_files", sent));
    // This empty marker selects the full upgrade: with it the menu text is F, without it 3. A
    // completed full upgrade removes it, as the final listing shows.
    h.data.Put("NeedUpgr.tmp", "");
    h.data.Put("corvix.cvx", "old corvix");
    // Neither this patch nor confirm.upg appears in the listing afterwards: leftovers of an
    // earlier upgrade are cleared away.
    h.data.Put("patch.cvx", "an earlier patch");
    h.data.Put("confirm.upg", "");
    ASSERT_TRUE(h.Connect());
    h.WorkInTheDataFolder();
    EXPECT_EQ(GetUpgrade(h.Params()), 1);

    EXPECT_THAT(h.MenuTexts(), ElementsAre("F"));
    EXPECT_EQ(h.caller.status.Texts().back(), "Asking for Full Upgrade...");
    EXPECT_EQ(h.ResultFile(), kUpgradeDone);
    EXPECT_EQ(h.errorText, "Upgrade Download Successful");
    EXPECT_EQ(h.upgrades, 1);
    // upgradefull.zip wins; upgrade.zip stays for the next call to delete.
    EXPECT_EQ(DataFiles(h), (Names{"corvix.cvx", "from-full-zip", "help.cvx", "patch1.dat",
                                   "patch2.dat", "upgrade.zip"}));
    // A .fup file replaces the .cvx file of the same first name, and a middle part is dropped:
    // help.en.fup becomes help.cvx. Archive members likewise lose their folder, so
    // bin/from-full-zip lands directly in the data folder.
    EXPECT_EQ(h.data.Read("corvix.cvx"), "new corvix");
    EXPECT_EQ(h.data.Read("help.cvx"), "new help");
    EXPECT_EQ(h.data.Read("from-full-zip"), "full");
    EXPECT_EQ(h.data.Read("patch2.dat"), "second patch");
    EXPECT_TRUE(h.Boxes().empty());
}

TEST(Upgrades, PlainUpgradeLeavesFupFilesAndWithoutUpgradeCvxNothingIsExpanded) {
    Outgoing out;
    const Names sent{out.Put("corvix.fup", "new corvix"), out.Bal("upgr1.cvx", "p.dat", "p"),
                     out.Zip("upgrade.zip", "readme.txt", "notes")};
    LiveHost h(Keys("upgrade_files", sent));
    ASSERT_TRUE(h.Connect());
    h.WorkInTheDataFolder();
    EXPECT_EQ(GetUpgrade(h.Params()), 1);
    EXPECT_THAT(h.MenuTexts(), ElementsAre("3"));
    EXPECT_EQ(h.caller.status.Texts().back(), "Asking for Upgrade...");
    // Only upgrade.zip was expanded and removed. The .fup file keeps its name because no full
    // upgrade was asked for, and upgr1.cvx waits because upgrade.cvx did not come with it.
    EXPECT_EQ(DataFiles(h), (Names{"corvix.fup", "readme.txt", "upgr1.cvx"}));
    EXPECT_EQ(h.upgrades, 1);
}

TEST(Upgrades, ArchiveThatDoesNotExpandStaysAfterABox) {
    Outgoing out;
    std::string damaged =
        testsupport::common::ReadWholeFile(out.Bal("upgrade.cvx", "p.dat", "patch"));
    // Flipping bits keeps the length, so the transfer succeeds and only the expansion fails. The
    // damaged bytes were read into memory first, as Put() writes over the same upgrade.cvx.
    damaged[6] ^= 0x11;
    const Names sent{out.Put("upgrade.cvx", damaged)};
    LiveHost h(Keys("upgrade_files", sent));
    ASSERT_TRUE(h.Connect());
    h.WorkInTheDataFolder();
    // The result covers the download, not the expansion: it is 1 even though the archive could not
    // be used.
    EXPECT_EQ(GetUpgrade(h.Params()), 1);
    EXPECT_THAT(h.Boxes(), ElementsAre("Problem expanding software upgrade file 'upgrade.cvx'. "
                                       "Notify Corvix."));
    EXPECT_EQ(h.data.Read("upgrade.cvx"), damaged);
    // What did not go in is no upgrade to start.
    EXPECT_EQ(h.upgrades, 0);
}

// Permission bits only, without the file type. A missing file gives 0, which cannot pass for the
// 0755 or 0600 the tests expect.
unsigned ModeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// An upgrade.zip whose corvix entry is damaged: the old program stays whole
// and runnable, nothing of the archive goes in (the entry before it neither),
// and no upgrade is counted, so nobody is offered to start it.
TEST(Upgrades, ADamagedUpgradeReplacesNothingAndCountsNoUpgrade) {
    Outgoing out;
    // In these entries "@755" sets the mode and "=" gives the contents directly. Storing without
    // compression keeps THE NEW PROGRAM readable in the archive for the change below.
    const std::string zip =
        out.ZipOf("upgrade.zip", {"readme.txt=new notes", "corvix@755=THE NEW PROGRAM"}, true);
    std::string bytes = testsupport::common::ReadWholeFile(zip);
    // The XOR turns the T into t, from 0x54 to 0x74. Length and structure stay valid, but the
    // contents no longer match the CRC-32 that ZIP keeps for the entry, so the damage shows only
    // when the data is checked.
    bytes[bytes.find("THE NEW")] ^= 0x20;
    testsupport::common::WriteWholeFile(zip, bytes);
    LiveHost h(Keys("upgrade_files", {zip}));
    h.data.Put("corvix", "the old program");
    ::chmod((h.data / "corvix").c_str(), 0755);
    // This entry comes before the damaged one and is itself sound. Its old text must survive,
    // which proves that the archive is checked as a whole before anything is replaced.
    h.data.Put("readme.txt", "old notes");
    ASSERT_TRUE(h.Connect());
    h.WorkInTheDataFolder();
    EXPECT_EQ(GetUpgrade(h.Params()), 1);
    EXPECT_EQ(h.data.Read("corvix"), "the old program");
    EXPECT_EQ(ModeOf(h.data / "corvix"), 0755u);
    EXPECT_EQ(h.data.Read("readme.txt"), "old notes");
    EXPECT_EQ(h.upgrades, 0);
    EXPECT_THAT(h.Boxes(), ElementsAre("Problem expanding software upgrade file 'upgrade.zip'. "
                                       "Notify Pellora Claims support."));
    // The archive stays exactly as received, while an upgrade.zip that expands is removed.
    EXPECT_EQ(h.data.Read("upgrade.zip"), bytes);
}

// The front end and its settings in an upgrade.zip: they go in only under
// the update rule. Unsigned, the user is asked for each and says No (or, in
// a run nobody watches, nobody is asked): the program and the user's
// settings stay as they were, and one box names what was not applied.
// Signed by the update key (dialtor.ini's UpdateKey), both go in, the
// program keeps its mode and the settings stay private, and the release is
// kept as the last one applied.
TEST(Upgrades, AProgramAndItsSettingsGoInOnlyUnderTheUpdateRule) {
    // The three ways share one body, and each pass builds its own folders, keys and host, so
    // nothing carries over. In a failure the trace shows the number: 0 asked, 1 unattended, 2
    // signed.
    enum Way { kAskedNo, kUnattended, kSigned };
    for (Way way : {kAskedNo, kUnattended, kSigned}) {
        SCOPED_TRACE(way);
        Outgoing out;
        testsupport::archive::UpdateSigner signer(out.dir / "keys", out.dir / "update.pub");
        out.Put("corvlink", "#!/bin/sh\necho new front end\n");
        out.Put("Corvlink.ini", "UserID=host\r\n");
        // Here "<" takes the contents from a file. The signer is given the same files, so the
        // manifest describes exactly the bytes that go into the archive.
        std::vector<std::string> entries{"corvlink@755<" + (out.dir / "corvlink"),
                                         "Corvlink.ini<" + (out.dir / "Corvlink.ini")};
        if (way == kSigned) {
            // Release 12 follows the 11 that dialtor.ini records below; the signed pass must end
            // with 12 stored there. The files must be written before this, because the signature
            // covers their contents.
            signer.WriteSigned(
                out.dir / "keys", 12,
                {{"corvlink", out.dir / "corvlink"}, {"Corvlink.ini", out.dir / "Corvlink.ini"}});
            entries.push_back("update.manifest<" + (out.dir / "keys/update.manifest"));
            entries.push_back("update.manifest.sig<" + (out.dir / "keys/update.manifest.sig"));
        }
        LiveHost h(Keys("upgrade_files", {out.ZipOf("upgrade.zip", entries)}));
        h.data.Put("corvlink", "the old front end");
        ::chmod((h.data / "corvlink").c_str(), 0755);
        h.data.Put("Corvlink.ini", "UserID=me\r\nPassword=secret\r\n");
        ::chmod((h.data / "Corvlink.ini").c_str(), 0600);
        std::filesystem::copy_file(out.dir / "update.pub", h.data / "update.pub");
        // Put() replaces the whole file, so the present text is read and extended. Without it the
        // settings that name the fake modem would be lost and the dialling would fail.
        h.data.Put("dialtor.ini", h.data.Read("dialtor.ini") +
                                      "[Dialtor]\r\nUpdateKey=update.pub\r\nUpdateSerial=11\r\n");
        h.caller.params.Unattended = way == kUnattended;
        // One No for each of the two files. The unattended pass plans no answer, since it must not
        // ask at all.
        if (way == kAskedNo) {
            h.caller.owner.prompter.Plan(platform::prompt::Answer::No);
            h.caller.owner.prompter.Plan(platform::prompt::Answer::No);
        }
        ASSERT_TRUE(h.Connect());
        h.WorkInTheDataFolder();
        EXPECT_EQ(GetUpgrade(h.Params()), 1);
        // The count is 1 even when both files were refused: the archive itself was sound, unlike
        // the damaged one in the test above, which counts 0.
        EXPECT_EQ(h.upgrades, 1);
        // Questions go through the caller's own prompter, while the closing box goes through the
        // application's. Looking at them separately shows that the unattended pass asked nothing
        // and still reported.
        const std::vector<std::string> asked = h.caller.owner.prompter.Texts();
        if (way == kSigned) {
            EXPECT_EQ(h.data.Read("corvlink"), "#!/bin/sh\necho new front end\n");
            EXPECT_EQ(h.data.Read("Corvlink.ini"), "UserID=host\r\n");
            EXPECT_TRUE(h.Boxes().empty());
            EXPECT_NE(h.data.Read("dialtor.ini").find("UpdateSerial=12\r\n"), std::string::npos);
            // Recording the new release rewrites dialtor.ini, and the file must end up readable by
            // its owner only.
            EXPECT_EQ(ModeOf(h.data / "dialtor.ini"), 0600u);
        } else {
            EXPECT_EQ(h.data.Read("corvlink"), "the old front end");
            EXPECT_EQ(h.data.Read("Corvlink.ini"), "UserID=me\r\nPassword=secret\r\n");
            EXPECT_EQ(asked.size(), way == kAskedNo ? 2u : 0u);
            if (way == kAskedNo) {
                EXPECT_NE(asked[0].find("The update received for corvlink replaces a program or "
                                        "settings file"),
                          std::string::npos);
            }
            // Both refusals stand in a single box, one line for each file, in the asked and the
            // unattended pass alike.
            EXPECT_THAT(h.applicationBoxes.prompter.Texts(),
                        ElementsAre("Not applied: corvlink was not signed by Pellora Claims\n"
                                    "Not applied: Corvlink.ini was not signed by Pellora Claims"));
            EXPECT_NE(h.data.Read("dialtor.ini").find("UpdateSerial=11\r\n"), std::string::npos);
        }
        EXPECT_EQ(ModeOf(h.data / "corvlink"), 0755u);
        EXPECT_EQ(ModeOf(h.data / "Corvlink.ini"), 0600u);
        EXPECT_FALSE(h.data.Has("upgrade.zip"));
    }
}

// One row of the outcome test. Empty `keys` means a host with no upgrade files at all; otherwise
// they are added after the file list. `lines` is the entire comm.rst.
struct OutcomeCase {
    const char* name;
    std::string keys;
    int result;
    std::string lines;
    bool markerStays;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class UpgradeOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(UpgradeOutcome, EachHostOutcomeGivesItsLine) {
    const OutcomeCase& c = GetParam();
    Outgoing out;
    const Names sent{out.Put("corvix.fup", "new"), out.Zip("upgrade.zip", "a.txt", "a")};
    // With empty keys the host gets no upgrade list, so it answers that there is nothing to
    // download. The files made above are then simply not sent.
    LiveHost h(c.keys.empty() ? "" : Keys("upgrade_files", sent, c.keys));
    h.data.Put("NeedUpgr.tmp", "");
    ASSERT_TRUE(h.Connect());
    h.WorkInTheDataFolder();
    EXPECT_EQ(GetUpgrade(h.Params()), c.result);
    EXPECT_EQ(h.ResultFile(), c.lines);
    // The marker must outlast an upgrade that did not happen, so that the next call asks for the
    // full upgrade again.
    EXPECT_EQ(h.data.Has("NeedUpgr.tmp"), c.markerStays);
    // Nothing was expanded or renamed.
    EXPECT_FALSE(h.data.Has("a.txt"));
    EXPECT_FALSE(h.data.Has("corvix.cvx"));
    EXPECT_EQ(h.upgrades, 0);
}

// The last two cases share the number -7, and only the text tells before from during. The silence
// case depends on the marker set in the test, because that is what makes F the menu text.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeOutcome,
    ::testing::Values(
        OutcomeCase{"NoUpgradeWaiting", "", 1, Line("5\tNo Upgrade to Download"), true},
        OutcomeCase{"HostSaysFailed", R"("upgrade_outcome": "Download Failed")", 0,
                    Line("-3\tAll upgrade files failed to download"), true},
        OutcomeCase{"NoOutcomeAfterTheTransfer", R"("upgrade_outcome": "")", 0,
                    Line("-7\tUnknown error happened during downloading upgrade file"), true},
        OutcomeCase{"SilenceAfterTheMenuText", R"("silent_on": ["F"])", 0,
                    Line("-7\tUnknown error happened before downloading upgrade files"), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UbUpgrade, OnlyTheZipIsExpandedAndUpgradeCvxIsLeftAlone) {
    Outgoing out;
    const Names sent{out.Zip("upgrade.zip", "ub/ub92.dat", "ub form"),
                     out.Bal("upgrade.cvx", "p.dat", "p")};
    LiveHost h(Keys("ub_upgrade_files", sent));
    // These files show what the UB upgrade leaves alone: upgrade1.cvx, the full-upgrade marker and
    // the .fup file all stay, and the marker does not change the menu text from 9. Only the old
    // patch.cvx is removed.
    h.data.Put("upgrade1.cvx", "kept");
    h.data.Put("patch.cvx", "an earlier patch");
    h.data.Put("NeedUpgr.tmp", "");
    h.data.Put("corvix.fup", "left alone");
    ASSERT_TRUE(h.Connect());
    h.WorkInTheDataFolder();
    EXPECT_EQ(GetUbUpgrade(h.Params()), 1);
    EXPECT_THAT(h.MenuTexts(), ElementsAre("9"));
    EXPECT_EQ(h.ResultFile(), kUpgradeDone);
    EXPECT_EQ(h.upgrades, 1);
    EXPECT_EQ(DataFiles(h),
              (Names{"NeedUpgr.tmp", "corvix.fup", "ub92.dat", "upgrade.cvx", "upgrade1.cvx"}));
}

TEST(UbUpgrade, HostsFailureText) {
    Outgoing out;
    LiveHost h(Keys("ub_upgrade_files", {out.Put("x.zip", "x")},
                    R"("upgrade_outcome": "UB download failed")"));
    ASSERT_TRUE(h.Connect());
    h.WorkInTheDataFolder();
    EXPECT_EQ(GetUbUpgrade(h.Params()), 0);
    EXPECT_EQ(h.ResultFile(), Line("-3\tAll upgrade files failed to download"));
    // The caller gets the library's own wording, not the host's "UB download failed".
    EXPECT_EQ(h.errorText, "Upgrade Download Failed");
}

} // namespace
