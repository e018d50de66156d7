/*
 * Loads the module named by BOUNDARY_MODULE and checks that objects pass intact both ways.
 * Argument cells made here are read by the module's join function, the cell it returns is deleted
 * here, and an exception thrown inside it is caught here by type.
 */
#include "mapper/values/quor_exception.h"
#include "mapper/values/quor_referent.h"
#include "mapper/values/system_calls.h"

#include <gtest/gtest.h>

using namespace mapper::values;

TEST(ValueBoundary, ValuesAndExceptionsCrossAModuleBoundary) {
    std::string path = BOUNDARY_MODULE;
    void* module = LoadLibrary(std::u16string(path.begin(), path.end()));
    ASSERT_NE(module, nullptr) << LoadLibraryError();
    using JoinFn = QuorRefValue* (*)(QuorArgList*);
    using ThrowFn = void (*)(int);
    auto join = reinterpret_cast<JoinFn>(GetProcAddress(module, "JoinArguments"));
    auto raise = reinterpret_cast<ThrowFn>(GetProcAddress(module, "ThrowFromModule"));
    ASSERT_NE(join, nullptr);
    ASSERT_NE(raise, nullptr);
    {
        QuorArgList args;
        args.push_back(QuorReferentPtr(new QuorRefValue(int32_t(7))));
        auto* text = new QuorRefValue();
        text->setString(u"x\u00E9");
        args.push_back(QuorReferentPtr(text));
        uint8_t bytes[] = {0xCA, 0xFE};
        auto* bin = new QuorRefValue(QuorValueObject(QuorBinary(bytes, 2)));
        args.push_back(QuorReferentPtr(bin));

        // The handle takes ownership of the module's cell. The block closes before FreeLibrary, so
        // the deletion runs while the module is still loaded.
        QuorReferentPtr result(join(&args));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->getReferentType(), QR_VALUE);
        EXPECT_EQ(EncodeReferent(result), u"7,x\u00E9,0xCAFE");
    } // the result made in the module is deleted here
    try {
        raise(2038);
        ADD_FAILURE() << "nothing thrown";
    } catch (const QuorException& e) {
        // The number comes back both as the error number and inside the text formatted from %d.
        EXPECT_EQ(e.getErrorNumber(), 2038);
        EXPECT_EQ(e.getMessage(), u"thrown in the module: 2038");
    }
    EXPECT_TRUE(FreeLibrary(module));
}
