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


if __name__ == "__main__":
    unittest.main()
