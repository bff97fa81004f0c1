#!/usr/bin/env python3
"""Checks the include rules between the engine layer's modules and the game.

Run from anywhere: scripts/check-layers.py [REPO]. Prints one line per broken
rule (file:line: what and why) and exits 1 when there is any, 0 otherwise.

Modules are the folders under src/platform/. The rules are in ALLOWED below and
in docs/architecture.md: a file in a module may include its own module and the
modules listed for it; private folders may be included only from their parent
module (and from the tests of that module and the benchmarks); game folders include public module
headers only, never a private one; the engine layer never includes game code.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))

MODULES = ["core", "scene", "anim", "input", "store", "ui", "physics", "render", "audio"]
# module -> modules its files may include (besides itself)
ALLOWED = {
    "core": set(),
    "scene": {"core"},
    "anim": {"core", "scene"},
    "ui": {"core", "scene"},
    "physics": {"core", "scene"},
    "input": {"core"},
    "store": {"core"},
    "audio": {"core"},
    "render": {"core", "scene", "anim", "ui", "physics", "audio"},
    # files directly in src/platform/ (the engine's owner) set up every module
    "": set(MODULES),
}
# private folder -> module whose files (and tests) may include it
PRIVATE = {"physics/bullet": "physics", "render/gl": "render"}
# private folders also open to these source files outside their module
PRIVATE_EXTRA = {"render/gl": {"src/app/SceneGameView.cpp", "src/app/SceneGameView.h"}}
# private parts whose own rule is stricter than their module's
PRIVATE_ALLOWED = {"render/gl": {"core"}}
GAME = ["match", "launcher", "course", "coinmachine", "runner", "presentation", "app"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def platform_part(path):
    """('module', 'private/folder' or None) for a path under platform/, else None."""
    parts = path.split("/")
    if len(parts) < 2 or parts[0] != "platform":
        return None
    if len(parts) == 2:
        return ("", None)
    module = parts[1]
    private = None
    for p in PRIVATE:
        if path.startswith("platform/" + p + "/"):
            private = p
    return (module, private)


def check_file(rel, problems):
    """rel: path from the repository root."""
    top = rel.split("/")[0]
    inner = rel.split("/", 1)[1] if "/" in rel else rel
    here = platform_part(inner) if top in ("src", "tests") else None
    with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as f:
        for n, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            tpart = platform_part(target)
            where = "%s:%d" % (rel, n)
            if tpart is None:
                if top == "src" and here is not None and target.split("/")[0] in GAME:
                    problems.append('%s: the engine layer includes game header "%s"' % (where, target))
                continue
            tmod, tpriv = tpart
            if tpriv is not None:
                owner = PRIVATE[tpriv]
                own = here is not None and here[0] == owner
                if not own and top != "bench" and rel not in PRIVATE_EXTRA.get(tpriv, set()):
                    problems.append('%s: "%s" is private to platform/%s' % (where, target, owner))
                    continue
            if top != "src" or here is None:
                continue  # game code, tests and benches: only the private rule applies
            mod, priv = here
            if priv is not None and priv in PRIVATE_ALLOWED:
                if tmod in PRIVATE_ALLOWED[priv] or (tpriv == priv):
                    continue
                problems.append('%s: platform/%s may include only %s, not "%s"'
                                % (where, priv, ", ".join(sorted(PRIVATE_ALLOWED[priv])), target))
                continue
            if tmod == mod:
                continue
            if tmod == "":
                problems.append('%s: modules do not include the engine owner "%s"' % (where, target))
                continue
            if tmod not in ALLOWED.get(mod, set()):
                allowed = ", ".join(sorted(ALLOWED.get(mod, set()))) or "no other module"
                problems.append('%s: platform/%s may include %s, not "%s"' % (where, mod or ".", allowed, target))


def header_cycles():
    """One line per include cycle among the headers under src/."""
    graph = {}
    for dirpath, _, files in os.walk(os.path.join(ROOT, "src")):
        for name in files:
            if name.endswith(".h"):
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, os.path.join(ROOT, "src"))
                with open(full, encoding="utf-8", errors="replace") as f:
                    graph[rel] = [m.group(1) for m in map(INCLUDE.match, f) if m]
    found, state, stack = [], {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in graph.get(node, []):
            if nxt not in graph:
                continue
            if state.get(nxt) == 1:
                found.append("src/%s: header cycle %s" % (nxt, " -> ".join(stack[stack.index(nxt):] + [nxt])))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return found


def main():
    problems = []
    for top in ("src", "tests", "bench"):
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    rel = os.path.relpath(os.path.join(dirpath, name), ROOT)
                    check_file(rel, problems)
    # every folder under src/platform is a known module (or a private part of one)
    for dirpath, dirs, _ in os.walk(os.path.join(ROOT, "src/platform")):
        rel = os.path.relpath(dirpath, os.path.join(ROOT, "src/platform"))
        if rel == ".":
            continue
        if rel.split("/")[0] not in MODULES or ("/" in rel and rel not in PRIVATE):
            problems.append("src/platform/%s: not a module the layering rules know" % rel)
    problems.extend(header_cycles())
    for p in problems:
        print(p)
    if problems:
        print("layering check: %d problem(s)" % len(problems))
        return 1
    print("layering check: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
