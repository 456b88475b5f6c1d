#include "dpi.h"

#include <commctrl.h>

namespace {

// A function of a DLL the program already has loaded, or null where this
// Windows has none of that name.
template <typename Function>
Function lookUp(const wchar_t *module, const char *name)
{
    HMODULE loaded = GetModuleHandleW(module);
    // Through a pointer to a function of no arguments, as GCC wants a
    // FARPROC cast to another function type.
    return loaded ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(loaded, name)))
                  : nullptr;
}

} // namespace

UINT systemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

// Windows 10 1607
UINT windowDpi(HWND window)
{
    static const auto getDpiForWindow = lookUp<decltype(&GetDpiForWindow)>(L"user32.dll", "GetDpiForWindow");
    return getDpiForWindow ? getDpiForWindow(window) : systemDpi();
}

// Windows 10 1607
int systemMetricForDpi(int index, UINT dpi)
{
    static const auto getSystemMetricsForDpi =
        lookUp<decltype(&GetSystemMetricsForDpi)>(L"user32.dll", "GetSystemMetricsForDpi");
    if (getSystemMetricsForDpi)
        return getSystemMetricsForDpi(index, dpi);
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(systemDpi()));
}

// Windows 10 1607
LOGFONTW messageFontForDpi(UINT dpi)
{
    static const auto systemParametersInfoForDpi =
        lookUp<decltype(&SystemParametersInfoForDpi)>(L"user32.dll", "SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (systemParametersInfoForDpi) {
        systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi);
    } else {
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        LONG &height = metrics.lfMessageFont.lfHeight;
        height = MulDiv(height, static_cast<int>(dpi), static_cast<int>(systemDpi()));
    }
    return metrics.lfMessageFont;
}

// Windows 10 1607. Before it, a window's frame is drawn at the system's DPI
// on every monitor, as AdjustWindowRectEx measures it.
RECT frameForDpi(POINT place, SIZE client, DWORD style, UINT dpi)
{
    static const auto adjustWindowRectExForDpi =
        lookUp<decltype(&AdjustWindowRectExForDpi)>(L"user32.dll", "AdjustWindowRectExForDpi");
    RECT frame{0, 0, client.cx, client.cy};
    if (adjustWindowRectExForDpi)
        adjustWindowRectExForDpi(&frame, style, FALSE, 0, dpi);
    else
        AdjustWindowRectEx(&frame, style, FALSE, 0);
    OffsetRect(&frame, place.x - frame.left, place.y - frame.top);
    return frame;
}

// Common Controls 6 on Vista has LoadIconWithScaleDown, which MinGW's import
// library lacks; LoadImage may enlarge a smaller picture instead.
HICON loadIconForSize(HINSTANCE instance, const wchar_t *name, int size)
{
    static const auto loadIconWithScaleDown =
        lookUp<decltype(&LoadIconWithScaleDown)>(L"comctl32.dll", "LoadIconWithScaleDown");
    HICON icon = nullptr;
    if (loadIconWithScaleDown && SUCCEEDED(loadIconWithScaleDown(instance, name, size, size, &icon)))
        return icon;
    return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, size, size, 0));
}
