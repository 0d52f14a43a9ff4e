#!/usr/bin/python3
"""The calibration's arrival warnings against the truth, from outside: every run of the grid is
one whole calibration through maxsim (build it in Release), and each loudspeaker's reading is
classed against the room's delay.

    maxsim_grid.py --maxsim PATH --object PATH [--grid edge|wide|boundary] [--per-cell N] [--seed S]
                   [--jobs J] [--orders 12-18] [--rates 44100,48000,96000] [--speakers K]
                   [--vectors 1,2,7,64,128] [--csv FILE]

The edge grid (the default) samples the end of the response window: for every order and rate,
delays from L-40 to L+600 samples (L = 2^order; half of them within 40 samples of L), and a fifth
of the loudspeakers inside the window, with noise from -70 to -15 dB (a quarter at -70 dB), gains
from 0.02 to 1.2, vectors from 32 to 1024, up to two reflections weaker than the direct sound and
some "@mc 1" boxes.

The wide grid (orders 8-20 and every rate from 8 to 384 kHz unless given) samples every lateness
of every loudspeaker of a run: delays from 0 to 3L (near time zero, inside the window, within 40
samples of its end, past it while the period of L + P = 2L samples holds the sweep in part, and
past the period), noise from -70 to -15 dB, gains from 0.02 to 1.2 (0.005 to 0.02 with noise of
-20 dB or quieter), some silent loudspeakers, vectors from 1 to 4096 (1, 7 and 17 among them), and
up to two reflections of 0.1 to 2 times the direct sound, either soon after it or anywhere up to
4L (also past the window and past the period), apart from each other. With --speakers K each run
measures K loudspeakers one after the other; a loudspeaker whose sound outlasts its period is
followed by another whose recording it may reach.

Every run goes through maxsim --wait-for-work (--free-running: maxsim's default), so that the next
sweep comes as soon as a device could bring it. A reflection whose delay d plus the width of its
deconvolved pulse w = max(64, 16 lobes of f1) lies past 2L + B (B the vector) outlasts its
loudspeaker's period: it is not seen there, and when that loudspeaker is not warned, the next one
is measured before the reflection has died away, and is left out of the rule (counted apart,
"after an unseen reflection"), as are the ones after it while none is warned.

The truth is the room's delay less the audio path's lead, not before time zero: the lead is
measured at each rate and vector size from three loudspeakers well inside the window (order 12,
no noise) before the grid runs. A reading more than 10 samples from the truth is "off" (and a
silent loudspeaker is), within 2 samples "within". Prints the leads and the confusion tables
(all, by order, rate, noise and delay band): columns for no warning, a "weak" warning (a response
less than 20 dB above the noise: by design also on a reading within 2 samples) and the other
warnings; exits 1 when an off loudspeaker is not warned or one within 2 samples gets a warning
other than "weak" (or a run failed).

The boundary grid (--grid boundary, order 10 and every rate from 8 to 384 kHz unless given) draws
runs of two loudspeakers, both inside the window, the first with a reflection of 0.1 to 2 times its
direct sound (half of them in the last 300 samples of the window) whose delay d lies around the
boundary of the left-out class, d + w = 2L + B (B the
vector, w the width of a deconvolved pulse, max(64, 16 lobes of f1)): from 2L + B - w - 64 (2L - 64
when lower) to 2L + B + 64, half of them within 8 samples of the boundary, at vectors 1, 2, 7, 64
and 128 (--vectors). It prints, per rate, vector and side of the boundary, the runs and the
loudspeakers read more than 10 samples off without a warning ("breaks"), and on the side the rule
holds those read right with a warning other than "weak".
"""

import argparse
import concurrent.futures
import csv
import math
import os
import random
import re
import shlex
import statistics
import subprocess
import sys
import tempfile

RATES = (44100, 48000, 96000)
WIDE_RATES = (8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 50000, 64000, 88200, 96000, 176400, 192000,
              352800, 384000)
VECTORS = (32, 64, 128, 256, 512, 1024)
ODD_VECTORS = (1, 7, 17)
NOISE_BANDS = ((-70.0, -55.0), (-55.0, -40.0), (-40.0, -25.0), (-25.0, -15.0))
TRUTHS = ("off", "in2", "betw")
# Bands of the delay in sweep lengths L (the window is L samples, the period 2L).
DELAY_BANDS = ("before 64 samples", "64 to L-40", "L-40 to L+40", "L+40 to 2L (held in part)",
               "2L to 3L (past the period)")
# The strongest reflection against the direct sound.
REFLECTION_BANDS = ((None, "no reflection"), (0.5, "reflections to 0.5"), (1.0, "reflections 0.5 to 1"),
                    (2.0001, "reflections 1 to 2"))
# Where the previous loudspeaker of the run arrived.
AFTER_BANDS = ("first of its run", "after one within the window", "after one held in part",
               "after one past its period")


class Speaker:
    def __init__(self, delay, gain, reflections):
        self.delay = delay
        self.gain = gain
        self.reflections = reflections
        self.measured = None
        self.warning = ""
        self.run = None
        self.previous = None

    def error(self, lead):
        return self.measured - max(self.delay - lead, 0.0)

    def truth(self, lead):
        if self.gain == 0.0:
            return 0
        error = abs(self.error(lead))
        if error > 10.0:
            return 0
        return 1 if error <= 2.0 else 2

    def band(self):
        L = 2 ** self.run.order
        if self.delay < 64:
            return 0
        if self.delay < L - 40:
            return 1
        if self.delay < L + 40:
            return 2
        return 3 if self.delay < 2 * L else 4

    def weak(self):
        return self.warning.endswith("dB above the noise): its delays are unreliable")

    def reflection_band(self):
        strongest = max((g / self.gain for _, g in self.reflections), default=None) if self.gain > 0 else None
        if strongest is None:
            return 0
        return next(i for i, (top, _) in enumerate(REFLECTION_BANDS) if top is not None and strongest < top)

    def after_band(self):
        if self.previous is None:
            return 0
        L = 2 ** self.run.order
        return 1 if self.previous.delay < L else (2 if self.previous.delay < 2 * L else 3)

    def after_unseen_reflection(self):
        """The previous loudspeaker, not warned, has a reflection whose pulse outlasts its period:
        that reflection may reach this one's recording unseen. So may its own sound when it read
        such a reflection of the one before it, unwarned: it then did not hold the next one back."""
        p = self.previous
        return p is not None and not p.warning and (any(self.run.outlasts_period(d) for d, _ in p.reflections)
                                                    or p.after_unseen_reflection())


class Run:
    def __init__(self, order, rate, vector, noise, speakers, mc, seed, wait=True):
        self.order = order
        self.rate = rate
        self.vector = vector
        self.noise = noise
        self.speakers = speakers
        self.mc = mc
        self.seed = seed
        self.wait = wait
        self.failure = ""
        for number, speaker in enumerate(speakers):
            speaker.run = self
            speaker.previous = speakers[number - 1] if number > 0 else None

    def pulse_width(self):
        """w: the width of a deconvolved pulse, as the calibration's wait counts it (64 samples,
        or 16 lobes of f1 = 20 kHz when more)."""
        return max(64, 16 * math.ceil(self.rate / 20000.0))

    def outlasts_period(self, delay):
        """A path whose pulse ends past the period and the vector that brings it, d + w > 2L + B:
        the class the README leaves out."""
        return delay + self.pulse_width() > 2 * 2 ** self.order + self.vector

    def command(self, maxsim, module):
        box = 'vorn5.vavozuzov.ovize~ @speakers %d @initwith "/sweep/order %d"' % (len(self.speakers), self.order)
        if self.mc:
            box += " @mc 1"
        command = [maxsim, "--quiet", "--time-limit", "900"] + (["--wait-for-work"] if self.wait else [])
        command += ["--sr", str(self.rate), "--vs", str(self.vector),
                   "--delays", ",".join(repr(s.delay) for s in self.speakers),
                   "--gains", ",".join(repr(s.gain) for s in self.speakers), "--seed", str(self.seed)]
        if self.noise is not None:
            command += ["--noise", "%.2f" % self.noise]
        for number, speaker in enumerate(self.speakers, 1):
            for delay, gain in speaker.reflections:
                command += ["--reflection", "%d:%r:%r" % (number, delay, gain)]
        return command + [module, box, "/start"]


def make_edge_grid(orders, rates, per_cell, speakers_per_run, wait):
    grid = []
    for order in orders:
        L = 2 ** order
        for rate in rates:
            for k in range(per_cell):
                speakers = []
                noise = -70.0 if random.random() < 0.25 else random.uniform(-70.0, -15.0)
                vector = random.choice(VECTORS)
                for s in range(speakers_per_run):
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
                    gain = round(0.02 * math.pow(60.0, random.random()), 4)
                    reflections = []
                    for r in range(random.randrange(3)):
                        after = random.uniform(0.0003, 0.02) * rate
                        reflections.append((round(delay + after, 3), round(gain * random.uniform(0.1, 0.9), 4)))
                    speakers.append(Speaker(delay, gain, reflections))
                grid.append(Run(order, rate, vector, noise, speakers, random.random() < 0.1,
                                random.randrange(1, 1 << 30), wait))
    return grid


def wide_delay(L):
    """A delay from one of the bands."""
    kind = random.random()
    if kind < 0.1:
        delay = random.uniform(0.0, 64.0)
    elif kind < 0.3:
        delay = random.uniform(64.0, L - 40)
    elif kind < 0.55:
        delay = random.uniform(L - 40, L + 40)
    elif kind < 0.8:
        delay = random.uniform(L + 40, 2 * L)
    else:
        delay = random.uniform(2 * L, 3 * L)
    # Fractional delays need 15 samples (maxsim's interpolator).
    return float(round(delay)) if random.random() < 0.5 or delay < 15 else round(delay, 3)


def wide_reflections(delay, gain, rate, L):
    """Up to two paths of 0.1 to 2 times the direct one, soon after it or anywhere up to 4L, at
    least 8 lobes of f1 from the direct path and from each other (so that none adds up with
    another)."""
    apart = 8.0 * max(1.0, math.ceil(rate / 20000.0))
    paths = [delay]
    reflections = []
    for r in range(random.randrange(3)):
        for attempt in range(20):
            if random.random() < 0.5:
                at = delay + random.uniform(0.0003, 0.02) * rate
            else:
                at = random.uniform(delay, 4.0 * L)
            if at <= 4.0 * L and all(abs(at - p) >= apart for p in paths):
                break
        else:
            continue
        paths.append(at)
        strength = random.uniform(0.1, 1.0) if random.random() < 0.6 else random.uniform(1.0, 2.0)
        reflections.append((round(at, 3), round(gain * strength, 4)))
    return reflections


def wide_vector():
    kind = random.random()
    if kind < 0.15:
        return random.choice(ODD_VECTORS)
    if kind < 0.75:
        return random.choice(VECTORS + (2048, 4096))
    return random.randint(1, 4096)


def make_wide_grid(orders, rates, per_cell, speakers_per_run, wait):
    grid = []
    for order in orders:
        L = 2 ** order
        for rate in rates:
            for k in range(per_cell):
                noise = -70.0 if random.random() < 0.25 else random.uniform(-70.0, -15.0)
                vector = wide_vector()
                speakers = []
                for s in range(speakers_per_run):
                    delay = wide_delay(L)
                    if random.random() < 0.03:
                        speakers.append(Speaker(delay, 0.0, []))
                        continue
                    if noise <= -20.0 and random.random() < 0.2:
                        gain = round(0.005 * math.pow(4.0, random.random()), 5)
                    else:
                        gain = round(0.02 * math.pow(60.0, random.random()), 4)
                    speakers.append(Speaker(delay, gain, wide_reflections(delay, gain, rate, L)))
                grid.append(Run(order, rate, vector, noise, speakers, random.random() < 0.1,
                                random.randrange(1, 1 << 30), wait))
    return grid


BOUNDARY_VECTORS = (1, 2, 7, 64, 128)


def make_boundary_grid(orders, rates, vectors, per_cell, wait):
    grid = []
    for order in orders:
        L = 2 ** order
        for rate in rates:
            for vector in vectors:
                for k in range(per_cell):
                    noise = random.uniform(-80.0, -50.0)
                    run = Run(order, rate, vector, noise, [], False, random.randrange(1, 1 << 30), wait)
                    edge = 2 * L + vector - run.pulse_width()
                    low, high = min(2 * L - 64, edge - 64), 2 * L + vector + 64
                    at = random.uniform(edge - 8, edge + 8) if k % 2 == 0 else random.uniform(low, high)
                    at = float(round(at)) if random.random() < 0.3 else round(at, 3)
                    # Half of the first loudspeakers late in the window: the next sweep then waits
                    # for their sound past the period.
                    first = float(round(random.uniform(64, L - 40) if k % 4 < 2 else random.uniform(L - 300, L - 40)))
                    gain = round(random.uniform(0.05, 1.0), 4)
                    strength = random.uniform(0.1, 1.0) if random.random() < 0.6 else random.uniform(1.0, 2.0)
                    speakers = [Speaker(first, gain, [(at, round(gain * strength, 4))]),
                                Speaker(float(round(random.uniform(64, L - 40))),
                                        round(0.02 * math.pow(50.0, random.random()), 4), [])]
                    grid.append(Run(order, rate, vector, noise, speakers, False, run.seed, wait))
    return grid


def boundary_table(grid, leads):
    """Per rate and vector: the runs and breaks (read off, no warning) on each side of d + w = 2L + B,
    and the right readings warned other than "weak" on the side the rule holds."""
    print("%-8s %6s %-12s %-26s %5s %8s %8s %8s %8s %8s" % ("rate", "vector", "mode", "d - 2L", "runs", "promised",
                                                               "breaks", "warned", "left out", "breaks"))
    for rate in sorted({r.rate for r in grid}):
        for vector in sorted({r.vector for r in grid}):
            runs = [r for r in grid if r.rate == rate and r.vector == vector and not r.failure]
            if not runs:
                continue
            cells = {True: [0, 0, 0], False: [0, 0, 0]}
            for r in runs:
                d = r.speakers[0].reflections[0][0]
                side = cells[not r.outlasts_period(d)]
                side[0] += 1
                truths = [s.truth(leads[(r.rate, r.vector)]) for s in r.speakers]
                side[1] += sum(1 for s, t in zip(r.speakers, truths) if t == 0 and not s.warning)
                side[2] += sum(1 for s, t in zip(r.speakers, truths) if t == 1 and s.warning and not s.weak())
            ds = [r.speakers[0].reflections[0][0] - 2 * 2 ** r.order for r in runs]
            print("%-8g %6d %-12s %-26s %5d %8d %8d %8d %8d %8d"
                  % (rate / 1000.0, vector, "wait" if runs[0].wait else "free-running",
                     "%.3f to %.3f (edge %d)" % (min(ds), max(ds), vector - runs[0].pulse_width()), len(runs),
                     cells[True][0], cells[True][1], cells[True][2], cells[False][0], cells[False][1]))


MEASURED = re.compile(r"^\s*/measured/delays (.*)$")
WARNING = re.compile(r"^warning: [^:]*: loudspeaker (\d+): (.*)$")


def run(grid_run, maxsim, module, folder):
    try:
        done = subprocess.run(grid_run.command(maxsim, module), capture_output=True, text=True, cwd=folder,
                              env=dict(os.environ, HOME=folder, XDG_DATA_HOME=folder), timeout=900)
    except subprocess.TimeoutExpired:
        grid_run.failure = "timed out"
        return grid_run
    measured = None
    for line in done.stdout.splitlines():
        match = MEASURED.match(line)
        if match:
            measured = [round(float(v) * grid_run.rate / 1000.0) for v in match.group(1).split()]
        match = WARNING.match(line)
        if match and 1 <= int(match.group(1)) <= len(grid_run.speakers):
            grid_run.speakers[int(match.group(1)) - 1].warning = match.group(2).strip()
    if done.returncode != 0 or measured is None or len(measured) != len(grid_run.speakers):
        grid_run.failure = "exit %d: %s" % (done.returncode, done.stderr.strip()[-200:])
        return grid_run
    for speaker, value in zip(grid_run.speakers, measured):
        speaker.measured = value
    return grid_run


def measure_leads(pairs, maxsim, module, folder, jobs, wait):
    """(rate, vector) -> samples a reading of a loudspeaker well inside the window comes early."""
    L = 4096
    delays = [round(0.1 * L), round(0.25 * L), round(0.4 * L)]
    runs = {pair: Run(12, pair[0], pair[1], None, [Speaker(float(d), 1.0, []) for d in delays], False, 1, wait)
            for pair in pairs}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(lambda r: run(r, maxsim, module, folder), runs.values()))
    leads = {}
    for pair, lead_run in runs.items():
        if lead_run.failure:
            sys.exit("the lead at %d Hz, vector %d could not be measured: %s" % (pair[0], pair[1], lead_run.failure))
        leads[pair] = statistics.median(s.delay - s.measured for s in lead_run.speakers)
    return leads


def ruled(s):
    """Whether the rule holds the loudspeaker: not after an unseen reflection."""
    return not s.after_unseen_reflection()


def counts(speakers, leads):
    table = [[0, 0, 0], [0, 0, 0], [0, 0, 0]]
    for s in speakers:
        column = 0 if not s.warning else (1 if s.weak() else 2)
        table[column][s.truth(leads[(s.run.rate, s.run.vector)])] += 1
    return table


def row(title, speakers, leads):
    t = counts(speakers, leads)
    return "%-28s %5d %5d %5d | %5d %5d %5d | %5d %5d %5d" % (title, *t[0], *t[1], *t[2])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--maxsim", required=True)
    parser.add_argument("--object", required=True)
    parser.add_argument("--grid", choices=("edge", "wide", "boundary"), default="edge")
    parser.add_argument("--per-cell", type=int, default=24, help="runs per order and rate")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--orders", help="12-18 (edge), 8-20 (wide)")
    parser.add_argument("--rates", help="44100,48000,96000 (edge), 8000 ... 384000 (wide)")
    parser.add_argument("--speakers", type=int, default=1, help="loudspeakers per run")
    parser.add_argument("--vectors", help="1,2,7,64,128 (boundary)")
    parser.add_argument("--free-running", action="store_true",
                        help="maxsim's default mode: the audio runs on while the object deconvolves")
    parser.add_argument("--csv")
    args = parser.parse_args()

    wide = args.grid != "edge"
    boundary = args.grid == "boundary"
    orders_text = args.orders or ("10" if boundary else "8-20" if wide else "12-18")
    first, _, last = orders_text.partition("-")
    orders = list(range(int(first), int(last or first) + 1))
    rates = [int(r) for r in args.rates.split(",")] if args.rates else list(WIDE_RATES if wide else RATES)
    random.seed(args.seed)
    wait = not args.free_running
    if boundary:
        vectors = [int(v) for v in args.vectors.split(",")] if args.vectors else list(BOUNDARY_VECTORS)
        grid = make_boundary_grid(orders, rates, vectors, args.per_cell, wait)
    else:
        grid = (make_wide_grid if wide else make_edge_grid)(orders, rates, args.per_cell, max(1, args.speakers), wait)

    maxsim = os.path.abspath(args.maxsim)
    module = os.path.abspath(args.object)
    with tempfile.TemporaryDirectory(prefix="maxsim_grid_") as folder:
        leads = measure_leads(sorted({(r.rate, r.vector) for r in grid}), maxsim, module, folder, args.jobs, wait)
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            # The longest runs first, so that the pool ends together.
            ordered = sorted(grid, key=lambda r: -(2 ** r.order / r.rate) * len(r.speakers))
            list(pool.map(lambda r: run(r, maxsim, module, folder), ordered))

    failed = [r for r in grid if r.failure]
    done = [s for r in grid if not r.failure for s in r.speakers]
    if args.csv:
        with open(args.csv, "w", newline="") as out:
            writer = csv.writer(out)
            writer.writerow(["order", "rate", "vector", "noise_db", "speaker", "delay", "gain", "reflections", "mc",
                             "seed", "lead", "measured", "error", "truth", "warning"])
            for s in done:
                r = s.run
                lead = leads[(r.rate, r.vector)]
                writer.writerow([r.order, r.rate, r.vector, "%.2f" % r.noise, r.speakers.index(s) + 1, s.delay, s.gain,
                                 " ".join("%r:%r" % p for p in s.reflections), int(r.mc), r.seed, lead, s.measured,
                                 "%.3f" % s.error(lead), TRUTHS[s.truth(lead)], s.warning])

    print("%d loudspeakers in %d runs (%s grid, orders %s, rates %s, %d per cell, %d per run, seed %d), "
          "%d runs failed" % (len(done), len(grid), args.grid, orders_text, ",".join(map(str, rates)), args.per_cell,
                              2 if boundary else max(1, args.speakers), args.seed, len(failed)))
    print("audio path's lead (samples a reading well inside the window comes early), by rate and vector:")
    for rate in rates:
        print("  %g kHz: %s" % (rate / 1000.0, ", ".join("%d: %g" % (v, leads[(r, v)]) for (r, v) in sorted(leads)
                                                        if r == rate)))
    print("%-28s %-17s | %-17s | %s" % ("", "not warned", "weak warning", "other warning"))
    print("%-28s %5s %5s %5s | %5s %5s %5s | %5s %5s %5s" % ("", *TRUTHS, *TRUTHS, *TRUTHS))
    print(row("all", done, leads))
    for order in orders:
        print(row("order %d" % order, [s for s in done if s.run.order == order], leads))
    for rate in rates:
        print(row("%g kHz" % (rate / 1000.0), [s for s in done if s.run.rate == rate], leads))
    for low, high in NOISE_BANDS:
        print(row("noise %g to %g dB" % (low, high),
                  [s for s in done if low <= s.run.noise < high or (high == -15.0 and s.run.noise == high)], leads))
    for number, title in enumerate(DELAY_BANDS):
        print(row(title, [s for s in done if s.band() == number], leads))
    for number, (_, title) in enumerate(REFLECTION_BANDS):
        print(row(title, [s for s in done if s.reflection_band() == number], leads))
    for number, title in enumerate(AFTER_BANDS):
        print(row(title, [s for s in done if s.after_band() == number], leads))
    print(row("after an unseen reflection", [s for s in done if not ruled(s)], leads) + "  (left out of the rule)")
    if boundary:
        boundary_table(grid, leads)

    wrong = [s for s in done if ruled(s) and ((s.truth(leads[(s.run.rate, s.run.vector)]) == 0 and not s.warning)
             or (s.truth(leads[(s.run.rate, s.run.vector)]) == 1 and s.warning and not s.weak()))]
    for s in wrong:
        r = s.run
        print("WRONG: loudspeaker %d of order %d, %d Hz, vs %d: read %s (error %.2f) %s\n    %s"
              % (r.speakers.index(s) + 1, r.order, r.rate, r.vector, s.measured, s.error(leads[(r.rate, r.vector)]),
                 s.warning or "(no warning)", " ".join(shlex.quote(a) for a in r.command("maxsim", "<module>"))))
    for r in failed:
        print("FAILED: order %d, %d Hz, vs %d, delays %s, seed %d: %s"
              % (r.order, r.rate, r.vector, [x.delay for x in r.speakers], r.seed, r.failure))
    return 1 if wrong or failed else 0


if __name__ == "__main__":
    sys.exit(main())
