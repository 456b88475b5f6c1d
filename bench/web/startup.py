#!/usr/bin/python3
"""How long the browser edition takes from opening to its first frame with
the start-up log, beside its fair floor: the same page, its form's nine
controls in its own HTML and CSS, showing the same log, with no WebAssembly
and no script of the program's. In headless Chromium, started by
tests/web/browsers.py, each page in a browser of its own, taking turns; the
times are taken inside the page.

    startup.py [--page PATH]             prints the table
    startup.py [--page PATH] --profile   also where the main thread's time goes
                                         in one opening of each (Chromium's trace)
"""

import argparse
import collections
import json
import os
import shutil
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path[:0] = [os.path.join(ROOT, "tests", "e2e"), os.path.join(ROOT, "tests", "web")]
import browsers  # noqa: E402
from expected import HEADING, START_LOG  # noqa: E402

DESIGN = (573, 302)  # the form's size, CSS pixels
RUNS = 15  # openings of each page counted, after one that is not
GOAL = 1.1

# Resolves, in ms from the start of the navigation, with the end of the first
# frame that began with the start-up log in the memo: a task posted from a
# frame's requestAnimationFrame runs once that frame's style, layout, paint
# and commit are done. Put into each page before its own scripts.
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


def fair_floor(page, folder):
    """The page with the program's script in place of a line that puts the
    start-up log and the column headings where the program puts them."""
    with open(page) as original:
        text = original.read()
    start = text.rindex("<script>")
    end = text.index("</script>", start)
    shows = (f"document.getElementById('meReportData').textContent = {json.dumps(chr(10).join(START_LOG))};"
             f"document.getElementById('laMemoColHeadings').textContent = {json.dumps(HEADING)};")
    floor = os.path.join(folder, "zelk4-form.html")
    with open(floor, "w") as out:
        out.write(text[:start] + "<script>\n" + shows + "\n" + text[end:])
    return floor


class Browser:
    """Headless Chromium showing one page at the form's designed size, the
    measuring script put into each of its documents."""

    def __init__(self, url, arguments=()):
        self.url = url
        self.browser = browsers.Chromium(arguments=arguments)
        try:
            self.browser.set_size(*DESIGN)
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


def startup_ms(urls):
    """Each page's openings, in browsers of their own, taking turns, which
    goes first alternating."""
    opened = [Browser(url) for url in urls]
    try:
        runs = [[] for _ in urls]
        for run in range(RUNS + 1):
            order = range(len(urls)) if run % 2 == 0 else reversed(range(len(urls)))
            for which in order:
                shown = opened[which].open()
                if run > 0:
                    runs[which].append(shown)
        return runs
    finally:
        for browser in opened:
            browser.close()


def main_thread_time(events, url, shown_ms):
    """Ms of the page's renderer's main thread by what it did (each event's
    own time, less that of the events inside it), from the start of the
    page's navigation to the end of its first frame with the log."""
    navigation = max((event for event in events if event.get("name") == "navigationStart"
                      and event["args"].get("data", {}).get("documentLoaderURL") == url),
                     key=lambda event: event["ts"])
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


def profile(urls, folder):
    """One opening of each page, the browser's first, traced by Chromium from
    its start (its buffer would not hold a second): the renderer's main
    thread's time by what it did."""
    found = []
    for which, url in enumerate(urls):
        trace_file = os.path.join(folder, f"trace-{which}.json")
        browser = Browser(url, arguments=(
            "--trace-startup=devtools.timeline,blink,blink.user_timing,v8,loading,"
            "disabled-by-default-devtools.timeline",
            f"--trace-startup-file={trace_file}", "--trace-startup-format=json", "--trace-startup-duration=0"))
        try:
            shown = browser.open()
        finally:
            browser.close()
        with open(trace_file) as trace:
            trace = json.load(trace)
        events = trace["traceEvents"] if isinstance(trace, dict) else trace
        found.append(main_thread_time(events, url, shown))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page", default=os.path.join(ROOT, "build", "web", "src", "web", "zelk4.html"),
                        help="the built page (default: %(default)s)")
    parser.add_argument("--profile", action="store_true", help="also where the main thread's time goes")
    args = parser.parse_args()
    page = os.path.abspath(args.page)
    if not os.path.isfile(page):
        sys.exit(f"no page at {page}: cmake --preset web && cmake --build --preset web")
    load_before = os.getloadavg()
    folder = tempfile.mkdtemp(prefix="zelk4-startup-")
    try:
        urls = ["file://" + page, "file://" + fair_floor(page, folder)]
        program, form = (statistics.median(runs) for runs in startup_ms(urls))
        profiles = profile(urls, folder) if args.profile else None
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"\nchromium; {os.cpu_count()} cores, load average {load_before[0]:.1f} before, "
          f"{os.getloadavg()[0]:.1f} after\n")
    print(f"{'':44}{'program':>10} {'form':>10} {'ratio':>6}   target")
    print(f"{f'start-up to the first row, median of {RUNS} (ms)':44}{program:10.2f} {form:10.2f} "
          f"{program / form:6.2f}   program/form <= {GOAL}")
    if profiles:
        print("\nthe renderer's main thread, from the navigation to the first frame with the log, one opening (ms)")
        names = sorted(set(profiles[0]) | set(profiles[1]), key=lambda name: -profiles[0][name])
        for name in names[:20]:
            print(f"    {name[:40]:40}{profiles[0][name]:10.2f} {profiles[1][name]:10.2f}")
        print(f"    {'all':40}{sum(profiles[0].values()):10.2f} {sum(profiles[1].values()):10.2f}")


if __name__ == "__main__":
    main()
