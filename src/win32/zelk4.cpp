#include "zelk4u1.h"

#include <objbase.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // Screen readers are handed the controls' accessible objects through COM.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    Tzelk4f1 window(instance);
    zelk4f1 = &window;
    ShowWindow(window.Handle(), showCommand);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The dialog keys: Tab and Shift+Tab between the controls, Return and
        // Space on the focused button.
        if (!IsDialogMessageW(window.Handle(), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The window is gone: what a screen reader still holds of it is cut off here.
    if (com)
        CoUninitialize();
    return static_cast<int>(message.wParam);
}
