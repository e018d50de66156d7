// Feeds edit definition files (ubedit.dat arrives with upgrades, plain or
// scrambled) to the reader as a run loads them, and checks that every
// restriction it keeps stays within its fields' widths and the table's
// capacity. A defective line ends in the fatal report, which stops here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "claims/codes/fatal_report.h"
#include "claims/edits/edit_restrictions.h"
#include "claims/shell/shell_state.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

namespace {

using namespace corvix;

// Thrown by the fatal hook: the program would end here.
struct FatalStop {};

const std::string& ScratchDir() {
    static const testsupport::common::TempDir dir("corvix-ubeditfuzz");
    return dir.path();
}

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckTerms(const std::vector<RestrictionTerm>& terms) {
    for (const RestrictionTerm& term : terms) {
        Check(term.function != nullptr);
        Check(term.name.size() <= kFunctionNameWidth);
        Check(term.boxArgumentName.size() <= kBoxArgumentNameWidth);
        Check(term.op >= kOperatorNone && term.op <= kOperatorOr);
        if (!term.boxArgument.IsNull())
            Check(term.boxArgument.slot < term.boxArgument.field->slots);
        for (const TermArgument& value : term.values) {
            Check(value.low.size() <= kArgumentTextWidth);
            Check(value.high.size() <= kArgumentTextWidth);
            Check(!value.single || value.high.empty());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool hooked = [] {
        SetFatalErrorHook([](const FatalReport&) { throw FatalStop{}; });
        Shell().programDir = ScratchDir();
        return true;
    }();
    (void)hooked;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    testsupport::common::WriteWholeFile(ScratchDir() + "/ubedit.dat", input);

    RestrictionTable table;
    try {
        const int count = ReadEditDefinitionFile(nullptr, table);
        Check(count >= 0 && static_cast<size_t>(count) == table.Count());
    } catch (const FatalStop&) {
    }
    Check(table.Count() <= MAX_NB_RESTRICTIONS);
    for (const EditRestriction& r : table.records) {
        Check(r.editId.size() <= kEditIdWidth);
        Check(r.displayName.size() <= kDisplayNameWidth);
        Check(r.fieldDescription.size() <= kFieldDescriptionWidth);
        Check(r.missingText.size() <= 800 && r.invalidText.size() <= 800);
        Check(!r.field.IsNull() && r.field.slot < r.field.field->slots);
        Check(r.copy < RepeatCopies(r.family));
        CheckTerms(r.conditions);
        CheckTerms(r.validations);
    }
    return 0;
}
