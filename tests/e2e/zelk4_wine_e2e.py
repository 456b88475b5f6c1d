#!/usr/bin/python3
"""Drives the Windows zelk4.exe under Wine in a real X session, as a person would.

Each run starts its own Xvfb, session bus and openbox, as the Qt program's
driver does, and runs zelk4.exe with Wine in the test run's prefix
(WINEPREFIX). It presses keys and clicks with xdotool and reads the clipboard
with xclip; what the window holds (places, texts, focus) it reads from the
Windows side with a small Win32 probe run in the same prefix. At the end it
ends everything it started, Wine's server too. Every wait is bounded.

    WINEPREFIX=DIR zelk4_wine_e2e.py --program EXE --probe EXE --loader WINE SCENARIO
                                     [--screenshot FILE] [--dpi DPI]

With --dpi, and in the scenarios that go through several DPIs, the session
has a copy of the prefix of its own, with the display's DPI (LogPixels) set
in it, and a screen large enough for the window at 300 %.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import screenread
import x11scenarios
from expected import (CAPTION, COPY_TEXT, HEADING, LINK_TEXT, LOG_NAME, RESTART_NOTICE, SCREEN_READER,
                      SPOKEN_AFTER_RESTART, START_LOG, log_after, model_rows)
from xsession import TIME_SCALE, WAIT, Failure, Session, check, icon_file_rgba, run_scenario, wait_for, wait_for_exit

STARTUP = 60.0 * TIME_SCALE  # seconds: Wine starts slowly, the more so under load
# The display scales of Windows' settings: 100, 125, 150, 200 and 300 %.
DPIS = (96, 120, 144, 192, 288)
HIGH_DPI_SCREEN = "2600x1700x24"
# The window classes of zelk4's own windows that copy: the memo, and the window itself.
ZELK4_CLASSES = ("Edit", "Tzelk4f1")


def scaled(value, dpi):
    """A figure of the form in 96-DPI pixels at dpi, rounded as Windows' MulDiv rounds."""
    return (value * dpi + 48) // 96


class WineSession(Session):
    """An X session whose Windows programs run in the test run's Wine prefix."""

    def __init__(self, loader, probe, dpi=None, large_screen=False):
        super().__init__()
        if large_screen:
            self.screen = HIGH_DPI_SCREEN
        self.loader = loader
        self.probe = probe
        # "wine-10.0 (Debian 10.0~repack-6)": see Zelk4.wait_until_restored.
        version = subprocess.run([loader, "--version"], capture_output=True, text=True).stdout
        self.restore_leaves_inactive = version.startswith("wine-10.0")
        self.env.update(WINEPREFIX=os.environ["WINEPREFIX"], WINELOADER=loader, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.own_prefix = False
        if dpi:
            self.set_dpi(dpi)

    def set_dpi(self, dpi):
        """The display's DPI for the programs started from now on, in a prefix of the session's own."""
        if not self.own_prefix:
            prefix = os.path.join(self.home, "wineprefix")
            shutil.copytree(self.env["WINEPREFIX"], prefix, symlinks=True)
            self.env["WINEPREFIX"] = prefix
            self.own_prefix = True
        # Wine's server and desktop keep the DPI they started with.
        self.end_wine()
        if self.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                     "/d", str(dpi), "/f") is None:
            raise Failure(f"LogPixels not set to {dpi} ({self.last_error})")
        self.end_wine()

    def wine(self, *argv):
        """Runs a Windows program to its end; its output, as for look()."""
        # Into a file, not a pipe: Wine's server, started by whichever Wine
        # process comes first, keeps its output open long after.
        with tempfile.TemporaryFile("w+", encoding="utf-8") as out, \
             tempfile.TemporaryFile("w+", encoding="utf-8", errors="replace") as errors:
            result = subprocess.run([self.loader, *argv], env=self.env, stdout=out,
                                    stderr=errors, timeout=WAIT)
            if result.returncode == 0:
                out.seek(0)
                return out.read()
            errors.seek(0)
            said = " / ".join(line.strip() for line in errors.read().splitlines()[-3:] if line.strip())
            self.last_error = f"{os.path.basename(argv[0])} ended with {result.returncode}: {said or 'nothing said'}"
            return None

    def end_wine(self):
        """Ends Wine's server and its services, which belong to the prefix, not to this
        session's process groups."""
        try:
            for option in ("-k", "-w"):  # end it, and wait until it has saved the registry
                subprocess.run(["wineserver", option], env=self.env, timeout=WAIT,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            pass

    def close(self):
        # Before their X server goes.
        self.end_wine()
        super().close()

    def own_clipboard(self, text, target):
        """Another Windows program copies, and Wine offers its copy to X. (An X
        program's copy would reach the Windows clipboard only through Wine's
        clipboard manager, which takes it in once or twice, some moments later,
        and may hold the clipboard open just as the program under test copies.)"""
        wait_for("the other program to have the clipboard",
                 lambda: self.wine(self.probe, "--copy", target, text) is not None)
        wait_for("the other program's copy offered to X", lambda: self.clipboard(target) == text)

    def wait_for_copy(self):
        # A read from X has Wine open the clipboard, and an edit control's copy
        # finds it held open: wait, from the Windows side, until the copy is made.
        wait_for("the copy on the Windows clipboard", lambda: (
            lambda seen: seen and seen["clipboardOwner"] in ZELK4_CLASSES and not seen["clipboardOpen"])(
                self.look()))

    def describe(self):
        seen = self.look()
        if seen is None:
            return super().describe() + ["Windows side: no zelk4 window"]
        focus = [Zelk4.name(control) for control in seen["controls"] if control["focus"]]
        return super().describe() + [
            f"Windows side: active {seen['active']}, minimised {seen['iconic']}, focus on {focus}, "
            f"clipboard owner {seen['clipboardOwner']!r}, clipboard open {seen['clipboardOpen']}"]

    def look(self, text_dpi=None):
        """What the probe sees of the zelk4 window, or None while there is none.

        Texts are measured at text_dpi, else at the window's DPI as Windows has it."""
        seen = self.wine(self.probe, *([str(text_dpi)] if text_dpi else []))
        return json.loads(seen) if seen is not None else None


class Zelk4:
    """The running program, its X window, and its window as Windows sees it."""

    def __init__(self, session, program):
        self.session = session
        # The DPI the window was last told of, where that is not Windows' own.
        self.text_dpi = None
        self.process = session.spawn([session.loader, program])
        try:
            self.seen = wait_for("the zelk4 window with its start-up log", self._started, STARTUP)
        except Failure as failure:
            state = "running" if self.process.poll() is None else f"ended with {self.process.returncode}"
            raise Failure(f"{failure} (zelk4 {state}; the probe saw {session.look()})")
        self.window = wait_for("the zelk4 X window", self._x_window)
        wait_for("the zelk4 window to become active",
                 lambda: session.active_window() == self.window)

    def _started(self):
        seen = self.session.look()
        return seen if seen and START_LOG[-1] in self.controls(seen)["memo"]["text"] else None

    def _x_window(self):
        found = self.session.run("xdotool", "search", "--onlyvisible", "--name", "^zelk4- ",
                                 check=False).split()
        return found[0] if len(found) == 1 else None

    @staticmethod
    def name(control):
        """A control's name here: the memo, else its text (the copy text twice: button, label)."""
        if control["class"] == "Edit":
            return "memo"
        if control["text"] == COPY_TEXT:
            return f"{COPY_TEXT} {'button' if control['class'] == 'Button' else 'label'}"
        return control["text"]

    @classmethod
    def controls(cls, seen):
        """The controls by name."""
        return {cls.name(control): control for control in seen["controls"]}

    def refresh(self):
        self.seen = self.session.look(self.text_dpi) or self.seen
        return self.seen

    def control(self, name):
        return self.controls(self.seen)[name]

    def focused(self):
        """The name of the control that holds the focus, as the probe sees it now."""
        self.refresh()
        return next((name for name, control in self.controls(self.seen).items()
                     if control["focus"]), None)

    def centre(self, name):
        x, y, width, height = self.control(name)["rect"]
        return self.seen["client"][0] + x + width // 2, self.seen["client"][1] + y + height // 2

    def press(self, name, times=1):
        for _ in range(times):
            self.session.click(self.centre(name))

    def memo_lines(self):
        self.refresh()
        return self.control("memo")["text"].split("\r\n")

    def wait_for_lines(self, count):
        """Waits until the memo holds count lines, for as long as it keeps gaining
        some: a busy machine slows the program down, but it stops only if it
        is stuck. Returns them, as WM_GETTEXT gives them."""
        held, answered = None, time.monotonic()
        deadline = answered + WAIT
        while True:
            seen = self.session.look(self.text_dpi)
            now = time.monotonic()
            if seen:
                self.seen, answered = seen, now
                lines = self.control("memo")["text"].split("\r\n")
                if len(lines) == count:
                    return lines
                if len(lines) != held:
                    held, deadline = len(lines), now + WAIT
            if now > deadline:
                raise Failure(f"timed out waiting for {count} lines in the memo: it held {held} for "
                              f"{WAIT:.0f} s, as the probe saw it last, {now - answered:.1f} s before")
            time.sleep(0.05)

    def log(self):
        """The memo's text, read as a user would: click in, select all, copy."""
        return self.session.copy_log(lambda: self.session.click(self.centre("memo")))

    def client_geometry(self):
        """The X window's place and size: under openbox, Wine's window is the client area."""
        return self.session.window_geometry(self.window)

    def memo_state(self):
        """What the user has made of the memo: its text, first line in view, selection, caret."""
        memo = self.refresh() and self.control("memo")
        return {key: memo[key] for key in ("text", "firstLine", "selection", "caret")}

    def change_dpi(self, old, new):
        """Tells the window that its DPI changed, as Windows does; waits for its new client area."""
        if self.session.wine(self.session.probe, "--dpi-changed", str(old), str(new)) is None:
            raise Failure(f"the probe could not send WM_DPICHANGED {old} -> {new} ({self.session.last_error})")
        self.text_dpi = new
        wanted = [scaled(573, new), scaled(302, new)]
        wait_for(f"the client area at {new} DPI", lambda: self.refresh()["client"][2:] == wanted)

    def wait_until_active(self):
        """Until the desktop and Windows both have the window active, and Windows
        has it where X has it: Wine learns of each move after X, and restoring
        a minimised window, the desktop moves it back in steps."""
        wait_for("zelk4 active", lambda: self.session.active_window() == self.window)
        wait_for("zelk4 active and in its place, Windows side", lambda: (
            lambda seen: seen["active"] and not seen["iconic"] and tuple(seen["client"]) == self.client_geometry())(
                self.refresh()))

    def restore(self):
        """Asks the desktop to restore the window, and waits until it has:
        till the window is active, but for Wine 10.0 (see wait_until_restored),
        where it does not become so."""
        if self.session.restore_leaves_inactive:
            self.session.run("xdotool", "windowactivate", self.window)
            wait_for("zelk4 restored", lambda: not self.session.minimised(self.window))
        else:
            self.session.run("xdotool", "windowactivate", "--sync", self.window)

    def wait_until_restored(self):
        """As wait_until_active, once the desktop has restored the window. Wine
        10.0 takes the desktop's offer of the keyboard while the window is still
        minimised on the Windows side, turns it down, and has no other way to
        ask for it (it sends no _NET_ACTIVE_WINDOW): the restored window stays
        inactive until clicked. Its users click it before typing; so does
        the test there, and says so."""
        if self.session.restore_leaves_inactive:
            wait_for("zelk4 restored and in its place, Windows side", lambda: (
                lambda seen: not seen["iconic"] and tuple(seen["client"]) == self.client_geometry())(
                    self.refresh()))
            print("Wine 10.0 leaves a restored window inactive: clicking it, as its users must")
            self.session.click(self.centre(f"{COPY_TEXT} label"))
        self.wait_until_active()

    def wait_until_minimised(self):
        wait_for("zelk4 minimised", lambda: self.session.minimised(self.window))
        wait_for("zelk4 minimised, Windows side", lambda: self.refresh()["iconic"])

    def exit_status(self):
        status = wait_for_exit(self.process)
        # Wine's process ends before its window does; the next start must find one window.
        wait_for("the window gone", lambda: self.session.look() is None)
        return status


# The scenarios: each is one ctest test.

def scenario_caption(session, program):
    app = Zelk4(session, program)
    check("caption, Windows side", app.seen["caption"], CAPTION)
    check("caption, X side (_NET_WM_NAME)",
          session.run("xprop", "-id", app.window, "-notype", "_NET_WM_NAME").split("=", 1)[1].strip(),
          f'"{CAPTION}"')
    check("window icon: the program's own, in each size Wine gives X",
          [(width, height, opaque_only(pixels) == opaque_only(
              a << 24 | r << 16 | g << 8 | b for r, g, b, a in icon_file_rgba(width)))
           for width, height, pixels in session.window_icons(app.window)],
          [(32, 32, True), (16, 16, True)])


def opaque_only(pixels):
    """ARGB pixels with the transparent ones all 0, whatever colour they carry."""
    return [pixel if pixel >> 24 else 0 for pixel in pixels]


def scenario_frame(session, program):
    app = Zelk4(session, program)
    check("frame's place, 20 up and 20 left of (31, 94)", tuple(app.seen["frame"][:2]), (11, 74))
    check("client area", tuple(app.seen["client"][2:]), (573, 302))
    check("X window: the client area, where Windows has it",
          app.client_geometry(), tuple(app.seen["client"]))


# name, class, place, designed size (None: sized to its text), font
FORM = [
    ("Quit", "Button", (488, 50), (75, 25), "messageFont"),
    ("memo", "Edit", (10, 93), (553, 149), "courierNew"),
    ("Go forward one year", "Button", (10, 258), (155, 33), "messageFont"),
    (HEADING, "Static", (10, 57), None, "courierNew"),
    ('"BM": Biomass', "Static", (10, 40), None, "courierNew"),
    ("Restart Simulation", "Button", (184, 258), (155, 33), "messageFont"),
    (LINK_TEXT, "Static", (8, 0), None, "messageFont"),
    (f"{COPY_TEXT} label", "Static", (10, 16), None, "messageFont"),
    (f"{COPY_TEXT} button", "Button", (274, 21), (230, 19), "messageFont"),
]


def check_form(app, dpi):
    """Each control at its place in the form, scaled to dpi, and holding its text in its font there.

    The copy button grows where its text needs more room; the labels are as large as their texts."""
    controls = app.controls(app.seen)
    check("the controls, by name", sorted(controls), sorted(name for name, *_ in FORM))
    at = f" at {dpi} DPI"
    for name, kind, place, size, font in FORM:
        control = controls[name]
        x, y, width, height = control["rect"]
        check(f"{name}: class, place, shown{at}", (control["class"], (x, y), control["visible"]),
              (kind, tuple(scaled(v, dpi) for v in place), True))
        text_size = tuple(control.get(f"{font}Size", ()))
        if size:
            size = tuple(scaled(v, dpi) for v in size)
            if name == f"{COPY_TEXT} button" and dpi != 96:
                check(f"{name}: at least {size}{at}", (width >= size[0], height >= size[1]), (True, True))
            else:
                check(f"{name}: size{at}", (width, height), size)
        else:
            check(f"{name}: the size of its text in the {font} font{at}", (width, height), text_size)
        if name != "memo":
            check(f"{name}: holds its text ({text_size} in the {font} font){at}",
                  width >= text_size[0] and height >= text_size[1], True)


def scenario_controls(session, program):
    app = Zelk4(session, program)
    check_form(app, 96)


def scenario_startlog(session, program):
    app = Zelk4(session, program)
    check("log after start-up, through WM_GETTEXT", app.memo_lines(), START_LOG)
    check("log after start-up, copied as a user would", app.log(), START_LOG)


def scenario_years(session, program):
    app = Zelk4(session, program)
    app.press("Go forward one year", 3)
    check("log after three clicks", app.wait_for_lines(7), log_after(3))
    # The click left the focus on the button: Return presses it.
    check("focus after the clicks", app.focused(), "Go forward one year")
    session.key("Return", "Return")
    check("log after two more years by Return", app.wait_for_lines(9), log_after(5))
    # Space presses it too; Escape does nothing.
    session.key("space", "Escape")
    app.wait_for_lines(10)
    check("log after one more by Space, and Escape", app.log(), log_after(6))
    check("window still there after Escape", app.process.poll(), None)


def scenario_typing(session, program):
    x11scenarios.typing(session, lambda: Zelk4(session, program))


def scenario_restart(session, program):
    app = Zelk4(session, program)
    app.press("Go forward one year")
    app.press("Restart Simulation")
    app.wait_for_lines(11)
    check("log after a year and a restart", app.log(), RESTART_NOTICE + log_after(1))


def scenario_clipboard(session, program):
    x11scenarios.clipboard(session, lambda: Zelk4(session, program))


def scenario_exits(session, program):
    x11scenarios.exits(session, lambda: Zelk4(session, program))


def scenario_focus(session, program):
    x11scenarios.focus(session, lambda: Zelk4(session, program))


def scenario_taborder(session, program):
    app = Zelk4(session, program)
    check("focus at start", app.focused(), "Quit")
    order = ["memo", "Go forward one year", "Restart Simulation", f"{COPY_TEXT} button", "Quit"]
    for key, visits in (("Tab", order), ("shift+Tab", order[-2::-1] + ["Quit"])):
        for name in visits:
            session.key(key)
            wait_for(f"{key} to reach {name}", lambda: app.focused() == name)
            print(f"ok: {key} reaches {name}")
    check("log unchanged by moving the focus", app.memo_lines(), START_LOG)


# The controls' kinds by their window classes; the log's role, which Wine's
# oleacc gives as Windows does (to buttons and labels it gives the client
# area's role, where Windows gives push button and static text); the state bits
# a screen reader reads here.
KINDS = {"Button": "button", "Static": "label", "Edit": "text"}
ROLE_SYSTEM_TEXT = 42
STATE_SYSTEM_FOCUSED = 0x4
STATE_SYSTEM_INVISIBLE = 0x8000


def told(session):
    """What a screen reader is told of the window and of each control, as the probe asks oleacc."""
    seen = session.wine(session.probe, "--accessible")
    if seen is None:
        raise Failure(f"the probe found no window to ask oleacc about ({session.last_error})")
    return json.loads(seen)


def told_focused(session):
    """The controls a screen reader is told have the focus, by kind and name."""
    return [(KINDS[control["class"]], control["name"]) for control in told(session)["controls"]
            if control["state"] & STATE_SYSTEM_FOCUSED]


def scenario_screenreader(session, program):
    app = Zelk4(session, program)
    seen = told(session)
    print("the window, as a screen reader is told of it:", json.dumps(seen["window"]))
    check("the window, to a screen reader: its name and children",
          (seen["window"]["name"], seen["window"]["children"]), (CAPTION, 9))
    controls = seen["controls"]
    check("the controls by kind, name and description",
          [(KINDS[control["class"]], control["name"], control["description"] or "") for control in controls],
          SCREEN_READER)
    check("the controls that are not invisible",
          len([control for control in controls if not control["state"] & STATE_SYSTEM_INVISIBLE]), 9)
    memo = next(control for control in controls if control["class"] == "Edit")
    check("the log's role", memo["role"], ROLE_SYSTEM_TEXT)
    print("note: the roles Wine gives the buttons and labels:",
          sorted({control["roleText"] for control in controls if control is not memo}))
    check("the log's value after start-up", memo["value"].split("\r\n"), START_LOG)
    check("the control with the focus, to a screen reader", told_focused(session), [("button", "Quit")])
    order = [("text", LOG_NAME), ("button", "Go forward one year"), ("button", "Restart Simulation"),
             ("button", COPY_TEXT), ("button", "Quit")]
    for control in order:
        session.key("Tab")
        wait_for(f"a screen reader to be told the focus is on {control}",
                 lambda: told_focused(session) == [control])
        print(f"ok: Tab takes the focus, as a screen reader is told, to {control}")
    app.press("Go forward one year")
    app.press("Restart Simulation")
    app.wait_for_lines(11)
    memo = next(control for control in told(session)["controls"] if control["class"] == "Edit")
    check("the log's value after a year and a restart", memo["value"].split("\r\n"),
          RESTART_NOTICE + log_after(1))


def check_resizing(session, app, dpi, sizes):
    """Resized to each client size in turn, the anchored controls keep the distances to the
    window's edges that the form scaled to dpi has at its opening size; the rest stay."""
    def s(value):
        return scaled(value, dpi)

    client_width, client_height = s(573), s(302)
    for width, height in sizes:
        session.run("xdotool", "windowsize", "--sync", app.window, str(width), str(height))
        wait_for(f"the window at {width} x {height}, Windows side",
                 lambda: app.refresh()["client"][2:] == [width, height])
        size = f"at {width} x {height}, {dpi} DPI"

        def edges(name):
            x, y, w, h = app.control(name)["rect"]
            return {"left": x, "top": y, "right": width - (x + w), "bottom": height - (y + h)}

        check(f"Quit keeps to the right edge {size}", (edges("Quit")["top"], edges("Quit")["right"]),
              (s(50), client_width - s(488) - s(75)))
        for button, left in (("Go forward one year", 10), ("Restart Simulation", 184)):
            check(f"{button} keeps to the bottom edge {size}",
                  (edges(button)["left"], edges(button)["bottom"]), (s(left), client_height - s(258) - s(33)))
        memo_right, memo_bottom = client_width - s(10) - s(553), client_height - s(93) - s(149)
        check(f"memo's place and size {size}", app.control("memo")["rect"],
              [s(10), s(93), max(0, width - s(10) - memo_right), max(0, height - s(93) - memo_bottom)])
        for name, kind, place, _, _ in FORM:
            if kind == "Static" or name == f"{COPY_TEXT} button":
                check(f"{name} stays {size}", tuple(app.control(name)["rect"][:2]),
                      tuple(s(v) for v in place))


def scenario_resize(session, program):
    app = Zelk4(session, program)
    # Larger, smaller than designed (the memo then has no height left), and back.
    check_resizing(session, app, 96, ((900, 600), (400, 250), (200, 120), (573, 302)))


def scenario_dpi(session, program):
    for dpi in DPIS:
        session.set_dpi(dpi)
        app = Zelk4(session, program)
        at = f"at {dpi} DPI"
        check(f"the window's DPI and awareness (per-monitor) {at}",
              (app.seen["dpi"], app.seen["awareness"]), (dpi, 2))
        check(f"frame's place, 20 up and 20 left of (31, 94), scaled, {at}",
              tuple(app.seen["frame"][:2]), (scaled(31, dpi) - scaled(20, dpi), scaled(94, dpi) - scaled(20, dpi)))
        check(f"client area {at}", tuple(app.seen["client"][2:]), (scaled(573, dpi), scaled(302, dpi)))
        check(f"X window: the client area, where Windows has it, {at}",
              app.client_geometry(), tuple(app.seen["client"]))
        check_icons(session, app, dpi)
        check_form(app, dpi)
        check(f"log after start-up {at}", app.memo_lines(), START_LOG)
        app.press("Go forward one year", 3)
        check(f"log after three clicks {at}", app.wait_for_lines(7), log_after(3))
        check_resizing(session, app, dpi, [(scaled(w, dpi), scaled(h, dpi))
                                           for w, h in ((700, 400), (400, 250), (573, 302))])
        app.press("Quit")
        check(f"exit status after Quit {at}", app.exit_status(), 0)


def check_icons(session, app, dpi):
    """The window's icons, as Wine hands them to X: the large and small icon sizes at dpi, each
    the program's picture of that size where it has one, else made from the next larger one."""
    icons = session.window_icons(app.window)
    check(f"window icon sizes at {dpi} DPI", [(width, height) for width, height, _ in icons],
          [(scaled(32, dpi),) * 2, (scaled(16, dpi),) * 2])
    pictures = (16, 32, 48, 64, 128, 256)
    for size, _, pixels in icons:
        if size in pictures:
            check(f"the {size}-pixel icon is the program's own picture", opaque_only(pixels),
                  opaque_only(argb(icon_file_rgba(size))))
        else:
            larger = min(p for p in pictures if p > size)
            smaller = max(p for p in pictures if p < size)
            distance = {p: difference(pixels, resampled(icon_file_rgba(p), p, size)) for p in (smaller, larger)}
            check(f"the {size}-pixel icon is made from the {larger}-pixel picture, not the {smaller} "
                  f"(differences {distance})", distance[larger] < distance[smaller], True)


def argb(rgba):
    return [a << 24 | r << 16 | g << 8 | b for r, g, b, a in rgba]


def resampled(rgba, size, new_size):
    """A square picture scaled to new_size, nearest pixel: the shape, not the smoothing."""
    return argb([rgba[(y * size // new_size) * size + x * size // new_size]
                 for y in range(new_size) for x in range(new_size)])


def difference(pixels, other):
    """The mean difference of two ARGB pictures, channel by channel."""
    total = sum(abs((a >> shift & 255) - (b >> shift & 255))
                for a, b in zip(opaque_only(pixels), opaque_only(other)) for shift in (0, 8, 16, 24))
    return total // len(pixels)


def scenario_dpichanged(session, program):
    session.set_dpi(96)
    app = Zelk4(session, program)
    app.press("Go forward one year", 20)
    app.wait_for_lines(24)
    # The user's own text in the log, a few characters selected leftwards from
    # the caret, and the view scrolled down three lines by the wheel.
    session.click(app.centre("memo"))
    session.type("a note of my own")
    session.key(*["shift+Left"] * 4)
    session.run("xdotool", "click", "5")
    # The probe reads the caret's place before the rest: while the wheel still
    # scrolls, the two can disagree, so it waits for all three to be there.
    before = wait_for("the memo scrolled, with a selection and the caret at its left end",
                      lambda: (lambda state: state if (
                          state["firstLine"] > 0 and state["selection"][1] - state["selection"][0] == 4
                          and state["caret"] == state["selection"][0]) else None)(app.memo_state()))
    frame_place = app.seen["frame"][:2]
    for old, new in ((96, 192), (192, 144), (144, 96)):
        app.change_dpi(old, new)
        check(f"frame's place after {old} -> {new} DPI", app.seen["frame"][:2], frame_place)
        check_form(app, new)
        check(f"the memo's text, view, selection and caret after {old} -> {new} DPI",
              app.memo_state(), before)
    app.press("Go forward one year", 2)
    lines = before["text"].split("\r\n")
    check("log after two more years", app.wait_for_lines(len(lines) + 2),
          model_rows(22)[:-3:-1] + lines)


def scenario_longrun(session, program):
    # Where each step takes longer (emulated), fewer steps: still well past the
    # some 880 rows at which the control's own text limit would stop the log.
    chunk = 500
    steps = max(1500, int(5000 / TIME_SCALE) // chunk * chunk)
    app = Zelk4(session, program)
    session.key("Tab", "Tab")
    wait_for("the focus on Go forward one year", lambda: app.focused() == "Go forward one year")
    # Return held down, a chunk at a time, so that the program never lags far behind.
    for done in range(chunk, steps + 1, chunk):
        session.run("xdotool", "key", "--repeat", str(chunk), "--delay", "5", "Return",
                    timeout=chunk * 0.05 + WAIT)
        app.wait_for_lines(len(START_LOG) + done)
        print(f"ok: {done} rows")
    expected = log_after(steps)
    lines = app.memo_lines()
    check("rows in the log", len(lines), len(expected))
    wrong = [index for index, (line, want) in enumerate(zip(lines, expected)) if line != want]
    check("rows that differ from the model's (first few, by line)", wrong[:5], [])
    check("the whole log copied as a user would", app.log() == expected, True)


# The log's text area inside its control, as Wine draws it: within the
# control's sunken edge (2 pixels at every DPI) and left of its vertical scroll
# bar (17 pixels at 96 DPI, scaled).
LOG_EDGE = 2
LOG_SCROLL_BAR = 17


def read_screen(app, what, log, picture):
    """Waits until the window's picture, with its frame, reads as log and the
    controls' texts; leaves the last one in the file picture."""
    dpi = app.seen["dpi"]
    left, top = app.session.frame_extents(app.window)[::2]

    def box_of(name):
        x, y, width, height = app.control(name)["rect"]
        return x + left, y + top, width, height

    x, y, width, height = box_of("memo")
    view = (x + LOG_EDGE, y + LOG_EDGE, width - 2 * LOG_EDGE - scaled(LOG_SCROLL_BAR, dpi), height - 2 * LOG_EDGE)

    def capture():
        app.session.capture_window(app.window, picture)
        return picture

    where = screenread.layout(view, box_of)
    if dpi == 96 and screenread.tesseract_version() >= (5, 5):
        print(f"note: tesseract {'.'.join(map(str, screenread.tesseract_version()))} cannot read the "
              f"tutorial's address at 96 DPI: its label is checked as drawn, not read")
        where = screenread.unread(where, screenread.LINK_TEXT)
    screenread.wait_until_read(what, capture, where, log, dpi / 96)


def scenario_screenshot(session, program, screenshot):
    session.park_pointer()
    app = Zelk4(session, program)
    read_screen(app, "after start-up", START_LOG, screenread.start_picture(screenshot))
    # Five years by the keyboard: the pointer never over a button.
    session.key("Tab", "Tab")
    wait_for("the focus on Go forward one year", lambda: app.focused() == "Go forward one year")
    session.key(*["Return"] * 5)
    check("log after five years", app.wait_for_lines(9), log_after(5))
    read_screen(app, "after five years", log_after(5), screenshot)
    session.check_capture_size(app.window, screenshot)


# The role of the object that holds what a screen reader is to speak.
ROLE_SYSTEM_STATICTEXT = 41
# What Wine 10 logs of a UI Automation notification, which it only logs: its
# kind and processing (an item added; every one spoken), its text and activity.
WINE_NOTIFICATION = re.compile(r'fixme:uiautomation:UiaRaiseNotificationEvent \(\w+, 0, 2, L"(.*)", L"zelk4\.reportLog"\): stub')


def scenario_spoken(session, program):
    """After a step, from the keyboard or the mouse, a screen reader is told
    the new row; after a restart, the notice and the starting row; the focus
    and the log's caret stay. Where Windows has no UI Automation notifications,
    as in Wine 8, the window tells it as a polite live region's change, whose
    object the probe asks for its text, as a screen reader does. Wine 10 has
    the notifications, as a stub that tells no one but logs each one."""
    session.env["WINEDEBUG"] = "-all,fixme+uiautomation"
    app = Zelk4(session, program)
    program_log = os.path.join(session.home, f"{session.processes.index(app.process)}-"
                                             f"{os.path.basename(session.loader)}.log")
    heard = os.path.join(session.home, "spoken.log")
    with open(heard, "w") as out:
        session.processes.append(subprocess.Popen([session.loader, session.probe, "--spoken"], env=session.env,
                                                  stdout=out, stderr=subprocess.STDOUT, start_new_session=True))

    def changes_heard():
        with open(heard) as lines:
            return [json.loads(line) for line in lines if line.startswith("{")]

    notifications = wait_for("the probe listening", changes_heard)[0]["notifications"]

    def told():
        """What a screen reader has been told so far: the texts notified, or
        the changed live regions' window class, object, name and role."""
        if notifications:
            with open(program_log, errors="replace") as log:
                return WINE_NOTIFICATION.findall(log.read())
        return [(change["class"], change["object"], change["name"], change["role"])
                for change in changes_heard()[1:]]

    def told_of(text):
        return text if notifications else ("Tzelk4f1", 1, text, ROLE_SYSTEM_STATICTEXT)

    print(f"note: this Wine {'has' if notifications else 'has no'} UI Automation notifications")
    rows = model_rows(3)
    steps = [("space", lambda: session.key("space"), rows[0]),
             ("Return", lambda: session.key("Return"), rows[1]),
             ("a click", lambda: app.press("Go forward one year"), rows[2])]
    session.key("Tab", "Tab")
    wait_for("the focus on Go forward one year", lambda: app.focused() == "Go forward one year")
    for how, step, text in steps:
        before = len(told())
        step()
        check(f"what a screen reader is told after {how}",
              wait_for(f"a screen reader told after {how}", lambda: told()[before:]), [told_of(text)])
    check("the focus after the steps", app.focused(), "Go forward one year")
    check("the log's caret after the steps: below the newest row", app.memo_state()["selection"],
          [len(rows[2]) + 2] * 2)
    session.key("Tab")
    wait_for("the focus on Restart Simulation", lambda: app.focused() == "Restart Simulation")
    before = len(told())
    session.key("space")
    check("what a screen reader is told after a restart",
          wait_for("a screen reader told after a restart", lambda: told()[before:]), [told_of(SPOKEN_AFTER_RESTART)])
    check("the focus after the restart", app.focused(), "Restart Simulation")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--loader", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("--dpi", type=int, help="the display's DPI (LogPixels)")
    parser.add_argument("scenario")
    args = parser.parse_args()

    scenario = globals().get(f"scenario_{args.scenario}")
    if scenario is None:
        parser.error(f"no scenario {args.scenario}")
    if "WINEPREFIX" not in os.environ:
        parser.error("WINEPREFIX: the Wine prefix to run in (tests/wine/make-prefix makes one)")
    if subprocess.run([args.loader, "--version"], capture_output=True).returncode != 0:
        print(f"SKIP: {args.loader} cannot run on this machine")
        return 77
    screenshot = args.screenshot or "zelk4-windows.png" if args.scenario == "screenshot" else None
    large_screen = bool(args.dpi) or args.scenario in ("dpi", "dpichanged")
    return run_scenario(scenario, lambda: WineSession(args.loader, os.path.abspath(args.probe), args.dpi,
                                                      large_screen),
                        args.program, screenshot)

if __name__ == "__main__":
    sys.exit(main())
