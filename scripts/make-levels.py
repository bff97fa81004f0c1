#!/usr/bin/env python3
"""Writes the throw levels assets/LevelsPrefab/Level<N>.json from the table below.

Every throw level shares one frame: throwers stand along +z from z 0, the
exchange machine stands after the last thrower and the last player fires the
coins from z 70, where the bonus shot lands on the coin machine of the game
scene. A level lists its throwers (x, z), the spinner blocks between them
(gates with operation, amount and width; sway of the block), obstacles with
counts and bots (standing or walking).

Run it after changing the table, then `discrelay --check assets/LevelsPrefab/*.json`.
"""
import json
import os

FIRE_Z = 70
GOOD = [0.2, 0.8, 0.3, 1]
BAD = [0.9, 0.3, 0.25, 1]
OPS = {"+": "ADD", "-": "SUB", "x": "MUL", "/": "DIV"}


def label(text, pos, size=1.2):
    return {"name": "Label", "position": pos,
            "components": [{"type": "TextLabel", "text": text, "fontSize": size, "color": [1, 1, 1, 1]}]}


def block(path, name, x, z, gates, sway=1.0, last=False):
    """gates: list of (op, amount, local x, width)."""
    full = path + "/" + name
    children = []
    left = min(g[2] - g[3] / 2 for g in gates)
    right = max(g[2] + g[3] / 2 for g in gates)
    for i, (op, amount, gx, width) in enumerate(gates):
        gname = "Gate%d" % i
        good = op in "+x"
        children.append({
            "name": gname, "tag": "Untagged", "position": [gx, 3, 0],
            "components": [
                {"type": "ItemPartData", "Mainblock": {"ref": full}, "opertaion": OPS[op], "Amount": amount,
                 "Amounttxt": {"ref": full + "/" + gname + "/Label"}},
                {"type": "BoxCollider", "isTrigger": True, "size": [width, 6, 0.6]}],
            "children": [
                {"name": "Mesh", "components": [{"type": "MeshRenderer", "mesh": "Box",
                                                 "baseColor": GOOD if good else BAD, "opacity": 0.45}],
                 "scale": [width - 0.1, 6, 0.1]},
                label("", [0, 1.5, -0.3])]})
    children.append({"name": "Base", "components": [{"type": "MeshRenderer", "mesh": "Box",
                                                     "baseColor": [0.3, 0.3, 0.35, 1]}],
                     "scale": [right - left + 0.6, 0.4, 0.8], "position": [(left + right) / 2, 0.2, 0]})
    children.append({"name": "Count", "position": [0, 0.9, -1.2],
                     "components": [{"type": "TextLabel", "text": "", "fontSize": 0.6, "color": [1, 1, 1, 1]}]})
    comps = [{"type": "SpinnerBlock", "CurrentTotalAmount": 2, "DTA": {"ref": full},
              "StackCountText": {"ref": full + "/Count"}}]
    if last:
        comps[0]["isLastBlock"] = True
    if sway:
        comps.append({"type": "TweenAnimation", "animationType": "LocalMove", "endValueV3": [sway, 0, 0],
                      "duration": 1.6, "loops": -1, "loopType": "Yoyo", "isRelative": True,
                      "easeType": "InOutSine"})
    return {"name": name, "components": comps, "children": children, "position": [x - sway / 2, 0, z]}


def obstacle(path, name, x, z, amount, width=3):
    full = path + "/" + name
    return {"name": name, "position": [x, 1.5, z],
            "components": [{"type": "ItemObstacle", "Amount": amount, "Amounttxt": {"ref": full + "/Label"}},
                           {"type": "BoxCollider", "isTrigger": True, "size": [width, 3, 1]}],
            "children": [{"name": "Mesh", "components": [{"type": "MeshRenderer", "mesh": "Box",
                                                          "baseColor": [0.8, 0.2, 0.2, 1]}],
                          "scale": [width, 3, 1]},
                         label(str(amount) if amount > 0 else "X", [0, 0, -0.6])]}


def bot(path, name, x, z, walking):
    full = path + "/" + name + "/Bot"
    return {"name": name, "position": [x, 0, z], "children": [{
        "name": "Bot",
        "components": [
            {"type": "Animator", "controller": {
                "states": [{"name": "Walk", "length": 1}, {"name": "LJump", "length": 0.8, "loop": False},
                           {"name": "RJump", "length": 0.8, "loop": False}],
                "parameters": [{"name": "Blend", "type": "Float"}, {"name": "LJump", "type": "Trigger"},
                               {"name": "RJump", "type": "Trigger"}],
                "transitions": [{"from": "Walk", "to": "LJump", "trigger": "LJump", "duration": 0.1},
                                {"from": "Walk", "to": "RJump", "trigger": "RJump", "duration": 0.1}]}},
            {"type": "Rigidbody", "isKinematic": False, "useGravity": False, "mass": 1, "drag": 3},
            {"type": "SphereCollider", "isTrigger": True, "radius": 2, "center": [0, 1, 0]},
            {"type": "AiBot", "pAnimator": {"ref": full}, "botTypeIndex": 1 if walking else 0,
             "rb": {"ref": full}, "localMovementX": 4, "localMovementXTime": 2.5}],
        "children": [
            {"name": "Mesh", "components": [{"type": "MeshRenderer", "mesh": "Capsule",
                                             "baseColor": [0.85, 0.35, 0.2, 1] if walking else [0.6, 0.2, 0.6, 1]}],
             "scale": [1, 1, 1], "position": [0, 1, 0]},
            {"name": "Catch", "position": [0, 1, 0],
             "components": [{"type": "BoxCollider", "isTrigger": True, "size": [1.2, 2, 1.2]},
                            {"type": "TriggerChecker", "myBot": {"ref": full}}]}]}]}


def coin_icon(name, pos, diameter, color):
    """A coin of one kind standing beside its count, its face turned to the exchange camera."""
    return {"name": name, "position": pos, "rotation": [-65, 0, 0],
            "components": [{"type": "MeshRenderer", "mesh": "Cylinder", "baseColor": color, "castShadows": False}],
            "scale": [diameter, 0.05, diameter]}


def machine(z):
    def text(name, pos, size, t=""):
        return {"name": name, "position": pos,
                "components": [{"type": "TextLabel", "text": t, "fontSize": size, "faceCamera": True}]}
    box = lambda name, color, active=True: dict(
        {"name": name, "position": [0, 1.5, 0],
         "components": [{"type": "MeshRenderer", "mesh": "Box", "baseColor": color}]},
        **({} if active else {"active": False}))
    return {"name": "Machine", "position": [0, 0.5, z],
            "components": [{"type": "MeshRenderer", "mesh": "Box", "baseColor": [0.45, 0.45, 0.55, 1]}],
            "children": [box("Before", [0.8, 0.2, 0.2, 1]), box("After", [0.2, 0.8, 0.2, 1], False),
                         text("DiscCount", [0, 3, 0], 0.8, "0"), text("DiscCount2", [-2, 3, 0], 0.6),
                         text("LargeCoinCount", [2, 3.6, 0], 0.5), text("MedCoinCount", [2, 3, 0], 0.5),
                         text("SmmalCoinCount", [2, 2.4, 0], 0.5),
                         text("DiscWord", [-2, 2.45, 0], 0.3, "discs"),
                         coin_icon("LargeCoinIcon", [1.35, 3.6, 0], 0.5, [1, 0.82, 0.2, 1]),
                         coin_icon("MedCoinIcon", [1.35, 3, 0], 0.42, [0.78, 0.8, 0.85, 1]),
                         coin_icon("SmallCoinIcon", [1.35, 2.4, 0], 0.34, [0.8, 0.5, 0.25, 1]),
                         {"name": "CoinInst", "position": [0, 2, -1.5]},
                         {"name": "CoinCollect", "position": [0, 1, -1]}]}


def level(number, start, throwers, machine_z, course):
    spots = [{"name": "Spot%d" % i, "position": [x, 0, z]} for i, (x, z) in enumerate(throwers)]
    spots.append({"name": "Spot%d" % len(throwers), "position": [0, 0, FIRE_Z]})
    refs = lambda names: [{"ref": n} for n in names]
    return {
        "name": "Level%d" % number,
        "components": [
            {"type": "LevelDetails", "playerList": refs("Spots/" + s["name"] for s in spots),
             "playerParent": {"ref": "Spots"}, "LastWall": {"ref": "LastWall"}, "StartingDiscCount": start,
             "LastCoinFirePosition": {"ref": "LastCoinFirePosition"},
             "MachineObjects": refs(["Machine/Before", "Machine/After"]),
             "DiscCount": {"ref": "Machine/DiscCount"}, "LargeCoinCount": {"ref": "Machine/LargeCoinCount"},
             "MedCoinCount": {"ref": "Machine/MedCoinCount"}, "SmmalCoinCount": {"ref": "Machine/SmmalCoinCount"},
             "DiscCount2": {"ref": "Machine/DiscCount2"}, "coinInstPosMachine": {"ref": "Machine/CoinInst"},
             "coinCollectPosMachine": {"ref": "Machine/CoinCollect"}, "MachineTrans": {"ref": "Machine"}},
            {"type": "LevelData", "LevelSpinnerBlock": [], "WinParticles": [], "LocalUpAmount": [0, 20, 0],
             "LocalUptime": 0.5}],
        "children": [
            {"name": "Spots", "children": spots},
            {"name": "Ground", "position": [0, -0.5, (FIRE_Z + 6 - 8) / 2], "scale": [16, 1, FIRE_Z + 14],
             "components": [{"type": "MeshRenderer", "mesh": "Box", "baseColor": [0.55, 0.8, 0.45, 1]}]},
            machine(machine_z),
            {"name": "LastCoinFirePosition", "position": [0, 0, FIRE_Z]},
            {"name": "LastWall", "position": [0, 2, 135]},
            {"name": "Course", "children": course}]}


C = "Course"
# Gate sets: (op, amount, local x, width)
two = lambda a, b, w=5: [(a[0], a[1], -w / 2, w), (b[0], b[1], w / 2, w)]
three = lambda a, b, c, w=4: [(a[0], a[1], -w, w), (b[0], b[1], 0, w), (c[0], c[1], w, w)]

LEVELS = {
    # 1: one choice per throw, a good and a bad gate.
    1: dict(start=5, throwers=[(0, 0), (0, 20)], machine_z=44, course=[
        block(C, "BlockA", -1.7, 10, two(("-", 5), ("x", 2))),
        block(C, "BlockLast", 3.3, 32, two(("+", 6), ("-", 3)), last=True)]),
    # 2: both first gates help, one more; the last block hides a trap.
    2: dict(start=5, throwers=[(0, 0), (0, 18)], machine_z=40, course=[
        block(C, "BlockA", 0.8, 9, two(("+", 3), ("x", 2))),
        block(C, "BlockLast", 0.8, 29, two(("x", 3), ("-", 12)), last=True)]),
    # 3: subtract and divide traps, four players.
    3: dict(start=6, throwers=[(0, 0), (-1, 15), (1, 30)], machine_z=48, course=[
        block(C, "BlockA", 0.3, 7.5, two(("/", 2), ("x", 2))),
        block(C, "BlockB", 0.8, 22.5, two(("x", 2), ("-", 8))),
        block(C, "BlockLast", 1.3, 39, two(("-", 10), ("x", 3)), last=True)]),
    # 5: an obstacle with a count in front of the big gate.
    5: dict(start=6, throwers=[(0, 0), (0, 15), (0, 30)], machine_z=48, course=[
        block(C, "BlockA", 0.8, 8, two(("+", 2), ("x", 3))),
        obstacle(C, "ObstacleA", 3.5, 5, 4),
        block(C, "BlockB", 0.8, 23, two(("-", 20), ("x", 2))),
        block(C, "BlockLast", 0.8, 39, two(("+", 5), ("x", 2)), last=True)]),
    # 6: a standing bot guards the tempting gate; three-gate blocks.
    6: dict(start=5, throwers=[(0, 0), (0, 15), (0, 30)], machine_z=48, course=[
        block(C, "BlockA", 0.8, 9, three(("+", 2), ("x", 2), ("+", 6)), sway=0.8),
        bot(C, "BotA", 5.3, 6.5, False),
        block(C, "BlockB", 0.8, 24, three(("-", 12), ("x", 3), ("/", 2)), sway=0.8),
        block(C, "BlockLast", 0.8, 39, two(("x", 2), ("-", 6)), last=True)]),
    # 7: five players; a walking bot; the good gate off the straight line.
    7: dict(start=5, throwers=[(0, 0), (2, 14), (0, 28), (-2, 42)], machine_z=56, course=[
        block(C, "BlockA", 1.6, 7, two(("+", 4), ("x", 2))),
        block(C, "BlockB", 1.8, 21, two(("-", 6), ("x", 2))),
        bot(C, "BotWander", 5, 26, True),
        block(C, "BlockC", -0.2, 35, two(("x", 2), ("/", 2))),
        block(C, "BlockLast", -1.2, 49, two(("+", 8), ("-", 9)), last=True)]),
    # 9: obstacles with counts on both sides and a divide trap.
    9: dict(start=8, throwers=[(0, 0), (0, 14), (0, 28), (0, 42)], machine_z=56, course=[
        block(C, "BlockA", 0.8, 8, two(("x", 2), ("/", 4))),
        obstacle(C, "ObstacleA", -2.5, 4, 3),
        block(C, "BlockB", 0.8, 22, two(("-", 12), ("+", 5))),
        block(C, "BlockC", 0.8, 36, three(("x", 2), ("/", 2), ("+", 3))),
        obstacle(C, "ObstacleC", -3.5, 32, 5),
        block(C, "BlockLast", 0.8, 50, two(("x", 2), ("-", 20)), last=True)]),
    # 10: bots on the course, bent throws around them.
    10: dict(start=6, throwers=[(0, 0), (-2, 14), (2, 28), (0, 42)], machine_z=56, course=[
        block(C, "BlockA", -0.2, 8, two(("x", 3), ("-", 5))),
        bot(C, "BotA", 2.5, 11.5, False),
        block(C, "BlockB", 0.8, 21, two(("/", 2), ("x", 2))),
        bot(C, "BotWanderB", -4, 17, True),
        block(C, "BlockC", 1.8, 35, two(("+", 6), ("x", 2))),
        block(C, "BlockLast", 0.8, 50, two(("-", 15), ("+", 10)), last=True)]),
    # 11: six players, mixed pieces.
    11: dict(start=5, throwers=[(0, 0), (0, 12), (0, 24), (0, 36), (0, 48)], machine_z=59, course=[
        block(C, "BlockA", 0.8, 6, two(("+", 3), ("x", 2)), sway=0.8),
        block(C, "BlockB", 0.8, 18, three(("-", 4), ("x", 2), ("+", 2)), sway=0.6),
        obstacle(C, "ObstacleB", 4.5, 15, 2),
        block(C, "BlockC", 0.8, 30, two(("/", 3), ("+", 5)), sway=0.8),
        block(C, "BlockD", 0.8, 42, two(("x", 2), ("-", 10)), sway=0.8),
        bot(C, "BotD", -4.5, 39, True),
        block(C, "BlockLast", 0.8, 54, two(("+", 4), ("/", 2)), sway=0.8, last=True)]),
    # 12: heavy traps: a wrong gate ends the level.
    12: dict(start=6, throwers=[(0, 0), (0, 12), (0, 24), (0, 36), (0, 48)], machine_z=59, course=[
        block(C, "BlockA", 0.8, 6, two(("x", 2), ("-", 6)), sway=0.8),
        block(C, "BlockB", 0.8, 18, two(("/", 5), ("x", 2)), sway=0.8),
        block(C, "BlockC", 0.8, 30, three(("-", 30), ("x", 2), ("-", 30)), sway=0.6),
        obstacle(C, "ObstacleC", 0.8, 27, 3, 2),
        block(C, "BlockD", 0.8, 42, two(("+", 6), ("/", 6)), sway=0.8),
        block(C, "BlockLast", 0.8, 54, two(("-", 40), ("x", 2)), sway=0.8, last=True)]),
    # 13: bent throws around obstacles and bots.
    13: dict(start=6, throwers=[(0, 0), (1.5, 12), (-1.5, 24), (1.5, 36), (0, 48)], machine_z=59, course=[
        block(C, "BlockA", 1.5, 6, two(("x", 2), ("+", 3)), sway=0.8),
        obstacle(C, "ObstacleA", 2, 3, 0, 1.5),
        block(C, "BlockB", 0.8, 18, two(("+", 4), ("x", 2)), sway=0.8),
        bot(C, "BotB", 4.5, 15, False),
        block(C, "BlockC", 0.8, 30, two(("x", 2), ("-", 9)), sway=0.8),
        obstacle(C, "ObstacleC", -1, 27, 4, 2),
        block(C, "BlockD", 1.5, 42, two(("/", 2), ("+", 8)), sway=0.8),
        bot(C, "BotWanderD", -4, 39, True),
        block(C, "BlockLast", 0.8, 54, two(("x", 2), ("+", 5)), sway=0.8, last=True)]),
    # 14: the finale worth aiming at: a long chain that pays in large coins.
    14: dict(start=6, throwers=[(0, 0), (0, 12), (0, 24), (0, 36), (0, 48)], machine_z=59, course=[
        block(C, "BlockA", 0.8, 6, three(("+", 4), ("x", 2), ("-", 5)), sway=0.6),
        block(C, "BlockB", 0.8, 18, two(("x", 2), ("/", 2)), sway=0.8),
        bot(C, "BotWanderB", 4.5, 15, True),
        block(C, "BlockC", 0.8, 30, two(("-", 8), ("x", 2)), sway=0.8),
        obstacle(C, "ObstacleC", 4, 27, 3, 2),
        block(C, "BlockD", 0.8, 42, three(("/", 3), ("+", 10), ("x", 2)), sway=0.6),
        block(C, "BlockLast", 0.8, 54, two(("x", 2), ("-", 30)), sway=0.8, last=True)]),
}

if __name__ == "__main__":
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "LevelsPrefab")
    for n, design in LEVELS.items():
        with open(os.path.join(root, "Level%d.json" % n), "w") as f:
            json.dump(level(n, **design), f, indent=1)
            f.write("\n")
    print("wrote %d levels" % len(LEVELS))
