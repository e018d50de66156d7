// ubedit: inspects the edit definitions of the claim edits.
//
//   ubedit dump DIR   loads DIR/ubedit.dat (plain or scrambled) as a run does
//                     and prints one line per restriction: index, edit id,
//                     display name, field, the three carrier masks in hex,
//                     severity, error number and each parsed term
//   ubedit box NAME   prints the field number of a box name
//
// The process log's lines (unknown boxes, parse errors, too many
// restrictions) go to standard error. A fatal defect of the file is printed
// there too and the tool exits with status 1; bad usage exits with 2.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "claims/codes/fatal_report.h"
#include "claims/edits/edit_restrictions.h"
#include "claims/edits/ub_box_map.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"

namespace {

using namespace corvix;

int Usage() {
    std::fputs("usage: ubedit dump DIR\n"
               "       ubedit box NAME\n",
               stderr);
    return 2;
}

// The field a box stands for: the record member and slot, and the field
// number of the first box-map row of that field (none for a slot that no row
// names).
std::string DescribeField(const BoxField& box) {
    if (box.IsNull()) return "none";
    std::string out = std::string(box.field->name) + "[" + std::to_string(box.slot) + "]";
    for (const UbBoxMapRow& row : UbBoxMap())
        if (row.member == box.field->name && row.slot == box.slot)
            return out + "#" + std::to_string(row.fieldNumber);
    return out;
}

const char* OperatorText(int32_t op) {
    switch (op) {
    case kOperatorAnd:
        return "&&";
    case kOperatorOr:
        return "||";
    default:
        return "end";
    }
}

std::string DescribeTerm(const RestrictionTerm& term) {
    std::string out = "{";
    if (term.negate) out += "not ";
    out += "\"" + term.name + "\"->" + std::string(term.boundName);
    if (!term.boxArgument.IsNull() || !term.boxArgumentName.empty())
        out += " box=" + term.boxArgumentName + ":" + DescribeField(term.boxArgument);
    if (!term.values.empty()) {
        out += " values=";
        for (size_t i = 0; i < term.values.size(); ++i) {
            const TermArgument& value = term.values[i];
            if (i > 0) out += ",";
            out +=
                value.single ? "[" + value.low + "]" : "[" + value.low + "]-[" + value.high + "]";
        }
    }
    out += " ";
    out += OperatorText(term.op);
    out += "}";
    return out;
}

void PrintTerms(const char* label, const std::vector<RestrictionTerm>& terms) {
    std::printf(" %s:", label);
    for (const RestrictionTerm& term : terms)
        std::printf(" %s", DescribeTerm(term).c_str());
}

int Dump(const std::string& dir) {
    Shell().programDir = dir;
    RestrictionTable table;
    ReadEditDefinitionFile(nullptr, table);
    std::printf("count %zu\n", table.Count());
    for (size_t i = 0; i < table.Count(); ++i) {
        const EditRestriction& r = table.records[i];
        std::printf("%zu id=%s box=\"%s\" field=%s req=%08X opt=%08X spec=%08X sev=%c err=%d", i,
                    r.editId.c_str(), r.displayName.c_str(), DescribeField(r.field).c_str(),
                    static_cast<unsigned>(r.requiredMask), static_cast<unsigned>(r.optionalMask),
                    static_cast<unsigned>(r.specialMask), r.severity ? r.severity : '-',
                    static_cast<int>(r.errorNumber));
        PrintTerms("cond", r.conditions);
        PrintTerms("valid", r.validations);
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Usage();
    const std::string_view command = argv[1];
    // The process log is standard error (appended to, never truncated).
    TheProcessLog().File().Open("/dev/stderr", "ab");
    SetFatalErrorHook([](const FatalReport& report) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", report.message.c_str());
        std::exit(1);
    });
    int status = 0;
    if (command == "dump") {
        status = Dump(argv[2]);
    } else if (command == "box") {
        std::printf("%d\n", LookupUbBoxField(argv[2]));
    } else {
        status = Usage();
    }
    std::fflush(stdout);
    TheProcessLog().Close();
    return status;
}
