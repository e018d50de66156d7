// brevant -c LEVEL      compresses standard input to standard output
//                       (levels 0 to 4 use a window of 2^(LEVEL+10) bytes,
//                       -1 stores the bytes unchanged)
// brevant -d SIZE [LEVEL]
//                       expands standard input, a stream whose uncompressed
//                       size is SIZE (as an archive record gives it). LEVEL
//                       defaults to 4, whose window reads streams of every
//                       level 0 to 4; -1 takes the input as stored bytes.
// On error the status text goes to standard error and the exit status is 1;
// a usage error exits with 2.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "archive/codec/brevant_compressor.h"
#include "archive/codec/brevant_decompressor.h"
#include "platform/text/text.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: brevant -c LEVEL\n       brevant -d SIZE [LEVEL]\n");
    return 2;
}

std::string ReadAll(std::FILE* in) {
    std::string data;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        data.append(buffer, got);
    return data;
}

bool WriteAll(const std::string& data) {
    if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size()) return false;
    return std::fflush(stdout) == 0;
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "brevant: %s\n", text.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    if (mode == "-c" && argc == 3) {
        const auto level = platform::text::ParseInt32(argv[2]);
        if (!level || *level < -32768 || *level > 32767) return Usage();
        archive::brevant::MemoryStorage input(ReadAll(stdin));
        if (std::ferror(stdin)) return Fail("error reading standard input");
        archive::brevant::MemoryStorage output;
        archive::brevant::BrevantCompressor compressor(static_cast<int16_t>(*level), false);
        const int32_t status = compressor.Compress(input, output);
        if (status < 0) {
            if (compressor.mStatus < 0) return Fail(compressor.mStatus.GetStatusDetail());
            if (input.mStatus < 0) return Fail(input.mStatus.GetStatusDetail());
            return Fail(output.mStatus.GetStatusDetail());
        }
        if (!WriteAll(output.data())) return Fail("error writing standard output");
        return 0;
    }
    if (mode == "-d" && (argc == 3 || argc == 4)) {
        const auto size = platform::text::ParseInt64(argv[2]);
        if (!size || *size < 0) return Usage();
        int32_t level = 4;
        if (argc == 4) {
            const auto parsed = platform::text::ParseInt32(argv[3]);
            if (!parsed || *parsed < -32768 || *parsed > 32767) return Usage();
            level = *parsed;
        }
        archive::brevant::MemoryStorage input(ReadAll(stdin));
        if (std::ferror(stdin)) return Fail("error reading standard input");
        archive::brevant::MemoryStorage output;
        archive::brevant::BrevantDecompressor decompressor(static_cast<int16_t>(level));
        decompressor.SetOutputLimit(*size);
        const int32_t status = decompressor.Decompress(input, output, input.GetSize());
        if (status < 0) {
            if (decompressor.mStatus < 0) return Fail(decompressor.mStatus.GetStatusDetail());
            if (input.mStatus < 0) return Fail(input.mStatus.GetStatusDetail());
            return Fail(output.mStatus.GetStatusDetail());
        }
        if (!decompressor.ReachedEnd()) return Fail("compressed data ended before the end code");
        if (output.GetSize() != *size)
            return Fail("expanded " + std::to_string(output.GetSize()) + " bytes, expected " +
                        std::to_string(*size));
        if (!WriteAll(output.data())) return Fail("error writing standard output");
        return 0;
    }
    return Usage();
}
