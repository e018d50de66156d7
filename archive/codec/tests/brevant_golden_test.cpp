/*
 * Compresses each golden input at levels 0 to 4 and compares the result with the stored stream of
 * that level. The same input is then compressed again through a storage that returns short reads,
 * and must give the same bytes. Inputs and golden files are located from one source directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/codec/brevant_compressor.h"
#include "golden_inputs.h"

namespace {

std::string SourceDir() {
    const char* dir = std::getenv("CORVIX_SOURCE_DIR");
    // Without the variable, paths are relative to the working directory.
    return dir ? dir : ".";
}

// The storage hands out and takes bytes in pieces of odd sizes, so the
// compressor's reading and writing meet every boundary.
class PiecewiseStorage : public archive::brevant::MemoryStorage {
public:
    using MemoryStorage::MemoryStorage;
    int32_t Read(unsigned char* data, int32_t size) override {
        mCalls = (mCalls + 1) % 7;
        // The cap runs 602, 1203, up to 3607, then 1 on the seventh call. It is never 0, since a
        // read of 0 bytes would mean the end of the input.
        return MemoryStorage::Read(data, std::min<int32_t>(size, 1 + mCalls * 601));
    }

private:
    int mCalls = 0;
};

// The input is taken by reference so that an overridden Read is the one called.
std::string Compress(archive::brevant::MemoryStorage& input, int level) {
    archive::brevant::MemoryStorage output;
    // With failOnGrowth off, inputs that grow, such as random bytes, still give a compressed
    // stream instead of a stored copy.
    archive::brevant::BrevantCompressor compressor(static_cast<int16_t>(level), false);
    EXPECT_EQ(compressor.Compress(input, output), 0) << compressor.mStatus.GetStatusDetail();
    return output.data();
}

// Size and the first differing byte, not a dump of two streams.
std::string Difference(const std::string& got, const std::string& want) {
    size_t at = 0;
    // If one stream is a prefix of the other, this stops at the shorter length.
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
           ", first difference at byte " + std::to_string(at);
}

TEST(BrevantGoldenStreams, EveryLevelWritesTheGoldenBytes) {
    const std::string dir = SourceDir();
    const std::vector<golden::Input> inputs = golden::Inputs(dir);
    for (const golden::Input& input : inputs) {
        // A real claim file that could not be read would compare nothing.
        if (input.name.starts_with("practice-") || input.name == "carrier-sections") {
            ASSERT_FALSE(input.bytes.empty()) << input.name;
        }
        const std::string file =
            golden::ReadWholeFile(dir + "/archive/codec/tests/golden/" + input.name + ".bvt");
        const std::vector<std::string> streams = golden::SplitStreams(file);
        // An unreadable golden file yields no streams, so this must stop the test before they are
        // indexed.
        ASSERT_EQ(streams.size(), 5u) << input.name;
        for (int level = 0; level < 5; ++level) {
            archive::brevant::MemoryStorage whole(input.bytes);
            const std::string got = Compress(whole, level);
            EXPECT_TRUE(got == streams[static_cast<size_t>(level)])
                << input.name << " level " << level << ": "
                << Difference(got, streams[static_cast<size_t>(level)]);
            PiecewiseStorage pieces(input.bytes);
            // Comparing with the whole read, not the golden bytes, ties a failure here to the read
            // sizes.
            EXPECT_TRUE(Compress(pieces, level) == got)
                << input.name << " level " << level << " read in pieces";
        }
    }
}

} // namespace
