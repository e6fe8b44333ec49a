#!/usr/bin/env python3
"""Runs the drawing, file and sound-loop benchmarks of a release build in one go and prints
the speed table: our figure beside the best of SDL2 and pixman (or beside the plain file),
and the refill time of short stream loops over the sound time they cover, with the goal of
each row.

    cmake --preset release && cmake --build --preset release -j4
    bench/table.py [--build build/release] [--repetitions 3] [--fuzz SECONDS]

Drawing rows compare pixels per second over CPU time (the machine may be shared; a
single-threaded leaf is best judged by the time it ran), as "ours / best peer": above 1 is
faster. File rows use wall time, as their benchmarks do. With --fuzz, every fuzz target of
build/fuzz runs that many seconds on one core and its runs per CPU second are listed.
"""

import argparse
import json
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

FORMATS = [(0, "rgb565", "RGB565"), (1, "xrgb8888", "XRGB8888")]


def run_bench(build, name, pattern, repetitions):
    """The medians of one benchmark program, by benchmark name."""
    program = os.path.join(build, "bench", "bench_" + name)
    out = subprocess.run(
        [program, "--benchmark_filter=" + pattern, "--benchmark_format=json",
         "--benchmark_repetitions=%d" % repetitions,
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name", "median") == "median":
            medians[b.get("run_name", b["name"])] = b
    return medians


def rate(result):
    """Items (pixels) per second over CPU time, from a benchmark's counters."""
    return result.get("items_per_second") if result else None


def speed_ratio(results, ours, peers):
    mine = rate(results.get(ours))
    best = max((rate(results.get(p)) or 0 for p in peers), default=0)
    return mine / best if mine and best else None


def fmt(value, digits=2):
    return "-" if value is None else ("%.*f" % (digits, value))


def drawing_rows(build, repetitions):
    point = run_bench(build, "point_blit",
                      r"^(ours|sdl2|pixman)/(alpha|add100|srcalpha|tint)/.*/640x360$",
                      repetitions)
    soft = run_bench(build, "softdraw", r"Stretch/.*keyed:0$|Fill", repetitions)
    results = dict(point)
    results.update(soft)

    def blit(op, f):
        return speed_ratio(results, "ours/%s/%s/640x360" % (op, f),
                           ["sdl2/%s/%s/640x360" % (op, f), "pixman/%s/%s/640x360" % (op, f)])

    def stretch(shape, i):
        tail = "/format:%d/shape:%d/keyed:0" % (i, shape)
        return speed_ratio(results, "BM_SoftStretch" + tail,
                           ["BM_SdlStretch" + tail, "BM_PixmanStretch" + tail])

    def fill(fade, i):
        peers = ["BM_PixmanFill/format:%d/fade:%d" % (i, fade)]
        if not fade:
            peers.append("BM_SdlFill/format:%d" % i)
        return speed_ratio(results, "BM_SoftFill/format:%d/fade:%d" % (i, fade), peers)

    rows = []
    for label, goal, cell in [
        ("alpha blend, constant P = 100", ">= 1.5", lambda i, f: fmt(blit("alpha", f))),
        ("stretched copy x2 / x0.5 / mirrored", ">= 1.5",
         lambda i, f: " / ".join(fmt(stretch(s, i)) for s in range(3))),
        ("fade (fill mode 1, P = 128)", ">= 1.5", lambda i, f: fmt(fill(1, i))),
        ("fill", ">= 0.9", lambda i, f: fmt(fill(0, i))),
        ("add P = 100", ">= 1", lambda i, f: fmt(blit("add100", f))),
        ("source alpha / tint", ">= 1",
         lambda i, f: fmt(blit("srcalpha", f)) + " / " + fmt(blit("tint", f))),
    ]:
        rows.append("| %s | %s | %s | %s |" % (label, cell(0, "rgb565"), cell(1, "xrgb8888"),
                                                goal))
    return rows


def file_rows(build, repetitions):
    r = run_bench(build, "archive_files", r".", repetitions)

    def mb(name):
        b = r.get(name)
        return b["bytes_per_second"] / 1e6 if b and "bytes_per_second" in b else None

    def wall(name):
        b = r.get(name)
        return b["real_time"] if b else None

    plain, stored, packed = (mb("BM_ReadPlainFile/real_time"),
                             mb("BM_ReadStoredMember/real_time"),
                             mb("BM_ReadCompressedMember/real_time"))
    pack = r.get("BM_KvapackPack/compress:1/iterations:1/real_time", {})
    store = r.get("BM_KvapackPack/compress:0/iterations:1/real_time", {})
    open_plain, open_aware, open_member = (wall("BM_OpenPlainDepth8"),
                                           wall("BM_OpenArchiveAwareDepth8"),
                                           wall("BM_OpenArchiveMemberDepth8"))
    ratio = lambda a, b: a / b if a and b else None
    return [
        "| stored member read | %s MB/s = %s x the plain file (%s MB/s) | >= 0.8 x |"
        % (fmt(stored, 0), fmt(ratio(stored, plain)), fmt(plain, 0)),
        "| compressed member read | %s MB/s | >= 500 MB/s |" % fmt(packed, 0),
        "| LZ decoder alone (8 MB) | %s MB/s | |" % fmt(mb("BM_DecodeLzBlock/real_time"), 0),
        "| kvapack -c, 50 MB | %s MB/s, ratio %s (stored: %s MB/s) | >= 20 MB/s, ratio <= 0.7049 |"
        % (fmt(pack.get("bytes_per_second", 0) / 1e6, 1), fmt(pack.get("ratio"), 4),
           fmt(store.get("bytes_per_second", 0) / 1e6, 0)),
        "| archive-aware open, depth 8 | %s ns = %s x the plain open (%s ns); member %s ns "
        "| <= 2 x |" % (fmt(open_aware, 0), fmt(ratio(open_aware, open_plain)),
                        fmt(open_plain, 0), fmt(open_member, 0)),
    ]


LOOP_FRAMES = [1, 3, 100, 1152]
# The bench's sound formats in the table's column order: MP3, MP3 in WAVE, IMA ADPCM,
# MS ADPCM.
LOOP_FORMATS = [0, 3, 1, 2]


def sound_rows(build, repetitions):
    """Refill time over sound time of short loops at the end of a one-second compressed
    stream sound, by loop length, for MP3 (alone and in a WAVE file), IMA ADPCM and
    MS ADPCM."""
    r = run_bench(build, "sound_loops", r".", repetitions)

    def ratio(sound, frames):
        b = r.get("LoopRefill/format:%d/loop:%d/manual_time" % (sound, frames))
        return b.get("refill_over_sound") if b else None

    def cell(value):
        return "-" if value is None else "%.2g" % value

    return ["| %d | %s | <= 0.1 |"
            % (frames, " | ".join(cell(ratio(sound, frames)) for sound in LOOP_FORMATS))
            for frames in LOOP_FRAMES]


def fuzz_rate(program, corpus, seconds):
    """Runs per CPU second of one run of `program` for `seconds` from a scratch copy of the
    seeds (new units never go into the seed corpus); None when it printed no count."""
    with tempfile.TemporaryDirectory() as scratch:
        if os.path.isdir(corpus):
            shutil.copytree(corpus, scratch, dirs_exist_ok=True)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        done = subprocess.run([program, "-max_total_time=%d" % seconds, "-seed=1",
                               "-print_final_stats=1", "-close_fd_mask=3", scratch],
                              capture_output=True, text=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    runs = re.search(r"stat::number_of_executed_units:\s*(\d+)", done.stderr)
    return int(runs.group(1)) / cpu if runs and cpu > 0 else None


def fuzz_rates(folder, seconds, repetitions=1):
    """(target name, median runs per CPU second, lowest, highest) of every fuzz target in
    `folder`, each run alone `repetitions` times for `seconds` on one core with a fixed seed;
    None for a folder without targets. Runs of one seed still part ways (the values the
    fuzzer learns from comparisons hold addresses), so a single run's rate can land far
    from the median."""
    if not os.path.isdir(folder):
        return None
    rates = []
    for name in sorted(os.listdir(folder)):
        program = os.path.join(folder, name)
        if not (name.startswith("fuzz_") and os.access(program, os.X_OK)):
            continue
        corpus = os.path.join("fuzz", "corpus", name[len("fuzz_"):])
        runs = [fuzz_rate(program, corpus, seconds) for _ in range(repetitions)]
        runs = sorted(r for r in runs if r is not None)
        rates.append((name, runs[len(runs) // 2], runs[0], runs[-1]) if runs else
                     (name, None, None, None))
    return rates


def fuzz_rows(seconds):
    rates = fuzz_rates(os.path.join("build", "fuzz", "fuzz"), seconds)
    if rates is None:
        return ["(no fuzz build: cmake --preset fuzz && cmake --build --preset fuzz -j4)"]
    return ["| %s | %s runs per CPU second |" % (name, fmt(rate, 0)) for name, rate, _, _ in rates]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join("build", "release"))
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--fuzz", type=int, default=0, metavar="SECONDS")
    options = parser.parse_args()
    load = subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()
    print("uptime before: " + load)
    print()
    print("| operation | RGB565 | XRGB8888 | goal |")
    print("|---|---|---|---|")
    for row in drawing_rows(options.build, options.repetitions):
        print(row)
    print()
    print("| files (50 MB) | measured | goal |")
    print("|---|---|---|")
    for row in file_rows(options.build, options.repetitions):
        print(row)
    print()
    print("| sound loop (frames): refill time / sound time | MP3 | MP3 in WAVE | IMA ADPCM "
          "| MS ADPCM | goal |")
    print("|---|---|---|---|---|---|")
    for row in sound_rows(options.build, options.repetitions):
        print(row)
    if options.fuzz:
        print()
        print("| fuzz target (one core, %d s) | rate |" % options.fuzz)
        print("|---|---|")
        for row in fuzz_rows(options.fuzz):
            print(row)
    print()
    print("uptime after: " + subprocess.run(["uptime"], capture_output=True,
                                            text=True).stdout.strip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
