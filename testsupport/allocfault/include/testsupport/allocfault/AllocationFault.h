// A test program that links this library gets the global operator new of
// its own, which can be told to fail one chosen allocation with
// std::bad_alloc, as an exhausted heap would. An address-space limit cannot
// do that under the sanitizers, whose shadow memory needs more than any
// useful limit. Unarmed, every allocation succeeds as usual.
#pragma once

#include <cstdint>

namespace testsupport::allocfault {

// Counts the throwing allocations from now on and fails the one numbered `n`
// (the first is 1) with std::bad_alloc; every other succeeds. Zero counts
// without failing.
void FailAllocation(uint64_t n);
// Stops counting; returns true when the chosen allocation was failed.
bool Disarm();
// The allocations counted since the last FailAllocation.
uint64_t Counted();

} // namespace testsupport::allocfault
