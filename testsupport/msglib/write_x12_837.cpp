// write_x12_837 FILE: writes the 837 claim definition of Claim837Guides.cpp
// to FILE (through a temporary name, so a failed write leaves no half file).
#include "Claim837Guides.h"

#include "platform/fs/fs.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_x12_837 FILE\n");
        return 1;
    }
    try {
        const std::vector<uint8_t> bytes = testsupport::defwriter::WriteDefinition(
            testsupport::msglib::x12::Claim837Definition(),
            testsupport::msglib::x12::kClaim837DefinitionVersion);
        const platform::fs::Status written =
            platform::fs::WriteFileAtomically(argv[1], std::string(bytes.begin(), bytes.end()));
        if (!written) {
            std::fprintf(stderr, "write_x12_837: %s: %s\n", argv[1], written.message.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_x12_837: %s\n", e.what());
        return 1;
    }
    return 0;
}
