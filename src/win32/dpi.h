#ifndef DPI_H
#define DPI_H

#include <windows.h>

// The display's DPI, for a program that starts on Windows Vista and later.
// What only Windows 8.1 or 10 has is looked up at run time, so that the exe
// imports none of it; where it is missing, the system's DPI stands for every
// window's, and figures are scaled from the system's.

// A figure of the form, given in 96-DPI pixels, at that DPI.
inline int scaled(int value, UINT dpi)
{
    return MulDiv(value, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

UINT systemDpi();
UINT windowDpi(HWND window);
int systemMetricForDpi(int index, UINT dpi);
LOGFONTW messageFontForDpi(UINT dpi);
// The frame around a client area of that size, at the place given.
RECT frameForDpi(POINT place, SIZE client, DWORD style, UINT dpi);
// The icon picture of that size, made from a larger one where none is.
HICON loadIconForSize(HINSTANCE instance, const wchar_t *name, int size);

#endif // DPI_H
