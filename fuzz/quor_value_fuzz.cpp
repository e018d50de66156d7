// Reads values from arbitrary mapping-file bytes, under every file version:
// reading must fail cleanly on anything malformed and never allocate more than
// the file holds.
#include "mapper/values/quor_file.h"
#include "mapper/values/quor_value_object.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

using namespace mapper::values;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/quor_value_fuzz." + std::to_string(::getpid());
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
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
