#include "transfer/qt/transfer_dlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <chrono>

#include "platform/text/text.h"

namespace transfer::qt {

namespace {

// The worker starts as soon as the window has been drawn once, so that the
// window is up before the first message arrives; a window the platform does
// not draw starts it this long after being shown.
constexpr int kStartDelayMs = 100;
// How often the window takes the byte counts of a running transfer.
constexpr int kProgressPeriodMs = 50;

QString FromBytes(const std::string& text) {
    return QString::fromStdString(platform::text::Cp1252ToUtf8(text));
}

// The summary lines up its figures with tabs, which a static text shows as
// tab stops: a text with tabs becomes a table, one row per line and one cell
// per run of text between tabs.
QString StatusText(const std::string& text, Qt::TextFormat& format) {
    if (text.find('\t') == std::string::npos) {
        format = Qt::PlainText;
        return FromBytes(text);
    }
    format = Qt::RichText;
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">");
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        html += QStringLiteral("<tr>");
        size_t cell = pos;
        while (cell < end) {
            size_t tab = text.find('\t', cell);
            if (tab == std::string::npos || tab > end) tab = end;
            if (tab > cell)
                html += QStringLiteral("<td style=\"padding-right:12px\">") +
                        FromBytes(text.substr(cell, tab - cell)).toHtmlEscaped() +
                        QStringLiteral("</td>");
            cell = tab + 1;
        }
        html += QStringLiteral("</tr>");
        pos = end + 1;
    }
    return html + QStringLiteral("</table>");
}

} // namespace

void QtProgressSink::Send(const ProgressMessage& message) {
    if (closed_) return;
    if (QThread::currentThread() == dialog_.thread()) {
        Flush();
        dialog_.Deliver(message);
        return;
    }
    if (message.id == WM_XFER_FILE_BYTES || message.id == WM_XFER_TOTAL_BYTES) {
        std::lock_guard lock(mutex_);
        (message.id == WM_XFER_FILE_BYTES ? fileBytes_ : totalBytes_) += message.lParam;
        return;
    }
    // The worker waits here until the window has handled the message.
    QMetaObject::invokeMethod(
        &dialog_,
        [this, &message] {
            Flush();
            dialog_.Deliver(message);
        },
        Qt::BlockingQueuedConnection);
}

void QtProgressSink::Flush() {
    int64_t file = 0, total = 0;
    {
        std::lock_guard lock(mutex_);
        std::swap(file, fileBytes_);
        std::swap(total, totalBytes_);
    }
    if (closed_) return;
    if (file != 0) dialog_.Deliver({WM_XFER_FILE_BYTES, 0, file, {}});
    if (total != 0) dialog_.Deliver({WM_XFER_TOTAL_BYTES, 0, total, {}});
}

platform::prompt::Answer QtWorkerPrompter::Ask(std::string_view text, std::string_view caption,
                                               platform::prompt::Buttons buttons,
                                               platform::prompt::Icon icon) {
    if (inner == nullptr) return platform::prompt::Answer::No;
    if (QThread::currentThread() == dialog_.thread())
        return inner->Ask(text, caption, buttons, icon);
    platform::prompt::Answer answer = platform::prompt::Answer::No;
    QMetaObject::invokeMethod(
        &dialog_, [&] { answer = inner->Ask(text, caption, buttons, icon); },
        Qt::BlockingQueuedConnection);
    return answer;
}

CTransferDlg::CTransferDlg(TransferContext& ctx, bool downloadOnly, bool closesByItself,
                           QWidget* parent)
    : QDialog(parent), ctx_(ctx), downloadOnly_(downloadOnly), model_(ctx, closesByItself) {
    ctx_.sink = &sink_;
    // The worker's questions are asked from the window's thread.
    appPrompter_ = ctx_.prompter;
    workerPrompter_.inner = appPrompter_;
    ctx_.prompter = &workerPrompter_;
    setWindowTitle(kAppTitle);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    struct Text {
        int id;
        const char* initial;
    };
    for (const Text& t : {Text{kUserLine, "Signing in as..."}, Text{kOperationLine, "Operation..."},
                          Text{kStatusArea, "Status..."}, Text{kFileLabel, "File Progress"},
                          Text{kFilePercent, "1000%"}, Text{kOverallLabel, "Overall Progress"},
                          Text{kOverallPercent, "1000%"}}) {
        auto* label = new QLabel(QString::fromLatin1(t.initial), this);
        label->setObjectName(QString::number(t.id));
        label->setTextFormat(Qt::PlainText);
    }
    for (int id : {kFileBar, kOverallBar}) {
        auto* bar = new QProgressBar(this);
        bar->setObjectName(QString::number(id));
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    button_ = new QPushButton(QStringLiteral("Cancel"), this);
    button_->setObjectName(QString::number(kButton));
    // Enter must not press it while the exchange runs.
    button_->setAutoDefault(false);
    button_->setDefault(false);
    connect(button_, &QPushButton::clicked, this, [this] { PressButton(); });

    QLabel* status = Label(kStatusArea);
    QFont bold = status->font();
    bold.setWeight(QFont::Bold);
    status->setFont(bold);
    status->setWordWrap(true);
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (int id : {kFilePercent, kOverallPercent})
        Label(id)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Layout();
    // The window starts with the model's texts (empty until the worker
    // begins), as its data exchange fills the controls at start.
    Refresh();
}

CTransferDlg::~CTransferDlg() {
    WaitForWorker();
    if (ctx_.sink == &sink_) ctx_.sink = nullptr;
    if (ctx_.prompter == &workerPrompter_) ctx_.prompter = appPrompter_;
}

QLabel* CTransferDlg::Label(int id) const {
    return findChild<QLabel*>(QString::number(id));
}

QProgressBar* CTransferDlg::Bar(int id) const {
    return findChild<QProgressBar*>(QString::number(id));
}

int CTransferDlg::DialogUnitsX(int units) const {
    return units * QFontMetrics(font()).averageCharWidth() / 4;
}

int CTransferDlg::DialogUnitsY(int units) const {
    return units * QFontMetrics(font()).height() / 8;
}

void CTransferDlg::Layout() {
    struct Place {
        int id, x, y, w, h;
    };
    // The window template: positions and sizes in dialog units.
    const Place places[] = {
        {kUserLine, 7, 7, 265, 8},      {kOperationLine, 7, 20, 265, 10},
        {kStatusArea, 7, 34, 265, 30},  {kFileLabel, 7, 65, 239, 8},
        {kFilePercent, 250, 65, 22, 8}, {kFileBar, 7, 76, 265, 12},
        {kOverallLabel, 7, 92, 239, 8}, {kOverallPercent, 250, 92, 22, 8},
        {kOverallBar, 7, 102, 265, 12}, {kButton, 114, 119, 50, 14},
    };
    for (const Place& p : places) {
        QWidget* w = p.id == kButton ? static_cast<QWidget*>(button_)
                                     : findChild<QWidget*>(QString::number(p.id));
        w->setGeometry(DialogUnitsX(p.x), DialogUnitsY(p.y), DialogUnitsX(p.w), DialogUnitsY(p.h));
    }
    setFixedSize(DialogUnitsX(279), DialogUnitsY(140));
}

void CTransferDlg::Refresh() {
    const ProgressModel& m = model_.progress;
    Label(kUserLine)->setText(FromBytes(m.userLine));
    Label(kOperationLine)->setText(FromBytes(m.operationLine));
    Qt::TextFormat format = Qt::PlainText;
    const QString status = StatusText(m.status, format);
    Label(kStatusArea)->setTextFormat(format);
    Label(kStatusArea)->setText(status);
    Label(kFileLabel)->setText(FromBytes(m.fileLabel));
    Label(kOverallLabel)->setText(FromBytes(m.overallLabel));
    Label(kFilePercent)->setText(FromBytes(m.filePercentText));
    Label(kOverallPercent)->setText(FromBytes(m.overallPercentText));
    Bar(kFileBar)->setValue(m.filePosition);
    Bar(kOverallBar)->setValue(m.overallPosition);
    button_->setText(FromBytes(model_.buttonText));
    // A notice shows in dark red; everything else keeps the usual colours.
    QLabel* statusArea = Label(kStatusArea);
    QPalette palette = statusArea->palette();
    palette.setColor(QPalette::WindowText, model_.ErrorStyle()
                                               ? QColor(191, 0, 0)
                                               : this->palette().color(QPalette::WindowText));
    statusArea->setPalette(palette);
}

void CTransferDlg::Deliver(const ProgressMessage& message) {
    model_.Apply(message, QDateTime::currentSecsSinceEpoch());
    Refresh();
    if (message.id == WM_XFER_STATUS) update();
    if (afterMessage) afterMessage(message);
    // A "/s" run closes by itself at the end of the exchange.
    if (message.id == WM_XFER_END && model_.QuitRequested())
        QTimer::singleShot(0, this, [this] { done(QDialog::Accepted); });
}

void CTransferDlg::PressButton() {
    if (model_.PressButton() == TransferWindowModel::Action::CloseWindow) {
        closing_ = true;
        done(QDialog::Accepted);
    }
}

void CTransferDlg::reject() {
    PressButton();
}

void CTransferDlg::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
    if (model_.CloseBox() == TransferWindowModel::Action::CloseWindow) {
        closing_ = true;
        done(QDialog::Accepted);
    }
}

void CTransferDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Nothing while the exchange runs; afterwards Enter closes.
        if (model_.Ended()) PressButton();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CTransferDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (timerStarted_) return;
    timerStarted_ = true;
    QTimer::singleShot(kStartDelayMs, this, [this] { StartWorker(); });
}

void CTransferDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The first drawing is done once this event returns; the worker starts
    // on the next pass of the event loop.
    if (!timerStarted_ || startQueued_) return;
    startQueued_ = true;
    QTimer::singleShot(0, this, [this] { StartWorker(); });
}

void CTransferDlg::StartWorker() {
    if (worker_.joinable()) return;
    flushTimer_ = new QTimer(this);
    connect(flushTimer_, &QTimer::timeout, this, [this] { sink_.Flush(); });
    flushTimer_->start(kProgressPeriodMs);
    worker_ = std::thread([this] {
        TransferSessionThread(ctx_, downloadOnly_);
        workerDone_ = true;
    });
}

// The worker never outlives the window, nor the settings and the log it
// uses: a window that goes early asks it to stop and keeps delivering its
// messages until it has ended.
void CTransferDlg::WaitForWorker() {
    if (!worker_.joinable()) return;
    if (!model_.Ended()) ctx_.aborted = 1;
    while (!workerDone_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sink_.Flush();
    sink_.Close();
    worker_.join();
    if (flushTimer_ != nullptr) flushTimer_->stop();
}

int RunTransferProgram(std::string_view commandLine, platform::prompt::Prompter& prompter,
                       ProgramLauncher& launcher, SystemInfoSource& systemInfo,
                       const std::function<void(CTransferDlg&)>& afterCreated) {
    CTransferApp app(prompter, launcher);
    int status = kTransferCompleted;
    if (app.InitInstance(commandLine, systemInfo)) {
        CTransferDlg dialog(app.Context(), app.downloadOnly, app.closesByItself);
        if (afterCreated) afterCreated(dialog);
        dialog.exec();
        status = dialog.Model().ExitStatus();
    } else {
        status = app.StartStatus();
    }
    app.ExitInstance();
    return status;
}

} // namespace transfer::qt
