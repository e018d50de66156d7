// Compression speed and ratio of the archive's Brevant engine (level 4, the
// level every archive the program writes uses) beside zlib's deflate at level
// 6 (the ZIP side's setting), on the same inputs. Speeds count uncompressed
// bytes; "ratio" is compressed size / original size.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include <zlib.h>

#include "archive/codec/brevant_compressor.h"
#include "archive/codec/brevant_decompressor.h"
#include "testsupport/brevant/sample_data.h"

namespace {

// Times two codecs in both directions over the same 4 MiB (4,194,304 byte) inputs, held in memory.
// Each benchmark's argument picks an input through Input, the helpers run one whole compression or
// expansion per call, and Label turns the sizes into throughput and ratio. The expanding
// benchmarks pack their input once before the timed loop, so only expansion is measured. Helpers
// throw when a codec reports failure, which keeps a failed run from yielding a figure.
constexpr size_t kInputSize = 4 << 20;

// Both inputs are built on the first call, whichever kind is asked for. The benchmarks call this
// before their timed loops, so generation never counts. Any kind other than 0 gives the random
// bytes.
const std::string& Input(int64_t kind) {
    static const std::string text = testsupport::brevant::MakeClaimLikeText(kInputSize, 21);
    static const std::string random = testsupport::brevant::MakeRandomBytes(kInputSize, 22);
    return kind == 0 ? text : random;
}

// Storage and compressor are new on every call, so their setup is part of the measured time, as
// deflateInit2 is on the zlib side.
std::string BrevantCompress(const std::string& data) {
    archive::brevant::MemoryStorage input(data);
    archive::brevant::MemoryStorage output;
    archive::brevant::BrevantCompressor compressor(4, false);
    if (compressor.Compress(input, output) != 0) throw std::runtime_error("compress failed");
    return output.data();
}

std::string BrevantExpand(const std::string& stream, size_t expected) {
    archive::brevant::MemoryStorage input(stream);
    archive::brevant::MemoryStorage output;
    archive::brevant::BrevantDecompressor decompressor(4);
    // Checks the return code and the length only; the expanded bytes are not compared with the
    // input.
    if (decompressor.Decompress(input, output, input.GetSize()) != 0 ||
        output.data().size() != expected)
        throw std::runtime_error("expand failed");
    return output.data();
}

std::string ZlibDeflate(const std::string& data) {
    z_stream z{};
    // Negative window bits select raw deflate with a 32 KiB window and no zlib header or checksum;
    // ZlibInflate must pass the same -15.
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound needs the initialised stream and gives the worst-case size, so one Z_FINISH
    // call can complete even on random bytes.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    // Trims the worst-case buffer to the bytes written; the caller takes out.size() as the
    // compressed size.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string ZlibInflate(const std::string& stream, size_t expected) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2");
    std::string out(expected, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // The buffer holds exactly the expected size: a longer result cannot reach Z_STREAM_END, and a
    // shorter one fails the total_out test.
    if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != expected)
        throw std::runtime_error("inflate");
    inflateEnd(&z);
    return out;
}

void Label(benchmark::State& state, size_t compressed) {
    const std::string& input = Input(state.range(0));
    state.SetLabel(state.range(0) == 0 ? "claim-like text" : "random bytes");
    // Needs the final iteration count, so Label is called after the loop.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
    // For example, 1,048,576 bytes out of 4,194,304 give 0.25; a value above 1 means the output
    // grew.
    state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(input.size());
}

void BM_BrevantLevel4Compress(benchmark::State& state) {
    const std::string& input = Input(state.range(0));
    size_t compressed = 0;
    for (auto _ : state) {
        std::string out = BrevantCompress(input);
        compressed = out.size();
        benchmark::DoNotOptimize(out);
    }
    Label(state, compressed);
}

void BM_BrevantLevel4Decompress(benchmark::State& state) {
    const std::string& input = Input(state.range(0));
    const std::string packed = BrevantCompress(input);
    for (auto _ : state) {
        std::string out = BrevantExpand(packed, input.size());
        benchmark::DoNotOptimize(out);
    }
    Label(state, packed.size());
}

void BM_ZlibLevel6Deflate(benchmark::State& state) {
    const std::string& input = Input(state.range(0));
    size_t compressed = 0;
    for (auto _ : state) {
        std::string out = ZlibDeflate(input);
        compressed = out.size();
        benchmark::DoNotOptimize(out);
    }
    Label(state, compressed);
}

void BM_ZlibLevel6Inflate(benchmark::State& state) {
    const std::string& input = Input(state.range(0));
    const std::string packed = ZlibDeflate(input);
    for (auto _ : state) {
        std::string out = ZlibInflate(packed, input.size());
        benchmark::DoNotOptimize(out);
    }
    Label(state, packed.size());
}

} // namespace

BENCHMARK(BM_BrevantLevel4Compress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibLevel6Deflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrevantLevel4Decompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibLevel6Inflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
