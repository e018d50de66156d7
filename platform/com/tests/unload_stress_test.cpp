// Creating and releasing objects on several threads while another thread
// keeps freeing unused libraries: the server library must never be unloaded
// while any thread still runs its code. Each round ends with every object
// released, so the library is unloaded between rounds and loaded again,
// under contention, at the start of the next.
#include "com_fixture.h"

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

using namespace testsupport::comtest;

namespace {

class ComUnloadStress : public ComStoreFixture {};

TEST_F(ComUnloadStress, ObjectsComeAndGoWhileUnusedLibrariesAreFreed) {
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    CoFreeUnusedLibraries();
    ASSERT_FALSE(ModuleMapped());

    constexpr int kCreators = 6;
    constexpr int kRounds = 25;
    constexpr int kPerRound = 150;
    std::barrier sync(kCreators + 2); // the creators, the freeing thread, this thread
    std::atomic<int> finished{0};
    std::atomic<int> failures{0};

    auto creator = [&](int seed) {
        for (int round = 0; round < kRounds; ++round) {
            sync.arrive_and_wait();
            for (int i = 0; i < kPerRound; ++i) {
                ComPtr<IComTest> w;
                if (CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_INPROC_SERVER, IComTest::kIid,
                                     w.outVoid()) != S_OK) {
                    ++failures;
                    continue;
                }
                // Run code of the library, and make a second object that
                // outlives the first.
                ComPtr<IComPart> part;
                LONG value = 0;
                if (w->MakePart(seed + i, part.out()) != S_OK) ++failures;
                w.Reset();
                if (part->get_Value(&value) != S_OK || value != seed + i) ++failures;
            }
            // Gives up the locks this thread's last releases still hold.
            CoFreeUnusedLibraries();
            ++finished;
            sync.arrive_and_wait();
        }
    };
    auto freer = [&] {
        for (int round = 0; round < kRounds; ++round) {
            sync.arrive_and_wait();
            while (finished.load() < kCreators * (round + 1))
                CoFreeUnusedLibraries();
            sync.arrive_and_wait();
        }
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kCreators; ++t)
        threads.emplace_back(creator, 1000 * t);
    threads.emplace_back(freer);
    int unloadedRounds = 0;
    for (int round = 0; round < kRounds; ++round) {
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        // Every object of the round is gone: the library goes.
        CoFreeUnusedLibraries();
        if (!ModuleMapped()) ++unloadedRounds;
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(unloadedRounds, kRounds);
    EXPECT_TRUE(LoadedServerModules().empty());
}

} // namespace
