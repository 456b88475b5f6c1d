#ifndef FLOORWINDOW_H
#define FLOORWINDOW_H

#include <windows.h>

// The floor the program is measured against: a window of the program's client
// size holding one bare memo, at the program's memo's place, with its styles
// and font, and nothing else.
struct TFloorWindow {
    HWND window = nullptr;
    HWND memo = nullptr;
    HFONT font = nullptr;
};

// A start-up floor's window procedure: its process ends with its window.
inline LRESULT CALLBACK QuitWithWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

inline TFloorWindow CreateFloorWindow(HINSTANCE instance, WNDPROC windowProc, int left,
                                      const wchar_t *text)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = L"zelk4floor";
    RegisterClassW(&windowClass);
    RECT frame = {0, 0, 573, 302};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);

    TFloorWindow floor;
    floor.window = CreateWindowW(L"zelk4floor", L"floor", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                 left, 74, frame.right - frame.left, frame.bottom - frame.top,
                                 nullptr, nullptr, instance, nullptr);
    floor.memo = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", text,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                                     ES_AUTOVSCROLL | ES_WANTRETURN,
                                 10, 93, 553, 149, floor.window, nullptr, instance, nullptr);
    floor.font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DRAFT_QUALITY,
                             FIXED_PITCH | FF_MODERN, L"Courier New");
    SendMessageW(floor.memo, WM_SETFONT, reinterpret_cast<WPARAM>(floor.font), FALSE);
    SendMessageW(floor.memo, EM_SETLIMITTEXT, 0, 0);
    return floor;
}

#endif // FLOORWINDOW_H
