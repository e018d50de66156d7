// scramble ROLE IN OUT: applies the fixed key of a scrambled data file of the
// claims processor to IN and writes the result to OUT. The same call
// scrambles and unscrambles. Roles:
//   options  the insurance options files and the run counters
//   ubedit   the edit definitions ubedit.dat
// Exit status: 0 done, 1 a file could not be read or written, 2 bad usage.
#include <cstdio>
#include <string>
#include <string_view>

#include "claims/shell/scrambler.h"
#include "platform/fs/fs.h"

int main(int argc, char** argv) {
    std::string_view key;
    if (argc == 4 && std::string_view(argv[1]) == "options")
        key = corvix::kOptionsScrambleKey;
    else if (argc == 4 && std::string_view(argv[1]) == "ubedit")
        key = corvix::kEditDefinitionsScrambleKey;
    if (key.empty()) {
        std::fprintf(stderr, "usage: scramble options|ubedit IN OUT\n");
        return 2;
    }
    std::string data;
    if (platform::fs::Status s = platform::fs::ReadFile(argv[2], data); !s) {
        std::fprintf(stderr, "scramble: cannot read %s: %s\n", argv[2], s.message.c_str());
        return 1;
    }
    corvix::ScrambleBuffer(data.data(), data.size(), key);
    if (platform::fs::Status s = platform::fs::WriteFileAtomically(argv[3], data); !s) {
        std::fprintf(stderr, "scramble: cannot write %s: %s\n", argv[3], s.message.c_str());
        return 1;
    }
    return 0;
}
