#!/usr/bin/python3
"""What a press of "Go forward one year" costs in the browser edition as the
log grows, what a row of the log costs in memory, how long the page takes from
opening to its first row, and the page's size; each beside a bare textarea
doing the same work (floor.html), and their ratio. Headless Chromium, driven
by Selenium; every time is taken inside the page (measure.js), where a
WebDriver round trip cannot blur it.

    bench_zelk4.py [--page PATH]     runs it all and prints the table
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
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from expected import YEAR_ROWS  # noqa: E402
from xsession import wait_for  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402

CHROMIUM = "/usr/lib/chromium/chromium"  # /usr/bin/chromium is a script around it
CHROMEDRIVER = "/usr/bin/chromedriver"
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
    """A headless Chromium of the benchmark's own, showing one page at the
    form's designed size with measure.js in it. Its profile and home are in
    a folder that names every process it starts, so that its renderers can be
    found and all of them ended by PID."""

    def __init__(self, url):
        self.url = url
        self.home = tempfile.mkdtemp(prefix="zelk4-bench-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        # Nothing leaves the machine: the browser's own background requests
        # meet a proxy that refuses them.
        for argument in ("--headless=new", f"--user-data-dir={self.home}/profile",
                         "--proxy-server=http://127.0.0.1:9", "--no-first-run"):
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        self.service = Service(CHROMEDRIVER, log_path=os.devnull,
                               env={"HOME": self.home, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})
        self.driver = None
        try:
            self.driver = webdriver.Chrome(options=options, service=self.service)
            # A turn of presses on a long log takes minutes on a busy machine.
            self.driver.set_script_timeout(1800)
            with open(os.path.join(HERE, "measure.js")) as measure:
                self.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": measure.read()})
            window = self.cdp("Browser.getWindowForTarget", {})["windowId"]
            self.cdp("Browser.setContentsSize", {"windowId": window, "width": DESIGN[0], "height": DESIGN[1]})
            wait_for(f"a viewport of {DESIGN[0]} x {DESIGN[1]}",
                     lambda: self.js("return [innerWidth, innerHeight]") == list(DESIGN))
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def cdp(self, command, parameters):
        return self.driver.execute_cdp_cmd(command, parameters)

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

    def renderers_private_bytes(self):
        """The private memory of the browser's renderers, after a garbage
        collection and with the caches that memory pressure empties emptied.
        Besides the page's renderer they are the browser's own and a spare,
        which do not change as the page does."""
        self.cdp("HeapProfiler.collectGarbage", {})
        self.cdp("Memory.simulatePressureNotification", {"level": "critical"})
        self.cdp("HeapProfiler.collectGarbage", {})
        self.js_async("new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve)))")
        total = 0
        for pid in self._own_processes():
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    if b"--type=renderer" not in cmdline.read():
                        continue
                with open(f"/proc/{pid}/smaps_rollup") as rollup:
                    for line in rollup:
                        field, value = line.split(":", 1)
                        if field in ("Private_Clean", "Private_Dirty"):
                            total += int(value.split()[0]) * 1024
            except (OSError, ValueError):
                pass
        return total

    def _own_processes(self):
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    if self.home.encode() in cmdline.read():
                        found.append(int(pid))
            except OSError:
                pass
        return found

    def close(self):
        if self.driver:
            try:
                self.driver.quit()
            except Exception:
                pass
            self.driver = None
        if self.service.process and self.service.process.poll() is None:
            self.service.process.kill()
            self.service.process.wait()
        # Whatever quitting left: the browser's helpers, its detached crash handler.
        for pid in self._own_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        wait_for("the browser's processes to end", lambda: not self._own_processes())
        shutil.rmtree(self.home, ignore_errors=True)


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
    before, lines_before = browser.renderers_private_bytes(), browser.lines()
    grow(browser)
    return (browser.renderers_private_bytes() - before) / (browser.lines() - lines_before)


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


def sessions(program_url, floor_url):
    """The program's browser and the floor's, SESSIONS times, started in
    turn the one first and the other."""
    for session in range(SESSIONS):
        first, second = (program_url, floor_url) if session % 2 == 0 else (floor_url, program_url)
        with Browser(first) as started_first, Browser(second) as started_second:
            yield (started_first, started_second) if session % 2 == 0 else (started_second, started_first)


def figure(ms):
    return f"{ms:.0f}" if ms >= 100 else f"{ms:.2f}"


def print_row(what, program, floor=None, target=""):
    floor_text, ratio = (f"{floor:.2f}", f"{program / floor:.2f}") if floor is not None else ("", "")
    print(f"{what:44} {program:12.2f} {floor_text:>12} {ratio:>8}   {target}".rstrip())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page", default=os.path.join(ROOT, "build", "web", "src", "web", "zelk4.html"),
                        help="the built page (default: %(default)s)")
    page = os.path.abspath(parser.parse_args().page)
    if not os.path.isfile(page):
        sys.exit(f"no page at {page}: cmake --preset web && cmake --build --preset web")
    floor_page = os.path.join(HERE, "floor.html")
    # Ended from outside (by a time limit, say), it still ends its browsers.
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(f"ended by signal {signum}"))

    load_before = os.getloadavg()
    startup = ([], [])
    pressed = {lines: ([], []) for lines in LOG_LENGTHS}
    for session, (program, floor) in enumerate(sessions("file://" + page, "file://" + floor_page)):
        version = program.driver.capabilities["browserVersion"]
        progress(f"session {session + 1} of {SESSIONS}: start-up ...")
        for runs, found in zip(startup, startup_ms(program, floor)):
            runs += found
        for lines in LOG_LENGTHS:
            progress(f"session {session + 1} of {SESSIONS}: presses at {lines} lines ...")
            for found_so_far, found in zip(pressed[lines], presses(program, floor, lines)):
                found_so_far += found
        # Memory is each browser's own: one session's is enough.
        if session == SESSIONS - 1:
            memory = []
            for what, grow, target in (
                    (f"{ROWS_PRESSED} rows pressed", lambda browser: browser.press(ROWS_PRESSED), ""),
                    (f"{LOG_LENGTHS[-1]} rows put in", lambda browser: browser.fill(LOG_LENGTHS[-1]),
                     "program/floor <= 1.1")):
                progress(f"memory: {what} ...")
                memory.append((what, [bytes_per_row(browser, grow) for browser in (program, floor)], target))

    print(f"\nChromium {version}, headless; {os.cpu_count()} cores, load average "
          f"{load_before[0]:.1f} before, {os.getloadavg()[0]:.1f} after")
    print(f"a press: the click's handler and the next frame's rendering; the user's wait: from the click\n"
          f"to the end of that frame. {SESSIONS * ROUNDS} turns each, taking turns; the log first put in whole\n")
    print(f"{'':44} {'program':>12} {'floor':>12} {'ratio':>8}   target")
    median_cost = {}
    for lines in LOG_LENGTHS:
        costs = [quartiles([press["cost"] for press in found]) for found in pressed[lines]]
        waits = [statistics.median(press["wait"] for press in found) for found in pressed[lines]]
        median_cost[lines] = [cost[0] for cost in costs]
        print_row(f"press at {lines} lines, median of {len(pressed[lines][0])} (ms)", *median_cost[lines],
                  "program/floor <= 1.2")
        print(f"{'    quartiles':44} " + " ".join(f"{figure(cost[1]) + '-' + figure(cost[2]):>12}" for cost in costs))
        print_row("    the user's wait, median (ms)", *waits)
    first, last = LOG_LENGTHS[0], LOG_LENGTHS[-1]
    print_row(f"press at {last} / press at {first}",
              *(median_cost[last][which] / median_cost[first][which] for which in (0, 1)), "program's <= 1.3")
    for what, (program_bytes, floor_bytes), target in memory:
        print_row(f"memory per row, {what} (B)", program_bytes, floor_bytes, target)
    print_row(f"start-up to the first row, median of {len(startup[0])} (ms)",
              *(statistics.median(runs) for runs in startup), "program/floor <= 1.1")
    print_row("page's size (KiB)", os.path.getsize(page) / 1024, target=f"<= {PAGE_SIZE_GOAL_KIB}")


if __name__ == "__main__":
    main()
