// Linked into a test build of msgtool only: before main runs, the
// environment can arm the failing allocator, so a test makes allocation
// number MSGTOOL_FAIL_ALLOCATION of a whole run fail. With
// MSGTOOL_COUNT_ALLOCATIONS set the run ends by printing how many
// allocations it counted.
#include <cstdio>
#include <cstdlib>

#include "testsupport/allocfault/AllocationFault.h"

namespace {

void PrintCount() {
    std::fprintf(stderr, "allocations: %llu\n",
                 static_cast<unsigned long long>(testsupport::allocfault::Counted()));
}

const bool kArmed = [] {
    const char* n = std::getenv("MSGTOOL_FAIL_ALLOCATION");
    if (n == nullptr) return false;
    testsupport::allocfault::FailAllocation(std::strtoull(n, nullptr, 10));
    if (std::getenv("MSGTOOL_COUNT_ALLOCATIONS") != nullptr) std::atexit(PrintCount);
    return true;
}();

} // namespace
