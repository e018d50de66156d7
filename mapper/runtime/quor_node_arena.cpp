#include "mapper/runtime/quor_node_arena.h"

#include "mapper/runtime/quor_tree.h"

#include <algorithm>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QUOR_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOR_ARENA_ASAN 1
#endif
#endif

#ifdef QUOR_ARENA_ASAN
#include <sanitizer/asan_interface.h>
// Memory of the arena that no live node uses is poisoned, so a use of a
// deleted node, a second delete or a write past a node's end is reported as
// it would be for heap nodes.
#define QUOR_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QUOR_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QUOR_POISON(p, n) ((void)(p), (void)(n))
#define QUOR_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace mapper::runtime {

namespace {

// Every node is preceded by a header naming the arena it came from (null for
// the heap), so that delete can give it back to the right place.
constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t kHeader = kAlign;
static_assert(sizeof(QuorNodeArena*) <= kHeader);
constexpr size_t kBlock = 64 * 1024;

size_t Footprint(size_t size) {
    return (kHeader + size + kAlign - 1) / kAlign * kAlign;
}

thread_local constinit QuorNodeArena* tCurrent = nullptr;

} // namespace

QuorNodeArena* QuorNodeArena::create() {
    return new QuorNodeArena();
}

QuorNodeArena::~QuorNodeArena() {
    for (const Block& block : blocks_) {
        QUOR_UNPOISON(block.start, block.length);
        ::operator delete(block.start);
    }
}

QuorNodeArena* QuorNodeArena::current() {
    return tCurrent;
}

void QuorNodeArena::releaseOwner() {
    owned_ = false;
    freeIfUnused();
}

void QuorNodeArena::freeIfUnused() {
    if (!owned_ && live_ == 0) delete this;
}

void QuorNodeArena::grow(size_t need) {
    const size_t length = std::max(kBlock, need);
    blocks_.push_back(Block{}); // first, so that a failing allocation leaks nothing
    auto* block = static_cast<std::byte*>(::operator new(length));
    blocks_.back() = Block{block, length};
    QUOR_POISON(block, length);
    next_ = block;
    end_ = block + length;
}

void* QuorNodeArena::allocate(size_t size) {
    const size_t need = Footprint(size);
    if (size_t(end_ - next_) < need) grow(need);
    std::byte* at = next_;
    next_ += need;
    QUOR_UNPOISON(at, need);
    ++live_;
    return at;
}

void QuorNodeArena::release(void* node, size_t size) {
    QUOR_POISON(node, Footprint(size));
    --live_;
    freeIfUnused();
}

QuorNodeScope::QuorNodeScope(QuorNodeArena* arena) : previous_(tCurrent) {
    tCurrent = arena;
}

QuorNodeScope::~QuorNodeScope() {
    tCurrent = previous_;
}

// ---- QuorTree's allocation ---------------------------------------------------------

void* QuorTree::operator new(size_t size) {
    QuorNodeArena* arena = tCurrent;
    auto* at =
        static_cast<std::byte*>(arena ? arena->allocate(size) : ::operator new(kHeader + size));
    *reinterpret_cast<QuorNodeArena**>(at) = arena;
    return at + kHeader;
}

void QuorTree::operator delete(void* node, size_t size) {
    if (!node) return;
    std::byte* at = static_cast<std::byte*>(node) - kHeader;
    QuorNodeArena* arena = *reinterpret_cast<QuorNodeArena**>(at);
    if (arena)
        arena->release(at, size);
    else
        ::operator delete(at);
}

} // namespace mapper::runtime
