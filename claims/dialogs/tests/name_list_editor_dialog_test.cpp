// The "Name List" dialog's model: rows over the list, adding, editing and
// deleting through the scripted "Name" dialog, import with its questions
// answered from a table, export, and what Close and Cancel keep.
#include "claims/dialogs/name_list_editor_dialog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "testsupport/claims/scripted_dialogs.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using platform::prompt::Answer;
using platform::prompt::Icon;
using D = CImportNameDuplicateErrorDialog;
using NameSteps = testsupport::claims::ScriptedOrgPersonNameDialogs;

// Flattens the list to "NAME|type;" entries in its own order. Together with RowsOf it lets a test
// compare what is stored with what is displayed, which are kept separately.
std::string Names(const COrgPersonNameList& list) {
    std::string s;
    for (const auto& [name, type] : list.Names())
        s += name + "|" + std::to_string(type) + ";";
    return s;
}

// The same for the displayed rows, with the type as its word: "ACME/Organization;".
std::string RowsOf(const CNameListEditorDialog& d) {
    std::string s;
    for (const auto& row : d.Rows())
        s += row.name + "/" + row.typeText + ";";
    return s;
}

// This and the next two are openings of import questions. The box continues with the offending
// line, or with the unknown type word alone, and ends with kContinue.
const char kMoreColumns[] = "There are more than two columns in the import file!\n\n";
const char kLessColumns[] = "There are less than two columns in the import file!\n\n";
const char kUnknownType[] = "An unknown name type keyword was found in the import file!\n\n";
const char kContinue[] = "\n\nWould you like to continue importing this file?";

// The editor works directly on list_ through a pointer, so names added, edited or deleted are in
// list_ at once. The three scripted objects stand in for the dialogs it opens, and a test plans
// their answers before the call that needs them.
class NameListEditorTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        editor_.list = &list_;
    }
    // Runs one import from start to end. The file is written and the chooser's answer planned
    // first, because Import() asks for the path and reads the file within the same call.
    void Import(const std::string& csv) {
        Put("in.csv", csv);
        files_.Plan(Path("in.csv"));
        editor_.Open();
        editor_.Import();
    }

    COrgPersonNameList list_;
    NameSteps names_;
    testsupport::claims::ScriptedImportNameDuplicateQuestion duplicates_;
    testsupport::claims::ScriptedFileChooser files_;
    // Declared last because it is built from the three scripted members above, and members are
    // constructed in the order of their declaration.
    CNameListEditorDialog editor_{names_, duplicates_, files_};
};

TEST_F(NameListEditorTest, OpenShowsSortedRowsAndTheDefaultType) {
    list_.SetAt("ZED", 0);
    list_.SetAt("acme", 1);
    list_.SetAt("BOB", 0);
    list_.defaultType = 1;
    editor_.Open();
    EXPECT_EQ(editor_.title, "Name List");
    // Sorting ignores case; by byte value "acme" would come after ZED.
    EXPECT_EQ(RowsOf(editor_), "acme/Organization;BOB/Person;ZED/Person;");
    EXPECT_EQ(editor_.SelectedRow(), 0);
    EXPECT_EQ(editor_.DefaultTypeIndex(), 1);
}

TEST_F(NameListEditorTest, AddRefusesANameInTheListAndCancelKeepsAddedNamesButNotTheDefault) {
    list_.SetAt("ACME", 1);
    editor_.Open();
    // The name is typed in small letters and stored as DOE JOHN.
    names_.Plan(NameSteps::Enter("doe john", 0));
    editor_.Add();
    EXPECT_EQ(names_.titles, std::vector<std::string>{"Add Name"});
    EXPECT_EQ(RowsOf(editor_), "ACME/Organization;DOE JOHN/Person;");
    // The new name is selected at its sorted place, row 1, after ACME.
    EXPECT_EQ(editor_.SelectedRow(), 1);

    // "acme" becomes ACME before the comparison and so meets the existing name. The types differ,
    // and the message names both: the existing Organization and the entered Person.
    names_.Plan(NameSteps::Enter("acme", 0));
    editor_.Add();
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"The name 'ACME' already exists in the list. If you would "
                                       "like to change the type of the name from an Organization "
                                       "to a Person, hilight the name, and click Edit."});
    // The refused entry did not change ACME's type, which is still 1.
    EXPECT_EQ(Names(list_), "ACME|1;DOE JOHN|0;");

    // An empty name leaves OK disabled: the dialog cannot confirm.
    names_.Plan(NameSteps::Enter("", 0));
    editor_.Add();
    EXPECT_EQ(list_.GetCount(), 2u);

    // The chosen default type stays in the dialog until Close() writes it to the list. Names are
    // stored as they are added, so Cancel() gives up the default alone.
    editor_.ChooseDefaultType(1);
    editor_.Cancel();
    EXPECT_EQ(list_.defaultType, 0);
    EXPECT_EQ(Names(list_), "ACME|1;DOE JOHN|0;");
    editor_.Open();
    editor_.ChooseDefaultType(1);
    editor_.Close();
    EXPECT_EQ(list_.defaultType, 1);
}

TEST_F(NameListEditorTest, EditRenamesOrRetypesTheSelectedName) {
    list_.SetAt("ACME", 1);
    list_.SetAt("BOB", 0);
    list_.SetAt("CARL", 0);
    editor_.Open();
    editor_.SelectRow(1);
    // The name stays the same and only its type changes; Edit() does not treat the name as a
    // duplicate of itself.
    names_.Plan(NameSteps::Enter("BOB", 1));
    editor_.Edit();
    EXPECT_EQ(names_.titles, std::vector<std::string>{"Edit Name"});
    EXPECT_EQ(RowsOf(editor_), "ACME/Organization;BOB/Organization;CARL/Person;");

    names_.Plan(NameSteps::Enter("ZOE", 0));
    editor_.Edit();
    EXPECT_EQ(RowsOf(editor_), "ACME/Organization;CARL/Person;ZOE/Person;");
    // ZOE sorts after CARL, so the row moves from 1 to 2 and the selection moves with it.
    EXPECT_EQ(editor_.SelectedRow(), 2);
    EXPECT_EQ(Names(list_), "ACME|1;CARL|0;ZOE|0;");

    // Renamed onto a name in the list: one entry with the new type, two rows.
    names_.Plan(NameSteps::Enter("ACME", 0));
    editor_.Edit();
    EXPECT_EQ(Names(list_), "ACME|0;CARL|0;");
    EXPECT_EQ(RowsOf(editor_), "ACME/Organization;ACME/Person;CARL/Person;");
}

TEST_F(NameListEditorTest, DeleteSelectsTheRowAtItsPlaceOrTheNewLast) {
    list_.SetAt("A", 0);
    list_.SetAt("B", 0);
    list_.SetAt("C", 0);
    editor_.Open();
    // C is the last row. With it gone, position 2 no longer exists and the selection steps back to
    // row 1.
    editor_.SelectRow(2);
    prompter_.Plan(Answer::Yes);
    editor_.Delete();
    EXPECT_EQ(prompter_.History().back().text, "Do you really want to delete 'C' from the list?");
    EXPECT_EQ(prompter_.History().back().icon, Icon::Question);
    EXPECT_EQ(editor_.SelectedRow(), 1);
    editor_.SelectRow(0);
    prompter_.Plan(Answer::No);
    editor_.Delete();
    EXPECT_EQ(Names(list_), "A|0;B|0;");
    prompter_.Plan(Answer::Yes);
    editor_.Delete();
    EXPECT_EQ(RowsOf(editor_), "B/Person;");
    // Deleting row 0 moves B up into it, so the selected position stays the same while the name
    // under it changes.
    EXPECT_EQ(editor_.SelectedRow(), 0);
}

TEST_F(NameListEditorTest, ImportTable) {
    struct Case {
        const char* name;
        std::string before; // names already in the list, each as type 0
        std::string csv;
        // Answers to the message boxes about bad lines, used in order.
        std::vector<Answer> boxes;
        // Answers to the question about names already in the list, used in order; they are
        // separate from the boxes above.
        std::vector<int> duplicates;
        std::string names;
        std::vector<std::string> texts;
        // How often the duplicate question was asked. An All answer settles the later duplicates
        // without asking, which shows in this count.
        size_t questions;
    };
    // A comma inside quotes belongs to the name, so "c, d" is one field. Blanks around fields are
    // trimmed and a blank line is passed over without a question. Ending an import by No or Cancel
    // keeps what was read before it: B stays in the last case, while c is not reached. With No,
    // Yes, No All, only B is overwritten: A stays 0, B becomes 1, C stays 0.
    const std::vector<Case> cases = {
        {"three fields asks 'more'; Yes skips only that line",
         "",
         "a,Person\r\nb,Person,x\r\n\"c, d\",organization\r\n",
         {Answer::Yes},
         {},
         "A|0;C, D|1;",
         {kMoreColumns + std::string("b,Person,x") + kContinue},
         0},
        {"one field asks 'less'; No ends the import",
         "",
         "  a  ,  Person  \r\n   \r\nlone\r\nb,Person\r\n",
         {Answer::No},
         {},
         "A|0;",
         {kLessColumns + std::string("lone") + kContinue},
         0},
        {"type words ignore case", "", "a,ORGANIZATION\r\nb,person\r\n", {}, {}, "A|1;B|0;", {}, 0},
        {"Yes All at the first duplicate overwrites all three",
         "A B C",
         "a,Organization\r\nb,Organization\r\nc,Organization\r\n",
         {},
         {D::kYesAll},
         "A|1;B|1;C|1;",
         {},
         1},
        {"No at the first duplicate asks again at the second",
         "A B C",
         "a,Organization\r\nb,Organization\r\nc,Organization\r\n",
         {},
         {D::kNo, D::kYes, D::kNoAll},
         "A|0;B|1;C|0;",
         {},
         3},
        {"an unknown type answered Yes leaves the name unchanged",
         "A",
         "a,Robot\r\nb,Person\r\n",
         {Answer::Yes},
         {D::kYes},
         "A|0;B|0;",
         {kUnknownType + std::string("Robot") + kContinue},
         1},
        {"Cancel ends the import",
         "A",
         "b,Organization\r\na,Organization\r\nc,Organization\r\n",
         {},
         {D::kCancel},
         "A|0;B|1;",
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COrgPersonNameList list;
        std::string before = c.before;
        // Each letter is a name of its own and the blanks merely separate them: "A B C" gives
        // three names.
        for (char n : before)
            if (n != ' ') list.SetAt(std::string(1, n), 0);
        testsupport::claims::ScriptedImportNameDuplicateQuestion duplicates;
        for (int d : c.duplicates)
            duplicates.Plan(d);
        // The answers are loaded in advance, one for each box the case expects.
        platform::prompt::ScriptedPrompter prompter(c.boxes);
        SetShellPrompter(&prompter);
        testsupport::claims::ScriptedFileChooser files;
        Put("in.csv", c.csv);
        files.Plan(Path("in.csv"));
        CNameListEditorDialog editor(names_, duplicates, files);
        editor.list = &list;
        editor.Open();
        editor.Import();
        EXPECT_EQ(Names(list), c.names);
        EXPECT_EQ(prompter.Texts(), c.texts);
        EXPECT_EQ(duplicates.questions.size(), c.questions);
        // After an import the selection is on the first row, wherever the imported names were
        // sorted in.
        EXPECT_EQ(editor.SelectedRow(), list.GetCount() ? 0 : -1);
        // The rows show what the list holds.
        std::string rows;
        // Rebuilds the expected rows from the list, so an import that updated the list without
        // refreshing the display would fail here.
        for (const auto& [name, type] : list.Names())
            rows += name + "/" + std::string(CNameListEditorDialog::TypeText(type)) + ";";
        EXPECT_EQ(RowsOf(editor), rows);
        ASSERT_EQ(files.Calls().size(), 1u);
        EXPECT_EQ(files.Calls()[0].spec.title, "Import");
        EXPECT_EQ(files.Calls()[0].spec.filter, CNameListEditorDialog::kImportFilter);
        EXPECT_TRUE(files.Calls()[0].spec.mustExist);
    }
    // The shell would otherwise still point to the last case's prompter, which ended with the
    // loop.
    SetShellPrompter(&prompter_);
}

TEST_F(NameListEditorTest, TheDuplicateQuestionNamesTheName) {
    list_.SetAt("ACME", 0);
    duplicates_.Plan(D::kYes);
    Import("acme,Organization\r\n");
    // The question shows the upper-case name as the list holds it, not "acme" as written in the
    // file.
    EXPECT_EQ(duplicates_.questions,
              std::vector<std::string>{"ACME already exists in the list. Overwrite it?"});
    EXPECT_EQ(RowsOf(editor_), "ACME/Organization;");
}

TEST_F(NameListEditorTest, ExportWritesCrLfLinesThatImportBack) {
    list_.SetAt("DOE JOHN", 0);
    list_.SetAt("ACME, INC", 1);
    list_.SetAt("ODD", 7);
    files_.Plan(Path("out.csv"));
    editor_.Open();
    EXPECT_TRUE(editor_.Export());
    // Names are quoted even when they hold no comma, and type words are left bare. Type 7 has no
    // word of its own and is written as Organization.
    EXPECT_EQ(Read("out.csv"),
              "\"ACME, INC\",Organization\r\n\"DOE JOHN\",Person\r\n\"ODD\",Organization\r\n");
    ASSERT_EQ(files_.Calls().size(), 1u);
    EXPECT_EQ(files_.Calls()[0].spec.title, "Export");
    EXPECT_EQ(files_.Calls()[0].spec.filter, CNameListEditorDialog::kExportFilter);
    EXPECT_TRUE(files_.Calls()[0].spec.overwritePrompt);

    // A second list and editor start empty, so each imported name is new and no duplicate question
    // has to be planned.
    COrgPersonNameList back;
    CNameListEditorDialog again(names_, duplicates_, files_);
    again.list = &back;
    files_.Plan(Path("out.csv"));
    again.Open();
    again.Import();
    // The 7 of ODD comes back as 1, because the file carries the word and not the number.
    EXPECT_EQ(Names(back), "ACME, INC|1;DOE JOHN|0;ODD|1;");
    EXPECT_TRUE(prompter_.Texts().empty());
}

TEST_F(NameListEditorTest, NamesHoldingQuotesExportSoThatTheyImportBackTheSame) {
    list_.SetAt("SAY \"HI\" CLINIC", 1);
    list_.SetAt("\"", 0);
    list_.SetAt("A\"\",B", 1);
    files_.Plan(Path("out.csv"));
    editor_.Open();
    EXPECT_TRUE(editor_.Export());
    // A quote inside a name is doubled and the whole name is put in quotes. A name of one quote
    // thus becomes four: two for the doubled quote and two around it. In the second name the two
    // inner quotes become four, and the comma after them stays part of the name.
    EXPECT_EQ(Read("out.csv"), "\"\"\"\",Person\r\n\"A\"\"\"\",B\",Organization\r\n"
                               "\"SAY \"\"HI\"\" CLINIC\",Organization\r\n");

    COrgPersonNameList back;
    CNameListEditorDialog again(names_, duplicates_, files_);
    again.list = &back;
    files_.Plan(Path("out.csv"));
    again.Open();
    again.Import();
    EXPECT_EQ(Names(back), Names(list_));
    EXPECT_TRUE(prompter_.Texts().empty());
}

TEST_F(NameListEditorTest, FileFailuresAreShownAndKeepWhatWasImported) {
    list_.SetAt("A", 0);
    // Makes each open fail with EIO, whatever the path, while other operations go through.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        return op == platform::fs::Op::Open ? EIO : 0;
    });
    files_.Plan(Path("out.csv"));
    editor_.Open();
    EXPECT_FALSE(editor_.Export());
    Put("in.csv", "b,Person\r\n");
    files_.Plan(Path("in.csv"));
    editor_.Import();
    // Cleared before the checks, since a failing ASSERT returns at once and would leave the hook
    // set for later tests.
    platform::fs::SetFaultHook(nullptr);
    // One box for the failed export and one for the failed import, in that order.
    ASSERT_EQ(prompter_.History().size(), 2u);
    EXPECT_EQ(prompter_.History()[0].icon, Icon::Error);
    EXPECT_FALSE(prompter_.History()[0].text.empty());
    EXPECT_FALSE(Has("out.csv"));
    // The failed import added nothing, and the name that was there before is still in place.
    EXPECT_EQ(Names(list_), "A|0;");
}

} // namespace
} // namespace corvix
