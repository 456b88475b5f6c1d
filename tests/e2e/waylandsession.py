"""A Wayland session for real-window drivers: sway on its headless backend,
a session bus for the accessibility tree, a virtual keyboard and a virtual
pointer, ended as a whole, whatever happened. Keys go through wtype, clicks
through wlpointer.py, the clipboard through wl-clipboard."""

import glob
import json
import os
import pwd
import select
import shutil
import subprocess
import sys
import tempfile

from xsession import WAIT, Failure, Session, wait_for

POINTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wlpointer.py")

SWAY_CONFIG = """\
xwayland disable
swaybg_command -
swaynag_command -
seat seat0 fallback true
for_window [app_id=".*"] floating enable
"""


class WaylandSession(Session):
    """sway runs in a folder of its own; its clients (the program, wtype,
    wl-clipboard, grim) run as we do and reach it by its socket's full path.
    sway refuses to run as root: run by root, it runs as nobody."""

    def _start(self):
        self.compositor_home = tempfile.mkdtemp(prefix="zelk4-sway-")
        config = os.path.join(self.compositor_home, "config")
        with open(config, "w") as file:
            file.write(SWAY_CONFIG)
        as_compositor = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            for path in (self.compositor_home, config):
                os.chown(path, nobody.pw_uid, nobody.pw_gid)
            as_compositor = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"]
        compositor_env = {
            "PATH": self.env["PATH"],
            "HOME": self.compositor_home,
            "XDG_RUNTIME_DIR": self.compositor_home,
            "WLR_BACKENDS": "headless",
            "WLR_RENDERER": "pixman",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_HEADLESS_OUTPUTS": "1",
        }
        self.spawn([*as_compositor, "sway", "--config", config], env=compositor_env)
        self.env["WAYLAND_DISPLAY"] = wait_for("sway's Wayland socket",
                                               lambda: self._socket("wayland-[0-9]*"))
        self.env["SWAYSOCK"] = wait_for("sway's control socket",
                                        lambda: self._socket("sway-ipc.*.sock"))
        self.start_session_bus()
        if "LSAN_OPTIONS" in self.env:
            # Qt's Wayland EGL integration has Mesa load its driver, which keeps
            # an allocation until the driver is unloaded, before the leak check:
            # its frames are then nameless. Unwound in full when it is made, the
            # leak's stack reaches the Qt library that the suppressions name.
            self.env["LSAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
        # A keyboard held open from the start: the seat has one before the
        # program comes, and no key is lost while the seat gains one.
        self.spawn(["wtype", "-s", str(24 * 3600 * 1000)])
        wait_for("the seat's keyboard", lambda: any(
            device["type"] == "keyboard" for device in json.loads(
                self.run("swaymsg", "--raw", "-t", "get_inputs", check=False) or "[]")))
        output = json.loads(self.run("swaymsg", "--raw", "-t", "get_outputs"))[0]["rect"]
        self.pointer = subprocess.Popen(
            [sys.executable, POINTER, str(output["width"]), str(output["height"])], env=self.env,
            start_new_session=True, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.processes.append(self.pointer)
        self._answer("the virtual pointer")

    def _socket(self, pattern):
        found = [path for path in glob.glob(os.path.join(self.compositor_home, pattern))
                 if not path.endswith(".lock")]
        return found[0] if found else None

    def close(self):
        super().close()
        if hasattr(self, "compositor_home"):
            shutil.rmtree(self.compositor_home, ignore_errors=True)

    # Keyboard and clipboard, as a person uses them; windows as sway has them.

    def key(self, *keys):
        """Keys by name, modifiers joined with +: "Tab", "shift+Tab", "ctrl+a".
        wlroots takes a virtual keyboard's modifiers only as its modifier state."""
        argv = ["wtype", "-d", "30"]
        for key in keys:
            *modifiers, name = key.split("+")
            argv += [arg for modifier in modifiers for arg in ("-M", modifier)]
            argv += ["-k", name] if len(name) > 1 else [name]
            argv += [arg for modifier in reversed(modifiers) for arg in ("-m", modifier)]
        self.run(*argv)

    def type(self, text):
        self.run("wtype", "-d", "20", text)

    def click(self, point):
        self.note_sent(f"click {point[0]} {point[1]}")
        self.pointer.stdin.write(f"click {point[0]} {point[1]}\n")
        self.pointer.stdin.flush()
        self._answer("the click")

    def _answer(self, what):
        ready, _, _ = select.select([self.pointer.stdout], [], [], WAIT)
        if not ready or not self.pointer.stdout.readline():
            raise Failure(f"no answer from {what}")

    def clipboard(self, target=None):
        if target == "TARGETS":
            argv = ["wl-paste", "--list-types"]
        else:
            argv = ["wl-paste", "--no-newline"] + (["--type", target] if target else [])
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def own_clipboard(self, text, target):
        """Another client takes the clipboard, as an editor's copy would."""
        holder = self.spawn(["wl-copy", "--foreground", "--type", target], stdin=subprocess.PIPE)
        holder.stdin.write(text.encode())
        holder.stdin.close()
        self.holders[holder] = f"{target} {text!r}"
        wait_for("the other client to own the clipboard",
                 lambda: self.clipboard(target) == text)

    def describe(self):
        """sway's windows and which has the focus, the clipboard's types, and what was last sent."""
        lines = ["windows (id, app_id, pid, focused, place and size):"]
        lines += [f"  {window['id']} {window.get('app_id')} {window.get('pid')} {window['focused']} {window['rect']}"
                  for window in self.windows()]
        return lines + self.describe_copies_and_sent()

    def windows(self):
        """sway's windows: each with its pid, app_id, name, focus and client area."""
        found = []

        def walk(node):
            if node.get("app_id") is not None:
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(json.loads(self.run("swaymsg", "--raw", "-t", "get_tree")))
        return found

    def active_window(self):
        focused = [str(window["id"]) for window in self.windows() if window["focused"]]
        return focused[0] if focused else ""
