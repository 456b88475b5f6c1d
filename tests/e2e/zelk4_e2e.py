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
import subprocess
import sys
import time

from expected import ADDRESS, CAPTION, RESTART_NOTICE, START_LOG, YEAR_ROWS
from xsession import WAIT, Failure, Session, check, wait_for


class Zelk4:
    """The running program and its window."""

    def __init__(self, session, program):
        self.session = session
        env = dict(session.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.process = subprocess.Popen([program], env=env, start_new_session=True)
        session.processes.append(self.process)
        try:
            self.window = wait_for("the zelk4 window", self._find_window)
        except Failure as failure:
            state = "running" if self.process.poll() is None else f"ended with {self.process.returncode}"
            windows = [(window, re.findall(r"Map State: (\w+)", session.run("xwininfo", "-id", window, check=False)))
                       for window in session.run("xdotool", "search", "--pid", str(self.process.pid),
                                                 check=False).split()]
            raise Failure(f"{failure} (zelk4 {state}; its windows and their map states: {windows})")
        wait_for("the zelk4 window to become active",
                 lambda: session.active_window() == self.window)
        # The log is written at the first activation; the tree knows the controls by then.
        self.controls = wait_for("the controls in the accessibility tree", self.read_controls)

    def _find_window(self):
        found = self.session.run("xdotool", "search", "--onlyvisible", "--pid",
                                 str(self.process.pid), "--name", "zelk4", check=False).split()
        return found[0] if found else None

    def read_controls(self):
        """The controls' names and places (screen coordinates), from the accessibility tree."""
        out = self.session.run(sys.executable, __file__, "--program", "-", "controls",
                               "--pid", str(self.process.pid), check=False)
        controls = json.loads(out) if out.strip() else {}
        return controls if "Go forward one year" in controls else None

    def refresh_controls(self):
        self.controls = self.read_controls() or self.controls
        return True

    def centre(self, name):
        x, y, w, h = self.controls[name]
        return x + w // 2, y + h // 2

    def press(self, name, times=1):
        for _ in range(times):
            self.session.click(self.centre(name))

    def client_geometry(self):
        info = self.session.run("xwininfo", "-id", self.window)
        value = {}
        for line in info.splitlines():
            key, _, rest = line.strip().partition(":")
            value[key] = rest.strip()
        return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]),
                int(value["Width"]), int(value["Height"]))

    def frame_extents(self):
        out = self.session.run("xprop", "-id", self.window, "_NET_FRAME_EXTENTS")
        left, right, top, bottom = (int(v) for v in out.split("=")[1].split(","))
        return left, right, top, bottom

    def log(self):
        """The memo's text, read as a user would: click in, select all, copy."""
        marker = f"before copy {time.monotonic()}"
        holder = self.session.own_clipboard(marker, "UTF8_STRING")
        self.session.click(self.centre("memo"))
        self.session.key("ctrl+a", "ctrl+c")
        text = wait_for("the log on the clipboard",
                        lambda: (lambda t: t if t not in (None, marker) else None)(
                            self.session.clipboard()))
        holder.wait(timeout=WAIT)
        return text.split("\n")

    def exit_status(self):
        try:
            status = self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("zelk4 did not end")
        return status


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
    app = Zelk4(session, program)
    session.click(app.centre("memo"))
    session.key("ctrl+End", "Return")
    session.type("my own note")
    app.press("Go forward one year")
    check("typed text stays below the new row", app.log(),
          [YEAR_ROWS[0]] + START_LOG + ["my own note"])


def scenario_clipboard(session, program):
    app = Zelk4(session, program)
    for control in ("(Click this to copy URL to your clipboard) button",
                    "(Click this to copy URL to your clipboard) label"):
        session.own_clipboard("<b>someone else's</b>", "text/html")
        session.click(app.centre(control))
        wait_for("the address on the clipboard", lambda: session.clipboard() == ADDRESS)
        check(f"clipboard after the {control.split()[-1]}", session.clipboard(), ADDRESS)
        check(f"other program's format gone after the {control.split()[-1]}",
              "text/html" in session.clipboard("TARGETS").split(), False)


def scenario_exits(session, program):
    def leave_by_return(app):
        session.key("Return")  # the focus starts on Quit

    def leave_by_quit(app):
        app.press("Quit")

    def leave_by_window_manager(app):
        session.run("wmctrl", "-i", "-c", app.window)

    def leave_by_alt_f4(app):
        session.key("alt+F4")

    def leave_right_after_a_press(app):
        # From Quit to "Go forward one year" and back, all queued at once.
        session.run("xdotool", "key", "--delay", "0", "Tab", "Tab", "Return",
                    "shift+Tab", "shift+Tab", "Return")

    for leave in (leave_by_return, leave_by_quit, leave_by_window_manager, leave_by_alt_f4,
                  leave_right_after_a_press):
        app = Zelk4(session, program)
        leave(app)
        check(f"exit status, {leave.__name__.replace('_', ' ')}", app.exit_status(), 0)


def scenario_focus(session, program):
    app = Zelk4(session, program)
    app.press("Go forward one year")
    before = app.log()
    other = session.spawn(["xmessage", "-name", "other", "another program"])
    wait_for("the other program's window to be active",
             lambda: session.active_window() not in ("", app.window))
    session.run("xdotool", "windowactivate", "--sync", app.window)
    wait_for("zelk4 active again", lambda: session.active_window() == app.window)
    check("log after switching to another program and back", app.log(), before)
    session.run("xdotool", "windowminimize", "--sync", app.window)
    session.run("xdotool", "windowactivate", "--sync", app.window)
    wait_for("zelk4 restored", lambda: session.active_window() == app.window)
    check("log after minimising and restoring", app.log(), before)
    other.terminate()


def scenario_resize(session, program):
    app = Zelk4(session, program)
    for width, height in ((900, 600), (400, 250), (573, 302)):
        session.run("xdotool", "windowsize", "--sync", app.window, str(width), str(height))
        wait_for(f"the window at {width} x {height}",
                 lambda: app.client_geometry()[2:] == (width, height))
        wait_for("the controls re-placed", lambda: app.refresh_controls()
                 and app.controls["memo"][2] == max(0, width - 20))
        x, y, _, _ = app.client_geometry()

        def edges(name):
            cx, cy, cw, ch = app.controls[name]
            return {"left": cx - x, "top": cy - y,
                    "right": x + width - (cx + cw), "bottom": y + height - (cy + ch)}

        size = f"at {width} x {height}"
        check(f"Quit keeps to the right edge {size}",
              (edges("Quit")["top"], edges("Quit")["right"]), (50, 10))
        for button, left in (("Go forward one year", 10), ("Restart Simulation", 184)):
            check(f"{button} keeps to the bottom edge {size}",
                  (edges(button)["left"], edges(button)["bottom"]), (left, 11))
        memo = edges("memo")
        check(f"memo's edges {size}", (memo["left"], memo["top"], memo["right"], memo["bottom"]),
              (10, 93, 10, 60))


def scenario_screenshot(session, program, screenshot):
    app = Zelk4(session, program)
    app.press("Go forward one year", 5)
    # Let the pointer rest off the buttons, so that none is drawn hovered.
    session.run("xdotool", "mousemove", "1200", "1000")
    x, y, width, height = app.client_geometry()
    left, right, top, bottom = app.frame_extents()
    crop = f"{width + left + right}x{height + top + bottom}+{x - left}+{y - top}"
    time.sleep(0.3)  # the last repaint
    session.run("import", "-window", "root", "-crop", crop, "+repage", screenshot)
    size = session.run("identify", "-format", "%w %h", screenshot)
    check("screenshot's size", size, f"{width + left + right} {height + top + bottom}")


def print_controls(pid):
    """Prints the controls of the zelk4 process pid, by name, from the accessibility tree."""
    import pyatspi

    controls = {}

    def walk(node):
        for child in node:
            if child is None:
                continue
            role = child.getRoleName()
            extents = child.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
            place = [extents.x, extents.y, extents.width, extents.height]
            if role == "push button" or role == "label":
                name = child.name
                if name == "(Click this to copy URL to your clipboard)":
                    name += " " + ("button" if role == "push button" else "label")
                controls[name] = place
            elif role == "text":
                controls["memo"] = place
            walk(child)

    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            walk(app)
    print(json.dumps(controls))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("--pid", type=int)
    parser.add_argument("scenario")
    args = parser.parse_args()

    if args.scenario == "controls":
        print_controls(args.pid)
        return 0

    scenario = globals().get(f"scenario_{args.scenario}")
    if scenario is None:
        parser.error(f"no scenario {args.scenario}")
    try:
        with Session() as session:
            if args.scenario == "screenshot":
                scenario(session, os.path.abspath(args.program),
                         os.path.abspath(args.screenshot or "zelk4.png"))
            else:
                scenario(session, os.path.abspath(args.program))
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"FAIL: {failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
