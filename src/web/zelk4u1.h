#ifndef ZELK4U1_H
#define ZELK4U1_H

#include "foodchain.h"

#include <string_view>

// The main window: the food-chain model's report log and the buttons that
// drive it. The form itself is the page (zelk4u1.html), which binds its
// controls' events to the handlers below by name; its controls are reached
// through the page's own functions (form.js).
class Tzelk4f1
{
public:
    // Report log
    void AddToTopOfMemo(std::string_view sLineToAddL);
    void InitOnce();

    // Simulation, each with its row at the top of the log
    void InitToRestartSim();
    void DoYear();
    void ReportBiomasses();

    // Event handlers
    void FormActivate();
    void buDoYearClick();
    void buRestartSimClick();
    void buQuitClick();
    void buCopyURLClick();
    void laClickToCopyClick();

private:
    TFoodChain model;
};

// The program's main window.
extern Tzelk4f1 zelk4f1;

#endif // ZELK4U1_H
