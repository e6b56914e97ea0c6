#!/usr/bin/env python3
"""Parses each source of a finished unity build on its own, as a file-by-file build compiles it.

    scripts/parse-alone.py <build folder> [compiler]

In a unity batch a source that lacks an #include still compiles when an earlier source of the
batch brings the header in (or a helper, a macro, a using-directive). This runs the batch's
compile command once for every source but the first of each batch (the first sees nothing the
batch adds) with -fsyntax-only: the same checks of the code without making objects. The moc
files that sources include must exist, so it runs after the build. The compiler defaults to the
build's own (the one a plain `cmake` build uses).
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import time


def checks(build, compiler):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    for entry in entries:
        unity = entry["file"]
        if not re.search(r"/Unity/unity_\d+_cxx\.cxx$", unity):
            continue  # compiled on its own already
        with open(unity) as f:
            sources = re.findall(r'^#include "([^"]+)"', f.read(), re.M)
        args = shlex.split(entry["command"])
        kept = []
        skip = 0
        for i, a in enumerate(args):
            if skip:
                skip -= 1
            elif a in ("-o", "-MF", "-MT", "-MQ"):
                skip = 1
            elif a in ("-c", "-MD", "-MMD", unity):
                pass
            elif a == "-Wno-subobject-linkage":
                pass  # a unity batch's own exception; on its own a source keeps the warning
            else:
                kept.append(a)
        if compiler:
            kept[0] = compiler
            if "clang" in os.path.basename(compiler):
                # GCC's warning options that clang does not know.
                kept.append("-Wno-unknown-warning-option")
        for source in sources[1:]:
            yield source, kept + ["-fsyntax-only", source], entry["directory"]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    compiler = sys.argv[2] if len(sys.argv) > 2 else None
    todo = list(checks(build, compiler))
    jobs = len(os.sched_getaffinity(0))
    start = time.monotonic()

    def run(check):
        source, cmd, cwd = check
        done = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
        return source, done.returncode, done.stdout + done.stderr

    failed = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for source, rc, out in pool.map(run, todo):
            if rc != 0:
                failed.append(source)
                sys.stdout.write(f"FAILED on its own: {source}\n{out}")
                sys.stdout.flush()
    print(f"{len(todo)} sources parsed on their own in {time.monotonic() - start:.0f} s, "
          f"{len(failed)} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
