// The fair floor for the program's start-up: its form with no model behind
// it. The same nine controls at their places, with their texts, the two
// faces, the window's icons and the program's manifest (its common controls),
// the log holding the start-up log's four lines; nothing told to a screen
// reader, no start-up work of the program's own.

#include "dpi.h"
#include "texts.h"

#include <commctrl.h>

#include <string>
#include <string_view>

namespace {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring wide(std::string_view text)
{
    return std::wstring(text.begin(), text.end()); // ASCII
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    const UINT dpi = systemDpi();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"zelk4form";
    RegisterClassExW(&windowClass);
    constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const RECT frame = frameForDpi(POINT{11, 74}, SIZE{573, 302}, style, dpi);
    HWND window = CreateWindowExW(0, L"zelk4form", wide(texts::caption).c_str(), style, frame.left, frame.top,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  instance, nullptr);
    const LOGFONTW message = messageFontForDpi(dpi);
    HFONT messageFont = CreateFontIndirectW(&message);
    HFONT reportFont = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DRAFT_QUALITY,
                                   FIXED_PITCH | FF_MODERN, L"Courier New");
    struct Control {
        const wchar_t *windowClass;
        std::wstring text;
        DWORD style, exStyle;
        int left, top, width, height;
        HFONT font;
    };
    constexpr DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
    constexpr DWORD label = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
    const Control form[] = {
        {WC_BUTTONW, wide(texts::form::buQuit), button, 0, 488, 50, 75, 25, messageFont},
        {WC_EDITW, L"   0    1000000      20000       200\r\n \r\nVersion: 30 Jan 16\r\nWelcome to zelk4",
         WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, WS_EX_CLIENTEDGE, 10, 93, 553, 149, reportFont},
        {WC_BUTTONW, wide(texts::form::buDoYear), button, 0, 10, 258, 155, 33, messageFont},
        {WC_STATICW, wide(texts::columnHeadings), label, 0, 10, 57, 290, 13, reportFont},
        {WC_STATICW, wide(texts::form::laBM_def), label, 0, 10, 40, 110, 13, reportFont},
        {WC_BUTTONW, wide(texts::form::buRestartSim), button, 0, 184, 258, 155, 33, messageFont},
        {WC_STATICW, wide(texts::linkToTutorial), label, 0, 8, 0, 400, 13, messageFont},
        {WC_STATICW, wide(texts::form::laClickToCopy), label | SS_NOTIFY, 0, 10, 16, 230, 13, messageFont},
        {WC_BUTTONW, wide(texts::form::buCopyURL), button, 0, 274, 21, 230, 19, messageFont},
    };
    for (const Control &control : form) {
        HWND made = CreateWindowExW(control.exStyle, control.windowClass,
                                    control.text.c_str(), WS_CHILD | WS_VISIBLE | control.style,
                                    scaled(control.left, dpi), scaled(control.top, dpi),
                                    scaled(control.width, dpi), scaled(control.height, dpi), window, nullptr,
                                    instance, nullptr);
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(control.font), FALSE);
    }
    HICON bigIcon = loadIconForSize(instance, L"IDI_ICON1", systemMetricForDpi(SM_CXICON, dpi));
    HICON smallIcon = loadIconForSize(instance, L"IDI_ICON1", systemMetricForDpi(SM_CXSMICON, dpi));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    ShowWindow(window, showCommand);

    MSG queued;
    while (GetMessageW(&queued, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &queued)) {
            TranslateMessage(&queued);
            DispatchMessageW(&queued);
        }
    }
    DestroyIcon(smallIcon);
    DestroyIcon(bigIcon);
    DeleteObject(reportFont);
    DeleteObject(messageFont);
    return 0;
}
