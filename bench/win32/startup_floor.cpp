// The floor for the program's start-up: the bare memo's window, showing the
// same four lines as the program's start-up log.

#include "floorwindow.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    const TFloorWindow floor = CreateFloorWindow(
        instance, QuitWithWindowProc, 11,
        L"   0    1000000      20000       200\r\n \r\nVersion: 30 Jan 16\r\nWelcome to zelk4");
    ShowWindow(floor.window, showCommand);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DeleteObject(floor.font);
    return 0;
}
