#!/usr/bin/env python3
"""The table of whole computer-player games: each game is its own process of the release tree's
grunk, with a temporary home and a wall-clock limit, so a crash, an assertion or a hang is a row
of the table rather than the end of the run.

    tests/Main/game_table.py build/release/src/Main/grunk            # the CI subset
    tests/Main/game_table.py build/release/src/Main/grunk --full     # every map, side, count and seed

A row fails when its game crashes, asserts, hangs, exits non-zero or writes to standard error;
the script exits 1 when any row failed.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

MAP_SWITCHES = ["-valleys", "-evenvalleys", "-barren", "-canyons", "-gorge", "-trenches", "-kpass",
                "-wheel", "-mesas", "-volcano", "-craters", "-branches"]
SIDES = [64, 96, 128, 256, 512]
PLAYER_COUNTS = [2, 4, 8]
SEEDS = [1, 2, 7]
TICK_LIMIT = 100000

# Every map type, side and player count, and every game that once crashed or never launched.
CI_GAMES = [
    ("-barren", 128, 8, 2), ("-branches", 64, 8, 7), ("-craters", 64, 8, 2), ("-barren", 512, 8, 1),
    ("-canyons", 512, 8, 2), ("-gorge", 128, 8, 2), ("-mesas", 128, 8, 2), ("-gorge", 64, 8, 7),
    ("-evenvalleys", 96, 2, 7), ("-valleys", 96, 2, 7), ("-trenches", 256, 4, 1), ("-kpass", 96, 4, 2),
    ("-wheel", 128, 4, 7), ("-volcano", 256, 2, 1),
]

MAP_LINE = re.compile(r"^grunk: map type (\d+), (\d+)x(\d+);")
SUMMARY_LINE = re.compile(r"^grunk: ([a-z ]+?)(?: \(replay\))?; last tick (\d+); (winners?: [^;]+)")
RATE = re.compile(r"; (\d+) ticks a second")
ASSERTION = re.compile(r"assertion failed: (.*)")


def full_games():
    return [(m, s, p, seed) for m in MAP_SWITCHES for s in SIDES for p in PLAYER_COUNTS for seed in SEEDS]


def last_assertion(home):
    log = os.path.join(home, ".local", "share", "Grunk", "log.txt")
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            found = [m.group(1).strip() for m in map(ASSERTION.search, f) if m]
    except OSError:
        return None
    return found[-1] if found else None


def play(grunk, game, limit_seconds):
    switch, side, players, seed = game
    home = tempfile.mkdtemp(prefix="grunk-table-")
    args = [os.path.abspath(grunk), "-launch", "-debug", "-autoplay", "-players", str(players), "-seed", str(seed),
            switch, "-mapsize", str(side), "-speed", "max", "-ticks", str(TICK_LIMIT)]
    env = {k: v for k, v in os.environ.items() if k not in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR")}
    env.update(HOME=home, SDL_VIDEODRIVER="dummy")
    row = {"map": switch, "side": side, "played": "-", "players": players, "seed": seed, "outcome": "",
           "tick": "-", "rate": "-", "peak": "-", "failed": True, "stderr": ""}
    try:
        with open(os.path.join(home, "out.txt"), "w+") as out, open(os.path.join(home, "err.txt"), "w+") as err:
            proc = subprocess.Popen(args, cwd=os.path.dirname(os.path.abspath(grunk)), env=env, stdout=out,
                                    stderr=err, start_new_session=True)
            hung = threading.Event()

            def kill():
                hung.set()
                os.killpg(proc.pid, signal.SIGKILL)

            timer = threading.Timer(limit_seconds, kill)
            timer.start()
            _, status, usage = os.wait4(proc.pid, 0)
            timer.cancel()
            proc.returncode = 0  # reaped here; keeps Popen from waiting again
            out.seek(0)
            err.seek(0)
            lines = out.read().splitlines()
            row["stderr"] = err.read().strip()
        row["peak"] = "%.0f MB" % (usage.ru_maxrss / 1024.0)
        summary = None
        for line in lines:
            m = MAP_LINE.match(line)
            if m:
                row["played"] = m.group(2)
            m = SUMMARY_LINE.match(line)
            if m:
                summary = m
                row["tick"] = m.group(2)
                rate = RATE.search(line)
                row["rate"] = rate.group(1) if rate else "-"
        code = os.waitstatus_to_exitcode(status)
        if hung.is_set():
            row["outcome"] = "hung"
        elif code < 0:
            row["outcome"] = "signal %s" % signal.Signals(-code).name
        elif code == 255:
            row["outcome"] = "assertion: %s" % (last_assertion(home) or "(no text in log.txt)")
        elif summary:
            outcome, winners = summary.group(1), summary.group(3)
            row["outcome"] = winners if outcome != "tick limit" and not winners.endswith("none") else outcome
        else:
            row["outcome"] = "no summary"
        if code > 0 and code != 255:
            row["outcome"] += " (exit %d)" % code
        row["failed"] = hung.is_set() or code != 0 or bool(row["stderr"]) or summary is None
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return row


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("grunk", help="the release tree's grunk")
    parser.add_argument("--full", action="store_true", help="every map switch, side, player count and seed")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="games played at once")
    parser.add_argument("--limit", type=float, default=1200.0, help="wall-clock seconds a game may take")
    options = parser.parse_args()

    games = full_games() if options.full else CI_GAMES
    print("%d games, %d at once, at most %.0f s each" % (len(games), options.jobs, options.limit), flush=True)
    header = "%-13s %5s %6s %7s %4s  %-52s %7s %9s %8s" % ("map", "side", "played", "players", "seed", "outcome",
                                                           "tick", "ticks/s", "peak")
    print(header, flush=True)
    start = time.monotonic()
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        for row in pool.map(lambda g: play(options.grunk, g, options.limit), games):
            mark = "FAIL " if row["failed"] else ""
            print("%-13s %5d %6s %7d %4d  %-52s %7s %9s %8s" % (row["map"], row["side"], row["played"], row["players"],
                                                                row["seed"], mark + row["outcome"][:47], row["tick"],
                                                                row["rate"], row["peak"]), flush=True)
            if row["stderr"]:
                print("    standard error: " + row["stderr"].replace("\n", "\n    "), flush=True)
            if row["failed"]:
                failures.append(row)
    print("%d of %d games failed; %.0f s" % (len(failures), len(games), time.monotonic() - start), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
