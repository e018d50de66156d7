#include "claims/editor/ps_options.h"

#include <cerrno>
#include <cstdio>

#include "claims/editor/ps_summary_file.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

namespace fs = platform::fs;
using platform::text::kWhiteSpace;

void TrimInPlace(std::string& text) {
    text = std::string(platform::text::Trim(text, kWhiteSpace));
}

// The flags are set by a value beginning with "YES" in capitals; "yes" and
// "Yes" clear them, as they always have.
int32_t YesFlag(std::string_view value) {
    return value.substr(0, 3) == "YES" ? 1 : 0;
}

std::string SettingsPath(std::string_view directory) {
    return JoinDirName(directory, CPSOptions::kFileName);
}

} // namespace

void CPSOptions::Load(std::string_view directory) {
    *this = CPSOptions();
    fs::TextFile file;
    if (!file.Open(SettingsPath(directory), "r")) return;
    std::string line;
    // Lines are taken 254 characters at a time; a longer line's rest is read
    // as a line of its own.
    while (file.Gets(line, 255)) {
        std::string_view l = line;
        auto take = [&l](std::string_view key, std::string_view& rest) {
            if (l.substr(0, key.size()) != key) return false;
            rest = l.substr(key.size());
            return true;
        };
        std::string_view rest;
        if (take("PatStatDir=", rest))
            PatStatDir = rest;
        else if (take("PatStatFilename=", rest))
            PatStatFilename = rest;
        else if (take("CustomerNumber=", rest))
            CustomerNumber = rest;
        else if (take("CreditCardBacking=", rest))
            CreditCardBacking = YesFlag(rest);
        else if (take("LabelBoxOverwrite=", rest))
            LabelBoxOverwrite = YesFlag(rest);
        else if (take("LabelBoxNb=", rest))
            LabelBoxNb = platform::text::AtoiPrefix(rest);
    }
    file.Close();
    TrimInPlace(PatStatDir);
    TrimInPlace(PatStatFilename);
    TrimInPlace(CustomerNumber);
}

bool CPSOptions::Save(std::string_view directory) {
    TrimInPlace(PatStatDir);
    TrimInPlace(PatStatFilename);
    TrimInPlace(CustomerNumber);
    char number[32];
    std::snprintf(number, sizeof number, "%d", LabelBoxNb);
    // Written as a text file always was: every line ends in CR LF.
    std::string text;
    text += "PatStatDir=" + PatStatDir + "\r\n";
    text += "PatStatFilename=" + PatStatFilename + "\r\n";
    text += "CustomerNumber=" + CustomerNumber + "\r\n";
    text += std::string("CreditCardBacking=") + (CreditCardBacking ? "YES" : "NO") + "\r\n";
    text += std::string("LabelBoxOverwrite=") + (LabelBoxOverwrite ? "YES" : "NO") + "\r\n";
    text += std::string("LabelBoxNb=") + number + "\r\n";
    // The run and the communication worker read the file at any time: they
    // see the old settings or the new ones, never half of them.
    return fs::WriteFileAtomically(fs::ResolveCase(SettingsPath(directory)), text).ok();
}

int CPSOptions::ArchiveListedFiles() {
    const std::string listPath = JoinDirName(Shell().programDir, kStatementFileList);
    fs::TextFile list;
    if (!list.Open(listPath, "r")) return 0;
    const std::string source = WithTrailingSeparator(PatStatDir);
    std::string line;
    int lines = 0;
    // One path per line, as the run writes the list: a path may hold blanks.
    while (list.Gets(line, 260)) {
        while (!line.empty() && static_cast<unsigned char>(line.back()) < 32)
            line.pop_back();
        if (IsBlank(line)) continue;
        ++lines;
        // Only the bare name counts: the file is taken from the statement
        // directory, whatever directory the line names. The list holds the
        // name lower-cased; the file is found whatever its case.
        const std::string name = fs::BaseName(fs::ResolveCase(source + fs::BaseName(line)));
        if (name.empty() || !fs::IsRegularFile(source + name)) continue;
        const size_t dot = name.rfind('.');
        ArchiveFileByDate(source, Shell().archiveDir, name.substr(0, dot),
                          dot == std::string::npos ? std::string() : name.substr(dot), 'p');
    }
    const std::string path = list.Path();
    list.Close();
    fs::RemoveFile(path);
    return lines > 0 ? 1 : 0;
}

void CPSOptions::ArchiveSummaryFile() {
    const std::string summary = CSummaryFilePS::GetFileName();
    if (!fs::Exists(summary)) return;
    const std::string stem = Shell().archiveDir + CurrentRunClock().DateMmddyy + "ps.s";
    for (int n = 0; n <= 98; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", n);
        const std::string target = stem + number;
        if (fs::Exists(target)) continue;
        // A name taken between the check and the rename moves on to the
        // next: an archived summary is never replaced.
        const fs::Status moved = fs::RenameNoReplace(summary, target);
        if (moved.ok() || moved.code != EEXIST) return;
    }
}

void CPSOptions::RenameTransferFile(std::string_view directory, std::string_view fileName,
                                    int32_t firstNumber) {
    const std::string source = JoinDirName(directory, fileName);
    if (!fs::Exists(source)) return;
    int counter = firstNumber;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string base = MakeVersionedOutputName(directory, ".ldr", counter);
        const fs::Status moved = fs::RenameNoReplace(source, JoinDirName(directory, base + ".ldr"));
        if (moved.code != EEXIST) return;
        // Taken meanwhile: the next free number after it.
        counter = platform::text::AtoiPrefix(std::string_view(base).substr(3)) + 1;
    }
}

int PSStatementPreparation::PrepareUploads(std::string_view corvixDir, int32_t firstNumber) {
    CPSOptions options;
    options.Load(corvixDir);
    const int archived = options.ArchiveListedFiles();
    options.RenameTransferFile(corvixDir, kTransferFile, firstNumber);
    options.ArchiveSummaryFile();
    return archived;
}

} // namespace corvix
