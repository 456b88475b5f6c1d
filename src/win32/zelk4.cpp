#include "zelk4u1.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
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
    // The window is gone.
    endComForScreenReaders();
    return static_cast<int>(message.wParam);
}
