// Feeds option files, rule files, id pictures and ZIP archives (all of which
// reach the practice from the provider) to the option-file reader, the rule
// lists, the picture matcher and the ZIP member reader.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "claims/shell/field_rules.h"
#include "claims/shell/option_file_reader.h"
#include "claims/shell/zip_member.h"
#include "testsupport/common/temp_dir.h"

namespace {

const std::string& ScratchDir() {
    static const testsupport::common::TempDir dir("corvix-optfuzz");
    return dir.path();
}

void Write(const std::string& name, std::string_view bytes) {
    testsupport::common::WriteWholeFile(ScratchDir() + "/" + name, bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvix;
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    switch (selector % 3) {
    case 0: {
        // An id picture and a value, split at the first line feed.
        size_t cut = input.find('\n');
        std::string_view picture = input.substr(0, cut);
        std::string_view value =
            cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
        std::string explanation;
        int result = MatchIdPicture(value, picture, explanation);
        if (result != 0 && result != 1) std::abort();
        break;
    }
    case 1: {
        // A rule file, then every rule checked against the value in its own
        // name and explained.
        Write("fuzz.rules", input);
        CFieldRuleList list("fuzz.rules", "Fuzz Rules");
        list.Load(ScratchDir(), false);
        std::string message;
        SetPinRuleLists(&list, &list);
        for (const auto& item : list.Items()) {
            list.CheckValue(item->GetName(), item->GetName(), item->Number());
            list.GetRuleText(item->GetName(), item->Number());
            CheckProviderPinFormat(item->Number(), item->GetName(), item->Rule(), selector,
                                   message);
        }
        SetPinRuleLists(nullptr, nullptr);
        COptionFileReader reader(ScratchDir(), "fuzz.rules", "Fuzz Rules", false);
        reader.Open();
        reader.CountSectionLines("street abbreviations");
        reader.FindSection("[unit abbreviations]");
        for (int guard = 0; reader.ReadLine() != kOptionFileEnd; ++guard)
            if (guard > 1000000) std::abort();
        break;
    }
    case 2: {
        // A ZIP archive that should hold the rule file.
        Write("zipped.rules", input);
        std::string contents, error;
        if (ReadZipMember(ScratchDir() + "/zipped.rules", "zipped.rules", contents, error,
                          1 << 16) &&
            contents.size() > (1 << 16))
            std::abort();
        CFieldRuleList list("zipped.rules", "Fuzz Rules");
        list.Load(ScratchDir(), true);
        break;
    }
    }
    return 0;
}
