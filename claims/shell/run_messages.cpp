#include "claims/shell/run_messages.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

#include "claims/shell/brief_error_file.h"
#include "claims/shell/date_texts.h"
#include "claims/shell/edit_message_map.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/report_writes.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "column_text.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

const char kProductWord[] = "Corvix";
const char kProductName[] = "Pellora Claims Claim Processor";

constexpr std::array<const char*, 82> kStates = {
    "00", "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "GU", "HI",
    "ID", "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO",
    "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA", "PR",
    "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "VI", "WA", "WV", "WI", "WY", "CN",
    "AS", "MP", "MH", "MX", "FM", "PW", "FC", "AA", "AE", "AP", "TT", "AB", "CZ", "BC",
    "LB", "MB", "NB", "NF", "NT", "NS", "ON", "PE", "QB", "SK", "YK", "XX"};

std::string Printf(const char* format, const std::string& a) {
    std::string out(format);
    size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, a);
    return out;
}

// The path (as BuildDataFilePath spells it) of the .gce the edit message
// writer keeps open in the process error file from one message to the next;
// empty when the process error file holds anything else, or nothing. The
// check-file directory and input name the path was made of, so that it is
// made again only when one of them changed, and the entries written since
// the file was last flushed.
struct KeptEditReport {
    std::string path;
    std::string directory, input;
    int unflushed = 0;
    // The brief error file whose lines a ClaimEditReports holds, if any.
    KeptBriefErrorFile* heldBrief = nullptr;
    // The statement dates of the last message and the range made of them:
    // a claim's messages come one after another and show the same range.
    bool rangeKnown = false;
    std::string rangeFrom, rangeTo, range;
    // The .gce entries written for the claim fields below, each as the
    // whole text of its lines: restrictions alike but for their carriers
    // report the same message on the same claim, and its entry is written
    // again rather than made again. An entry goes to the file in one write:
    // each write takes the stream's lock and looks for line ends again.
    struct Entry {
        int number = 0;
        bool warning = false;
        std::string message, data;
        std::string text;
        // The text as the file holds it (see AppendFileLineEnds).
        std::string written;
    };
    static constexpr size_t kKeptEntries = 16;
    bool entriesKnown = false;
    EditClaimFields entriesClaim;
    // The first `liveEntries` are this claim's; the rest keep their room
    // for the next claim's, which are made in place of them.
    std::vector<Entry> entries;
    size_t liveEntries = 0;
};

bool SameEntryClaim(const EditClaimFields& a, const EditClaimFields& b) {
    return a.patientAccount == b.patientAccount && a.patientLastName == b.patientLastName &&
           a.patientFirstName == b.patientFirstName &&
           a.patientMiddleInitial == b.patientMiddleInitial &&
           a.patientWholeName == b.patientWholeName && a.statementFrom == b.statementFrom &&
           a.statementTo == b.statementTo;
}

KeptEditReport& TheKeptEditReport() {
    // Asked for on every message: the part is found once, as it stays where
    // it was made for the life of the process (a reset renews it in place).
    static KeptEditReport& kept = TheShellProcess().Part<KeptEditReport>();
    return kept;
}

std::string& KeptEditReportPath() {
    return TheKeptEditReport().path;
}

// Writes out the entries the kept .gce holds in the process error file's
// buffer; a flush that fails is noted once for every entry it held, as a
// flush per entry would have noted it. The held brief error lines go first,
// as each message's line went before its entry: of two files that cannot be
// written, the brief error file's failure is the first one noted.
void FlushKeptEditReport() {
    KeptEditReport& kept = TheKeptEditReport();
    if (kept.unflushed > 0 && kept.heldBrief != nullptr) FlushKeptBriefErrorFile(*kept.heldBrief);
    const int entries = kept.unflushed;
    kept.unflushed = 0;
    platform::fs::TextFile& report = ProcessErrorFile();
    if (entries == 0 || kept.path.empty() || !report.IsOpen() || report.Flush()) return;
    for (int i = 0; i < entries; ++i)
        NoteReportWriteFailure(report);
}

} // namespace

std::string ReportOutOfMemory(std::string_view what) {
    std::string text =
        std::string("ERR: Notify ") + kProductWord + " with the following:Not enough memory for ";
    text += what;
    WriteToProcessLog("HCFA: " + text + "\n");
    ++LogCounters().hcfa;
    return text;
}

platform::prompt::Answer ReportCheckError(platform::fs::TextFile* file, std::string_view text) {
    platform::fs::TextFile own;
    platform::fs::TextFile* out = file;
    if (!out && own.Open(ProcessLogPath(), "a+")) out = &own;
    if (out && out->IsOpen()) {
        out->Write(text);
        out->Write("\n");
        out->Write("\nFirst try to correct the options in the Setup window (Process menu). If the "
                   "problem still occurs\n");
        out->Write(Printf("re-install %s from the original floppy diskette.\n", kProductName));
        out->Flush();
        out->Close();
    }
    return ShellPrompter().Ask(text, "", platform::prompt::Buttons::Ok,
                               platform::prompt::Icon::Error);
}

platform::fs::TextFile& ProcessErrorFile() {
    return TheShellProcess().processErrorFile;
}

bool OpenProcessErrorFile(const char* mode, std::string_view extension) {
    CloseKeptProcessErrorFile();
    return OpenFileQuiet(ProcessErrorFile(), mode, "Process Error File", Shell().checkFileDir, "",
                         GetCurrentInputName(), extension);
}

void CloseProcessErrorFile(std::string_view text) {
    FlushKeptEditReport();
    KeptEditReportPath().clear();
    // The report reaches the summary: a write that failed leaves it cut,
    // and the close says so.
    if (!text.empty()) ProcessErrorFile().Write(text);
    CloseReport(ProcessErrorFile());
}

bool RemoveProcessErrorFile(std::string_view extension) {
    CloseKeptProcessErrorFile();
    RemoveFileChecked("Process Error File", Shell().checkFileDir, "", GetCurrentInputName(),
                      extension);
    return true;
}

void CloseKeptProcessErrorFile() {
    std::string& kept = KeptEditReportPath();
    if (kept.empty()) return;
    FlushKeptEditReport();
    kept.clear();
    CloseReport(ProcessErrorFile());
}

void FlushEditReports(KeptBriefErrorFile& brief) {
    FlushKeptBriefErrorFile(brief);
    FlushKeptEditReport();
}

ClaimEditReports::ClaimEditReports(KeptBriefErrorFile& brief)
    : brief_(brief), previous_(TheKeptEditReport().heldBrief) {
    ++brief_.heldClaims;
    TheKeptEditReport().heldBrief = &brief_;
}

ClaimEditReports::~ClaimEditReports() {
    TheKeptEditReport().heldBrief = previous_;
    if (--brief_.heldClaims <= 0) {
        brief_.heldClaims = 0;
        FlushEditReports(brief_);
    }
}

void WriteEditHeaderLine(int number, std::string_view account, std::string_view name,
                         std::string_view dates, bool warning) {
    char buf[160];
    ProcessErrorFile().Write(FormatEditHeaderLine(buf, number, account, name, dates, warning));
}

std::string_view FormatEditHeaderLine(char (&buf)[160], int number, std::string_view account,
                                      std::string_view name, std::string_view dates, bool warning) {
    // Each text cut to its column width and at a NUL, as "%-N.Ns" would cut
    // a C string, from the views themselves.
    const auto text = [](std::string_view v, size_t width) {
        const size_t nul = v.find('\0');
        if (nul != std::string_view::npos) v = v.substr(0, nul);
        return v.substr(0, width);
    };
    ColumnText out(buf, sizeof buf);
    out.Put(warning ? "WARN :" : "ERROR:");
    out.Put('U');
    out.Number(number, 4);
    out.Put(" Acct:");
    out.Left(text(account, 16), 16);
    out.Put("Name:");
    out.Left(text(name, 17), 17);
    out.Put(" Date Svc:");
    out.Left(text(dates, 14), 14);
    out.Put('\n');
    return std::string_view(buf, out.Size());
}

namespace {

// The lines of one data block of a .gce entry (see WriteEditDataLines),
// handed to `put` one at a time.
template <typename Put> void ForEachEditDataLine(std::string_view text, int mode, Put put) {
    constexpr size_t kMax = 1199;
    constexpr size_t kWidth = 72;
    const WrapLayout layout{kWidth, 0, "      ", "      "};
    std::string line;
    if (mode != 0 && mode != 2) {
        // The text as it is: no copy of it to write.
        ForEachWrappedLine(text.substr(0, kMax), layout, line, put);
        return;
    }
    std::string block = mode == 0 ? "Data in error:" : "Data involved:";
    const bool bracketed =
        (!text.empty() && text.front() == '[') || (!text.empty() && text.back() == ']');
    if (!bracketed) block += '[';
    block += text;
    if (!bracketed) block += ']';
    if (block.size() > kMax) block.resize(kMax);

    ForEachWrappedLine(block, layout, line, put);
}

} // namespace

void WriteEditDataLines(std::string_view text, int mode) {
    platform::fs::TextFile& file = ProcessErrorFile();
    ForEachEditDataLine(text, mode, [&file](std::string_view piece) { file.Write(piece); });
}

std::string FormatPersonName(std::string_view last, std::string_view first, std::string_view middle,
                             std::string_view fallback) {
    if (IsBlank(last)) return std::string(fallback);
    std::string out(last);
    out += ", ";
    out += first;
    out += ' ';
    out += middle;
    return out;
}

std::string FormatClaimPatientName(const EditClaimFields& claim) {
    return FormatPersonName(claim.patientLastName, claim.patientFirstName,
                            claim.patientMiddleInitial, claim.patientWholeName);
}

void ReportEditMessage(KeptBriefErrorFile& brief, int number, int kind, std::string_view message,
                       std::string_view boxLabel, const EditClaimFields& claim,
                       std::string_view data) {
    bool warning = kind == 2 || kind == 3;
    KeptEditReport& kept = TheKeptEditReport();
    if (!kept.rangeKnown || kept.rangeFrom != claim.statementFrom ||
        kept.rangeTo != claim.statementTo) {
        FormatDateRange(kept.range, claim.statementFrom, claim.statementTo, true);
        kept.rangeFrom = claim.statementFrom;
        kept.rangeTo = claim.statementTo;
        kept.rangeKnown = true;
    }
    const std::string& dates = kept.range;

    // The three records are independent: a brief file that cannot be opened
    // (logged and counted by the checked open) must not take the claim's
    // error out of the edit report or the summary.
    ReportBriefErrorLine(brief, number, message, claim.patientAccount, dates, boxLabel,
                         claim.claimNumber);

    // The .gce stays open from one message to the next (opening and closing
    // it per message cost more than the rest of the writer), and each entry
    // is flushed as it is written, or, while a claim's messages are under
    // way, at the claim's end, so that the file on disk holds every entry
    // wherever it is read. Its path is made again only when the check-file
    // directory or the input changed. A file that cannot be opened is tried
    // again at the next message.
    platform::fs::TextFile& report = ProcessErrorFile();
    const std::string& directory = Shell().checkFileDir;
    const std::string& input = TheShellProcess().inputName;
    if (!report.IsOpen() || kept.path.empty() || kept.directory != directory ||
        kept.input != input) {
        std::string path = BuildDataFilePath(directory, "", input, ".gce");
        if (!report.IsOpen() || kept.path != path) {
            if (OpenProcessErrorFile("a", ".gce")) kept.path = std::move(path);
        }
        if (!kept.path.empty()) {
            kept.directory = directory;
            kept.input = input;
        }
    }
    if (!kept.path.empty()) {
        if (!kept.entriesKnown || !SameEntryClaim(kept.entriesClaim, claim)) {
            kept.liveEntries = 0;
            kept.entriesClaim = claim;
            kept.entriesKnown = true;
        }
        const KeptEditReport::Entry* known = nullptr;
        for (size_t i = 0; i < kept.liveEntries; ++i) {
            const KeptEditReport::Entry& entry = kept.entries[i];
            if (entry.number == number && entry.warning == warning && entry.message == message &&
                entry.data == data) {
                known = &entry;
                break;
            }
        }
        if (known == nullptr) {
            if (kept.liveEntries >= KeptEditReport::kKeptEntries) kept.liveEntries = 0;
            if (kept.liveEntries == kept.entries.size()) kept.entries.emplace_back();
            KeptEditReport::Entry& entry = kept.entries[kept.liveEntries++];
            entry.number = number;
            entry.warning = warning;
            entry.message = message;
            entry.data = data;
            entry.text.clear();
            entry.written.clear();
            const auto keep = [&entry](std::string_view piece) { entry.text += piece; };
            char buf[160];
            keep(FormatEditHeaderLine(buf, number, claim.patientAccount,
                                      FormatClaimPatientName(claim), dates, warning));
            ForEachEditDataLine(message, 1, keep);
            if (!data.empty()) ForEachEditDataLine(data, warning ? 2 : 0, keep);
            keep("\n");
            AppendFileLineEnds(entry.written, entry.text);
            known = &entry;
        }
        if (report.Binary())
            report.Write(known->text);
        else
            report.WriteBytes(known->written);
        if (brief.heldClaims > 0)
            ++kept.unflushed;
        else if (!report.Flush())
            NoteReportWriteFailure(report);
    }

    if (Shell().keepSummaryTexts) {
        std::string text = warning ? "WARN :" : "ERROR:";
        text += std::to_string(number);
        text += ' ';
        text += message;
        if (!data.empty()) {
            text += warning ? " Data involved: " : " Data in error: ";
            text += data;
            text += "  ";
        }
        EditMessageMap().AppendText(static_cast<long>(claim.claimNumber), text);
    }
}

std::string NextElectronicFileId(std::string_view subDirectory, int step, int kind, bool regression,
                                 bool testFile) {
    if (regression) return "R99999";

    std::string dir = Shell().dataDir;
    if (!dir.empty() && !EndsWithSeparator(dir)) dir += '/';
    if (!subDirectory.empty()) {
        dir += subDirectory;
        if (!EndsWithSeparator(dir)) dir += '/';
    }
    const char* fileName = testFile ? "uniqTest.dat" : "unique.dat";
    std::string path = platform::fs::ResolveCase(dir + fileName);

    // The counter file may have been left read-only: make it readable and
    // writable for its owner first.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) chmod(path.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR);

    int32_t number = 0;
    platform::fs::TextFile file;
    if (file.Open(path, "r+")) {
        std::string contents = file.ReadAll();
        std::string_view digits(contents);
        while (!digits.empty() && IsWhiteSpace(digits.front()))
            digits.remove_prefix(1);
        size_t signs = (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) ? 1 : 0;
        int64_t next;
        if (digits.size() <= signs || !IsDigitByte(digits[signs])) {
            // A counter file without a number is reported and the ids start
            // again as they do when they wrap: 1 now, 1 + step stored. Giving
            // no id at all would stop every later run too.
            LogRunMessage(
                Printf("***ERROR: The file <%s> holds no electronic file id number.\n", path),
                kMsgHcfa);
            number = 1;
            next = static_cast<int64_t>(number) + step;
        } else {
            number = platform::text::AtoiPrefix(digits);
            next = static_cast<int64_t>(number) + step;
        }
        if (next > 99998 || next < 0) next = 1;
        file.Seek(0, SEEK_SET);
        file.Write(std::to_string(next));
        file.Truncate();
        file.Close();
    } else {
        number = 0;
        platform::fs::TextFile created;
        if (OpenFileChecked(created, "w", "Unique ID Number", dir, "", fileName, "")) {
            created.Write("0");
            created.Close();
        } else {
            ProcessLog& log = TheProcessLog();
            if (log.IsOpen()) {
                std::string text =
                    Printf("***ERROR: The file <%s> must be opened by another application. ", path);
                text += Printf("Close it and run %s again.\n", kProductName);
                log.Write(text);
            }
            ++LogCounters().hcfa;
            // Nothing was stored: an id given now could be given again by
            // the next run.
            return std::string();
        }
    }
    char id[16];
    std::snprintf(id, sizeof id, kind == 16 ? "H%05d" : "U%05d", number);
    return id;
}

std::string GetNsfExtension() {
    return ".nsf";
}
std::string GetSummaryExtension() {
    return ".sum";
}

std::string GetSummaryFileName() {
    int type = Shell().runType;
    if (type == kRunHcfa) return CurrentRunClock().DateMmddyy + ".sum";
    if (type == kRunUb92) return "ub" + CurrentRunClock().DateMmddyy + ".sum";
    return std::string();
}

int StateCodeFromAbbrev(std::string_view code) {
    if (code == "ALL_STATES") return 0;
    for (size_t i = 0; i < kStates.size(); ++i)
        if (code == kStates[i]) return static_cast<int>(i);
    return kUnknownState;
}

std::string StateAbbrevFromCode(int number) {
    if (number < 0 || number >= static_cast<int>(kStates.size())) return std::string();
    return kStates[static_cast<size_t>(number)];
}

} // namespace corvix
