#!/usr/bin/env python3
"""Writes the coins a fresh install finds on the coin machine's table (the
children of the inactive holder CoinMachine/StartHeap in
assets/Scenes/CoinMachine.json, which the machine moves onto its table,
CoinMachine/Coins, when nothing is stored).

  scripts/make-table.py                 a heap laid out on a grid: one layer over
                                        the table, a second over its front half
  scripts/make-table.py --from FILE     the coins of a stored table text (the
                                        "DozerData" value, e.g. from a dump's
                                        "dozerData"), as the machine left them

Positions are local to the table's coin parent, as the stored table keeps them."""
import json
import math
import random
import sys
from pathlib import Path

SCENE = Path(__file__).resolve().parent.parent / "assets/Scenes/CoinMachine.json"
# kind: (value, collider radius, colour)
KINDS = {
    0: (1, 0.5, [0.8, 0.5, 0.25, 1]),
    1: (5, 0.6, [0.78, 0.8, 0.85, 1]),
    2: (10, 0.7, [1, 0.82, 0.2, 1]),
}


def coin(i, kind, pos, rot=(0, 0, 0)):
    value, radius, colour = KINDS[kind]
    o = {"name": f"StartCoin{i}", "tag": "Coin", "position": [round(v, 4) for v in pos]}
    if any(abs(r) > 1e-6 for r in rot):
        o["rotation"] = [round(r, 3) for r in rot]
    o["components"] = [
        {"type": "Coinvalue", "index": kind, "cValue": value},
        {"type": "Rigidbody", "mass": 1},
        {"type": "CylinderCollider", "radius": radius, "height": 0.2, "friction": 0.5},
    ]
    o["children"] = [{"name": "Mesh", "components": [{"type": "MeshRenderer", "mesh": "Cylinder", "baseColor": colour}],
                      "scale": [radius * 2, 0.1, radius * 2]}]
    return o


def grid():
    # The open table runs from the front edge (local z -12) to the pusher's face
    # at rest (local z 3.5), between the side walls (x -9 ... 9).
    rng = random.Random(29)
    out = []
    step, row = 1.46, 1.46 * math.sqrt(3) / 2
    layers = [(0.1, -11.2, 3.0, 0.0), (0.32, -11.0, -3.0, step / 2)]
    for y, z0, z1, shift in layers:
        z, r = z0, 0
        while z <= z1:
            x = -8.25 + shift + (step / 2 if r % 2 else 0)
            while x <= 8.25:
                kind = rng.choices([0, 1, 2], [5, 3, 2])[0]
                out.append((kind, (x, y, z)))
                x += step
            z += row
            r += 1
    return out


def stored(path):
    records = json.loads(Path(path).read_text())
    out = []
    for r in records:
        p, e = r["position"], r["rotation"]
        kind = r["coinType"] if r["coinType"] in KINDS else 0
        out.append((kind, (p["x"], p["y"], p["z"]), (e["x"], e["y"], e["z"])))
    return out


def main():
    coins = stored(sys.argv[2]) if len(sys.argv) == 3 and sys.argv[1] == "--from" else grid()
    scene = json.loads(SCENE.read_text())
    machine = scene["objects"][0]
    table = next(c for c in machine["children"] if c["name"] == "Coins")
    heap = next((c for c in machine["children"] if c["name"] == "StartHeap"), None)
    if heap is None:
        heap = {"name": "StartHeap", "active": False}
        machine["children"].insert(machine["children"].index(table) + 1, heap)
    heap["position"] = table["position"]
    heap["children"] = [coin(i, *c) for i, c in enumerate(coins)]
    table["children"] = []
    SCENE.write_text(json.dumps(scene, indent=2) + "\n")
    print(f"{len(coins)} coins on the table")


if __name__ == "__main__":
    main()
