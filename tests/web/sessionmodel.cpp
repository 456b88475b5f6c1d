// What each action of a browser session must do, from the model the front
// ends' random sessions share (tests/sessions), asked by the browser's
// session driver (randomsessions.py) over stdin and stdout: one request a
// line, one answer a line, fields apart by tabs, texts escaped (\\, \n, \r, \t).
//
//   names                   -> the kinds, controls and keys, by number
//   start LOG               -> ok: a session begins, the page's log as it started
//   valid KIND CONTROL KEY WIDTH HEIGHT
//                           -> yes or no: whether the action fits now
//   act KIND CONTROL KEY WIDTH HEIGHT TEXT  ANCHOR POSITION LOG CLIPBOARD
//                           -> CARET_KNOWN ANCHOR POSITION LOG CLIPBOARD FOCUS SPOKEN:
//                              what the page must show after the action,
//                              from what it showed before (the model steps on)
//   apply KIND CONTROL KEY WIDTH HEIGHT
//                           -> FOCUS: the action's effect on the model alone
//   focus                   -> FOCUS: the control the model has the focus on
//   undone UNDO LOG         -> yes, or no and the text it should be: whether
//                              undo (UNDO 1) or redo (0) may have made LOG

#include "foodchain.h"
#include "logmodel.h"
#include "sessionmodel.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Action
{
    ActionKind kind = ActionKind::Press;
    Control control = Control::buQuit;
    Key key = Key::Return;
    int width = 0, height = 0;
};

const char *const kindNames[] = {"Click", "Press", "Type", "PasteText", "ClickLog",
                                 "Resize", "Minimise", "Restore", "Away", "Back"};

std::string escaped(const std::string &text)
{
    std::string out;
    for (const char character : text) {
        switch (character) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += character;
        }
    }
    return out;
}

std::string unescaped(const std::string &text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\' || at + 1 == text.size()) {
            out += text[at];
            continue;
        }
        switch (text[++at]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: out += text[at];
        }
    }
    return out;
}

std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> out(1);
    for (const char character : line) {
        if (character == '\t')
            out.emplace_back();
        else
            out.back() += character;
    }
    return out;
}

Action action(const std::vector<std::string> &field)
{
    return {ActionKind(std::stoi(field.at(1))), Control(std::stoi(field.at(2))), Key(std::stoi(field.at(3))),
            std::stoi(field.at(4)), std::stoi(field.at(5))};
}

// The page's own rules beside the shared ones. The page has no minimising and
// no other window of its own. Tab past the last control, or Shift+Tab before
// the first, leaves the page for the browser's own controls. The mouse is
// used only where the whole form is in view: where the window is as high as
// the form, at any width from 320 px (below the form's width the form is one
// column, lower than that; the driver checks that it is in view).
bool valid(const Action &action, const SessionModel &model)
{
    switch (action.kind) {
    case ActionKind::Minimise:
    case ActionKind::Restore:
    case ActionKind::Away:
    case ActionKind::Back:
        return false;
    case ActionKind::Resize:
        return true;
    case ActionKind::Click:
    case ActionKind::ClickLog:
        if (model.height < 302)
            return false;
        break;
    case ActionKind::Press:
        if ((action.key == Key::Tab && model.focus == Control::buCopyURL)
            || (action.key == Key::ShiftTab && model.focus == Control::buQuit))
            return false;
        break;
    default:
        break;
    }
    return action.kind == ActionKind::ClickLog ? logClickable(model) : fitsFocus(action, model);
}

// The action's effect on the model, and the page's own: a click on the
// text that copies, which is no control, takes the focus from all of them
// (held here as the focus on laClickToCopy); Tab then goes on from the
// text's place among the controls, to the copy button, and Shift+Tab back
// to the one before it.
void applied(const Action &action, SessionModel &model)
{
    if (model.focus == Control::laClickToCopy && action.kind == ActionKind::Press
        && (action.key == Key::Tab || action.key == Key::ShiftTab)) {
        model.focus = action.key == Key::Tab ? Control::buCopyURL : Control::buRestartSim;
        return;
    }
    apply(action, model);
    if (action.kind == ActionKind::Click && action.control == Control::laClickToCopy)
        model.focus = Control::laClickToCopy;
}

// The focus as the page shows it: on no control after a click on the text that copies.
const char *focusName(Control focus)
{
    return focus == Control::laClickToCopy ? "nothing" : controlNames[int(focus)];
}

class Session
{
public:
    // The program has written log, as far back as undo reaches.
    void start(const std::string &log)
    {
        *this = Session();
        undo.written(log);
    }

    std::string act(const Action &action, const std::string &typed, LogState<char> before)
    {
        LogState<char> expected = before;
        bool caretKnown = true;
        const bool inLog = model.focus == Control::meReportData;
        const auto pressed = [&](Control control) {
            // The user's edits are in the log's text nodes, which the rows
            // leave as they are: undo reaches past the rows, and keeps them.
            undo.writtenAbove(predictPress(control, model.chain, expected), before.text);
            TFoodChain after = model.chain;
            if (control == Control::buDoYear) {
                after.DoYear();
                spoken = sSpokenAfterYear(after);
            } else if (control == Control::buRestartSim) {
                after.InitToRestartSim();
                spoken = sSpokenAfterRestart(after);
            }
        };
        switch (action.kind) {
        case ActionKind::Click: pressed(action.control); break;
        case ActionKind::Press:
            if (action.key == Key::Tab || action.key == Key::ShiftTab)
                break;
            if (!inLog) {
                pressed(model.focus);
                break;
            }
            [[fallthrough]];
        case ActionKind::Type:
        case ActionKind::PasteText:
            caretKnown = predictEdit(action.kind, action.key, typed, before, expected);
            if (caretKnown && expected.text != before.text)
                undo.edited(expected.text);
            break;
        case ActionKind::ClickLog: caretKnown = false; break;
        default: break;
        }
        applied(action, model);
        return std::string(caretKnown ? "1" : "0") + '\t' + std::to_string(expected.anchor) + '\t'
            + std::to_string(expected.position) + '\t' + escaped(expected.text) + '\t'
            + escaped(expected.clipboard) + '\t' + focusName(model.focus) + '\t' + escaped(spoken);
    }

    std::string undone(bool undoing, const std::string &text)
    {
        return undo.cameTo(undoing, text) ? "yes" : "no\t" + escaped(undo.current());
    }

    SessionModel model;

private:
    UndoHistory<char> undo;
    std::string spoken;
};

template <std::size_t size> std::string listed(const char *const (&names)[size])
{
    std::string out;
    for (const char *name : names)
        out += std::string(out.empty() ? "" : ",") + name;
    return out;
}

} // namespace

int main()
{
    Session session;
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::vector<std::string> field = fields(line);
        std::string answer;
        if (field[0] == "names")
            answer = listed(kindNames) + '\t' + listed(controlNames) + '\t' + listed(keyNames);
        else if (field[0] == "start") {
            session.start(unescaped(field.at(1)));
            answer = "ok";
        } else if (field[0] == "valid")
            answer = valid(action(field), session.model) ? "yes" : "no";
        else if (field[0] == "act")
            answer = session.act(action(field), unescaped(field.at(6)),
                                 {unescaped(field.at(9)), std::stoi(field.at(7)), std::stoi(field.at(8)),
                                  unescaped(field.at(10))});
        else if (field[0] == "apply") {
            applied(action(field), session.model);
            answer = focusName(session.model.focus);
        } else if (field[0] == "focus")
            answer = focusName(session.model.focus);
        else if (field[0] == "undone")
            answer = session.undone(field.at(1) == "1", unescaped(field.at(2)));
        else
            answer = "unknown request: " + field[0];
        std::cout << answer << '\n' << std::flush;
    }
}
