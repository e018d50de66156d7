// What the benchmarks of a whole UB-92 run share: the description of a
// practice of one- and two-page print-image claims for the practice writer
// and of the same claims as NSF records, two thirds of which pass while the
// rest fail one of several edits; running a program and timing it, the
// claims it passed; and the floors every run is compared with, reading the
// claim files twice (the claim-list pass, then the claims) and splitting
// the files read once into lines.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/process/process.h"

namespace testsupport::claims {

// Claims per block of the description: five groups of two one-page claims
// and a two-page one, so twenty pages; one claim of every group fails an
// edit (the first, second or two-page claim in turn), so two thirds pass.
inline constexpr int kBenchBlockClaims = 15;
inline constexpr int kBenchBlockPages = 20;
inline constexpr int kBenchBlockFailed = 5;

// The claims of a block that fail, in input order: one of every three.
inline bool BenchClaimFails(int indexInBlock) {
    const int group = indexInBlock / 3;
    return indexInBlock % 3 == group % 3;
}

// How a claim fails, as a real day's claims do: the JSON members that,
// added after a claim's own, break one edit of the practice writer's
// default set (print-image page members, then NSF claim members). The
// failing claims of a file take the kinds in turn, each file starting one
// kind further on, so every file fails for several edits.
struct BenchFailure {
    const char* printImage;
    const char* nsf;
};
inline constexpr BenchFailure kBenchFailures[] = {
    {R"("TYPE_OF_BILL": "13A")", R"("type_of_bill": "13A")"},     // type of bill not numeric
    {R"("PRIN_DIAG_CODE": "99999")", R"("diagnosis": "99999")"},  // diagnosis not in the table
    {R"("PATIENT_SEX": "X")", R"("sex": "X")"},                   // sex not F, M or U
    {R"("COVERS_PERIOD_TO": "05/30/04")", R"("to": "20040530")"}, // through before from
    {R"("REVENUE_CODE_1": "04A0")",                               // revenue code not digits
     R"("lines": [{"rev": "0300", "total": "120.00"}, {"rev": "04A0", "total": "80.00"},
        {"rev": "0001", "total": "200.00"}])"},
    {R"("PATIENT_BIRTHDATE": "13/45/45")", R"("birth": "19451345")"}, // no such birth date
    {R"("PROVIDER_NO_1": "")", // provider number missing, or with a hyphen in NSF
     R"("payers": [{"source": "C", "name": "MEDICARE", "cert": "123456789A",
        "insured_last": "DOE", "insured_first": "JANE", "provider": "32-0001"}])"},
};
inline constexpr int kBenchFailureKinds =
    static_cast<int>(sizeof kBenchFailures / sizeof kBenchFailures[0]);

// The failure of the claim at `indexInBlock` of file `file`; null when it
// passes.
inline const BenchFailure* BenchFailureOf(int file, int indexInBlock) {
    if (!BenchClaimFails(indexInBlock)) return nullptr;
    const int nth = indexInBlock / 3;
    return &kBenchFailures[(file * kBenchBlockFailed + nth) % kBenchFailureKinds];
}

inline std::string BenchClaimHead() {
    return R"("PRACTICE_NAME": "GENERAL HOSPITAL", "PRACTICE_ADDRESS": "100 MAIN ST",
      "PRACTICE_CITY": "ALBUQUERQUE", "PRACTICE_STATE": "NM", "PRACTICE_ZIP": "87101",
      "FEDERAL_TAX_ID": "85-0123456", "COVERS_PERIOD_FROM": "06/01/04",
      "COVERS_PERIOD_TO": "06/03/04", "PRIN_DIAG_CODE": "25000", "PAYER_1": "MEDICARE",
      "PROVIDER_NO_1": "32-0001", "CERT_SSN_HIC_ID_NO_1": "123456789A",
      "INSURED_NAME_1": "DOE, JANE", "PATIENT_BIRTHDATE": "01/02/45", "PATIENT_SEX": "F")";
}

// A page's members followed by the failure's, which override them.
inline std::string BenchWithFailure(const std::string& members, const BenchFailure* failure,
                                    bool nsf) {
    if (failure == nullptr) return members;
    return members + ", " + (nsf ? failure->nsf : failure->printImage);
}

inline std::string BenchOnePage(int n, const BenchFailure* failure = nullptr) {
    return "[{" +
           BenchWithFailure(R"("TYPE_OF_BILL": "131", "PATIENT_CONTROL_NUMBER": "ACCT)" +
                                std::to_string(n) +
                                R"(", "PATIENT_NAME": "DOE, JANE", "REVENUE_CODE_1": "0300",
       "HCPCS_RATES_1": "36415", "SERVICE_DATE_1": "06/01/04", "TOTAL_CHARGES_1": "120.00",
       "REVENUE_CODE_2": "0450", "TOTAL_CHARGES_2": "80.00",
       "REVENUE_CODE_3": "0001", "TOTAL_CHARGES_3": "200.00")",
                            failure, false) +
           "}]";
}

inline std::string BenchTwoPages(int n, const BenchFailure* failure = nullptr) {
    const std::string account = "ACCT" + std::to_string(n);
    return "[{" +
           BenchWithFailure(R"("TYPE_OF_BILL": "131", "PATIENT_CONTROL_NUMBER": ")" + account +
                                R"(", "PATIENT_NAME": "ROE, RICHARD", "REVENUE_CODE_1": "0120",
       "TOTAL_CHARGES_1": "500.00")",
                            failure, false) +
           "}, {" +
           BenchWithFailure(R"("TYPE_OF_BILL": "131", "PATIENT_CONTROL_NUMBER": ")" + account +
                                R"(", "PATIENT_NAME": "ROE, RICHARD",
       "REVENUE_CODE_1": "0250", "TOTAL_CHARGES_1": "75.25", "REVENUE_CODE_2": "0001",
       "TOTAL_CHARGES_2": "575.25")",
                            failure, false) +
           "}]";
}

// The claims a description of `claims` claims in `files` files holds: each
// file a whole number of blocks.
inline int BenchClaims(int claims, int files) {
    return claims / files / kBenchBlockClaims * kBenchBlockClaims * files;
}

// The claims of those that fail their edits.
inline int BenchFailedClaims(int claims, int files) {
    return BenchClaims(claims, files) / kBenchBlockClaims * kBenchBlockFailed;
}

// The practice description: `files` claim files named claims.N, each the
// block of fifteen claims repeated to its share. `extra` (members of the
// top-level object, without a leading comma) is added as given.
inline std::string BenchDescription(int claims, int files, const std::string& extra = {}) {
    const int perFile = claims / files;
    std::string out = R"({"files": {)";
    for (int f = 0; f < files; ++f) {
        if (f > 0) out += ",";
        out += "\"claims." + std::to_string(f) + "\": {\"defaults\": {" + BenchClaimHead() +
               "}, \"claims\": [";
        for (int i = 0; i < kBenchBlockClaims; ++i) {
            if (i > 0) out += ",";
            const BenchFailure* failure = BenchFailureOf(f, i);
            out += i % 3 == 2 ? BenchTwoPages(i + 1, failure) : BenchOnePage(i + 1, failure);
        }
        out += "], \"repeat\": " + std::to_string(perFile / kBenchBlockClaims) + "}";
    }
    out += "}";
    if (!extra.empty()) out += "," + extra;
    out += "}";
    return out;
}

// The same claims as NSF records: `files` claim files named claims.N, each
// one batch of the block repeated to its share. `extra` (members of the
// top-level object, without a leading comma; the options with
// InputFileFormat NSF among them) is added as given.
inline std::string BenchNsfDescription(int claims, int files, const std::string& extra = {}) {
    const int perFile = claims / files;
    const std::string payer =
        R"("payers": [{"source": "C", "name": "MEDICARE", "cert": "123456789A",
           "insured_last": "DOE", "insured_first": "JANE", "provider": "320001"}],
           "type_of_bill": "131", "diagnosis": "25000", "from": "20040601",
           "to": "20040603", "birth": "19450102", "sex": "F")";
    const auto claim = [&](int i, const BenchFailure* failure) {
        const std::string account = R"("account": "ACCT)" + std::to_string(i + 1) + R"(", )";
        std::string members;
        switch (i % 3) {
        case 0:
            members = account + R"("last": "DOE", "first": "JANE", )" + payer +
                      R"(, "lines": [{"rev": "0300", "hcpcs": "36415", "date": "20040601",
                 "total": "120.00"}, {"rev": "0450", "total": "80.00"},
                 {"rev": "0001", "total": "200.00"}])";
            break;
        case 1:
            members = account + R"("last": "DOE", "first": "JANE", )" + payer +
                      R"(, "lines": [{"rev": "0300", "total": "120.00"}, {"rev": "0001",
                 "total": "120.00"}])";
            break;
        default:
            members = account + R"("last": "ROE", "first": "RICHARD", )" + payer +
                      R"(, "lines": [{"rev": "0120", "total": "500.00"}, {"rev": "0250",
                 "total": "75.25"}, {"rev": "0001", "total": "575.25"}])";
            break;
        }
        return "{" + BenchWithFailure(members, failure, true) + "}";
    };
    std::string out = R"({"files": {)";
    for (int f = 0; f < files; ++f) {
        if (f > 0) out += ",";
        out += "\"claims." + std::to_string(f) +
               R"(": {"nsf": {"version": "050", "submitter": "SUBMITTER01", "batches": [
                  {"tax_id": "850123456", "provider_ids": ["320001"], "name": "GENERAL HOSPITAL",
                   "address": "100 MAIN ST", "city": "ALBUQUERQUE", "state": "NM", "zip": "87101",
                   "claims": [)";
        for (int i = 0; i < kBenchBlockClaims; ++i) {
            if (i > 0) out += ",";
            out += claim(i, BenchFailureOf(f, i));
        }
        out += "], \"repeat\": " + std::to_string(perFile / kBenchBlockClaims) + "}]}}";
    }
    out += "}";
    if (!extra.empty()) out += "," + extra;
    out += "}";
    return out;
}

// The claims the last run of a practice passed: the count of the grand
// total line ("@   N       GRAND TOTAL") of its corvix.out, the claims sent;
// -1 when there is none.
inline int BenchPassedClaims(const std::string& practice) {
    std::string log;
    if (!platform::fs::ReadFile(practice + "/corvix.out", log)) return -1;
    const size_t total = log.rfind("GRAND TOTAL");
    if (total == std::string::npos) return -1;
    const size_t line = log.rfind('\n', total);
    const size_t at = log.find('@', line == std::string::npos ? 0 : line);
    if (at == std::string::npos || at > total) return -1;
    return std::atoi(log.c_str() + at + 1);
}

// Makes `to` a fresh copy of the practice `from`: every run starts from the
// same files, not from what the run before it left (its logs, its outputs
// and its counters moved on). False, with the reason on standard error, when
// the copy failed.
inline bool BenchFreshPractice(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::remove_all(to, ec);
    if (!ec) std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, ec);
    if (ec)
        std::fprintf(stderr, "bench: cannot copy %s to %s: %s\n", from.c_str(), to.c_str(),
                     ec.message().c_str());
    return !ec;
}

inline double BenchMedian(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline double BenchLowest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

inline double BenchHighest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// How far apart the timings of a figure lie: highest less lowest, over the
// median.
inline double BenchSpread(const std::vector<double>& v) {
    const double median = BenchMedian(v);
    return median > 0 ? (BenchHighest(v) - BenchLowest(v)) / median : 0;
}

// Runs a program to its end (in `workingDir` when not empty); false, with
// the reason on standard error, when it did not start or did not exit 0.
inline bool BenchRun(const std::vector<std::string>& argv, const std::string& workingDir = {}) {
    const platform::process::RunResult r = platform::process::RunProgramAndWait(argv, workingDir);
    if (!r.started || r.exitCode != 0) {
        std::fprintf(stderr, "bench: %s failed (%s, status %d)\n", argv[0].c_str(), r.error.c_str(),
                     r.exitCode);
        return false;
    }
    return true;
}

// The regular files of a folder (not below it), as the run's file list
// finds them.
inline std::vector<std::string> BenchClaimFiles(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Every claim file read twice, as the run reads it; the bytes read. One
// buffer takes every file, as a reader of blocks reuses its buffer, so the
// floor times the reading and not the first touch of new memory.
inline size_t BenchReadTwice(const std::vector<std::string>& files) {
    size_t bytes = 0;
    std::string data;
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& path : files) {
            platform::fs::ReadFile(path, data);
            bytes += data.size();
        }
    return bytes;
}

// Every claim file read once and split into lines with memchr, the least a
// reader of lines does; the lines found.
inline size_t BenchSplitLines(const std::vector<std::string>& files) {
    size_t lines = 0;
    std::string data; // one buffer for every file, as in BenchReadTwice
    for (const std::string& path : files) {
        platform::fs::ReadFile(path, data);
        const char* at = data.data();
        const char* const end = at + data.size();
        while (at < end) {
            const void* newline = std::memchr(at, '\n', static_cast<size_t>(end - at));
            ++lines;
            if (newline == nullptr) break;
            at = static_cast<const char*>(newline) + 1;
        }
    }
    return lines;
}

// The processor time (user and system) of the children waited for so far.
inline double BenchChildrenCpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_CHILDREN, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

inline double BenchSeconds(std::chrono::steady_clock::time_point a,
                           std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

} // namespace testsupport::claims
