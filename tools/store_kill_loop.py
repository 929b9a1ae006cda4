#!/usr/bin/env python3
"""Kills the headless autoplay runner at random moments and checks the saved
best list after every kill.

    tools/store_kill_loop.py [--kettle build/kettle] [--kills 300] [--max-delay 1.2] [--seed 1]

Each child plays runs until it is killed (SIGKILL after a random delay). The
runs' scores are read from the child's "D/DesktopHost: ranking score N" lines, which
come just before the score is inserted. After each kill the best list in the
store file must be the list before the child plus some first scores of that
child inserted in order, and the backup must be a list that existed. Prints
the counts and exits non-zero on any torn list. Slow (a few minutes): not
part of the test run.
"""
import argparse
import os
import random
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

KEYS = ["KettleRockGlide_BestScore_Point_%d" % r for r in (1, 2, 3)]


def parse_store(path):
    """The store's ints by key, or None when the file is missing or damaged."""
    try:
        data = open(path, "rb").read()
    except OSError:
        return None
    if len(data) < 20 or data[:8] != b"KRGKVS01":
        return None
    count, payload = struct.unpack_from("<II", data, 8)
    if payload != len(data) - 20 or zlib.crc32(data[:16 + payload]) != struct.unpack_from("<I", data, 16 + payload)[0]:
        return None
    pos, values = 16, {}
    for _ in range(count):
        kind, klen = struct.unpack_from("<BI", data, pos)
        pos += 5
        key = data[pos:pos + klen].decode("utf-8", "replace")
        pos += klen
        size = {1: 1, 2: 4, 3: 4, 4: 8}.get(kind)
        if kind == 2:
            values[key] = struct.unpack_from("<i", data, pos)[0]
        if size is None:
            (slen,) = struct.unpack_from("<I", data, pos)
            size = 4 + slen
        pos += size
    return values


def best_list(values):
    return tuple(values.get(k, 0) for k in KEYS) if values is not None else None


def insert(lst, score):
    for r in range(3):
        if lst[r] < score:
            return tuple((list(lst[:r]) + [score] + list(lst[r:]))[:3])
    return lst


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kettle", default=os.path.join(os.path.dirname(__file__), "..", "build", "kettle"))
    ap.add_argument("--kills", type=int, default=300)
    ap.add_argument("--max-delay", type=float, default=1.2)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    folder = tempfile.mkdtemp(prefix="kettle_kill_")
    store = os.path.join(folder, "UserDefault.kvs")
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")

    current = (0, 0, 0)
    seen = {current}
    torn_main = torn_backup = damaged = 0
    saves_seen = 0
    start = time.time()
    for kill in range(args.kills):
        out = os.path.join(folder, "out.txt")
        with open(out, "wb") as sink:
            child = subprocess.Popen(["stdbuf", "-oL", "-eL", args.kettle, "--headless", "--autoplay",
                                      "--runs", "1000000", "--seed", str(rng.randrange(1 << 32)),
                                      "--writable-dir", folder],
                                     stdout=sink, stderr=subprocess.STDOUT, env=env)
            time.sleep(rng.uniform(0.05, args.max_delay))
            child.send_signal(signal.SIGKILL)
            child.wait()
        text = open(out, "rb").read().decode("utf-8", "replace")
        scores = [int(s) for s in re.findall(r"ranking score (-?\d+)", text)]
        saves_seen += len(scores)
        reachable = [current]
        for s in scores:
            reachable.append(insert(reachable[-1], s))
        main_list = best_list(parse_store(store)) if os.path.exists(store) else current
        if main_list is None:
            damaged += 1
        else:
            if main_list not in reachable:
                torn_main += 1
                print("kill %d: torn list %s from %s with scores %s" % (kill, main_list, current, scores))
            current = main_list  # later kills start from what the player now has
        seen.update(reachable)
        seen.add(current)
        backup = best_list(parse_store(store + ".bak"))
        if backup is not None and backup not in seen:
            torn_backup += 1
            print("kill %d: torn backup %s" % (kill, backup))
    print("kills %d, scores reported %d, torn lists %d, torn backups %d, damaged files %d, %.0f s, last list %s"
          % (args.kills, saves_seen, torn_main, torn_backup, damaged, time.time() - start, current))
    return 1 if torn_main or torn_backup or damaged else 0


if __name__ == "__main__":
    sys.exit(main())
