#!/usr/bin/env python3
"""Checks the shape of the code base against its generated build and its sources.

  check_layout.py targets  <build dir>    the maintenance program's targets link none of the
                                          formulation program's optimizer, editors or reports
  check_layout.py includes <source dir>   no folders include each other, in a cycle of any
                                          length, and no subsystems (a folder with its
                                          sub-folders, such as editors/ and editors/ui/)
                                          either; no library folder
                                          outside ui/ includes a ui/ header (boxes and windows)
  check_layout.py drawing  <source dir>   every arrow of the dependency drawing in
                                          docs/ARCHITECTURE.md is an #include of the code
  check_layout.py undrawn  <source dir>   every #include between folders of the programs
                                          follows drawn arrows (directly or through others)
  check_layout.py writes   <source dir>   no program code makes, writes, truncates, renames or
                                          removes a file or a folder but through the file layer
                                          (platform/file_io.h), whose every step the tests' guard
                                          of writes sees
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


def include_cycles(edges):
    """One cycle per group of folders that reach each other through their includes, of any
    length: [(folders along the cycle, first folder again at the end), [where, ...]]."""
    # Tarjan's strongly connected components, iterative so that deep trees need no recursion.
    nodes = sorted(set(edges) | {b for targets in edges.values() for b in targets})
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    for root in nodes:
        if root in index:
            continue
        work = [(root, iter(sorted(edges.get(root, {}))))]
        index[root] = low[root] = len(index)
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = len(index)
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, {})))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = set()
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.add(member)
                    if member == node:
                        break
                if len(group) > 1:
                    groups.append(group)
    cycles = []
    for group in sorted(groups, key=min):
        # The shortest way back to the group's first folder, inside the group.
        start = min(group)
        came_from = {start: None}
        queue = [start]
        end = None
        while queue and end is None:
            node = queue.pop(0)
            for child in sorted(edges.get(node, {})):
                if child == start:
                    end = node
                    break
                if child in group and child not in came_from:
                    came_from[child] = node
                    queue.append(child)
        path = [end]
        while came_from[path[-1]] is not None:
            path.append(came_from[path[-1]])
        path.reverse()
        path.append(start)
        cycles.append((path, [edges[a][b] for a, b in zip(path, path[1:])]))
    return cycles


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


def drawn_arrows(text):
    """(from, to) for every arrow of the indented drawing after "Dependencies point one way:".
    A line reads "a, b -> c -> d, e;  f -> g": each folder left of an arrow to each right of it."""
    lines = text.split("Dependencies point one way:", 1)[-1].splitlines()[1:]
    block = []
    for line in lines:
        if line.startswith("    "):
            block.append(line.strip())
        elif block or line.strip():
            break
    arrows = []
    for line in block:
        for chain in line.split(";"):
            steps = [[name.strip() for name in step.split(",")] for step in chain.split("->")]
            for left, right in zip(steps, steps[1:]):
                arrows += [(a, b) for a in left for b in right]
    return arrows


def read_drawing(source_dir):
    """The arrows of docs/ARCHITECTURE.md; a missing drawing is an error, not a pass."""
    with open(os.path.join(source_dir, "docs", "ARCHITECTURE.md"), encoding="utf-8") as f:
        arrows = drawn_arrows(f.read())
    if not arrows:
        raise SystemExit("check_layout: no dependency drawing in docs/ARCHITECTURE.md")
    return arrows


def check_drawing(source_dir):
    arrows = read_drawing(source_dir)
    edges = read_folder_graph(source_dir)
    wrong = [(a, b) for a, b in arrows if a not in edges.get(b, {})]
    for a, b in wrong:
        print(f"the drawing has {a} -> {b}, but nothing in {b} includes {a}")
    return 1 if wrong else 0


# Folders the drawing leaves out: they may include any folder.
UNDRAWN = ("tests", "bench", "fuzz")


def undrawn_includes(arrows, edges):
    """(folder, included folder, where) for every include of a folder of the programs that no
    path of drawn arrows leads along."""
    drawn = {}
    for a, b in arrows:
        drawn.setdefault(a, set()).add(b)
    found = []
    for folder in sorted(edges):
        if folder.split(os.sep)[0] in UNDRAWN:
            continue
        for included in sorted(edges[folder]):
            if folder not in closure(drawn, included):
                found.append((folder, included, edges[folder][included]))
    return found


def check_undrawn(source_dir):
    missing = undrawn_includes(read_drawing(source_dir), read_folder_graph(source_dir))
    for folder, included, where in missing:
        print(f"{folder} includes {included}, but no drawn arrows lead from {included} to {folder}:\n  {where}")
    return 1 if missing else 0


# Where the programs' own code may call the system's writers itself: the file layer, whose
# functions ask the tests' watch of every change to a folder (platform/file_io.h); and, each
# for the reason given, what writes no file of a folder.
FILE_LAYER = "platform/file_io.cpp"
NOT_A_FOLDERS_FILE = {
    "platform/serial_port.cpp": "a serial device and the wake-up pipe of its reader",
    "maintenance/tables_read.cpp": "a memory file (memfd) holding the bytes of a table as read",
}
NOT_PROGRAM = ("tests", "bench", "fuzz", "build")
# A file or folder made, written, emptied, truncated, renamed or removed by a call of its own.
RAW_WRITE = re.compile(
    r"\b(?:std::filesystem|fs)::(?:create_directory|create_directories|remove|remove_all|rename|resize_file"
    r"|copy_file|copy|copy_symlink|create_symlink|create_directory_symlink|create_hard_link)\s*\("
    r"|(?<![\w.>])::(?:mkdir|mkdirat|rmdir|unlink|unlinkat|rename|renameat|renameat2|link|linkat|symlink"
    r"|symlinkat|truncate|ftruncate|write|pwrite|writev|pwritev|creat|mkstemp|mkstemps|mkostemp|mkdtemp)\s*\("
    r"|(?<![\w.>:])(?:mkdir|mkdirat|rmdir|unlinkat|renameat|renameat2|linkat|symlinkat|ftruncate|pwrite|pwritev"
    r"|creat|mkstemp|mkstemps|mkostemp|mkdtemp)\s*\("
    r"|(?<![\w.>])::open(?:at)?\s*\([^;]*\bO_(?:CREAT|TRUNC)\b"
    r"|\bstd::(?:ofstream|fstream|filebuf)\b"
    r"|\b(?:std::)?f(?:d)?open\s*\([^;]*\"[^\"]*[wa+][^\"]*\"")


def raw_writes(source_dir):
    """Every line of program code that writes behind the file layer's back."""
    source_dir = os.path.abspath(source_dir)
    found = []
    for path in source_files(source_dir):
        rel = os.path.relpath(path, source_dir)
        if rel.split(os.sep)[0] in NOT_PROGRAM or rel == FILE_LAYER or rel in NOT_A_FOLDERS_FILE:
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                code = line.split("//")[0]
                if RAW_WRITE.search(code):
                    found.append(f"{rel}:{number}: {line.strip()}")
    return found


def check_writes(source_dir):
    found = raw_writes(source_dir)
    for where in found:
        print(f"a write behind the file layer's back (platform/file_io.h), which the tests cannot see:\n  {where}")
    return 1 if found else 0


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
    cycles = include_cycles(edges) + include_cycles(subsystem_graph(edges))
    for path, wheres in cycles:
        print(f"{' -> '.join(path)} include each other:")
        for where in wheres:
            print(f"  {where}")
    below = windows_below_ui(edges)
    for a, b, where in below:
        print(f"{a} includes the windows' {b}: a library below the windows hands its boxes back:\n  {where}")
    return 1 if cycles or below else 0


def counts(source_dir, build_dir):
    graph = read_target_graph(build_dir)
    for target in MAINTENANCE_TARGETS:
        deps = sorted(d for d in closure(graph, target) if not d.endswith("_autogen"))
        bad = [d for d in FORMULATION_ONLY if d in deps]
        print(f"{target}: builds on {len(deps)} targets, {len(bad)} of them formulation-only "
              f"({', '.join(bad) or 'none'})")
        print(f"  {' '.join(deps)}")
    edges = read_folder_graph(source_dir)
    for what, cycles in (("folder", include_cycles(edges)),
                         ("subsystem", include_cycles(subsystem_graph(edges)))):
        print(f"{what} include cycles: {len(cycles)}")
        for path, _ in cycles:
            print(f"  {' -> '.join(path)}")
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "targets":
        return check_targets(argv[2])
    if len(argv) == 3 and argv[1] == "includes":
        return check_includes(argv[2])
    if len(argv) == 3 and argv[1] == "drawing":
        return check_drawing(argv[2])
    if len(argv) == 3 and argv[1] == "undrawn":
        return check_undrawn(argv[2])
    if len(argv) == 3 and argv[1] == "writes":
        return check_writes(argv[2])
    if len(argv) == 4 and argv[1] == "counts":
        return counts(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
