#ifndef ACCESSIBLE_H
#define ACCESSIBLE_H

#include "texts.h"

#include <windows.h>

#include <string>
#include <string_view>

// The answer to WM_GETOBJECT for a control whose screen reader is to be told
// the name and description given, beside all that Windows tells of the
// control by itself (Microsoft Active Accessibility, and UI Automation
// through it); 0 where the message asks for something else, for the control's
// own window procedure to answer. The texts are the program's constants: a
// screen reader may hold the object for longer than the control lives.
LRESULT answerScreenReader(HWND control, WPARAM wParam, LPARAM lParam, const texts::Accessible &accessible);

// From now until the control is destroyed, it answers WM_GETOBJECT so; its
// user data (GWLP_USERDATA) holds what it tells.
void describeToScreenReaders(HWND control, const texts::Accessible &accessible);

// Screen readers are handed the accessible objects through COM, which the
// window starts on its thread when a screen reader first asks or is first
// told something (and Windows' part for screen readers is loaded then, not
// at the program's start). Ends it there, once the window is gone: what a
// screen reader still holds of it is cut off.
void endComForScreenReaders();

// The window's object of the text to be spoken: an object identifier of the
// program's own, which are positive.
constexpr LONG spokenTextObject = 1;

// What a screen reader is to speak after a step, and the telling of it.
class TSpokenText
{
public:
    // Has a screen reader speak the text as news of the control (the log),
    // once it has said what it is saying, the focus left where it is. Windows
    // 10 1709 and later: UI Automation's notification of an item added, made
    // only while a client of UI Automation listens.
    // Earlier Windows: the change of a polite live region, the window's object
    // of the text, which answer() hands a screen reader that asks for it.
    void speakPolitely(HWND window, HWND control, std::string_view text);
    // The answer to the window's WM_GETOBJECT for that object; 0 where the
    // message asks for another.
    LRESULT answer(HWND window, WPARAM wParam, LPARAM lParam) const;

private:
    std::wstring text;
    bool markedLive = false;
};

#endif // ACCESSIBLE_H
