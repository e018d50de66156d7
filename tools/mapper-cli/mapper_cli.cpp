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
#include "platform/com/com.h"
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

using platform::com::HRESULT;
using platform::com::IDispatch;
using platform::com::WORD;

// The mapper object, driven late bound by member name as a script would.
class MapperObject {
public:
    bool Create() {
        using namespace platform::com;
        CLSID clsid{};
        HRESULT hr = CLSIDFromProgID(u"Mapper.OrvaneMapper", &clsid);
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDispatch::kIid,
                                  object_.outVoid());
        if (FAILED(hr)) {
            std::cerr << "mapper-cli: cannot create Mapper.OrvaneMapper: " << HresultText(hr)
                      << '\n';
            return false;
        }
        return true;
    }
    void Release() { object_ = {}; }
    IDispatch* get() const { return object_.get(); }

    // Calls a member with its arguments in declaration order. A failure is
    // printed with the call's error description unless `quiet`.
    HRESULT Call(const char16_t* name, WORD flags, std::vector<platform::com::VARIANT> args,
                 platform::com::VARIANT* result = nullptr, bool quiet = false) {
        return Invoke(object_.get(), name, flags, std::move(args), result, quiet);
    }

    static HRESULT Invoke(platform::com::IDispatch* object, const char16_t* name, WORD flags,
                          std::vector<platform::com::VARIANT> args, platform::com::VARIANT* result,
                          bool quiet = false) {
        using namespace platform::com;
        std::u16string member(name);
        OLECHAR* names[] = {member.data()};
        DISPID id = 0;
        const IID none{};
        HRESULT hr = object->GetIDsOfNames(none, names, 1, 0, &id);
        if (SUCCEEDED(hr)) {
            std::vector<VARIANT> reversed(args.rbegin(), args.rend());
            DISPID put = DISPID_PROPERTYPUT;
            DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
            if (flags == DISPATCH_PROPERTYPUT) {
                params.rgdispidNamedArgs = &put;
                params.cNamedArgs = 1;
            }
            EXCEPINFO excep;
            VARIANT ignored;
            VariantInit(&ignored);
            hr = object->Invoke(id, none, 0, flags, &params, result ? result : &ignored, &excep,
                                nullptr);
            VariantClear(&ignored);
            if (FAILED(hr) && !quiet) {
                std::cerr << "HRESULT " << HresultText(hr) << ": "
                          << platform::text::Utf16ToUtf8(BstrView(excep.bstrDescription)) << '\n';
            }
            SysFreeString(excep.bstrSource);
            SysFreeString(excep.bstrDescription);
            SysFreeString(excep.bstrHelpFile);
        }
        for (VARIANT& v : args)
            VariantClear(&v);
        return hr;
    }

    static std::string HresultText(platform::com::HRESULT hr) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", unsigned(hr));
        return text;
    }

private:
    platform::com::ComPtr<platform::com::IDispatch> object_;
};

platform::com::VARIANT Text(const std::u16string& text) {
    platform::com::VARIANT v;
    platform::com::VariantInit(&v);
    v.vt = platform::com::VT_BSTR;
    v.bstrVal = platform::com::BstrFromU16(text);
    return v;
}

platform::com::VARIANT Long(int32_t number) {
    platform::com::VARIANT v;
    platform::com::VariantInit(&v);
    v.vt = platform::com::VT_I4;
    v.lVal = number;
    return v;
}

platform::com::VARIANT Flag(bool flag) {
    platform::com::VARIANT v;
    platform::com::VariantInit(&v);
    v.vt = platform::com::VT_BOOL;
    v.boolVal = flag ? platform::com::VARIANT_TRUE : platform::com::VARIANT_FALSE;
    return v;
}

platform::com::VARIANT Real(double real) {
    platform::com::VARIANT v;
    platform::com::VariantInit(&v);
    v.vt = platform::com::VT_R8;
    v.dblVal = real;
    return v;
}

// A property of an error object, as a long or a text.
platform::com::VARIANT Property(platform::com::IDispatch* object, const char16_t* name) {
    platform::com::VARIANT v;
    platform::com::VariantInit(&v);
    MapperObject::Invoke(object, name, platform::com::DISPATCH_PROPERTYGET, {}, &v, true);
    return v;
}

void PrintErrorList(MapperObject& mapper) {
    using namespace platform::com;
    VARIANT errors;
    VariantInit(&errors);
    if (FAILED(mapper.Call(u"GetErrors", DISPATCH_METHOD, {}, &errors)) ||
        errors.vt != VT_DISPATCH || errors.pdispVal == nullptr) {
        VariantClear(&errors);
        return;
    }
    VARIANT count = Property(errors.pdispVal, u"Count");
    for (LONG i = 0; count.vt == VT_I4 && i < count.lVal; ++i) {
        VARIANT item;
        VariantInit(&item);
        if (SUCCEEDED(MapperObject::Invoke(errors.pdispVal, u"Item", DISPATCH_METHOD, {Long(i)},
                                           &item)) &&
            item.vt == VT_DISPATCH && item.pdispVal != nullptr) {
            VARIANT number = Property(item.pdispVal, u"ErrorNumber");
            VARIANT type = Property(item.pdispVal, u"Type");
            VARIANT severity = Property(item.pdispVal, u"Severity");
            VARIANT description = Property(item.pdispVal, u"Description");
            VARIANT source = Property(item.pdispVal, u"Source");
            std::cout << number.lVal << ' ' << ErrorTypeName(type.lVal) << ' '
                      << SeverityName(severity.lVal) << ": "
                      << platform::text::Utf16ToUtf8(BstrView(description.bstrVal));
            if (!BstrView(source.bstrVal).empty())
                std::cout << " ( " << platform::text::Utf16ToUtf8(BstrView(source.bstrVal)) << " )";
            std::cout << '\n';
            VariantClear(&description);
            VariantClear(&source);
        }
        VariantClear(&item);
    }
    VariantClear(&errors);
}

void ShowGlobal(MapperObject& mapper, const std::string& name) {
    using namespace platform::com;
    VARIANT value;
    VariantInit(&value);
    if (FAILED(mapper.Call(u"GetGlobalVarFinalValue", DISPATCH_METHOD,
                           {Text(platform::text::Utf8ToUtf16(name))}, &value, true))) {
        std::cout << name << ": no value\n";
        return;
    }
    std::cout << name << " = ";
    switch (value.vt) {
    case VT_BSTR:
        std::cout << "string " << platform::text::Utf16ToUtf8(BstrView(value.bstrVal));
        break;
    case VT_I4:
        std::cout << "long " << value.lVal;
        break;
    case VT_R8:
        std::cout << "double " << platform::text::FormatDouble(value.dblVal);
        break;
    case VT_BOOL:
        std::cout << "bool " << (value.boolVal != 0 ? "true" : "false");
        break;
    default:
        std::cout << "binary "
                  << (value.vt == (VT_ARRAY | VT_UI1) && value.parray
                          ? value.parray->rgsabound[0].cElements
                          : 0)
                  << " bytes";
        break;
    }
    std::cout << '\n';
    VariantClear(&value);
}

int Mapping(const std::string& command, int argc, char** argv) {
    using namespace platform::com;
    std::vector<std::string> positional;
    MappingOptions options;
    if (!ParseMappingArguments(argc, argv, positional, options)) return Usage();
    const size_t wanted = command == "map" ? 3 : command == "mapdir" ? 5 : 1;
    if (positional.size() != wanted) return Usage();
    auto wide = [](const std::string& s) { return platform::text::Utf8ToUtf16(s); };

    MapperObject mapper;
    if (!mapper.Create()) return 1;
    mapper.Call(u"StopOnError", DISPATCH_PROPERTYPUT, {Flag(options.stopOnError)});
    if (options.scanLength)
        mapper.Call(u"InputEncodingScanLength", DISPATCH_PROPERTYPUT, {Long(*options.scanLength)});
    bool ok =
        SUCCEEDED(mapper.Call(u"LoadDefinition", DISPATCH_METHOD, {Text(wide(positional[0]))}));
    std::string output;
    if (ok && options.scheme)
        ok = SUCCEEDED(
            mapper.Call(u"SetOutputEncodingScheme", DISPATCH_METHOD,
                        {Long(*options.scheme), Text(options.schemeName), Flag(options.bom)}));
    for (const auto& [name, value] : options.globals) {
        if (!ok) break;
        VARIANT v;
        switch (value.getType()) {
        case mapper::values::QV_STRING:
            v = Text(value.getString());
            break;
        case mapper::values::QV_INT:
            v = Long(value.getInt());
            break;
        case mapper::values::QV_DOUBLE:
            v = Real(value.getDouble());
            break;
        default:
            v = Flag(value.getBool());
            break;
        }
        ok = SUCCEEDED(mapper.Call(u"SetGlobalVarInitialValue", DISPATCH_METHOD,
                                   {Text(wide(name)), v}, nullptr, true));
        if (!ok) std::cerr << "mapper-cli: global " << name << " was not set\n";
    }
    if (command == "details") {
        VARIANT text;
        VariantInit(&text);
        if (SUCCEEDED(mapper.Call(u"GetMappingDetails", DISPATCH_METHOD, {}, &text)))
            output = platform::text::Utf16ToUtf8(BstrView(text.bstrVal));
        VariantClear(&text);
    } else if (!ok) {
    } else if (command == "map") {
        ok = SUCCEEDED(mapper.Call(u"MapFiles", DISPATCH_METHOD,
                                   {Text(wide(positional[1])), Text(wide(positional[2]))}));
    } else if (command == "mapstr") {
        std::ostringstream in;
        in << std::cin.rdbuf();
        VARIANT text;
        VariantInit(&text);
        ok = SUCCEEDED(mapper.Call(u"Map", DISPATCH_METHOD, {Text(wide(in.str()))}, &text));
        if (ok) output = platform::text::Utf16ToUtf8(BstrView(text.bstrVal)) + "\n";
        VariantClear(&text);
    } else {
        ok = SUCCEEDED(mapper.Call(u"MapDirectories", DISPATCH_METHOD,
                                   {Text(wide(positional[1])), Text(wide(positional[2])),
                                    Text(wide(positional[3])), Text(wide(positional[4]))}));
    }
    std::cout << output;
    for (const std::string& name : options.shownGlobals)
        ShowGlobal(mapper, name);
    PrintErrorList(mapper);
    std::cout.flush();
    mapper.Release();
    CoFreeUnusedLibraries();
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
