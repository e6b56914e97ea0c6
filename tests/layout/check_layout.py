#!/usr/bin/env python3
"""Checks the shape of the code base against its generated build and its sources.

  check_layout.py targets  <build dir>    the maintenance program's targets link none of the
                                          formulation program's optimizer, editors or reports
  check_layout.py includes <source dir>   no two folders include each other, and no two
                                          subsystems (a folder with its sub-folders, such as
                                          editors/ and editors/ui/) either; no library folder
                                          outside ui/ includes a ui/ header (boxes and windows)
  check_layout.py counts   <source dir> <build dir>   prints both figures, checks nothing

The target graph is read from the Ninja files CMake generated (what is really compiled and
linked), the folder graph from the #include lines of every source file.
"""
import os
import re
import sys

MAINTENANCE_TARGETS = ("zeva_maintenance", "zeva_maintenance_ui", "ZEVA_Rod11")
FORMULATION_ONLY = ("zeva_optimizer", "zeva_optimizer_ui", "zeva_editors", "zeva_editors_ui",
                    "zeva_reports", "zeva_reports_ui")

ORDER_LINE = re.compile(r"^build cmake_object_order_depends_target_(\S+): phony(?: \|\|(.*))?$")
ORDER_DEP = re.compile(r"cmake_object_order_depends_target_(\S+)")
LINK_RULE = re.compile(r"^build (\S+): CXX_EXECUTABLE_LINKER__")
LIBRARY = re.compile(r"(?:^|/)lib(\w+)\.a$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_target_graph(build_dir):
    """Every target's dependencies as the generated build.ninja gives them: a library's by the
    objects it waits for (all libraries it builds on), a program's by its link line."""
    path = os.path.join(build_dir, "build.ninja")
    graph = {}
    program = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = ORDER_LINE.match(line)
            if m:
                graph.setdefault(m.group(1), set()).update(ORDER_DEP.findall(m.group(2) or ""))
                continue
            m = LINK_RULE.match(line)
            if m:
                program = os.path.basename(m.group(1))
                graph.setdefault(program, set())
                continue
            if program and line.startswith("  LINK_LIBRARIES = "):
                for word in line.split("=", 1)[1].split():
                    lib = LIBRARY.search(word)
                    if lib:
                        graph[program].add(lib.group(1))
                program = None
            elif not line.startswith("  "):
                program = None
    return graph


def closure(graph, target):
    seen, todo = set(), [target]
    while todo:
        for dep in graph.get(todo.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    seen.discard(target)
    return seen


def forbidden_links(graph):
    """(target, forbidden target) pairs; raises when a maintenance target is missing."""
    found = []
    for target in MAINTENANCE_TARGETS:
        if target not in graph:
            raise SystemExit(f"check_layout: {target} is not in the generated build files")
        deps = closure(graph, target)
        found += [(target, bad) for bad in FORMULATION_ONLY if bad in deps]
    return found


SKIP_DIRS = {".git", "node_modules"}


def source_files(source_dir):
    for root, dirs, files in os.walk(source_dir):
        # Build folders (any folder holding a CMake cache) are generated, not sources.
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith(".")
                         and not os.path.exists(os.path.join(root, d, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(root, name)


def read_folder_graph(source_dir):
    """folder -> {included folder: first 'file: #include' line that shows it}."""
    source_dir = os.path.abspath(source_dir)
    edges = {}
    for path in source_files(source_dir):
        folder = os.path.relpath(os.path.dirname(path), source_dir)
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                # Quoted includes are found beside the file first, then from the top folder
                # (the one include folder of every target), then from tests/ (test helpers).
                for base in (os.path.dirname(path), source_dir, os.path.join(source_dir, "tests")):
                    target = os.path.normpath(os.path.join(base, name))
                    if os.path.isfile(target):
                        break
                else:
                    continue  # generated (moc, ui) or outside the tree
                included = os.path.relpath(os.path.dirname(target), source_dir)
                if included != folder:
                    where = f"{os.path.relpath(path, source_dir)}:{number}: #include \"{name}\""
                    edges.setdefault(folder, {}).setdefault(included, where)
    return edges


def subsystem_graph(edges):
    """The folder graph with each top folder and its sub-folders taken as one."""
    top = {}
    for a, targets in edges.items():
        for b, where in targets.items():
            ta, tb = a.split(os.sep)[0], b.split(os.sep)[0]
            if ta != tb:
                top.setdefault(ta, {}).setdefault(tb, where)
    return top


def mutual_includes(edges):
    pairs = []
    for a in sorted(edges):
        for b in sorted(edges[a]):
            if a < b and a in edges.get(b, {}):
                pairs.append((a, b, edges[a][b], edges[b][a]))
    return pairs


# Folders that are no library of the programs: they may include windows.
NOT_LIBRARIES = ("tests", "bench", "fuzz", "apps")


def windows_below_ui(edges):
    """(folder, ui folder, where) for a library folder outside ui/ that includes a ui/ header."""
    found = []
    for a in sorted(edges):
        parts = a.split(os.sep)
        if "ui" in parts or parts[0] in NOT_LIBRARIES:
            continue
        for b in sorted(edges[a]):
            if "ui" in b.split(os.sep):
                found.append((a, b, edges[a][b]))
    return found


def check_targets(build_dir):
    bad = forbidden_links(read_target_graph(build_dir))
    for target, dep in bad:
        print(f"{target} builds on {dep}: the maintenance program must not need the "
              f"formulation program's optimizer, editors or reports")
    return 1 if bad else 0


def check_includes(source_dir):
    edges = read_folder_graph(source_dir)
    if not edges:
        raise SystemExit(f"check_layout: no #include lines found under {source_dir}")
    pairs = mutual_includes(edges) + mutual_includes(subsystem_graph(edges))
    for a, b, ab, ba in pairs:
        print(f"{a} and {b} include each other:\n  {ab}\n  {ba}")
    below = windows_below_ui(edges)
    for a, b, where in below:
        print(f"{a} includes the windows' {b}: a library below the windows hands its boxes back:\n  {where}")
    return 1 if pairs or below else 0


def counts(source_dir, build_dir):
    graph = read_target_graph(build_dir)
    for target in MAINTENANCE_TARGETS:
        deps = sorted(d for d in closure(graph, target) if not d.endswith("_autogen"))
        bad = [d for d in FORMULATION_ONLY if d in deps]
        print(f"{target}: builds on {len(deps)} targets, {len(bad)} of them formulation-only "
              f"({', '.join(bad) or 'none'})")
        print(f"  {' '.join(deps)}")
    edges = read_folder_graph(source_dir)
    for what, pairs in (("folder", mutual_includes(edges)),
                        ("subsystem", mutual_includes(subsystem_graph(edges)))):
        print(f"{what} pairs that include each other: {len(pairs)}")
        for a, b, _, _ in pairs:
            print(f"  {a} <-> {b}")
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "targets":
        return check_targets(argv[2])
    if len(argv) == 3 and argv[1] == "includes":
        return check_includes(argv[2])
    if len(argv) == 4 and argv[1] == "counts":
        return counts(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
