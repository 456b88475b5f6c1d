/*
 * Checks the food chain model through its report row, the one string in which year, grass, rabbits
 * and foxes can all be read. The expected rows are literal strings or are built by a helper from
 * the same padding function that the first test pins down, so a change in padding shows there too.
 * Models are restarted and then stepped year by year, and their rows compared after chosen numbers
 * of steps. The last test compares the fixed texts of the window.
 */
#include "foodchain.h"
#include "texts.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The widths 4, 11, 11 and 10 add up to the 36 characters of a row whose year has up to four
// digits.
std::string row(unsigned year, std::uint32_t grass, std::uint32_t rabbits, std::uint32_t foxes)
{
    return sLeftPadded(year, 4) + sLeftPadded(grass, 11) + sLeftPadded(rabbits, 11)
        + sLeftPadded(foxes, 10);
}

// A model restarted and stepped the given number of years.
TFoodChain afterSteps(int steps)
{
    TFoodChain model;
    model.InitToRestartSim();
    for (int step = 0; step < steps; ++step)
        model.DoYear();
    return model;
}

} // namespace

TEST_CASE("sLeftPadded right-justifies the digits and never cuts them")
{
    struct Case
    {
        std::uint32_t number;
        std::uint8_t width;
        std::string expected;
    };
    // The number 4294967295 is the largest of 32 bits and has 10 digits, so width 10 adds nothing
    // and width 255, the largest of 8 bits, adds 245 spaces.
    const std::vector<Case> cases = {
        {0, 4, "   0"},
        {200, 10, "       200"},
        {1000000, 11, "    1000000"},
        {4294967295u, 10, "4294967295"},
        {12345, 4, "12345"},
        {7, 0, "7"},
        {4294967295u, 255, std::string(245, ' ') + "4294967295"},
    };
    for (const Case &c : cases) {
        CAPTURE(c.number);
        CAPTURE(int{c.width});
        CHECK(sLeftPadded(c.number, c.width) == c.expected);
    }
}

TEST_CASE("a restart gives the starting row of 36 characters")
{
    const TFoodChain model = afterSteps(0);
    CHECK(model.sReportRow() == "   0    1000000      20000       200");
    CHECK(model.sReportRow().size() == 36);
}

TEST_CASE("each year gives the next figures, counted from the restart")
{
    struct Case
    {
        int steps;
        std::string expected;
        const char *what;
    };
    // From year 201, 2720 more years at 341 each take 927520 from 927567 and leave 47 in year
    // 2921; the next fall is larger than that, so year 2922 must show 0.
    const std::vector<Case> cases = {
        {1, row(1, 999600, 19970, 199), "first year"},
        {2, row(2, 999201, 19941, 198), "second year"},
        {3, row(3, 998803, 19912, 197), "third year"},
        {4, row(4, 998405, 19883, 196), "fourth year"},
        {5, row(5, 998008, 19854, 195), "fifth year"},
        {199, row(199, 928249, 17080, 1), "last fox"},
        {200, row(200, 927908, 17080, 0), "foxes gone"},
        {201, row(201, 927567, 17080, 0), "rabbits hold without foxes"},
        // Grass falls by 341 a year until it is eaten up; it stops at nothing.
        {2921, row(2921, 47, 17080, 0), "last grass"},
        {2922, row(2922, 0, 17080, 0), "grass eaten up, not wrapped around"},
        {2923, row(2923, 0, 17080, 0), "no grass stays none"},
    };
    for (const Case &c : cases) {
        CAPTURE(c.what);
        CHECK(afterSteps(c.steps).sReportRow() == c.expected);
    }
}

TEST_CASE("the year holds at its largest and the row then grows by a character")
{
    TFoodChain model = afterSteps(65534);
    CHECK(model.sReportRow().substr(0, 5) == "65534");
    model.DoYear();
    CHECK(model.sReportRow() == row(65535, 0, 17080, 0));
    model.DoYear();
    CHECK(model.sReportRow() == row(65535, 0, 17080, 0));
    // A five-digit year overflows its width of 4 uncut: 5 + 11 + 11 + 10 = 37.
    CHECK(model.sReportRow().size() == 37);
}

TEST_CASE("a restart sets figures and year back, whatever came before")
{
    // By year 3000 grass and foxes are at 0 and the rabbits at 17080, so no figure of the starting
    // row is left for the restart to lean on.
    TFoodChain model = afterSteps(3000);
    model.InitToRestartSim();
    CHECK(model.sReportRow() == "   0    1000000      20000       200");
    model.DoYear();
    CHECK(model.sReportRow() == row(1, 999600, 19970, 199));
}

TEST_CASE("a model that was never restarted has nothing to lose")
{
    TFoodChain model;
    CHECK(model.sReportRow() == row(0, 0, 0, 0));
    model.DoYear();
    CHECK(model.sReportRow() == row(1, 0, 0, 0));
}

TEST_CASE("the texts the window shows")
{
    CHECK(texts::caption == "zelk4- framework for population dynamics model, and similar. Vers 30 Jan 16");
    CHECK(texts::version == "Version: 30 Jan 16");
    CHECK(texts::columnHeadings.size() == 37);
    // The shown address is the copied one, with the host's two capitals.
    const std::string_view shown = texts::linkToTutorial.substr(4, texts::tutorialAddress.size());
    CHECK(texts::linkToTutorial.substr(0, 4) == "See ");
    CHECK(shown == "http://PopDyn.example.org/lut/lt3Ng-1.htm");
    CHECK(texts::linkToTutorial.substr(4 + shown.size()) == " for sourcecode and tutorial");
    CHECK(texts::tutorialAddress == "http://popdyn.example.org/lut/lt3Ng-1.htm");
}
