#!/usr/bin/env python3
"""Runs the game's own benchmarks of a release build in one go and prints the table of the
finished game's speed and depth: world files, world generation, whole play frames, the
program's resident memory at the title and after loading a game, and the fuzz targets' runs
per CPU second, each beside its goal.

    cmake --preset release && cmake --build --preset release -j4
    bench/depth_table.py [--build build/release] [--repetitions 3] [--memory]
                         [--fuzz SECONDS] [--fuzz-build build/fuzz]

File rows are wall time, as their benchmarks measure; frame rows are CPU time (the machine
may be shared). --memory starts the release program under Xvfb in a scratch folder (it
needs Xvfb and xdotool), waits for the title, starts a new game, saves it with Escape,
starts again and loads it. --fuzz runs every fuzz target of a `fuzz` preset build on one
core for that long, --repetitions times, and gives the median of its runs per CPU second
with the lowest and highest.
"""

import argparse
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("speed_table", os.path.join(HERE, "table.py"))
speed_table = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(speed_table)
run_bench, fmt = speed_table.run_bench, speed_table.fmt

FUZZ_GOAL = 5000


def ms(result, key):
    """A benchmark's median in milliseconds, whatever unit it reports in."""
    if not result:
        return None
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[result.get("time_unit", "ns")]
    return result[key] * scale


def file_rows(build, repetitions):
    files = run_bench(build, "world_file", r".", repetitions)
    world = run_bench(build, "world_generation", r".", repetitions)
    load = files.get("BM_LoadWorldFile")
    save = files.get("BM_SaveWorldFile")
    load_rate = load.get("bytes_per_second") if load else None
    return [
        "| world file load (72 MB) | %s ms%s | <= 120 ms |"
        % (fmt(ms(load, "real_time"), 0),
           " (%s MB/s)" % fmt(load_rate / 1e6, 0) if load_rate else ""),
        "| world file save | %s ms wall | <= 100 ms |" % fmt(ms(save, "real_time"), 0),
        "| new world generation | %s ms | <= 500 ms |"
        % fmt(ms(world.get("BM_GenerateWorld"), "real_time"), 0),
    ]


def frame_rows(build, repetitions):
    frames = run_bench(build, "play_frame", r".", repetitions)

    def three(renderer):
        return " / ".join(fmt(ms(frames.get("BM_%s%s" % (renderer, scene)), "cpu_time"), 2)
                          for scene in ("Day", "Night", "CraftingWindow"))

    return [
        "| play frame, software: day / night / crafting window | %s ms | <= 1.0 ms each |"
        % three("Software"),
        "| play frame, Direct3D path: day / night / crafting window | %s ms | <= 1.5 ms each |"
        % three("Device"),
    ]


class Xvfb:
    """A virtual display of its own, ended with the block."""

    def __enter__(self):
        for number in range(90, 140):
            if not os.path.exists("/tmp/.X11-unix/X%d" % number):
                break
        self.display = ":%d" % number
        self.process = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x800x24"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.5)
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return None


def memory_row(build):
    program = os.path.abspath(os.path.join(build, "game", "brask"))
    dataset = os.path.abspath(os.path.join(build, "dataset", "Data"))
    if not (os.path.exists(program) and os.path.isdir(dataset)):
        return "| resident memory | (no release program or data set in %s) | |" % build
    if not (shutil.which("Xvfb") and shutil.which("xdotool")):
        return "| resident memory | (needs Xvfb and xdotool) | |"
    with Xvfb() as x, tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, DISPLAY=x.display, XDG_RUNTIME_DIR=folder)
        os.symlink(dataset, os.path.join(folder, "Data"))
        os.mkdir(os.path.join(folder, "Save"))

        def key(name, window):
            xdo = ["xdotool"]
            subprocess.run(xdo + ["windowfocus", "--sync", window], env=env,
                           stderr=subprocess.DEVNULL)
            subprocess.run(xdo + ["keydown", name], env=env)
            time.sleep(0.15)
            subprocess.run(xdo + ["keyup", name], env=env)
            time.sleep(0.4)

        def start():
            game = subprocess.Popen([program], cwd=folder, env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(300):
                found = subprocess.run(["xdotool", "search", "--pid", str(game.pid)], env=env,
                                       capture_output=True, text=True).stdout.split()
                if found:
                    return game, found[0]
                time.sleep(0.1)
            game.kill()
            raise RuntimeError("the program showed no window")

        def steady(game):
            # Scenes load their pictures and sounds after the window shows: keys are read
            # once the program's memory has stopped growing.
            last, same = None, 0
            while same < 4:
                time.sleep(0.5)
                now = resident_mb(game.pid)
                same = same + 1 if now == last else 0
                last = now
            return last

        def leave(game, window):
            for _ in range(20):
                if game.poll() is not None:
                    return
                key("Escape", window)
                time.sleep(1)
            game.kill()

        game, window = start()
        steady(game)
        key("z", window)  # past the splash
        title = steady(game)
        world = os.path.join(folder, "Save", "world.txt")
        for _ in range(120):
            if os.path.exists(world):
                break
            key("z", window)
        time.sleep(3)
        leave(game, window)

        game, window = start()
        steady(game)
        key("z", window)
        steady(game)
        key("Down", window)
        key("z", window)
        time.sleep(2)
        loaded = steady(game)
        leave(game, window)
    return ("| resident memory: title / after loading a game | %s / %s MB | know where it goes |"
            % (fmt(title, 0), fmt(loaded, 0)))


def fuzz_rows(build, seconds, repetitions):
    rates = speed_table.fuzz_rates(os.path.join(build, "fuzz"), seconds, repetitions)
    if rates is None:
        return ["| (no fuzz build: cmake --preset fuzz && cmake --build --preset fuzz -j4) | | |"]
    spread = lambda low, high: " (%s-%s)" % (fmt(low, 0), fmt(high, 0)) if repetitions > 1 else ""
    return ["| %s | %s%s runs per CPU second | >= %d |"
            % (name, fmt(rate, 0), spread(low, high), FUZZ_GOAL)
            for name, rate, low, high in rates]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join("build", "release"))
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--memory", action="store_true")
    parser.add_argument("--fuzz", type=int, default=0, metavar="SECONDS")
    parser.add_argument("--fuzz-build", default=os.path.join("build", "fuzz"))
    options = parser.parse_args()
    uptime = lambda: subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()
    print("uptime before: " + uptime())
    print()
    print("| figure | measured | goal |")
    print("|---|---|---|")
    rows = file_rows(options.build, options.repetitions)
    rows += frame_rows(options.build, options.repetitions)
    if options.memory:
        rows.append(memory_row(options.build))
    if options.fuzz:
        rows += fuzz_rows(options.fuzz_build, options.fuzz, options.repetitions)
    for row in rows:
        print(row)
    print()
    print("uptime after: " + uptime())
    return 0


if __name__ == "__main__":
    sys.exit(main())
