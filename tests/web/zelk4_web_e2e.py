#!/usr/bin/python3
"""Drives the zelk4 page in a real browser, headless Chromium, as a person would.

Each run starts its own Chromium through chromedriver, with a profile and a
home of its own and a proxy that refuses every connection, so that nothing
leaves the machine; serves the page's folder on a loopback port of its own
where a scenario needs a server; clicks and types through WebDriver; reads
what the browser hands a screen reader, and what it fetched, through the
DevTools protocol; and ends the browser and everything it started by PID,
whatever happened. Every wait is bounded.

    zelk4_web_e2e.py --page PATH SCENARIO [--screenshot FILE]
"""

import argparse
import base64
import contextlib
import functools
import http.server
import json
import math
import os
import shutil
import signal
import struct
import sys
import tempfile
import threading
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from expected import (ADDRESS, CAPTION, ENDED_NOTICE, HEADING, RESTART_NOTICE, SCREEN_READER, START_LOG,
                      YEAR_ROWS, model_rows)
from xsession import WAIT, Failure, check, wait_for, wait_for_value

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.remote.remote_connection import RemoteConnection
from urllib3.exceptions import HTTPError as NoAnswer  # a WebDriver command's, past RemoteConnection's time

# The browser itself: Debian's /usr/bin/chromium is a script that adds flags
# and Debian's keys for Google's services.
CHROMIUM = "/usr/lib/chromium/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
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
# What Chromium calls each kind of control in the tree it hands a screen reader.
AX_ROLES = {"button": "button", "text": "textbox", "label": "LabelText"}

# The test server's name where it is not to be a secure context: not
# loopback's, mapped to loopback inside the browser alone.
INSECURE_HOST = "zelk4.test"
# No WebDriver command may hang the run: a page stuck in a loop answers none.
RemoteConnection.set_timeout(3 * WAIT)
# A run that failed waits this long for each answer while it says what the
# page shows and ends the browser.
LAST_WAIT = 5


class Server:
    """The page's folder over HTTP on a loopback port of this run's own, and
    what it was asked for, in order; page is the page's own name there."""

    def __init__(self, page):
        self.page = os.path.basename(page)
        self.requests = []
        requests = self.requests

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_request(self, code="-", size="-"):
                requests.append(f"{self.command} {self.path}")

            def log_message(self, format, *args):
                pass

        folder = os.path.dirname(os.path.abspath(page))
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                     functools.partial(Handler, directory=folder))
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, path="", host="127.0.0.1"):
        return f"http://{host}:{self.port}/{path}"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """A headless Chromium of this run's own. Its profile and its home (where
    its crash handler keeps its database) are in a folder that names every
    process it starts, so that all of them can be ended by PID. zoom is the
    browser's page zoom, scale the screen's device pixels per DIP."""

    def __init__(self, server=None, zoom=1, scale=1, net_log=False, performance_log=False):
        self.zoom = zoom
        self.driver = None
        self.home = tempfile.mkdtemp(prefix="zelk4-web-")
        self.net_log = os.path.join(self.home, "net-log.json") if net_log else None
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        # Loopback goes to the refusing proxy too, but for this run's own server.
        bypass = "<-loopback>" + (f";127.0.0.1:{server.port};{INSECURE_HOST}:{server.port}" if server else "")
        for argument in ("--headless=new", f"--user-data-dir={self.home}/profile",
                         "--proxy-server=http://127.0.0.1:9", f"--proxy-bypass-list={bypass}",
                         "--disable-background-networking", "--disable-component-update",
                         "--no-first-run", "--disable-sync", f"--force-device-scale-factor={scale}"):
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        if net_log:
            options.add_argument(f"--log-net-log={self.net_log}")
        if server:
            options.add_argument(f"--host-resolver-rules=MAP {INSECURE_HOST} 127.0.0.1")
        if zoom != 1:
            # The default zoom of every page, as the browser's settings keep it.
            options.add_experimental_option(
                "prefs", {"partition": {"default_zoom_level": {"x": math.log(zoom, 1.2)}}})
        options.set_capability("goog:loggingPrefs",
                               {"browser": "ALL", **({"performance": "ALL"} if performance_log else {})})
        self.service = Service(CHROMEDRIVER, log_path=os.path.join(self.home, "chromedriver.log"),
                               env={"HOME": self.home, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})
        try:
            self.driver = webdriver.Chrome(options=options, service=self.service)
            self.driver.set_script_timeout(3 * WAIT)
            self.set_size(*DESIGN)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, exc_type, *exc):
        signal.alarm(0)  # the time limit is the scenario's: ending the browser has bounds of its own
        try:
            if exc_type is not None and self.driver:
                RemoteConnection.set_timeout(LAST_WAIT)
                print("--- what the page shows")
                try:
                    print(describe(self.driver))
                except (WebDriverException, NoAnswer) as error:
                    print(f"(no more can be read: {error})")
        finally:
            self.close()

    def set_size(self, width, height):
        """The window's viewport, in CSS pixels at the browser's zoom."""
        window = self.driver.execute_cdp_cmd("Browser.getWindowForTarget", {})["windowId"]
        self.driver.execute_cdp_cmd("Browser.setContentsSize", {"windowId": window, "width": width * self.zoom,
                                                                "height": height * self.zoom})
        wait_for(f"a viewport of {width} x {height}",
                 lambda: self.driver.execute_script("return [innerWidth, innerHeight]") == [width, height])

    def quit(self):
        """Ends the browser as its user would, so that its net log is complete."""
        if self.driver:
            try:
                self.driver.quit()
            except (WebDriverException, NoAnswer):
                pass
            self.driver = None

    def read_net_log(self):
        self.quit()
        with open(self.net_log) as log:
            return json.load(log)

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
        self.quit()
        chromedriver = getattr(self.service, "process", None)  # none if it never started
        if chromedriver and chromedriver.poll() is None:
            chromedriver.kill()
            chromedriver.wait()
        # Whatever quitting left: the browser's helpers, its detached crash handler.
        for pid in self._own_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        wait_for("the browser's processes to end", lambda: not self._own_processes())
        shutil.rmtree(self.home, ignore_errors=True)


def js(driver, script, *args):
    return driver.execute_script(script, *args)


def log(driver):
    return js(driver, "return document.getElementById('meReportData').value").split("\n")


def describe(driver):
    """The page's address, whether it is shown, where the focus is, whether the
    run has ended, the top of the log, and what the page's console said."""
    state = js(driver, """
        const memo = document.getElementById('meReportData');
        const ended = document.getElementById('ended');
        return {address: location.href, title: document.title, visibility: document.visibilityState,
                focus: document.activeElement && (document.activeElement.id || document.activeElement.tagName),
                ended: ended ? !ended.hidden : 'none',
                log: memo ? memo.value.split('\\n').slice(0, 12) : 'none'};""")
    state["windows"] = driver.window_handles
    lines = [f"{key}: {value!r}" for key, value in state.items()]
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


def click(driver, control):
    """A click as a person makes it, with the pointer at the control's middle."""
    driver.find_element(By.ID, control).click()


def press(driver, *keys):
    ActionChains(driver).send_keys(*keys).perform()


def new_window(driver, opener):
    """The handle of the window opened beside opener's, once there is one."""
    return wait_for("the new window", lambda: next(iter(set(driver.window_handles) - {opener}), None))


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
              in_tab("document.getElementById('meReportData')?.value") in (None, "meReportData"), True)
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
        check("caret after a year: at the start of the line below the new row",
              js(driver, "const memo = document.getElementById('meReportData');"
                         "return [memo.selectionStart, memo.selectionEnd]"), [below_row, below_row])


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
        driver.execute_cdp_cmd("Browser.setPermission", {"permission": {"name": "clipboard-read"},
                                                         "setting": "granted", "origin": server.url()[:-1]})
        driver.switch_to.new_window("tab")
        for url, secure in ((file_url(page), True), (server.url(server.page), True),
                            (server.url(server.page, INSECURE_HOST), False)):
            open_page(driver, url)
            check(f"the Clipboard API at {url}", js(driver, "return !!navigator.clipboard"), secure)
            for control in ("buCopyURL", "laClickToCopy"):
                # A person's copy of the whole form: its text, and its HTML.
                js(driver, "getSelection().selectAllChildren(document.getElementById('zelk4f1'))")
                ActionChains(driver).key_down(Keys.CONTROL).send_keys("c").key_up(Keys.CONTROL).perform()
                wait_for_value("the form's copy on the clipboard, in its formats",
                               lambda: clipboard(driver, reader)[1], ["text/plain", "text/html"])
                click(driver, control)
                wait_for_value(f"clipboard after a click on {control}, from {url}",
                               lambda: clipboard(driver, reader), [ADDRESS, ["text/plain"]])
            check("log unchanged by copying", log(driver), START_LOG)


def clipboard(driver, reader):
    """The clipboard's text and formats, read in the tab reader."""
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
        for before, after in zip(order, order[1:]):
            press(driver, Keys.TAB)
            check(f"Tab from {before}", focused(driver), after)
        for before, after in zip(order[::-1], order[-2::-1]):
            ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
            check(f"shift+Tab from {before}", focused(driver), after)
        expected = START_LOG
        press(driver, Keys.TAB, Keys.TAB)
        for control, rows in (("buDoYear", [[YEAR_ROWS[0]], [YEAR_ROWS[1]]]),
                              ("buRestartSim", [RESTART_NOTICE, RESTART_NOTICE])):
            check("control with the focus", focused(driver), control)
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
        return {inert: form.inert, readOnly: document.getElementById('meReportData').readOnly,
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
            ActionChains(driver).move_to_element(driver.find_element(By.ID, control)).click().perform()
        press(driver, "typed", Keys.RETURN, " ")
        check("log after clicks and keys on the ended run", log(driver), before)
        check_nothing_stored(driver, "from file://")

        driver.get(server.url())
        opener = driver.current_window_handle
        js(driver, "window.open(arguments[0])", server.page)
        popup = new_window(driver, opener)
        driver.switch_to.window(popup)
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


def ax_node_of(driver, control):
    """The node Chromium hands a screen reader for one element, and the nodes around it."""
    nodes = driver.execute_cdp_cmd("Accessibility.getPartialAXTree",
                                   {**dom_node(driver, control), "fetchRelatives": True})["nodes"]
    return nodes[0], {node["nodeId"]: node for node in nodes}


def value_of(node, field):
    return node.get(field, {}).get("value", "")


def spoken_name(node, nodes):
    """A node's name; for a label, which Chromium gives none, the text of its
    StaticText children, which is what a screen reader reads of it."""
    return value_of(node, "name") or "".join(
        value_of(nodes[child], "name") for child in node.get("childIds", [])
        if value_of(nodes[child], "role") == "StaticText")


def is_focused(node):
    return any(state["name"] == "focused" and state["value"]["value"] for state in node.get("properties", []))


def scenario_screenreader(page):
    with opened(page) as driver:
        tree, nodes = accessibility_tree(driver)
        root = tree[0]
        check("the page, to a screen reader", (value_of(root, "role"), value_of(root, "name")),
              ("RootWebArea", CAPTION))
        controls = [node for node in tree if value_of(node, "role") in AX_ROLES.values()]
        check("the controls by role, name and description, in order",
              [(value_of(node, "role"), spoken_name(node, nodes), value_of(node, "description"))
               for node in controls],
              [(AX_ROLES[kind], name, description) for kind, name, description in SCREEN_READER])
        check("the control with the focus",
              [value_of(node, "name") for node in controls if is_focused(node)], ["Quit"])

        def log_read():
            textbox = next(node for node in accessibility_tree(driver)[0] if value_of(node, "role") == "textbox")
            return value_of(textbox, "value").split("\n")

        check("log after start-up, read by a screen reader", log_read(), START_LOG)
        for _ in YEAR_ROWS:
            click(driver, "buDoYear")
        click(driver, "buRestartSim")
        shown = RESTART_NOTICE + YEAR_ROWS[::-1] + START_LOG
        wait_for_value("log after three years and a restart, as shown", lambda: log(driver), shown)
        wait_for_value("the same log, read by a screen reader", log_read, shown)
        click(driver, "buQuit")
        check_ended(driver, "by Quit")

        def notice():
            node, nodes = ax_node_of(driver, "ended")
            return value_of(node, "role"), spoken_name(node, nodes), is_focused(node)

        wait_for_value("the notice, to a screen reader: its role, its text, and the focus on it", notice,
                       ("status", ENDED_NOTICE, True))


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


def overlapping(boxes):
    def overlap(one, other):
        (ax, ay, aw, ah), (bx, by, bw, bh) = boxes[one], boxes[other]
        return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah

    return [(one, other) for i, one in enumerate(CONTROLS) for other in CONTROLS[i + 1:] if overlap(one, other)]


def check_layout(driver, width, height, at):
    form = (max(width, DESIGN[0]), max(height, DESIGN[1]))
    check(f"the form's size {at}", box_of(driver, "zelk4f1")[2:], list(form))
    boxes = {control: box_of(driver, control) for control in CONTROLS}
    designed = designed_boxes(*form)

    def measured(control):  # what the design gives of the box
        return [(value, should) for value, should in zip(boxes[control], designed[control]) if should is not None]

    check(f"the controls' boxes {at}, within 1 px",
          {control: [round(value) for value, _ in measured(control)] for control in CONTROLS
           if any(abs(value - should) > 1 for value, should in measured(control))}, {})
    check(f"controls that overlap {at}", overlapping(boxes), [])
    check(f"controls past the form's right edge {at}",
          [control for control, box in boxes.items() if box[0] + box[2] > form[0] + 0.5], [])
    # Each text inside its control's box, none cut or running out of it.
    check(f"texts that do not fit {at}", js(driver, """
        return arguments[0].filter(id => {
            const control = document.getElementById(id);
            const box = control.getBoundingClientRect();
            const range = document.createRange();
            range.selectNodeContents(control);
            const text = range.getBoundingClientRect();
            return control.scrollWidth > control.clientWidth || control.scrollHeight > control.clientHeight
                || text.left < box.left - 0.5 || text.right > box.right + 0.5
                || text.top < box.top - 0.5 || text.bottom > box.bottom + 0.5;
        });""", list(SHOWN_TEXTS)), [])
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
        for width, height in (DESIGN, (900, 600), (400, 250), (573, 200), (300, 302)):
            browser.set_size(width, height)
            check_layout(driver, width, height, f"at {width} x {height}, zoom {zoom}, scale {scale}")


def scenario_layout(page):
    layout(page)


def scenario_layout_scale2(page):
    # A screen of two device pixels per DIP, as a high-DPI desktop gives.
    layout(page, scale=2)


def scenario_layout_zoom2(page):
    # The browser's page zoom at 200 %: a window of 1146 x 604 device pixels holds the form at its design.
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("--limit", type=int, default=150,
                        help="seconds the scenario may take, less than its runner's: ctest kills outright")
    parser.add_argument("scenario")
    args = parser.parse_args()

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
    except (Failure, WebDriverException) as failure:
        print(f"FAIL: {failure}")
        return 1
    except NoAnswer as failure:
        print(f"FAIL: the browser gave no answer: {failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
