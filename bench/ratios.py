#!/usr/bin/python3
"""Ratios of benchmarks measured in one process, medians over interleaved launches.

Each launch runs the given benchmark executables in turn (A B A B ...), each once with
Google Benchmark's JSON output (and its random interleaving of the repetitions, so that ours
and the reference alternate inside the process). Per launch and per executable:
  --pair OURS=REFERENCE  the ratio ours/reference of the medians of cpu_time and real_time (in
                         seconds, whatever unit each reports) of every benchmark OURS/<args>
                         that has a REFERENCE/<args>;
  --counter NAME         the median of that user counter of every benchmark that has it.
Printed: per executable, the median over the launches with the smallest and largest value.

usage: bench/ratios.py [--launches 5] [--repetitions 3] [--filter REGEX] [--pair A=B ...]
                       [--counter C ...] EXECUTABLE [EXECUTABLE ...]
"""
import argparse
import json
import statistics
import subprocess
import sys


SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def seconds(b, key):
    """A benchmark's time in seconds, whatever unit it reports in."""
    return b[key] * SECONDS[b.get("time_unit", "ns")]


def run(executable, regex, repetitions):
    command = [executable, "--benchmark_format=json", "--benchmark_filter=" + regex]
    if repetitions > 1:
        command += ["--benchmark_repetitions=%d" % repetitions, "--benchmark_enable_random_interleaving=true"]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    per_name = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        per_name.setdefault(b["run_name"], []).append(b)
    return per_name


def split(run_name):
    function, _, rest = run_name.partition("/")
    return function, rest


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--launches", type=int, default=5)
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--filter", default=".")
    parser.add_argument("--pair", action="append", default=[])
    parser.add_argument("--counter", action="append", default=[])
    parser.add_argument("executables", nargs="+")
    args = parser.parse_args()
    pairs = [p.split("=", 1) for p in args.pair]

    # results[executable][key] = list of values, one per launch
    results = {e: {} for e in args.executables}
    for launch in range(args.launches):
        for executable in args.executables:
            per_name = run(executable, args.filter, args.repetitions)
            table = results[executable]
            for name, runs in per_name.items():
                function, rest = split(name)
                for ours, reference in pairs:
                    if function != ours:
                        continue
                    other = per_name.get(reference + ("/" + rest if rest else ""))
                    if not other:
                        continue
                    for key in ("cpu_time", "real_time"):
                        a = statistics.median(seconds(r, key) for r in runs)
                        b = statistics.median(seconds(r, key) for r in other)
                        table.setdefault((name, "%s/%s %s" % (ours, reference, key.split("_")[0])), []).append(a / b)
                for counter in args.counter:
                    values = [r[counter] for r in runs if counter in r]
                    if values:
                        table.setdefault((name, counter), []).append(statistics.median(values))
                for key in ("cpu_time", "real_time"):
                    table.setdefault((name, key), []).append(statistics.median(r[key] for r in runs))
        print("launch %d of %d done" % (launch + 1, args.launches), file=sys.stderr)

    for executable in args.executables:
        print("== %s (%d launches)" % (executable, args.launches))
        for (name, what), values in sorted(results[executable].items()):
            print("%-72s %-44s median %10.4g  [%.4g .. %.4g]" % (name, what, statistics.median(values), min(values),
                                                                  max(values)))


if __name__ == "__main__":
    main()
