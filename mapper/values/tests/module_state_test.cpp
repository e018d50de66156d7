/*
 * Checks how the module takes its recursion limit from a file-backed registry store, and how the
 * registry, lock, path and library calls behave on this platform. The fixture points
 * CORVIX_REGISTRY at a temporary file, so each test writes its settings there, runs
 * InitialiseModule and reads the limit back. The limit, the module path and the environment
 * variable belong to the whole process, so whatever a test changes has to be put back.
 */
#include "mapper/values/module_state.h"
#include "mapper/values/system_calls.h"
#include "testsupport/common/temp_dir.h"

#include "debug_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

using namespace mapper::values;
using platform::registry::Root;
using platform::registry::Value;
namespace fs = std::filesystem;

namespace {

const char16_t* kSettings = u"SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings";

// Points the registry store at a private temporary file for one test.
class ModuleStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
        store_ = dir_ + "/registry";
        const char* old = std::getenv("CORVIX_REGISTRY");
        // Kept apart from old_ because a variable set to an empty text must be restored as empty,
        // not unset.
        hadOld_ = old != nullptr;
        // Copied before setenv runs, because that call may invalidate the pointer getenv returned.
        if (old) old_ = old;
        ::setenv("CORVIX_REGISTRY", store_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) {
            ::setenv("CORVIX_REGISTRY", old_.c_str(), 1);
        } else {
            ::unsetenv("CORVIX_REGISTRY");
        }
        // The limit outlives the fixture, so a value such as 50 would otherwise carry over into
        // later tests.
        SetMaxRecursionDepth(kDefaultMaxRecursionDepth);
    }
    testsupport::common::TempDir temp_;
    std::string dir_, store_, old_;
    bool hadOld_ = false;
};

} // namespace

TEST_F(ModuleStateTest, RecursionDepthComesFromTheStore) {
    // Starts from a value other than the default, so that reading 1024 proves InitialiseModule set
    // it and did not just leave it alone.
    SetMaxRecursionDepth(5);
    ASSERT_TRUE(InitialiseModule());
    EXPECT_EQ(GetMaxRecursionDepth(), 1024) << "no store file";

    ASSERT_TRUE(RegCreateKeyEx(Root::LocalMachine, kSettings));
    ASSERT_TRUE(InitialiseModule());
    EXPECT_EQ(GetMaxRecursionDepth(), 1024) << "key without the value";

    // Depths from 1 to the ceiling are taken; no limit at all, or one the
    // stack could not hold, is logged and replaced by the default.
    struct Case {
        // Numbers are given unsigned but judged as signed 32-bit values: 0xFFFFFFFF is logged as
        // -1 and 0x80000000 as -2147483648, so both fall below 1. Texts are parsed, with blanks
        // around the digits ignored.
        Value stored;
        int32_t depth;
        const char* logged; // null: nothing
    } cases[] = {
        {Value::FromNumber(2048), 2048, nullptr},
        {Value::FromNumber(1), 1, nullptr},
        {Value::FromString(u"300"), 300, nullptr},
        {Value::FromString(u" 77 "), 77, nullptr},
        {Value::FromNumber(0), 1024, "MaxRecursionDepth 0 is outside 1 to 2048; using 1024\r\n"},
        {Value::FromNumber(0xFFFFFFFFu), 1024,
         "MaxRecursionDepth -1 is outside 1 to 2048; using 1024\r\n"},
        {Value::FromNumber(0x80000000u), 1024,
         "MaxRecursionDepth -2147483648 is outside 1 to 2048; using 1024\r\n"},
        {Value::FromNumber(2049), 1024,
         "MaxRecursionDepth 2049 is outside 1 to 2048; using 1024\r\n"},
        {Value::FromNumber(1000000), 1024,
         "MaxRecursionDepth 1000000 is outside 1 to 2048; using 1024\r\n"},
        {Value::FromString(u"-5"), 1024,
         "MaxRecursionDepth -5 is outside 1 to 2048; using 1024\r\n"},
        {Value::FromString(u"0"), 1024, "MaxRecursionDepth 0 is outside 1 to 2048; using 1024\r\n"},
        {Value::FromString(u"lots"), 1024, "MaxRecursionDepth is not a number; using 1024\r\n"},
        {Value::FromString(u""), 1024, "MaxRecursionDepth is not a number; using 1024\r\n"},
    };
    for (const auto& c : cases) {
        // The name is written in lower case and still has to be found. Each pass overwrites the
        // value of the pass before.
        ASSERT_TRUE(RegSetValueEx(Root::LocalMachine, kSettings, u"maxrecursiondepth", c.stored));
        // Created after the store is written and anew in each pass, so it holds only what this
        // InitialiseModule call logs.
        DebugCapture debug;
        ASSERT_TRUE(InitialiseModule());
        EXPECT_EQ(GetMaxRecursionDepth(), c.depth) << c.depth;
        if (c.logged == nullptr) {
            EXPECT_TRUE(debug.lines().empty()) << c.depth;
        } else {
            // Compares the whole list, so a second line would fail as surely as a wrong one.
            EXPECT_EQ(debug.lines(), std::vector<std::string>{c.logged});
        }
    }
    static_assert(kMaxRecursionDepthCeiling == 2048);
}

TEST_F(ModuleStateTest, AnUnsafeStoreIsNotUsed) {
    ASSERT_TRUE(
        RegSetValueEx(Root::LocalMachine, kSettings, u"MaxRecursionDepth", Value::FromNumber(50)));
    // Reading 50 first shows that the store works, so the 1024 below can only come from the
    // changed file mode.
    ASSERT_TRUE(InitialiseModule());
    EXPECT_EQ(GetMaxRecursionDepth(), 50);
    ::chmod(store_.c_str(), 0666);
    DebugCapture debug;
    ASSERT_TRUE(InitialiseModule());
    EXPECT_EQ(GetMaxRecursionDepth(), 1024);
    ASSERT_EQ(debug.lines().size(), 1u);
    EXPECT_NE(debug.lines()[0].find("writable by group or others"), std::string::npos);
    // The refusal covers writing and opening as well: the key written above no longer opens.
    EXPECT_FALSE(RegSetValueEx(Root::LocalMachine, kSettings, u"x", Value::FromNumber(1)));
    EXPECT_FALSE(RegOpenKeyEx(Root::LocalMachine, kSettings).has_value());
}

TEST_F(ModuleStateTest, RegistryKeysEnumerateInAStableOrder) {
    const char16_t* dll = u"SOFTWARE\\Qel\\Velmira Mapper\\ExternalDll";
    ASSERT_TRUE(RegSetValueEx(Root::LocalMachine, dll, u"b", Value::FromString(u"/opt/b")));
    ASSERT_TRUE(RegSetValueEx(Root::LocalMachine, dll, u"A", Value::FromString(u"/opt/a")));
    ASSERT_TRUE(RegSetValueEx(Root::LocalMachine, dll, u"", Value::FromString(u"")));
    // Opened in lower case although it was created in mixed case: key paths match ignoring case.
    auto key = RegOpenKeyEx(Root::LocalMachine, u"software\\qel\\velmira mapper\\externaldll");
    ASSERT_TRUE(key.has_value());
    std::vector<std::u16string> data;
    // enumValue returns null past the last value, which ends the loop.
    for (uint32_t i = 0; const auto* v = key->enumValue(i); ++i)
        data.push_back(v->value.text);
    // Written as b, A and the empty name, the values come back as empty, A, b: the order follows
    // the names, not the writes.
    EXPECT_EQ(data, (std::vector<std::u16string>{u"", u"/opt/a", u"/opt/b"}));
    EXPECT_EQ(key->queryValue(u"B")->text, u"/opt/b");
    EXPECT_FALSE(key->queryValue(u"c").has_value());
    auto parent = RegOpenKeyEx(Root::LocalMachine, u"SOFTWARE\\Qel\\Velmira Mapper");
    ASSERT_TRUE(parent.has_value());
    // The key was never created by itself; writing a value to ExternalDll made its parents too.
    // The null check must stop the test before the dereference below.
    ASSERT_NE(parent->enumSubkey(0), nullptr);
    EXPECT_EQ(*parent->enumSubkey(0), u"ExternalDll");
    EXPECT_EQ(parent->enumSubkey(1), nullptr);
    // Each root has its own tree, so a path written under LocalMachine is not found under
    // CurrentUser.
    EXPECT_FALSE(RegOpenKeyEx(Root::CurrentUser, dll).has_value());
}

TEST(ModuleState, SharedValuesAndLocks) {
    EXPECT_EQ(GetDoubleTolerance(), 0.000000001);
    EXPECT_EQ(GetDecimalPoint(), u'.');
    // The path is shared by the whole process, so it is saved here and put back after the check.
    std::u16string saved = GetModulePath();
    SetModulePath(u"/usr/lib/corvix/libmapper.so");
    EXPECT_EQ(GetModulePath(), u"/usr/lib/corvix/libmapper.so");
    SetModulePath(saved);
    // The collection locks may be taken again by the thread that holds them.
    std::lock_guard<std::recursive_mutex> a(ExternalModuleLock());
    // With a plain std::mutex this second lock on the same thread would be undefined behaviour,
    // typically a hang.
    std::lock_guard<std::recursive_mutex> b(ExternalModuleLock());
    EXPECT_NE(&ExternalModuleLock(), &DatabaseLock());
}

TEST(SystemCalls, FilesAndModules) {
    std::u16string tmp = u"/tmp";
    EXPECT_TRUE(PathIsDirectory(tmp));
    EXPECT_FALSE(PathIsDirectory(u"/nonexistent/dir"));
    EXPECT_FALSE(PathIsDirectory(u""));
    // Where a separate /TMP exists, ignoring case would leave two candidates, so the check is
    // skipped.
    if (!fs::exists("/TMP")) {
        // The drive prefix is dropped, the backslash becomes a slash, and Tmp is matched to tmp.
        EXPECT_TRUE(PathIsDirectory(u"C:\\Tmp")) << "found ignoring case";
    }
    EXPECT_EQ(GetShortPathName(u"/a/b c/d.qf"), u"/a/b c/d.qf");
    // Any address inside a loaded image identifies it; here a function's address is used. Null
    // gives an empty name.
    EXPECT_FALSE(GetModuleFileName(reinterpret_cast<const void*>(&PathIsDirectory)).empty());
    EXPECT_EQ(GetModuleFileName(nullptr), u"");
    EXPECT_EQ(LoadLibrary(u"/nonexistent/libnothing.so"), nullptr);
    // Has to follow the failed load directly, as it describes the latest failure.
    EXPECT_FALSE(LoadLibraryError().empty());
    void* libm = LoadLibrary(u"libm.so.6");
    // Stops the test here, since the calls below need a real handle.
    ASSERT_NE(libm, nullptr);
    EXPECT_NE(GetProcAddress(libm, "cos"), nullptr);
    EXPECT_EQ(GetProcAddress(libm, "no_such_symbol_here"), nullptr);
    EXPECT_TRUE(FreeLibrary(libm));
}
