#!/usr/bin/python3
"""How long the live page takes from a keystroke to the plots drawn again.

For each description (the examples, and the benchmark banks `heavy`, one
wave of 128 samples with every harmonic up to 22 kHz, `full`, 1,024 such
samples made by a short wave-set description, and `explicit`, the same
samples with every harmonic written out: 9 MB of text), the page is opened
in headless chromium on kalvox-live, and a character is typed into a
comment line again and again. The page itself times each answer it draws
(on #status, once the browser is about to paint):

  load     from the page's start to its first answer drawn;
  request  from the render request sent (after the page's 150 ms pause
           since the last keystroke) to the plots drawn: server, transfer,
           the page's parsing and drawing;
  draw     the page's own part of that: from the answer parsed to drawn;
  keystroke  from the keystroke to the plots drawn, the pause included;
  longest  the longest task of the page's main thread, from its load on
           (the browser's own record of long tasks).

Median and 90th percentile of each, in milliseconds.

Usage: /usr/bin/python3 bench/live_latency.py [--build build] [--runs 20] [--only NAME]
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
    for name in ("heavy", "full", "explicit"):
        if os.path.exists(maker):
            yield name + " (benchmark bank)", subprocess.run(
                [maker, name], check=True, capture_output=True, text=True).stdout
        else:
            print("%s: no %s, left out" % (name, maker), file=sys.stderr)


# Every task of the main thread over 50 ms, from before the page's scripts run.
WATCH = """
window.longTasks = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) window.longTasks.push(e.duration);
}).observe({type: "longtask"});
"""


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
    parser.add_argument("--only", help="the descriptions whose name starts so, alone")
    args = parser.parse_args()
    os.environ.setdefault("KALVOX_LIVE_BIN", os.path.join(args.build, "kalvox-live"))
    from live_page import LivePage  # after the binary's path is settled

    print("%-28s %8s %8s %18s %18s %18s %8s" % ("description", "samples", "load", "request med/p90",
                                               "draw med/p90", "keystroke med/p90", "longest"))
    for name, text in descriptions(args.build):
        if args.only and not name.startswith(args.only):
            continue
        # A comment line first, where the typing changes nothing kalvox makes.
        with LivePage("# typed here\n" + text, on_new_document=WATCH) as page:
            samples = len(page.find_all("#waves tr.sample"))
            loaded = float(page.find("#status").get_attribute("data-loaded-ms"))
            t = measure(page, args.runs)
            longest = max(page.driver.execute_script("return window.longTasks"), default=0)
        print("%-28s %8d %8.1f %18s %18s %18s %8.1f" % (name, samples, loaded, *(
            "%7.1f / %7.1f" % (statistics.median(t[k]), percentile(t[k], 90))
            for k in ("request", "draw", "keystroke")), longest))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
