// balx: the archive tool for tests and inspection.
//   balx [-z] c ARCHIVE FILE...   create (level 4, paths stripped)
//   balx [-z] l ARCHIVE           list every entry
//   balx [-z] x ARCHIVE DIR       extract into DIR
//   balx [-z] t ARCHIVE           expand every entry and verify its check value
// -z selects a ZIP archive instead of a BAL archive. Errors go to stderr as
// "balx: <text>" with exit status 1; usage errors exit with 2.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "archive/bal/al_archive.h"
#include "archive/bal/al_zip_archive.h"
#include "claims/archive/calls/archive_calls.h"
#include "platform/fs/fs.h"

namespace {

namespace fs = platform::fs;

// Returns the exit status as well, so that callers can write "return Usage()"; Fail works the same
// way with 1.
int Usage() {
    std::fputs("usage: balx [-z] c ARCHIVE [FILE...]\n"
               "       balx [-z] l ARCHIVE\n"
               "       balx [-z] x ARCHIVE DIR\n"
               "       balx [-z] t ARCHIVE\n",
               stderr);
    return 2;
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "balx: %s\n", text.c_str());
    return 1;
}

// The flag must be the one that chose the engine kit of the entry list, since callers pass both to
// the same operation.
std::unique_ptr<archive::bal::ALArchiveBase> OpenArchive(const std::string& path, bool zip) {
    if (zip) return std::make_unique<archive::bal::ALZipArchive>(path);
    return std::make_unique<archive::bal::ALBalArchive>(path);
}

// Collects the files into an entry list first and opens the archive object only when each FILE
// argument has matched something, so a mistyped name ends the run before Create is called.
int Create(const std::string& archivePath, const std::vector<std::string>& files, bool zip) {
    archive::bal::ALEngineKit kit =
        zip ? archive::bal::MakeZipCreateKit(6, 15, 8) : archive::bal::MakeBalCreateKit(4);
    archive::bal::ALEntryCollection list(nullptr, kit);
    for (const std::string& file : files) {
        // The return value is taken as the number of files matched; 0 ends the command.
        if (list.AddWildCardPattern(file, false) == 0) return Fail(file + ": no such file");
    }
    list.SetStripPath(true);
    // Comes after the loop, so that it sees the entries of all FILE arguments together, including
    // a file named by two of them.
    list.UnmarkDuplicates(nullptr);
    auto archive = OpenArchive(archivePath, zip);
    if (archive->Create(list) < 0) return Fail(archive->mStatus.GetStatusDetail());
    return 0;
}

// Gives "-" for an unset time, else fixed-width fields padded with zeros: year 2024, month 3, day
// 7 at 9:05:00 becomes "2024-03-07 09:05:00".
std::string TimeText(const archive::bal::ALTimeDate& t) {
    if (!t.IsSet()) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// Reads only the archive's directory and prints one tab-separated line for each entry; no data is
// expanded.
int List(const std::string& archivePath, bool zip) {
    archive::bal::ALEntryCollection list(nullptr, zip ? archive::bal::MakeZipExtractKit()
                                                      : archive::bal::MakeBalExtractKit());
    auto archive = OpenArchive(archivePath, zip);
    if (archive->ReadDirectory(list) < 0) return Fail(archive->mStatus.GetStatusDetail());
    // name, size, compressed size, check value, offset, time stamp, attributes
    for (auto& e : list) {
        // An entry may have no storage object. Its size is then printed as -1, its time as "-" and
        // its attributes as 0000, while the other columns come from the entry itself.
        const archive::bal::ALStorage* s = e->GetStorage();
        std::printf("%s\t%" PRId64 "\t%" PRId64 "\t%08" PRIx32 "\t%" PRId64 "\t%s\t%04x\n",
                    e->GetName().c_str(), s ? s->mSize : -1, e->mCompressedSize, e->mCrc32,
                    e->mOffset, s ? TimeText(s->mTimeDate).c_str() : "-", s ? s->mAttributes : 0);
    }
    return 0;
}

// Makes the target path absolute, creates the directory if needed and leaves the unpacking to
// ExtractArchive.
int Extract(const std::string& archivePath, const std::string& dir, bool zip) {
    std::string target = dir;
    // A relative DIR is taken from the working directory: "out" in /work becomes /work/out. An
    // empty DIR also takes this branch, which keeps target[0] from being read on an empty string.
    if (target.empty() || target[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) return Fail("cannot read the working directory");
        target = fs::JoinPath(cwd, dir);
    }
    if (!fs::IsDirectory(target)) {
        const fs::Status s = fs::MakeDirectory(target);
        if (!s) return Fail(target + ": " + s.message);
    }
    std::string detail;
    if (!fs::IsRegularFile(archivePath)) return Fail(archivePath + ": no such archive");
    // The archive path is passed as directory and file name separately. On failure the text for
    // the user comes back through detail.
    if (!corvix::ExtractArchive(fs::DirName(archivePath), fs::BaseName(archivePath), target,
                                zip ? 1 : 0, &detail))
        return Fail(detail);
    return 0;
}

// Works in three passes: give the entries memory storage, extract them all in one call, then
// report each entry from the status its storage holds.
int Test(const std::string& archivePath, bool zip) {
    archive::bal::ALEntryCollection list(nullptr, zip ? archive::bal::MakeZipExtractKit()
                                                      : archive::bal::MakeBalExtractKit());
    auto archive = OpenArchive(archivePath, zip);
    if (archive->ReadDirectory(list) < 0) return Fail(archive->mStatus.GetStatusDetail());
    // Every object is expanded into memory and its check value compared.
    for (auto& e : list) {
        // Entries without storage stay as they are, and the report below prints them as OK.
        if (!e->GetStorage()) continue;
        auto memory = std::make_unique<archive::bal::ALMemory>(e->GetName());
        // The size has to be copied before SetStorage, which puts the new object in place of the
        // one it is read from.
        memory->mSize = e->GetStorage()->mSize;
        e->SetStorage(std::move(memory));
    }
    // A negative count is not acted on until the entries are reported, so the per-entry lines
    // appear even when the extraction as a whole failed.
    const int32_t count = archive->Extract(list);
    int failures = 0;
    for (auto& e : list) {
        const archive::bal::ALStorage* s = e->GetStorage();
        if (s && s->mStatus < 0) {
            std::printf("%s\t%s\n", e->GetName().c_str(), s->mStatus.GetStatusDetail().c_str());
            ++failures;
        } else {
            std::printf("%s\tOK\n", e->GetName().c_str());
        }
    }
    if (count < 0) return Fail(archive->mStatus.GetStatusDetail());
    // One bad entry is enough for exit status 1; the number of failures is not passed on.
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool zip = false;
    // Only the first two places are searched, so "-z l A" and "l -z A" both work, while in "c A
    // -z" the last word stays a FILE argument.
    for (size_t i = 0; i < args.size() && i < 2; ++i) {
        if (args[i] == "-z") {
            zip = true;
            // Removing the flag puts the command at args[0] and the archive at args[1] wherever it
            // stood, so the count check has to come after this.
            args.erase(args.begin() + static_cast<long>(i));
            break;
        }
    }
    if (args.size() < 2) return Usage();
    const std::string& command = args[0];
    const std::string& archive = args[1];
    if (command == "c")
        return Create(archive, std::vector<std::string>(args.begin() + 2, args.end()), zip);
    // These commands need an exact argument count, and a surplus argument falls through to Usage;
    // "c" takes any number of files, even none.
    if (command == "l" && args.size() == 2) return List(archive, zip);
    if (command == "x" && args.size() == 3) return Extract(archive, args[2], zip);
    if (command == "t" && args.size() == 2) return Test(archive, zip);
    return Usage();
}
