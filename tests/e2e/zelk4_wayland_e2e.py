#!/usr/bin/python3
"""Drives the real zelk4 binary on a real Wayland compositor, as a person would.

Each run starts its own headless sway and a session bus; starts zelk4 on
Qt's wayland platform; drives it by keyboard (wtype) and, where only a click
will do, by a virtual pointer (wlpointer.py); reads the clipboard with
wl-paste, windows from sway, and the controls' focus and places from the
accessibility tree; and ends every process it started, whatever happened.
Every wait is bounded.

    zelk4_wayland_e2e.py --program PATH SCENARIO [--screenshot FILE]
"""

import argparse
import subprocess
import sys

import screenread
from expected import ADDRESS, CAPTION, COPY_TEXT, RESTART_NOTICE, START_LOG, TAB_ORDER, YEAR_ROWS, log_after
from waylandsession import WaylandSession
from xsession import Failure, check, run_scenario, wait_for, wait_for_exit, wait_for_value
from zelk4_e2e import accessible_log, controls_in, focus_on, focused, read_tree


class Zelk4:
    """The running program and its window."""

    def __init__(self, session, program):
        self.session = session
        env = dict(session.env, QT_QPA_PLATFORM="wayland", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.process = subprocess.Popen([program], env=env, start_new_session=True)
        session.processes.append(self.process)
        try:
            wait_for("the zelk4 window", self.window)
        except Failure as failure:
            state = "running" if self.process.poll() is None else f"ended with {self.process.returncode}"
            raise Failure(f"{failure} (zelk4 {state})")
        wait_for("the zelk4 window to become active", lambda: self.window()["focused"])
        # The log is written at the first activation; the tree knows the controls by then.
        wait_for("the focus in the accessibility tree", self.focused)

    def window(self):
        mine = [window for window in self.session.windows() if window.get("pid") == self.process.pid]
        return mine[0] if mine else None

    def focused(self):
        return focused(read_tree(self.session, self.process.pid))

    def centre(self, role, name):
        """Where the control is on sway's layout: Qt places it in the window's client area."""
        window = self.window()
        node = [node for node in read_tree(self.session, self.process.pid)
                if node["role"] == role and node["name"] == name][0]
        x, y, width, height = node["place"]
        return (window["rect"]["x"] + window["window_rect"]["x"] + x + width // 2,
                window["rect"]["y"] + window["window_rect"]["y"] + y + height // 2)

    def focus_on(self, name):
        focus_on(self, name)

    def log(self):
        """The memo's text, read as a user would: tab into it, select all, copy."""
        return self.session.copy_log(lambda: self.focus_on("Report log"), "text/plain")

    def exit_status(self):
        return wait_for_exit(self.process)


# The scenarios: each is one ctest test.

def scenario_startup(session, program):
    app = Zelk4(session, program)
    window = app.window()
    check("app_id, the desktop's name for the program", window["app_id"], "zelk4")
    check("window title", window["name"], CAPTION)
    check("client area", (window["window_rect"]["width"], window["window_rect"]["height"]), (573, 302))
    check("the focus after start-up", app.focused(), "Quit")
    check("log after start-up, read by a screen reader",
          accessible_log(read_tree(session, app.process.pid)), START_LOG)
    check("log after start-up", app.log(), START_LOG)


def scenario_tab(session, program):
    app = Zelk4(session, program)
    for name in TAB_ORDER[1:] + TAB_ORDER[:1]:
        session.key("Tab")
        wait_for_value("the focus after Tab", app.focused, name)
    for name in TAB_ORDER[:0:-1] + TAB_ORDER[:1]:
        session.key("shift+Tab")
        wait_for_value("the focus after shift+Tab", app.focused, name)


def scenario_years(session, program):
    app = Zelk4(session, program)
    app.focus_on("Go forward one year")
    session.key("Return", "Return", "Return")
    check("log after three years", app.log(), YEAR_ROWS[::-1] + START_LOG)
    app.focus_on("Restart Simulation")
    session.key("Return")
    check("log after a restart", app.log(), RESTART_NOTICE + YEAR_ROWS[::-1] + START_LOG)


def scenario_clipboard(session, program):
    app = Zelk4(session, program)

    def by_return_on_the_button():
        app.focus_on(COPY_TEXT)
        session.key("Return")

    def by_a_click_on_the_button():
        session.click(app.centre("push button", COPY_TEXT))

    def by_a_click_on_the_label():
        session.click(app.centre("label", COPY_TEXT))

    for copy in (by_return_on_the_button, by_a_click_on_the_button, by_a_click_on_the_label):
        how = copy.__name__.replace("_", " ")
        session.own_clipboard("<b>someone else's</b>", "text/html")
        copy()
        wait_for_value(f"the address on the clipboard, {how}", session.clipboard, ADDRESS)
        check(f"other client's format gone, {how}",
              "text/html" in session.clipboard("TARGETS").split(), False)


def scenario_exits(session, program):
    def leave_by_return(app):
        session.key("Return")  # the focus starts on Quit

    def leave_by_compositor(app):
        session.run("swaymsg", f"[pid={app.process.pid}] kill")

    for leave in (leave_by_return, leave_by_compositor):
        app = Zelk4(session, program)
        leave(app)
        check(f"exit status, {leave.__name__.replace('_', ' ')}", app.exit_status(), 0)


def read_screen(app, what, log, picture):
    """Waits until the client area's picture (on Wayland the program draws no
    frame of its own) reads as log and the controls' texts; leaves the last one
    in the file picture."""
    controls = controls_in(read_tree(app.session, app.process.pid))

    def capture():
        window = app.window()
        x, y = window["rect"]["x"] + window["window_rect"]["x"], window["rect"]["y"] + window["window_rect"]["y"]
        width, height = window["window_rect"]["width"], window["window_rect"]["height"]
        app.session.run("grim", "-g", f"{x},{y} {width}x{height}", picture)
        return picture

    # The tree places the controls in the client area, as the picture does.
    screenread.wait_until_read(what, capture, screenread.layout(controls["memo view"], controls.get), log, 1)


def scenario_screenshot(session, program, screenshot):
    app = Zelk4(session, program)
    read_screen(app, "after start-up", START_LOG, screenread.start_picture(screenshot))
    app.focus_on("Go forward one year")
    session.key(*["Return"] * 5)
    wait_for_value("log after five years, read by a screen reader",
                   lambda: accessible_log(read_tree(session, app.process.pid)), log_after(5))
    read_screen(app, "after five years", log_after(5), screenshot)
    check("screenshot's size", session.run("identify", "-format", "%w %h", screenshot), "573 302")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("scenario")
    args = parser.parse_args()

    scenario = globals().get(f"scenario_{args.scenario}")
    if scenario is None:
        parser.error(f"no scenario {args.scenario}")
    screenshot = args.screenshot or "zelk4-wayland.png" if args.scenario == "screenshot" else None
    return run_scenario(scenario, WaylandSession, args.program, screenshot)


if __name__ == "__main__":
    sys.exit(main())
