#include "msglib/text/ParseArena.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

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

namespace {

// Chunks are whole pages, each entered in a map from page to chunk while the
// chunk's memory is the arena's, so that a block without a header finds its
// chunk from its address and a heap block finds none. The map covers 48-bit
// addresses in two levels; a leaf is made on first use and kept until the
// library is unloaded (or the program ends), when the map goes.
constexpr size_t kPageBits = 12;
constexpr size_t kPage = size_t(1) << kPageBits;
constexpr size_t kLeafBits = 18;
constexpr size_t kRootBits = 48 - kPageBits - kLeafBits;

struct PageLeaf {
    std::atomic<void*> pages[size_t(1) << kLeafBits];
    PageLeaf* next;
    size_t rootIndex;
};

struct PageMap {
    constexpr PageMap() = default;
    ~PageMap() {
        for (PageLeaf* leaf = leaves.exchange(nullptr); leaf;) {
            PageLeaf* next = leaf->next;
            root[leaf->rootIndex].store(nullptr, std::memory_order_relaxed);
            std::free(leaf);
            leaf = next;
        }
    }
    std::atomic<PageLeaf*> root[size_t(1) << kRootBits] = {};
    // Every leaf made, to free them with the map.
    std::atomic<PageLeaf*> leaves = nullptr;
};

constinit PageMap g_pages;

// The leaf of a page, or null when none is made. Asked for every block
// freed, so kept apart from the making below, which the compiler then
// leaves out of line.
inline PageLeaf* FindLeaf(uintptr_t page) {
    if (page >> (kRootBits + kLeafBits)) return nullptr;
    return g_pages.root[page >> kLeafBits].load(std::memory_order_acquire);
}

// The leaf of a page, made when `make`; null when none is (or cannot be).
PageLeaf* LeafOf(uintptr_t page, bool make) {
    if (page >> (kRootBits + kLeafBits)) return nullptr;
    std::atomic<PageLeaf*>& slot = g_pages.root[page >> kLeafBits];
    PageLeaf* leaf = slot.load(std::memory_order_acquire);
    if (leaf || !make) return leaf;
    auto* made = static_cast<PageLeaf*>(std::calloc(1, sizeof(PageLeaf)));
    if (!made) return nullptr;
    made->rootIndex = size_t(page >> kLeafBits);
    if (!slot.compare_exchange_strong(leaf, made, std::memory_order_acq_rel)) {
        std::free(made);
        return leaf;
    }
    made->next = g_pages.leaves.load(std::memory_order_relaxed);
    while (!g_pages.leaves.compare_exchange_weak(made->next, made, std::memory_order_acq_rel)) {
    }
    return made;
}

// Enters `chunk` for each page of `memory` (or, with null, takes them out);
// false when the map cannot take them, having entered none.
bool MapChunkPages(void* memory, size_t size, void* chunk) noexcept {
    const uintptr_t first = reinterpret_cast<uintptr_t>(memory) >> kPageBits;
    const uintptr_t last = first + size / kPage;
    for (uintptr_t page = first; page < last; ++page) {
        PageLeaf* leaf = LeafOf(page, chunk != nullptr);
        if (!leaf) {
            if (chunk) MapChunkPages(memory, (page - first) * kPage, nullptr);
            return false;
        }
        leaf->pages[page & ((size_t(1) << kLeafBits) - 1)].store(chunk, std::memory_order_release);
    }
    return true;
}

// Chunks of this size and more are mapped from the system on their own:
// the heap would leave a page's worth of every one unused to align it.
constexpr size_t kMappedChunk = 65536;
std::atomic<size_t> g_mappedBytes{0};

// Mapped chunks are cut one after the other from reservations of this size,
// aligned to it and marked for huge pages where the system offers them on
// request: a large tree then costs one page fault per reservation instead of
// one per 4 KiB page, which on some machines is a fifth of the parse. Each
// chunk is still unmapped on its own when freed, so memory goes back to the
// system as before.
constexpr size_t kReservation = size_t(2) << 20;
std::mutex g_reservationMutex;
char* g_reservationNext = nullptr;
char* g_reservationEnd = nullptr;

// A new reservation, aligned to its size; null when the system has no room.
char* NewReservation() {
    void* mapped = ::mmap(nullptr, 2 * kReservation, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    char* const start = static_cast<char*>(mapped);
    char* const aligned = reinterpret_cast<char*>(
        (reinterpret_cast<uintptr_t>(start) + kReservation - 1) & ~(kReservation - 1));
    if (aligned > start) ::munmap(start, size_t(aligned - start));
    char* const tail = aligned + kReservation;
    if (tail < start + 2 * kReservation) ::munmap(tail, size_t(start + 2 * kReservation - tail));
    // Only a request: without huge pages the reservation is ordinary memory.
    ::madvise(aligned, kReservation, MADV_HUGEPAGE);
    return aligned;
}

// `size` bytes (a multiple of kPage, at most kReservation) of the current
// reservation; null when no reservation can be mapped.
void* TakeReserved(size_t size) {
    std::lock_guard<std::mutex> lock(g_reservationMutex);
    if (size_t(g_reservationEnd - g_reservationNext) < size) {
        // What is left of the last reservation was never handed out.
        if (g_reservationNext != g_reservationEnd)
            ::munmap(g_reservationNext, size_t(g_reservationEnd - g_reservationNext));
        g_reservationNext = g_reservationEnd = nullptr;
        char* const fresh = NewReservation();
        if (!fresh) return nullptr;
        g_reservationNext = fresh;
        g_reservationEnd = fresh + kReservation;
    }
    void* const memory = g_reservationNext;
    g_reservationNext += size;
    return memory;
}

void* AllocateChunkPages(size_t size) {
    if (size < kMappedChunk) return ::operator new(size, std::align_val_t(kPage));
    void* memory = size <= kReservation ? TakeReserved(size) : nullptr;
    if (!memory) {
        memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
    }
    g_mappedBytes.fetch_add(size, std::memory_order_relaxed);
    return memory;
}

void FreeChunkPages(void* memory, size_t size) noexcept {
    if (size < kMappedChunk) {
        ::operator delete(memory, std::align_val_t(kPage));
        return;
    }
    ::munmap(memory, size);
    g_mappedBytes.fetch_sub(size, std::memory_order_relaxed);
}

// Page-aligned memory for a chunk of `size` bytes (a multiple of kPage),
// entered in the map.
void* NewChunkMemory(size_t size) {
    void* memory = AllocateChunkPages(size);
    if (!MapChunkPages(memory, size, memory)) {
        FreeChunkPages(memory, size);
        throw std::bad_alloc();
    }
    return memory;
}

void DeleteChunkMemory(void* memory, size_t size) noexcept {
    MapChunkPages(memory, size, nullptr);
    FreeChunkPages(memory, size);
}

// Deletes every chunk of `size` bytes on a list linked through their first
// words. Mapped chunks lying next to each other go back to the system in one
// call: a pool can hold thousands, and each call is a flush of the address
// translations and may split a huge page, which cost more than the rest of
// the work when done chunk by chunk.
void DeleteChunkList(void* list, size_t size) noexcept {
    const auto next = [](void* chunk) {
        void* following = nullptr;
        std::memcpy(&following, chunk, sizeof(void*));
        return following;
    };
    std::vector<char*> chunks;
    if (size >= kMappedChunk) {
        try {
            for (void* chunk = list; chunk; chunk = next(chunk))
                chunks.push_back(static_cast<char*>(chunk));
        } catch (const std::bad_alloc&) {
            chunks.clear();
        }
    }
    if (chunks.empty()) {
        // Small chunks come from the heap one by one (or no room was left
        // to sort the list).
        while (list) {
            void* const following = next(list);
            ARENA_UNPOISON(list, size);
            DeleteChunkMemory(list, size);
            list = following;
        }
        return;
    }
    std::sort(chunks.begin(), chunks.end());
    for (size_t first = 0; first < chunks.size();) {
        size_t last = first + 1;
        while (last < chunks.size() && chunks[last] == chunks[last - 1] + size)
            ++last;
        const size_t bytes = (last - first) * size;
        ARENA_UNPOISON(chunks[first], bytes);
        MapChunkPages(chunks[first], bytes, nullptr);
        ::munmap(chunks[first], bytes);
        g_mappedBytes.fetch_sub(bytes, std::memory_order_relaxed);
        first = last;
    }
}

// Takes the first block of a reuse list, or null.
void* TakeReused(void*& list, size_t rounded) {
    void* block = list;
    if (!block) return nullptr;
    ARENA_UNPOISON(block, rounded);
    std::memcpy(&list, block, sizeof(void*));
    return block;
}

void PutReused(void*& list, void* block, size_t rounded) {
    std::memcpy(block, &list, sizeof(void*));
    list = block;
    ARENA_POISON(block, rounded);
}

} // namespace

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
        for (size_t i = 0; i < kSizes; ++i)
            DeleteChunkList(free[i], kFirstChunk << i);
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

size_t ParseArena::MappedBytes() noexcept {
    return g_mappedBytes.load(std::memory_order_relaxed);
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

void* ParseArena::AllocateSized(size_t bytes) {
    const size_t rounded = std::max(kAlignment, (bytes + kAlignment - 1) & ~(kAlignment - 1));
    if (rounded < bytes) throw std::bad_alloc();
    if (ParseArena* arena = t_current; arena && rounded <= kLargestBlock)
        return arena->AllocateSizedHere(rounded);
    return ::operator new(rounded);
}

void* ParseArena::AllocateSizedHere(size_t rounded) {
    if (rounded <= kLargestReused) {
        if (void* block = TakeReused(reuseSized_[rounded / kAlignment], rounded)) return block;
    }
    if (size_t(end_ - next_) < rounded || !current_) NewChunk(rounded);
    char* at = next_;
    next_ += rounded;
    ARENA_UNPOISON(at, rounded);
    current_->live.fetch_add(1, std::memory_order_relaxed);
    return at;
}

void* ParseArena::AllocateHere(size_t rounded) {
    if (rounded <= kLargestReused) {
        if (void* block = TakeReused(reuse_[rounded / kAlignment], rounded)) return block;
    }
    const size_t need = sizeof(Header) + rounded;
    if (size_t(end_ - next_) < need || !current_) NewChunk(need);
    char* at = next_;
    next_ += need;
    ARENA_UNPOISON(at, need);
    auto* header = reinterpret_cast<Header*>(at);
    *header = Header{uint32_t(rounded), uint32_t(at - reinterpret_cast<char*>(current_))};
    current_->live.fetch_add(1, std::memory_order_relaxed);
    return header + 1;
}

void ParseArena::NewChunk(size_t need) {
    size_t size = nextChunkSize_;
    while (size < sizeof(Chunk) + need)
        size *= 2;
    // A failed allocation leaves the arena as it was.
    void* room = pool_ ? pool_->Take(size) : nullptr;
    auto* chunk = static_cast<Chunk*>(room ? room : NewChunkMemory(size));
    ::new (chunk) Chunk{this, {1}, uint32_t(size)};
    refs_.fetch_add(1, std::memory_order_relaxed);
    ARENA_POISON(chunk + 1, size - sizeof(Chunk));

    // The old chunk's tail goes to the reuse lists of blocks without a
    // header in pieces (it is emptied with them when the scope closes); then
    // the old chunk loses the count it held as the current one.
    if (Chunk* old = current_) {
        while (size_t(end_ - next_) >= kAlignment) {
            const size_t piece = std::min(size_t(end_ - next_), kLargestReused);
            char* at = next_;
            next_ += piece;
            ARENA_UNPOISON(at, piece);
            old->live.fetch_add(1, std::memory_order_relaxed);
            PutReused(reuseSized_[piece / kAlignment], at, piece);
        }
        current_ = nullptr;
        DropChunk(old);
    }
    current_ = chunk;
    next_ = reinterpret_cast<char*>(chunk + 1);
    end_ = reinterpret_cast<char*>(chunk) + size;
    nextChunkSize_ = std::min(size * 2, std::max(kLargestChunk, size));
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
        PutReused(arena->reuse_[size / kAlignment], block, size);
        return;
    }
    ARENA_POISON(block, size);
    DropChunk(chunk);
}

void ParseArena::FreeSized(void* block, size_t bytes) noexcept {
    if (!block) return;
    const size_t rounded = std::max(kAlignment, (bytes + kAlignment - 1) & ~(kAlignment - 1));
    Chunk* chunk = ChunkOf(block);
    if (!chunk) {
        ::operator delete(block);
        return;
    }
    ParseArena* arena = chunk->arena;
    if (arena == t_current && rounded <= kLargestReused) {
        PutReused(arena->reuseSized_[rounded / kAlignment], block, rounded);
        return;
    }
    ARENA_POISON(block, rounded);
    DropChunk(chunk);
}

ParseArena::Chunk* ParseArena::ChunkOf(const void* block) noexcept {
    const uintptr_t page = reinterpret_cast<uintptr_t>(block) >> kPageBits;
    PageLeaf* leaf = FindLeaf(page);
    if (!leaf) return nullptr;
    return static_cast<Chunk*>(
        leaf->pages[page & ((size_t(1) << kLeafBits) - 1)].load(std::memory_order_acquire));
}

const ParseArena* ParseArena::Of(const void* block) noexcept {
    const Chunk* chunk = ChunkOf(block);
    return chunk ? chunk->arena : nullptr;
}

void ParseArena::DropChunk(Chunk* chunk) noexcept {
    if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    ParseArena* arena = chunk->arena;
    const size_t size = chunk->size;
    ARENA_UNPOISON(chunk, size);
    if (!arena->pool_ || !arena->pool_->Give(chunk, size)) DeleteChunkMemory(chunk, size);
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
        for (void** list : {&reuse_[i], &reuseSized_[i]}) {
            void* block = std::exchange(*list, nullptr);
            while (block) {
                ARENA_UNPOISON(block, sizeof(void*));
                void* next = nullptr;
                std::memcpy(&next, block, sizeof(void*));
                ARENA_POISON(block, sizeof(void*));
                DropChunk(ChunkOf(block));
                block = next;
            }
        }
    }
}

size_t ParseArena::ReusableCountForTesting() const {
    size_t count = 0;
    for (const auto* lists : {reuse_, reuseSized_}) {
        for (size_t i = 0; i < kReuseLists; ++i) {
            for (void* block = lists[i]; block;) {
                ++count;
                ARENA_UNPOISON(block, sizeof(void*));
                void* next = nullptr;
                std::memcpy(&next, block, sizeof(void*));
                ARENA_POISON(block, sizeof(void*));
                block = next;
            }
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
