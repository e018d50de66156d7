// The comma-separated imports of the setup: the tax-id list and a person and
// organisation name list. The first input byte picks the import, the rest is
// the file. What an import took is exported, imported into an empty list and
// exported again: the second import finds nothing to refuse or ask about,
// and both exports are the same bytes (the name list's also the same names).
// The program folder, where the import log goes, is the target of a scratch
// tree; nothing else changes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "claims/dialogs/name_list_editor_dialog.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/org_person_name_list.h"
#include "claims/tables/tax_id_csv.h"
#include "claims/tables/tax_id_list.h"
#include "platform/prompt/prompt.h"
#include "testsupport/claims/scripted_dialogs.h"
#include "testsupport/common/files.h"
#include "testsupport/common/fuzz_check.h"
#include "testsupport/common/scratch_tree.h"

namespace {

using testsupport::common::FuzzCheck;
using testsupport::common::ReadWholeFile;
using testsupport::common::ScratchTree;

const ScratchTree& Tree() {
    static const ScratchTree tree("csv-import-fuzz");
    return tree;
}

// A text file is read up to a 0x1A byte followed by nothing but blanks and
// line ends (the old end-of-text mark), so an exported value ending in one
// is not read back whole; such exports are not compared.
bool EndsTextEarly(const std::string& path) {
    return ReadWholeFile(path).find('\x1a') != std::string::npos;
}

void TaxIds(const ScratchTree& tree, const std::string& in) {
    corvix::CPinInfo::CPayerInfoList payers;
    payers.entries = {{"MEDICARE", 1}, {"BCBS", 4}};
    corvix::CTaxIdList first;
    if (!corvix::ImportTaxIds(first, payers, in).completed) return;
    const std::string out1 = tree.Target() + "/out1.csv";
    FuzzCheck(corvix::ExportTaxIds(first, out1));
    if (EndsTextEarly(out1)) return;
    corvix::CTaxIdList second;
    const corvix::TaxIdImportResult again = corvix::ImportTaxIds(second, payers, out1);
    FuzzCheck(again.completed && again.errors == 0);
    const std::string out2 = tree.Target() + "/out2.csv";
    FuzzCheck(corvix::ExportTaxIds(second, out2));
    FuzzCheck(ReadWholeFile(out1) == ReadWholeFile(out2));
}

void NameList(const ScratchTree& tree, const std::string& in,
              platform::prompt::ScriptedPrompter& prompter) {
    testsupport::claims::ScriptedOrgPersonNameDialogs names;
    testsupport::claims::ScriptedImportNameDuplicateQuestion duplicates;
    testsupport::claims::ScriptedFileChooser files;
    corvix::COrgPersonNameList first;
    corvix::CNameListEditorDialog editor(names, duplicates, files);
    editor.list = &first;
    editor.Open();
    if (!editor.ImportFrom(in)) return;
    const std::string out1 = tree.Target() + "/out1.csv";
    FuzzCheck(editor.ExportTo(out1));
    if (EndsTextEarly(out1)) return;

    const size_t asked = prompter.Texts().size();
    const size_t duplicatesAsked = duplicates.questions.size();
    corvix::COrgPersonNameList second;
    corvix::CNameListEditorDialog again(names, duplicates, files);
    again.list = &second;
    again.Open();
    FuzzCheck(again.ImportFrom(out1));
    FuzzCheck(prompter.Texts().size() == asked);
    FuzzCheck(duplicates.questions.size() == duplicatesAsked);
    FuzzCheck(second.Names() == first.Names());
    const std::string out2 = tree.Target() + "/out2.csv";
    FuzzCheck(again.ExportTo(out2));
    FuzzCheck(ReadWholeFile(out1) == ReadWholeFile(out2));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    const ScratchTree& tree = Tree();
    // Questions take their default answer; the program folder is the target.
    platform::prompt::ScriptedPrompter prompter;
    corvix::SetShellPrompter(&prompter);
    corvix::Shell().programDir = tree.Target();
    const std::string in = tree.Target() + "/in.csv";
    testsupport::common::WriteWholeFile(
        in, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (data[0] % 2 == 0)
        TaxIds(tree, in);
    else
        NameList(tree, in, prompter);
    corvix::SetShellPrompter(nullptr);
    tree.AbortOnChangeOutsideTarget();
    tree.ResetTarget();
    return 0;
}
