/*
 * Drives the application object's splash handling from a 100 ms timer and an application-wide
 * event filter, both of which end once the splash is gone.
 */
#include "splash_closer.h"

#include <QApplication>
#include <QEvent>

#include "tolvane_app.h"

namespace corvix::app {
namespace {

// How often idle time is offered to the application while the splash shows.
constexpr int kIdleTickMillis = 100;

} // namespace

SplashCloser::SplashCloser(CTolvaneApp& app) : app_(app) {
    connect(&idle_, &QTimer::timeout, this, [this] {
        // OnIdle runs first on each tick; the timer stops when it returns false, while the filter
        // stays until an event finds the splash gone.
        if (!app_.OnIdle(0) || !app_.SplashShown()) idle_.stop();
    });
}

void SplashCloser::Start() {
    if (!app_.SplashShown()) return;
    QCoreApplication::instance()->installEventFilter(this);
    idle_.start(kIdleTickMillis);
}

bool SplashCloser::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        app_.PreTranslateMessage(InputKind::KeyDown);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        app_.PreTranslateMessage(InputKind::MouseButtonDown);
        break;
    default:
        break;
    }
    if (!app_.SplashShown()) {
        idle_.stop();
        QCoreApplication::instance()->removeEventFilter(this);
    }
    // The base filter returns false, so the key or click still reaches its target.
    return QObject::eventFilter(watched, event);
}

} // namespace corvix::app
