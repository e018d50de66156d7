#!/usr/bin/env python3
"""scripts/check-layers over small trees written from its own table: a tree
with one folder per row, each using exactly what its row names, passes;
an include or a link planted up the table, in each area, fails and is
named with its file and line; so do folders, headers and rows the table
does not know, and a top-level CMakeLists.txt out of the table's order."""
import os
import shutil
import tempfile
import unittest

from script_loader import load

layers = load("check-layers")
TABLE = layers.Table()


def folder_of(row):
    """The folder that stands for a row in a fake tree (`tools/*` → tools/one)."""
    return row.name[:-2] + "/one" if row.name.endswith("/*") else row.name


def target_of(folder):
    return folder.replace("/", "_")


class FakeTree:
    """A tree with one folder per row of the table. Each library includes a
    header of, and links, every layer its row names; its tests do the same
    with the helpers of the row's third column."""

    def __init__(self, table=TABLE):
        self.table = table
        self.root = tempfile.mkdtemp(prefix="check-layers-")
        self.cmake = {}   # folder -> lines of its CMakeLists.txt
        self.sources = {}  # path -> lines
        order = []
        for row in table.rows:
            folder = folder_of(row)
            order.append(folder)
            uses = [folder_of(r) for e in row.uses for r in table.named(e)]
            tests = [folder_of(r) for e in row.tests for r in table.named(e)]
            target = target_of(folder)
            self.sources[f"{folder}/include/{folder}/api.h"] = ["#pragma once"]
            self.sources[f"{folder}/{os.path.basename(folder)}.cpp"] = (
                [f'#include "{folder}/api.h"'] + [f'#include "{u}/api.h"' for u in uses])
            lines = [f"add_library({target} STATIC {os.path.basename(folder)}.cpp)",
                     f"target_include_directories({target} PUBLIC include)"]
            if uses:
                lines.append(f"target_link_libraries({target} PUBLIC "
                             + " ".join(target_of(u) for u in uses) + ")")
            lines.append("if(BUILD_TESTING)")
            lines.append(f"  corvix_add_gtest({target}_tests LABEL fake SOURCES tests/test.cpp")
            lines.append(f"    LIBS {target} " + " ".join(target_of(t) for t in tests) + ")")
            lines.append("endif()")
            self.cmake[folder] = lines
            self.sources[f"{folder}/tests/test.cpp"] = (
                [f'#include "{folder}/api.h"', '#include "testsupport/common/api.h"']
                + [f'#include "{t}/api.h"' for t in tests])
        self.cmake["."] = ["project(fake)"] + [f"add_subdirectory({f})" for f in order]

    def write(self):
        for folder, lines in self.cmake.items():
            os.makedirs(os.path.join(self.root, folder), exist_ok=True)
            with open(os.path.join(self.root, folder, "CMakeLists.txt"), "w") as f:
                f.write("\n".join(lines) + "\n")
        for path, lines in self.sources.items():
            os.makedirs(os.path.dirname(os.path.join(self.root, path)), exist_ok=True)
            with open(os.path.join(self.root, path), "w") as f:
                f.write("\n".join(lines) + "\n")
        return self.root

    def check(self):
        shutil.rmtree(self.root)
        os.makedirs(self.root)
        problems, _, _ = layers.check(self.write(), self.table)
        return problems

    def plant_include(self, folder, header, test=False):
        """Adds an include to the folder's library (or test) source; returns
        the `path:line` a finding must name."""
        path = f"{folder}/tests/test.cpp" if test else f"{folder}/{os.path.basename(folder)}.cpp"
        self.sources[path].append(f'#include "{header}"')
        return f"{path}:{len(self.sources[path])}"

    def plant_link(self, folder, linked, test=False):
        target = target_of(folder) + ("_tests" if test else "")
        self.cmake[folder].append(f"target_link_libraries({target} PRIVATE {linked})")
        return f"{folder}/CMakeLists.txt:{len(self.cmake[folder])}"

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


# For each area, a layer and one it must not use because it sits above it
# (for the claims shell also the message library's neighbour, which is below
# but not in its row).
UPWARD = [
    ("platform/text", "platform/fs"),
    ("platform/fs", "msglib/text"),
    ("platform/commlib", "claims/shell"),
    ("archive/codec", "archive/bal"),
    ("archive/extract", "claims/archive/calls"),
    ("archive/bal", "claims/archive/calls"),
    ("msglib/text", "msglib/format"),
    ("msglib/defs", "msglib/tree"),
    ("msglib/tree", "engine"),
    ("engine", "mapper/values"),
    ("mapper/values", "mapper/runtime"),
    ("mapper/docs", "mapper/server"),
    ("extfuncs", "claims/shell"),
    ("claims/shell", "claims/record"),
    ("claims/record", "claims/tables"),
    ("claims/shell", "mapper/values"),
    ("claims/tables", "bbs/qnx"),
    ("claims/classification", "claims/input"),
    ("claims/output", "claims/dialogs"),
    ("claims/record", "claims/run"),
    ("claims/address", "claims/codes"),
    ("claims/codes", "claims/address"),
    ("claims/input", "claims/edits"),
    ("claims/run", "claims/editor"),
    ("claims/editor", "bbs"),
    ("bbs", "bbs/qnx"),
    ("bbs/qnx", "transfer"),
    ("bbs/qt", "transfer/qt"),
    ("transfer", "transfer/qt"),
    ("transfer/qt", "commfront"),
    ("commfront", "testsupport/bbs"),
    ("claims/shell", "testsupport/claims"),
    ("testsupport/common", "testsupport/msglib"),
    ("testsupport/msglib", "testsupport/quor"),
    ("testsupport/transfer", "tools/one"),
    ("tools/one", "bench/one"),
    ("bench/one", "fuzz"),
]


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.tree = FakeTree()
        self.addCleanup(self.tree.close)

    def assertFindingAt(self, where, problems, *words):
        hits = [p for p in problems if p.startswith(where + ":")]
        self.assertTrue(hits, f"no finding at {where}; findings: {problems}")
        for word in words:
            self.assertTrue(any(word in h for h in hits), f"{word!r} not in {hits}")

    def test_table_is_sound(self):
        self.assertEqual(TABLE.errors, [])

    def test_clean_tree_passes(self):
        self.assertEqual(self.tree.check(), [])

    # The planted edges of a table test go into one tree: each finding names
    # its own file and line, so each plant is seen apart from the others.

    def test_upward_include_fails_in_each_area(self):
        planted = [(self.tree.plant_include(folder, f"{above}/api.h"), above) for folder, above in UPWARD]
        problems = self.tree.check()
        for where, above in planted:
            with self.subTest(where=where, above=above):
                self.assertFindingAt(where, problems, f"may not use {above.replace('/one', '/*')}")
        self.assertEqual(len(problems), len(planted), problems)

    def test_upward_link_fails_in_each_area(self):
        planted = [(self.tree.plant_link(folder, target_of(above)), above) for folder, above in UPWARD]
        problems = self.tree.check()
        for where, above in planted:
            with self.subTest(where=where, above=above):
                self.assertFindingAt(where, problems, f"links {target_of(above)}")
        self.assertEqual(len(problems), len(planted), problems)

    def test_link_forms(self):
        # Generator expressions and the project's functions hide links too.
        commands = [
            'target_link_libraries(msglib_defs PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,msglib_tree>")',
            "target_link_libraries(msglib_defs PRIVATE $<LINK_ONLY:msglib_tree>)",
            "target_include_directories(msglib_defs PRIVATE\n"
            "  $<TARGET_PROPERTY:msglib_tree,INTERFACE_INCLUDE_DIRECTORIES>)",
            "corvix_add_com_server(msglib_defs_server SOURCES a.cpp LIBS msglib_tree)",
            "if(BUILD_TESTING)\n"
            "  corvix_add_fuzzer(msglib_defs_fuzz SOURCES a.cpp LIBS platform_text msglib_tree)\nendif()",
        ]
        lines, planted = self.tree.cmake["msglib/defs"], []
        for command in commands:
            first = len("\n".join(lines).split("\n")) + 1
            planted.append(f"msglib/defs/CMakeLists.txt:{first + (1 if command.startswith('if') else 0)}")
            lines.append(command)
        problems = self.tree.check()
        for where in planted:
            with self.subTest(where=where):
                self.assertFindingAt(where, problems, "may not use msglib/tree")
        self.assertEqual(len(problems), len(planted), problems)

    def test_tests_use_their_helpers_and_the_library_below(self):
        cases = [
            # (folder, what its test uses, passes)
            ("msglib/defs", "testsupport/msglib", True),
            ("msglib/defs", "platform/fs", True),
            ("msglib/defs", "msglib/format", True),
            ("msglib/defs", "testsupport/defwriter", True),  # what testsupport/msglib sits on
            ("msglib/defs", "testsupport/transfer", False),
            ("msglib/defs", "mapper/values", False),
            ("msglib/defs", "msglib/tree", False),
            ("extfuncs", "mapper/runtime", True),
            ("claims/shell", "testsupport/bbs", False),
            ("platform/zip", "platform/process", True),
            ("platform/fs", "testsupport/common", True),  # every test links it
        ]
        planted = []
        for folder, used, passes in cases:
            planted.append((self.tree.plant_include(folder, f"{used}/api.h", test=True), folder, used, passes))
            planted.append((self.tree.plant_link(folder, target_of(used), test=True), folder, used, passes))
        problems = self.tree.check()
        for where, folder, used, passes in planted:
            with self.subTest(where=where, used=used):
                if passes:
                    self.assertFalse([p for p in problems if p.startswith(where + ":")])
                else:
                    self.assertFindingAt(where, problems, f"the tests of {folder} may not use {used}")
        self.assertEqual(len(problems), sum(1 for p in planted if not p[3]), problems)

    def test_unknown_folders_and_headers_fail(self):
        tree = FakeTree()
        self.addCleanup(tree.close)
        tree.cmake["newarea/thing"] = ["add_library(newarea_thing STATIC thing.cpp)"]
        tree.sources["newarea/thing/thing.cpp"] = ['#include "platform/text/api.h"']
        tree.cmake["claims/extra"] = ["add_library(claims_extra STATIC extra.cpp)"]
        tree.sources["claims/extra/extra.cpp"] = []
        where = tree.plant_include("claims/shell", "claims/nowhere/api.h")
        problems = tree.check()
        self.assertFindingAt("newarea/thing/CMakeLists.txt", problems, "no layer of the table")
        self.assertFindingAt("claims/extra/CMakeLists.txt", problems, "no layer of the table")
        self.assertFindingAt(where, problems, "no layer of the table holds")

    def test_a_folder_that_only_adds_others_needs_no_row(self):
        tree = FakeTree()
        self.addCleanup(tree.close)
        tree.cmake["tools"] = ["add_subdirectory(one)"]
        tree.cmake["."] = [l.replace("add_subdirectory(tools/one)", "add_subdirectory(tools)")
                           for l in tree.cmake["."]]
        self.assertEqual(tree.check(), [])

    def test_top_level_order_follows_the_table(self):
        tree = FakeTree()
        self.addCleanup(tree.close)
        top = tree.cmake["."]
        top.remove("add_subdirectory(msglib/tree)")
        top.insert(top.index("add_subdirectory(tools/one)") + 1, "add_subdirectory(msglib/tree)")
        line = top.index("add_subdirectory(msglib/tree)") + 1
        self.assertFindingAt(f"CMakeLists.txt:{line}", tree.check(), "adds msglib/tree after tools/one")

    def test_transitional_rows_and_entries_go_when_unused(self):
        # A table of its own: a transitional row for a folder about to move
        # and a transitional entry that lets a lower layer use a higher one.
        text = ("platform/text | |\n"
                "~old/codec | platform/text |\n"
                "claims/shell | platform/text ~bbs |\n"
                "bbs | claims/shell |\n")
        table = layers.Table(text)
        self.assertEqual(table.errors, [])
        tree = FakeTree(table)
        self.addCleanup(tree.close)
        self.assertEqual(tree.check(), [])

        tree = FakeTree(table)
        self.addCleanup(tree.close)
        del tree.cmake["old/codec"]
        for path in [p for p in tree.sources if p.startswith("old/codec/")]:
            del tree.sources[path]
        tree.cmake["."].remove("add_subdirectory(old/codec)")
        self.assertTrue(any("the transitional row old/codec holds no folder" in p
                            for p in tree.check()), tree.check())

        tree = FakeTree(table)
        self.addCleanup(tree.close)
        tree.sources["claims/shell/shell.cpp"].remove('#include "bbs/api.h"')
        tree.cmake["claims/shell"] = [l.replace(" bbs)", ")").replace(" bbs ", " ")
                                      for l in tree.cmake["claims/shell"]]
        self.assertTrue(any("nothing in claims/shell uses bbs now" in p for p in tree.check()),
                        tree.check())

    def test_table_rows_point_only_down(self):
        cases = [
            ("a | | \nb | a |\n", None),
            ("a | b |\nb | |\n", "names b in `may use`, which is not below it"),
            ("a | | \nb | a c |\n", "names c, which is no row"),
            ("a | ~b |\nb | |\n", None),  # a transitional entry may point up
            ("a | |\na | |\n", "listed twice"),
            ("a | b\n", "want `layer | may use | tests also use`"),
            ("a | | testsupport/x\ntestsupport/x | a |\n", None),
            ("a | | b\nb | |\n", "names b in `tests also use`, which is not below it"),
        ]
        for text, error in cases:
            with self.subTest(table=text):
                errors = layers.Table(text).errors
                if error is None:
                    self.assertEqual(errors, [])
                else:
                    self.assertTrue(any(error in e for e in errors), errors)

    def test_table_is_read_transitively(self):
        table = layers.Table("a | |\nb | a |\nc | b |\nd | ~e |\ne | c |\n")
        self.assertEqual(table.allowed(table.by_name["c"]), {"a", "b"})
        # An upward transitional entry allows its one edge, not what is under it.
        self.assertEqual(table.allowed(table.by_name["d"]), {"e"})


if __name__ == "__main__":
    unittest.main()
