#!/usr/bin/env python3
"""The layers of the product's code, and the check that links run one way.

Each layer may include the headers of the layers before it and of its own,
never those of a layer after it. A folder belongs to the layer of its longest
listed prefix (platform/vst3 is a format, the rest of platform/ is platform).
Folders not listed (tests/, bench/, resources/, scripts/) are not checked.

With --archives LAYER=LIBRARY... it checks the built static libraries the
same way: no library refers to a symbol that only a library of a later layer
defines (nm's undefined symbols against the others' strong definitions).

Usage: check_layers.py [SOURCE_ROOT]
       check_layers.py --archives LAYER=LIBRARY [LAYER=LIBRARY...]
Each exits 1 and lists what reaches up a layer.
"""

import os
import re
import subprocess
import sys

# The one list of the layers, lowest first.
LAYERS = [
    ("platform", ["platform/"]),
    ("engine", ["engine/"]),
    ("hwlink", ["hwlink/"]),
    ("core", ["core/"]),
    ("documents", ["documents/"]),
    ("editor", ["editor/"]),
    ("formats", ["platform/vst3/", "aax/", "standalone/", "fxedition/"]),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".mm")
SKIPPED_FOLDERS = {"node_modules", "page"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def layer_of(path):
    """The layer index of a path relative to the source root, or None."""
    best = None
    best_length = -1
    for index, (_, prefixes) in enumerate(LAYERS):
        for prefix in prefixes:
            if path.startswith(prefix) and len(prefix) > best_length:
                best, best_length = index, len(prefix)
    return best


def upward_includes(path, text):
    """(included header, its layer name) for each include above the file's layer."""
    own = layer_of(path)
    if own is None:
        return []
    found = []
    for header in INCLUDE.findall(text):
        other = layer_of(header)
        if other is not None and other > own:
            found.append((header, LAYERS[other][0]))
    return found


def problems(root):
    """Every upward include under root as 'file: includes header (layer)'."""
    lines = []
    folders = sorted({prefix.split("/")[0] for _, prefixes in LAYERS for prefix in prefixes})
    for folder in folders:
        for directory, subfolders, files in os.walk(os.path.join(root, folder)):
            subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS)
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(directory, name)
                relative = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for header, layer in upward_includes(relative, text):
                    lines.append(f"{relative} ({LAYERS[layer_of(relative)][0]}) includes {header} ({layer})")
    return lines


def archive_symbols(path):
    """(undefined, strongly defined) global symbols of a static library."""
    out = subprocess.run(["nm", "-g", path], check=True, capture_output=True, text=True).stdout
    undefined, defined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == "U":
            undefined.add(fields[1])
        elif len(fields) == 3 and fields[1] in "TDBRC":
            defined.add(fields[2])
    return undefined, defined


def archive_problems(archives):
    """Every reference to a symbol defined only above its library's layer.

    archives: (layer name, library path) pairs. Weak definitions (inline
    functions, templates) are made wherever they are used, so only strong
    ones count as a library's own."""
    names = [name for name, _ in LAYERS]
    symbols = {}
    for layer, path in archives:
        if layer not in names:
            raise ValueError(f"unknown layer {layer}")
        symbols[path] = (names.index(layer), archive_symbols(path))
    lines = []
    for path, (level, (undefined, _)) in symbols.items():
        own_or_below = set()
        for other, (other_level, (_, defined)) in symbols.items():
            if other_level <= level:
                own_or_below |= defined
        for other, (other_level, (_, defined)) in symbols.items():
            if other_level <= level:
                continue
            reached = sorted((undefined & defined) - own_or_below)
            for symbol in reached:
                lines.append(f"{os.path.basename(path)} ({names[level]}) refers to {symbol}, "
                             f"defined in {os.path.basename(other)} ({names[other_level]})")
    return lines


def main(argv):
    order = " -> ".join(name for name, _ in LAYERS)
    if len(argv) > 1 and argv[1] == "--archives":
        found = archive_problems([tuple(arg.split("=", 1)) for arg in argv[2:]])
        if found:
            print(f"Libraries that refer up a layer (the order is {order}):")
            for line in found:
                print("  " + line)
            return 1
        print(f"Every library links {order}.")
        return 0
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    found = problems(root)
    if found:
        print(f"Includes that reach up a layer (the order is {order}):")
        for line in found:
            print("  " + line)
        return 1
    print(f"Every include runs {order}.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
