// libdialtor.so loaded as a program loads it: the entry points are found by
// their plain names, the library's other names are not, and a call before
// the session exists gives 0.
#include "bbs/CommParams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>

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

} // namespace
