// addrparse: runs the claims processor's address parser over text.
//
//   addrparse -l LIST fields LAYOUT   lines of address, second line, city,
//                                     state and zip (tab-separated) in; the
//                                     five results and any layout message out
//   addrparse -l LIST lines           lines of four address lines in; address
//                                     1 to 3, city, state, zip and the four
//                                     remains out
//   addrparse -l LIST pobox TEXT      1 when TEXT is a PO box address, else 0
//
// LIST is an address.list, plain or zipped (a ZIP archive holding a member
// of its own name). Output fields are tab-separated, one line per input line.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "claims/address/address_parser.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"

namespace {

int Usage() {
    std::cerr << "usage: addrparse -l LIST fields LAYOUT\n"
                 "       addrparse -l LIST lines\n"
                 "       addrparse -l LIST pobox TEXT\n";
    return 2;
}

std::vector<std::string> SplitTabs(std::string line, size_t count) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    fields.resize(count);
    return fields;
}

void PrintJoined(const std::vector<const std::string*>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += '\t';
        out += *fields[i];
    }
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
}

bool IsZipArchive(const std::string& path) {
    std::string bytes;
    if (!platform::fs::ReadFile(path, bytes)) return false;
    return bytes.compare(0, 4, "PK\x03\x04") == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 3 || args[0] != "-l") return Usage();
    const std::string list = args[1];
    const std::string command = args[2];

    platform::prompt::StderrPrompter prompter;
    corvix::SetShellPrompter(&prompter);
    corvix::CAddressParser parser(platform::fs::BaseName(list), "Address Abbreviations");
    const std::string dir = list.find('/') == std::string::npos ? "" : platform::fs::DirName(list);
    if (!parser.LoadAddressAbbreviation(dir, IsZipArchive(list), nullptr)) return 1;

    if (command == "pobox") {
        if (args.size() != 4) return Usage();
        std::puts(parser.IsPoBoxAddress(args[3]) ? "1" : "0");
        return 0;
    }
    if (command == "fields") {
        if (args.size() != 4) return Usage();
        const std::string& layoutText = args[3];
        if (layoutText.size() != 1 || layoutText[0] < '0' || layoutText[0] > '7') return Usage();
        const int layout = layoutText[0] - '0';
        std::string line;
        while (std::getline(std::cin, line)) {
            std::vector<std::string> f = SplitTabs(line, 5);
            std::string message;
            const bool ok =
                parser.SplitAddressFields(f[0], f[1], f[2], f[3], f[4], layout, message);
            std::vector<const std::string*> out{&f[0], &f[1], &f[2], &f[3], &f[4]};
            if (!ok) {
                while (!message.empty() && message.back() == '\n')
                    message.pop_back();
                out.push_back(&message);
            }
            PrintJoined(out);
        }
        return 0;
    }
    if (command == "lines") {
        if (args.size() != 3) return Usage();
        std::string line;
        while (std::getline(std::cin, line)) {
            std::vector<std::string> f = SplitTabs(line, 4);
            corvix::AddressLineOutputs out;
            parser.ParseAddressLines({f[0], f[1], f[2], f[3]}, out);
            PrintJoined({&out.address1, &out.address2, &out.address3, &out.city, &out.state,
                         &out.zip, &out.remains[0], &out.remains[1], &out.remains[2],
                         &out.remains[3]});
        }
        return 0;
    }
    return Usage();
}
