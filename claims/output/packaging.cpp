#include "claims/output/packaging.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "claims/archive/calls/archive_calls.h"
#include "claims/record/carrier_class.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/main_frame_host.h"
#include "claims/shell/outside_programs.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/run_log.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/text/text.h"

namespace corvix {
namespace fs = platform::fs;
using platform::fs::TextFile;

namespace {

constexpr std::string_view kCombinedName = "combined.out";
constexpr std::string_view kCombinedDescription = "Combined NSF";
constexpr std::string_view kEncryptingStatus = "UB92:Encrypting Output";
// Carrier files are copied in pieces of this many bytes.
constexpr size_t kCarrierPiece = 64 * 1024;

std::string CorvixDirectory() {
    const CAppOptions* options = AppOptions();
    if (options && !options->CorvixDir.empty()) return options->CorvixDir;
    return WithTrailingSeparator(Shell().programDir);
}

std::string Printf(const char* format, auto... args) {
    int n = std::snprintf(nullptr, 0, format, args...);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

// The setup files whose changes travel in the header block, in order, with
// the stored CRC each is compared with.
std::array<std::pair<std::string_view, uint32_t>, 7> SetupFiles(const RunCounters& c) {
    return {{{"drInfo.dat", c.crcDrInfo},
             {"insData.dat", c.crcInsData},
             {"xtraPr.dat", c.crcXtraPr},
             {"warnings.dat", c.crcWarnings},
             {"corvix1.ini", c.crcCorvixIni},
             {"hcfa_db.dat", c.crcHcfaDb},
             {"ub92_db.dat", c.crcUb92Db}}};
}

// The practice's claims filter, when it has one: a script stands for the
// batch file, whose contents travel; a program gives its size and creation
// time (the birth time where the file system keeps one).
void WriteFilterSection(TextFile& upload) {
    const std::string filter = FindProgramInDirectory(Shell().programDir, "filter.exe");
    if (filter.empty()) return;
    char magic[2] = {0, 0};
    {
        TextFile probe;
        if (probe.Open(filter, "rb")) probe.Read(magic, 2);
    }
    if (magic[0] == '#' && magic[1] == '!') {
        upload.Write("<filter.bat>\n");
        AppendFileContents(upload, "", Shell().setupFilesDir, fs::BaseName(filter));
        return;
    }
    struct statx st {};
    if (statx(AT_FDCWD, filter.c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_SIZE, &st) != 0)
        return;
    std::time_t created = static_cast<std::time_t>(
        (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_mtime.tv_sec);
    char when[32] = "";
    std::tm local{};
    if (localtime_r(&created, &local) == nullptr || asctime_r(&local, when) == nullptr)
        when[0] = '\0';
    upload.Write("<filter.exe>\n");
    upload.Write(Printf("File size     : %lld\n", static_cast<long long>(st.stx_size)));
    upload.Write(Printf("Time created  : %s\n", when));
}

void WriteHeaderBlock(TextFile& upload) {
    const RunCounters& c = TheRunCounters();
    upload.Write(Printf("~INFO Passed %d claims, Failed %d Claims as of %s at %s\n",
                        c.passedSinceSend, c.failedSinceSend, c.lastSendDate.c_str(),
                        c.lastSendTime.c_str()));
    upload.Write(Printf("Grand Passed %d claims, Failed %d Claims as of %s at %s\n", c.grandPassed,
                        c.grandFailed, c.grandDate.c_str(), c.grandTime.c_str()));
    upload.Write(Printf("Grand Patient statements %d as of %s at %s\n", c.grandStatements,
                        c.grandDate.c_str(), c.grandTime.c_str()));
    upload.Write(SystemInfoText(200) + "\n");
    WriteFilterSection(upload);
    upload.Write("Installation dir: " + Shell().programDir + "\n");
    // Compared with copies: the stored values change only when a connection
    // has sent the files.
    for (auto [name, stored] : SetupFiles(c)) {
        uint32_t crc = stored;
        if (!SetupFileChanged(Shell().setupFilesDir, name, crc)) continue;
        upload.Write("<" + std::string(name) + ">\n");
        AppendFileContents(upload, "", Shell().setupFilesDir, name);
    }
    upload.Write("\n~ENDINFO\n");
}

// A packing or encryption failure: no upload file is left, the carrier files
// stay for the next run, and the error counts where the run's end looks for
// system errors.
int AbandonUpload(ProgressDisplay* progress, const std::string& versioned,
                  const std::string& combined, std::string_view logText) {
    WriteToProcessLog(logText);
    fs::RemoveFile(fs::ResolveCase(versioned));
    fs::RemoveFile(fs::ResolveCase(combined));
    ++LogCounters().ub92;
    if (progress) progress->SetStatusLine("");
    return 0;
}

} // namespace

void CopyCarrierText(TextFile& carrier, TextFile& upload) {
    std::string piece(kCarrierPiece, '\0');
    std::string out;
    out.reserve(kCarrierPiece + kCarrierPiece / 8);
    // The byte before the piece: a LF at a piece's start may follow a CR.
    char before = '\0';
    for (;;) {
        const size_t got = carrier.ReadBytes(piece.data(), piece.size());
        if (got == 0) break;
        const char* p = piece.data();
        const char* const end = p + got;
        out.clear();
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (nl == nullptr) {
                out.append(p, end);
                break;
            }
            out.append(p, nl);
            const char previous = nl > piece.data() ? nl[-1] : before;
            if (previous != '\r') out += '\r';
            out += '\n';
            p = nl + 1;
        }
        before = piece[got - 1];
        upload.WriteBytes(out);
    }
}

int AppendCarrierFile(std::string_view carrierDirectory, TextFile& upload) {
    const std::string date = CurrentRunClock().DateMmddyy;
    const std::string path =
        BuildDataFilePath(CorvixDirectory(), carrierDirectory, "UB" + date, ".nsf");
    if (!fs::Exists(path)) return 0;
    TextFile carrier;
    // A carrier file is packed only as the file it is: a link in its place
    // could lead anywhere (another practice's claims, a file of the
    // machine), and the upload would carry that to the provider.
    if (!carrier.Open(path, "r", TextFile::kNoFollow)) {
        if (carrier.LastError().code == ELOOP)
            LogRunMessage("***ERROR***  The carrier file " + fs::ResolveCase(path) +
                              " is a link, not a file of the practice: it was not packed",
                          kMsgUb92);
        return 0;
    }
    const std::string dir(carrierDirectory);
    upload.Write("~~AU " + dir + " " + date + " WIN32 " + GetVersionString() + "\n");
    // The file goes into the upload as text, in large pieces: its CR LF
    // line ends come out as they are, a lone LF gains a CR, and the
    // end-of-file mark and what trails it are left out. Into a text-mode
    // upload that is done in one pass over the bytes as they stand, instead
    // of reading CR LF as LF and writing each LF as CR LF again.
    if (upload.Binary()) {
        std::string piece(kCarrierPiece, '\0');
        for (;;) {
            const size_t got = carrier.Read(piece.data(), piece.size());
            if (got > 0) upload.Write(std::string_view(piece.data(), got));
            if (got < piece.size()) break;
        }
    } else {
        CopyCarrierText(carrier, upload);
    }
    // A file that could not be read to its end would travel cut, and be
    // deleted once packed: its claims would be lost unseen.
    if (carrier.LastError().code != 0) {
        LogRunMessage("***ERROR***  The carrier file " + fs::ResolveCase(path) +
                          " could not be read, Cause:" + carrier.ErrorText() +
                          ". No upload file was made; re-run claims",
                      kMsgUb92);
        return -1;
    }
    upload.Write("\n~~ZU " + dir + " " + date + "\n");
    return 1;
}

int PackageCombinedOutput(ProgressDisplay* progress, CInsuranceFileTable& files, CDBFile* database,
                          bool* failed) {
    bool ignored = false;
    bool& failure = failed != nullptr ? *failed : ignored;
    failure = false;
    const std::string corvixDir = CorvixDirectory();
    const std::string combined = JoinDirName(corvixDir, kCombinedName);
    TextFile upload;
    if (!OpenFileChecked(upload, "w", kCombinedDescription, corvixDir, "", "combined", ".out")) {
        failure = true;
        return 0;
    }

    int sections = 0;
    if (!Shell().testMode) {
        WriteHeaderBlock(upload);
        sections = 1;
    }

    const CAppOptions* options = AppOptions();
    if (database && options && !IsBlank(options->DBFileDestination)) {
        upload.Write("~DATABASE_FILE " + options->DBFileDestination + "\n");
        database->AppendTo(upload);
        upload.Write("~ENDDATABASE_FILE\n");
        database->Remove();
    }

    const bool savePaper = options && options->PaperVsNotify == kPaperSave;
    for (size_t i = 0; i < files.GetSize(); ++i) {
        const CInsuranceFile* file = files.GetAt(static_cast<int32_t>(i));
        if (savePaper && file->carrierClass == CARR_PAPER) continue;
        if (!IsCarrierFolderInside(corvixDir, file->carrierDirectory)) continue;
        const int appended = AppendCarrierFile(file->carrierDirectory, upload);
        if (appended < 0) {
            // Logged and counted by the append; every carrier file stays
            // for the next run.
            upload.Close();
            fs::RemoveFile(fs::ResolveCase(combined));
            failure = true;
            return 0;
        }
        sections += appended;
    }
    const bool written = upload.Close();

    if (sections == 0) {
        if (written && fs::FileSize(fs::ResolveCase(combined)) > 0) return 1;
        RemoveFileChecked(kCombinedDescription, corvixDir, "", "combined", ".out");
        return 0;
    }

    const std::string versionedName =
        MakeVersionedOutputName(corvixDir, ".out", TheRunCounters().grandPassed);
    const std::string versioned = JoinDirName(corvixDir, versionedName + ".out");
    const std::string packFailure = "ERROR*** Problem compressing output file, be sure there's "
                                    "enough disk space, and re-run claims\n";
    // From here on a 0 is a failure: there was something to pack.
    failure = true;
    if (!written) return AbandonUpload(progress, versioned, combined, packFailure);
    if (fs::Exists(versioned)) fs::RemoveFile(fs::ResolveCase(versioned));
    const std::string built = fs::ResolveCase(combined);
    if (!fs::RenameNoReplace(built, versioned)) {
        ::chmod(fs::ResolveCase(versioned).c_str(), 0600);
        if (!fs::RenameReplace(built, versioned))
            return AbandonUpload(progress, versioned, combined, packFailure);
    }

    if (progress) progress->SetStatusLine(kEncryptingStatus);
    if (!CompressFiles(corvixDir, versioned, std::string(kCombinedName), 0))
        return AbandonUpload(progress, versioned, combined, packFailure);

    // The archive is encrypted into the versioned name and takes the upload
    // name back; plain text never stays under the upload name.
    if (!EncryptFile(combined, versioned))
        return AbandonUpload(progress, versioned, combined,
                             "UB92: ***ERROR*** Problem encrypting output file, no upload file was "
                             "made. Re-run claims\n");
    fs::RemoveFile(fs::ResolveCase(combined));
    if (!fs::RenameNoReplace(versioned, combined))
        return AbandonUpload(progress, versioned, combined,
                             "UB92: ***ERROR*** Problem naming the encrypted output file, no "
                             "upload file was made. Re-run claims\n");

    if (progress) progress->SetStatusLine("");
    files.RemoveNsfFiles(true);
    failure = false;
    return 1;
}

int OpenInTextEditor(std::string_view path, bool open) {
    const std::string file(path);
    auto warn = [](const std::string& text) {
        ShellPrompter().Ask(text, "", platform::prompt::Buttons::Ok,
                            platform::prompt::Icon::Warning);
    };
    TextFile check;
    if (!fs::Exists(file) || !check.Open(file, "r")) {
        warn("Can't Open the file " + file);
        return 0;
    }
    check.Close();
    if (!open) return 1;
    const CAppOptions* options = AppOptions();
    const std::string editor = platform::process::ProgramName(
        options && !options->TextEditor.empty() ? options->TextEditor : std::string("write.exe"));
    MainFrameHost* host = TheMainFrameHost();
    // The Windows default editor does not exist here (and "write" is another
    // program): the program's own report viewer stands for it, so a report
    // always shows, whatever the desktop offers.
    if (IsDefaultTextEditor(editor)) {
        if (host != nullptr && host->ShowReport(fs::ResolveCase(file))) return 1;
    } else if (platform::process::StartDetached({editor, fs::ResolveCase(file)}).started) {
        return 1;
    } else if (host != nullptr && host->ShowReport(fs::ResolveCase(file))) {
        host->SetMessageText("Can't Run the text editor " + editor + "; " + file +
                             " is shown here instead");
        return 1;
    }
    warn("Can't Run the text editor or Open the file " + file);
    return 0;
}

bool IsDefaultTextEditor(std::string_view editor) {
    const std::string name = platform::text::LowerAscii(platform::process::ProgramName(editor));
    return name.empty() || name == "write";
}

} // namespace corvix
