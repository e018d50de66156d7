/*
 * Exercises an in-memory registry tree with its text form, and a store that keeps such a tree in a
 * file. The tree tests build keys and values, serialize and parse them, and often compare
 * serialized text, which serves as an equality check because enumeration order depends on names
 * and not on the order of writing. The store tests pass a callback to Update, whose bool result
 * decides whether the file is written, then inspect the outcome through stat, directory listings
 * or another Store on the same path. Umask, environment variables and the fault hook belong to the
 * whole process, so the tests that change them put them back.
 */
#include "platform/registry/registry.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include "testsupport/common/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::registry;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using testsupport::common::TempDir;

// The temporary stream is destroyed at the end of its statement, so the text is flushed and the
// file closed before chmod. The explicit chmod gives the exact mode whatever the umask, and also
// when the file already existed.
void WriteText(const std::string& path, const std::string& text, mode_t mode = 0600) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened
// yields an empty string, not an error.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const std::u16string kMapperSettings = u"SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings";

} // namespace

// createKey makes the missing keys along the path and returns the last one, so the pointer can be
// compared with what findKey returns for other spellings of the same path.
TEST(RegistryTree, KeysAndValuesIgnoreCaseAndKeepTheirSpelling) {
    Tree t;
    Key* k = t.createKey(Root::LocalMachine, kMapperSettings);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->name(), u"Mapper Settings");
    EXPECT_EQ(t.findKey(Root::LocalMachine, u"software\\QEL\\velmira mapper\\MAPPER SETTINGS"), k);
    // Leading, doubled and trailing backslashes add no path components, so this still names the
    // same four keys.
    EXPECT_EQ(
        t.findKey(Root::LocalMachine, u"\\SOFTWARE\\\\Qel\\Velmira Mapper\\Mapper Settings\\"), k);
    EXPECT_EQ(t.findKey(Root::CurrentUser, kMapperSettings), nullptr);
    // Creating a key that exists under another spelling returns the existing key and does not
    // rename it: the next check still sees "Qel", not "QEL".
    EXPECT_EQ(t.createKey(Root::LocalMachine, u"SOFTWARE\\QEL"),
              t.findKey(Root::LocalMachine, u"SOFTWARE\\Qel"));
    EXPECT_EQ(t.findKey(Root::LocalMachine, u"SOFTWARE\\Qel")->name(), u"Qel");

    k->setNumber(u"MaxRecursionDepth", 2048);
    // The empty name is a real value, the key's default one, and counts towards valueCount like a
    // named value.
    k->setString(u"", u"default text");
    ASSERT_NE(k->findValue(u"maxrecursiondepth"), nullptr);
    EXPECT_EQ(*k->findValue(u"MAXRECURSIONDEPTH"), Value::FromNumber(2048));
    EXPECT_EQ(*k->findValue(u""), Value::FromString(u"default text"));
    // Setting a value under another spelling replaces both its data and its type, here a number by
    // a string. The count stays at 2: this value and the default one.
    k->setString(u"MAXRECURSIONDEPTH", u"replaced");
    EXPECT_EQ(k->valueCount(), 2u);
    EXPECT_EQ(k->findValue(u"MaxRecursionDepth")->text, u"replaced");
    // removeValue reports whether there was something to remove, so the second call with the same
    // name returns false.
    EXPECT_TRUE(k->removeValue(u"maxRecursionDepth"));
    EXPECT_FALSE(k->removeValue(u"maxRecursionDepth"));
    EXPECT_EQ(k->findValue(u"MaxRecursionDepth"), nullptr);
}

// Two trees get the same five names in opposite orders and must enumerate and serialize alike.
// Since serialized text is compared all through these tests, a dependence on insertion order would
// break many of them.
TEST(RegistryTree, EnumerationOrderIsByNameWhateverTheWritingOrder) {
    const std::u16string names[] = {u"zeta", u"Alpha", u"beta", u"1", u"Gamma"};
    Tree a, b;
    Key* ka = a.createKey(Root::LocalMachine, u"SOFTWARE\\x");
    Key* kb = b.createKey(Root::LocalMachine, u"SOFTWARE\\x");
    for (int i = 0; i < 5; ++i) {
        ka->setString(names[i], names[i]);
        ka->createSubkey(names[i]);
        kb->setString(names[4 - i], names[4 - i]);
        kb->createSubkey(names[4 - i]);
    }
    // The order ignores case: "beta" comes between "Alpha" and "Gamma", while a plain comparison
    // of code units would put both capitalized names before it.
    const std::u16string expected[] = {u"1", u"Alpha", u"beta", u"Gamma", u"zeta"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(ka->valueAt(i)->name, expected[i]);
        EXPECT_EQ(kb->valueAt(i)->name, expected[i]);
        EXPECT_EQ(ka->subkeyAt(i)->name(), expected[i]);
        EXPECT_EQ(kb->subkeyAt(i)->name(), expected[i]);
    }
    // An index equal to the count gives null, so a caller can enumerate by counting up until null
    // comes back.
    EXPECT_EQ(ka->valueAt(5), nullptr);
    EXPECT_EQ(ka->subkeyAt(5), nullptr);
    EXPECT_EQ(a.Serialize(), b.Serialize());
}

TEST(RegistryTree, RefusesKeyNamesTheRegistryRefuses) {
    Tree t;
    Key& root = t.root(Root::ClassesRoot);
    // An empty name is refused here, although empty components inside a path are skipped. A
    // backslash is refused too, because createSubkey takes one name and not a path.
    EXPECT_EQ(root.createSubkey(u""), nullptr);
    EXPECT_EQ(root.createSubkey(u"a\\b"), nullptr);
    EXPECT_EQ(root.createSubkey(u"line\nbreak"), nullptr);
    // The limit for a key name is 255 UTF-16 units: 256 is refused and 255 accepted.
    EXPECT_EQ(root.createSubkey(std::u16string(256, u'k')), nullptr);
    EXPECT_NE(root.createSubkey(std::u16string(255, u'k')), nullptr);
    // A high surrogate without its partner is refused in a key name, while a value's text may hold
    // a lone surrogate and is written with an escape.
    EXPECT_EQ(root.createSubkey(u"lone\xD800"), nullptr);
    // The second component is the bad one, so the whole path has to be checked before the first
    // key is made. Otherwise "ok" would be left behind.
    EXPECT_EQ(t.createKey(Root::Users, u"ok\\bad\x01name"), nullptr);
    EXPECT_EQ(t.findKey(Root::Users, u"ok"), nullptr) << "a refused path creates nothing";
    // Builds kMaxKeyDepth + 1 components, one more than allowed. The trailing backslash adds no
    // further component.
    std::u16string deep;
    for (size_t i = 0; i <= kMaxKeyDepth; ++i)
        deep += u"k\\";
    EXPECT_EQ(t.createKey(Root::Users, deep), nullptr);
    EXPECT_FALSE(root.setString(std::u16string(kMaxValueNameLength + 1, u'v'), u""));
}

TEST(RegistryTree, RemovesKeysOnlyRecursivelyWhenTheyHaveSubkeys) {
    Tree t;
    t.createKey(Root::ClassesRoot, u"CLSID\\{1}\\InprocServer32");
    // Without the recursive flag a key that has subkeys is left in place and the call returns
    // false. Once its only subkey is gone or the flag is true, it can be removed.
    EXPECT_FALSE(t.removeKey(Root::ClassesRoot, u"CLSID\\{1}", false));
    EXPECT_TRUE(t.removeKey(Root::ClassesRoot, u"clsid\\{1}\\inprocserver32", false));
    // The line above removed the leaf, so it is made again to give the recursive removal a subtree
    // to take away.
    t.createKey(Root::ClassesRoot, u"CLSID\\{1}\\InprocServer32");
    EXPECT_TRUE(t.removeKey(Root::ClassesRoot, u"CLSID\\{1}", true));
    EXPECT_EQ(t.findKey(Root::ClassesRoot, u"CLSID\\{1}"), nullptr);
    // Removal takes the named key and what lies below it. The parent stays, even when it has
    // become empty.
    EXPECT_NE(t.findKey(Root::ClassesRoot, u"CLSID"), nullptr);
    EXPECT_FALSE(t.removeKey(Root::ClassesRoot, u"", true)) << "roots stay";
    EXPECT_FALSE(t.removeKey(Root::ClassesRoot, u"missing\\key", true));
}

// Fixes the exact bytes of the file form, then parses them and serializes again, so that writer
// and reader are held to the same form.
TEST(RegistryTree, WritesTheDocumentedFileForm) {
    Tree t;
    Key* k = t.createKey(Root::LocalMachine, kMapperSettings);
    k->setNumber(u"MaxRecursionDepth", 1024);
    // A value name may contain backslashes, unlike a key name. In the file they are doubled, as
    // they are in value data.
    k->createSubkey(u"Namespaces")->setString(u"C:\\maps\\a.qf", u"urn:a`p`urn:p`");
    Key* dll = t.createKey(Root::LocalMachine, u"SOFTWARE\\Qel\\Velmira Mapper\\ExternalDll");
    // The s suffix builds the string from the literal's full length. Without it the text would end
    // at the embedded NUL and the characters after it would go untested.
    dll->setString(
        u"",
        u"quote \" back \\ tab\t nl\n cr\r nul\u0000 del\x7F csi\x9B nbsp\xA0 e\u00E9 \U0001F600"s);
    dll->setString(u"lone", u"\xDC00");
    t.createKey(Root::ClassesRoot, u"Empty Key");
    // SOFTWARE, Qel and Velmira Mapper have no section of their own, since they hold no values and
    // the paths of their subkeys imply them. "Empty Key" has neither values nor subkeys and would
    // be lost without its bare section. Control characters, including 7F and 9B, are escaped,
    // while A0 and above are written as UTF-8. Numbers take eight lowercase hex digits, so 1024
    // becomes 00000400.
    const std::string expected =
        "CORVIX REGISTRY 1\n"
        "\n"
        "[HKEY_CLASSES_ROOT\\Empty Key]\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qel\\Velmira Mapper\\ExternalDll]\n"
        "@=\"quote \\\" back \\\\ tab\\t nl\\n cr\\r nul\\u0000 del\\u007F csi\\u009B nbsp\xC2\xA0 "
        "e\xC3\xA9 "
        "\xF0\x9F\x98\x80\"\n"
        "\"lone\"=\"\\uDC00\"\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings]\n"
        "\"MaxRecursionDepth\"=dword:00000400\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings\\Namespaces]\n"
        "\"C:\\\\maps\\\\a.qf\"=\"urn:a`p`urn:p`\"\n"
        "\n";
    EXPECT_EQ(t.Serialize(), expected);
    Tree back = Tree::Parse(expected);
    EXPECT_EQ(back.Serialize(), expected);
    EXPECT_EQ(*back.findKey(Root::LocalMachine, u"SOFTWARE\\Qel\\Velmira Mapper\\ExternalDll")
                   ->findValue(u""),
              *dll->findValue(u""));
    EXPECT_EQ(back.findKey(Root::LocalMachine, u"SOFTWARE\\Qel\\Velmira Mapper\\ExternalDll")
                  ->findValue(u"lone")
                  ->text,
              u"\xDC00");
}

// The reader takes more than the writer produces: CRLF line ends, lines starting with a semicolon,
// sections with no blank line between them, short dwords, escapes for ordinary characters, and a
// section that names a root alone.
TEST(RegistryTree, ReadsHandWrittenFilesWithCommentsAndCrLf) {
    const std::string text = "CORVIX REGISTRY 1\r\n"
                             "; written by hand\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Test]\r\n"
                             "\"Count\"=dword:ffffffff\r\n"
                             "\"Name\"=\"two \\u0041\\u00e9\"\r\n"
                             "@=\"\"\r\n"
                             "[HKEY_CURRENT_USER]\r\n"
                             "\"top\"=dword:1\r\n";
    Tree t = Tree::Parse(text);
    const Key* k = t.findKey(Root::CurrentUser, u"Software\\Test");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(*k->findValue(u"Count"), Value::FromNumber(0xFFFFFFFFu));
    EXPECT_EQ(k->findValue(u"Name")->text, u"two A\u00E9");
    // An empty string is a value that exists with empty text, which differs from findValue
    // returning null.
    EXPECT_EQ(*k->findValue(u""), Value::FromString(u""));
    EXPECT_EQ(*t.root(Root::CurrentUser).findValue(u"top"), Value::FromNumber(1));
    // Text of zero length parses as an empty tree. A file with just a newline is refused, because
    // its first line is then not the header.
    EXPECT_EQ(Tree::Parse("").Serialize(), Tree().Serialize());
}

TEST(RegistryTree, RefusesMalformedFilesNamingTheLine) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"REGEDIT4\n", "line 1"},
        {"\n", "line 1"},
        {"CORVIX REGISTRY 1\n\"v\"=\"x\"\n", "line 2"},
        {"CORVIX REGISTRY 1\n[HKEY_NOWHERE\\a]\n", "line 2"},
        {"CORVIX REGISTRY 1\n[HKEY_USERS\\a\n", "line 2"},
        {"CORVIX REGISTRY 1\n[HKEY_USERS\\a]\n\"v\"=\"open\n", "line 3"},
        {"CORVIX REGISTRY 1\n[HKEY_USERS\\a]\n\"v\"\"x\"\n", "line 3"},
        {"CORVIX REGISTRY 1\n[HKEY_USERS\\a]\n\"v\"=dword:123456789\n", "line 3"},
        {"CORVIX REGISTRY 1\n[HKEY_USERS\\a]\n\"v\"=dword:12g\n", "line 3"},
        {"CORVIX REGISTRY 1\n[HKEY_USERS\\a]\n\"v\"=\"x\" tail\n", "line 3"},
        {"CORVIX REGISTRY 1\n[HKEY_USERS\\a]\n\"v\"=\"\\q\"\n", "line 3"},
        {"CORVIX REGISTRY 1\n[HKEY_USERS\\a]\n\"v\"=\"\\u12\"\n", "line 3"},
        {"CORVIX REGISTRY 1\n[HKEY_USERS\\a]\n\"v\"=\"\xE9\"\n", "line 3"},
        {"CORVIX REGISTRY 1\n[HKEY_USERS\\a]\n\"v\"=\"\xC0\x80\"\n", "line 3"},
        {"CORVIX REGISTRY 1\n[HKEY_USERS\\a\\\x01]\n", "line 2"},
    };
    for (const auto& c : cases) {
        try {
            Tree::Parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.line), std::string::npos) << e.what();
        }
    }
}

// A random file text and a tree built by direct calls grow side by side from the same choices, and
// their serialized forms are compared after each round.
TEST(RegistryTree, ParsesAnyLineOrderAsIfEachLineWereAppliedInTurn) {
    // Lines for keys and values in many orders, with names repeated in other
    // spellings: the parsed tree must be what applying the lines one after
    // the other with the tree's own operations gives (first spelling of a
    // name, last value), whatever the order.
    const std::u16string keyNames[] = {u"Alpha", u"beta", u"ALPHA", u"Gamma", u"BETA", u"z"};
    const std::u16string valueNames[] = {u"", u"v", u"V", u"w", u"Wide name"};
    // A fixed seed makes each run produce the same texts, so a failure can be repeated. The
    // generator takes the upper 16 bits because the low bits of such a sequence repeat after short
    // periods. The unsigned arithmetic wraps by definition.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 40; ++round) {
        Tree expected;
        std::string text = "CORVIX REGISTRY 1\n";
        const int lines = 1 + int(next(60));
        for (int i = 0; i < lines; ++i) {
            Root root = next(4) == 0 ? Root::Users : Root::LocalMachine;
            std::u16string path;
            // The depth runs from 0 to 3. At 0 the path stays empty, createKey returns the root
            // itself, and the header below has no backslash, as in [HKEY_USERS].
            for (uint32_t depth = next(4); depth > 0; --depth)
                path += (path.empty() ? u"" : u"\\") + keyNames[next(6)];
            Key* k = expected.createKey(root, path);
            ASSERT_NE(k, nullptr);
            text += "[" + std::string(RootName(root)) + (path.empty() ? "" : "\\") +
                    platform::text::Utf16ToUtf8(path) + "]\n";
            for (uint32_t values = next(3); values > 0; --values) {
                const std::u16string& name = valueNames[next(5)];
                uint32_t number = next(1000);
                k->setNumber(name, number);
                char line[64];
                std::snprintf(line, sizeof line, "=dword:%X\n", number);
                // The names are written without escaping, which holds only while valueNames
                // contains no quotes, backslashes or control characters. The empty name has to be
                // written as @.
                text +=
                    (name.empty() ? "@" : "\"" + platform::text::Utf16ToUtf8(name) + "\"") + line;
            }
        }
        EXPECT_EQ(Tree::Parse(text).Serialize(), expected.Serialize()) << text;
    }

    // Spellings, spelled out: the key and the value keep the first spelling,
    // the value the last data.
    Tree t = Tree::Parse("CORVIX REGISTRY 1\n"
                         "[HKEY_USERS\\Top\\b]\n"
                         "\"Name\"=\"first\"\n"
                         "[HKEY_USERS\\TOP\\a]\n"
                         "[HKEY_USERS\\top\\B]\n"
                         "\"NAME\"=\"second\"\n");
    const Key& users = t.root(Root::Users);
    // "Top", "TOP" and "top" in the three headers are one key, so the root has a single subkey,
    // and it keeps the spelling that came first.
    ASSERT_EQ(users.subkeyCount(), 1u);
    EXPECT_EQ(users.subkeyAt(0)->name(), u"Top");
    const Key* b = t.findKey(Root::Users, u"top\\b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name(), u"b");
    ASSERT_EQ(b->valueCount(), 1u);
    EXPECT_EQ(b->valueAt(0)->name, u"Name");
    EXPECT_EQ(b->valueAt(0)->value.text, u"second");
    // "b" appears first in the text, yet "a" is at index 0: parsed subkeys come out in name order
    // as well.
    EXPECT_EQ(t.findKey(Root::Users, u"Top")->subkeyAt(0)->name(), u"a");
}

TEST(RegistryTree, ReverseOrderedValuesParseLikeSortedOnes) {
    // Many values written in reverse order used to be inserted one by one
    // at the front of a sorted list; the result must match the sorted file.
    std::string sorted = "CORVIX REGISTRY 1\n[HKEY_USERS\\k]\n";
    std::string reverse = sorted;
    constexpr int kCount = 5000;
    char line[64];
    for (int i = 0; i < kCount; ++i) {
        // Padding to six digits makes name order equal to numeric order, so this text really is
        // sorted. The other one counts down from 4999 to 0.
        std::snprintf(line, sizeof line, "\"v%06d\"=dword:%X\n", i, i);
        sorted += line;
        std::snprintf(line, sizeof line, "\"v%06d\"=dword:%X\n", kCount - 1 - i, kCount - 1 - i);
        reverse += line;
    }
    Tree a = Tree::Parse(sorted), b = Tree::Parse(reverse);
    EXPECT_EQ(a.Serialize(), b.Serialize());
    const Key* k = b.findKey(Root::Users, u"k");
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->valueCount(), size_t(kCount));
    EXPECT_EQ(k->valueAt(0)->name, u"v000000");
    // Index 4999 must hold number 4999, which shows that each value kept its own data through the
    // sorting and not just that the names are in order.
    EXPECT_EQ(k->valueAt(kCount - 1)->value.number, uint32_t(kCount - 1));
    EXPECT_EQ(k->findValue(u"V002500")->number, 2500u);
}

// Nothing here makes sub/dir before the first update, and a read before that update gives an empty
// tree, not an error.
TEST(RegistryStore, RoundTripsThroughTheFileAndCreatesItPrivate) {
    TempDir dir;
    Store store((dir / "sub/dir/registry"));
    EXPECT_EQ(store.Read().Serialize(), Tree().Serialize()) << "a missing file is an empty store";
    store.Update([](Tree& t) {
        Key* k = t.createKey(Root::LocalMachine, kMapperSettings);
        k->setNumber(u"MaxRecursionDepth", 77);
        k->setString(u"Name", u"x\u20ACy");
        return true;
    });
    struct stat st {};
    ASSERT_EQ(::stat(store.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Tree t = store.Read();
    const Key* k = t.findKey(Root::LocalMachine, kMapperSettings);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->findValue(u"MaxRecursionDepth")->number, 77u);
    EXPECT_EQ(k->findValue(u"Name")->text, u"x\u20ACy");

    // A change function that declines leaves the file untouched.
    std::string before = ReadText(store.path());
    // The callback changes the tree and then returns false. That change is dropped, and the file
    // must stay the same byte for byte.
    store.Update([](Tree& t) {
        t.createKey(Root::Users, u"ignored");
        return false;
    });
    EXPECT_EQ(ReadText(store.path()), before);
}

TEST(RegistryStore, NewStoreIsPrivateWhateverTheUmask) {
    TempDir dir;
    // With this umask a file created with the usual 0666 would end up as 0664, which the group can
    // write and the store itself would refuse to read. The old umask is restored before the first
    // ASSERT, since a failed ASSERT returns from the test early.
    mode_t old = ::umask(0002);
    Store store((dir / "registry"));
    store.Update([](Tree& t) { return t.createKey(Root::CurrentUser, u"k") != nullptr; });
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(store.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NO_THROW(store.Read());
}

// Makes writes fail as if the disk were full. The update must report it as a StoreError and leave
// neither a damaged store nor a temporary file.
TEST(RegistryStore, AFailedWriteKeepsTheOldStore) {
    TempDir dir;
    Store store((dir / "registry"));
    store.Update([](Tree& t) { return t.createKey(Root::CurrentUser, u"old") != nullptr; });
    const std::string before = ReadText(store.path());
    // The hook returns the errno value an operation should fail with, or 0 to let it go on. Only
    // writes fail here, so the steps before them run as usual.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        return op == platform::fs::Op::Write ? ENOSPC : 0;
    });
    try {
        store.Update([](Tree& t) { return t.createKey(Root::CurrentUser, u"new") != nullptr; });
        ADD_FAILURE() << "the failed write was not reported";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot write"), std::string::npos) << e.what();
    }
    // The hook must be cleared before the test ends, or it would make writes fail in later tests
    // of the same process.
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(ReadText(store.path()), before);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(fs::path(store.path()).parent_path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    // The lock file stays after an update, so it is expected here. Another name in the list would
    // be a leftover of the failed write.
    EXPECT_EQ(left, (std::vector<std::string>{"registry", "registry.lock"}));
}

// The write bits for group and others decide: 0644 is accepted although everyone can read it,
// while 0620 and 0602 are each refused for a single bit.
TEST(RegistryStore, RefusesAFileThatOthersCanWrite) {
    TempDir dir;
    const std::string path = (dir / "registry");
    const std::string text =
        "CORVIX REGISTRY 1\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qel]\n\"a\"=\"b\"\n";
    struct Case {
        mode_t mode;
        bool accepted;
    } cases[] = {{0600, true},  {0644, true},  {0400, true},
                 {0620, false}, {0602, false}, {0666, false}};
    for (const auto& c : cases) {
        // Every round writes the same text, so the contents do not depend on the case before. Only
        // the mode differs.
        WriteText(path, text, c.mode);
        Store store(path);
        if (c.accepted) {
            EXPECT_NO_THROW(store.Read()) << std::oct << c.mode;
        } else {
            EXPECT_THROW(store.Read(), StoreError) << std::oct << c.mode;
            // The callback returns true, so the file would be written if the check did not come
            // first.
            EXPECT_THROW(store.Update([](Tree&) { return true; }), StoreError);
            EXPECT_EQ(ReadText(path), text) << "a refused store is never rewritten";
        }
    }
}

// An update has to parse the old contents before it can change them, so a malformed file stops it,
// and the text stays there for someone to repair.
TEST(RegistryStore, RefusesAMalformedFileWithoutRewritingIt) {
    TempDir dir;
    const std::string path = (dir / "registry");
    WriteText(path, "CORVIX REGISTRY 1\n[HKEY_USERS\\a]\n\"v\"=bogus\n");
    Store store(path);
    try {
        store.Read();
        ADD_FAILURE() << "accepted";
    } catch (const StoreError& e) {
        // The message must carry both the path and the line. Parsing alone knows only the line, as
        // the tree tests show.
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos);
    }
    EXPECT_THROW(store.Update([](Tree&) { return true; }), StoreError);
    EXPECT_EQ(ReadText(path), "CORVIX REGISTRY 1\n[HKEY_USERS\\a]\n\"v\"=bogus\n");
}

TEST(RegistryStore, ConcurrentWritersLoseNothing) {
    TempDir dir;
    const std::string path = (dir / "registry");
    // Each thread has its own Store on the same path, so the two share no Store object. Reading,
    // changing and writing must be one step under the store's lock, or one thread would overwrite
    // what the other had just added.
    auto writer = [&](char16_t tag) {
        Store store(path);
        for (int i = 0; i < 25; ++i) {
            store.Update([&](Tree& t) {
                // Names run from "aA" to "aY" and from "bA" to "bY", 25 for each thread. The tags
                // must differ by more than case, or the names would collide and the final count of
                // 50 could not be reached.
                std::u16string name(1, tag);
                name += char16_t(u'A' + i);
                return t.createKey(Root::CurrentUser, u"Software\\Race")
                    ->setNumber(name, uint32_t(i));
            });
        }
    };
    std::thread a(writer, u'a'), b(writer, u'b');
    a.join();
    b.join();
    Tree t = Store(path).Read();
    const Key* k = t.findKey(Root::CurrentUser, u"Software\\Race");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->valueCount(), 50u);
}

// Snapshot hands out a shared, read-only tree and parses again only when the file has changed. The
// test compares pointers to tell a reused tree from a new one.
TEST(RegistryStore, KeepsItsSnapshotUntilTheFileChanges) {
    TempDir dir;
    const std::string path = dir / "registry";
    Store store(path);
    store.Update([](Tree& t) { return t.createKey(Root::Users, u"k")->setNumber(u"n", 1); });
    std::shared_ptr<const Tree> first = store.Snapshot();
    // This is a different Store object, so the cached tree is shared between stores on the same
    // path and not kept in one instance.
    EXPECT_EQ(Store(path).Snapshot().get(), first.get()) << "an unchanged file is not parsed again";
    EXPECT_EQ(first->findKey(Root::Users, u"k")->findValue(u"n")->number, 1u);

    // Each change is seen: an update (a new file by rename), a rewrite in
    // place with the same size, a change of mode, removal.
    store.Update([](Tree& t) { return t.createKey(Root::Users, u"k")->setNumber(u"n", 2); });
    std::shared_ptr<const Tree> second = store.Snapshot();
    EXPECT_EQ(second->findKey(Root::Users, u"k")->findValue(u"n")->number, 2u);
    EXPECT_EQ(first->findKey(Root::Users, u"k")->findValue(u"n")->number, 1u)
        << "a snapshot handed out stays as it was";

    std::string text = ReadText(path);
    std::string changed = text;
    // "dword:00000002" has 14 characters, and so has its replacement. The file keeps its size, and
    // a check of size alone would miss the change.
    changed.replace(changed.find("dword:00000002"), 14, "dword:00000003");
    {
        // Opening for both reading and writing does not truncate, so the same file is overwritten
        // in place. The enclosing block closes the stream, which flushes the text before the file
        // is read again.
        std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(0);
        out << changed;
    }
    ASSERT_EQ(ReadText(path).size(), text.size());
    EXPECT_EQ(store.Snapshot()->findKey(Root::Users, u"k")->findValue(u"n")->number, 3u);

    // The contents are unchanged and only the mode differs. A cached tree must not be handed out
    // once the group can write the file.
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
    EXPECT_THROW(store.Snapshot(), StoreError) << "a store turned unsafe is refused at once";
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(store.Read().findKey(Root::Users, u"k")->findValue(u"n")->number, 3u);

    ASSERT_EQ(::unlink(path.c_str()), 0);
    // A removed file gives an empty tree again, not the last one cached.
    EXPECT_EQ(store.Snapshot()->findKey(Root::Users, u"k"), nullptr);

    // Dropping the snapshots makes the next read parse again.
    store.Update([](Tree& t) { return t.createKey(Root::Users, u"again") != nullptr; });
    // Holding this pointer keeps the old tree alive after the cache is dropped. Its address cannot
    // be reused meanwhile, so the pointer comparison below is reliable.
    std::shared_ptr<const Tree> kept = store.Snapshot();
    Store::DropSnapshots();
    std::shared_ptr<const Tree> fresh = store.Snapshot();
    EXPECT_NE(fresh.get(), kept.get());
    EXPECT_EQ(fresh->Serialize(), kept->Serialize());
}

// Opening a FIFO for reading normally waits for a writer. The calls therefore run in another
// thread, and the test waits for them with a time limit.
TEST(RegistryStore, AFifoAtTheStorePathIsRefusedAtOnce) {
    TempDir dir;
    const std::string path = dir / "registry";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Were a read to open the FIFO and wait for a writer, this gives it one
    // after a minute, so the test fails instead of hanging.
    auto result = std::async(std::launch::async, [&] {
        std::string errors;
        for (int i = 0; i < 2; ++i) {
            try {
                if (i == 0)
                    Store(path).Read();
                else
                    Store(path).Update([](Tree&) { return true; });
                errors += "accepted;";
            } catch (const StoreError& e) {
                errors += std::string(e.what()) + ";";
            }
        }
        return errors;
    });
    if (result.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        ADD_FAILURE() << "reading a FIFO store blocked";
        // Two rounds, because both the Read and the Update could be waiting. With O_NONBLOCK the
        // open fails when nobody is reading, so this cleanup cannot hang itself.
        for (int i = 0; i < 2; ++i) {
            int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
    const std::string errors = result.get();
    // The same message has to appear twice, once from Read and once from Update.
    EXPECT_EQ(errors, "registry store " + path + " is not a regular file;registry store " + path +
                          " is not a regular file;");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left alone";
}

TEST(RegistryStore, AnUpdateThroughALinkWritesTheLinkedFile) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
    // The cases run in order and build on each other: "chained" points to the link made by
    // "relative" and ends at the file that case created. A relative target counts from the
    // directory of the link, not from the working directory.
    struct Case {
        const char* link;
        std::string target; // what the link holds
        std::string file;   // the file it leads to
    } cases[] = {
        {"relative", "real/registry", dir / "real/registry"},
        {"dangling", dir / "real/created-by-update", dir / "real/created-by-update"},
        {"chained", "relative", dir / "real/registry"},
    };
    for (const auto& c : cases) {
        const std::string link = dir / c.link;
        ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
        Store(link).Update([&](Tree& t) {
            return t.createKey(Root::Users, u"k")
                ->setString(platform::text::Utf8ToUtf16(c.link), u"written");
        });
        struct stat st {};
        // lstat looks at the link itself. Renaming a new file onto the link's path would have
        // replaced the link with a regular file, and this check would see it.
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.link << " is still a link";
        // Reads through the real path, so the value is shown to have reached the linked file. Each
        // case stores a value under its own link name, which tells the cases apart in the shared
        // file.
        Tree written = Store(c.file).Read();
        const Key* k = written.findKey(Root::Users, u"k");
        ASSERT_NE(k, nullptr) << c.link;
        EXPECT_NE(k->findValue(platform::text::Utf8ToUtf16(c.link)), nullptr) << c.link;
        EXPECT_EQ(Store(link).Read().Serialize(), written.Serialize()) << c.link;
        ASSERT_EQ(::stat(c.file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.link;
    }
    // Writers through the link and through the file meet at one lock.
    EXPECT_TRUE(fs::exists(dir / "real/registry.lock"));
    // A lock named after the link would not exclude a writer that uses the real path.
    EXPECT_FALSE(fs::exists(dir / "relative.lock"));
}

// A child process stops just before the rename and leaves its temporary file behind. The next
// update must remove that file and nothing else.
TEST(RegistryStore, TemporariesOfDeadWritersAreRemovedByTheNextUpdate) {
    TempDir dir;
    const std::string path = dir / "registry";
    Store store(path);
    store.Update([](Tree& t) { return t.createKey(Root::Users, u"before") != nullptr; });

    // A writer that dies after writing its temporary file, before the
    // rename.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The hook is set after the fork and so exists only in the child's memory. Exit status 0
        // means the rename was reached, and 1 that Update returned without it. _exit also skips
        // destructors, so the child does not clean up the directory the parent still uses.
        platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
            if (op == platform::fs::Op::Rename) ::_exit(0);
            return 0;
        });
        Store(path).Update([](Tree& t) { return t.createKey(Root::Users, u"lost") != nullptr; });
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path()))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<std::string> left = names();
    // The three names are the temporary file, the store and its lock. A dot sorts before letters,
    // so the temporary file comes first.
    ASSERT_EQ(left.size(), 3u);
    const std::string stale = left[0];
    EXPECT_EQ(stale.substr(0, 10), ".registry.");
    // Ten characters of prefix and six of suffix make 16. The lookalikes below miss one condition
    // each: a suffix of five or seven characters, another prefix, or a directory in place of a
    // file.
    EXPECT_EQ(stale.size(), 16u);

    // Names that only look alike stay, and so does a directory.
    dir.Put(".registry.short", "x");
    dir.Put(".registry.Ab12Cd7", "x");
    dir.Put(".other.Ab12Cd", "x");
    ASSERT_EQ(::mkdir((dir / ".registry.Dir123").c_str(), 0700), 0);

    store.Update([](Tree& t) { return t.createKey(Root::Users, u"after") != nullptr; });
    EXPECT_EQ(names(),
              (std::vector<std::string>{".other.Ab12Cd", ".registry.Ab12Cd7", ".registry.Dir123",
                                        ".registry.short", "registry", "registry.lock"}));
    Tree t = store.Read();
    EXPECT_NE(t.findKey(Root::Users, u"before"), nullptr);
    EXPECT_NE(t.findKey(Root::Users, u"after"), nullptr);
    // The dead writer never reached its rename, so its key must not show up: the leftover file is
    // deleted and not taken over.
    EXPECT_EQ(t.findKey(Root::Users, u"lost"), nullptr);
}

// CORVIX_REGISTRY comes first, then corvix/registry under XDG_CONFIG_HOME, then the same under
// .config in the home directory.
TEST(RegistryStore, DefaultPathComesFromTheEnvironment) {
    const char* saved = std::getenv("CORVIX_REGISTRY");
    // The text is copied because the pointer from getenv may no longer be valid after setenv.
    // Later the pointer serves only to tell whether the variable was set.
    std::string keep = saved ? saved : "";
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    std::string keepXdg = savedXdg ? savedXdg : "";

    ::setenv("CORVIX_REGISTRY", "/some/where/store", 1);
    EXPECT_EQ(Store::DefaultPath(), "/some/where/store");
    ::setenv("CORVIX_REGISTRY", "", 1);
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // CORVIX_REGISTRY is set but empty here, and that counts as not set.
    EXPECT_EQ(Store::DefaultPath(), "/cfg/corvix/registry");
    ::unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (home && *home) {
        EXPECT_EQ(Store::DefaultPath(), std::string(home) + "/.config/corvix/registry");
    }

    if (saved) {
        ::setenv("CORVIX_REGISTRY", keep.c_str(), 1);
    } else {
        ::unsetenv("CORVIX_REGISTRY");
    }
    // No branch to unset it is needed, because the test has already removed XDG_CONFIG_HOME by
    // this point.
    if (savedXdg) ::setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1);
}

TEST(RegistryValue, BytesAreWhatTheRegistryHandsOut) {
    // Numbers come out with the low byte first. Strings are UTF-16 in the same byte order with a
    // two-byte terminator: U+20AC becomes AC 20, and 0 0 follows it.
    EXPECT_EQ(Value::FromNumber(0x01020304).Bytes(), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(Value::FromString(u"A\u20AC").Bytes(),
              (std::vector<uint8_t>{0x41, 0, 0xAC, 0x20, 0, 0}));
    EXPECT_EQ(ParseRoot("HKEY_LOCAL_MACHINE"), Root::LocalMachine);
    // Root names must match in case, unlike the names of keys and values. An unknown name gives
    // nullopt and not an exception.
    EXPECT_EQ(ParseRoot("hkey_local_machine"), std::nullopt);
    EXPECT_STREQ(RootName(Root::CurrentConfig), "HKEY_CURRENT_CONFIG");
}
