/*
 * Keeps one process-wide switch, initially off; its relaxed atomic access orders no other memory
 * between threads.
 */
#include "msglib/fields/FullBuild.h"

#include <atomic>

namespace msglib {

namespace {
std::atomic<bool> g_fullBuild{false};
} // namespace

void SetFullBuildForTesting(bool on) {
    g_fullBuild.store(on, std::memory_order_relaxed);
}

bool FullBuildForTesting() {
    return g_fullBuild.load(std::memory_order_relaxed);
}

} // namespace msglib
