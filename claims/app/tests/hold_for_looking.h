// Under a real display, CORVIX_VIEW_HOLD_MS keeps a window up that long so
// that it can be looked at and photographed.
#pragma once

#include <QEventLoop>
#include <QTimer>

#include <cstdlib>

namespace corvix::app {

inline void HoldForLooking() {
    const char* ms = std::getenv("CORVIX_VIEW_HOLD_MS");
    if (ms == nullptr) return;
    QEventLoop loop;
    QTimer::singleShot(std::atoi(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace corvix::app
