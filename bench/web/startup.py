#!/usr/bin/python3
"""How long the browser edition takes from opening to its first frame with
the start-up log, beside its fair floor: the same page, its form's nine
controls in its own HTML and CSS, showing the same log in the same elements
and text nodes, with no WebAssembly and no script of the program's. In
headless Chromium (or WebKitGTK, or Firefox), started by
tests/web/browsers.py, each page in browsers of its own, taking turns; the
times are taken inside the page.

    startup.py [--page PATH] [--runs N]   prints the table
    startup.py [--page PATH] --profile    also where the main thread's time goes,
                                          in each browser's first opening and in
                                          later ones (Chromium's trace)
    startup.py --engine webkitgtk|firefox the same table in another engine
"""

import argparse
import collections
import json
import os
import random
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path[:0] = [os.path.join(ROOT, "tests", "e2e"), os.path.join(ROOT, "tests", "web")]
import browsers  # noqa: E402
from expected import START_LOG  # noqa: E402

DESIGN = (573, 302)  # the form's size, CSS pixels
# Openings of each page counted, after one in each browser that is not. A
# page's first frame comes some 4 to 14 ms after its script, as the display
# compositor's frames fall, so that one opening says little, and a browser
# may run some 3 % faster than another of the same page: this many, in two
# browsers each, narrow the ratio's 95 % interval to some 0.03 either side.
RUNS = 300
BROWSERS = 2  # of each page, taking turns
GOAL = 1.1
PROFILED = 10  # later openings traced, after the first
TRACE = ("devtools.timeline", "blink", "blink.user_timing", "v8", "v8.wasm", "loading",
         "disabled-by-default-devtools.timeline")

# Resolves, in ms from the start of the navigation, with the end of the first
# frame that began with the start-up log in the memo: a task posted from a
# frame's requestAnimationFrame runs once that frame's style, layout, paint
# and commit are done. Put into each page before its own scripts: by
# Chromium into each document, else first in a copy's head (WebKitWebDriver
# cannot add a script to each new document).
FIRST_FRAME = """
window.zelk4Startup = new Promise(resolve => {
  const logShown = () => {
    const memo = document.getElementById('meReportData');
    return memo !== null && (memo.value ?? memo.textContent).includes(%s);
  };
  const watch = () => requestAnimationFrame(() => {
    const seen = logShown(), channel = new MessageChannel();
    channel.port1.onmessage = () => (seen ? resolve(performance.now()) : watch());
    channel.port2.postMessage(null);
  });
  watch();
});
""" % json.dumps(START_LOG[-1])


# The log's elements and text nodes and the heading's text as the program's
# start left them: an element is [tag, {attribute: value}, child...], a text
# node its text.
SHOWN = """
const shape = node => node.nodeType === Node.TEXT_NODE ? node.data
  : [node.localName, Object.fromEntries([...node.attributes].map(a => [a.name, a.value])),
     ...[...node.childNodes].map(shape)];
return [[...document.getElementById('meReportData').childNodes].map(shape),
        document.getElementById('laMemoColHeadings').textContent];
"""

# Puts the log's nodes and the heading's text in, as one line of the floor's.
BUILD = """
const make = node => {
  if (typeof node === 'string') return document.createTextNode(node);
  const [tag, attributes, ...children] = node, element = document.createElement(tag);
  for (const name in attributes) element.setAttribute(name, attributes[name]);
  element.append(...children.map(make));
  return element;
};
document.getElementById('meReportData').replaceChildren(...%s.map(make));
document.getElementById('laMemoColHeadings').textContent = %s;
"""


def fair_floor(page, folder, shown):
    """The page with the program's script in place of one that puts the
    start-up log and the column headings where the program puts them, as
    the program leaves them (shown: SHOWN's answer)."""
    with open(page) as original:
        text = original.read()
    start = text.rindex("<script>")
    end = text.index("</script>", start)
    memo, heading = shown
    floor = os.path.join(folder, "zelk4-form.html")
    with open(floor, "w") as out:
        out.write(text[:start] + "<script>" + BUILD % (json.dumps(memo), json.dumps(heading)) + text[end:])
    return floor


def measured(page, folder):
    """A copy of page in folder with FIRST_FRAME first in its head."""
    with open(page) as original:
        text = original.read()
    copy = os.path.join(folder, os.path.basename(page))
    with open(copy, "w") as out:
        out.write(text.replace("<head>", f"<head>\n<script>{FIRST_FRAME}</script>", 1))
    return copy


class Browser:
    """A browser of the engine's (headless Chromium unless named) showing one
    page at the form's designed size, Chromium's with the measuring script
    put into each of its documents."""

    def __init__(self, url, arguments=(), trace=(), engine="chromium"):
        self.url = url
        if engine == "chromium":
            self.browser = browsers.Chromium(arguments=arguments, trace=trace)
        else:
            # Firefox's clock, to a page that is not cross-origin isolated, in whole ms but for this.
            prefs = {"prefs": {"privacy.reduceTimerPrecision": False}} if engine == "firefox" else {}
            self.browser = browsers.browser_class(engine)(**prefs)
        try:
            self.browser.set_size(*DESIGN)
            if engine == "chromium":
                self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": FIRST_FRAME})
        except BaseException:
            self.browser.close()
            raise

    def open(self):
        self.browser.driver.get(self.url)
        return self.browser.driver.execute_async_script(
            "zelk4Startup.then(arguments[arguments.length - 1]);")

    def close(self):
        self.browser.close()


def startup_ms(opened, runs):
    """Each page's openings (opened: each page's browsers), in browsers of
    their own, taking turns, which page goes first alternating, and which of
    its browsers each time."""
    shown = [[] for _ in opened]
    for run in range(runs + BROWSERS):
        order = range(len(opened)) if run % 2 == 0 else reversed(range(len(opened)))
        for which in order:
            ms = opened[which][run % BROWSERS].open()
            if run >= BROWSERS:
                shown[which].append(ms)
    return shown


def ratio_interval(program, form, resamples=2000):
    """The 95 % interval of the ratio of the medians, by resampling each
    page's openings (a bootstrap), the same each run."""
    draw = random.Random(0)
    ratios = sorted(statistics.median(draw.choices(program, k=len(program)))
                    / statistics.median(draw.choices(form, k=len(form))) for _ in range(resamples))
    return ratios[int(0.025 * resamples)], ratios[int(0.975 * resamples) - 1]


def navigations(events, url):
    """The trace's navigationStart events of the page, in their order."""
    return sorted((event for event in events if event.get("name") == "navigationStart"
                   and event["args"].get("data", {}).get("documentLoaderURL") == url),
                  key=lambda event: event["ts"])


def main_thread_time(events, navigation, shown_ms):
    """Ms of the page's renderer's main thread by what it did (each event's
    own time, less that of the events inside it), from the start of the
    page's navigation to the end of its first frame with the log."""
    begin, end = navigation["ts"], navigation["ts"] + shown_ms * 1000
    main = {event["tid"] for event in events if event.get("pid") == navigation["pid"]
            and event.get("name") == "thread_name" and event["args"].get("name") == "CrRendererMain"}
    spans = sorted((event["ts"], -event["dur"], event["name"]) for event in events
                   if event.get("pid") == navigation["pid"] and event.get("tid") in main
                   and event.get("ph") == "X" and event.get("dur") and begin <= event["ts"] < end)
    own = collections.Counter()
    stack = []  # [end, name, own time so far]
    for start, negative_duration, name in spans:
        finish = start - negative_duration
        while stack and stack[-1][0] <= start:
            ended = stack.pop()
            own[ended[1]] += ended[2] / 1000
        if stack:
            stack[-1][2] -= finish - start
        stack.append([finish, name, finish - start])
    for ended in stack:
        own[ended[1]] += ended[2] / 1000
    return own


def cold_profile(url, trace_file):
    """The browser's first opening of the page, traced by Chromium from its
    start (its buffer would not hold a second): the renderer's main thread's
    time by what it did."""
    browser = Browser(url, arguments=(
        "--trace-startup=" + ",".join(TRACE),
        f"--trace-startup-file={trace_file}", "--trace-startup-format=json", "--trace-startup-duration=0"))
    try:
        shown = browser.open()
    finally:
        browser.close()
    with open(trace_file) as trace:
        trace = json.load(trace)
    events = trace["traceEvents"] if isinstance(trace, dict) else trace
    own = main_thread_time(events, navigations(events, url)[-1], shown)
    return own, sum(own.values())


def warm_profile(url):
    """PROFILED openings of the page after the browser's first, traced
    through the driver's performance log: the renderer's main thread's time
    by what it did, and in all, the median of each."""
    browser = Browser(url, trace=TRACE)
    try:
        shown = [browser.open() for _ in range(PROFILED + 1)][1:]
        # The trace comes to the log some time after what it traces: it is
        # whole once it holds every opening and the blank page's after them.
        browser.browser.driver.get("about:blank")
        events, deadline = [], time.monotonic() + 3 * browsers.WAIT
        while len(navigations(events, url)) < PROFILED + 1 or not navigations(events, "about:blank"):
            if time.monotonic() > deadline:
                sys.exit("the trace of the openings never came whole")
            events += [json.loads(entry["message"])["message"]["params"]
                       for entry in browser.browser.driver.get_log("performance")
                       if '"Tracing.dataCollected"' in entry["message"]]
    finally:
        browser.close()
    times = [main_thread_time(events, navigation, ms)
             for navigation, ms in zip(navigations(events, url)[1:], shown)]
    return ({name: statistics.median(own[name] for own in times) for name in set().union(*times)},
            statistics.median(sum(own.values()) for own in times))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page", default=os.path.join(ROOT, "build", "web", "src", "web", "zelk4.html"),
                        help="the built page (default: %(default)s)")
    parser.add_argument("--runs", type=int, default=RUNS, help="openings of each page counted (%(default)s)")
    parser.add_argument("--profile", action="store_true", help="also where the main thread's time goes (Chromium)")
    parser.add_argument("--engine", choices=browsers.ENGINES, default="chromium",
                        help="the browser engine (%(default)s)")
    args = parser.parse_args()
    if args.profile and args.engine != "chromium":
        parser.error("--profile traces Chromium alone")
    page = os.path.abspath(args.page)
    if not os.path.isfile(page):
        sys.exit(f"no page at {page}: cmake --preset web && cmake --build --preset web")
    load_before = os.getloadavg()
    folder = tempfile.mkdtemp(prefix="zelk4-startup-")
    opened = []
    try:
        if args.engine != "chromium":
            page = measured(page, folder)
        opened += [Browser("file://" + page, engine=args.engine) for _ in range(BROWSERS)]
        opened[0].open()
        floor = fair_floor(page, folder, opened[0].browser.js(SHOWN))
        opened += [Browser("file://" + floor, engine=args.engine) for _ in range(BROWSERS)]
        program, form = startup_ms([opened[:BROWSERS], opened[BROWSERS:]], args.runs)
        opened_version = opened[0].browser.version
        for browser in opened:
            browser.close()
        opened = []
        urls = ["file://" + page, "file://" + floor]
        profiles = None
        if args.profile:
            profiles = [cold_profile(url, os.path.join(folder, f"trace-{which}.json"))
                        for which, url in enumerate(urls)] + [warm_profile(url) for url in urls]
    finally:
        for browser in opened:
            browser.close()
        shutil.rmtree(folder, ignore_errors=True)
    print(f"\n{args.engine} {opened_version}; {os.cpu_count()} cores, load average {load_before[0]:.1f} before, "
          f"{os.getloadavg()[0]:.1f} after\n")
    medians = [statistics.median(program), statistics.median(form)]
    quartiles = [statistics.quantiles(runs, n=4) for runs in (program, form)]
    low, high = ratio_interval(program, form)
    print(f"{'':48}{'program':>10} {'form':>10} {'ratio':>6}   target")
    print(f"{f'start-up to the first row, median of {args.runs} (ms)':48}{medians[0]:10.2f} {medians[1]:10.2f} "
          f"{medians[0] / medians[1]:6.2f}   program/form <= {GOAL}")
    print(f"{'    first and third quartiles (ms)':48}" + " ".join(f"{f'{q[0]:.1f}-{q[2]:.1f}':>10}" for q in quartiles))
    print(f"{'    the ratio, 95 % interval (bootstrap)':48}{'':22}{f'{low:.2f}-{high:.2f}':>6}")
    if profiles:
        print("\nthe renderer's main thread, from the navigation to the first frame with the log (ms):")
        print(f"    {'':40}{'the first opening':>21}   {f'later ones, median of {PROFILED}':>21}")
        print(f"    {'':40}{'program':>10} {'form':>10}   {'program':>10} {'form':>10}")
        owns = [own for own, _ in profiles]
        names = sorted(set().union(*owns), key=lambda name: -owns[2].get(name, 0) - owns[0].get(name, 0))
        for name in names[:25]:
            cold, warm = (f"{owns[i].get(name, 0):10.2f} {owns[i + 1].get(name, 0):10.2f}" for i in (0, 2))
            print(f"    {name[:40]:40}{cold}   {warm}")
        cold, warm = (f"{profiles[i][1]:10.2f} {profiles[i + 1][1]:10.2f}" for i in (0, 2))
        print(f"    {'all':40}{cold}   {warm}")


if __name__ == "__main__":
    main()
