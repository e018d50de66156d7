// The oracle check of fuzz targets: on failure it names the line of the
// check on stderr and aborts, so the fuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace testsupport::common {

inline void FuzzCheck(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}

} // namespace testsupport::common
