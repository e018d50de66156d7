// The modem settings dialog as the line manager shows it: OK writes the
// edited device into that modem's [Modems] line only; Cancel writes nothing.
#include "bbs/qt/ModemSetupDialog.h"
#include "bbs/qt/QtWindows.h"

#include "testsupport/common/qt_app.h"
#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

using testsupport::common::PumpUntil;

using dialtor::CTAPICalls;
using dialtor::qt::ModemSetupDialog;
using testsupport::common::TempDir;

// Acts on the modal dialog as soon as it is open (a minute at most).
void WhenDialogOpens(std::function<void(ModemSetupDialog&)> act) {
    // Must be called before the dialog opens, because exec() blocks the test; the timer then fires
    // inside the dialog's own event loop. It looks every 5 ms and gives up after 60000 / 5 = 12000
    // ticks.
    auto* timer = new QTimer;
    // The lambda is not mutable, so it counts through a shared pointer.
    auto started = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, started] {
        // ModemSetupDialog has no Q_OBJECT macro, so this needs dynamic_cast rather than
        // qobject_cast.
        if (auto* d = dynamic_cast<ModemSetupDialog*>(QApplication::activeModalWidget())) {
            // Stopped before `act` so that it runs once, even if it enters another event loop.
            timer->stop();
            timer->deleteLater();
            act(*d);
        } else if (++*started > 60000 / 5) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(5);
}

// `accept` chooses how the dialog is closed, `changed` whether the file should differ afterwards.
struct DialogCase {
    const char* name;
    bool accept;
    bool changed;
};

void PrintTo(const DialogCase& c, std::ostream* os) {
    *os << c.name;
}

class ModemSetupDialogOk : public ::testing::TestWithParam<DialogCase> {};

TEST_P(ModemSetupDialogOk, WritesOnlyTheModemsLine) {
    testsupport::common::EnsureQtApp();
    // The configured modem is listed as configured; nothing is dialled.
    const std::string device = "/dev/ttyS3";
    TempDir dir;
    // The other section and the second modem are there so that the whole-file comparison shows
    // damage outside the Office line.
    const std::string before =
        "[Dialtor]\r\nValidationPassword=hidden\r\n[Modems]\r\nOffice=" + device +
        "\r\nOther=/dev/ttyS7\r\n";
    dir.Put("dialtor.ini", before);
    ::chmod((dir / "dialtor.ini").c_str(), 0600);

    platform::telephony::TelephonySettings s;
    // Without a scan the configured modem is the only device, so it has index 0.
    s.scanDevices = false;
    s.modems = {{"Office", device}};
    CTAPICalls tapi(s);
    tapi.SetModemSetupDialog(dialtor::qt::ShowModemSetupDialog);
    tapi.SetModemSetupFile(dir / "dialtor.ini");

    QWidget ownerWidget;
    dialtor::qt::QtOwnerWindow owner(&ownerWidget);
    std::string shownName, shownDevice;
    const bool accept = GetParam().accept;
    // The captured locals outlive the callback, since ConfigureModem returns only after the dialog
    // has closed.
    WhenDialogOpens([&](ModemSetupDialog& d) {
        shownName = d.NameEdit()->text().toStdString();
        shownDevice = d.DeviceEdit()->text().toStdString();
        d.DeviceEdit()->setText("/dev/ttyUSB4");
        if (accept)
            d.accept();
        else
            d.reject();
    });
    // True for both buttons: cancelling is not a failure.
    EXPECT_TRUE(tapi.ConfigureModem(0, &owner));
    EXPECT_EQ(shownName, "Office");
    EXPECT_EQ(shownDevice, device);
    std::string after = before;
    if (GetParam().changed)
        after = "[Dialtor]\r\nValidationPassword=hidden\r\n[Modems]\r\nOffice=/dev/ttyUSB4\r\n"
                "Other=/dev/ttyS7\r\n";
    EXPECT_EQ(dir.Read("dialtor.ini"), after);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "dialtor.ini").c_str(), &st), 0);
    // The mask leaves the permission bits alone; the 0600 set above has to survive the rewrite.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    tapi.ShutdownTapi();
}

// The last argument names each run after its case, giving for example
// Buttons/ModemSetupDialogOk.WritesOnlyTheModemsLine/Cancel.
INSTANTIATE_TEST_SUITE_P(Buttons, ModemSetupDialogOk,
                         ::testing::Values(DialogCase{"Ok", true, true},
                                           DialogCase{"Cancel", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModemSetupDialog, OkNeedsBothFieldsAndRefusesAnEqualsSignInTheName) {
    testsupport::common::EnsureQtApp();
    ModemSetupDialog d({"Office", "/dev/ttyS0"}, nullptr);
    auto* name = d.NameEdit();
    name->clear();
    // insert() obeys the validator, which setText() does not. Going one character at a time, only
    // the "=" is refused and "AB" remains.
    for (QChar c : QString("A=B"))
        name->insert(QString(c));
    EXPECT_EQ(name->text(), "AB");
    d.DeviceEdit()->clear();
    auto* ok = d.findChild<QDialogButtonBox*>();
    ASSERT_NE(ok, nullptr);
    // The name is "AB" but the device is empty, so one filled field is not enough.
    EXPECT_FALSE(ok->button(QDialogButtonBox::Ok)->isEnabled());
    d.DeviceEdit()->setText(" /dev/ttyS1 ");
    EXPECT_TRUE(ok->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_EQ(d.Entry().device, "/dev/ttyS1");
}

} // namespace
