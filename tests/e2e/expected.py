"""What the program shows a person, in every front end and on every desktop."""

CAPTION = "zelk4- framework for population dynamics model, and similar. Vers 30 Jan 16"
ADDRESS = "http://popdyn.example.org/lut/lt3Ng-1.htm"
LINK_TEXT = "See http://PopDyn.example.org/lut/lt3Ng-1.htm for sourcecode and tutorial"
COPY_TEXT = "(Click this to copy URL to your clipboard)"
HEADING = " Year   Grass BM   Rabbit BM   Fox BM"
BM_TEXT = '"BM": Biomass'
LOG_NAME = "Report log"
# What a screen reader is told of each control, in the order the form holds
# them: its kind, its name, and its description ("" where it has none). The
# log is named for what it is; the rest by their texts.
SCREEN_READER = [
    ("button", "Quit", "Ends the program"),
    ("text", LOG_NAME, "One row of figures per simulated year, the newest at the top. The columns are "
                       "the year, then the biomass of grass, of rabbits and of foxes."),
    ("button", "Go forward one year",
     "Steps the model one simulated year and writes its row at the top of the report log"),
    ("label", HEADING, "Column headings of the report log"),
    ("label", BM_TEXT, ""),
    ("button", "Restart Simulation",
     "Sets the model back to its starting figures and writes them at the top of the report log"),
    ("label", LINK_TEXT, ""),
    ("label", COPY_TEXT, "Copies the tutorial page's address to the clipboard when clicked"),
    ("button", COPY_TEXT, "Copies the tutorial page's address to the clipboard"),
]
START_ROW = "   0    1000000      20000       200"
START_LOG = [START_ROW, " ", "Version: 30 Jan 16", "Welcome to zelk4"]
YEAR_ROWS = [
    "   1     999600      19970       199",
    "   2     999201      19941       198",
    "   3     998803      19912       197",
]
RESTART_NOTICE = [START_ROW, START_ROW, " ", "Simulation restarted...", " ", " "]
# What a screen reader speaks after a restart; after a step, the new row as it stands.
SPOKEN_AFTER_RESTART = "Simulation restarted... " + START_ROW
# The controls that take the focus, in their Tab order, from Quit, which has it at start.
TAB_ORDER = ["Quit", LOG_NAME, "Go forward one year", "Restart Simulation", COPY_TEXT]
# The browser edition, where a page the user opened cannot close itself: what
# it shows once Quit has ended the run.
ENDED_NOTICE = "zelk4 has ended. To start it again, reload this page."


def model_rows(steps):
    """The rows of steps 1..steps after a restart, oldest first, computed as the model does."""
    grass, rabbits, foxes = 1000000, 20000, 200
    rows = []
    for year in range(1, steps + 1):
        grass, rabbits, foxes = (max(0, grass - 2 * rabbits // 100),
                                 max(0, rabbits - 15 * foxes // 100), 998 * foxes // 1000)
        rows.append(f"{min(year, 65535):4}{grass:11}{rabbits:11}{foxes:10}")
    return rows


def log_after(steps):
    """The log after start-up and steps years, newest row at the top."""
    return model_rows(steps)[::-1] + START_LOG
