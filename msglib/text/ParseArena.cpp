#include "msglib/text/ParseArena.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define MSGLIB_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MSGLIB_ARENA_ASAN 1
#endif
#endif

#if defined(MSGLIB_ARENA_ASAN)
#include <sanitizer/asan_interface.h>
#define ARENA_POISON(at, bytes) ASAN_POISON_MEMORY_REGION((at), (bytes))
#define ARENA_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION((at), (bytes))
#else
#define ARENA_POISON(at, bytes) ((void)(at), (void)(bytes))
#define ARENA_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#endif

namespace msglib {

// The head of a chunk: its arena, its blocks alive (plus one while it is the
// arena's current chunk) and its size. Blocks follow.
struct ParseArena::Chunk {
    ParseArena* arena;
    std::atomic<uint32_t> live;
    uint32_t size;
};

// The header before every block: the block's size (a multiple of
// kAlignment) and the distance from its chunk's start to the header, zero
// for a block from the heap.
struct ParseArena::Header {
    uint32_t size;
    uint32_t offset;
};

// Free chunks kept for the arenas made while a ParseChunkPool is open: one
// list per chunk size (each a power of two from kFirstChunk to
// kLargestChunk), linked through a chunk's first word. Held by the
// ParseChunkPool and by each arena made while it was open.
struct ParseArena::Pool {
    static constexpr size_t kSizes = 5;
    static_assert(kFirstChunk << (kSizes - 1) == kLargestChunk, "one list per chunk size");

    std::atomic<size_t> refs{1};
    mutable std::mutex mutex;
    std::array<void*, kSizes> free{};
    size_t count = 0;

    // The list of a chunk size, or kSizes for a size the pool does not keep.
    static size_t ListOf(size_t size) {
        for (size_t i = 0; i < kSizes; ++i)
            if (size == kFirstChunk << i) return i;
        return kSizes;
    }
    // A kept chunk of `size` bytes, or null.
    void* Take(size_t size) {
        const size_t list = ListOf(size);
        if (list == kSizes) return nullptr;
        std::lock_guard<std::mutex> lock(mutex);
        void* chunk = free[list];
        if (!chunk) return nullptr;
        ARENA_UNPOISON(chunk, size);
        std::memcpy(&free[list], chunk, sizeof(void*));
        --count;
        return chunk;
    }
    // Keeps a chunk whose blocks are all freed; false when its size is not
    // kept.
    bool Give(void* chunk, size_t size) {
        const size_t list = ListOf(size);
        if (list == kSizes) return false;
        std::lock_guard<std::mutex> lock(mutex);
        std::memcpy(chunk, &free[list], sizeof(void*));
        free[list] = chunk;
        ++count;
        ARENA_POISON(static_cast<char*>(chunk) + sizeof(void*), size - sizeof(void*));
        return true;
    }
    void AddRef() noexcept { refs.fetch_add(1, std::memory_order_relaxed); }
    // The last reference returns the kept chunks to the heap.
    void DropRef() noexcept {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        for (size_t i = 0; i < kSizes; ++i) {
            void* chunk = free[i];
            while (chunk) {
                void* next = nullptr;
                std::memcpy(&next, chunk, sizeof(void*));
                ARENA_UNPOISON(chunk, kFirstChunk << i);
                ::operator delete(chunk);
                chunk = next;
            }
        }
        delete this;
    }
};

namespace {

constinit thread_local ParseArena* t_current = nullptr;
constinit thread_local ParseArena::Pool* t_pool = nullptr;

std::atomic<size_t> g_liveArenas{0};

} // namespace

static_assert(sizeof(void*) <= ParseArena::kAlignment, "a freed block holds a link");

ParseArena::ParseArena() : pool_(t_pool) {
    if (pool_) pool_->AddRef();
    g_liveArenas.fetch_add(1, std::memory_order_relaxed);
}

ParseArena::~ParseArena() {
    if (pool_) pool_->DropRef();
    g_liveArenas.fetch_sub(1, std::memory_order_relaxed);
}

bool ParseArena::HoldInput(const std::shared_ptr<const void>& owner) {
    if (input_) return input_ == owner;
    input_ = owner;
    return true;
}

size_t ParseArena::LiveArenasForTesting() {
    return g_liveArenas.load();
}

ParseArena* ParseArena::Current() noexcept {
    return t_current;
}

void* ParseArena::Allocate(size_t bytes) {
    static_assert(sizeof(Chunk) == 16 && sizeof(Header) == kAlignment,
                  "chunk heads and block headers keep blocks aligned");
    const size_t rounded = std::max(kAlignment, (bytes + kAlignment - 1) & ~(kAlignment - 1));
    if (rounded < bytes) throw std::bad_alloc();
    if (ParseArena* arena = t_current; arena && rounded <= kLargestBlock)
        return arena->AllocateHere(rounded);
    if (rounded > UINT32_MAX - sizeof(Header)) throw std::bad_alloc();
    auto* header = static_cast<Header*>(::operator new(sizeof(Header) + rounded));
    *header = Header{uint32_t(rounded), 0};
    return header + 1;
}

void* ParseArena::AllocateHere(size_t rounded) {
    if (rounded <= kLargestReused) {
        void*& list = reuse_[rounded / kAlignment];
        if (void* block = list) {
            ARENA_UNPOISON(block, rounded);
            std::memcpy(&list, block, sizeof(void*));
            return block;
        }
    }
    const size_t need = sizeof(Header) + rounded;
    if (size_t(end_ - next_) < need || !current_) return FromNewChunk(rounded);
    char* at = next_;
    next_ += need;
    ARENA_UNPOISON(at, need);
    auto* header = reinterpret_cast<Header*>(at);
    *header = Header{uint32_t(rounded), uint32_t(at - reinterpret_cast<char*>(current_))};
    current_->live.fetch_add(1, std::memory_order_relaxed);
    return header + 1;
}

void* ParseArena::FromNewChunk(size_t rounded) {
    size_t size = nextChunkSize_;
    while (size < sizeof(Chunk) + sizeof(Header) + rounded)
        size *= 2;
    // A failed allocation leaves the arena as it was.
    void* room = pool_ ? pool_->Take(size) : nullptr;
    auto* chunk = static_cast<Chunk*>(room ? room : ::operator new(size));
    ::new (chunk) Chunk{this, {1}, uint32_t(size)};
    refs_.fetch_add(1, std::memory_order_relaxed);
    ARENA_POISON(chunk + 1, size - sizeof(Chunk));

    // The old chunk's tail goes to the reuse lists in pieces (it is emptied
    // with them when the scope closes); then the old chunk loses the count
    // it held as the current one.
    if (Chunk* old = current_) {
        while (size_t(end_ - next_) >= sizeof(Header) + kAlignment) {
            const size_t piece = std::min(size_t(end_ - next_) - sizeof(Header), kLargestReused);
            char* at = next_;
            next_ += sizeof(Header) + piece;
            ARENA_UNPOISON(at, sizeof(Header) + piece);
            auto* header = reinterpret_cast<Header*>(at);
            *header = Header{uint32_t(piece), uint32_t(at - reinterpret_cast<char*>(old))};
            old->live.fetch_add(1, std::memory_order_relaxed);
            void* block = header + 1;
            std::memcpy(block, &reuse_[piece / kAlignment], sizeof(void*));
            reuse_[piece / kAlignment] = block;
            ARENA_POISON(block, piece);
        }
        current_ = nullptr;
        DropChunk(old);
    }
    current_ = chunk;
    next_ = reinterpret_cast<char*>(chunk + 1);
    end_ = reinterpret_cast<char*>(chunk) + size;
    nextChunkSize_ = std::min(size * 2, std::max(kLargestChunk, size));
    return AllocateHere(rounded);
}

void ParseArena::Free(void* block) noexcept {
    if (!block) return;
    Header* header = static_cast<Header*>(block) - 1;
    const size_t size = header->size;
    if (header->offset == 0) {
        ::operator delete(header);
        return;
    }
    auto* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<char*>(header) - header->offset);
    ParseArena* arena = chunk->arena;
    if (arena == t_current && size <= kLargestReused) {
        void*& list = arena->reuse_[size / kAlignment];
        std::memcpy(block, &list, sizeof(void*));
        list = block;
        ARENA_POISON(block, size);
        return;
    }
    ARENA_POISON(block, size);
    DropChunk(chunk);
}

const ParseArena* ParseArena::Of(const void* block) noexcept {
    const Header* header = static_cast<const Header*>(block) - 1;
    if (header->offset == 0) return nullptr;
    return reinterpret_cast<const Chunk*>(reinterpret_cast<const char*>(header) - header->offset)
        ->arena;
}

void ParseArena::DropChunk(Chunk* chunk) noexcept {
    if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    ParseArena* arena = chunk->arena;
    const size_t size = chunk->size;
    ARENA_UNPOISON(chunk, size);
    if (!arena->pool_ || !arena->pool_->Give(chunk, size)) ::operator delete(chunk);
    arena->DropRef();
}

void ParseArena::DropRef() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void ParseArena::AddHandle() noexcept {
    handles_.fetch_add(1, std::memory_order_relaxed);
}

void ParseArena::DropHandle() noexcept {
    if (handles_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // No scope is left, so no allocation can come: the current chunk goes
    // when its blocks do, and the arena when its chunks do.
    EmptyReuseLists();
    if (Chunk* chunk = std::exchange(current_, nullptr)) {
        next_ = end_ = nullptr;
        DropChunk(chunk);
    }
    DropRef();
}

void ParseArena::EmptyReuseLists() noexcept {
    for (size_t i = 0; i < kReuseLists; ++i) {
        void* block = reuse_[i];
        reuse_[i] = nullptr;
        while (block) {
            ARENA_UNPOISON(block, sizeof(void*));
            void* next = nullptr;
            std::memcpy(&next, block, sizeof(void*));
            ARENA_POISON(block, sizeof(void*));
            const Header* header = static_cast<const Header*>(block) - 1;
            DropChunk(reinterpret_cast<Chunk*>(
                reinterpret_cast<char*>(const_cast<Header*>(header)) - header->offset));
            block = next;
        }
    }
}

size_t ParseArena::ReusableCountForTesting() const {
    size_t count = 0;
    for (void* block : reuse_) {
        while (block) {
            ++count;
            ARENA_UNPOISON(block, sizeof(void*));
            void* next = nullptr;
            std::memcpy(&next, block, sizeof(void*));
            ARENA_POISON(block, sizeof(void*));
            block = next;
        }
    }
    return count;
}

// ---- references and scopes

ParseArenaRef ParseArenaRef::Make() {
    return ParseArenaRef(new ParseArena());
}

ParseArenaRef ParseArenaRef::Current() {
    ParseArena* arena = t_current;
    if (!arena) return ParseArenaRef();
    arena->AddHandle();
    return ParseArenaRef(arena);
}

ParseArenaScope::ParseArenaScope(ParseArenaRef arena) noexcept
    : arena_(std::move(arena)), previous_(t_current) {
    t_current = arena_.get();
    if (arena_) ++arena_->scopes_;
}

ParseArenaScope::~ParseArenaScope() {
    if (arena_ && --arena_->scopes_ == 0) arena_->EmptyReuseLists();
    t_current = previous_;
}

// ---- chunk pools

ParseChunkPool::ParseChunkPool() : pool_(new ParseArena::Pool), previous_(t_pool) {
    t_pool = pool_;
}

ParseChunkPool::~ParseChunkPool() {
    t_pool = previous_;
    pool_->DropRef();
}

size_t ParseChunkPool::FreeChunksForTesting() const {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    return pool_->count;
}

} // namespace msglib
