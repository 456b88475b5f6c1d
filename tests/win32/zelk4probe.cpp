// Looks at the running zelk4's main window from outside, as another Windows
// program can, and prints what it finds as one JSON object: the window's
// caption, frame and client area, which control holds the focus, and each
// child control's class, identifier, text and place in the client area.
// The memo's text comes whole, through WM_GETTEXT. For a one-line text the
// probe also gives the size it takes in each of the form's two fonts (the
// system's message font, and Courier New at 13 px character height), so that
// a test can tell whether a control can show its text in full: another
// process's font handles cannot be read from outside.
//
//     zelk4probe.exe        prints the object; exits 1 if no window is found
//
// Texts are read with SendMessageTimeoutW: a plain SendMessage would wait
// for ever on a program that is busy or stuck.

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr UINT answerTimeoutMs = 5000;

std::string utf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

std::string quoted(std::wstring_view text)
{
    std::string out = "\"";
    for (const char c : utf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string rectangle(const RECT &r)
{
    char text[64];
    std::snprintf(text, sizeof text, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right - r.left,
                  r.bottom - r.top);
    return text;
}

std::wstring className(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// Returns false if the window did not answer in time.
bool windowText(HWND window, std::wstring &text)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, answerTimeoutMs,
                             &length))
        return false;
    text.assign(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, answerTimeoutMs, &copied))
        return false;
    text.resize(copied);
    return true;
}

struct TFormFonts {
    HFONT message;
    HFONT courierNew;
};

TFormFonts formFonts()
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    return {CreateFontIndirectW(&metrics.lfMessageFont),
            CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DRAFT_QUALITY,
                        FIXED_PITCH | FF_MODERN, L"Courier New")};
}

std::string textSize(HDC dc, HFONT font, std::wstring_view text)
{
    SelectObject(dc, font);
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    char extent[32];
    std::snprintf(extent, sizeof extent, "[%ld, %ld]", size.cx, size.cy);
    return extent;
}

BOOL CALLBACK findMainWindow(HWND window, LPARAM found)
{
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    if (className(window) == L"Tzelk4f1" || std::wstring_view(caption).starts_with(L"zelk4- ")) {
        *reinterpret_cast<HWND *>(found) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK collectChild(HWND child, LPARAM children)
{
    // Only the window's own controls, not their inner windows.
    if (GetAncestor(child, GA_PARENT) == GetAncestor(child, GA_ROOT))
        reinterpret_cast<std::vector<HWND> *>(children)->push_back(child);
    return TRUE;
}

} // namespace

int main()
{
    HWND window = nullptr;
    EnumWindows(findMainWindow, reinterpret_cast<LPARAM>(&window));
    if (!window) {
        std::fputs("no zelk4 window\n", stderr);
        return 1;
    }

    GUITHREADINFO thread = {};
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);

    std::wstring caption;
    if (!windowText(window, caption)) {
        std::fputs("the zelk4 window does not answer\n", stderr);
        return 1;
    }
    RECT frame, client;
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT *>(&client), 2);

    std::string out = "{\"class\": " + quoted(className(window)) + ", \"caption\": " +
                      quoted(caption) + ",\n \"frame\": " + rectangle(frame) +
                      ", \"client\": " + rectangle(client) +
                      ", \"active\": " + (thread.hwndActive == window ? "true" : "false") +
                      ", \"iconic\": " + (IsIconic(window) ? "true" : "false") +
                      ",\n \"controls\": [";

    std::vector<HWND> children;
    EnumChildWindows(window, collectChild, reinterpret_cast<LPARAM>(&children));
    const TFormFonts fonts = formFonts();
    HDC dc = GetDC(nullptr);
    const char *separator = "\n  ";
    for (HWND child : children) {
        std::wstring text;
        if (!windowText(child, text)) {
            std::fputs("a control does not answer\n", stderr);
            return 1;
        }
        RECT place;
        GetWindowRect(child, &place);
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT *>(&place), 2);
        out += separator;
        out += "{\"class\": " + quoted(className(child)) +
               ", \"id\": " + std::to_string(GetDlgCtrlID(child)) +
               ", \"rect\": " + rectangle(place) +
               ", \"visible\": " + (IsWindowVisible(child) ? "true" : "false") +
               ", \"focus\": " + (thread.hwndFocus == child ? "true" : "false") +
               ", \"text\": " + quoted(text);
        if (text.find(L'\n') == std::wstring::npos)
            out += ", \"messageFontSize\": " + textSize(dc, fonts.message, text) +
                   ", \"courierNewSize\": " + textSize(dc, fonts.courierNew, text);
        out += "}";
        separator = ",\n  ";
    }
    out += "]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
