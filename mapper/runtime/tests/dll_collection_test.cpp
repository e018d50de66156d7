/*
 * Exercises the finding, loading, calling and unloading of external modules with real shared
 * libraries. The fixture points the registry store and the modules' own log at files in a
 * temporary directory and collects the debug output. A test typically writes directory values to
 * the store, calls an entry by module and name, and then judges the outcome by error number, log,
 * debug lines and whether the library is still mapped. Results have to be released before
 * UnloadAll, since their module must outlive them.
 */
#include "mapper/runtime/dll_collection.h"

#include "mapper/values/debug_output.h"
#include "mapper/values/module_state.h"
#include "mapper/values/quor_exception.h"
#include "platform/com/client.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "testsupport/common/mapped_library.h"
#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>

using namespace mapper::runtime;
using namespace mapper::values;
using platform::registry::Root;

namespace {

// The build supplies this directory through a macro. It holds the test libraries under names such
// as libtestmod.so.
const std::string kModuleDir = TEST_MODULE_DIR;
// The two keys are searched in this order: the second one counts when the first is missing or
// leads to no module.
constexpr const char16_t* kQelKey = u"SOFTWARE\\Qel\\Velmira Mapper\\ExternalDll";
constexpr const char16_t* kUlmorKey = u"SOFTWARE\\Ulmor\\Velmira Mapper\\ExternalDll";

using Values = std::vector<std::pair<std::u16string, std::u16string>>;

std::u16string U(const std::string& s) {
    return platform::text::Utf8ToUtf16(s);
}

// The framework builds a new object for each test, so the directory, the collected output and the
// module collection start empty every time.
class DllCollectionTest : public ::testing::Test {
protected:
    // Sets the paths only and creates no store file. A test that needs one calls WriteStore, and
    // one that doesn't can prove that the search works without it.
    void SetUp() override {
        store_ = dir_ / "registry";
        log_ = dir_ / "modules.log";
        ::setenv("CORVIX_REGISTRY", store_.c_str(), 1);
        ::setenv("CORVIX_TEST_MODULE_LOG", log_.c_str(), 1);
        SetDebugOutputSink(&DllCollectionTest::Collect, this);
    }
    // Unloading comes first because it runs the modules' closing functions, which still write to
    // the log named in the environment. The sink is removed afterwards, as it points at this
    // object.
    void TearDown() override {
        modules_.UnloadAll();
        SetDebugOutputSink(nullptr, nullptr);
        ::unsetenv("CORVIX_TEST_MODULE_LOG");
    }

    // Writes a new store with the two directory keys; nullopt leaves a key
    // out.
    void WriteStore(const std::optional<Values>& qel, const std::optional<Values>& ulmor = {}) {
        // Update works on what the file already holds, so without the removal, values from an
        // earlier case in the same test would stay and could satisfy the search.
        std::filesystem::remove(store_);
        platform::registry::Store(store_).Update([&](platform::registry::Tree& tree) {
            tree.createKey(Root::LocalMachine, u"SOFTWARE");
            for (auto [key, values] : {std::pair{kQelKey, qel}, std::pair{kUlmorKey, ulmor}}) {
                // A missing key and a key without values are different situations for the search,
                // so nullopt creates nothing while an empty list still creates the key.
                if (!values) continue;
                platform::registry::Key* k = tree.createKey(Root::LocalMachine, key);
                for (const auto& [name, data] : *values)
                    k->setString(name, data);
            }
            return true;
        });
    }

    // Gives an empty text when no module has written anything, which several tests use as proof
    // that nothing was loaded.
    std::string Log() const { return dir_.Read("modules.log"); }
    // Compares whole messages, so the expected line has to include its CR and LF.
    int DebugCount(const std::string& line) const {
        return int(std::count(debug_.begin(), debug_.end(), line));
    }

    // Calls a function and returns its error number (0 when it succeeded).
    int FunctionError(const std::u16string& module, const std::string& entry,
                      QuorException* caught = nullptr) {
        // One integer argument is enough for the entries called through this helper, because the
        // tests using it look at the error and not at the result.
        QuorArgList args;
        args.emplace_back(new QuorRefValue(int32_t(1)));
        try {
            // The pointer releases the result on return, so the caller may unload the modules
            // straight away.
            QuorReferentPtr result(modules_.CallFunction(module, entry, args));
            return 0;
        } catch (const QuorException& e) {
            // Copies the exception out, as the caught one ends with this block. Exceptions of
            // other types are not caught and fail the test.
            if (caught) *caught = e;
            return e.getErrorNumber();
        }
    }

    // Stores each message as an entry of its own, which is what lets DebugCount tell one
    // occurrence from two.
    static void Collect(std::string_view text, void* self) {
        static_cast<DllCollectionTest*>(self)->debug_.emplace_back(text);
    }

    testsupport::common::TempDir dir_{"dllcoll"};
    std::string store_;
    std::string log_;
    std::vector<std::string> debug_;
    // Declared last and so destroyed first, while the directory and the collected lines it may
    // still write to exist.
    CDllCollection modules_;
};

TEST(ExternalModuleFileName, BareNamesOnly) {
    // The rule is to drop one .dll ending in either case, then put lib in front and .so behind.
    // x.dll.dll therefore keeps one .dll, and .dll alone leaves no name. Separators, dot names and
    // an embedded zero are refused; the explicit length of 3 keeps that zero in the string.
    const std::vector<std::pair<std::u16string, std::optional<std::string>>> cases = {
        {u"Helvix", "libHelvix.so"},
        {u"Helvix.dll", "libHelvix.so"},
        {u"Helvix.DLL", "libHelvix.so"},
        {u"x.dll.dll", "libx.dll.so"},
        {u"my.mod", "libmy.mod.so"},
        {u"caf\u00E9", "libcaf\xC3\xA9.so"},
        {u".dll", std::nullopt},
        {u"", std::nullopt},
        {u".", std::nullopt},
        {u"..", std::nullopt},
        {u"../x", std::nullopt},
        {u"/lib/x", std::nullopt},
        {u"dir\\x", std::nullopt},
        {std::u16string(u"x\0y", 3), std::nullopt},
    };
    for (const auto& [name, file] : cases)
        EXPECT_EQ(ExternalModuleFileName(name), file) << platform::text::Utf16ToUtf8(name);
}

TEST_F(DllCollectionTest, ModuleFoundOnlyThroughTheSecondKeyLoads) {
    // An existing directory without the module, so the first key can be opened and read but leads
    // nowhere.
    std::filesystem::create_directory(dir_ / "empty");
    for (bool firstKeyPresent : {true, false}) {
        SCOPED_TRACE(firstKeyPresent);
        // The count below is per round, so the lines of the round before have to go.
        debug_.clear();
        WriteStore(firstKeyPresent ? std::optional<Values>(Values{{u"a", U(dir_ / "empty")}})
                                   : std::nullopt,
                   Values{{u"a", U(kModuleDir)}});
        ASSERT_EQ(FunctionError(u"testmod", "Echo"), 0);
        EXPECT_EQ(modules_.GetModule(u"testmod")->path(), kModuleDir + "/libtestmod.so");
        // The message belongs to a key that can't be opened. With the first key present the search
        // moves on to the second without reporting anything.
        EXPECT_EQ(DebugCount("CDllCollection::GetModule - Could not open registry path\r\n"),
                  firstKeyPresent ? 0 : 1);
        // Without this the second round would find the module already loaded and would not search
        // at all.
        modules_.UnloadAll();
    }
}

TEST_F(DllCollectionTest, DirectoryValues) {
    const std::string loaded = kModuleDir + "/libtestmod.so";
    const std::string longText(600, 'x'); // 1202 bytes: more than a directory value may hold
    struct Case {
        const char* what;
        Values qel;
        // An empty optional stands for the expected failure and also selects the checks in the
        // loop below.
        std::optional<std::string> path; // nullopt: not found (2011)
    };
    const std::vector<Case> cases = {
        {"no separator", {{u"a", U(kModuleDir)}}, loaded},
        // A directory that ends with a separator gets no second one.
        {"trailing slash", {{u"a", U(kModuleDir + "/")}}, loaded},
        {"trailing backslash", {{u"a", U(kModuleDir + "\\")}}, loaded},
        {"empty value skipped", {{u"a", u""}, {u"b", U(kModuleDir)}}, loaded},
        {"missing directory, then the right one",
         {{u"a", U(dir_ / "nowhere")}, {u"b", U(kModuleDir)}},
         loaded},
        // A value that does not fit the read buffer ends the key's values.
        {"oversized value ends the key", {{u"a", U(longText)}, {u"b", U(kModuleDir)}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second key is left out, so a value that ends the first key's search can't be made up
        // for elsewhere.
        WriteStore(c.qel);
        // A placeholder with number 0 that FunctionError overwrites when the call throws.
        QuorException caught(0, u"", 0);
        const int error = FunctionError(u"testmod", "Echo", &caught);
        if (c.path) {
            ASSERT_EQ(error, 0);
            // The exact path shows whether a separator was doubled.
            EXPECT_EQ(modules_.GetModule(u"testmod")->path(), *c.path);
        } else {
            // The message gives the name as the program declared it, not the file name built from
            // it, and holds neither the directory nor the reason.
            EXPECT_EQ(error, 2011);
            EXPECT_EQ(caught.getMessage(), u"Could not load external library testmod");
            EXPECT_EQ(caught.getSeverity(), ES_Fatal);
        }
        // The cases share one module name, so each must start unloaded for its own directory value
        // to be searched.
        modules_.UnloadAll();
    }
}

TEST_F(DllCollectionTest, DeclaredNamesFindTheFileIgnoringCaseAndKeepTheirSpelling) {
    WriteStore(Values{{u"a", U(kModuleDir)}});
    // The spelling differs from libtestmod.so in case and has an ending; the match on disk ignores
    // both differences.
    ASSERT_EQ(FunctionError(u"TestMod.DLL", "Echo"), 0);
    ASSERT_EQ(FunctionError(u"testmod", "Echo"), 0);
    // Two spellings, two entries over one library: initialised twice.
    EXPECT_EQ(modules_.moduleCount(), 2u);
    QuorArgList none;
    QuorReferentPtr count(modules_.CallFunction(u"testmod", "InitCount", none));
    // Both entries lead to the same mapped library, so its counter sees both initialisations. Two
    // separate copies would each answer 1.
    EXPECT_EQ(static_cast<QuorRef&>(*count).getValue().getInt(), 2);
    count.reset(); // a result goes before its module
    modules_.UnloadAll();
    // Each entry is initialised and enumerated on its first call, and both are closed only by
    // UnloadAll. The number of closing calls must match that of the opening ones.
    EXPECT_EQ(Log(), "testmod InitExternals\ntestmod EnumProcNames\n"
                     "testmod InitExternals\ntestmod EnumProcNames\n"
                     "testmod UnInitExternals\ntestmod UnInitExternals\n");
    // The library goes away only when both entries have let go of it, so this also shows that
    // neither reference was kept.
    EXPECT_FALSE(testsupport::common::IsLibraryMapped(kModuleDir + "/libtestmod.so"));
}

TEST_F(DllCollectionTest, MapperDirectoryComesFirst) {
    // The file named here is the mapper's own library; what counts for the search is the directory
    // it lies in.
    SetModulePath(U(kModuleDir + "/libmapper.so"));
    // No store at all: the registry is not needed.
    const int error = FunctionError(u"testmod", "Echo");
    // The path is global to the process. It is reset before the assertion, because a failed ASSERT
    // leaves the test at once and would pass the path on to later tests.
    SetModulePath(u"");
    ASSERT_EQ(error, 0);
    EXPECT_EQ(modules_.GetModule(u"testmod")->path(), kModuleDir + "/libtestmod.so");
    // Not even the missing store was reported, so the search ended before it came to the registry.
    EXPECT_TRUE(debug_.empty());
}

TEST_F(DllCollectionTest, PathsAreRefusedBeforeAnythingLoads) {
    // Files that the names would reach if they were joined to the directory.
    const std::string planted = dir_ / "modules";
    // Joining lib, the name and .so turns ../x into lib../x.so and /lib/x into lib/lib/x.so. With
    // real modules at both places, a search that merely joined the parts would succeed and the
    // test would notice.
    std::filesystem::create_directories(planted + "/lib..");
    std::filesystem::create_directories(planted + "/lib/lib");
    std::filesystem::copy_file(kModuleDir + "/libtestmod.so", planted + "/lib../x.so");
    std::filesystem::copy_file(kModuleDir + "/libtestmod.so", planted + "/lib/lib/x.so");
    WriteStore(Values{{u"a", U(planted)}});
    for (const std::u16string name : {u"../x", u"/lib/x", u"..", u"."}) {
        QuorException caught(0, u"", 0);
        EXPECT_EQ(FunctionError(name, "Echo", &caught), 2011);
        EXPECT_EQ(caught.getMessage(), u"Could not load external library " + name);
    }
    // Error 2011 alone could also mean that a file was tried and failed. The empty collection, the
    // empty log and the unmapped files together show that nothing was opened.
    EXPECT_EQ(modules_.moduleCount(), 0u);
    EXPECT_EQ(Log(), "") << "a module was loaded";
    EXPECT_FALSE(testsupport::common::IsLibraryMapped(planted + "/lib../x.so"));
    EXPECT_FALSE(testsupport::common::IsLibraryMapped(planted + "/lib/lib/x.so"));
}

TEST_F(DllCollectionTest, UnusableStoreIsReportedAndLoadsNothing) {
    WriteStore(Values{{u"a", U(kModuleDir)}});
    // The store's content is valid and names the right directory, so the mode, writable by
    // everyone, is the only reason left for the refusal.
    ASSERT_EQ(::chmod(store_.c_str(), 0666), 0);
    EXPECT_EQ(FunctionError(u"testmod", "Echo"), 2011);
    EXPECT_EQ(DebugCount("CDllCollection::GetModule - Could not connect to registry\r\n"), 1);
    EXPECT_EQ(Log(), "");
}

TEST_F(DllCollectionTest, ModulesMissingPartsOfTheInterface) {
    WriteStore(Values{{u"a", U(kModuleDir)}});
    struct Case {
        const char16_t* module;
        int error;
        int severity;
        const char16_t* message;
        // Tells how far loading got. A module that was initialised and then fails at enumeration
        // must also be closed again; one whose initialisation threw must not.
        const char* log; // of one attempt
    };
    const Case cases[] = {
        {u"noinit", 2038, ES_Fatal, u"Could not initialise external library noinit", ""},
        {u"initthrows", 2038, ES_Fatal, u"Could not initialise external library initthrows",
         "initthrows InitExternals\n"},
        {u"noenum", 2004, ES_Error, u"Could not find Standard Function EnumProcNames",
         "noenum InitExternals\nnoenum UnInitExternals\n"},
        {u"nullenum", 2003, ES_Error, u"Could not Enumerate Procedure Names",
         "nullenum InitExternals\nnullenum EnumProcNames\nnullenum UnInitExternals\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::text::Utf16ToUtf8(c.module));
        // The log file is appended to by the modules, so it is removed for each case and then
        // holds exactly the two attempts.
        std::filesystem::remove(log_);
        // Every attempt loads and initialises afresh: nothing is kept.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QuorException caught(0, u"", 0);
            EXPECT_EQ(FunctionError(c.module, "Echo", &caught), c.error);
            EXPECT_EQ(caught.getMessage(), c.message);
            EXPECT_EQ(caught.getSeverity(), c.severity);
            // A failed module leaves no entry behind, and its library is unmapped as well.
            EXPECT_EQ(modules_.moduleCount(), 0u);
            EXPECT_FALSE(testsupport::common::IsLibraryMapped(
                kModuleDir + "/lib" + platform::text::Utf16ToUtf8(c.module) + ".so"));
        }
        const std::string once = c.log;
        // The second attempt must leave the same trace as the first, which a remembered failure or
        // a half-loaded module would not.
        EXPECT_EQ(Log(), once + once);
    }
}

TEST_F(DllCollectionTest, EntriesAreFoundByExactName) {
    WriteStore(Values{{u"a", U(kModuleDir)}});
    QuorException caught(0, u"", 0);
    // The entry is called Echo. Module names are matched without regard to case, but the names of
    // entries are not.
    EXPECT_EQ(FunctionError(u"testmod", "echo", &caught), 2009);
    EXPECT_EQ(caught.getMessage(),
              u"Could not find function \"echo\" in external module \"testmod\"");
    EXPECT_EQ(caught.getSeverity(), ES_Fatal);

    QuorArgList args;
    try {
        // Procedures are looked up with the same strictness, but have their own error number, 2006
        // where a function gives 2009.
        modules_.CallProcedure(u"testmod", "addInto", args, true);
        // Reached only if the call returns normally; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "no error";
    } catch (const QuorException& e) {
        EXPECT_EQ(e.getErrorNumber(), 2006);
        EXPECT_EQ(e.getMessage(),
                  u"Could not find procedure \"addInto\" in external module \"testmod\"");
        EXPECT_EQ(e.getSeverity(), ES_Fatal);
    }

    // Of two descriptors with one name, the first is called.
    args.emplace_back(new QuorRefValue(std::u16string(u"first")));
    QuorReferentPtr result(modules_.CallFunction(u"testmod", "Echo", args));
    EXPECT_EQ(static_cast<QuorRef&>(*result).getValue().getString(), u"first");
}

TEST_F(DllCollectionTest, AThrowingEntryFailsTheCallAndTheModuleStaysUsable) {
    WriteStore(Values{{u"a", U(kModuleDir)}});
    QuorException caught(0, u"", 0);
    // An exception from inside the module is turned into the mapper's own, with severity Error. An
    // entry that can't be found is Fatal instead.
    EXPECT_EQ(FunctionError(u"testmod", "Throw", &caught), 2010);
    EXPECT_EQ(caught.getMessage(), u"Error occured when calling external function \"Throw\"");
    EXPECT_EQ(caught.getSeverity(), ES_Error);

    QuorArgList args;
    try {
        modules_.CallProcedure(u"testmod", "ThrowProc", args, false);
        ADD_FAILURE() << "no error";
    } catch (const QuorException& e) {
        EXPECT_EQ(e.getErrorNumber(), 2007);
        EXPECT_EQ(e.getMessage(), u"Error occured when calling external procedure \"ThrowProc\"");
        EXPECT_EQ(e.getSeverity(), ES_Error);
    }

    // The counter would be 2 had the module been initialised again after the failures, so 1 shows
    // that the same instance went on working.
    QuorReferentPtr count(modules_.CallFunction(u"testmod", "InitCount", args));
    EXPECT_EQ(static_cast<QuorRef&>(*count).getValue().getInt(), 1);
    EXPECT_EQ(modules_.moduleCount(), 1u);
}

TEST_F(DllCollectionTest, ProcedureGetsArgumentsAndFlag) {
    WriteStore(Values{{u"a", U(kModuleDir)}});
    for (bool flag : {true, false}) {
        QuorRefValue out;
        QuorArgList args;
        // out is a local that the test reads after the call, so it is passed with false, unlike
        // the arguments created with new.
        args.emplace_back(&out, false);
        args.emplace_back(new QuorRefValue(int32_t(2)));
        args.emplace_back(new QuorRefValue(int32_t(40)));
        // The return value follows the flag in both rounds, which shows that the flag reaches the
        // entry and its answer comes back. The second round uses the module already loaded.
        EXPECT_EQ(modules_.CallProcedure(u"testmod", "AddInto", args, flag), flag);
        // 2 + 40, written by the module into the first argument.
        EXPECT_EQ(out.getValue().getInt(), 42);
    }
}

TEST_F(DllCollectionTest, UnloadAllReleasesAndTheNextCallStartsAfresh) {
    WriteStore(Values{{u"a", U(kModuleDir)}});
    const std::string file = kModuleDir + "/libtestmod.so";
    QuorArgList none;
    for (int load = 0; load < 2; ++load) {
        QuorReferentPtr count(modules_.CallFunction(u"testmod", "InitCount", none));
        // The counter lives in the library, so it starts again at 1 in the second round only if
        // the library was really unmapped in between.
        EXPECT_EQ(static_cast<QuorRef&>(*count).getValue().getInt(), 1);
        // The result was made by the module, so it has to be destroyed while the module's code is
        // still mapped.
        count.reset();
        EXPECT_TRUE(testsupport::common::IsLibraryMapped(file));
        modules_.UnloadAll();
        EXPECT_EQ(modules_.moduleCount(), 0u);
        EXPECT_FALSE(testsupport::common::IsLibraryMapped(file));
    }
    EXPECT_EQ(Log(), "testmod InitExternals\ntestmod EnumProcNames\ntestmod UnInitExternals\n"
                     "testmod InitExternals\ntestmod EnumProcNames\ntestmod UnInitExternals\n");
}

// Module folders as the COM client and the mapper both judge them, through
// the one check they share: a folder or file that someone other than root or
// the caller could change is refused, and nothing of it is loaded (the
// module's constructor never runs). For the mapper the refusal ends the
// search (2011), though a trusted folder is configured after it.
TEST_F(DllCollectionTest, UntrustedModuleFoldersLoadNothing) {
    namespace fs = std::filesystem;
    // Names the file that the module's constructor writes. It reveals a load that happened even
    // when no function of the module was called, which the ordinary log would miss.
    const std::string marker = dir_ / "marker";
    ::setenv("CORVIX_TEST_MODULE_MARKER", marker.c_str(), 1);
    const std::string module = kModuleDir + "/libtestmod.so";
    // A folder of the given mode holding a copy of the module of the given
    // mode.
    auto folder = [&](const std::string& name, mode_t folderMode, mode_t fileMode) {
        const std::string path = dir_ / name;
        fs::create_directory(path);
        fs::copy_file(module, path + "/libtestmod.so", fs::copy_options::overwrite_existing);
        // The modes are set explicitly because the umask would change those given at creation. The
        // file comes first, then its folder.
        EXPECT_EQ(::chmod((path + "/libtestmod.so").c_str(), fileMode), 0);
        EXPECT_EQ(::chmod(path.c_str(), folderMode), 0);
        return path;
    };
    const std::string trusted = folder("trusted", 0755, 0755);
    const std::string sticky = folder("sticky", 01777, 0755);
    const std::string groupWritable = folder("group", 0775, 0755);
    const std::string fileWritable = folder("file", 0755, 0666);
    // The folder itself has mode 0755 and passes. The refusal can only come from following the
    // link and judging the folder in which the real file lies.
    const std::string linking = dir_ / "linking";
    fs::create_directory(linking);
    ASSERT_EQ(::chmod(linking.c_str(), 0755), 0);
    fs::create_symlink(sticky + "/libtestmod.so", linking + "/libtestmod.so");
    const std::string linked = dir_ / "linked";
    // Here the configured folder is itself the link, so the check has to resolve that too before
    // it looks at modes.
    fs::create_directory_symlink(sticky, linked);

    struct Case {
        const char* what;
        std::string folder;
        const char* reason; // nullptr: trusted
    };
    const Case cases[] = {
        {"a 1777 folder", sticky, "module directory {real}/sticky is writable by group or others"},
        {"a group-writable folder", groupWritable,
         "module directory {real}/group is writable by group or others"},
        {"a 0666 file", fileWritable,
         "module {real}/file/libtestmod.so is writable by group or others"},
        {"a link to a file in an untrusted folder", linking,
         "module directory {real}/sticky is writable by group or others"},
        {"a configured folder linking to one", linked,
         "module directory {real}/sticky is writable by group or others"},
        {"a trusted folder", trusted, nullptr},
    };
    // The messages name resolved paths, and the temporary directory may itself lie behind a link,
    // so the expected text needs the canonical form.
    const std::string real = fs::canonical(dir_.path()).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason = c.reason ? c.reason : "";
        if (c.reason) reason.replace(reason.find("{real}"), 6, real);

        // The mapper: the untrusted folder first, a trusted one after it.
        fs::remove(marker);
        debug_.clear();
        // An accepted folder always follows. Were the search to carry on after a refusal, the call
        // would succeed and the marker would appear.
        WriteStore(Values{{u"a", U(c.folder)}, {u"b", U(trusted)}});
        const int error = FunctionError(u"testmod", "Echo");
        // Also matters for the second half: a library still mapped from here would not run its
        // constructor again, and the marker check there would fail.
        modules_.UnloadAll();
        if (c.reason) {
            EXPECT_EQ(error, 2011);
            EXPECT_EQ(DebugCount("CDllCollection::GetModule - libtestmod.so not loaded: " + reason +
                                 "\r\n"),
                      1);
            EXPECT_FALSE(fs::exists(marker));
        } else {
            EXPECT_EQ(error, 0);
            EXPECT_EQ(dir_.Read("marker"), "testmod loaded\n");
        }

        // The COM client, with the folder as its module path.
        fs::remove(marker);
        // Starts from an empty store, so the COM client finds its own module path and none of the
        // mapper's keys.
        fs::remove(store_);
        platform::registry::Store(store_).Update([&](platform::registry::Tree& tree) {
            tree.createKey(Root::LocalMachine, platform::com::kComSettingsKey)
                ->setString(platform::com::kModulePathValue, U(c.folder));
            return true;
        });
        std::string refusal;
        platform::com::FindModule("libtestmod.so", &refusal);
        // For the accepted folder the expected reason is empty, so this also checks that no
        // refusal is reported when there is none.
        EXPECT_EQ(refusal, reason);
        void* function = nullptr;
        platform::com::ServerModuleUse use;
        const platform::com::HRESULT hr =
            platform::com::LoadServerExport("libtestmod.so", "DllGetClassObject", &function, use);
        // A trusted module loads, but is no COM server.
        EXPECT_EQ(hr, c.reason ? platform::com::CO_E_DLLNOTFOUND : platform::com::CO_E_ERRORINDLL);
        // With the accepted folder the library is loaded, and its constructor runs, before the
        // missing export is noticed. The marker therefore exists despite the error code.
        EXPECT_EQ(fs::exists(marker), c.reason == nullptr);
    }
    ::unsetenv("CORVIX_TEST_MODULE_MARKER");
    ::chmod(sticky.c_str(), 0755);
}

} // namespace
