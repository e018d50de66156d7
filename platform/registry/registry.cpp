#include "platform/registry.h"

#include "platform/fs.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::registry {

namespace {

constexpr const char* kRootNames[5] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                       "HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_CONFIG"};
constexpr std::string_view kHeader = "CORVIX REGISTRY 1";
// A store is a settings file, not a database: anything this large is not one
// of ours and is refused rather than read into memory.
constexpr off_t kMaxStoreBytes = 64 * 1024 * 1024;

int CompareNames(std::u16string_view a, std::u16string_view b) {
    return platform::text::CompareNoCase(a, b);
}

bool IsUnpairedSurrogateAt(std::u16string_view s, size_t i) {
    char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
        return !(i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF);
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
        return !(i > 0 && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF);
    }
    return false;
}

bool IsValidKeyName(std::u16string_view name) {
    if (name.empty() || name.size() > kMaxKeyNameLength) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c == u'\\' || c < 0x20 || c == 0x7F || IsUnpairedSurrogateAt(name, i)) return false;
    }
    return true;
}

template <class Vec, class NameOf>
auto LowerBound(Vec& v, std::u16string_view name, NameOf nameOf) {
    return std::lower_bound(v.begin(), v.end(), name, [&](const auto& item, std::u16string_view n) {
        return CompareNames(nameOf(item), n) < 0;
    });
}

const std::u16string& SubkeyName(const std::unique_ptr<Key>& k) {
    return k->name();
}
const std::u16string& ValueName(const NamedValue& v) {
    return v.name;
}

// ---- file form ---------------------------------------------------------------

void AppendEscaped(std::string& out, std::u16string_view s) {
    static const char* hex = "0123456789ABCDEF";
    size_t runStart = 0;
    auto flush = [&](size_t end) {
        if (end > runStart) out += platform::text::Utf16ToUtf8(s.substr(runStart, end - runStart));
    };
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        const char* esc = nullptr;
        if (c == u'\\')
            esc = "\\\\";
        else if (c == u'"')
            esc = "\\\"";
        else if (c == u'\n')
            esc = "\\n";
        else if (c == u'\r')
            esc = "\\r";
        else if (c == u'\t')
            esc = "\\t";
        bool unit = !esc && (c < 0x20 || c == 0x7F || IsUnpairedSurrogateAt(s, i));
        if (!esc && !unit) continue;
        flush(i);
        runStart = i + 1;
        if (esc) {
            out += esc;
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(c >> shift) & 0xF];
        }
    }
    flush(s.size());
}

[[noreturn]] void Fail(size_t line, const std::string& what) {
    throw StoreError("registry store line " + std::to_string(line) + ": " + what);
}

std::u16string DecodeUtf8Strict(std::string_view bytes, size_t line) {
    std::u16string wide = platform::text::Utf8ToUtf16(bytes);
    if (platform::text::Utf16ToUtf8(wide) != bytes) Fail(line, "text is not valid UTF-8");
    return wide;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a quoted, escaped text starting at s[pos] == '"'; leaves pos behind
// the closing quote.
std::u16string ReadQuoted(std::string_view s, size_t& pos, size_t line) {
    if (pos >= s.size() || s[pos] != '"') Fail(line, "expected '\"'");
    ++pos;
    std::u16string out;
    size_t runStart = pos;
    auto flush = [&](size_t end) {
        if (end > runStart) out += DecodeUtf8Strict(s.substr(runStart, end - runStart), line);
    };
    while (true) {
        if (pos >= s.size()) Fail(line, "unterminated text");
        char c = s[pos];
        if (c == '"') {
            flush(pos);
            ++pos;
            return out;
        }
        if (c != '\\') {
            ++pos;
            continue;
        }
        flush(pos);
        if (pos + 1 >= s.size()) Fail(line, "unterminated escape");
        char e = s[pos + 1];
        pos += 2;
        switch (e) {
        case '\\':
            out += u'\\';
            break;
        case '"':
            out += u'"';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'u': {
            if (pos + 4 > s.size()) Fail(line, "short \\u escape");
            unsigned v = 0;
            for (int k = 0; k < 4; ++k) {
                int d = HexDigit(s[pos + k]);
                if (d < 0) Fail(line, "bad \\u escape");
                v = v * 16 + unsigned(d);
            }
            pos += 4;
            out += char16_t(v);
            break;
        }
        default:
            Fail(line, std::string("unknown escape \\") + e);
        }
        runStart = pos;
    }
}

void SerializeKey(std::string& out, const Key& key, std::string& path) {
    if (key.valueCount() > 0 || key.subkeyCount() == 0) {
        out += '[';
        out += path;
        out += "]\n";
        for (size_t i = 0; i < key.valueCount(); ++i) {
            const NamedValue& nv = *key.valueAt(i);
            if (nv.name.empty()) {
                out += '@';
            } else {
                out += '"';
                AppendEscaped(out, nv.name);
                out += '"';
            }
            out += '=';
            if (nv.value.type == ValueType::Number) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08X", unsigned(nv.value.number));
                out += buf;
            } else {
                out += '"';
                AppendEscaped(out, nv.value.text);
                out += '"';
            }
            out += '\n';
        }
        out += '\n';
    }
    for (size_t i = 0; i < key.subkeyCount(); ++i) {
        const Key& sub = *key.subkeyAt(i);
        size_t len = path.size();
        path += '\\';
        path += platform::text::Utf16ToUtf8(sub.name());
        SerializeKey(out, sub, path);
        path.resize(len);
    }
}

std::string ErrnoText(int err) {
    return std::strerror(err);
}

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

// ---- roots -------------------------------------------------------------------

const char* RootName(Root root) {
    return kRootNames[static_cast<int>(root)];
}

std::optional<Root> ParseRoot(std::string_view name) {
    for (int i = 0; i < 5; ++i) {
        if (name == kRootNames[i]) return static_cast<Root>(i);
    }
    return std::nullopt;
}

// ---- values --------------------------------------------------------------------

Value Value::FromString(std::u16string text) {
    Value v;
    v.type = ValueType::String;
    v.text = std::move(text);
    return v;
}

Value Value::FromNumber(uint32_t number) {
    Value v;
    v.type = ValueType::Number;
    v.number = number;
    return v;
}

std::vector<uint8_t> Value::Bytes() const {
    std::vector<uint8_t> out;
    if (type == ValueType::Number) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(number >> (8 * i)));
        return out;
    }
    out.reserve(2 * (text.size() + 1));
    for (char16_t c : text) {
        out.push_back(uint8_t(c & 0xFF));
        out.push_back(uint8_t(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<std::u16string> SplitKeyPath(std::u16string_view path) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// ---- keys ----------------------------------------------------------------------

Key::Key(std::u16string name) : name_(std::move(name)) {}
Key::Key(Key&&) noexcept = default;
Key& Key::operator=(Key&&) noexcept = default;
Key::~Key() = default;

Key::Key(const Key& other) : name_(other.name_), values_(other.values_) {
    subkeys_.reserve(other.subkeys_.size());
    for (const auto& k : other.subkeys_)
        subkeys_.push_back(std::make_unique<Key>(*k));
}

Key& Key::operator=(const Key& other) {
    if (this != &other) {
        Key copy(other);
        *this = std::move(copy);
    }
    return *this;
}

size_t Key::subkeyCount() const {
    return subkeys_.size();
}

const Key* Key::subkeyAt(size_t index) const {
    return index < subkeys_.size() ? subkeys_[index].get() : nullptr;
}

const Key* Key::findSubkey(std::u16string_view name) const {
    return const_cast<Key*>(this)->findSubkey(name);
}

Key* Key::findSubkey(std::u16string_view name) {
    auto it = LowerBound(subkeys_, name, SubkeyName);
    if (it != subkeys_.end() && CompareNames((*it)->name(), name) == 0) return it->get();
    return nullptr;
}

Key* Key::createSubkey(std::u16string_view name) {
    if (!IsValidKeyName(name)) return nullptr;
    auto it = LowerBound(subkeys_, name, SubkeyName);
    if (it != subkeys_.end() && CompareNames((*it)->name(), name) == 0) return it->get();
    return subkeys_.insert(it, std::make_unique<Key>(std::u16string(name)))->get();
}

bool Key::removeSubkey(std::u16string_view name) {
    auto it = LowerBound(subkeys_, name, SubkeyName);
    if (it == subkeys_.end() || CompareNames((*it)->name(), name) != 0) return false;
    subkeys_.erase(it);
    return true;
}

size_t Key::valueCount() const {
    return values_.size();
}

const NamedValue* Key::valueAt(size_t index) const {
    return index < values_.size() ? &values_[index] : nullptr;
}

const Value* Key::findValue(std::u16string_view name) const {
    auto it = LowerBound(values_, name, ValueName);
    if (it != values_.end() && CompareNames(it->name, name) == 0) return &it->value;
    return nullptr;
}

bool Key::setValue(std::u16string_view name, Value value) {
    if (name.size() > kMaxValueNameLength) return false;
    auto it = LowerBound(values_, name, ValueName);
    if (it != values_.end() && CompareNames(it->name, name) == 0) {
        it->value = std::move(value);
    } else {
        values_.insert(it, NamedValue{std::u16string(name), std::move(value)});
    }
    return true;
}

bool Key::setString(std::u16string_view name, std::u16string text) {
    return setValue(name, Value::FromString(std::move(text)));
}

bool Key::setNumber(std::u16string_view name, uint32_t number) {
    return setValue(name, Value::FromNumber(number));
}

bool Key::removeValue(std::u16string_view name) {
    auto it = LowerBound(values_, name, ValueName);
    if (it == values_.end() || CompareNames(it->name, name) != 0) return false;
    values_.erase(it);
    return true;
}

// ---- tree ----------------------------------------------------------------------

Tree::Tree() {
    for (int i = 0; i < 5; ++i)
        roots_[i] = Key(platform::text::Utf8ToUtf16(kRootNames[i]));
}

Key& Tree::root(Root root) {
    return roots_[static_cast<int>(root)];
}
const Key& Tree::root(Root root) const {
    return roots_[static_cast<int>(root)];
}

const Key* Tree::findKey(Root r, std::u16string_view path) const {
    return const_cast<Tree*>(this)->findKey(r, path);
}

Key* Tree::findKey(Root r, std::u16string_view path) {
    Key* key = &root(r);
    for (const auto& name : SplitKeyPath(path)) {
        key = key->findSubkey(name);
        if (!key) return nullptr;
    }
    return key;
}

Key* Tree::createKey(Root r, std::u16string_view path) {
    auto names = SplitKeyPath(path);
    if (names.size() > kMaxKeyDepth) return nullptr;
    for (const auto& name : names) {
        if (!IsValidKeyName(name)) return nullptr;
    }
    Key* key = &root(r);
    for (const auto& name : names)
        key = key->createSubkey(name);
    return key;
}

bool Tree::removeKey(Root r, std::u16string_view path, bool recursive) {
    auto names = SplitKeyPath(path);
    if (names.empty()) return false;
    Key* parent = &root(r);
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        parent = parent->findSubkey(names[i]);
        if (!parent) return false;
    }
    Key* key = parent->findSubkey(names.back());
    if (!key || (!recursive && key->subkeyCount() > 0)) return false;
    return parent->removeSubkey(names.back());
}

std::string Tree::Serialize() const {
    std::string out(kHeader);
    out += "\n\n";
    for (int i = 0; i < 5; ++i) {
        const Key& r = roots_[i];
        if (r.valueCount() == 0 && r.subkeyCount() == 0) continue;
        std::string path = kRootNames[i];
        SerializeKey(out, r, path);
    }
    return out;
}

Tree Tree::Parse(std::string_view text) {
    Tree tree;
    Key* current = nullptr;
    size_t lineNo = 0;
    size_t pos = 0;
    bool sawHeader = false;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!sawHeader) {
            if (line != kHeader) Fail(lineNo, "not a registry store (missing header)");
            sawHeader = true;
            continue;
        }
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.size() < 2 || line.back() != ']') Fail(lineNo, "malformed key line");
            std::u16string full = DecodeUtf8Strict(line.substr(1, line.size() - 2), lineNo);
            size_t slash = full.find(u'\\');
            std::string rootName = platform::text::Utf16ToUtf8(full.substr(0, slash));
            auto r = ParseRoot(rootName);
            if (!r) Fail(lineNo, "unknown root key " + rootName);
            std::u16string_view rest;
            if (slash != std::u16string::npos) rest = std::u16string_view(full).substr(slash + 1);
            current = tree.createKey(*r, rest);
            if (!current) Fail(lineNo, "invalid key name");
            continue;
        }
        if (!current) Fail(lineNo, "value outside a key");
        size_t p = 0;
        std::u16string name;
        if (line[0] == '@') {
            p = 1;
        } else {
            name = ReadQuoted(line, p, lineNo);
        }
        if (p >= line.size() || line[p] != '=') Fail(lineNo, "expected '='");
        ++p;
        Value value;
        std::string_view data = line.substr(p);
        if (data.substr(0, 6) == "dword:") {
            std::string_view digits = data.substr(6);
            if (digits.empty() || digits.size() > 8) Fail(lineNo, "bad dword value");
            uint32_t n = 0;
            for (char c : digits) {
                int d = HexDigit(c);
                if (d < 0) Fail(lineNo, "bad dword value");
                n = n * 16 + uint32_t(d);
            }
            value = Value::FromNumber(n);
        } else {
            value = Value::FromString(ReadQuoted(line, p, lineNo));
            if (p != line.size()) Fail(lineNo, "text after value");
        }
        if (!current->setValue(name, std::move(value))) Fail(lineNo, "value name too long");
    }
    if (!sawHeader && !text.empty()) Fail(1, "not a registry store (missing header)");
    return tree;
}

// ---- the store file ----------------------------------------------------------------

std::string Store::DefaultPath() {
    const char* env = std::getenv("CORVIX_REGISTRY");
    if (env && *env) return env;
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home && *home) {
            base = home;
        } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) {
            base = pw->pw_dir;
        } else {
            base = "/tmp";
        }
        base += "/.config";
    }
    return base + "/corvix/registry";
}

Store::Store(std::string path) : path_(std::move(path)) {}

namespace {

// Reads the store file; a missing file gives an empty text and false.
bool ReadStoreFile(const std::string& path, std::string& content) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        throw StoreError("cannot open registry store " + path + ": " + ErrnoText(errno));
    }
    Fd guard(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        throw StoreError("cannot examine registry store " + path + ": " + ErrnoText(errno));
    }
    if (!S_ISREG(st.st_mode)) throw StoreError("registry store " + path + " is not a file");
    // The store names modules that get loaded: anyone who can change it can
    // make us run their code.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        throw StoreError("registry store " + path +
                         " is writable by group or others; refusing to use it");
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        throw StoreError("registry store " + path + " belongs to another user; refusing to use it");
    }
    if (st.st_size > kMaxStoreBytes) throw StoreError("registry store " + path + " is too large");
    content.clear();
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw StoreError("cannot read registry store " + path + ": " + ErrnoText(errno));
        }
        if (n == 0) break;
        content.append(buf, size_t(n));
        if (content.size() > size_t(kMaxStoreBytes)) {
            throw StoreError("registry store " + path + " is too large");
        }
    }
    return true;
}

} // namespace

Tree Store::Read() const {
    std::string content;
    if (!ReadStoreFile(path_, content)) return Tree();
    try {
        return Tree::Parse(content);
    } catch (const StoreError& e) {
        throw StoreError(path_ + ": " + e.what());
    }
}

void Store::Update(const std::function<bool(Tree&)>& change) {
    std::filesystem::path file(path_);
    if (file.has_parent_path()) {
        std::error_code ec;
        std::filesystem::path dir = file.parent_path();
        if (!std::filesystem::exists(dir, ec)) {
            std::filesystem::create_directories(dir, ec);
            if (!ec) ::chmod(dir.c_str(), 0700);
        }
    }
    // Writers serialise on a lock file beside the store: the store itself is
    // replaced by a rename, so a lock on it would not hold across writers.
    std::string lockPath = path_ + ".lock";
    int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        throw StoreError("cannot lock registry store " + path_ + ": " + ErrnoText(errno));
    }
    Fd lockGuard(lockFd);
    while (::flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            throw StoreError("cannot lock registry store " + path_ + ": " + ErrnoText(errno));
        }
    }
    Tree tree = Read();
    if (!change(tree)) return;
    std::string text = tree.Serialize();

    // A new store is created private first: the atomic write keeps the mode
    // of the file it replaces, and a store others could write is refused.
    int created = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (created >= 0) {
        ::fchmod(created, 0600);
        ::close(created);
    }
    platform::fs::Status written = platform::fs::WriteFileAtomically(path_, text);
    if (!written) {
        throw StoreError("cannot write registry store " + path_ + ": " + written.message);
    }
}

} // namespace platform::registry
