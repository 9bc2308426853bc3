#!/usr/bin/env python3
"""Checks the direction of the image-file library's own includes: scripts/check-includes.py [ROOT]

Every #include "platform/..." line under platform/gbm/ must name a file that its folder may include
(the table below), and no chain of the library's includes may lead back to where it started. Prints
each offence and exits 1 when there is one."""
import os
import re
import sys

LIBRARY = "platform/gbm"

# What each folder of the library may include beside its own files and the public gbm.h, lowest
# layer first. "codecs/*" is every format family's folder; a family includes no other family.
# Names ending in "/" are folders, others single files.
MAY_INCLUDE = {
    "io":        [],
    "options":   [],
    "libraries": ["platform/os/shared_library.h"],
    "pels":      ["io/"],
    "colour":    ["io/"],
    "metadata":  ["io/", "options/", "pels/", "colour/"],
    "codecs/*":  ["codec.h", "io/", "options/", "pels/", "colour/", "metadata/", "libraries/"],
    "":          ["io/", "options/", "pels/", "colour/", "metadata/", "libraries/"],
}
# The operating-system layer below the library, which any of its folders may use.
BELOW = ["platform/os/failure.h", "platform/os/memory.h", "platform/os/workers.h"]
PUBLIC = "gbm.h"  # includes nothing of the library; every folder may include it

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The folder of a path inside the library, with format families as "codecs/<family>"."""
    return os.path.dirname(path)


def rule_of(folder):
    if folder.startswith("codecs/"):
        return "codecs/*"
    return folder


def allowed(source, target):
    """Whether the library file `source` may include `target` (both relative to platform/)."""
    if target in BELOW:
        return True
    if not target.startswith(LIBRARY + "/"):
        return target in MAY_INCLUDE.get(rule_of(folder_of(source)), [])
    inner = target[len(LIBRARY) + 1:]
    src_folder = folder_of(source)
    if source == PUBLIC:
        return False
    if inner == PUBLIC or folder_of(inner) == src_folder:
        return True
    rule = rule_of(src_folder)
    if rule not in MAY_INCLUDE:
        return False
    for entry in MAY_INCLUDE[rule]:
        if entry.endswith("/") and inner.startswith(entry) and not inner.startswith("codecs/"):
            return True
        if inner == entry:
            return True
    return False


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    base = os.path.join(root, LIBRARY)
    graph = {}
    offences = []
    for directory, _, names in os.walk(base):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(directory, name), base)
            graph[path] = []
            with open(os.path.join(directory, name), encoding="utf-8") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    if not target.startswith("platform/"):  # a path the table cannot place
                        offences.append(f"{LIBRARY}/{path}:{number}: {target} is not a path "
                                        "from the project's root")
                        continue
                    if target.startswith(LIBRARY + "/"):
                        graph[path].append(target[len(LIBRARY) + 1:])
                    if not allowed(path, target):
                        offences.append(f"{LIBRARY}/{path}:{number}: may not include {target}")
    offences += cycles(graph)
    for offence in offences:
        print(offence)
    return 1 if offences else 0


def cycles(graph):
    """Each cycle of includes, once, as the chain of files that closes it."""
    found = []
    state = {}  # 1 while on the current chain, 2 when done

    def visit(node, chain):
        state[node] = 1
        for target in graph.get(node, []):
            if state.get(target) == 1:
                loop = chain[chain.index(target):] + [target]
                found.append("include cycle: " + " -> ".join(loop))
            elif target not in state:
                visit(target, chain + [target])
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])
    return found


if __name__ == "__main__":
    sys.exit(main())
