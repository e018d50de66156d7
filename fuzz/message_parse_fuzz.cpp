// Fuzz target over whole-message parsing: MessageFactory::Parse of random
// text with each of the test definitions (the first input byte chooses one,
// the rest is the text, one character per byte as Windows-1252). A message
// that comes back is written, validated, walked and parsed again from its own
// text.
#include "msglib/instances/MessageElement.h"
#include "msglib/instances/ValidationError.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "platform/text/text.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/msglib/TestDefinitionFiles.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace msglib;

std::vector<std::unique_ptr<MessageFactory>>& Factories() {
    static std::vector<std::unique_ptr<MessageFactory>> factories = [] {
        std::vector<std::unique_ptr<MessageFactory>> out;
        testsupport::common::TempDir dir{"msgfuzz"};
        for (const auto& file : testsupport::msglib::TestDefinitionFiles()) {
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

// Every existing element, as msgtool walks them.
void Walk(MessageElement* e, int depth) {
    if (depth > 64) return;
    (void)e->GetPath();
    const int32_t type = e->GetNodeType();
    if (type == v3Primitive) {
        (void)e->GetValue();
        return;
    }
    const bool occurrences = type == v3Repeating || type == v3MessageSet;
    const ElementCollection children = e->GetElementCollection(occurrences ? "[*]" : "*");
    for (int32_t i = 0; i < children.GetElementCount(); ++i)
        Walk(children.GetElementAt(i), depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<std::unique_ptr<MessageFactory>>& factories = Factories();
    MessageFactory& f = *factories[data[0] % factories.size()];
    const std::u16string text = platform::text::Cp1252ToUtf16(
        std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::unique_ptr<MessageImpl> m = f.Parse(text.c_str(), nullptr);
    if (!m) return 0;
    Walk(m.get(), 0);
    std::list<ValidationError> findings;
    m->Validate(findings);
    const std::u16string written = m->GetEncodedValue();
    std::unique_ptr<MessageImpl> again = f.Parse(written.c_str(), nullptr);
    if (again) (void)again->GetEncodedValue();
    return 0;
}
