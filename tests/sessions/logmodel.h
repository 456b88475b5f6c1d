#ifndef LOGMODEL_H
#define LOGMODEL_H

// What the log must hold after each action, predicted from what it held just
// before (read from the program) and from the food chain replayed: its text,
// the caret and selection, the clipboard. Shared by the front ends whose log
// breaks lines with one LF, in the characters each reads its log in.

#include "foodchain.h"
#include "sessionmodel.h"
#include "texts.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

template <typename Char> struct LogState
{
    std::basic_string<Char> text;
    int anchor = 0;
    int position = 0;
    std::basic_string<Char> clipboard;
};

template <typename Char> std::basic_string<Char> widened(std::string_view ascii)
{
    return {ascii.begin(), ascii.end()};
}

// Line breaks as the log keeps them: CR LF and a lone CR become LF.
template <typename Char> std::basic_string<Char> withLineFeeds(const std::basic_string<Char> &text)
{
    std::basic_string<Char> fed;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == Char('\r')) {
            fed += Char('\n');
            if (at + 1 < text.size() && text[at + 1] == Char('\n'))
                ++at;
        } else {
            fed += text[at];
        }
    }
    return fed;
}

// The rows a press of control writes at the top, the newest first; the
// chain is as it was before the press.
inline std::vector<std::string> rowsWritten(Control control, const TFoodChain &before)
{
    TFoodChain chain = before;
    if (control == Control::buDoYear) {
        chain.DoYear();
        return {chain.sReportRow()};
    }
    if (control == Control::buRestartSim) {
        chain.InitToRestartSim();
        const std::string row = chain.sReportRow(), blank(texts::blankLine);
        return {row, row, blank, std::string(texts::restartNotice), blank, blank};
    }
    return {};
}

// rows above exactly text, each a line of its own.
template <typename Char>
std::basic_string<Char> withRowsAbove(const std::vector<std::string> &rows, const std::basic_string<Char> &text)
{
    std::basic_string<Char> written;
    for (const std::string &row : rows)
        written += widened<Char>(row) + Char('\n');
    // A log the user has emptied holds no lines, not one empty line: the
    // first row into it is that row alone.
    if (text.empty())
        written.pop_back();
    return written + text;
}

// A press of control: the program writes its rows above exactly the text
// before, with the caret at the start of the line below the newest row; the
// copy button puts the address on the clipboard. Returns the rows written.
template <typename Char>
std::vector<std::string> predictPress(Control control, const TFoodChain &before, LogState<Char> &log)
{
    const std::vector<std::string> rows = rowsWritten(control, before);
    if (rows.empty()) {
        if (control == Control::buCopyURL || control == Control::laClickToCopy)
            log.clipboard = widened<Char>(texts::tutorialAddress);
        return rows;
    }
    log.anchor = log.position = int(rows.front().size()) + (rows.size() > 1 || !log.text.empty() ? 1 : 0);
    log.text = withRowsAbove(rows, log.text);
    return rows;
}

// An edit in the log, of kind Type, PasteText (typed: what is typed or
// pasted) or Press (key), at the caret and selection there were. Returns
// whether the caret afterwards is known: after undo and redo it is not.
template <typename Char>
bool predictEdit(ActionKind kind, Key key, const std::basic_string<Char> &typed, const LogState<Char> &before,
                 LogState<Char> &expected)
{
    const int start = std::min(before.anchor, before.position);
    const int end = std::max(before.anchor, before.position);
    const int length = int(before.text.size());
    const auto replace = [&](int from, int to, const std::basic_string<Char> &with) {
        expected.text = before.text.substr(0, std::size_t(from)) + with + before.text.substr(std::size_t(to));
        expected.anchor = expected.position = from + int(with.size());
    };
    const auto moveTo = [&](int position, bool keepAnchor) {
        expected.position = std::clamp(position, 0, length);
        if (!keepAnchor)
            expected.anchor = expected.position;
    };
    const auto selected = [&] { return before.text.substr(std::size_t(start), std::size_t(end - start)); };
    if (kind == ActionKind::Type) {
        replace(start, end, typed);
        return true;
    }
    if (kind == ActionKind::PasteText) {
        replace(start, end, withLineFeeds(typed));
        expected.clipboard = typed;
        return true;
    }
    switch (key) {
    case Key::Return: replace(start, end, widened<Char>("\n")); break;
    case Key::Space: replace(start, end, widened<Char>(" ")); break;
    case Key::Backspace:
        if (start < end)
            replace(start, end, {});
        else if (start > 0)
            replace(start - 1, start, {});
        break;
    case Key::Delete:
        if (start < end)
            replace(start, end, {});
        else if (start < length)
            replace(start, start + 1, {});
        break;
    case Key::Left: moveTo(start < end ? start : start - 1, false); break;
    case Key::Right: moveTo(start < end ? end : end + 1, false); break;
    case Key::ShiftLeft: moveTo(before.position - 1, true); break;
    case Key::ShiftRight: moveTo(before.position + 1, true); break;
    case Key::CtrlHome:
    case Key::ShiftCtrlHome: moveTo(0, key == Key::ShiftCtrlHome); break;
    case Key::CtrlEnd:
    case Key::ShiftCtrlEnd: moveTo(length, key == Key::ShiftCtrlEnd); break;
    case Key::SelectAll:
        expected.anchor = 0;
        expected.position = length;
        break;
    case Key::Cut:
        if (start < end) {
            expected.clipboard = selected();
            replace(start, end, {});
        }
        break;
    case Key::Copy:
        if (start < end)
            expected.clipboard = selected();
        break;
    case Key::Paste:
        if (!before.clipboard.empty())
            replace(start, end, withLineFeeds(before.clipboard));
        break;
    case Key::Undo:
    case Key::Redo: return false;
    case Key::Tab:
    case Key::ShiftTab: break;
    }
    return true;
}

// Undo and redo go back and forth among the texts of the user's own edits;
// the program's rows are in every one of them.
template <typename Char> class UndoHistory
{
public:
    using Text = std::basic_string<Char>;
    // The program wrote: the log's text is as far back as undo reaches.
    void written(const Text &text)
    {
        texts = {text};
        at = 0;
    }
    // The program wrote rows above the log's text then, which the edits undo
    // and redo reach keep below them. Written above text, the rows end with
    // a line break, the program's, which stays as a text field keeps it:
    // undo that takes the user's text away leaves an empty line below them.
    void writtenAbove(const std::vector<std::string> &rows, const Text &then)
    {
        for (Text &text : texts)
            text = withRowsAbove(rows, text) + (text.empty() && !then.empty() ? widened<Char>("\n") : Text());
    }
    // The user's edit made text: undo comes back to the one before, redo to this one.
    void edited(const Text &text)
    {
        texts.resize(at + 1);
        texts.push_back(text);
        at = texts.size() - 1;
    }
    // Whether undo (or redo) may have made text; if so, the log is there now.
    bool cameTo(bool undo, const Text &text)
    {
        if (text == texts[at])
            return true;
        if (undo) {
            for (std::size_t back = at; back-- > 0;)
                if (texts[back] == text) {
                    at = back;
                    return true;
                }
        } else {
            for (std::size_t ahead = at + 1; ahead < texts.size(); ++ahead)
                if (texts[ahead] == text) {
                    at = ahead;
                    return true;
                }
        }
        return false;
    }
    const Text &current() const { return texts[at]; }

private:
    std::vector<Text> texts{Text{}};
    std::size_t at = 0;
};

#endif // LOGMODEL_H
