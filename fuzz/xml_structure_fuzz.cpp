// Loads arbitrary bytes as an XML structure description section: the load
// must succeed or fail cleanly, never read past the section, overrun or
// allocate without bound. A description that loads has every lookup of
// every target run.
#include "mapper/docs/xml_parser_file.h"
#include "mapper/docs/xml_utils.h"

#include "testsupport/common/temp_dir.h"

#include <cstdint>
#include <string>
#include <string_view>

using mapper::docs::CXMLParserFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const testsupport::common::TempDir scratch("xml-structure-fuzz");
    static const std::string path = scratch / "section.bin";
    // The first byte picks the mapping file's string forms (before 1.5, 1.5,
    // 1.6); the rest is the section, followed in the file by a few bytes that
    // lie beyond the section's end.
    if (size == 0) return 0;
    static const int32_t kVersions[] = {0x10004, 0x10005, 0x10006};
    const int32_t version = kVersions[data[0] % 3];
    const std::string_view section(reinterpret_cast<const char*>(data) + 1, size - 1);
    testsupport::common::WriteWholeFile(path, std::string(section) + std::string(64, '\x7F'));

    mapper::values::QuorInputFile in(std::u16string(path.begin(), path.end()));
    in.setVersion(version);
    CXMLParserFile description;
    if (!description.LoadFromStream(&in, int32_t(section.size()))) return 0;
    if (in.tell() > int64_t(section.size())) __builtin_trap();

    for (const auto& target : description.GetAllTargets()) {
        (void)description.FindTargetByName(target->name);
        (void)target->HasTextChild();
        for (int32_t i = -1; i <= target->GetChildCount(); ++i) {
            bool group;
            const std::string name = target->GetChildName(i, group);
            int32_t index;
            (void)target->FindChild(name, index);
            (void)target->GetChildTarget(i);
            (void)target->IsChildRepeating(i);
            (void)target->IsChildOptional(i);
            (void)target->IsChildGroup(i);
            std::string base;
            int32_t occurrence;
            mapper::docs::CXMLUtils::SplitStepName(name, base, occurrence, group);
        }
        int32_t index;
        (void)target->FindChild("#PCDATA", index);
        for (const auto& [name, attribute] : target->attributes) {
            int32_t type;
            bool required;
            std::u16string value;
            (void)target->FindAttribute(name, type, required, value);
        }
    }
    return 0;
}
