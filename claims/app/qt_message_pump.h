// The message pump the program installs for long work on the user-interface
// thread (the run drivers, the UB-92 run, the waits for the communication
// worker): a working call takes the waiting events, then the idle work.
//
// A quit request (Qt's quit event) that arrives while a long call pumps is
// not acted on inside the call, where it would close the windows under the
// run or, before the main loop has started, be lost: the pump holds it back
// and posts a new one when it stops taking events, so the main loop ends once
// the call is over.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

namespace corvix::app {

class QtMessagePump final : public QObject {
public:
    // `callWorks` says whether this call of the pump does work (the main
    // window's one-in-ten rule); `idle` is the application's idle work for
    // one count, true while it wants more.
    QtMessagePump(std::function<bool()> callWorks, std::function<bool(int)> idle);
    // Removes the hooks it installed.
    ~QtMessagePump() override;

    // Installs the pump and the wait between pumps for PumpMessages and
    // WaitPumpingMessages.
    void Install();
    // Work held back for the next time events are taken (the progress
    // window's changed texts): done at the start of every working pump call
    // and every wait, before the events, so what it changes is painted in
    // the same call.
    void SetBeforeEvents(std::function<void()> beforeEvents) {
        beforeEvents_ = std::move(beforeEvents);
    }

    // One call of the pump.
    void Pump();
    // Waits for events for at most the given time, serving them.
    void Wait(int64_t milliseconds);

    // True once a quit request was seen inside a pump or a wait.
    bool QuitSeen() const { return quitSeen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PostQuitAgain();

    std::function<bool()> callWorks_;
    std::function<bool(int)> idle_;
    std::function<void()> beforeEvents_;
    int depth_ = 0;
    bool quitSeen_ = false;
    bool quitHeld_ = false;
    bool retryArmed_ = false;
    bool installed_ = false;
};

} // namespace corvix::app
