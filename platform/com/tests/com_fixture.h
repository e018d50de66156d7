// A private registry store with the test server's directory configured and
// the test server registered in it.
#pragma once

#include "testsupport/common/com_modules.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/comtest/comtest.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport::comtest {

class ComStoreFixture : public ::testing::Test {
protected:
    // Sets up the store's path and the module directory only. Registering the server is left to
    // the derived fixture or the test.
    void SetUp() override {
        dir_ = temp_.path();
        storePath_ = dir_ + "/registry";
        ::setenv("CORVIX_REGISTRY", storePath_.c_str(), 1);
        SetModulePath(COMTEST_DIR);
    }
    void TearDown() override {
        // Unloads what the test released while its store is still configured, so the next test
        // does not start with the module mapped.
        CoFreeUnusedLibraries();
        ::unsetenv("CORVIX_REGISTRY");
    }

    static void SetModulePath(const std::string& path) {
        // Widens byte by byte, so the path must be ASCII.
        testsupport::common::SetComModulePath(std::u16string(path.begin(), path.end()));
    }

    static HRESULT CallExport(const char* name) {
        return testsupport::common::CallServerExport(COMTEST_FILE, name);
    }

    // Whether the test server library is mapped into the process now.
    static bool ModuleMapped() {
        std::string path = std::string(COMTEST_DIR) + "/" + COMTEST_FILE;
        // RTLD_NOLOAD finds the library only if it is already loaded, but a hit still adds a
        // reference. The dlclose below gives it back, or the probe itself would keep the module
        // mapped.
        void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h == nullptr) return false;
        ::dlclose(h);
        return true;
    }

    static ComPtr<IComTest> NewWidget() {
        ComPtr<IComTest> w;
        // ASSERT cannot be used in a function that returns a value, so after a failure the caller
        // gets an empty pointer and must check it.
        EXPECT_EQ(CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_INPROC_SERVER, IComTest::kIid,
                                   w.outVoid()),
                  S_OK);
        return w;
    }

    testsupport::common::TempDir temp_;
    std::string dir_;
    std::string storePath_;
};

} // namespace testsupport::comtest
