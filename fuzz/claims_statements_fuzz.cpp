// Feeds a statement form database and a statement print file, both taken
// from the input, through the statement run's steps: load ps_db.dat, build
// the statement list, read every statement and write its records. The input
// is the form database, a line "=====", and the print file. Checks that every
// record written has its fixed width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

#include "claims/editor/patient_statement.h"
#include "claims/editor/ps_insurance_file.h"
#include "claims/editor/ps_options.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"

namespace {

const std::string& ScratchDir() {
    static const testsupport::common::TempDir dir("corvix-statementfuzz");
    return dir.path();
}

// Answers every box with its default and keeps nothing.
class QuietPrompter final : public platform::prompt::Prompter {
public:
    platform::prompt::Answer Ask(std::string_view, std::string_view,
                                 platform::prompt::Buttons buttons,
                                 platform::prompt::Icon) override {
        return platform::prompt::DefaultAnswer(buttons);
    }
};

void CheckRecords(const std::string& path) {
    std::string bytes;
    if (!platform::fs::ReadFile(path, bytes).ok()) return;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) std::abort();
        const std::string_view record(bytes.data() + start, end - start);
        const size_t width = record.substr(0, 2) == "H2" ? 122 : 140;
        // A page number beyond three digits widens H1; nothing else may.
        const bool h1 = record.substr(0, 2) == "H1";
        if (h1 ? record.size() < width : record.size() != width) std::abort();
        start = end + 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvix;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n=====\n");
    if (split == std::string_view::npos) return 0;
    const std::string& dir = ScratchDir();
    testsupport::common::WriteWholeFile(dir + "/ps_db.dat",
                                        std::string(input.substr(0, split + 1)));
    testsupport::common::WriteWholeFile(dir + "/stmt.txt", std::string(input.substr(split + 7)));
    platform::fs::RemoveFile(dir + "/siteIdPS.dat");

    QuietPrompter prompter;
    SetShellPrompter(&prompter);
    Shell().programDir = dir;

    CPatientStatement statement;
    if (statement.LoadFormDatabase(dir) && statement.OpenStatementFile(dir + "/stmt.txt")) {
        PsStatementList list;
        if (statement.BuildStatementList(nullptr, list, dir + "/stmt.txt")) {
            if (list.offsets.size() != list.continuation.size() ||
                list.groupStarts.size() > list.offsets.size() ||
                (!list.offsets.empty() && (list.groupStarts.empty() || list.groupStarts[0] != 0)))
                std::abort();
            CPSOptions options;
            options.CustomerNumber = "123456";
            CPSMedicFile file;
            file.SetDirectory(dir);
            file.SetFileName("ledrio.ldr");
            file.Create();
            if (file.OpenForAppend()) {
                WriteStatementGroups(file, statement, list, options);
                file.Close();
                // A statement of several pages is held back once.
                if (file.HeldBackCount() > list.offsets.size()) std::abort();
                CheckRecords(file.FilePath());
            }
        }
        statement.CloseStatementFile();
    }
    // Each input starts without a transfer file, so none is backed up.
    platform::fs::RemoveFile(dir + "/ledrio.ldr");
    SetShellPrompter(nullptr);
    return 0;
}
