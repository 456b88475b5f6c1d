"""A real screen reader, Orca, in an X session of the test's own: a
speech-dispatcher of the session's own that makes no sound, Orca on the
session's bus, and what Orca says read from its debug output, one line for
each utterance it hands to speech-dispatcher. A pseudo-terminal as Orca's
debug file gives it line by line (a plain file gets it in 8 KB blocks).
Orca refuses to start while another Orca of the same user runs: a session
waits for the other tests' Orcas of its user to end (ctest also runs these
tests one at a time), and never starts one with `orca --replace`, which
would end them. The Qt program's and the browser edition's Orca tests share it."""

import argparse
import fcntl
import json
import os
import pty
import re
import shutil
import subprocess
import threading
import time
import tty

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

from expected import SCREEN_READER, TAB_ORDER
from xsession import WAIT, Failure, Session, check, run_scenario, wait_for

# One utterance, as Orca logs it: "SPEECH OUTPUT: 'text'", maybe a voice, then the voice's settings.
UTTERANCE_START = "SPEECH OUTPUT: '"
UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\S+)? ?(?:\{.*\}|\[\{.*\}\])?$", re.DOTALL)
# The indent of the lines an entry of Orca's debug output goes on in.
GOES_ON = " " * 18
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
# button" up to 2.52, then "button"). A browser hands a multi-line text
# box on as an entry.
ROLES = {"button": Atspi.role_get_name(Atspi.Role.PUSH_BUTTON), "text": Atspi.role_get_name(Atspi.Role.TEXT),
         "entry": Atspi.role_get_name(Atspi.Role.ENTRY)}


def words(text):
    """What a listener hears of a text: its words; blanks and a closing full stop are not heard."""
    return text.rstrip(".").split()


class OrcaSession(Session):
    """An X session with a silent speech-dispatcher and Orca, whose debug output is kept."""

    def __init__(self, settings=None):
        super().__init__()
        # Orca's settings beyond its defaults, as its preferences keep them.
        self.settings = settings or {}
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
        if self.settings:
            with open(os.path.join(preferences, "user-settings.conf"), "w") as conf:
                json.dump({"general": self.settings, "pronunciations": {}, "keybindings": {},
                           "profiles": {"default": {"profile": ["Default", "default"], **self.settings}}}, conf)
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
        # An utterance that holds a line break (a line of a text, read with
        # its end) goes on in the lines after it, indented.
        utterance = None
        while True:
            try:
                data = os.read(self.debug_reader, 65536)
            except OSError:  # Orca has ended: the terminal is gone
                return
            if not data:
                return
            *lines, pending = (pending + data).split(b"\n")
            for line in (line.decode(errors="replace") for line in lines):
                if utterance is not None and line.startswith(GOES_ON):
                    utterance += "\n" + line[len(GOES_ON):]
                elif UTTERANCE_START in line:
                    utterance = line
                else:
                    utterance = None
                said = UTTERANCE.search(utterance) if utterance is not None else None
                with self.lines_lock:
                    self.orca_lines.append(line)
                    if said:
                        self.spoken.append(said.group(1))
                        utterance = None
                    elif utterance is None and INTERRUPTION in line:
                        self.spoken.append(None)

    def chord(self, modifier, key):
        """A key pressed with a modifier held, once Orca has seen the
        modifier go down: with the two sent at once, Orca may meet the key
        before the modifier and take it alone."""
        pressed = f"^^^^^ PROCESS ATSPI_KEY_PRESSED_EVENT: '{modifier}'"

        def presses():
            with self.lines_lock:
                return sum(line.startswith(pressed) for line in self.orca_lines)

        before = presses()
        self.run("xdotool", "keydown", modifier)
        try:
            wait_for(f"Orca to see {modifier} held", lambda: presses() > before)
            self.run("xdotool", "key", key)
        finally:
            self.run("xdotool", "keyup", modifier)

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

    def hear(self, what, *expected, timeout=WAIT):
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
            heard = wait_for(what, said_in_order, timeout)
        except Failure:
            raise Failure(f"{what}: Orca was to say {list(expected)!r}, in that order; it said {self.since()!r}")
        print(f"ok: {what}: {heard!r}")
        return heard


def told_on_focus(kind, name, description):
    """What Orca says of a control that takes the focus: its name and role, then its description."""
    return [f"{name} {ROLES[kind]}", description]


def descriptions():
    """Each control in the Tab order by name, with its kind and description."""
    return {name: (kind, description) for kind, name, description in SCREEN_READER
            if name in TAB_ORDER and kind != "label"}


def press(session, key, what, *expected, timeout=WAIT):
    """Presses a key, once Orca has handled what came before, as a listener
    would, and waits until Orca has said what is expected after it."""
    wait_for("Orca to handle the events before the key", session.idle)
    listener = Listener(session)
    if key.startswith("ctrl+"):
        session.chord("Control_L", key.partition("+")[2])
    else:
        session.key(key)
    return listener.hear(what, *expected, timeout=timeout)


def check_spoken_politely(session, key, what, spoken):
    """Presses a key on the focused button: Orca says the key's echo, then
    what is spoken, without cutting the echo short."""
    heard = press(session, key, what, key.lower(), spoken)
    check(f"the echo of {key} heard whole, before what comes after it", None not in heard, True)


def main(description, target, scenarios, open_session=OrcaSession):
    """Runs the scenario the command line names, scenario_NAME among
    scenarios, on what its --TARGET names (the program, the page)."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument(f"--{target}", required=True)
    parser.add_argument("scenario")
    args = parser.parse_args()
    scenario = scenarios.get(f"scenario_{args.scenario}")
    if scenario is None:
        parser.error(f"no scenario {args.scenario}")
    return run_scenario(scenario, open_session, getattr(args, target))
