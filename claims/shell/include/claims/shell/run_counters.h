// The run counters: claim counts since the last send and in total, the
// patient-statement total and the CRC-32 of each setup file as last sent,
// kept scrambled in corvixc.opt of the program directory. The upload's
// header block reports the counts and repeats a setup file only when its CRC
// differs from the one stored here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvix {

struct RunCounters {
    int32_t passedSinceSend = 0;
    int32_t failedSinceSend = 0;
    int32_t grandPassed = 0;
    int32_t grandFailed = 0;
    int32_t grandStatements = 0;
    uint32_t crcDrInfo = 0;    // drInfo.dat
    uint32_t crcInsData = 0;   // insData.dat
    uint32_t crcXtraPr = 0;    // xtraPr.dat
    uint32_t crcCorvixIni = 0; // corvix1.ini
    uint32_t crcWarnings = 0;  // warnings.dat
    uint32_t crcHcfaDb = 0;    // hcfa_db.dat
    uint32_t crcUb92Db = 0;    // ub92_db.dat
    // Texts of at most 19 characters: "MM/DD/YYYY" and "HH:MM:s".
    std::string lastSendDate;
    std::string lastSendTime;
    std::string grandDate;
    std::string grandTime;

    bool operator==(const RunCounters&) const = default;
};

// The process-wide record.
RunCounters& TheRunCounters();

inline constexpr std::string_view kRunCountersFile = "corvixc.opt";

// Reads corvixc.opt of the program directory into the record. A missing or
// damaged file (fewer than 15 values) resets the counts since the last send,
// the statements and every CRC, dates both periods from now, keeps the grand
// counts it could read (or the record's own), and writes the file afresh.
void LoadRunCounters(RunCounters& counters);
// The record's stored text: three lines and a terminating zero byte.
std::string FormatRunCounters(const RunCounters& counters);
// Writes the record to corvixc.opt, scrambled. False when it could not be
// written (reported as ReadScrambledFile reports a missing file).
bool SaveRunCounters(const RunCounters& counters);

// 0 when the file does not exist or its CRC-32 equals `storedCrc`; otherwise
// stores the new CRC-32 (0 when the file cannot be opened) and returns 1.
int SetupFileChanged(std::string_view directory, std::string_view name, uint32_t& storedCrc);

// Reads at most `length` bytes of directory + name and unscrambles them with
// the options key. A file that cannot be opened is reported (the process log
// and its system-error count when the log is open, else as a setup error)
// and gives false.
bool ReadScrambledFile(std::string_view directory, std::string_view name, std::string& data,
                       size_t length);
// Scrambles the data with the options key and replaces directory + name with
// exactly those bytes (written to a temporary name, then renamed). A failure
// is reported as above and gives false.
bool WriteScrambledFile(std::string_view directory, std::string_view name, std::string_view data);

// "Ver:...\nVerDate:...\nBits:32\nAvailMem:1024k\nDiskFree:<n>k" (or
// "DiskFree:unavl"), the free space being that of the program directory's
// file system; cut to size - 1 characters.
std::string SystemInfoText(size_t size);

} // namespace corvix
