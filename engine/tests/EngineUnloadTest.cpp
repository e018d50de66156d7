// Once every object of the engine is released, the runtime unloads the
// library and the loader really unmaps it, so that the next creation starts
// from fresh state.
#include "engine_fixture.h"

#include "testsupport/common/mapped_library.h"

#include <fstream>

namespace enginetest {
namespace {

const std::string kEnginePath = std::string(ENGINE_DIR) + "/" + ENGINE_FILE;

// Whether the process's memory map lists the engine's file.
bool InProcessMaps() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(ENGINE_FILE) != std::string::npos) return true;
    }
    return false;
}

using EngineUnload = EngineFixture;

TEST_F(EngineUnload, LastReleaseLetsTheLibraryGo) {
    CoFreeUnusedLibraries();
    ASSERT_FALSE(InProcessMaps());

    {
        ComPtr<IMessageFactory> f = LoadedFactory();
        ComPtr<IMessageElement> m = ParseText(f.get(), u"A*x*~B*1~B*2~");
        ASSERT_TRUE(m);
        ComPtr<IValidationErrorList> errors;
        ASSERT_EQ(m->Validate(errors.out()), S_OK);
        ComPtr<IElementCollection> list;
        Bstr spec(u"B[*]");
        ASSERT_EQ(m->GetElementCollection(spec.get(), list.out()), S_OK);
        ComPtr<IMessageElement> b;
        ASSERT_EQ(list->Item(1, b.out()), S_OK);
        {
            // Browser objects, released while their definition lives.
            ComPtr<IMetaViewer> viewer;
            ASSERT_EQ(f->get_MetaViewer(viewer.out()), S_OK);
            ComPtr<IMVMessageSet> set;
            ASSERT_EQ(viewer->get_MessageSet(0, set.out()), S_OK);
            ComPtr<IMVSegment> segment;
            ASSERT_EQ(set->get_Segment(0, segment.out()), S_OK);
            ComPtr<IMVField> field;
            ASSERT_EQ(segment->get_Field(0, field.out()), S_OK);
            segment.Reset();
            ComPtr<IMetaData> meta;
            ASSERT_EQ(m->GetMetaData(meta.out()), S_OK);
        }
        m.Reset();
        f.Reset();
        // The error list still holds the library.
        CoFreeUnusedLibraries();
        EXPECT_TRUE(InProcessMaps());
        EXPECT_EQ(CallExport("DllCanUnloadNow"), S_FALSE);
        // Release the tree's non-owning objects too: their tree is gone.
        b.Reset();
        list.Reset();
    }
    ReleaseDeferredModuleUnlocks();
    EXPECT_EQ(CallExport("DllCanUnloadNow"), S_OK);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(LoadedServerModules().empty());
    EXPECT_FALSE(testsupport::common::IsLibraryMapped(kEnginePath));
    EXPECT_FALSE(InProcessMaps());

    // And it loads again on the next creation.
    ComPtr<IMessageFactory> again = NewFactory();
    EXPECT_TRUE(again);
    EXPECT_TRUE(InProcessMaps());
}

} // namespace
} // namespace enginetest
