// briefdump FILE: prints a day's brief error file as the claim editor reads
// it. First the input paths and claim lists that ReadDailyBriefFile finds,
// by index:
//   path N: PATH
//   claims N: OFFSETS
// then, for every error line (a line of an "[errorlist]" section), the fields
// the brief readers take from it and the page index ReadBriefPageIndex gives:
//   error N: number=NNNN|box=BOX|line=L|page=P|account=ACCOUNT|index=I
// where N counts the error lines from 0 over the whole file.
//
// Exit status: 0, 1 when the file cannot be opened, 2 for bad usage.
#include <cstdio>
#include <string>
#include <vector>

#include "claims/shell/brief_error_file.h"
#include "platform/fs/textfile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: briefdump FILE\n");
        return 2;
    }
    platform::fs::TextFile file;
    if (!file.Open(argv[1], "r")) {
        std::fprintf(stderr, "briefdump: cannot open %s: %s\n", argv[1], file.ErrorText().c_str());
        return 1;
    }

    std::vector<std::string> paths, lists;
    corvix::ReadDailyBriefFile(paths, lists, argv[1]);
    for (size_t i = 0; i < paths.size(); ++i)
        std::printf("path %zu: %s\n", i, paths[i].c_str());
    for (size_t i = 0; i < lists.size(); ++i)
        std::printf("claims %zu: %s\n", i, lists[i].c_str());

    std::string line;
    bool inErrors = false;
    size_t count = 0;
    while (file.ReadLine(line)) {
        if (!line.empty() && line[0] == '[') {
            inErrors = line == "[errorlist]";
            continue;
        }
        if (!inErrors) continue;
        std::string number, box, lineNumber, page, account;
        corvix::ReadBriefErrorNumber(line, number);
        corvix::ReadBriefBox(line, box);
        corvix::ReadBriefLineNumber(line, lineNumber);
        corvix::ReadBriefPage(line, page);
        corvix::ReadBriefAccount(line, account);
        std::printf("error %zu: number=%s|box=%s|line=%s|page=%s|account=%s|index=%d\n", count++,
                    number.c_str(), box.c_str(), lineNumber.c_str(), page.c_str(), account.c_str(),
                    static_cast<int>(corvix::ReadBriefPageIndex(line)));
    }
    return 0;
}
