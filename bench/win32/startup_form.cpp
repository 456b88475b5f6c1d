// The fair floor for the program's start-up: its form with no model behind
// it. The floor's window and memo showing the start-up log's four lines, and
// beside them the form's other eight controls at their places, with their
// texts and faces, the window's caption and icons, and the program's manifest
// (its common controls); nothing told to a screen reader, no start-up work of
// the program's own.

#include "dpi.h"
#include "floorwindow.h"
#include "texts.h"

#include <commctrl.h>

#include <string>
#include <string_view>

namespace {

std::wstring wide(std::string_view text)
{
    return std::wstring(text.begin(), text.end()); // ASCII
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    const INITCOMMONCONTROLSEX commonControls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&commonControls);
    const TFloorWindow floor = CreateFloorWindow(
        instance, QuitWithWindowProc, 11,
        L"   0    1000000      20000       200\r\n \r\nVersion: 30 Jan 16\r\nWelcome to zelk4");
    SetWindowTextW(floor.window, wide(texts::caption).c_str());
    const UINT dpi = systemDpi();
    const LOGFONTW message = messageFontForDpi(dpi);
    HFONT messageFont = CreateFontIndirectW(&message);
    struct Control {
        const wchar_t *windowClass;
        std::wstring text;
        DWORD style;
        int left, top, width, height;
        HFONT font;
    };
    constexpr DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
    constexpr DWORD label = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
    const Control others[] = {
        {WC_BUTTONW, wide(texts::form::buQuit), button, 488, 50, 75, 25, messageFont},
        {WC_BUTTONW, wide(texts::form::buDoYear), button, 10, 258, 155, 33, messageFont},
        {WC_STATICW, wide(texts::columnHeadings), label, 10, 57, 290, 13, floor.font},
        {WC_STATICW, wide(texts::form::laBM_def), label, 10, 40, 110, 13, floor.font},
        {WC_BUTTONW, wide(texts::form::buRestartSim), button, 184, 258, 155, 33, messageFont},
        {WC_STATICW, wide(texts::linkToTutorial), label, 8, 0, 400, 13, messageFont},
        {WC_STATICW, wide(texts::form::laClickToCopy), label | SS_NOTIFY, 10, 16, 230, 13, messageFont},
        {WC_BUTTONW, wide(texts::form::buCopyURL), button, 274, 21, 230, 19, messageFont},
    };
    for (const Control &control : others) {
        HWND made = CreateWindowExW(0, control.windowClass, control.text.c_str(),
                                    WS_CHILD | WS_VISIBLE | control.style, control.left, control.top,
                                    control.width, control.height, floor.window, nullptr, instance, nullptr);
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(control.font), FALSE);
    }
    HICON bigIcon = loadIconForSize(instance, L"IDI_ICON1", systemMetricForDpi(SM_CXICON, dpi));
    HICON smallIcon = loadIconForSize(instance, L"IDI_ICON1", systemMetricForDpi(SM_CXSMICON, dpi));
    SendMessageW(floor.window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    SendMessageW(floor.window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    ShowWindow(floor.window, showCommand);

    MSG queued;
    while (GetMessageW(&queued, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(floor.window, &queued)) {
            TranslateMessage(&queued);
            DispatchMessageW(&queued);
        }
    }
    DestroyIcon(smallIcon);
    DestroyIcon(bigIcon);
    DeleteObject(messageFont);
    DeleteObject(floor.font);
    return 0;
}
