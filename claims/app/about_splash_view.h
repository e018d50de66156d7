// The about box and the splash window, with their two small controls: the
// big program icon with its frame and shadow, and the banner picture that
// paints behind its text. The images are the program's own, drawn here.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPixmap>

#include <memory>

#include "about_box.h"
#include "app_interfaces.h"

namespace corvix::app {

// The program's icon (32 by 32), drawn.
QPixmap ProgramIcon();

// A button that paints the program icon enlarged, framed in black with a
// dark grey shadow to its right and bottom.
class CBigIcon final : public QAbstractButton {
public:
    explicit CBigIcon(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A label that paints a picture behind its text: stretched when it is less
// high than the control, else its middle rows; the button face without one.
class CBitmapPicture final : public QLabel {
public:
    explicit CBitmapPicture(QWidget* parent = nullptr);
    void SetBitmap(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

// The about box over its texts.
class CAboutBoxView final : public QDialog {
public:
    explicit CAboutBoxView(const AboutBoxFields& fields, QWidget* parent = nullptr);
    // The value label of a field by its object name ("version", "diskSpace", ...).
    QString Value(const char* name) const;
};

// The splash window: the big icon, the product, version and date, and "Now
// Loading ...", centred on the screen, without a caption bar, kept above the
// main window while it shows.
class CSplashWnd final : public QDialog, public SplashWindow {
public:
    explicit CSplashWnd(QWidget* parent = nullptr);
    bool Create() override;
    void Destroy() override;
    void Raise() override;
};

// The splash window made when it is first asked for: only an interactive
// start without a command line shows it, and making it (its style sheet
// above all) costs a start that does not.
class SplashOnDemand final : public SplashWindow {
public:
    explicit SplashOnDemand(QWidget* parent) : parent_(parent) {}
    bool Create() override;
    void Destroy() override;
    void Raise() override;

private:
    QWidget* parent_;
    std::unique_ptr<CSplashWnd> splash_;
};

} // namespace corvix::app
