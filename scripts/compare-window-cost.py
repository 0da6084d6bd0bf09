#!/usr/bin/env python3
"""Compares the window's cost in a host between builds of the VST3, in fresh processes.

    xvfb-run -a python3 scripts/compare-window-cost.py MODE ROUNDS NAME=BUNDLE NAME=BUNDLE ...

MODE is open (the first open: create, attach and first paint), rest-silence or rest-busy (the
share of a core with the window open and at rest, without or with output). Each round runs every
bundle once, in turn, the order reversed every other round, through editor_host_bench's child
modes. A bundle is a Morthwick.vst3 folder. The first NAME is the base: every other build is given
as its differences from the base in the same round (median, 20 % trimmed mean and a bootstrap 90 %
interval of that mean), so a machine that slows down for a while weighs on both sides.
The host is the benchmark of this checkout's Release build unless EDITOR_HOST_BENCH names another.
"""

import os
import random
import statistics
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
bench = os.environ.get(
    "EDITOR_HOST_BENCH",
    os.path.join(root, "build/release/bench/editor_host_bench_artefacts/Release/editor_host_bench"),
)


def measure(mode, bundle):
    args = [bench, "--plugin=" + bundle, "--seconds=6"]
    if mode == "open":
        args.append("--child=open")
    else:
        args += ["--child=rest", "--window=editor"] + (["--busy"] if mode == "rest-busy" else [])
    try:
        output = subprocess.run(args, capture_output=True, text=True, timeout=120).stdout
    except subprocess.TimeoutExpired:
        return None
    for line in output.splitlines():
        if line.startswith("RESULT "):
            return {k: float(v) for k, v in (pair.split("=") for pair in line[7:].split())}
    return None


def trimmed_mean(values, cut=0.2):
    values = sorted(values)
    k = int(len(values) * cut)
    return statistics.mean(values[k : len(values) - k] if len(values) > 2 * k else values)


def main():
    if len(sys.argv) < 5 or sys.argv[1] not in ("open", "rest-silence", "rest-busy"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, rounds = sys.argv[1], int(sys.argv[2])
    builds = [spec.split("=", 1) for spec in sys.argv[3:]]
    rows = []  # one dict per round: name -> result
    for r in range(rounds):
        results = {}
        for name, bundle in builds if r % 2 == 0 else reversed(builds):
            results[name] = measure(mode, bundle)
        if all(results.values()):
            rows.append(results)
        print("round", r, " ".join("%s %s" % (n, v) for n, v in results.items()), flush=True)
    if not rows:
        print("nothing was measured (is there a display, and is the bundle built?)")
        return 1
    base = builds[0][0]
    random.seed(1)
    for key in rows[0][base]:
        for name, _ in builds:
            values = [row[name][key] for row in rows]
            line = "%-20s %-10s median %9.2f" % (key, name, statistics.median(values))
            if name != base:
                d = [row[name][key] - row[base][key] for row in rows]
                boots = sorted(trimmed_mean(random.choices(d, k=len(d))) for _ in range(2000))
                line += "   against %s: median %+8.2f trimmed %+8.2f  90%% [%+8.2f, %+8.2f]" % (
                    base, statistics.median(d), trimmed_mean(d), boots[100], boots[1899])
            print(line)
    print("rounds measured:", len(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
