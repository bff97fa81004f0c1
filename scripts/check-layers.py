#!/usr/bin/env python3
"""Checks the include rules of the engine layer and of the game folders.

Run from anywhere: scripts/check-layers.py [REPO]. Prints one line per broken
rule (file:line: what and why) and exits 1 when there is any, 0 otherwise.
The rules are written in docs/architecture.md; in short:

- Engine modules are the folders under src/platform/. A file in a module may
  include its own module and the modules listed for it in ALLOWED; private
  folders may be included only from their parent module (and its tests, and
  the benchmarks); game code includes public module headers only; the engine
  layer never includes game code.
- Game folders include each other in one direction, GAME_ORDER from the top:
  a folder may include the folders below it. The shared headers (SHARED) may
  be included from any game folder and include no game header themselves.
  A header never includes upwards; a .cpp file does so only for the edges
  listed in ALLOW_UP, each with its reason, and an entry no longer used is a
  fault too, so the list only shrinks by a deliberate edit.
- Both include forms are read. Our own headers are included with quotes and
  written from src/ (tests and benchmarks may include the helpers beside
  them); a relative include is resolved and checked as the file it names.
- Third-party headers of the platform's libraries (THIRD_PARTY) appear only
  in the files named there.
- Headers under src/ form no include cycle.
"""
import fnmatch
import os
import re
import sys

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

# Game folders from the top: the flow of a level calls down into the pieces it
# drives, the pieces into the ones they use, and everything into presentation,
# which shows. What goes up is told through callbacks and hooks the lower
# folder owns.
GAME_ORDER = ["app", "match", "runner", "course", "launcher", "coinmachine", "presentation"]
GAME = GAME_ORDER
# Shared types every game folder reads (the tags, the body caps); they include
# no game header.
SHARED = {"match/TagHandler.h", "match/BodyCaps.h"}
# (file, included header) -> why this upward edge is still there.
ALLOW_UP = {
    ("src/runner/InputManager.cpp", "match/GameManager.h"):
        "the slide start acts only while the match state is START or PLAYING",
    ("src/runner/PlayerMain.cpp", "match/GameManager.h"):
        "the runner acts only in PLAYING and hands its turn's launcher over to the match",
    ("src/runner/PlayerMain.cpp", "match/LevelData.h"):
        "the runner reads the level's spline and stack set-up from the level description",
    ("src/runner/PlayerMovementDragSpline.cpp", "match/GameManager.h"):
        "steering acts only in PLAYING",
    ("src/runner/SlinePath.cpp", "match/LevelData.h"):
        "the path's events read the level description's runner set-up",
    ("src/course/SpinnerBlock.cpp", "match/GameManager.h"):
        "a gate counts discs only in PLAYING and reads the current thrower",
    ("src/course/SpinnerBlock.cpp", "match/LevelData.h"):
        "a gate registers itself as the level's spinner block",
    ("src/course/SpinnerBlock.cpp", "match/LevelDetails.h"):
        "a gate reads the level's machine anchor for the pile it builds",
    ("src/launcher/HammerController.cpp", "match/GameManager.h"):
        "the launcher's tuning and the chain of players are the match controller's fields",
    ("src/launcher/HammerController.cpp", "match/LevelDetails.h"):
        "the bonus shot aims at the level's machine anchor and walls",
}

# Third-party headers of the platform's libraries -> where they may appear.
THIRD_PARTY = {
    "SDL": (re.compile(r"^(SDL2?/|SDL\.h$|SDL_)"),
            ["src/platform/audio/*.cpp", "src/platform/input/*.cpp", "src/platform/render/gl/*.cpp"]),
    "GL/epoxy": (re.compile(r"^(GL/|GLES[23]?/|EGL/|epoxy/)"),
                 ["src/platform/render/gl/*"]),
    "SQLite": (re.compile(r"^sqlite3\.h$"),
               ["src/platform/store/*.cpp", "tests/*"]),
    "Bullet": (re.compile(r"^(btBullet\w*Common\.h$|BulletCollision/|BulletDynamics/|BulletSoftBody/|LinearMath/)"),
               ["src/platform/physics/*.cpp", "src/platform/physics/bullet/*", "tests/platform/physics/*", "bench/*"]),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
ROOT = "."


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


def resolve(rel, kind, target):
    """(path from src/, form) of an include of ours, form 'src', 'angle' or
    'relative'; (None, None) for a library's header or a test's or
    benchmark's own helper. A quoted include is looked up beside the file
    first, as the compiler does."""
    ours = target.split("/")[0] in GAME or target.startswith("platform/")
    if kind == "<":
        if ours or os.path.isfile(os.path.join(ROOT, "src", target)):
            return target, "angle"
        return None, None
    beside = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
    if os.path.isfile(os.path.join(ROOT, beside)):
        if beside.startswith("src/"):
            inner = beside[len("src/"):]
            return inner, ("src" if inner == target else "relative")
        if beside.split("/")[0] in ("tests", "bench") and not beside.startswith(".."):
            return None, None  # a helper of the tests or benchmarks
    if ours or os.path.isfile(os.path.join(ROOT, "src", target)):
        return target, "src"
    return None, None


def matches(rel, patterns):
    return any(fnmatch.fnmatch(rel, p) for p in patterns)


def game_folder(path):
    first = path.split("/")[0]
    return first if first in GAME_ORDER and "/" in path else None


def check_file(rel, problems, used):
    """rel: path from the repository root."""
    top = rel.split("/")[0]
    inner = rel.split("/", 1)[1] if "/" in rel else rel
    here = platform_part(inner) if top in ("src", "tests") else None
    here_game = game_folder(inner) if top == "src" else None
    with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as f:
        lines = list(f)
    for n, line in enumerate(lines, 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        kind, written = m.group(1), m.group(2)
        where = "%s:%d" % (rel, n)
        if kind == "<":
            for lib, (pattern, places) in THIRD_PARTY.items():
                if pattern.search(written) and not matches(rel, places):
                    problems.append('%s: %s header <%s> belongs only in %s' % (where, lib, written, ", ".join(places)))
        target, form = resolve(rel, kind, written)
        if target is None:
            continue
        if form == "angle":
            problems.append('%s: our own header <%s> is included with quotes: "%s"' % (where, written, target))
        elif form == "relative":
            problems.append('%s: relative include "%s"; write it from src/: "%s"' % (where, written, target))
        check_target(rel, where, top, here, here_game, target, problems, used)


def check_target(rel, where, top, here, here_game, target, problems, used):
    tpart = platform_part(target)
    if tpart is None:
        tgame = game_folder(target)
        if tgame is None:
            return
        if top == "src" and here is not None:
            problems.append('%s: the engine layer includes game header "%s"' % (where, target))
            return
        if here_game is None or tgame == here_game:
            return
        if GAME_ORDER.index(tgame) > GAME_ORDER.index(here_game):
            return
        if target in SHARED:
            return
        key = (rel, target)
        if rel.endswith(".cpp") and key in ALLOW_UP:
            used.add(key)
            return
        problems.append('%s: %s/ includes "%s" upwards (game folders, from the top: %s)%s'
                        % (where, here_game, target, " > ".join(GAME_ORDER),
                           "" if rel.endswith(".cpp") else "; a header never does"))
        return
    tmod, tpriv = tpart
    if tpriv is not None:
        owner = PRIVATE[tpriv]
        own = here is not None and here[0] == owner
        if not own and top != "bench" and rel not in PRIVATE_EXTRA.get(tpriv, set()):
            problems.append('%s: "%s" is private to platform/%s' % (where, target, owner))
            return
    if top != "src" or here is None:
        return  # game code, tests and benches: only the private rule applies
    mod, priv = here
    if priv is not None and priv in PRIVATE_ALLOWED:
        if tmod in PRIVATE_ALLOWED[priv] or (tpriv == priv):
            return
        problems.append('%s: platform/%s may include only %s, not "%s"'
                        % (where, priv, ", ".join(sorted(PRIVATE_ALLOWED[priv])), target))
        return
    if tmod == mod:
        return
    if tmod == "":
        problems.append('%s: modules do not include the engine owner "%s"' % (where, target))
        return
    if tmod not in ALLOWED.get(mod, set()):
        allowed = ", ".join(sorted(ALLOWED.get(mod, set()))) or "no other module"
        problems.append('%s: platform/%s may include %s, not "%s"' % (where, mod or ".", allowed, target))


def shared_headers(problems):
    for header in sorted(SHARED):
        path = os.path.join(ROOT, "src", header)
        if not os.path.isfile(path):
            problems.append("src/%s: a shared header the layering rules name is missing" % header)
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            for n, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if m and game_folder(m.group(2)):
                    problems.append('src/%s:%d: a shared header includes no game header, not "%s"'
                                    % (header, n, m.group(2)))


def header_cycles():
    """One line per include cycle among the headers under src/."""
    graph = {}
    for dirpath, _, files in os.walk(os.path.join(ROOT, "src")):
        for name in files:
            if name.endswith(".h"):
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, os.path.join(ROOT, "src"))
                with open(full, encoding="utf-8", errors="replace") as f:
                    graph[rel] = [m.group(2) for m in map(INCLUDE.match, f) if m]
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


def check(root):
    """All problems of the tree at root, one line each."""
    global ROOT
    ROOT = os.path.abspath(root)
    problems, used = [], set()
    for top in ("src", "tests", "bench"):
        for dirpath, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    rel = os.path.relpath(os.path.join(dirpath, name), ROOT).replace(os.sep, "/")
                    check_file(rel, problems, used)
    # every folder under src/platform is a known module (or a private part of one)
    for dirpath, dirs, _ in os.walk(os.path.join(ROOT, "src/platform")):
        rel = os.path.relpath(dirpath, os.path.join(ROOT, "src/platform"))
        if rel == ".":
            continue
        if rel.split("/")[0] not in MODULES or ("/" in rel and rel not in PRIVATE):
            problems.append("src/platform/%s: not a module the layering rules know" % rel)
    # every folder under src/ is the engine or a game folder
    for name in sorted(os.listdir(os.path.join(ROOT, "src"))):
        if os.path.isdir(os.path.join(ROOT, "src", name)) and name != "platform" and name not in GAME_ORDER:
            problems.append("src/%s: not a folder the layering rules know" % name)
    shared_headers(problems)
    for (rel, target) in sorted(set(ALLOW_UP) - used):
        problems.append('%s: the allowed upward include of "%s" is gone; take it off ALLOW_UP' % (rel, target))
    problems.extend(header_cycles())
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print("layering check: %d problem(s)" % len(problems))
        return 1
    print("layering check: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
