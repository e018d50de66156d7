#!/usr/bin/env python3
"""scripts/check-headers over small trees: a public header that only its own
library's sources or tests include, or that nothing includes, fails and is
named with its file; one that another library, another folder's tests, a
tool or a test helper includes passes, and so does one that such a header
needs; includes in comments and in build folders do not count."""
import contextlib
import io
import os
import shutil
import tempfile
import unittest

from script_loader import load

headers = load("check-headers")

# Two libraries, a nested one, a test helper and a tool; every public header
# here is used outside its library.
TREE = {
    "CMakeLists.txt": "add_subdirectory(lib)\n",
    "lib/CMakeLists.txt": "add_library(lib STATIC a.cpp)\n",
    "lib/include/lib/a.h": "#pragma once\n",
    "lib/a.cpp": '#include "lib/a.h"\n#include "private.h"\n',
    "lib/private.h": "#pragma once\n",
    "lib/tests/a_test.cpp": '#include "lib/a.h"\n#include "private.h"\n',
    "app/CMakeLists.txt": "add_library(app STATIC app.cpp)\n",
    "app/include/app/app.h": '#pragma once\n#include "lib/a.h"\n',
    "app/app.cpp": '#include "app/app.h"\n',
    "app/sub/CMakeLists.txt": "add_library(app_sub STATIC sub.cpp)\n",
    "app/sub/sub.cpp": '#include "app/app.h"\n',
    "testsupport/app/CMakeLists.txt": "add_library(testsupport_app INTERFACE)\n",
    "testsupport/app/include/testsupport/app/fixture.h": '#pragma once\n#include "app/app.h"\n',
    "tools/appdump/CMakeLists.txt": "add_executable(appdump main.cpp)\n",
    "tools/appdump/main.cpp": '#include "testsupport/app/fixture.h"\n',
}

# (case, files added to TREE, {header: words its finding must hold}). A
# header the last column does not name must pass.
CASES = [
    ("the tree as it is", {}, {}),
    ("a header only the library's own sources include",
     {"lib/include/lib/budget.h": "#pragma once\n", "lib/budget.cpp": '#include "lib/budget.h"\n'},
     {"lib/include/lib/budget.h": "only its own sources include it"}),
    ("a header only the library's own tests include",
     {"lib/include/lib/probe.h": "#pragma once\n",
      "lib/tests/probe_test.cpp": '#include "lib/probe.h"\n',
      "lib/tests/data/more_test.cpp": '#include "lib/probe.h"\n'},
     {"lib/include/lib/probe.h": "only its own tests include it"}),
    ("a header its sources and its tests include, and nothing else",
     {"lib/include/lib/frame.h": "#pragma once\n", "lib/frame.cpp": '#include "lib/frame.h"\n',
      "lib/tests/frame_test.cpp": '#include "lib/frame.h"\n'},
     {"lib/include/lib/frame.h": "only its own sources and tests include it"}),
    ("a header nothing includes",
     {"lib/include/lib/unused.h": "#pragma once\n"},
     {"lib/include/lib/unused.h": "nothing includes it"}),
    ("a header another library includes, with angle brackets",
     {"lib/include/lib/b.h": "#pragma once\n", "app/more.cpp": "#include <lib/b.h>\n"}, {}),
    ("a header another folder's tests include",
     {"lib/include/lib/c.h": "#pragma once\n", "app/tests/c_test.cpp": '#include "lib/c.h"\n'}, {}),
    ("a header a tool includes, and one a test helper includes",
     {"lib/include/lib/d.h": "#pragma once\n", "lib/include/lib/e.h": "#pragma once\n",
      "tools/appdump/dump.cpp": '#include "lib/d.h"\n',
      "testsupport/app/include/testsupport/app/e_fixture.h": '#pragma once\n#include "lib/e.h"\n',
      "app/tests/e_test.cpp": '#include "testsupport/app/e_fixture.h"\n'}, {}),
    ("headers that a used public header needs, in a chain",
     {"app/include/app/app.h": '#pragma once\n#include "lib/a.h"\n#include "app/detail.h"\n',
      "app/include/app/detail.h": '#pragma once\n#include "app/deeper.h"\n',
      "app/include/app/deeper.h": "#pragma once\n"}, {}),
    ("a header that only an unused public header needs",
     {"app/include/app/lonely.h": '#pragma once\n#include "app/helper.h"\n',
      "app/include/app/helper.h": "#pragma once\n",
      "app/lonely.cpp": '#include "app/lonely.h"\n'},
     {"app/include/app/lonely.h": "only its own sources include it",
      "app/include/app/helper.h": "only its own sources include it"}),
    ("a nested library's header that only its own tests include, and its parent's that it includes",
     {"app/sub/include/app/sub/inner.h": "#pragma once\n",
      "app/sub/tests/inner_test.cpp": '#include "app/sub/inner.h"\n',
      "app/include/app/outer.h": "#pragma once\n", "app/sub/more.cpp": '#include "app/outer.h"\n'},
     {"app/sub/include/app/sub/inner.h": "only its own tests include it"}),
    ("includes in comments and in build folders do not count",
     {"lib/include/lib/quiet.h": "#pragma once\n", "lib/quiet.cpp": '#include "lib/quiet.h"\n',
      "app/quiet_user.cpp": '// #include "lib/quiet.h"\n/* #include "lib/quiet.h" */\n',
      "build/dev/gen/quiet.cpp": '#include "lib/quiet.h"\n'},
     {"lib/include/lib/quiet.h": "only its own sources include it"}),
    ("a header beside the sources is not public",
     {"app/beside.h": "#pragma once\n", "app/beside.cpp": '#include "beside.h"\n'}, {}),
]


class CheckHeadersTest(unittest.TestCase):
    def plant(self, files):
        root = tempfile.mkdtemp(prefix="check-headers-")
        self.addCleanup(shutil.rmtree, root, True)
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return root

    def test_cases(self):
        for case, more, failing in CASES:
            with self.subTest(case=case):
                problems, _ = headers.check(self.plant({**TREE, **more}))
                for header, words in failing.items():
                    hits = [p for p in problems if p.startswith(f"{header}: ")]
                    self.assertEqual(len(hits), 1, problems)
                    self.assertIn(words, hits[0])
                    self.assertIn("move it beside the library's sources", hits[0])
                self.assertEqual(len(problems), len(failing), problems)

    def test_the_program_fails_naming_each_header_and_passes_a_clean_tree(self):
        err = io.StringIO()
        root = self.plant({**TREE, "lib/include/lib/probe.h": "#pragma once\n",
                           "lib/tests/probe_test.cpp": '#include "lib/probe.h"\n'})
        with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
            self.assertEqual(headers.main(["--root", root]), 1)
        self.assertIn("check-headers: lib/include/lib/probe.h: ", err.getvalue())
        self.assertIn("1 public header(s) used only inside their library", err.getvalue())

        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            self.assertEqual(headers.main(["--root", self.plant(TREE)]), 0)
        self.assertIn("each of 3 public headers is used outside its library", out.getvalue())


if __name__ == "__main__":
    unittest.main()
