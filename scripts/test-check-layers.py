#!/usr/bin/env python3
"""Table test of scripts/check-layers.py: a copy of the tree checks clean, and
each planted violation fails the check with its file and line.

Run: scripts/test-check-layers.py [REPO] (ctest runs it as LayeringScript)."""
import os
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
SCRIPT = os.path.join(REPO, "scripts", "check-layers.py")

# (what, file, line to plant or None to take the line out, words the report holds)
CASES = [
    ("own header in angle brackets, private too", "src/course/Door.cpp",
     "#include <platform/physics/bullet/ShapeCache.h>",
     ["our own header <platform/physics/bullet/ShapeCache.h>", "is private to platform/physics"]),
    ("relative include inside the engine", "src/platform/core/Math.cpp", '#include "../physics/Physics.h"',
     ['relative include "../physics/Physics.h"', 'platform/core may include no other module, not "platform/physics/Physics.h"']),
    ("relative include of a game header, upwards", "src/course/Door.cpp", '#include "../match/GameManager.h"',
     ['relative include "../match/GameManager.h"', 'course/ includes "match/GameManager.h" upwards']),
    ("relative include beside the file", "src/course/Slot.cpp", '#include "Door.h"',
     ['relative include "Door.h"; write it from src/: "course/Door.h"']),
    ("a test reaching a private header by path", "tests/course/DoorSlotTest.cpp",
     '#include "../../src/platform/render/gl/GlApi.h"', ['"platform/render/gl/GlApi.h" is private to platform/render']),
    ("SQLite in a game file", "src/course/Door.cpp", "#include <sqlite3.h>", ["SQLite header <sqlite3.h>"]),
    ("SDL in a game file", "src/match/GameManager.cpp", "#include <SDL2/SDL.h>", ["SDL header <SDL2/SDL.h>"]),
    ("SDL in an engine header", "src/platform/audio/Audio.h", "#include <SDL.h>", ["SDL header <SDL.h>"]),
    ("epoxy in a game file", "src/presentation/UiManager.cpp", "#include <epoxy/gl.h>",
     ["GL/epoxy header <epoxy/gl.h>"]),
    ("GL outside the GL backend", "src/platform/render/SceneRenderer.cpp", "#include <GLES3/gl3.h>",
     ["GL/epoxy header <GLES3/gl3.h>"]),
    ("Bullet in a game file", "src/coinmachine/CoinDozerP.cpp", "#include <btBulletDynamicsCommon.h>",
     ["Bullet header <btBulletDynamicsCommon.h>"]),
    ("upward game include in a .cpp", "src/presentation/EffectManager.cpp", '#include "match/GameManager.h"',
     ['presentation/ includes "match/GameManager.h" upwards']),
    ("upward game include in a header", "src/coinmachine/ScoreManager.h", '#include "launcher/FireBall.h"',
     ['coinmachine/ includes "launcher/FireBall.h" upwards', "a header never does"]),
    ("upward include of an allowed edge, from another file", "src/course/AiBot.cpp", '#include "runner/PlayerMain.h"',
     ['course/ includes "runner/PlayerMain.h" upwards']),
    ("a shared header including game code", "src/match/TagHandler.h", '#include "course/Door.h"',
     ['a shared header includes no game header, not "course/Door.h"']),
    ("the engine including game code", "src/platform/scene/Scene.cpp", '#include "match/GameManager.h"',
     ['the engine layer includes game header "match/GameManager.h"']),
    ("a header cycle", "src/platform/core/Math.h", '#include "platform/core/Ray.h"', ["header cycle"]),
]


def copy_tree(dest):
    for top in ("src", "tests", "bench"):
        shutil.copytree(os.path.join(REPO, top), os.path.join(dest, top),
                        ignore=lambda d, names: [n for n in names if os.path.isfile(os.path.join(d, n))
                                                 and not n.endswith((".h", ".cpp"))])


def run(root):
    r = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return r.returncode, r.stdout


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        copy_tree(tmp)
        code, out = run(tmp)
        if code != 0:
            failures.append("the copied tree does not check clean:\n" + out)
        for what, rel, line, words in CASES:
            path = os.path.join(tmp, rel)
            with open(path, encoding="utf-8") as f:
                original = f.read()
            if rel == "src/platform/core/Math.h":  # close the cycle: Ray.h includes Math.h
                ray = os.path.join(tmp, "src/platform/core/Ray.h")
                with open(ray, encoding="utf-8") as f:
                    if '#include "platform/core/Math.h"' not in f.read():
                        failures.append("%s: the planted cycle needs Ray.h to include Math.h" % what)
            planted = original + ("" if original.endswith("\n") else "\n") + line + "\n"
            lineno = planted.count("\n")
            with open(path, "w", encoding="utf-8") as f:
                f.write(planted)
            code, out = run(tmp)
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
            where = "%s:%d: " % (rel, lineno)
            hit = [l for l in out.splitlines() if l.startswith(where) or (what == "a header cycle" and "header cycle" in l)]
            if code != 1:
                failures.append("%s: exit %d, not 1" % (what, code))
            for w in words:
                if not any(w in l for l in hit):
                    failures.append("%s: no line at %s saying %r; got:\n%s" % (what, where, w, out))
        # An allowed upward edge that is no longer used must come off the list.
        user = os.path.join(tmp, "src/runner/InputManager.cpp")
        with open(user, encoding="utf-8") as f:
            text = f.read()
        with open(user, "w", encoding="utf-8") as f:
            f.write(text.replace('#include "match/GameManager.h"\n', ""))
        code, out = run(tmp)
        stale = 'src/runner/InputManager.cpp: the allowed upward include of "match/GameManager.h" is gone'
        if code != 1 or stale not in out:
            failures.append("a stale allow-list entry is not reported:\n" + out)
        with open(user, "w", encoding="utf-8") as f:
            f.write(text)
        # A folder under src/ that the rules do not know.
        os.makedirs(os.path.join(tmp, "src", "extra"))
        code, out = run(tmp)
        if code != 1 or "src/extra: not a folder the layering rules know" not in out:
            failures.append("an unknown folder under src/ is not reported:\n" + out)
    for f in failures:
        print("FAIL " + f)
    print("check-layers table test: %d case(s), %d failure(s)" % (len(CASES) + 2, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
