/*
 * Keeps the process-wide settings of the mapper behind accessor functions and loads the recursion
 * limit from the registry store. The accessors share one state object; path, depth and tolerance
 * are copied in or out under their own mutexes, while the two recursive locks are handed out for
 * callers to hold. InitialiseModule reads the stored limit, checks its range and publishes it
 * through SetMaxRecursionDepth; until then the default limit applies.
 */
#include "mapper/values/module_state.h"

#include "mapper/values/debug_output.h"
#include "mapper/values/system_calls.h"
#include "mapper/values/wide_text.h"
#include "platform/text/text.h"

#include <cstdio>

namespace mapper::values {

namespace {

// Each value has its own lock, held only for the copy.
struct ModuleState {
    std::recursive_mutex externalModuleLock;
    std::recursive_mutex databaseLock;
    std::mutex modulePathLock;
    std::u16string modulePath;
    std::mutex toleranceLock;
    double tolerance = 0.000000001;
    std::mutex recursionDepthLock;
    int32_t maxRecursionDepth = kDefaultMaxRecursionDepth;
};

// The function-local static is built on first use, under the language's thread-safe
// initialisation, so even a call during another file's static initialisation finds the locks
// ready.
ModuleState& State() {
    static ModuleState state;
    return state;
}

// The recursion limit as stored: a number value, or a string holding a
// decimal number (a string's bytes are never taken as a number).
std::optional<int32_t> StoredDepth(const platform::registry::Value& v) {
    // The number is narrowed to a signed 32-bit value: 0xFFFFFFFF becomes -1, which the range
    // check in InitialiseModule turns into the default.
    if (v.type == platform::registry::ValueType::Number) return static_cast<int32_t>(v.number);
    std::string text = WideToNarrow(v.text);
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    // Blank text must leave here, before npos is used as an offset. For " 512 " b is 1 and e is 3,
    // so three characters are parsed.
    if (b == std::string::npos) return std::nullopt;
    return platform::text::ParseInt32(std::string_view(text).substr(b, e - b + 1));
}

} // namespace

// Returns the mutex itself, not a held lock. Being recursive, it can be taken again by the thread
// that holds it, which must unlock it as many times.
std::recursive_mutex& ExternalModuleLock() {
    return State().externalModuleLock;
}
std::recursive_mutex& DatabaseLock() {
    return State().databaseLock;
}

// Returns a copy made under the lock, so a later SetModulePath can't change the text a caller
// holds.
std::u16string GetModulePath() {
    std::lock_guard<std::mutex> guard(State().modulePathLock);
    return State().modulePath;
}

void SetModulePath(const std::u16string& path) {
    std::lock_guard<std::mutex> guard(State().modulePathLock);
    State().modulePath = path;
}

int32_t GetMaxRecursionDepth() {
    std::lock_guard<std::mutex> guard(State().recursionDepthLock);
    return State().maxRecursionDepth;
}

// Stores any depth as given; the range is checked in InitialiseModule, not here.
void SetMaxRecursionDepth(int32_t depth) {
    std::lock_guard<std::mutex> guard(State().recursionDepthLock);
    State().maxRecursionDepth = depth;
}

double GetDoubleTolerance() {
    std::lock_guard<std::mutex> guard(State().toleranceLock);
    return State().tolerance;
}

char16_t GetDecimalPoint() {
    return u'.';
}

// Returns true in every case: a missing key, a missing value or an unusable one leaves the default
// limit. Calling it again overwrites a depth set in between.
bool InitialiseModule() {
    int32_t depth = kDefaultMaxRecursionDepth;
    if (auto key = RegOpenKeyEx(platform::registry::Root::LocalMachine, kMapperSettingsKey)) {
        if (auto value = key->queryValue(u"MaxRecursionDepth")) {
            if (auto stored = StoredDepth(*value)) {
                depth = *stored;
            } else {
                // The depth still holds the default here, so the range check below works on that.
                OutputDebugText("MaxRecursionDepth is not a number; using 1024\r\n");
            }
            // No limit (0 or less) or one the stack cannot hold would let a
            // runaway recursion crash the process.
            if (depth < 1 || depth > kMaxRecursionDepthCeiling) {
                char text[128];
                std::snprintf(text, sizeof text,
                              "MaxRecursionDepth %d is outside 1 to %d; using %d\r\n", int(depth),
                              int(kMaxRecursionDepthCeiling), int(kDefaultMaxRecursionDepth));
                OutputDebugText(text);
                depth = kDefaultMaxRecursionDepth;
            }
        }
    }
    SetMaxRecursionDepth(depth);
    return true;
}

} // namespace mapper::values
