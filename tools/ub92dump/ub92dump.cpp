// ub92dump [--nsf] DIR FILE: reads a print-image claim file (with --nsf an
// NSF file, or a translated 837 file when corvix1.ini says InputFileFormat
// 837i) the way a UB-92 run does, over the practice in DIR: the form database DIR/ub92_db.dat, the
// insurance options insUb92.opt with the insurance and carrier output file
// tables built from it, the payer list payor.dat, and corvix1.ini when there
// is one. DIR is taken as the program directory: the file's ".pre" report and
// the process log corvix.out are written there.
//
// Output: the claim list's result, its batches with the position and carrier
// file of every claim, then for every listed page its fields as read, in the
// layout of the check file fields.chk (an NSF claim also with its CRC).
// Boxes go to standard error. An NSF file needs no form database.
// Exit status: 0, 1 when the form database or the file cannot be read or the
// claim list is no list of claims, 2 for bad usage.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "claims/input/nsf_claim_reader.h"
#include "claims/input/print_image_claim_list.h"
#include "claims/input/ub92_form_database.h"
#include "claims/output/fields_check_file.h"
#include "claims/record/carrier_class.h"
#include "claims/record/ub92_claim_reset.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "claims/tables/payor_data.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/prompt/prompt.h"

namespace {

int Usage() {
    std::cerr << "usage: ub92dump [--nsf] DIR FILE\n";
    return 2;
}

std::string FileText(const corvix::CInsuranceFile* file) {
    if (file == nullptr) return "none";
    std::string name = corvix::CarrierClassName(file->carrierClass);
    if (name.empty()) name = std::to_string(file->carrierClass);
    return name + " " + std::to_string(file->stateKey);
}

// The base name and extension of a path, as the run remembers its input.
void RememberInput(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    std::string extension;
    if (dot != std::string::npos) {
        extension = name.substr(dot);
        name.resize(dot);
    }
    corvix::SetCurrentInputFile(name, extension);
}

void PrintList(const corvix::Ub92ClaimList& list, bool built) {
    std::cout << "Claim list: " << list.Count() << " claims, " << list.batchStarts.size()
              << " batches, result " << (built ? "true" : "false") << "\n";
    for (size_t b = 0; b < list.batchStarts.size(); ++b) {
        const size_t begin = static_cast<size_t>(list.batchStarts[b]);
        const size_t end = b + 1 < list.batchStarts.size()
                               ? static_cast<size_t>(list.batchStarts[b + 1])
                               : list.Count();
        std::cout << "Batch " << b + 1 << "\n";
        for (size_t i = begin; i < end && i < list.Count(); ++i)
            std::cout << "  claim " << i << " at " << list.filePositions[i] << " file "
                      << FileText(list.entries[i].insuranceFile) << "\n";
    }
    std::cout.flush();
}

int DumpNsf(const std::string& dir, const std::string& path, const corvix::CAppOptions& appOptions,
            corvix::CInsuranceTable& insurances, corvix::CInsuranceFileTable& files,
            const corvix::CInsOpt& options) {
    platform::fs::TextFile input;
    if (!input.Open(path, "r")) {
        std::cerr << "ub92dump: cannot open " << path << "\n";
        return 1;
    }
    RememberInput(path);
    (void)dir;
    corvix::NsfReadContext context;
    context.insurances = &insurances;
    context.insuranceFiles = &files;
    context.options = &options;
    context.is837 = appOptions.InputFileFormat == 2;
    context.skipPinOverwrite = appOptions.SkipPinOverwrite != 0;
    context.defaultCodingMethod = appOptions.DefaultPc;
    context.paperPolicy = appOptions.PaperVsNotify;

    auto record = std::make_unique<corvix::Ub92ClaimRecord>();
    corvix::Ub92ClaimList list;
    corvix::CInsuranceFile* firstFile = nullptr;
    corvix::NsfBatchHeaders headers;
    const bool built =
        corvix::BuildNsfClaimList(nullptr, input, *record, context, list, firstFile, &headers);
    PrintList(list, built);

    platform::fs::TextFile out;
    if (!out.Open("/dev/stdout", "wb")) return 1;
    bool wrapped = false;
    if (built) {
        corvix::ResetUb92ClaimRecord(*record, -1, true);
        corvix::ReadNsfSubmitterRecord(input, *record, &wrapped);
        out.Printf("Submitter %s version %s%s\n", record->submitter_id.Str().c_str(),
                   record->nsf_version.Str().c_str(), wrapped ? " wrapped" : "");
    }
    for (size_t i = 0; built && i < list.Count(); ++i) {
        out.Printf("\nClaim at %lld\n", static_cast<long long>(list.filePositions[i]));
        input.Seek(list.filePositions[i], SEEK_SET);
        corvix::ResetUb92ClaimRecord(*record, list.filePositions[i], true);
        corvix::ReadNsfBatchHeader(*record, input, context, wrapped,
                                   headers[list.filePositions[i]]);
        corvix::ReadNsfClaim(*record, input, context, wrapped);
        out.Printf("CRC %08x\n", static_cast<unsigned>(record->claim_crc));
        corvix::WriteClaimCheckBlock(out, *record);
    }
    out.Close();
    corvix::TheProcessLog().Close();
    return built ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool nsf = argc == 4 && std::string_view(argv[1]) == "--nsf";
    if (argc != 3 && !nsf) return Usage();
    const std::string dir = argv[nsf ? 2 : 1];
    const std::string path = argv[nsf ? 3 : 2];

    platform::prompt::StderrPrompter prompter;
    corvix::StartShellIn(dir, &prompter, false).runType = corvix::kRunUb92;
    corvix::TheProcessLog().Open("w");

    corvix::CAppOptions appOptions;
    if (platform::fs::Exists(platform::fs::ResolveCase(corvix::CAppOptions::SettingsPath()))) {
        appOptions.Load();
        corvix::SetAppOptions(&appOptions);
    }
    corvix::CInsOpt options;
    options.Load(dir, corvix::CInsOpt::kUb92);
    corvix::CInsuranceTable insurances;
    insurances.Build(options.Insurances());
    corvix::CInsuranceFileTable files;
    files.Build(insurances, options.InsuranceFiles());
    corvix::CPayorData payors;
    payors.Load(dir);
    corvix::SetPayorData(&payors);

    if (nsf) return DumpNsf(dir, path, appOptions, insurances, files, options);

    auto form = std::make_unique<corvix::Ub92FormDatabase>();
    if (!corvix::LoadUb92FormDatabase(dir, *form)) {
        std::cerr << "ub92dump: the form database did not load (see corvix.out)\n";
        return 1;
    }
    platform::fs::TextFile input;
    if (!input.Open(path, "r")) {
        std::cerr << "ub92dump: cannot open " << path << "\n";
        return 1;
    }
    RememberInput(path);

    auto record = std::make_unique<corvix::Ub92ClaimRecord>();
    corvix::PrintImageClaimListContext context;
    context.insurances = &insurances;
    context.insuranceFiles = &files;
    context.options = &options;
    corvix::Ub92ClaimList list;
    corvix::CInsuranceFile* firstFile = nullptr;
    const bool built =
        corvix::BuildPrintImageClaimList(nullptr, input, *form, *record, context, list, firstFile);

    PrintList(list, built);

    platform::fs::TextFile out;
    if (!out.Open("/dev/stdout", "wb")) return 1;
    std::string line;
    for (size_t i = 0; i < list.Count(); ++i) {
        out.Printf("\nPage at %lld\n", static_cast<long long>(list.filePositions[i]));
        input.Seek(list.filePositions[i], SEEK_SET);
        corvix::ResetUb92ClaimRecord(*record, list.filePositions[i], false);
        for (int n = 1; n <= form->linesPerPage; ++n) {
            if (!corvix::ReadPrintImageLine(input, line)) break;
            corvix::StoreFormLine(*form, line, n, *record);
        }
        corvix::WriteClaimCheckBlock(out, *record);
    }
    out.Close();
    corvix::TheProcessLog().Close();
    return built ? 0 : 1;
}
