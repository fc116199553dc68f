#!/usr/bin/env python3
"""Checks the layering of the source folders.

The folders of src/ are libraries in layering order (TAVREL_SOURCE_FOLDERS in the top-level
CMakeLists.txt): a folder may use only itself and the folders before it. tests/ mirrors src/:
a test folder may use the source and test folders up to its own, and tests/support.

Checked here, from the files themselves:
  - every #include "..." of src/ and tests/ is resolved to a file; an include of a later
    folder than its own fails, and so does a cycle between folders;
  - a library includes only folders it links (directly or through the libraries it links);
    the build enforces this too, each library seeing only its own include root and those of
    the libraries it links (cmake/TavrelTargets.cmake), and this check names the fault
    without a compile;
  - a library links only libraries of the folders before it, a test only those up to its own.

The folder order is read from CMake (--folders, as the test suite passes it) or else from the
top-level CMakeLists.txt, so that moved, split or added folders need no change here.
Exit status 0 when all holds, 1 with one line per fault otherwise.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
TARGET_PREFIX = "tavrel_"


def read_folders_from_cmake(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"set\(\s*TAVREL_SOURCE_FOLDERS\s+([^)]*)\)", text)
    if not match:
        sys.exit("check-layering: TAVREL_SOURCE_FOLDERS not found in CMakeLists.txt")
    body = re.sub(r"#[^\n]*", "", match.group(1))
    return body.split()


def target_of(folder):
    return TARGET_PREFIX + folder.replace("/", "_")


class Layout:
    """Where a file belongs: its tree (src or tests) and its folder's rank."""

    def __init__(self, root, folders):
        self.root = root
        self.folders = folders
        self.rank = {folder: i for i, folder in enumerate(folders)}
        # Longest folder first, so "quenta/sqlite/widgets" wins over "quenta/sqlite".
        self.by_length = sorted(folders, key=len, reverse=True)
        self.top = len(folders)  # src/main.cpp, tests/fuzz: may use every folder

    def place(self, path):
        """(tree, folder, rank) of a file path inside the repository, or None."""
        rel = os.path.relpath(path, self.root).replace(os.sep, "/")
        tree, _, inner = rel.partition("/")
        if tree not in ("src", "tests"):
            return None
        if tree == "tests" and (inner + "/").startswith("support/"):
            return (tree, "support", -1)
        for folder in self.by_length:
            if (inner + "/").startswith(folder + "/"):
                return (tree, folder, self.rank[folder])
        return (tree, "(top)", self.top)


def source_files(root, tree):
    for base, dirs, files in os.walk(os.path.join(root, tree)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(base, name)


def resolve(root, including, name):
    """The file an #include "name" reaches: beside the including file, then from src/ (where the
    links of the libraries' include roots lead), then from tests/."""
    for base in (os.path.dirname(including), os.path.join(root, "src"),
                 os.path.join(root, "tests")):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def read_cmake_targets(root, layout):
    """For each folder with a CMakeLists.txt: the tavrel_ libraries its library and its tests
    link, as {(tree, folder): set of target names}."""
    links = {}
    call = re.compile(r"\b(tavrel_add_library|tavrel_add_test|target_link_libraries)\s*\(([^)]*)\)",
                      re.DOTALL)
    for tree in ("src", "tests"):
        for folder in layout.folders:
            path = os.path.join(root, tree, folder, "CMakeLists.txt")
            if not os.path.isfile(path):
                continue
            with open(path, encoding="utf-8") as f:
                text = re.sub(r"#[^\n]*", "", f.read())
            named = set()
            for _, args in call.findall(text):
                words = args.split()
                # The first word names the target being defined or linked.
                named.update(w for w in words[1:] if w.startswith(TARGET_PREFIX))
            links[(tree, folder)] = named
    return links


def library_targets(root, folders):
    """{library target: folder}: the target each src/<folder>/CMakeLists.txt defines with
    tavrel_add_library (tavrel_ and the folder's path with "_" where none is found)."""
    result = {}
    for folder in folders:
        name = target_of(folder)
        path = os.path.join(root, "src", folder, "CMakeLists.txt")
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as f:
                match = re.search(r"\btavrel_add_library\s*\(\s*([\w-]+)", f.read())
            if match:
                name = match.group(1)
        result[name] = folder
    return result


def find_cycles(edges):
    """Strongly connected components with more than one node (Tarjan)."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for succ in sorted(edges.get(node, ())):
            if succ not in index:
                visit(succ)
                low[node] = min(low[node], low[succ])
            elif succ in on_stack:
                low[node] = min(low[node], index[succ])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            if len(component) > 1:
                result.append(sorted(component))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return result


def check(root, folders):
    layout = Layout(root, folders)
    faults = []
    edges = {}  # (tree, folder) -> {(tree, folder)}
    used = {}  # src folder -> {src folders it includes}

    for tree in ("src", "tests"):
        for path in source_files(root, tree):
            here = layout.place(path)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for name in INCLUDE.findall(text):
                target = resolve(root, path, name)
                if target is None:
                    first = name.split("/")[0]
                    if any(first == folder.split("/")[0] for folder in folders):
                        faults.append(f"{os.path.relpath(path, root)}: #include \"{name}\" "
                                      "names no file")
                    continue  # a header of a library outside the repository
                there = layout.place(target)
                if there is None:
                    continue
                rel = os.path.relpath(path, root)
                if here[0] == "src" and there[0] == "tests":
                    faults.append(f"{rel}: #include \"{name}\": source code includes a test file")
                    continue
                if there[2] > here[2]:
                    faults.append(f"{rel}: #include \"{name}\": {here[0]}/{here[1]} includes the "
                                  f"later folder {there[0]}/{there[1]}")
                if (here[0], here[1]) != (there[0], there[1]):
                    edges.setdefault((here[0], here[1]), set()).add((there[0], there[1]))
                    if here[0] == "src" and there[0] == "src" and here[1] in layout.rank:
                        used.setdefault(here[1], {}).setdefault(there[1], rel + ": " + name)

    for component in find_cycles(edges):
        names = ", ".join(f"{tree}/{folder}" for tree, folder in component)
        faults.append(f"folders in an include cycle: {names}")

    links = read_cmake_targets(root, layout)
    folder_of_target = library_targets(root, folders)
    for (tree, folder), targets in sorted(links.items()):
        for target in sorted(targets):
            other = folder_of_target.get(target)
            if other is None:
                continue
            rank, other_rank = layout.rank[folder], layout.rank[other]
            if (tree == "src" and other_rank >= rank and other != folder) or other_rank > rank:
                faults.append(f"{tree}/{folder}/CMakeLists.txt links {target}, of the later "
                              f"folder {other}")

    # A library reaches in its includes only what it links (directly or through others).
    def closure(folder, seen):
        for target in links.get(("src", folder), ()):
            other = folder_of_target.get(target)
            if other and other not in seen and other != folder:
                seen.add(other)
                closure(other, seen)
        return seen

    for folder, includes in sorted(used.items()):
        reachable = closure(folder, set())
        for other, example in sorted(includes.items()):
            # (An include of a later folder is reported above already.)
            if layout.rank.get(other, layout.top) < layout.rank[folder] and other not in reachable:
                faults.append(f"src/{folder} includes src/{other} without linking "
                              f"{target_of(other)} ({example})")
    return faults


def self_test():
    """Runs the check on a small tree with one fault of each kind, and on the same tree mended."""
    import tempfile

    def write(root, rel, text):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    with tempfile.TemporaryDirectory() as root:
        write(root, "CMakeLists.txt", "set(TAVREL_SOURCE_FOLDERS\n    low # first\n    mid\n"
              "    high)\n")
        write(root, "src/low/CMakeLists.txt", "tavrel_add_library(tavrel_low SOURCES L.h)\n")
        write(root, "src/low/L.h", '#include "mid/M.h"\n')
        write(root, "src/mid/CMakeLists.txt",
              "tavrel_add_library(tavrel_mid SOURCES M.h LIBS tavrel_low tavrel_high)\n")
        write(root, "src/mid/M.h", '#include "low/L.h"\n#include <vector>\n#include "Qsci/x.h"\n')
        write(root, "src/high/CMakeLists.txt", "tavrel_add_library(tavrel_high SOURCES H.h)\n")
        write(root, "src/high/H.h", '#include "low/L.h"\n#include "low/Gone.h"\n')
        write(root, "tests/support/S.h", "")
        write(root, "tests/low/CMakeLists.txt", "tavrel_add_test(t SOURCES T.cpp LIBS tavrel_mid)\n")
        write(root, "tests/low/T.cpp", '#include "support/S.h"\n#include "mid/M.h"\n')
        faults = check(root, read_folders_from_cmake(root))
        expected = [
            'src/low/L.h: #include "mid/M.h": src/low includes the later folder src/mid',
            "folders in an include cycle: src/low, src/mid",
            'src/high/H.h: #include "low/Gone.h" names no file',
            'tests/low/T.cpp: #include "mid/M.h": tests/low includes the later folder src/mid',
            "src/mid/CMakeLists.txt links tavrel_high, of the later folder high",
            "tests/low/CMakeLists.txt links tavrel_mid, of the later folder mid",
            "src/high includes src/low without linking tavrel_low (src/high/H.h: low/L.h)",
        ]
        missed = [fault for fault in expected if fault not in faults]
        extra = [fault for fault in faults if fault not in expected]

        # Mended: no upward include, links in order, every include linked.
        write(root, "src/low/L.h", "")
        write(root, "src/mid/CMakeLists.txt",
              "tavrel_add_library(tavrel_mid SOURCES M.h LIBS tavrel_low)\n")
        write(root, "src/high/CMakeLists.txt",
              "tavrel_add_library(tavrel_high SOURCES H.h LIBS tavrel_mid)\n")
        write(root, "src/high/H.h", '#include "low/L.h"\n')
        write(root, "tests/low/CMakeLists.txt", "tavrel_add_test(t SOURCES T.cpp LIBS tavrel_low)\n")
        write(root, "tests/low/T.cpp", '#include "support/S.h"\n#include "low/L.h"\n')
        left = check(root, read_folders_from_cmake(root))

    for fault in missed:
        print(f"self-test: not reported: {fault}")
    for fault in extra + left:
        print(f"self-test: reported wrongly: {fault}")
    ok = not (missed or extra or left)
    print("check-layering self-test: " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        help="the repository (default: the folder above scripts/)")
    parser.add_argument("--folders", help="the folders in layering order, separated by ',' or ';' "
                        "(default: read from CMakeLists.txt)")
    parser.add_argument("--self-test", action="store_true",
                        help="check the checker on a small tree with known faults")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    root = os.path.abspath(args.root)
    folders = [f for f in re.split(r"[;,]", args.folders) if f] if args.folders else \
        read_folders_from_cmake(root)
    faults = check(root, folders)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layering: {len(faults)} fault(s)", file=sys.stderr)
        return 1
    print(f"check-layering: {len(folders)} folders in order, includes and links follow them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
