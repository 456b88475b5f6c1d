"""What every real-window driver shares: bounded waits, checks, and an X
session (Xvfb, a session bus, openbox) that ends whole, whatever happened,
and that says what it showed when a check failed."""

import collections
import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "icons")
# How many times longer things take here than on a machine of its own (an
# emulated one takes some times longer).
TIME_SCALE = float(os.environ.get("ZELK4_TEST_TIME_SCALE", "1"))
WAIT = 20.0 * TIME_SCALE  # seconds: the longest any one thing may take to happen
# Commands that act on the session as a person would; the last of them are in
# a failure's report.
INPUT_TOOLS = ("xdotool", "wtype", "wmctrl")
QUERIES = ("search", "getactivewindow", "getwindowfocus", "getwindowname", "-lpG")


class Failure(Exception):
    pass


def wait_for(what, probe, timeout=WAIT):
    """Polls probe() until it returns something true; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.05)


def wait_for_value(what, probe, expected, timeout=WAIT):
    """Polls probe() until it returns expected; fails showing what it returned last."""
    last = None

    def arrived():
        nonlocal last
        last = probe()
        return last == expected

    try:
        wait_for(what, arrived, timeout)
    except Failure:
        check(what, last, expected)
    print(f"ok: {what}")


def wait_for_exit(process):
    """The exit status of a program that is ending."""
    try:
        return process.wait(timeout=WAIT)
    except subprocess.TimeoutExpired:
        raise Failure("zelk4 did not end")


def check(what, actual, expected):
    if actual != expected:
        raise Failure(f"{what}:\n  expected {expected!r}\n  actual   {actual!r}")
    print(f"ok: {what}")


def icon_file_rgba(size):
    """The program's icon picture of that size, as (red, green, blue, alpha) pixels."""
    rgba = subprocess.run(["convert", os.path.join(ICONS, f"zelk4-{size}.png"), "-depth", "8",
                           "rgba:-"], capture_output=True, check=True, timeout=WAIT).stdout
    return list(zip(*[iter(rgba)] * 4))


def run_scenario(scenario, open_session, program, screenshot=None):
    """Runs one scenario in a session of its own: 0 if it passed, 1 if not."""
    try:
        with open_session() as session:
            if screenshot:
                scenario(session, os.path.abspath(program), os.path.abspath(screenshot))
            else:
                scenario(session, os.path.abspath(program))
    except (Failure, subprocess.TimeoutExpired, subprocess.CalledProcessError) as failure:
        print(f"FAIL: {failure}")
        return 1
    return 0


def selection_owner(display, selection):
    """The X window that owns a selection on display, 0 for none (no packaged
    tool prints it)."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XGetSelectionOwner.restype = ctypes.c_ulong
    xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise Failure(f"cannot open display {display}")
    try:
        return xlib.XGetSelectionOwner(connection, xlib.XInternAtom(connection, selection.encode(), 0))
    finally:
        xlib.XCloseDisplay(connection)


class Session:
    """An X server, a session bus and a window manager, ended as a whole.

    Without a window manager no window is ever activated; dpi is what the
    screen reports of itself, and what the desktop tells programs of it."""

    def __init__(self, window_manager=True, screen="1280x1024x24", dpi=96):
        self.window_manager = window_manager
        self.screen = screen
        self.dpi = dpi
        self.processes = []
        self.openbox = None
        self.started = time.monotonic()
        self.sent = collections.deque(maxlen=12)
        # The other programs' copies that still hold the clipboard, by process.
        self.holders = {}
        self.home = tempfile.mkdtemp(prefix="zelk4-e2e-")
        os.chmod(self.home, 0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.home,
            "LANG": "C.UTF-8",
        }
        # The sanitizer build's options, and the emulated build's, reach the programs under test.
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "QT_XCB_GL_INTEGRATION"):
            if name in os.environ:
                self.env[name] = os.environ[name]

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.print_logs()
            self.close()
            raise
        return self

    def __exit__(self, exc_type, *exc):
        if exc_type is not None:
            self.print_state()
            self.print_logs()
        self.close()

    def print_state(self):
        """What the session showed when something failed, as far as it can still be read."""
        print("--- what the session shows")
        try:
            for line in self.describe():
                print(line)
        except (Failure, OSError, subprocess.SubprocessError) as error:
            print(f"(no more can be read: {error})")

    def note_sent(self, what):
        self.sent.append(f"{time.monotonic() - self.started:8.2f} s  {what}")

    def describe(self):
        """The windows, the active one and the one with the keyboard, the
        clipboard's owner and targets, and what was last sent."""
        def query(*argv):
            return self.run(*argv, check=False).strip()

        lines = ["windows (id, desktop, pid, x, y, width, height, host, title; map state, window manager's states):"]
        for line in query("wmctrl", "-lpG").splitlines():
            window = line.split()[0]
            mapped = re.findall(r"Map State: (\w+)", query("xwininfo", "-id", window))
            states = re.findall(r"window state: (\w+)|_NET_WM_STATE = (.*)",
                                query("xprop", "-id", window, "-notype", "WM_STATE", "_NET_WM_STATE"))
            said = [part for found in states for part in found if part]
            lines.append(f"  {line}; {' '.join(mapped)}; {', '.join(said) or 'no states'}")
        focus = query("xdotool", "getwindowfocus")
        lines.append(f"active window: {query('xprop', '-root', '_NET_ACTIVE_WINDOW')}")
        lines.append(f"keyboard focus: {focus} {query('xdotool', 'getwindowname', focus) if focus else ''}")
        owner = selection_owner(self.env["DISPLAY"], "CLIPBOARD")
        name = query("xprop", "-id", str(owner), "-notype", "WM_NAME") if owner else ""
        lines.append(f"clipboard owner: {hex(owner) if owner else 'none'}"
                     + (f" {name}" if "=" in name else ""))
        return lines + self.describe_copies_and_sent()

    def describe_copies_and_sent(self):
        """The other programs' copies still held, the clipboard's targets, and what was last sent."""
        holding = [f"pid {process.pid} ({what})" for process, what in self.holders.items()
                   if process.poll() is None]
        lines = [f"other programs' copies still held: {', '.join(holding) or 'none'}",
                 f"clipboard targets: {self.clipboard('TARGETS')!r}",
                 "last sent:"]
        return lines + [f"  {line}" for line in self.sent]

    def print_logs(self):
        for name in sorted(os.listdir(self.home)):
            if name.endswith(".log"):
                with open(os.path.join(self.home, name), errors="replace") as log:
                    text = log.read().strip()
                if text:
                    print(f"--- {name}\n{text[-2000:]}")

    def _start(self):
        read_end, write_end = os.pipe()
        # -noreset: a server that resets when its last client leaves refuses
        # the next for a moment, and between our probes there is often none.
        # -r: no auto-repeat; on a busy machine a key that xdotool presses and
        # releases can be held long enough for the server to repeat it.
        self.spawn(["Xvfb", "-displayfd", str(write_end), "-noreset", "-r", "-screen", "0", self.screen,
                    "-dpi", str(self.dpi), "-nolisten", "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        display = self._read_line(read_end, "Xvfb to choose its display")
        self.env["DISPLAY"] = ":" + display
        if self.dpi != 96:
            # What a desktop sets for a high-DPI screen, read by Qt as xrdb's Xft.dpi.
            self.run("xprop", "-root", "-format", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                     f"Xft.dpi:\t{self.dpi}\n")

        self.start_session_bus()

        if not self.window_manager:
            return
        self.openbox = self.spawn(["openbox"])
        wait_for("openbox to manage the screen",
                 lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                 check=False))
        self._wait_for_openbox_events()

    def _desktop_names(self):
        return re.findall(r'"([^"]*)"', self.run("xprop", "-root", "_NET_DESKTOP_NAMES", check=False))

    def _wait_for_openbox_events(self):
        """openbox keeps a queue of X events of its own, and sleeps while
        Xlib's is empty: events its start-up moved into its own queue wait
        there until the next one reaches it, and a window shown meanwhile is
        not mapped (seen in 2 of 200 starts beside a busy disk and processor).
        Once its start-up has named the desktops, it is given the first name
        alone, again and again until it names them all: that answer comes
        from its event loop, which has then handled all it had."""
        wait_for("openbox to name its desktops", lambda: len(self._desktop_names()) > 1)
        first = self._desktop_names()[0]

        def answered():
            self.run("xprop", "-root", "-format", "_NET_DESKTOP_NAMES", "8u", "-set", "_NET_DESKTOP_NAMES", first)
            deadline = time.monotonic() + 0.5 * TIME_SCALE
            while time.monotonic() < deadline:
                if len(self._desktop_names()) > 1:
                    return True
                time.sleep(0.05)
            return False

        wait_for("openbox to handle events", answered)

    def start_session_bus(self):
        """A session bus, which also carries the accessibility tree."""
        read_end, write_end = os.pipe()
        self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                    f"--print-address={write_end}"], pass_fds=(write_end,))
        os.close(write_end)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(read_end, "the session bus")

    @staticmethod
    def _read_line(fd, what):
        with os.fdopen(fd) as pipe:
            ready, _, _ = select.select([pipe], [], [], WAIT)
            if not ready:
                raise Failure(f"timed out waiting for {what}")
            line = pipe.readline().strip()
        if not line:
            raise Failure(f"no answer from {what}")
        return line

    def spawn(self, argv, env=None, **kwargs):
        # Each in a process group of its own, so that what it starts ends with it;
        # what it says goes to a log, shown if the run fails.
        log = open(os.path.join(self.home, f"{len(self.processes)}-{os.path.basename(argv[0])}.log"), "w")
        process = subprocess.Popen(argv, env=env or self.env, start_new_session=True,
                                   stdout=log, stderr=subprocess.STDOUT, **kwargs)
        log.close()
        self.processes.append(process)
        return process

    def run(self, *argv, check=True, input=None, timeout=WAIT):
        if argv[0] in INPUT_TOOLS and argv[1] not in QUERIES:
            self.note_sent(" ".join(argv))
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True,
                                input=input, timeout=timeout)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(argv)} failed: {result.stderr.strip()}")
        return result.stdout

    def close(self):
        for process in reversed(self.processes):
            self._end_group(process)
        shutil.rmtree(self.home, ignore_errors=True)

    @staticmethod
    def _end_group(process):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout=3)
                # Its group may outlive it (services the bus started): end those too.
                os.killpg(process.pid, signal.SIGKILL)
            except (subprocess.TimeoutExpired, ProcessLookupError):
                continue
            return

    # Keyboard, mouse and clipboard, as a person uses them.

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "30", *keys)

    def click(self, point):
        self.run("xdotool", "mousemove", str(point[0]), str(point[1]), "click", "1")

    def type(self, text):
        self.run("xdotool", "type", "--delay", "20", text)

    def clipboard(self, target=None):
        argv = ["xclip", "-o", "-selection", "clipboard"]
        if target:
            argv += ["-t", target]
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True,
                                timeout=WAIT)
        return result.stdout if result.returncode == 0 else None

    def own_clipboard(self, text, target):
        """Another program takes the clipboard, as an editor's copy would."""
        holder = self.spawn(["xclip", "-quiet", "-i", "-selection", "clipboard", "-t", target],
                            stdin=subprocess.PIPE)
        holder.stdin.write(text.encode())
        holder.stdin.close()
        self.holders[holder] = f"{target} {text!r}"
        wait_for("the other program to own the clipboard",
                 lambda: self.clipboard(target) == text)

    def wait_for_copy(self):
        """Until the program's copy has been made, where reading the clipboard
        meanwhile could get in its way."""

    def copy_log(self, into_memo, target=None):
        """The memo's text, read as a user would: into_memo() puts the focus in
        it, then select all, copy, and read the clipboard."""
        marker = f"before copy {time.monotonic()}"
        self.own_clipboard(marker, target or "UTF8_STRING")
        into_memo()
        self.key("ctrl+a", "ctrl+c")
        self.wait_for_copy()
        text = wait_for("the log on the clipboard",
                        lambda: (lambda t: t if t not in (None, marker) else None)(
                            self.clipboard(target)))
        # The other program lets go of the clipboard once the copy took it.
        wait_for("the other programs' copies let go",
                 lambda: all(process.poll() is not None for process in self.holders))
        return text.split("\n")

    def window_geometry(self, window):
        """An X window's place on the screen and its size."""
        value = {}
        for line in self.run("xwininfo", "-id", window).splitlines():
            key, _, rest = line.strip().partition(":")
            value[key] = rest.strip()
        return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]),
                int(value["Width"]), int(value["Height"]))

    def park_pointer(self):
        """The pointer off where a window opens, before it does: no button is
        ever drawn hovered, so no repaint is left to wait for when it leaves."""
        self.run("xdotool", "mousemove", "0", "0")

    def frame_extents(self, window):
        """The window manager's frame around an X window: left, right, top, bottom."""
        out = self.run("xprop", "-id", window, "_NET_FRAME_EXTENTS")
        left, right, top, bottom = (int(v) for v in out.split("=")[1].split(","))
        return left, right, top, bottom

    def capture_window(self, window, picture):
        """The window with its frame, as it is on the screen, into the file picture."""
        x, y, width, height = self.window_geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        self.run("import", "-window", "root", "-crop",
                 f"{width + left + right}x{height + top + bottom}+{x - left}+{y - top}", "+repage", picture)

    def check_capture_size(self, window, picture):
        """A capture_window picture is the window with its frame, whole."""
        _, _, width, height = self.window_geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        check("screenshot's size", self.run("identify", "-format", "%w %h", picture),
              f"{width + left + right} {height + top + bottom}")

    def window_icons(self, window):
        """An X window's icon pictures (_NET_WM_ICON): width, height, ARGB pixels."""
        out = self.run("xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
        values = [int(value) for value in out.split("=", 1)[1].replace(",", " ").split()]
        icons = []
        while values:
            width, height = values[:2]
            icons.append((width, height, values[2:2 + width * height]))
            values = values[2 + width * height:]
        return icons

    def active_window(self):
        return self.run("xdotool", "getactivewindow", check=False).strip()

    def minimised(self, window):
        """Whether the window manager has made a window an icon (ICCCM's WM_STATE)."""
        return "Iconic" in self.run("xprop", "-id", window, "WM_STATE", check=False)
