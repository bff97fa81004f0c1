#!/usr/bin/env python3
"""Checks scripts/audio-figures.py on renders made here with known figures.

Run: scripts/test-audio-figures.py. Prints one line per failed check and
'N passed, N failed'; exits 1 when any check fails.
"""
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "audio-figures.py")
RATE = 48000


def write_wav(path, left, right=None):
    right = left if right is None else right
    frames = b"".join(struct.pack("<hh", round(a * 32767), round(b * 32767)) for a, b in zip(left, right))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVEfmt ")
        f.write(struct.pack("<IHHIIHH", 16, 1, 2, RATE, RATE * 4, 4, 16))
        f.write(b"data" + struct.pack("<I", len(frames)) + frames)


def tone(hz, seconds, peak):
    return [peak * math.sin(2 * math.pi * hz * i / RATE) for i in range(int(seconds * RATE))]


def run(args):
    p = subprocess.run([sys.executable, SCRIPT] + args + ["--json"], capture_output=True, text=True)
    return p.returncode, (json.loads(p.stdout) if p.returncode == 0 else p.stderr)


def main():
    passed, failed = 0, 0

    def check(what, ok):
        nonlocal passed, failed
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAILED: " + what)

    with tempfile.TemporaryDirectory() as d:
        # Half a second of a 1 kHz tone at -20 dBFS peak, then half a second of silence.
        wav = os.path.join(d, "tone.wav")
        write_wav(wav, tone(1000, 0.5, 0.1) + [0.0] * (RATE // 2))
        trace = os.path.join(d, "trace.jsonl")
        with open(trace, "w") as f:
            for line in (
                {"frame": 1, "t": 0.02, "kind": "state", "value": "PLAYING"},
                {"frame": 1, "t": 0.02, "kind": "sound", "name": "tick", "pitch": 1.0},
                {"frame": 50, "t": 1.0, "kind": "state", "value": "COMPLETED"},
            ):
                f.write(json.dumps(line) + "\n")
        dump = os.path.join(d, "dump.json")
        with open(dump, "w") as f:
            json.dump({"audio": {"frames": RATE, "buffers": 100, "limitedOver1dB": 3}}, f)

        code, out = run([wav, "--trace", trace, "--dump", dump])
        check("a readable render exits 0: %s" % out, code == 0)
        if code == 0:
            check("peak of a -20 dBFS tone", abs(out["peakDb"] + 20) < 0.05)
            check("the loudest 100 ms of a sine is 3 dB under its peak", abs(out["rms100msMaxDb"] + 23.01) < 0.05)
            check("half the 50 ms windows are silent", abs(out["silentShare50ms"] - 0.5) < 0.03)
            check("the limiter's share comes from the dump", out["limiterOver1dBShare"] == 0.03)
            check("sound lines counted", out["soundLines"] == {"tick": 1})
            tick = out["effects"].get("tick", {})
            check("a lone 1 kHz tick is centred at 1 kHz: %s" % tick, abs(tick.get("centroidHz", 0) - 1000) < 30)
            check("silence while playing", abs(out["silentShareWhilePlaying"] - 0.5) < 0.05)

        # A window of the render: the tone's part alone is not silent.
        code, out = run([wav, "--from", "0", "--to", "0.5"])
        check("--from/--to pick the tone", code == 0 and out["silentShare50ms"] == 0)

        # A low knock has little energy above 300 Hz; an arrival measures it.
        low = os.path.join(d, "low.wav")
        write_wav(low, tone(150, 0.16, 0.2) + [0.0] * RATE)
        low_trace = os.path.join(d, "low.jsonl")
        with open(low_trace, "w") as f:
            f.write(json.dumps({"frame": 1, "t": 0.02, "kind": "sound", "name": "arrive", "pitch": 1.0}) + "\n")
        code, out = run([low, "--trace", low_trace])
        arrive = out["effects"]["arrive"] if code == 0 else {}
        check("a 150 Hz arrival has under 10 %% above 300 Hz: %s" % arrive, arrive.get("shareAbove300Hz", 1) < 0.1)

        # Files it cannot read end with status 2 and a message naming them.
        bad = os.path.join(d, "bad.wav")
        with open(bad, "wb") as f:
            f.write(b"not a wave")
        for path in (bad, os.path.join(d, "missing.wav")):
            p = subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True)
            check("unreadable %s: exit 2 and its name" % path, p.returncode == 2 and path in p.stderr)

    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
