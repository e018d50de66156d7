// Packages put into a folder: staged and checked whole before anything is
// replaced, the modes files get, symbolic links judged by what they lead to,
// and packages refused whole. ZIP packages are made by Python's zipfile, BAL
// packages byte by byte.
#include "archive/update/package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/fs.h"
#include "testsupport/archive/hand_bal.h"
#include "testsupport/archive/python_zip.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

namespace {

using archive::update::ApplyPackage;
using archive::update::EntryNames;
using archive::update::PackageFormat;
using archive::update::PackageOptions;
using archive::update::PackageResult;
using testsupport::archive::MakeZip;
using testsupport::common::ModeOf;
using testsupport::common::ReadWholeFile;
using testsupport::common::TempDir;
using testsupport::common::WriteWholeFile;

bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Nothing of a staging folder is ever left behind.
void ExpectNoStaging(const std::string& dir) {
    EXPECT_TRUE(platform::fs::FindFiles(dir, ".update-*", platform::fs::FindKind::Any).empty());
}

PackageOptions Options(PackageFormat format, EntryNames names = EntryNames::KeepFolders) {
    PackageOptions o;
    o.format = format;
    o.names = names;
    return o;
}

// Flips one byte of `path` at the first place `what` occurs.
void Damage(const std::string& path, const std::string& what) {
    std::string bytes = ReadWholeFile(path);
    const size_t at = bytes.find(what);
    ASSERT_NE(at, std::string::npos);
    bytes[at] ^= 0x20;
    WriteWholeFile(path, bytes);
}

// An entry whose bytes fail their check value refuses the whole package:
// no file of the folder is replaced or removed, the one before it included.
TEST(PackageTest, ADamagedEntryReplacesNothing) {
    for (PackageFormat format : {PackageFormat::Zip, PackageFormat::Bal}) {
        SCOPED_TRACE(format == PackageFormat::Zip ? "zip" : "bal");
        TempDir dir{"package"};
        dir.Put("program/corvix", "the old program");
        dir.Put("program/readme.txt", "old readme");
        ::chmod((dir / "program/corvix").c_str(), 0755);
        const std::string archive = dir / "upgrade.pkg";
        if (format == PackageFormat::Zip) {
            ASSERT_TRUE(
                MakeZip(archive, {"readme.txt=new readme", "corvix=THE NEW PROGRAM"}, true));
        } else {
            WriteWholeFile(archive,
                           testsupport::archive::HandWrittenBal(
                               {{"readme.txt", "new readme"}, {"corvix", "THE NEW PROGRAM"}}));
        }
        Damage(archive, "THE NEW");
        const PackageResult r = ApplyPackage(archive, dir / "program", Options(format));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.why.empty());
        EXPECT_EQ(dir.Read("program/corvix"), "the old program");
        EXPECT_EQ(ModeOf(dir / "program/corvix"), 0755u);
        EXPECT_EQ(dir.Read("program/readme.txt"), "old readme");
        ExpectNoStaging(dir / "program");
    }
}

// A replaced file keeps its mode; a new one takes its entry's Unix mode
// without write rights for group and others, or 0644 without one.
TEST(PackageTest, ModesOfReplacedAndNewFiles) {
    TempDir dir{"package"};
    dir.Put("program/corvlink", "old");
    dir.Put("program/Corvlink.ini", "UserID=me\r\n");
    ::chmod((dir / "program/corvlink").c_str(), 0750);
    ::chmod((dir / "program/Corvlink.ini").c_str(), 0600);
    ASSERT_TRUE(
        MakeZip(dir / "p.zip", {"corvlink@644=new", "Corvlink.ini=UserID=host\r\n",
                                "run.sh@777=#!/bin/sh\n", "notes.txt@640=n", "readme.txt=r"}));
    const PackageResult r =
        ApplyPackage(dir / "p.zip", dir / "program", Options(PackageFormat::Zip));
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(ModeOf(dir / "program/corvlink"), 0750u);
    EXPECT_EQ(ModeOf(dir / "program/Corvlink.ini"), 0600u);
    EXPECT_EQ(ModeOf(dir / "program/run.sh"), 0755u);
    EXPECT_EQ(ModeOf(dir / "program/notes.txt"), 0640u);
    EXPECT_EQ(ModeOf(dir / "program/readme.txt"), 0644u);
    EXPECT_EQ(r.applied, (std::vector<std::string>{"corvlink", "Corvlink.ini", "run.sh",
                                                   "notes.txt", "readme.txt"}));
    ExpectNoStaging(dir / "program");
}

// A program reached through a symbolic link ("ferrix -> ferrix-4.0"): the
// new bytes replace the file the link leads to, with its mode, and the link
// stays. A link that leads outside the folder, or nowhere, refuses the
// package before anything is written.
TEST(PackageTest, SymbolicLinksAreJudgedByWhatTheyLeadTo) {
    TempDir dir{"package"};
    TempDir outside{"package-outside"};
    dir.Put("program/ferrix-4.0", "version 4.0");
    ::chmod((dir / "program/ferrix-4.0").c_str(), 0755);
    ASSERT_EQ(::symlink("ferrix-4.0", (dir / "program/ferrix").c_str()), 0);
    ASSERT_TRUE(MakeZip(dir / "p.zip", {"ferrix=version 4.1"}));
    PackageResult r = ApplyPackage(dir / "p.zip", dir / "program", Options(PackageFormat::Zip));
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_TRUE(IsLink(dir / "program/ferrix"));
    EXPECT_EQ(dir.Read("program/ferrix-4.0"), "version 4.1");
    EXPECT_EQ(ModeOf(dir / "program/ferrix-4.0"), 0755u);

    outside.Put("helper", "outside");
    ASSERT_EQ(::symlink((outside / "helper").c_str(), (dir / "program/helper").c_str()), 0);
    ASSERT_EQ(::symlink("gone", (dir / "program/dangling").c_str()), 0);
    for (const char* name : {"helper", "dangling"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(MakeZip(dir / "q.zip", {"readme.txt=first", std::string(name) + "=new"}));
        r = ApplyPackage(dir / "q.zip", dir / "program", Options(PackageFormat::Zip));
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.why.find("is a symbolic link that leads"), std::string::npos) << r.why;
        EXPECT_FALSE(dir.Has("program/readme.txt"));
        EXPECT_TRUE(IsLink(dir / ("program/" + std::string(name))));
    }
    EXPECT_EQ(outside.Read("helper"), "outside");
    ExpectNoStaging(dir / "program");
}

// The bulletin board's upgrades land under bare names: any folder of the
// stored name is dropped, so nothing lands outside the folder.
TEST(PackageTest, BareNamesDropTheFolders) {
    TempDir dir{"package"};
    dir.Put("program/.keep", "");
    ASSERT_TRUE(MakeZip(dir / "p.zip", {"bin/corvlink@755=new", "../etc/x.txt=x", "docs/="}));
    const PackageResult r =
        ApplyPackage(dir / "p.zip", dir / "program", Options(PackageFormat::Zip, EntryNames::Bare));
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(dir.Read("program/corvlink"), "new");
    EXPECT_EQ(ModeOf(dir / "program/corvlink"), 0755u);
    EXPECT_EQ(dir.Read("program/x.txt"), "x");
    EXPECT_FALSE(dir.Has("program/bin"));
    EXPECT_FALSE(dir.Has("program/docs"));
    EXPECT_FALSE(dir.Has("etc"));
}

// The decision sees every entry before the first one is put in place; what it
// refuses keeps its old file, the rest goes in.
TEST(PackageTest, RefusedEntriesKeepTheirFiles) {
    TempDir dir{"package"};
    dir.Put("program/a.txt", "old a");
    dir.Put("program/b.txt", "old b");
    ASSERT_TRUE(MakeZip(dir / "p.zip", {"a.txt=new a", "b.txt=new b"}));
    std::vector<std::string> seen;
    const PackageResult r = ApplyPackage(
        dir / "p.zip", dir / "program", Options(PackageFormat::Zip),
        [&](const archive::update::StagedEntry& e, const archive::update::StagedManifest&) {
            // Nothing is in place while decisions are asked for.
            EXPECT_EQ(dir.Read("program/a.txt"), "old a");
            seen.push_back(e.name + "=" + ReadWholeFile(e.stagedPath));
            return e.name == "a.txt";
        });
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(seen, (std::vector<std::string>{"a.txt=new a", "b.txt=new b"}));
    EXPECT_EQ(r.refused, std::vector<std::string>{"b.txt"});
    EXPECT_EQ(dir.Read("program/a.txt"), "new a");
    EXPECT_EQ(dir.Read("program/b.txt"), "old b");
    ExpectNoStaging(dir / "program");
}

} // namespace
