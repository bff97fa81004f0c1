#!/usr/bin/env python3
"""Prints the figures of a sound render made with `discrelay --audio-out FILE.wav`.

usage: scripts/audio-figures.py RENDER.wav [--trace TRACE.jsonl] [--dump DUMP.json]
                                [--from S] [--to S] [--silence DBFS] [--json]

Always, over the render (or the part between --from and --to seconds):
  - loudness: the RMS of every 100 ms window (loudest, median), the peak, in dBFS;
  - silence: the share of 50 ms windows quieter than --silence (default -60 dBFS).
With --dump (the run's --dump file): the share of 10 ms buffers in which the
master limiter took more than 1 dB off.
With --trace (the run's --trace file):
  - the sound lines counted by name;
  - per sound name, the spectral centroid of its occurrences that no other
    traced sound overlaps, and for "arrive" the share of its energy above
    300 Hz (music and a volley's swell are not traced: render with the music
    switch off to measure effects alone);
  - silence again, counted only while the level is played (from the state
    PLAYING to the end of the level).
Standard library only. Exit status 0, or 2 for a file that cannot be read.
"""
import argparse
import cmath
import json
import math
import struct
import sys

RATE = 48000
# How long each traced sound rings, in seconds: the window its centroid is measured over.
RING = {
    "throw": 0.18, "gate": 0.16, "arrive": 0.16, "hit": 0.16, "clink": 0.35, "drop": 0.30,
    "wall": 0.40, "win": 0.70, "gameover": 0.90, "tick": 0.03, "pickup": 0.12, "fire": 0.12,
    "target": 0.20, "door": 0.59, "doorfail": 0.45, "slot": 1.60, "reel": 0.18, "pile": 0.80,
    "land": 0.12,
}


def read_wav(path):
    """Mono samples in [-1, 1] (the channels averaged) and the sample rate."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a RIFF WAVE file")
    pos, fmt, pcm = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif cid == b"data":
            pcm = body
        pos += 8 + size + (size & 1)
    if not fmt or pcm is None:
        raise ValueError("no fmt or data chunk")
    kind, channels, rate, _, _, bits = fmt
    if kind != 1 or bits != 16:
        raise ValueError("only 16-bit PCM is read")
    count = len(pcm) // (2 * channels)
    values = struct.unpack("<%dh" % (count * channels), pcm[:count * channels * 2])
    if channels == 1:
        mono = [v / 32768.0 for v in values]
    else:
        mono = [sum(values[i:i + channels]) / (32768.0 * channels) for i in range(0, len(values), channels)]
    return mono, rate, channels


def db(x):
    return 20 * math.log10(x) if x > 0 else -math.inf


def window_rms(samples, start, length):
    part = samples[start:start + length]
    return math.sqrt(sum(v * v for v in part) / len(part)) if part else 0.0


def fft(a):
    """Iterative radix-2 FFT of a list whose length is a power of two."""
    n = len(a)
    a = list(a)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j ^= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    size = 2
    while size <= n:
        w = cmath.exp(-2j * math.pi / size)
        half = size // 2
        for start in range(0, n, size):
            wk = 1
            for k in range(start, start + half):
                u, v = a[k], a[k + half] * wk
                a[k], a[k + half] = u + v, u - v
                wk *= w
        size <<= 1
    return a


def spectrum(part, rate):
    """(centroid in Hz, share of energy above 300 Hz) of a piece under a Tukey
    window: flat but for 5 % tapers at each end, so a sound's attack at the
    start of its window keeps its weight."""
    n = 1
    while n < len(part):
        n <<= 1
    m = len(part)
    taper = max(1, m // 20)

    def weight(i):
        edge = min(i, m - 1 - i)
        return 0.5 - 0.5 * math.cos(math.pi * edge / taper) if edge < taper else 1.0

    windowed = [part[i] * weight(i) for i in range(m)]
    bins = fft(windowed + [0.0] * (n - m))
    total = weighted = high = 0.0
    for k in range(1, n // 2):
        p = abs(bins[k]) ** 2
        f = k * rate / n
        total += p
        weighted += p * f
        if f > 300:
            high += p
    return (weighted / total, high / total) if total > 0 else (0.0, 0.0)


def silent_share(samples, rate, start, end, floor_db):
    win = rate // 20
    windows = silent = 0
    for s in range(start, max(start, end - win + 1), win):
        windows += 1
        if db(window_rms(samples, s, win)) < floor_db:
            silent += 1
    return silent / windows if windows else 0.0, windows


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("wav")
    ap.add_argument("--trace")
    ap.add_argument("--dump")
    ap.add_argument("--from", dest="start", type=float, default=0.0)
    ap.add_argument("--to", dest="end", type=float)
    ap.add_argument("--silence", type=float, default=-60.0)
    ap.add_argument("--json", action="store_true", help="print the figures as one JSON object")
    args = ap.parse_args()

    try:
        samples, rate, channels = read_wav(args.wav)
    except (OSError, ValueError, struct.error) as e:
        print("audio-figures: %s: %s" % (args.wav, e), file=sys.stderr)
        return 2
    first = int(args.start * rate)
    last = len(samples) if args.end is None else min(len(samples), int(args.end * rate))
    out = {"seconds": round(len(samples) / rate, 3), "rate": rate, "channels": channels}

    tenth = rate // 10
    rms = [db(window_rms(samples, s, tenth)) for s in range(first, last - tenth + 1, tenth)]
    finite = sorted(r for r in rms if r > -math.inf)
    out["rms100msMaxDb"] = round(max(finite), 2) if finite else None
    out["rms100msMedianDb"] = round(finite[len(finite) // 2], 2) if finite else None
    peak = max((abs(v) for v in samples[first:last]), default=0.0)
    out["peakDb"] = round(db(peak), 2) if peak > 0 else None
    share, windows = silent_share(samples, rate, first, last, args.silence)
    out["silentShare50ms"] = round(share, 4)
    out["windows50ms"] = windows

    if args.dump:
        with open(args.dump) as f:
            audio = json.load(f).get("audio")
        if audio and audio.get("buffers"):
            out["limiterOver1dBShare"] = round(audio["limitedOver1dB"] / audio["buffers"], 4)
            out["limiterBuffers"] = audio["buffers"]

    if args.trace:
        lines = []
        with open(args.trace) as f:
            for text in f:
                if text.strip():
                    lines.append(json.loads(text))
        sounds = [l for l in lines if l.get("kind") == "sound"]
        counts = {}
        for l in sounds:
            counts[l["name"]] = counts.get(l["name"], 0) + 1
        out["soundLines"] = dict(sorted(counts.items()))
        # A sound of frame k starts in the audio rendered after that frame's update.
        frame_dt = next((l["t"] / l["frame"] for l in lines if l.get("frame")), 1 / 60)
        starts = [(max(0.0, l["t"] - frame_dt), l["name"]) for l in sounds]
        per = {}
        for i, (t, name) in enumerate(starts):
            ring = RING.get(name, 0.2)
            if any(j != i and t - 0.05 < u < t + ring for j, (u, _) in enumerate(starts)):
                continue
            found = per.setdefault(name, [])
            if len(found) >= 12:
                continue
            a = int(t * rate)
            part = samples[a:a + int(ring * rate)]
            if len(part) < 64 or max(abs(v) for v in part) < 1e-4:
                continue
            found.append(spectrum(part, rate))
        # How far each start lifts the mix: the first 60 ms against the 300 ms before it.
        lifts = {}
        for t, name in starts:
            a = int(t * rate)
            before = window_rms(samples, max(0, a - int(0.32 * rate)), int(0.3 * rate))
            after = window_rms(samples, a, int(0.06 * rate))
            if before > 0 and after > 0:
                lifts.setdefault(name, []).append(db(after) - db(before))
        effects = {}
        for name in sorted(set(per) | set(lifts)):
            found = per.get(name, [])
            entry = {"isolated": len(found)}
            if name in lifts:
                ups = sorted(lifts[name])
                entry["liftDbMedian"] = round(ups[len(ups) // 2], 1)
                entry["liftDbLeast"] = round(ups[0], 1)
            if not found:
                effects[name] = entry
                continue
            cents = sorted(c for c, _ in found)
            entry["centroidHz"] = round(cents[len(cents) // 2])
            if name == "arrive":
                highs = sorted(h for _, h in found)
                entry["shareAbove300Hz"] = round(highs[len(highs) // 2], 3)
            effects[name] = entry
        out["effects"] = effects
        states = [(l["t"], l["value"]) for l in lines if l.get("kind") == "state"]
        play_from = next((t for t, v in states if v == "PLAYING"), None)
        if play_from is not None:
            play_to = next((t for t, v in states if t > play_from and v in ("COMPLETED", "OVER")), None)
            a = int(play_from * rate)
            b = len(samples) if play_to is None else int(play_to * rate)
            share, windows = silent_share(samples, rate, a, b, args.silence)
            out["silentShareWhilePlaying"] = round(share, 4)
            out["playingSeconds"] = round((b - a) / rate, 2)

    if args.json:
        print(json.dumps(out, indent=1))
        return 0
    for key, value in out.items():
        if key == "effects":
            for name, e in value.items():
                text = "effect %-9s" % name
                if "centroidHz" in e:
                    text += " centroid %5d Hz over %2d isolated" % (e["centroidHz"], e["isolated"])
                else:
                    text += " centroid     - (never isolated)       "
                if "liftDbMedian" in e:
                    text += "  lifts the mix %+5.1f dB (least %+5.1f)" % (e["liftDbMedian"], e["liftDbLeast"])
                if "shareAbove300Hz" in e:
                    text += "  energy above 300 Hz %.1f %%" % (100 * e["shareAbove300Hz"])
                print(text)
        else:
            print("%s: %s" % (key, value))
    return 0


if __name__ == "__main__":
    sys.exit(main())
