#!/usr/bin/env python3
"""The layers of src/ and their rooms, checked from the includes and the CMake links.

Every top folder of src/ is a layer; its sub-folders are its rooms (a file
directly in the layer's folder belongs to the layer's top room). The layers,
lowest first:

    foundation -> backend, l10n -> session -> vpn -> features -> app

where the features are dashboard, account, shop, referral and support. The
UI kit (ui) stands on foundation and l10n only, and only the features and
app use it.

Fails on
  - an `#include "..."` that goes up a layer, sideways between two layers of
    the same rank, or to the UI kit from where it may not be used; the same
    for a QML file's `import Lumvaren.X` of a module of src/;
  - a cycle between rooms of one layer, and classes (a .h/.cpp pair) that
    include each other in a circle;
  - a library of a lower layer linking one of a higher layer (the LIBS of
    lumvaren_add_library/lumvaren_add_module and target_link_libraries).
Prints, without failing, rooms above 3000 lines and files above 800 lines.

Usage: check_layers.py [source root]   (the repository root; default: two
folders up from this script)
"""

import os
import re
import sys
from collections import defaultdict

RANKS = {
    "foundation": 0,
    "backend": 1,
    "l10n": 1,
    "session": 2,
    "vpn": 3,
    "dashboard": 4,
    "account": 4,
    "shop": 4,
    "referral": 4,
    "support": 4,
    "app": 5,
}
FEATURES = {"dashboard", "account", "shop", "referral", "support"}
UI = "ui"
UI_STANDS_ON = {"foundation", "l10n", UI}

# Known arrows allowed for now; each entry is (from, to) as source file name
# and included file name, or as two CMake targets. Keep these empty.
ALLOWED_INCLUDES = set()
ALLOWED_LINKS = set()

ROOM_LINE_LIMIT = 3000
FILE_LINE_LIMIT = 800
SOURCE_SUFFIXES = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_may_use(user, used):
    """Whether code of layer `user` may include or link code of layer `used`."""
    if user == used:
        return True
    if used == UI:
        return user in FEATURES or user == "app"
    if user == UI:
        return used in UI_STANDS_ON
    if user not in RANKS or used not in RANKS:
        return False
    # Down only; layers of one rank (backend and l10n, the features) stay apart.
    return RANKS[used] < RANKS[user]


def room_of(rel):
    """(layer, room) of a path relative to src/; the top room is ''."""
    parts = rel.split("/")
    layer = parts[0]
    room = parts[1] if len(parts) > 2 else ""
    return layer, room


def collect_sources(src):
    files = {}
    for dirpath, _dirs, names in os.walk(src):
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(dirpath, name)
                files[os.path.relpath(path, src).replace(os.sep, "/")] = path
    return files


def strongly_connected(graph):
    """Tarjan's components of `graph` (node -> set of nodes) with more than one node."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    found = []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def check_includes(src, files, problems, notes):
    by_name = defaultdict(list)
    for rel in files:
        by_name[os.path.basename(rel)].append(rel)
    for name, rels in sorted(by_name.items()):
        if len(rels) > 1:
            problems.append(f"file name used twice (includes are flat): {', '.join(sorted(rels))}")

    room_edges = defaultdict(set)
    unit_edges = defaultdict(set)
    room_lines = defaultdict(int)
    for rel, path in sorted(files.items()):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = text.count("\n")
        layer, room = room_of(rel)
        room_lines[(layer, room)] += lines
        if lines > FILE_LINE_LIMIT:
            notes.append(f"file over {FILE_LINE_LIMIT} lines: src/{rel} ({lines})")
        for included in INCLUDE.findall(text):
            targets = by_name.get(os.path.basename(included))
            if not targets:
                continue  # Qt, generated or test code
            target = targets[0]
            if os.path.splitext(target)[0] != os.path.splitext(rel)[0]:
                unit_edges[os.path.splitext(rel)[0]].add(os.path.splitext(target)[0])
            used_layer, used_room = room_of(target)
            if not layer_may_use(layer, used_layer):
                if (os.path.basename(rel), os.path.basename(target)) in ALLOWED_INCLUDES:
                    notes.append(f"known arrow, to be removed: src/{rel} includes src/{target}")
                else:
                    problems.append(f"{layer} may not use {used_layer}: src/{rel} includes \"{included}\" (src/{target})")
            elif used_layer == layer and used_room != room:
                room_edges[(layer, room)].add((layer, used_room))

    def room_name(key):
        layer, room = key
        return f"src/{layer}/{room}" if room else f"src/{layer} (top)"

    for component in strongly_connected(room_edges):
        problems.append("rooms include each other: " + " <-> ".join(room_name(k) for k in component))
    for component in strongly_connected(unit_edges):
        problems.append("files include each other: " + " <-> ".join(f"src/{u}" for u in component))
    for key, lines in sorted(room_lines.items()):
        if lines > ROOM_LINE_LIMIT:
            notes.append(f"room over {ROOM_LINE_LIMIT} lines: {room_name(key)} ({lines})")


QML_IMPORT = re.compile(r"^\s*import\s+(Lumvaren(?:\.\w+)+)", re.M)
MODULE_URI = re.compile(r"\blumvaren_add_module\s*\(\s*(\w+)\s+URI\s+(\S+)")


def check_qml_imports(src, problems):
    """A QML file imports only modules its layer may use."""
    uri_layer = {}
    qml_files = []
    for dirpath, _dirs, names in os.walk(src):
        rel_dir = os.path.relpath(dirpath, src).replace(os.sep, "/")
        for name in names:
            if name == "CMakeLists.txt" and rel_dir != ".":
                with open(os.path.join(dirpath, name), encoding="utf-8") as f:
                    for _target, uri in MODULE_URI.findall(f.read()):
                        uri_layer[uri] = rel_dir.split("/")[0]
            elif name.endswith(".qml"):
                qml_files.append(f"{rel_dir}/{name}")
    for rel in sorted(qml_files):
        layer = rel.split("/")[0]
        with open(os.path.join(src, rel), encoding="utf-8") as f:
            for uri in QML_IMPORT.findall(f.read()):
                used_layer = uri_layer.get(uri)
                if used_layer and not layer_may_use(layer, used_layer):
                    problems.append(f"{layer} may not use {used_layer}: src/{rel} imports {uri}")


CMAKE_CALL = re.compile(r"\b(lumvaren_add_library|lumvaren_add_module|target_link_libraries)\s*\(([^)]*)\)", re.S)
TARGET = re.compile(r"^lumvaren_\w+$")


def check_links(src, problems, notes):
    owner = {}   # target -> layer
    links = []   # (target, used target, CMakeLists path)
    for dirpath, _dirs, names in os.walk(src):
        if "CMakeLists.txt" not in names:
            continue
        path = os.path.join(dirpath, "CMakeLists.txt")
        rel = os.path.relpath(dirpath, src).replace(os.sep, "/")
        if rel == ".":
            continue
        layer = rel.split("/")[0]
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for kind, args in CMAKE_CALL.findall(text):
            words = args.split()
            if not words:
                continue
            target = words[0]
            if kind != "target_link_libraries":
                owner[target] = layer
                if "LIBS" not in words:
                    continue
                words = words[words.index("LIBS") + 1:]
            else:
                words = words[1:]
            for used in words:
                if TARGET.match(used):
                    links.append((target, used, os.path.relpath(path, os.path.dirname(src))))
    for target, used, where in links:
        user_layer = owner.get(target)
        used_layer = owner.get(used.removesuffix("plugin")) if used not in owner else owner[used]
        if user_layer is None or used_layer is None:
            continue
        if not layer_may_use(user_layer, used_layer):
            if (target, used) in ALLOWED_LINKS:
                notes.append(f"known link, to be removed: {target} -> {used} ({where})")
            else:
                problems.append(f"{user_layer} may not link {used_layer}: {target} -> {used} ({where})")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    src = os.path.join(root, "src")
    problems = []
    notes = []
    files = collect_sources(src)
    for rel in files:
        layer = rel.split("/")[0]
        if layer not in RANKS and layer != UI:
            problems.append(f"src/{rel}: {layer} is no known layer")
    check_includes(src, files, problems, notes)
    check_links(src, problems, notes)
    check_qml_imports(src, problems)
    for note in notes:
        print("note:", note)
    for problem in problems:
        print("FAIL:", problem)
    print(f"{len(files)} files checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
