#!/usr/bin/python3
"""Drives the zelk4 page in a real browser as a person would: headless
Chromium, WebKitGTK or headless Firefox (--browser; browsers.py starts each).

Each run starts its own browser, with a profile and a home of its own and a
proxy that refuses every connection, so that nothing leaves the machine;
serves the page's folder on a loopback port of its own where a scenario
needs a server; clicks and types through WebDriver; reads what the browser
hands a screen reader (Chromium's DevTools protocol, WebKitGTK's AT-SPI) and
what it fetched (Chromium's net log, Firefox's BiDi events, the server's
log); and ends the browser and everything it started by PID, whatever
happened. Every wait is bounded. What an engine cannot show is skipped,
saying why (exit status 77 for a whole scenario).

    zelk4_web_e2e.py --page PATH [--browser ENGINE] SCENARIO [--screenshot FILE]
"""

import argparse
import base64
import contextlib
import json
import math
import os
import shutil
import signal
import struct
import sys
import tempfile
import traceback
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from expected import (ADDRESS, CAPTION, ENDED_NOTICE, HEADING, RESTART_NOTICE, SCREEN_READER, SPOKEN_AFTER_RESTART,
                      START_LOG, YEAR_ROWS, model_rows)
from xsession import WAIT, Failure, check, wait_for, wait_for_value

import browsers
from browsers import Server

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.remote.remote_connection import RemoteConnection
from urllib3.exceptions import HTTPError as NoAnswer  # a WebDriver command's, past RemoteConnection's time

DESIGN = (573, 302)  # the form's size, CSS pixels
# Each control's designed box on the form at its designed size: left, top,
# width, height (None where it is as large as its text).
BOXES = {
    "buQuit": (488, 50, 75, 25),
    "meReportData": (10, 93, 553, 149),
    "buDoYear": (10, 258, 155, 33),
    "laMemoColHeadings": (10, 57, None, None),
    "laBM_def": (10, 40, None, None),
    "buRestartSim": (184, 258, 155, 33),
    "laLinkToTutTxt": (8, 0, None, None),
    "laClickToCopy": (10, 16, None, None),
    "buCopyURL": (274, 21, 230, 19),
}
CONTROLS = list(BOXES)  # in the form's order, SCREEN_READER's
# What each control shows: the name a screen reader is told, but for the log's.
SHOWN_TEXTS = {control: name for control, (kind, name, _) in zip(CONTROLS, SCREEN_READER) if kind != "text"}
FIXED_PITCH = ("meReportData", "laMemoColHeadings", "laBM_def")
# What each engine calls each kind of node in the tree it hands a screen
# reader: Chromium's DevTools names, WebKitGTK's AT-SPI roles.
AX_ROLES = {"chromium": {"page": "RootWebArea", "button": "button", "text": "textbox", "label": "LabelText",
                         "status": "status"},
            "webkitgtk": {"page": "document-web", "button": "push-button", "text": "entry", "label": "label",
                          "status": "status-bar"}}
# Firefox's WebDriver keys reach the page but never press a button (the
# same with Marionette): a person's Return and Space do.
UNPRESSED_BUTTONS = "Firefox's WebDriver key events press no button"
# Where an engine hands a screen reader nothing this driver can read.
NO_ACCESSIBILITY_TREE = {"firefox": "headless Firefox has no accessibility bus, and WebDriver BiDi gives no "
                                    "accessibility tree"}

ENGINE = "chromium"  # the one --browser names
# The test server's name where it is not to be a secure context: not
# loopback's, mapped to loopback inside the browser alone.
INSECURE_HOST = "zelk4.test"
# No WebDriver command may hang the run: a page stuck in a loop answers none.
RemoteConnection.set_timeout(3 * WAIT)
# A run that failed waits this long for each answer while it says what the
# page shows and ends the browser.
LAST_WAIT = 5


class Skipped(Exception):
    """What this engine cannot show, and why."""


SKIPPED = 77  # the exit status of a scenario skipped whole, as ctest's SKIP_RETURN_CODE


def cannot(reason):
    raise Skipped(f"in {ENGINE}: {reason}")


def skipped(what, reason):
    print(f"skipped in {ENGINE}: {what}: {reason}")


class Browser:
    """The run's browser, of the engine --browser names (browsers.py), at the
    form's designed size. zoom is the browser's page zoom, scale the screen's
    device pixels per CSS pixel at zoom 1; text_size the reader's default
    font size in the browser's settings (CSS pixels); net_log and
    performance_log are Chromium's. A run that failed says what the page showed before the
    browser is ended. current is the one this run started."""

    current = None

    def __init__(self, server=None, zoom=1, scale=1, text_size=16, net_log=False, performance_log=False):
        self.zoom, self.scale = zoom, scale
        self.logs = tempfile.mkdtemp(prefix="zelk4-web-logs-")
        self.net_log = os.path.join(self.logs, "net-log.json") if net_log else None
        # The proxy's exceptions: this run's own server, at both its names.
        own = [f"127.0.0.1:{server.port}", f"{INSECURE_HOST}:{server.port}"] if server else []
        try:
            if ENGINE == "chromium":
                arguments = [f"--force-device-scale-factor={scale}"]
                if net_log:
                    arguments.append(f"--log-net-log={self.net_log}")
                if server:
                    arguments.append(f"--host-resolver-rules=MAP {INSECURE_HOST} 127.0.0.1")
                # The default zoom of every page, as the browser's settings keep it.
                prefs = {"partition": {"default_zoom_level": {"x": math.log(zoom, 1.2)}}} if zoom != 1 else {}
                prefs.update({"webkit": {"webprefs": {"default_font_size": text_size}}} if text_size != 16 else {})
                self.browser = browsers.Chromium(
                    arguments, own, prefs or None, {"browser": "ALL", **({"performance": "ALL"} if performance_log else {})})
            elif ENGINE == "webkitgtk":
                if text_size != 16:
                    cannot("its driver sets no default font size")
                self.browser = browsers.WebKitGTK(scale, own)
            else:
                # The test server's other name is loopback's, to Firefox alone;
                # the clipboard is read without the prompt a person would answer.
                self.browser = browsers.Firefox({"network.dns.localDomains": INSECURE_HOST,
                                                 "dom.events.testing.asyncClipboard": True,
                                                 "font.size.variable.x-western": text_size}, own)
                self.browser.driver.subscribe("network.beforeRequestSent")
            self.driver = self.browser.driver
            Browser.current = self
            self.set_size(*DESIGN)
        except BaseException:
            if getattr(self, "browser", None):
                self.browser.print_state()
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, exc_type, *exc):
        signal.alarm(0)  # the time limit is the scenario's: ending the browser has bounds of its own
        try:
            if exc_type is not None and getattr(self, "browser", None) and self.browser.driver:
                RemoteConnection.set_timeout(LAST_WAIT)
                self.driver.timeout = LAST_WAIT
                print("--- what the page shows")
                try:
                    print(describe(self.driver))
                except (WebDriverException, NoAnswer) as error:
                    print(f"(no more can be read: {error})")
                self.browser.print_state()
        finally:
            self.close()

    def set_size(self, width, height):
        """The window's viewport, in CSS pixels at the browser's zoom: the
        size asked for, or the nearest the browser's window can be."""
        if ENGINE == "chromium":
            return self.browser.set_size(width, height, self.zoom)
        if ENGINE == "firefox":
            return self.browser.set_size(width, height, self.scale)
        return self.browser.set_size(width, height)

    def read_net_log(self):
        self.browser.quit()  # so that the log is complete
        with open(self.net_log) as log:
            return json.load(log)

    def close(self):
        if getattr(self, "browser", None):
            self.browser.close()
        shutil.rmtree(self.logs, ignore_errors=True)


def js(driver, script, *args):
    return driver.execute_script(script, *args)


# The log's text and, while it has the focus, its selection as offsets into
# that text (start, end), read from its elements as the browser lays them
# out in lines, the same in every engine: each text node's characters and
# a line break for each <br>, but for a line break that ends its block (the
# log, or an element in it) or comes right before a block, which ends its
# line and opens none; one line break between blocks, however deep, as
# between lines, an empty block's line (a <br> alone) among them. Its blocks out
# of view are skipped from layout, so innerText would leave them out.
LOG_STATE = """
const memo = document.getElementById('meReportData');
const selection = getSelection();
const range = document.activeElement === memo && selection.rangeCount > 0 ? selection.getRangeAt(0) : null;
const ends = range ? [[range.startContainer, range.startOffset], [range.endContainer, range.endOffset]] : [];
const caret = range ? [null, null] : null;
// lined: a line has begun above, even an empty one (a block holding only a
// <br>, or a text node holding only its line break), so that a block after
// it begins a line of its own.
let text = '', lined = false, blockEnded = false;
const at = () => text.length + (blockEnded && lined ? 1 : 0);
const mark = (node, offset, position) => ends.forEach(([container, there], which) => {
    if (container === node && there === offset)
        caret[which] = position;
});
const put = characters => {
    if (blockEnded && lined)
        text += '\\n';
    blockEnded = false;
    lined = true;
    text += characters;
};
// A line break with nothing after it in its block, or only a block, ends its
// line and opens none.
const lastInLine = node => node.nextSibling === null
    || (node.nextSibling.nodeType === Node.ELEMENT_NODE && node.nextSibling.nodeName !== 'BR');
const visit = (node, isRoot) => {
    if (node.nodeType === Node.TEXT_NODE) {
        if (node.length === 0)
            return mark(node, 0, at());
        const start = at();
        const endsLine = lastInLine(node) && node.data.endsWith('\\n');
        put(endsLine ? node.data.slice(0, -1) : node.data);
        for (let i = 0; i <= node.length; ++i)
            mark(node, i, Math.min(start + i, text.length));
        return;
    }
    if (node.nodeName === 'BR') {
        put(lastInLine(node) ? '' : '\\n');
        return;
    }
    if (!isRoot && lined)
        blockEnded = true;
    node.childNodes.forEach((child, i) => {
        mark(node, i, at());
        visit(child, false);
    });
    mark(node, node.childNodes.length, at());
    if (!isRoot)
        blockEnded = true;
};
visit(memo, true);
return {text, caret};"""


def log_state(driver):
    return js(driver, LOG_STATE)


def log(driver):
    return log_state(driver)["text"].split("\n")


def caret_in_log(driver):
    """The log's selection, start and end, once the focus has come back to
    it as Tab brings it (a script's focus()), as a person who steps and goes
    back to the log finds it; None where the engine cannot show it."""
    if ENGINE == "firefox":
        skipped("the log's caret when the focus comes back to it",
                "headless Firefox's page never has the window's focus, and so is told of no focus")
        return None
    js(driver, "document.getElementById('meReportData').focus()")
    return log_state(driver)["caret"]


def describe(driver):
    """The page's address, whether it is shown, where the focus is, whether the
    run has ended, the top of the log, and what the page's console said."""
    state = js(driver, """
        const memo = document.getElementById('meReportData');
        const ended = document.getElementById('ended');
        return {address: location.href, title: document.title, visibility: document.visibilityState,
                focus: document.activeElement && (document.activeElement.id || document.activeElement.tagName),
                ended: ended ? !ended.hidden : 'none',
                log: memo ? memo.textContent.slice(0, 500) : 'none'};""")
    state["windows"] = driver.window_handles
    lines = [f"{key}: {value!r}" for key, value in state.items()]
    if ENGINE == "webkitgtk":
        lines.append("console: (WebKitWebDriver hands it to no one)")
    else:
        lines += ["console:"] + [f"  {entry['level']} {entry['message']}" for entry in driver.get_log("browser")]
    return "\n".join(lines)


@contextlib.contextmanager
def opened(page):
    """The page, from file://, in a browser of its own, started."""
    with Browser() as browser:
        open_page(browser.driver, file_url(page))
        yield browser.driver


def open_page(driver, url):
    """The page loaded and started: its log written."""
    driver.get(url)
    wait_for_value("log after start-up", lambda: log(driver), START_LOG)
    if ENGINE == "webkitgtk":
        # MiniBrowser gives the keyboard to its page a moment after the page
        # is shown (its address bar has it before); keys sent before then
        # go to the address bar, as a person's would.
        wait_for("the keyboard in the page", lambda: any(node["focused"] for node in screen_reader_nodes(driver)))


def click(driver, control):
    """A click as a person makes it, with the pointer at the control's middle."""
    driver.find_element(By.ID, control).click()


def press(driver, *keys):
    ActionChains(driver).send_keys(*keys).perform()


def new_window(driver, opener):
    """The handle of the window opened beside opener's, once there is one."""
    return wait_for("the new window", lambda: next(iter(set(driver.window_handles) - {opener}), None))


def open_by_click(driver, url):
    """url in a window the page's script opens on a person's click, which
    every engine lets a page do (WebKitGTK lets it do no more)."""
    js(driver, """const opener = document.createElement('button');
                  opener.id = 'opener';
                  opener.textContent = 'open';
                  opener.onclick = () => window.open(arguments[0]);
                  document.body.append(opener);""", url)
    click(driver, "opener")


def focused(driver):
    return js(driver, "return document.activeElement.id")


def file_url(page):
    return "file://" + urllib.parse.quote(os.path.abspath(page))


# The scenarios: each is one ctest test.

def scenario_startup(page):
    with opened(page) as driver:
        check("title", driver.title, CAPTION)
        icon = js(driver, "const icon = document.querySelector('link[rel~=icon]'); return icon ? icon.href : ''")
        prefix = "data:image/png;base64,"
        check("icon's address is a PNG of its own", icon[:len(prefix)], prefix)
        png = base64.b64decode(icon[len(prefix):])
        check("icon's bytes are a PNG", png[:8], b"\x89PNG\r\n\x1a\n")
        declared = js(driver, "return document.querySelector('link[rel~=icon]').sizes.value")
        check("icon's size is the one the page declares", "%dx%d" % struct.unpack(">II", png[16:24]), declared)
        check("texts shown, the heading's among them",
              {control: js(driver, f"return document.getElementById('{control}').textContent")
               for control in SHOWN_TEXTS}, SHOWN_TEXTS)
        check("control with the focus at start", focused(driver), "buQuit")


def scenario_background(page):
    """A page loaded in a tab that is not shown starts its program but writes
    nothing until it is first shown; showing it again writes nothing more.
    Its opener, of the same origin, watches it meanwhile without showing it."""
    if ENGINE == "webkitgtk":
        cannot("MiniBrowser opens a window for each page, never a tab in the background: its pages are all shown")
    with Server(page) as server, Browser(server) as browser:
        driver = browser.driver
        driver.get(server.url())
        opener = driver.current_window_handle
        js(driver, "window.tab = window.open('about:blank')")
        tab = new_window(driver, opener)
        driver.switch_to.window(opener)  # in front again: the new tab goes to the background

        def in_tab(expression):
            return js(driver, f"return tab.{expression}")

        wait_for("the new tab hidden", lambda: in_tab("document.visibilityState") == "hidden")
        js(driver, "tab.location = arguments[0]", server.page)
        # A browser may put off a hidden page's scripts, or its parsing, until
        # it is shown (Debian 13's Chromium does): until then the page shows
        # its form's own texts, if any yet, and never the start log.
        wait_for("the page loading in the background tab",
                 lambda: in_tab("location.pathname") == "/" + server.page)
        check("background tab still hidden", in_tab("document.visibilityState"), "hidden")
        check("log before the page is shown",
              in_tab("document.getElementById('meReportData')?.textContent") in (None, "meReportData"), True)
        check("heading before the page is shown",
              in_tab("document.getElementById('laMemoColHeadings')?.textContent") in (None, "laMemoColHeadings"),
              True)
        driver.switch_to.window(tab)
        wait_for_value("log once the page is shown", lambda: log(driver), START_LOG)
        check("heading once the page is shown",
              js(driver, "return document.getElementById('laMemoColHeadings').textContent"), HEADING)
        driver.switch_to.window(opener)
        wait_for("the page hidden again", lambda: in_tab("document.visibilityState") == "hidden")
        driver.switch_to.window(tab)
        wait_for("the page shown again", lambda: js(driver, "return document.visibilityState") == "visible")
        check("log after the page is shown again", log(driver), START_LOG)


def scenario_years(page):
    with opened(page) as driver:
        js(driver, "for (let i = 0; i < 1000; i++) document.getElementById('buDoYear').click()")
        thousand = model_rows(1000)[::-1] + START_LOG
        check("log after 1,000 years", log(driver), thousand)
        scrolled = js(driver, "const memo = document.getElementById('meReportData');"
                              "memo.scrollTop = memo.scrollHeight; return memo.scrollTop")
        check("log scrolled down", scrolled > 0, True)
        click(driver, "buRestartSim")
        wait_for_value("log after a restart", lambda: log(driver), RESTART_NOTICE + thousand)
        check("log scrolled to its top by the restart",
              js(driver, "return document.getElementById('meReportData').scrollTop"), 0)
        for _ in YEAR_ROWS:
            click(driver, "buDoYear")
        wait_for_value("log after three clicks", lambda: log(driver), YEAR_ROWS[::-1] + RESTART_NOTICE + thousand)


def scenario_typing(page):
    with opened(page) as driver:
        click(driver, "meReportData")
        ActionChains(driver).key_down(Keys.CONTROL).send_keys(Keys.END).key_up(Keys.CONTROL).perform()
        press(driver, Keys.RETURN, "my own note")
        check("log as typed", log(driver), START_LOG + ["my own note"])
        click(driver, "buDoYear")
        wait_for_value("typed text stays below the new row", lambda: log(driver),
                       [YEAR_ROWS[0]] + START_LOG + ["my own note"])
        # As in an edit control that had the row put in at its top.
        below_row = len(YEAR_ROWS[0]) + 1
        caret = caret_in_log(driver)
        if caret is not None:
            check("caret after a year: at the start of the line below the new row", caret, [below_row, below_row])


def scenario_longlog(page):
    """A log longer than its blocks that are always laid out, with blocks
    in the middle skipped from layout as out of view: its text is whole,
    find in page finds a row among them, select-all takes the whole text,
    and Ctrl+End goes to its real end."""
    years = 7000  # more than two groups of blocks: the middle one is skipped
    with opened(page) as driver:
        js(driver, f"for (let i = 0; i < {years}; i++) document.getElementById('buDoYear').click()")
        rows = model_rows(years)[::-1] + START_LOG
        check(f"log after {years} years", log(driver), rows)
        sought = rows[years // 2]
        check("a row in the middle of the log, found in the page", js(driver, """
            getSelection().removeAllRanges();
            const found = window.find(arguments[0]);
            const selection = getSelection();
            return [found, document.getElementById('meReportData').contains(selection.anchorNode)];""", sought),
              [True, True])
        if ENGINE == "firefox":
            skipped("select-all and Ctrl+End in the log", "headless Firefox's page never has the window's focus, "
                    "and its WebDriver keys move no caret")
            return
        js(driver, "document.getElementById('meReportData').focus()")
        ActionChains(driver).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL).perform()
        text = "\n".join(rows)
        wait_for_value("the log's selection after select-all", lambda: log_state(driver)["caret"], [0, len(text)])
        check("the selected text, line for line", js(driver, "return getSelection().toString()").split("\n"), rows)
        ActionChains(driver).key_down(Keys.CONTROL).send_keys(Keys.END).key_up(Keys.CONTROL).perform()
        press(driver, " typed at the end")
        wait_for_value("the log's last lines after Ctrl+End and typing", lambda: log(driver)[-2:],
                       [rows[-2], rows[-1] + " typed at the end"])


# What the editors leave in the log, and where: each must read as the lines
# the browser shows.
LOG_SHAPES = [
    ("emptied (Chromium, WebKit)", "<div><div><br></div></div>"),
    ("emptied (Firefox)", "<br>"),
    ("Return at the end (Chromium, WebKit)", "<div><div>a\n\n</div></div>"),
    ("Return at the end (Firefox)", "a\n<br>"),
    ("rows in blocks", "<div><div>r3\nr2</div><div>r1</div></div>"),
    ("an empty block above empty lines", "<div><br></div>\n<br>"),
    ("an empty block above a line", "<div><br></div><div>x</div>"),
    ("a block of a line break alone", "<div>\n</div><div>x</div>"),
    ("the user's text after the blocks", "<div><div>a\nb</div></div>c\n\n"),
    ("a line break alone between blocks", "<div>a</div>\n<div>b</div>"),
    ("a line break before a block", "a\n<div>b</div>"),
    ("a <br> before a block", "a<br><div>b</div>"),
    ("an empty block among blocks", "<div>a</div><div></div><div>b</div>"),
    ("text after a block", "<div>a</div>b"),
    ("a <br> after a block", "<div>a</div><br>"),
]


def scenario_logreading(page):
    """The tests' reading of the log gives as many lines as the browser lays
    out, for each shape the editors leave the log in."""
    with opened(page) as driver:
        # The log as tall as its lines, all of them laid out.
        js(driver, """
            const memo = document.getElementById('meReportData');
            memo.style.cssText = 'position: static; height: auto; padding: 0; border: 0; line-height: 20px';
            const laidOut = document.createElement('style');
            laidOut.textContent = '#meReportData * { content-visibility: visible !important; }';
            document.head.append(laidOut);""")
        for name, shape in LOG_SHAPES:
            shown = js(driver, """
                const memo = document.getElementById('meReportData');
                memo.innerHTML = arguments[0];
                return Math.round(memo.getBoundingClientRect().height / 20);""", shape)
            check(f"lines read of the log {name}, {shape!r}", len(log(driver)), shown)


def scenario_clipboard(page):
    """From file://, from a server on this machine (a secure context, with the
    Clipboard API), and from the same server at a name of its own (no secure
    context: the page falls back on the browser's copy command). What was on
    the clipboard before, in two formats, goes: the address is all there is.
    A tab of the server's, beside the page's, reads the clipboard."""
    with Server(page) as server, Browser(server) as browser:
        driver = browser.driver
        driver.get(server.url())
        reader = driver.current_window_handle
        # Reading allowed, and nothing else changed: Browser.grantPermissions
        # would refuse every permission it does not name, the page's writes too.
        if ENGINE == "chromium":
            driver.execute_cdp_cmd("Browser.setPermission", {"permission": {"name": "clipboard-read"},
                                                             "setting": "granted", "origin": server.url()[:-1]})
        if ENGINE != "webkitgtk":  # which reads its X session's clipboard
            driver.switch_to.new_window("tab")
        addresses = [(file_url(page), True), (server.url(server.page), True)]
        if ENGINE == "webkitgtk":
            skipped("the page at a name of its own, no secure context", "WebKitGTK maps no name to loopback")
        else:
            addresses.append((server.url(server.page, INSECURE_HOST), False))
        for url, secure in addresses:
            open_page(driver, url)
            check(f"the Clipboard API at {url}", js(driver, "return !!navigator.clipboard"), secure)
            for control in ("buCopyURL", "laClickToCopy"):
                # A person's copy of the whole form: its text, and its HTML.
                js(driver, "getSelection().selectAllChildren(document.getElementById('zelk4f1'))")
                ActionChains(driver).key_down(Keys.CONTROL).send_keys("c").key_up(Keys.CONTROL).perform()
                wait_for_value("the form's copy on the clipboard, in its formats",
                               lambda: sorted(clipboard(driver, reader)[1]), ["text/html", "text/plain"])
                click(driver, control)
                wait_for_value(f"clipboard after a click on {control}, from {url}",
                               lambda: clipboard(driver, reader), [ADDRESS, ["text/plain"]])
            check("log unchanged by copying", log(driver), START_LOG)


def clipboard(driver, reader):
    """The clipboard's text and formats, read in the tab reader; WebKitGTK's,
    which asks a person before a page reads it, from its X session."""
    if ENGINE == "webkitgtk":
        session = Browser.current.browser.session
        return [session.clipboard(), [target for target in (session.clipboard("TARGETS") or "").split()
                                      if target in ("text/plain", "text/html")]]
    page = driver.current_window_handle
    driver.switch_to.window(reader)
    try:
        return driver.execute_async_script("""
            const done = arguments[0];
            Promise.all([navigator.clipboard.readText(), navigator.clipboard.read()]).then(
                ([text, items]) => done([text, items.flatMap(item => item.types)]),
                error => done(['cannot read: ' + error, []]));""")
    finally:
        driver.switch_to.window(page)


def scenario_keys(page):
    with opened(page) as driver:
        order = ["buQuit", "meReportData", "buDoYear", "buRestartSim", "buCopyURL"]
        # A key reaches WebKitGTK's page after WebDriver has answered: its focus is waited for.
        for before, after in zip(order, order[1:]):
            press(driver, Keys.TAB)
            wait_for_value(f"Tab from {before}", lambda: focused(driver), after)
        for before, after in zip(order[::-1], order[-2::-1]):
            ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
            wait_for_value(f"shift+Tab from {before}", lambda: focused(driver), after)
        if ENGINE == "firefox":
            skipped("Return and Space on the buttons", UNPRESSED_BUTTONS)
            return
        expected = START_LOG
        press(driver, Keys.TAB, Keys.TAB)
        for control, rows in (("buDoYear", [[YEAR_ROWS[0]], [YEAR_ROWS[1]]]),
                              ("buRestartSim", [RESTART_NOTICE, RESTART_NOTICE])):
            wait_for_value("control with the focus", lambda: focused(driver), control)
            for key, name, top in zip((Keys.RETURN, " "), ("Return", "Space"), rows):
                press(driver, key)
                expected = top + expected
                wait_for_value(f"log after {name} on {control}", lambda: log(driver), expected)
            press(driver, Keys.TAB)
        open_page(driver, file_url(page))
        press(driver, Keys.RETURN)
        check_ended(driver, "after Return on Quit at start")


def check_ended(driver, when):
    wait_for(f"the run to end {when}",
             lambda: js(driver, "return document.getElementById('ended').checkVisibility()"))
    check(f"the focus on the notice {when}", focused(driver), "ended")
    check(f"the notice {when}", js(driver, "return document.getElementById('ended').textContent"), ENDED_NOTICE)
    check(f"controls stopped {when}", js(driver, """
        const form = document.getElementById('zelk4f1');
        return {inert: form.inert, readOnly: !document.getElementById('meReportData').isContentEditable,
                enabled: [...form.querySelectorAll('button')].filter(b => !b.disabled).map(b => b.id)}"""),
          {"inert": True, "readOnly": True, "enabled": []})


def check_nothing_stored(driver, where):
    check(f"nothing stored, {where}", driver.execute_async_script("""
        const done = arguments[0];
        indexedDB.databases().then(databases => done({
            cookie: document.cookie, localStorage: localStorage.length,
            sessionStorage: sessionStorage.length, indexedDB: databases.map(d => d.name)}));"""),
          {"cookie": "", "localStorage": 0, "sessionStorage": 0, "indexedDB": []})


def scenario_quit(page):
    with Server(page) as server, Browser(server) as browser:
        driver = browser.driver
        open_page(driver, file_url(page))
        click(driver, "buDoYear")
        before = [YEAR_ROWS[0]] + START_LOG
        wait_for_value("log after a year", lambda: log(driver), before)
        click(driver, "buQuit")
        check_ended(driver, "by Quit in a tab WebDriver opened")
        # Pointer and keys where the controls were: inert, they take neither.
        for control in ("buDoYear", "buRestartSim", "meReportData"):
            # At the place itself: WebKitGTK's WebDriver will not aim at an inert element.
            x, y = js(driver, """const box = document.getElementById(arguments[0]).getBoundingClientRect();
                                 return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];""",
                      control)
            pointer = ActionBuilder(driver)
            pointer.pointer_action.move_to_location(x, y).click()
            pointer.perform()
        press(driver, "typed", Keys.RETURN, " ")
        check("log after clicks and keys on the ended run", log(driver), before)
        check_nothing_stored(driver, "from file://")

        driver.get(server.url())
        opener = driver.current_window_handle
        open_by_click(driver, server.page)
        popup = new_window(driver, opener)
        driver.switch_to.window(popup)
        # It opens at about:blank, before the page is loaded into it.
        wait_for("the page in the window a script opened",
                 lambda: js(driver, "return !!document.getElementById('meReportData')"))
        wait_for_value("log after start-up in a window a script opened", lambda: log(driver), START_LOG)
        click(driver, "buDoYear")
        check_nothing_stored(driver, "from a server")
        click(driver, "buQuit")
        wait_for("Quit to close the window a script opened", lambda: driver.window_handles == [opener])
        driver.switch_to.window(opener)
        check_nothing_stored(driver, "at the server's origin, once the page is closed")


def accessibility_tree(driver):
    """The nodes Chromium hands a screen reader, in document order."""
    nodes = {node["nodeId"]: node for node in driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]}
    ordered = []

    def walk(node):
        ordered.append(node)
        for child in node.get("childIds", []):
            if child in nodes:
                walk(nodes[child])

    walk(next(node for node in nodes.values() if "parentId" not in node))
    return [node for node in ordered if not node.get("ignored")], nodes


def dom_node(driver, control):
    document = driver.execute_cdp_cmd("DOM.getDocument", {})["root"]["nodeId"]
    return driver.execute_cdp_cmd("DOM.querySelector", {"nodeId": document, "selector": f"#{control}"})


def value_of(node, field):
    return node.get(field, {}).get("value", "")


def spoken_name(node, nodes):
    """A node's name; for a label, which Chromium gives none, the text of its
    StaticText children, which is what a screen reader reads of it."""
    return value_of(node, "name") or "".join(
        value_of(nodes[child], "name") for child in node.get("childIds", [])
        if value_of(nodes[child], "role") == "StaticText")


def scenario_screenreader(page):
    if ENGINE in NO_ACCESSIBILITY_TREE:
        cannot(NO_ACCESSIBILITY_TREE[ENGINE])
    roles = AX_ROLES[ENGINE]
    with opened(page) as driver:
        tree = screen_reader_nodes(driver)
        check("the page, to a screen reader", (tree[0]["role"], tree[0]["name"]), (roles["page"], CAPTION))
        controls = [node for node in tree if node["role"] in (roles[kind] for kind in ("button", "text", "label"))]
        check("the controls by role, name and description, in order",
              [(node["role"], node["name"], node["description"]) for node in controls],
              [(roles[kind], name, description) for kind, name, description in SCREEN_READER])
        check("the control with the focus", [node["name"] for node in controls if node["focused"]], ["Quit"])

        def log_read():
            text = next(node for node in screen_reader_nodes(driver) if node["role"] == roles["text"])["value"]
            # WebKit ends the text of a block, the log's last among them, with a line break.
            if ENGINE == "webkitgtk" and text.endswith("\n"):
                text = text[:-1]
            return text.split("\n")

        check("log after start-up, read by a screen reader", log_read(), START_LOG)
        for _ in YEAR_ROWS:
            click(driver, "buDoYear")
        click(driver, "buRestartSim")
        shown = RESTART_NOTICE + YEAR_ROWS[::-1] + START_LOG
        wait_for_value("log after three years and a restart, as shown", lambda: log(driver), shown)
        wait_for_value("the same log, read by a screen reader", log_read, shown)
        click(driver, "buQuit")
        check_ended(driver, "by Quit")
        wait_for_value("the notice, to a screen reader: its role, its text, and the focus on it",
                       lambda: [(node["role"], node["name"], node["focused"]) for node in screen_reader_nodes(driver)
                                if node["id"] == "ended"], [(roles["status"], ENDED_NOTICE, True)])


def element_ids(dom_node):
    """The ids of a DevTools DOM tree's elements, by their backend node ids."""
    attributes = dom_node.get("attributes", [])
    ids = {dom_node["backendNodeId"]: attributes[attributes.index("id") + 1]} if "id" in attributes[::2] else {}
    for child in dom_node.get("children", []):
        ids.update(element_ids(child))
    return ids


def screen_reader_nodes(driver):
    """What the browser hands a screen reader of the page, node by node in
    document order: role, name (a label's and a status's: their text, which
    is what a screen reader reads of them), description, whether it has the
    focus, can take it, how it is spoken when it changes (live, atomic), its
    value, and its element's id where the engine tells it."""
    if ENGINE == "chromium":
        tree, nodes = accessibility_tree(driver)
        ids = element_ids(driver.execute_cdp_cmd("DOM.getDocument", {"depth": -1})["root"])
        found = []
        for node in tree:
            properties = {each["name"]: each["value"].get("value") for each in node.get("properties", [])}
            found.append({"role": value_of(node, "role"), "name": spoken_name(node, nodes),
                          "description": value_of(node, "description"), "focused": bool(properties.get("focused")),
                          "focusable": bool(properties.get("focusable")), "live": properties.get("live"),
                          "atomic": properties.get("atomic"), "value": value_of(node, "value"),
                          "id": ids.get(node.get("backendDOMNodeId"))})
        return found
    browser = Browser.current.browser
    minibrowser = next(pid for pid in browser.own_processes() if b"MiniBrowser" in browsers.cmdline_of(pid))
    found = []
    for node in json.loads(browser.session.run(sys.executable, os.path.join(HERE, "atspi_tree.py"), str(minibrowser))):
        text = node["text"] if node["text"] is not None else ""
        found.append({"role": node["role"], "name": node["name"] or text.strip("\ufffc"),
                      "description": node["description"], "focused": "focused" in node["states"],
                      "focusable": "focusable" in node["states"], "live": node["attributes"].get("live"),
                      "atomic": {"true": True, "false": False}.get(node["attributes"].get("atomic")),
                      "value": text, "id": node["attributes"].get("id")})
    return found


def box_of(driver, control):
    return js(driver, """
        const form = document.getElementById('zelk4f1').getBoundingClientRect();
        const box = document.getElementById(arguments[0]).getBoundingClientRect();
        return [box.left - form.left, box.top - form.top, box.width, box.height];""", control)


def designed_boxes(width, height):
    """Each control's box on a form of width x height, anchored as designed."""
    grow, fall = width - DESIGN[0], height - DESIGN[1]
    boxes = dict(BOXES)
    left, top, w, h = BOXES["buQuit"]
    boxes["buQuit"] = (left + grow, top, w, h)
    left, top, w, h = BOXES["meReportData"]
    boxes["meReportData"] = (left, top, w + grow, h + fall)
    for control in ("buDoYear", "buRestartSim"):
        left, top, w, h = BOXES[control]
        boxes[control] = (left, top + fall, w, h)
    return boxes


def fitted_to_texts(driver, designed):
    """The designed boxes, with each button that its text in this browser's
    font does not fit grown to fit it, as the page lets it: away from the
    edges it is anchored to."""
    fitted = dict(designed)
    for control, (left, top, width, height) in designed.items():
        if not control.startswith("bu"):
            continue
        natural = js(driver, """
            const control = document.getElementById(arguments[0]);
            control.style.minWidth = control.style.minHeight = '0';
            const box = control.getBoundingClientRect();
            control.style.minWidth = control.style.minHeight = '';
            return [box.width, box.height];""", control)
        grown_width, grown_height = max(width, natural[0]), max(height, natural[1])
        if control == "buQuit":  # anchored to the right
            left -= grown_width - width
        if control in ("buDoYear", "buRestartSim"):  # anchored to the bottom
            top -= grown_height - height
        fitted[control] = (left, top, grown_width, grown_height)
    return fitted


def overlapping(boxes):
    def overlap(one, other):
        (ax, ay, aw, ah), (bx, by, bw, bh) = boxes[one], boxes[other]
        return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah

    return [(one, other) for i, one in enumerate(CONTROLS) for other in CONTROLS[i + 1:] if overlap(one, other)]


def check_layout(driver, width, height, at):
    form = (max(width, DESIGN[0]), max(height, DESIGN[1]))
    check(f"the form's size {at}", box_of(driver, "zelk4f1")[2:], list(form))
    boxes = {control: box_of(driver, control) for control in CONTROLS}
    designed = fitted_to_texts(driver, designed_boxes(*form))

    def measured(control):  # what the design gives of the box
        return [(value, should) for value, should in zip(boxes[control], designed[control]) if should is not None]

    check(f"the controls' boxes {at}, within 1 px",
          {control: [round(value) for value, _ in measured(control)] for control in CONTROLS
           if any(abs(value - should) > 1 for value, should in measured(control))}, {})
    check(f"controls that overlap {at}", overlapping(boxes), [])
    check(f"controls past the form's right edge {at}",
          [control for control, box in boxes.items() if box[0] + box[2] > form[0] + 0.5], [])
    check(f"texts that do not fit {at}", texts_not_fitting(driver), [])
    # Scrolled to its end, the page shows the form's far corner at the view's,
    # scroll bars (where the form is larger than the window) aside.
    away = js(driver, """
        scrollTo(10000, 10000);
        const form = document.getElementById('zelk4f1').getBoundingClientRect();
        const view = document.documentElement;
        const away = {right: form.right - view.clientWidth, bottom: form.bottom - view.clientHeight};
        scrollTo(0, 0);
        return away;""")
    check(f"the form's edges more than 1 px from the view's, scrolled to the end {at}",
          {edge: distance for edge, distance in away.items() if abs(distance) > 1}, {})


def texts_not_fitting(driver):
    """The controls whose text is not inside their box: cut, or running out of it."""
    return js(driver, """
        return arguments[0].filter(id => {
            const control = document.getElementById(id);
            const box = control.getBoundingClientRect();
            const range = document.createRange();
            range.selectNodeContents(control);
            const text = range.getBoundingClientRect();
            return control.scrollWidth > control.clientWidth || control.scrollHeight > control.clientHeight
                || text.left < box.left - 0.5 || text.right > box.right + 0.5
                || text.top < box.top - 0.5 || text.bottom > box.bottom + 0.5;
        });""", list(SHOWN_TEXTS))


def check_fits(driver, at, rows_whole=True, boxes_apart=True):
    """What the page must be on any screen: nothing scrolls sideways; at the
    start the view is at the page's top left with both steps in it, where
    they stay when the page is scrolled down; scrolled to its end no control
    is over another (boxes_apart) or past the view's sides, no control's text is cut
    or under another control; the log's heading starts where the log does,
    in its font, and (rows_whole) a row of 36 characters fits the log's
    width; on a touch screen every button, and the text that copies, is
    44 x 44 CSS pixels at least."""
    steps_in_view = """
        const view = document.documentElement;
        return ['buDoYear', 'buRestartSim'].filter(id => {
            const box = document.getElementById(id).getBoundingClientRect();
            return box.left < -0.5 || box.top < -0.5 || box.right > view.clientWidth + 0.5
                || box.bottom > innerHeight + 0.5;
        });"""
    check(f"the view's scroll position at start {at}", js(driver, "return [scrollX, scrollY]"), [0, 0])
    check(f"the steps out of view at start {at}", js(driver, steps_in_view), [])
    check(f"the page's width beyond the view's {at}",
          js(driver, "const page = document.scrollingElement; return page.scrollWidth - page.clientWidth"), 0)
    js(driver, "scrollTo(0, document.scrollingElement.scrollHeight)")
    check(f"the steps out of view, the page scrolled to its end {at}", js(driver, steps_in_view), [])
    boxes = {control: [box[0] - js(driver, "return scrollX"), *box[1:]] for control, box in
             ((control, js(driver, """const box = document.getElementById(arguments[0]).getBoundingClientRect();
                                      return [box.left, box.top, box.width, box.height];""", control))
              for control in CONTROLS)}
    if boxes_apart:
        check(f"controls that overlap {at}", overlapping(boxes), [])
    width = js(driver, "return document.documentElement.clientWidth")
    check(f"controls past the view's sides {at}",
          [control for control, box in boxes.items() if box[0] < -0.5 or box[0] + box[2] > width + 0.5], [])
    check(f"texts that do not fit {at}", texts_not_fitting(driver), [])
    # The log takes what the rest leave: down to the steps, as on the desktop
    # (16 px at the usual text size, the form's unit).
    log_bottom = boxes["meReportData"][1] + boxes["meReportData"][3]
    unit = js(driver, "return parseFloat(getComputedStyle(document.documentElement).fontSize) / 16")
    check(f"the room between the log and the steps, at most the desktop's {at}",
          min(boxes[step][1] for step in ("buDoYear", "buRestartSim")) - log_bottom <= 16 * unit + 0.5, True)
    # Of a text, what its control shows: a log's rows scrolled out of its view are hidden, not under another.
    check(f"texts under another control {at}", js(driver, """
        const ids = arguments[0], covered = [];
        const common = (one, other) => ({left: Math.max(one.left, other.left), right: Math.min(one.right, other.right),
                                        top: Math.max(one.top, other.top), bottom: Math.min(one.bottom, other.bottom)});
        for (const id of ids) {
            const control = document.getElementById(id), range = document.createRange();
            range.selectNodeContents(control);
            for (const text of range.getClientRects())
                for (const other of ids.filter(other => other != id)) {
                    const under = common(common(text, control.getBoundingClientRect()),
                                         document.getElementById(other).getBoundingClientRect());
                    if (under.right - under.left > 0.5 && under.bottom - under.top > 0.5)
                        covered.push(id + ' under ' + other);
                }
        }
        return [...new Set(covered)];""", CONTROLS), [])
    js(driver, "scrollTo(0, 0)")
    log_font = js(driver, """
        const log = document.getElementById('meReportData'), heading = document.getElementById('laMemoColHeadings');
        const style = getComputedStyle(log), context = document.createElement('canvas').getContext('2d');
        context.font = style.font;
        return {heading: [Math.round(heading.getBoundingClientRect().left - log.getBoundingClientRect().left),
                          getComputedStyle(heading).fontSize == style.fontSize],
                room: log.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight)
                      - context.measureText('0'.repeat(36)).width};""")
    check(f"the heading's place beside the log's, and the same font size {at}", log_font["heading"], [0, True])
    if rows_whole:
        check(f"a row's 36 characters fit the log's width {at}", log_font["room"] >= 0, True)
    if js(driver, "return matchMedia('(pointer: coarse)').matches"):
        check(f"targets smaller than a finger's 44 x 44 px {at}", js(driver, """
            return [...document.querySelectorAll('button'), document.getElementById('laClickToCopy')]
                .filter(target => {
                    const box = target.getBoundingClientRect();
                    return box.width < 44 || box.height < 44;
                }).map(target => target.id);"""), [])


def check_screen(driver, at, rows_whole=True):
    """The page as it must be in the view it has now: on any screen what
    check_fits checks; with a mouse, at the designed size and above, the
    desktop's form filling the view that the page's scroll bars leave
    (check_layout). Where the page is, it is checked from its top."""
    view = js(driver, """
        scrollTo(0, 0);
        const page = document.documentElement;
        return {size: [innerWidth, innerHeight], client: [page.clientWidth, page.clientHeight],
                coarse: matchMedia('(pointer: coarse)').matches};""")
    check_fits(driver, at, rows_whole)
    width, height = view["size"]
    if not view["coarse"] and width >= DESIGN[0] and height >= DESIGN[1]:
        check_layout(driver, *view["client"], at)


def check_fonts(driver):
    """The log and its headings in a fixed pitch of 13 px; the rest the UI's."""
    check("fixed-pitch controls' font size", {control: js(driver, f"return getComputedStyle("
                                                        f"document.getElementById('{control}')).fontSize")
                                            for control in FIXED_PITCH},
          {control: "13px" for control in FIXED_PITCH})
    check("fixed-pitch controls whose font is not of a fixed pitch", js(driver, """
        const context = document.createElement('canvas').getContext('2d');
        return arguments[0].filter(id => {
            context.font = getComputedStyle(document.getElementById(id)).font;
            return context.measureText('iiiiii').width != context.measureText('MMMMMM').width;
        });""", list(FIXED_PITCH)), [])
    if ENGINE != "chromium":
        return  # the fonts a page was drawn in only Chromium's DevTools tell
    driver.execute_cdp_cmd("DOM.enable", {})
    driver.execute_cdp_cmd("CSS.enable", {})
    for control in ("laMemoColHeadings", "buQuit", "laLinkToTutTxt"):
        fonts = driver.execute_cdp_cmd("CSS.getPlatformFontsForNode", dom_node(driver, control))["fonts"]
        print(f"font of {control}: {', '.join(font['familyName'] for font in fonts)}")


def layout(page, zoom=1, scale=1):
    with Browser(zoom=zoom, scale=scale) as browser:
        driver = browser.driver
        open_page(driver, file_url(page))
        check("device pixels per CSS pixel", js(driver, "return devicePixelRatio"), zoom * scale)
        check_fonts(driver)
        # The desktop's form at its designed size and larger; below it, one column, from a pixel below.
        for asked in (DESIGN, (900, 600), (400, 250), (573, 200), (300, 302), (573, 301), (572, 302)):
            width, height = browser.set_size(*asked)
            if (width, height) != asked:
                print(f"note: {ENGINE} gives a viewport of {width} x {height} at the least, not {asked[0]} x {asked[1]}")
            # A row is whole in a log of 320 px, not narrower.
            check_screen(driver, f"at {width} x {height}, zoom {zoom}, scale {scale}", rows_whole=width >= 320)


def scenario_layout(page):
    layout(page)


def scenario_layout_scale2(page):
    # A screen of two device pixels per DIP, as a high-DPI desktop gives.
    layout(page, scale=2)


def scenario_layout_zoom2(page):
    # The browser's page zoom at 200 %: a window of 1146 x 604 device pixels holds the form at its design.
    if ENGINE != "chromium":
        cannot("its WebDriver sets no page zoom (layout_scale2 has two device pixels per CSS pixel)")
    layout(page, zoom=2)


def netlog_requests(net_log):
    """Every URL request in a net log: its address, and the origin that made
    it ("not an origin" for the browser's own)."""
    names = {number: name for name, number in net_log["constants"]["logEventTypes"].items()}
    return [(event["params"]["url"], event["params"].get("initiator", "not an origin"))
            for event in net_log["events"]
            if names[event["type"]] == "URL_REQUEST_START_JOB" and "url" in event.get("params", {})]


def scenario_network(page):
    with Server(page) as server, Browser(server, net_log=True, performance_log=True) as browser:
        driver = browser.driver
        served = server.url(server.page)
        addresses = [file_url(page), served]
        for url in addresses:
            open_page(driver, url)
            js(driver, "for (let i = 0; i < 10; i++) document.getElementById('buDoYear').click()")
            for control in ("buRestartSim", "buCopyURL", "buQuit"):
                click(driver, control)
            check_ended(driver, f"at {url}")
        # The browser's own pages (the tab WebDriver starts with) are none
        # of the page's; a data: address (the inlined WebAssembly) is read
        # from the page itself.
        if ENGINE == "chromium":
            events = [json.loads(entry["message"])["message"] for entry in driver.get_log("performance")]
            check("requests the pages made, as the DevTools protocol saw them",
                  [event["params"]["request"]["url"][:100] for event in events
                   if event["method"] == "Network.requestWillBeSent"
                   and not event["params"]["documentURL"].startswith("chrome://")
                   and not event["params"]["request"]["url"].startswith("data:")], addresses)
            requests = netlog_requests(browser.read_net_log())
            check("requests the pages or their workers made, in the net log",
                  [url for url, initiator in requests if initiator != "not an origin"], [])
            check("requests to the server, in the net log",
                  [url for url, _ in requests if url.startswith(server.url())], [served])
        elif ENGINE == "firefox":
            # Firefox's BiDi counts no file:// read as a request.
            check("requests the pages made, as WebDriver BiDi saw them",
                  [params["request"]["url"][:100] for method, params in driver.events
                   if method == "network.beforeRequestSent"
                   and not params["request"]["url"].startswith(("data:", "about:", "file:"))], [served])
        else:
            skipped("the requests the browser itself saw", "WebKitWebDriver reports none: only the server's log")
        check("what the server was asked for", server.requests, [f"GET /{server.page}"])


def scenario_screenshot(page, screenshot):
    with opened(page) as driver:
        for _ in range(5):
            click(driver, "buDoYear")
        wait_for("five years in the log", lambda: len(log(driver)) == 5 + len(START_LOG))
        pointer = ActionBuilder(driver)
        pointer.pointer_action.move_to_location(0, 0)  # so that no button is drawn hovered
        pointer.perform()
        driver.save_screenshot(screenshot)
        with open(screenshot, "rb") as picture:
            check("screenshot's size", struct.unpack(">II", picture.read(24)[16:24]), DESIGN)


def live_region(driver):
    """Each live region a screen reader is handed: its role, how it is spoken
    (live, atomic), whether it takes the focus, and its text."""
    return [(node["role"], node["live"], node["atomic"], node["focusable"], node["name"])
            for node in screen_reader_nodes(driver) if node["live"] and node["id"] == "laYearSpoken"]


def scenario_announcements(page):
    """After a step, from the keyboard or the mouse, the live region holds the
    log's newest row as the log shows it; after a restart, the notice and the
    starting row. It speaks politely, is never on the screen, takes no focus,
    and the focus and the log's caret stay where they were."""
    if ENGINE in NO_ACCESSIBILITY_TREE:
        cannot(NO_ACCESSIBILITY_TREE[ENGINE])
    status = AX_ROLES[ENGINE]["status"]
    with opened(page) as driver:
        check("the live region at start: role, live, atomic, focusable, text", live_region(driver),
              [(status, "polite", True, False, "")])
        check("the live region's box on the screen, at most",
              js(driver, """const box = document.getElementById('laYearSpoken').getBoundingClientRect();
                            return [Math.ceil(box.width), Math.ceil(box.height)];"""), [1, 1])
        rows = model_rows(3)
        press(driver, Keys.TAB, Keys.TAB)
        wait_for_value("the focus before the steps", lambda: focused(driver), "buDoYear")
        steps = [("Return", lambda: press(driver, Keys.RETURN), rows[0]),
                 ("Space", lambda: press(driver, " "), rows[1]),
                 ("a click", lambda: click(driver, "buDoYear"), rows[2])]
        for how, step, row in steps:
            step()
            wait_for_value(f"the live region after {how}", lambda: live_region(driver),
                           [(status, "polite", True, False, row)])
            check(f"the log's newest row after {how}", log(driver)[0], row)
        check("the focus after the steps", focused(driver), "buDoYear")
        check("the log's caret after the steps: below the newest row", caret_in_log(driver),
              [len(rows[2]) + 1] * 2)
        press(driver, Keys.TAB, Keys.TAB)
        wait_for_value("the focus before the restart", lambda: focused(driver), "buRestartSim")
        press(driver, " ")
        wait_for_value("the live region after a restart", lambda: live_region(driver),
                       [(status, "polite", True, False, SPOKEN_AFTER_RESTART)])
        check("the focus after the restart", focused(driver), "buRestartSim")
        check("the log after the steps and the restart", log(driver)[-len(START_LOG):], START_LOG)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("--browser", choices=browsers.ENGINES, default="chromium",
                        help="the engine to run it in (default: %(default)s)")
    parser.add_argument("--limit", type=int, default=150,
                        help="seconds the scenario may take, less than its runner's: ctest kills outright")
    parser.add_argument("scenario")
    args = parser.parse_args()
    global ENGINE
    ENGINE = args.browser

    def out_of_time(*_):
        raise Failure(f"the scenario took longer than {args.limit} s")

    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(args.limit)
    # Ended by a person, the run still ends its browser.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    scenario = globals().get(f"scenario_{args.scenario}")
    if scenario is None:
        parser.error(f"no scenario {args.scenario}")
    try:
        if args.scenario == "screenshot":
            scenario(args.page, os.path.abspath(args.screenshot or "zelk4-web.png"))
        else:
            scenario(args.page)
    except Skipped as reason:
        print(f"SKIPPED: {reason}")
        return SKIPPED
    except (Failure, WebDriverException) as failure:
        print(f"FAIL: {failure}")
        return 1
    except NoAnswer as failure:
        print(f"FAIL: the browser gave no answer: {failure}")
        # to what: the scenario's call that waited, as far as the driver
        here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        print("".join(traceback.format_list(frame for frame in traceback.extract_tb(failure.__traceback__)
                                            if frame.filename.startswith(here))), end="")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
