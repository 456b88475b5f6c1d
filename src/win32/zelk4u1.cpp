#include "zelk4u1.h"

#include "accessible.h"
#include "dpi.h"
#include "texts.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

Tzelk4f1 *zelk4f1 = nullptr;

namespace {

constexpr wchar_t windowClassName[] = L"Tzelk4f1";
constexpr wchar_t iconName[] = L"IDI_ICON1";

// The form's client area, and where its frame is placed before FormCreate
// moves it away, in 96-DPI pixels.
constexpr SIZE formClient{573, 302};
constexpr POINT designedFramePlace{31, 94};
constexpr DWORD windowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// The program's texts are ASCII; the window speaks UTF-16.
std::wstring wide(std::string_view text)
{
    std::wstring result;
    result.reserve(text.size());
    for (const char character : text)
        result.push_back(static_cast<wchar_t>(static_cast<unsigned char>(character)));
    return result;
}

using ::scaled;

SIZE scaled(SIZE size, UINT dpi)
{
    return SIZE{scaled(size.cx, dpi), scaled(size.cy, dpi)};
}

POINT scaled(POINT point, UINT dpi)
{
    return POINT{scaled(point.x, dpi), scaled(point.y, dpi)};
}

HFONT createReportFont(UINT dpi)
{
    return CreateFontW(-scaled(13, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DRAFT_QUALITY,
                       FIXED_PITCH | FF_MODERN, L"Courier New");
}

HFONT createMessageFont(UINT dpi)
{
    const LOGFONTW font = messageFontForDpi(dpi);
    return CreateFontIndirectW(&font);
}

HICON programIcon(HINSTANCE instance, int sizeMetric, UINT dpi)
{
    return loadIconForSize(instance, iconName, systemMetricForDpi(sizeMetric, dpi));
}

SIZE textExtent(HWND control)
{
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    const int length = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    SIZE extent{};
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(dc, text.c_str(), length, &extent);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return extent;
}

RECT placeInParent(HWND control)
{
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT *>(&place), 2);
    return place;
}

void resize(HWND control, LONG width, LONG height)
{
    SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void sizeToText(HWND label)
{
    const SIZE extent = textExtent(label);
    resize(label, extent.cx, extent.cy);
}

void scrollToLine(HWND memo, LRESULT firstLineInView)
{
    const LRESULT scroll = firstLineInView - SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0);
    if (scroll != 0)
        SendMessageW(memo, EM_LINESCROLL, 0, scroll);
}

// The edit control's own window procedure, which the memo's hands on to.
WNDPROC editProc = nullptr;

// The memo as the log's reader wants it: Tab goes on to the next control,
// Escape is left to the window (which ignores it), Ctrl+A selects the
// whole log, which Windows' edit control does not do everywhere, and a
// screen reader is told what the log is.
LRESULT CALLBACK memoProc(HWND memo, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE: {
        LRESULT code = CallWindowProcW(editProc, memo, message, wParam, lParam);
        // Coming in by Tab keeps the caret where it was, rather than selecting
        // the whole log for the next key to replace.
        code &= ~DLGC_HASSETSEL;
        const auto *keyMessage = reinterpret_cast<const MSG *>(lParam);
        if (keyMessage && keyMessage->message == WM_KEYDOWN
            && (keyMessage->wParam == VK_TAB || keyMessage->wParam == VK_ESCAPE))
            code &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
        return code;
    }
    case WM_KEYDOWN:
        // Ctrl+Alt is AltGr on many keyboards, which types a letter instead.
        if (wParam == 'A' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
            SendMessageW(memo, EM_SETSEL, 0, -1);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == 1) // the Ctrl+A character, handled as its key
            return 0;
        break;
    case WM_GETOBJECT:
        if (const LRESULT reference = answerScreenReader(memo, wParam, lParam, texts::accessible::meReportData))
            return reference;
        break;
    }
    return CallWindowProcW(editProc, memo, message, wParam, lParam);
}

ATOM registerWindowClass(HINSTANCE instance, WNDPROC windowProc)
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = windowClassName;
    return RegisterClassExW(&windowClass);
}

// Once the window has been shown: the start-up, where no activation came first.
constexpr UINT shownMessage = WM_APP;

// Another program may hold the clipboard open for a moment.
bool openClipboard(HWND owner)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (OpenClipboard(owner))
            return true;
        Sleep(20);
    }
    return false;
}

bool putOnClipboard(std::wstring_view text)
{
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory)
        return false;
    if (void *copy = GlobalLock(memory)) {
        std::memcpy(copy, text.data(), bytes - sizeof(wchar_t));
        static_cast<wchar_t *>(copy)[text.size()] = L'\0';
        GlobalUnlock(memory);
        // The clipboard owns the memory from here on.
        if (SetClipboardData(CF_UNICODETEXT, memory))
            return true;
    }
    GlobalFree(memory);
    return false;
}

} // namespace

Tzelk4f1::Tzelk4f1(HINSTANCE instance)
{
    static const ATOM windowClass = registerWindowClass(instance, windowProc);
    // Until the window exists, the system's DPI stands for its own.
    dpi = systemDpi();
    const RECT frame = frameForDpi(scaled(designedFramePlace, dpi), scaled(formClient, dpi), windowStyle, dpi);
    CreateWindowExW(0, MAKEINTATOM(windowClass), L"", windowStyle, frame.left, frame.top,
                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    // The primary monitor's scale may have changed since the user logged on,
    // which the system's DPI does not follow.
    if (const UINT openedAt = handle ? windowDpi(handle) : dpi; openedAt != dpi)
        dpiChanged(openedAt, frameForDpi(scaled(designedFramePlace, openedAt), scaled(formClient, openedAt),
                                         windowStyle, openedAt));
    FormCreate();
}

Tzelk4f1::~Tzelk4f1()
{
    if (handle)
        DestroyWindow(handle);
    if (zelk4f1 == this)
        zelk4f1 = nullptr;
}

LRESULT CALLBACK Tzelk4f1::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *form = static_cast<Tzelk4f1 *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        form->handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto *form = reinterpret_cast<Tzelk4f1 *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->handle = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return form->handleMessage(message, wParam, lParam);
}

LRESULT Tzelk4f1::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        createControls();
        return 0;
    case WM_SIZE:
        // A minimised window keeps its layout: the memo would wrap the whole
        // log at no width, then again on restoring.
        if (wParam != SIZE_MINIMIZED)
            anchorControls(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_DPICHANGED:
        dpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT *>(lParam));
        return 0;
    case WM_GETMINMAXINFO:
        // No minimum size: the anchored controls cope with any.
        reinterpret_cast<MINMAXINFO *>(lParam)->ptMinTrackSize = POINT{0, 0};
        return 0;
    case WM_SHOWWINDOW:
        if (wParam)
            PostMessageW(handle, shownMessage, 0, 0);
        break;
    case shownMessage:
        activateOnce();
        return 0;
    case WM_SYSCOMMAND:
        // Minimising takes the focus away before it deactivates the window.
        if ((wParam & 0xFFF0) == SC_MINIMIZE)
            rememberFocus();
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            rememberFocus();
            return 0;
        }
        DefWindowProcW(handle, message, wParam, lParam);
        activateOnce();
        return 0;
    case WM_SETFOCUS:
        // The focus goes back to where it was, at first to Quit.
        SetFocus(lastFocus ? lastFocus : buQuit);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: // Return, where the focused control does not take it itself
            clicked(GetDlgCtrlID(GetFocus()));
            return 0;
        case IDCANCEL: // Escape does nothing
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED) // STN_CLICKED too: both are 0
            clicked(LOWORD(wParam));
        return 0;
    case WM_GETOBJECT:
        if (const LRESULT reference = spokenText.answer(handle, wParam, lParam))
            return reference;
        break;
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == laClickToCopy) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(handle, message, wParam, lParam);
}

void Tzelk4f1::createControls()
{
    struct Definition {
        HWND Tzelk4f1::*control;
        ControlId id;
        const wchar_t *windowClass;
        std::wstring text;
        DWORD style;
        int left, top, width, height; // a label's size comes from its text
    };
    constexpr DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
    constexpr DWORD label = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
    // In the tab order, which is the order of creation.
    const Definition definitions[] = {
        {&Tzelk4f1::buQuit, ControlId::buQuit, WC_BUTTONW, wide(texts::form::buQuit), button, 488, 50, 75, 25},
        {&Tzelk4f1::meReportData, ControlId::meReportData, WC_EDITW, L"meReportData",
         WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 10, 93, 553, 149},
        {&Tzelk4f1::buDoYear, ControlId::buDoYear, WC_BUTTONW, wide(texts::form::buDoYear), button, 10, 258, 155, 33},
        {&Tzelk4f1::laMemoColHeadings, ControlId::laMemoColHeadings, WC_STATICW, L"laMemoColHeadings", label, 10, 57, 0, 0},
        {&Tzelk4f1::laBM_def, ControlId::laBM_def, WC_STATICW, wide(texts::form::laBM_def), label, 10, 40, 0, 0},
        {&Tzelk4f1::buRestartSim, ControlId::buRestartSim, WC_BUTTONW, wide(texts::form::buRestartSim), button, 184, 258, 155, 33},
        {&Tzelk4f1::laLinkToTutTxt, ControlId::laLinkToTutTxt, WC_STATICW, wide(texts::linkToTutorial), label, 8, 0, 0, 0},
        {&Tzelk4f1::laClickToCopy, ControlId::laClickToCopy, WC_STATICW, wide(texts::form::laClickToCopy), label | SS_NOTIFY, 10, 16, 0, 0},
        {&Tzelk4f1::buCopyURL, ControlId::buCopyURL, WC_BUTTONW, wide(texts::form::buCopyURL), button, 274, 21, 230, 19},
    };
    static_assert(std::size(definitions) == std::tuple_size_v<decltype(formPlaces)>);
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(handle, GWLP_HINSTANCE));
    auto formPlace = formPlaces.begin();
    for (const Definition &definition : definitions) {
        const DWORD exStyle = definition.control == &Tzelk4f1::meReportData ? WS_EX_CLIENTEDGE : 0;
        const RECT place{definition.left, definition.top, definition.left + definition.width,
                         definition.top + definition.height};
        // Placed at the window's DPI below.
        HWND control = CreateWindowExW(
            exStyle, definition.windowClass, definition.text.c_str(), WS_CHILD | WS_VISIBLE | definition.style,
            0, 0, 0, 0, handle, reinterpret_cast<HMENU>(static_cast<INT_PTR>(definition.id)), instance, nullptr);
        this->*definition.control = control;
        *formPlace++ = FormPlace{control, place};
    }
    // The log keeps every row: an edit control takes only some 32 K characters
    // unless told otherwise.
    SendMessageW(meReportData, EM_SETLIMITTEXT, 0, 0);
    // The memo's procedure in place of the control's own, rather than through
    // SetWindowSubclass: that looks up a window property at each message, the
    // control's own too, under Wine a round trip to its server each time, which
    // made a step a fifth dearer than the bare control's. Every edit control
    // has the one procedure of its class.
    editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(meReportData, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(memoProc)));
    // What a screen reader is told of the other controls (of the memo, memoProc
    // tells it), the same words as the other front end's.
    const std::pair<HWND, const texts::Accessible &> described[] = {
        {buQuit, texts::accessible::buQuit},
        {buDoYear, texts::accessible::buDoYear},
        {laMemoColHeadings, texts::accessible::laMemoColHeadings},
        {buRestartSim, texts::accessible::buRestartSim},
        {laClickToCopy, texts::accessible::laClickToCopy},
        {buCopyURL, texts::accessible::buCopyURL},
    };
    for (const auto &[control, accessible] : described)
        describeToScreenReaders(control, accessible);
    layOutForDpi();
}

// Fonts, icons, and every control's place and size at the window's DPI. The
// texts stay, and so do the memo's contents and selection.
void Tzelk4f1::layOutForDpi()
{
    // A window on the screen shows its new fonts at once.
    const BOOL redraw = IsWindowVisible(handle);
    Font newMessageFont(createMessageFont(dpi));
    Font newReportFont(createReportFont(dpi));
    for (HWND control : {buQuit, buDoYear, buRestartSim, buCopyURL, laLinkToTutTxt, laClickToCopy})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(newMessageFont.get()), redraw);
    for (HWND control : {meReportData, laMemoColHeadings, laBM_def})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(newReportFont.get()), redraw);
    // No control holds the old fonts any longer.
    messageFont = std::move(newMessageFont);
    reportFont = std::move(newReportFont);

    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(handle, GWLP_HINSTANCE));
    Icon newBigIcon(programIcon(instance, SM_CXICON, dpi));
    Icon newSmallIcon(programIcon(instance, SM_CXSMICON, dpi));
    SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(newBigIcon.get()));
    SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(newSmallIcon.get()));
    bigIcon = std::move(newBigIcon);
    smallIcon = std::move(newSmallIcon);

    for (const FormPlace &form : formPlaces) {
        const RECT &place = form.place;
        SetWindowPos(form.control, nullptr, scaled(place.left, dpi), scaled(place.top, dpi),
                     scaled(place.right - place.left, dpi), scaled(place.bottom - place.top, dpi),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    fitControlsToTheirTexts();

    designedClient = scaled(formClient, dpi);
    designedMemo = placeInParent(meReportData);
    const auto topLeft = [](HWND control) {
        const RECT place = placeInParent(control);
        return POINT{place.left, place.top};
    };
    designedQuit = topLeft(buQuit);
    designedDoYear = topLeft(buDoYear);
    designedRestartSim = topLeft(buRestartSim);
}

// Moved to a monitor of another scale, or the scale changed: the form again at
// the new DPI, in the frame Windows suggests. The log keeps the line at the
// top of its view too.
void Tzelk4f1::dpiChanged(UINT newDpi, const RECT &suggestedFrame)
{
    const LRESULT firstLineInView = SendMessageW(meReportData, EM_GETFIRSTVISIBLELINE, 0, 0);
    dpi = newDpi;
    layOutForDpi();
    SetWindowPos(handle, nullptr, suggestedFrame.left, suggestedFrame.top,
                 suggestedFrame.right - suggestedFrame.left, suggestedFrame.bottom - suggestedFrame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Where the client area kept its size, no WM_SIZE re-placed the controls.
    RECT client{};
    GetClientRect(handle, &client);
    if (!IsIconic(handle))
        anchorControls(client.right, client.bottom);
    scrollToLine(meReportData, firstLineInView);
}

// The form was laid out for an 8-point Windows font; a larger message font
// must still show every text in full.
void Tzelk4f1::fitControlsToTheirTexts()
{
    for (HWND label : {laMemoColHeadings, laBM_def, laLinkToTutTxt, laClickToCopy})
        sizeToText(label);
    // A button too small for its text, inside its edges and focus frame,
    // grows right and down.
    const LONG edgeX = systemMetricForDpi(SM_CXEDGE, dpi);
    const LONG marginX = 2 * (edgeX + scaled(2, dpi));
    const LONG marginY = 2 * (systemMetricForDpi(SM_CYEDGE, dpi) + scaled(1, dpi));
    for (HWND button : {buQuit, buDoYear, buRestartSim, buCopyURL}) {
        const SIZE text = textExtent(button);
        const RECT place = placeInParent(button);
        const LONG width = std::max(place.right - place.left, text.cx + marginX);
        const LONG height = std::max(place.bottom - place.top, text.cy + marginY);
        resize(button, width, height);
    }
    // The label left of the copy button may run into it: the button makes room.
    const LONG clearOfLabel = placeInParent(laClickToCopy).right + edgeX * 2;
    const RECT copy = placeInParent(buCopyURL);
    if (copy.left < clearOfLabel)
        SetWindowPos(buCopyURL, nullptr, clearOfLabel, copy.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Each anchored control keeps its distances to its window edges as the form has them.
void Tzelk4f1::anchorControls(int clientWidth, int clientHeight)
{
    if (!meReportData)
        return;
    const LONG grownX = clientWidth - designedClient.cx;
    const LONG grownY = clientHeight - designedClient.cy;
    const LONG memoWidth = std::max(0L, designedMemo.right - designedMemo.left + grownX);
    const LONG memoHeight = std::max(0L, designedMemo.bottom - designedMemo.top + grownY);
    // Moved controls paint themselves afresh: under Wine the picture copied
    // from their old place came out blank when the window grew.
    constexpr UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS;
    HDWP positions = BeginDeferWindowPos(4);
    positions = DeferWindowPos(positions, meReportData, nullptr, designedMemo.left, designedMemo.top,
                               memoWidth, memoHeight, flags | SWP_NOMOVE);
    positions = DeferWindowPos(positions, buQuit, nullptr, designedQuit.x + grownX, designedQuit.y,
                               0, 0, flags | SWP_NOSIZE);
    positions = DeferWindowPos(positions, buDoYear, nullptr, designedDoYear.x, designedDoYear.y + grownY,
                               0, 0, flags | SWP_NOSIZE);
    positions = DeferWindowPos(positions, buRestartSim, nullptr, designedRestartSim.x,
                               designedRestartSim.y + grownY, 0, 0, flags | SWP_NOSIZE);
    EndDeferWindowPos(positions);
}

void Tzelk4f1::clicked(int control)
{
    switch (static_cast<ControlId>(control)) {
    case ControlId::buQuit:
        buQuitClick();
        break;
    case ControlId::buDoYear:
        buDoYearClick();
        break;
    case ControlId::buRestartSim:
        buRestartSimClick();
        break;
    case ControlId::buCopyURL:
        buCopyURLClick();
        break;
    case ControlId::laClickToCopy:
        laClickToCopyClick();
        break;
    default:
        break;
    }
}

void Tzelk4f1::rememberFocus()
{
    HWND focus = GetFocus();
    if (focus && IsChild(handle, focus))
        lastFocus = focus;
}

void Tzelk4f1::activateOnce()
{
    if (formActivated)
        return;
    formActivated = true;
    FormActivate();
}

void Tzelk4f1::AddToTopOfMemo(const std::string &sLineToAddL)
{
    const LRESULT firstLineInView = SendMessageW(meReportData, EM_GETFIRSTVISIBLELINE, 0, 0);
    const LRESULT linesBefore = SendMessageW(meReportData, EM_GETLINECOUNT, 0, 0);
    std::wstring line = wide(sLineToAddL);
    // An empty memo holds no lines: its first line needs no break after it.
    if (linesBefore > 1 || SendMessageW(meReportData, EM_LINELENGTH, 0, 0) > 0)
        line += L"\r\n";
    // One replacement at the top, kept out of the undo history: the program's
    // rows are not the user's edits. It leaves the caret after the new line.
    SendMessageW(meReportData, EM_SETSEL, 0, 0);
    SendMessageW(meReportData, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));

    // At the top the new row is in view; elsewhere the view stays on the
    // lines being read, which the new row's display lines pushed down.
    const LRESULT linesAdded = SendMessageW(meReportData, EM_GETLINECOUNT, 0, 0) - linesBefore;
    scrollToLine(meReportData, firstLineInView > 0 ? firstLineInView + linesAdded : 0);
}

void Tzelk4f1::InitOnce()
{
    SetWindowTextW(meReportData, L"");
    AddToTopOfMemo(std::string(texts::welcome));
    AddToTopOfMemo(std::string(texts::version));
    AddToTopOfMemo(std::string(texts::blankLine));
    SetWindowTextW(laMemoColHeadings, wide(texts::columnHeadings).c_str());
    sizeToText(laMemoColHeadings);
}

void Tzelk4f1::InitToRestartSim()
{
    model.InitToRestartSim();
    ReportBiomasses();
}

void Tzelk4f1::DoYear()
{
    model.DoYear();
    ReportBiomasses();
}

void Tzelk4f1::ReportBiomasses()
{
    AddToTopOfMemo(model.sReportRow());
}

void Tzelk4f1::FormCreate()
{
    RECT frame{};
    GetWindowRect(handle, &frame);
    const int offset = scaled(20, dpi);
    SetWindowPos(handle, nullptr, frame.left, frame.top - offset, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(handle, &frame);
    SetWindowPos(handle, nullptr, frame.left - offset, frame.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // With no application window of its own, the desktop shows this caption
    // on the taskbar button too.
    SetWindowTextW(handle, wide(texts::caption).c_str());
}

void Tzelk4f1::FormActivate()
{
    // The start-up log and heading are drawn once, with the window's first
    // frame, rather than after each change: the shown memo redraws its
    // scroll bar at each, and the heading's new size has the window work out
    // what to repaint. With the window's redraw held (not the memo's alone)
    // the changes cost next to nothing under Wine.
    SendMessageW(handle, WM_SETREDRAW, FALSE, 0);
    InitOnce();
    InitToRestartSim();
    SendMessageW(handle, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(handle, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void Tzelk4f1::buDoYearClick()
{
    DoYear();
    spokenText.speakPolitely(handle, meReportData, sSpokenAfterYear(model));
}

void Tzelk4f1::buRestartSimClick()
{
    AddToTopOfMemo(std::string(texts::blankLine));
    AddToTopOfMemo(std::string(texts::blankLine));
    AddToTopOfMemo(std::string(texts::restartNotice));
    AddToTopOfMemo(std::string(texts::blankLine));
    InitToRestartSim();
    ReportBiomasses();
    SendMessageW(meReportData, WM_VSCROLL, SB_TOP, 0);
    spokenText.speakPolitely(handle, meReportData, sSpokenAfterRestart(model));
}

void Tzelk4f1::buQuitClick()
{
    SendMessageW(handle, WM_CLOSE, 0, 0);
}

// The address, as Unicode text, replaces whatever the clipboard held in every
// format; Windows derives the ANSI forms. Where the clipboard cannot be had,
// a beep says that nothing was copied.
void Tzelk4f1::buCopyURLClick()
{
    bool copied = false;
    if (openClipboard(handle)) {
        copied = EmptyClipboard() && putOnClipboard(wide(texts::tutorialAddress));
        CloseClipboard();
    }
    if (!copied)
        MessageBeep(MB_ICONWARNING);
}

void Tzelk4f1::laClickToCopyClick()
{
    buCopyURLClick();
}
