// Under a real display, CORVIX_VIEW_HOLD_MS keeps a window up that long so
// that it can be looked at and photographed.
#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace corvix::app {

inline void HoldForLooking() {
    const char* ms = std::getenv("CORVIX_VIEW_HOLD_MS");
    if (ms == nullptr) return;
    QEventLoop loop;
    // Without a window manager a dialog over its parent may miss its first
    // paint; paint every window again once they are all up.
    QTimer::singleShot(500, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->repaint();
    });
    QTimer::singleShot(std::atoi(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace corvix::app
