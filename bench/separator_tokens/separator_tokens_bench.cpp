// Characters per second of token reading through a separator list, with and
// without escape replacement, over an X12-shaped interchange.
#include "msglib/defs/InputStream.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "testsupport/msglib/SeparatorFixture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace msglib;

namespace {

// Each segment is 51 characters, so Arg(100) gives a text of 5,100. The last element, X?~Y,
// carries an escaped tilde inside its data, ahead of the real terminator.
std::u16string Interchange(int segments) {
    std::u16string text;
    for (int i = 0; i < segments; ++i)
        text += u"N1*ST*ACME DISTRIBUTION CENTER*92*0012345:A:B*X?~Y~";
    return text;
}

// The two benchmarks differ only in flags, which goes to ReadToken unchanged; separators, text and
// loop are the same.
void ReadAll(benchmark::State& state, int32_t flags) {
    using namespace testsupport::msglib;
    SeparatorSetFixture fixture;
    fixture.Fixed(v3SepSegment, "~", kPosAfter)
        .Fixed(v3SepField1, "*", kPosBetween)
        .Fixed(v3SepField2, ":", kPosBetween)
        .Fixed(v3SepUser1, "?", kPosBetween, "??")
        .Fixed(v3SepRepeat, "^", kPosBetween);
    SeparatorList list(&fixture.set, false, nullptr);
    const std::u16string text = Interchange(int(state.range(0)));
    std::u16string token;
    for (auto _ : state) {
        list.Reset(false, true);
        StringParserStream in(text);
        while (!in.AtEnd()) {
            list.PushLevel(v3SepField1, false);
            do {
                list.PushLevel(v3SepField2, false);
                // An element such as 0012345:A:B takes three passes here under one pushed level;
                // an element without a colon takes one.
                do {
                    token.clear();
                    list.ReadToken(in, token, 0, flags, false);
                    benchmark::DoNotOptimize(token.data());
                } while (in.Consume(u":"));
                list.PopLevel();
            } while (in.Consume(u"*"));
            list.PopLevel();
            // When no tilde follows, one character is read so the outer loop still moves towards
            // AtEnd instead of trying the same place again.
            if (!in.Consume(u"~")) in.Read(1);
        }
    }
    // Items count the whole text, separators and escapes included, not just token characters.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetLabel("items are characters");
}

void BM_ReadTokens(benchmark::State& state) {
    ReadAll(state, 0);
}
void BM_ReadTokensReplacingEscapes(benchmark::State& state) {
    ReadAll(state, 1);
}

} // namespace

BENCHMARK(BM_ReadTokens)->Arg(100)->Arg(10000);
BENCHMARK(BM_ReadTokensReplacingEscapes)->Arg(100)->Arg(10000);
