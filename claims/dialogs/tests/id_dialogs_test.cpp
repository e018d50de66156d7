// The identification dialogs' models without a display: the PIN dialog's
// start, kind rule and OK, the Identification dialog's list, duplicate
// tests, deletion and OK rules, and the digits-only field.
#include "claims/dialogs/edit_id_dialog.h"
#include "claims/dialogs/edit_numeric.h"
#include "claims/dialogs/edit_pin_dialog.h"

#include <gtest/gtest.h>

#include "testsupport/claims/insurance_fixture.h"
#include "testsupport/claims/scripted_dialogs.h"

namespace corvix {
namespace {

using testsupport::claims::InsuranceFixture;

using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;
using testsupport::claims::ScriptedIdentificationDialogs;

// The message boxes raised by either dialog are read back through prompter_, which comes from
// InsuranceFixture along with the rest of the set-up. Google Test builds a new fixture object for
// each test, so payers, planned steps and recorded boxes do not carry over between tests.
class IdDialogsTest : public InsuranceFixture {
protected:
    void SetUp() override {
        InsuranceFixture::SetUp();
        // The entries are out of alphabetical order and mixed in case, so position and key cannot
        // be confused. Sorted ignoring case they become AETNA (key 9), bcbs (key 4), MEDICARE (key
        // 1); a plain byte comparison would put bcbs last.
        payers_.entries = {{"MEDICARE", 1}, {"bcbs", 4}, {"AETNA", 9}};
    }
    // The rows as "id/kind/payer" texts in row order.
    static std::vector<std::string> RowTexts(const CEditIdDialog& d) {
        std::vector<std::string> out;
        for (const auto& r : d.Rows())
            out.push_back(r.idNumber + "/" + r.kindText + "/" + r.payerName);
        return out;
    }
    // Returns a dialog that is already started. The fields are filled before Start(), because
    // Start() takes the title and the rows from what they hold at that moment. The payer list is
    // passed as a pointer, may be null, and has to outlive the returned dialog, as does dialogs_.
    CEditIdDialog IdDialog(std::vector<CPinInfo> ids, const CPinInfo::CPayerInfoList* payers) {
        CEditIdDialog d(dialogs_);
        d.taxId = "123456789";
        d.secondaryIds = std::move(ids);
        d.payers = payers;
        d.Start();
        return d;
    }

    CPinInfo::CPayerInfoList payers_;
    // Plays the user in the PIN dialog. A step given to PlanPin receives the CEditPinDialog that
    // Add() or Edit() opens and returns true for OK or false for Cancel; with no step planned the
    // dialog counts as cancelled.
    ScriptedIdentificationDialogs dialogs_;
};

// Start() tells a new id from an existing one by whether idNumber is filled, and this decides both
// the title and whether payerKey is looked up in the sorted items.
TEST_F(IdDialogsTest, PinDialogStartsWithItsTitleAndPayer) {
    CEditPinDialog add;
    add.payers = &payers_;
    add.payerKey = 4;
    add.Start();
    EXPECT_EQ(add.Title(), "Add Secondary ID");
    ASSERT_EQ(add.PayerItems().size(), 3u);
    // Sorted ignoring case, each item with its key; a new id gets the first.
    EXPECT_EQ(add.PayerItems()[0].name, "AETNA");
    EXPECT_EQ(add.PayerItems()[1].name, "bcbs");
    EXPECT_EQ(add.PayerItems()[1].key, 4);
    EXPECT_EQ(add.PayerItems()[2].name, "MEDICARE");
    // Key 4 would be item 1, but with idNumber empty the key set above has no effect on the
    // selection.
    EXPECT_EQ(add.selectedPayer, 0);

    CEditPinDialog edit;
    edit.payers = &payers_;
    edit.idNumber = "P1";
    edit.payerKey = 1;
    edit.Start();
    EXPECT_EQ(edit.Title(), "Edit Secondary ID");
    // payerKey 1 belongs to MEDICARE, which is first in payers_ but third after sorting. The
    // selection is a position in PayerItems(), not a key.
    EXPECT_EQ(edit.selectedPayer, 2);

    CEditPinDialog unknownPayer;
    unknownPayer.payers = &payers_;
    unknownPayer.idNumber = "P1";
    unknownPayer.payerKey = 77;
    unknownPayer.Start();
    // Key 77 is not in the list, so the selection falls back to the first item instead of staying
    // empty.
    EXPECT_EQ(unknownPayer.selectedPayer, 0);

    // With payers left unset there is nothing to select, and -1 stands for no selection.
    CEditPinDialog noPayers;
    noPayers.Start();
    EXPECT_TRUE(noPayers.PayerItems().empty());
    EXPECT_EQ(noPayers.selectedPayer, -1);
}

// The same dialog object is confirmed several times, so each step starts from the text, kind and
// selection the previous one left.
TEST_F(IdDialogsTest, PinDialogOkFollowsTheKind) {
    CEditPinDialog d;
    d.payers = &payers_;
    d.Start();
    EXPECT_TRUE(d.PayerEnabled());
    // Blanks alone count as no number: the text is trimmed before it is tested for being empty.
    d.SetIdText("   ");
    EXPECT_FALSE(d.Ok());
    // After a refusal, focus names the field the user has to correct.
    EXPECT_EQ(d.focus, CEditPinDialog::Field::IdNumber);
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].text, "You must supply an ID Number.");
    EXPECT_EQ(prompter_.History()[0].buttons, Buttons::Ok);

    d.SetIdText(" ab-1 ");
    // ChoosePayer takes a position. Position 1 is bcbs, and Ok() turns it into key 4 and the
    // payer's name.
    d.ChoosePayer(1);
    ASSERT_TRUE(d.Ok());
    EXPECT_EQ(d.idNumber, "AB-1"); // upper case, trimmed
    EXPECT_EQ(d.idKind, CPinInfo::kPin);
    EXPECT_EQ(d.payerKey, 4);
    EXPECT_EQ(d.payerName, "bcbs");

    // A payer was selected; switching to UPIN still stores no payer.
    d.ChooseKind(CPinInfo::kUpin);
    EXPECT_FALSE(d.PayerEnabled());
    ASSERT_TRUE(d.Ok());
    // A key of -1 means no payer. It is stored because of the kind, whatever the selection holds.
    EXPECT_EQ(d.payerKey, -1);
    EXPECT_EQ(d.payerName, "Not Applicable");
    // Ok() drops the payer from the result but leaves the selection alone, so the choice of bcbs
    // is still there if the kind changes back.
    EXPECT_EQ(d.selectedPayer, 1);

    // With an empty payer list a PIN is still taken, with no payer.
    CEditPinDialog none;
    none.Start();
    none.SetIdText("P9");
    ASSERT_TRUE(none.Ok());
    EXPECT_EQ(none.payerKey, -1);
    // A PIN without a payer gets an empty name, which keeps it apart from the "Not Applicable" of
    // a UPIN.
    EXPECT_EQ(none.payerName, "");
}

TEST_F(IdDialogsTest, IdDialogListsSortedRowsAndSelectsTheFirst) {
    CEditIdDialog add(dialogs_);
    add.Start();
    EXPECT_EQ(add.Title(), "Add ID Association");
    EXPECT_EQ(add.taxIdType, CTaxIdInfo::kEin);
    // An empty list has no row to select, so the selected row is -1 instead of 0.
    EXPECT_EQ(add.SelectedRow(), -1);

    // The ids go in as z9, B2, a1 and are shown as a1, B2, z9, since sorting ignores case. Key 50
    // is missing from payers_, which gives "Unknown", while a UPIN shows "Not Applicable" because
    // it has no payer at all.
    CEditIdDialog d =
        IdDialog({CPinInfo("z9", 1, CPinInfo::kPin), CPinInfo("B2", -1, CPinInfo::kUpin),
                  CPinInfo("a1", 50, CPinInfo::kPin)},
                 &payers_);
    EXPECT_EQ(d.Title(), "Edit ID Association");
    EXPECT_EQ(RowTexts(d), (std::vector<std::string>{"a1/PIN/Unknown", "B2/UPIN/Not Applicable",
                                                     "z9/PIN/MEDICARE"}));
    EXPECT_EQ(d.SelectedRow(), 0);
    // A row's index is the id's place in secondaryIds. The first row, a1, was passed third, hence
    // 2; code that treated the row number as that place would change the wrong id.
    EXPECT_EQ(d.Rows()[0].index, 2u);

    // With no payer list every PIN's payer shows "Unknown".
    CEditIdDialog bare = IdDialog({CPinInfo("P", 1, CPinInfo::kPin)}, nullptr);
    EXPECT_EQ(RowTexts(bare), (std::vector<std::string>{"P/PIN/Unknown"}));
}

// Add() runs the PIN dialog and then compares the result with the ids it holds. Number, kind and
// payer must all be equal for a refusal, so a difference in one of them is enough for the id to be
// added.
TEST_F(IdDialogsTest, AddRefusesTheSameIdKindAndPayer) {
    struct Case {
        const char* name;
        CPinInfo existing;
        // What the scripted user does in the PIN dialog that Add() opens.
        ScriptedIdentificationDialogs::PinStep entered;
        std::string message; // empty: added
    };
    // In the first case "p1" becomes "P1" in the PIN dialog and so meets the existing P1 for payer
    // 1. In the last case the existing "p1" keeps its small letter, because upper-casing applies
    // to typed text, and the exact comparison finds no match.
    const Case cases[] = {
        {"same PIN for the payer", CPinInfo("P1", 1, CPinInfo::kPin),
         ScriptedIdentificationDialogs::EnterPin("p1", CPinInfo::kPin, 1),
         "The PIN P1 for MEDICARE already exists."},
        {"same PIN without a known payer", CPinInfo("P1", -1, CPinInfo::kPin),
         [](CEditPinDialog& d) {
             d.SetIdText("P1");
             // Removes the selection although the list has three payers, so Ok() stores key -1
             // like the existing PIN, and the message speaks of an Unknown Payer.
             d.ChoosePayer(-1);
             return d.Ok();
         },
         "The PIN P1 for an Unknown Payer already exists."},
        {"same UPIN", CPinInfo("U1", -1, CPinInfo::kUpin),
         ScriptedIdentificationDialogs::EnterPin("u1", CPinInfo::kUpin),
         "The UPIN U1 already exists."},
        {"UPIN beside a PIN of that number", CPinInfo("X1", 1, CPinInfo::kPin),
         ScriptedIdentificationDialogs::EnterPin("X1", CPinInfo::kUpin), ""},
        {"same PIN for another payer", CPinInfo("P1", 1, CPinInfo::kPin),
         ScriptedIdentificationDialogs::EnterPin("P1", CPinInfo::kPin, 4), ""},
        {"ids compare exactly", CPinInfo("p1", 1, CPinInfo::kPin),
         ScriptedIdentificationDialogs::EnterPin("P1", CPinInfo::kPin, 1), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the boxes of the previous case; the checks below count from an empty history.
        prompter_ = {};
        CEditIdDialog d = IdDialog({c.existing}, &payers_);
        // The step has to be planned before Add(), which uses it up while it runs.
        dialogs_.PlanPin(c.entered);
        d.Add();
        if (c.message.empty()) {
            EXPECT_TRUE(prompter_.History().empty());
            ASSERT_EQ(d.secondaryIds.size(), 2u);
            // The new id's row is selected.
            EXPECT_EQ(d.Rows()[static_cast<size_t>(d.SelectedRow())].index, 1u);
            EXPECT_EQ(d.focus, CEditIdDialog::Field::SecondaryIds);
        } else {
            ASSERT_EQ(prompter_.History().size(), 1u);
            EXPECT_EQ(prompter_.History()[0].text, c.message);
            EXPECT_EQ(prompter_.History()[0].icon, Icon::Information);
            // A refused id leaves the list exactly as it was, with the existing entry unchanged.
            EXPECT_EQ(d.secondaryIds, std::vector<CPinInfo>{c.existing});
        }
    }

    // The PIN dialog opens for a new PIN without a payer; Cancel adds nothing.
    CEditIdDialog d = IdDialog({}, &payers_);
    // The expectations run inside the step, while the PIN dialog is open, because its starting
    // values can be seen only there. Returning false plays Cancel.
    dialogs_.PlanPin([](CEditPinDialog& p) {
        EXPECT_EQ(p.Title(), "Add Secondary ID");
        EXPECT_EQ(p.idKind, CPinInfo::kPin);
        EXPECT_EQ(p.payerKey, -1);
        return false;
    });
    d.Add();
    EXPECT_TRUE(d.secondaryIds.empty());
}

// The rows sort to P1, U1, U2 while secondaryIds holds U1, U2, P1, so row 0 stands for
// secondaryIds[2] throughout this test.
TEST_F(IdDialogsTest, EditChecksTheOtherIdsOnly) {
    CEditIdDialog d =
        IdDialog({CPinInfo("U1", -1, CPinInfo::kUpin), CPinInfo("U2", -1, CPinInfo::kUpin),
                  CPinInfo("P1", 1, CPinInfo::kPin)},
                 &payers_);
    // A copy taken before the first edit; refused and unchanged edits must both leave the list
    // equal to it.
    const std::vector<CPinInfo> before = d.secondaryIds;
    d.SelectRow(1); // U1
    // Editing a UPIN into another UPIN's number is refused with that number.
    dialogs_.PlanPin([](CEditPinDialog& p) {
        EXPECT_EQ(p.Title(), "Edit Secondary ID");
        EXPECT_EQ(p.idNumber, "U1");
        p.SetIdText("u2");
        return p.Ok();
    });
    d.Edit();
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"The UPIN U2 already exists."});
    EXPECT_EQ(d.secondaryIds, before);

    // Confirming it unchanged is no duplicate of itself.
    dialogs_.PlanPin([](CEditPinDialog& p) { return p.Ok(); });
    d.Edit();
    // Still the one box from the refused edit above: the id being edited is left out of the
    // duplicate test.
    EXPECT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_EQ(d.secondaryIds, before);

    // The PIN switched to a UPIN drops its payer; its row follows.
    d.SelectRow(0); // P1
    dialogs_.PlanPin([](CEditPinDialog& p) {
        EXPECT_EQ(p.selectedPayer, 2); // MEDICARE, key 1
        p.ChooseKind(CPinInfo::kUpin);
        return p.Ok();
    });
    d.Edit();
    // The edited id is replaced at its own place in secondaryIds, so the list's order does not
    // change.
    EXPECT_EQ(d.secondaryIds[2], CPinInfo("P1", -1, CPinInfo::kUpin));
    EXPECT_EQ(RowTexts(d)[0], "P1/UPIN/Not Applicable");
    EXPECT_EQ(d.SelectedRow(), 0);

    // Cancel changes nothing.
    d.Edit();
    // No step was planned for this last Edit(), which the scripted dialogs treat as Cancel.
    EXPECT_EQ(d.secondaryIds[2], CPinInfo("P1", -1, CPinInfo::kUpin));
}

TEST_F(IdDialogsTest, DeleteAsksAndSelectsTheSamePositionOrTheLast) {
    // Key 4 is bcbs, but key 8 is not in payers_, so C appears as "Unknown" both in its row and in
    // the question.
    CEditIdDialog d = IdDialog({CPinInfo("A", -1, CPinInfo::kUpin),
                                CPinInfo("B", 4, CPinInfo::kPin), CPinInfo("C", 8, CPinInfo::kPin)},
                               &payers_);
    d.SelectRow(1);
    prompter_.Plan(Answer::No);
    d.Delete();
    EXPECT_EQ(d.secondaryIds.size(), 3u);
    prompter_.Plan(Answer::Yes);
    d.Delete();
    EXPECT_EQ(RowTexts(d), (std::vector<std::string>{"A/UPIN/Not Applicable", "C/PIN/Unknown"}));
    // Removing B from row 1 moves C up into row 1, and the selection stays at that position.
    EXPECT_EQ(d.SelectedRow(), 1);
    prompter_.Plan(Answer::Yes);
    d.Delete(); // the last row: the new last row is selected
    EXPECT_EQ(d.SelectedRow(), 0);
    prompter_.Plan(Answer::Yes);
    d.Delete();
    EXPECT_EQ(d.SelectedRow(), -1);
    d.Delete(); // nothing selected: nothing asked
    // Five calls to Delete() leave four questions. B is asked about twice because the first answer
    // was No, and the question for a UPIN has no "for" part, as a UPIN has no payer.
    EXPECT_EQ(
        prompter_.Texts(),
        (std::vector<std::string>{"Do you really want to delete PIN B for bcbs from the list?",
                                  "Do you really want to delete PIN B for bcbs from the list?",
                                  "Do you really want to delete PIN C for Unknown from the list?",
                                  "Do you really want to delete UPIN A from the list?"}));
    EXPECT_EQ(prompter_.History()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(prompter_.History()[0].icon, Icon::Question);
}

// Each refused case breaks one rule and meets the others, so its message and focus can come from
// that rule alone.
TEST_F(IdDialogsTest, OkRules) {
    struct Case {
        const char* name;
        std::string taxId;
        // 0 and 1 are the two types Ok() accepts here; 2 plays the state in which neither is
        // chosen.
        int32_t type;
        bool withId;
        std::string message; // empty: accepted
        CEditIdDialog::Field focus;
    };
    const Case cases[] = {
        {"no tax id", "", 1, true, "You must enter a Tax ID.", CEditIdDialog::Field::TaxId},
        {"no type", "123456789", 2, true, "You must select the type of Tax ID.",
         CEditIdDialog::Field::TaxIdType},
        {"no secondary id", "123456789", 0, false,
         "You must provide one or more secondary IDs to be associated with the Tax ID.",
         CEditIdDialog::Field::SecondaryIds},
        {"five digits pass", "12345", 0, true, "", CEditIdDialog::Field::None},
        {"nine digits, EIN", "123456789", 1, true, "", CEditIdDialog::Field::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter_ = {};
        CEditIdDialog d(dialogs_);
        d.Start();
        // The fields are set after Start(), so the id pushed below has no row. Ok() still counts
        // it, since it judges the fields and not the rows.
        d.taxId = c.taxId;
        d.taxIdType = c.type;
        if (c.withId) d.secondaryIds.push_back(CPinInfo("U", -1, CPinInfo::kUpin));
        EXPECT_EQ(d.Ok(), c.message.empty());
        EXPECT_EQ(prompter_.Texts(), c.message.empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.message});
        EXPECT_EQ(d.focus, c.focus);
    }
}

// All 256 byte values are tried. The counter is an int because a char could not reach 256 and the
// loop would not end.
TEST_F(IdDialogsTest, NumericFieldPassesDigitsAndBackspaceOnly) {
    std::string passed;
    for (int c = 0; c < 256; ++c)
        if (CEditNumeric::PassesTypedCharacter(static_cast<char>(c)))
            passed.push_back(static_cast<char>(c));
    // The bytes are tried in rising order, so backspace (8) comes before the digits (48 to 57).
    EXPECT_EQ(passed, "\b0123456789");
    // Letters from a to z are raised and the byte 0xE9 passes through unchanged. The character
    // after \xe9 must not be a hexadecimal digit, or the escape would take it in; z is none.
    EXPECT_EQ(CEditPinDialog::UpperCaseField("ab-1\xe9z"), "AB-1\xe9Z");
}

} // namespace
} // namespace corvix
