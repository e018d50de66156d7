// The claims processor's small side files of the program folder. The first
// input byte picks the file, the rest is its bytes:
//   0: reportType.dat: every user of the file gets the type of the last
//      pair naming it, read as "%19s %19s" pairs;
//   1: warnings.dat: codes upper-cased, carriers numbers or single letters,
//      an entry without carriers applies to every carrier;
//   2: siteId.dat: load-save-load gives the same sites;
//   3: corvixc.opt, scrambled as the program writes it: load-save-load gives
//      the same counters;
//   4: corvixc.opt as raw bytes, the same check;
//   5: unique.dat: two ids in a row are consecutive numbers (wrapping from
//      99998 to 1) and the file holds the next one.
// The program folder is the target of a scratch tree; nothing else changes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "claims/edits/warnings_data.h"
#include "claims/output/report_type_settings.h"
#include "claims/output/site_list.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"
#include "testsupport/common/files.h"
#include "testsupport/common/fuzz_check.h"
#include "testsupport/common/scratch_tree.h"

namespace {

using corvix::SiteRecord;
using testsupport::common::FuzzCheck;
using testsupport::common::ScratchTree;

const ScratchTree& Tree() {
    static const ScratchTree tree("claims-side-fuzz");
    return tree;
}

bool Space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void ReportTypes(const ScratchTree& tree, std::string_view file) {
    testsupport::common::WriteWholeFile(tree.Target() + "/reportType.dat", file);
    // Reading stops at the old end-of-text byte when only blanks and line
    // ends follow it; the independent reading below does not model that.
    if (file.find('\x1a') != std::string_view::npos) return;
    // The pairs as "%19s %19s" reads them, by an independent reading.
    std::map<std::string, std::string> expected;
    size_t at = 0;
    auto token = [&](std::string& out) {
        while (at < file.size() && Space(file[at]))
            ++at;
        if (at >= file.size()) return false;
        const size_t start = at;
        while (at < file.size() && !Space(file[at]) && at - start < 19)
            ++at;
        out.assign(file.substr(start, at - start));
        return true;
    };
    std::string user, type;
    while (token(user) && token(type))
        if (!corvix::IsBlank(user) && !corvix::IsBlank(type))
            expected[platform::text::UpperAscii(user)] = type;

    corvix::CReportTypeSettings settings(tree.Target());
    for (const auto& [id, text] : expected)
        FuzzCheck(settings.GetForUser(id) == corvix::CReportTypeSettings::ParseType(text));
    FuzzCheck(settings.GetForUser("no such user in the file at all") == 3 ||
              expected.count("NO SUCH USER IN THE FILE AT ALL") == 1);
}

void Warnings(const ScratchTree& tree, std::string_view file) {
    testsupport::common::WriteWholeFile(tree.Target() + "/warnings.dat", file);
    corvix::CWarningsData warnings;
    warnings.Load(tree.Target());
    for (const auto& entry : warnings.Entries()) {
        FuzzCheck(!entry.code.empty());
        for (char c : entry.code)
            FuzzCheck(!(c >= 'a' && c <= 'z') && !Space(c) && c != '#');
        for (const std::string& carrier : entry.carriers)
            FuzzCheck(!carrier.empty() && (carrier.size() == 1 || corvix::IsDigitByte(carrier[0])));
    }
    if (!warnings.Entries().empty() && warnings.Entries().front().carriers.empty())
        FuzzCheck(warnings.Applies(warnings.Entries().front().code, 4321, '*'));
}

void Sites(const ScratchTree& tree, std::string_view file) {
    testsupport::common::WriteWholeFile(tree.Target() + "/siteId.dat", file);
    corvix::CSiteIDListSummary first;
    first.Load();
    FuzzCheck(first.Save());
    // A text file is read up to a 0x1A byte followed by nothing but blanks
    // and line ends (the old end-of-text mark); a site text ending in one is
    // not read back whole, so such files are not compared.
    if (testsupport::common::ReadWholeFile(tree.Target() + "/siteId.dat").find('\x1a') !=
        std::string::npos)
        return;
    corvix::CSiteIDListSummary second;
    second.Load();
    FuzzCheck(first.Sites().size() == second.Sites().size());
    for (size_t i = 0; i < first.Sites().size() && i < second.Sites().size(); ++i) {
        FuzzCheck(first.Sites()[i].id == second.Sites()[i].id);
        // Texts are padded with blanks in the file and trimmed when read,
        // so white space at a text's ends does not come back.
        for (size_t k = 0; k < SiteRecord::kFieldCount; ++k) {
            const std::string_view ws = " \t\n\v\f\r";
            FuzzCheck(platform::text::Trim(first.Sites()[i].texts[k], ws) ==
                      platform::text::Trim(second.Sites()[i].texts[k], ws));
        }
    }
}

void Counters(const ScratchTree& tree, std::string_view file, bool scrambled) {
    if (scrambled)
        corvix::WriteScrambledFile(tree.Target(), corvix::kRunCountersFile, file);
    else
        testsupport::common::WriteWholeFile(
            tree.Target() + "/" + std::string(corvix::kRunCountersFile), file);
    corvix::RunCounters first;
    corvix::LoadRunCounters(first);
    FuzzCheck(corvix::SaveRunCounters(first));
    corvix::RunCounters second;
    second.grandPassed = first.grandPassed == 0 ? 1 : 0; // what the load must replace
    corvix::LoadRunCounters(second);
    FuzzCheck(first == second);
}

int IdNumber(const std::string& id) {
    FuzzCheck(id.size() >= 2 && id[0] == 'H');
    return std::atoi(id.c_str() + 1);
}

int After(int number) {
    const int64_t next = static_cast<int64_t>(number) + 1;
    return next > 99998 || next < 0 ? 1 : static_cast<int>(next);
}

void UniqueIds(const ScratchTree& tree, std::string_view file) {
    testsupport::common::WriteWholeFile(tree.Target() + "/unique.dat", file);
    const std::string first = corvix::NextElectronicFileId("", 1, 16, false, false);
    const std::string second = corvix::NextElectronicFileId("", 1, 16, false, false);
    FuzzCheck(!first.empty() && !second.empty());
    FuzzCheck(IdNumber(second) == After(IdNumber(first)));
    FuzzCheck(testsupport::common::ReadWholeFile(tree.Target() + "/unique.dat") ==
              std::to_string(After(IdNumber(second))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    const ScratchTree& tree = Tree();
    // Boxes take their default answer; the program folder is the target.
    static platform::prompt::ScriptedPrompter prompter;
    corvix::SetShellPrompter(&prompter);
    corvix::Shell().programDir = tree.Target();
    corvix::Shell().dataDir = tree.Target() + "/";
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        ReportTypes(tree, file);
        break;
    case 1:
        Warnings(tree, file);
        break;
    case 2:
        Sites(tree, file);
        break;
    case 3:
        Counters(tree, file, true);
        break;
    case 4:
        Counters(tree, file, false);
        break;
    default:
        UniqueIds(tree, file);
        break;
    }
    tree.AbortOnChangeOutsideTarget();
    tree.ResetTarget();
    return 0;
}
