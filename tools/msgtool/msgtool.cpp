// msgtool parse DEF FILE: the element tree of every message that FILE holds,
// then the findings of its validation.
// msgtool write DEF FILE: every message written back as text, one after the
// other; findings go to standard error.
// msgtool defs DEF: the definition browser's tree of the definition.
//
// FILE is read (NUL bytes included) as Windows-1252, one character per byte,
// and written back the same way, so every byte of a message survives a round
// trip. It is read a window at a time (32 MiB, or the number of bytes that
// MSGTOOL_WINDOW_BYTES gives, which tests set small), and a message that runs
// past a window is read again from a larger one; the messages are parsed in
// turn, each released before the next. So memory follows the window and the
// largest message, not the file, and every result is the one a reading of
// the whole file would give. Text that no message takes is reported with its
// offset in the file. See Usage for the exit codes.
#include "DefinitionTree.h"
#include "TextWindow.h"
#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/MetaViewer.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/instances/ElementCollection.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/InternalElement.h"
#include "msglib/instances/MessageElement.h"
#include "msglib/instances/ValidationError.h"
#include "msglib/text/Exceptions.h"
#include "msglib/text/ParseArena.h"
#include "msglib/tree/ItemContainer.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "msglib/tree/SegmentImpl.h"
#include "msglib/tree/StreamParse.h"
#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace {

using msglib::MessageElement;

constexpr int kClean = 0;
constexpr int kFindings = 1;
constexpr int kNotRead = 2;
constexpr int kFailure = 3;

const char kUsage[] =
    "usage: msgtool parse DEF FILE\n"
    "       msgtool write DEF FILE\n"
    "       msgtool defs DEF\n"
    "\n"
    "parse prints the element tree of every message of FILE, then \"--\" and\n"
    "the findings of their validation; write writes every message back as\n"
    "text (findings go to standard error); defs prints the definition's tree.\n"
    "\n"
    "Exit codes:\n"
    "  0  clean: every message read, no findings\n"
    "  1  findings\n"
    "  2  text not recognised as a message, or text left that no message took\n"
    "  3  wrong arguments, or an input/output or memory failure (the reason goes\n"
    "     to standard error)\n";

// A write to standard output failed (the reason is in errno).
struct OutputFailed {
    int error;
};

void Write(std::string_view bytes) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        throw OutputFailed{errno};
}

void Print(const std::string& line) {
    Write(line);
    Write("\n");
}

int Fail(const std::string& text, int code) {
    std::fprintf(stderr, "msgtool: %s\n", text.c_str());
    return code;
}

// Appends `text` to `out` as UTF-8. Nearly every value is ASCII, which
// goes across a character a byte; the rest from the first other character
// is converted as a whole, which splits no surrogate pair.
void AppendUtf8(std::string& out, std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] < 0x80)
        ++i;
    const size_t at = out.size();
    out.resize(at + i);
    std::transform(text.begin(), text.begin() + std::ptrdiff_t(i), out.begin() + std::ptrdiff_t(at),
                   [](char16_t c) { return char(c); });
    if (i < text.size()) out += platform::text::Utf16ToUtf8(text.substr(i));
}

// One line per element in document order. Collections select only what
// exists, so the walk creates nothing. Each line is made in `line`, whose
// room the next line reuses, and written at once with its line end. Every
// element of a parsed tree is an internal element, as the library's own
// walks take them; its kind tells its class without a cast that searches.
void PrintTree(msglib::InternalElement* element, std::string& line) {
    line.clear();
    element->BuildPath(line);
    const bool pathBuilt = !line.empty();
    if (!pathBuilt) line = element->GetName();
    const int32_t type = element->GetNodeType();
    if (type == msglib::v3Primitive) {
        line += " = ";
        AppendUtf8(line, element->GetValue());
        line += '\n';
        Write(line);
        return;
    }
    line += '\n';
    Write(line);
    const int32_t kind = element->GetElementKind();
    // A segment's fields are printed from what it keeps, so that printing
    // leaves no element behind; its path is not kept either. A kept field
    // whose text gives its value is printed from that text, on the line its
    // element would print: the segment's path, then the field's name.
    if (kind == msglib::kSegmentElement) {
        auto* segment = static_cast<msglib::SegmentImpl*>(element);
        const auto printElement = [&line](MessageElement& field) {
            PrintTree(static_cast<msglib::InternalElement*>(&field), line);
        };
        // A path the segment could not build (the line is its name) leaves
        // every field to its element.
        if (!pathBuilt) {
            segment->VisitPresentFields(printElement);
        } else {
            segment->VisitPresentFields(
                printElement, [&line, segment](int32_t index, const std::u16string& value) {
                    line.clear();
                    segment->BuildPath(line);
                    msglib::path::AppendName(line,
                                             segment->Definition()->Field(index).Name().View());
                    line += " = ";
                    AppendUtf8(line, value);
                    line += '\n';
                    Write(line);
                });
        }
        segment->DropWalkState();
        return;
    }
    const bool occurrences = type == msglib::v3Repeating || type == msglib::v3MessageSet;
    const msglib::ElementCollection children =
        element->GetElementCollection(occurrences ? "[*]" : "*");
    for (int32_t i = 0; i < children.GetElementCount(); ++i)
        PrintTree(static_cast<msglib::InternalElement*>(children.GetElementAt(i)), line);
    // The children built their paths from the group's, which it need not
    // keep once they are printed.
    if (kind == msglib::kGroupElement || kind == msglib::kMessageElement)
        static_cast<msglib::ItemContainer*>(element)->DropOwnCachedPath();
}

std::string FindingLine(const msglib::ValidationError& f) {
    return std::to_string(f.errorNumber) + "\t" + std::to_string(f.segmentNumber) + "\t" + f.path +
           "\t" + f.numericalPath + "\t" + platform::text::Utf16ToUtf8(f.text);
}

// How many characters a window holds: MSGTOOL_WINDOW_BYTES when it is a
// positive number, else 32 MiB (one byte a character). A message longer than
// the window is parsed once in vain before a larger window reads it again;
// 32 MiB keeps that to interchanges larger than nearly any a practice sends.
size_t WindowChars() {
    constexpr size_t kDefault = size_t(32) << 20;
    const char* setting = std::getenv("MSGTOOL_WINDOW_BYTES");
    if (!setting || *setting < '0' || *setting > '9') return kDefault;
    char* end = nullptr;
    errno = 0;
    const unsigned long long chars = std::strtoull(setting, &end, 10);
    if (*end != 0 || chars == 0 || errno == ERANGE) return kDefault;
    return size_t(std::min<unsigned long long>(chars, msgtool::TextWindow::kMaxChars));
}

// Whether the file from `from` to its end holds only line ends.
bool LineEndsOnly(msgtool::TextWindow& window, uint64_t from) {
    for (window.MoveTo(from);; window.MoveTo(window.Begin() + window.Available())) {
        const char* text = window.Data();
        for (size_t i = 0; i < window.Available(); ++i)
            if (text[i] != '\r' && text[i] != '\n') return false;
        if (window.AtFileEnd()) return true;
    }
}

// The message that begins at file offset `offset`, parsed from the window
// there, and grown until the parse did not depend on text past the window.
// `taken` is how many characters it took.
std::unique_ptr<msglib::MessageImpl> ParseAt(const msglib::MessageFactory& factory,
                                             msgtool::TextWindow& window, uint64_t offset,
                                             size_t& taken, msglib::ParseFailure& why) {
    window.MoveTo(offset);
    for (;;) {
        msgtool::WindowStream in(window.Data(), uint32_t(window.Available()), !window.AtFileEnd());
        // The message may refer to its text in the window, which it then holds.
        in.HoldInput(window.Holder());
        std::unique_ptr<msglib::MessageImpl> message;
        try {
            message = msglib::ParseNextFrom(factory, in, &why);
        } catch (const msgtool::WindowStream::PastWindow&) {
        }
        if (!in.ReachedEnd()) {
            taken = message ? size_t(in.GetCurrent() - window.Data()) : 0;
            return message;
        }
        message.reset();
        in.HoldInput(nullptr);
        if (!window.Grow()) {
            // A message longer than a stream counts is not read.
            why = msglib::ParseFailure::kUnrecognised;
            taken = 0;
            return nullptr;
        }
    }
}

int Defs(const std::string& definition) {
    msglib::MessageFactory factory;
    try {
        factory.LoadDefinition(definition);
    } catch (const msglib::InvalidFile& e) {
        return Fail(e.Text(), kFailure);
    }
    Write(msgtool::DefinitionTree(*factory.GetMetaViewer()));
    return kClean;
}

// Every message of the window's file in turn: written back or shown, then the
// findings; the exit code.
int Messages(const msglib::MessageFactory& factory, msgtool::TextWindow& window, bool write) {
    std::list<std::string> findings;
    uint64_t offset = 0;
    int messages = 0;
    int code = kClean;
    for (;;) {
        window.MoveTo(offset);
        if (window.Available() == 0) break;
        const uint64_t start = offset;
        msglib::ParseFailure why = msglib::ParseFailure::kNone;
        size_t taken = 0;
        std::unique_ptr<msglib::MessageImpl> message = ParseAt(factory, window, offset, taken, why);
        offset += taken;
        if (!message || offset == start) {
            // Line ends after the last message are layout, not text.
            if (messages > 0 && LineEndsOnly(window, start)) break;
            if (messages == 0) {
                Fail(why == msglib::ParseFailure::kNone ? "Unrecognised message"
                                                        : msglib::ParseFailureText(why),
                     kNotRead);
            } else {
                Fail("text at offset " + std::to_string(start) + " was not read as a message",
                     kNotRead);
                findings.push_back("text at offset " + std::to_string(start) +
                                   " not read as a message");
            }
            code = kNotRead;
            break;
        }
        ++messages;
        std::list<msglib::ValidationError> errors;
        message->Validate(errors);
        for (const msglib::ValidationError& f : errors)
            findings.push_back(FindingLine(f));
        if (write) {
            message->WriteEncodedBytes([](std::string_view bytes) { Write(bytes); });
        } else {
            std::string line;
            PrintTree(message.get(), line);
        }
    }
    if (messages == 0 && code == kClean) {
        Fail("Unrecognised message", kNotRead);
        code = kNotRead;
    }
    if (write) {
        // By length: a finding quotes text, which may hold a NUL.
        for (const std::string& f : findings) {
            std::fwrite(f.data(), 1, f.size(), stderr);
            std::fputc('\n', stderr);
        }
    } else if (messages > 0) {
        Print("--");
        for (const std::string& f : findings)
            Print(f);
    }
    if (code == kClean && !findings.empty()) code = kFindings;
    return code;
}

int Run(const std::string& command, const std::string& definition, const std::string& file) {
    msglib::MessageFactory factory;
    try {
        factory.LoadDefinition(definition);
    } catch (const msglib::InvalidFile& e) {
        return Fail(e.Text(), kFailure);
    }
    platform::fs::File input;
    if (!input.Open(platform::fs::ResolveCase(file), platform::fs::File::Access::Read))
        return Fail(file + ": " + input.ErrorText(), kFailure);
    msgtool::TextWindow window(input, WindowChars());
    // Each message is released before the next is read: the next one's
    // parse takes the memory it gave back.
    msglib::ParseChunkPool chunks;
    try {
        return Messages(factory, window, command == "write");
    } catch (const msgtool::InputFailed& e) {
        return Fail(file + ": " + e.what(), kFailure);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc == 2 && (command == "--help" || command == "-h")) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? kClean : kFailure;
    }
    const bool defs = command == "defs" && argc == 3;
    if (!defs && (argc != 4 || (command != "parse" && command != "write"))) {
        std::fputs(kUsage, stderr);
        return kFailure;
    }
    int code = kClean;
    try {
        code = defs ? Defs(argv[2]) : Run(command, argv[2], argv[3]);
    } catch (const OutputFailed& e) {
        return Fail(std::string("standard output: ") + std::strerror(e.error), kFailure);
    } catch (const std::bad_alloc&) {
        return Fail(msglib::ParseFailureText(msglib::ParseFailure::kOutOfMemory), kFailure);
    } catch (const std::exception& e) {
        return Fail(e.what(), kFailure);
    } catch (...) {
        return Fail("unexpected error", kFailure);
    }
    // Output that could not be delivered is a failure, whatever was parsed.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::fclose(stdout);
        return Fail(std::string("standard output: ") + std::strerror(error ? error : EIO),
                    kFailure);
    }
    if (std::fclose(stdout) != 0)
        return Fail(std::string("standard output: ") + std::strerror(errno), kFailure);
    return code;
}
