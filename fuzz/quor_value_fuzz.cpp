// Reads values from arbitrary mapping-file bytes, under every file version:
// reading must fail cleanly on anything malformed and never allocate more than
// the file holds.
#include "mapper/values/quor_file.h"
#include "mapper/values/quor_value_object.h"

#include "testsupport/common/temp_dir.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace mapper::values;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A private folder, removed at exit, so corpus replays leave nothing behind.
    static const testsupport::common::TempDir scratch("quor-value-fuzz");
    static const std::string path = scratch / "values.qf";
    testsupport::common::WriteWholeFile(
        path, std::string_view(reinterpret_cast<const char*>(data), size));
    QuorInputFile in(std::u16string(path.begin(), path.end()));
    if (size > 0) in.setVersion(0x10000 + (data[0] % 7));
    for (int i = 0; i < 64; ++i) {
        QuorValueObject v;
        if (!v.readFrom(in)) break;
        (void)v.getEncodedValue();
        (void)(v == v);
    }
    return 0;
}
