// comcall SCRIPT: a late-bound client for testing servers. One statement per
// line:
//   set V = new PROGID          (or a braced class identifier)
//   set V = OBJ.Member(args)
//   call OBJ.Member(args)
//   print OBJ.Member(args)      (or print V)
//   put OBJ.Member = value
//   release V
// Arguments are integers, quoted strings ("" inside is a quote), @file (the
// file's bytes as Windows-1252 text, at most 64 MiB) or variables; the parentheses may be
// left out when there are no arguments. Blank lines and lines starting with
// ' or # are skipped. A failing statement prints
// "error 0xHHHHHHHH SOURCE: DESCRIPTION"; the exit code is 1 when any failed.
#include "platform/com/com.h"
#include "platform/text/text.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace platform::com;
namespace text = platform::text;

// These literals are above the range of a signed 32-bit value, so they go through HresultOf
// instead of initialising an HRESULT directly.
constexpr HRESULT kFileNotFound = HresultOf(0x80070002);
constexpr HRESULT kAccessDenied = HresultOf(0x80070005);

// What main prints for a failed statement. The source is "comcall" for failures this tool raises
// itself, and the server's own name when the server supplied error details.
struct Failure {
    HRESULT hr;
    std::string source;
    std::string description;
};

// Fixed English texts for the codes listed here. An unlisted code gives an empty string, never
// null, so callers can build a std::string from the result; the printed hex code is then all that
// identifies the failure.
const char* SystemText(HRESULT hr) {
    switch (hr) {
    case E_FAIL:
        return "Unspecified error";
    case E_NOTIMPL:
        return "Not implemented";
    case E_NOINTERFACE:
        return "No such interface supported";
    case E_POINTER:
        return "Invalid pointer";
    case E_INVALIDARG:
        return "The parameter is incorrect";
    case E_OUTOFMEMORY:
        return "Out of memory";
    case E_UNEXPECTED:
        return "Catastrophic failure";
    case CLASS_E_CLASSNOTAVAILABLE:
        return "Class not available";
    case CLASS_E_NOAGGREGATION:
        return "Class does not support aggregation";
    case REGDB_E_CLASSNOTREG:
        return "Class not registered";
    case REGDB_E_READREGDB:
        return "Could not read the registry store";
    case CO_E_CLASSSTRING:
        return "Invalid class string";
    case CO_E_DLLNOTFOUND:
        return "Server library not found in the module directories";
    case CO_E_ERRORINDLL:
        return "Error in the server library";
    case DISP_E_UNKNOWNNAME:
        return "Unknown name";
    case DISP_E_MEMBERNOTFOUND:
        return "Member not found";
    case DISP_E_TYPEMISMATCH:
        return "Type mismatch";
    case DISP_E_BADPARAMCOUNT:
        return "Invalid number of parameters";
    case DISP_E_PARAMNOTOPTIONAL:
        return "Parameter not optional";
    case DISP_E_PARAMNOTFOUND:
        return "Parameter not found";
    case DISP_E_NONAMEDARGS:
        return "Does not support named arguments";
    case DISP_E_OVERFLOW:
        return "Out of present range";
    case DISP_E_BADVARTYPE:
        return "Bad variable type";
    case DISP_E_EXCEPTION:
        return "Exception occurred";
    default:
        return "";
    }
}

// An omitted description is replaced by the fixed text for hr. Callers pass their own when they
// can name the file, variable or member involved.
Failure Fail(HRESULT hr, std::string description = {}) {
    if (description.empty()) description = SystemText(hr);
    return Failure{hr, "comcall", description};
}

// Blanks around a script's words: spaces and tabs, and the CR a script saved
// with CR LF line ends leaves on each line.
constexpr std::string_view kBlanks = " \t\r";

// The underscore counts as a letter, so it may start a name. Only ASCII is accepted: accented
// letters from a Windows-1252 script are not part of identifiers.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decides what can be a variable or member name. A dot is not allowed, and print relies on this to
// tell "print V" from "print OBJ.Member".
bool IsIdentifier(std::string_view s) {
    if (s.empty() || !IsLetter(s[0])) return false;
    for (char c : s) {
        if (!IsLetter(c) && !IsDigit(c)) return false;
    }
    return true;
}

// Starts with keyword `kw` (ignoring case) followed by a blank.
bool TakeKeyword(std::string& rest, std::string_view kw) {
    // The keyword must be followed by at least one more character. Statements arrive trimmed, so a
    // bare "release" does not match here and ends up as a syntax error in Run.
    if (rest.size() <= kw.size() ||
        !text::EqualsNoCase(std::string_view(rest).substr(0, kw.size()), kw))
        return false;
    char next = rest[kw.size()];
    // Requiring a blank keeps longer words apart: "settle" is not "set", and "new.Open" is still a
    // call on a variable named new. Rest is changed only on a match, so the keywords can be tried
    // one after another.
    if (next != ' ' && next != '\t') return false;
    rest = std::string(text::Trim(std::string_view(rest).substr(kw.size()), kBlanks));
    return true;
}

// An @file argument becomes one text in memory: anything larger than this
// (or a device that never ends) is refused rather than read.
constexpr size_t kMaxArgumentFileBytes = size_t(64) * 1024 * 1024;

// Reads the bytes of an @file argument, at most kMaxArgumentFileBytes.
std::optional<Failure> ReadArgumentFile(const std::string& file, std::string& bytes) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(kFileNotFound, "cannot read " + file);
    struct stat st {};
    // Opening a directory read-only succeeds, so it has to be recognised here to get its own
    // message instead of a failed read later.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Fail(kAccessDenied, "cannot read " + file + ": it is a directory");
    }
    // A regular file states its size, so one that is too large is refused before any of it is
    // read. Pipes and devices give no such size and depend on the check inside the loop.
    if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > kMaxArgumentFileBytes) {
        ::close(fd);
        return Fail(E_OUTOFMEMORY, "cannot read " + file + ": larger than 64 MiB");
    }
    bytes.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal can interrupt the read before any data arrives; that is not an error, so the
        // read is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return Fail(kFileNotFound, "cannot read " + file);
        }
        if (n == 0) break;
        // Checked before appending, so bytes never grows past the limit even if the file grows
        // while it is read. Exactly 64 MiB is accepted; one byte more is refused.
        if (bytes.size() + size_t(n) > kMaxArgumentFileBytes) {
            ::close(fd);
            return Fail(E_OUTOFMEMORY, "cannot read " + file + ": larger than 64 MiB");
        }
        bytes.append(buf, size_t(n));
    }
    ::close(fd);
    return std::nullopt;
}

// The thread's error information as a failure of `hr`, when there is some.
std::optional<Failure> ErrorInfoFailure(HRESULT hr) {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.out()) != S_OK || !info) return std::nullopt;
    Bstr source, description;
    info->GetSource(source.out());
    info->GetDescription(description.out());
    if (description.view().empty()) return std::nullopt;
    return Failure{hr, BstrToAnsi(source.get()), BstrToAnsi(description.get())};
}

// Executes statements one at a time against a shared set of variables. Run picks the statement by
// its keyword; Call and put parse values with Argument, find the member with Resolve and reach the
// server through Invoke. Failures travel back as optional values, and a failed statement leaves
// the variables as they were, so the script can go on.
class Interpreter {
public:
    ~Interpreter() {
        // The objects must be released before unused libraries are freed. Members are destroyed
        // only after this body has run, so without the explicit clear the libraries would still be
        // in use at the next call.
        vars_.clear();
        CoFreeUnusedLibraries();
    }

    // Runs one statement; a failure is returned, success gives nullopt.
    std::optional<Failure> Run(const std::string& line, std::string& output) {
        std::string rest = line;
        if (TakeKeyword(rest, "set")) {
            // The first equals sign is the assignment, because a variable name cannot contain one.
            // Later ones belong to the right side, as in set V = O.Find("a=b").
            size_t eq = rest.find('=');
            if (eq == std::string::npos) return Syntax();
            std::string var(text::Trim(std::string_view(rest).substr(0, eq), kBlanks));
            std::string rhs(text::Trim(std::string_view(rest).substr(eq + 1), kBlanks));
            if (!IsIdentifier(var)) return Syntax();
            Variant value;
            if (TakeKeyword(rhs, "new")) {
                if (auto f = New(rhs, &value)) return f;
            } else {
                if (auto f = Call(rhs, &value)) return f;
            }
            // Stored only once the right side has succeeded, so a failed set keeps the old value.
            // It also means that in set V = V.Next() the old object is still there during the
            // call.
            vars_[text::UpperAscii(var)] = std::move(value);
            return std::nullopt;
        }
        if (TakeKeyword(rest, "call")) {
            Variant ignored;
            return Call(rest, &ignored);
        }
        if (TakeKeyword(rest, "print")) {
            Variant value;
            // A plain name prints a variable; anything else has to be a call. Text is added to
            // output only on success, so a failing print writes no partial line.
            if (IsIdentifier(rest)) {
                Variant* v = Find(rest);
                if (v == nullptr) return Fail(E_INVALIDARG, "unknown variable " + rest);
                VariantCopy(&value, v);
            } else if (auto f = Call(rest, &value)) {
                return f;
            }
            output += Text(value);
            output += '\n';
            return std::nullopt;
        }
        if (TakeKeyword(rest, "put")) {
            size_t eq = rest.find('=');
            if (eq == std::string::npos) return Syntax();
            std::string target(text::Trim(std::string_view(rest).substr(0, eq), kBlanks));
            Variant value;
            size_t pos = 0;
            std::string valueText(text::Trim(std::string_view(rest).substr(eq + 1), kBlanks));
            // The value is evaluated before the target is looked up, so when both are wrong the
            // value's failure is the one reported.
            if (auto f = Argument(valueText, pos, &value)) return f;
            // Argument stops at a comma or closing parenthesis, or after a closing quote. Anything
            // left over is an error: in "put O.M = 1, 2" the remaining ", 2" is refused rather
            // than ignored.
            if (!text::Trim(std::string_view(valueText).substr(pos), kBlanks).empty())
                return Syntax();
            IDispatch* obj = nullptr;
            DISPID id = 0;
            size_t dot = target.find('.');
            if (dot == std::string::npos) return Syntax();
            if (auto f = Resolve(target.substr(0, dot), target.substr(dot + 1), &obj, &id))
                return f;
            // Automation requires the new value of a property put to be passed as a named argument
            // with this special identifier. The array therefore holds one value that is also the
            // one named argument.
            DISPID named = DISPID_PROPERTYPUT;
            DISPPARAMS params{&value, &named, 1, 1};
            return Invoke(obj, id, DISPATCH_PROPERTYPUT, params, nullptr);
        }
        if (TakeKeyword(rest, "release")) {
            if (!IsIdentifier(rest)) return Syntax();
            auto it = vars_.find(text::UpperAscii(rest));
            if (it == vars_.end()) return Fail(E_INVALIDARG, "unknown variable " + rest);
            // Erasing drops this variable's reference first, so a library whose last object has
            // just gone can be unloaded by the next call. Another variable holding the same object
            // keeps it alive.
            vars_.erase(it);
            CoFreeUnusedLibraries();
            return std::nullopt;
        }
        return Syntax();
    }

private:
    static Failure Syntax() { return Fail(E_INVALIDARG, "syntax error"); }

    Variant* Find(const std::string& name) {
        auto it = vars_.find(text::UpperAscii(name));
        return it == vars_.end() ? nullptr : &it->second;
    }

    std::optional<Failure> New(const std::string& name, Variant* result) {
        if (name.empty()) return Syntax();
        CLSID clsid;
        HRESULT hr = CLSIDFromString(text::Cp1252ToUtf16(name), &clsid);
        if (FAILED(hr)) return Fail(hr, std::string(SystemText(hr)) + ": " + name);
        IDispatch* d = nullptr;
        // Clears whatever an earlier call left on the thread, so that error information found
        // after a failed creation belongs to this creation.
        SetErrorInfo(0, nullptr);
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&d));
        if (FAILED(hr)) {
            // A server library refused for where it lies says why.
            if (auto f = ErrorInfoFailure(hr)) return f;
            return Fail(hr);
        }
        // The reference returned by the creation passes to the variant, with no extra AddRef. The
        // fields are set directly, so result must be empty on entry, as the fresh variant in Run
        // is.
        result->vt = VT_DISPATCH;
        result->pdispVal = d;
        return std::nullopt;
    }

    std::optional<Failure> Resolve(const std::string& objName, const std::string& member,
                                   IDispatch** obj, DISPID* id) {
        if (!IsIdentifier(objName) || !IsIdentifier(member)) return Syntax();
        Variant* v = Find(objName);
        if (v == nullptr) return Fail(E_INVALIDARG, "unknown variable " + objName);
        // An object variable may hold a null pointer, which prints as Nothing; it is refused here
        // because it cannot be called.
        if (v->vt != VT_DISPATCH || v->pdispVal == nullptr)
            return Fail(DISP_E_TYPEMISMATCH, objName + " is not an object");
        std::u16string wide = text::Cp1252ToUtf16(member);
        OLECHAR* names[] = {wide.data()};
        // Late binding: the server translates the member name into the number that Invoke needs.
        // The object pointer handed back is borrowed from the variable, so the caller must not
        // release it.
        HRESULT hr = v->pdispVal->GetIDsOfNames(GUID_NULL, names, 1, 0, id);
        if (FAILED(hr)) return Fail(hr, std::string(SystemText(hr)) + ": " + member);
        *obj = v->pdispVal;
        return std::nullopt;
    }

    // Parses one value starting at pos and leaves pos just behind it; the caller checks what
    // follows. Out must be empty on entry, since some branches set its fields without clearing it.
    std::optional<Failure> Argument(const std::string& s, size_t& pos, Variant* out) {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
            ++pos;
        if (pos >= s.size()) return Syntax();
        char c = s[pos];
        if (c == '"') {
            std::string value;
            ++pos;
            for (;;) {
                // The text ended before a closing quote.
                if (pos >= s.size()) return Syntax();
                if (s[pos] == '"') {
                    // A doubled quote stands for one quote character and does not end the string:
                    // "a""b" yields a"b.
                    if (pos + 1 < s.size() && s[pos + 1] == '"') {
                        value += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                value += s[pos++];
            }
            *out = Variant::Text(text::Cp1252ToUtf16(value));
            return std::nullopt;
        }
        // An unquoted value runs to the next comma or closing parenthesis, so an @file name may
        // contain blanks inside but neither of those two characters.
        size_t end = s.find_first_of(",)", pos);
        if (end == std::string::npos) end = s.size();
        std::string token(text::Trim(std::string_view(s).substr(pos, end - pos), kBlanks));
        pos = end;
        if (token.empty()) return Syntax();
        if (token[0] == '@') {
            std::string file = token.substr(1);
            std::string bytes;
            if (auto f = ReadArgumentFile(file, bytes)) return f;
            out->vt = VT_BSTR;
            out->bstrVal = BstrFromAnsi(bytes);
            return std::nullopt;
        }
        if (token[0] == '-' || IsDigit(token[0])) {
            auto n = text::ParseInt32(token);
            if (!n) return Fail(DISP_E_OVERFLOW, "not a 32-bit integer: " + token);
            *out = Variant::I4(*n);
            return std::nullopt;
        }
        if (!IsIdentifier(token)) return Syntax();
        Variant* v = Find(token);
        if (v == nullptr) return Fail(E_INVALIDARG, "unknown variable " + token);
        // A copy is made, so the argument holds its own text or object reference independent of
        // the variable.
        VariantCopy(out, v);
        return std::nullopt;
    }

    // OBJ.Member[(args)] as a method or property get.
    std::optional<Failure> Call(const std::string& expr, Variant* result) {
        size_t dot = expr.find('.');
        if (dot == std::string::npos) return Syntax();
        // For OBJ.Add(1, "x") the dot is at 3 and the parenthesis at 7, so the member is the 3
        // characters from 4, Add. The text has 15 characters, which makes inner the 6 characters
        // from 8: 1, "x".
        size_t open = expr.find('(', dot);
        std::string member(
            text::Trim(std::string_view(expr).substr(
                           dot + 1, open == std::string::npos ? std::string::npos : open - dot - 1),
                       kBlanks));
        std::vector<Variant> args;
        if (open != std::string::npos) {
            // The closing parenthesis must be the last character. This also guarantees that the
            // length computed for inner cannot go below zero.
            if (expr.back() != ')') return Syntax();
            std::string inner = expr.substr(open + 1, expr.size() - open - 2);
            // Empty parentheses mean no arguments, the same as leaving them out. Once a list has
            // begun, each comma must be followed by a value, so O.M(1,) is a syntax error.
            if (!text::Trim(inner, kBlanks).empty()) {
                size_t pos = 0;
                for (;;) {
                    Variant a;
                    if (auto f = Argument(inner, pos, &a)) return f;
                    args.push_back(std::move(a));
                    while (pos < inner.size() && (inner[pos] == ' ' || inner[pos] == '\t'))
                        ++pos;
                    if (pos >= inner.size()) break;
                    if (inner[pos] != ',') return Syntax();
                    ++pos;
                }
            }
        }
        IDispatch* obj = nullptr;
        DISPID id = 0;
        if (auto f =
                Resolve(std::string(text::Trim(std::string_view(expr).substr(0, dot), kBlanks)),
                        member, &obj, &id))
            return f;
        // Automation expects arguments last to first: a call with (1, 2, 3) passes 3, 2, 1. These
        // are plain copies that share strings and objects with args, which remains the owner, so
        // they must not be cleared and args must outlive the call.
        std::vector<VARIANT> rg;
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            rg.push_back(*it);
        DISPPARAMS params{rg.data(), nullptr, UINT(rg.size()), 0};
        // Both flags are given because the script does not say whether the member is a method or a
        // property.
        return Invoke(obj, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, params, result);
    }

    std::optional<Failure> Invoke(IDispatch* obj, DISPID id, WORD flags, DISPPARAMS& params,
                                  Variant* result) {
        ComPtr<IDispatch> keep(obj); // the call may release the variable's reference
        EXCEPINFO e;
        UINT argErr = 0;
        if (result != nullptr) VariantClear(result);
        HRESULT hr = obj->Invoke(id, GUID_NULL, 0, flags, &params, result, &e, &argErr);
        if (SUCCEEDED(hr)) return std::nullopt;
        // Only this code means the server described the error in e; for others the fixed text is
        // used.
        if (hr != DISP_E_EXCEPTION) return Fail(hr);
        // A server may postpone filling in the details, so this callback has to run before any
        // field is read.
        if (e.pfnDeferredFillIn != nullptr) e.pfnDeferredFillIn(&e);
        // The server's full code is preferred, then its short code packed into an HRESULT, then
        // the general exception code. A wCode of 1000 with no scode gives 0x800403E8.
        HRESULT code = e.scode != 0 ? e.scode : e.wCode != 0 ? MakeHresult(1, 4, e.wCode) : hr;
        Failure f{code, BstrToAnsi(e.bstrSource), BstrToAnsi(e.bstrDescription)};
        if (f.description.empty()) f.description = SystemText(code);
        // The strings have been copied into f by now, so the originals can be freed.
        ClearExcepInfo(&e);
        return f;
    }

    static std::string Text(const VARIANT& v) {
        switch (v.vt) {
        case VT_EMPTY:
            return "";
        case VT_NULL:
            return "Null";
        case VT_BOOL:
            return v.boolVal ? "True" : "False";
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return v.punkVal ? "(object)" : "Nothing";
        case VT_ERROR: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "Error 0x%08X", unsigned(v.scode));
            return buf;
        }
        // Byte arrays are returned unchanged, using the length of the first dimension. They may
        // contain zero bytes, so the length of the string counts, not a terminator.
        case VT_ARRAY | VT_UI1: {
            SAFEARRAY* a = v.parray;
            if (a == nullptr) return "";
            return std::string(static_cast<const char*>(a->pvData), a->rgsabound[0].cElements);
        }
        default: {
            Variant t;
            // Other types, such as numbers, dates and strings, are converted by Automation. A
            // value that has no text form prints as a question mark instead of failing the
            // statement.
            if (FAILED(VariantChangeType(&t, &v, VARIANT_ALPHABOOL, VT_BSTR))) return "?";
            return BstrToAnsi(t.bstrVal);
        }
        }
    }

    // Keys are upper-cased names, which makes variables case-insensitive; each access must convert
    // the name the same way. The values own their strings and object references.
    std::map<std::string, Variant> vars_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: comcall SCRIPT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::printf("error 0x%08X comcall: cannot read %s\n", unsigned(kFileNotFound), argv[1]);
        return 1;
    }
    // A directory opens as a stream that reads nothing: without this check
    // it would run as an empty script and report success.
    struct stat st {};
    if (::stat(argv[1], &st) == 0 && S_ISDIR(st.st_mode)) {
        std::printf("error 0x%08X comcall: cannot read %s: it is a directory\n",
                    unsigned(kAccessDenied), argv[1]);
        return 1;
    }
    bool anyFailed = false;
    {
        // The inner block ends the interpreter's life before main returns, so objects are released
        // and libraries freed while the process is still fully running.
        Interpreter interpreter;
        std::string line;
        while (std::getline(in, line)) {
            std::string statement(text::Trim(line, kBlanks));
            if (statement.empty() || statement[0] == '\'' || statement[0] == '#') continue;
            std::string output;
            std::optional<Failure> f;
            // An exception, such as running out of memory, becomes a failure of this one
            // statement, and the script continues with the next line.
            try {
                f = interpreter.Run(statement, output);
            } catch (const std::exception& e) {
                f = Fail(E_UNEXPECTED, e.what());
            }
            // Written by length because printed byte arrays may contain zeros. Output and error
            // lines share standard output, so they appear in statement order.
            std::fwrite(output.data(), 1, output.size(), stdout);
            if (f) {
                anyFailed = true;
                std::printf("error 0x%08X %s: %s\n", unsigned(f->hr), f->source.c_str(),
                            f->description.c_str());
            }
            // Servers run inside this process; flushing after each statement keeps earlier results
            // visible if a later call brings the process down.
            std::fflush(stdout);
        }
    }
    return anyFailed ? 1 : 0;
}
