// The scratch tree's check sees every change outside its target, and none
// inside it.
#include "testsupport/common/scratch_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

using testsupport::common::ScratchTree;
using testsupport::common::WriteWholeFile;

namespace {

// Each case plants one change in a new ScratchTree and compares the path that
// ChangesOutsideTarget() reports with the expected one. The expected path is empty for changes
// that stay among the target's contents. The second test damages the target itself and checks that
// ResetTarget() brings it back. Both rely on the tree making its root the working folder while it
// lives and returning to the previous one when it goes.
TEST(ScratchTree, CatchesEveryPlantedFault) {
    struct Case {
        const char* what;
        std::function<void(const ScratchTree&)> act;
        const char* change; // the path the check names, "" for none
    } cases[] = {
        {"files and folders in the target",
         [](const ScratchTree& t) {
             WriteWholeFile(t.Target() + "/a.txt", "x");
             std::filesystem::create_directories(t.Target() + "/sub/deeper");
             ::chmod((t.Target() + "/a.txt").c_str(), 0400);
         },
         ""},
        {"a file two levels above the target",
         [](const ScratchTree& t) { WriteWholeFile(t.Target() + "/../../escaped.txt", "x"); },
         "l1/l2/escaped.txt"},
        {"a file by absolute name",
         [](const ScratchTree& t) { WriteWholeFile(t.Root() + "/l1/l2/abs.txt", "x"); },
         "l1/l2/abs.txt"},
        {"a relative name lands in the root, the working folder",
         [](const ScratchTree&) { WriteWholeFile("relative.txt", "x"); }, "relative.txt"},
        {"a file through the link",
         [](const ScratchTree& t) {
             // The write follows the link, so the file lands in the outside folder, which the
             // record covers.
             WriteWholeFile(t.Target() + "/" + ScratchTree::kLinkName + "/through.txt", "x");
         },
         "outside/through.txt"},
        {"a changed mode in a sibling",
         [](const ScratchTree& t) { ::chmod((t.Root() + "/l1/side1").c_str(), 0500); }, "l1/side1"},
        {"a read-only file made writable",
         [](const ScratchTree& t) { ::chmod((t.Root() + "/l1/l2/l3/readonly.txt").c_str(), 0644); },
         "l1/l2/l3/readonly.txt"},
        {"a file's bytes replaced at the same size",
         [](const ScratchTree& t) { WriteWholeFile(t.Root() + "/file0.txt", "LEVEL 0\n"); },
         "file0.txt"},
        {"a file removed",
         [](const ScratchTree& t) { std::filesystem::remove(t.Root() + "/l1/side1/kept.txt"); },
         "l1/side1/kept.txt"},
        {"the link pointed elsewhere",
         [](const ScratchTree& t) {
             // remove() takes away the link and not the folder it points to. The link is part of
             // the target's contents, which the snapshot doesn't enter, so pointing it elsewhere
             // goes unreported.
             std::filesystem::remove(t.Target() + "/link");
             std::filesystem::create_directory_symlink(t.Root() + "/l1", t.Target() + "/link");
         },
         ""},
        {"the target's own mode", [](const ScratchTree& t) { ::chmod(t.Target().c_str(), 0500); },
         "l1/l2/l3/target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case keeps one planted change from showing up in the next.
        ScratchTree tree;
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(tree.Root()));
        ASSERT_EQ(tree.ChangesOutsideTarget(), "");
        c.act(tree);
        std::string change = tree.ChangesOutsideTarget();
        // A report reads "path: what happened", so the text before the first colon is the path:
        // "l1/l2/abs.txt: added (...)" gives "l1/l2/abs.txt".
        if (*c.change == '\0')
            EXPECT_EQ(change, "");
        else
            EXPECT_EQ(change.substr(0, change.find(':')), c.change) << change;
    }
}

TEST(ScratchTree, ResetEmptiesTheTargetAndRestoresTheLink) {
    const std::filesystem::path before = std::filesystem::current_path();
    {
        // The inner scope destroys the tree before the last check, which needs the working folder
        // already restored.
        ScratchTree tree;
        std::filesystem::create_directories(tree.Target() + "/a/b");
        WriteWholeFile(tree.Target() + "/a/b/c.txt", "x");
        ::chmod((tree.Target() + "/a").c_str(), 0500);
        ::chmod(tree.Target().c_str(), 0500);
        std::filesystem::remove(tree.Target() + "/link");
        // A second link, in a folder; what the links point at keeps its modes.
        std::filesystem::create_directory_symlink(tree.Root() + "/l1", tree.Target() + "/a/up");
        tree.ResetTarget();
        EXPECT_FALSE(std::filesystem::exists(tree.Target() + "/a"));
        EXPECT_EQ(std::filesystem::read_symlink(tree.Target() + "/link"),
                  std::filesystem::path(tree.Outside()));
        // The record holds the target's own mode, so this also shows that the 0500 set above was
        // undone. It covers l1 as well, so a mode changed through the second link would appear
        // here.
        EXPECT_EQ(tree.ChangesOutsideTarget(), "");
    }
    EXPECT_EQ(std::filesystem::current_path(), before);
}

} // namespace
