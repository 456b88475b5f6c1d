#ifndef SESSIONMODEL_H
#define SESSIONMODEL_H

// What the random sessions of both front ends share: the controls and keys a
// person uses, and what a session's actions decide on their own, without
// reading the program: the food chain replayed, which control has the focus,
// the window's size and state.

#include "foodchain.h"

// The controls a person can click or focus, the focusable ones in tab order first.
enum class Control { buQuit, meReportData, buDoYear, buRestartSim, buCopyURL, laClickToCopy };
inline constexpr int tabStops = 5;
inline const char *const controlNames[] = {"buQuit", "meReportData", "buDoYear", "buRestartSim",
                                           "buCopyURL", "laClickToCopy"};

inline Control tabbed(Control from, bool forward)
{
    return Control((int(from) + (forward ? 1 : tabStops - 1)) % tabStops);
}

inline bool pressesButton(Control control)
{
    return control == Control::buDoYear || control == Control::buRestartSim || control == Control::buCopyURL;
}

enum class Key {
    Return, Space, Tab, ShiftTab, Backspace, Delete, Left, Right, ShiftLeft, ShiftRight,
    CtrlHome, CtrlEnd, ShiftCtrlHome, ShiftCtrlEnd, SelectAll, Cut, Copy, Paste, Undo, Redo,
};
inline const char *const keyNames[] = {
    "Return", "Space", "Tab", "Shift+Tab", "Backspace", "Delete", "Left", "Right", "Shift+Left",
    "Shift+Right", "Ctrl+Home", "Ctrl+End", "Shift+Ctrl+Home", "Shift+Ctrl+End", "Ctrl+A (select all)",
    "Ctrl+X (cut)", "Ctrl+C (copy)", "Ctrl+V (paste)", "Ctrl+Z (undo)", "Ctrl+Y (redo)",
};

enum class ActionKind { Click, Press, Type, PasteText, ClickLog, Resize, Minimise, Restore, Away, Back };

// How a session ends.
enum class Ending { QuitClick, QuitReturn, QuitSpace, CloseBox };

struct SessionModel
{
    SessionModel() { chain.InitToRestartSim(); }
    TFoodChain chain;
    Control focus = Control::buQuit;
    int width = 573, height = 302;
    bool minimised = false;
    bool away = false;
};

// An action's effect on the model; Action has the kind, control, key, width
// and height that each front end's actions carry.
template <typename Action> void apply(const Action &action, SessionModel &model)
{
    const auto pressed = [&](Control control) {
        if (control == Control::buDoYear)
            model.chain.DoYear();
        else if (control == Control::buRestartSim)
            model.chain.InitToRestartSim();
    };
    switch (action.kind) {
    case ActionKind::Click:
        pressed(action.control);
        if (action.control != Control::laClickToCopy)
            model.focus = action.control;
        break;
    case ActionKind::Press:
        if (action.key == Key::Tab || action.key == Key::ShiftTab)
            model.focus = tabbed(model.focus, action.key == Key::Tab);
        else if (model.focus != Control::meReportData)
            pressed(model.focus);
        break;
    case ActionKind::ClickLog: model.focus = Control::meReportData; break;
    case ActionKind::Resize:
        model.width = action.width;
        model.height = action.height;
        break;
    case ActionKind::Minimise: model.minimised = true; break;
    case ActionKind::Restore: model.minimised = false; break;
    case ActionKind::Away: model.away = true; break;
    case ActionKind::Back: model.away = false; break;
    case ActionKind::Type:
    case ActionKind::PasteText:
        break;
    }
}

// The keys and clicks that the model allows at the moment, whatever the
// window's state: in the log, any key; on a button other than Quit, Return
// and Space; anywhere, Tab. Clicks on Quit, Return and Space on it end a session.
template <typename Action> bool fitsFocus(const Action &action, const SessionModel &model)
{
    const bool inLog = model.focus == Control::meReportData;
    switch (action.kind) {
    case ActionKind::Click:
        return action.control != Control::buQuit && action.control != Control::meReportData;
    case ActionKind::Press:
        if (action.key == Key::Tab || action.key == Key::ShiftTab)
            return true;
        if (action.key == Key::Return || action.key == Key::Space)
            return inLog || pressesButton(model.focus);
        return inLog;
    case ActionKind::Type:
    case ActionKind::PasteText:
        return inLog;
    default:
        return true;
    }
}

// The log, 20 pixels narrower and 153 lower than the window, is large enough
// to click into at any place in it.
inline bool logClickable(const SessionModel &model)
{
    return model.width >= 20 + 40 && model.height >= 153 + 40;
}

#endif // SESSIONMODEL_H
