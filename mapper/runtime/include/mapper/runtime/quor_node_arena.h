// QuorNodeArena: the memory the nodes of one loaded program are carved from.
// Loading a large mapping file builds millions of small nodes; taking each
// from a block of the arena instead of the heap is a large part of what makes
// loading fast. Ownership does not change: a node is still deleted (through
// its unique_ptr) exactly once, and QuorTree's operator delete gives its
// memory back to the arena it came from. The arena's blocks are freed when
// its owner has let go of it and its last node has been deleted, so a node
// may safely outlive the program that read it.
//
// Nodes are allocated from an arena only while a QuorNodeScope for it is open
// on the allocating thread (Quor::load opens one); any other node comes from
// the heap. An arena and its nodes belong to one thread at a time, as the
// program that owns them does.
//
// The blocks a node holds (its integer lists) come from the same place
// through QuorNodeAllocator, so reading a list costs no heap allocation
// either; each such block counts as live like a node until it is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QUOR_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOR_ARENA_ASAN 1
#endif
#endif

namespace mapper::runtime {

class QuorNodeArena {
public:
    // A new arena held by the caller, who lets go of it with releaseOwner().
    static QuorNodeArena* create();
    QuorNodeArena(const QuorNodeArena&) = delete;
    QuorNodeArena& operator=(const QuorNodeArena&) = delete;

    // The owner lets go; the arena is freed now or when its last node goes.
    void releaseOwner();
    // Memory for a node of `size` bytes, aligned for any node. Inline: a load
    // takes one for every node it reads.
    void* allocate(size_t size) {
#ifndef QUOR_ARENA_ASAN
        const size_t need = footprint(size);
        if (size_t(end_ - next_) >= need) {
            std::byte* at = next_;
            next_ += need;
            ++live_;
            return at;
        }
#endif
        return allocateSlow(size);
    }
    // A node's memory, given back when the node is deleted.
    void release(void* node, size_t size);
    // The nodes (and blocks held by nodes) allocated and not yet released.
    size_t liveNodes() const {
        return live_;
    }

    // The arena nodes are allocated from on this thread; null for the heap.
    static QuorNodeArena* current() {
        return current_;
    }

    // Every allocation is preceded by a header naming the arena it came from
    // (null for the heap), so that delete can give it back to the right place.
    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr size_t kHeader = kAlign;
    static size_t footprint(size_t size) {
        return (kHeader + size + kAlign - 1) / kAlign * kAlign;
    }

private:
    friend class QuorNodeScope;
    QuorNodeArena() = default;
    ~QuorNodeArena();
    void* allocateSlow(size_t size);
    void freeIfUnused();
    // A new block with room for `need` bytes; the rest of the current one
    // stays unused.
    void grow(size_t need);

    struct Block {
        std::byte* start = nullptr;
        size_t length = 0;
    };
    std::vector<Block> blocks_;
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
    size_t live_ = 0;
    bool owned_ = true;
    static inline thread_local constinit QuorNodeArena* current_ = nullptr;
};

// Memory for a node or a block a node holds: from the current arena when a
// scope is open on this thread, otherwise from the heap; `size` bytes after
// the header that QuorNodeFree reads.
inline void* QuorNodeAllocate(size_t size) {
    QuorNodeArena* arena = QuorNodeArena::current();
    auto* at = static_cast<std::byte*>(arena ? arena->allocate(size)
                                             : ::operator new(QuorNodeArena::kHeader + size));
    *reinterpret_cast<QuorNodeArena**>(at) = arena;
    return at + QuorNodeArena::kHeader;
}

// Gives back what QuorNodeAllocate gave, to where it came from.
void QuorNodeFree(void* memory, size_t size);

// A standard allocator over QuorNodeAllocate, for the containers inside
// nodes. It has no state: each block's header says where it came from.
template <class T> struct QuorNodeAllocator {
    using value_type = T;
    QuorNodeAllocator() = default;
    template <class U> QuorNodeAllocator(const QuorNodeAllocator<U>&) {}
    T* allocate(size_t n) {
        static_assert(alignof(T) <= QuorNodeArena::kAlign);
        // Room for the header and the rounding must be left in a size_t.
        if (n > (std::numeric_limits<size_t>::max() - 2 * QuorNodeArena::kAlign) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(QuorNodeAllocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) { QuorNodeFree(p, n * sizeof(T)); }
    template <class U> bool operator==(const QuorNodeAllocator<U>&) const { return true; }
};

// An integer list held by a node.
using QuorIntList = std::vector<int32_t, QuorNodeAllocator<int32_t>>;

// While it exists, the nodes this thread allocates come from `arena`.
class QuorNodeScope {
public:
    explicit QuorNodeScope(QuorNodeArena* arena);
    ~QuorNodeScope();
    QuorNodeScope(const QuorNodeScope&) = delete;
    QuorNodeScope& operator=(const QuorNodeScope&) = delete;

private:
    QuorNodeArena* previous_;
};

// Holds an arena for its owner (a loaded program) and lets go of it when
// reset or destroyed.
class QuorNodeArenaHandle {
public:
    QuorNodeArenaHandle() = default;
    ~QuorNodeArenaHandle() { reset(); }
    QuorNodeArenaHandle(const QuorNodeArenaHandle&) = delete;
    QuorNodeArenaHandle& operator=(const QuorNodeArenaHandle&) = delete;

    // Lets go of the arena held and holds a new one.
    QuorNodeArena* renew() {
        reset();
        arena_ = QuorNodeArena::create();
        return arena_;
    }
    void reset() {
        if (arena_) arena_->releaseOwner();
        arena_ = nullptr;
    }
    QuorNodeArena* get() const { return arena_; }

private:
    QuorNodeArena* arena_ = nullptr;
};

} // namespace mapper::runtime
