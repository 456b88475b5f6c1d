#ifndef ACCESSIBLE_H
#define ACCESSIBLE_H

#include "texts.h"

#include <windows.h>

// The answer to WM_GETOBJECT for a control whose screen reader is to be told
// the name and description given, beside all that Windows tells of the
// control by itself (Microsoft Active Accessibility, and UI Automation
// through it); 0 where the message asks for something else, for the control's
// own window procedure to answer. The texts are the program's constants: a
// screen reader may hold the object for longer than the control lives.
LRESULT answerScreenReader(HWND control, WPARAM wParam, LPARAM lParam, const texts::Accessible &accessible);

// From now until the control is destroyed, it answers WM_GETOBJECT so.
void describeToScreenReaders(HWND control, const texts::Accessible &accessible);

#endif // ACCESSIBLE_H
