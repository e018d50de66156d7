#include "qt_message_pump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

#include "claims/shell/message_pump.h"

namespace corvix::app {
namespace {

// The idle work of one pump call asks at most this many times: the splash's
// wish for more idle time only means "ask again later", and the pump must
// not spin on it.
constexpr int kIdleCounts = 2;

// How often a quit held before the main loop looks whether the loop runs.
constexpr int kRetryMillis = 10;

} // namespace

QtMessagePump::QtMessagePump(std::function<bool()> callWorks, std::function<bool(int)> idle)
    : callWorks_(std::move(callWorks)), idle_(std::move(idle)) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QtMessagePump::~QtMessagePump() {
    if (installed_) {
        SetMessagePumpHook(nullptr);
        SetEventWaitHook(nullptr);
    }
}

void QtMessagePump::Install() {
    SetMessagePumpHook([this] { Pump(); });
    SetEventWaitHook([this](int64_t milliseconds) { Wait(milliseconds); });
    installed_ = true;
}

void QtMessagePump::Pump() {
    if (callWorks_ && !callWorks_()) return;
    if (beforeEvents_) beforeEvents_();
    ++depth_;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --depth_;
    PostQuitAgain();
    if (idle_)
        for (int count = 0; count < kIdleCounts && idle_(count); ++count) {
        }
}

void QtMessagePump::Wait(int64_t milliseconds) {
    if (quitSeen_) {
        // The quit posted again is waiting in the queue and would end every
        // wait at once; the pump's own calls still serve the window.
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    if (beforeEvents_) beforeEvents_();
    ++depth_;
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(static_cast<int>(milliseconds));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    --depth_;
    PostQuitAgain();
}

void QtMessagePump::PostQuitAgain() {
    if (!quitHeld_ || depth_ > 0) return;
    // A quit posted before the main loop runs is dropped when it starts;
    // until a loop runs, the quit waits on a timer that only the loop's own
    // turn (not a pump inside a call) lets through.
    if (QThread::currentThread()->loopLevel() == 0 || !QCoreApplication::instance()) {
        if (!retryArmed_) {
            retryArmed_ = true;
            QTimer::singleShot(kRetryMillis, this, [this] {
                retryArmed_ = false;
                PostQuitAgain();
            });
        }
        return;
    }
    quitHeld_ = false;
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
}

bool QtMessagePump::eventFilter(QObject* watched, QEvent* event) {
    if (depth_ > 0 && event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        quitSeen_ = true;
        quitHeld_ = true;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corvix::app
