// The one owner of the process's state: a library's part is made once and
// given a fresh value by Reset, and Reset closes the files the run keeps open
// from one message to the next.
#include "claims/shell/shell_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "claims/shell/file_utils.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/run_messages.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::ShellFixture;

struct Tally {
    int count = 0;
    std::vector<std::string> names;
};
struct OtherTally {
    int count = 0;
};

TEST_F(ShellFixture, PartsAreMadeOnceAndResetToFreshValues) {
    Tally& tally = TheShellProcess().Part<Tally>();
    tally.count = 3;
    tally.names = {"A", "B"};
    EXPECT_EQ(&TheShellProcess().Part<Tally>(), &tally);
    EXPECT_EQ(TheShellProcess().Part<Tally>().count, 3);
    // Another type is another part.
    EXPECT_EQ(TheShellProcess().Part<OtherTally>().count, 0);
    TheShellProcess().Part<OtherTally>().count = 7;

    TheShellProcess().Reset();
    // The same place, so a reference taken before stays good.
    EXPECT_EQ(&TheShellProcess().Part<Tally>(), &tally);
    EXPECT_EQ(tally.count, 0);
    EXPECT_TRUE(tally.names.empty());
    EXPECT_EQ(TheShellProcess().Part<OtherTally>().count, 0);
}

TEST_F(ShellFixture, ResetClosesTheFilesKeptOpenAndForgetsThePump) {
    SetCurrentInputFile("bills", ".txt");
    ASSERT_TRUE(OpenProcessErrorFile("w", ".gce"));
    ProcessErrorFile().Write("kept\n");
    int pumps = 0;
    SetMessagePumpHook([&] { ++pumps; });
    ShellProcess& process = TheShellProcess();
    ASSERT_TRUE(ProcessErrorFile().IsOpen());

    process.Reset();
    EXPECT_FALSE(ProcessErrorFile().IsOpen());
    PumpMessages();
    EXPECT_EQ(pumps, 0);
    // What was written before stays on disk.
    EXPECT_EQ(Read("BILLS.gce"), "kept\r\n");
}

template <int N> struct Numbered { int n = N; };

template <int... N>
int AskForNumberedParts(ShellProcess& process, std::integer_sequence<int, N...>) {
    const int values[] = {process.Part<Numbered<N>>().n...};
    int sum = 0;
    for (int value : values)
        sum += value;
    return sum;
}

// The communication worker reads the published options on its own thread
// while the run's thread may ask for a part for the first time, which grows
// the table of parts: the worker's look-up must not read a table being moved.
TEST_F(ShellFixture, APartIsFoundOnOneThreadWhileAnotherMakesNewOnes) {
    ShellProcess process;
    process.Part<Tally>().count = 7;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!done.load())
            if (process.Part<Tally>().count != 7) ++wrong;
    });
    const int sum = AskForNumberedParts(process, std::make_integer_sequence<int, 300>());
    done = true;
    reader.join();
    EXPECT_EQ(sum, 299 * 300 / 2);
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace corvix
