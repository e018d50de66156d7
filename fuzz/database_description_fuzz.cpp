// Loads arbitrary bytes as a database description section: the load must
// succeed or fail cleanly, never read past the section, overrun or allocate
// without bound. A description that loads has its passwords decrypted and
// every procedure and parameter looked at.
#include "mapper/runtime/database_pcf.h"
#include "mapper/values/quor_file.h"

#include "testsupport/common/temp_dir.h"

#include <cstdint>
#include <string>
#include <string_view>

using mapper::runtime::CDatabasePCF;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const testsupport::common::TempDir scratch("database-description-fuzz");
    static const std::string path = scratch / "section.bin";
    const std::string_view section(reinterpret_cast<const char*>(data), size);
    testsupport::common::WriteWholeFile(path, std::string(section) + std::string(64, '<'));

    mapper::values::QuorInputFile in(std::u16string(path.begin(), path.end()));
    CDatabasePCF description;
    const bool loaded = description.Load(in, int32_t(section.size()));
    if (in.tell() > int64_t(section.size())) __builtin_trap();
    if (!loaded) return 0;
    std::u16string user, password;
    description.GetLogin(user, password);
    for (int32_t i = 0; i < description.GetProcedureCount(); ++i) {
        auto* procedure = description.GetProcedure(i);
        if (description.FindProcedure(procedure->GetMapperName()) == nullptr) __builtin_trap();
        for (int32_t j = 0; j < procedure->GetParameterCount(); ++j)
            (void)procedure->GetParameter(j)->GetMapperName();
    }
    return 0;
}
