// The new-field list newfield.lst. The whole input is first read as a list
// file: only numbers 0 to 374 are ever flagged. Then the input drives the
// writer from an empty list: its first byte gives how many fields the first
// run marks and the numbers follow as byte pairs (any number, in range or
// not), then the same for a second run, and the rest names fields, one name
// per line, as a form database would. After each run's load, mark and save,
// the next load lists every number listed before or marked, and nothing
// else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "claims/input/new_field_list.h"
#include "claims/input/ub92_form_database.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/shell_state.h"
#include "testsupport/common/files.h"
#include "testsupport/common/fuzz_check.h"
#include "testsupport/common/scratch_tree.h"

namespace {

using testsupport::common::FuzzCheck;

using corvix::NewFieldList;
using testsupport::common::ScratchTree;

const ScratchTree& Tree() {
    static const ScratchTree tree("newfield-fuzz");
    static const bool set = [] {
        corvix::Shell().archiveDir = tree.Target() + "/";
        corvix::Shell().testMode = true;
        corvix::FormatClockStrings();
        return true;
    }();
    (void)set;
    return tree;
}

std::set<int> Listed(const NewFieldList& list) {
    std::set<int> out;
    for (int n = 0; n < NewFieldList::kSize; ++n) {
        FuzzCheck(list.Flag(n) == NewFieldList::kListed ||
                  list.Flag(n) == NewFieldList::kNotListed);
        if (list.Flag(n) == NewFieldList::kListed) out.insert(n);
    }
    return out;
}

// One run: load, mark the numbers, save; the numbers are taken from `in`.
void Run(std::string_view& in, const corvix::Ub92FormDatabase& database, std::set<int>& expected) {
    NewFieldList list;
    corvix::LoadNewFieldList(list);
    FuzzCheck(Listed(list) == expected);
    size_t count = in.empty() ? 0 : static_cast<uint8_t>(in[0]) % 16;
    in.remove_prefix(in.empty() ? 0 : 1);
    for (size_t i = 0; i < count && in.size() >= 2; ++i) {
        int number =
            static_cast<int16_t>(static_cast<uint8_t>(in[0]) << 8 | static_cast<uint8_t>(in[1]));
        in.remove_prefix(2);
        list.MarkFilled(number);
        if (number >= 0 && number < NewFieldList::kSize) expected.insert(number);
    }
    corvix::SaveNewFieldList(list, &database);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    const ScratchTree& tree = Tree();
    const std::string path = tree.Target() + "/newfield.lst";
    std::string_view in(reinterpret_cast<const char*>(data), size);

    testsupport::common::WriteWholeFile(path, in);
    NewFieldList list;
    corvix::LoadNewFieldList(list);
    Listed(list);

    testsupport::common::WriteWholeFile(path, "");
    std::string_view marks = in;
    // The names come after the marks; they are cut out of a copy, as the
    // marks are read later from the same bytes.
    std::string_view names = in;
    for (int run = 0; run < 2; ++run) {
        size_t count = names.empty() ? 0 : static_cast<uint8_t>(names[0]) % 16;
        names.remove_prefix(std::min(names.size(), 1 + 2 * count));
    }
    auto database = std::make_unique<corvix::Ub92FormDatabase>();
    for (size_t n = 0; n < database->fields.size() && !names.empty(); ++n) {
        size_t nl = names.find('\n');
        // A loaded database names a field by one word of at most 27
        // characters (or not at all).
        std::string_view name = names.substr(0, nl);
        name = name.substr(0, std::min(name.find_first_of(" \t\r\n\v\f"), size_t{27}));
        database->fields[n].name = std::string(name);
        names.remove_prefix(nl == std::string_view::npos ? names.size() : nl + 1);
    }
    std::set<int> expected;
    Run(marks, *database, expected);
    Run(marks, *database, expected);
    NewFieldList last;
    corvix::LoadNewFieldList(last);
    FuzzCheck(Listed(last) == expected);

    tree.AbortOnChangeOutsideTarget();
    tree.ResetTarget();
    return 0;
}
