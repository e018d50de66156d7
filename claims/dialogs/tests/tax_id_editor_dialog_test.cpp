// The HIPAA ID list dialog's model without a display: opening over the
// program directory's files, the two lists, Add, Edit, Delete, import and
// export through a scripted file chooser, and "&Close" against Cancel.
#include "claims/dialogs/tax_id_editor_dialog.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fs/fs.h"
#include "testsupport/claims/insurance_fixture.h"
#include "testsupport/claims/scripted_dialogs.h"

namespace corvix {
namespace {

using testsupport::claims::FileLine;
using testsupport::claims::InsuranceFixture;

using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;
using testsupport::claims::ScriptedFileChooser;
using testsupport::claims::ScriptedIdentificationDialogs;

// Both the damaged and the missing options file must end in this text; it is compared whole, so a
// change of wording in the dialog fails the test.
const std::string kOptionsFailed = "Cannot process before insurance options file is fixed!";

// googletest builds a new fixture for each test, so plans and call records do not carry over. The
// scripted choosers are members and thus outlive the dialogs that the test bodies create on the
// stack and that take them as arguments.
class TaxIdEditorDialogTest : public InsuranceFixture {
protected:
    // A valid insurance options file with the payers MEDICARE (1) and
    // BCBS (4).
    void PutGoodOptions() {
        // The first field is the payer number and the last the name: an id with payer 4 shows as
        // BCBS, while payer 7, listed nowhere, shows as Unknown.
        PutOptions("[insurances]\n1,CARR_MEDICARE,NM,CARR_MEDICARE,NM,DOC,TRUE,C,MEDICARE\n"
                   "4,CARR_MEDICARE,NM,CARR_MEDICARE,NM,DOC,TRUE,C,BCBS\n"
                   "[insurance files]\n" +
                   FileLine() + "\n");
    }
    // Writes ubtaxids.lst with the entries, as the list saves it.
    void PutList(std::vector<CTaxIdInfo> entries) {
        // The bytes come from CTaxIdList itself, so the tests follow the list's format instead of
        // repeating it.
        CTaxIdList list;
        for (CTaxIdInfo& e : entries)
            list.entries.push_back(std::make_unique<CTaxIdInfo>(std::move(e)));
        Put("ubtaxids.lst", list.SaveBytes());
    }
    // The type shows in the upper list as SSN for 0, EIN for 1 and as nothing for 2.
    static CTaxIdInfo Entry(std::string taxId, int32_t type, std::vector<CPinInfo> ids) {
        CTaxIdInfo e;
        e.taxId = std::move(taxId);
        e.taxIdType = type;
        e.secondaryIds = std::move(ids);
        return e;
    }
    // Joins each row into one string so that a whole list compares at once, order included. A type
    // without a text leaves the slash at the end, as in "200000000/".
    static std::vector<std::string> Upper(const CTaxIdEditorDialog& d) {
        std::vector<std::string> out;
        for (const auto& r : d.UpperRows())
            out.push_back(r.taxId + "/" + r.typeText);
        return out;
    }
    // Number, kind and payer name in one string, for example "P1/PIN/BCBS".
    static std::vector<std::string> Lower(const CTaxIdEditorDialog& d) {
        std::vector<std::string> out;
        for (const auto& r : d.LowerRows())
            out.push_back(r.idNumber + "/" + r.kindText + "/" + r.payerName);
        return out;
    }
    // Gives "-" when no row is selected, since a row of -1 must not be turned into an index.
    std::string SelectedTaxId(const CTaxIdEditorDialog& d) const {
        int row = d.SelectedRow();
        return row < 0 ? "-" : d.UpperRows()[static_cast<size_t>(row)].taxId;
    }

    // A dialog call with no plan waiting counts as cancelled; the cancel steps of the tests rely
    // on this.
    ScriptedIdentificationDialogs dialogs_;
    ScriptedFileChooser files_;
};

TEST_F(TaxIdEditorDialogTest, OpensSortedWithTheFirstRowSelected) {
    PutGoodOptions();
    // The entries are stored out of order, so the ascending rows below show that opening sorts
    // them. The ids cover a known payer (4), none (-1) and one missing from the options (7).
    PutList({Entry("300000000", 0, {CPinInfo("U3", -1, CPinInfo::kUpin)}),
             Entry("100000000", 1,
                   {CPinInfo("P1", 4, CPinInfo::kPin), CPinInfo("U1", -1, CPinInfo::kUpin),
                    CPinInfo("P2", 7, CPinInfo::kPin)}),
             Entry("200000000", 2, {CPinInfo("P9", 1, CPinInfo::kPin)})});
    CTaxIdEditorDialog d(dialogs_, files_);
    d.Open();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Upper(d), (std::vector<std::string>{"100000000/EIN", "200000000/", "300000000/SSN"}));
    EXPECT_EQ(d.SelectedRow(), 0);
    // The lower list keeps the entry's own order.
    EXPECT_EQ(Lower(d), (std::vector<std::string>{"P1/PIN/BCBS", "U1/UPIN/Not Applicable",
                                                  "P2/PIN/Unknown"}));
    // The row number counts sorted rows: row 1 is 200000000, the entry stored last.
    d.SelectRow(1);
    EXPECT_EQ(Lower(d), (std::vector<std::string>{"P9/PIN/MEDICARE"}));
    // No row selected: the lower list stays as it was.
    d.SelectRow(-1);
    EXPECT_EQ(d.SelectedRow(), -1);
    EXPECT_EQ(Lower(d), (std::vector<std::string>{"P9/PIN/MEDICARE"}));
}

TEST_F(TaxIdEditorDialogTest, BadOptionsLeaveAnEmptyPayerListAndTheDialogOpens) {
    // The insurances line is well formed; the bad line under the files section alone is enough to
    // empty the payer list, so payer 1 shows as Unknown and not as MEDICARE.
    PutOptions("[insurances]\n1,CARR_MEDICARE,NM,CARR_MEDICARE,NM,DOC,TRUE,C,MEDICARE\n"
               "[insurance files]\nnot,a,file,line\n");
    PutList({Entry("100000000", 1, {CPinInfo("P1", 1, CPinInfo::kPin)})});
    CTaxIdEditorDialog d(dialogs_, files_);
    d.Open();
    ASSERT_FALSE(Boxes().empty());
    // Just the last box is fixed here; boxes that loading the options may show before it are left
    // open.
    EXPECT_EQ(Boxes().back(), kOptionsFailed);
    EXPECT_EQ(prompter_.History().back().buttons, Buttons::Ok);
    EXPECT_TRUE(d.Payers().entries.empty());
    EXPECT_EQ(Upper(d), std::vector<std::string>{"100000000/EIN"});
    EXPECT_EQ(Lower(d), std::vector<std::string>{"P1/PIN/Unknown"});

    // A missing options file is refused the same way.
    prompter_ = {};
    std::filesystem::remove(Path("insUb92.opt"));
    // The prompter was reset above, so a box found after this Open belongs to the second dialog.
    CTaxIdEditorDialog missing(dialogs_, files_);
    missing.Open();
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back(), kOptionsFailed);
    EXPECT_EQ(Lower(missing), std::vector<std::string>{"P1/PIN/Unknown"});
}

TEST_F(TaxIdEditorDialogTest, DamagedListOpensEmptyAndCloseReplacesIt) {
    PutGoodOptions();
    // The length is passed because the bytes hold a zero, at which a plain C string would end.
    Put("ubtaxids.lst", std::string("\x01\x00\xFF", 3));
    CTaxIdEditorDialog d(dialogs_, files_);
    d.Open();
    ASSERT_EQ(Boxes().size(), 1u);
    // A search that may match at position 0 alone is a test for a prefix; the error detail after
    // the blank line is not compared.
    EXPECT_EQ(
        Boxes()[0].rfind("An error occurred while trying to load the list of Tax IDs!\n\n", 0), 0u);
    EXPECT_TRUE(Upper(d).empty());
    EXPECT_EQ(d.SelectedRow(), -1);
    EXPECT_TRUE(d.Close());
    // An empty list is saved as two zero bytes, so the three damaged ones are gone.
    EXPECT_EQ(Read("ubtaxids.lst"), std::string(2, '\0'));
}

TEST_F(TaxIdEditorDialogTest, AddRefusesAnExistingTaxId) {
    PutGoodOptions();
    PutList({Entry("50000000A", 1, {CPinInfo("U5", -1, CPinInfo::kUpin)})});
    CTaxIdEditorDialog d(dialogs_, files_);
    d.Open();
    // The dialog opens empty with EIN, the payers lent; its row search
    // ignores case.
    dialogs_.PlanId([&](CEditIdDialog& id) {
        EXPECT_EQ(id.Title(), "Add ID Association");
        EXPECT_EQ(id.taxIdType, CTaxIdInfo::kEin);
        EXPECT_TRUE(id.secondaryIds.empty());
        EXPECT_EQ(id.payers, &d.Payers());
        // EnterId returns a script, which is run at once on the open dialog. One plan can thus
        // check the opening state first and then fill in the values, and the script's result
        // becomes the dialog's.
        return ScriptedIdentificationDialogs::EnterId("50000000a", 0,
                                                      {CPinInfo("X", -1, CPinInfo::kUpin)})(id);
    });
    d.Add();
    // The message quotes the tax id as typed, with the small a, not as it is stored.
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"The Tax ID '50000000a' already exists. Hilight the "
                                       "Tax ID and click Edit to modify it."});
    EXPECT_EQ(prompter_.History()[0].icon, Icon::Information);
    EXPECT_EQ(Upper(d), std::vector<std::string>{"50000000A/EIN"});
    // The refused id X was not merged into the existing entry.
    EXPECT_EQ(d.List().entries[0]->secondaryIds.size(), 1u);

    // A new tax id is appended with the dialog's ids and selected.
    dialogs_.PlanId([](CEditIdDialog& id) {
        id.taxId = "12345";
        id.taxIdType = CTaxIdInfo::kSsn;
        id.Add(); // through the PIN dialog
        return id.Ok();
    });
    // Planned before Add, because the script above runs inside it and its id.Add() then asks for a
    // PIN. The typed "pin4" comes back in capitals.
    dialogs_.PlanPin(ScriptedIdentificationDialogs::EnterPin("pin4", CPinInfo::kPin, 4));
    d.Add();
    // Rows are sorted but entries are not: "12345" is row 0 and yet entries[1], where it was
    // appended.
    EXPECT_EQ(Upper(d), (std::vector<std::string>{"12345/SSN", "50000000A/EIN"}));
    EXPECT_EQ(d.List().entries[1]->taxId, "12345");
    EXPECT_EQ(SelectedTaxId(d), "12345");
    EXPECT_EQ(Lower(d), std::vector<std::string>{"PIN4/PIN/BCBS"});

    // Cancel adds nothing.
    d.Add();
    EXPECT_EQ(d.List().GetSize(), 2u);
}

TEST_F(TaxIdEditorDialogTest, EditTakesTheDialogsValuesOnlyOnOk) {
    PutGoodOptions();
    PutList({Entry("100000000", 1, {CPinInfo("U1", -1, CPinInfo::kUpin)}),
             Entry("200000000", 0, {CPinInfo("U2", -1, CPinInfo::kUpin)})});
    CTaxIdEditorDialog d(dialogs_, files_);
    d.Open();
    // Here sorted and stored order agree, so row 1 is also entries[1].
    d.SelectRow(1);
    dialogs_.PlanId([](CEditIdDialog& id) {
        EXPECT_EQ(id.Title(), "Edit ID Association");
        EXPECT_EQ(id.taxId, "200000000");
        EXPECT_EQ(id.taxIdType, CTaxIdInfo::kSsn);
        id.secondaryIds.clear(); // the dialog works on copies
        return false;
    });
    d.Edit();
    EXPECT_EQ(d.List().entries[1]->secondaryIds.size(), 1u);

    // Edit does not check the new tax id against the other entries.
    dialogs_.PlanId([](CEditIdDialog& id) {
        id.taxId = "100000000";
        id.taxIdType = CTaxIdInfo::kEin;
        id.secondaryIds.push_back(CPinInfo("P1", 1, CPinInfo::kPin));
        return id.Ok();
    });
    d.Edit();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Upper(d), (std::vector<std::string>{"100000000/EIN", "100000000/EIN"}));
    // The new id follows the existing one; the dialog was filled with the entry's ids before the
    // script added to them.
    EXPECT_EQ(d.List().entries[1]->secondaryIds,
              (std::vector<CPinInfo>{CPinInfo("U2", -1, CPinInfo::kUpin),
                                     CPinInfo("P1", 1, CPinInfo::kPin)}));
    // Both rows now read the same, so the tax id cannot tell which is selected. The row number and
    // the lower list, which begins with U2, show that it is still the edited entry.
    EXPECT_EQ(d.SelectedRow(), 1);
    EXPECT_EQ(Lower(d), (std::vector<std::string>{"U2/UPIN/Not Applicable", "P1/PIN/MEDICARE"}));
}

TEST_F(TaxIdEditorDialogTest, DeleteSelectsTheSamePositionOrTheNewLast) {
    PutGoodOptions();
    PutList({Entry("300000000", 0, {CPinInfo("U3", -1, CPinInfo::kUpin)}),
             Entry("100000000", 1, {CPinInfo("U1", -1, CPinInfo::kUpin)}),
             Entry("200000000", 1, {CPinInfo("U2", -1, CPinInfo::kUpin)})});
    CTaxIdEditorDialog d(dialogs_, files_);
    d.Open();
    d.SelectRow(1);
    // After No the entry and the selection stay, so the next Delete asks about the same tax id
    // again.
    prompter_.Plan(Answer::No);
    d.Delete();
    EXPECT_EQ(d.List().GetSize(), 3u);

    prompter_.Plan(Answer::Yes);
    d.Delete(); // the middle row: the row now at its position
    EXPECT_EQ(Upper(d), (std::vector<std::string>{"100000000/EIN", "300000000/SSN"}));
    EXPECT_EQ(SelectedTaxId(d), "300000000");
    EXPECT_EQ(Lower(d), std::vector<std::string>{"U3/UPIN/Not Applicable"});

    prompter_.Plan(Answer::Yes);
    d.Delete(); // the last row: the new last row
    // Row 1 was deleted out of two, so the selection falls back to row 0.
    EXPECT_EQ(SelectedTaxId(d), "100000000");
    EXPECT_EQ(Lower(d), std::vector<std::string>{"U1/UPIN/Not Applicable"});

    prompter_.Plan(Answer::Yes);
    d.Delete(); // the only row: both lists empty
    EXPECT_EQ(d.SelectedRow(), -1);
    EXPECT_TRUE(Lower(d).empty());
    d.Delete(); // nothing selected: nothing asked
    // Five calls of Delete, four questions: the refused one counts, the one without a selection
    // does not.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "Do you really want to delete Tax ID '200000000' from the list?",
                           "Do you really want to delete Tax ID '200000000' from the list?",
                           "Do you really want to delete Tax ID '300000000' from the list?",
                           "Do you really want to delete Tax ID '100000000' from the list?"}));
    EXPECT_EQ(prompter_.History()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(prompter_.History()[0].icon, Icon::Question);
}

TEST_F(TaxIdEditorDialogTest, CancelDropsEveryChangeAndCloseSaves) {
    PutGoodOptions();
    PutList({Entry("100000000", 1, {CPinInfo("U1", -1, CPinInfo::kUpin)}),
             Entry("200000000", 0, {CPinInfo("U2", -1, CPinInfo::kUpin)})});
    const std::string before = Read("ubtaxids.lst");
    // One line brings a new tax id, the other a further id for an entry that is already in the
    // list.
    Put("in.csv", "SSN,300000000,UPIN,U3\r\nEIN,100000000,PIN,P1,4\r\n");

    // Import, add and delete; then Cancel.
    auto edit = [&](CTaxIdEditorDialog& d) {
        files_.Plan(Path("in.csv"));
        d.Import();
        dialogs_.PlanId(ScriptedIdentificationDialogs::EnterId(
            "400000000", 1, {CPinInfo("U4", -1, CPinInfo::kUpin)}));
        d.Add();
        // After the import and the add the rows are 100000000, 200000000, 300000000 and 400000000,
        // so row 1 is 200000000.
        d.SelectRow(1);
        prompter_.Plan(Answer::Yes);
        d.Delete();
    };
    {
        CTaxIdEditorDialog d(dialogs_, files_);
        d.Open();
        edit(d);
        EXPECT_EQ(Upper(d),
                  (std::vector<std::string>{"100000000/EIN", "300000000/SSN", "400000000/EIN"}));
        d.Cancel();
    }
    // Compared byte for byte: neither the import nor the other changes may have reached the file.
    EXPECT_EQ(Read("ubtaxids.lst"), before);
    {
        CTaxIdEditorDialog d(dialogs_, files_);
        d.Open();
        EXPECT_EQ(Upper(d), (std::vector<std::string>{"100000000/EIN", "200000000/SSN"}));
        // The same changes, closed with "&Close", are in the file.
        edit(d);
        EXPECT_TRUE(d.Close());
    }
    CTaxIdList saved;
    ASSERT_TRUE(saved.Load());
    ASSERT_EQ(saved.GetSize(), 3u);
    EXPECT_EQ(saved.entries[0]->taxId, "100000000");
    // The imported PIN joined the existing entry, behind its UPIN, and made no second entry for
    // the tax id.
    EXPECT_EQ(saved.entries[0]->secondaryIds,
              (std::vector<CPinInfo>{CPinInfo("U1", -1, CPinInfo::kUpin),
                                     CPinInfo("P1", 4, CPinInfo::kPin)}));
    EXPECT_EQ(saved.entries[1]->taxId, "300000000");
    EXPECT_EQ(saved.entries[2]->taxId, "400000000");
}

TEST_F(TaxIdEditorDialogTest, CloseShowsAFailedSaveAndKeepsThePreviousFile) {
    PutGoodOptions();
    PutList({Entry("100000000", 1, {CPinInfo("U1", -1, CPinInfo::kUpin)})});
    const std::string before = Read("ubtaxids.lst");
    CTaxIdEditorDialog d(dialogs_, files_);
    d.Open();
    // The list must differ from the file, or an unchanged file would prove nothing after the
    // failed save.
    prompter_.Plan(Answer::Yes);
    d.Delete();
    // A result other than 0 is the error the operation fails with. Writes alone fail, as on a full
    // disk.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        return op == platform::fs::Op::Write ? ENOSPC : 0;
    });
    // Not an ASSERT: that would leave the test here on failure, with the hook still set.
    EXPECT_FALSE(d.Close());
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(Read("ubtaxids.lst"), before);
    // The last box is taken because the question from Delete comes before it.
    EXPECT_EQ(
        Boxes().back().rfind("An error occurred while trying to save the list of Tax IDs!\n\n", 0),
        0u);
}

TEST_F(TaxIdEditorDialogTest, ImportAndExportGoThroughTheFileChooser) {
    PutGoodOptions();
    CTaxIdEditorDialog d(dialogs_, files_);
    d.Open();
    d.Import(); // the chooser is cancelled: nothing happens
    // A cancelled import returns before any log is written.
    EXPECT_FALSE(Has("import.log"));
    ASSERT_EQ(files_.Calls().size(), 1u);
    // Copied, since later calls add to the record and the filter is compared with the export's
    // further down.
    const FileChooserSpec open = files_.Calls()[0].spec;
    EXPECT_EQ(files_.Calls()[0].kind, "open");
    EXPECT_EQ(open.title, "Import");
    EXPECT_EQ(open.defaultExtension, "csv");
    EXPECT_EQ(open.filter,
              "Text Files (*.prn; *.txt*.csv)|*.csv; *.prn; *.txt|All Files (*.*)|*.*||");
    EXPECT_TRUE(open.mustExist);

    // An import with a warning offers the log; the rows are refilled with
    // the first one selected.
    Put("in.csv", "EIN,200000000,UPIN,b\nSSN,100000000,PIN,a,1\nSSN,100000000,PIN,A,1\n");
    files_.Plan(Path("in.csv"));
    prompter_.Plan(Answer::No);
    d.Import();
    EXPECT_EQ(Upper(d), (std::vector<std::string>{"100000000/SSN", "200000000/EIN"}));
    EXPECT_EQ(d.SelectedRow(), 0);
    EXPECT_EQ(Lower(d), std::vector<std::string>{"A/PIN/MEDICARE"});
    // The one box is the import's, so opening without a list file showed none.
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].text,
              "File import completed with warnings. See " + TaxIdImportLogPath() +
                  " for details.\n\nWould you like to view this file now?");
    EXPECT_EQ(prompter_.History()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(prompter_.History()[0].icon, Icon::Warning);
    EXPECT_FALSE(Has("ubtaxids.lst")); // only "&Close" saves

    d.Export(); // cancelled
    files_.Plan(Path("out.csv"));
    d.Export();
    // Cancelled calls are recorded too: two imports and two exports, the last at index 3.
    ASSERT_EQ(files_.Calls().size(), 4u);
    const FileChooserSpec save = files_.Calls()[3].spec;
    EXPECT_EQ(files_.Calls()[3].kind, "save");
    EXPECT_EQ(save.title, "Export");
    EXPECT_EQ(save.defaultExtension, "csv");
    EXPECT_EQ(save.filter, open.filter);
    EXPECT_TRUE(save.overwritePrompt);
    // The export keeps the list's order and not that of the sorted rows, ends lines with CR LF
    // although the import had bare line feeds, and leaves out the payer field for a UPIN.
    EXPECT_EQ(Read("out.csv"), "EIN,200000000,UPIN,B\r\nSSN,100000000,PIN,A,1\r\n");
}

} // namespace
} // namespace corvix
