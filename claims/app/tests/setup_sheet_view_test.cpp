// The "Setup" sheet's windows offscreen: the pages in their order, made when
// first shown; the General, Claims and HIPAA pages over their models; the
// office-number dialog; a refused OK that brings the page to fix forward;
// and the first start of the program, whose sheet is filled in by typing and
// writes corvix1.ini.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app_fakes.h"
#include "claims/shell/continuation.h"
#include "claims/tables/app_options.h"
#include "claims_page_view.h"
#include "general_page_view.h"
#include "hipaa_page_view.h"
#include "hold_for_looking.h"
#include "insurance_number_dlg_view.h"
#include "main_frame_view.h"
#include "main_window_parts.h"
#include "name_list_editor_dialog_view.h"
#include "platform/fs/fs.h"
#include "platform/profile/profile.h"
#include "qt_app_dialogs.h"
#include "qt_dialog_runners.h"
#include "setup_sheet_view.h"
#include "tax_id_editor_dialog_view.h"
#include "testsupport/claims/scripted_dialogs.h"
#include "testsupport/claims/shell_fixture.h"
#include "tolvane_app.h"

namespace corvix::app {
namespace {

using testsupport::claims::ScriptedExtraPayerInfoDialogs;
using testsupport::claims::ScriptedFolderChooser;
using testsupport::claims::ScriptedSetupPageDialogs;

// A complete record for a print-image practice.
std::string Record(const std::string& dir) {
    // The tests lean on single values here: NOTIFY puts the paper claims list on its second entry,
    // ORGANIZATION appears in row 2 of the names, and the refused-OK test searches for the exact
    // text HIPAAAttendPhysIdType=UPIN. A change to one of these lines has to be carried into the
    // expectations.
    return "[Setup]\r\nClaimDir=" + dir +
           "/claims/\r\nClaimFileNameUb=*.ub\r\nPaperVsNotify=NOTIFY\r\nInputFileFormat=Print\r\n"
           "UBPatientNameOrder=LAST\r\nUBPatientNameType=PERSON\r\n"
           "UBRespPartyNameOrder=FIRST\r\nUBRespPartyNameType=PERSON\r\n"
           "UBInsuredNameOrder=LAST\r\nUBInsuredNameType=ORGANIZATION\r\n"
           "UBAttendPhysNameOrder=LAST\r\nUBAttendPhysNameType=MATCHED\r\n"
           "UBOtherPhysNameOrder=LAST\r\nUBOtherPhysNameType=PERSON\r\n"
           "UBOtherPhysBNameOrder=FIRST\r\nUBOtherPhysBNameType=PERSON\r\n"
           "HIPAAPatientRelationCode=HIPAA\r\nHIPAAFederalTaxIdType=EIN\r\n"
           "HIPAAProviderIdType=PIN\r\nHIPAAAttendPhysIdType=UPIN\r\n"
           "HIPAAOtherPhysAIdType=SSN\r\nHIPAAOtherPhysBIdType=VAR\r\n";
}

// Gives the texts in list order, so comparing the result pins both the wording and the position of
// each entry. The position matters because the tests choose entries by index.
QStringList Items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

class SetupSheetViewTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // Set after the base set-up, so that nothing done there can replace the run type.
        Shell().runType = kRunUb92;
    }
    void TearDown() override {
        // The continuation text and the options pointer are set through free functions and would
        // outlast the fixture. Both are cleared here so that the next test in the same process
        // does not start with them, and no pointer to a destroyed options object stays behind.
        SetContinuationText("");
        SetAppOptions(nullptr);
        ShellFixture::TearDown();
    }

    // Runs the sheet over corvix1.ini with `look` working on its window;
    // returns the sheet's result.
    int RunSheet(const std::function<bool(CSetupPropertySheetView&)>& look) {
        const SetupSheetServices services{folders_, dialogs_, payerInfo_, modems_,
                                          [] { return std::optional<DetectedModem>(); }};
        CSetupPropertySheet sheet("Setup", options_, services);
        // The callback takes the place of a modal event loop: the view is only shown, and `look`
        // works its widgets directly. The view lives inside the callback and is gone when DoModal
        // returns, so no widget pointer may be kept beyond `look`. The bool from `look` tells the
        // model whether the sheet ended with OK; after true, the refused-OK test expects the
        // result 1.
        return sheet.DoModal([&](CSetupPropertySheet& model) {
            CSetupPropertySheetView view(model);
            view.show();
            return look(view);
        });
    }

    ScriptedFolderChooser folders_;
    ScriptedSetupPageDialogs dialogs_;
    ScriptedExtraPayerInfoDialogs payerInfo_;
    NoCommunicationModems modems_;
    // Handed to the sheet in RunSheet. After an accepted sheet a test can read the settings here,
    // as the Browse test does with ClaimDir.
    CAppOptions options_;
};

TEST_F(SetupSheetViewTest, PagesInOrderEachMadeWhenFirstShown) {
    Put("corvix1.ini", Record(dir_));
    // A number's type is the position of its line in insDesc.dat, counted from 0. The entry
    // 123456789|0 in insData.dat therefore belongs to the first line and is listed as "123456789
    // is our Federal Tax ID".
    Put("insDesc.dat", "Federal Tax ID|9n\r\nUPIN|1a5n\r\n");
    Put("insData.dat", "123456789|0\r\n");
    RunSheet([&](CSetupPropertySheetView& view) {
        EXPECT_EQ(view.windowTitle(), "Setup");
        EXPECT_TRUE(view.windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_EQ(view.Buttons()->buttons().size(), 2); // OK and Cancel only
        QStringList titles;
        for (int i = 0; i < view.Tabs()->count(); ++i)
            titles << view.Tabs()->tabText(i);
        EXPECT_EQ(titles, (QStringList{"General", "Claims", "HIPAA", "Payer Names", "Communication",
                                       "Eligibility"}));
        // The loop starts at the Claims page because the General page is the one in front when the
        // sheet opens. The other pages must still be null at this point, so this check has to come
        // before any tab is changed.
        for (int page = kClaimsPage; page < kSetupPageCount; ++page)
            EXPECT_EQ(view.Page(page), nullptr) << page;

        CGeneralPropertyPageView* general = view.GeneralPage();
        EXPECT_NE(general, nullptr);
        // The callback returns a bool, so the ASSERT macros, which leave with a plain return,
        // cannot be used in it. An EXPECT followed by an explicit return does the same work.
        if (!general) return false;
        EXPECT_EQ(general->ClaimsFolderField()->text().toStdString(), dir_ + "/claims/");
        EXPECT_EQ(general->ClaimFileNameField()->text(), "*.ub");
        EXPECT_EQ(general->NumberList()->count(), 1);
        // EXPECT does not stop the test, and item(0) of an empty list is null, so the count is
        // tested again before the item is used.
        if (general->NumberList()->count() == 1) {
            EXPECT_EQ(general->NumberList()->item(0)->text(), "123456789 is our Federal Tax ID");
        }
        HoldForLooking();

        // Every page, once shown, has its widget; the sheet is looked at on each.
        for (int page = kClaimsPage; page < kSetupPageCount; ++page) {
            // Changing the tab is what makes the page. Pages made earlier stay, which is why the
            // Claims page can still be examined after the loop has moved on to the last one.
            view.Tabs()->setCurrentIndex(page);
            EXPECT_NE(view.Page(page), nullptr) << page;
            HoldForLooking();
        }
        CClaimsPropertyPageView* claims = view.ClaimsPage();
        EXPECT_EQ(claims->NameList()->topLevelItemCount(), kNameBoxCount);
        EXPECT_EQ(claims->NameList()->topLevelItem(2)->text(1), "Organization");
        // The record does give the insured a name order, LAST, but an organization's row shows no
        // format.
        EXPECT_EQ(claims->NameList()->topLevelItem(2)->text(2), "Not Applicable");
        EXPECT_EQ(claims->NameGroup()->title(), "Patient Name (Box 12)");
        EXPECT_EQ(Items(claims->PaperClaimsList()),
                  (QStringList{"Corvix Will Send Our Paper Claims",
                               "Our Office Will Send Our Paper Claims"}));
        // PaperVsNotify=NOTIFY in the record selects the second entry; the list shows the choice
        // but does not let it be changed here.
        EXPECT_EQ(claims->PaperClaimsList()->currentIndex(), 1);
        EXPECT_FALSE(claims->PaperClaimsList()->isEnabled());
        EXPECT_EQ(claims->CodingMethodList()->currentIndex(), 2);
        view.reject();
        return false;
    });
}

TEST_F(SetupSheetViewTest, ClaimsPageControlsFollowTheModel) {
    Put("corvix1.ini", Record(dir_));
    RunSheet([&](CSetupPropertySheetView& view) {
        view.Tabs()->setCurrentIndex(kClaimsPage);
        CClaimsPropertyPageView* claims = view.ClaimsPage();
        QTreeWidget* list = claims->NameList();
        // The patient's row: only the person radio and the format.
        EXPECT_TRUE(claims->TypeRadio(0)->isChecked());
        EXPECT_FALSE(claims->TypeRadio(1)->isEnabled());
        EXPECT_FALSE(claims->ManageButton()->isEnabled());

        // Making a row current refills the controls beside the list from that row. The radios and
        // the format list always have to be read against the row selected last.
        list->setCurrentItem(list->topLevelItem(kInsuredName));
        EXPECT_EQ(claims->NameGroup()->title(), "Insured Name (Box 58)");
        EXPECT_TRUE(claims->TypeRadio(1)->isChecked());
        EXPECT_FALSE(claims->FormatList()->isEnabled());
        // click() is used rather than setChecked() because it acts as a user's press does: it
        // emits clicked, and it does nothing on a disabled button. The row's text and the Manage
        // button must both follow at once.
        claims->TypeRadio(2)->click();
        EXPECT_EQ(list->topLevelItem(kInsuredName)->text(1), "Compared to List");
        EXPECT_TRUE(claims->ManageButton()->isEnabled());
        claims->ManageButton()->click();
        // The scripted dialogs record the title instead of opening an editor, so the test goes
        // straight on.
        EXPECT_EQ(dialogs_.nameListTitles, std::vector<std::string>{"Insured Names"});

        claims->InputFormatList()->setCurrentIndex(kInput837i);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex. The signal
        // is sent by hand so that a handler bound to it runs as it would for a user.
        emit claims->InputFormatList()->activated(kInput837i);
        EXPECT_FALSE(list->isEnabled());
        EXPECT_FALSE(claims->FormatList()->isEnabled());
        EXPECT_EQ(list->topLevelItem(0)->text(2), "Not Applicable");

        // The HIPAA page follows the input format when it comes forward.
        view.Tabs()->setCurrentIndex(kHipaaPage);
        // The page can be fetched only after its tab was brought forward, since it does not exist
        // before. Here it is made when the input format has already been changed in the Claims
        // page.
        CHipaaPropertyPageView* hipaa = view.HipaaPage();
        EXPECT_FALSE(hipaa->TypeList(CHipaaPropertyPage::kProviderIdList)->isEnabled());
        EXPECT_FALSE(hipaa->ManageButton()->isEnabled());
        EXPECT_FALSE(hipaa->CheckBox(4)->isEnabled());
        view.reject();
        return false;
    });
}

TEST_F(SetupSheetViewTest, ARefusedOkBringsThePageToFixForward) {
    std::string record = Record(dir_);
    // The text found is 26 characters long: 22 for the key with its equals sign and 4 for UPIN.
    // Putting the 22 back leaves the key with an empty value. Were the text missing from Record,
    // find would return npos and replace would throw, so the test cannot go on with an unchanged
    // record.
    record.replace(record.find("HIPAAAttendPhysIdType=UPIN"), 26, "HIPAAAttendPhysIdType=");
    Put("corvix1.ini", record);
    const int result = RunSheet([&](CSetupPropertySheetView& view) {
        // The General page is in front and the HIPAA page has not been made yet. The refusal has
        // to make that page as well as select its tab, and must leave the dialog unfinished so
        // that the second OK below can succeed.
        view.accept();
        EXPECT_NE(view.result(), QDialog::Accepted);
        EXPECT_EQ(view.Tabs()->currentIndex(), kHipaaPage);
        CHipaaPropertyPageView* hipaa = view.HipaaPage();
        EXPECT_TRUE(hipaa->ManageButton()->isEnabled());
        QComboBox* attending = hipaa->TypeList(CHipaaPropertyPage::kAttendingIdList);
        EXPECT_EQ(Items(attending), (QStringList{"SSN", "EIN", "UPIN", "PIN", "Varies"}));
        // An empty value in the record selects no entry, which is the state the refusal is about.
        EXPECT_EQ(attending->currentIndex(), -1);
        hipaa->ManageButton()->click();
        EXPECT_EQ(dialogs_.taxIdEditorRuns, 1);
        // Unlike the lists on the Claims page, no activated signal is sent here. That the choice
        // reached the model is shown by the UPIN read back from corvix1.ini at the end.
        attending->setCurrentIndex(kIdUpin);
        view.Buttons()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(view.result(), QDialog::Accepted);
        return view.result() == QDialog::Accepted;
    });
    EXPECT_EQ(result, 1);
    // The comparison is with the whole list of messages, so it also shows that the second OK
    // raised none.
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"You must specify a type for the Attending Physician ID."});
    EXPECT_EQ(
        platform::profile::GetString(Path("corvix1.ini"), "Setup", "HIPAAAttendPhysIdType", "?"),
        "UPIN");
}

TEST_F(SetupSheetViewTest, GeneralPageButtonsReachTheModel) {
    Put("corvix1.ini", Record(dir_));
    Put("insDesc.dat", "Federal Tax ID|9n\r\nUPIN|1a5n\r\n");
    std::filesystem::create_directories(Path("incoming"));
    folders_.Plan(Path("incoming"));
    // Type 1 is the second line of insDesc.dat, UPIN. The lower-case b12345 is listed as "B12345
    // is our UPIN" and saved as B12345|1. Both plans must be laid before the sheet runs, because
    // the buttons ask for their answers while it is open.
    dialogs_.PlanNumber(ScriptedSetupPageDialogs::Enter(1, "b12345"));
    RunSheet([&](CSetupPropertySheetView& view) {
        CGeneralPropertyPageView* general = view.GeneralPage();
        general->BrowseButton()->click();
        // The field shows the folder as it was chosen, without a closing slash. The slash appears
        // only in the stored setting, which is checked after the sheet has ended.
        EXPECT_EQ(general->ClaimsFolderField()->text().toStdString(), Path("incoming"));
        general->AddButton()->click();
        EXPECT_EQ(general->NumberList()->count(), 1);
        if (general->NumberList()->count() == 1) {
            EXPECT_EQ(general->NumberList()->item(0)->text(), "B12345 is our UPIN");
        }
        EXPECT_EQ(general->NumberList()->currentRow(), 0);
        view.Buttons()->button(QDialogButtonBox::Ok)->click();
        return view.result() == QDialog::Accepted;
    });
    EXPECT_EQ(Read("insData.dat"), "B12345|1\r\n");
    EXPECT_EQ(options_.ClaimDir, Path("incoming") + "/");
}

TEST_F(SetupSheetViewTest, OfficeNumberDialogTypesCapitalsAndChecksTheValue) {
    Put("insDesc.dat", "Federal Tax ID|9n\r\nUPIN|1a5n\r\n");
    CInsuranceNumberDlg model(dir_);
    // Set before the view is built, so that the list opens on UPIN instead of needing a choice.
    model.type = 1;
    CInsuranceNumberDlgView view(model);
    view.show();
    EXPECT_EQ(view.windowTitle(), "Office Information");
    EXPECT_EQ(Items(view.TypeList()), (QStringList{"Federal Tax ID", "UPIN"}));
    EXPECT_EQ(view.TypeList()->currentIndex(), 1);
    // insert() adds at the cursor and keeps what is there, so the "5" inserted later completes
    // this same entry.
    view.ValueField()->insert("a1234");
    EXPECT_EQ(view.ValueField()->text(), "A1234");
    HoldForLooking();
    view.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    // The pattern 1a5n asks for one letter and five digits, and A1234 has only four digits. The
    // dialog stays unfinished and keeps the text; with the added 5 it becomes A12345 and the next
    // OK is accepted.
    EXPECT_NE(view.result(), QDialog::Accepted);
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"The format of the UPIN you entered is invalid. It must "
                                       "be 1 alphabetic characters followed by 5 numeric "
                                       "digits"});
    view.ValueField()->insert("5");
    view.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(model.value, "A12345");
    EXPECT_EQ(model.type, 1);
}

TEST_F(SetupSheetViewTest, FolderChooserIsADirectoryOnlyDialogOnTheGivenFolder) {
    std::filesystem::create_directories(Path("claims/incoming"));
    struct Case {
        std::string initial;
        std::string root;
        std::string shown; // the folder the dialog starts in
    };
    // In the first case the initial folder exists and is used. In the second it does not, and the
    // dialog starts in the root folder instead.
    const std::vector<Case> cases = {
        {Path("claims"), "", Path("claims")},
        {Path("missing"), Path("claims/incoming"), Path("claims/incoming")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial);
        QFileDialog* seen = nullptr;
        QTimer poll;
        // ChooseFolder does not return until its dialog is closed, so the checks run from a timer
        // that fires inside the dialog's own event loop. Ticks before the dialog is up find no
        // file dialog and return; once `seen` is set, later ticks do nothing.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || seen) return;
            seen = dialog;
            EXPECT_EQ(dialog->windowTitle(), "Select the folder in which claim files are stored.");
            EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
            EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
            EXPECT_EQ(dialog->directory().absolutePath().toStdString(), c.shown);
            HoldForLooking();
            dialog->setDirectory(QString::fromStdString(Path("claims/incoming")));
            // QFileDialog declares accept() protected while QDialog has it public, hence the cast.
            // The call is virtual, so the file dialog's own accept still runs and takes the
            // directory set just before.
            static_cast<QDialog*>(dialog)->accept();
        });
        poll.start(1);
        QtFolderChooser chooser(nullptr);
        const std::optional<std::string> chosen = chooser.ChooseFolder(
            "Select the folder in which claim files are stored.", c.root, c.initial);
        // The pointer is only compared with null here, because the dialog may already be
        // destroyed.
        EXPECT_NE(seen, nullptr);
        EXPECT_EQ(chosen, std::optional<std::string>(Path("claims/incoming")));
    }
}

TEST_F(SetupSheetViewTest, TheManageButtonsOpenTheListEditorsModally) {
    QString seen;
    QTimer poll;
    // Each editor blocks its caller until it is closed, so the timer has to be running before the
    // first one opens, and it must reject what it finds or the test would hang. The titles are
    // joined in the order seen, so the final comparison shows that each editor opened once and in
    // turn.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* taxIds = dynamic_cast<CTaxIdEditorDialogView*>(modal)) {
            seen += taxIds->windowTitle() + ";";
            taxIds->reject();
        } else if (auto* names = dynamic_cast<CNameListEditorDialogView*>(modal)) {
            seen += names->windowTitle() + ";";
            names->reject();
        }
    });
    poll.start(1);
    QtSetupPageDialogs dialogs(nullptr);
    dialogs.RunTaxIdEditor();
    COrgPersonNameList list;
    list.Load(COrgPersonNameList::kInsured);
    dialogs.RunNameListEditor(list, "Insured Names");
    EXPECT_EQ(seen, "HIPAA ID List;Insured Names;");
}

// The sheet as the program opens it, with its seventh page: every tab is in
// view when it opens, before any page but the first was shown.
TEST_F(SetupSheetViewTest, EveryTabIsInViewWhenTheSheetOpens) {
    Put("corvix1.ini", Record(dir_));
    corvix::testing::RecordingChooser chooser;
    QtAppDialogs dialogs;
    MainFrameView window(&dialogs);
    // The sheet alone is under test here, so no application object is bound.
    dialogs.Bind(&window, nullptr, &chooser);
    // The checks sit inside the runner. Without this flag the test would pass if the runner were
    // never called.
    bool looked = false;
    dialogs.SetSetupSheetRunner([&](CSetupPropertySheetView& view) {
        looked = true;
        view.show();
        // Showing a window leaves layout work in the event queue. The tab rectangles are read only
        // after it has been handled, when the bar has its final size.
        QCoreApplication::processEvents();
        QTabBar* bar = view.Tabs()->tabBar();
        // The extra tab comes from opening the sheet through QtAppDialogs; the sheet built in
        // RunSheet has only the first six pages.
        EXPECT_EQ(bar->count(), kSetupPageCount + 1);
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            EXPECT_TRUE(bar->rect().contains(tab))
                << bar->tabText(i).toStdString() << " at " << tab.x() << "+" << tab.width()
                << " of " << bar->width();
            // A tab without any size could lie within the bar and still show nothing.
            EXPECT_FALSE(tab.isEmpty()) << i;
        }
        // No scroll arrows stand in for a tab, and no title is shortened.
        for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
            EXPECT_FALSE(arrow->isVisible());
        EXPECT_EQ(bar->tabText(kSetupPageCount), "Patient Statements");
        // The size hint is the width the tabs ask for, so it must fit in the width the bar was
        // given.
        EXPECT_LE(bar->sizeHint().width(), bar->width());
        HoldForLooking();
        view.reject();
        return false;
    });
    dialogs.RunSetupSheet("Setup");
    EXPECT_TRUE(looked);
}

// The program's first start in a practice without corvix1.ini: the sheet
// opens, the user types the folder, makes every choice and presses OK.
TEST_F(SetupSheetViewTest, FirstStartSheetFilledInWritesTheSettings) {
    ASSERT_FALSE(Has("corvix1.ini"));
    corvix::testing::MainWindowParts<QtAppDialogs> program;
    QtAppDialogs& dialogs = program.dialogs;
    MainFrameView& window = program.window;
    CTolvaneApp& app = program.app;
    dialogs.Bind(&window, &app, nullptr);
    int sheets = 0;
    // The runner is called from within InitInstance, so it has to be set before the start. It
    // counts its calls because start-up should need the sheet only once when the answers are
    // complete.
    dialogs.SetSetupSheetRunner([&](CSetupPropertySheetView& view) {
        ++sheets;
        view.show();
        // The statement settings come last.
        EXPECT_EQ(view.Tabs()->count(), kSetupPageCount + 1);
        EXPECT_EQ(view.Tabs()->tabText(kSetupPageCount), "Patient Statements");
        CGeneralPropertyPageView* general = view.GeneralPage();
        general->ClaimsFolderField()->setText(QString::fromStdString(Path("claims")));
        general->ClaimFileNameField()->setText("*.ub");

        view.Tabs()->setCurrentIndex(kClaimsPage);
        CClaimsPropertyPageView* claims = view.ClaimsPage();
        // Row by row: a person with its format, then the row's own type. The
        // organisation keeps a format too: start-up asks for one on every row
        // of a print-image practice.
        const struct {
            // The type is the number of the radio button: 0 person, 1 organization, 2 compared to
            // a list. The order is the position in the format list. The rows repeat the choices in
            // Record(), where LAST stands against 0 and FIRST against 1.
            int type;
            int order;
        } rows[kNameBoxCount] = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {0, 0}, {0, 1}};
        for (int row = 0; row < kNameBoxCount; ++row) {
            claims->NameList()->setCurrentItem(claims->NameList()->topLevelItem(row));
            // The person radio comes first because the format list is disabled for an
            // organization. Row 2, {1, 0}, is made a person, given format 0 and only then turned
            // into an organization; choosing the type first would leave no usable format list.
            claims->TypeRadio(0)->click();
            claims->FormatList()->setCurrentIndex(rows[row].order);
            emit claims->FormatList()->activated(rows[row].order);
            if (rows[row].type != 0) claims->TypeRadio(rows[row].type)->click();
        }

        view.Tabs()->setCurrentIndex(kHipaaPage);
        CHipaaPropertyPageView* hipaa = view.HipaaPage();
        // Each pair is a list and the position to choose in it; for the attending physician,
        // position 2 is UPIN.
        const std::pair<int, int> types[] = {
            {CHipaaPropertyPage::kFederalTaxIdList, 1}, {CHipaaPropertyPage::kRelationCodeList, 1},
            {CHipaaPropertyPage::kProviderIdList, 3},   {CHipaaPropertyPage::kAttendingIdList, 2},
            {CHipaaPropertyPage::kOtherAIdList, 0},     {CHipaaPropertyPage::kOtherBIdList, 4}};
        for (const auto& [list, index] : types)
            hipaa->TypeList(list)->setCurrentIndex(index);
        hipaa->CheckBox(0)->setChecked(true); // the tax id when no secondary id
        hipaa->CheckBox(2)->setChecked(true); // accepts assignment
        HoldForLooking();

        view.Buttons()->button(QDialogButtonBox::Ok)->click();
        return view.result() == QDialog::Accepted;
    });

    // The whole sheet is filled in and accepted during this call. ASSERT is used because the
    // checks below mean nothing if the start was refused.
    ASSERT_EQ(app.InitInstance("-nochk", kShowNormal), StartResult::RunMessageLoop);
    EXPECT_EQ(sheets, 1) << Read("options.err");
    const char* source = std::getenv("CORVIX_SOURCE_DIR");
    // The environment must name the source tree. The check comes before the path is built, because
    // a std::string cannot be made from a null pointer.
    ASSERT_NE(source, nullptr);
    std::string golden;
    ASSERT_TRUE(platform::fs::ReadFile(
        std::string(source) + "/claims/app/tests/data/first_start_corvix1.golden", golden));
    // The test's folder is not fixed, so the golden file carries a five-character mark wherever
    // the folder's path belongs.
    for (size_t at = golden.find("@DIR@"); at != std::string::npos; at = golden.find("@DIR@", at))
        golden.replace(at, 5, dir_);
    // The files are compared as whole texts, so the order of the keys and the line ends count as
    // well as the values.
    EXPECT_EQ(Read("corvix1.ini"), golden);
    EXPECT_TRUE(std::filesystem::is_directory(Path("claims/cvx")));
    EXPECT_EQ(Shell().claimsDir, Path("claims") + "/");
    window.close();
    app.ExitInstance();
}

} // namespace
} // namespace corvix::app
