// The node arena: nodes read by a load come from the program's arena, are
// still deleted one by one, and the arena goes when both its program and its
// last node have gone. Under AddressSanitizer (the dev build) a leak of the
// arena, a use of a deleted node and a node outliving freed memory are
// reported, so these tests also prove the arena's bookkeeping.
#include "mapper/runtime/quor.h"
#include "mapper/runtime/quor_expression.h"
#include "mapper/runtime/quor_node_arena.h"
#include "mapper/values/quor_exception.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/quor/assembler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace mapper::runtime;
using mapper::values::QuorValueObject;

namespace {

std::string Program(const std::string& statements) {
    return testsupport::quor::Assemble(
        "(quorfile (version 1 6) (kinds 0 0) (pairs (pair \"837\" \"OUT\")) (doctype -1 \"\" "
        "\"\")(declarations (entry \"main\" (procedure \"main\" 0 (texts) (params) " +
        statements + "))))");
}

} // namespace

TEST(QuorNodeArena, NodesComeFromTheArenaOnlyInsideAScope) {
    QuorNodeArenaHandle handle;
    QuorNodeArena* arena = handle.renew();
    ASSERT_EQ(QuorNodeArena::current(), nullptr);
    auto heap = std::make_unique<QuorLiteral>(QuorValueObject(int32_t(1)));
    std::vector<QuorExpressionPtr> nodes;
    {
        QuorNodeScope scope(arena);
        EXPECT_EQ(QuorNodeArena::current(), arena);
        // More nodes than one block of the arena holds.
        for (int i = 0; i < 2000; ++i)
            nodes.push_back(std::make_unique<QuorLiteral>(QuorValueObject(int32_t(i))));
        {
            QuorNodeScope inner(nullptr);
            EXPECT_EQ(QuorNodeArena::current(), nullptr);
        }
        EXPECT_EQ(QuorNodeArena::current(), arena);
    }
    EXPECT_EQ(QuorNodeArena::current(), nullptr);
    EXPECT_EQ(arena->liveNodes(), 2000u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(nodes[size_t(i)]->evalInt(nullptr), i);
    nodes.erase(nodes.begin(), nodes.begin() + 500);
    EXPECT_EQ(arena->liveNodes(), 1500u);
    heap.reset(); // a heap node is not the arena's
    EXPECT_EQ(arena->liveNodes(), 1500u);
    nodes.clear();
    EXPECT_EQ(arena->liveNodes(), 0u);
}

// The integer lists nodes hold come from the arena in a scope and from the
// heap outside one; a list keeps the arena alive like a node, and one grown
// or freed after the scope gives its memory back to where it came from.
TEST(QuorNodeArena, IntListsComeFromWhereTheirNodesDo) {
    QuorIntList heap{1, 2};
    std::vector<QuorIntList> lists;
    QuorNodeArenaHandle handle;
    QuorNodeArena* arena = handle.renew();
    {
        QuorNodeScope scope(arena);
        for (int i = 0; i < 3000; ++i)
            lists.push_back(QuorIntList(size_t(i % 40 + 1), i));
        heap.push_back(3); // regrown inside the scope: now from the arena
    }
    EXPECT_EQ(arena->liveNodes(), 3001u);
    heap.insert(heap.end(), {4, 5, 6}); // regrown outside: back on the heap
    EXPECT_EQ(arena->liveNodes(), 3000u);
    EXPECT_EQ(heap, (QuorIntList{1, 2, 3, 4, 5, 6}));
    handle.reset(); // the lists keep the arena
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(lists[size_t(i)].size(), size_t(i % 40 + 1));
        ASSERT_EQ(lists[size_t(i)].back(), i);
    }
    lists.clear(); // the last one frees it (a leak would be reported)
}

// The owner lets go first: the nodes stay usable, and the last one deleted
// frees the arena (a leak or an early free would be reported by the
// sanitizers).
TEST(QuorNodeArena, NodesMayOutliveTheirOwner) {
    std::vector<QuorExpressionPtr> nodes;
    {
        QuorNodeArenaHandle handle;
        QuorNodeScope scope(handle.renew());
        for (int i = 0; i < 100; ++i)
            nodes.push_back(std::make_unique<QuorLiteral>(
                QuorValueObject(u"text " + std::u16string(50, u'x'))));
    }
    for (const auto& node : nodes)
        EXPECT_EQ(node->evalString(nullptr).size(), 55u);
    nodes.clear();
    // An arena without nodes goes as soon as its owner lets go.
    QuorNodeArenaHandle empty;
    empty.renew();
    empty.reset();
    EXPECT_EQ(empty.get(), nullptr);
}

// A program loaded again into the same Quor gives its old nodes back; a load
// that throws leaves no arena current; the program left after each load is
// the one of that file.
TEST(QuorNodeArena, LoadsIntoTheSameProgram) {
    testsupport::common::TempDir temp("quor-node-arena");
    const std::string first = Program("(debug \"a\" (int 1)) (debug \"b\" (string \"two\"))");
    const std::string second = Program("(debug \"c\" (binary \"00FF\"))");
    const std::string throws = Program("(assign (raw \"02\") (int 1))");
    temp.Put("first.qf", first);
    temp.Put("second.qf", second);
    temp.Put("throws.qf", throws);
    auto name = [&](const char* file) {
        const std::string path = temp / file;
        return std::u16string(path.begin(), path.end());
    };
    Quor q;
    ASSERT_TRUE(q.load(name("first.qf")));
    const std::string printedFirst = q.print();
    ASSERT_TRUE(q.load(name("second.qf")));
    EXPECT_NE(q.print().find("(binary \"00FF\")"), std::string::npos);
    EXPECT_THROW(q.load(name("throws.qf")), mapper::values::QuorException);
    EXPECT_EQ(QuorNodeArena::current(), nullptr);
    ASSERT_TRUE(q.load(name("first.qf")));
    EXPECT_EQ(q.print(), printedFirst);
}

#if defined(__SANITIZE_ADDRESS__)
// A node used after its delete is reported, as a heap node's would be.
TEST(QuorNodeArenaDeathTest, UseAfterDeleteIsReported) {
    EXPECT_DEATH(
        {
            QuorNodeArenaHandle handle;
            QuorNodeScope scope(handle.renew());
            auto* node = new QuorLiteral(QuorValueObject(int32_t(7)));
            QuorLiteral* const stale = node;
            delete node;
            (void)stale->evalInt(nullptr);
        },
        "use-after-poison");
}
#endif
