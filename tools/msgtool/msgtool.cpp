// msgtool parse DEF FILE: the element tree of the message that FILE holds,
// then the findings of its validation.
// msgtool write DEF FILE: the message written back as text.
// msgtool defs DEF: the definition browser's tree of the definition.
//
// FILE is read as Windows-1252, one character per byte, and written back the
// same way, so every byte of a message survives a round trip. Exit codes: 0
// done, 1 the definition or the file could not be read, 2 the text holds no
// message (or none the parse could follow), 3 memory ran out during the
// parse.
#include "DefinitionTree.h"
#include "msglib/defs/MetaViewer.h"
#include "msglib/instances/ElementCollection.h"
#include "msglib/instances/MessageElement.h"
#include "msglib/instances/ValidationError.h"
#include "msglib/text/Exceptions.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <cstdio>
#include <exception>
#include <list>
#include <memory>
#include <string>

namespace {

using msglib::MessageElement;

void Print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int Fail(const std::string& text, int code) {
    std::fprintf(stderr, "msgtool: %s\n", text.c_str());
    return code;
}

// One line per element in document order. Collections select only what
// exists, so the walk creates nothing.
void PrintTree(MessageElement* element) {
    std::string path = element->GetPath();
    if (path.empty()) path = element->GetName();
    const int32_t type = element->GetNodeType();
    if (type == msglib::v3Primitive) {
        Print(path + " = " + platform::text::Utf16ToUtf8(element->GetValue()));
        return;
    }
    Print(path);
    const bool occurrences = type == msglib::v3Repeating || type == msglib::v3MessageSet;
    const msglib::ElementCollection children =
        element->GetElementCollection(occurrences ? "[*]" : "*");
    for (int32_t i = 0; i < children.GetElementCount(); ++i)
        PrintTree(children.GetElementAt(i));
}

void PrintFindings(MessageElement* message) {
    std::list<msglib::ValidationError> findings;
    message->Validate(findings);
    for (const msglib::ValidationError& f : findings)
        Print(std::to_string(f.errorNumber) + "\t" + std::to_string(f.segmentNumber) + "\t" +
              f.path + "\t" + f.numericalPath + "\t" + platform::text::Utf16ToUtf8(f.text));
}

int Defs(const std::string& definition) {
    msglib::MessageFactory factory;
    try {
        factory.LoadDefinition(definition);
    } catch (const msglib::InvalidFile& e) {
        return Fail(e.Text(), 1);
    }
    const std::string tree = msgtool::DefinitionTree(*factory.GetMetaViewer());
    std::fwrite(tree.data(), 1, tree.size(), stdout);
    return 0;
}

int Run(const std::string& command, const std::string& definition, const std::string& file) {
    msglib::MessageFactory factory;
    try {
        factory.LoadDefinition(definition);
    } catch (const msglib::InvalidFile& e) {
        return Fail(e.Text(), 1);
    }
    std::string bytes;
    const platform::fs::Status read = platform::fs::ReadFile(file, bytes);
    if (!read) return Fail(file + ": " + read.message, 1);

    const std::u16string text = platform::text::Cp1252ToUtf16(bytes);
    msglib::ParseFailure why = msglib::ParseFailure::kNone;
    std::unique_ptr<msglib::MessageImpl> message(factory.Parse(text.c_str(), nullptr, &why));
    // Nothing is written unless the whole parse succeeded.
    if (!message && why == msglib::ParseFailure::kOutOfMemory)
        return Fail(msglib::ParseFailureText(why), 3);
    if (!message) return Fail(msglib::ParseFailureText(why), 2);

    if (command == "write") {
        const std::string out = platform::text::Utf16ToCp1252(message->GetEncodedValue());
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    PrintTree(message.get());
    Print("--");
    PrintFindings(message.get());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    const bool defs = command == "defs" && argc == 3;
    if (!defs && (argc != 4 || (command != "parse" && command != "write"))) {
        std::fprintf(stderr, "usage: msgtool parse DEF FILE\n       msgtool write DEF FILE\n"
                             "       msgtool defs DEF\n");
        return 1;
    }
    try {
        const int code = defs ? Defs(argv[2]) : Run(command, argv[2], argv[3]);
        std::fflush(stdout);
        return code;
    } catch (const std::exception& e) {
        return Fail(e.what(), 1);
    } catch (...) {
        return Fail("unexpected error", 1);
    }
}
