#!/usr/bin/python3
"""The shape of the platform layer: its files, the include arrows between them, and the calls
between its sources, with the cycles in each.

Usage: layer_graph.py [--layer DIR] [--objects BUILD] [--arrows] [--check]

Include arrows are the quoted includes from one file of the layer (DIR, by default
src/platform/layer) to another. With --objects, the objects of the layer's libraries in the
build folder BUILD give the calls: an arrow from one source to another when its object uses a
symbol the other defines, internal when the symbol is the layer's own (namespace NarrixLayer),
API otherwise (the Windows functions the layer stands in for). A cycle is a circle of arrows
from a file back to itself; the files caught in cycles are listed by knot (a set of files each
of which reaches every other). --arrows prints every arrow; --check fails when an include or an
internal call goes round in a circle.
"""

import argparse
import re
import subprocess
import sys
from collections import defaultdict
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = (".h", ".cpp", ".inc")
CYCLE_LIMIT = 100000  # elementary cycles counted at most


def layer_files(layer):
    return sorted(p for p in layer.rglob("*") if p.is_file() and p.suffix in SOURCES)


def include_arrows(layer, files):
    """(from, to) pairs of layer files, relative to the layer."""
    known = set(files)
    arrows = set()
    for path in files:
        for name in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = (path.parent / name).resolve()
            if target in known:
                arrows.add((path, target))
    return {(a.relative_to(layer).as_posix(), b.relative_to(layer).as_posix()) for a, b in arrows}


def symbols(obj):
    """The object's strong definitions and its undefined references, demangled."""
    out = subprocess.run(["nm", "-C", str(obj)], check=True, capture_output=True,
                         text=True).stdout
    defined, used = set(), set()
    for line in out.splitlines():
        match = re.match(r"^(?:[0-9a-f]+)?\s+([A-Za-z])\s+(.*)$", line)
        if not match:
            continue
        kind, name = match.groups()
        if kind == "U":
            used.add(name)
        elif kind in "TDBR":
            defined.add(name)
    return defined, used


def call_arrows(layer, build):
    """(from, to, internal) triples between the layer's sources, from their objects."""
    objects = {}
    for obj in Path(build).rglob("*.cpp.o"):
        parts = obj.as_posix().split("/")
        if not any(p in ("narrix_platform.dir", "narrix_platform_main.dir") for p in parts):
            continue
        target = parts.index(next(p for p in parts if p.endswith(".dir")))
        relative = "/".join(parts[target + 1:])[: -len(".o")]
        if not relative.startswith("layer/"):
            continue
        source = relative[len("layer/"):]
        if (layer / source).is_file():
            objects[source] = obj
    definer, uses = {}, {}
    for source, obj in sorted(objects.items()):
        defined, used = symbols(obj)
        for name in defined:
            definer[name] = source
        uses[source] = used
    arrows = set()
    for source, used in uses.items():
        for name in used:
            other = definer.get(name)
            if other is not None and other != source:
                arrows.add((source, other, name.startswith("NarrixLayer::")))
    return arrows, len(objects)


def knots(nodes, arrows):
    """Strongly connected sets of more than one node (Tarjan), and self-loops."""
    graph = defaultdict(set)
    for a, b in arrows:
        graph[a].add(b)
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in graph[node]:
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            part = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                part.append(top)
                if top == node:
                    break
            if len(part) > 1 or node in graph[node]:
                found.append(sorted(part))

    sys.setrecursionlimit(10000)
    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return sorted(found)


def count_cycles(arrows, limit=CYCLE_LIMIT):
    """Elementary cycles, each counted once from its least node; stops at limit."""
    graph = defaultdict(set)
    for a, b in arrows:
        graph[a].add(b)
    count = 0
    for start in sorted(graph):
        stack = [(start, iter(sorted(n for n in graph[start] if n >= start)))]
        on_path = {start}
        while stack:
            node, rest = stack[-1]
            nxt = next(rest, None)
            if nxt is None:
                stack.pop()
                on_path.discard(node)
            elif nxt == start:
                count += 1
                if count >= limit:
                    return count
            elif nxt not in on_path:
                on_path.add(nxt)
                stack.append((nxt, iter(sorted(n for n in graph[nxt] if n >= start))))
    return count


def describe(title, nodes, arrows, show):
    found = knots(nodes, arrows)
    cycles = count_cycles(arrows)
    more = "+" if cycles >= CYCLE_LIMIT else ""
    print(f"{title}: {len(arrows)} arrows, {cycles}{more} cycles, {len(found)} knots")
    for knot in found:
        print(f"  knot of {len(knot)}: {' '.join(knot)}")
    if show:
        for a, b in sorted(arrows):
            print(f"  {a} -> {b}")
    return cycles


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    root = Path(__file__).resolve().parents[2]
    parser.add_argument("--layer", default=root / "src/platform/layer", type=Path)
    parser.add_argument("--objects", metavar="BUILD")
    parser.add_argument("--arrows", action="store_true")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    layer = args.layer.resolve()
    files = layer_files(layer)
    names = [f.relative_to(layer).as_posix() for f in files]
    lines = sum(len(f.read_text(encoding="utf-8").splitlines()) for f in files)
    folders = sorted({Path(n).parent.as_posix() for n in names})
    print(f"files: {len(files)} in {len(folders)} folders, {lines} lines")
    failed = describe("includes", names, include_arrows(layer, files), args.arrows) > 0
    if args.objects:
        calls, count = call_arrows(layer, args.objects)
        if count == 0:
            sys.exit(f"no objects of the layer under {args.objects}")
        sources = [n for n in names if n.endswith(".cpp")]
        internal = {(a, b) for a, b, inner in calls if inner}
        api = {(a, b) for a, b, inner in calls if not inner}
        failed |= describe("internal calls", sources, internal, args.arrows) > 0
        describe("API calls", sources, api, args.arrows)
        describe("all calls", sources, internal | api, False)
        folder = lambda name: Path(name).parent.as_posix()
        between = {(folder(a), folder(b)) for a, b in internal | api if folder(a) != folder(b)}
        describe("calls between folders", folders, between, True)
    if args.check and failed:
        sys.exit("the layer has cycles")


if __name__ == "__main__":
    main()
