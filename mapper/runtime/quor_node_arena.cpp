#include "mapper/runtime/quor_node_arena.h"

#include "mapper/runtime/quor_tree.h"

#include <algorithm>
#include <new>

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

constexpr size_t kHeader = QuorNodeArena::kHeader;
static_assert(sizeof(QuorNodeArena*) <= kHeader);
constexpr size_t kBlock = 64 * 1024;

size_t Footprint(size_t size) {
    return QuorNodeArena::footprint(size);
}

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

void* QuorNodeArena::allocateSlow(size_t size) {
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

QuorNodeScope::QuorNodeScope(QuorNodeArena* arena) : previous_(QuorNodeArena::current_) {
    QuorNodeArena::current_ = arena;
}

QuorNodeScope::~QuorNodeScope() {
    QuorNodeArena::current_ = previous_;
}

void QuorNodeFree(void* memory, size_t size) {
    if (!memory) return;
    std::byte* at = static_cast<std::byte*>(memory) - kHeader;
    QuorNodeArena* arena = *reinterpret_cast<QuorNodeArena**>(at);
    if (arena)
        arena->release(at, size);
    else
        ::operator delete(at);
}

// ---- QuorTree's allocation ---------------------------------------------------------

void QuorTree::operator delete(void* node, size_t size) {
    QuorNodeFree(node, size);
}

} // namespace mapper::runtime
