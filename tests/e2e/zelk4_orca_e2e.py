#!/usr/bin/python3
"""Drives the real zelk4 binary with a real screen reader, Orca, as a blind user would.

Each run starts its own Xvfb, session bus and openbox (xsession.Session), a
speech-dispatcher of its own that makes no sound, and Orca on that session's
bus. What Orca says is read from its debug output, one line for each
utterance it hands to speech-dispatcher; a pseudo-terminal as Orca's debug
file gives it line by line (a plain file gets it in 8 KB blocks). Orca turns
the program's accessibility on over the bus itself, as on a user's desktop.
Orca refuses to start while another Orca of the same user runs: a session
waits for the other tests' Orcas of its user to end (ctest also runs these
tests one at a time), and never starts one with `orca --replace`, which
would end them.

    zelk4_orca_e2e.py --program PATH SCENARIO
"""

import argparse
import fcntl
import os
import pty
import re
import shutil
import subprocess
import sys
import threading
import time
import tty

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

from expected import (CAPTION, LOG_NAME, RESTART_NOTICE, SCREEN_READER, SPOKEN_AFTER_RESTART, START_LOG,
                      TAB_ORDER, model_rows)
from xsession import WAIT, Failure, Session, check, run_scenario, wait_for
from zelk4_e2e import EMULATOR, read_tree

# One utterance, as Orca logs it: "SPEECH OUTPUT: 'text'", maybe a voice, then the voice's settings.
UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\S+)? ?(?:\{.*\})?$")
# Orca's own log of its cutting short what it was saying, at a key press.
INTERRUPTION = "Interrupting presentation"
# Orca's log of its queue of the programs' events (43 and 48 alike): each
# event queued, each taken off to be handled, and those a flood made it drop
# (43); and the start and end of handling one, or a key.
QUEUED, DEQUEUED = "EVENT MANAGER: Queueing ", "EVENT MANAGER: Dequeued "
PRUNED = re.compile(r"EVENT MANAGER: (\d+) events pruned")
HANDLING, HANDLED = "vvvvv ", "^^^^^ "
# A silent synthesiser: speech-dispatcher's generic module, running a command that says nothing.
SPEECHD_CONF = """AddModule "silent" "sd_generic" "silent.conf"
DefaultModule silent
AudioOutputMethod "alsa"
AudioALSADevice "null"
"""
SILENT_MODULE_CONF = """GenericExecuteSynth "true"
AddVoice "en" "MALE1" "en"
"""
# Held by the session whose Orca runs, for this user's sessions of every build
# (whatever their TMPDIR: Orca looks for its others among all of the user's processes).
ORCA_LOCK = f"/tmp/zelk4-orca-{os.getuid()}.lock"
# How long a session waits for the others' Orcas: their tests, one after another.
ORCA_WAIT = 10 * WAIT
# How Orca names a control's role after its name: as libatspi does ("push
# button" up to 2.52, then "button").
ROLES = {"button": Atspi.role_get_name(Atspi.Role.PUSH_BUTTON), "text": Atspi.role_get_name(Atspi.Role.TEXT)}


def words(text):
    """What a listener hears of a text: its words; blanks and a closing full stop are not heard."""
    return text.rstrip(".").split()


class OrcaSession(Session):
    """An X session with a silent speech-dispatcher and Orca, whose debug output is kept."""

    def __init__(self):
        super().__init__()
        # Orca's debug output, line by line, and what it said, in order, with
        # None where it cut short what it was saying.
        self.orca_lines = []
        self.spoken = []
        self.lines_lock = threading.Lock()
        self.orca_lock = self.debug_reader = self.debug_writer = self.orca_version = None
        # The program under test, once it runs.
        self.app = None

    def _start(self):
        for program in ("orca", "speech-dispatcher"):
            if not shutil.which(program):
                raise Failure(f"{program} is not installed (Debian's package {program})")
        self.orca_lock = open(ORCA_LOCK, "w")
        wait_for("the other sessions' Orcas of this user to end", self._lock_orca, ORCA_WAIT)
        super()._start()
        speech = os.path.join(self.home, "speech")
        os.makedirs(os.path.join(speech, "modules"))
        with open(os.path.join(speech, "speechd.conf"), "w") as conf:
            conf.write(SPEECHD_CONF)
        with open(os.path.join(speech, "modules", "silent.conf"), "w") as conf:
            conf.write(SILENT_MODULE_CONF)
        socket = os.path.join(speech, "speechd.sock")
        self.spawn(["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", speech,
                    "--log-dir", speech, "--communication-method", "unix_socket", "--socket-path", socket,
                    "--pid-file", os.path.join(speech, "speechd.pid")])
        wait_for("speech-dispatcher's socket", lambda: os.path.exists(socket))
        self.env["SPEECHD_ADDRESS"] = f"unix_socket:{socket}"

        # The terminal's reading end fails while no one holds its writing end
        # open, as before Orca has opened it: the session holds it until Orca has ended.
        self.debug_reader, self.debug_writer = pty.openpty()
        tty.setraw(self.debug_writer)  # no CR before each LF
        threading.Thread(target=self._read_debug, daemon=True).start()
        # "43.1"; "Orca version 48.1, AT-SPI2 version: 2.56.2"
        said = subprocess.run(["orca", "--version"], capture_output=True, text=True, timeout=WAIT).stdout
        self.orca_version = re.search(r"\d+(\.\d+)+", said).group()
        preferences = os.path.join(self.home, "orca")
        os.mkdir(preferences)
        # Orca looks for its others among all of this user's processes, those
        # of runs in PID namespaces of their own below this one's too (the
        # Debian 13 run's): until none runs, it refuses to start.
        deadline = time.monotonic() + ORCA_WAIT
        while True:
            wait_for("any other Orca of this user to end", lambda: not self._other_orcas(),
                     max(0.0, deadline - time.monotonic()))
            log = os.path.join(self.home, f"{len(self.processes)}-orca.log")
            self.orca = self.spawn(["orca", "--user-prefs", preferences, "--disable", "braille",
                                    "--debug-file", os.ttyname(self.debug_writer)])
            wait_for("Orca to say it is on", self._orca_on)
            if self.orca.poll() is None:
                return
            with open(log) as said:
                if "Another screen reader process is already running" not in said.read():
                    raise Failure(f"Orca ended with {self.orca.returncode}")

    def _lock_orca(self):
        try:
            fcntl.flock(self.orca_lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return False
        return True

    @staticmethod
    def _other_orcas():
        # As Orca looks for them: this user's processes named orca.
        return subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True,
                              timeout=WAIT).stdout.split()

    def _orca_on(self):
        """Whether Orca has said it is on, or has ended."""
        return self.orca.poll() is not None or any(said and words(said) == ["Screen", "reader", "on"]
                                                   for said in self.speech())

    def _read_debug(self):
        pending = b""
        while True:
            try:
                data = os.read(self.debug_reader, 65536)
            except OSError:  # Orca has ended: the terminal is gone
                return
            if not data:
                return
            *lines, pending = (pending + data).split(b"\n")
            for line in (line.decode(errors="replace") for line in lines):
                said = UTTERANCE.search(line)
                with self.lines_lock:
                    self.orca_lines.append(line)
                    if said:
                        self.spoken.append(said.group(1))
                    elif INTERRUPTION in line:
                        self.spoken.append(None)

    def speech(self):
        """What Orca has said so far, in order, with None where it cut short what it was saying."""
        with self.lines_lock:
            return list(self.spoken)

    def handles_insertion(self, offset):
        """Whether Orca has begun to handle the insertion of one character at
        the offset, as it logs it: "OBJECT EVENT: object:text-changed:insert (74,
        1, ..." (Orca 43), "Reason for object:text-changed:insert for [...] (74,
        1, ..." (Orca 48). It takes no key before it has done with an event."""
        handling = ("OBJECT EVENT: object:text-changed:insert ", "Reason for object:text-changed:insert for ")
        with self.lines_lock:
            return any(f"({offset}, 1, " in line and any(kind in line for kind in handling)
                       for line in self.orca_lines)

    def idle(self):
        """Whether Orca has handled every event it queued. A key pressed while
        it holds some meets them handled after it, against what the key
        changed: Orca 48, handling the log's caret moved at start once Tab has
        given the log the focus, takes that for the focus coming there, and
        then says nothing when it does."""
        with self.lines_lock:
            waiting = sum(QUEUED in line for line in self.orca_lines) - sum(
                DEQUEUED in line for line in self.orca_lines) - sum(
                int(pruned.group(1)) for pruned in map(PRUNED.search, self.orca_lines) if pruned)
            last = next((line for line in reversed(self.orca_lines) if line.startswith((HANDLING, HANDLED))), HANDLED)
        return waiting == 0 and last.startswith(HANDLED)

    def describe(self):
        said = [f"  {said!r}" if said is not None else "  (cut short)" for said in self.speech()[-25:]]
        lines = super().describe() + [f"what Orca {self.orca_version} said last:"] + said
        if self.app:
            lines.append(f"the focus, as the accessibility tree has it: {self.app.focused()}")
        return lines

    def __exit__(self, exc_type, *exc):
        if exc_type is not None:
            # All of it, for the hunt: the session's own folder goes with it.
            kept = os.path.abspath(f"orca-debug-{os.getpid()}.log")
            with self.lines_lock, open(kept, "w") as debug:
                debug.write("\n".join(self.orca_lines))
            print(f"Orca's debug output: {kept}")
        super().__exit__(exc_type, *exc)

    def close(self):
        super().close()
        # Orca has ended: the reading thread sees the end once the writing end is closed.
        for end in (self.debug_writer, self.debug_reader):
            if end is not None:
                os.close(end)
        if self.orca_lock:
            self.orca_lock.close()


class Listener:
    """What a blind user hears: Orca's speech from some moment on."""

    def __init__(self, session):
        self.session = session
        self.start = len(session.speech())

    def since(self):
        return self.session.speech()[self.start:]

    def hear(self, what, *expected):
        """Waits until Orca has said each expected text, in that order, from now
        on (other speech may come between); returns what it said from the first
        to the last of them, Orca cutting itself short as None."""
        def said_in_order():
            heard = self.since()
            found = []
            at = 0
            for text in expected:
                at = next((i for i in range(at, len(heard)) if heard[i] is not None
                           and words(heard[i])[-len(words(text)):] == words(text)), None)
                if at is None:
                    return None
                found.append(at)
                at += 1
            return heard[found[0]:found[-1] + 1]

        try:
            heard = wait_for(what, said_in_order)
        except Failure:
            raise Failure(f"{what}: Orca was to say {list(expected)!r}, in that order; it said {self.since()!r}")
        print(f"ok: {what}: {heard!r}")
        return heard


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


def told_on_focus(kind, name, description):
    """What Orca says of a control that takes the focus: its name and role, then its description."""
    return [f"{name} {ROLES[kind]}", description]


def descriptions():
    """Each control in the Tab order by name, with its kind and description."""
    return {name: (kind, description) for kind, name, description in SCREEN_READER
            if name in TAB_ORDER and kind != "label"}


def start(session, program):
    """The program, started with Orca running: Orca says the window, then the control with the focus."""
    listener = Listener(session)
    app = Zelk4(session, program)
    kind, description = descriptions()[TAB_ORDER[0]]
    listener.hear("the window, and the focus at start on Quit", f"{CAPTION} frame",
                  *told_on_focus(kind, TAB_ORDER[0], description))
    return app


def press(session, key, what, *expected):
    """Presses a key, once Orca has handled what came before, as a listener
    would, and waits until Orca has said what is expected after it."""
    wait_for("Orca to handle the events before the key", session.idle)
    listener = Listener(session)
    session.key(key)
    return listener.hear(what, *expected)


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


def check_spoken_politely(session, key, what, spoken):
    """Presses a key on the focused button: Orca says the key's echo, then
    what is spoken, without cutting the echo short."""
    heard = press(session, key, what, key.lower(), spoken)
    check(f"the echo of {key} heard whole, before what comes after it", None not in heard, True)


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("scenario")
    args = parser.parse_args()
    scenario = globals().get(f"scenario_{args.scenario}")
    if scenario is None:
        parser.error(f"no scenario {args.scenario}")
    return run_scenario(scenario, OrcaSession, args.program)


if __name__ == "__main__":
    sys.exit(main())
