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
#pragma once

#include <cstddef>
#include <vector>

namespace mapper::runtime {

class QuorNodeArena {
public:
    // A new arena held by the caller, who lets go of it with releaseOwner().
    static QuorNodeArena* create();
    QuorNodeArena(const QuorNodeArena&) = delete;
    QuorNodeArena& operator=(const QuorNodeArena&) = delete;

    // The owner lets go; the arena is freed now or when its last node goes.
    void releaseOwner();
    // Memory for a node of `size` bytes, aligned for any node.
    void* allocate(size_t size);
    // A node's memory, given back when the node is deleted.
    void release(void* node, size_t size);
    // The nodes allocated and not yet released.
    size_t liveNodes() const { return live_; }

    // The arena nodes are allocated from on this thread; null for the heap.
    static QuorNodeArena* current();

private:
    friend class QuorNodeScope;
    QuorNodeArena() = default;
    ~QuorNodeArena();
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
};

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
