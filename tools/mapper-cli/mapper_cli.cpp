// mapper-cli: drives a compiled mapping program from the command line.
//
//   mapper-cli run FILE.qf [--input-name NAME] [--stop-on-error on|off]
//   mapper-cli call MODULE ENTRY [s:TEXT|i:N|d:X|b:true|b:false ...]
//
// `run` loads the file and runs it over two empty frames standing in for the
// source and target documents, then prints the run's log text, one line per
// error the run collected and last the error that stopped it, each as
// "NUMBER SEVERITY: MESSAGE" in UTF-8. Exit status 0 when the run completed,
// 1 when it stopped or the file could not be loaded, 2 for a usage error.
// External functions and procedures of the program go to the process's
// module collection, which loads modules from the directories the registry
// store configures.
//
// `call` calls one function of an external-function module with the given
// arguments (a text, an int, a double or a boolean each) and prints the
// result as its type name and text ("string cdef", "int -1", "empty"), or
// the error as "NUMBER SEVERITY: MESSAGE"; exit status 0 either way, 2 for a
// usage error.
#include "mapper/runtime/database_collection.h"
#include "mapper/runtime/dll_collection.h"
#include "mapper/runtime/quor.h"
#include "mapper/runtime/quor_frames.h"
#include "mapper/values/module_state.h"
#include "mapper/values/quor_exception.h"
#include "platform/text/text.h"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

namespace {

using mapper::runtime::Quor;
using mapper::runtime::QuorTargetOffsetContext;
using mapper::values::QuorArgList;
using mapper::values::QuorException;
using mapper::values::QuorReferentPtr;
using mapper::values::QuorValueObject;

int Usage() {
    std::cerr << "usage: mapper-cli run FILE.qf [--input-name NAME] [--stop-on-error on|off]\n"
                 "       mapper-cli call MODULE ENTRY [s:TEXT|i:N|d:X|b:true|b:false ...]\n";
    return 2;
}

const char* SeverityName(int severity) {
    switch (severity) {
    case mapper::values::ES_Warning:
        return "Warning";
    case mapper::values::ES_Error:
        return "Error";
    case mapper::values::ES_Fatal:
        return "Fatal Error";
    default:
        return "Unknown";
    }
}

void PrintError(const QuorException& e) {
    std::cout << e.getErrorNumber() << ' ' << SeverityName(e.getSeverity()) << ": "
              << platform::text::Utf16ToUtf8(e.getMessage()) << '\n';
}

// The file name's bytes as the mapping file's reader takes them back.
std::u16string FileName(const std::string& bytes) {
    std::u16string name;
    for (char c : bytes)
        name += char16_t(static_cast<unsigned char>(c));
    return name;
}

int Run(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string file = argv[2];
    std::string inputName;
    bool stopOnError = false;
    for (int i = 3; i < argc; i += 2) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage();
        const std::string value = argv[i + 1];
        if (option == "--input-name") {
            inputName = value;
        } else if (option == "--stop-on-error" && (value == "on" || value == "off")) {
            stopOnError = value == "on";
        } else {
            return Usage();
        }
    }

    Quor program;
    try {
        if (!program.load(FileName(file))) {
            std::cerr << "mapper-cli: " << file << ": not a readable mapping file\n";
            return 1;
        }
    } catch (const QuorException& e) {
        std::cerr << "mapper-cli: " << file << ": " << e.getErrorNumber() << ' '
                  << platform::text::Utf16ToUtf8(e.getMessage()) << '\n';
        return 1;
    } catch (...) {
        std::cerr << "mapper-cli: " << file << ": could not be loaded\n";
        return 1;
    }

    QuorTargetOffsetContext source("Source", 0);
    QuorTargetOffsetContext target("Target", 0);
    program.getRunState().setStopOnError(stopOnError);
    bool completed = true;
    QuorException stopped(0, u"", 0);
    try {
        program.run(&source, &target, inputName);
    } catch (const QuorException& e) {
        completed = false;
        stopped = e;
    } catch (...) {
        // The statement lists turn every other failure into a mapper error;
        // what still arrives here failed outside them (frames, globals).
        completed = false;
        stopped = QuorException(2030, u"Unexpected error in Statement", mapper::values::ES_Error);
    }

    std::cout << platform::text::Utf16ToUtf8(program.getRunState().getLog());
    for (int i = 0; i < program.getRunState().getErrorCount(); ++i)
        PrintError(program.getRunState().getError(i));
    if (!completed) PrintError(stopped);
    std::cout.flush();
    return completed ? 0 : 1;
}

// One argument of `call`: "s:TEXT", "i:N", "d:X", "b:true" or "b:false".
std::optional<QuorValueObject> ParseArgument(const std::string& text) {
    if (text.size() < 2 || text[1] != ':') return std::nullopt;
    const std::string value = text.substr(2);
    switch (text[0]) {
    case 's':
        return QuorValueObject(platform::text::Utf8ToUtf16(value));
    case 'i':
        if (auto n = platform::text::ParseInt32(value)) return QuorValueObject(*n);
        return std::nullopt;
    case 'd':
        if (auto x = platform::text::ParseDouble(value)) return QuorValueObject(*x);
        return std::nullopt;
    case 'b':
        if (value == "true" || value == "false") return QuorValueObject(value == "true");
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

int Call(int argc, char** argv) {
    if (argc < 4) return Usage();
    QuorArgList arguments;
    for (int i = 4; i < argc; ++i) {
        std::optional<QuorValueObject> value = ParseArgument(argv[i]);
        if (!value) return Usage();
        arguments.emplace_back(new mapper::values::QuorRefValue(*value));
    }
    const std::u16string module = platform::text::Utf8ToUtf16(argv[2]);
    const std::string entry = argv[3];
    try {
        std::lock_guard<std::recursive_mutex> lock(mapper::values::ExternalModuleLock());
        QuorReferentPtr result(
            mapper::runtime::ProcessDllCollection().CallFunction(module, entry, arguments));
        if (!result) {
            std::cout << "no result\n";
        } else {
            const QuorValueObject value = static_cast<mapper::values::QuorRef&>(*result).getValue();
            std::cout << mapper::values::ValueTypeName(value.getType());
            if (!value.isEmpty() && !value.isNull())
                std::cout << ' ' << platform::text::Utf16ToUtf8(value.getEncodedValue());
            std::cout << '\n';
        }
        // The result goes before the module can be unloaded.
    } catch (const QuorException& e) {
        PrintError(e);
    }
    std::cout.flush();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The settings a mapper library reads when it is loaded (the maximum
    // recursion depth among them).
    mapper::values::InitialiseModule();
    mapper::runtime::SetExternalModules(&mapper::runtime::ProcessDllCollection());
    int status = 2;
    if (argc >= 2 && std::string(argv[1]) == "run") {
        status = Run(argc, argv);
    } else if (argc >= 2 && std::string(argv[1]) == "call") {
        status = Call(argc, argv);
    } else {
        return Usage();
    }
    // The database connections close as they do when the mapper library is
    // unloaded; then the modules' termination, while they are whole: a module's own
    // exit-time clean-up may run before the collection's.
    mapper::runtime::ShutdownDatabaseCollection();
    std::lock_guard<std::recursive_mutex> lock(mapper::values::ExternalModuleLock());
    mapper::runtime::ProcessDllCollection().UnloadAll();
    return status;
}
