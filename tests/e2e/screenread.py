"""What a sighted user sees, read back from the pixels: a picture of the
window read with OCR (Debian's tesseract-ocr) and compared with what the
program wrote. Every real-window driver hands it the same things, whatever
the front end: a picture, and where in it (in its pixels) the log's text and
its heading are, and each button's and label's box and text.

What OCR cannot tell apart, and how it is allowed for:
- blanks: tesseract gives each line's words with one blank between them,
  however many there are, and no line at all for a blank one. The log's
  blanks are checked by the words' places instead: in a fixed-pitch font
  each character has its column, and each line its number, so every word's
  edges and every line's top must lie where the text puts them.
- the fixed-pitch font's dotted zero: tesseract reads a lone one as "(0)",
  "6)" or 9; its dot is taken out before reading (so a speck inside a closed
  glyph goes unseen). Tesseract 5.5 (Debian 13) reads a lone zero as "6)"
  even without its dot: where a lone zero is written, "(0)" and "6)" count
  as it.
- the tutorial's address, in the label's 8-point face under Wine at 96 DPI:
  tesseract 5.5 reads its slashes, colon and dots there as other letters
  ("org/lut/lt3" as "corgluvh3"), where 5.3 reads it right. There, with 5.5,
  that label is checked for text drawn in its box, not read (unread()).
- capitals of the same shape as their small letters (C, O, S, U, V, W, X,
  Z): tesseract 5.5 reads the log's "Welcome" under Wine at 96 DPI as
  "welcome". Those letters count the same in either case.
- in the controls' proportional fonts, the upright strokes l, I, i, | and /:
  at 96 DPI under Wine they are single pixels side by side, and "/l" reads
  as "i". Each run of them counts as one.
- one fixed-pitch font from another of the same advance (all are within 1 %
  of Courier New's).
"""

import collections
import concurrent.futures
import os
import re
import statistics
import subprocess
import time

from expected import BM_TEXT, COPY_TEXT, HEADING, LINK_TEXT
from xsession import WAIT, Failure, check

# tesseract reads these fonts exactly at four times the form's pixels; at
# 1:1 it misreads digits.
ENLARGED = 4
# The log's and the heading's font in both programs: Courier New, 13 of the
# form's pixels; its advance as a share of its size (Liberation Mono, which
# stands in for it, has its metrics).
LOG_FONT_SIZE = 13
FIXED_PITCH_ADVANCE = 0.6
# How far the measured pitch may be from the font's own: GDI rounds each
# advance to whole pixels (8 for 7.8); a font of another size is further off.
PITCH_TOLERANCE = 0.05
# How far a word's ink may lie from where its columns put it, in characters:
# glyphs fill their cells unevenly (up to a third of one here), while a
# blank too many or too few moves a word by a whole character.
COLUMN_TOLERANCE = 0.5
# How far a line may lie from where its line number puts it, in lines.
LINE_TOLERANCE = 0.25
# A line whose words are shorter than this share of the usual line's are drawn
# cut: every line of the log is mostly figures and capitals (whole lines'
# shares are 0.95 and up).
WHOLE_HEIGHT = 0.75
# The single-line reading of a button: inside its frame and Wine's dotted
# focus rectangle, this many of the form's pixels in from each edge.
BUTTON_FRAME = 4
# White around a reading, in its pixels: tesseract misreads text that touches the edge.
MARGIN = 20
UPRIGHT_STROKES = re.compile(r"[lIi|/]+")
# What tesseract gives for a lone zero, the word "0", in the fixed-pitch font.
LONE_ZERO_READINGS = ("(0)", "6)")
# Capitals that are their small letters made larger, told apart by size alone.
SAME_SHAPE_CAPITALS = str.maketrans("COSUVWXZ", "cosuvwxz")
# OpenMP's spinning threads make one reading take a minute on a busy machine.
OCR_ENV = dict(os.environ, OMP_THREAD_LIMIT="1")

# Where things are in a window's picture: the log's text area, the heading's
# box, and each button and label as (name, box, text, framed: a button).
Layout = collections.namedtuple("Layout", "view heading controls")
# The buttons and labels by the drivers' names for them, each with its text,
# and whether it is a button.
CONTROLS = [("Quit", "Quit", True), ("Go forward one year", "Go forward one year", True),
            ("Restart Simulation", "Restart Simulation", True), (f"{COPY_TEXT} button", COPY_TEXT, True),
            (f"{COPY_TEXT} label", COPY_TEXT, False), (LINK_TEXT, LINK_TEXT, False), (BM_TEXT, BM_TEXT, False)]


def tesseract_version():
    """tesseract's version, as (major, minor)."""
    said = subprocess.run(["tesseract", "--version"], capture_output=True, text=True, timeout=WAIT).stdout
    return tuple(int(part) for part in re.search(r"tesseract (\d+)\.(\d+)", said).groups())


def unread(where, name):
    """The Layout where with the control name's text checked only as drawn, not read."""
    return where._replace(controls=[(control, box, None if control == name else text, framed)
                                    for control, box, text, framed in where.controls])


def layout(view, box_of):
    """The Layout of a window whose log's text area is view and whose controls'
    boxes box_of(name) gives, by the drivers' names."""
    return Layout(view, box_of(HEADING), [(name, box_of(name), text, framed) for name, text, framed in CONTROLS])


Word = collections.namedtuple("Word", "text left top right bottom")


def crop(box, inset=0):
    x, y, width, height = box
    return x + inset, y + inset, width - 2 * inset, height - 2 * inset


def inner_dots(gray):
    """The boxes of dark specks that lie wholly inside another dark shape's box:
    the dot of the fixed-pitch font's dotted zero, which tesseract takes for a
    9, an 8 or "(0)"."""
    # Dark: short of 90 % white, so that a smoothed dot counts too.
    listed = subprocess.run(["convert", "png:-", "-threshold", "90%", "-define", "connected-components:verbose=true",
                             "-connected-components", "8", "null:"],
                            input=gray, capture_output=True, check=True, timeout=WAIT).stdout.decode()
    shapes = [(x, y, x + width, y + height) for width, height, x, y in (
        map(int, found) for found in re.findall(r"(\d+)x(\d+)\+(\d+)\+(\d+) \S+ \d+ gray\(0\)", listed))]
    return [speck for speck in shapes if any(
        shape[0] < speck[0] and shape[1] < speck[1] and speck[2] < shape[2] and speck[3] < shape[3]
        for shape in shapes)]


def enlarged(picture, box, scale, fixed_pitch):
    """The box (x, y, width, height in the picture's pixels) of picture, grey, at
    ENLARGED times the form's pixels, on a margin of white. Fixed-pitch text
    goes through the form's own pixels first, and loses its zeros' dots:
    tesseract reads a lone zero of the larger picture's finer strokes as "(0)"."""
    x, y, width, height = box
    cropped = [picture, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-colorspace", "Gray"]
    steps = ["-resize", f"{100 * ENLARGED / scale:g}%"]
    if fixed_pitch:
        gray = subprocess.run(["convert", *cropped, "png:-"], capture_output=True, check=True, timeout=WAIT).stdout
        cropped = ["png:-", "-fill", "white"] + [
            argument for left, top, right, bottom in inner_dots(gray)
            for argument in ("-draw", f"rectangle {left},{top} {right - 1},{bottom - 1}")]
        steps = ["-resize", f"{100 / scale:g}%", "-resize", f"{100 * ENLARGED}%"]
    return subprocess.run(["convert", *cropped, *steps, "-bordercolor", "white", "-border", str(MARGIN), "png:-"],
                          input=gray if fixed_pitch else None, capture_output=True, check=True, timeout=WAIT).stdout


def read_box(picture, box, scale, fixed_pitch, one_line):
    """The box's lines, top to bottom, each a list of Words placed in the picture's pixels."""
    tsv = subprocess.run(["tesseract", "-", "-", "--psm", "7" if one_line else "6", "tsv"],
                         input=enlarged(picture, box, scale, fixed_pitch), capture_output=True, check=True,
                         env=OCR_ENV, timeout=WAIT).stdout.decode()
    x, y, _, _ = box
    factor = ENLARGED / scale
    lines = collections.defaultdict(list)
    for row in tsv.splitlines()[1:]:
        level, _, block, paragraph, line, _, left, top, width, height, _, *text = row.split("\t")
        if level == "5" and text and text[0].strip():
            left, top, width, height = ((int(value) - margin) / factor for value, margin in
                                        ((left, MARGIN), (top, MARGIN), (width, 0), (height, 0)))
            lines[block, paragraph, line].append(
                Word(text[0], x + left, y + top, x + left + width, y + top + height))
    return sorted(lines.values(), key=lambda words: min(word.top for word in words))


def read(picture, boxes, scale, fixed_pitch=False, one_line=False):
    """Each box's lines, read side by side."""
    with concurrent.futures.ThreadPoolExecutor(len(boxes)) as readers:
        return list(readers.map(lambda box: read_box(picture, box, scale, fixed_pitch, one_line), boxes))


def as_read(text):
    """A text as OCR can give it back: its words, one blank between, the
    capitals of the same shape as their small letters in either case."""
    return " ".join(text.split()).translate(SAME_SHAPE_CAPITALS)


def as_read_proportional(text):
    """The same, for a proportional font: each run of upright strokes as one."""
    return UPRIGHT_STROKES.sub("l", as_read(text))


def line_text(words):
    return as_read(" ".join(word.text for word in words))


def log_line_text(words, written):
    """A log line's words as read, a lone zero's known readings taken as the
    zero where the line written has one in that place."""
    written_words = written.split()
    return as_read(" ".join("0" if word.text in LONE_ZERO_READINGS and index < len(written_words)
                            and written_words[index] == "0" else word.text for index, word in enumerate(words)))


def columns(text):
    """Each word of a line of fixed-pitch text with its first column and the one after its last."""
    found, start = [], None
    for column, character in enumerate(text + " "):
        if character != " " and start is None:
            start = column
        elif character == " " and start is not None:
            found.append((text[start:column], start, column))
            start = None
    return found


def fit(pairs_by_edge):
    """A least-squares grid, pixel = origin[edge] + column * pitch, with one pitch
    for all edges and an origin for each; pairs_by_edge holds (column, pixel, ...)
    for each edge. Returns (pitch, {edge: origin})."""
    spread = moved = 0.0
    means = {}
    for edge, pairs in pairs_by_edge.items():
        column_mean = statistics.fmean(column for column, *_ in pairs)
        pixel_mean = statistics.fmean(pixel for _, pixel, *_ in pairs)
        means[edge] = column_mean, pixel_mean
        spread += sum((column - column_mean) ** 2 for column, *_ in pairs)
        moved += sum((column - column_mean) * (pixel - pixel_mean) for column, pixel, *_ in pairs)
    pitch = moved / spread
    return pitch, {edge: pixel_mean - column_mean * pitch
                   for edge, (column_mean, pixel_mean) in means.items()}


def edges(lines, texts):
    """The words' left and right edges with their columns, each as (column, pixel, word)."""
    found = {"left": [], "right": []}
    for words, text in zip(lines, texts):
        for word, (_, start, end) in zip(words, columns(text)):
            found["left"].append((start, word.left, word.text))
            found["right"].append((end, word.right, word.text))
    return found


def off_grid(found, pitch, origins):
    """The words whose edges lie off the grid by more than COLUMN_TOLERANCE, with how far, in characters."""
    return [(word, edge, round((pixel - origins[edge] - column * pitch) / pitch, 2))
            for edge, pairs in found.items() for column, pixel, word in pairs
            if abs(pixel - origins[edge] - column * pitch) > COLUMN_TOLERANCE * pitch]


def check_log(what, picture, view, heading_box, heading, expected, scale, font_size=LOG_FONT_SIZE):
    """The log's lines in the view's box read back as the expected ones, in
    order, each where its line number puts it and drawn whole, every word in
    the columns its blanks give it, in a fixed-pitch font of font_size (in the
    form's pixels); and each figure in the columns of the heading's box above."""
    heading_lines, log_lines = read(picture, [heading_box, view], scale, fixed_pitch=True)
    shown = [(index, line) for index, line in enumerate(expected) if line.strip()]
    check(f"{what}: the log's lines read from the screen (blank lines and runs of blanks aside)",
          [log_line_text(words, shown[index][1] if index < len(shown) else "")
           for index, words in enumerate(log_lines)],
          [as_read(line) for _, line in shown])
    check(f"{what}: the heading read from the screen (runs of blanks aside)",
          [line_text(words) for words in heading_lines], [as_read(heading)])

    # Each line where its number puts it, blank ones counted.
    tops = [(index, min(word.top for word in words)) for (index, _), words in zip(shown, log_lines)]
    line_height, origins = fit({"top": tops})
    check(f"{what}: lines off their places, by how many lines (height {line_height:.1f} px)",
          [(line, round((top - origins["top"] - index * line_height) / line_height, 2))
           for (index, line), (_, top) in zip(shown, tops)
           if abs(top - origins["top"] - index * line_height) > LINE_TOLERANCE * line_height], [])
    # A line's height: its middle word's, so that one letter below the line does not count.
    heights = [statistics.median(word.bottom - word.top for word in words) for words in log_lines]
    usual = statistics.median(heights)
    check(f"{what}: lines drawn cut, with their share of the usual line's height ({usual:.1f} px)",
          [(line, round(height / usual, 2)) for (_, line), height in zip(shown, heights)
           if height < WHOLE_HEIGHT * usual], [])

    # A fixed pitch: every word where its columns put it, the pitch the font's.
    found = edges(log_lines, [line for _, line in shown])
    pitch, origins = fit(found)
    font_pitch = FIXED_PITCH_ADVANCE * font_size * scale
    check(f"{what}: the log's pitch ({pitch:.2f} px) within {PITCH_TOLERANCE:.0%} of a "
          f"{font_size * scale:g} px fixed-pitch font's ({font_pitch:.2f} px)",
          abs(pitch - font_pitch) <= PITCH_TOLERANCE * font_pitch, True)
    check(f"{what}: the log's words off their columns, by how many characters", off_grid(found, pitch, origins), [])
    heading_found = edges(heading_lines, [heading])
    heading_origins = {edge: statistics.fmean(pixel - column * pitch for column, pixel, _ in pairs)
                       for edge, pairs in heading_found.items()}
    check(f"{what}: the heading's words off their columns, by how many characters",
          off_grid(heading_found, pitch, heading_origins), [])

    # Under the heading: each figure's last column where the heading's grid
    # has that column (the rows put the rabbits' figures two columns short of
    # "Rabbit BM", the others one short of their names).
    figures = [(end, pixel, word) for end, pixel, word in found["right"] if word.isdigit()]
    check(f"{what}: figures more than a character off their columns under the heading, by how many",
          [(word, round((pixel - heading_origins["right"] - end * pitch) / pitch, 2))
           for end, pixel, word in figures
           if abs(pixel - heading_origins["right"] - end * pitch) > pitch], [])


def check_texts(what, picture, controls, scale):
    """Each control's text drawn whole in its box: controls are (name, box,
    text, framed), framed for a button, whose frame is left out of the reading."""
    readings = read(picture, [crop(box, round(BUTTON_FRAME * scale) if framed else 0)
                              for _, box, _, framed in controls], scale, one_line=True)
    read_texts = {name: as_read_proportional(" ".join(line_text(words) for words in lines))
                  for (name, *_), lines in zip(controls, readings)}
    check(f"{what}: the buttons' and labels' texts read from the screen (runs of blanks aside)",
          {name: read_texts[name] for name, _, text, _ in controls if text is not None},
          {name: as_read_proportional(text) for name, _, text, _ in controls if text is not None})
    check(f"{what}: the controls whose text is checked only as drawn, with none",
          [name for name, _, text, _ in controls if text is None and not read_texts[name]], [])


def start_picture(screenshot):
    """Where the picture of the window at start-up goes, beside the last one."""
    base, extension = os.path.splitext(screenshot)
    return f"{base}-start{extension}"


def check_screen(what, picture, where, log, scale):
    """The whole window as a sighted user reads it: the log, and every control's text."""
    check_log(what, picture, where.view, where.heading, HEADING, log, scale)
    check_texts(what, picture, where.controls, scale)


def wait_until_read(what, capture, where, log, scale):
    """Captures the window (capture() writes its picture and returns the file)
    until it reads as check_screen wants: the last repaint done. Fails with
    the last reading once one taken WAIT after the start still differs."""
    deadline = time.monotonic() + WAIT
    while True:
        taken = time.monotonic()
        try:
            return check_screen(what, capture(), where, log, scale)
        except Failure as failure:
            if taken > deadline:
                raise
            print(f"(not yet: {str(failure).splitlines()[0]})")
        time.sleep(0.05)
