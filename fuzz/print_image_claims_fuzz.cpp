// Feeds print-image claim files, which a practice-management system writes,
// to the claim-list builder and then to the field reader: every page the list
// names is read again at its position and each of its lines stored into the
// claim record. An input beginning "#db\n" carries its own form database up
// to "\n#end\n" (its load may fail; then only the load is exercised);
// otherwise a fixed database of six lines per page is used. The list must
// name only positions inside the file, and its batches must be in order. A
// 0x1A with text after it is read as an ordinary byte, and a line longer than
// a print line loses its rest (seeds mid_file_ctrl_z and long_line).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "claims/input/print_image_claim_list.h"
#include "claims/input/ub92_form_database.h"
#include "claims/record/ub92_claim_reset.h"
#include "claims/shell/file_utils.h"
#include "testsupport/claims/routing_world.h"
#include "testsupport/common/files.h"

namespace {

using namespace corvix;

void Check(bool ok) {
    if (!ok) std::abort();
}

// Every standard field on one of six lines, 20 to a line, each at most 16
// wide, so that every field can be reached by a short input.
std::string FixedForm() {
    std::string text = "6\n";
    for (const StandardFormField& f : StandardFormFields()) {
        const int length = f.maxLength < 16 ? f.maxLength : 16;
        text += f.name + " " + std::to_string((f.number / 20) % 6 + 1) + " " +
                std::to_string(1 + (f.number % 20) * 17) + " " + std::to_string(length) + " 0\n";
    }
    return text;
}

struct World : testsupport::claims::RoutingWorld {
    std::string fixedForm = FixedForm();
    World() : RoutingWorld("corvix-printfuzz") {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string form = world.fixedForm;
    if (input.starts_with("#db\n")) {
        const size_t end = input.find("\n#end\n");
        if (end == std::string_view::npos) return 0;
        form = std::string(input.substr(4, end - 4 + 1));
        input.remove_prefix(end + 6);
    }
    const std::string& dir = world.dir.path();
    testsupport::common::WriteWholeFile(dir + "/ub92_db.dat", form);
    testsupport::common::WriteWholeFile(dir + "/ub.txt", std::string(input));

    auto db = std::make_unique<Ub92FormDatabase>();
    if (!LoadUb92FormDatabase(dir, *db)) return 0;
    Check(db->linesPerPage > 0);

    platform::fs::TextFile file;
    if (!file.Open(dir + "/ub.txt", "r")) return 0;
    SetCurrentInputFile("ub", ".txt");
    auto record = std::make_unique<Ub92ClaimRecord>();
    PrintImageLineCut cut;
    PrintImageClaimListContext context{&world.insurances, &world.files, &world.options, nullptr,
                                       &cut};
    Ub92ClaimList list;
    CInsuranceFile* first = nullptr;
    BuildPrintImageClaimList(nullptr, file, *db, *record, context, list, first);

    Check(list.entries.size() == list.Count());
    Check((cut.page == 0) == (cut.line == 0) && cut.line <= db->linesPerPage);
    int32_t previous = -1;
    for (int32_t start : list.batchStarts) {
        Check(start > previous && static_cast<size_t>(start) < list.Count());
        previous = start;
    }
    std::string line;
    for (int64_t position : list.filePositions) {
        Check(position >= 0 && static_cast<size_t>(position) <= size);
        file.Seek(position, SEEK_SET);
        ResetUb92ClaimRecord(*record, position, false);
        for (int n = 1; n <= db->linesPerPage; ++n) {
            if (!ReadPrintImageLine(file, line)) break;
            Check(line.size() <= kPrintLineWidth);
            StoreFormLine(*db, line, n, *record);
        }
    }
    return 0;
}
