#!/usr/bin/python3
"""The calibration's arrival warnings against the truth, from outside: every loudspeaker of the
grid is one whole calibration run through maxsim (build it in Release), and each reading is
classed against the room's delay.

    maxsim_grid.py --maxsim PATH --object PATH [--per-cell N] [--seed S] [--jobs J]
                   [--orders 12-18] [--rates 44100,48000,96000] [--csv FILE]

The grid samples the edge of the response window on purpose: for every order and rate, delays
from L-40 to L+600 samples (L = 2^order; half of them within 40 samples of L), and a fifth of the
loudspeakers inside the window, with noise from -70 to -15 dB (a quarter at -70 dB), gains from
0.02 to 1.2, vectors from 32 to 1024, up to two reflections weaker than the direct sound and
some "@mc 1" boxes. The runs are deterministic: the order is set by "@initwith" (at creation),
and each run measures one loudspeaker from the first block on.

The truth: a reading inside the window is the room's delay less 1 sample at 44.1 and 48 kHz and
less 3 at 96 kHz; a reading more than 10 samples from it is "off", within 2 samples "within".
Prints the confusion tables (all, by order, by noise, by rate) and exits 1 when an off
loudspeaker is not warned or one within 2 samples is warned (or a run failed).
"""

import argparse
import concurrent.futures
import csv
import math
import os
import random
import re
import subprocess
import sys
import tempfile

RATES = (44100, 48000, 96000)
VECTORS = (32, 64, 128, 256, 512, 1024)
NOISE_BANDS = ((-70.0, -55.0), (-55.0, -40.0), (-40.0, -25.0), (-25.0, -15.0))
TRUTHS = ("off >10", "within 2", "between")


def lead(rate):
    return 3.0 if rate > 50000 else 1.0


class Speaker:
    def __init__(self, order, rate, vector, noise, delay, gain, reflections, mc):
        self.order = order
        self.rate = rate
        self.vector = vector
        self.noise = noise
        self.delay = delay
        self.gain = gain
        self.reflections = reflections
        self.mc = mc
        self.measured = None
        self.warning = ""
        self.failure = ""

    def command(self, maxsim, module):
        box = 'vorn5.vavozuzov.ovize~ @speakers 1 @initwith "/sweep/order %d"' % self.order
        if self.mc:
            box += " @mc 1"
        command = [maxsim, "--quiet", "--time-limit", "600", "--sr", str(self.rate), "--vs", str(self.vector),
                   "--delays", repr(self.delay), "--gains", repr(self.gain), "--noise", "%.2f" % self.noise,
                   "--seed", str(self.seed)]
        for delay, gain in self.reflections:
            command += ["--reflection", "1:%r:%r" % (delay, gain)]
        return command + [module, box, "/start"]

    def error(self):
        return self.measured - (self.delay - lead(self.rate))

    def truth(self):
        error = abs(self.error())
        if error > 10.0:
            return 0
        return 1 if error <= 2.0 else 2


def make_grid(orders, rates, per_cell, seed):
    random.seed(seed)
    grid = []
    for order in orders:
        L = 2 ** order
        for rate in rates:
            for k in range(per_cell):
                kind = random.random()
                if kind < 0.2:
                    delay = random.uniform(0.0005 * rate, L - 40)
                elif kind < 0.6:
                    delay = random.uniform(L - 40, L + 40)
                else:
                    delay = random.uniform(L + 40, L + 600)
                if random.random() < 0.5 or delay < 15:
                    delay = float(round(delay))
                else:
                    delay = round(delay, 3)
                noise = -70.0 if random.random() < 0.25 else random.uniform(-70.0, -15.0)
                gain = round(0.02 * math.pow(60.0, random.random()), 4)
                reflections = []
                for r in range(random.randrange(3)):
                    after = random.uniform(0.0003, 0.02) * rate
                    reflections.append((round(delay + after, 3), round(gain * random.uniform(0.1, 0.9), 4)))
                speaker = Speaker(order, rate, random.choice(VECTORS), noise, delay, gain, reflections,
                                  random.random() < 0.1)
                speaker.seed = random.randrange(1, 1 << 30)
                grid.append(speaker)
    return grid


MEASURED = re.compile(r"^\s*/measured/delays (\S+)")


def run(speaker, maxsim, module, folder):
    try:
        done = subprocess.run(speaker.command(maxsim, module), capture_output=True, text=True, cwd=folder,
                              env=dict(os.environ, HOME=folder, XDG_DATA_HOME=folder), timeout=900)
    except subprocess.TimeoutExpired:
        speaker.failure = "timed out"
        return speaker
    for line in done.stdout.splitlines():
        match = MEASURED.match(line)
        if match:
            speaker.measured = round(float(match.group(1)) * speaker.rate / 1000.0)
        if line.startswith("warning: ") and "loudspeaker 1: " in line:
            speaker.warning = line.split("loudspeaker 1: ", 1)[1].strip()
    if done.returncode != 0 or speaker.measured is None:
        speaker.failure = "exit %d: %s" % (done.returncode, done.stderr.strip()[-200:])
    return speaker


def table(title, speakers):
    counts = [[0, 0, 0], [0, 0, 0]]
    for s in speakers:
        counts[0 if s.warning else 1][s.truth()] += 1
    return "%-22s warned %5d %5d %5d | not warned %5d %5d %5d" % (title, *counts[0], *counts[1])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--maxsim", required=True)
    parser.add_argument("--object", required=True)
    parser.add_argument("--per-cell", type=int, default=24, help="loudspeakers per order and rate")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--orders", default="12-18")
    parser.add_argument("--rates", default=",".join(str(r) for r in RATES))
    parser.add_argument("--csv")
    args = parser.parse_args()

    first, _, last = args.orders.partition("-")
    orders = list(range(int(first), int(last or first) + 1))
    per_cell = args.per_cell
    rates = [int(r) for r in args.rates.split(",")]
    grid = make_grid(orders, rates, per_cell, args.seed)

    maxsim = os.path.abspath(args.maxsim)
    module = os.path.abspath(args.object)
    with tempfile.TemporaryDirectory(prefix="maxsim_grid_") as folder:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            # The longest runs first, so that the pool ends together.
            ordered = sorted(grid, key=lambda s: -s.order)
            list(pool.map(lambda s: run(s, maxsim, module, folder), ordered))

    failed = [s for s in grid if s.failure]
    done = [s for s in grid if not s.failure]
    if args.csv:
        with open(args.csv, "w", newline="") as out:
            writer = csv.writer(out)
            writer.writerow(["order", "rate", "vector", "noise_db", "delay", "gain", "reflections", "mc", "seed",
                             "measured", "error", "truth", "warning"])
            for s in done:
                writer.writerow([s.order, s.rate, s.vector, "%.2f" % s.noise, s.delay, s.gain,
                                 " ".join("%r:%r" % r for r in s.reflections), int(s.mc), s.seed, s.measured,
                                 "%.3f" % s.error(), TRUTHS[s.truth()], s.warning])

    print("%d loudspeakers (orders %s, rates %s, %d per cell, seed %d), %d runs failed"
          % (len(grid), args.orders, ",".join(map(str, rates)), per_cell, args.seed, len(failed)))
    print("%-22s        %5s %5s %5s |            %5s %5s %5s" % ("", "off", "in2", "betw", "off", "in2", "betw"))
    print(table("all", done))
    for order in orders:
        print(table("order %d" % order, [s for s in done if s.order == order]))
    for low, high in NOISE_BANDS:
        print(table("noise %g to %g dB" % (low, high), [s for s in done if low <= s.noise < high
                                                       or (high == -15.0 and s.noise == high)]))
    for rate in rates:
        print(table("%g kHz" % (rate / 1000.0), [s for s in done if s.rate == rate]))

    wrong = [s for s in done if (s.truth() == 0 and not s.warning) or (s.truth() == 1 and s.warning)]
    for s in wrong + failed:
        print("%s: order %d, %d Hz, vs %d, noise %.2f dB, delay %r, gain %r, reflections %s%s, seed %d: read %s "
              "(error %s) %s"
              % ("FAILED" if s.failure else "WRONG", s.order, s.rate, s.vector, s.noise, s.delay, s.gain,
                 s.reflections, ", mc" if s.mc else "", s.seed, s.measured,
                 "-" if s.failure else "%.2f" % s.error(), s.failure or s.warning or "(no warning)"))
    return 1 if wrong or failed else 0


if __name__ == "__main__":
    sys.exit(main())
