// Removes the splash window by the application object's rules: after its
// idle time has run out, or at once on the first key press or mouse click
// anywhere in the program.
#pragma once

#include <QObject>
#include <QTimer>

namespace corvix {
class CTolvaneApp;
}

namespace corvix::app {

class SplashCloser final : public QObject {
public:
    explicit SplashCloser(CTolvaneApp& app);
    // Starts watching input and idle time while the splash is shown.
    void Start();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CTolvaneApp& app_;
    QTimer idle_;
};

} // namespace corvix::app
