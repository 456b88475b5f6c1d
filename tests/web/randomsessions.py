#!/usr/bin/python3
"""Random sessions of the browser edition: long random runs of what a person
can do at the page, sent as the input events a keyboard and a mouse send
(the DevTools protocol's Input domain: Input.dispatchKeyEvent,
Input.dispatchMouseEvent, Input.insertText), each step's effect predicted
from what the page showed just before it by the model the front ends'
sessions share (tests/sessions, built to run under node: sessionmodel.js)
and checked exactly: the log's text, caret and selection, the focus, the
clipboard, the spoken row (#laYearSpoken), and after a resize and at the
end the layout (the page tests' own check_screen).

A failing session is shrunk to the shortest that still fails, and printed
with the seed that replays it. Each run draws its first seed from the clock
(or ZELK4_SEED) and prints it first; session n takes that seed plus n - 1.

    randomsessions.py --page PAGE --model sessionmodel.js [--node NODE] [--sessions N] [--browser ENGINE]
"""

import argparse
import json
import os
import random
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from expected import START_LOG  # noqa: E402
from xsession import Failure, wait_for  # noqa: E402

import zelk4_web_e2e as e2e  # noqa: E402

SKIPPED = 77
# Where an engine's driver cannot send the events a person's keyboard and mouse send.
CANNOT = {
    "webkitgtk": "WebKitWebDriver has no DevTools protocol: its keys and clicks are WebDriver actions, "
                 "made inside the page's process, not the input events of a keyboard and a mouse",
    "firefox": "Firefox's WebDriver BiDi has no DevTools Input domain, and its key events press no button",
}
MOST_ACTIONS = 60
# How long a page may take to show what an action did (the copy button's
# clipboard is written when the browser gets to it).
SETTLE = 5.0

# Each key of the shared model's: DOM key, code, Windows key code, the text it types, modifiers
# (the DevTools protocol's: 2 Ctrl, 8 Shift).
KEYS = {
    "Return": ("Enter", "Enter", 13, "\r", 0),
    "Space": (" ", "Space", 32, " ", 0),
    "Tab": ("Tab", "Tab", 9, "", 0),
    "Shift+Tab": ("Tab", "Tab", 9, "", 8),
    "Backspace": ("Backspace", "Backspace", 8, "", 0),
    "Delete": ("Delete", "Delete", 46, "", 0),
    "Left": ("ArrowLeft", "ArrowLeft", 37, "", 0),
    "Right": ("ArrowRight", "ArrowRight", 39, "", 0),
    "Shift+Left": ("ArrowLeft", "ArrowLeft", 37, "", 8),
    "Shift+Right": ("ArrowRight", "ArrowRight", 39, "", 8),
    "Ctrl+Home": ("Home", "Home", 36, "", 2),
    "Ctrl+End": ("End", "End", 35, "", 2),
    "Shift+Ctrl+Home": ("Home", "Home", 36, "", 10),
    "Shift+Ctrl+End": ("End", "End", 35, "", 10),
    "Ctrl+A (select all)": ("a", "KeyA", 65, "", 2),
    "Ctrl+X (cut)": ("x", "KeyX", 88, "", 2),
    "Ctrl+C (copy)": ("c", "KeyC", 67, "", 2),
    "Ctrl+V (paste)": ("v", "KeyV", 86, "", 2),
    "Ctrl+Z (undo)": ("z", "KeyZ", 90, "", 2),
    "Ctrl+Y (redo)": ("y", "KeyY", 89, "", 2),
}
ENDINGS = ("click Quit", "Return on Quit", "Space on Quit")

# The one place that knows how the page keeps its log: its text, and the
# caret and selection as offsets into that text (anchor: where the
# selection started; position: where the caret is; none while the log has no
# focus, and so no selection of its own). The offset of a place in the log's
# elements is the browser tests' own reading of the log (LOG_STATE), handed
# that place as the selection.
READ_LOG = """
function logOffset(memo, node, offset) {
    const place = document.createRange();
    place.setStart(node, offset);
    const read = new Function('getSelection', 'document', %s);
    const pretended = {activeElement: memo, getElementById: id => window.document.getElementById(id)};
    return read(() => ({rangeCount: 1, getRangeAt: () => place}), pretended).caret[0];
}
function readLog(memo) {
    const selection = getSelection();
    const text = new Function(%s)().text;
    if (document.activeElement !== memo || selection.rangeCount === 0)
        return {text, anchor: null, position: null};
    return {text, anchor: logOffset(memo, selection.anchorNode, selection.anchorOffset),
            position: logOffset(memo, selection.focusNode, selection.focusOffset)};
}
// Where a click at x, y in the page puts the caret, as the browser finds the place.
function caretAt(memo, x, y) {
    const place = document.caretRangeFromPoint(x, y);
    return place && memo.contains(place.startContainer)
        ? logOffset(memo, place.startContainer, place.startOffset) : null;
}
""" % (json.dumps(e2e.LOG_STATE), json.dumps(e2e.LOG_STATE))

READ_STATE = READ_LOG + """
(async () => {
    const memo = document.getElementById('meReportData');
    let clipboard;
    try {
        clipboard = await navigator.clipboard.readText();
    } catch (error) {
        clipboard = 'cannot read the clipboard: ' + error;
    }
    const focus = document.activeElement;
    return {...readLog(memo), clipboard,
            focus: focus && focus !== document.body ? focus.id || focus.tagName : 'nothing',
            spoken: document.getElementById('laYearSpoken').textContent};
})()"""


def escaped(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def unescaped(text):
    out, at = [], 0
    while at < len(text):
        if text[at] == "\\" and at + 1 < len(text):
            out.append({"n": "\n", "r": "\r", "t": "\t"}.get(text[at + 1], text[at + 1]))
            at += 2
        else:
            out.append(text[at])
            at += 1
    return "".join(out)


class Model:
    """The shared model, under node: one request a line, one answer a line."""

    def __init__(self, node, program):
        self.process = subprocess.Popen([node, program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        kinds, controls, keys = self.ask("names")
        self.kinds, self.controls, self.keys = (names.split(",") for names in (kinds, controls, keys))

    def ask(self, *fields):
        self.process.stdin.write("\t".join(str(field) for field in fields) + "\n")
        answer = self.process.stdout.readline()
        if not answer:
            raise Failure(f"the model gave no answer to {fields[0]}")
        return answer.rstrip("\n").split("\t")

    def action_fields(self, action):
        return (self.kinds.index(action["kind"]), self.controls.index(action.get("control", "buQuit")),
                self.keys.index(action.get("key", "Return")), action.get("width", 0), action.get("height", 0))

    def valid(self, action):
        if action["kind"] == "Scroll":  # the page's own: the mouse over the whole form
            return self.ask("valid", *self.action_fields({"kind": "ClickLog"})) == ["yes"]
        return self.ask("valid", *self.action_fields(action)) == ["yes"]

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def describe(action):
    kind = action["kind"]
    if kind == "Click":
        return f"click {action['control']}"
    if kind == "Press":
        return f"key {action['key']}"
    if kind == "Type":
        return f"type {json.dumps(action['text'])}"
    if kind == "PasteText":
        text = action["text"]
        if len(text) > 200:
            return f"paste a large text, {text.count(chr(10)) + 1} lines, {len(text)} characters"
        return f"paste {json.dumps(text)}"
    if kind == "ClickLog":
        return f"click into the log at {action['x']}%, {action['y']}%"
    if kind == "Scroll":
        return f"scroll the log by {action['lines']} notches"
    return f"resize to {action['width']}x{action['height']}"


# A log whose user's text lies after its blocks (an edit unwrapped them, and
# a row began a group above), the focus in it.
TEXT_AFTER_THE_BLOCKS = [
    {"kind": "ClickLog", "x": 47, "y": 70}, {"kind": "Press", "key": "Tab"}, {"kind": "Press", "key": "Tab"},
    {"kind": "Press", "key": "Space"}, {"kind": "Press", "key": "Shift+Tab"}, {"kind": "Press", "key": "Shift+Tab"},
    {"kind": "Press", "key": "Shift+Ctrl+End"}, {"kind": "Press", "key": "Delete"},
    {"kind": "Type", "text": "o62,ESQ"}, {"kind": "Press", "key": "Return"},
    {"kind": "Click", "control": "buRestartSim"}, {"kind": "Press", "key": "Shift+Tab"},
    {"kind": "Press", "key": "Shift+Tab"}]

# Sessions that found a fault, shrunk: they run before the random ones, every time.
KEPT = [
    ("a selection made backwards is backwards still when the focus comes back",
     [{"kind": "Press", "key": "Tab"}, {"kind": "Press", "key": "Shift+Ctrl+Home"},
      {"kind": "Click", "control": "buCopyURL"}], "Return on Quit"),
    ("select all and paste, where the user's text lies after the blocks, leaves no empty line above the text",
     TEXT_AFTER_THE_BLOCKS + [{"kind": "Press", "key": "Ctrl+A (select all)"},
                              {"kind": "PasteText", "text": "\\7)>PO\nS"}], "Space on Quit"),
    ("select all and type there, undone and redone: no empty line above the text, the caret after it",
     TEXT_AFTER_THE_BLOCKS + [{"kind": "Press", "key": "Ctrl+A (select all)"}, {"kind": "Type", "text": "ab"},
                              {"kind": "Press", "key": "Ctrl+Z (undo)"}, {"kind": "Press", "key": "Ctrl+Y (redo)"},
                              {"kind": "Type", "text": "c"}], "click Quit"),
    ("rows put into a log the user emptied, where a line break keeps its line open, leave no empty line after them",
     [{"kind": "ClickLog", "x": 20, "y": 69}, {"kind": "Press", "key": "Return"}, {"kind": "Press", "key": "Shift+Tab"},
      {"kind": "Press", "key": "Tab"}, {"kind": "Press", "key": "Ctrl+A (select all)"},
      {"kind": "Press", "key": "Ctrl+X (cut)"}, {"kind": "Click", "control": "buRestartSim"}], "Return on Quit"),
    ("a redo after a row came does nothing, as in a text field, where it put the paste back over the rows",
     [{"kind": "Click", "control": "buRestartSim"}, {"kind": "Press", "key": "Shift+Tab"},
      {"kind": "Press", "key": "Shift+Tab"}, {"kind": "Press", "key": "Shift+Ctrl+End"},
      {"kind": "PasteText", "text": "e{j?0\r][-(["}, {"kind": "Press", "key": "Ctrl+Z (undo)"},
      {"kind": "Click", "control": "buDoYear"}, {"kind": "Press", "key": "Shift+Tab"},
      {"kind": "Press", "key": "Ctrl+Y (redo)"}], "Space on Quit"),
    ("an empty block above empty lines is a line of its own",
     [{"kind": "Click", "control": "buDoYear"}, {"kind": "Press", "key": "Shift+Tab"},
      {"kind": "Press", "key": "Ctrl+A (select all)"}, {"kind": "Press", "key": "Return"},
      {"kind": "Click", "control": "buDoYear"}, {"kind": "ClickLog", "x": 60, "y": 11},
      {"kind": "Press", "key": "Shift+Ctrl+Home"}, {"kind": "Press", "key": "Ctrl+X (cut)"}], "click Quit"),
    ("a cut of the line break between a block and text after the blocks puts the line break on the clipboard",
     [{"kind": "ClickLog", "x": 35, "y": 85}, {"kind": "Press", "key": "Ctrl+A (select all)"},
      {"kind": "Press", "key": "Ctrl+V (paste)"}, {"kind": "Press", "key": "Shift+Tab"}, {"kind": "Press", "key": "Tab"},
      {"kind": "Press", "key": "Tab"}, {"kind": "Press", "key": "Space"}, {"kind": "Press", "key": "Shift+Tab"},
      {"kind": "Press", "key": "Shift+Left"}, {"kind": "Press", "key": "Ctrl+X (cut)"}], "Space on Quit"),
    ("a line break pasted into the emptied log leaves the caret after it",
     [{"kind": "ClickLog", "x": 87, "y": 35}, {"kind": "Press", "key": "Left"},
      {"kind": "Press", "key": "Ctrl+A (select all)"}, {"kind": "Press", "key": "Return"},
      {"kind": "Press", "key": "Shift+Left"}, {"kind": "Press", "key": "Ctrl+X (cut)"},
      {"kind": "Press", "key": "Ctrl+V (paste)"}], "Space on Quit"),
    ("undo that takes the user's text from below rows written above it leaves the empty line, as a text field does",
     [{"kind": "Press", "key": "Tab"}, {"kind": "Press", "key": "Ctrl+A (select all)"},
      {"kind": "Press", "key": "Ctrl+X (cut)"}, {"kind": "Press", "key": "Space"},
      {"kind": "Click", "control": "buRestartSim"}, {"kind": "Press", "key": "Shift+Tab"},
      {"kind": "Press", "key": "Shift+Tab"}, {"kind": "Press", "key": "Ctrl+Z (undo)"}], "click Quit"),
    ("deleting from a line's start to the end of the log leaves that line, empty, with the caret on it",
     [{"kind": "Press", "key": "Tab"}, {"kind": "Press", "key": "Shift+Ctrl+End"}, {"kind": "Press", "key": "Return"},
      {"kind": "Press", "key": "Tab"}, {"kind": "Press", "key": "Tab"}, {"kind": "Press", "key": "Return"},
      {"kind": "Press", "key": "Shift+Tab"}, {"kind": "Press", "key": "Shift+Tab"},
      {"kind": "Press", "key": "Shift+Ctrl+End"}, {"kind": "Press", "key": "Delete"}], "click Quit"),
    ("a redo back to the log the user emptied, a row written into it since, leaves the row alone",
     [{"kind": "Press", "key": "Tab"}, {"kind": "Press", "key": "Ctrl+A (select all)"},
      {"kind": "Press", "key": "Ctrl+X (cut)"}, {"kind": "Press", "key": "Tab"}, {"kind": "Press", "key": "Space"},
      {"kind": "Press", "key": "Shift+Tab"}, {"kind": "Press", "key": "Ctrl+Z (undo)"},
      {"kind": "Press", "key": "Ctrl+Y (redo)"}], "Return on Quit"),
    ("Backspace over the whole log, from its last, empty line, leaves the log empty, not two empty lines",
     [{"kind": "ClickLog", "x": 36, "y": 36}, {"kind": "Press", "key": "Ctrl+A (select all)"},
      {"kind": "Press", "key": "Return"}, {"kind": "Click", "control": "buRestartSim"},
      {"kind": "ClickLog", "x": 4, "y": 80}, {"kind": "Type", "text": "s"}, {"kind": "Press", "key": "Return"},
      {"kind": "Press", "key": "Shift+Ctrl+Home"}, {"kind": "Press", "key": "Backspace"}], "Return on Quit"),
]


def printable(rng, most):
    return "".join(chr(rng.randint(32, 126)) for _ in range(rng.randint(1, most)))


def large_text(lines):
    return "\n".join(f"pasted line {line} of {lines}, a text of some length" for line in range(1, lines + 1))


def random_action(rng, in_log):
    """One action, weighted towards editing while the focus is in the log."""
    choice = rng.randrange(100)
    if choice < 12:
        return {"kind": "Click", "control": rng.choice(["buDoYear", "buRestartSim", "buCopyURL", "laClickToCopy"])}
    if choice < 24:
        return {"kind": "Press", "key": rng.choice(["Tab", "Shift+Tab", "Return", "Space"])}
    if choice < 32:
        return {"kind": "ClickLog", "x": rng.randrange(100), "y": rng.randrange(100)}
    if choice < 35:
        return {"kind": "Scroll", "lines": rng.choice([-3, -1, 1, 3, 10])}
    if choice < 40:
        # The designed size and a pixel below it, where the one column begins;
        # narrow and low ones, a phone's to a small window's; and large ones.
        width = rng.choice([573, 572, rng.randrange(320, 573), rng.randrange(320, 573), rng.randrange(573, 1600)])
        height = rng.choice([302, 301, rng.randrange(120, 302), rng.randrange(302, 1100)])
        return {"kind": "Resize", "width": width, "height": height}
    if not in_log:
        return {"kind": "Press", "key": rng.choice(["Tab", "Shift+Tab"])}
    if choice < 52:
        return {"kind": "Type", "text": printable(rng, 10)}
    if choice < 58:
        kind = rng.randrange(7)
        if kind == 0:
            text = large_text(rng.randrange(500, 3000))
        elif kind < 4:
            text = printable(rng, 20)
        else:
            text = printable(rng, 8) + "".join(rng.choice(["\r\n", "\r", "\n"]) + printable(rng, 8)
                                               for _ in range(rng.randrange(1, 5)))
        return {"kind": "PasteText", "text": text}
    return {"kind": "Press", "key": rng.choice(["Return", "Backspace", "Delete", "Left", "Right", "Shift+Left",
                                                "Shift+Right", "Ctrl+Home", "Ctrl+End", "Shift+Ctrl+Home",
                                                "Shift+Ctrl+End", "Ctrl+A (select all)", "Ctrl+X (cut)",
                                                "Ctrl+C (copy)", "Ctrl+V (paste)", "Ctrl+Z (undo)",
                                                "Ctrl+Y (redo)"])}


def random_session(seed, model):
    """Up to MOST_ACTIONS actions that fit where each is made, and an ending."""
    rng = random.Random(seed)
    model.ask("start", "")
    actions = []
    focus = "buQuit"
    for _ in range(rng.randint(1, MOST_ACTIONS)):
        action = random_action(rng, focus == "meReportData")
        if model.valid(action):
            actions.append(action)
            focus = apply(model, action)
    return actions, rng.choice(ENDINGS)


def apply(model, action):
    """The action's effect on the model alone; the focus it leaves."""
    if action["kind"] == "Scroll":  # the page's own, which changes nothing the model holds
        return model.ask("focus")[0]
    return model.ask("apply", *model.action_fields(action))[0]


def repaired(model, actions):
    """actions without those that no longer fit where they come."""
    model.ask("start", "")
    kept = []
    for action in actions:
        if model.valid(action):
            kept.append(action)
            apply(model, action)
    return kept


class Page:
    """The page in Chromium, served from loopback, its clipboard readable."""

    def __init__(self, page):
        self.server = e2e.Server(page).__enter__()
        self.browser = e2e.Browser(self.server).__enter__()
        self.driver = self.browser.driver
        self.url = self.server.url(self.server.page)
        origin = self.server.url()[:-1]
        for permission in ("clipboard-read", "clipboard-write"):
            self.cdp("Browser.setPermission", {"permission": {"name": permission}, "setting": "granted",
                                               "origin": origin})

    def close(self, failed=False):
        self.browser.__exit__(Failure if failed else None, None, None)
        self.server.__exit__(None, None, None)

    def cdp(self, command, parameters=None):
        return self.driver.execute_cdp_cmd(command, parameters or {})

    def evaluate(self, expression, gesture=False):
        reply = self.cdp("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                              "returnByValue": True, "userGesture": gesture})
        if "exceptionDetails" in reply:
            raise Failure(f"the page's script failed: {reply['exceptionDetails']}")
        return reply["result"].get("value")

    def start(self):
        """The page as a person opens it, at the designed size, the clipboard empty."""
        self.browser.set_size(*e2e.DESIGN)
        self.driver.get(self.url)
        wait_for("the log after start-up", lambda: e2e.log(self.driver) == START_LOG)
        # Quit closes a tab whose history is this page alone; the sessions end in one with pages before it.
        if self.evaluate("history.length") < 2:
            raise Failure("the tab's history is this page alone: Quit would close it, not end the run in it")
        # Another program's: what the clipboard held before the session.
        self.evaluate("navigator.clipboard.writeText('copied in another program')", gesture=True)
        wait_for("the focus on Quit at start", lambda: self.state()["focus"] == "buQuit")

    def state(self):
        return self.evaluate(READ_STATE)

    def box(self, control):
        """The control's client area in the viewport: left, top, width, height."""
        return self.evaluate(f"""(() => {{
            const control = document.getElementById('{control}');
            const box = control.getBoundingClientRect();
            return [box.left + control.clientLeft, box.top + control.clientTop,
                    control.clientWidth || box.width, control.clientHeight || box.height];
        }})()""")

    def key(self, name):
        key, code, number, text, modifiers = KEYS[name]
        event = {"key": key, "code": code, "windowsVirtualKeyCode": number, "nativeVirtualKeyCode": number,
                 "modifiers": modifiers}
        self.cdp("Input.dispatchKeyEvent", {"type": "keyDown" if text else "rawKeyDown", "text": text,
                                            "unmodifiedText": text, **event})
        self.cdp("Input.dispatchKeyEvent", {"type": "keyUp", **event})

    def click_at(self, x, y):
        self.cdp("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})
        for kind, buttons in (("mousePressed", 1), ("mouseReleased", 0)):
            self.cdp("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                  "buttons": buttons, "clickCount": 1})

    def click(self, control):
        left, top, width, height = self.box(control)
        self.click_at(left + width / 2, top + height / 2)


def expected_state(answer):
    known, anchor, position, text, clipboard, focus, spoken = answer
    state = {"text": unescaped(text), "clipboard": unescaped(clipboard), "focus": focus, "spoken": unescaped(spoken)}
    if known == "1":
        state.update(anchor=int(anchor), position=int(position))
    return state


def differences(now, expected):
    return {key: (value, now.get(key)) for key, value in expected.items() if now.get(key) != value}


def shown(text, limit=160):
    return json.dumps(text if len(text) <= limit else text[:limit] + f"... ({len(text)} characters)")


class Run:
    """Sessions on one page and one model, counted."""

    def __init__(self, page, model):
        self.page, self.model = page, model
        self.actions = 0

    def session(self, actions, ending):
        """None if the session does all it must, else what it did not."""
        page, model = self.page, self.model
        page.start()
        before = page.state()
        # The caret the program leaves, where the log shows it once it has the focus.
        below_row = len(START_LOG[0]) + 1
        before.update(anchor=below_row, position=below_row)
        model.ask("start", escaped(before["text"]))
        for action in actions:
            what = describe(action)
            if not model.valid(action):
                return f"{what}: does not fit here"
            try:
                self.perform(action, before)
                before = self.verify(action, before)
            except Failure as failure:
                return f"after {what}, {failure}"
            self.actions += 1
        try:
            # The layout with all the session has written and pasted, at the size it ends at.
            e2e.check_screen(self.page.driver, "at the session's end")
            self.end(ending, before)
        except Failure as failure:
            return f"after {ending}, {failure}"
        return None

    def perform(self, action, before):
        page = self.page
        kind = action["kind"]
        if kind in ("Click", "ClickLog", "Scroll"):
            # The model's premise for the mouse: the whole form in view, the page unscrolled.
            outside = page.evaluate("""(() => {
                const form = document.getElementById('zelk4f1').getBoundingClientRect();
                const view = document.documentElement;
                return [scrollX, scrollY, form.left, form.top, form.right - view.clientWidth,
                        form.bottom - view.clientHeight].some(distance => Math.abs(distance) > 0.5);
            })()""")
            if outside:
                raise Failure("the form is not whole in view, for the mouse: "
                              + json.dumps(page.evaluate("document.getElementById('zelk4f1')"
                                                         ".getBoundingClientRect().toJSON()")))
        if kind == "Click":
            page.click(action["control"])
        elif kind == "Press":
            page.key(action["key"])
        elif kind == "Type":
            page.cdp("Input.insertText", {"text": action["text"]})
        elif kind == "PasteText":
            # As another program puts it there.
            page.evaluate(f"navigator.clipboard.writeText({json.dumps(action['text'])})", gesture=True)
            page.key("Ctrl+V (paste)")
        elif kind == "ClickLog":
            left, top, width, height = page.box("meReportData")
            # A pixel of the log's client area, in whole pixels as a mouse gives them.
            x = round(left + action["x"] / 100 * (width - 1))
            y = round(top + action["y"] / 100 * (height - 1))
            action["caret"] = page.evaluate(READ_LOG + f"caretAt(document.getElementById('meReportData'), {x}, {y})")
            page.click_at(x, y)
        elif kind == "Scroll":
            left, top, width, height = page.box("meReportData")
            page.cdp("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": left + width / 2,
                                                  "y": top + height / 2, "deltaX": 0,
                                                  "deltaY": 40 * action["lines"]})
            # The view moves smoothly to its place: the next action starts once it is there.
            page.evaluate("""new Promise(done => {
                const memo = document.getElementById('meReportData');
                let last = memo.scrollTop, still = 0;
                const frame = () => requestAnimationFrame(() => {
                    still = memo.scrollTop === last ? still + 1 : 0;
                    last = memo.scrollTop;
                    still >= 3 ? done(true) : frame();
                });
                frame();
            })""")
        elif kind == "Resize":
            page.browser.set_size(action["width"], action["height"])

    def verify(self, action, before):
        """Waits for the page to show what the model says; returns what it shows."""
        model, page = self.model, self.page
        if action["kind"] == "Scroll":
            expected = {key: before[key] for key in ("text", "anchor", "position", "clipboard", "focus", "spoken")}
        else:
            expected = expected_state(model.ask("act", *model.action_fields(action), escaped(action.get("text", "")),
                                                before["anchor"], before["position"], escaped(before["text"]),
                                                escaped(before["clipboard"])))
            if action["kind"] == "ClickLog" and action.get("caret") is not None:
                expected.update(anchor=action["caret"], position=action["caret"])
        undoing = action["kind"] == "Press" and action["key"] in ("Ctrl+Z (undo)", "Ctrl+Y (redo)") \
            and before["focus"] == "meReportData"
        if undoing:
            # The text undo or redo came to is one of the user's edits'.
            del expected["text"]
        deadline = time.monotonic() + SETTLE
        while True:
            now = page.state()
            if now["anchor"] is None:  # not shown while the log has no focus: taken as predicted
                now.update(anchor=expected.get("anchor", before["anchor"]),
                           position=expected.get("position", before["position"]))
            missed = differences(now, expected)
            if not missed or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        if missed:
            raise Failure("; ".join(f"the {key}: expected {shown(str(want))}, got {shown(str(got))}"
                                    for key, (want, got) in missed.items()))
        if undoing:
            answer = model.ask("undone", "1" if action["key"] == "Ctrl+Z (undo)" else "0", escaped(now["text"]))
            if answer[0] != "yes":
                raise Failure(f"the log is none of the texts the user's edits made: {shown(now['text'])}; "
                              f"the last of them was {shown(unescaped(answer[1]))}")
        if action["kind"] == "Resize":
            # The page's tests' own checks of the layout at this size.
            e2e.check_screen(page.driver, f"in a view of {action['width']} x {action['height']}")
        return now

    def end(self, ending, before):
        """The run ends: the controls stop and the notice has the focus; the log stays."""
        page = self.page
        if ending == "click Quit" and not self.model.valid({"kind": "Click", "control": "buDoYear"}):
            ending = "Return on Quit"  # the form not all in view: from the keyboard
        if ending == "click Quit":
            page.click("buQuit")
        else:
            # Shift+Tab reaches Quit from anywhere without leaving the page.
            while before["focus"] != "buQuit":
                action = {"kind": "Press", "key": "Shift+Tab"}
                self.perform(action, before)
                before = self.verify(action, before)
            page.key("Return" if ending == "Return on Quit" else "Space")
        wait_for("the notice that the run has ended, with the focus",
                 lambda: page.evaluate("document.getElementById('ended').checkVisibility() && "
                                       "document.activeElement.id === 'ended'"), SETTLE)
        log = page.evaluate(READ_LOG + "readLog(document.getElementById('meReportData')).text")
        if log != before["text"]:
            raise Failure(f"the log changed at the end: {shown(log)}")


class OutOfTime(BaseException):
    """The run's time is up: no session's failure, and caught by none."""


def shrunk(run, found):
    """The shortest session found that still fails: chunks of actions left
    out while it fails, halving them down to single actions; actions that
    no longer fit left out. found holds the actions, the ending and the
    failure, the shortest so far, should the time run out meanwhile."""
    chunk = len(found["actions"]) // 2
    while chunk >= 1:
        start = 0
        while start < len(found["actions"]):
            actions = found["actions"]
            fewer = repaired(run.model, actions[:start] + actions[start + chunk:])
            failure = run.session(fewer, found["ending"]) if len(fewer) < len(actions) else None
            if failure:
                found.update(actions=fewer, message=failure)
            else:
                start += chunk
        chunk //= 2


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--model", required=True, help="the shared model, built to run under node")
    parser.add_argument("--node", default="node")
    parser.add_argument("--browser", default="chromium", choices=("chromium", "webkitgtk", "firefox"))
    parser.add_argument("--sessions", type=int, default=10)
    parser.add_argument("--limit", type=int, default=600, help="seconds the run may take")
    args = parser.parse_args()
    if args.browser in CANNOT:
        print(f"SKIPPED: in {args.browser}: {CANNOT[args.browser]}")
        return SKIPPED
    sessions = int(os.environ.get("ZELK4_SESSIONS") or args.sessions)
    first_seed = int(os.environ.get("ZELK4_SEED") or time.time_ns())
    print(f"random sessions of the browser edition: {sessions} sessions from seed {first_seed}", flush=True)

    def out_of_time(*_):
        raise OutOfTime()

    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(args.limit)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    model = Model(args.node, args.model)
    page = Page(args.page)
    found, passed = None, False
    try:
        run = Run(page, model)
        for name, actions, ending in KEPT:
            message = run.session(actions, ending)
            if message is not None:
                print(f"FAIL: the kept session: {name}:\n{message}")
                return 1
        for number in range(1, sessions + 1):
            seed = first_seed + number - 1
            actions, ending = random_session(seed, model)
            message = run.session(actions, ending)
            print(f"session {number} of {sessions}, seed {seed}: {len(actions)} actions, "
                  f"{'passed' if message is None else 'FAILED'}", flush=True)
            if message is None:
                continue
            found = {"number": number, "seed": seed, "drawn": len(actions), "actions": actions, "ending": ending,
                     "message": message}
            shrunk(run, found)
            break
        else:
            print(f"{sessions} sessions passed, {run.actions} actions")
            passed = True
            return 0
    except OutOfTime:
        print(f"FAIL: the run took longer than {args.limit} s" + (", while shrinking a failing session" if found
                                                                   else ""))
    except Failure as failure:
        print(f"FAIL: {failure}")
    finally:
        signal.alarm(0)
        if found:
            print(f"FAIL: session {found['number']} of {sessions}, seed {found['seed']} ({found['drawn']} actions, "
                  f"shrunk to {len(found['actions'])}):")
            for action in found["actions"]:
                print(f"    {describe(action)}")
            print(f"    {found['ending']}\n{found['message']}\nreplay: ZELK4_SEED={found['seed']} ZELK4_SESSIONS=1 "
                  f"ctest --preset web -R web_randomsessions --output-on-failure")
        page.close(failed=not passed)
        model.close()
    return 1


if __name__ == "__main__":
    sys.exit(main())
