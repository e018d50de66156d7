#include "testsupport/allocfault/AllocationFault.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace testsupport::allocfault {
namespace {

std::atomic<bool> armed{false};
std::atomic<bool> failed{false};
std::atomic<uint64_t> counted{0};
std::atomic<uint64_t> target{0};

// True when this allocation is the one to fail.
bool FailThisOne() {
    if (!armed.load(std::memory_order_relaxed)) return false;
    const uint64_t n = counted.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n != target.load(std::memory_order_relaxed)) return false;
    failed.store(true, std::memory_order_relaxed);
    return true;
}

void* Allocate(std::size_t size) {
    if (FailThisOne()) throw std::bad_alloc();
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// The forms that answer null instead of throwing are asked by code that
// copes without the memory (the standard library's temporary buffers): they
// are neither counted nor failed.
void* AllocateNoThrow(std::size_t size) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void FailAllocation(uint64_t n) {
    counted.store(0);
    failed.store(false);
    target.store(n);
    armed.store(true);
}

bool Disarm() {
    armed.store(false);
    return failed.load();
}

uint64_t Counted() {
    return counted.load();
}

} // namespace testsupport::allocfault

// The replaceable forms without alignment; the aligned ones stay the
// runtime's, which pair with each other.
void* operator new(std::size_t size) {
    return testsupport::allocfault::Allocate(size);
}
void* operator new[](std::size_t size) {
    return testsupport::allocfault::Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return testsupport::allocfault::AllocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return testsupport::allocfault::AllocateNoThrow(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
