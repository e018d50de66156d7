// The browser's tree of a real 837 definition, walked whole, then again after
// the definition was loaded anew: the second walk runs over views built for
// the new definition only (the sanitizers see any view left from the first).
#include "DefinitionTree.h"

#include "msglib/defs/MetaViewer.h"
#include "msglib/tree/MessageFactory.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/msglib/TestDefinitionFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(DefinitionTree, A837BrowseReloadAndBrowseAgain) {
    testsupport::TempDir dir("definition-tree");
    for (const auto& file : msglib::testdefs::TestDefinitionFiles()) {
        if (file.fileName != "837i-5010.pcf") continue;
        const std::vector<uint8_t> bytes =
            defwriter::WriteDefinition(file.definition, msglib::testdefs::kTestDefinitionVersion);
        dir.Put(file.fileName, std::string(bytes.begin(), bytes.end()));
    }
    msglib::MessageFactory factory;
    factory.LoadDefinition(dir / "837i-5010.pcf");
    const std::string first = msgtool::DefinitionTree(*factory.GetMetaViewer());
    EXPECT_GT(std::count(first.begin(), first.end(), '\n'), 500);
    EXPECT_NE(first.find("Segment CLM "), std::string::npos);

    factory.LoadDefinition(dir / "837i-5010.pcf");
    EXPECT_EQ(msgtool::DefinitionTree(*factory.GetMetaViewer()), first);

    // A browser deleted by its user is rebuilt with the same tree.
    delete factory.GetMetaViewer();
    EXPECT_EQ(msgtool::DefinitionTree(*factory.GetMetaViewer()), first);
}

} // namespace
