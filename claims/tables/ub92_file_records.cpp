// The file start and file end records of the UB-92 carrier output files. The
// provider's server reads them, so their text is fixed.
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_file.h"

namespace corvix {
namespace {

const char* PaperPolicyWord(int32_t policy) {
    switch (policy) {
    case kPaperPaper:
        return "PAPER";
    case kPaperNotify:
        return "NOTIFY";
    case kPaperError:
        return "NEIC";
    case kPaperSave:
        return "SAVE";
    default:
        return "UNINIT";
    }
}

} // namespace

void WriteUb92FileStart(CInsuranceFile& file) {
    if (!file.IsOpen()) return;
    const CAppOptions* options = AppOptions();
    file.File().Printf("File Start:Paper=%s CarrierDir:%s CarrierId:%d\n",
                       PaperPolicyWord(options ? options->PaperVsNotify : 0),
                       file.carrierDirectory.c_str(), file.carrierClass);
}

void WriteUb92FileEnd(CInsuranceFile& file) {
    if (!file.IsOpen()) return;
    file.File().Printf(
        "File End:Total batches:%d Total claims:%d, CarrierIdDest:%d StateIdDest:%d\n",
        file.batchCount, file.claimCount, file.carrierClass, file.stateKey);
}

} // namespace corvix
