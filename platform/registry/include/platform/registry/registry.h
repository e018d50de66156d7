// The registry store: a file-backed tree of keys and named values in the shape
// of the Windows registry (root keys, keys with sub-keys, named string and
// number values, a default value), which the COM layer, the mapper and the
// function modules read and write for their settings and registrations.
//
// The store lives in one text file, named by the environment variable
// CORVIX_REGISTRY, else `$XDG_CONFIG_HOME/corvix/registry` (or
// `~/.config/corvix/registry`). Because the store names modules that get
// loaded, a store file that the group or others may write, or that belongs to
// another user, is refused.
//
// The file is UTF-8 text:
//
//   CORVIX REGISTRY 1
//   ; a comment
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Qel\Velmira Mapper\Mapper Settings]
//   @="the key's default value"
//   "MaxRecursionDepth"=dword:00000400
//   "Name"="text with \" \\ \n \r \t and \u0001 escaped"
//
// A key line names the root and the path; the value lines below it belong to
// that key. Value names and texts are quoted; \uXXXX stands for one UTF-16
// unit (control characters, C1 ones included, and unpaired surrogates are
// written that way).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// "HKEY_LOCAL_MACHINE" and the like.
const char* RootName(Root root);
// Exact, case-sensitive match of the full root name.
std::optional<Root> ParseRoot(std::string_view name);

// The value kinds the store holds, numbered as the registry numbers them.
enum class ValueType : uint32_t { String = 1, Number = 4 };

struct Value {
    ValueType type = ValueType::String;
    std::u16string text; // String
    uint32_t number = 0; // Number

    static Value FromString(std::u16string text);
    static Value FromNumber(uint32_t number);
    // The bytes the registry would hand out for this value: a string as
    // UTF-16LE with its terminating zero unit, a number as 4 little-endian
    // bytes.
    std::vector<uint8_t> Bytes() const;
    friend bool operator==(const Value&, const Value&) = default;
};

struct NamedValue {
    std::u16string name; // "" is the key's default value
    Value value;
};

// Thrown when a store file cannot be used: unsafe permissions, malformed
// content, an I/O failure. Carries a message fit for a log.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Limits the registry itself has; names beyond them are refused.
inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxValueNameLength = 16383;
inline constexpr size_t kMaxKeyDepth = 512;

// One key: its sub-keys and values. Names compare ignoring ASCII case and keep
// the spelling they were created with. Sub-keys and values are enumerated in
// name order (ignoring case), so indexes are stable whatever order they were
// written in.
class Key {
public:
    explicit Key(std::u16string name = {});
    Key(const Key&);
    Key& operator=(const Key&);
    Key(Key&&) noexcept;
    Key& operator=(Key&&) noexcept;
    ~Key();

    const std::u16string& name() const { return name_; }

    size_t subkeyCount() const;
    const Key* subkeyAt(size_t index) const;
    const Key* findSubkey(std::u16string_view name) const;
    Key* findSubkey(std::u16string_view name);
    // Creates the sub-key when absent; nullptr for a name the registry refuses
    // (empty, longer than 255 units, containing a backslash or a control
    // character).
    Key* createSubkey(std::u16string_view name);
    // Removes a sub-key with everything below it; false when absent.
    bool removeSubkey(std::u16string_view name);

    size_t valueCount() const;
    const NamedValue* valueAt(size_t index) const;
    const Value* findValue(std::u16string_view name) const;
    // False for a value name longer than the registry allows.
    bool setValue(std::u16string_view name, Value value);
    bool setString(std::u16string_view name, std::u16string text);
    bool setNumber(std::u16string_view name, uint32_t number);
    bool removeValue(std::u16string_view name);

private:
    friend class Tree; // Parse builds keys in bulk, already in order

    std::u16string name_;
    std::vector<std::unique_ptr<Key>> subkeys_; // sorted by folded name
    std::vector<NamedValue> values_;            // sorted by folded name
};

// A whole store: the five root keys.
class Tree {
public:
    Tree();

    Key& root(Root root);
    const Key& root(Root root) const;

    // `path` is a sub-key path with backslashes ("SOFTWARE\\Qel\\Velmira
    // Mapper"); an empty path names the root itself. Leading, trailing and
    // doubled backslashes are ignored.
    const Key* findKey(Root root, std::u16string_view path) const;
    Key* findKey(Root root, std::u16string_view path);
    // Creates every missing key along the path; nullptr when a name on it is
    // refused or the path is deeper than the registry allows.
    Key* createKey(Root root, std::u16string_view path);
    // Removes a key; without `recursive` only a key that has no sub-keys.
    // Roots cannot be removed.
    bool removeKey(Root root, std::u16string_view path, bool recursive);

    // The file form: a header line, then one "[ROOT\path]" line per key that
    // holds values or has no sub-keys, each followed by its values.
    std::string Serialize() const;
    // Throws StoreError naming the line of the first fault. Takes n log n
    // time in the number of keys and values, whatever order they come in.
    // Where a key or value appears twice, the first spelling of its name and
    // the last value stay, as if each line had been applied in turn.
    static Tree Parse(std::string_view text);

private:
    Key roots_[5];
};

// The store file. A read hands out a parsed snapshot that the process keeps
// per path and parses again only when the file has changed (its inode, size,
// times, mode or owner differ, or it was changed so recently that a change
// within the same clock tick could hide: then its bytes are compared). Every
// update locks the file against other writers, reads it, applies the change
// and replaces the file in one rename, so concurrent writers lose nothing.
class Store {
public:
    // CORVIX_REGISTRY when set and not empty, else the per-user file.
    static std::string DefaultPath();

    explicit Store(std::string path = DefaultPath());
    const std::string& path() const { return path_; }

    // The current contents; a missing file is an empty store. Throws
    // StoreError when the file is unsafe (writable by group or others, or
    // owned by another user than the caller or root), is not a regular file
    // (a FIFO is refused at once, never opened for a blocking read),
    // malformed or unreadable.
    std::shared_ptr<const Tree> Snapshot() const;
    // A copy of the current contents, to change or keep.
    Tree Read() const;

    // Reads, lets `change` modify the tree and writes it back (mode 0600)
    // when `change` returns true. Throws StoreError as Read does, or when the
    // file cannot be written. A store reached through a symbolic link is
    // written to the link's target, so the link stays. Temporary files that
    // a writer killed before its rename left beside the store are removed.
    void Update(const std::function<bool(Tree&)>& change);

    // Forgets every snapshot the process keeps, so the next read parses the
    // file again (for benchmarks and tools that measure or bypass them).
    static void DropSnapshots();

private:
    std::string path_;
};

// A text in the escaped spelling of the file form, without the quotes: '\\'
// and '"' escaped, \n, \r, \t, and \uXXXX for every other control character
// (C0, DEL, C1) and unpaired surrogate; the rest as UTF-8.
std::string EscapeText(std::u16string_view text);

// Splits a sub-key path into its names (empty names dropped).
std::vector<std::u16string> SplitKeyPath(std::u16string_view path);

} // namespace platform::registry
