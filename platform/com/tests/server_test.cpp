// Registration, creation by class identifier and ProgID, the module lock and
// unloading, and the loader's refusals.
#include "com_fixture.h"

#include "platform/text/text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using namespace testsupport::comtest;
namespace reg = platform::registry;

namespace {

// Adds nothing to the base fixture, so each test registers the server itself.
class ComServer : public ComStoreFixture {};

// A missing key or value gives a marker text, which differs from a value that exists but is empty
// and shows up clearly in a failed comparison.
std::u16string Default(const reg::Tree& t, const std::u16string& path) {
    const reg::Key* k = t.findKey(reg::Root::ClassesRoot, path);
    const reg::Value* v = k ? k->findValue(u"") : nullptr;
    return v ? v->text : u"<absent>";
}

TEST_F(ComServer, RegistrationWritesTheClassKeysAndUnregistrationRemovesThem) {
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    // A copy of the tree as it is now; later changes to the store do not appear in it.
    reg::Tree t = reg::Store().Read();
    const std::u16string clsid = u"{5D3C1A10-7B2E-4C11-9A41-102233445501}";
    EXPECT_EQ(Default(t, u"ComTest.Widget.1"), u"Widget Class");
    EXPECT_EQ(Default(t, u"ComTest.Widget.1\\CLSID"), clsid);
    EXPECT_EQ(Default(t, u"ComTest.Widget\\CurVer"), u"ComTest.Widget.1");
    EXPECT_EQ(Default(t, u"CLSID\\" + clsid + u"\\ProgID"), u"ComTest.Widget.1");
    EXPECT_EQ(Default(t, u"CLSID\\" + clsid + u"\\VersionIndependentProgID"), u"ComTest.Widget");
    EXPECT_NE(t.findKey(reg::Root::ClassesRoot, u"CLSID\\" + clsid + u"\\Programmable"), nullptr);
    // The module is registered by its bare name, the only form the loader takes.
    EXPECT_EQ(Default(t, u"CLSID\\" + clsid + u"\\InprocServer32"), u"libcomtest.so");
    EXPECT_EQ(t.findKey(reg::Root::ClassesRoot, u"CLSID\\" + clsid + u"\\InprocServer32")
                  ->findValue(u"ThreadingModel")
                  ->text,
              u"Apartment");
    // A class without a threading model still gets its InprocServer32 key, only without the value.
    EXPECT_EQ(t.findKey(reg::Root::ClassesRoot,
                        u"CLSID\\{5D3C1A10-7B2E-4C11-9A41-102233445502}\\InprocServer32")
                  ->findValue(u"ThreadingModel"),
              nullptr);
    EXPECT_EQ(Default(t, u"CLSID\\" + clsid + u"\\TypeLib"),
              u"{5D3C1A10-7B2E-4C11-9A41-102233445500}");
    // The last part of the path is the library's major and minor version in hexadecimal, as
    // HexVersion writes it.
    EXPECT_EQ(Default(t, u"TypeLib\\{5D3C1A10-7B2E-4C11-9A41-102233445500}\\1.0"),
              u"ComTest 1.0 Type Library");
    EXPECT_EQ(Default(t, u"Interface\\{5D3C1A10-7B2E-4C11-9A41-102233445511}"), u"IComTest");

    // Someone else's ProgID of a name we also use is left alone.
    reg::Store().Update([](reg::Tree& tree) {
        // Adds a foreign ProgID and a value under another root, neither of which unregistration
        // may touch. Creating the CLSID subkey also creates its parent.
        tree.createKey(reg::Root::ClassesRoot, u"Other.Thing\\CLSID")
            ->setString(u"", u"{00000000-0000-0000-0000-000000000001}");
        tree.createKey(reg::Root::LocalMachine, u"SOFTWARE\\Kept")->setNumber(u"N", 7);
        return true;
    });
    ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
    // Read again, because t still shows the store as it was before unregistration.
    t = reg::Store().Read();
    const reg::Key& root = t.root(reg::Root::ClassesRoot);
    // What stays: the CLSID, TypeLib and Interface keys themselves, and
    // other registrations.
    ASSERT_NE(root.findSubkey(u"CLSID"), nullptr);
    // The shared container keys stay but are empty. Under TypeLib this also shows that the
    // library's own key went once its last version was removed.
    EXPECT_EQ(root.findSubkey(u"CLSID")->subkeyCount(), 0u);
    EXPECT_EQ(root.findSubkey(u"TypeLib")->subkeyCount(), 0u);
    EXPECT_EQ(root.findSubkey(u"Interface")->subkeyCount(), 0u);
    EXPECT_EQ(root.findSubkey(u"ComTest.Widget"), nullptr);
    EXPECT_EQ(root.findSubkey(u"ComTest.Widget.1"), nullptr);
    EXPECT_EQ(root.findSubkey(u"ComTest.Part.1"), nullptr);
    EXPECT_NE(root.findSubkey(u"Other.Thing"), nullptr);
    EXPECT_NE(t.findKey(reg::Root::LocalMachine, u"SOFTWARE\\Kept"), nullptr);
}

TEST_F(ComServer, CreatesByClassIdentifierAndProgId) {
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    CLSID byName, byText;
    ASSERT_EQ(CLSIDFromProgID(u"ComTest.Widget", &byName), S_OK);
    EXPECT_EQ(byName, CLSID_Widget);
    // Both spellings of the ProgID, with and without the version, lead to the same class.
    ASSERT_EQ(CLSIDFromProgID(u"comtest.widget.1", &byName), S_OK); // names ignore case
    EXPECT_EQ(byName, CLSID_Widget);
    ASSERT_EQ(CLSIDFromString(u"{5D3C1A10-7B2E-4C11-9A41-102233445501}", &byText), S_OK);
    EXPECT_EQ(byText, CLSID_Widget);
    // An unknown name and a malformed identifier give the same code.
    EXPECT_EQ(CLSIDFromProgID(u"No.Such", &byName), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(u"{bad}", &byName), CO_E_CLASSSTRING);
    std::u16string progId;
    EXPECT_EQ(ProgIDFromCLSID(CLSID_Widget, &progId), S_OK);
    // The reverse lookup gives the versioned name, not the version-independent one used above.
    EXPECT_EQ(progId, u"ComTest.Widget.1");

    ComPtr<IComTest> w = NewWidget();
    ASSERT_TRUE(w);
    Bstr name(u"gadget");
    EXPECT_EQ(w->put_Name(name.get()), S_OK);
    Bstr back;
    EXPECT_EQ(w->get_Name(back.out()), S_OK);
    EXPECT_EQ(back.view(), u"gadget");

    ComPtr<IDispatch> d;
    EXPECT_EQ(w->QueryInterface(IID_IDispatch, d.outVoid()), S_OK);
    ComPtr<IUnknown> u1, u2;
    w->QueryInterface(IID_IUnknown, u1.outVoid());
    d->QueryInterface(IID_IUnknown, u2.outVoid());
    // COM clients tell whether two pointers mean the same object by comparing their IUnknown, so
    // the answer must not depend on the interface that was asked.
    EXPECT_EQ(u1.get(), u2.get()); // one identity
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(w->QueryInterface(IID_ISupportErrorInfo, support.outVoid()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IComTest::kIid), S_OK);
    // Only the widget's own interface promises error information; S_FALSE is a regular "no", not a
    // failure.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    ComPtr<IClassFactory> notThere;
    EXPECT_EQ(w->QueryInterface(IID_IClassFactory, notThere.outVoid()), E_NOINTERFACE);
    EXPECT_EQ(w->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ComServer, NonCreatableAndUnregisteredClasses) {
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    ComPtr<IUnknown> u;
    // The part has its registry entries, so the request gets as far as the module, which refuses
    // it because the class cannot be created from outside.
    EXPECT_EQ(
        CoCreateInstance(CLSID_Part, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, u.outVoid()),
        CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(u);
    const CLSID unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // This class fails earlier, at the lookup in the registry, and so with a different code.
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, u.outVoid()),
              REGDB_E_CLASSNOTREG);
    ComPtr<IClassFactory> f;
    ASSERT_EQ(CoGetClassObject(CLSID_Widget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               f.outVoid()),
              S_OK);
    ComPtr<IUnknown> outer = NewWidget().get();
    // The factory refuses an outer object before it calls the class's create function.
    EXPECT_EQ(f->CreateInstance(outer.get(), IID_IUnknown, u.outVoid()), CLASS_E_NOAGGREGATION);
    // Here creation does begin, and the new object is what lacks the requested interface.
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IClassFactory, u.outVoid()), E_NOINTERFACE);
}

TEST_F(ComServer, ModuleUnloadsOnlyAfterTheLastReleaseAndUnlock) {
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    // Calling the export loaded the module, so it is freed first to start from an unmapped state.
    CoFreeUnusedLibraries();
    ASSERT_FALSE(ModuleMapped());

    ComPtr<IComTest> w = NewWidget();
    ComPtr<IComPart> part;
    // The part counts on the module by itself, so releasing the widget is not enough to unload it.
    ASSERT_EQ(w->MakePart(3, part.out()), S_OK);
    w.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ModuleMapped()); // the part still lives
    LONG v = 0;
    // Calls into the module after the attempt to free it, which works only if its code is still
    // mapped.
    EXPECT_EQ(part->get_Value(&v), S_OK);
    EXPECT_EQ(v, 3);
    part.Reset();

    ComPtr<IClassFactory> f;
    ASSERT_EQ(CoGetClassObject(CLSID_Widget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               f.outVoid()),
              S_OK);
    // The lock outlives the factory that made it, and further down it is undone through a second
    // factory.
    EXPECT_EQ(f->LockServer(1), S_OK);
    f.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ModuleMapped()); // locked
    ASSERT_EQ(CoGetClassObject(CLSID_Widget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               f.outVoid()),
              S_OK);
    EXPECT_EQ(f->LockServer(0), S_OK);
    f.Reset();

    CoFreeUnusedLibraries();
    // Checks the runtime's own list as well as the dynamic loader's view, since a leaked handle
    // would show only in the second.
    EXPECT_TRUE(LoadedServerModules().empty());
    EXPECT_FALSE(ModuleMapped());

    // And it loads again on the next creation.
    EXPECT_TRUE(NewWidget());
}

TEST_F(ComServer, AReleaseCountsOnlyOnceItsThreadHasLeftTheModule) {
    // The last unlock of an object is made when its thread next enters the
    // runtime as a client, or ends: until then its module stays.
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    CoFreeUnusedLibraries();
    // Two signals set the pace: the worker reports its release and then stays alive, still owing
    // the unlock, until the main thread has tried to free the module.
    std::promise<void> released, mayEnd;
    std::future<void> mayEndSignal = mayEnd.get_future();
    std::thread worker([&] {
        ComPtr<IComTest> w = NewWidget();
        w.Reset();
        released.set_value();
        mayEndSignal.wait();
    });
    released.get_future().wait();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ModuleMapped()) << "the worker may still be in the module's code";
    mayEnd.set_value();
    // Joining waits for the thread's end, including its thread-local destructors, and there the
    // owed unlock is paid.
    worker.join();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ModuleMapped());

    // The releasing thread itself frees at once.
    ComPtr<IComTest> w = NewWidget();
    w.Reset();
    // This call enters the runtime as a client, so the unlock this thread owes is paid before
    // unused modules are looked for.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ModuleMapped());
}

TEST_F(ComServer, LoadsModulesOnlyByBareNameFromConfiguredDirectories) {
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    CoFreeUnusedLibraries();
    const std::u16string server = u"CLSID\\{5D3C1A10-7B2E-4C11-9A41-102233445501}\\InprocServer32";
    // Writes the value directly, because RegisterServer would strip a path down to its file name.
    auto setServer = [&](const std::string& value) {
        reg::Store().Update([&](reg::Tree& t) {
            t.createKey(reg::Root::ClassesRoot, server)
                ->setString(u"", std::u16string(value.begin(), value.end()));
            return true;
        });
    };
    ComPtr<IUnknown> u;
    auto create = [&] {
        return CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                u.outVoid());
    };

    // A path in the store is refused, even one into the configured directory.
    for (std::string path :
         {std::string(COMTEST_DIR) + "/" + COMTEST_FILE, std::string("./") + COMTEST_FILE,
          std::string("../com/") + COMTEST_FILE, std::string("..")}) {
        // The list covers an absolute path, two relative ones and "..", which contains no slash
        // and must be refused all the same.
        setServer(path);
        EXPECT_EQ(create(), CO_E_DLLNOTFOUND) << path;
    }
    void* f = nullptr;
    ServerModuleUse use;
    // The rule holds for a direct request for an export too, not just for names read from the
    // registry.
    EXPECT_EQ(LoadServerExport(std::string(COMTEST_DIR) + "/" + COMTEST_FILE, "DllGetClassObject",
                               &f, use),
              CO_E_DLLNOTFOUND);
    EXPECT_TRUE(LoadedServerModules().empty());

    setServer(COMTEST_FILE);
    // The bare name works with the same store and directories, so the refusals above came from the
    // paths alone.
    EXPECT_EQ(create(), S_OK);
    u.Reset();
    CoFreeUnusedLibraries();

    // A module outside the configured directories is not found; relative
    // directories are not taken.
    SetModulePath(dir_ + ":relative/dir:" + std::string(COMTEST_DIR) + "/..");
    // None of the three entries helps: the first has no such file, the second is relative and the
    // third is the parent of the right directory.
    EXPECT_EQ(create(), CO_E_DLLNOTFOUND);
    SetModulePath(dir_ + ":" + COMTEST_DIR);
    // Directories are separated by colons, and one that lacks the module is passed over for the
    // next.
    EXPECT_EQ(create(), S_OK);
    u.Reset();
    CoFreeUnusedLibraries();

    // A module that is no server is unloaded again.
    { std::ofstream(dir_ + "/libnotaserver.so") << "not a library"; }
    // The file is found by name, but the dynamic loader cannot load plain text.
    EXPECT_EQ(LoadServerExport("libnotaserver.so", "DllGetClassObject", &f, use), CO_E_DLLNOTFOUND);
}

// Builds a set of directories that mostly differ from the accepted one in a single respect, then
// tries to create a widget from each of them.
TEST_F(ComServer, ModuleDirectoriesAndFilesOthersCouldChangeAreRefused) {
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    CoFreeUnusedLibraries();
    ASSERT_TRUE(LoadedServerModules().empty());
    const std::string original = std::string(COMTEST_DIR) + "/" + COMTEST_FILE;
    // A directory below the test's own, with a copy of the server in it.
    auto makeDir = [&](const std::string& name, mode_t mode) {
        std::string d = dir_ + "/" + name;
        EXPECT_EQ(::mkdir(d.c_str(), 0700), 0) << d;
        // A separate chmod is needed because the umask may take bits away from the mode given to
        // mkdir, and the tests depend on exact modes.
        EXPECT_EQ(::chmod(d.c_str(), mode), 0) << d;
        return d;
    };
    auto putModule = [&](const std::string& d, mode_t mode) {
        std::string f = d + "/" + COMTEST_FILE;
        std::filesystem::copy_file(original, f);
        EXPECT_EQ(::chmod(f.c_str(), mode), 0) << f;
        return f;
    };
    auto link = [&](const std::string& target, const std::string& d) {
        std::string l = d + "/" + COMTEST_FILE;
        EXPECT_EQ(::symlink(target.c_str(), l.c_str()), 0) << l;
    };

    const std::string safe = makeDir("safe", 0755);
    putModule(safe, 0755);
    const std::string open = makeDir("open", 0777);
    const std::string openModule = putModule(open, 0755);
    // The sticky bit stops users from removing each other's files but still lets them add new
    // ones, so the directory is refused.
    const std::string sticky = makeDir("sticky", 01777);
    putModule(sticky, 0755);
    const std::string group = makeDir("group", 0775);
    putModule(group, 0755);
    const std::string looseFile = makeDir("loosefile", 0755);
    // Here the directory is fine and only the file can be written by others.
    putModule(looseFile, 0757);
    const std::string groupFile = makeDir("groupfile", 0755);
    putModule(groupFile, 0775);
    const std::string foreign = makeDir("foreign", 0755);
    // Giving a file to another user needs root rights, so the test fails at this point without
    // them.
    ASSERT_EQ(::chown(putModule(foreign, 0755).c_str(), 4242, 4242), 0);
    // The module belongs to the test's user, but the owner of the directory could replace it.
    const std::string foreignDir = makeDir("foreigndir", 0755);
    putModule(foreignDir, 0755);
    ASSERT_EQ(::chown(foreignDir.c_str(), 4242, 4242), 0);
    // The link's directory and the target file both have acceptable modes; only the directory
    // holding the target does not. The refusal therefore shows that links are followed and the
    // real location is judged.
    const std::string toOpenModule = makeDir("linktoopen", 0755);
    link(openModule, toOpenModule);
    const std::string toLooseFile = makeDir("linktoloose", 0755);
    link(looseFile + "/" + COMTEST_FILE, toLooseFile);
    // Links are not refused as such, only for what they lead to.
    const std::string toSafe = makeDir("linktosafe", 0755);
    link(safe + "/" + COMTEST_FILE, toSafe);
    const std::string openViaLink = dir_ + "/openlink";
    ASSERT_EQ(::symlink(open.c_str(), openViaLink.c_str()), 0);
    const std::string safeViaLink = dir_ + "/safelink";
    ASSERT_EQ(::symlink(safe.c_str(), safeViaLink.c_str()), 0);

    struct Case {
        std::string directory;
        const char* refusal; // in the error information; null: loads
    } cases[] = {
        {safe, nullptr},
        {toSafe, nullptr},
        {safeViaLink, nullptr},
        {open, "writable by group or others"},
        {sticky, "writable by group or others"},
        {group, "writable by group or others"},
        {looseFile, "writable by group or others"},
        {groupFile, "writable by group or others"},
        {foreign, "belongs to another user"},
        {foreignDir, "belongs to another user"},
        {toOpenModule, "writable by group or others"},
        {toLooseFile, "writable by group or others"},
        {openViaLink, "writable by group or others"},
    };
    for (const Case& c : cases) {
        SetModulePath(c.directory);
        // Clears what an earlier case left on the thread, so the text read below belongs to this
        // one.
        SetErrorInfo(0, nullptr);
        ComPtr<IUnknown> u;
        HRESULT hr = CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                      u.outVoid());
        ComPtr<IErrorInfo> info;
        Bstr description;
        if (GetErrorInfo(0, info.out()) == S_OK) info->GetDescription(description.out());
        if (c.refusal == nullptr) {
            EXPECT_EQ(hr, S_OK) << c.directory;
            // A successful load must leave no error information behind.
            EXPECT_EQ(info.get(), nullptr) << c.directory;
        } else {
            EXPECT_EQ(hr, CO_E_DLLNOTFOUND) << c.directory;
            EXPECT_FALSE(u) << c.directory;
            std::string text = platform::text::Utf16ToUtf8(description.view());
            EXPECT_NE(text.find(c.refusal), std::string::npos) << c.directory << ": " << text;
            // Searching backwards from position 0 can match only at the start, so this tests that
            // the text begins with the module's name.
            EXPECT_EQ(text.rfind(std::string(COMTEST_FILE) + " not loaded: ", 0), 0u) << text;
            EXPECT_TRUE(LoadedServerModules().empty()) << c.directory;
        }
        u.Reset();
        // Without unloading, the next case could be served by the module already loaded and never
        // look into its own directory.
        CoFreeUnusedLibraries();
        ASSERT_TRUE(LoadedServerModules().empty());
    }

    // The first directory holding the module decides: a refused one is not
    // passed over for a later one.
    SetModulePath(open + ":" + safe);
    ComPtr<IUnknown> u;
    EXPECT_EQ(
        CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, u.outVoid()),
        CO_E_DLLNOTFOUND);
    std::string refusal;
    // The result is empty and the reason goes to the second argument, naming the directory that
    // was refused.
    EXPECT_EQ(FindModule(COMTEST_FILE, &refusal), "");
    EXPECT_NE(refusal.find(open), std::string::npos) << refusal;
    // A directory that does not exist is passed over, unlike one that holds the module and is
    // refused.
    SetModulePath(dir_ + "/nothing-here:" + safe);
    EXPECT_EQ(FindModule(COMTEST_FILE, &refusal), safe + "/" + COMTEST_FILE);
    // The text left from the refusal above must be cleared when a module is found.
    EXPECT_EQ(refusal, "");
}

TEST_F(ComServer, AStoreOthersCanWriteIsRefused) {
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    CoFreeUnusedLibraries();
    // Makes the store writable by group and others while its contents stay the same and readable.
    ASSERT_EQ(::chmod(storePath_.c_str(), 0666), 0);
    ComPtr<IUnknown> u;
    // The class is still registered, so the code must say that the registry cannot be read, not
    // that the class is unknown.
    EXPECT_EQ(
        CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, u.outVoid()),
        REGDB_E_READREGDB);
    CLSID c;
    EXPECT_EQ(CLSIDFromProgID(u"ComTest.Widget", &c), REGDB_E_READREGDB);
    // With the store refused, no module directory counts as configured either.
    EXPECT_TRUE(ModuleDirectories().empty());
    ::chmod(storePath_.c_str(), 0600);
}

} // namespace
