#!/usr/bin/python3
"""Runs a program in an X session of its own (Xvfb and a session bus, no
window manager), as the real-window tests have it, and exits as it does: for
the widget tests that need the desktop's accessibility bridge, which Qt's
offscreen platform lacks.

    in-x-session.py PROGRAM [ARGUMENT...]
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xsession import Session

with Session(window_manager=False) as session:
    own = {name: session.env[name] for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_RUNTIME_DIR")}
    sys.exit(subprocess.run(sys.argv[1:], env=dict(os.environ, **own)).returncode)
