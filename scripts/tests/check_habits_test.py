#!/usr/bin/env python3
"""scripts/check-habits over small trees: a planted package look-up outside
cmake/Dependencies.cmake, a raw minizip call or include outside platform/zip
a file-local copy of a text helper, a namespace in a testsupport/ folder
other than testsupport::<folder>, a process part taken by the claim
readers, the edits or the output, a carrier class compared with a
number or a numbered case over one, and a shared [Setup] key spelled
outside its one loader in claims/ or commfront/ each fail, named with file and line;
the forms that are not copies (members, calls, declarations, comments, the
helpers' own homes) pass; the baseline's old offenders pass, a new one in a
baseline file fails, and an entry that no longer offends fails."""
import os
import shutil
import tempfile
import unittest

from script_loader import load

habits = load("check-habits")


# A baseline of the test's own, so the test does not depend on which old
# offenders the real list still holds.
BASELINE = [
    ("minizip", "al_zip_archive.cpp", "zipOpenNewFileInZip3_64"),
    ("minizip", "zip_builder.cpp", "zip.h"),
    ("helper", "edit_restrictions.cpp", "Trim"),
    ("helper", "ins_opt.cpp", "Contains"),
    ("helper", "line_provider.cpp", "StartsWith"),
]


def baseline_files():
    """A file for each baseline entry that offends as the entry says."""
    files = {}
    for check, name, what in BASELINE:
        path = f"old/{name}"
        lines = files.setdefault(path, [])
        if check == "minizip" and what.endswith(".h"):
            lines.insert(0, f"#include <{what}>")
        elif check == "minizip":
            lines.append(f"void call_{what}() {{ {what}(nullptr); }}")
        else:
            lines.append(f"static bool {what}(int a) {{ return a != 0; }}")
    return {p: "\n".join(l) + "\n" for p, l in files.items()}


CLEAN = {
    "cmake/Dependencies.cmake": "find_package(ZLIB REQUIRED)\npkg_check_modules(X REQUIRED x)\n",
    "CMakeLists.txt": "# find_package is called in cmake/Dependencies.cmake only\nproject(fake)\n",
    "platform/zip/zip_writer.cpp": "#include <minizip/zip.h>\nvoid f() { zipOpen64(nullptr, 0); }\n",
    "platform/text/text.cpp": "std::string_view Trim(std::string_view t) { return t; }\n",
    "claims/shell/text_helpers.cpp": "std::string_view TrimmedBlanks(std::string_view t) { return t; }\n",
    "testsupport/widgets/widget.h": "namespace testsupport::widgets {\nstruct Widget {};\n}\n",
}

# Forms that are not private copies: (file, text).
NOT_COPIES = [
    ("a/member.h", "class Set {\n  public:\n    bool Contains(int k) const { return k; }\n};\n"),
    ("a/qualified.cpp", "bool Set::Contains(int k) const {\n    return k;\n}\n"),
    ("a/declared.h", "std::string Trim(std::string_view text);\n"),
    ("a/call.cpp", "void f() {\n    auto t = Trim(s);\n    if (Contains(t, x)) {\n    }\n}\n"),
    ("a/std.cpp", "bool f(std::string_view s) {\n    return s.starts_with(\"A\") || s.ends_with(\"B\");\n}\n"),
    ("a/comment.cpp", "// static bool StartsWith(std::string_view a) { return true; }\n"
                      "const char* k = \"bool Trim(int a) {\";\n/* zipOpen64(nullptr, 0) */\n"),
    ("a/lambda_in_function.cpp", "void f() {\n    auto nothing = [](int a) { return a; };\n}\n"),
    ("a/test.cpp", "TEST(Trim, Blanks) {\n    EXPECT_EQ(Trim(\" a \"), \"a\");\n}\n"),
    ("a/zipcode.cpp", "bool zipCodeValid(const char* z) { return z != nullptr; }\n"),
    ("a/namespace.cpp", "namespace corvix {\nTextSet::TextSet() : contains_(0) {\n}\n}\n"),
    ("a/using.cpp", "namespace corvix {\nnamespace {\n\nusing platform::text::Contains;\n"
                    "using platform::text::Trim;\n\n}  // namespace\n}\n"),
    ("a/shared.cpp", "bool f(std::string_view s) {\n    return platform::text::Contains(s, \"RR\") ||\n"
                     "           platform::text::Trim(s, kWhiteSpace).empty();\n}\n"),
    # Namespaces a test-helper folder may open.
    ("testsupport/widgets/nested.h", "namespace testsupport::widgets {\nnamespace detail {\n}\n"
                                     "namespace {\n}\n}  // namespace testsupport::widgets\n"),
    ("testsupport/widgets/deeper.cpp", "namespace testsupport::widgets::hostile {\nvoid f() {}\n}\n"),
    ("testsupport/widgets/local.cpp", "namespace {\nint n;\n}\nnamespace fs = std::filesystem;\n"
                                      "using namespace testsupport::widgets;\nint main() { return 0; }\n"),
    ("testsupport/widgets/sub/inner.h", "// namespace widgets {\nconst char* k = \"namespace x {\";\n"
                                        "namespace testsupport::widgets {\n}\n"),
    ("msglib/x/library.h", "namespace msglib {\nnamespace testing {\n}\n}\n"),
    # Process parts outside the run's readers, edits and output, in their
    # tests, or only named in a comment or a text.
    ("claims/shell/log.cpp", "Log& L() {\n    return TheShellProcess().Part<Log>();\n}\n"),
    ("claims/run/run.cpp", "State& S() {\n    return TheShellProcess().Part<State>();\n}\n"),
    ("claims/edits/tests/fix.cpp", "void f() {\n    TheShellProcess().Part<Probe>().n = 1;\n}\n"),
    ("claims/input/said.cpp", "// not TheShellProcess().Part<Old>() any more\n"
                              "const char* k = \"TheShellProcess().Part<X>()\";\n"),
    # The small helpers' own homes, and a helper of that name outside msglib/.
    ("platform/text/include/platform/text/sized_text.h",
     "constexpr std::string_view Cut(std::string_view t, size_t w) {\n    return t.substr(0, w);\n}\n"
     "template <typename... A> std::string Format(const char* f, const A&... a) {\n    return f;\n}\n"),
    ("msglib/text/include/msglib/text/Characters.h",
     "constexpr bool IsDigit(char16_t c) {\n    return c >= u'0' && c <= u'9';\n}\n"),
    ("tools/x/tool.cpp", "bool IsDigit(char c) {\n    return c >= '0' && c <= '9';\n}\n"),
    # Carrier classes by name, numbers only in the table and in tests.
    ("claims/x/named.cpp", "bool f(int carrierClass) {\n    switch (carrierClass) {\n    case CARR_THIN:\n"
                           "        return true;\n    default:\n        return carrierClass == CARR_PAPER;\n"
                           "    }\n}\n// carrierClass == 18 in a comment\n"),
    ("claims/x/members.h", "struct Claim {\n    std::array<int32_t, 3> payer_carrier_class{};\n"
                           "    int32_t carrier_class = 0;\n};\n"),
    ("claims/x/other_switch.cpp", "int f(int carrierClass, int kind) {\n    switch (kind) {\n    case 2:\n"
                                  "        return carrierClass;\n    }\n    return line == 41;\n}\n"),
    ("claims/record/carrier_class.cpp", "bool IsIbc(int carrierClass) {\n    return carrierClass >= 41;\n}\n"),
    ("claims/x/tests/x_test.cpp", "TEST(X, Y) {\n    EXPECT_TRUE(IsIbc(41));\n    if (r.carrier_class == 41) {}\n}\n"),
    # The shared [Setup] keys in their loader, by their constants, in tests,
    # in a comment, and in another program.
    ("claims/tables/setup_record_file.cpp", "void L() {\n    text(\"ClaimDir\", r.ClaimDir);\n}\n"),
    ("claims/tables/include/claims/tables/setup_record_file.h",
     "static constexpr std::string_view kLpt = \"Lpt\";\n"),
    ("commfront/hook.cpp", "void f(std::string_view key) {\n    if (key == SetupKey::kDoEdits) {}\n"
                           "    // put(\"doEdits\", \"NO\") is the loader's\n}\n"),
    ("commfront/tests/setup_test.cpp", "const char* k = \"ClaimFileNameUb=x\";\nconst char* d = \"doEdits\";\n"),
    ("transfer/settings.cpp", "auto v = GetString(ini, \"Setup\", \"ClaimFileNameUb\", \"\", 260);\n"),
]

# Planted offenders: (check, file, text, the line a finding must name).
PLANTED = [
    ("lookup", "bench/x/CMakeLists.txt", "add_executable(x x.cpp)\nfind_package(benchmark REQUIRED)\n", 2),
    ("lookup", "tools/y/CMakeLists.txt", "if(BUILD_TESTING)\n  find_package(Python3 COMPONENTS Interpreter)\n"
                                         "endif()\n", 2),
    ("lookup", "cmake/Other.cmake", "pkg_check_modules(Z REQUIRED z)\n", 1),
    ("lookup", "tools/z/CMakeLists.txt", "find_library(M m)\n", 1),
    ("minizip", "transfer/packer.cpp", "void f(void* z) {\n    zipWriteInFileInZip(z, nullptr, 0);\n}\n", 2),
    ("minizip", "claims/reader.cpp", "#include <minizip/unzip.h>\n", 1),
    ("minizip", "bbs/lister.cpp", "int n() {\n    return unzGoToNextFile(u) == UNZ_OK;\n}\n", 2),
    ("helper", "claims/x/one.cpp", "namespace {\n\nstd::string Trimmed(std::string text) {\n"
                                   "    return text;\n}\n\n}  // namespace\n", 3),
    ("helper", "claims/x/two.cpp", "static bool\nContains(std::string_view a, std::string_view b) {\n"
                                   "    return a.find(b) != a.npos;\n}\n", 2),
    ("helper", "msglib/x/three.cpp", "namespace msglib {\nconst auto StartsWith = [](std::string_view a) {\n"
                                     "    return a.size();\n};\n}\n", 2),
    ("helper", "platform/x/four.h", "inline bool EndsWith(const std::string& a) noexcept {\n"
                                    "    return a.empty();\n}\n", 1),
    ("helper", "mapper/x/five.cpp", "template <typename T> T trim_white(T t) {\n    return t;\n}\n", 1),
    # The shapes the old private copies had: a loop trim in an anonymous
    # namespace, a search, a prefix test taking a C string, a blank-set trim.
    ("helper", "claims/x/six.cpp", "namespace corvix {\nnamespace {\n\nstd::string_view Trim(std::string_view text) {\n"
                                   "    while (!text.empty() && IsWhiteSpace(text.front()))\n"
                                   "        text.remove_prefix(1);\n    return text;\n}\n\n}  // namespace\n}\n", 4),
    ("helper", "claims/x/seven.cpp", "namespace {\nbool Contains(std::string_view text, std::string_view word) {\n"
                                     "    return text.find(word) != std::string_view::npos;\n}\n}\n", 2),
    ("helper", "platform/x/eight.cpp", "bool StartsWith(const std::string& text, const char* prefix) {\n"
                                       "    return text.rfind(prefix, 0) == 0;\n}\n", 1),
    ("helper", "claims/x/nine.cpp", "std::string_view TrimWhite(std::string_view text) {\n"
                                    "    return platform::text::Trim(text, kWhiteSpace);\n}\n", 1),
    ("carrier", "claims/x/compare.cpp", "bool f(const Claim& r) {\n    return r.carrier_class == 2;\n}\n", 2),
    ("carrier", "claims/x/range.cpp", "bool f(int carrierClass) {\n\n    return 45 >= carrierClass;\n}\n", 3),
    ("carrier", "claims/x/payer.cpp", "bool f(const Claim& r) {\n    return r.payer_carrier_class[0] != 19;\n}\n", 2),
    ("carrier", "claims/x/file.cpp", "bool f(const File* file) {\n    return file->carrierId < 3;\n}\n", 2),
    ("carrier", "claims/x/cases.cpp", "int f(int32_t carrierClass) {\n    switch (carrierClass) {\n"
                                      "    case CARR_THIN:\n        return 1;\n    case 18:\n        return 2;\n"
                                      "    }\n    return 0;\n}\n", 5),
    # Copies of the small helpers that have one home each.
    ("helper", "claims/x/cut.cpp", "namespace {\nstd::string Cut(const std::string& t, size_t w) {\n"
                                   "    return t.substr(0, w);\n}\n}\n", 2),
    ("helper", "transfer/x/format.cpp", "std::string Format(const char* f, va_list a) {\n    return f;\n}\n", 1),
    ("helper", "msglib/x/digit.cpp", "namespace msglib {\nnamespace {\nbool IsDigit(char16_t c) {\n"
                                     "    return c >= u'0';\n}\n}\n}\n", 3),
    ("helper", "msglib/defs/reader.cpp", "int32_t ReadU32(InputStream& in) {\n    return 0;\n}\n", 1),
    ("namespace", "testsupport/widgets/bare.h", "#pragma once\nnamespace testsupport {\nint n;\n}\n", 2),
    ("namespace", "testsupport/widgets/old.cpp", "#include <x>\n\nnamespace widgets {\n}\n", 3),
    ("namespace", "testsupport/widgets/other.h", "namespace testsupport::gadgets {\n}\n", 1),
    ("namespace", "testsupport/widgets/prefix.h", "namespace testsupport::widgetsx {\n}\n", 1),
    ("namespace", "testsupport/widgets/sub/lib.h", "namespace msglib::testing {\n}\n", 1),
    # State of a run kept in the process by a reader, an edit or the output.
    ("process-part", "claims/edits/slot.cpp", "Claim*& Current() {\n"
                                              "    return TheShellProcess().Part<Slot>().claim;\n}\n", 2),
    ("process-part", "claims/input/form.cpp", "Form& F() {\n    return TheShellProcess()\n"
                                              "        .Part< Form >();\n}\n", 2),
    ("process-part", "claims/output/totals.h", "inline int& N() { return TheShellProcess().Part<Totals>().n; }\n", 1),
    # A second reader or writer of the shared [Setup] keys.
    ("setup-key", "commfront/options.cpp", "void Save(Doc& doc) {\n    doc.Set(\"Setup\", \"PrintFixedFont\", f);\n}\n", 2),
    ("setup-key", "claims/dialogs/page.cpp", "int n = GetInt(ini, \"Setup\",\n                \"doEdits\", 1);\n", 2),
]


class CheckHabitsTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="check-habits-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def check(self, files):
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(self.root, path)) or self.root, exist_ok=True)
            with open(os.path.join(self.root, path), "w") as f:
                f.write(text)
        return habits.check(self.root, BASELINE)

    def tree(self, **more):
        files = dict(CLEAN)
        files.update(baseline_files())
        files.update(more)
        return files

    def test_clean_tree_with_the_baseline_passes(self):
        self.assertEqual(self.check(self.tree()), [])

    def test_forms_that_are_not_copies_pass(self):
        files = self.tree()
        files.update(dict(NOT_COPIES))
        self.assertEqual(self.check(files), [])

    def test_each_planted_offender_fails_with_file_and_line(self):
        files = self.tree()
        files.update({path: text for _, path, text, _ in PLANTED})
        problems = self.check(files)
        words = {"lookup": "outside cmake/Dependencies.cmake", "minizip": "platform/zip",
                 "helper": "defines its own", "carrier": "names a carrier class by its number",
                 "namespace": "live in namespace testsupport::widgets",
                 "process-part": "travels in the ClaimRun",
                 "setup-key": "read and written by LoadSetupRecord"}
        for check, path, _, line in PLANTED:
            with self.subTest(path=path):
                hits = [p for p in problems if p.startswith(f"{path}:{line}:")]
                self.assertTrue(hits, problems)
                self.assertIn(words[check], hits[0])
        self.assertEqual(len(problems), len(PLANTED), problems)

    def test_a_new_offence_in_a_baseline_file_fails(self):
        files = self.tree()
        files["old/al_zip_archive.cpp"] += "void g() {\n    unzOpen64(nullptr);\n}\n"
        files["old/ins_opt.cpp"] += "bool StartsWith(int a) { return a; }\n"
        problems = self.check(files)
        self.assertEqual(len(problems), 2, problems)
        self.assertTrue(any("old/al_zip_archive.cpp:" in p and "unzOpen64" in p for p in problems))
        self.assertTrue(any("old/ins_opt.cpp:" in p and "StartsWith" in p for p in problems))

    def test_a_baseline_entry_that_no_longer_offends_fails(self):
        files = self.tree()
        files["old/edit_restrictions.cpp"] = "// the shared trims now\n"
        problems = self.check(files)
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("('helper', 'edit_restrictions.cpp', 'Trim') no longer offends", problems[0])

    def test_baseline_entries_follow_a_file_across_folders(self):
        files = {p.replace("old/", "moved/elsewhere/"): t for p, t in self.tree().items()}
        self.assertEqual(self.check(files), [])


if __name__ == "__main__":
    unittest.main()
