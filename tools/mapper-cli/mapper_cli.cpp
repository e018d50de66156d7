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
//
// Whole mappings through the mapper's engine object:
//
//   mapper-cli details MAP                    the mapping's kinds and pairs
//   mapper-cli map MAP IN OUT                 maps one file
//   mapper-cli mapstr MAP                     maps standard input (UTF-8) and
//                                             prints the output text and a
//                                             line feed
//   mapper-cli mapdir MAP INDIR PATTERN OUTDIR FORMAT
//
// with the options --stop-on-error on|off (on by default),
// --encoding same|ascii|utf8|ucs2|other:NAME, --bom on|off,
// --scan-length N, --global NAME=TYPE:VALUE (TYPE s, i, d or b, as for
// `call`; set before the command runs) and --show-global NAME (printed after
// it as "NAME = TYPE VALUE", or "NAME: no value"). Afterwards every entry of
// the engine's error list is printed as "NUMBER TYPE SEVERITY: DESCRIPTION",
// followed by " ( SOURCE )" when it has a source. Exit status 0 when the
// command succeeded, 1 when it failed, 2 for a usage error.
#include "mapper/engine/cmapper.h"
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
#include <sstream>
#include <string>
#include <vector>

namespace {

using mapper::runtime::Quor;
using mapper::runtime::QuorTargetOffsetContext;
using mapper::values::QuorArgList;
using mapper::values::QuorException;
using mapper::values::QuorReferentPtr;
using mapper::values::QuorValueObject;

int Usage() {
    std::cerr << "usage: mapper-cli run FILE.qf [--input-name NAME] [--stop-on-error on|off]\n"
                 "       mapper-cli call MODULE ENTRY [s:TEXT|i:N|d:X|b:true|b:false ...]\n"
                 "       mapper-cli details MAP [OPTIONS]\n"
                 "       mapper-cli map MAP IN OUT [OPTIONS]\n"
                 "       mapper-cli mapstr MAP [OPTIONS]\n"
                 "       mapper-cli mapdir MAP INDIR PATTERN OUTDIR FORMAT [OPTIONS]\n"
                 "options: --stop-on-error on|off  --encoding same|ascii|utf8|ucs2|other:NAME\n"
                 "         --bom on|off  --scan-length N  --global NAME=TYPE:VALUE\n"
                 "         --show-global NAME\n";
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

// ---- whole mappings ---------------------------------------------------------------

const char* ErrorTypeName(int type) {
    static const char* const names[] = {"Definition", "Parser control file", "Input", "Mapping",
                                        "Output"};
    return type >= 0 && type <= 4 ? names[type] : "Unknown";
}

void PrintErrorList(mapper::runtime::MapperErrorList& list) {
    for (int i = 0; i < list.Count(); ++i) {
        const mapper::runtime::MapperError* e = list.Item(i);
        std::cout << e->getErrorNumber() << ' ' << ErrorTypeName(e->getType()) << ' '
                  << SeverityName(e->getSeverity()) << ": "
                  << platform::text::Utf16ToUtf8(e->getDescription());
        if (!e->getSource().empty())
            std::cout << " ( " << platform::text::Utf16ToUtf8(e->getSource()) << " )";
        std::cout << '\n';
    }
}

struct MappingOptions {
    bool stopOnError = true;
    std::optional<int> scheme;
    std::u16string schemeName;
    bool bom = true;
    std::optional<int> scanLength;
    std::vector<std::pair<std::string, QuorValueObject>> globals;
    std::vector<std::string> shownGlobals;
};

// Splits the arguments behind the command into positionals and options;
// false for an unknown option or a bad value.
bool ParseMappingArguments(int argc, char** argv, std::vector<std::string>& positional,
                           MappingOptions& options) {
    using mapper::engine::CS_Ascii;
    using mapper::engine::CS_Other;
    using mapper::engine::CS_SameAsInput;
    using mapper::engine::CS_Ucs2;
    using mapper::engine::CS_Utf8;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            positional.push_back(arg);
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (arg == "--stop-on-error" && (value == "on" || value == "off")) {
            options.stopOnError = value == "on";
        } else if (arg == "--bom" && (value == "on" || value == "off")) {
            options.bom = value == "on";
        } else if (arg == "--encoding") {
            if (value == "same")
                options.scheme = CS_SameAsInput;
            else if (value == "ascii")
                options.scheme = CS_Ascii;
            else if (value == "utf8")
                options.scheme = CS_Utf8;
            else if (value == "ucs2")
                options.scheme = CS_Ucs2;
            else if (value.rfind("other:", 0) == 0) {
                options.scheme = CS_Other;
                options.schemeName = platform::text::Utf8ToUtf16(value.substr(6));
            } else {
                return false;
            }
        } else if (arg == "--scan-length") {
            const std::optional<int32_t> n = platform::text::ParseInt32(value);
            if (!n) return false;
            options.scanLength = *n;
        } else if (arg == "--global") {
            const size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0) return false;
            std::optional<QuorValueObject> v = ParseArgument(value.substr(eq + 1));
            if (!v) return false;
            options.globals.emplace_back(value.substr(0, eq), *v);
        } else if (arg == "--show-global") {
            options.shownGlobals.push_back(value);
        } else {
            return false;
        }
    }
    return true;
}

void ShowGlobal(mapper::engine::CMapper& engine, const std::string& name) {
    int kind = 0;
    std::u16string text;
    int32_t number = 0;
    double real = 0;
    bool flag = false;
    mapper::values::QuorBinary binary;
    if (!engine.GetGlobalVariable(name, kind, text, number, real, flag, binary)) {
        std::cout << name << ": no value\n";
        return;
    }
    std::cout << name << " = ";
    switch (kind) {
    case mapper::engine::GK_String:
        std::cout << "string " << platform::text::Utf16ToUtf8(text);
        break;
    case mapper::engine::GK_Long:
        std::cout << "long " << number;
        break;
    case mapper::engine::GK_Double:
        std::cout << "double " << platform::text::FormatDouble(real);
        break;
    case mapper::engine::GK_Bool:
        std::cout << "bool " << (flag ? "true" : "false");
        break;
    default:
        std::cout << "binary " << binary.getLength() << " bytes";
        break;
    }
    std::cout << '\n';
}

int Mapping(const std::string& command, int argc, char** argv) {
    std::vector<std::string> positional;
    MappingOptions options;
    if (!ParseMappingArguments(argc, argv, positional, options)) return Usage();
    const size_t wanted = command == "map" ? 3 : command == "mapdir" ? 5 : 1;
    if (positional.size() != wanted) return Usage();
    auto wide = [](const std::string& s) { return platform::text::Utf8ToUtf16(s); };

    mapper::engine::CMapper engine;
    engine.SetStopOnError(options.stopOnError);
    if (options.scanLength) engine.SetInputEncodingScanLength(*options.scanLength);
    bool ok = engine.LoadDefinition(wide(positional[0]));
    std::string output;
    if (ok && options.scheme)
        ok = engine.SetOutputEncodingScheme(*options.scheme, options.schemeName, options.bom);
    for (const auto& [name, value] : options.globals) {
        if (!ok) break;
        switch (value.getType()) {
        case mapper::values::QV_STRING:
            ok = engine.SetGlobalVariable(name, value.getString());
            break;
        case mapper::values::QV_INT:
            ok = engine.SetGlobalVariable(name, value.getInt());
            break;
        case mapper::values::QV_DOUBLE:
            ok = engine.SetGlobalVariable(name, value.getDouble());
            break;
        default:
            ok = engine.SetGlobalVariable(name, value.getBool());
            break;
        }
        if (!ok) std::cerr << "mapper-cli: global " << name << " was not set\n";
    }
    if (command == "details") {
        std::u16string text;
        engine.GetMappingDetails(text);
        output = platform::text::Utf16ToUtf8(text);
    } else if (!ok) {
    } else if (command == "map") {
        ok = engine.MapFiles(wide(positional[1]), wide(positional[2]));
    } else if (command == "mapstr") {
        std::ostringstream in;
        in << std::cin.rdbuf();
        std::u16string text;
        ok = engine.SetInput(wide(in.str())) && engine.DoMapping() && engine.GetOutput(text);
        if (ok) output = platform::text::Utf16ToUtf8(text) + "\n";
    } else {
        ok = engine.MapDirectories(wide(positional[1]), wide(positional[2]), wide(positional[3]),
                                   wide(positional[4]));
    }
    std::cout << output;
    for (const std::string& name : options.shownGlobals)
        ShowGlobal(engine, name);
    PrintErrorList(engine.GetErrors());
    std::cout.flush();
    return ok ? 0 : 1;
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
    } else if (argc >= 2 &&
               (std::string(argv[1]) == "details" || std::string(argv[1]) == "map" ||
                std::string(argv[1]) == "mapstr" || std::string(argv[1]) == "mapdir")) {
        status = Mapping(argv[1], argc, argv);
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
