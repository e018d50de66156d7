// ZIP packages written by Python's zipfile, an archiver independent of the
// programs' own ZIP code, for the tests of every road that unpacks them.
#pragma once

#include <string>
#include <vector>

#include "testsupport/common/run_program.h"

namespace testsupport::archive {

// Writes the ZIP archive `path`. Each entry is "name=text", "name<path" for
// the bytes of a file, or "name->target" for a symbolic link entry made on a
// Unix system. Entries are made as on Windows, without a mode; a name written
// "name@755" carries that Unix mode, as a package made on a Unix system does.
// With `stored` the entries are not compressed, so a test can damage their
// bytes in place. True when Python wrote it.
inline bool MakeZip(const std::string& path, const std::vector<std::string>& entries,
                    bool stored = false) {
    const std::string script =
        "import sys, zipfile, stat\n"
        "def info(name):\n"
        "    if '@' not in name:\n"
        "        i = zipfile.ZipInfo(name)\n"
        "        i.create_system = 0\n"
        "        return i\n"
        "    name, mode = name.split('@', 1)\n"
        "    i = zipfile.ZipInfo(name)\n"
        "    i.create_system = 3\n"
        "    i.external_attr = (stat.S_IFREG | int(mode, 8)) << 16\n"
        "    return i\n"
        "method = zipfile.ZIP_STORED if sys.argv[2] == 'stored' else zipfile.ZIP_DEFLATED\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', method) as z:\n"
        "    for e in sys.argv[3:]:\n"
        "        if '->' in e:\n"
        "            name, target = e.split('->', 1)\n"
        "            i = zipfile.ZipInfo(name)\n"
        "            i.create_system = 3\n"
        "            i.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
        "            z.writestr(i, target)\n"
        "        elif '<' in e and ('=' not in e or e.index('<') < e.index('=')):\n"
        "            name, source = e.split('<', 1)\n"
        "            z.writestr(info(name), open(source, 'rb').read())\n"
        "        else:\n"
        "            name, text = e.split('=', 1)\n"
        "            z.writestr(info(name), text)\n";
    std::vector<std::string> argv{"/usr/bin/env", "python3", "-c",
                                  script,         path,      stored ? "stored" : "deflated"};
    argv.insert(argv.end(), entries.begin(), entries.end());
    return testsupport::common::RunProgram(argv).exitCode == 0;
}

} // namespace testsupport::archive
