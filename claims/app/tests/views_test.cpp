// The claims processor's dialog windows offscreen: each opens over its
// model with its title, captions and columns, and its buttons and keys reach
// the model.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <QApplication>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdlib>

#include "about_splash_view.h"
#include "app_fakes.h"
#include "claims/dialogs/errors_dlg.h"
#include "claims/run/ub92_run.h"
#include "claims/shell/message_pump.h"
#include "communication_page_view.h"
#include "edit_id_dialog_view.h"
#include "edit_numeric_view.h"
#include "edit_pin_dialog_view.h"
#include "eligibility_page_view.h"
#include "errors_dlg_view.h"
#include "extra_payer_info_dialog_view.h"
#include "extra_payer_names_page_view.h"
#include "hold_for_looking.h"
#include "import_name_duplicate_dialog_view.h"
#include "main_frame.h"
#include "main_frame_view.h"
#include "main_window_parts.h"
#include "name_list_editor_dialog_view.h"
#include "org_person_name_dialog_view.h"
#include "ps_property_page_view.h"
#include "qt_dialog_runners.h"
#include "qt_message_pump.h"
#include "tax_id_editor_dialog_view.h"
#include "testsupport/claims/scripted_dialogs.h"
#include "testsupport/claims/shell_fixture.h"
#include "tolvane_app.h"

namespace corvix::app {
namespace {

using platform::prompt::Answer;
using testsupport::claims::ScriptedExtraPayerInfoDialogs;
using testsupport::claims::ScriptedFileChooser;
using testsupport::claims::ScriptedIdentificationDialogs;
using testsupport::claims::ScriptedImportNameDuplicateQuestion;
using testsupport::claims::ScriptedOrgPersonNameDialogs;

// Gives the header texts from left to right, so a comparison also fixes the order of the columns.
QStringList Columns(const QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->columnCount(); ++i)
        out << list->headerItem()->text(i);
    return out;
}

// Turns each top-level row into one string with its cells joined by a slash, such as
// "P1/PIN/Unknown". Rows nested below a top-level row are not visited.
QStringList Rows(const QTreeWidget* list) {
    QStringList out;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(r)->text(c);
        out << cells.join('/');
    }
    return out;
}

// The search goes through all levels below the widget, so labels inside group boxes are found as
// well. The result follows the order of the children, which is why adding or moving a label can
// break a comparison.
QStringList Labels(const QWidget* w) {
    QStringList out;
    for (const QLabel* l : w->findChildren<QLabel*>())
        out << l->text();
    return out;
}

QStringList Items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The text goes along with the key because line edits insert the event's text and not its key
// code. Both events are handled before this returns.
void Type(QWidget* w, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// The widget must contain a button box with an OK button; without a box the lookup gives null and
// the call on it fails. Dialogs that offer an OkButton method of their own are used through that
// instead.
QPushButton* OkButton(const QWidget* w) {
    return w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

class ViewsTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // The names are stored out of alphabetical order and only the keys 1 and 4 exist. The
        // tests use both facts: lists must show BCBS first, and a PIN with key 9 or 7 has an
        // unknown payer.
        payers_.entries = {{"MEDICARE", 1}, {"BCBS", 4}};
    }

    // The models are given the address of this list, so it lives in the fixture and outlasts the
    // models made in the test bodies.
    CPinInfo::CPayerInfoList payers_;
    // These stand in for the dialogs and file choosers that a button would open. A test plans the
    // answer first and then clicks, so no nested modal window waits for a user.
    ScriptedIdentificationDialogs dialogs_;
    ScriptedFileChooser files_;
};

TEST_F(ViewsTest, NumericFieldDropsTypedCharactersOtherThanDigits) {
    CEditNumericView field;
    field.show();
    Type(&field, Qt::Key_1, "1");
    // The letter and the minus sign are dropped without disturbing the digits around them, so the
    // five keys typed leave "123".
    Type(&field, Qt::Key_A, "a");
    Type(&field, Qt::Key_Minus, "-");
    Type(&field, Qt::Key_2, "2");
    Type(&field, Qt::Key_3, "3");
    EXPECT_EQ(field.text(), "123");
    // Backspace and Delete come with a control character as their text, and the digit filter must
    // not swallow them. Home followed by Delete removes the first digit, turning "12" into "2".
    Type(&field, Qt::Key_Backspace, "\b");
    EXPECT_EQ(field.text(), "12");
    Type(&field, Qt::Key_Home, "");
    Type(&field, Qt::Key_Delete, "\x7f");
    EXPECT_EQ(field.text(), "2");
}

TEST_F(ViewsTest, PinDialogShowsItsFieldsAndOkReachesTheModel) {
    CEditPinDialog model;
    model.payers = &payers_;
    CEditPinDialogView view(model);
    view.show();
    EXPECT_EQ(view.windowTitle(), "Add Secondary ID");
    EXPECT_EQ(Labels(&view), (QStringList{"&ID Number:", "ID &Type:", "Payer &Name:"}));
    EXPECT_EQ(Items(view.KindList()), (QStringList{"PIN", "UPIN"}));
    // The payers are shown sorted by name although MEDICARE comes first in the stored list, and
    // the first one shown is selected.
    EXPECT_EQ(Items(view.PayerList()), (QStringList{"BCBS", "MEDICARE"}));
    EXPECT_EQ(view.PayerList()->currentText(), "BCBS");
    EXPECT_TRUE(view.PayerList()->isEnabled());

    // With no ID number OK only brings up the model's message: the window stays open and can be
    // filled in and confirmed again.
    OkButton(&view)->click();
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"You must supply an ID Number."});
    EXPECT_TRUE(view.isVisible());

    view.IdField()->setFocus();
    Type(view.IdField(), Qt::Key_A, "a");
    Type(view.IdField(), Qt::Key_1, "1");
    // The field turns letters into capitals as they are typed, so "a1" is already "A1" before OK.
    EXPECT_EQ(view.IdField()->text(), "A1");
    // MEDICARE, with key 1, is chosen before the kind changes to UPIN. A UPIN has no payer, so the
    // list is disabled and OK stores -1 and "Not Applicable" rather than the earlier choice.
    view.PayerList()->setCurrentIndex(1);
    view.KindList()->setCurrentIndex(1);
    EXPECT_FALSE(view.PayerList()->isEnabled());
    OkButton(&view)->click();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(model.idNumber, "A1");
    EXPECT_EQ(model.idKind, CPinInfo::kUpin);
    EXPECT_EQ(model.payerKey, -1);
    EXPECT_EQ(model.payerName, "Not Applicable");
}

TEST_F(ViewsTest, IdDialogShowsItsListAndItsButtonsReachTheModel) {
    CEditIdDialog model(dialogs_);
    model.taxId = "123456789";
    model.taxIdType = CTaxIdInfo::kSsn;
    // The IDs are given as P2 and then P1 but shown sorted by number. Key 4 is found in the payer
    // list as BCBS, while key 9 has no entry and shows as "Unknown".
    model.secondaryIds = {CPinInfo("P2", 4, CPinInfo::kPin), CPinInfo("P1", 9, CPinInfo::kPin)};
    model.payers = &payers_;
    CEditIdDialogView view(model);
    view.show();
    EXPECT_EQ(view.windowTitle(), "Edit ID Association");
    EXPECT_EQ(Labels(&view), (QStringList{"&Tax ID:", "Tax ID T&ype:"}));
    EXPECT_EQ(view.TaxIdField()->text(), "123456789");
    EXPECT_EQ(view.TaxIdField()->maxLength(), 9);
    EXPECT_EQ(Items(view.TypeList()), (QStringList{"SSN", "EIN"}));
    EXPECT_EQ(view.TypeList()->currentText(), "SSN");
    EXPECT_EQ(Columns(view.IdList()), (QStringList{"ID Number", "Type", "Payer Name"}));
    EXPECT_EQ(Rows(view.IdList()), (QStringList{"P1/PIN/Unknown", "P2/PIN/BCBS"}));
    EXPECT_EQ(view.IdList()->header()->sectionSize(1), 65);
    EXPECT_EQ(view.AddButton()->text(), "&Add...");
    EXPECT_EQ(view.EditButton()->text(), "&Edit...");
    EXPECT_EQ(view.DeleteButton()->text(), "&Delete");

    // The planned answer has to be in place before the click, since the button asks for it at
    // once. The typed "u1" arrives in the list as "U1", and the new row becomes the selected one.
    dialogs_.PlanPin(ScriptedIdentificationDialogs::EnterPin("u1", CPinInfo::kUpin));
    view.AddButton()->click();
    EXPECT_EQ(Rows(view.IdList()),
              (QStringList{"P1/PIN/Unknown", "P2/PIN/BCBS", "U1/UPIN/Not Applicable"}));
    EXPECT_EQ(view.IdList()->currentItem()->text(0), "U1");

    // The Delete key in the list asks and removes the selected row.
    prompter_.Plan(Answer::Yes);
    Type(view.IdList(), Qt::Key_Delete, "\x7f");
    EXPECT_EQ(prompter_.Texts().back(), "Do you really want to delete UPIN U1 from the list?");
    EXPECT_EQ(Rows(view.IdList()), (QStringList{"P1/PIN/Unknown", "P2/PIN/BCBS"}));
    // The deleted row was the last one, so the selection moves to the row that is last now.
    EXPECT_EQ(view.IdList()->currentItem()->text(0), "P2");

    // Five digits pass OK; the type chosen in the window reaches the model.
    view.TaxIdField()->setText("12345");
    view.TypeList()->setCurrentIndex(1);
    OkButton(&view)->click();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(model.taxId, "12345");
    EXPECT_EQ(model.taxIdType, CTaxIdInfo::kEin);
}

TEST_F(ViewsTest, EditorShowsItsListsAndItsButtonsReachTheModel) {
    CTaxIdList stored;
    // The list file is produced with the program's own SaveBytes, so the test does not spell out
    // the file format. The file has to be there before Open reads it.
    auto entry = std::make_unique<CTaxIdInfo>();
    entry->taxId = "200000000";
    entry->taxIdType = CTaxIdInfo::kEin;
    entry->secondaryIds = {CPinInfo("P7", 7, CPinInfo::kPin), CPinInfo("U2", -1, CPinInfo::kUpin)};
    stored.entries.push_back(std::move(entry));
    Put("ubtaxids.lst", stored.SaveBytes());

    CTaxIdEditorDialog model(dialogs_, files_);
    model.Open(); // no insurance options: every PIN's payer is "Unknown"
    // This guards the call to back on the next line, which is not allowed on an empty list.
    ASSERT_FALSE(prompter_.Texts().empty());
    EXPECT_EQ(prompter_.Texts().back(), "Cannot process before insurance options file is fixed!");
    CTaxIdEditorDialogView view(model);
    view.show();
    EXPECT_EQ(view.windowTitle(), "HIPAA ID List");
    EXPECT_EQ(Labels(&view), QStringList{"The Primary ID above has the following Secondary IDs "
                                         "associated with it."});
    EXPECT_EQ(Columns(view.PrimaryList()), (QStringList{"Primary ID", "Type"}));
    EXPECT_EQ(Columns(view.SecondaryList()), (QStringList{"Secondary ID", "Type", "Payer Name"}));
    // The first primary ID is selected on opening, and the lower list shows the secondary IDs that
    // belong to it.
    EXPECT_EQ(Rows(view.PrimaryList()), QStringList{"200000000/EIN"});
    EXPECT_EQ(Rows(view.SecondaryList()),
              (QStringList{"P7/PIN/Unknown", "U2/UPIN/Not Applicable"}));
    QStringList captions;
    for (QPushButton* b : {view.AddButton(), view.EditButton(), view.DeleteButton(),
                           view.ImportButton(), view.ExportButton(), view.CloseButton()})
        captions << b->text();
    EXPECT_EQ(captions, (QStringList{"&Add...", "&Edit...", "&Delete", "&Import...", "E&xport...",
                                     "&Close"}));
    EXPECT_TRUE(view.CloseButton()->isDefault());

    // The new ID sorts before the stored one, so it takes row 0. It is also selected, and the
    // lower list changes to its single secondary ID.
    dialogs_.PlanId(ScriptedIdentificationDialogs::EnterId("100000000", CTaxIdInfo::kSsn,
                                                           {CPinInfo("U1", -1, CPinInfo::kUpin)}));
    view.AddButton()->click();
    EXPECT_EQ(Rows(view.PrimaryList()), (QStringList{"100000000/SSN", "200000000/EIN"}));
    EXPECT_EQ(view.PrimaryList()->currentItem()->text(0), "100000000");
    EXPECT_EQ(Rows(view.SecondaryList()), QStringList{"U1/UPIN/Not Applicable"});

    // Choosing a row refills the lower list.
    view.PrimaryList()->setCurrentItem(view.PrimaryList()->topLevelItem(1));
    EXPECT_EQ(Rows(view.SecondaryList()),
              (QStringList{"P7/PIN/Unknown", "U2/UPIN/Not Applicable"}));

    // Import asks the chooser; Esc closes without saving, "&Close" saves.
    view.ImportButton()->click();
    ASSERT_EQ(files_.Calls().size(), 1u);
    // The recorded request is examined rather than an imported file: what matters here is that the
    // button reaches the chooser with the right title.
    EXPECT_EQ(files_.Calls()[0].spec.title, "Import");
    // The ID added above is so far only in memory. The file is compared as a whole around the
    // closing by Esc, to show that nothing of it was written.
    const std::string before = Read("ubtaxids.lst");
    view.reject();
    EXPECT_EQ(Read("ubtaxids.lst"), before);
    // The window object still exists after Esc, so its button can be clicked to try the other way
    // of closing on the same data. The file then holds the stored ID and the added one.
    view.CloseButton()->click();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    CTaxIdList saved;
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.GetSize(), 2u);
}

TEST_F(ViewsTest, RunTaxIdEditorDialogIsModalAndCancelSavesNothing) {
    bool sawEditor = false;
    QTimer poll;
    // RunTaxIdEditorDialog does not return until its window closes, so the checks run from a timer
    // inside the dialog's own event loop. The timer keeps firing until the editor is the active
    // modal window.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* editor = dynamic_cast<CTaxIdEditorDialogView*>(QApplication::activeModalWidget());
        // The cast gives null both when no modal window is up yet and when the active one is
        // something else; the next tick simply tries again.
        if (!editor) return;
        sawEditor = editor->isModal() && editor->windowTitle() == "HIPAA ID List";
        // This is what ends the blocked call. Without it the test would wait for a user.
        editor->reject();
    });
    // The timer must be running before the next line, because nothing after that line is executed
    // until the dialog is closed.
    poll.start(1);
    EXPECT_EQ(RunTaxIdEditorDialog(nullptr), QDialog::Rejected);
    EXPECT_TRUE(sawEditor);
    // No list file was put in place beforehand, so its absence shows that cancelling did not
    // create one.
    EXPECT_FALSE(Has("ubtaxids.lst"));
}

TEST_F(ViewsTest, NameDialogEnablesOkOnceANameIsTyped) {
    COrgPersonNameDialog model;
    COrgPersonNameDialogView view(model);
    view.show();
    EXPECT_EQ(view.windowTitle(), "Add Name");
    EXPECT_EQ(Labels(&view), (QStringList{"&Name:", "&Type:"}));
    EXPECT_EQ(Items(view.TypeList()), (QStringList{"Person", "Organization"}));
    // An empty name cannot be confirmed. OK is tied to the text: the first letter enables it, and
    // clearing the field of the second dialog below disables it again.
    EXPECT_FALSE(view.OkButton()->isEnabled());
    view.NameField()->setFocus();
    Type(view.NameField(), Qt::Key_D, "d");
    EXPECT_EQ(view.NameField()->text(), "D");
    EXPECT_TRUE(view.OkButton()->isEnabled());
    view.TypeList()->setCurrentIndex(1);
    view.OkButton()->click();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(model.name, "D");
    EXPECT_EQ(model.typeIndex, 1);

    COrgPersonNameDialog edit;
    // A model that already has a name opens as "Edit Name" with its values filled in, while the
    // empty one above opened as "Add Name".
    edit.name = "ACME";
    edit.typeIndex = 1;
    COrgPersonNameDialogView editView(edit);
    EXPECT_EQ(editView.windowTitle(), "Edit Name");
    EXPECT_EQ(editView.NameField()->text(), "ACME");
    EXPECT_EQ(editView.TypeList()->currentText(), "Organization");
    EXPECT_TRUE(editView.OkButton()->isEnabled());
    editView.NameField()->clear();
    EXPECT_FALSE(editView.OkButton()->isEnabled());
}

QStringList ListLines(const QListWidget* list) {
    QStringList out;
    for (int r = 0; r < list->count(); ++r)
        out << list->item(r)->text();
    return out;
}

// Sets just the two fields these tests look at and leaves the others of the entry at their
// defaults.
PayorEntry Payor(std::string name, std::string payerId) {
    PayorEntry e;
    e.name = std::move(name);
    e.payerId = std::move(payerId);
    return e;
}

// Builds one line of fixed-width columns: the name takes 40 characters and the ID 9. "AETNA" gets
// 35 blanks and "60054" gets 4. Since resize also shortens, a longer name or ID would be cut off.
std::string PayorLine(std::string name, std::string payerId) {
    name.resize(40, ' ');
    payerId.resize(9, ' ');
    return name + payerId + "000000 NOCD 0076 F NM\r\n";
}

TEST_F(ViewsTest, PayerNamesPageShowsItsListAndItsButtonsReachTheModel) {
    // Two standard names share the ID 60054, so the one extra name with that ID must list both of
    // them. BCBSS has a single name.
    Put("payor.dat", PayorLine("AETNA", "60054") + PayorLine("AETNA HEALTH PLANS", "60054") +
                         PayorLine("BLUE CROSS", "BCBSS"));
    // ZETA comes first in the file but second on the page, which shows the names sorted.
    Put("xtraPr.dat", "ZETA|BCBSS\r\nAetna Inc|60054\r\n");
    ScriptedExtraPayerInfoDialogs dialogs;
    CExtraPayerNamesPP model(dialogs);
    model.Open();
    CExtraPayerNamesPPView page(model);
    page.show();
    EXPECT_EQ(page.windowTitle(), "Payer Names");
    // The fourth label is not fixed text: it shows the ID of the selected name, which on opening
    // is that of "Aetna Inc".
    EXPECT_EQ(Labels(&page), (QStringList{
                                 "Extra Payer Names, as spelled on your claims:",
                                 "Selected Name Is Equivalent To The Following Standardized Names:",
                                 "Which Correspond To The ID:",
                                 "60054",
                                 "These are used when your practice managment system cannot "
                                 "supply a standardized payer name.",
                             }));
    EXPECT_EQ(page.NameList()->font().weight(), QFont::Bold);
    EXPECT_EQ(page.PayerIdLabel()->font().weight(), QFont::Bold);
    EXPECT_EQ(ListLines(page.NameList()), (QStringList{"Aetna Inc", "ZETA"}));
    EXPECT_EQ(page.NameList()->currentRow(), 0);
    EXPECT_TRUE(page.DetailsField()->isReadOnly());
    EXPECT_EQ(page.DetailsField()->toPlainText(), "AETNA\nAETNA HEALTH PLANS");

    // Moving to another row must refresh both the standard names and the ID label, so both are
    // checked.
    page.NameList()->setCurrentRow(1);
    EXPECT_EQ(page.DetailsField()->toPlainText(), "BLUE CROSS");
    EXPECT_EQ(page.PayerIdLabel()->text(), "BCBSS");

    // "Medi" sorts between the two names, and the page selects it at row 1, so the ID shown comes
    // from the new entry.
    dialogs.Plan(ScriptedExtraPayerInfoDialogs::Enter("Medi", "BCBSS"));
    page.AddButton()->click();
    EXPECT_EQ(ListLines(page.NameList()), (QStringList{"Aetna Inc", "Medi", "ZETA"}));
    EXPECT_EQ(page.NameList()->currentRow(), 1);
    EXPECT_EQ(page.PayerIdLabel()->text(), "BCBSS");

    prompter_.Plan(Answer::Yes);
    page.DeleteButton()->click();
    EXPECT_EQ(ListLines(page.NameList()), (QStringList{"Aetna Inc", "ZETA"}));
    // After row 1 is deleted the selection goes to row 0, not to ZETA, which has moved up into row
    // 1. The ID label follows the selection.
    EXPECT_EQ(page.NameList()->currentRow(), 0);
    EXPECT_EQ(page.PayerIdLabel()->text(), "60054");
}

TEST_F(ViewsTest, ExtraPayerInfoDialogShowsFixedLinesAndOkReachesTheModel) {
    CPayorData payers;
    payers.Add(Payor("AETNA", "60054"));
    payers.Add(Payor("BLUE CROSS", "BCBSS"));
    CExtraPayerInfoDlg model;
    model.payers = &payers;
    // An ID already in the model selects its payer when the window opens, here the second row.
    model.payerId = "BCBSS";
    CExtraPayerInfoDlgView view(model);
    view.show();
    EXPECT_EQ(view.windowTitle(), "Extra Payer Name Information");
    QStringList labels = Labels(&view);
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0], "Payer name on claim:");
    EXPECT_EQ(labels[1], "Is equivalent to:");
    // The heading pads its two words with blanks to line up with the list, so it is compared once
    // with the blanks squeezed and once by the column where "Payer ID" begins.
    EXPECT_EQ(labels[2].simplified(), "Payer Name Payer ID");
    EXPECT_EQ(labels[2].indexOf("Payer ID"), 41);
    // The columns inside each row are made with blanks, so they line up only in a font whose
    // characters are all equally wide.
    EXPECT_TRUE(QFontInfo(view.PayerList()->font()).fixedPitch());
    EXPECT_EQ(view.PayerList()->count(), 2);
    // The name has 10 characters and 31 blanks follow, so the ID starts at column 41, just below
    // its heading. The ID itself is filled up to 10 characters.
    EXPECT_EQ(view.PayerList()->item(1)->text().toStdString(),
              std::string("BLUE CROSS") + std::string(31, ' ') + "BCBSS     ");
    EXPECT_EQ(view.PayerList()->currentRow(), 1);

    // An empty name keeps the dialog open with the model's warning.
    view.OkButton()->click();
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"You need to enter the Extra Payer Name, as it is spelled "
                                       "on your claims."});
    EXPECT_TRUE(view.isVisible());
    // The blanks around the name are removed on the way to the model, which ends up with "Blue".
    view.NameField()->setText(" Blue ");
    view.PayerList()->setCurrentRow(0);
    view.OkButton()->click();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(model.name, "Blue");
    EXPECT_EQ(model.payerId, "60054");
}

TEST_F(ViewsTest, NameListEditorShowsItsListAndItsButtonsReachTheModel) {
    COrgPersonNameList list;
    // The second argument is the type, 0 for a person and 1 for an organization. The names go in
    // out of order and the window shows them sorted, with the first one selected.
    list.SetAt("ZED", 0);
    list.SetAt("ACME", 1);
    ScriptedOrgPersonNameDialogs names;
    ScriptedImportNameDuplicateQuestion duplicates;
    CNameListEditorDialog model(names, duplicates, files_);
    model.title = "Insured Names";
    // The model works on this list through a pointer, so the list has to outlive it, and the
    // checks below read the results straight from it.
    model.list = &list;
    model.Open();
    CNameListEditorDialogView view(model);
    view.show();
    EXPECT_EQ(view.windowTitle(), "Insured Names");
    EXPECT_EQ(Labels(&view),
              QStringList{"&If not present in this list, a name should be treated as:"});
    EXPECT_EQ(Items(view.DefaultTypeList()), (QStringList{"A person", "An organization"}));
    EXPECT_EQ(view.DefaultTypeList()->currentIndex(), 0);
    EXPECT_EQ(Columns(view.NameList()), (QStringList{"Name", "Type"}));
    EXPECT_EQ(Rows(view.NameList()), (QStringList{"ACME/Organization", "ZED/Person"}));
    EXPECT_EQ(view.NameList()->currentItem()->text(0), "ACME");
    QStringList captions;
    for (QPushButton* b : {view.AddButton(), view.EditButton(), view.DeleteButton(),
                           view.ImportButton(), view.ExportButton(), view.CloseButton()})
        captions << b->text();
    EXPECT_EQ(captions, (QStringList{"&Add...", "&Edit...", "&Delete", "&Import...", "&Export...",
                                     "&Close"}));
    EXPECT_TRUE(view.CloseButton()->isDefault());

    // The type 0 is planned together with the name, and "bob" appears in capitals in its sorted
    // place.
    names.Plan(ScriptedOrgPersonNameDialogs::Enter("bob", 0));
    view.AddButton()->click();
    EXPECT_EQ(Rows(view.NameList()),
              (QStringList{"ACME/Organization", "BOB/Person", "ZED/Person"}));
    EXPECT_EQ(view.NameList()->currentItem()->text(0), "BOB");

    // The Delete key asks, then removes the selected name.
    prompter_.Plan(Answer::Yes);
    view.NameList()->setFocus();
    Type(view.NameList(), Qt::Key_Delete, "\x7f");
    EXPECT_EQ(Rows(view.NameList()), (QStringList{"ACME/Organization", "ZED/Person"}));
    EXPECT_EQ(list.GetCount(), 2u);

    // Esc keeps the default type; "&Close" stores it.
    view.DefaultTypeList()->setCurrentIndex(1);
    // The choice made in the box stays there after Esc but is not stored. The click on Close
    // afterwards takes that same choice into the list, which then reads 1.
    view.reject();
    EXPECT_EQ(list.defaultType, 0);
    view.CloseButton()->click();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(list.defaultType, 1);
}

TEST_F(ViewsTest, DuplicateQuestionShowsFiveAnswersEachWithItsResult) {
    CImportNameDuplicateErrorDialog model;
    model.question = "ACME already exists in the list. Overwrite it?";
    // The results follow the order of the buttons: Yes gives 6, Yes All 64, No 7, No All 65 and
    // Cancel 2. Reordering the buttons means reordering this table.
    const int results[] = {6, 64, 7, 65, 2};
    for (int i = 0; i < 5; ++i) {
        // A click closes the window, so each answer gets a new one.
        CImportNameDuplicateErrorDialogView view(model);
        view.show();
        EXPECT_EQ(view.windowTitle(), "Duplicate Found");
        QStringList labels = Labels(&view);
        EXPECT_TRUE(labels.contains("ACME already exists in the list. Overwrite it?"));
        QStringList captions;
        for (QPushButton* b : view.Buttons())
            captions << b->text();
        EXPECT_EQ(captions, (QStringList{"&Yes", "Yes &All", "&No", "N&o All", "Cancel"}));
        EXPECT_TRUE(view.Buttons()[0]->isDefault());
        view.Buttons()[static_cast<size_t>(i)]->click();
        EXPECT_EQ(view.result(), results[i]);
    }
    CImportNameDuplicateErrorDialogView closed(model);
    closed.show();
    closed.reject();
    // Closing without a button counts as Cancel, so the result is 2 and not the 0 that Qt's
    // Rejected would give.
    EXPECT_EQ(closed.result(), 2);
}

TEST_F(ViewsTest, StoredFilterBecomesQtNameFilters) {
    // The stored form alternates captions and patterns, separated by bars and ended by two. The
    // patterns between the bars are used, not those in the caption, and go into parentheses with
    // blanks instead of semicolons. "*.*" becomes "*", which also matches names without a dot.
    EXPECT_EQ(
        QtNameFilters("Text Files (*.prn; *.txt*.csv)|*.csv; *.prn; *.txt|All Files "
                      "(*.*)|*.*||"),
        (QStringList{"Text Files (*.prn; *.txt*.csv) (*.csv *.prn *.txt)", "All Files (*.*) (*)"}));
}

// Finds a menu entry by its exact text, including the ampersand that marks its shortcut letter. It
// looks one level below the menu bar and does not enter submenus, and it returns null when nothing
// matches, so callers check before using the result.
QAction* MenuAction(QMenuBar* bar, const QString& text) {
    for (QAction* top : bar->actions()) {
        if (top->menu() == nullptr) continue;
        for (QAction* a : top->menu()->actions())
            if (a->text() == text) return a;
    }
    return nullptr;
}

TEST_F(ViewsTest, ResultsDialogShowsTheRunsCountsAndItsButtons) {
    Shell().runType = kRunUb92;
    CErrorsDlg model(12, 3);
    CErrorsDlgView view(model);
    view.show();
    HoldForLooking();
    EXPECT_EQ(view.windowTitle(), "Processing Results");
    EXPECT_EQ(view.findChild<QLabel*>("passed")->text(), "12");
    EXPECT_EQ(view.findChild<QLabel*>("failed")->text(), "3");
    EXPECT_TRUE(Labels(&view).contains("Passed:"));
    EXPECT_TRUE(Labels(&view).contains("Failed:"));
    QStringList visible;
    QPushButton* open = nullptr;
    // The search also finds buttons that are hidden, so visibility is checked for each. That check
    // needs the window to be shown first. The default button is remembered here and must turn out
    // to be the one that opens the summary.
    for (QPushButton* b : view.findChildren<QPushButton*>()) {
        if (b->isVisible()) visible << b->text();
        if (b->isDefault()) open = b;
    }
    // The blank after "Cancel" is part of the caption and is compared too.
    EXPECT_EQ(visible, (QStringList{"&Open the summary file", "&Cancel "}));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "&Open the summary file");
    open->click();
    EXPECT_EQ(view.result(), QDialog::Accepted);
}

TEST_F(ViewsTest, MainWindowDrawsTheModelsMenusToolbarAndStatusBar) {
    corvix::testing::MainWindowParts<corvix::testing::RecordingDialogs> program;
    MainFrameView& window = program.window;
    CTolvaneApp& app = program.app;
    ASSERT_EQ(app.InitInstance("-nochk", kShowNormal), StartResult::RunMessageLoop);
    app.Frame().SetStatusMessage("Ready");
    HoldForLooking();

    EXPECT_EQ(window.windowTitle(), "Pellora Claims Processor");
    EXPECT_TRUE(window.isVisible());
    QStringList menus;
    for (QAction* top : window.menuBar()->actions())
        menus << top->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&View", "&Process", "&Reports", "&Claims", "&Help"}));
    EXPECT_EQ(window.findChild<QToolBar*>()->actions().size(), 19);
    EXPECT_EQ(window.statusBar()->findChildren<QLabel*>().size(), 8);

    QAction* process = MenuAction(window.menuBar(), "&Process HCFA Claims");
    QAction* print = MenuAction(window.menuBar(), "&Print...");
    ASSERT_NE(process, nullptr);
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(process->isEnabled());
    EXPECT_FALSE(print->isEnabled());
    // Setting the frame busy changes the model only. RefreshEnabled carries the new state to the
    // menu actions, which is why it follows each change.
    app.Frame().SetBusy(1);
    window.RefreshEnabled();
    EXPECT_FALSE(process->isEnabled());
    // The busy state has to be lifted before the trigger below, because Qt ignores triggering a
    // disabled action and the driver would not be called.
    app.Frame().SetBusy(0);
    window.RefreshEnabled();

    // The window's Process reaches the driver.
    process->trigger();
    EXPECT_EQ(program.drivers.calls, (std::vector<std::string>{"process 0 batch 0 busy -1"}));

    window.close();
    EXPECT_FALSE(window.isVisible());
}

// A batch run that ends by itself never shows the window and never makes
// its status bar, toolbar or menu bar; the first show makes them, as an
// interactive start has them.
TEST_F(ViewsTest, MainWindowMakesItsToolbarAndMenuBarWhenFirstShown) {
    corvix::testing::MainWindowParts<corvix::testing::RecordingDialogs> program;
    MainFrameView& window = program.window;
    CTolvaneApp& app = program.app;
    // The show mode asks for a normal window, but a batch run with EXIT is over before the window
    // is wanted. The recorded driver calls prove that the run itself took place.
    ASSERT_EQ(app.InitInstance("TEST -nochk BATCHRUN NOSEND EXIT", kShowNormal),
              StartResult::ExitAtOnce);
    ASSERT_FALSE(program.drivers.calls.empty());
    EXPECT_FALSE(window.isVisible());
    // The bars are looked for with findChild, because asking a QMainWindow for its menuBar() or
    // statusBar() makes the bar if there is none, and the test would then create what it says is
    // missing.
    EXPECT_EQ(window.findChild<QToolBar*>(), nullptr);
    EXPECT_EQ(window.findChild<QMenuBar*>(), nullptr);
    EXPECT_EQ(window.findChild<QStatusBar*>(), nullptr);

    window.Show(kShowNormal);
    const QList<QLabel*> panes = window.statusBar()->findChildren<QLabel*>();
    ASSERT_EQ(panes.size(), 8);
    // The panes show the model's texts from the start.
    EXPECT_EQ(panes[3]->text(), "CAP");
    EXPECT_EQ(panes[6]->text(), "00000");
    QStringList menus;
    for (QAction* top : window.menuBar()->actions())
        menus << top->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&View", "&Process", "&Reports", "&Claims", "&Help"}));
    QToolBar* toolbar = window.findChild<QToolBar*>();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->actions().size(), 19);
    EXPECT_FALSE(toolbar->actions().front()->icon().isNull());
    // The buttons share the menu's actions, keys included.
    QAction* process = MenuAction(window.menuBar(), "&Process HCFA Claims");
    ASSERT_NE(process, nullptr);
    // The toolbar holds the very same action object as the menu, not a copy, so enabling or
    // disabling it shows in both places.
    EXPECT_TRUE(toolbar->actions().contains(process));
    window.close();
}

// The splash window is made only when it is asked for.
TEST_F(ViewsTest, SplashOnDemandIsMadeOnlyWhenAskedFor) {
    QWidget parent;
    SplashOnDemand splash(&parent);
    // Raising and destroying before the first Create must neither fail nor make a window.
    splash.Raise();
    splash.Destroy();
    EXPECT_TRUE(parent.findChildren<QDialog*>().isEmpty());
    ASSERT_TRUE(splash.Create());
    const QList<QDialog*> made = parent.findChildren<QDialog*>();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.front()->objectName(), "splash");
    EXPECT_TRUE(made.front()->isVisible());
    // Destroy hides the window, and the next check still reads it through the pointer kept from
    // before, so the object has to survive this call.
    splash.Destroy();
    EXPECT_FALSE(made.front()->isVisible());
    ASSERT_TRUE(splash.Create());
    // Creating again after Destroy must not leave a second window beside the first.
    EXPECT_EQ(parent.findChildren<QDialog*>().size(), 1);
    splash.Destroy();
}

// Ends the application's main loop with 7 after a minute, so that a lost
// quit fails the test instead of hanging it.
class LoopGuard {
public:
    // The timer can fire only while an event loop runs, so an object of this class is made just
    // before exec. The code 7 differs from the 0 of an ordinary quit, so the comparison on exec's
    // result tells the two apart.
    LoopGuard() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        timer_.start(60000);
    }

private:
    // The timer stops when the guard is destroyed at the end of the test, so it cannot end the
    // loop of a later one.
    QTimer timer_;
};

TEST_F(ViewsTest, AQuitSeenByThePumpBeforeTheMainLoopStillEndsIt) {
    QtMessagePump pump(nullptr, nullptr);
    pump.Install();
    // A batch run pumps before the main loop exists.
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    PumpMessages();
    EXPECT_TRUE(pump.QuitSeen());
    LoopGuard guard;
    // A quit given before exec has no effect in Qt, so the pump must remember the one it met and
    // pass it on once the loop runs. If it were lost, the guard would end the loop with 7.
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(ViewsTest, AQuitDuringALongCallLetsTheCallFinishThenEndsTheMainLoop) {
    QtMessagePump pump(nullptr, nullptr);
    pump.Install();
    QWidget window;
    window.show();
    bool finished = false;
    bool openAtTheEnd = false;
    // The call starts from inside the main loop, as a long run started by a menu command would.
    QTimer::singleShot(0, [&] {
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        // The first wait serves the quit that was just posted. The second one shows that waiting
        // still works after the quit has been seen, so the long call can go on to its end.
        WaitPumpingMessages(30);
        WaitPumpingMessages(30);
        // This is recorded while the call is still running, since after exec has returned the
        // window is closed and could no longer tell.
        openAtTheEnd = window.isVisible();
        finished = true;
    });
    LoopGuard guard;
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(openAtTheEnd);
    EXPECT_TRUE(pump.QuitSeen());
    // The main loop's quit closed the window afterwards.
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ViewsTest, OnlyWorkingPumpCallsServeEventsAndIdleWork) {
    // The counter is raised after each comparison, so the first function says yes for the values 0
    // and 10, which are the first and the eleventh call.
    int calls = 0;
    std::vector<int> idleCounts;
    QtMessagePump pump([&calls] { return calls++ % 10 == 0; },
                       [&idleCounts](int count) {
                           // The counts are kept so the test can see how often one call does idle
                           // work. The answer is always true, yet a working call asks just twice,
                           // with 0 and 1.
                           idleCounts.push_back(count);
                           return true;
                       });
    pump.Install();
    int delivered = 0;
    // The queued calls are bound to this object and wait in the event queue until a pump call
    // serves them.
    QObject target;
    for (int i = 0; i < 3; ++i)
        QMetaObject::invokeMethod(
            &target, [&delivered] { ++delivered; }, Qt::QueuedConnection);
    PumpMessages(); // the first call works
    EXPECT_EQ(delivered, 3);
    EXPECT_EQ(idleCounts, (std::vector<int>{0, 1}));
    QMetaObject::invokeMethod(
        &target, [&delivered] { ++delivered; }, Qt::QueuedConnection);
    // The counter runs from 1 to 9 here, so none of these calls works and the queued call stays
    // undelivered, with the total still at 3.
    for (int i = 0; i < 9; ++i)
        PumpMessages(); // calls 2 to 10 do nothing
    EXPECT_EQ(delivered, 3);
    PumpMessages(); // the eleventh works
    EXPECT_EQ(delivered, 4);
}

} // namespace
} // namespace corvix::app

// The application lives in main, so that it and the input devices the typed
// keys create are gone before the program's exit handlers run.
// Listing the tests also starts the application, and the test runner lists
// them without the tests' environment: without a display the views draw
// offscreen rather than ending the program.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The platform variable has to be set before this line, because Qt picks its platform when the
    // application is made. The 0 in the call above keeps a value that is already set, so a real
    // display can still be chosen from outside.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

namespace corvix::app {
namespace {

// The tests below main take part as well, since gtest registers each test during static
// initialization, before main begins.
TEST_F(ViewsTest, StatementsPageShowsItsSettingsAndOkSavesThem) {
    Put("PatStat.ini", "PatStatDir=/print/\r\nPatStatFilename=*.prn\r\nCustomerNumber=123456\r\n"
                       "CreditCardBacking=NO\r\nLabelBoxOverwrite=NO\r\nLabelBoxNb=-1\r\n");
    CPSPropertyPage model(files_);
    CPSPropertyPageView page(model);
    page.show();
    HoldForLooking();
    EXPECT_EQ(page.windowTitle(), "Patient Statements");
    QStringList groups;
    for (const QGroupBox* g : page.findChildren<QGroupBox*>())
        groups << g->title();
    EXPECT_EQ(groups, (QStringList{"File Information", "Data Information"}));
    EXPECT_EQ(Labels(&page),
              (QStringList{"Patient Statements &Directory:", "Patient Statements &File Name:",
                           "&Credit Card Backing:", "Customer &Number:"}));
    EXPECT_EQ(page.DirectoryField()->text(), "/print/");
    EXPECT_EQ(page.FileNameField()->text(), "*.prn");
    EXPECT_EQ(page.CustomerNumberField()->text(), "123456");
    EXPECT_EQ(page.CustomerNumberField()->maxLength(), 6);
    EXPECT_FALSE(page.YesButton()->isChecked());
    EXPECT_TRUE(page.NoButton()->isChecked());
    EXPECT_EQ(page.OverwriteBox()->text(), "&Overwrite Labels In Statements with:");
    ASSERT_EQ(page.LayoutList()->count(), 7);
    EXPECT_EQ(page.LayoutList()->itemText(6), "7: /////Ins. Pending");
    // LabelBoxNb -1 selects nothing, and the list waits for the check box.
    EXPECT_EQ(page.LayoutList()->currentIndex(), -1);
    EXPECT_FALSE(page.LayoutList()->isEnabled());

    // Checked with no layout: the warning, and the page stays open.
    page.OverwriteBox()->click();
    EXPECT_TRUE(page.LayoutList()->isEnabled());
    EXPECT_FALSE(page.Ok());
    ASSERT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_EQ(prompter_.Texts()[0], "If you choose to overwrite the label box number, please "
                                    "select a value in the corresponding combo box.");

    // The chooser returns a file, but the page takes just its directory with the closing slash.
    // The file name field keeps "*.prn", as the reopened page shows.
    files_.Plan(std::string("/stmts/march.txt"));
    page.BrowseButton()->click();
    EXPECT_EQ(page.DirectoryField()->text(), "/stmts/");
    page.YesButton()->click();
    EXPECT_FALSE(page.NoButton()->isChecked());
    page.LayoutList()->setCurrentIndex(4);
    page.CustomerNumberField()->setText("654321");
    ASSERT_TRUE(page.Ok());

    // The saved values load back equal.
    CPSPropertyPage again(files_);
    CPSPropertyPageView reopened(again);
    EXPECT_EQ(reopened.DirectoryField()->text(), "/stmts/");
    EXPECT_EQ(reopened.FileNameField()->text(), "*.prn");
    EXPECT_EQ(reopened.CustomerNumberField()->text(), "654321");
    EXPECT_TRUE(reopened.YesButton()->isChecked());
    EXPECT_TRUE(reopened.OverwriteBox()->isChecked());
    EXPECT_TRUE(reopened.LayoutList()->isEnabled());
    EXPECT_EQ(reopened.LayoutList()->currentIndex(), 4);
}

// The modem list the Communication page sees, with the modems a test names.
struct ListedModems : CommunicationModems {
    std::vector<std::string> entries;
    // Keeps the index of each modem whose setup was asked for, so a test can tell which one the
    // page meant.
    std::vector<size_t> configured;
    bool Initialize() override { return true; }
    std::vector<std::string> List() override { return entries; }
    bool Configure(size_t index) override {
        configured.push_back(index);
        return true;
    }
    void Shutdown() override {}
};

TEST_F(ViewsTest, CommunicationPageHidesThePasswordAndFollowsTheRoute) {
    // The modem is stored by its full text, device included, and has to match an entry of the list
    // to be selected. Here it is the second one.
    Put("Corvlink.ini", "UserID=office7\r\nPassword=pw9\r\nModemType=B (on /dev/ttyS1)\r\n"
                        "RedialAttempts=3\r\nRedialWait=45\r\nSendOverInternet=0\r\n");
    ListedModems modems;
    modems.entries = {"A (on /dev/ttyS0)", "B (on /dev/ttyS1)"};
    CCommunicationPropertyPage model(modems, Path(""));
    CCommunicationPropertyPageView page(model);
    page.show();
    HoldForLooking();
    EXPECT_EQ(page.windowTitle(), "Communication");
    EXPECT_EQ(page.PasswordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page.PasswordField()->text(), "pw9");
    EXPECT_EQ(page.UserIdField()->text(), "office7");
    EXPECT_EQ(page.ModemList()->currentText(), "B (on /dev/ttyS1)");
    EXPECT_EQ(page.RedialAttemptsField()->value(), 3);
    EXPECT_EQ(page.RedialWaitField()->maximum(), 9999);
    // The route decides which controls can be used: by modem, the modem group is enabled and the
    // Configure button is not. Choosing the Internet below turns both around.
    EXPECT_TRUE(page.ModemGroup()->isEnabled());
    EXPECT_FALSE(page.ConfigureButton()->isEnabled());

    page.SetupModemButton()->click();
    // The page passes on the position in the modem list, counted from 0, so modem B is number 1.
    EXPECT_EQ(modems.configured, std::vector<size_t>{1});

    page.InternetBox()->click();
    EXPECT_FALSE(page.ModemGroup()->isEnabled());
    EXPECT_TRUE(page.ConfigureButton()->isEnabled());
    page.RedialWaitField()->setValue(12);
    page.Ok();
    std::string saved = Read("Corvlink.ini");
    // The line ends on both sides make this match a whole line, so a value such as 120 or a longer
    // key name would not pass.
    EXPECT_NE(saved.find("\r\nRedialWait=12\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nSendOverInternet=1\r\n"), std::string::npos) << saved;
    // The modem stays in the file although its group was disabled when the page was saved, so
    // switching back to the modem route finds it again.
    EXPECT_NE(saved.find("\r\nModemType=B (on /dev/ttyS1)\r\n"), std::string::npos) << saved;
    EXPECT_TRUE(prompter_.Texts().empty());
}

TEST_F(ViewsTest, EligibilityPageFillsTheRecommendedValuesAndOkSaves) {
    // The directory is made first, because the settings are saved to a file inside it.
    std::filesystem::create_directories(Path("envapi/bin"));
    // The detection is replaced by a fixed modem, so the recommended device is known and no
    // hardware is needed.
    CEligibilityPropertyPage model([] {
        return std::optional<DetectedModem>(DetectedModem{"Fax 56000", "/dev/ttyS2"});
    });
    CEligibilityPropertyPageView page(model);
    page.show();
    HoldForLooking();
    EXPECT_EQ(page.windowTitle(), "Eligibility");
    ASSERT_EQ(page.ComPortList()->count(), 4);
    EXPECT_EQ(page.BaudRateList()->itemText(2), "9600");
    EXPECT_TRUE(page.ComPortList()->isEditable());
    page.LoadOptimalButton()->click();
    // The device comes from the detected modem, while the speed and the init string are the page's
    // own recommended values.
    EXPECT_EQ(page.ComPortList()->currentText(), "/dev/ttyS2");
    EXPECT_EQ(page.BaudRateList()->currentText(), "9600");
    // The fields are looked up by their caption, ampersand included, so changing a caption also
    // means changing it here.
    EXPECT_EQ(page.Field("I&nit String:")->text(), "AT&F&C1&D2X4");
    page.Field("&Ixo Id:")->setText("IX7");
    page.Ok();
    EXPECT_TRUE(prompter_.Texts().empty());
    EXPECT_NE(Read("envapi/bin/envapi.cfg").find("   ixo id = IX7\r\n"), std::string::npos);
    EXPECT_NE(Read("envapi/bin/envapi.cfg").find("   device = /dev/ttyS2\r\n"), std::string::npos);
}

} // namespace
} // namespace corvix::app
