// Feeds NSF claim files, which a practice-management system or the 837
// translator writes, to the recogniser, the claim-list builder and the claim
// reader: every claim the list names is read again at its position, in the
// NSF and in the 837 reading. The first byte chooses 837 input (odd) and
// SKIP_PIN_OVERWRITE (bit 1); the rest is the file. The list must name only
// positions inside the file, its batches must be in order, and every count
// must stay within its slots.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "claims/input/nsf_claim_reader.h"
#include "claims/record/ub92_claim_reset.h"
#include "claims/shell/file_utils.h"
#include "testsupport/claims/routing_world.h"
#include "testsupport/common/files.h"

namespace {

using namespace corvix;

void Check(bool ok) {
    if (!ok) std::abort();
}

struct World : testsupport::claims::RoutingWorld {
    World() : RoutingWorld("corvix-nsffuzz") {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string path = world.dir.path() + "/ub.nsf";
    testsupport::common::WriteWholeFile(path, std::string(input));

    platform::fs::TextFile file;
    if (!file.Open(path, "r")) return 0;
    SetCurrentInputFile("ub", ".nsf");
    const bool nsf = IsNsfFile(file);
    Check(!nsf || file.Tell() <= static_cast<int64_t>(input.size()));

    NsfReadContext context;
    context.insurances = &world.insurances;
    context.insuranceFiles = &world.files;
    context.options = &world.options;
    context.is837 = (mode & 1) != 0;
    context.skipPinOverwrite = (mode & 2) != 0;
    context.defaultCodingMethod = "9";

    auto record = std::make_unique<Ub92ClaimRecord>();
    Ub92ClaimList list;
    CInsuranceFile* first = nullptr;
    NsfBatchHeaders headers;
    const bool built = BuildNsfClaimList(nullptr, file, *record, context, list, first, &headers);
    Check(built || list.Count() == 0);
    Check(!built || nsf);
    Check(list.entries.size() == list.Count());
    int32_t previous = -1;
    for (int32_t start : list.batchStarts) {
        Check(start > previous && static_cast<size_t>(start) < list.Count());
        previous = start;
    }
    if (!built) return 0;

    ResetUb92ClaimRecord(*record, -1, true);
    bool wrapped = false;
    Check(ReadNsfSubmitterRecord(file, *record, &wrapped));
    for (int64_t position : list.filePositions) {
        Check(position >= 0 && static_cast<size_t>(position) <= input.size());
        file.Seek(position, SEEK_SET);
        ResetUb92ClaimRecord(*record, position, true);
        Check(headers.count(position) == 1);
        ReadNsfBatchHeader(*record, file, context, wrapped, headers[position]);
        Check(file.Tell() == position);
        ReadNsfClaim(*record, file, context, wrapped);
        Check(record->note_line_count >= 0 &&
              record->note_line_count <= static_cast<int32_t>(kNoteLineSlots));
    }
    return 0;
}
