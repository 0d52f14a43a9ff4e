#!/usr/bin/python3
"""The audio thread's block table: runs bench_measurements' OrderRecall (or reads its JSON output)
and prints, per sweep order and kind of block (the recall block, the waiting blocks that wake the
deconvolution thread and the others, the take-over block, the recording blocks), the median, the
99th percentile and the worst CPU time in microseconds, the wall time of that worst block, and
the share of the period (64 samples at 48 kHz) of the worst; with the load average before and
after the run and the blocks left out (CPU time above wall time); >25%: the blocks above a
quarter of the period; faults: the most minor page faults of one block; allocs: the allocations of
all the blocks of the kind.

usage: bench/measurements/block_table.py [--json FILE] [--filter REGEX] [--recalls N] [--save FILE] EXECUTABLE
"""
import argparse
import json
import os
import subprocess

KINDS = ("recall", "wake", "wait", "takeOver", "recording")
PERIOD_US = 64 / 48000.0 * 1e6


def load():
    return " ".join("%.1f" % x for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("executable", nargs="?")
    parser.add_argument("--json", help="the JSON output of an earlier run, instead of running")
    parser.add_argument("--filter", default="OrderRecall")
    parser.add_argument("--save", help="also writes the run's JSON output to this file")
    parser.add_argument("--recalls", type=int, help="recalls per order (default 16; p99 is below the worst from 100)")
    args = parser.parse_args()
    if args.json:
        with open(args.json) as f:
            data = json.load(f)
        print("from %s" % args.json)
    else:
        before = load()
        env = dict(os.environ)
        if args.recalls:
            env["KEL_BENCH_RECALLS"] = str(args.recalls)
        out = subprocess.run([args.executable, "--benchmark_format=json", "--benchmark_filter=" + args.filter],
                             check=True, capture_output=True, text=True, env=env).stdout
        data = json.loads(out)
        if args.save:
            with open(args.save, "w") as f:
                f.write(out)
        print("load average before: %s, after: %s" % (before, load()))
    print("%-6s %-10s %8s %8s %8s %8s %7s %7s %6s %6s %6s %5s" % (
        "order", "block", "median", "p99", "worst", "wall", "worst%", "blocks", ">25%", "faults", "allocs", "out"))
    for b in data["benchmarks"]:
        if "recallBlocks" not in b:
            continue
        order = b["name"].split("order:")[1].split("/")[0]
        for kind in KINDS:
            worst = b[kind + "CpuWorstUs"]
            print("%-6s %-10s %8.1f %8.1f %8.1f %8.1f %6.1f%% %7d %6d %6d %6d %5s" % (
                order, kind, b[kind + "CpuMedianUs"], b[kind + "CpuP99Us"], worst, b[kind + "WallAtWorstUs"],
                100.0 * worst / PERIOD_US, b[kind + "Blocks"], b.get(kind + "OverLimit", -1),
                b.get(kind + "Faults", -1), b.get(kind + "Allocations", -1),
                "%d" % b["leftOut"] if kind == KINDS[0] else ""))


if __name__ == "__main__":
    main()
