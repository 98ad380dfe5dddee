#!/usr/bin/python3
"""How long the live page takes from a keystroke to the plots drawn again.

For each description (the examples, and the benchmark banks `heavy`, one
wave of 128 samples with every harmonic up to 22 kHz, and `full`, 1,024 such
samples), the page is opened in headless chromium on kalvox-live, and a
character is typed into a comment line again and again. The page itself
times each answer it draws (on #status, once the browser is about to
paint):

  request  from the render request sent (after the page's 150 ms pause
           since the last keystroke) to the plots drawn: server, transfer,
           the page's parsing and drawing;
  draw     the page's own part of that: from the answer parsed to drawn;
  keystroke  from the keystroke to the plots drawn, the pause included.

Median and 90th percentile of each, in milliseconds.

Usage: /usr/bin/python3 bench/live_latency.py [--build build] [--runs 20]
The build needs kalvox-live and, for the benchmark banks, kalvox-bench-bank
(cmake -DKALVOX_BENCH=ON; target kalvox_bench_bank).
"""
import argparse
import glob
import os
import statistics
import subprocess
import sys

from selenium.webdriver.common.keys import Keys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "live", "browser"))


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def descriptions(build):
    for path in sorted(glob.glob(os.path.join(SOURCE, "examples", "*.txt"))):
        with open(path, encoding="utf-8") as f:
            yield os.path.basename(path), f.read()
    maker = os.path.join(build, "bench", "kalvox-bench-bank")
    for name in ("heavy", "full"):
        if os.path.exists(maker):
            yield name + " (benchmark bank)", subprocess.run(
                [maker, name], check=True, capture_output=True, text=True).stdout
        else:
            print("%s: no %s, left out" % (name, maker), file=sys.stderr)


def measure(page, runs):
    timings = {"request": [], "draw": [], "keystroke": []}
    status = page.find("#status")
    for k in range(runs + 2):
        seen = page.answers()
        page.put_cursor(0)
        page.type("x" if k % 2 == 0 else Keys.BACKSPACE)
        page.wait_answer(seen, timeout=120)
        page.wait_settled(timeout=120)
        if k < 2:
            continue  # the browser's first drawings warm it up
        timings["request"].append(float(status.get_attribute("data-since-request-ms")))
        timings["draw"].append(float(status.get_attribute("data-draw-ms")))
        timings["keystroke"].append(float(status.get_attribute("data-since-edit-ms")))
    return timings


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()
    os.environ.setdefault("KALVOX_LIVE_BIN", os.path.join(args.build, "kalvox-live"))
    from live_page import LivePage  # after the binary's path is settled

    print("%-28s %8s %18s %18s %18s" % ("description", "samples", "request med/p90",
                                         "draw med/p90", "keystroke med/p90"))
    for name, text in descriptions(args.build):
        # A comment line first, where the typing changes nothing kalvox makes.
        with LivePage("# typed here\n" + text) as page:
            samples = len(page.find_all("#waves tr.sample"))
            t = measure(page, args.runs)
        print("%-28s %8d %18s %18s %18s" % (name, samples, *(
            "%7.1f / %7.1f" % (statistics.median(t[k]), percentile(t[k], 90))
            for k in ("request", "draw", "keystroke"))))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
