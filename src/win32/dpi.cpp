#include "dpi.h"

#include "lookup.h"

UINT systemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

// GetDpiForWindow: Windows 10 1607 on.
UINT windowDpi(HWND window)
{
    static const auto getDpiForWindow = lookUp<decltype(&GetDpiForWindow)>(L"user32.dll", "GetDpiForWindow");
    return getDpiForWindow ? getDpiForWindow(window) : systemDpi();
}

// GetSystemMetricsForDpi: Windows 10 1607 on.
int systemMetricForDpi(int index, UINT dpi)
{
    static const auto getSystemMetricsForDpi =
        lookUp<decltype(&GetSystemMetricsForDpi)>(L"user32.dll", "GetSystemMetricsForDpi");
    if (getSystemMetricsForDpi)
        return getSystemMetricsForDpi(index, dpi);
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(systemDpi()));
}

// SystemParametersInfoForDpi: Windows 10 1607 on.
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

// AdjustWindowRectExForDpi: Windows 10 1607 on. Before it, a window's frame
// is drawn at the system's DPI on every monitor, as AdjustWindowRectEx
// measures it.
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

namespace {

// An icon group resource: a header and one entry per picture.
#pragma pack(push, 2)
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct IconGroupEntry {
    BYTE width; // 0 for 256
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

const void *resourceData(HINSTANCE instance, const wchar_t *name, const wchar_t *type, DWORD &bytes)
{
    HRSRC resource = FindResourceW(instance, name, type);
    HGLOBAL loaded = resource ? LoadResource(instance, resource) : nullptr;
    bytes = resource ? SizeofResource(instance, resource) : 0;
    return loaded ? LockResource(loaded) : nullptr;
}

// A picture at least as large as wanted beats a smaller one; of two such,
// the smaller; of two smaller ones, the larger.
bool servesBetter(int width, int otherWidth, int size)
{
    if ((width >= size) != (otherWidth >= size))
        return width >= size;
    return width >= size ? width < otherWidth : width > otherWidth;
}

} // namespace

// The smallest picture at least that large, scaled down to it. LoadImage
// enlarges a smaller picture where its size is nearer, and so does Wine's
// LoadIconWithScaleDown.
HICON loadIconForSize(HINSTANCE instance, const wchar_t *name, int size)
{
    DWORD bytes = 0;
    const auto *header = static_cast<const IconGroupHeader *>(resourceData(instance, name, RT_GROUP_ICON, bytes));
    if (!header)
        return nullptr;
    const auto *entries = reinterpret_cast<const IconGroupEntry *>(header + 1);
    const auto width = [](const IconGroupEntry &entry) { return entry.width ? entry.width : 256; };
    const IconGroupEntry *best = nullptr;
    for (const IconGroupEntry *entry = entries; entry != entries + header->count; ++entry) {
        if (!best || servesBetter(width(*entry), width(*best), size))
            best = entry;
    }
    if (!best)
        return nullptr;
    const void *picture = resourceData(instance, MAKEINTRESOURCEW(best->id), RT_ICON, bytes);
    return picture ? CreateIconFromResourceEx(static_cast<PBYTE>(const_cast<void *>(picture)), bytes, TRUE,
                                              0x00030000, size, size, LR_DEFAULTCOLOR)
                   : nullptr;
}
