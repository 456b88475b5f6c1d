#!/usr/bin/python3
"""Drives the real zelk4 binary in a real X session, as a person would.

Each run starts its own Xvfb (on a free display), a session bus for the
accessibility tree, and openbox; starts zelk4 on the xcb platform; presses
keys and clicks with xdotool; reads the clipboard with xclip; and ends every
process it started, whatever happened. Every wait is bounded.

    zelk4_e2e.py --program PATH SCENARIO [--screenshot FILE]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

import screenread
import x11scenarios
from expected import (BM_TEXT, CAPTION, COPY_TEXT, HEADING, LINK_TEXT, RESTART_NOTICE,
                      SCREEN_READER, START_LOG, TAB_ORDER, YEAR_ROWS, log_after)
from xsession import Failure, Session, check, icon_file_rgba, run_scenario, wait_for, wait_for_exit, wait_for_value


# The command that runs a program built for another processor (qemu-user), if any.
EMULATOR = os.environ.get("ZELK4_EMULATOR", "").split()


def stacks(process):
    """Each thread of a running program and where it waits (with gdb, if there is one)."""
    if process.poll() is not None or not shutil.which("gdb"):
        return "(none: it has ended, or there is no gdb)"
    try:
        with open(f"/proc/{process.pid}/stat") as stat:
            state = stat.read().rpartition(")")[2].split()[0]
    except OSError:
        state = "?"
    result = subprocess.run(["gdb", "-batch", "-p", str(process.pid), "-ex", "thread apply all bt"],
                            capture_output=True, text=True, timeout=60)
    return f"(process state {state})\n" + "\n".join(
        line for line in result.stdout.splitlines() if line.startswith(("#", "Thread")))


def read_tree(session, pid):
    """What a screen reader finds of the program pid: see print_tree."""
    out = session.run(sys.executable, os.path.abspath(__file__), "--program", "-", "tree",
                      "--pid", str(pid), check=False)
    return json.loads(out) if out.strip() else []


def accessible_log(tree):
    """The log's lines as a screen reader reads them, line by line."""
    memo = [node for node in tree if node["role"] == "text"]
    return memo[0]["lines"] if memo else None


def focused(tree):
    """The name of the control a screen reader is told has the focus."""
    names = [node["name"] for node in tree if "focused" in node["states"]]
    return names[0] if names else None


def controls_in(tree):
    """The controls' names and places (as the tree has them, in the form's
    pixels): the copy text's button and label by their kinds, the log as
    "memo", its text area as "memo view", the window as "window"."""
    controls = {}
    for node in tree:
        if node["role"] in ("push button", "label"):
            name = node["name"]
            if name == COPY_TEXT:
                name += " " + ("button" if node["role"] == "push button" else "label")
            controls[name] = node["place"]
        elif node["role"] == "text":
            controls["memo"] = node["place"]
        elif node["role"] == "filler" and "memo" in controls and "memo view" not in controls:
            # The log's first child: the area its text is drawn in, beside its scroll bars.
            controls["memo view"] = node["place"]
        elif node["role"] == "frame":
            controls["window"] = node["place"]
    return controls


def focus_on(app, name):
    """Tabs, forward or back, whichever is shorter, until the control name has
    the focus (app.focused() names the one that has it)."""
    now = app.focused()
    steps = (TAB_ORDER.index(name) - TAB_ORDER.index(now)) % len(TAB_ORDER)
    key = "Tab" if steps <= len(TAB_ORDER) // 2 else "shift+Tab"
    for _ in range(min(steps, len(TAB_ORDER) - steps)):
        before = now
        app.session.key(key)
        now = wait_for("the focus to move on",
                       lambda: (lambda moved: moved if moved not in (None, before) else None)(app.focused()))
    check(f"the focus on {name}", now, name)


class Zelk4:
    """The running program and its window; scale is the screen's pixels per
    pixel of the form, env what the program's environment adds."""

    def __init__(self, session, program, activated=True, scale=1, env=None):
        self.session = session
        self.scale = scale
        env = dict(session.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **(env or {}))
        self.process = subprocess.Popen([*EMULATOR, program], env=env, start_new_session=True)
        session.processes.append(self.process)
        try:
            self.window = wait_for("the zelk4 window", self._find_window)
        except Failure as failure:
            where = f"where zelk4 waits:\n{stacks(self.process)}"
            if session.openbox:
                where += f"\nwhere openbox waits:\n{stacks(session.openbox)}"
            raise Failure(f"{failure} ({self._state()})\n{where}")
        if activated:
            wait_for("the zelk4 window to become active",
                     lambda: session.active_window() == self.window)
        # The log is written at the first activation; the tree knows the controls by then.
        self.controls = wait_for("the controls in the accessibility tree", self.read_controls)

    def _state(self):
        """Whether the window manager has taken zelk4's windows (a frame of its
        own for their parent, a place in its client list) and mapped them."""
        state = "running" if self.process.poll() is None else f"ended with {self.process.returncode}"
        windows = []
        for window in self.session.run("xdotool", "search", "--pid", str(self.process.pid), check=False).split():
            tree = self.session.run("xwininfo", "-tree", "-id", window, check=False)
            info = self.session.run("xwininfo", "-id", window, check=False)
            windows.append((hex(int(window)), re.findall(r"Map State: (\w+)", info),
                            re.findall(r"Parent window id: (\S+)", tree)))
        clients = self.session.run("xprop", "-root", "_NET_CLIENT_LIST", check=False).strip()
        return f"zelk4 {state}; its windows, map states and parents: {windows}; {clients}"

    def _find_window(self):
        found = self.session.run("xdotool", "search", "--onlyvisible", "--pid",
                                 str(self.process.pid), "--name", "zelk4", check=False).split()
        return found[0] if found else None

    def tree(self):
        return read_tree(self.session, self.process.pid)

    def read_controls(self):
        """The controls' names and places (screen coordinates, in the form's
        pixels), from the accessibility tree."""
        controls = controls_in(self.tree())
        return controls if "Go forward one year" in controls else None

    def focused(self):
        return focused(self.tree())

    def accessible_log(self):
        return accessible_log(self.tree())

    def refresh_controls(self):
        self.controls = self.read_controls() or self.controls
        return True

    def centre(self, name):
        x, y, w, h = self.controls[name]
        return (x + w // 2) * self.scale, (y + h // 2) * self.scale

    def press(self, name, times=1):
        for _ in range(times):
            self.session.click(self.centre(name))

    def client_geometry(self):
        return self.session.window_geometry(self.window)

    def frame_extents(self):
        return self.session.frame_extents(self.window)

    def log(self):
        """The memo's text, read as a user would: click in, select all, copy."""
        return self.session.copy_log(lambda: self.session.click(self.centre("memo")))

    def wait_until_active(self):
        wait_for("zelk4 active", lambda: self.session.active_window() == self.window)

    def restore(self):
        self.session.run("xdotool", "windowactivate", "--sync", self.window)

    def wait_until_restored(self):
        self.wait_until_active()

    def wait_until_minimised(self):
        wait_for("zelk4 minimised", lambda: self.session.minimised(self.window))

    def exit_status(self):
        return wait_for_exit(self.process)


# The scenarios: each is one ctest test.

def scenario_startup(session, program):
    app = Zelk4(session, program)
    check("window title", session.run("xprop", "-id", app.window, "-notype", "_NET_WM_NAME")
          .split("=", 1)[1].strip(), f'"{CAPTION}"')
    check("desktop's name for the program (WM_CLASS)",
          session.run("xprop", "-id", app.window, "-notype", "WM_CLASS").split("=", 1)[1].strip(),
          '"zelk4", "zelk4"')
    icons = session.run("xprop", "-id", app.window, "_NET_WM_ICON")
    # Qt's xcb platform hands the desktop the icon's sizes up to 128 pixels.
    check("window icon's sizes", sorted(int(size) for size in re.findall(r"Icon \((\d+) x", icons)),
          [16, 32, 48, 64, 128])
    x, y, width, height = app.client_geometry()
    left, _, top, _ = app.frame_extents()
    check("frame's place, 20 up and 20 left of (31, 94)", (x - left, y - top), (11, 74))
    check("client area", (width, height), (573, 302))
    check("log after start-up", app.log(), START_LOG)


def scenario_years(session, program):
    app = Zelk4(session, program)
    app.press("Go forward one year", 3)
    check("log after three years", app.log(), YEAR_ROWS[::-1] + START_LOG)
    app.press("Restart Simulation")
    check("log after a restart", app.log(), RESTART_NOTICE + YEAR_ROWS[::-1] + START_LOG)


def scenario_typing(session, program):
    x11scenarios.typing(session, lambda: Zelk4(session, program))


def scenario_clipboard(session, program):
    x11scenarios.clipboard(session, lambda: Zelk4(session, program))


def scenario_exits(session, program):
    x11scenarios.exits(session, lambda: Zelk4(session, program))


def scenario_focus(session, program):
    x11scenarios.focus(session, lambda: Zelk4(session, program))


def check_layout(app, size):
    """The anchored controls' distances to the window's edges, in the form's pixels."""
    width, height = size
    x, y, _, _ = app.controls["window"]

    def edges(name):
        cx, cy, cw, ch = app.controls[name]
        return {"left": cx - x, "top": cy - y,
                "right": x + width - (cx + cw), "bottom": y + height - (cy + ch)}

    at = f"at {width} x {height}"
    check(f"Quit keeps to the right edge {at}",
          (edges("Quit")["top"], edges("Quit")["right"]), (50, 10))
    for button, left in (("Go forward one year", 10), ("Restart Simulation", 184)):
        check(f"{button} keeps to the bottom edge {at}",
              (edges(button)["left"], edges(button)["bottom"]), (left, 11))
    memo = edges("memo")
    check(f"memo's edges {at}", (memo["left"], memo["top"], memo["right"], memo["bottom"]),
          (10, 93, 10, 60))


def scenario_resize(session, program):
    app = Zelk4(session, program)
    for width, height in ((900, 600), (400, 250), (573, 302)):
        session.run("xdotool", "windowsize", "--sync", app.window, str(width), str(height))
        wait_for(f"the window at {width} x {height}",
                 lambda: app.client_geometry()[2:] == (width, height))
        wait_for("the controls re-placed", lambda: app.refresh_controls()
                 and app.controls["memo"][2] == max(0, width - 20))
        check_layout(app, (width, height))


def screen_layout(app):
    """Where the log's text, its heading and each button and label are in the
    window's picture, frame included, in the screen's pixels."""
    left, top = app.session.frame_extents(app.window)[::2]
    x, y, _, _ = app.client_geometry()

    def box_of(name):
        bx, by, width, height = (value * app.scale for value in app.controls[name])
        return bx - x + left, by - y + top, width, height

    return screenread.layout(box_of("memo view"), box_of)


def read_screen(app, what, log, picture):
    """Waits until the window's picture reads as log and the controls' texts;
    leaves the last one in the file picture."""
    def capture():
        app.session.capture_window(app.window, picture)
        return picture

    screenread.wait_until_read(what, capture, screen_layout(app), log, app.scale)


def read_screen_after_years(app, screenshot):
    """Five years by the keyboard, then the window read back, and its picture's size."""
    focus_on(app, "Go forward one year")
    app.session.key(*["space"] * 5)
    wait_for_value("log after five years, read by a screen reader", app.accessible_log, log_after(5))
    read_screen(app, "after five years", log_after(5), screenshot)
    app.session.check_capture_size(app.window, screenshot)


def scenario_screenshot(session, program, screenshot):
    session.park_pointer()
    app = Zelk4(session, program)
    read_screen(app, "after start-up", START_LOG, screenread.start_picture(screenshot))
    read_screen_after_years(app, screenshot)


def scenario_inactive(session, program):
    # No window manager: nothing activates the window, and nothing is pressed.
    app = Zelk4(session, program, activated=False)
    wait_for_value("log after start-up, read by a screen reader", app.accessible_log, START_LOG)
    nodes = app.tree()
    check("heading after start-up", [node["name"] for node in nodes if node["role"] == "label"
                                     and node["name"].startswith(" Year")], [HEADING])
    check("the window was never activated", "active" in nodes[0]["states"], False)


def scenario_screenreader(session, program):
    app = Zelk4(session, program)
    nodes = app.tree()
    window = nodes[0]
    check("the window, to a screen reader", (window["role"], window["name"]), ("frame", CAPTION))
    check("the window is active", "active" in window["states"], True)
    controls = sorted((node["role"], node["name"]) for node in nodes
                      if node["role"] in ("push button", "label", "text"))
    check("the controls by role and name", controls, sorted([
        ("push button", "Quit"), ("push button", "Go forward one year"),
        ("push button", "Restart Simulation"), ("push button", COPY_TEXT),
        ("label", COPY_TEXT), ("label", LINK_TEXT), ("label", HEADING), ("label", BM_TEXT),
        ("text", "Report log")]))
    focused = [node["name"] for node in nodes if "focused" in node["states"]]
    check("the control with the focus", focused, ["Quit"])
    roles = {"button": "push button", "label": "label", "text": "text"}
    check("the controls by role, name and description",
          sorted((node["role"], node["name"], node["description"]) for node in nodes
                 if node["role"] in roles.values()),
          sorted((roles[kind], name, description) for kind, name, description in SCREEN_READER))
    memo = [node for node in nodes if node["role"] == "text"][0]
    # A listener is told what the heading tells a reader: the columns.
    check("the log's description names the columns",
          [column for column in ("year", "grass", "rabbits", "foxes")
           if column in memo["description"].lower()], ["year", "grass", "rabbits", "foxes"])
    check("log after start-up, read by a screen reader", app.accessible_log(), START_LOG)
    app.press("Go forward one year", 3)
    app.press("Restart Simulation")
    shown = app.log()
    check("log after three years and a restart, as shown", shown,
          RESTART_NOTICE + YEAR_ROWS[::-1] + START_LOG)
    check("the same log, read by a screen reader", app.accessible_log(), shown)


def scenario_scale2(session, program, screenshot):
    # Twice the pixels by Qt's own scale factor, on an ordinary screen.
    session.park_pointer()
    check_twice_the_pixels(Zelk4(session, program, scale=2, env={"QT_SCALE_FACTOR": "2"}), screenshot)


def scenario_dpi192(session, program, screenshot):
    # Twice the pixels because the screen and the desktop say 192 DPI.
    session.park_pointer()
    check_twice_the_pixels(Zelk4(session, program, scale=2), screenshot)


def check_twice_the_pixels(app, screenshot):
    x, y, width, height = app.client_geometry()
    left, _, top, _ = app.frame_extents()
    check("client area in device pixels", (width, height), (2 * 573, 2 * 302))
    check("frame's place in device pixels", (x - left, y - top), (2 * 11, 2 * 74))
    # The desktop gets pictures for twice each size (Qt 6 makes them, Qt 5
    # hands it all six); the 32-pixel one is the program's 32-pixel icon
    # itself, not the 16 enlarged.
    pictures = {width: pixels for width, _, pixels in app.session.window_icons(app.window)}
    check("window icon's sizes for twice 16, 32, 64 and 128 pixels",
          [size for size in (32, 64, 128, 256) if size in pictures], [32, 64, 128, 256])
    # Qt's premultiplied pixels may round a channel by one.
    difference = max(abs((pixel >> shift & 255) - channel)
                     for pixel, rgba in zip(pictures[32], icon_file_rgba(32))
                     for shift, channel in zip((16, 8, 0, 24), rgba))
    check("window icon's 32-pixel picture is the 32-pixel icon", difference <= 1, True)
    check_layout(app, (573, 302))
    # Every label readable in full: none runs under a button or the memo.
    labels = [COPY_TEXT + " label", LINK_TEXT, HEADING, BM_TEXT]
    others = ["Quit", "memo", "Go forward one year", "Restart Simulation", COPY_TEXT + " button"]

    def overlap(one, other):
        (ax, ay, aw, ah), (bx, by, bw, bh) = app.controls[one], app.controls[other]
        return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah

    check("labels running under other controls",
          [(label, other) for label in labels for other in others if overlap(label, other)], [])
    window_x, _, window_width, _ = app.controls["window"]

    def right_edge(name):
        x, _, width, _ = app.controls[name]
        return x + width

    check("labels running past the window's edge",
          [label for label in labels if right_edge(label) > window_x + window_width], [])
    read_screen(app, "after start-up", START_LOG, screenread.start_picture(screenshot))
    # The copy clicks into the log at twice the form's pixels.
    check("log after start-up", app.log(), START_LOG)
    read_screen_after_years(app, screenshot)


def print_tree(pid):
    """Prints what a screen reader finds of the zelk4 process pid, node by
    node: role, name, description, states, place (screen coordinates, in the
    form's pixels) and, where a node holds text, its lines."""
    import pyatspi

    def lines(text):
        # Line by line, as a screen reader reads them; a line ends before its break.
        found, offset = [], 0
        while offset < text.characterCount:
            line, _, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
            found.append(line)
            if end <= offset:
                break
            offset = end + 1 if end < text.characterCount and text.getText(end, end + 1) == "\n" else end
        return found

    def role_name(node):
        # libatspi 2.53 and later call a push button "button", as they call
        # no other role: the older name stays the one the checks use.
        role = node.getRole()
        return "push button" if role == pyatspi.ROLE_PUSH_BUTTON else node.getRoleName()

    nodes = []

    def walk(node):
        for child in node:
            if child is None:
                continue
            extents = child.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            entry = {"role": role_name(child), "name": child.name,
                     "description": child.description,
                     "states": sorted(pyatspi.stateToString(state)
                                      for state in child.getState().getStates()),
                     "place": [extents.x, extents.y, extents.width, extents.height]}
            if "Text" in pyatspi.utils.listInterfaces(child):
                entry["lines"] = lines(child.queryText())
            nodes.append(entry)
            walk(child)

    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            walk(app)
    print(json.dumps(nodes))


# Scenarios that need a session other than the usual one.
SESSIONS = {
    "inactive": {"window_manager": False},
    "dpi192": {"screen": "2560x1600x24", "dpi": 192},
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("--pid", type=int)
    parser.add_argument("scenario")
    args = parser.parse_args()

    if args.scenario == "tree":
        print_tree(args.pid)
        return 0

    scenario = globals().get(f"scenario_{args.scenario}")
    if scenario is None:
        parser.error(f"no scenario {args.scenario}")
    screenshot = None
    if args.scenario in ("screenshot", "scale2", "dpi192"):
        screenshot = args.screenshot or f"zelk4-{args.scenario}.png"
    return run_scenario(scenario, lambda: Session(**SESSIONS.get(args.scenario, {})),
                        args.program, screenshot)

if __name__ == "__main__":
    sys.exit(main())
