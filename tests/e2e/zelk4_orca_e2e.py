#!/usr/bin/python3
"""Drives the real zelk4 binary with a real screen reader, Orca, as a blind user would.

Each run starts its own Xvfb, session bus and openbox, a speech-dispatcher
of its own that makes no sound, and Orca on that session's bus
(orcasession.OrcaSession), and reads what Orca says. Orca turns the
program's accessibility on over the bus itself, as on a user's desktop.

    zelk4_orca_e2e.py --program PATH SCENARIO
"""

import sys

from expected import CAPTION, LOG_NAME, RESTART_NOTICE, SPOKEN_AFTER_RESTART, START_LOG, TAB_ORDER, model_rows
import orcasession
from orcasession import ROLES, Listener, OrcaSession, check_spoken_politely, descriptions, press, told_on_focus
from xsession import check, wait_for
from zelk4_e2e import EMULATOR, read_tree


class Zelk4:
    """The running program, started as a user's desktop starts it: its
    accessibility is off until Orca turns it on over the bus."""

    def __init__(self, session, program):
        self.session = session
        self.process = session.spawn([*EMULATOR, program], env=dict(session.env, QT_QPA_PLATFORM="xcb"))
        session.app = self
        self.window = wait_for("the zelk4 window", lambda: session.run(
            "xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), "--name", "zelk4",
            check=False).split())[0]
        wait_for("the zelk4 window to become active", lambda: session.active_window() == self.window)

    def tree(self):
        return read_tree(self.session, self.process.pid)

    def focused(self):
        return [node["name"] for node in self.tree() if "focused" in node["states"]]

    def log(self):
        """The log's lines as the accessibility tree gives them."""
        memo = [node for node in self.tree() if node["role"] == "text"]
        return memo[0]["lines"] if memo else None

    def click(self, name):
        x, y, width, height = next(node["place"] for node in self.tree()
                                   if node["name"] == name and node["role"] == "push button")
        self.session.click((x + width // 2, y + height // 2))


def start(session, program):
    """The program, started with Orca running: Orca says the window, then the control with the focus."""
    listener = Listener(session)
    app = Zelk4(session, program)
    kind, description = descriptions()[TAB_ORDER[0]]
    listener.hear("the window, and the focus at start on Quit", f"{CAPTION} frame",
                  *told_on_focus(kind, TAB_ORDER[0], description))
    return app


# The scenarios: each is one ctest test.

def scenario_focus(session, program):
    """Tab goes round every control, and shift+Tab back: each is said by its
    name, role and description."""
    app = start(session, program)
    told = descriptions()
    rounds = [("Tab", TAB_ORDER[1:] + TAB_ORDER[:1]), ("shift+Tab", TAB_ORDER[:0:-1] + TAB_ORDER[:1])]
    for key, order in rounds:
        for name in order:
            kind, description = told[name]
            press(session, key, f"{key} to {name}: its name, role and description",
                  *told_on_focus(kind, name, description))
    check("the focus after going round both ways", app.focused(), [TAB_ORDER[0]])


def scenario_years(session, program):
    """After a step, from the keyboard or the mouse, Orca says the new row
    after the key's echo, and the focus and the log's caret stay where they
    were; after a restart, Orca says the notice and the starting row."""
    app = start(session, program)
    rows = model_rows(3)
    press(session, "Tab", "Tab to the log", f"{LOG_NAME} {ROLES['text']}")
    press(session, "Tab", "Tab to Go forward one year", f"Go forward one year {ROLES['button']}")
    for key, row in (("space", rows[0]), ("Return", rows[1])):
        check_spoken_politely(session, key, f"the new row after {key}", row)
    listener = Listener(session)
    app.click("Go forward one year")
    listener.hear("the new row after a click", rows[2])
    check("the focus after the steps", app.focused(), ["Go forward one year"])
    # The caret stays where the program has always left it, below the newest
    # row: a user who goes to the log hears that line, then reads up.
    press(session, "shift+Tab", "shift+Tab to the log: the line at its caret, below the newest row",
          f"{LOG_NAME} {ROLES['text']}", rows[1])

    press(session, "Tab", "Tab to Go forward one year", f"Go forward one year {ROLES['button']}")
    press(session, "Tab", "Tab to Restart Simulation", f"Restart Simulation {ROLES['button']}")
    check_spoken_politely(session, "space", "the notice and the starting row after a restart",
                          SPOKEN_AFTER_RESTART)
    check("the focus after the restart", app.focused(), ["Restart Simulation"])
    check("the log after the steps and the restart", app.log(), RESTART_NOTICE + rows[::-1] + START_LOG)


def scenario_typing(session, program):
    """A Return typed into the log is not heard as the text document's
    paragraph separator; the log reads line by line, as it is shown."""
    app = start(session, program)
    press(session, "Tab", "Tab to the log", f"{LOG_NAME} {ROLES['text']}")
    listener = Listener(session)
    # To the end of the log from its caret, at the start of its second line, with
    # no modifier: xdotool may let go of Ctrl before Orca has passed on End.
    session.key("Down", "Down", "End", "Return")
    # Orca takes what is inserted after Return, other than a line break, for
    # text the program added (an indent, say) and speaks it; after the next
    # key, for text of no known cause, which it does not.
    end = len("\n".join(START_LOG))
    wait_for("Orca to handle the text the Return inserted", lambda: session.handles_insertion(end))
    session.type("my note")
    listener.hear("the keys typed", "return", *"my note".replace(" ", ""))
    check("what Orca said holding the paragraph separator U+2029",
          [said for said in listener.since() if said and "\u2029" in said], [])
    check("the log as the accessibility tree reads it", app.log(), START_LOG + ["my note"])


if __name__ == "__main__":
    sys.exit(orcasession.main(__doc__.splitlines()[0], "program", globals(), OrcaSession))
