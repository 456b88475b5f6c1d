"""What the program shows a person, in every front end and on every desktop."""

CAPTION = "zelk4- framework for population dynamics model, and similar. Vers 30 Jan 16"
ADDRESS = "http://popdyn.example.org/lut/lt3Ng-1.htm"
LINK_TEXT = "See http://PopDyn.example.org/lut/lt3Ng-1.htm for sourcecode and tutorial"
COPY_TEXT = "(Click this to copy URL to your clipboard)"
HEADING = " Year   Grass BM   Rabbit BM   Fox BM"
BM_TEXT = '"BM": Biomass'
START_ROW = "   0    1000000      20000       200"
START_LOG = [START_ROW, " ", "Version: 30 Jan 16", "Welcome to zelk4"]
YEAR_ROWS = [
    "   1     999600      19970       199",
    "   2     999201      19941       198",
    "   3     998803      19912       197",
]
RESTART_NOTICE = [START_ROW, START_ROW, " ", "Simulation restarted...", " ", " "]


def model_rows(steps):
    """The rows of steps 1..steps after a restart, oldest first, computed as the model does."""
    grass, rabbits, foxes = 1000000, 20000, 200
    rows = []
    for year in range(1, steps + 1):
        grass, rabbits, foxes = (max(0, grass - 2 * rabbits // 100),
                                 max(0, rabbits - 15 * foxes // 100), 998 * foxes // 1000)
        rows.append(f"{min(year, 65535):4}{grass:11}{rabbits:11}{foxes:10}")
    return rows
