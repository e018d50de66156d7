// Fuzz target comparing the default reading and writing of messages with
// the full build of every candidate segment: random text is read with one of
// the test definitions (the first input byte chooses it; the rest is the
// text, one character per byte as Windows-1252), every message of it in
// turn, both ways, and then read again and checked before it is written;
// any difference in the offsets, parse failures, written text, findings or
// elements stops the run.
#include "msglib/fields/FullBuild.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "platform/text/text.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/msglib/CountFieldDefinition.h"
#include "testsupport/msglib/MessageDescription.h"
#include "testsupport/msglib/SharedTagDefinition.h"
#include "testsupport/msglib/TestDefinitionFiles.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace msglib;

std::vector<std::unique_ptr<MessageFactory>>& Factories() {
    static std::vector<std::unique_ptr<MessageFactory>> factories = [] {
        std::vector<std::unique_ptr<MessageFactory>> out;
        testsupport::common::TempDir dir{"fullbuildfuzz"};
        auto files = testsupport::msglib::TestDefinitionFiles();
        files.push_back({"shared-tag.pcf", testsupport::msglib::SharedTagDefinition()});
        files.push_back({"read-alike.pcf", testsupport::msglib::SharedTagWidthsDefinition()});
        // Added last, so that first bytes below its number keep choosing
        // what they chose before.
        files.push_back({"count-fields.pcf", testsupport::msglib::CountFieldDefinition()});
        for (const auto& file : files) {
            const std::vector<uint8_t> bytes = testsupport::defwriter::WriteDefinition(
                file.definition, testsupport::msglib::kTestDefinitionVersion);
            dir.Put(file.fileName, std::string(bytes.begin(), bytes.end()));
            auto f = std::make_unique<MessageFactory>();
            f->LoadDefinition(dir / file.fileName);
            out.push_back(std::move(f));
        }
        return out;
    }();
    return factories;
}

std::string Describe(const MessageFactory& f, const std::u16string& text, bool fullBuild) {
    SetFullBuildForTesting(fullBuild);
    std::string out;
    size_t offset = 0;
    for (int messages = 0; offset < text.size() && messages < 16; ++messages) {
        const size_t start = offset;
        ParseFailure why = ParseFailure::kNone;
        std::unique_ptr<MessageImpl> m = f.ParseAt(text, offset, &why);
        out += std::to_string(start) + "-" + std::to_string(offset) + ": ";
        if (!m) {
            out += std::string(ParseFailureText(why)) + "\n";
            break;
        }
        out += testsupport::msglib::DescribeMessage(*m);
        if (offset == start) break;
    }
    // The same messages read again, checked before they are written.
    offset = 0;
    for (int messages = 0; offset < text.size() && messages < 16; ++messages) {
        const size_t start = offset;
        std::unique_ptr<MessageImpl> m = f.ParseAt(text, offset, nullptr);
        if (!m) break;
        out += testsupport::msglib::DescribeCheckedFirst(*m);
        if (offset == start) break;
    }
    SetFullBuildForTesting(false);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 8192) return 0;
    std::vector<std::unique_ptr<MessageFactory>>& factories = Factories();
    const MessageFactory& f = *factories[data[0] % factories.size()];
    const std::u16string text = platform::text::Cp1252ToUtf16(
        std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const std::string full = Describe(f, text, true);
    const std::string fast = Describe(f, text, false);
    if (full != fast) {
        std::fprintf(stderr, "full build:\n%s\ndefault:\n%s\n", full.c_str(), fast.c_str());
        __builtin_trap();
    }
    return 0;
}
