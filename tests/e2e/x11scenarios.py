"""Scenarios that both programs on X11, the Qt one and the Windows one under
Wine, go through in the same way. start() starts the program and returns it
as its driver knows it: with press(name), centre(name), log(), window (its X
window), client_geometry(), wait_until_active(), wait_until_minimised(),
restore() (as the desktop does, from minimised), wait_until_restored()
(active again, once restored) and exit_status()."""

from expected import ADDRESS, COPY_TEXT, START_LOG, YEAR_ROWS
from xsession import check, wait_for, wait_for_value


def typing(session, start):
    app = start()
    session.click(app.centre("memo"))
    session.key("ctrl+End", "Return")
    session.type("my own note")
    app.press("Go forward one year")
    wait_for_value("typed text stays below the new row", app.log,
                   [YEAR_ROWS[0]] + START_LOG + ["my own note"])


def clipboard(session, start):
    app = start()
    for control in (f"{COPY_TEXT} button", f"{COPY_TEXT} label"):
        kind = control.split()[-1]
        session.own_clipboard("<b>someone else's</b>", "text/html")
        session.click(app.centre(control))
        wait_for("the address on the clipboard", lambda: session.clipboard() == ADDRESS)
        check(f"clipboard after the {kind}", session.clipboard(), ADDRESS)
        check(f"other program's format gone after the {kind}",
              "text/html" in session.clipboard("TARGETS").split(), False)
    check("log unchanged by copying", app.log(), START_LOG)


def focus(session, start):
    """Switching to another program and back, and minimising the window and
    restoring it, leave the log as it was: the start-up does not run again,
    and the next year goes on from the one before. A minimised window is not
    on the screen: its buttons are pressed once it is back."""
    app = start()
    app.press("Go forward one year")
    before = app.log()
    other = session.spawn(["xmessage", "-name", "other", "another program"])
    wait_for("the other program's window to be active",
             lambda: session.active_window() not in ("", app.window))
    session.run("xdotool", "windowactivate", "--sync", app.window)
    app.wait_until_active()
    check("log after switching to another program and back", app.log(), before)
    place = app.client_geometry()
    session.run("xdotool", "windowminimize", "--sync", app.window)
    app.wait_until_minimised()
    app.restore()
    # openbox makes the window active at once, then brings its frame back from
    # the bottom of the screen in steps; a click meanwhile lands on the
    # desktop, which openbox then gives the focus.
    wait_for("zelk4 back in its place", lambda: app.client_geometry() == place)
    app.wait_until_restored()
    check("log after minimising and restoring", app.log(), before)
    app.press("Go forward one year")
    check("log after one more year", app.log(), [YEAR_ROWS[1]] + before)
    other.terminate()


def exits(session, start):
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
        app = start()
        leave(app)
        check(f"exit status, {leave.__name__.replace('_', ' ')}", app.exit_status(), 0)
