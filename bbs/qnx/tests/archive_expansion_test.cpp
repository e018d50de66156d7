// Archive expansion and the dated move of the carriers' summary, on archives
// written independently: BAL archives by hand, ZIP archives by Python's
// zipfile.
#include "ArchiveExpansion.h"

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "testsupport/archive/hand_bal.h"
#include "testsupport/archive/hostile_entries.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using dialtor::ExpandArchive;
using dialtor::MoveExtractedSummary;
using testsupport::common::ReadWholeFile;
using Names = std::vector<std::string>;

// Every file below `root`, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& root) {
    // Directory iteration order is unspecified, so a sorted set lets tests compare the whole tree
    // with an exact list. Folders are left out, so an empty folder goes unnoticed here.
    std::set<std::string> files;
    for (auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.insert(std::filesystem::relative(e.path(), root).string());
    return files;
}

// Gives each test its own temporary root with an archive folder, data, and a second folder, cvx,
// for the moved summary. The clock and the file fault hook are shared by the whole process, so
// they are put back after each test.
class ArchiveExpansion : public ::testing::Test {
protected:
    void SetUp() override {
        // The dated names depend on this day: September 1, 2001 gives the 090101 in the expected
        // file names.
        platform::clock::SetCurrentClock(std::make_shared<platform::clock::FixedClock>(2001, 9, 1));
        std::filesystem::create_directories(root.path() + "/data");
        std::filesystem::create_directories(root.path() + "/cvx");
    }
    void TearDown() override {
        platform::clock::ResetCurrentClock();
        // Hooks capture locals of the test body by reference, and a failed ASSERT leaves that body
        // early, so the hook is cleared here whatever happened.
        platform::fs::SetFaultHook(nullptr);
    }
    std::string Data() const { return root / "data"; }
    std::string Cvx() const { return root / "cvx"; }

    testsupport::common::TempDir root{"expansion"};
};

TEST_F(ArchiveExpansion, EntriesLandUnderTheirBareNamesInsideTheDestination) {
    // The entries cover a backslash folder, a drive with mixed separators, a climb out of the
    // folder and a plain name. In each, only what follows the last separator of either kind may
    // remain.
    root.Put("data/insur.ins",
             testsupport::archive::HandWrittenBal({{"reports\\r1.txt", "first"},
                                                   {"C:\\host\\out/r2.txt", "second"},
                                                   {"..\\..\\r3.txt", "third"},
                                                   {"insur.sum", "summary"}}));
    // The old element shows that the list is replaced, not appended to.
    Names names{"left from before"};
    // The archive is stored as insur.ins and asked for in capitals, so the lookup has to ignore
    // letter case.
    ASSERT_TRUE(ExpandArchive(Data(), "INSUR.INS", Data(), dialtor::kBalFormat, &names));
    EXPECT_EQ(names, (Names{"r1.txt", "r2.txt", "r3.txt", "insur.sum"}));
    // The comparison is exact, so it also proves that the archive itself stays after the
    // expansion.
    EXPECT_EQ(FilesBelow(root.path()),
              (std::set<std::string>{"data/insur.ins", "data/r1.txt", "data/r2.txt", "data/r3.txt",
                                     "data/insur.sum"}));
    EXPECT_EQ(ReadWholeFile(root / "data/r2.txt"), "second");
    EXPECT_EQ(ReadWholeFile(root / "data/r3.txt"), "third");
}

TEST_F(ArchiveExpansion, NameThatIsNoFileNameFailsTheExpansionAndWritesNothingOutside) {
    // None of these leaves a usable name: "reports\" has nothing after its last separator, and the
    // other two name folders.
    for (const char* bad : {"..", "reports\\", "."}) {
        SCOPED_TRACE(bad);
        root.Put("data/a.ins",
                 testsupport::archive::HandWrittenBal({{bad, "x"}, {"ok.txt", "ok"}}));
        EXPECT_FALSE(ExpandArchive(Data(), "a.ins", Data(), dialtor::kBalFormat, nullptr));
        // Whether ok.txt gets written is left open; the check is only that whatever exists lies
        // below data/, since rfind with position 0 tests for a prefix.
        for (const std::string& f : FilesBelow(root.path()))
            EXPECT_EQ(f.rfind("data/", 0), 0u) << f;
    }
}

TEST_F(ArchiveExpansion, FileInTheWayIsReplacedAfterARefusedDeleteIsRetried) {
    root.Put("data/insur.ins", testsupport::archive::HandWrittenBal({{"r1.txt", "new"}}));
    // The old text is longer than "new", so writing over it without truncating would leave a
    // visible tail.
    root.Put("data/r1.txt", "old contents, longer than the new ones");
    std::filesystem::permissions(root / "data/r1.txt", std::filesystem::perms::owner_read);
    int removes = 0;
    // A nonzero result makes the file operation fail with that errno, and 0 lets it go ahead.
    // Removals of other paths pass uncounted.
    platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
        if (op != platform::fs::Op::Remove || path.find("r1.txt") == std::string::npos) return 0;
        return ++removes == 1 ? EACCES : 0; // the first delete is refused
    });
    ASSERT_TRUE(ExpandArchive(Data(), "insur.ins", Data(), dialtor::kBalFormat, nullptr));
    // One refused delete plus one that works: the retry happens, and happens once.
    EXPECT_EQ(removes, 2);
    EXPECT_EQ(ReadWholeFile(root / "data/r1.txt"), "new");
}

TEST_F(ArchiveExpansion, MissingOrDamagedArchiveFails) {
    Names names{"stale"};
    // No archive exists yet. The list must still be emptied, so a caller never takes stale names
    // for extracted files.
    EXPECT_FALSE(ExpandArchive(Data(), "insur.ins", Data(), dialtor::kBalFormat, &names));
    EXPECT_TRUE(names.empty());
    std::string damaged = testsupport::archive::HandWrittenBal({{"r1.txt", "contents"}});
    damaged[5] ^= 0x20; // inside the object: the check value no longer matches
    root.Put("data/insur.ins", damaged);
    EXPECT_FALSE(ExpandArchive(Data(), "insur.ins", Data(), dialtor::kBalFormat, nullptr));
    root.Put("data/insur.ins", "Salted__ and the rest of an archive that did not decrypt");
    EXPECT_FALSE(ExpandArchive(Data(), "insur.ins", Data(), dialtor::kBalFormat, nullptr));
}

TEST_F(ArchiveExpansion, ZipEntriesWithFoldersLandUnderBareNames) {
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('bin/corvix', b'program' * 100)\n"
        "    z.writestr('readme.txt', b'notes')\n";
    auto run =
        platform::process::RunProgramAndWait({"python3", "-c", script, root / "data/upgrade.zip"});
    ASSERT_TRUE(run.started && run.exitCode == 0);
    Names names;
    ASSERT_TRUE(ExpandArchive(Data(), "upgrade.zip", Data(), dialtor::kZipFormat, &names));
    EXPECT_EQ(names, (Names{"corvix", "readme.txt"}));
    // The seven bytes of "program" written 100 times make 700, so the entry was inflated in full.
    EXPECT_EQ(ReadWholeFile(root / "data/corvix").size(), 700u);
    EXPECT_FALSE(std::filesystem::exists(root / "data/bin"));
}

TEST_F(ArchiveExpansion, SummaryTakesTheFirstFreeNumberOfTheDay) {
    struct Case {
        const char* what;
        // With 43 taken, 00 to 42 exist and the next is 43. With 100 taken, 00 to 99 are used up
        // and no name is left.
        int taken; // 00 to taken-1 exist already
        const char* expected;
    } cases[] = {
        {"first of the day", 0, "090101.i00"},
        {"43 after 00 to 42", 43, "090101.i43"},
        {"99 is the last", 99, "090101.i99"},
        {"all one hundred taken", 100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Numbers left by the previous case would shift the first free one, so each case starts
        // with an empty folder.
        std::filesystem::remove_all(Cvx());
        std::filesystem::create_directories(Cvx());
        for (int i = 0; i < c.taken; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "cvx/090101.i%02d", i);
            root.Put(name, "earlier");
        }
        root.Put("data/insur.sum", "today's summary");
        // The result is 1 even when all hundred numbers are taken, so it doesn't tell whether the
        // summary was moved.
        EXPECT_EQ(MoveExtractedSummary({"r1.txt", "insur.sum"}, Data(), Cvx()), 1);
        if (c.expected) {
            EXPECT_EQ(ReadWholeFile(root / (std::string("cvx/") + c.expected)), "today's summary");
            EXPECT_FALSE(std::filesystem::exists(root / "data/insur.sum"));
        } else {
            // With no number free, the summary stays where it was extracted and the last numbered
            // file isn't overwritten.
            EXPECT_EQ(ReadWholeFile(root / "data/insur.sum"), "today's summary");
            EXPECT_EQ(ReadWholeFile(root / "cvx/090101.i99"), "earlier");
        }
    }
}

TEST_F(ArchiveExpansion, SummaryNameIsMatchedIgnoringCaseAndOnlyItMoves) {
    root.Put("data/INSUR.SUM", "upper");
    root.Put("data/r1.txt", "report");
    // Source and destination are the same folder here, so the move amounts to a rename in place.
    MoveExtractedSummary({"r1.txt", "INSUR.SUM"}, Data(), Data());
    EXPECT_EQ(ReadWholeFile(root / "data/090101.i00"), "upper");
    EXPECT_EQ(ReadWholeFile(root / "data/r1.txt"), "report");
}

// The hostile entries every caller of the extraction is driven through: each
// problem is one line of the session's trace.
TEST_F(ArchiveExpansion, HostileEntriesAreRefusedAndEachProblemTraced) {
    for (const testsupport::archive::HostileArchiveCase& c :
         testsupport::archive::HostileArchiveCases()) {
        SCOPED_TRACE(c.what);
        // Files left by one case would be counted against the next.
        std::filesystem::remove_all(Data());
        testsupport::archive::ArrangeHostileCase(c, root / "hostile.ins", Data());
        std::vector<std::string> lines;
        const dialtor::TapiTraceHandler trace = [&lines](std::string_view text) {
            // The text is copied because a string_view doesn't own its characters, and the lines
            // are examined after the expansion has returned.
            lines.emplace_back(text);
        };
        Names names;
        const bool ok =
            ExpandArchive(root.path(), "hostile.ins", Data(), dialtor::kBalFormat, &names, trace);
        // Cleared before the outcome is examined, so that no injected failure can disturb the
        // checks.
        platform::fs::SetFaultHook(nullptr);
        EXPECT_EQ(testsupport::archive::HostileOutcomeDifference(c, ok, root.path(), Data(),
                                                                 {root / "hostile.ins"}, lines),
                  "");
        // The list has as many names as the archive has entries, even when some were refused, so a
        // listed name doesn't prove that its file was written.
        EXPECT_EQ(names.size(), c.entries.size());
    }
}

} // namespace
