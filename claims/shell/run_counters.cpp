/*
 * Loads and saves the run counters, kept as a scrambled text file in the program directory, and
 * offers the scrambled file access they rest on. LoadRunCounters reads and unscrambles the file
 * and parses its values in order; if too few are there, it builds a fresh set that keeps the grand
 * totals, and saves it at once. Saving formats the same sequence and scrambles it.
 * SetupFileChanged compares a setup file with a CRC held by the caller, and SystemInfoText
 * describes the installation.
 */
#include "claims/shell/run_counters.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>

#include "claims/shell/crc32.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_log.h"
#include "claims/shell/scrambler.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "platform/sysinfo/sysinfo.h"

namespace corvix {
namespace fs = platform::fs;

namespace {

// The stored date and time texts are read into 20-byte fields.
constexpr size_t kTextWidth = 19;

// Problems with the program's own data files go to the process log when a
// run has it open, else to the setup errors.
void ReportDataFileProblem(const std::string& text) {
    ProcessLog& log = TheProcessLog();
    if (log.IsOpen()) {
        log.Write(text + "\n");
        ++LogCounters().hcfa;
    } else {
        LogSetupError(text, 1);
    }
}

// Reads the blank-separated values of the stored text in order, as a
// scanf of "%ld %ld %19s %19s ..." does, stopping at the first one that is
// not there or not a number.
class ValueScanner {
public:
    explicit ValueScanner(std::string_view text) : text_(text) {}

    // Takes an optional sign and then digits. Without a digit it fails and leaves value alone,
    // with the position at the sign or other character that stopped it.
    bool Number(int64_t& value) {
        SkipBlanks();
        size_t start = pos_;
        size_t p = pos_;
        if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
        size_t digits = p;
        while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9')
            ++p;
        if (p == digits) return false;
        std::string_view number = text_.substr(start, p - start);
        // from_chars accepts a minus sign but no plus sign.
        if (number[0] == '+') number.remove_prefix(1);
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        // On overflow from_chars leaves value untouched, so the nearest limit is set here.
        if (ec == std::errc::result_out_of_range) value = number[0] == '-' ? INT64_MIN : INT64_MAX;
        (void)end;
        pos_ = p;
        return true;
    }
    bool Signed(int32_t& value) {
        int64_t v = 0;
        if (!Number(v)) return false;
        // Values outside 32 bits stop at the limit: 3000000000 becomes 2147483647.
        value = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        return true;
    }
    bool Unsigned(uint32_t& value) {
        int64_t v = 0;
        if (!Number(v)) return false;
        // Keeps the low 32 bits, so "-1" reads as 4294967295.
        value = static_cast<uint32_t>(v);
        return true;
    }
    bool Text(std::string& value) {
        SkipBlanks();
        size_t start = pos_;
        // A word longer than the width is split, as scanf would do: of 25 characters, 19 are taken
        // here and the other 6 begin the next value.
        while (pos_ < text_.size() && pos_ - start < kTextWidth && !IsBlank(text_[pos_]))
            ++pos_;
        if (pos_ == start) return false;
        value = std::string(text_.substr(start, pos_ - start));
        return true;
    }

private:
    static bool IsBlank(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    void SkipBlanks() {
        while (pos_ < text_.size() && IsBlank(text_[pos_]))
            ++pos_;
    }
    std::string_view text_;
    size_t pos_ = 0;
};

// The values of the stored text in the order of its format; the number read.
int ParseRunCounters(std::string_view text, RunCounters& c) {
    ValueScanner in(text);
    int n = 0;
    auto step = [&](bool ok) {
        if (ok) ++n;
        return ok;
    };
    // The && chain stops at the first failure, so n is also the position of the last value read.
    // Fields before that are already overwritten, which is why the caller passes a copy.
    step(in.Signed(c.passedSinceSend)) && step(in.Signed(c.failedSinceSend)) &&
        step(in.Text(c.lastSendDate)) && step(in.Text(c.lastSendTime)) &&
        step(in.Signed(c.grandPassed)) && step(in.Signed(c.grandFailed)) &&
        step(in.Text(c.grandDate)) && step(in.Text(c.grandTime)) &&
        step(in.Unsigned(c.crcDrInfo)) && step(in.Unsigned(c.crcWarnings)) &&
        step(in.Unsigned(c.crcCorvixIni)) && step(in.Unsigned(c.crcHcfaDb)) &&
        step(in.Unsigned(c.crcUb92Db)) && step(in.Signed(c.grandStatements)) &&
        step(in.Unsigned(c.crcInsData)) && step(in.Unsigned(c.crcXtraPr));
    return n;
}

} // namespace

RunCounters& TheRunCounters() {
    return TheShellProcess().runCounters;
}

void LoadRunCounters(RunCounters& counters) {
    const std::string& dir = Shell().programDir;
    int64_t length = fs::FileSize(JoinDirName(dir, kRunCountersFile));
    // The most bytes to read: 260, or one more than the file length from 259 up, so a file of 300
    // bytes gives 301.
    size_t size = length >= 259 ? static_cast<size_t>(length) + 1 : 260;
    std::string text;
    int values = 0;
    RunCounters read = counters;
    if (ReadScrambledFile(dir, kRunCountersFile, text, size)) {
        // The stored text ends at its terminating zero byte.
        text = text.substr(0, text.find('\0'));
        values = ParseRunCounters(text, read);
    }
    // The sixteenth value, crcXtraPr, may be absent; it then keeps what counters held, because
    // read began as a copy.
    if (values >= 15) {
        counters = read;
        return;
    }
    // Takes a new reading first, since CurrentRunClock alone could return texts stored earlier in
    // the run.
    FormatClockStrings();
    const RunClock clock = CurrentRunClock();
    RunCounters reset;
    // The grand totals are the fifth and sixth values. With exactly five read, grandPassed comes
    // from the file and grandFailed from the caller's counters; the CRCs and the counts since the
    // last send return to their defaults.
    reset.grandPassed = values >= 5 ? read.grandPassed : counters.grandPassed;
    reset.grandFailed = values >= 6 ? read.grandFailed : counters.grandFailed;
    reset.lastSendDate = reset.grandDate = clock.DateSlashed;
    reset.lastSendTime = reset.grandTime = clock.TimeColon;
    counters = reset;
    SaveRunCounters(counters);
}

std::string FormatRunCounters(const RunCounters& c) {
    char buffer[512];
    // The order must match ParseRunCounters. The reader splits at blanks, so dates and times must
    // be non-empty and hold none. The longest result is 217 characters: four texts of 19, five
    // signed numbers of 11, seven unsigned of 10 and 16 separators.
    std::snprintf(
        buffer, sizeof buffer, "%d %d %s %s\n%d %d %s %s\n%u %u %u %u %u %d %u %u\n",
        c.passedSinceSend, c.failedSinceSend, c.lastSendDate.substr(0, kTextWidth).c_str(),
        c.lastSendTime.substr(0, kTextWidth).c_str(), c.grandPassed, c.grandFailed,
        c.grandDate.substr(0, kTextWidth).c_str(), c.grandTime.substr(0, kTextWidth).c_str(),
        c.crcDrInfo, c.crcWarnings, c.crcCorvixIni, c.crcHcfaDb, c.crcUb92Db, c.grandStatements,
        c.crcInsData, c.crcXtraPr);
    std::string text(buffer);
    // The zero byte is stored with the text and marks the place where LoadRunCounters cuts it.
    text.push_back('\0');
    return text;
}

bool SaveRunCounters(const RunCounters& counters) {
    return WriteScrambledFile(Shell().programDir, kRunCountersFile, FormatRunCounters(counters));
}

int SetupFileChanged(std::string_view directory, std::string_view name, uint32_t& storedCrc) {
    // A missing file counts as unchanged and leaves the stored CRC alone.
    if (!fs::Exists(JoinDirName(directory, name))) return 0;
    TextFile file;
    uint32_t crc = 0;
    if (OpenFileChecked(file, "rb", "upload dat", directory, "", name, "")) {
        crc = Crc32File(file);
        file.Close();
        if (crc == storedCrc) return 0;
    }
    // A file that exists but cannot be opened also gets here, with a CRC of 0, and is reported as
    // changed.
    storedCrc = crc;
    return 1;
}

bool ReadScrambledFile(std::string_view directory, std::string_view name, std::string& data,
                       size_t length) {
    data.clear();
    TextFile file;
    if (!OpenFileChecked(file, "rb", "Options", directory, "", name, "")) {
        // The path as this system writes it, so the user can find the file.
        ReportDataFileProblem("***ERROR*** File '" + JoinDirName(directory, name) +
                              "' is missing. Re-install Pellora Claims Claim Processor from your "
                              "setup disc.");
        return false;
    }
    data.resize(length);
    // Cuts the buffer to the bytes actually read, so that only those are unscrambled.
    data.resize(file.Read(data.data(), length));
    file.Close();
    ScrambleBuffer(data.data(), data.size(), kOptionsScrambleKey);
    return true;
}

bool WriteScrambledFile(std::string_view directory, std::string_view name, std::string_view data) {
    // Scrambling works in place, so it needs its own copy of the caller's data. Reading makes the
    // same call with the same key, so the operation has to undo itself.
    std::string bytes(data);
    ScrambleBuffer(bytes.data(), bytes.size(), kOptionsScrambleKey);
    if (fs::WriteFileAtomically(JoinDirName(directory, name), bytes)) return true;
    ReportDataFileProblem("ERROR: Unable to write data file '" + JoinDirName(directory, name) +
                          "'. Notify Pellora Claims.");
    return false;
}

std::string SystemInfoText(size_t size) {
    int64_t free = platform::sysinfo::FreeDiskBytes(Shell().programDir);
    // A negative figure means the free space is not known; 1048576 bytes show as "1024k".
    std::string disk = free < 0 ? std::string("unavl") : std::to_string(free / 1024) + "k";
    std::string text = "Ver:" + GetVersionString() + "\nVerDate:" + GetVersionDate() +
                       "\nBits:32\nAvailMem:1024k\nDiskFree:" + disk;
    if (size == 0) return {};
    // size counts a terminating zero as a C buffer does: 10 allows 9 characters. Zero must be
    // handled first, because size - 1 would wrap around.
    if (text.size() > size - 1) text.resize(size - 1);
    return text;
}

} // namespace corvix
