#ifndef TEXTS_H
#define TEXTS_H

#include <string_view>

// The program's own texts, the same in every front end. All plain ASCII.
namespace texts {

#define ZELK4_VERS "30 Jan 16"
inline constexpr std::string_view vers = ZELK4_VERS;
inline constexpr std::string_view caption =
    "zelk4- framework for population dynamics model, and similar. Vers " ZELK4_VERS;
inline constexpr std::string_view applicationTitle = "zelk4";

// The log's greeting, written from the bottom up, and its column heading.
inline constexpr std::string_view welcome = "Welcome to zelk4";
inline constexpr std::string_view version = "Version: " ZELK4_VERS;
inline constexpr std::string_view blankLine = " ";
inline constexpr std::string_view columnHeadings = " Year   Grass BM   Rabbit BM   Fox BM";
inline constexpr std::string_view restartNotice = "Simulation restarted...";
#undef ZELK4_VERS

// The label shows the host with capitals; the clipboard gets it in lower case.
inline constexpr std::string_view tutorialAddress = "http://popdyn.example.org/lut/lt3Ng-1.htm";
inline constexpr std::string_view linkToTutorial =
    "See http://PopDyn.example.org/lut/lt3Ng-1.htm for sourcecode and tutorial";

// The controls' own texts, named as the controls are.
namespace form {
inline constexpr std::string_view buQuit = "Quit";
inline constexpr std::string_view buDoYear = "Go forward one year";
inline constexpr std::string_view laBM_def = "\"BM\": Biomass";
inline constexpr std::string_view buRestartSim = "Restart Simulation";
inline constexpr std::string_view laClickToCopy = "(Click this to copy URL to your clipboard)";
inline constexpr std::string_view buCopyURL = laClickToCopy;
} // namespace form

// A browser may refuse to close a page the user opened: the run then ends
// in the page, which says so.
inline constexpr std::string_view ended = "zelk4 has ended. To start it again, reload this page.";

// What a screen reader is told of a control beyond what it shows: a name
// where its text does not say what it is (empty: its text names it), and what
// it does or holds. Named as the controls are.
struct Accessible {
    std::string_view name;
    std::string_view description;
};
namespace accessible {
inline constexpr Accessible buQuit{{}, "Ends the program"};
inline constexpr Accessible meReportData{
    "Report log",
    "One row of figures per simulated year, the newest at the top. The columns are the year, then the "
    "biomass of grass, of rabbits and of foxes."};
inline constexpr Accessible buDoYear{
    {}, "Steps the model one simulated year and writes its row at the top of the report log"};
inline constexpr Accessible laMemoColHeadings{{}, "Column headings of the report log"};
inline constexpr Accessible buRestartSim{
    {}, "Sets the model back to its starting figures and writes them at the top of the report log"};
inline constexpr Accessible laClickToCopy{{}, "Copies the tutorial page's address to the clipboard when clicked"};
inline constexpr Accessible buCopyURL{{}, "Copies the tutorial page's address to the clipboard"};
} // namespace accessible

} // namespace texts

#endif // TEXTS_H
