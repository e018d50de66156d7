// Definition files shaped to exhaust a careless loader: each loads, or fails
// with the generic load error, quickly and within the memory limit these
// tests run under (ASan's hard RSS limit, set on this executable's tests).
// Each shape is a test of its own, so that each runs in a process of its own.
#include "DefinitionFormat.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SyntaxRules.h"
#include "msglib/text/Exceptions.h"

#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/defwriter/HostileDefinitions.h"
#include "testsupport/msglib/DefnTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace msglib {
namespace {

using namespace testsupport::defwriter::hostile;
using testsupport::msglib::Load;
using testsupport::msglib::LoadError;

constexpr const char* kGeneric = "Unexpected error occurred while loading parser control file";

std::string LoadFileError(const std::string& path) {
    MessageWarehouseDefn w;
    try {
        w.Load(path);
    } catch (const InvalidFile& e) {
        EXPECT_FALSE(w.IsLoaded());
        return e.Text();
    }
    return "";
}

// Writes bytes into a FIFO from a thread of its own, as another program would.
class FifoWriter {
public:
    FifoWriter(const std::string& path, const std::vector<uint8_t>& bytes) : path_(path) {
        ::signal(SIGPIPE, SIG_IGN);
        thread_ = std::thread([this, &bytes] {
            int fd = ::open(path_.c_str(), O_WRONLY);
            if (fd < 0) return;
            for (size_t done = 0; done < bytes.size();) {
                ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += size_t(n);
            }
            ::close(fd);
        });
    }
    // Opening and closing a reader of our own lets the writer's open return
    // and its writes fail, whatever the load read, so the thread ends.
    ~FifoWriter() {
        int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        thread_.join();
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    std::string path_;
    std::thread thread_;
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    testsupport::common::WriteWholeFile(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The limit these tests are about comes from their environment.
TEST(HostileDefinitions, RunUnderTheMemoryLimit) {
    const char* options = std::getenv("ASAN_OPTIONS");
    ASSERT_NE(options, nullptr);
    EXPECT_NE(std::string(options).find("hard_rss_limit_mb=256"), std::string::npos);
    EXPECT_NE(std::string(options).find("detect_leaks=1"), std::string::npos);
}

// Composites that name the same composite twice, thirty deep, under an item
// with rules of its own: the item's rule sets below a composite it adds
// nothing to are the composite's, shared, so there are thirty of them and
// not 2^30.
TEST(HostileDefinitions, ChainedSharedCompositesShareTheirInheritedRules) {
    auto w = Load(SharedCompositeChain(30), 857);
    const SyntaxRuleSet* set = w->MessageSet(0).Message(0).Item(0).SyntaxRules();
    ASSERT_NE(set, nullptr);
    const SyntaxRuleSet* level = set->GetChildRules(0);
    for (int k = 30; k >= 2; --k) {
        ASSERT_NE(level, nullptr) << k;
        ASSERT_EQ(level->Rules().size(), 1u) << k;
        EXPECT_EQ(level->Rules()[0]->Rule()->Anchor(), k);
        EXPECT_FALSE(level->Rules()[0]->Owns());
        // Both fields of a composite lead to one set.
        EXPECT_EQ(level->GetChildRules(0), level->GetChildRules(1)) << k;
        level = level->GetChildRules(1);
    }
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Rules()[0]->Rule()->Anchor(), 1);
    EXPECT_TRUE(level->ChildRules().empty());
}

// A message-type path of 16,000 steps over composites chained 16,000 deep: a
// chain deeper than the nesting limit is refused where composites are
// linked, before anything walks it.
TEST(HostileDefinitions, CompositeChainDeeperThanTheNestingLimitFails) {
    EXPECT_EQ(LoadError(DeepCompositeChain(16000, 16000), 857), kGeneric);
    EXPECT_EQ(LoadError(DeepCompositeChain(kMaxRecordNesting + 1, 1), 857), kGeneric);
}

// At the limit the chain loads, and the 16,000-step path marks each field
// on its way as required down to the simple field where it ends.
TEST(HostileDefinitions, LongMessageTypePathMarksTheChainItNames) {
    auto w = Load(DeepCompositeChain(kMaxRecordNesting, 16000), 857);
    const MessageSetDefn& set = w->MessageSet(0);
    EXPECT_TRUE(set.Segment(0).Field(0).IsRequired());
    for (int32_t c = 0; c < set.CompositeCount(); ++c)
        EXPECT_TRUE(set.Composite(c).Field(0).IsRequired()) << c;
}

// Three messages of 5,700 optional segment items: each would need some 32
// million automaton edges. The file's budget is counted before an edge is
// allocated.
TEST(HostileDefinitions, MessagesWhoseAutomataExceedTheFileBudgetFail) {
    EXPECT_EQ(LoadError(OptionalItemMessages(3, 5700), 850), kGeneric);
}

// 33 MB of zeros declaring a million message sets: the count fits the bytes,
// but a million sets would take gigabytes; the count is refused before the
// sets are allocated.
TEST(HostileDefinitions, MillionSetsFail) {
    testsupport::common::TempDir dir("hostile");
    const std::string path = dir / "sets.pcf";
    WriteFile(path, ManyEmptySets(1000000, 0));
    EXPECT_EQ(LoadFileError(path), kGeneric);
}

// The same bytes through a pipe, which cannot tell its size: read into memory
// first, then checked as a file is.
TEST(HostileDefinitions, MillionSetsThroughAPipeFail) {
    testsupport::common::TempDir dir("hostile");
    const std::string path = dir / "sets.fifo";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const std::vector<uint8_t> bytes = ManyEmptySets(1000000, 0);
    FifoWriter writer(path, bytes);
    EXPECT_EQ(LoadFileError(path), kGeneric);
}

// A few bytes through a pipe whose count claims more than they hold.
TEST(HostileDefinitions, HugeCountThroughAPipeIsRefusedByTheBytes) {
    testsupport::common::TempDir dir("hostile");
    const std::string path = dir / "short.fifo";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::vector<uint8_t> bytes = ManyEmptySets(3, 857);
    // The set count ends the head of a file of no sets.
    const size_t countAt = ManyEmptySets(0, 857).size() - 4;
    bytes[countAt] = 0x7F; // 2,130,706,435 sets
    FifoWriter writer(path, bytes);
    EXPECT_EQ(LoadFileError(path), "Unexpected end of input file");
}

// Stored automata the parser would walk into a group, through a path that
// names no item, or with a negative count.
TEST(HostileDefinitions, StoredAutomataAreCheckedAgainstTheItems) {
    EXPECT_EQ(LoadError(StoredAutomatonWith(StoredFault::kNone), 857), "");
    for (StoredFault fault :
         {StoredFault::kNodeOnGroup, StoredFault::kPathToNoItem, StoredFault::kNegativeCount})
        EXPECT_EQ(LoadError(StoredAutomatonWith(fault), 857), kGeneric) << int(fault);
}

} // namespace
} // namespace msglib
