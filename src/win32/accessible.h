#ifndef ACCESSIBLE_H
#define ACCESSIBLE_H

#include "texts.h"

#include <windows.h>

// From now until the control is destroyed, a screen reader that asks for its
// accessible object (Microsoft Active Accessibility, and UI Automation through
// it) is told the name and description given, beside all that Windows tells
// of the control by itself. The texts are the program's constants: a screen
// reader may hold the object for longer than the control lives.
void describeToScreenReaders(HWND control, const texts::Accessible &accessible);

#endif // ACCESSIBLE_H
