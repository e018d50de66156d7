#include "claims/shell/continuation.h"

#include <mutex>

namespace corvix {
namespace {
std::mutex g_mutex;
std::string g_configured;
} // namespace

void SetContinuationText(std::string text) {
    std::lock_guard lock(g_mutex);
    g_configured = std::move(text);
}

std::string ContinuationText() {
    std::lock_guard lock(g_mutex);
    return g_configured;
}

bool IsContinuationText(std::string_view line) {
    if (line.find("CONT") != std::string_view::npos ||
        line.find("PAGE") != std::string_view::npos || line.find("NEXT") != std::string_view::npos)
        return true;
    std::lock_guard lock(g_mutex);
    return !g_configured.empty() && line.find(g_configured) != std::string_view::npos;
}

} // namespace corvix
