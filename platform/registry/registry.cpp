#include "platform/registry/registry.h"

#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <climits>
#include <ctime>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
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
        bool unit = !esc && (c < 0x20 || (c >= 0x7F && c <= 0x9F) || IsUnpairedSurrogateAt(s, i));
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

} // namespace

std::string EscapeText(std::u16string_view text) {
    std::string out;
    AppendEscaped(out, text);
    return out;
}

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

namespace {

// One key line of a store file with the values written below it.
struct KeySection {
    Root root;
    std::vector<std::u16string> names;
    std::vector<NamedValue> values;
    size_t line;
};

// Orders sections by root, then by path, a key before its sub-keys; names
// compare as the keys compare them.
bool SectionBefore(const KeySection& a, const KeySection& b) {
    if (a.root != b.root) return a.root < b.root;
    size_t n = std::min(a.names.size(), b.names.size());
    for (size_t i = 0; i < n; ++i) {
        int c = CompareNames(a.names[i], b.names[i]);
        if (c != 0) return c < 0;
    }
    return a.names.size() < b.names.size();
}

// How many leading names two sections share.
size_t CommonDepth(const KeySection& a, const KeySection& b) {
    if (a.root != b.root) return 0;
    size_t n = std::min(a.names.size(), b.names.size());
    size_t i = 0;
    while (i < n && CompareNames(a.names[i], b.names[i]) == 0)
        ++i;
    return i;
}

// The values of one key in file order -> sorted by name, one per name: the
// first spelling of the name with the last value written for it. Positions
// are sorted rather than the values, so each value moves once.
std::vector<NamedValue> MergeValues(std::vector<NamedValue> values) {
    std::vector<uint32_t> order(values.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return CompareNames(values[a].name, values[b].name) < 0;
    });
    std::vector<NamedValue> out;
    out.reserve(values.size());
    for (uint32_t i : order) {
        NamedValue& v = values[i];
        if (!out.empty() && CompareNames(out.back().name, v.name) == 0) {
            out.back().value = std::move(v.value);
        } else {
            out.push_back(std::move(v));
        }
    }
    return out;
}

} // namespace

Tree Tree::Parse(std::string_view text) {
    // The lines are collected first and the tree is built once from the
    // sorted sections: inserting each line into the sorted key and value
    // lists as it comes would take quadratic time on a file written in
    // reverse order.
    std::vector<KeySection> sections;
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
            KeySection section{*r, SplitKeyPath(rest), {}, lineNo};
            if (section.names.size() > kMaxKeyDepth) Fail(lineNo, "invalid key name");
            for (const auto& name : section.names) {
                if (!IsValidKeyName(name)) Fail(lineNo, "invalid key name");
            }
            sections.push_back(std::move(section));
            continue;
        }
        if (sections.empty()) Fail(lineNo, "value outside a key");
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
        if (name.size() > kMaxValueNameLength) Fail(lineNo, "value name too long");
        sections.back().values.push_back(NamedValue{std::move(name), std::move(value)});
    }
    if (!sawHeader && !text.empty()) Fail(1, "not a registry store (missing header)");

    // Stable: sections of the same key keep their file order, so later
    // values replace earlier ones.
    std::stable_sort(sections.begin(), sections.end(), SectionBefore);

    Tree tree;
    // The keys along the path of the section being built, from the root,
    // with the line whose spelling each key's name has.
    std::vector<Key*> path;
    std::vector<size_t> spelledAt;
    std::vector<NamedValue> pending; // the values of the key `path` ends in
    auto flushValues = [&] {
        if (!path.empty() && !pending.empty())
            path.back()->values_ = MergeValues(std::move(pending));
        pending = {};
    };
    for (size_t i = 0; i < sections.size(); ++i) {
        KeySection& s = sections[i];
        size_t common = 0;
        bool sameKey = false;
        if (i > 0) {
            const KeySection& prev = sections[i - 1];
            common = CommonDepth(prev, s);
            sameKey =
                prev.root == s.root && common == prev.names.size() && common == s.names.size();
        }
        if (!sameKey) flushValues();
        if (i == 0 || s.root != sections[i - 1].root) {
            path.assign(1, &tree.root(s.root));
            spelledAt.assign(1, 0);
            common = 0;
        }
        path.resize(common + 1);
        spelledAt.resize(common + 1);
        // A key keeps the spelling of the first line in the file that named
        // it, as when the lines are applied in turn.
        for (size_t d = 1; d <= common; ++d) {
            if (s.line < spelledAt[d]) {
                path[d]->name_ = s.names[d - 1];
                spelledAt[d] = s.line;
            }
        }
        // Sorted order makes every new key sort after its existing siblings.
        for (size_t d = common + 1; d <= s.names.size(); ++d) {
            Key* parent = path.back();
            parent->subkeys_.push_back(std::make_unique<Key>(s.names[d - 1]));
            path.push_back(parent->subkeys_.back().get());
            spelledAt.push_back(s.line);
        }
        if (pending.empty()) {
            pending = std::move(s.values);
        } else {
            for (NamedValue& v : s.values)
                pending.push_back(std::move(v));
        }
    }
    flushValues();
    return tree;
}

// ---- the store file ----------------------------------------------------------------

std::string Store::DefaultPath() {
    const char* env = std::getenv("CORVIX_REGISTRY");
    if (env && *env) return env;
    return platform::fs::UserConfigPath("registry");
}

Store::Store(std::string path) : path_(std::move(path)) {}

namespace {

// What identifies one state of the store file: a change of content, mode or
// owner changes at least one of these (the change time moves with every
// write, chmod and chown).
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    mode_t mode = 0;
    uid_t uid = 0;

    static FileIdentity Of(const struct stat& st) {
        return FileIdentity{st.st_dev,
                            st.st_ino,
                            st.st_size,
                            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                            int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
                            st.st_mode,
                            st.st_uid};
    }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// File times come from a clock that advances in ticks, and some file systems
// keep them coarser still: a file changed this recently may change again
// without its times moving, so its bytes are compared before a snapshot of
// it is used again.
constexpr int64_t kRecentChangeNs = int64_t(2) * 1000000000;

int64_t NowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// FNV-1a over the file's bytes: tells a rewritten file from the one a
// snapshot was parsed from.
uint64_t ContentHash(std::string_view bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

struct KeptSnapshot {
    std::string path;
    FileIdentity identity;
    uint64_t hash = 0;
    bool recent = false; // changed too recently for its identity alone to tell
    std::shared_ptr<const Tree> tree;
    uint64_t lastUse = 0;
};

// Snapshots are kept for the few store paths a process uses; the least
// recently used goes when more are asked for.
constexpr size_t kKeptSnapshots = 8;

struct SnapshotCache {
    std::mutex lock;
    std::vector<KeptSnapshot> kept;
    uint64_t clock = 0;
};

SnapshotCache& Cache() {
    static SnapshotCache cache;
    return cache;
}

const std::shared_ptr<const Tree>& EmptyTree() {
    static const std::shared_ptr<const Tree> empty = std::make_shared<const Tree>();
    return empty;
}

void CheckIsSafeFile(const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) throw StoreError("registry store " + path + " is not a regular file");
    // The store names modules that get loaded: anyone who can change it can
    // make us run their code.
    if (std::string why = platform::fs::UntrustedReason(st); !why.empty())
        throw StoreError("registry store " + path + " " + why + "; refusing to use it");
    if (st.st_size > kMaxStoreBytes) throw StoreError("registry store " + path + " is too large");
}

// Reads the store file; a missing file gives an empty text and false.
// `identity` gets the state of the file that was read.
bool ReadStoreFile(const std::string& path, std::string& content, FileIdentity* identity) {
    // The type is checked before opening: opening a FIFO for reading would
    // wait for a writer. The open itself does not block either, in case the
    // file is replaced between the two.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        throw StoreError("cannot examine registry store " + path + ": " + ErrnoText(errno));
    }
    if (!S_ISREG(st.st_mode)) throw StoreError("registry store " + path + " is not a regular file");
    platform::fs::File file;
    if (!file.Open(path, platform::fs::File::Access::Read, platform::fs::File::kNonBlocking)) {
        if (file.LastError().code == ENOENT) return false;
        throw StoreError("cannot open registry store " + path + ": " + file.ErrorText());
    }
    if (::fstat(file.Descriptor(), &st) != 0) {
        throw StoreError("cannot examine registry store " + path + ": " + ErrnoText(errno));
    }
    CheckIsSafeFile(path, st);
    if (identity != nullptr) *identity = FileIdentity::Of(st);
    content.clear();
    content.reserve(size_t(st.st_size));
    char buf[65536];
    while (true) {
        int64_t n = file.Read(buf, sizeof buf);
        if (n < 0) throw StoreError("cannot read registry store " + path + ": " + file.ErrorText());
        if (n == 0) break;
        content.append(buf, size_t(n));
        if (content.size() > size_t(kMaxStoreBytes)) {
            throw StoreError("registry store " + path + " is too large");
        }
    }
    return true;
}

Tree ParseStore(const std::string& path, const std::string& content) {
    try {
        return Tree::Parse(content);
    } catch (const StoreError& e) {
        throw StoreError(path + ": " + e.what());
    }
}

// Follows symbolic links at the end of `path` (not in its directories), so a
// writer replaces the file a link points to rather than the link. A dangling
// link gives its target, where the store is then created.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(size_t(PATH_MAX), '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            throw StoreError("cannot follow registry store link " + path + ": " + ErrnoText(errno));
        }
        target.resize(size_t(n));
        if (target.empty() || target[0] != '/') {
            size_t slash = path.find_last_of('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path = std::move(target);
    }
    throw StoreError("registry store " + path + ": too many levels of symbolic links");
}

bool IsTemporaryNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Removes the temporary files of writers that died before their rename: the
// atomic write names them "." + the store's name + "." + six characters.
// Called under the writers' lock, so no live writer has one.
void RemoveStaleTemporaries(const std::string& file) {
    std::filesystem::path p(file);
    std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
    std::string prefix = "." + p.filename().string() + ".";
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(d)) {
        std::string_view name(e->d_name);
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
        if (!std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
                         IsTemporaryNameChar))
            continue;
        stale.emplace_back(name);
    }
    ::closedir(d);
    for (const std::string& name : stale) {
        std::string full = dir + "/" + name;
        struct stat st {};
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
    }
}

} // namespace

std::shared_ptr<const Tree> Store::Snapshot() const {
    SnapshotCache& cache = Cache();
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            throw StoreError("cannot examine registry store " + path_ + ": " + ErrnoText(errno));
        }
        std::lock_guard<std::mutex> guard(cache.lock);
        std::erase_if(cache.kept, [&](const KeptSnapshot& k) { return k.path == path_; });
        return EmptyTree();
    }
    if (!S_ISREG(st.st_mode))
        throw StoreError("registry store " + path_ + " is not a regular file");
    std::shared_ptr<const Tree> previous;
    uint64_t previousHash = 0;
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        for (KeptSnapshot& k : cache.kept) {
            if (k.path != path_) continue;
            if (k.identity == FileIdentity::Of(st) && !k.recent) {
                k.lastUse = ++cache.clock;
                return k.tree;
            }
            previous = k.tree;
            previousHash = k.hash;
        }
    }

    const int64_t readAt = NowNs();
    std::string content;
    FileIdentity identity;
    if (!ReadStoreFile(path_, content, &identity)) return EmptyTree();
    const uint64_t hash = ContentHash(content);
    std::shared_ptr<const Tree> tree;
    if (previous && previousHash == hash) {
        tree = previous; // rewritten with the same bytes, or compared while recent
    } else {
        tree = std::make_shared<const Tree>(ParseStore(path_, content));
    }

    std::lock_guard<std::mutex> guard(cache.lock);
    KeptSnapshot* slot = nullptr;
    for (KeptSnapshot& k : cache.kept) {
        if (k.path == path_) slot = &k;
    }
    if (slot == nullptr) {
        if (cache.kept.size() >= kKeptSnapshots) {
            auto oldest = std::min_element(
                cache.kept.begin(), cache.kept.end(),
                [](const KeptSnapshot& a, const KeptSnapshot& b) { return a.lastUse < b.lastUse; });
            cache.kept.erase(oldest);
        }
        slot = &cache.kept.emplace_back();
        slot->path = path_;
    }
    slot->identity = identity;
    slot->hash = hash;
    slot->recent = identity.ctimeNs > readAt - kRecentChangeNs;
    slot->tree = tree;
    slot->lastUse = ++cache.clock;
    return tree;
}

Tree Store::Read() const {
    return *Snapshot();
}

void Store::DropSnapshots() {
    SnapshotCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.kept.clear();
}

void Store::Update(const std::function<bool(Tree&)>& change) {
    // A store reached through a link is written where the link points, so
    // that the link stays; writers of the same file through different links
    // meet at one lock.
    const std::string target = FollowLinks(path_);
    std::filesystem::path file(target);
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
    std::string lockPath = target + ".lock";
    platform::fs::File lock;
    if (!lock.Open(lockPath, platform::fs::File::Access::OpenOrCreate,
                   platform::fs::File::kNoFollow, 0600)) {
        throw StoreError("cannot lock registry store " + path_ + ": " + lock.ErrorText());
    }
    while (::flock(lock.Descriptor(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            throw StoreError("cannot lock registry store " + path_ + ": " + ErrnoText(errno));
        }
    }
    RemoveStaleTemporaries(target);
    // The writer reads the file itself rather than a kept snapshot: what it
    // writes back must be exactly what is there now.
    std::string content;
    Tree tree;
    if (ReadStoreFile(target, content, nullptr)) tree = ParseStore(path_, content);
    if (!change(tree)) return;
    std::string text = tree.Serialize();

    // A new store is created private first: the atomic write keeps the mode
    // of the file it replaces, and a store others could write is refused.
    platform::fs::File created;
    if (created.Open(target, platform::fs::File::Access::CreateNew, platform::fs::File::kNoFollow,
                     0600)) {
        ::fchmod(created.Descriptor(), 0600);
        created.Close();
    }
    platform::fs::Status written = platform::fs::WriteFileAtomically(target, text);
    if (!written) {
        throw StoreError("cannot write registry store " + path_ + ": " + written.message);
    }
}

} // namespace platform::registry
