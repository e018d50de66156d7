#include "msglib/text/ParseArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace msglib {
namespace {

// A polymorphic base, as the tree's element classes have, and a class that
// allocates through the arena, deleted through the base.
struct Base {
    virtual ~Base() = default;
};

struct Node : Base {
    MSGLIB_PARSE_ARENA_ALLOCATED
    explicit Node(int v, std::vector<int>* log = nullptr) : value(v), log_(log) {
        std::memset(payload, 0x5a, sizeof payload);
    }
    ~Node() override {
        if (log_) log_->push_back(value);
    }
    int value;
    std::vector<int>* log_;
    char payload[40];
};

struct ThrowingNode {
    MSGLIB_PARSE_ARENA_ALLOCATED
    ThrowingNode() { throw std::runtime_error("no"); }
    char payload[24];
};

TEST(ParseArena, WithoutAScopeBlocksComeFromTheHeap) {
    EXPECT_EQ(ParseArena::Current(), nullptr);
    std::unique_ptr<Base> node(new Node(1));
    EXPECT_EQ(ParseArena::Of(node.get()), nullptr);
    // Blocks are aligned for the classes that use them.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(node.get()) % ParseArena::kAlignment, 0u);
}

TEST(ParseArena, AScopeMakesItsArenaCurrentAndNestedScopesRestoreTheOuterOne) {
    const ParseArenaRef outer = ParseArenaRef::Make();
    const ParseArenaRef inner = ParseArenaRef::Make();
    std::unique_ptr<Base> a, b, c, d;
    {
        ParseArenaScope first(outer);
        EXPECT_EQ(ParseArena::Current(), outer.get());
        a.reset(new Node(1));
        {
            ParseArenaScope second(inner);
            EXPECT_EQ(ParseArena::Current(), inner.get());
            b.reset(new Node(2));
            {
                // Suspended: what is made here is nobody's arena's.
                ParseArenaScope none{ParseArenaRef()};
                EXPECT_EQ(ParseArena::Current(), nullptr);
                EXPECT_FALSE(ParseArenaRef::Current());
                c.reset(new Node(3));
            }
            EXPECT_EQ(ParseArena::Current(), inner.get());
        }
        EXPECT_EQ(ParseArena::Current(), outer.get());
        EXPECT_EQ(ParseArenaRef::Current().get(), outer.get());
        d.reset(new Node(4));
    }
    EXPECT_EQ(ParseArena::Current(), nullptr);
    EXPECT_EQ(ParseArena::Of(a.get()), outer.get());
    EXPECT_EQ(ParseArena::Of(b.get()), inner.get());
    EXPECT_EQ(ParseArena::Of(c.get()), nullptr);
    EXPECT_EQ(ParseArena::Of(d.get()), outer.get());
}

TEST(ParseArena, ABlockFreedWhileItsArenaIsCurrentIsHandedOutAgain) {
    const ParseArenaRef arena = ParseArenaRef::Make();
    ParseArenaScope scope(arena);
    void* first = ParseArena::Allocate(48);
    void* other = ParseArena::Allocate(48);
    ParseArena::Free(first);
    EXPECT_EQ(arena->ReusableCountForTesting(), 1u);
    // Another size does not take it; the same size (rounded alike) does.
    void* wider = ParseArena::Allocate(56);
    EXPECT_NE(wider, first);
    void* again = ParseArena::Allocate(41);
    EXPECT_EQ(again, first);
    EXPECT_EQ(arena->ReusableCountForTesting(), 0u);
    // The reused block is whole: all of it may be written.
    std::memset(again, 1, 48);
    ParseArena::Free(again);
    ParseArena::Free(other);
    ParseArena::Free(wider);
    EXPECT_EQ(arena->ReusableCountForTesting(), 3u);
}

// Blocks without a header: found in their arena from their address alone,
// handed out again only as blocks of their own kind, and taken from the heap
// outside a scope or when large.
TEST(ParseArena, BlocksWithoutAHeaderFindTheirArenaAndKeepToTheirKind) {
    const ParseArenaRef arena = ParseArenaRef::Make();
    void* outside = ParseArena::AllocateSized(48);
    EXPECT_EQ(ParseArena::Of(outside), nullptr);
    {
        ParseArenaScope scope(arena);
        // Enough blocks to fill several chunks, every one of them its arena's.
        std::vector<void*> blocks;
        for (size_t i = 0; i < 3000; ++i) {
            blocks.push_back(ParseArena::AllocateSized(8 + i % 200));
            std::memset(blocks.back(), 0x33, 8 + i % 200);
        }
        for (void* block : blocks)
            EXPECT_EQ(ParseArena::Of(block), arena.get());
        void* large = ParseArena::AllocateSized(ParseArena::kLargestBlock + 1);
        EXPECT_EQ(ParseArena::Of(large), nullptr);
        ParseArena::FreeSized(large, ParseArena::kLargestBlock + 1);

        const size_t waiting = arena->ReusableCountForTesting();
        void* sized = ParseArena::AllocateSized(48);
        void* headed = ParseArena::Allocate(48);
        ParseArena::FreeSized(sized, 48);
        EXPECT_EQ(arena->ReusableCountForTesting(), waiting + 1);
        void* otherKind = ParseArena::Allocate(48);
        EXPECT_NE(otherKind, sized);
        EXPECT_EQ(ParseArena::AllocateSized(41), sized);
        ParseArena::Free(headed);
        void* sameKind = ParseArena::Allocate(48);
        EXPECT_EQ(sameKind, headed);
        void* fresh = ParseArena::AllocateSized(48);
        EXPECT_NE(fresh, headed);
        ParseArena::FreeSized(fresh, 48);
        ParseArena::Free(otherKind);
        ParseArena::Free(sameKind);
        ParseArena::FreeSized(sized, 48);
        for (size_t i = 0; i < blocks.size(); ++i)
            ParseArena::FreeSized(blocks[i], 8 + i % 200);
    }
    ParseArena::FreeSized(outside, 48);
    EXPECT_EQ(arena->ReusableCountForTesting(), 0u);
    EXPECT_EQ(arena->ChunkCountForTesting(), 1u);
}

TEST(ParseArena, TheReuseListsEmptyWhenTheLastScopeCloses) {
    const ParseArenaRef arena = ParseArenaRef::Make();
    std::vector<void*> kept;
    {
        ParseArenaScope scope(arena);
        // More than one chunk's worth, so that earlier chunks are no longer
        // current.
        std::vector<void*> dropped;
        for (int i = 0; i < 400; ++i) {
            dropped.push_back(ParseArena::Allocate(256));
            kept.push_back(ParseArena::Allocate(16));
        }
        const size_t chunks = arena->ChunkCountForTesting();
        EXPECT_GT(chunks, 2u);
        {
            // A nested scope of the same arena leaves the lists alone.
            ParseArenaScope nested(arena);
            for (void* block : dropped)
                ParseArena::Free(block);
        }
        EXPECT_GE(arena->ReusableCountForTesting(), dropped.size());
        EXPECT_EQ(arena->ChunkCountForTesting(), chunks);
    }
    EXPECT_EQ(arena->ReusableCountForTesting(), 0u);
    // Chunks still holding a kept block stay; once those go, only the
    // current chunk is left.
    for (void* block : kept)
        ParseArena::Free(block);
    EXPECT_EQ(arena->ChunkCountForTesting(), 1u);
}

TEST(ParseArena, ABlockFreedOutsideItsArenasScopeIsNotReused) {
    const ParseArenaRef arena = ParseArenaRef::Make();
    void* block = nullptr;
    {
        ParseArenaScope scope(arena);
        block = ParseArena::Allocate(64);
    }
    ParseArena::Free(block);
    EXPECT_EQ(arena->ReusableCountForTesting(), 0u);
    ParseArenaScope again(arena);
    void* next = ParseArena::Allocate(64);
    EXPECT_NE(next, block);
    ParseArena::Free(next);
}

TEST(ParseArena, LargeBlocksComeFromTheHeapEvenInAScope) {
    const ParseArenaRef arena = ParseArenaRef::Make();
    ParseArenaScope scope(arena);
    const size_t chunks = arena->ChunkCountForTesting();
    void* largest = ParseArena::Allocate(ParseArena::kLargestBlock);
    EXPECT_EQ(ParseArena::Of(largest), arena.get());
    void* large = ParseArena::Allocate(ParseArena::kLargestBlock + 1);
    EXPECT_EQ(ParseArena::Of(large), nullptr);
    std::memset(large, 7, ParseArena::kLargestBlock + 1);
    std::memset(largest, 7, ParseArena::kLargestBlock);
    EXPECT_GT(arena->ChunkCountForTesting(), chunks);
    ParseArena::Free(large);
    ParseArena::Free(largest);
}

TEST(ParseArena, ChunksGrowSoThatManyBlocksTakeFewChunks) {
    const ParseArenaRef arena = ParseArenaRef::Make();
    ParseArenaScope scope(arena);
    std::vector<void*> blocks;
    std::set<const void*> distinct;
    // About a megabyte in blocks of 1000 bytes.
    for (int i = 0; i < 1000; ++i) {
        blocks.push_back(ParseArena::Allocate(1000));
        std::memset(blocks.back(), i & 0xff, 1000);
        distinct.insert(blocks.back());
    }
    EXPECT_EQ(distinct.size(), blocks.size());
    // 4, 8, 16, 32 KB, then 64 KB chunks: about twenty.
    EXPECT_LT(arena->ChunkCountForTesting(), 24u);
    EXPECT_GT(arena->ChunkCountForTesting(), 12u);
    for (void* block : blocks)
        ParseArena::Free(block);
}

TEST(ParseArena, ChunksCutFromSeveralReservationsKeepTheirBlocksAndGoBack) {
    const size_t mappedBefore = ParseArena::MappedBytes();
    std::vector<unsigned char*> blocks;
    {
        const ParseArenaRef arena = ParseArenaRef::Make();
        ParseArenaScope scope(arena);
        // About six megabytes: mapped chunks from three or more reservations.
        for (int i = 0; i < 6000; ++i) {
            auto* block = static_cast<unsigned char*>(ParseArena::Allocate(1000));
            std::memset(block, i * 7 + 1, 1000);
            blocks.push_back(block);
        }
        EXPECT_GE(ParseArena::MappedBytes(), mappedBefore + size_t(5) * 1024 * 1024);
        for (size_t i = 0; i < blocks.size(); ++i) {
            ASSERT_EQ(ParseArena::Of(blocks[i]), arena.get()) << i;
            const unsigned char want = static_cast<unsigned char>(i * 7 + 1);
            ASSERT_EQ(blocks[i][0], want) << i;
            ASSERT_EQ(blocks[i][999], want) << i;
        }
        // Every other block first, so chunks go back while others still
        // hold blocks on either side of them.
        for (size_t i = 0; i < blocks.size(); i += 2)
            ParseArena::Free(blocks[i]);
        for (size_t i = 1; i < blocks.size(); i += 2) {
            const unsigned char want = static_cast<unsigned char>(i * 7 + 1);
            ASSERT_EQ(blocks[i][500], want) << i;
            ParseArena::Free(blocks[i]);
        }
    }
    EXPECT_EQ(ParseArena::MappedBytes(), mappedBefore);
}

TEST(ParseArena, BlocksKeepTheArenaAliveAfterItsOwnersAreGone) {
    const size_t before = ParseArena::LiveArenasForTesting();
    std::vector<int> log;
    std::vector<std::unique_ptr<Base>> survivors;
    {
        ParseArenaRef owner = ParseArenaRef::Make();
        ParseArenaScope scope(owner);
        for (int i = 0; i < 300; ++i)
            survivors.emplace_back(new Node(i, &log));
        EXPECT_EQ(ParseArena::LiveArenasForTesting(), before + 1);
    }
    // The owner and its scope are gone; the blocks hold the arena.
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before + 1);
    for (size_t i = 0; i < survivors.size(); ++i)
        EXPECT_EQ(static_cast<Node&>(*survivors[i]).value, int(i));
    survivors.erase(survivors.begin(), survivors.begin() + 299);
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before + 1);
    survivors.clear();
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before);
    EXPECT_EQ(log.size(), 300u);
}

TEST(ParseArena, TheLastBlockMayBeFreedOnAnotherThread) {
    const size_t before = ParseArena::LiveArenasForTesting();
    std::vector<Node*> nodes;
    {
        ParseArenaRef owner = ParseArenaRef::Make();
        ParseArenaScope scope(owner);
        for (int i = 0; i < 500; ++i)
            nodes.push_back(new Node(i));
    }
    std::thread other([&] {
        // Not this thread's arena: the blocks go back to their chunks.
        EXPECT_EQ(ParseArena::Current(), nullptr);
        for (Node* node : nodes)
            delete node;
    });
    other.join();
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before);
}

TEST(ParseArena, AConstructorThatThrowsGivesItsBlockBack) {
    const ParseArenaRef arena = ParseArenaRef::Make();
    ParseArenaScope scope(arena);
    EXPECT_THROW((void)new ThrowingNode(), std::runtime_error);
    // Its block is on the reuse list, and the next one of its size and kind
    // takes it.
    EXPECT_EQ(arena->ReusableCountForTesting(), 1u);
    void* next = ParseArena::AllocateSized(sizeof(ThrowingNode));
    EXPECT_EQ(arena->ReusableCountForTesting(), 0u);
    ParseArena::FreeSized(next, sizeof(ThrowingNode));
}

TEST(ParseArena, AnArenaWithoutBlocksGoesWithItsLastReference) {
    const size_t before = ParseArena::LiveArenasForTesting();
    {
        ParseArenaRef a = ParseArenaRef::Make();
        ParseArenaRef b = a;
        ParseArenaRef c = std::move(b);
        EXPECT_FALSE(b);
        {
            ParseArenaScope scope(c);
            ParseArena::Free(ParseArena::Allocate(100));
        }
        a = ParseArenaRef();
        EXPECT_EQ(ParseArena::LiveArenasForTesting(), before + 1);
    }
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before);
}

// One "message" after another, each parsed into an arena of its own and
// released: with a pool open, the second takes the chunks the first gave
// back instead of new ones from the heap.
TEST(ParseArena, APoolHandsAReleasedArenasChunksToTheNextArena) {
    // About a megabyte of blocks in an arena of their own; `during` is asked
    // while they live.
    const auto parse = [](const std::function<void()>& during) {
        std::vector<std::unique_ptr<Base>> tree;
        {
            ParseArenaScope scope(ParseArenaRef::Make());
            for (int i = 0; i < 20000; ++i)
                tree.emplace_back(new Node(i));
        }
        during();
    };
    const size_t before = ParseArena::LiveArenasForTesting();
    ParseChunkPool pool;
    parse([] {});
    // Released with its tree: every chunk went to the pool.
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before);
    const size_t kept = pool.FreeChunksForTesting();
    EXPECT_GT(kept, 12u);
    // The second takes them all, and needs no other; its blocks in them are
    // its own.
    parse([&] { EXPECT_EQ(pool.FreeChunksForTesting(), 0u); });
    {
        ParseArenaScope scope(ParseArenaRef::Make());
        std::unique_ptr<Base> node(new Node(1));
        EXPECT_EQ(ParseArena::Of(node.get()), ParseArena::Current());
    }
    EXPECT_EQ(pool.FreeChunksForTesting(), kept);
    {
        // A nested pool takes the chunks of the arenas made while it is open.
        ParseChunkPool inner;
        parse([] {});
        EXPECT_EQ(inner.FreeChunksForTesting(), kept);
    }
    EXPECT_EQ(pool.FreeChunksForTesting(), kept);
}

// An arena made while a pool was open may outlive the pool: its chunks go
// to the heap with its last block, freed on any thread.
TEST(ParseArena, AnArenaOutlivesThePoolItTookChunksFrom) {
    const size_t before = ParseArena::LiveArenasForTesting();
    std::vector<Node*> nodes;
    {
        ParseChunkPool pool;
        ParseArenaScope scope(ParseArenaRef::Make());
        for (int i = 0; i < 3000; ++i)
            nodes.push_back(new Node(i));
    }
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before + 1);
    std::thread other([&] {
        for (Node* node : nodes)
            delete node;
    });
    other.join();
    EXPECT_EQ(ParseArena::LiveArenasForTesting(), before);
}

// A pool closing gives its chunks back to the system in runs of neighbours;
// the chunks between them that an arena still holds stay its own.
TEST(ParseArena, AClosingPoolGivesBackItsChunksAndLeavesTheirNeighboursAlone) {
    const size_t mappedBefore = ParseArena::MappedBytes();
    std::vector<Node*> released;
    std::vector<Node*> kept;
    {
        ParseChunkPool pool;
        const ParseArenaRef first = ParseArenaRef::Make();
        const ParseArenaRef second = ParseArenaRef::Make();
        // Several megabytes each, made in turns so that the two arenas'
        // chunks alternate in the memory they are cut from.
        for (int round = 0; round < 40; ++round) {
            {
                ParseArenaScope scope(first);
                for (int i = 0; i < 1500; ++i)
                    released.push_back(new Node(round * 1500 + i));
            }
            {
                ParseArenaScope scope(second);
                for (int i = 0; i < 1500; ++i)
                    kept.push_back(new Node(round * 1500 + i));
            }
        }
        EXPECT_GE(ParseArena::MappedBytes(), mappedBefore + size_t(4) * 1024 * 1024);
        // Last made first, so that the pool's list runs against the order
        // of the addresses.
        for (auto node = released.rbegin(); node != released.rend(); ++node)
            delete *node;
        EXPECT_GT(pool.FreeChunksForTesting(), 40u);
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(kept[i]->value, int(i)) << i;
        ASSERT_EQ(kept[i]->payload[39], 0x5a) << i;
    }
    for (Node* node : kept)
        delete node;
    EXPECT_EQ(ParseArena::MappedBytes(), mappedBefore);
}

#if defined(__SANITIZE_ADDRESS__)
#define ARENA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARENA_TEST_ASAN 1
#endif
#endif

#if defined(ARENA_TEST_ASAN)
// Under AddressSanitizer a freed block, and chunk room not handed out yet,
// may not be touched.
TEST(ParseArenaDeathTest, TouchingFreedOrUnusedRoomIsCaught) {
    const ParseArenaRef arena = ParseArenaRef::Make();
    ParseArenaScope scope(arena);
    auto* reused = static_cast<volatile char*>(ParseArena::Allocate(64));
    auto* returned = static_cast<volatile char*>(ParseArena::Allocate(1024));
    auto* last = static_cast<volatile char*>(ParseArena::Allocate(16));
    ParseArena::Free(const_cast<char*>(reused));
    ParseArena::Free(const_cast<char*>(returned));
    EXPECT_DEATH((void)reused[40], "use-after-poison");
    EXPECT_DEATH((void)returned[1000], "use-after-poison");
    // Past the last block's end is room the chunk has not handed out.
    EXPECT_DEATH((void)last[24], "use-after-poison");
    last[15] = 1;
    ParseArena::Free(const_cast<char*>(last));
}
#endif

} // namespace
} // namespace msglib
