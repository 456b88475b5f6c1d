#!/usr/bin/python3
"""What a press of "Go forward one year" costs in the browser edition as the
log grows, what a row of the log costs in memory, how long the page takes from
opening to its first row, and the page's size; each beside a bare textarea
doing the same work (floor.html), and their ratio, in each engine side by
side: headless Chromium, WebKitGTK (on an X server of its own) and headless
Firefox, started by tests/web/browsers.py; every time is taken inside the
page (measure.js), where a WebDriver round trip cannot blur it.

    bench_zelk4.py [--page PATH] [--browser ENGINE]...   runs it all and prints the table
"""

import argparse
import os
import shutil
import signal
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path[:0] = [os.path.join(ROOT, "tests", "e2e"), os.path.join(ROOT, "tests", "web")]
import browsers  # noqa: E402
from expected import YEAR_ROWS  # noqa: E402
DESIGN = (573, 302)  # the form's size, CSS pixels: the memo is then 553 x 149
LOG_LENGTHS = (100, 10000, 100000)
# Each browser started first in one of two sessions: here the one started
# first ran up to some 10 % faster.
SESSIONS = 2
ROUNDS = 3  # a session's rounds of the program's presses and the floor's, taking turns
PRESSES_PER_TURN = {100: 10, 10000: 10, 100000: 3}
ROWS_PRESSED = 2000  # for the memory a row costs; pressing 100,000 takes hours
STARTUP_RUNS = 5  # a session's
PAGE_SIZE_GOAL_KIB = 64
ROW = YEAR_ROWS[0]  # 36 characters, as every row of the model


class Browser:
    """A browser of the benchmark's own (tests/web/browsers.py), of the
    engine named, showing one page (an instrumented copy) at the form's
    designed size."""

    def __init__(self, engine, url):
        self.url = url
        self.browser = browsers.browser_class(engine)()
        try:
            self.driver = self.browser.driver
            # A turn of presses on a long log takes minutes on a busy machine.
            self.driver.set_script_timeout(1800)
            self.browser.set_size(*DESIGN)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def js_async(self, expression, *args):
        """The value of a promise-valued expression, which sees args as args."""
        return self.driver.execute_async_script(
            f"const args = Array.from(arguments).slice(0, -1), done = arguments[arguments.length - 1];"
            f"Promise.resolve({expression}).then(done);", *args)

    def open(self):
        """Opens the page and gives the ms from the start of its navigation
        to the first frame that showed the memo with its text."""
        self.driver.get(self.url)
        return self.js_async("zelk4Bench.shown")

    def fill(self, lines):
        check_lines(self.js_async("zelk4Bench.fill(args[0], args[1])", ROW, lines), lines)

    def press(self, count):
        """Presses the button count times, a frame after each, some seconds
        of them to each WebDriver call."""
        lines = self.lines() + count
        while count > 0:
            count -= self.js_async("zelk4Bench.press(args[0], 2000)", count)
        check_lines(self.lines(), lines)

    def lines(self):
        return self.js("return zelk4Bench.lines()")

    def steps(self, count):
        return self.js_async("zelk4Bench.steps(args[0])", count)

    def page_private_bytes(self):
        """The private memory of the processes that show pages, after a
        garbage collection where the engine lets one be asked for
        (Chromium's). Besides the page's they are the engine's spares, and
        in Chromium the browser's own renderer, which do not change as the
        page does."""
        if isinstance(self.browser, browsers.Chromium):
            self.browser.collect_garbage()
        self.js_async("new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve)))")
        return browsers.private_bytes(self.browser.page_processes())

    def close(self):
        self.browser.close()


def instrumented(page, folder):
    """A copy of page in folder with measure.js first in its head, so that it
    runs before the page's own scripts in every engine (WebKitWebDriver has
    no way to add a script to each new document)."""
    with open(page) as original, open(os.path.join(HERE, "measure.js")) as measure:
        text = original.read()
        script = measure.read()
    copy = os.path.join(folder, os.path.basename(page))
    with open(copy, "w") as out:
        out.write(text.replace("<head>", f"<head>\n<script>\n{script}</script>", 1))
    return copy


def check_lines(actual, expected):
    if actual != expected:
        sys.exit(f"the memo holds {actual} lines, not {expected}")


def progress(text):
    print(text, file=sys.stderr, flush=True)


def quartiles(values):
    """The median, then the first and third quartiles."""
    low, median, high = statistics.quantiles(values, n=4, method="inclusive")
    return median, low, high


def presses(program, floor, lines):
    """The program's and the floor's presses, each log first made lines
    long; they take turns, and which goes first alternates, so that the
    machine's load falls on both alike."""
    for browser in (program, floor):
        browser.fill(lines)
    found = {program: [], floor: []}
    for round in range(ROUNDS):
        for browser in ((program, floor) if round % 2 == 0 else (floor, program)):
            found[browser] += browser.steps(PRESSES_PER_TURN[lines])
    for browser in (program, floor):
        check_lines(browser.lines(), lines + ROUNDS * PRESSES_PER_TURN[lines])
    return found[program], found[floor]


def bytes_per_row(browser, grow):
    """What the renderers' memory grows by per line of the log, from the page
    just opened (its start-up log) to the log that grow(browser) makes."""
    browser.open()
    before, lines_before = browser.page_private_bytes(), browser.lines()
    grow(browser)
    return (browser.page_private_bytes() - before) / (browser.lines() - lines_before)


def startup_ms(program, floor):
    """Ms from opening the page to its first row shown, the floor's to its
    empty textarea; after one opening each that is not counted."""
    runs = {program: [], floor: []}
    for run in range(STARTUP_RUNS + 1):
        for browser in ((program, floor) if run % 2 == 0 else (floor, program)):
            shown = browser.open()
            if run > 0:
                runs[browser].append(shown)
    return runs[program], runs[floor]


def sessions(engine, program_url, floor_url):
    """The program's browser and the floor's, SESSIONS times, started in
    turn the one first and the other."""
    for session in range(SESSIONS):
        first, second = (program_url, floor_url) if session % 2 == 0 else (floor_url, program_url)
        with Browser(engine, first) as started_first, Browser(engine, second) as started_second:
            yield (started_first, started_second) if session % 2 == 0 else (started_second, started_first)


def figure(ms):
    return f"{ms:.0f}" if ms >= 100 else f"{ms:.2f}"


def measure(engine, program_url, floor_url):
    """The table's rows for one engine: (what, program, floor or None, target),
    a quartiles' row with texts for figures; and the browser's version."""
    startup = ([], [])
    pressed = {lines: ([], []) for lines in LOG_LENGTHS}
    for session, (program, floor) in enumerate(sessions(engine, program_url, floor_url)):
        version = program.browser.version
        progress(f"{engine}, session {session + 1} of {SESSIONS}: start-up ...")
        for runs, found in zip(startup, startup_ms(program, floor)):
            runs += found
        for lines in LOG_LENGTHS:
            progress(f"{engine}, session {session + 1} of {SESSIONS}: presses at {lines} lines ...")
            for found_so_far, found in zip(pressed[lines], presses(program, floor, lines)):
                found_so_far += found
        # Memory is each browser's own: one session's is enough.
        if session == SESSIONS - 1:
            memory = []
            for what, grow, target in (
                    (f"{ROWS_PRESSED} rows pressed", lambda browser: browser.press(ROWS_PRESSED), ""),
                    (f"{LOG_LENGTHS[-1]} rows put in", lambda browser: browser.fill(LOG_LENGTHS[-1]),
                     "program/floor <= 1.1")):
                progress(f"{engine}, memory: {what} ...")
                memory.append((what, [bytes_per_row(browser, grow) for browser in (program, floor)], target))
    rows = []
    median_cost = {}
    for lines in LOG_LENGTHS:
        costs = [quartiles([press["cost"] for press in found]) for found in pressed[lines]]
        median_cost[lines] = [cost[0] for cost in costs]
        rows.append((f"press at {lines} lines, median of {len(pressed[lines][0])} (ms)", *median_cost[lines],
                     "program/floor <= 1.2"))
        rows.append(("    quartiles", *(f"{figure(cost[1])}-{figure(cost[2])}" for cost in costs), ""))
        rows.append(("    the user's wait, median (ms)",
                     *(statistics.median(press["wait"] for press in found) for found in pressed[lines]), ""))
    first, last = LOG_LENGTHS[0], LOG_LENGTHS[-1]
    rows.append((f"press at {last} / press at {first}",
                 *(median_cost[last][which] / median_cost[first][which] for which in (0, 1)), "program's <= 1.3"))
    for what, (program_bytes, floor_bytes), target in memory:
        rows.append((f"memory per row, {what} (B)", program_bytes, floor_bytes, target))
    rows.append((f"start-up to the first row, median of {len(startup[0])} (ms)",
                 *(statistics.median(runs) for runs in startup), "program/floor <= 1.1"))
    return rows, version


def cell(value, width):
    return f"{value:>{width}}" if isinstance(value, str) else f"{value:{width}.2f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page", default=os.path.join(ROOT, "build", "web", "src", "web", "zelk4.html"),
                        help="the built page (default: %(default)s)")
    parser.add_argument("--browser", choices=browsers.ENGINES, action="append",
                        help="an engine to run it in, again for more (default: all, one after the other)")
    args = parser.parse_args()
    page = os.path.abspath(args.page)
    if not os.path.isfile(page):
        sys.exit(f"no page at {page}: cmake --preset web && cmake --build --preset web")
    engines = args.browser or list(browsers.ENGINES)
    # Ended from outside (by a time limit, say), it still ends its browsers.
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(f"ended by signal {signum}"))

    load_before = os.getloadavg()
    folder = tempfile.mkdtemp(prefix="zelk4-bench-pages-")
    try:
        urls = ["file://" + instrumented(each, folder) for each in (page, os.path.join(HERE, "floor.html"))]
        found = {engine: measure(engine, *urls) for engine in engines}
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    print(f"\n{'; '.join(f'{engine} {version}' for engine, (_, version) in found.items())}; "
          f"{os.cpu_count()} cores, load average {load_before[0]:.1f} before, {os.getloadavg()[0]:.1f} after")
    print(f"a press: the click's handler and the next frame's rendering; the user's wait: from the click\n"
          f"to the end of that frame. {SESSIONS * ROUNDS} turns each, taking turns; the log first put in whole\n")
    print(f"{'':44}" + "".join(f"{engine + ': program':>26} {'floor':>11} {'ratio':>6}" for engine in engines)
          + "   target")
    tables = [rows for rows, _ in found.values()]
    for lines in zip(*tables):
        text = f"{lines[0][0]:44}"
        for _, program, floor, _ in lines:
            ratio = program / floor if not isinstance(program, str) else ""
            text += f"{cell(program, 26)} {cell(floor, 11)} {cell(ratio, 6)}"
        print(f"{text}   {lines[0][3]}".rstrip())
    print(f"{'page size (KiB)':44}{os.path.getsize(page) / 1024:26.2f}   <= {PAGE_SIZE_GOAL_KIB}")


if __name__ == "__main__":
    main()
