/*
 * Paints the program's icon and banner and builds two windows around them. The about dialog is
 * laid out once from texts handed to it, while the splash window fetches the version texts itself.
 * SplashOnDemand passes calls on to a splash window that it makes at the first Create; until then
 * its Raise and Destroy do nothing. Destroy only hides the window, so a later Create shows the
 * same one again.
 */
#include "about_splash_view.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "claims/shell/file_utils.h"
#include "main_frame.h"
#include "qt_text.h"
#include "tolvane_app.h"

namespace corvix::app {
namespace {

// The fixed text line under the product title.
constexpr const char* kFixedLine = "Claims processing for medical practices";

// The line has no parent yet; the layout it is added to hands it to the dialog, which then deletes
// it.
QFrame* Separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The about box's banner: a blue band with the product's name.
QPixmap Banner() {
    // Taller than the 56 pixels the about box gives it, so CBitmapPicture crops it rather than
    // stretching it.
    QPixmap picture(560, 72);
    QPainter p(&picture);
    QLinearGradient band(0, 0, picture.width(), 0);
    band.setColorAt(0, QColor(0x10, 0x3a, 0x7a));
    band.setColorAt(1, QColor(0x4f, 0x8f, 0xd8));
    p.fillRect(picture.rect(), band);
    p.setPen(QColor(255, 255, 255, 60));
    // Each stripe climbs to the right by the picture's height. Starting at x = -72, the first one
    // ends at the top left corner (0, 0), and the following ones, 18 pixels apart, cover that
    // corner evenly.
    for (int x = -picture.height(); x < picture.width(); x += 18)
        p.drawLine(x, picture.height(), x + picture.height(), 0);
    return picture;
}

} // namespace

// Draws a new pixmap on each call. QPixmap needs a running QGuiApplication, so this cannot serve a
// static initialiser.
QPixmap ProgramIcon() {
    QPixmap icon(32, 32);
    // A new pixmap's content is undefined; the fill clears it and keeps the area outside the
    // rounded corners see-through.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1d, 0x5f, 0xb4));
    p.setPen(QPen(QColor(0x0b, 0x2f, 0x5e), 1));
    // The half-pixel offset puts the one-pixel pen exactly on a pixel column: centred on 1.5 it
    // covers 1 to 2, so antialiasing does not blur the straight edges.
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
    // A white sheet with a red cross: a claim form.
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(8, 6, 16, 20));
    p.setBrush(QColor(0xc8, 0x20, 0x20));
    // Both bars of the cross are centred on x = 16 and y = 15: this one spans 14 to 18 across, the
    // next 13 to 17 down.
    p.drawRect(QRectF(14, 9, 4, 12));
    p.drawRect(QRectF(10, 13, 12, 4));
    return icon;
}

// ---- CBigIcon ------------------------------------------------------------------------------

CBigIcon::CBigIcon(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    const int icon = style()->pixelMetric(QStyle::PM_LargeIconSize);
    // Twice the style's large icon plus 8 pixels for frame and shadow; a 32 pixel icon gives a 72
    // pixel square. paintEvent takes the same 8 off again.
    setFixedSize(2 * icon + 8, 2 * icon + 8);
}

// The constructor fixed the size, so the current size is also the one to offer a layout.
QSize CBigIcon::sizeHint() const {
    return size();
}

void CBigIcon::paintEvent(QPaintEvent*) {
    const int w = width();
    const int h = height();
    QPainter p(this);
    // The icon enlarged into the picture area, framed, with a shadow.
    p.drawPixmap(QRect(2, 2, w - 8, h - 8), ProgramIcon());
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the given width: with w = 72 the right edge is at x =
    // 67, and the shadow starts right after it at 68.
    p.drawRect(0, 0, w - 5, h - 5);
    p.fillRect(QRect(w - 4, 4, 4, h - 4), Qt::darkGray);
    p.fillRect(QRect(4, h - 4, w - 4, 4), Qt::darkGray);
}

// ---- CBitmapPicture ----------------------------------------------------------------------

CBitmapPicture::CBitmapPicture(QWidget* parent) : QLabel(parent) {}

// The picture is kept here and not given to QLabel::setPixmap, which would drop the label's text.
void CBitmapPicture::SetBitmap(const QPixmap& picture) {
    picture_ = picture;
    update();
}

// QLabel's own painting is not called, so the text has to be drawn here, after the picture, to lie
// on top of it.
void CBitmapPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (picture_.isNull()) {
        p.fillRect(rect(), palette().button());
    } else if (picture_.height() < height()) {
        p.drawPixmap(rect(), picture_);
    } else {
        // A 72 pixel picture in a 56 pixel control gives row 8, so 8 rows are cut off at the top
        // and 8 at the bottom.
        const int row = (picture_.height() - height()) / 2;
        p.drawPixmap(QPoint(0, 0), picture_, QRect(0, row, width(), height()));
    }
    if (!text().isEmpty()) {
        p.setPen(palette().color(QPalette::BrightText));
        p.drawText(rect().adjusted(12, 0, -12, 0), alignment() | Qt::TextWordWrap, text());
    }
}

// ---- CAboutBoxView -------------------------------------------------------------------------

CAboutBoxView::CAboutBoxView(const AboutBoxFields& f, QWidget* parent) : QDialog(parent) {
    setWindowTitle(ToQt(f.title));
    auto* banner = new CBitmapPicture;
    banner->SetBitmap(Banner());
    banner->setFixedHeight(56);
    banner->setText(ToQt(f.productTitle));
    banner->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QFont bannerFont = banner->font();
    bannerFont.setPointSizeF(bannerFont.pointSizeF() * 1.5);
    bannerFont.setBold(true);
    banner->setFont(bannerFont);
    QPalette bannerPalette = banner->palette();
    // BrightText is the palette role CBitmapPicture draws its text with.
    bannerPalette.setColor(QPalette::BrightText, Qt::white);
    banner->setPalette(bannerPalette);

    auto* icon = new QLabel;
    icon->setPixmap(ProgramIcon());
    auto* product = new QLabel(ToQt(f.productTitle));
    product->setObjectName("productTitle");
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    auto* heading = new QGridLayout;
    heading->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    heading->addWidget(product, 0, 1);
    heading->addWidget(new QLabel(kFixedLine), 1, 1);
    heading->setColumnStretch(1, 1);

    // Next free grid row, shared with addRows by reference; it goes back to 0 before the second
    // grid is filled.
    int row = 0;
    const auto addRows = [this, &row](QGridLayout* grid, const char* label, const char* name,
                                      const std::string& value) {
        auto* text = new QLabel(ToQt(value));
        // The object name is the key by which Value finds this label.
        text->setObjectName(name);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(new QLabel(label), row, 0);
        grid->addWidget(text, row, 1);
        ++row;
    };
    auto* version = new QGridLayout;
    addRows(version, "Version number:", "version", f.version);
    addRows(version, "Build:", "build", f.build);
    addRows(version, "Version date:", "versionDate", f.versionDate);
    version->setColumnStretch(1, 1);
    row = 0;
    auto* machine = new QGridLayout;
    addRows(machine, "Operating System:", "operatingSystem", f.operatingSystem);
    // A skipped row leaves no gap, since the counter moves only inside addRows.
    if (!f.browser.empty()) addRows(machine, "Internet Explorer:", "browser", f.browser);
    addRows(machine, "CPU Information:", "processor", f.processor);
    addRows(machine, "Physical Memory:", "physicalMemory", f.physicalMemory);
    addRows(machine, "Available Memory:", "availableMemory", f.availableMemory);
    addRows(machine, "Disk Space:", "diskSpace", f.diskSpace);
    addRows(machine, "Working Directory:", "workingDirectory", f.workingDirectory);
    machine->setColumnStretch(1, 1);

    auto* ok = new QPushButton("OK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    // No side or top margins, so the banner reaches the dialog's edges; the body below brings its
    // own.
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(banner);
    layout->addWidget(Separator());
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 6, 12, 0);
    body->addLayout(heading);
    body->addLayout(version);
    body->addWidget(Separator());
    body->addLayout(machine);
    layout->addLayout(body);
    layout->addLayout(buttons);
    setMinimumWidth(560);
}

// Searches all descendants by object name. A row that was left out gives an empty string, not an
// error.
QString CAboutBoxView::Value(const char* name) const {
    const auto* label = findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

// ---- CSplashWnd ------------------------------------------------------------------------------

CSplashWnd::CSplashWnd(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // The style sheet set at the end selects the window by this name, which keeps its border rule
    // off the child widgets.
    setObjectName("splash");
    setWindowTitle(ToQt(std::string("About ") + kProductTitle));
    auto* icon = new CBigIcon;
    auto* product = new QLabel(kProductTitle);
    QFont bold = product->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    product->setFont(bold);
    auto* version = new QLabel(ToQt(GetVersionString()));
    version->setObjectName("version");
    auto* date = new QLabel(ToQt(GetVersionDate()));
    date->setObjectName("versionDate");
    date->setAlignment(Qt::AlignRight);
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(new QLabel("Version:"));
    versionRow->addWidget(version);
    versionRow->addStretch();
    versionRow->addWidget(date);
    auto* loading = new QLabel("Now Loading ...");
    loading->setAlignment(Qt::AlignRight);
    auto* text = new QVBoxLayout;
    text->addWidget(product);
    text->addLayout(versionRow);
    text->addWidget(new QLabel(kFixedLine));
    text->addWidget(Separator());
    text->addWidget(loading);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(text, 1);
    setStyleSheet("#splash { border: 1px solid #404040; }");
}

bool CSplashWnd::Create() {
    // The layout's size must be settled first, because the centring below uses width() and
    // height().
    adjustSize();
    resize(std::max(width(), 460), height());
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The area without panels and docks; the fixed size stands in when there is no primary screen.
    const QRect desk = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const Point at = CenterOnDesktop(desk.width(), desk.height(), width(), height());
    // The centre is computed from sizes alone, so the area's origin is added for a desktop that
    // does not start at (0, 0).
    move(desk.x() + at.x, desk.y() + at.y);
    show();
    // show() leaves painting to the event loop; repaint() paints at once, even if start-up keeps
    // the loop waiting.
    repaint();
    return true;
}

void CSplashWnd::Destroy() {
    close();
}

void CSplashWnd::Raise() {
    // After Destroy the window is hidden, and a late Raise must not touch it.
    if (!isVisible()) return;
    raise();
    repaint();
}

bool SplashOnDemand::Create() {
    if (!splash_) splash_ = std::make_unique<CSplashWnd>(parent_);
    return splash_->Create();
}

void SplashOnDemand::Destroy() {
    if (splash_) splash_->Destroy();
}

void SplashOnDemand::Raise() {
    if (splash_) splash_->Raise();
}

} // namespace corvix::app
