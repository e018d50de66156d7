// What the benchmarks of a whole UB-92 run share: the description of a
// practice of one- and two-page print-image claims for the practice writer
// and of the same claims as NSF records, running a program and timing it,
// and the floor every run is compared with, reading the claim files twice
// (the claim-list pass, then the claims).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/process/process.h"

namespace testsupport::claims {

// Claims per block of the description: two of one page, the third two
// pages, so four pages.
inline constexpr int kBenchBlockClaims = 3;
inline constexpr int kBenchBlockPages = 4;

inline std::string BenchClaimHead() {
    return R"("PRACTICE_NAME": "GENERAL HOSPITAL", "PRACTICE_ADDRESS": "100 MAIN ST",
      "PRACTICE_CITY": "ALBUQUERQUE", "PRACTICE_STATE": "NM", "PRACTICE_ZIP": "87101",
      "FEDERAL_TAX_ID": "85-0123456", "COVERS_PERIOD_FROM": "06/01/04",
      "COVERS_PERIOD_TO": "06/03/04", "PRIN_DIAG_CODE": "25000", "PAYER_1": "MEDICARE",
      "PROVIDER_NO_1": "32-0001", "CERT_SSN_HIC_ID_NO_1": "123456789A",
      "INSURED_NAME_1": "DOE, JANE", "PATIENT_BIRTHDATE": "01/02/45", "PATIENT_SEX": "F")";
}

inline std::string BenchOnePage(int n) {
    return R"([{"TYPE_OF_BILL": "131", "PATIENT_CONTROL_NUMBER": "ACCT)" + std::to_string(n) +
           R"(", "PATIENT_NAME": "DOE, JANE", "REVENUE_CODE_1": "0300",
       "HCPCS_RATES_1": "36415", "SERVICE_DATE_1": "06/01/04", "TOTAL_CHARGES_1": "120.00",
       "REVENUE_CODE_2": "0450", "TOTAL_CHARGES_2": "80.00",
       "REVENUE_CODE_3": "0001", "TOTAL_CHARGES_3": "200.00"}])";
}

inline std::string BenchTwoPages(int n) {
    const std::string account = "ACCT" + std::to_string(n);
    return R"([{"TYPE_OF_BILL": "131", "PATIENT_CONTROL_NUMBER": ")" + account +
           R"(", "PATIENT_NAME": "ROE, RICHARD", "REVENUE_CODE_1": "0120",
       "TOTAL_CHARGES_1": "500.00"},
      {"TYPE_OF_BILL": "131", "PATIENT_CONTROL_NUMBER": ")" +
           account + R"(", "PATIENT_NAME": "ROE, RICHARD",
       "REVENUE_CODE_1": "0250", "TOTAL_CHARGES_1": "75.25", "REVENUE_CODE_2": "0001",
       "TOTAL_CHARGES_2": "575.25"}])";
}

// The claims a description of `claims` claims in `files` files holds: each
// file a whole number of blocks.
inline int BenchClaims(int claims, int files) {
    return claims / files / kBenchBlockClaims * kBenchBlockClaims * files;
}

// The practice description: `files` claim files named claims.N, each the
// block of three claims repeated to its share. `extra` (members of the
// top-level object, without a leading comma) is added as given.
inline std::string BenchDescription(int claims, int files, const std::string& extra = {}) {
    const int perFile = claims / files;
    std::string out = R"({"files": {)";
    for (int f = 0; f < files; ++f) {
        if (f > 0) out += ",";
        out += "\"claims." + std::to_string(f) + "\": {\"defaults\": {" + BenchClaimHead() +
               "}, \"claims\": [" + BenchOnePage(1) + "," + BenchOnePage(2) + "," +
               BenchTwoPages(3) + "], \"repeat\": " + std::to_string(perFile / kBenchBlockClaims) +
               "}";
    }
    out += "}";
    if (!extra.empty()) out += "," + extra;
    out += "}";
    return out;
}

// The same three claims as NSF records: `files` claim files named claims.N,
// each one batch of the block repeated to its share. `extra` (members of the
// top-level object, without a leading comma; the options with
// InputFileFormat NSF among them) is added as given.
inline std::string BenchNsfDescription(int claims, int files, const std::string& extra = {}) {
    const int perFile = claims / files;
    const std::string payer =
        R"("payers": [{"source": "C", "name": "MEDICARE", "cert": "123456789A",
           "insured_last": "DOE", "insured_first": "JANE", "provider": "32-0001"}],
           "type_of_bill": "131", "diagnosis": "25000", "from": "20040601",
           "to": "20040603", "birth": "19450102", "sex": "F")";
    const std::string block =
        R"({"account": "ACCT1", "last": "DOE", "first": "JANE", )" + payer +
        R"(, "lines": [{"rev": "0300", "hcpcs": "36415", "date": "20040601", "total": "120.00"},
           {"rev": "0450", "total": "80.00"}, {"rev": "0001", "total": "200.00"}]},
         {"account": "ACCT2", "last": "DOE", "first": "JANE", )" +
        payer + R"(, "lines": [{"rev": "0300", "total": "120.00"}, {"rev": "0001",
           "total": "120.00"}]},
         {"account": "ACCT3", "last": "ROE", "first": "RICHARD", )" +
        payer + R"(, "lines": [{"rev": "0120", "total": "500.00"}, {"rev": "0250",
           "total": "75.25"}, {"rev": "0001", "total": "575.25"}]})";
    std::string out = R"({"files": {)";
    for (int f = 0; f < files; ++f) {
        if (f > 0) out += ",";
        out += "\"claims." + std::to_string(f) +
               R"(": {"nsf": {"version": "050", "submitter": "SUBMITTER01", "batches": [
                  {"tax_id": "850123456", "provider_ids": ["32-0001"], "name": "GENERAL HOSPITAL",
                   "address": "100 MAIN ST", "city": "ALBUQUERQUE", "state": "NM", "zip": "87101",
                   "claims": [)" +
               block + "], \"repeat\": " + std::to_string(perFile / kBenchBlockClaims) + "}]}}";
    }
    out += "}";
    if (!extra.empty()) out += "," + extra;
    out += "}";
    return out;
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

// Every claim file read twice, as the run reads it; the bytes read.
inline size_t BenchReadTwice(const std::vector<std::string>& files) {
    size_t bytes = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& path : files) {
            std::string data;
            platform::fs::ReadFile(path, data);
            bytes += data.size();
        }
    return bytes;
}

inline double BenchSeconds(std::chrono::steady_clock::time_point a,
                           std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

} // namespace testsupport::claims
