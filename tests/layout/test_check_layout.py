#!/usr/bin/env python3
"""The layout checks find what they look for, on small made-up build files and trees."""
import contextlib
import io
import os
import tempfile
import unittest

import check_layout


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def order_line(target, *deps):
    line = f"build cmake_object_order_depends_target_{target}: phony"
    if deps:
        line += " || " + " ".join(f"cmake_object_order_depends_target_{d}" for d in deps)
    return line + "\n"


def link_rule(program, *libs):
    return (f"build apps/{program}: CXX_EXECUTABLE_LINKER__{program}_RelWithDebInfo main.cpp.o | x\n"
            f"  FLAGS = -O1\n"
            f"  LINK_LIBRARIES = " + "  ".join(f"lib{lib}.a" for lib in libs) + "  -ldl\n"
            f"  OBJECT_DIR = apps\n")


def run(check, arg):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        rc = check(arg)
    return rc, out.getvalue()


class TargetCheck(unittest.TestCase):
    def check(self, ninja):
        with tempfile.TemporaryDirectory() as build:
            write(build, "build.ninja", ninja)
            return run(check_layout.check_targets, build)

    def test_maintenance_targets_that_stay_apart_pass(self):
        rc, _ = self.check(order_line("zeva_startup", "zeva_formula") +
                           order_line("zeva_maintenance", "zeva_startup") +
                           order_line("zeva_maintenance_ui", "zeva_maintenance", "zeva_startup_ui") +
                           link_rule("ZEVA_Rod11", "zeva_maintenance_ui", "zeva_maintenance", "zeva_startup"))
        self.assertEqual(rc, 0)

    def test_a_formulation_target_reached_through_another_fails(self):
        cases = [
            # library -> shell -> reports, two steps away
            (order_line("zeva_shell", "zeva_reports", "zeva_optimizer") +
             order_line("zeva_maintenance", "zeva_shell") + order_line("zeva_maintenance_ui") +
             link_rule("ZEVA_Rod11"), "zeva_maintenance builds on zeva_reports"),
            # only the program's link line names it
            (order_line("zeva_maintenance") + order_line("zeva_maintenance_ui") +
             link_rule("ZEVA_Rod11", "zeva_maintenance_ui", "zeva_editors_ui"),
             "ZEVA_Rod11 builds on zeva_editors_ui"),
        ]
        for ninja, said in cases:
            with self.subTest(said=said):
                rc, out = self.check(ninja)
                self.assertEqual(rc, 1)
                self.assertIn(said, out)

    def test_a_missing_maintenance_target_is_an_error_not_a_pass(self):
        with self.assertRaises(SystemExit):
            self.check(order_line("zeva_maintenance") + link_rule("ZEVA_Rod11"))


class IncludeCheck(unittest.TestCase):
    def check(self, files):
        with tempfile.TemporaryDirectory() as src:
            for rel, text in files.items():
                write(src, rel, text)
            return run(check_layout.check_includes, src)

    def test_includes_one_way_pass(self):
        rc, _ = self.check({"a/x.h": "", "a/ui/w.cpp": '#include "a/x.h"\n#include "b/y.h"\n',
                            "b/y.h": "", "b/y.cpp": '#include "y.h"\n#include "common.h"\n'})
        self.assertEqual(rc, 0)

    def test_folders_or_subsystems_including_each_other_fail(self):
        cases = {
            "folders": {"a/x.h": '#include "b/y.h"\n', "b/y.h": "", "b/y.cpp": '  #  include "a/x.h"\n'},
            # a core folder and its own windows
            "core and ui": {"a/x.cpp": '#include "a/ui/w.h"\n', "a/ui/w.h": '#include "a/x.h"\n', "a/x.h": ""},
            # editors/ui uses the shell's core, the shell's windows use editors/ui
            "subsystems": {"editors/ui/e.cpp": '#include "shell/s.h"\n', "shell/s.h": "",
                           "shell/ui/w.cpp": '#include "editors/ui/e.h"\n', "editors/ui/e.h": ""},
        }
        for name, files in cases.items():
            with self.subTest(name):
                rc, out = self.check(files)
                self.assertEqual(rc, 1)
                self.assertIn("include each other", out)

    def test_a_cycle_of_three_folders_fails_and_shows_each_include(self):
        rc, out = self.check({"a/x.h": '#include "b/y.h"\n', "b/y.h": '#include "c/z.h"\n',
                              "c/z.h": '#include "a/x.h"\n', "d/w.h": '#include "a/x.h"\n'})
        self.assertEqual(rc, 1)
        self.assertIn("a -> b -> c -> a include each other", out)
        for line in ('a/x.h:1: #include "b/y.h"', 'b/y.h:1: #include "c/z.h"', 'c/z.h:1: #include "a/x.h"'):
            self.assertIn(line, out)
        self.assertNotIn("d/w.h", out)  # leads into the cycle, is no part of it
        # The same three folders in a line pass.
        rc, _ = self.check({"a/x.h": '#include "b/y.h"\n', "b/y.h": '#include "c/z.h"\n', "c/z.h": ""})
        self.assertEqual(rc, 0)

    def test_a_library_including_a_ui_header_fails(self):
        rc, out = self.check({"mixes/m.cpp": '#include "common/ui/messages.h"\n', "common/ui/messages.h": ""})
        self.assertEqual(rc, 1)
        self.assertIn("mixes includes the windows' common/ui", out)
        # Tests, benchmarks and the programs may.
        rc, _ = self.check({"tests/t.cpp": '#include "common/ui/messages.h"\n', "common/ui/messages.h": "",
                            "apps/main.cpp": '#include "common/ui/messages.h"\n'})
        self.assertEqual(rc, 0)

    def test_build_folders_are_not_read(self):
        rc, _ = self.check({"a/x.h": '#include "b/y.h"\n', "b/y.h": "",
                            "out/CMakeCache.txt": "", "out/gen/b/z.cpp": '#include "a/x.h"\n'})
        self.assertEqual(rc, 0)


class DrawingCheck(unittest.TestCase):
    def check(self, drawing, files):
        with tempfile.TemporaryDirectory() as src:
            write(src, "docs/ARCHITECTURE.md", "Intro.\n\nDependencies point one way:\n\n" + drawing +
                  "\n\nText after it -> not read.\n")
            for rel, text in files.items():
                write(src, rel, text)
            return run(check_layout.check_drawing, src)

    def test_every_arrow_must_be_an_include(self):
        files = {"a/x.h": "", "b/y.h": '#include "a/x.h"\n', "c/z.h": '#include "b/y.h"\n#include "a/x.h"\n'}
        rc, _ = self.check("    a -> b -> c\n    a, b -> c;  a -> b", files)
        self.assertEqual(rc, 0)
        # b does not include c: an arrow the code does not have, in a list after a semicolon.
        rc, out = self.check("    a -> b\n    a -> c;  a, c -> b", files)
        self.assertEqual(rc, 1)
        self.assertEqual(out, "the drawing has c -> b, but nothing in b includes c\n")

    def test_a_missing_drawing_is_an_error_not_a_pass(self):
        with self.assertRaises(SystemExit):
            self.check("", {"a/x.h": ""})


class UndrawnCheck(unittest.TestCase):
    def check(self, drawing, files):
        with tempfile.TemporaryDirectory() as src:
            write(src, "docs/ARCHITECTURE.md", "Dependencies point one way:\n\n" + drawing + "\n")
            for rel, text in files.items():
                write(src, rel, text)
            return run(check_layout.check_undrawn, src)

    def test_every_include_must_follow_drawn_arrows(self):
        # c includes a through b's arrow; a ui folder includes its own core and a lower folder.
        files = {"a/x.h": "", "b/y.h": '#include "a/x.h"\n', "c/z.h": '#include "b/y.h"\n#include "a/x.h"\n',
                 "c/ui/w.cpp": '#include "c/z.h"\n#include "a/x.h"\n',
                 "tests/t.cpp": '#include "c/ui/w.h"\n', "c/ui/w.h": ""}
        rc, out = self.check("    a -> b -> c -> c/ui", files)
        self.assertEqual((rc, out), (0, ""))
        # The drawing leaves out the ui folder's arrow from its core.
        rc, out = self.check("    a -> b -> c;  a -> c/ui", files)
        self.assertEqual(rc, 1)
        self.assertEqual(out, "c/ui includes c, but no drawn arrows lead from c to c/ui:\n"
                              "  c/ui/w.cpp:1: #include \"c/z.h\"\n")


class WritesCheck(unittest.TestCase):
    def check(self, files):
        with tempfile.TemporaryDirectory() as src:
            for rel, text in files.items():
                write(src, rel, text)
            return run(check_layout.check_writes, src)

    def test_a_write_behind_the_file_layers_back_fails(self):
        clean = {"platform/file_io.cpp": "return ::rename(from.c_str(), to.c_str()) == 0;\n::mkdir(p, m);\n",
                 "platform/serial_port.cpp": "const ssize_t w = ::write(fd_, text.data(), n);\n",
                 "tests/t.cpp": "fs::create_directories(dir);\nstd::ofstream(file) << x;\n",
                 "mixes/save.cpp": "if (!make_folders(dir)) return false;  // not fs::create_directories(dir)\n"
                                   "const int fd = open_file(p, O_RDWR | O_CREAT, 0666);\n"
                                   "list.rename(i, name);\nvoid rename(const std::string& name);\n"
                                   "FILE* f = std::fopen(name.c_str(), \"rb\");\nbool ok = AtomicFileWriter::write(b);\n"
                                   "if (::stat(p.c_str(), &st) == 0 && !fs::exists(p, ec)) return;\n"}
        self.assertEqual(self.check(clean), (0, ""))
        for line in ("fs::create_directory(kdata_dir(), ec);", "std::filesystem::remove_all(staging, ec);",
                     "fs::rename(a, b, ec);", "::unlink(name.c_str());", "::unlinkat(fd, n.c_str(), AT_REMOVEDIR);",
                     "if (::ftruncate(fd, 0) != 0) return;", "ftruncate(fd, 0);", "::write(fd, b.data(), b.size());",
                     "const int fd = ::mkstemp(name.data());", "mkdir(dir.c_str(), 0700);",
                     "int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);",
                     "int fd = ::openat(dirfd, n, O_RDWR | O_TRUNC);", "std::ofstream out(file);",
                     "FILE* f = std::fopen(name.c_str(), \"wb\");", "out_ = ::fdopen(fd, \"a\");"):
            rc, out = self.check({**clean, "maintenance/farms.cpp": "// a farm\n" + line + "\n"})
            self.assertEqual(rc, 1, line)
            self.assertEqual(out, "a write behind the file layer's back (platform/file_io.h), which the tests cannot "
                                  "see:\n  maintenance/farms.cpp:2: " + line + "\n")


if __name__ == "__main__":
    unittest.main()
