#!/usr/bin/python3
"""What a press of "Go forward one year" costs in the browser edition as the
log grows, and what a held Return on it does (30 repeats a second for 10 s);
what a row of the log costs in memory, how long the page takes from opening
to its first row, and the page's size. Each beside two floors: one frame
(16.7 ms), and the log as it was, a textarea that takes each row at its top
(textarea.html); in each engine side by side: headless Chromium, also with
its CPU slowed four times (a low-end Chromebook), WebKitGTK (on an X server
of its own) and headless Firefox, started by tests/web/browsers.py; every
time is taken inside the page (measure.js), where a WebDriver round trip
cannot blur it. The pages are served by a loopback server of the
benchmark's own as cross-origin isolated, which gives every engine's
performance.now() a fine clock (otherwise whole ms in WebKitGTK).

    bench_zelk4.py [--page PATH] [--browser ENGINE]...   runs it all and prints the table
"""

import argparse
import asyncio
import json
import os
import shutil
import signal
import statistics
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path[:0] = [os.path.join(ROOT, "tests", "e2e"), os.path.join(ROOT, "tests", "web")]
import browsers  # noqa: E402
from expected import YEAR_ROWS  # noqa: E402
import websockets  # noqa: E402
DESIGN = (573, 302)  # the form's size, CSS pixels: the memo is then 553 x 149
LOG_LENGTHS = (100, 10000, 100000)
HELD_AT = (1000, 100000)  # the log's lengths at which Return is held
FLOOR_HELD_AT = (1000,)  # the textarea's: at 10,000 lines it takes a minute to catch up
HOLD_RATE, HOLD_SECONDS = 30, 10  # a keyboard's repeats, a second; how long Return is held
ANSWER_WITHIN_MS = 100  # after the key's release
CPU_SLOWDOWNS = {"chromium": (1, 4), "webkitgtk": (1,), "firefox": (1,)}  # only Chromium can slow its CPU
ROUNDS = 3  # rounds of the program's presses and the floor's, taking turns
PRESSES_PER_TURN = {100: 10, 10000: 10, 100000: 3}
FLOOR_PRESSES_PER_TURN = {100: 10, 10000: 3, 100000: 1}  # a press of the textarea at 100,000 lines takes seconds
ROWS_PRESSED = 2000  # for the memory a row costs
STARTUP_RUNS = 5
# Memory is read once three readings this far apart differ by no more than this.
MEMORY_READINGS_APART_S, MEMORY_STILL_BYTES, MEMORY_SETTLES_WITHIN_S = 0.25, 64 * 1024, 20
FRAME_MS = 1000 / 60
PAGE_SIZE_GOAL_KIB = 64
ISOLATED = {"Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp",
            "Cache-Control": "no-store"}
ROW = YEAR_ROWS[0]  # 36 characters, as every row of the model


class Browser:
    """A browser of the benchmark's own (tests/web/browsers.py), of the
    engine named, showing one page (an instrumented copy) at the form's
    designed size."""

    def __init__(self, engine, url, server):
        self.url = url
        own = [f"127.0.0.1:{server.port}"]  # beyond the proxy that refuses every connection
        if engine == "chromium":
            self.browser = browsers.Chromium(bypass=own)
        elif engine == "webkitgtk":
            self.browser = browsers.WebKitGTK(no_proxy=own)
        else:
            self.browser = browsers.Firefox(no_proxy=own, system_access=True)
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
        if not self.js("return crossOriginIsolated"):
            sys.exit(f"{self.url} is not cross-origin isolated in {self.browser.engine}: its clock is coarse")
        return self.js_async("zelk4Bench.shown")

    def fill(self, lines):
        """The log made lines long, if it is shorter."""
        if self.lines() < lines:
            check_lines(self.js_async("zelk4Bench.fill(args[0], args[1])", ROW, lines), lines)

    def slow_cpu(self, rate):
        if isinstance(self.browser, browsers.Chromium):
            self.browser.cdp("Emulation.setCPUThrottlingRate", {"rate": rate})
        elif rate != 1:
            raise ValueError(f"{self.browser.engine} cannot slow its CPU")

    def hold_return(self):
        """Return held on the step button, HOLD_RATE repeats a second for
        HOLD_SECONDS: what the page saw (measure.js' watched()). Chromium is
        sent the key itself, over its DevTools protocol, each repeat at its
        time whether the page has taken the last or not, as a keyboard's
        come; the others have no driver that holds a key on a button, and
        are pressed by a timer in the page."""
        self.js("zelk4Bench.watch()")
        if not isinstance(self.browser, browsers.Chromium):
            return self.js_async("zelk4Bench.holdByTimer(args[0], args[1])", HOLD_RATE, HOLD_SECONDS * 1000)
        address = self.driver.capabilities["goog:chromeOptions"]["debuggerAddress"]
        with urllib.request.urlopen(f"http://{address}/json") as listing:
            target = next(target for target in json.load(listing) if target["type"] == "page")
        asyncio.run(send_held_return(target["webSocketDebuggerUrl"]))
        # The page answers once it has taken every repeat and the release.
        deadline = time.monotonic() + 600
        while time.monotonic() < deadline:
            watched = self.js("return zelk4Bench.watched()")
            if watched["releasedLate"] is not None:
                return watched
            time.sleep(0.1)
        sys.exit("the page had not taken the key's release ten minutes after it")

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
        (Chromium's, Firefox's; WebKitGTK's release build takes no JSC
        option that would expose one), once it has stopped moving: the
        engines collect and give memory back on threads and timers of
        their own. Besides the page's they are the engine's spares, and in
        Chromium the browser's own renderer, which do not change as the
        page does."""
        if hasattr(self.browser, "collect_garbage"):
            self.browser.collect_garbage()
        self.js_async("new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve)))")
        readings = [browsers.private_bytes(self.browser.page_processes())]
        deadline = time.monotonic() + MEMORY_SETTLES_WITHIN_S
        while (len(readings) < 3 or max(readings[-3:]) - min(readings[-3:]) > MEMORY_STILL_BYTES) \
                and time.monotonic() < deadline:
            time.sleep(MEMORY_READINGS_APART_S)
            readings.append(browsers.private_bytes(self.browser.page_processes()))
        return readings[-1]

    def close(self):
        self.browser.close()


async def send_held_return(url):
    """The key's presses and its release, over the page's own DevTools
    connection, each at its time, never waiting for the page to take the
    last."""
    key = {"key": "Enter", "code": "Enter", "windowsVirtualKeyCode": 13, "nativeVirtualKeyCode": 13}
    async with websockets.connect(url, max_size=None) as connection:
        async def drain():
            async for _ in connection:
                pass
        draining = asyncio.ensure_future(drain())
        start = time.monotonic()
        repeats = HOLD_RATE * HOLD_SECONDS
        for number in range(repeats):
            await asyncio.sleep(max(0.0, start + number / HOLD_RATE - time.monotonic()))
            await connection.send(json.dumps({"id": number + 1, "method": "Input.dispatchKeyEvent", "params": {
                "type": "keyDown", "text": "\r", "unmodifiedText": "\r", "autoRepeat": number > 0, **key}}))
        await asyncio.sleep(max(0.0, start + repeats / HOLD_RATE - time.monotonic()))
        await connection.send(json.dumps({"id": repeats + 1, "method": "Input.dispatchKeyEvent",
                                          "params": {"type": "keyUp", **key}}))
        await asyncio.sleep(0.5)
        draining.cancel()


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
    """The program's presses and the floor's, the log first made lines long;
    they take turns, and which goes first alternates, so that the machine's
    load falls on both alike."""
    found = {program: [], floor: []}
    for round in range(ROUNDS):
        for browser in ((program, floor) if round % 2 == 0 else (floor, program)):
            count = (PRESSES_PER_TURN if browser is program else FLOOR_PRESSES_PER_TURN)[lines]
            found[browser] += browser.steps(count)
    return found[program], found[floor]


def bytes_per_row(engine, url, server, grow):
    """What the renderers' memory grows by per line of the log, from the page
    just opened (its start-up log) to the log that grow(browser) makes; in a
    browser of its own, where no page shown before is still being freed."""
    with Browser(engine, url, server) as browser:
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


def figure(ms):
    return f"{ms:.0f}" if ms >= 100 else f"{ms:.2f}"


def held_rows(what, watched_program, watched_floor):
    """The table's rows for a held Return: (what, program, floor, target)."""
    def of(watched, field):
        return "-" if watched is None else field(watched)
    return [
        (f"{what}: presses the page took / rows", *(of(w, lambda w: f"{w['presses']}/{w['linesAdded']}")
                                                    for w in (watched_program, watched_floor)), "a row each"),
        ("    frames a second, to the release taken", *(of(w, lambda w: w["frames"] / w["seconds"])
                                                       for w in (watched_program, watched_floor)), ">= 30"),
        ("    longest time between frames (ms)", *(of(w, lambda w: w["longestGap"])
                                                   for w in (watched_program, watched_floor)), ""),
        ("    the release taken after (ms; by a timer: the last row's frame)", *(of(w, lambda w: w["releasedLate"])
                                               for w in (watched_program, watched_floor)),
         f"<= {ANSWER_WITHIN_MS}"),
    ]


def measure(engine, server, program_url, floor_url):
    """The table's rows for one engine: (what, program, floor or None, target),
    a quartiles' row with texts for figures; and the browser's version."""
    rows = []
    with Browser(engine, program_url, server) as program, Browser(engine, floor_url, server) as floor:
        version = program.browser.version
        progress(f"{engine}: start-up ...")
        startup = startup_ms(program, floor)
        for browser in (program, floor):
            browser.open()
        median_cost = {}
        for lines in sorted(set(LOG_LENGTHS) | set(HELD_AT)):
            progress(f"{engine}: the log made {lines} lines long ...")
            program.fill(lines)
            if lines in FLOOR_HELD_AT or lines in LOG_LENGTHS:
                floor.fill(lines)
            for slowdown in CPU_SLOWDOWNS[engine]:
                slowed = f", CPU / {slowdown}" if slowdown != 1 else ""
                for browser in (program, floor):
                    browser.slow_cpu(slowdown)
                if lines in LOG_LENGTHS:
                    progress(f"{engine}: presses at {lines} lines{slowed} ...")
                    pressed = presses(program, floor, lines)
                    costs = [quartiles([press["cost"] for press in found]) for found in pressed]
                    median_cost[lines, slowdown] = costs[0][0]
                    rows.append((f"press at {lines} lines{slowed}, median of {len(pressed[0])}/{len(pressed[1])} (ms)",
                                 costs[0][0], costs[1][0], f"<= {FRAME_MS:.1f} (a frame)" if not slowed else ""))
                    rows.append(("    quartiles", *(f"{figure(cost[1])}-{figure(cost[2])}" for cost in costs), ""))
                    rows.append(("    the user's wait, median (ms)",
                                 *(statistics.median(press["wait"] for press in found) for found in pressed), ""))
                if lines in HELD_AT:
                    progress(f"{engine}: Return held at {lines} lines{slowed} ...")
                    watched = [program.hold_return(),
                               floor.hold_return() if lines in FLOOR_HELD_AT else None]
                    rows += held_rows(f"Return held at {lines} lines{slowed}", *watched)
            for browser in (program, floor):
                browser.slow_cpu(1)
        first, last = LOG_LENGTHS[0], LOG_LENGTHS[-1]
        for slowdown in CPU_SLOWDOWNS[engine]:
            slowed = f", CPU / {slowdown}" if slowdown != 1 else ""
            rows.append((f"press at {last} / press at {first}{slowed}",
                         median_cost[last, slowdown] / median_cost[first, slowdown]
                         if median_cost[first, slowdown] else "under 1 ms", "", "<= 1.3"))
    memory = []
    for what, grow in ((f"{ROWS_PRESSED} rows pressed", lambda browser: browser.press(ROWS_PRESSED)),
                       (f"{LOG_LENGTHS[-1]} rows put in", lambda browser: browser.fill(LOG_LENGTHS[-1]))):
        progress(f"{engine}, memory: {what} ...")
        memory.append((what, [bytes_per_row(engine, url, server, grow) for url in (program_url, floor_url)]))
    for what, (program_bytes, floor_bytes) in memory:
        rows.append((f"memory per row, {what} (B)", program_bytes, floor_bytes, "<= the textarea's"))
    rows.append((f"start-up to the first row, median of {len(startup[0])} (ms)",
                 *(statistics.median(runs) for runs in startup), ""))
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
        pages = [instrumented(each, folder) for each in (page, os.path.join(HERE, "textarea.html"))]
        # Cross-origin isolated, each page has a fine clock in every engine; never cached.
        with browsers.Server(pages[0], ISOLATED) as server:
            urls = [server.url(os.path.basename(each)) for each in pages]
            found = {engine: measure(engine, server, *urls) for engine in engines}
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    print(f"\n{os.cpu_count()} cores, load average {load_before[0]:.1f} before, {os.getloadavg()[0]:.1f} after")
    print(f"a press: the click's handler and the next frame's rendering; the user's wait: from the click\n"
          f"to the end of that frame. {ROUNDS} turns each, taking turns. The floors: a frame, {FRAME_MS:.1f} ms,\n"
          f"and the log as it was, a textarea (textarea.html); its log put in whole, the program's pressed")
    for engine, (rows, version) in found.items():
        print(f"\n{engine} {version}")
        print(f"{'':52}{'program':>12} {'textarea':>11} {'ratio':>6}   target")
        for what, program, floor, target in rows:
            numbers = not isinstance(program, str) and not isinstance(floor, str)
            ratio = program / floor if numbers and floor else ""
            print(f"{what:52}{cell(program, 12)} {cell(floor, 11)} {cell(ratio, 6)}   {target}".rstrip())
    print(f"\n{'page size (KiB)':52}{os.path.getsize(page) / 1024:12.2f}   <= {PAGE_SIZE_GOAL_KIB}")


if __name__ == "__main__":
    main()
