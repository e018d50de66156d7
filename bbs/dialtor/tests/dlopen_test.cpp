// libdialtor.so loaded as a program loads it: the entry points are found by
// their plain names, the library's other names are not, and a call before
// the session exists gives 0.
#include "bbs/CommParams.h"
#include "bbs/DialtorExports.h"
#include "bbs/TransferMonitor.h"
#include "platform/prompt/prompt.h"
#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <string>

namespace {

TEST(DialtorLibrary, CallAndConnectWithoutASessionGivesZero) {
    void* library = ::dlopen(DIALTOR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    using Step = int (*)(dialtor::CommParams*);
    auto call = reinterpret_cast<Step>(::dlsym(library, "QnxCallAndConnect"));
    ASSERT_NE(call, nullptr) << ::dlerror();
    dialtor::CommParams params;
    dialtor::CWnd status;
    dialtor::CWnd owner;
    std::atomic<int> abort{0};
    params.StatusLine = &status;
    params.OwnerWindow = &owner;
    params.AbortFlag = &abort;
    EXPECT_EQ(call(&params), 0);
    EXPECT_EQ(status.GetWindowText(), "");
    auto hangUp = reinterpret_cast<Step>(::dlsym(library, "QnxDisconnectAndHangUp"));
    ASSERT_NE(hangUp, nullptr);
    EXPECT_EQ(hangUp(&params), 0);
    // The session and the frame stay inside.
    EXPECT_EQ(::dlsym(library, "_ZN7dialtor13SessionObjectEv"), nullptr);
    EXPECT_EQ(::dlsym(library, "_QnxCallAndConnect@4"), nullptr);
    ::dlclose(library);
}

std::string LibraryDirectory() {
    std::string path = DIALTOR_LIBRARY;
    return path.substr(0, path.rfind('/'));
}

TEST(DialtorLibrary, BindsEveryEntryOfTheTable) {
    dialtor::DialtorLibrary library;
    ASSERT_TRUE(library.Load(LibraryDirectory())) << library.Error();
    EXPECT_TRUE(library.Loaded());
    EXPECT_TRUE(library.Exports().Complete());
    const dialtor::DialtorExports& exports = library.Exports();
    for (auto entry : {exports.QnxFindAndInstall, exports.QnxCallAndConnect, exports.GetUbUpgrade,
                       exports.GetUpgrade, exports.QnxDisconnectAndHangUp})
        EXPECT_NE(entry, nullptr);
    for (auto entry : {exports.UploadNSFFiles, exports.UploadZipStatsFile, exports.GetReports})
        EXPECT_NE(entry, nullptr);
    EXPECT_NE(exports.UploadNSFFilesChoice, nullptr);
    EXPECT_NE(exports.SetApplicationPrompter, nullptr);

    // The bound entries are the library's: without a session they give 0.
    dialtor::CommParams params;
    dialtor::CWnd status;
    std::atomic<int> abort{0};
    params.StatusLine = &status;
    params.AbortFlag = &abort;
    EXPECT_EQ(exports.UploadNSFFilesChoice(&params, "key", "8"), 0);
    EXPECT_EQ(exports.GetReports(&params, "key"), 0);
}

// The library keeps its own copy of the session code, so a box no window
// owns reaches the program's prompter only through the library's setter:
// the program's own setting is not seen inside.
TEST(DialtorLibrary, BoxesWithoutAnOwnerReachTheProgramsPrompter) {
    testsupport::common::TempDir dir("dialtor-boxes");
    dir.Put("dialtor.ini", "[Telephony]\r\nScanDevices=0\r\n"); // no modem listed
    dialtor::DialtorLibrary library;
    ASSERT_TRUE(library.Load(LibraryDirectory())) << library.Error();
    dialtor::CommParams params;
    dialtor::CWnd status;
    std::atomic<int> abort{0};
    params.StatusLine = &status;
    params.AbortFlag = &abort;
    params.DataDir = dir.path();
    params.ModemType = "No Such Modem (on /dev/null)";

    platform::prompt::ScriptedPrompter programOnly;
    dialtor::SetApplicationPrompter(&programOnly);
    EXPECT_EQ(library.Exports().QnxFindAndInstall(&params), 0);
    EXPECT_TRUE(programOnly.History().empty());

    platform::prompt::ScriptedPrompter installed;
    dialtor::InstallApplicationPrompter(library.Exports(), &installed);
    EXPECT_EQ(library.Exports().QnxFindAndInstall(&params), 0);
    EXPECT_EQ(installed.Texts(),
              std::vector<std::string>{"The selected modem is invalid. Please check the "
                                       "communication setup and select a modem from the list."});
    dialtor::InstallApplicationPrompter(library.Exports(), nullptr);
    library.Exports().QnxDisconnectAndHangUp(&params); // ends the session the install made
    EXPECT_EQ(installed.History().size(), 1u);
}

TEST(DialtorLibrary, AFolderWithoutTheLibraryBindsNothing) {
    dialtor::DialtorLibrary library;
    EXPECT_FALSE(library.Load(LibraryDirectory() + "/no-such-folder"));
    EXPECT_FALSE(library.Loaded());
    EXPECT_FALSE(library.Error().empty());
    EXPECT_FALSE(library.Exports().Complete());
    EXPECT_EQ(library.Exports().QnxFindAndInstall, nullptr);
}

} // namespace
