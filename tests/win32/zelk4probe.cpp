// Looks at the running zelk4's main window from outside, as another Windows
// program can, and prints what it finds as one JSON object: the window's
// caption, frame and client area, which control holds the focus, and each
// child control's class, identifier, text and place in the client area;
// the window's DPI and DPI awareness; of the memo, its first line in view,
// its selection and the character at its caret; and the class of the
// clipboard's owner, and whether some window holds the clipboard open.
// The memo's text comes whole, through WM_GETTEXT. For a one-line text the
// probe also gives the size it takes in each of the form's two fonts at the
// window's DPI (the system's message font for that DPI, and Courier New at
// 13 px character height at 96 DPI), so that a test can tell whether a control
// can show its text in full: another process's font handles cannot be read
// from outside.
//
//     zelk4probe.exe [DPI]  prints the object, measuring the texts at DPI
//                           rather than the window's; exits 1 if no window is found
//     zelk4probe.exe --dpi-changed FROM TO
//                           tells the window its DPI changed from FROM to TO, as
//                           Windows does when it moves to another monitor: the
//                           suggested frame keeps its top-left corner and the
//                           client area's size scaled by TO / FROM
//     zelk4probe.exe --copy TARGET TEXT
//                           copies TEXT as another Windows program would, in the
//                           format that Wine offers X as TARGET: HTML Format for
//                           "text/html", else Unicode text; exits 2 while another
//                           window holds the clipboard open
//     zelk4probe.exe --accessible
//                           prints what a screen reader is told of the window and
//                           of each control, asking as one does: the client area's
//                           accessible object (AccessibleObjectFromWindow), then its
//                           name, description, role (and the role's text), value and
//                           state bits; of the window also its number of children.
//                           A text that the object does not give is null.
//     zelk4probe.exe --spoken
//                           listens, as a screen reader does, for what the window
//                           has spoken where Windows has no UI Automation
//                           notifications: each change of a live region of the
//                           window's process (EVENT_OBJECT_LIVEREGIONCHANGED), whose
//                           object it asks for its name, role and state. Prints first
//                           whether this Windows has those notifications (which the
//                           window then uses instead), then one object a line for
//                           each change as it comes, until the window is gone.
//
// Texts are read with SendMessageTimeoutW: a plain SendMessage would wait
// for ever on a program that is busy or stuck.

#include <windows.h>

#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace {

// How long the window may take to answer a message: five seconds, times the
// tests' time scale where they run emulated and everything takes longer.
// Without SMTO_ABORTIFHUNG: Wine counts a window hung once its thread has
// not looked at its messages for five seconds, which an emulated program
// busy with the last keys may not have done, and yet it answers.
const UINT answerTimeoutMs = [] {
    wchar_t scale[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"ZELK4_TEST_TIME_SCALE", scale, 16);
    const double factor = length > 0 && length < 16 ? std::wcstod(scale, nullptr) : 1.0;
    return static_cast<UINT>(5000 * std::max(factor, 1.0));
}();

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
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, answerTimeoutMs,
                             &length))
        return false;
    text.assign(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                             SMTO_NORMAL, answerTimeoutMs, &copied))
        return false;
    text.resize(copied);
    return true;
}

struct TFormFonts {
    HFONT message;
    HFONT courierNew;
};

TFormFonts formFonts(UINT dpi)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    return {CreateFontIndirectW(&metrics.lfMessageFont),
            CreateFontW(-MulDiv(13, static_cast<int>(dpi), 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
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

// The memo's view and selection, and the character the caret stands before
// (-1 where the caret is elsewhere or out of view).
std::string memoState(HWND memo, const GUITHREADINFO &thread)
{
    DWORD_PTR firstLine = 0, selection = 0, caret = static_cast<DWORD_PTR>(-1);
    SendMessageTimeoutW(memo, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_NORMAL, answerTimeoutMs, &firstLine);
    SendMessageTimeoutW(memo, EM_GETSEL, 0, 0, SMTO_NORMAL, answerTimeoutMs, &selection);
    if (thread.hwndCaret == memo)
        SendMessageTimeoutW(memo, EM_CHARFROMPOS, 0, MAKELPARAM(thread.rcCaret.left, thread.rcCaret.top),
                            SMTO_NORMAL, answerTimeoutMs, &caret);
    char text[96];
    std::snprintf(text, sizeof text, ", \"firstLine\": %d, \"selection\": [%d, %d], \"caret\": %d",
                  static_cast<int>(firstLine), LOWORD(selection), HIWORD(selection),
                  caret == static_cast<DWORD_PTR>(-1) ? -1 : static_cast<int>(LOWORD(caret)));
    return text;
}

// A text the accessible object gives (which its caller frees), or null.
template <typename Question> std::string accessibleText(Question ask)
{
    BSTR text = nullptr;
    const HRESULT status = ask(&text);
    const std::string shown = SUCCEEDED(status) && text ? quoted(std::wstring_view(text, SysStringLen(text))) : "null";
    SysFreeString(text);
    return shown;
}

// What a screen reader is told of one window's client area.
std::string accessibleObject(HWND window)
{
    std::string out = "{\"class\": " + quoted(className(window)) + ", \"id\": " +
                      std::to_string(GetDlgCtrlID(window));
    IAccessible *accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void **>(&accessible))))
        return out + ", \"accessible\": false}";
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    out += ", \"name\": " + accessibleText([&](BSTR *name) { return accessible->get_accName(self, name); });
    out += ", \"description\": " +
           accessibleText([&](BSTR *description) { return accessible->get_accDescription(self, description); });
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    if (SUCCEEDED(accessible->get_accRole(self, &role)) && role.vt == VT_I4) {
        wchar_t roleText[64] = {};
        GetRoleTextW(static_cast<DWORD>(role.lVal), roleText, 64);
        out += ", \"role\": " + std::to_string(role.lVal) + ", \"roleText\": " + quoted(roleText);
    }
    VariantClear(&role);
    if (SUCCEEDED(accessible->get_accState(self, &state)) && state.vt == VT_I4)
        out += ", \"state\": " + std::to_string(state.lVal);
    VariantClear(&state);
    out += ", \"value\": " + accessibleText([&](BSTR *value) { return accessible->get_accValue(self, value); });
    if (GetAncestor(window, GA_PARENT) == GetDesktopWindow()) {
        LONG children = 0;
        if (SUCCEEDED(accessible->get_accChildCount(&children)))
            out += ", \"children\": " + std::to_string(children);
    }
    accessible->Release();
    return out + "}";
}

int printAccessible(HWND window)
{
    // The objects come from the program through COM.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    std::string out = "{\"window\": " + accessibleObject(window) + ",\n \"controls\": [";
    std::vector<HWND> children;
    EnumChildWindows(window, collectChild, reinterpret_cast<LPARAM>(&children));
    const char *separator = "\n  ";
    for (HWND child : children) {
        out += separator + accessibleObject(child);
        separator = ",\n  ";
    }
    out += "]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    CoUninitialize();
    return 0;
}

void printLine(const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

void CALLBACK liveRegionChanged(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    std::string out = "{\"class\": " + quoted(className(window)) + ", \"object\": " + std::to_string(object) +
                      ", \"child\": " + std::to_string(child);
    IAccessible *accessible = nullptr;
    VARIANT item;
    VariantInit(&item);
    if (FAILED(AccessibleObjectFromEvent(window, static_cast<DWORD>(object), static_cast<DWORD>(child), &accessible,
                                         &item))) {
        printLine(out + ", \"accessible\": false}");
        return;
    }
    out += ", \"name\": " + accessibleText([&](BSTR *name) { return accessible->get_accName(item, name); });
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    if (SUCCEEDED(accessible->get_accRole(item, &role)) && role.vt == VT_I4)
        out += ", \"role\": " + std::to_string(role.lVal);
    if (SUCCEEDED(accessible->get_accState(item, &state)) && state.vt == VT_I4)
        out += ", \"state\": " + std::to_string(state.lVal);
    VariantClear(&role);
    VariantClear(&state);
    VariantClear(&item);
    accessible->Release();
    printLine(out + "}");
}

bool hasNotifications()
{
    wchar_t path[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    const std::wstring core = std::wstring(path, length) + L"\\uiautomationcore.dll";
    HMODULE loaded = length ? LoadLibraryW(core.c_str()) : nullptr;
    return loaded && GetProcAddress(loaded, "UiaRaiseNotificationEvent");
}

int listenForSpoken(HWND window)
{
    // The objects come from the program through COM.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_LIVEREGIONCHANGED, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr,
                                         liveRegionChanged, process, 0, WINEVENT_OUTOFCONTEXT);
    if (!hook) {
        std::fprintf(stderr, "no event hook: error %lu\n", GetLastError());
        return 1;
    }
    printLine(std::string("{\"notifications\": ") + (hasNotifications() ? "true" : "false") + "}");
    // The events come as messages; the window is looked for now and then.
    SetTimer(nullptr, 0, 200, nullptr);
    MSG message;
    while (IsWindow(window) && GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    UnhookWinEvent(hook);
    CoUninitialize();
    return 0;
}

int sendDpiChanged(HWND window, UINT from, UINT to)
{
    RECT frame, client;
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    const int fromDpi = static_cast<int>(from), toDpi = static_cast<int>(to);
    const int width = MulDiv(client.right, toDpi, fromDpi) + (frame.right - frame.left) - client.right;
    const int height = MulDiv(client.bottom, toDpi, fromDpi) + (frame.bottom - frame.top) - client.bottom;
    const RECT suggested = {frame.left, frame.top, frame.left + width, frame.top + height};
    // Wine hands this message's rectangle to another process as the bare
    // pointer: the rectangle goes into the program's own memory.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    HANDLE target = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process);
    void *remote = target ? VirtualAllocEx(target, nullptr, sizeof suggested, MEM_COMMIT, PAGE_READWRITE) : nullptr;
    DWORD_PTR result = 0;
    const bool sent = remote && WriteProcessMemory(target, remote, &suggested, sizeof suggested, nullptr) &&
                      SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(remote),
                                          SMTO_NORMAL, answerTimeoutMs, &result);
    if (!sent)
        std::fprintf(stderr, "WM_DPICHANGED not sent: error %lu\n", GetLastError());
    if (remote)
        VirtualFreeEx(target, remote, 0, MEM_RELEASE);
    if (target)
        CloseHandle(target);
    return sent ? 0 : 1;
}

// Windows' HTML clipboard format: a header of byte offsets into itself, then
// the page, whose fragment is what was copied.
std::string htmlFormat(std::string_view fragment)
{
    constexpr char header[] = "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\n"
                              "StartFragment:%010zu\r\nEndFragment:%010zu\r\n";
    constexpr std::string_view before = "<html><body><!--StartFragment-->", after = "<!--EndFragment--></body></html>";
    const size_t startHtml = static_cast<size_t>(std::snprintf(nullptr, 0, header, size_t{}, size_t{}, size_t{}, size_t{}));
    const size_t startFragment = startHtml + before.size(), endFragment = startFragment + fragment.size();
    const size_t endHtml = endFragment + after.size();
    std::string text(startHtml, '\0');
    std::snprintf(text.data(), startHtml + 1, header, startHtml, endHtml, startFragment, endFragment);
    return text.append(before).append(fragment).append(after);
}

int copy(std::string_view target, std::string_view text)
{
    UINT format = CF_UNICODETEXT;
    std::string bytes;
    if (target == "text/html") {
        format = RegisterClipboardFormatW(L"HTML Format");
        bytes = htmlFormat(text);
    } else {
        std::wstring wide(text.begin(), text.end()); // ASCII
        bytes.assign(reinterpret_cast<const char *>(wide.data()), wide.size() * sizeof(wchar_t));
        bytes.append(sizeof(wchar_t), '\0');
    }
    // A copy needs an owner: emptied by no window, the clipboard takes no data.
    HWND owner = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!OpenClipboard(owner))
        return 2;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
    bool copied = false;
    if (void *data = memory ? GlobalLock(memory) : nullptr) {
        std::memcpy(data, bytes.c_str(), bytes.size() + 1);
        GlobalUnlock(memory);
        copied = EmptyClipboard() && SetClipboardData(format, memory);
    }
    CloseClipboard();
    if (!copied) {
        GlobalFree(memory);
        std::fprintf(stderr, "could not copy: error %lu\n", GetLastError());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Wine 10, like Windows, gives a DPI-unaware process another's window in
    // 96-DPI coordinates: the probe asks for the real ones. Wine 8 makes every
    // process aware already, and has no version 2.
    if (!SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    if (argc == 4 && std::string_view(argv[1]) == "--copy")
        return copy(argv[2], argv[3]);
    HWND window = nullptr;
    EnumWindows(findMainWindow, reinterpret_cast<LPARAM>(&window));
    if (!window) {
        std::fputs("no zelk4 window\n", stderr);
        return 1;
    }
    if (argc == 4 && std::string_view(argv[1]) == "--dpi-changed")
        return sendDpiChanged(window, static_cast<UINT>(std::atoi(argv[2])), static_cast<UINT>(std::atoi(argv[3])));
    if (argc == 2 && std::string_view(argv[1]) == "--accessible")
        return printAccessible(window);
    if (argc == 2 && std::string_view(argv[1]) == "--spoken")
        return listenForSpoken(window);
    const UINT dpi = argc == 2 ? static_cast<UINT>(std::atoi(argv[1])) : GetDpiForWindow(window);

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
                      ", \"dpi\": " + std::to_string(GetDpiForWindow(window)) +
                      ", \"awareness\": " +
                      std::to_string(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(window))) +
                      ",\n \"clipboardOwner\": " +
                      quoted(GetClipboardOwner() ? className(GetClipboardOwner()) : L"") +
                      ", \"clipboardOpen\": " + (GetOpenClipboardWindow() ? "true" : "false") +
                      ",\n \"controls\": [";

    std::vector<HWND> children;
    EnumChildWindows(window, collectChild, reinterpret_cast<LPARAM>(&children));
    const TFormFonts fonts = formFonts(dpi);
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
        if (className(child) == L"Edit")
            out += memoState(child, thread);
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
