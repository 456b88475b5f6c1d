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

} // namespace texts

#endif // TEXTS_H
