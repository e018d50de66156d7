// Helvix as the mapper reaches it: loaded by name through the module
// collection from the directory the registry store names.
#include "mapper/runtime/dll_collection.h"
#include "mapper/values/quor_exception.h"
#include "mapper/values/system_calls.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "testsupport/common/mapped_library.h"
#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>

using namespace mapper::runtime;
using namespace mapper::values;

namespace {

// The path of the module file itself, fixed at build time; the tests use it both to load the
// module directly and to ask whether it is mapped.
const std::string kHelvix = HELVIX_MODULE;

class HelvixModule : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable has to name this test's store before the first Call(), which loads the
        // module; the final 1 replaces a value left by an earlier test.
        const std::string store = dir_ / "registry";
        ::setenv("CORVIX_REGISTRY", store.c_str(), 1);
        platform::registry::Store(store).Update([](platform::registry::Tree& tree) {
            // Only the directory is stored: a path such as /out/lib/libhelvix.so is cut at its
            // last slash to /out/lib. The path must contain a slash, since otherwise rfind gives
            // npos and the whole text would be stored.
            tree.createKey(platform::registry::Root::LocalMachine,
                           u"SOFTWARE\\Qel\\Velmira Mapper\\ExternalDll")
                ->setString(u"Standard",
                            platform::text::Utf8ToUtf16(kHelvix.substr(0, kHelvix.rfind('/'))));
            return true;
        });
    }
    void TearDown() override { modules_.UnloadAll(); }

    // The result's type name and text, or the error's number.
    std::string Call(const std::string& entry, std::vector<QuorValueObject> values) {
        QuorArgList args;
        for (const QuorValueObject& v : values)
            args.emplace_back(new QuorRefValue(v));
        // Success and failure both become one string, so a test can check either with a single
        // EXPECT_EQ: "int 3" for a value, the error number and message for an exception.
        try {
            QuorReferentPtr result(modules_.CallFunction(u"Helvix", entry, args));
            // The cast is unchecked, so it relies on each entry called here returning a QuorRef.
            const QuorValueObject value = static_cast<QuorRef&>(*result).getValue();
            return ValueTypeName(value.getType()) + " " +
                   platform::text::Utf16ToUtf8(value.getEncodedValue());
        } catch (const QuorException& e) {
            return std::to_string(e.getErrorNumber()) + " " +
                   platform::text::Utf16ToUtf8(e.getMessage());
        }
    }

    testsupport::common::TempDir dir_{"helvix"};
    CDllCollection modules_;
};

TEST_F(HelvixModule, ExportsOnlyItsEntries) {
    void* module = LoadLibrary(platform::text::Utf8ToUtf16(kHelvix));
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "StrMid"), nullptr);
    EXPECT_NE(GetProcAddress(module, "SQLServExtractDateTime"), nullptr);
    // The value classes and services linked in stay the module's own.
    EXPECT_EQ(GetProcAddress(module,
                             "_ZN6mapper6values15OutputDebugTextESt17basic_string_viewIcSt11char_"
                             "traitsIcEE"),
              nullptr);
    // Balances the LoadLibrary above; a reference left open would keep the library mapped and
    // upset the unmapping test when it runs in the same process.
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(HelvixModule, CallsThroughTheCollection) {
    // The start counts from zero and a count of -1 takes the rest, so 2 and -1 on abcdef give
    // cdef.
    EXPECT_EQ(Call("StrMid", {QuorValueObject(u"abcdef"), QuorValueObject(int32_t(2)),
                              QuorValueObject(int32_t(-1))}),
              "string cdef");
    // Exported, but not published: a mapping program cannot reach it.
    EXPECT_EQ(Call("SQLServExtractDateTime", {QuorValueObject(u"2003-04-05")}),
              "2009 Could not find function \"SQLServExtractDateTime\" in external module "
              "\"Helvix\"");
    // Names are matched by case, so the lookup fails before the empty argument list matters.
    EXPECT_EQ(Call("strmid", {}),
              "2009 Could not find function \"strmid\" in external module \"Helvix\"");
    // A function that throws fails the call; the module stays usable.
    EXPECT_EQ(Call("StrRight", {QuorValueObject(u"abc"), QuorValueObject(int32_t(-1))}),
              "2010 Error occured when calling external function \"StrRight\"");
    // A start of -1 is an error, though -1 as the count was accepted above.
    EXPECT_EQ(Call("StrMid", {QuorValueObject(u"abc"), QuorValueObject(int32_t(-1)),
                              QuorValueObject(int32_t(1))}),
              "2010 Error occured when calling external function \"StrMid\"");
    // Too few arguments: refused, not read past the list.
    EXPECT_EQ(Call("StrLeft", {QuorValueObject(u"abc")}),
              "2010 Error occured when calling external function \"StrLeft\"");
    EXPECT_EQ(Call("StrSize", {QuorValueObject(u"abc")}), "int 3");
    // Seven calls, failed ones included, leave one loaded module.
    EXPECT_EQ(modules_.moduleCount(), 1u);
}

TEST_F(HelvixModule, UnloadingUnmapsAndTheNextCallStartsAfresh) {
    // The second round shows that a call after UnloadAll loads the module again.
    for (int load = 0; load < 2; ++load) {
        EXPECT_EQ(Call("StrToUpper", {QuorValueObject(u"abc")}), "string ABC");
        // Without this check, the one after UnloadAll could pass for a library that was never
        // mapped.
        EXPECT_TRUE(testsupport::common::IsLibraryMapped(kHelvix));
        modules_.UnloadAll();
        EXPECT_FALSE(testsupport::common::IsLibraryMapped(kHelvix)) << "libhelvix.so stayed mapped";
    }
}

} // namespace
