// write_test_definitions DIR: writes every test definition of
// TestDefinitionFiles.h into DIR (created when missing), one file each, and
// lists the names it wrote.
#include "testsupport/msglib/TestDefinitionFiles.h"

#include "platform/fs/fs.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

// The first failure ends the run with status 1. Files written before it stay in DIR, and their
// names are already on stdout, while error messages go to stderr, so a script can read the list of
// names unmixed.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_test_definitions DIR\n");
        return 1;
    }
    const std::string dir = argv[1];
    try {
        // MakeDirectory is called only when DIR isn't a directory yet, so a second run over the
        // same directory goes straight on to writing the files.
        if (!platform::fs::IsDirectory(dir)) {
            const platform::fs::Status made = platform::fs::MakeDirectory(dir);
            if (!made) {
                std::fprintf(stderr, "write_test_definitions: %s: %s\n", dir.c_str(),
                             made.message.c_str());
                return 1;
            }
        }
        for (const auto& file : testsupport::msglib::TestDefinitionFiles()) {
            const std::vector<uint8_t> bytes = testsupport::defwriter::WriteDefinition(
                file.definition, testsupport::msglib::kTestDefinitionVersion);
            const std::string path = platform::fs::JoinPath(dir, file.fileName);
            // The content is passed as a string, built from an iterator pair so that zero bytes in
            // the definition don't cut it short.
            const platform::fs::Status written =
                platform::fs::WriteFileAtomically(path, std::string(bytes.begin(), bytes.end()));
            if (!written) {
                std::fprintf(stderr, "write_test_definitions: %s: %s\n", path.c_str(),
                             written.message.c_str());
                return 1;
            }
            std::printf("%s\n", file.fileName.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_test_definitions: %s\n", e.what());
        return 1;
    }
    return 0;
}
