// idlist: inspects and fills a practice's HIPAA ID list (ubtaxids.lst).
//   idlist dump FILE        prints each entry: tax id, type and secondary ids
//   idlist import DIR CSV   loads DIR's list and insurance options, imports
//                           the CSV, saves the list and prints import.log
//   idlist export DIR CSV   writes DIR's list to the CSV
//   idlist names-dump FILE  prints a name list's default type, then one
//                           "name|type" line per name
//   idlist names-import DIR ROLE CSV [--overwrite|--skip]
//                           loads the role's name list of DIR, imports the
//                           CSV as the name list editor does (every
//                           duplicate overwritten or skipped, other
//                           questions answered Yes), saves the list and
//                           prints it as names-dump does
// Boxes the list shows are printed on stderr. Exit status: 0 on success,
// 1 on a failure, 2 bad usage.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "claims/dialogs/dialog_runners.h"
#include "claims/dialogs/import_name_duplicate_dialog.h"
#include "claims/dialogs/name_list_editor_dialog.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/org_person_name_list.h"
#include "claims/tables/pin_info.h"
#include "claims/tables/tax_id_csv.h"
#include "claims/tables/tax_id_list.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"
#include "platform/serialization/archive.h"

namespace {

using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

// Prints each box on stderr; a question is answered No, since nobody is
// there to open the log.
class StderrPrompter final : public platform::prompt::Prompter {
public:
    Answer Ask(std::string_view text, std::string_view, Buttons buttons, Icon) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        return buttons == Buttons::YesNo ? Answer::No : platform::prompt::DefaultAnswer(buttons);
    }
};

// Prints each box on stderr and answers a question Yes: a names import goes
// on past odd lines and unknown types, skipping them.
class YesPrompter final : public platform::prompt::Prompter {
public:
    Answer Ask(std::string_view text, std::string_view, Buttons buttons, Icon) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        return buttons == Buttons::YesNo ? Answer::Yes : platform::prompt::DefaultAnswer(buttons);
    }
};

// Every duplicate gets the same answer.
class FixedDuplicateAnswer final : public corvix::ImportNameDuplicateQuestion {
public:
    explicit FixedDuplicateAnswer(int answer) : answer_(answer) {}
    int Ask(corvix::CImportNameDuplicateErrorDialog&) override { return answer_; }

private:
    int answer_;
};

// The import runs without windows: no name dialog and no chooser opens.
class NoDialogs final : public corvix::OrgPersonNameDialogs, public corvix::FileChooser {
public:
    bool RunName(corvix::COrgPersonNameDialog&) override { return false; }
    std::optional<std::string> ChooseOpen(const corvix::FileChooserSpec&) override {
        return std::nullopt;
    }
    std::optional<std::string> ChooseSave(const corvix::FileChooserSpec&) override {
        return std::nullopt;
    }
};

void PrintNames(const corvix::COrgPersonNameList& list) {
    std::printf("%d\n", list.defaultType);
    for (const auto& [name, type] : list.Names())
        std::printf("%s|%d\n", name.c_str(), type);
}

int Usage() {
    std::fprintf(stderr, "usage: idlist dump FILE\n"
                         "       idlist import DIR CSV\n"
                         "       idlist export DIR CSV\n"
                         "       idlist names-dump FILE\n"
                         "       idlist names-import DIR ROLE CSV [--overwrite|--skip]\n");
    return 2;
}

int Dump(const std::string& file) {
    std::string bytes;
    platform::fs::Status st = platform::fs::ReadFile(file, bytes);
    if (!st) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), st.message.c_str());
        return 1;
    }
    corvix::CTaxIdList list;
    try {
        list.LoadBytes(bytes);
    } catch (const platform::serialization::ArchiveError& e) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
        return 1;
    }
    for (const auto& e : list.entries) {
        std::printf("%s %d %s\n", e->taxId.c_str(), e->taxIdType,
                    std::string(corvix::TaxIdTypeText(e->taxIdType)).c_str());
        for (const corvix::CPinInfo& p : e->secondaryIds)
            std::printf("  %s %s payer=%d\n", std::string(corvix::PinKindText(p.idKind)).c_str(),
                        p.idNumber.c_str(), p.payerKey);
    }
    return 0;
}

int NamesDump(const std::string& file) {
    std::string bytes;
    platform::fs::Status st = platform::fs::ReadFile(file, bytes);
    if (!st) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), st.message.c_str());
        return 1;
    }
    corvix::COrgPersonNameList list;
    try {
        list.LoadBytes(bytes);
    } catch (const platform::serialization::ArchiveError& e) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
        return 1;
    }
    PrintNames(list);
    return 0;
}

int NamesImport(int argc, char** argv) {
    const std::string_view roleText = argv[3];
    if (roleText.size() != 1 || corvix::COrgPersonNameList::RoleFileName(roleText[0] - '0').empty())
        return Usage();
    const int role = roleText[0] - '0';
    int duplicates = corvix::CImportNameDuplicateErrorDialog::kYesAll;
    if (argc == 6) {
        const std::string_view answer = argv[5];
        if (answer == "--skip")
            duplicates = corvix::CImportNameDuplicateErrorDialog::kNoAll;
        else if (answer != "--overwrite")
            return Usage();
    }
    YesPrompter prompter;
    corvix::SetShellPrompter(&prompter);
    corvix::Shell().programDir = argv[2];
    corvix::COrgPersonNameList list;
    if (!list.Load(role)) return 1;
    NoDialogs dialogs;
    FixedDuplicateAnswer answer(duplicates);
    corvix::CNameListEditorDialog editor(dialogs, answer, dialogs);
    editor.list = &list;
    editor.Open();
    const bool imported = editor.ImportFrom(argv[4]);
    if (!list.Save()) return 1;
    PrintNames(list);
    return imported ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string_view command = argv[1];
    if (command == "dump" && argc == 3) return Dump(argv[2]);
    if (command == "names-dump" && argc == 3) return NamesDump(argv[2]);
    if (command == "names-import" && (argc == 5 || argc == 6)) return NamesImport(argc, argv);
    if ((command != "import" && command != "export") || argc != 4) return Usage();
    StderrPrompter prompter;
    corvix::SetShellPrompter(&prompter);
    corvix::Shell().programDir = argv[2];
    std::string csv = argv[3];
    corvix::CTaxIdList list;
    if (!list.Load()) return 1;
    if (command == "export") return corvix::ExportTaxIds(list, csv) ? 0 : 1;

    // A practice whose options do not load still imports its UPINs, as the
    // editor does; PIN lines then name unknown insurances.
    corvix::CPinInfo::CPayerInfoList payers;
    payers.LoadFromInsuranceOptions();
    corvix::TaxIdImportResult result = corvix::ImportTaxIds(list, payers, csv);
    bool saved = list.Save();
    std::string log;
    if (platform::fs::ReadFile(corvix::TaxIdImportLogPath(), log))
        std::fwrite(log.data(), 1, log.size(), stdout);
    return result.completed && saved ? 0 : 1;
}
