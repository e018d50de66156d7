#include "platform/registry.h"

#include "platform/fs.h"

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

using namespace platform::registry;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using testsupport::TempDir;

void WriteText(const std::string& path, const std::string& text, mode_t mode = 0600) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const std::u16string kMapperSettings = u"SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings";

} // namespace

TEST(RegistryTree, KeysAndValuesIgnoreCaseAndKeepTheirSpelling) {
    Tree t;
    Key* k = t.createKey(Root::LocalMachine, kMapperSettings);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->name(), u"Mapper Settings");
    EXPECT_EQ(t.findKey(Root::LocalMachine, u"software\\QEL\\velmira mapper\\MAPPER SETTINGS"), k);
    EXPECT_EQ(
        t.findKey(Root::LocalMachine, u"\\SOFTWARE\\\\Qel\\Velmira Mapper\\Mapper Settings\\"), k);
    EXPECT_EQ(t.findKey(Root::CurrentUser, kMapperSettings), nullptr);
    EXPECT_EQ(t.createKey(Root::LocalMachine, u"SOFTWARE\\QEL"),
              t.findKey(Root::LocalMachine, u"SOFTWARE\\Qel"));
    EXPECT_EQ(t.findKey(Root::LocalMachine, u"SOFTWARE\\Qel")->name(), u"Qel");

    k->setNumber(u"MaxRecursionDepth", 2048);
    k->setString(u"", u"default text");
    ASSERT_NE(k->findValue(u"maxrecursiondepth"), nullptr);
    EXPECT_EQ(*k->findValue(u"MAXRECURSIONDEPTH"), Value::FromNumber(2048));
    EXPECT_EQ(*k->findValue(u""), Value::FromString(u"default text"));
    k->setString(u"MAXRECURSIONDEPTH", u"replaced");
    EXPECT_EQ(k->valueCount(), 2u);
    EXPECT_EQ(k->findValue(u"MaxRecursionDepth")->text, u"replaced");
    EXPECT_TRUE(k->removeValue(u"maxRecursionDepth"));
    EXPECT_FALSE(k->removeValue(u"maxRecursionDepth"));
    EXPECT_EQ(k->findValue(u"MaxRecursionDepth"), nullptr);
}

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
    const std::u16string expected[] = {u"1", u"Alpha", u"beta", u"Gamma", u"zeta"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(ka->valueAt(i)->name, expected[i]);
        EXPECT_EQ(kb->valueAt(i)->name, expected[i]);
        EXPECT_EQ(ka->subkeyAt(i)->name(), expected[i]);
        EXPECT_EQ(kb->subkeyAt(i)->name(), expected[i]);
    }
    EXPECT_EQ(ka->valueAt(5), nullptr);
    EXPECT_EQ(ka->subkeyAt(5), nullptr);
    EXPECT_EQ(a.Serialize(), b.Serialize());
}

TEST(RegistryTree, RefusesKeyNamesTheRegistryRefuses) {
    Tree t;
    Key& root = t.root(Root::ClassesRoot);
    EXPECT_EQ(root.createSubkey(u""), nullptr);
    EXPECT_EQ(root.createSubkey(u"a\\b"), nullptr);
    EXPECT_EQ(root.createSubkey(u"line\nbreak"), nullptr);
    EXPECT_EQ(root.createSubkey(std::u16string(256, u'k')), nullptr);
    EXPECT_NE(root.createSubkey(std::u16string(255, u'k')), nullptr);
    EXPECT_EQ(root.createSubkey(u"lone\xD800"), nullptr);
    EXPECT_EQ(t.createKey(Root::Users, u"ok\\bad\x01name"), nullptr);
    EXPECT_EQ(t.findKey(Root::Users, u"ok"), nullptr) << "a refused path creates nothing";
    std::u16string deep;
    for (size_t i = 0; i <= kMaxKeyDepth; ++i)
        deep += u"k\\";
    EXPECT_EQ(t.createKey(Root::Users, deep), nullptr);
    EXPECT_FALSE(root.setString(std::u16string(kMaxValueNameLength + 1, u'v'), u""));
}

TEST(RegistryTree, RemovesKeysOnlyRecursivelyWhenTheyHaveSubkeys) {
    Tree t;
    t.createKey(Root::ClassesRoot, u"CLSID\\{1}\\InprocServer32");
    EXPECT_FALSE(t.removeKey(Root::ClassesRoot, u"CLSID\\{1}", false));
    EXPECT_TRUE(t.removeKey(Root::ClassesRoot, u"clsid\\{1}\\inprocserver32", false));
    t.createKey(Root::ClassesRoot, u"CLSID\\{1}\\InprocServer32");
    EXPECT_TRUE(t.removeKey(Root::ClassesRoot, u"CLSID\\{1}", true));
    EXPECT_EQ(t.findKey(Root::ClassesRoot, u"CLSID\\{1}"), nullptr);
    EXPECT_NE(t.findKey(Root::ClassesRoot, u"CLSID"), nullptr);
    EXPECT_FALSE(t.removeKey(Root::ClassesRoot, u"", true)) << "roots stay";
    EXPECT_FALSE(t.removeKey(Root::ClassesRoot, u"missing\\key", true));
}

TEST(RegistryTree, WritesTheDocumentedFileForm) {
    Tree t;
    Key* k = t.createKey(Root::LocalMachine, kMapperSettings);
    k->setNumber(u"MaxRecursionDepth", 1024);
    k->createSubkey(u"Namespaces")->setString(u"C:\\maps\\a.qf", u"urn:a`p`urn:p`");
    Key* dll = t.createKey(Root::LocalMachine, u"SOFTWARE\\Qel\\Velmira Mapper\\ExternalDll");
    dll->setString(u"", u"quote \" back \\ tab\t nl\n cr\r nul\u0000 del\x7F e\u00E9 \U0001F600"s);
    dll->setString(u"lone", u"\xDC00");
    t.createKey(Root::ClassesRoot, u"Empty Key");
    const std::string expected =
        "CORVIX REGISTRY 1\n"
        "\n"
        "[HKEY_CLASSES_ROOT\\Empty Key]\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qel\\Velmira Mapper\\ExternalDll]\n"
        "@=\"quote \\\" back \\\\ tab\\t nl\\n cr\\r nul\\u0000 del\\u007F e\xC3\xA9 "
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
    EXPECT_EQ(*k->findValue(u""), Value::FromString(u""));
    EXPECT_EQ(*t.root(Root::CurrentUser).findValue(u"top"), Value::FromNumber(1));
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
    store.Update([](Tree& t) {
        t.createKey(Root::Users, u"ignored");
        return false;
    });
    EXPECT_EQ(ReadText(store.path()), before);
}

TEST(RegistryStore, NewStoreIsPrivateWhateverTheUmask) {
    TempDir dir;
    mode_t old = ::umask(0002);
    Store store((dir / "registry"));
    store.Update([](Tree& t) { return t.createKey(Root::CurrentUser, u"k") != nullptr; });
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(store.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NO_THROW(store.Read());
}

TEST(RegistryStore, AFailedWriteKeepsTheOldStore) {
    TempDir dir;
    Store store((dir / "registry"));
    store.Update([](Tree& t) { return t.createKey(Root::CurrentUser, u"old") != nullptr; });
    const std::string before = ReadText(store.path());
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        return op == platform::fs::Op::Write ? ENOSPC : 0;
    });
    try {
        store.Update([](Tree& t) { return t.createKey(Root::CurrentUser, u"new") != nullptr; });
        ADD_FAILURE() << "the failed write was not reported";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot write"), std::string::npos) << e.what();
    }
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(ReadText(store.path()), before);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(fs::path(store.path()).parent_path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"registry", "registry.lock"}));
}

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
        WriteText(path, text, c.mode);
        Store store(path);
        if (c.accepted) {
            EXPECT_NO_THROW(store.Read()) << std::oct << c.mode;
        } else {
            EXPECT_THROW(store.Read(), StoreError) << std::oct << c.mode;
            EXPECT_THROW(store.Update([](Tree&) { return true; }), StoreError);
            EXPECT_EQ(ReadText(path), text) << "a refused store is never rewritten";
        }
    }
}

TEST(RegistryStore, RefusesAMalformedFileWithoutRewritingIt) {
    TempDir dir;
    const std::string path = (dir / "registry");
    WriteText(path, "CORVIX REGISTRY 1\n[HKEY_USERS\\a]\n\"v\"=bogus\n");
    Store store(path);
    try {
        store.Read();
        ADD_FAILURE() << "accepted";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos);
    }
    EXPECT_THROW(store.Update([](Tree&) { return true; }), StoreError);
    EXPECT_EQ(ReadText(path), "CORVIX REGISTRY 1\n[HKEY_USERS\\a]\n\"v\"=bogus\n");
}

TEST(RegistryStore, ConcurrentWritersLoseNothing) {
    TempDir dir;
    const std::string path = (dir / "registry");
    auto writer = [&](char16_t tag) {
        Store store(path);
        for (int i = 0; i < 25; ++i) {
            store.Update([&](Tree& t) {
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

TEST(RegistryStore, DefaultPathComesFromTheEnvironment) {
    const char* saved = std::getenv("CORVIX_REGISTRY");
    std::string keep = saved ? saved : "";
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    std::string keepXdg = savedXdg ? savedXdg : "";

    ::setenv("CORVIX_REGISTRY", "/some/where/store", 1);
    EXPECT_EQ(Store::DefaultPath(), "/some/where/store");
    ::setenv("CORVIX_REGISTRY", "", 1);
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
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
    if (savedXdg) ::setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1);
}

TEST(RegistryValue, BytesAreWhatTheRegistryHandsOut) {
    EXPECT_EQ(Value::FromNumber(0x01020304).Bytes(), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(Value::FromString(u"A\u20AC").Bytes(),
              (std::vector<uint8_t>{0x41, 0, 0xAC, 0x20, 0, 0}));
    EXPECT_EQ(ParseRoot("HKEY_LOCAL_MACHINE"), Root::LocalMachine);
    EXPECT_EQ(ParseRoot("hkey_local_machine"), std::nullopt);
    EXPECT_STREQ(RootName(Root::CurrentConfig), "HKEY_CURRENT_CONFIG");
}
