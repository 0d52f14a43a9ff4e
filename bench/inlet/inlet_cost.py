#!/usr/bin/python3
"""What one message at the object's inlet costs, from outside: each case is one maxsim run
(build it in Release) of vorn5.vavozuzov.ovize~ that sends a set-up (a preset loaded by
"/preset/load", or a packet) and then the message measured; the process's CPU time (user and
system), its peak resident memory and the console lines it posted are printed per case.

    inlet_cost.py --maxsim PATH --object PATH [--old-maxsim PATH --old-object PATH]
                  [--runs N] [--cap-gb G] [--time-limit S] [case ...]

Without cases every case runs. With an old build, the two builds run interleaved (old, new, old,
new, ...) and the medians of N runs each (5 by default) are printed with their ratio. A run's
address space is capped (4 GB by default) so that a runaway ends in an allocation failure rather
than taking the machine. The cost of the object made and its audio started with no message (the
case "empty") is printed first: the other figures include it.
"""

import argparse
import os
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

CLASS = "vorn5.vavozuzov.ovize~"


def osc_string(text):
    data = text.encode() + b"\0"
    return data + b"\0" * ((4 - len(data) % 4) % 4)


def osc_message(address, *args):
    tags = ","
    payload = b""
    for a in args:
        if isinstance(a, int):
            tags += "i"
            payload += struct.pack(">i", a)
        elif isinstance(a, float):
            tags += "f"
            payload += struct.pack(">f", a)
        else:
            tags += "s"
            payload += osc_string(a)
    return osc_string(address) + osc_string(tags) + payload


def osc_bundle(messages):
    data = b"#bundle\0" + struct.pack(">Q", 1)
    for m in messages:
        data += struct.pack(">i", len(m)) + m
    return data


class Case:
    """A set-up and the message measured: both lists of maxsim message arguments."""

    def __init__(self, name, description, make, dsp_off=True):
        self.name = name
        self.description = description
        self.make = make
        self.dsp_off = dsp_off


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    return path


def packet_arg(folder, name, data):
    return ["--packet", write(folder, name, data)]


def steps(folder, name, messages):
    """Each message a packet of its own, sent in order: each has the work budget of its own."""
    args = []
    for i, m in enumerate(messages):
        args += packet_arg(folder, "%s%d.osc" % (name, i), m)
    return args


def ones(count, value="1"):
    return " ".join([value] * count)


# -- item 1: a wildcard message number copies the whole message into every place
def item1(args):
    def make(folder):
        preset = "/snapshot/number 1\n/snapshot/1/message/number 500000\n/snapshot/1/message/*/foo %s\n" % ones(args)
        return ["/preset/load " + write(folder, "item1.txt", preset)]
    return make


# -- item 2: interpolation builds every pair's message before the replay
def item2(folder):
    setup = ("/snapshot/number 2\n/snapshot/*/message/number 707\n/snapshot/1/message/*/foo %s\n"
             "/snapshot/2/message/*/foo %s\n" % (ones(128, "10"), ones(128, "30")))
    return ["/preset/load " + write(folder, "item2.txt", setup)] + packet_arg(
        folder, "item2.osc", osc_message("/snapshot/interpolate", 1, 2, 50))


# -- item 3: a stored pattern matched again at every place on every replay
def item3(folder):
    # Snapshot 1 holds one message whose place word is a pattern of 4 KB; snapshot 2 has 499,999
    # places for it to be matched against.
    pattern = "{" + ",".join(str(i) for i in range(1, 1000)) + "}"
    return steps(folder, "item3", [osc_message("/snapshot/number", 2),
                                   osc_message("/snapshot/2/message/number", 499999),
                                   osc_message("/snapshot/1/message/number", 1),
                                   osc_message("/snapshot/1/message/1/snapshot/2/message/%s/foo" % pattern, 1),
                                   osc_message("/snapshot/1/recall")])


# -- item 4: the first level of a packet is not summed
def item4_interpolations(folder):
    setup = ("/snapshot/number 2\n/snapshot/*/message/number 707\n/snapshot/1/message/*/dsp/automute/attack 10\n"
             "/snapshot/2/message/*/dsp/automute/attack 30\n")
    return ["/preset/load " + write(folder, "item4a.txt", setup)] + packet_arg(
        folder, "item4a.osc", osc_bundle([osc_message("/snapshot/interpolate", 1, 2, 50)] * 90))


def item4_deletes(count):
    def make(folder):
        messages = []
        for _ in range(count):
            messages += [osc_message("/snapshot/number", 10000), osc_message("/snapshot/*/delete")]
        return packet_arg(folder, "item4b.osc", osc_bundle(messages))
    return make


# -- item 5: a wildcard delete
def item5(count):
    def make(folder):
        return packet_arg(folder, "item5a.osc", osc_bundle([osc_message("/snapshot/number", count)])) + packet_arg(
            folder, "item5b.osc", osc_bundle([osc_message("/snapshot/*/delete")]))
    return make


# -- item 6: the lines of a wildcard export past 1,000, then a load in the same packet
def item6(folder):
    good = write(folder, "good.txt", "/sweep/order 12\n")
    target = os.path.join(folder, "exported.txt")
    return packet_arg(folder, "item6.osc", osc_bundle([
        osc_message("/snapshot/number", 1200), osc_message("/snapshot/*/export", target),
        osc_message("/preset/load", good)]))


# -- item 7: imports whose counts cross the bound partway
def item7_wildcard(folder):
    f = write(folder, "item7a.txt", "/snapshot/number 10000\n/snapshot/*/message/number 50\n"
              "/snapshot/1/message/number 51\n")
    return packet_arg(folder, "item7a.osc", osc_message("/snapshot/import", f))


def item7_partway(folder):
    f = write(folder, "item7b.txt", "/snapshot/number 2\n/snapshot/1/message/number 300000\n"
              "/snapshot/2/message/number 250000\n/snapshot/1/message/number 1\n")
    return packet_arg(folder, "item7b.osc", osc_message("/snapshot/import", f))


# -- anchors
def largest_state(folder):
    """The largest state at the bounds, made step by step: 10,000 snapshots of 50 messages."""
    return steps(folder, "largest", [osc_message("/snapshot/number", 10000),
                                     osc_message("/snapshot/*/message/number", 50),
                                     osc_message("/snapshot/*/message/*/dsp/automute/attack", 10)])


def largest_export_file(folder):
    """The export at the bounds, written once by the build under test (kept between runs)."""
    return os.path.join(folder, "largest_export.txt")


def anchor_setup_largest(folder):
    return largest_state(folder)


def anchor_export(folder):
    return largest_state(folder) + packet_arg(
        folder, "export.osc", osc_message("/snapshot/export", os.path.join(folder, "exported_again.txt")))


def anchor_edit(folder):
    return largest_state(folder) + packet_arg(
        folder, "edit.osc", osc_message("/snapshot/*/message/*/dsp/automute/attack", 20))


def anchor_import(folder):
    return packet_arg(folder, "import.osc", osc_message("/snapshot/import", largest_export_file(folder)))


def anchor_recall(folder):
    return steps(folder, "recall", [osc_message("/snapshot/number", 1),
                                    osc_message("/snapshot/1/message/number", 500000),
                                    osc_message("/snapshot/1/message/*/dsp/automute/attack", 10),
                                    osc_message("/snapshot/1/recall")])


def anchor_million_lines(folder):
    line = "/dsp/automute/attack 0.01234567890123456\n"  # 40 bytes
    return ["/preset/load " + write(folder, "million.txt", line * 1000000)]


def anchor_honest_loads(folder):
    small = write(folder, "small.txt", "/dsp/automute/attack 10\n/sweep/order 12\n")
    return packet_arg(folder, "loads.osc", osc_bundle([osc_message("/preset/load", small)] * 1000))


def empty(folder):
    return []


# -- the weight of a message handled by the object: packets of many alike
def handled(name, message, count):
    def make(folder):
        return packet_arg(folder, name + ".osc", osc_bundle([message] * count))
    return make


def wildcard_address(length):
    return "/" + "*a" * (length // 2)


CASES = [
    Case("empty", "the object made, no message", empty),
    Case("item1-64", "wildcard message number, 64 arguments, 500,000 places (207-byte preset)", item1(64)),
    Case("item1-256", "the same with 256 arguments (591 bytes)", item1(256)),
    Case("item2", "interpolation of 707 x 707 messages of 128 arguments (901-byte set-up, 44-byte packet)", item2),
    Case("item3", "recall of a stored 4 KB pattern matched at 500,000 places", item3),
    Case("item4-interp", "packet of 90 interpolations of 707 x 707 messages, audio on", item4_interpolations,
         dsp_off=False),
    Case("item4-deletes", "packet of 8 x (/snapshot/number 10000, /snapshot/*/delete)", item4_deletes(8)),
    Case("item5-2500", "/snapshot/*/delete of 2,500 snapshots", item5(2500)),
    Case("item5-10000", "/snapshot/*/delete of 10,000 snapshots", item5(10000)),
    Case("item6", "packet: 1,200 snapshots, /snapshot/*/export, /preset/load", item6),
    Case("item7-wildcard", "import: 10,000 snapshots, wildcard count 50, then one count of 51", item7_wildcard),
    Case("item7-partway", "import: counts 300,000 + 250,000 then 1", item7_partway),
    Case("anchor-setup", "the largest state made by three packets", anchor_setup_largest),
    Case("anchor-export", "the largest state made, then /snapshot/export", anchor_export),
    Case("anchor-edit", "the largest state made, then a wildcard edit of all its messages", anchor_edit),
    Case("anchor-import", "/snapshot/import of the largest export (25 MB)", anchor_import),
    Case("anchor-recall", "/snapshot/1/recall of one snapshot of 500,000 messages", anchor_recall),
    Case("anchor-million", "a user preset of 10^6 plain lines (40 MB)", anchor_million_lines),
    Case("anchor-loads", "a packet of 1,000 honest loads", anchor_honest_loads),
    Case("w-supported", "100,000 x /dsp/automute/attack 10",
         handled("w1", osc_message("/dsp/automute/attack", 10), 100000)),
    Case("w-unsupported", "100,000 x /foo 1", handled("w2", osc_message("/foo", 1), 100000)),
    Case("w-wildcard", "100,000 x /dsp/*/attack 10", handled("w3", osc_message("/dsp/*/attack", 10), 100000)),
    Case("w-args", "10,000 x /foo with 64 integers", handled("w4", osc_message("/foo", *([1] * 64)), 10000)),
    Case("w-wild4k", "1,000 x an unsupported 4 KB wildcard address",
         handled("w5", osc_message(wildcard_address(4000), 1), 1000)),
    Case("w-string", "10,000 x /foo with a 1,000-byte string", handled("w6", osc_message("/foo", "s" * 1000), 10000)),
]


def run(maxsim, module, messages, dsp_off, cap_gb, time_limit, folder):
    argv = [maxsim, "--quiet", "--audio-limit", "0.05", "--time-limit", str(time_limit)]
    if dsp_off:
        argv.append("--dsp-off")
    argv += [module, CLASS + " @speakers 2"] + messages
    cap = int(cap_gb * (1 << 30))

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (cap, cap))

    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "xdg"))
    env.pop("DISPLAY", None)
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limit, env=env,
                            cwd=folder)
    out, err = proc.communicate()
    return out.decode(errors="replace"), err.decode(errors="replace"), proc.returncode


def measured(maxsim, module, messages, dsp_off, cap_gb, time_limit, folder):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out, err, code = run(maxsim, module, messages, dsp_off, cap_gb, time_limit, folder)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    # ru_maxrss of the children is the largest of any child so far: the runs go from small to
    # large within a case only by accident, so each run is measured in a child of its own.
    return cpu, out, err, code


def child_measure(args):
    """Runs one maxsim from a fresh child process, so that the peak memory read is its own."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(r)
        text = ""
        try:
            cpu, out, err, code = measured(*args)
            peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
            lines = [l for l in out.splitlines() if l.startswith(("error: ", "post: ", "warning: "))]
            errors = sum(1 for l in lines if l.startswith("error: "))
            shown = lines if len(lines) <= 6 else lines[:3] + ["..."] + lines[-3:]
            last = err.strip().splitlines()[-1:]
            text = "%f %d %d %d %d\n" % (cpu, peak, len(lines), errors, code) + "\n".join(shown + last)
        except BaseException as e:  # reported by the parent
            text = "0 0 0 0 -1\n" + repr(e)
        finally:
            os.write(w, text.encode(errors="replace"))
            os._exit(0)
    os.close(w)
    data = b""
    while True:
        chunk = os.read(r, 65536)
        if not chunk:
            break
        data += chunk
    os.close(r)
    os.waitpid(pid, 0)
    head, _, detail = data.decode(errors="replace").partition("\n")
    cpu, peak, lines, errors, code = head.split()
    return float(cpu), int(peak) / 1024.0, int(lines), int(errors), int(code), detail


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--maxsim", required=True)
    parser.add_argument("--object", required=True)
    parser.add_argument("--old-maxsim")
    parser.add_argument("--old-object")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--cap-gb", type=float, default=4.0)
    parser.add_argument("--time-limit", type=float, default=300)
    parser.add_argument("--show", action="store_true", help="print the first and last console lines")
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()

    builds = [("new", os.path.abspath(args.maxsim), os.path.abspath(args.object))]
    if args.old_maxsim:
        builds.insert(0, ("old", os.path.abspath(args.old_maxsim), os.path.abspath(args.old_object)))
    chosen = [c for c in CASES if not args.cases or c.name in args.cases]
    folder = tempfile.mkdtemp(prefix="inlet_cost_")
    try:
        os.makedirs(os.path.join(folder, "xdg"))
        if any(c.name == "anchor-import" for c in chosen):
            # The export at the bounds, written by the last build given.
            _, maxsim, module = builds[-1]
            target = largest_export_file(folder)
            run(maxsim, module, largest_state(folder) + packet_arg(
                folder, "write_export.osc", osc_message("/snapshot/export", target)), True, args.cap_gb,
                args.time_limit, folder)
            print("largest export: %d bytes" % os.path.getsize(target))
        print("%-16s %-5s %9s %9s %7s %7s %5s" % ("case", "build", "cpu s", "peak MB", "lines", "errors", "exit"))
        for case in chosen:
            messages = case.make(folder)
            results = {name: [] for name, _, _ in builds}
            details = {}
            for _ in range(args.runs):
                for name, maxsim, module in builds:
                    r = child_measure((maxsim, module, messages, case.dsp_off, args.cap_gb, args.time_limit, folder))
                    results[name].append(r)
                    details[name] = r[5]
                    # Files the case wrote into the Trash would grow from run to run.
                    shutil.rmtree(os.path.join(folder, "xdg", "Trash"), ignore_errors=True)
            for name, _, _ in builds:
                rs = results[name]
                print("%-16s %-5s %9.3f %9.1f %7d %7d %5d" % (
                    case.name, name, statistics.median(r[0] for r in rs), statistics.median(r[1] for r in rs),
                    rs[-1][2], rs[-1][3], rs[-1][4]))
                if args.show:
                    for line in details[name].splitlines():
                        print("        " + line[:200])
            if len(builds) == 2:
                old = statistics.median(r[0] for r in results["old"])
                new = statistics.median(r[0] for r in results["new"])
                print("%-16s ratio new/old cpu %.3f" % (case.name, new / old if old > 0 else float("nan")))
            sys.stdout.flush()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
