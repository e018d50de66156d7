// Storage for the objects one parse makes: a message's segments, groups,
// repeated items and kept field tables come from chunks owned by the
// message's arena instead of one heap allocation each, and go back to the
// heap chunk by chunk.
//
// A block is freed the same way wherever it came from: objects made while no
// arena is current come from the heap and mix freely with arena blocks.
// Blocks come in two kinds. A block from Allocate starts with an 8-byte
// header naming its size and the chunk it lies in (or the heap), so it is
// freed without being told its size. A block from AllocateSized has no
// header: whoever frees it gives its size (the classes below through sized
// deletion), and its chunk is found from its address, every chunk being
// whole pages entered in a process-wide map of the pages chunks hold. A
// chunk counts its blocks; the last one freed returns the chunk, and the
// arena itself goes once its owners (the message, the parse that fills it)
// and all its chunks are gone. A block therefore outlives the message that
// made it as long as it lives itself: a segment cloned, removed or read
// ahead stays valid after its message is deleted.
//
// While a ParseChunkPool is open on the thread that makes an arena, the
// arena's chunks come from the pool and go back to it when their blocks are
// all freed, instead of to the heap: a program that parses one message after
// another and releases each touches the memory of its chunks once.
//
// Blocks of up to kLargestReused bytes freed while their arena is current
// on the freeing thread (a parse trying and dropping segments) go to
// per-size lists, one set for each kind, and are handed out again to a block
// of their kind; the lists are emptied when the arena's last scope on the
// thread closes. Under AddressSanitizer free chunk
// space and freed blocks are poisoned.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace msglib {

class ParseArenaRef;
class ParseChunkPool;

class ParseArena {
public:
    // Every block is aligned to this; objects needing more may not use the
    // arena.
    static constexpr size_t kAlignment = 8;
    // Larger blocks come from the heap (with the same header).
    static constexpr size_t kLargestBlock = 4096;
    // Freed blocks up to this size are reused while their arena is current.
    static constexpr size_t kLargestReused = 512;
    // The first chunk's size; each further chunk doubles, up to the last.
    static constexpr size_t kFirstChunk = 4096;
    static constexpr size_t kLargestChunk = 65536;

    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    // The chunks a ParseChunkPool keeps.
    struct Pool;

    // `bytes` from the current arena of this thread, else from the heap;
    // throws std::bad_alloc when memory is exhausted. Aligned to kAlignment.
    static void* Allocate(size_t bytes);
    // Frees a block Allocate gave, from whichever arena (or the heap) it came
    // from, on any thread. Null is ignored.
    static void Free(void* block) noexcept;
    // Like Allocate and Free for a block without a header: FreeSized must be
    // told the `bytes` AllocateSized was asked for.
    static void* AllocateSized(size_t bytes);
    static void FreeSized(void* block, size_t bytes) noexcept;

    // The arena current on this thread, or null.
    static ParseArena* Current() noexcept;
    // The arena a block came from; null for a heap block.
    static const ParseArena* Of(const void* block) noexcept;
    // Keeps `owner` (the holder of a text its objects refer to) until the
    // arena goes, so that every object made from it may point into that
    // text. An arena keeps one holder: false when it keeps another already.
    bool HoldInput(const std::shared_ptr<const void>& owner);

    // The bytes of the chunks (kept by a pool or not) mapped from the system
    // apart from the heap, now: a program counting its heap adds them.
    static size_t MappedBytes() noexcept;

    // ---- for tests
    // Chunks alive now.
    size_t ChunkCountForTesting() const { return refs_.load() - (handles_.load() > 0 ? 1 : 0); }
    // Blocks waiting on the reuse lists.
    size_t ReusableCountForTesting() const;
    // Live arenas in the process.
    static size_t LiveArenasForTesting();

private:
    friend class ParseArenaRef;
    friend class ParseArenaScope;
    friend class ParseChunkPool;
    struct Chunk;
    struct Header;
    static constexpr size_t kReuseLists = kLargestReused / kAlignment + 1;

    ParseArena();
    ~ParseArena();

    void* AllocateHere(size_t rounded);
    void* AllocateSizedHere(size_t rounded);
    // Makes a chunk with room for a block of `rounded` bytes current.
    void NewChunk(size_t rounded);
    // The chunk whose pages hold `block`, or null for a heap block.
    static Chunk* ChunkOf(const void* block) noexcept;
    // Lets go of one count on `chunk`; the last returns it to the heap.
    static void DropChunk(Chunk* chunk) noexcept;
    // Lets go of one reference; the last deletes the arena.
    void DropRef() noexcept;
    void AddHandle() noexcept;
    void DropHandle() noexcept;
    // Hands every block on the reuse lists back to its chunk.
    void EmptyReuseLists() noexcept;

    // One per chunk alive, and one while any handle is.
    std::atomic<size_t> refs_{1};
    std::atomic<size_t> handles_{1};
    // The chunk blocks are cut from, holding one count of its own, and the
    // free room in it.
    Chunk* current_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    size_t nextChunkSize_ = kFirstChunk;
    // Scopes open on this arena (all on the parsing thread).
    int32_t scopes_ = 0;
    // Freed blocks by size / kAlignment, linked through their first word:
    // blocks with a header, and blocks without one.
    void* reuse_[kReuseLists] = {};
    void* reuseSized_[kReuseLists] = {};
    // The pool open when the arena was made, which it holds a reference
    // to; null when none was.
    Pool* pool_ = nullptr;
    std::shared_ptr<const void> input_;
};

// Keeps the chunks of the arenas made on this thread while it lives (see
// above); pools nest, the innermost one taking the chunks. The chunks it
// keeps go to the heap once the pool and every arena that took chunks from
// it are gone, on whichever thread that happens.
class ParseChunkPool {
public:
    ParseChunkPool();
    ~ParseChunkPool();
    ParseChunkPool(const ParseChunkPool&) = delete;
    ParseChunkPool& operator=(const ParseChunkPool&) = delete;

    // ---- for tests
    // Chunks waiting in the pool.
    size_t FreeChunksForTesting() const;

private:
    ParseArena::Pool* pool_;
    ParseArena::Pool* previous_;
};

// Shared ownership of an arena: the message that keeps a parse's tree and the
// scopes of the parses that fill it. Null when no arena is held.
class ParseArenaRef {
public:
    ParseArenaRef() = default;
    // A new arena, held by this reference.
    static ParseArenaRef Make();
    // The arena current on this thread, or null.
    static ParseArenaRef Current();

    ParseArenaRef(const ParseArenaRef& other) noexcept : arena_(other.arena_) {
        if (arena_) arena_->AddHandle();
    }
    ParseArenaRef(ParseArenaRef&& other) noexcept : arena_(std::exchange(other.arena_, nullptr)) {}
    ParseArenaRef& operator=(ParseArenaRef other) noexcept {
        std::swap(arena_, other.arena_);
        return *this;
    }
    ~ParseArenaRef() {
        if (arena_) arena_->DropHandle();
    }

    ParseArena* get() const { return arena_; }
    ParseArena* operator->() const { return arena_; }
    explicit operator bool() const { return arena_ != nullptr; }

private:
    explicit ParseArenaRef(ParseArena* adopted) : arena_(adopted) {}
    ParseArena* arena_ = nullptr;
};

// Makes an arena current on this thread while the scope lives: objects of
// the classes that allocate through ParseArena come from it. A scope over a
// null reference suspends the current arena (for code the parse calls that
// makes objects for someone else). Scopes nest; each restores what was
// current before it.
class ParseArenaScope {
public:
    explicit ParseArenaScope(ParseArenaRef arena) noexcept;
    ~ParseArenaScope();
    ParseArenaScope(const ParseArenaScope&) = delete;
    ParseArenaScope& operator=(const ParseArenaScope&) = delete;

private:
    ParseArenaRef arena_;
    ParseArena* previous_;
};

} // namespace msglib

// Class-level allocation through the current arena, for classes whose
// objects a parse makes in numbers: blocks without a header, freed by sized
// deletion (an object deleted through a base needs a virtual destructor).
#define MSGLIB_PARSE_ARENA_ALLOCATED                                                               \
    static void* operator new(size_t bytes) {                                                      \
        return ::msglib::ParseArena::AllocateSized(bytes);                                         \
    }                                                                                              \
    static void operator delete(void* block, size_t bytes) noexcept {                              \
        ::msglib::ParseArena::FreeSized(block, bytes);                                             \
    }
