#!/usr/bin/python3
"""Reads the zelk4 page with a real screen reader, Orca, as a blind user would.

Each run starts an X session of its own with a silent speech-dispatcher and
Orca on its bus (tests/e2e/orcasession.py, which the Qt program's Orca tests
share), and Chromium in a window on that display (browsers.py: a fresh
profile, the proxy that refuses every connection), handing the session's
accessibility bus what it shows. Keys go to the window as a person's do
(xdotool), each once Orca has handled what came before; what Orca says is
read from its debug output. Long logs are stepped in bulk inside the page.

    zelk4_web_orca.py --page PATH SCENARIO
"""

import json
import os
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from expected import CAPTION, LOG_NAME, SPOKEN_AFTER_RESTART, TAB_ORDER, log_after, model_rows
import orcasession
from orcasession import (Listener, OrcaSession, check_spoken_politely, descriptions, press, told_on_focus,
                         words)
from xsession import WAIT, Failure, check, wait_for

import browsers

from selenium.common.exceptions import WebDriverException

# What Orca calls each kind of control of the page: the log is a text box
# of many lines, which the browser hands on as an entry.
KINDS = {"button": "button", "text": "entry"}
# The log's blocks hold 100 rows each, the newest block at the top: after
# this many rows and the start log's four lines, the top block holds four
# rows and the one below it a hundred.
LONG_LOG = 10000
# How long Orca may take to tell the focus or a line in that log: Orca 43
# took 8 s and 2 s here on a machine of its own (its reading of a line asks
# Chromium for the line in a text of 370,000 characters).
LONG_LOG_WAIT = 6 * WAIT


class PageSession(OrcaSession):
    """The Orca session, whose page is ended with it, once a failure has
    been told what the page showed. Orca reads no page through once it has
    loaded: it would go on reading, with speech that takes no time, for as
    long as its speech-dispatcher, whose module reports nothing, leaves it
    waiting (seen: for ever), and take no key in the log as the log's own
    meanwhile (its "focus mode")."""

    def __init__(self):
        super().__init__({"sayAllOnLoad": False})

    def close(self):
        if self.app:
            self.app.browser.close()
        super().close()


class Page:
    """The page in Chromium, on the session's display."""

    def __init__(self, session, page):
        self.session = session
        try:
            self.browser = browsers.Chromium(session=session)
        except WebDriverException as error:
            raise Failure(f"Chromium did not start: {error}")
        session.app = self
        listener = Listener(session)
        self.browser.driver.get("file://" + urllib.parse.quote(os.path.abspath(page)))
        # The focus is on Quit from the start (autofocus): Orca 43 says the
        # page has loaded, Orca 48 the control with the focus.
        loaded = [words(f"Finished loading {CAPTION}"), words(told("Quit")[0])]
        wait_for("Orca to say the page has loaded", lambda: any(
            said and words(said) in loaded for said in listener.since()))

    def js(self, script, *args):
        return self.browser.js(script, *args)

    def focused(self):
        try:
            return self.js("return document.activeElement.id")
        except WebDriverException as error:
            return f"(the page did not say: {error.msg})"

    def step(self, years):
        """Steps the model years times within the page, as presses of "Go
        forward one year" in one go."""
        self.js(f"for (let i = 0; i < {years}; i++) document.getElementById('buDoYear').click()")

    def log_read(self):
        """The log, as the browser hands it to a screen reader: the text of
        its entry, every line of which is its own where the log is one
        text, and a block handed on as an object of its own is an embedded
        object's character (U+FFFC) in it."""
        process = next(pid for pid in self.browser.own_processes()
                       if browsers.process_name(pid) == "chromium" and b"--type=" not in browsers.cmdline_of(pid))
        nodes = json.loads(self.session.run(sys.executable, os.path.join(HERE, "atspi_tree.py"), str(process)))
        return next(node["text"] for node in nodes if node["role"] == "entry" and node["name"] == LOG_NAME)


# The exit status of a scenario skipped whole, as ctest's SKIP_RETURN_CODE.
SKIPPED = 77


def rows_spoken_after_keys(session):
    """Orca 48.1 (Debian 13) says the echo of Space or Return on "Go forward
    one year" but now and then not the live region's new row (seen in one
    press of two, unexplained yet): a scenario that hears rows after keys is
    skipped there, saying so."""
    if int(session.orca_version.split(".")[0]) >= 48:
        print(f"SKIPPED: Orca {session.orca_version} says the new row after a key only now and then")
        raise SystemExit(SKIPPED)


def told(name, line=""):
    """What Orca says of a control of the page that takes the focus: of the
    log, the line at its caret after its name and role."""
    kind, description = descriptions()[name]
    named, description = told_on_focus(KINDS[kind], name, description)
    return [f"{named} {line}", description]


# The scenarios: each is one ctest test.

def scenario_focus(session, page):
    """Tab goes along every control from Quit, which has the focus at start,
    and shift+Tab back: each is said by its name, role and description."""
    app = Page(session, page)
    for key, order in (("Tab", TAB_ORDER[1:]), ("shift+Tab", TAB_ORDER[-2::-1])):
        for name in order:
            press(session, key, f"{key} to {name}: its name, role and description", *told(name))
    check("the focus after going along and back", app.focused(), "buQuit")


def scenario_years(session, page):
    """After a step, Orca says the new row after the key's echo, and the
    focus stays where it was; after a restart, the notice and the starting row."""
    rows_spoken_after_keys(session)
    app = Page(session, page)
    rows = model_rows(2)
    press(session, "Tab", "Tab to the log", *told(LOG_NAME))
    press(session, "Tab", "Tab to Go forward one year", *told("Go forward one year"))
    for key, row in (("space", rows[0]), ("Return", rows[1])):
        check_spoken_politely(session, key, f"the new row after {key}", row)
    check("the focus after the steps", app.focused(), "buDoYear")
    press(session, "Tab", "Tab to Restart Simulation", *told("Restart Simulation"))
    check_spoken_politely(session, "space", "the notice and the starting row after a restart",
                          SPOKEN_AFTER_RESTART)
    check("the focus after the restart", app.focused(), "buRestartSim")


def read_lines(session, key, lines, timeout=WAIT):
    """Presses key once for each line, and hears that line read."""
    for line in lines:
        press(session, key, f"{key} to the line {line!r}", line, timeout=timeout)


def to_the_steps(session):
    """Tab from Quit, where the focus is at start, to "Go forward one year"."""
    press(session, "Tab", "Tab to the log", *told(LOG_NAME))
    press(session, "Tab", "Tab to Go forward one year", *told("Go forward one year"))


def back_to_the_log(session, shown):
    """shift+Tab from "Go forward one year" to the log, whose caret is where
    the steps left it, below the newest row: that line is told."""
    press(session, "shift+Tab", "shift+Tab to the log: the line at its caret, below the newest row",
          *told(LOG_NAME, shown[1]))


def scenario_logreading(session, page):
    """In the log, Down and Up read it line by line as it stands, from the
    caret where the steps left it down to its end, and back up."""
    rows_spoken_after_keys(session)
    Page(session, page)
    shown = log_after(2)
    to_the_steps(session)
    for row in shown[1::-1]:
        press(session, "space", f"the new row {row!r} after space", row)
    back_to_the_log(session, shown)
    read_lines(session, "Down", shown[2:])
    read_lines(session, "Up", shown[-2::-1])


def scenario_longlog(session, page):
    """A long log, most of its blocks out of view and skipped from layout, is
    one text to a screen reader, whole; it reads line by line from its top
    down past a block's edge, and from its end up. Its years are stepped
    within the page, before the log first takes the focus: Orca 43 then says
    the newest row alone, Orca 48 none (it speaks no live region that changed
    with no key pressed)."""
    app = Page(session, page)
    shown = log_after(LONG_LOG)
    listener = Listener(session)
    app.step(LONG_LOG)
    wait_for("Orca to handle the steps' events", session.idle)
    check("the rows spoken after the steps: the newest at most",
          [said for said in listener.since() if said and said[0].isdigit()] in ([], shown[:1]), True)
    press(session, "Tab", "Tab to the log: the line at its caret, below the newest row",
          *told(LOG_NAME, shown[1]), timeout=LONG_LOG_WAIT)
    press(session, "ctrl+Home", "ctrl+Home to the log's top line", shown[0], timeout=LONG_LOG_WAIT)
    # The top block holds four rows: the fifth line is the next block's first.
    read_lines(session, "Down", shown[1:7], LONG_LOG_WAIT)
    press(session, "ctrl+End", "ctrl+End to the log's last line", shown[-1], timeout=LONG_LOG_WAIT)
    read_lines(session, "Up", shown[-2:-6:-1], LONG_LOG_WAIT)
    read = app.log_read()
    check("embedded objects in the log's text: blocks handed on as objects of their own",
          read.count("\ufffc"), 0)
    check("the log's lines, as a screen reader is handed them", read.split("\n"), shown)


if __name__ == "__main__":
    sys.exit(orcasession.main(__doc__.splitlines()[0], "page", globals(), PageSession))
