/*
 * Sends diagnostic text to one shared sink, or to standard error if none is set and the
 * environment asks for it.
 */
#include "mapper/values/debug_output.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace mapper::values {

namespace {

struct SinkState {
    std::mutex lock;
    DebugOutputSink sink = nullptr;
    void* context = nullptr;
};

SinkState& State() {
    static SinkState state;
    return state;
}

bool StderrWanted() {
    static const bool wanted = [] {
        const char* v = std::getenv("CORVIX_DEBUG_OUTPUT");
        // Only the first character counts: "1" and "no" enable output, "0" and "01" do not.
        return v && *v && *v != '0';
    }();
    return wanted;
}

} // namespace

void OutputDebugText(std::string_view text) {
    SinkState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.sink) {
        // Runs under the non-recursive lock, so a sink must not call OutputDebugText or
        // SetDebugOutputSink.
        s.sink(text, s.context);
    } else if (StderrWanted()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}

void SetDebugOutputSink(DebugOutputSink sink, void* context) {
    SinkState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Both change under the lock, so no line pairs a new sink with an old context.
    s.sink = sink;
    s.context = context;
}

} // namespace mapper::values
