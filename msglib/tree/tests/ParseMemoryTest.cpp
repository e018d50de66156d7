// A parse that runs out of memory: whichever allocation fails, the parse
// ends with no message and says why, and never hands back a message that a
// swallowed failure cut short.
#include "msglib/fields/FullBuild.h"
#include "msglib/text/ParseArena.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "msglib/tree/SegmentReader.h"
#include "platform/text/text.h"
#include "testsupport/allocfault/AllocationFault.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/defwriter/HostileDefinitions.h"
#include "testsupport/msglib/Interchange837.h"
#include "testsupport/msglib/TestDefinitionFiles.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace msglib {
namespace {

namespace allocfault = testsupport::allocfault;

void Load(MessageFactory& f, const testsupport::common::TempDir& dir,
          const testsupport::defwriter::Definition& d) {
    const std::vector<uint8_t> bytes = testsupport::defwriter::WriteDefinition(d, 857);
    dir.Put("def.pcf", std::string(bytes.begin(), bytes.end()));
    f.LoadDefinition(dir / "def.pcf");
}

// Fails allocation 1, 1 + step, 1 + 2 step ... of the parse of `text`, each
// in a parse of its own. A parse that met the failure gives no message and
// the out-of-memory reason, or, where the code that met it could do without
// (a regular expression's search reports every failure as no match and is
// asked again), the whole message; never a message the failure cut short.
// Whichever way a parse ends, it leaves no arena current and none behind
// once its message is gone. Returns how many parses ended for want of
// memory.
uint64_t FailEachAllocation(const MessageFactory& f, const std::u16string& text, uint64_t step) {
    const size_t arenas = ParseArena::LiveArenasForTesting();
    allocfault::FailAllocation(0); // counts only
    std::unique_ptr<MessageImpl> whole = f.Parse(text.c_str());
    allocfault::Disarm();
    const uint64_t total = allocfault::Counted();
    EXPECT_NE(whole, nullptr);
    if (!whole) return 0;
    const std::u16string written = whole->GetEncodedValue();
    whole.reset();
    EXPECT_GT(total, 10u);

    uint64_t ended = 0;
    for (uint64_t n = 1; n <= total; n += step) {
        ParseFailure why = ParseFailure::kNone;
        allocfault::FailAllocation(n);
        std::unique_ptr<MessageImpl> m = f.Parse(text.c_str(), nullptr, &why);
        const bool failed = allocfault::Disarm();
        EXPECT_EQ(ParseArena::Current(), nullptr) << "allocation " << n << " of " << total;
        if (m) {
            EXPECT_EQ(why, ParseFailure::kNone) << n;
            EXPECT_EQ(m->GetEncodedValue(), written) << "allocation " << n << " of " << total;
            if (m->GetEncodedValue() != written) break; // one report is enough
            m.reset();
            EXPECT_EQ(ParseArena::LiveArenasForTesting(), arenas) << "allocation " << n;
            continue;
        }
        EXPECT_EQ(ParseArena::LiveArenasForTesting(), arenas) << "allocation " << n;
        EXPECT_TRUE(failed) << "allocation " << n << " of " << total;
        EXPECT_EQ(why, ParseFailure::kOutOfMemory) << "allocation " << n << " of " << total;
        if (why != ParseFailure::kOutOfMemory) break;
        ++ended;
    }
    return ended;
}

TEST(ParseMemory, EveryFailedAllocationEndsTheParseOfNestedSets) {
    testsupport::common::TempDir dir{"parse-memory"};
    MessageFactory f;
    Load(f, dir, testsupport::defwriter::hostile::EmbeddedSetChain(3));
    // Nothing in these segments' reading can do without memory.
    const uint64_t ended = FailEachAllocation(f, u"H1*a~H2*b~H3*c~", 1);
    allocfault::FailAllocation(0);
    f.Parse(u"H1*a~H2*b~H3*c~");
    allocfault::Disarm();
    EXPECT_EQ(ended, allocfault::Counted());
}

// The institutional claim sample, and the factory of its definition.
std::u16string LoadInstitutionalSample(MessageFactory& f, const testsupport::common::TempDir& dir) {
    Load(f, dir,
         testsupport::msglib::Claim837Definition(testsupport::msglib::Guide837::Institutional5010));
    return platform::text::Cp1252ToUtf16(testsupport::common::ReadWholeFile(
        std::string(X12_SAMPLES_DIR) + "/837_005010X223A3_institutional-claim.837i"));
}

TEST(ParseMemory, FailedAllocationsEndTheParseOfAnInterchange) {
    testsupport::common::TempDir dir{"parse-memory"};
    MessageFactory f;
    const std::u16string text = LoadInstitutionalSample(f, dir);
    // Every allocation: some hundreds of parses of the sample. (The parse's
    // segments, groups and field tables come from its arena in chunks, and
    // what the definition expects at each point is worked out by the first
    // parse only, so the sample's parse makes fewer allocations than it has
    // objects.)
    EXPECT_GT(FailEachAllocation(f, text, 1), 300u);
}

// What a parse works out of the definitions (the expectation at each point
// of the message, the type selectors) is kept with them and shared: parses on
// several threads at once, each the first of its definition's point, read
// and write the sample as one parse alone does.
TEST(SharedDefinitions, ParsesOnSeveralThreadsAtOnceReadAsOneParseAlone) {
    testsupport::common::TempDir dir{"parse-threads"};
    std::u16string written;
    {
        MessageFactory alone;
        const std::u16string text = LoadInstitutionalSample(alone, dir);
        written = alone.Parse(text.c_str())->GetEncodedValue();
    }
    MessageFactory f;
    const std::u16string text = LoadInstitutionalSample(f, dir);
    constexpr int kThreads = 4;
    std::vector<std::u16string> results(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            for (int run = 0; run < 5; ++run) {
                std::unique_ptr<MessageImpl> m = f.Parse(text.c_str());
                results[size_t(t)] = m ? m->GetEncodedValue() : u"(not read)";
                if (results[size_t(t)] != written) return;
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (const std::u16string& r : results)
        EXPECT_EQ(r, written);
}

// Writing can run out of memory too, also while a segment or composite
// leaves its separator level: the failure reaches the caller as bad_alloc
// (never ending the program), and the message still writes whole after it.
TEST(ParseMemory, AFailedAllocationWhileWritingThrowsAndTheMessageStillWrites) {
    testsupport::common::TempDir dir{"parse-memory"};
    MessageFactory f;
    const std::u16string text = LoadInstitutionalSample(f, dir);
    std::unique_ptr<MessageImpl> m = f.Parse(text.c_str());
    ASSERT_NE(m, nullptr);
    const std::u16string written = m->GetEncodedValue();
    allocfault::FailAllocation(0);
    (void)m->GetEncodedValue();
    allocfault::Disarm();
    const uint64_t total = allocfault::Counted();
    ASSERT_GT(total, 10u);
    uint64_t thrown = 0;
    for (uint64_t n = 1; n <= total; ++n) {
        allocfault::FailAllocation(n);
        try {
            const std::u16string again = m->GetEncodedValue();
            allocfault::Disarm();
            EXPECT_EQ(again, written) << "allocation " << n << " of " << total;
        } catch (const std::bad_alloc&) {
            allocfault::Disarm();
            ++thrown;
        }
        ASSERT_EQ(m->GetEncodedValue(), written) << "after allocation " << n << " of " << total;
    }
    EXPECT_GT(thrown, total / 2);
}

// A header "H*1~" and up to 9999 segments "S" of three text fields.
testsupport::defwriter::Definition RepeatedSegments() {
    namespace dw = testsupport::defwriter;
    dw::MessageSet set = testsupport::msglib::X12Set();
    set.segments.push_back(dw::SegmentOf(1, "H", {dw::TextField("H1")}, "H"));
    set.segments.push_back(
        dw::SegmentOf(2, "S", {dw::TextField("A"), dw::TextField("B"), dw::TextField("C")}, "S"));
    set.messages.push_back(
        dw::MessageOf("M", {dw::SegmentItem("H", 1, true), dw::SegmentItem("S", 2, false, 9999)}));
    dw::Definition d;
    d.sets.push_back(std::move(set));
    return d;
}

// The header and `segments` segments S of that definition.
std::u16string RepeatedText(int segments) {
    std::u16string text = u"H*1~";
    for (int i = 0; i < segments; ++i)
        text += u"S*FIRST VALUE*SECOND VALUE~";
    return text;
}

// Writing a message read from text allocates no more for a thousand segments
// than for ten: the output gets its room once, and the values kept as read
// (longer than a string holds in place) are written without copies of their
// own.
TEST(ParseMemory, WritingAReadMessageAllocatesAlikeForAnyLength) {
    testsupport::common::TempDir dir{"parse-memory"};
    MessageFactory f;
    Load(f, dir, RepeatedSegments());
    std::vector<uint64_t> counts;
    for (int segments : {10, 1000}) {
        const std::u16string text = RepeatedText(segments);
        std::unique_ptr<MessageImpl> m = f.Parse(text.c_str());
        ASSERT_NE(m, nullptr);
        allocfault::FailAllocation(0);
        const std::u16string written = m->GetEncodedValue();
        allocfault::Disarm();
        counts.push_back(allocfault::Counted());
        EXPECT_EQ(written, text);
    }
    EXPECT_EQ(counts[0], counts[1]);
}

// The room a message's write makes is the length of that message's text, not
// of the rest of the text it was read from.
TEST(ParseMemory, AMessageOfALongTextMakesRoomForItsOwnTextOnly) {
    testsupport::common::TempDir dir{"parse-memory"};
    MessageFactory f;
    Load(f, dir, RepeatedSegments());
    const std::u16string one = u"H*1~S*FIRST VALUE*SECOND VALUE~";
    std::u16string text;
    for (int i = 0; i < 1000; ++i)
        text += one;
    size_t offset = 0;
    std::unique_ptr<MessageImpl> m = f.ParseAt(text, offset);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(offset, one.size());
    const std::u16string written = m->GetEncodedValue();
    EXPECT_EQ(written, one);
    EXPECT_LT(written.capacity(), 4 * one.size());
}

// The most read results alive at once while `text` is parsed.
size_t PeakReadResults(const MessageFactory& f, const std::u16string& text,
                       const std::u16string& written) {
    ResetPeakReadResultsForTesting();
    std::unique_ptr<MessageImpl> m = f.Parse(text.c_str());
    const size_t peak = PeakReadResultsForTesting();
    EXPECT_NE(m, nullptr);
    if (m) {
        EXPECT_EQ(m->GetEncodedValue(), written);
    }
    return peak;
}

// A message parse lets go of the segments it has placed as it goes: the read
// results it holds at once do not grow with the message, whether the
// segments stand in the message itself or in messages embedded two levels
// down (an interchange, its functional group, its transaction).
TEST(ParseMemory, TheReadQueueHoldsAlikeForAnyLength) {
    testsupport::common::TempDir dir{"parse-memory"};
    MessageFactory flat;
    Load(flat, dir, RepeatedSegments());
    std::vector<size_t> peaks;
    for (int segments : {10, 1000}) {
        const std::u16string text = RepeatedText(segments);
        peaks.push_back(PeakReadResults(flat, text, text));
    }
    EXPECT_EQ(peaks[0], peaks[1]);

    MessageFactory claims;
    claims.LoadDefinition(X12_837_DEFINITION);
    peaks.clear();
    for (int count : {2, 200}) {
        const std::u16string text = testsupport::msglib::Institutional837Interchange(count);
        std::u16string written = text;
        written.erase(std::remove(written.begin(), written.end(), u'\n'), written.end());
        peaks.push_back(PeakReadResults(claims, text, written));
    }
    EXPECT_EQ(peaks[0], peaks[1]);
    EXPECT_LT(peaks[1], 20u);

    // The reference build, which the differential checks compare against,
    // keeps every segment read until its message ends.
    SetFullBuildForTesting(true);
    const std::u16string text = RepeatedText(1000);
    const size_t whole = PeakReadResults(flat, text, text);
    SetFullBuildForTesting(false);
    EXPECT_GT(whole, 1000u);
}

TEST(ParseMemory, TheReasonTellsExhaustionFromAnUnrecognisedText) {
    testsupport::common::TempDir dir{"parse-memory"};
    MessageFactory f;
    Load(f, dir, testsupport::defwriter::hostile::EmbeddedSetChain(3));
    ParseFailure why = ParseFailure::kNone;
    EXPECT_EQ(f.Parse(u"XX*1~", nullptr, &why), nullptr);
    EXPECT_EQ(why, ParseFailure::kUnrecognised);
    EXPECT_EQ(std::string(ParseFailureText(why)), "Unrecognised message");
    EXPECT_NE(f.Parse(u"H1*a~", nullptr, &why), nullptr);
    EXPECT_EQ(why, ParseFailure::kNone);

    allocfault::FailAllocation(1);
    EXPECT_EQ(f.Parse(std::u16string(u"H1*a~"), 0, &why), nullptr);
    EXPECT_TRUE(allocfault::Disarm());
    EXPECT_EQ(why, ParseFailure::kOutOfMemory);
    EXPECT_EQ(std::string(ParseFailureText(why)), "Out of memory while parsing the message");
}

} // namespace
} // namespace msglib
