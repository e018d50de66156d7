// The Qt application object a widget test needs, and a wait on the
// user-interface thread. Only tests that link Qt include this header.
#pragma once

#include "testsupport/common/peer_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace testsupport::common {

// The one application object of the test program, made on first use unless
// something else in the program has already made one.
inline void EnsureQtApp() {
    static int argc = 1;
    static char name[] = "corvix_widget_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) static QApplication app(argc, argv);
}

// Runs the user-interface thread's events until `done` holds; false when the
// peer wait ends first.
inline bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > kPeerWaitMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace testsupport::common
