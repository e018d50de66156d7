#include "claims/shell/continuation.h"

#include <atomic>
#include <mutex>

namespace corvix {
namespace {
std::mutex g_mutex;
std::string g_configured;
// Whether a text is configured, read without the lock: most lines tested
// are not continuation lines and no text is configured.
std::atomic<bool> g_anyConfigured{false};
} // namespace

void SetContinuationText(std::string text) {
    std::lock_guard lock(g_mutex);
    g_configured = std::move(text);
    g_anyConfigured.store(!g_configured.empty(), std::memory_order_release);
}

std::string ContinuationText() {
    std::lock_guard lock(g_mutex);
    return g_configured;
}

bool IsContinuationText(std::string_view line) {
    if (line.empty()) return false;
    // "CONT", "PAGE" or "NEXT" anywhere, looked for in one pass.
    for (size_t i = 0; i + 4 <= line.size(); ++i) {
        const std::string_view at = line.substr(i, 4);
        if ((line[i] == 'C' && at == "CONT") || (line[i] == 'P' && at == "PAGE") ||
            (line[i] == 'N' && at == "NEXT"))
            return true;
    }
    if (!g_anyConfigured.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(g_mutex);
    return !g_configured.empty() && line.find(g_configured) != std::string_view::npos;
}

} // namespace corvix
