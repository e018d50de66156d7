// Hands arbitrary files to the report download's decryption module. Whatever
// the bytes, it must end, and a file it does not decrypt must stay exactly as
// it was.
#include "platform/vaultex/vaultex.h"
#include "testsupport/common/temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const std::string& FilePath() {
    static const testsupport::common::TempDir scratch("vaultex-fuzz");
    static const std::string path = scratch / "insur.inx";
    return path;
}

std::string ReadBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const std::string& path = FilePath();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    platform::vaultex::DecryptFileRecord record{path, {"fuzzPASSWORDUSER1Qv7mLx2Rk9"}};
    if (platform::vaultex::DecryptWithDesXex3(&record) == 0 && ReadBack(path) != bytes)
        std::abort();
    return 0;
}
