// Random sessions of the Windows program: its window, in this process, driven
// by long random runs of what a person can do (keys through SendInput, clicks
// as the mouse messages a click sends), each step's effect predicted from the
// program's state just before it and checked exactly. RapidCheck is not
// built for Windows here: a seeded generator makes the sessions, and a
// failing one is shrunk by removing chunks of actions, then single ones.
//
//     randomsessions.exe [SESSIONS]     ZELK4_SESSIONS and ZELK4_SEED override;
//                                       a failure prints the seed that replays it.

#include "foodchain.h"
#include "sessionmodel.h"
#include "texts.h"
#include "zelk4u1.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::wstring wide(std::string_view text)
{
    return {text.begin(), text.end()};
}

const ControlId controlIds[] = {ControlId::buQuit, ControlId::meReportData, ControlId::buDoYear,
                                ControlId::buRestartSim, ControlId::buCopyURL, ControlId::laClickToCopy};

struct Action
{
    ActionKind kind = ActionKind::Press;
    Control control = Control::buQuit; // Click
    Key key = Key::Return;             // Press: to the focused control
    std::wstring text = {};            // Type, PasteText
    int width = 0, height = 0;         // Resize: the client area
    int atX = 0, atY = 0;              // ClickLog: per cent of the log's client area
};

const char *const endingNames[] = {"click Quit", "Return on Quit", "Space on Quit", "close the window"};

std::string escaped(std::wstring_view text)
{
    std::string out;
    for (const wchar_t character : text) {
        switch (character) {
        case L'\r': out += "\\r"; break;
        case L'\n': out += "\\n"; break;
        case L'"': out += "\\\""; break;
        case L'\\': out += "\\\\"; break;
        default: out += character < 128 ? char(character) : '?';
        }
    }
    return out;
}

std::string describe(const Action &action)
{
    switch (action.kind) {
    case ActionKind::Click:
        return std::string("click ") + controlNames[int(action.control)];
    case ActionKind::Press:
        return std::string("key ") + keyNames[int(action.key)];
    case ActionKind::Type:
        return "type \"" + escaped(action.text) + '"';
    case ActionKind::PasteText:
        if (action.text.size() > 200)
            return "paste a large text, " + std::to_string(std::count(action.text.begin(), action.text.end(), L'\n') + 1)
                + " lines, " + std::to_string(action.text.size()) + " characters";
        return "paste \"" + escaped(action.text) + '"';
    case ActionKind::ClickLog:
        return "click into the log at " + std::to_string(action.atX) + "%, " + std::to_string(action.atY) + '%';
    case ActionKind::Resize:
        return "resize to " + std::to_string(action.width) + 'x' + std::to_string(action.height);
    case ActionKind::Minimise:
        return "minimise";
    case ActionKind::Restore:
        return "restore";
    case ActionKind::Away:
        return "focus to another window";
    case ActionKind::Back:
        return "focus back to the window";
    }
    return {};
}

using Model = SessionModel;

// A minimised window, or one behind another program's, takes no clicks or
// keys until it is brought back.
bool valid(const Action &action, const Model &model)
{
    const bool atHand = !model.minimised && !model.away;
    switch (action.kind) {
    case ActionKind::ClickLog:
        return atHand && logClickable(model);
    case ActionKind::Resize:
    case ActionKind::Minimise:
    case ActionKind::Away:
        return atHand;
    case ActionKind::Restore:
        return model.minimised;
    case ActionKind::Back:
        return model.away;
    default:
        return atHand && fitsFocus(action, model);
    }
}

// The same generator on every platform, for seeds to replay anywhere.
class Random
{
public:
    explicit Random(std::uint64_t seed) : engine(seed) {}
    int below(int bound) { return int(engine() % std::uint64_t(bound)); }
    template <typename T> T among(std::initializer_list<T> choices) { return choices.begin()[below(int(choices.size()))]; }

private:
    std::mt19937_64 engine;
};

std::wstring printable(Random &random, int most)
{
    std::wstring text;
    for (int length = 1 + random.below(most); length > 0; --length)
        text += wchar_t(L' ' + random.below(L'~' - L' ' + 1));
    return text;
}

std::wstring largeText(int lines)
{
    std::wstring text;
    for (int line = 1; line <= lines; ++line)
        text += L"pasted line " + std::to_wstring(line) + L" of " + std::to_wstring(lines)
            + L", a text of some length\r\n";
    return text.substr(0, text.size() - 2);
}

Action randomAction(Random &random, const Model &model)
{
    Action action;
    const int choice = random.below(100);
    const bool inLog = model.focus == Control::meReportData;
    if (choice < 12) {
        action.kind = ActionKind::Click;
        action.control = random.among({Control::buDoYear, Control::buRestartSim, Control::buCopyURL,
                                       Control::laClickToCopy});
    } else if (choice < 24) {
        action.key = random.among({Key::Tab, Key::ShiftTab, Key::Return, Key::Space});
    } else if (choice < 34) {
        action.kind = ActionKind::ClickLog;
        action.atX = random.below(100);
        action.atY = random.below(100);
    } else if (choice < 40) {
        action.kind = random.among({ActionKind::Resize, ActionKind::Minimise, ActionKind::Restore, ActionKind::Away, ActionKind::Back});
        action.width = random.among({0, 1, 2, 5000, random.below(1200)});
        action.height = random.among({0, 1, 2, 4000, random.below(900)});
    } else if (!inLog) {
        action.key = random.among({Key::Tab, Key::ShiftTab});
    } else if (choice < 52) {
        action.kind = ActionKind::Type;
        action.text = printable(random, 10);
    } else if (choice < 58) {
        action.kind = ActionKind::PasteText;
        switch (random.below(7)) {
        case 0:
            action.text = largeText(500 + random.below(2500));
            break;
        case 1: case 2: case 3:
            action.text = printable(random, 20);
            break;
        default:
            // Lines broken by CR LF, lone CR and lone LF, as other programs put them there.
            action.text = printable(random, 8);
            for (int lines = 1 + random.below(5); lines > 0; --lines)
                action.text += random.among<std::wstring>({L"\r\n", L"\r", L"\n"}) + printable(random, 8);
        }
    } else {
        action.key = random.among({Key::Return, Key::Backspace, Key::Delete, Key::Left, Key::Right,
                                   Key::ShiftLeft, Key::ShiftRight, Key::CtrlHome, Key::CtrlEnd,
                                   Key::ShiftCtrlHome, Key::ShiftCtrlEnd, Key::SelectAll, Key::Cut,
                                   Key::Copy, Key::Paste, Key::Undo, Key::Redo});
    }
    return action;
}

struct SessionPlan
{
    std::vector<Action> actions;
    Ending ending = Ending::QuitClick;
};

// As RapidCheck does: a generated action that does not fit the state it
// would act on is drawn again.
SessionPlan randomSession(std::uint64_t seed, int most)
{
    Random random(seed);
    SessionPlan plan;
    Model model;
    for (int count = random.below(most + 1); count > 0; --count) {
        Action action = randomAction(random, model);
        while (!valid(action, model))
            action = randomAction(random, model);
        apply(action, model);
        plan.actions.push_back(std::move(action));
    }
    plan.ending = Ending(random.below(4));
    return plan;
}

// Leaves out the actions that no longer fit once earlier ones are removed.
std::vector<Action> repaired(const std::vector<Action> &actions)
{
    std::vector<Action> kept;
    Model model;
    for (const Action &action : actions)
        if (valid(action, model)) {
            apply(action, model);
            kept.push_back(action);
        }
    return kept;
}

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

void fail(const std::string &message)
{
    throw Failure(message);
}

struct Snapshot
{
    std::wstring text;
    int anchor = 0;
    int position = 0;
    std::wstring clipboard;
};

std::string shown(const std::wstring &text, size_t around)
{
    const size_t from = around > 30 ? around - 30 : 0;
    return '"' + escaped(text.substr(std::min(from, text.size()), 60)) + "\" (from character "
        + std::to_string(from) + " of " + std::to_string(text.size()) + ')';
}

void expectSame(const std::wstring &actual, const std::wstring &expected, const std::string &what)
{
    if (actual == expected)
        return;
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    fail(what + " differs at character " + std::to_string(at) + ": expected " + shown(expected, at) + ", got "
         + shown(actual, at));
}

void expectEqual(long actual, long expected, const std::string &what)
{
    if (actual != expected)
        fail(what + ": expected " + std::to_string(expected) + ", got " + std::to_string(actual));
}

std::wstring clipboardText()
{
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT))
        if (const auto *chars = static_cast<const wchar_t *>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    CloseClipboard();
    return text;
}

void setClipboardText(const std::wstring &text)
{
    if (!OpenClipboard(nullptr))
        fail("the clipboard cannot be opened");
    EmptyClipboard();
    if (!text.empty()) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
        std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t *>(GlobalLock(memory)));
        GlobalUnlock(memory);
        SetClipboardData(CF_UNICODETEXT, memory);
    }
    CloseClipboard();
}

long sessionsRun = 0;
long actionsRun = 0;

// One run of the program, from start-up to the end of the session, with the
// program's own message loop.
class Session
{
public:
    Session();
    ~Session();
    void perform(const Action &action, const Model &model);
    void end(Ending ending, Model model);

private:
    HWND control(Control which) const { return GetDlgItem(window->Handle(), int(controlIds[int(which)])); }
    void pump(bool *quit = nullptr, int *status = nullptr);
    Snapshot read() const;
    void keys(std::initializer_list<WORD> held, WORD key);
    void type(const std::wstring &text);
    void click(HWND target, POINT at);
    void predictPress(Control pressed, const Model &model, Snapshot &expected);
    bool predictEdit(const Action &action, const Snapshot &before, Snapshot &expected);
    void verify(const Snapshot &expected, bool caretKnown, const Model &model, const std::string &action);
    void verifyLayout(const std::string &action);
    RECT place(HWND which) const;
    SIZE client() const;

    std::optional<Tzelk4f1> window;
    HWND other = nullptr;
    HWND memo = nullptr;
    std::vector<std::pair<Control, RECT>> designedButtons;
    std::vector<std::pair<HWND, RECT>> designed;
    SIZE lastClient{573, 302};
    int anchor = 0;
    int caret = 0;
    // The texts the user's own edits have made since the program last wrote.
    std::vector<std::wstring> undoable;
};

Session::Session()
{
    setClipboardText({});
    window.emplace(GetModuleHandleW(nullptr));
    zelk4f1 = &*window;
    ShowWindow(window->Handle(), SW_SHOWNORMAL);
    SetForegroundWindow(window->Handle());
    pump();
    memo = control(Control::meReportData);
    for (HWND child = GetWindow(window->Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        designed.emplace_back(child, place(child));
    TFoodChain chain;
    chain.InitToRestartSim();
    expectSame(read().text, wide(chain.sReportRow()) + L"\r\n \r\nVersion: 30 Jan 16\r\nWelcome to zelk4",
               "the log at start-up");
    undoable = {read().text};
    // Another program's window, open beside it all along. (Under Wine with no
    // window manager, hiding a window waits two seconds for one.)
    other = CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW, 700, 500, 200, 100,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(other, SW_SHOWNOACTIVATE);
    pump();
    ++sessionsRun;
}

Session::~Session()
{
    DestroyWindow(other);
    window.reset();
    zelk4f1 = nullptr;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message != WM_QUIT)
            DispatchMessageW(&message);
}

// Runs the program's message loop until nothing is left to do; where the loop
// ends, says so and with which status.
void Session::pump(bool *quit, int *status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int idle = 0; idle < 3;) {
        if (std::chrono::steady_clock::now() > deadline)
            fail("no answer within 20 s");
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ++idle;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
            continue;
        }
        idle = 0;
        if (message.message == WM_QUIT) {
            if (!quit)
                fail("the program ended");
            *quit = true;
            *status = int(message.wParam);
            continue;
        }
        if (!window->Handle() || !IsDialogMessageW(window->Handle(), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

Snapshot Session::read() const
{
    Snapshot now;
    now.text.resize(size_t(GetWindowTextLengthW(memo)) + 1);
    now.text.resize(size_t(GetWindowTextW(memo, now.text.data(), int(now.text.size()))));
    DWORD start = 0, end = 0;
    SendMessageW(memo, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    now.anchor = int(start);
    now.position = int(end);
    now.clipboard = clipboardText();
    return now;
}

void Session::keys(std::initializer_list<WORD> held, WORD key)
{
    std::vector<INPUT> inputs;
    const auto add = [&](WORD vk, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        const bool extended = vk == VK_LEFT || vk == VK_RIGHT || vk == VK_HOME || vk == VK_END || vk == VK_DELETE;
        input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
        inputs.push_back(input);
    };
    for (WORD vk : held)
        add(vk, false);
    add(key, false);
    add(key, true);
    for (auto vk = std::rbegin(held); vk != std::rend(held); ++vk)
        add(*vk, true);
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
    pump();
}

void Session::type(const std::wstring &text)
{
    std::vector<INPUT> inputs;
    for (const wchar_t character : text)
        for (const DWORD up : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = WORD(character);
            input.ki.dwFlags = KEYEVENTF_UNICODE | up;
            inputs.push_back(input);
        }
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
    pump();
}

// The messages a click sends to the control under the pointer.
void Session::click(HWND target, POINT at)
{
    const LPARAM where = MAKELPARAM(at.x, at.y);
    SendMessageW(target, WM_MOUSEACTIVATE, WPARAM(window->Handle()), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(target, WM_LBUTTONUP, 0, where);
    pump();
}

RECT Session::place(HWND which) const
{
    RECT r{};
    GetWindowRect(which, &r);
    MapWindowPoints(HWND_DESKTOP, window->Handle(), reinterpret_cast<POINT *>(&r), 2);
    return r;
}

SIZE Session::client() const
{
    RECT r{};
    GetClientRect(window->Handle(), &r);
    return {r.right, r.bottom};
}

// The program writes rows: above exactly the text before, with the caret at the
// start of the line below the newest row. Undo reaches no further back.
void Session::predictPress(Control pressed, const Model &model, Snapshot &expected)
{
    TFoodChain chain = model.chain;
    std::vector<std::wstring> rows;
    if (pressed == Control::buDoYear) {
        chain.DoYear();
        rows = {wide(chain.sReportRow())};
    } else if (pressed == Control::buRestartSim) {
        chain.InitToRestartSim();
        const std::wstring row = wide(chain.sReportRow());
        rows = {row, row, L" ", wide(texts::restartNotice), L" ", L" "};
    } else {
        expected.clipboard = wide(texts::tutorialAddress);
        return;
    }
    // A log the user has emptied holds no lines: the first row into it is that row alone.
    const bool wasEmpty = expected.text.empty();
    std::wstring text;
    for (const std::wstring &row : rows)
        text += row + L"\r\n";
    if (wasEmpty)
        text.resize(text.size() - 2);
    expected.text = text + expected.text;
    expected.anchor = expected.position = int(rows.front().size()) + (rows.size() > 1 || !wasEmpty ? 2 : 0);
    undoable = {expected.text};
}

// The edit at the caret and selection there were. Returns whether the caret
// afterwards is known.
bool Session::predictEdit(const Action &action, const Snapshot &before, Snapshot &expected)
{
    const int start = std::min(before.anchor, before.position);
    const int end = std::max(before.anchor, before.position);
    const auto &text = before.text;
    const int length = int(text.size());
    const auto replace = [&](int from, int to, const std::wstring &with) {
        expected.text = text.substr(0, size_t(from)) + with + text.substr(size_t(to));
        expected.anchor = expected.position = from + int(with.size());
    };
    // The caret steps over a line break whole: CR LF, or CR CR LF, which the
    // EDIT control takes for a break of its own (a lone CR typed before a
    // Return makes one).
    const auto breakAt = [&](int at) {
        for (const std::wstring_view mark : {std::wstring_view(L"\r\r\n"), std::wstring_view(L"\r\n")})
            if (at >= 0 && at + int(mark.size()) <= length && text.compare(size_t(at), mark.size(), mark) == 0)
                return int(mark.size());
        return 0;
    };
    const auto back = [&](int at) {
        for (const int size : {3, 2})
            if (breakAt(at - size) == size)
                return at - size;
        return std::max(0, at - 1);
    };
    const auto forward = [&](int at) {
        const int size = breakAt(at);
        return size ? at + size : std::min(length, at + 1);
    };
    const auto moveTo = [&](int position, bool keepAnchor) {
        expected.position = position;
        if (!keepAnchor)
            expected.anchor = position;
    };
    if (action.kind == ActionKind::Type) {
        replace(start, end, action.text);
        return true;
    }
    if (action.kind == ActionKind::PasteText) {
        replace(start, end, action.text);
        expected.clipboard = action.text;
        return true;
    }
    switch (action.key) {
    case Key::Return: replace(start, end, L"\r\n"); break;
    case Key::Space: replace(start, end, L" "); break;
    case Key::Backspace:
        if (start < end)
            replace(start, end, {});
        else
            replace(back(start), start, {});
        break;
    case Key::Delete:
        if (start < end)
            replace(start, end, {});
        else
            replace(start, forward(start), {});
        break;
    // Left and Right step from the caret, dropping any selection.
    case Key::Left: moveTo(back(before.position), false); break;
    case Key::Right: moveTo(forward(before.position), false); break;
    case Key::ShiftLeft: moveTo(back(before.position), true); break;
    case Key::ShiftRight: moveTo(forward(before.position), true); break;
    case Key::CtrlHome: moveTo(0, false); break;
    case Key::ShiftCtrlHome: moveTo(0, true); break;
    case Key::CtrlEnd: moveTo(length, false); break;
    case Key::ShiftCtrlEnd: moveTo(length, true); break;
    case Key::SelectAll:
        expected.anchor = 0;
        expected.position = length;
        break;
    case Key::Cut:
        if (start < end) {
            expected.clipboard = text.substr(size_t(start), size_t(end - start));
            replace(start, end, {});
        }
        break;
    case Key::Copy:
        if (start < end)
            expected.clipboard = text.substr(size_t(start), size_t(end - start));
        break;
    case Key::Paste:
        if (!before.clipboard.empty())
            replace(start, end, before.clipboard);
        break;
    case Key::Undo:
        return false;
    case Key::Redo: // an edit control has one undo, which Ctrl+Z takes back: Ctrl+Y does nothing
    case Key::Tab:
    case Key::ShiftTab:
        break;
    }
    return true;
}

WORD virtualKey(Key key)
{
    switch (key) {
    case Key::Return: return VK_RETURN;
    case Key::Space: return VK_SPACE;
    case Key::Tab: case Key::ShiftTab: return VK_TAB;
    case Key::Backspace: return VK_BACK;
    case Key::Delete: return VK_DELETE;
    case Key::Left: case Key::ShiftLeft: return VK_LEFT;
    case Key::Right: case Key::ShiftRight: return VK_RIGHT;
    case Key::CtrlHome: case Key::ShiftCtrlHome: return VK_HOME;
    case Key::CtrlEnd: case Key::ShiftCtrlEnd: return VK_END;
    case Key::SelectAll: return 'A';
    case Key::Cut: return 'X';
    case Key::Copy: return 'C';
    case Key::Paste: return 'V';
    case Key::Undo: return 'Z';
    case Key::Redo: return 'Y';
    }
    return 0;
}

void Session::perform(const Action &action, const Model &model)
{
    const std::string what = describe(action);
    Model next = model;
    apply(action, next);
    Snapshot before = read();
    // The control gives its selection in order: which end is the caret, the
    // session remembers.
    if (std::min(anchor, caret) == before.anchor && std::max(anchor, caret) == before.position) {
        before.anchor = anchor;
        before.position = caret;
    }
    Snapshot expected = before;
    bool caretKnown = true;
    const bool inLog = model.focus == Control::meReportData;

    switch (action.kind) {
    case ActionKind::Click: {
        const RECT r = place(control(action.control));
        click(control(action.control), POINT{(r.right - r.left) / 2, (r.bottom - r.top) / 2});
        predictPress(action.control, model, expected);
        break;
    }
    case ActionKind::Press:
        switch (action.key) {
        case Key::ShiftTab: case Key::ShiftLeft: case Key::ShiftRight:
            keys({VK_SHIFT}, virtualKey(action.key));
            break;
        case Key::ShiftCtrlHome: case Key::ShiftCtrlEnd:
            keys({VK_SHIFT, VK_CONTROL}, virtualKey(action.key));
            break;
        case Key::CtrlHome: case Key::CtrlEnd: case Key::SelectAll: case Key::Cut: case Key::Copy:
        case Key::Paste: case Key::Undo: case Key::Redo:
            keys({VK_CONTROL}, virtualKey(action.key));
            break;
        default:
            keys({}, virtualKey(action.key));
        }
        if (action.key == Key::Tab || action.key == Key::ShiftTab)
            break;
        if (inLog)
            caretKnown = predictEdit(action, before, expected);
        else
            predictPress(model.focus, model, expected);
        break;
    case ActionKind::Type:
        type(action.text);
        caretKnown = predictEdit(action, before, expected);
        break;
    case ActionKind::PasteText:
        // As another program puts it there.
        setClipboardText(action.text);
        keys({VK_CONTROL}, 'V');
        caretKnown = predictEdit(action, before, expected);
        break;
    case ActionKind::ClickLog: {
        RECT area{};
        GetClientRect(memo, &area);
        const POINT at{1 + action.atX * (area.right - 2) / 100, 1 + action.atY * (area.bottom - 2) / 100};
        // A click below the last whole line in view lands on that line. The
        // position comes in 16 bits, the line in the other 16.
        RECT lines{};
        SendMessageW(memo, EM_GETRECT, 0, LPARAM(&lines));
        TEXTMETRICW metrics{};
        HDC dc = GetDC(memo);
        HGDIOBJ font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(memo, WM_GETFONT, 0, 0)));
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, font);
        ReleaseDC(memo, dc);
        const LONG wholeLines = std::max(1L, (lines.bottom - lines.top) / metrics.tmHeight);
        const LONG y = std::min(at.y, lines.top + (wholeLines - 1) * metrics.tmHeight);
        const int hit = LOWORD(SendMessageW(memo, EM_CHARFROMPOS, 0, MAKELPARAM(at.x, y)));
        click(memo, at);
        const Snapshot now = read();
        if ((now.position & 0xFFFF) != hit)
            fail("after " + what + ", the caret is at " + std::to_string(now.position) + ", not at "
                 + std::to_string(hit) + " (modulo 65536)");
        expected.anchor = expected.position = now.position;
        break;
    }
    case ActionKind::Resize: {
        RECT frame{0, 0, action.width, action.height};
        AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(window->Handle(), GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongPtrW(window->Handle(), GWL_EXSTYLE)));
        SetWindowPos(window->Handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        pump();
        break;
    }
    // As the title bar's button and the desktop's window list ask for it.
    case ActionKind::Minimise:
        PostMessageW(window->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        pump();
        break;
    case ActionKind::Restore:
        PostMessageW(window->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
        pump();
        SetForegroundWindow(window->Handle());
        pump();
        break;
    case ActionKind::Away:
        SetForegroundWindow(other);
        pump();
        if (GetForegroundWindow() != other)
            fail("after " + what + ", the other window is not in front");
        break;
    case ActionKind::Back:
        SetForegroundWindow(window->Handle());
        pump();
        break;
    }

    const bool edit = inLog && (action.kind == ActionKind::Type || action.kind == ActionKind::PasteText
                                || (action.kind == ActionKind::Press && action.key != Key::Tab
                                    && action.key != Key::ShiftTab));
    if (edit && !caretKnown) {
        // Undo and redo reach only the texts of the user's own edits since the
        // program last wrote; each of them holds all of the program's rows.
        const std::wstring now = read().text;
        if (std::find(undoable.begin(), undoable.end(), now) == undoable.end())
            expectSame(now, undoable.back(), "after " + what + ", the log (none of the texts the user's edits made)");
        expected.text = now;
    } else if (edit && expected.text != before.text) {
        // Typing is one edit a character, which undo may take back apart.
        if (action.kind == ActionKind::Type)
            for (size_t typed = 1; typed < action.text.size(); ++typed) {
                Action part = action;
                part.text.resize(typed);
                Snapshot partly = before;
                predictEdit(part, before, partly);
                undoable.push_back(partly.text);
            }
        undoable.push_back(expected.text);
    }
    verify(expected, caretKnown, next, what);
    const Snapshot now = read();
    anchor = caretKnown ? expected.anchor : now.anchor;
    caret = caretKnown ? expected.position : now.position;
    ++actionsRun;
}

void Session::verify(const Snapshot &expected, bool caretKnown, const Model &model, const std::string &action)
{
    const Snapshot now = read();
    expectSame(now.text, expected.text, "after " + action + ", the log");
    const int start = std::min(expected.anchor, expected.position);
    const int end = std::max(expected.anchor, expected.position);
    if (caretKnown && (now.anchor != start || now.position != end))
        fail("after " + action + ", the selection is " + std::to_string(now.anchor) + " to " + std::to_string(now.position)
             + ", not " + std::to_string(start) + " to " + std::to_string(end));
    expectSame(now.clipboard, expected.clipboard, "after " + action + ", the clipboard");
    if (!model.minimised && !model.away) {
        const HWND focus = GetFocus();
        if (focus != control(model.focus)) {
            const int id = focus ? GetDlgCtrlID(focus) : 0;
            fail("after " + action + ", the focus is on control " + std::to_string(id) + ", not on "
                 + controlNames[int(model.focus)]);
        }
    }
    if (!IsWindowVisible(window->Handle()))
        fail("after " + action + ", the window is gone");
    if (!model.minimised)
        lastClient = client();
    verifyLayout(action);
}

// Where the layout puts each control for the client area the window has (a
// minimised window keeps its last one).
void Session::verifyLayout(const std::string &action)
{
    const LONG grownX = lastClient.cx - 573;
    const LONG grownY = lastClient.cy - 302;
    for (const auto &[child, place0] : designed) {
        RECT wanted = place0;
        const auto id = ControlId(GetDlgCtrlID(child));
        if (id == ControlId::meReportData) {
            wanted.right = wanted.left + std::max(0L, place0.right - place0.left + grownX);
            wanted.bottom = wanted.top + std::max(0L, place0.bottom - place0.top + grownY);
        } else if (id == ControlId::buQuit) {
            OffsetRect(&wanted, grownX, 0);
        } else if (id == ControlId::buDoYear || id == ControlId::buRestartSim) {
            OffsetRect(&wanted, 0, grownY);
        }
        const RECT actual = place(child);
        if (!EqualRect(&actual, &wanted))
            fail("after " + action + ", control " + std::to_string(int(id)) + " is at " + std::to_string(actual.left)
                 + "," + std::to_string(actual.top) + "-" + std::to_string(actual.right) + ","
                 + std::to_string(actual.bottom) + ", not at " + std::to_string(wanted.left) + ","
                 + std::to_string(wanted.top) + "-" + std::to_string(wanted.right) + ","
                 + std::to_string(wanted.bottom) + " for a client area of " + std::to_string(lastClient.cx) + "x"
                 + std::to_string(lastClient.cy));
    }
}

// The window closes as the program's end: its message loop ends with status 0.
void Session::end(Ending ending, Model model)
{
    const std::string what = endingNames[int(ending)];
    if (model.minimised || model.away) {
        ShowWindow(window->Handle(), SW_RESTORE);
        SetForegroundWindow(window->Handle());
        pump();
        model.minimised = model.away = false;
    }
    Action tab;
    tab.key = Key::Tab;
    while ((ending == Ending::QuitReturn || ending == Ending::QuitSpace) && model.focus != Control::buQuit) {
        perform(tab, model);
        apply(tab, model);
    }
    switch (ending) {
    case Ending::QuitClick: {
        const RECT r = place(control(Control::buQuit));
        const LPARAM where = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
        PostMessageW(control(Control::buQuit), WM_LBUTTONDOWN, MK_LBUTTON, where);
        PostMessageW(control(Control::buQuit), WM_LBUTTONUP, 0, where);
        break;
    }
    case Ending::QuitReturn:
    case Ending::QuitSpace: {
        INPUT inputs[2]{};
        for (INPUT &input : inputs) {
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = ending == Ending::QuitReturn ? VK_RETURN : VK_SPACE;
        }
        inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, inputs, sizeof(INPUT));
        break;
    }
    case Ending::CloseBox:
        PostMessageW(window->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
    bool quit = false;
    int status = -1;
    pump(&quit, &status);
    if (!quit)
        fail("after " + what + ", the program goes on");
    expectEqual(status, 0, "after " + what + ", the exit status");
    if (window->Handle())
        fail("after " + what + ", the window is still there");
    ++actionsRun;
}

// Runs a session; returns what went wrong, if anything.
std::optional<std::string> run(const std::vector<Action> &actions, Ending ending)
{
    try {
        Session session;
        Model model;
        for (const Action &action : actions) {
            session.perform(action, model);
            apply(action, model);
        }
        session.end(ending, model);
    } catch (const Failure &failure) {
        return failure.what();
    }
    return std::nullopt;
}

// A failing session, shrunk: chunks of actions left out while it still fails,
// halving the chunks down to single actions.
std::vector<Action> shrunk(std::vector<Action> actions, Ending ending, std::string &message)
{
    for (size_t chunk = std::max<size_t>(1, actions.size() / 2); chunk > 0; chunk /= 2) {
        for (size_t from = 0; from < actions.size();) {
            std::vector<Action> fewer(actions.begin(), actions.begin() + long(from));
            fewer.insert(fewer.end(), actions.begin() + long(std::min(actions.size(), from + chunk)), actions.end());
            fewer = repaired(fewer);
            if (auto failure = run(fewer, ending)) {
                actions = std::move(fewer);
                message = *failure;
            } else {
                from += chunk;
            }
        }
    }
    return actions;
}

// Sessions that found a fault, shrunk: they run first, every time.
std::vector<std::pair<const char *, SessionPlan>> fixedSessions()
{
    Action restart;
    restart.kind = ActionKind::Click;
    restart.control = Control::buRestartSim;
    Action minimise;
    minimise.kind = ActionKind::Minimise;
    Action restore;
    restore.kind = ActionKind::Restore;
    Action intoLog;
    intoLog.kind = ActionKind::ClickLog;
    intoLog.atX = 54;
    intoLog.atY = 40;
    Action paste;
    paste.kind = ActionKind::PasteText;
    paste.text = L"!gJ]|\nO\rb";
    const auto key = [](Key which) {
        Action press;
        press.key = which;
        return press;
    };
    Action pasteLarge;
    pasteLarge.kind = ActionKind::PasteText;
    pasteLarge.text = largeText(500);
    Action intoLogLow = intoLog;
    intoLogLow.atX = 0;
    intoLogLow.atY = 61;
    return {{"the focus comes back where it was after minimising", {{restart, minimise, restore}, Ending::CloseBox}},
            {"a Return after a lone CR makes a break that Backspace takes whole",
             {{intoLog, paste, key(Key::Backspace), key(Key::Return), key(Key::Backspace)}, Ending::QuitReturn}},
            {"a click into the log scrolled to its end after an undone paste",
             {{restart, key(Key::Tab), key(Key::Tab), key(Key::Tab), pasteLarge, pasteLarge, key(Key::Undo),
               intoLogLow},
              Ending::QuitSpace}}};
}

std::uint64_t number(const char *text, std::uint64_t otherwise)
{
    return text && *text ? std::strtoull(text, nullptr, 10) : otherwise;
}

} // namespace

int main(int argc, char **argv)
{
    const auto sessions = number(std::getenv("ZELK4_SESSIONS"), number(argc > 1 ? argv[1] : nullptr, 100));
    // ZELK4_SEED, else the second argument, else the clock.
    const auto firstSeed = number(std::getenv("ZELK4_SEED"), number(argc > 2 ? argv[2] : nullptr, std::uint64_t(
        std::chrono::system_clock::now().time_since_epoch().count())));
    constexpr int mostActions = 99;
    std::printf("random sessions of the Windows program: %llu sessions from seed %llu\n",
                static_cast<unsigned long long>(sessions), static_cast<unsigned long long>(firstSeed));
    for (const auto &[name, plan] : fixedSessions())
        if (auto failure = run(plan.actions, plan.ending)) {
            std::printf("FAIL: fixed session: %s\n%s\n", name, failure->c_str());
            return 1;
        }
    for (std::uint64_t n = 0; n < sessions; ++n) {
        const std::uint64_t seed = firstSeed + n;
        const SessionPlan plan = randomSession(seed, mostActions);
        auto failure = run(plan.actions, plan.ending);
        if (!failure)
            continue;
        std::string message = *failure;
        const std::vector<Action> actions = shrunk(plan.actions, plan.ending, message);
        std::printf("FAIL: session %llu of %llu, seed %llu (%zu actions, shrunk to %zu):\n",
                    static_cast<unsigned long long>(n + 1), static_cast<unsigned long long>(sessions),
                    static_cast<unsigned long long>(seed), plan.actions.size(), actions.size());
        for (const Action &action : actions)
            std::printf("    %s\n", describe(action).c_str());
        std::printf("    %s\n%s\nreplay: ZELK4_SEED=%llu ZELK4_SESSIONS=1 ctest --preset win64 -R randomsessions "
                    "--output-on-failure\n", endingNames[int(plan.ending)], message.c_str(),
                    static_cast<unsigned long long>(seed));
        std::printf("%ld sessions, %ld actions, 1 failed\n", sessionsRun, actionsRun);
        return 1;
    }
    std::printf("%llu sessions passed, %ld actions in all (with the shrinking's)\n",
                static_cast<unsigned long long>(sessions), actionsRun);
    return 0;
}
