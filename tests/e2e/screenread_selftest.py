#!/usr/bin/python3
"""The screen's reading refuses what a sighted user would see as wrong.

Takes a real picture of the Qt program on X11 after five years, which the
reading must pass, then makes broken ones from it with ImageMagick and has
the same check refuse each: the log blanked, a row cut (its lower half
painted over), the rows drawn in a proportional font.

    screenread_selftest.py --program PATH --pictures DIR
"""

import argparse
import os
import subprocess
import sys

import screenread
from expected import log_after
from xsession import WAIT, Failure, Session, check, run_scenario
from zelk4_e2e import Zelk4, read_screen_after_years, screen_layout

LOG = log_after(5)
# The log's background, over which the broken pictures paint.
PAPER = "white"


def convert(picture, broken, *argv):
    subprocess.run(["convert", picture, *argv, broken], check=True, timeout=WAIT)


def box_corners(box):
    x, y, width, height = box
    return f"{x},{y} {x + width - 1},{y + height - 1}"


def blanked(picture, broken, where, log_lines):
    convert(picture, broken, "-fill", PAPER, "-draw", f"rectangle {box_corners(where.view)}")


def row_cut(picture, broken, where, log_lines):
    # The third row's lower half, across the log.
    words = log_lines[2]
    top, bottom = min(word.top for word in words), max(word.bottom for word in words)
    x, _, width, _ = where.view
    convert(picture, broken, "-fill", PAPER, "-draw",
            f"rectangle {x},{round((top + bottom) / 2)} {x + width - 1},{round(bottom) + 1}")


def proportional(picture, broken, where, log_lines):
    """The same lines, blanks and all, in the desktop's proportional font at the
    log's size, from the log's left edge and on each row's base line."""
    font = subprocess.run(["fc-match", "--format=%{file}", "sans-serif"], capture_output=True, text=True,
                          check=True, timeout=WAIT).stdout
    shown = [line for line in LOG if line.strip()]
    left = round(screenread.fit(screenread.edges(log_lines, shown))[1]["left"])
    drawn = [argument for line, words in zip(shown, log_lines)
             # ImageMagick drops leading blanks, not no-break ones of the same width.
             for argument in ("-annotate", f"+{left}+{round(max(word.bottom for word in words))}",
                              line.replace(" ", "\u00a0"))]
    convert(picture, broken, "-fill", PAPER, "-draw", f"rectangle {box_corners(where.view)}",
            "-fill", "black", "-font", font, "-pointsize", str(screenread.LOG_FONT_SIZE), *drawn)


BREAKINGS = [("the log blanked", blanked), ("a row cut", row_cut), ("the rows in a proportional font", proportional)]


def scenario(session, program, pictures):
    os.makedirs(pictures, exist_ok=True)
    picture = os.path.join(pictures, "real.png")
    session.park_pointer()
    app = Zelk4(session, program)
    read_screen_after_years(app, picture)
    where = screen_layout(app)
    log_lines = screenread.read(picture, [where.view], 1, fixed_pitch=True)[0]
    for name, breaking in BREAKINGS:
        broken = os.path.join(pictures, name.replace(" ", "-") + ".png")
        breaking(picture, broken, where, log_lines)
        try:
            screenread.check_screen(name, broken, where, LOG, 1)
        except Failure as refused:
            print(f"ok: refused, {refused}")
            continue
        check(f"the reading refuses a picture with {name} ({broken})", "passed", "refused")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--pictures", required=True)
    args = parser.parse_args()
    return run_scenario(lambda session, program: scenario(session, program, os.path.abspath(args.pictures)),
                        Session, args.program)


if __name__ == "__main__":
    sys.exit(main())
