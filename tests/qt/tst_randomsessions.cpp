// Random sessions: the window driven by long random runs of what a person can
// do, each step's effect predicted from the program's state just before it
// and checked exactly. RapidCheck generates the sessions and shrinks a
// failing one; RC_PARAMS sets how many and how long (see docs/random-sessions.md).

#include "foodchain.h"
#include "logmodel.h"
#include "sessionmodel.h"
#include "texts.h"
#include "zelk4u1.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace {

// Each byte becomes one QChar, and the size is passed on, so the view need not end in a zero byte.
QString qs(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

// The text does double duty: widget() finds the control by it as an object name, and verify()
// compares it with the object name of the widget that has the focus. The table must therefore
// follow the order of the Control enum.
const char *name(Control control)
{
    return controlNames[int(control)];
}

// One struct serves every kind, and only the fields that belong to the kind carry meaning; the
// others keep their defaults. keptSessionTable() fills it by position, so the order of the members
// matters.
struct Action
{
    ActionKind kind;
    Control control = Control::buQuit; // Click
    Key key = Key::Return;             // Press: to the focused control
    QString text = {};                 // Type, PasteText
    int width = 0, height = 0;         // Resize
    QPointF at = {};                   // ClickLog: where in the log's visible area, 0 to 1
};

// Indexed by Ending, so the order must be that of the enum. randomSessions() also goes the other
// way, from a drawn text to its index, which needs the four texts to differ.
const std::array<std::string, 4> endingNames = {"click Quit", "Return on Quit", "Space on Quit", "close the window"};

QString escaped(QString text)
{
    // The backslash goes first. Were it replaced last, the backslash just put in for a line feed
    // would be doubled as well, and a line feed could not be told from a typed backslash and n.
    return text.replace('\\', "\\\\").replace('\r', "\\r").replace('\n', "\\n").replace('"', "\\\"");
}

std::string describe(const Action &action)
{
    std::ostringstream out;
    switch (action.kind) {
    case ActionKind::Click:
        out << "click " << name(action.control);
        break;
    case ActionKind::Press:
        out << "key " << keyNames[int(action.key)];
        break;
    case ActionKind::Type:
        out << "type \"" << escaped(action.text).toStdString() << '"';
        break;
    case ActionKind::PasteText:
        // A long text is only measured. Its lines are its line feeds plus one, because largeText()
        // ends without a break: largeText(500) holds 499 line feeds and is shown as 500 lines.
        if (action.text.size() > 200)
            out << "paste a large text, " << action.text.count('\n') + 1 << " lines, "
                << action.text.size() << " characters";
        else
            out << "paste \"" << escaped(action.text).toStdString() << '"';
        break;
    case ActionKind::ClickLog:
        out << "click into the log at " << int(action.at.x() * 100) << "%, " << int(action.at.y() * 100) << '%';
        break;
    case ActionKind::Resize:
        out << "resize to " << action.width << 'x' << action.height;
        break;
    case ActionKind::Minimise:
        out << "minimise";
        break;
    case ActionKind::Restore:
        out << "restore";
        break;
    case ActionKind::Away:
        out << "focus to another window";
        break;
    case ActionKind::Back:
        out << "focus back to the window";
        break;
    }
    return out.str();
}

using Model = SessionModel;

// Decides from the model alone, without looking at the window, so it can be asked before a session
// exists. Step uses it as the precondition of a generated action, and keptSessions() to check that
// a kept step still fits its place.
bool valid(const Action &action, const Model &model)
{
    switch (action.kind) {
    case ActionKind::ClickLog:
        return logClickable(model);
    case ActionKind::Resize:
        // Resizing waits until the window is back on the screen and active, so the size that
        // verifyLayout() expects is not mixed up with the minimised state.
        return !model.minimised && !model.away;
    case ActionKind::Minimise:
    case ActionKind::Away:
        // Qt takes a window of no width or height off the screen: it cannot
        // be activated again until it is resized.
        return !model.minimised && !model.away && model.width > 0 && model.height > 0;
    case ActionKind::Restore:
        return model.minimised;
    case ActionKind::Back:
        return model.away;
    default:
        // Click, Press, Type and PasteText end up here, as they depend on which control has the
        // focus.
        return fitsFocus(action, model);
    }
}

QString largeText(int lines)
{
    QString text;
    for (int line = 1; line <= lines; ++line)
        text += QStringLiteral("pasted line %1 of %2, a text of some length\n").arg(line).arg(lines);
    // Drops the last line feed, so that the text ends within its last line and pasting it opens no
    // empty line after it.
    text.chop(1);
    return text;
}

rc::Gen<QString> printable(int most)
{
    return rc::gen::exec([most] {
        // inRange() leaves out its upper bound, hence the + 1 here and after '~' below:
        // printable(10) gives 1 to 10 characters, each from space to tilde, and never an empty
        // text.
        const int length = *rc::gen::inRange(1, most + 1);
        QString text;
        for (int i = 0; i < length; ++i)
            text += QChar(*rc::gen::inRange(int(' '), int('~') + 1));
        return text;
    });
}

// Lines broken by CR LF, lone CR and LF, as other programs put them on the clipboard.
rc::Gen<QString> brokenLines()
{
    return rc::gen::exec([] {
        // Two to five lines of 1 to 8 characters each, so no line is blank. The break is drawn
        // anew for each line, and one text can mix all three kinds. At most 5 * 8 + 4 * 2 = 48
        // characters come out, few enough for describe() to print in full.
        const int lines = *rc::gen::inRange(2, 6);
        QString text = *printable(8);
        for (int line = 1; line < lines; ++line)
            text += *rc::gen::element(QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n"))
                + *printable(8);
        return text;
    });
}

// Draws an action suited to the state, though not always a possible one: it may propose Restore
// for a window that is not minimised. Step's precondition turns such draws away, so the rules stay
// in valid() alone. The model is captured by copy, because the generator runs after this call has
// returned.
rc::Gen<Action> genAction(const Model &model)
{
    return rc::gen::exec([model] {
        // Press is the starting kind, so the branches below that set only a key need not name it.
        Action action{ActionKind::Press};
        // Weighted towards editing while the focus is in the log.
        const int choice = *rc::gen::inRange(0, 100);
        const bool inLog = model.focus == Control::meReportData;
        // The bounds are running totals out of 100: 12 for clicks on controls, 12 for focus and
        // press keys, 10 for clicks into the log, 6 for the window itself. The other 60 depend on
        // the focus: in the log they are 12 for typing, 6 for pasting and 42 for editing keys.
        if (choice < 12) {
            action.kind = ActionKind::Click;
            action.control = *rc::gen::element(Control::buDoYear, Control::buRestartSim,
                                               Control::buCopyURL, Control::laClickToCopy);
        } else if (choice < 24) {
            action.key = *rc::gen::element(Key::Tab, Key::ShiftTab, Key::Return, Key::Space);
        } else if (choice < 34) {
            action.kind = ActionKind::ClickLog;
            // Hundredths from 0 to 0.99, which perform() scales to the size of the log's visible
            // area at that moment.
            action.at = QPointF(*rc::gen::inRange(0, 100) / 100.0, *rc::gen::inRange(0, 100) / 100.0);
        } else if (choice < 40) {
            action.kind = *rc::gen::element(ActionKind::Resize, ActionKind::Minimise, ActionKind::Restore,
                                            ActionKind::Away, ActionKind::Back);
            // Sizes at the edges, 0, 1, 2 and one very large, are as likely as an ordinary one. A
            // width or height of 0 also rules out Minimise and Away until another Resize. Both
            // numbers are drawn for all five kinds here, but only Resize uses them.
            const int width = *rc::gen::element(0, 1, 2, 5000, *rc::gen::inRange(0, 1200));
            const int height = *rc::gen::element(0, 1, 2, 4000, *rc::gen::inRange(0, 900));
            action.width = width;
            action.height = height;
        } else if (!inLog) {
            // Away from the log, the editing share of the draws goes to moving the focus, so that
            // sessions soon reach the log, where most of the behaviour to check is.
            action.key = *rc::gen::element(Key::Tab, Key::ShiftTab);
        } else if (choice < 52) {
            action.kind = ActionKind::Type;
            action.text = *printable(10);
        } else if (choice < 58) {
            action.kind = ActionKind::PasteText;
            // The weights are 3, 3 and 1, so about one paste in seven is a large one, of 500 to
            // 2999 lines.
            action.text = *rc::gen::weightedOneOf<QString>(
                {{3, printable(20)}, {3, brokenLines()}, {1, rc::gen::map(rc::gen::inRange(500, 3000), largeText)}});
        } else {
            action.key = *rc::gen::element(Key::Return, Key::Backspace, Key::Delete, Key::Left,
                                           Key::Right, Key::ShiftLeft, Key::ShiftRight, Key::CtrlHome,
                                           Key::CtrlEnd, Key::ShiftCtrlHome, Key::ShiftCtrlEnd,
                                           Key::SelectAll, Key::Cut, Key::Copy, Key::Paste, Key::Undo,
                                           Key::Redo);
        }
        return action;
    });
}

// Fails the run, naming the action, when one is not answered in time: a hung
// window would otherwise hold the test until ctest's timeout.
class HangGuard
{
public:
    // The watching needs a thread of its own, as the test's thread is the one that hangs inside
    // the window's code.
    HangGuard() : thread([this] { watch(); }) {}
    ~HangGuard()
    {
        {
            // The flag is set under the mutex, so watch() cannot test it and then miss the wake-up
            // before it starts to wait. The join then makes sure the thread is gone before the
            // members it uses are destroyed.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        thread.join();
    }
    // Sets a new deadline 20 seconds ahead, replacing any earlier one. The steady clock keeps a
    // change of the system's time from cutting it short or stretching it.
    void start(const std::string &action)
    {
        std::lock_guard lock(mutex);
        current = action;
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    }
    void done()
    {
        // Only the deadline is taken away; the thread goes on polling until the destructor stops
        // it.
        std::lock_guard lock(mutex);
        deadline.reset();
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            // The wait gives up the mutex, which lets start() and done() in. It returns after 200
            // ms at the latest, so a hang is reported shortly after the 20 seconds are over. An
            // early wake-up does no harm, since both conditions are tested again.
            wake.wait_for(lock, std::chrono::milliseconds(200));
            if (deadline && std::chrono::steady_clock::now() > *deadline) {
                std::fprintf(stderr, "no answer within 20 s to: %s\n", current.c_str());
                // The stuck thread cannot be made to unwind, so the whole process ends here, after
                // the action has been named.
                std::abort();
            }
        }
    }
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::string current;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Must stay the last member: the thread starts in the constructor's initialiser and uses all
    // the others at once, so they have to be constructed before it.
    std::thread thread;
};

// What is read from the program before and after each action.
struct Snapshot
{
    QString text;
    // Both count characters from the start of the text. When they are equal nothing is selected;
    // otherwise the selection lies between them, with the caret at position.
    int anchor = 0;
    int position = 0;
    QString clipboard;
};

// Turns a snapshot into the form the prediction functions work on. One char16_t stands for one
// QChar, so anchor and position keep their meaning in both directions.
LogState<char16_t> logState(const Snapshot &snapshot)
{
    return {snapshot.text.toStdU16String(), snapshot.anchor, snapshot.position, snapshot.clipboard.toStdU16String()};
}

Snapshot snapshot(const LogState<char16_t> &log)
{
    return {QString::fromStdU16String(log.text), log.anchor, log.position, QString::fromStdU16String(log.clipboard)};
}

std::string shown(const QString &text, int around)
{
    // Cuts 60 characters, starting 30 before the place of interest but not before the text: for
    // 100 the excerpt starts at 70, for 10 it starts at 0.
    const int from = std::max(0, around - 30);
    return '"' + escaped(text.mid(from, 60)).toStdString() + '"' + " (from character " + std::to_string(from)
        + " of " + std::to_string(text.size()) + ')';
}

void expectSame(const QString &actual, const QString &expected, const std::string &what)
{
    if (actual == expected)
        return;
    // Finds the first difference, so that a fault in a log of thousands of lines can be read. When
    // one text is the start of the other, the loop stops at the shorter length: "abc" against
    // "abcd" differs at character 3.
    int at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    RC_FAIL(what + " differs at character " + std::to_string(at) + ": expected " + shown(expected, at)
            + ", got " + shown(actual, at));
}

void expectEqual(long actual, long expected, const std::string &what)
{
    if (actual != expected)
        RC_FAIL(what + ": expected " + std::to_string(expected) + ", got " + std::to_string(actual));
}

// Counted over every session, including those RapidCheck runs while shrinking, and printed by
// cleanupTestCase().
std::atomic<long> sessionsRun{0};
std::atomic<long> actionsRun{0};

// One run of the program, from start-up to the end of the session.
class Session
{
public:
    Session()
    {
        // The clipboard belongs to the application, not to the window, and would carry text over
        // from the session before, making a run depend on its predecessors.
        QGuiApplication::clipboard()->clear();
        window = std::make_unique<Tzelk4f1>();
        window->show();
        window->activateWindow();
        // Keys and focus checks rely on an active window, and activation arrives as an event some
        // time after it is asked for.
        RC_ASSERT(QTest::qWaitForWindowActive(window.get()));
        memo = window->findChild<QPlainTextEdit *>("meReportData");
        RC_ASSERT(memo != nullptr);
        // Taken before any resize: verifyLayout() derives every later place from these rectangles.
        for (const char *control : {"buQuit", "meReportData", "buDoYear", "buRestartSim", "buCopyURL",
                                    "laClickToCopy", "laLinkToTutTxt", "laMemoColHeadings", "laBM_def"})
            designed.emplace_back(control, widget(control)->geometry());
        // A second chain, started independently of the window, supplies the row that the log must
        // show first.
        TFoodChain chain;
        chain.InitToRestartSim();
        expectSame(memo->toPlainText(),
                   qs(chain.sReportRow()) + "\n \nVersion: 30 Jan 16\nWelcome to zelk4", "the log at start-up");
        // The history starts at the text written at start-up, which no undo may go behind.
        undo.written(memo->toPlainText().toStdU16String());
        other.setWindowTitle(QStringLiteral("another program"));
        other.resize(200, 100);
        ++sessionsRun;
    }

    void perform(const Action &action, const Model &model);
    void end(Ending ending, Model model);

private:
    QWidget *widget(const char *control) const { return window->findChild<QWidget *>(control); }
    QWidget *widget(Control control) const { return widget(name(control)); }
    Snapshot read() const;
    int clickedPosition(QPoint at) const;
    void press(Control control, Key key);
    void predictPress(Control control, const Model &model, Snapshot &expected);
    bool predictEdit(const Action &action, const Snapshot &before, Snapshot &expected);
    void verify(const Snapshot &expected, bool caretKnown, const Model &model, const std::string &action);
    void verifyLayout(const Model &model, const std::string &action);
    void verifyUndo(bool undoing, const QString &text, const std::string &action);

    std::unique_ptr<Tzelk4f1> window;
    // Owned by the window; kept here only to save looking it up.
    QPlainTextEdit *memo = nullptr;
    QWidget other;
    std::vector<std::pair<const char *, QRect>> designed;
    UndoHistory<char16_t> undo;
    // Destroyed first, being the last member, so the watching thread is joined before the windows
    // go.
    HangGuard guard;
};

Snapshot Session::read() const
{
    // textCursor() returns a copy, so reading does not move the caret or disturb the selection.
    const QTextCursor cursor = memo->textCursor();
    return {memo->toPlainText(), cursor.anchor(), cursor.position(), QGuiApplication::clipboard()->text()};
}

// The viewport's offset and a block's place in it, which QPlainTextEdit
// keeps to itself: taken through a pointer to its member, which needs no
// object of this class.
struct MemoGeometry : QPlainTextEdit
{
    // The members are protected in QPlainTextEdit, and naming them through this derived class is
    // what gives access. The pointers still have the base class's type, so they can be applied to
    // a plain QPlainTextEdit.
    static QPointF offset(const QPlainTextEdit *memo) { return (memo->*&MemoGeometry::contentOffset)(); }
    static QRectF place(const QPlainTextEdit *memo, const QTextBlock &block)
    {
        return (memo->*&MemoGeometry::blockBoundingGeometry)(block);
    }
};

// Where a click on the pixel at puts the caret: in the line drawn under the
// pixel's middle. Scrolled to its end, the log draws its lines a fraction of
// a pixel up, so that the last one ends at the bottom; a pixel then holds the
// foot of one line and the head of the next, and the click goes to the line
// that holds more of it.
int Session::clickedPosition(QPoint at) const
{
    // Asks at the pixel and at the one below it. If both cursors are in the same drawn line, no
    // line boundary matters and the first answer stands.
    const QTextCursor head = memo->cursorForPosition(at);
    const QTextCursor foot = memo->cursorForPosition(at + QPoint(0, 1));
    const auto line = [](const QTextCursor &cursor) {
        return cursor.block().layout()->lineForTextPosition(cursor.positionInBlock());
    };
    if (foot.block() == head.block() && line(foot).lineNumber() == line(head).lineNumber())
        return head.position();
    // The top of the lower line in the viewport's coordinates: the block's place in the content,
    // moved by the scrolling offset, plus the line's own height within a block that may be
    // wrapped.
    const qreal footTop = MemoGeometry::place(memo, foot.block()).translated(MemoGeometry::offset(memo)).top()
        + line(foot).y();
    // The pixel's middle lies at y + 0.5. For a click at y = 40, a lower line that starts at 40.3
    // covers the middle and gets the caret; one that starts at 40.7 leaves it to the line above.
    return footTop <= at.y() + 0.5 ? foot.position() : head.position();
}

void Session::press(Control control, Key key)
{
    QTest::keyClick(widget(control), key == Key::Space ? Qt::Key_Space : Qt::Key_Return);
}

// Carries expected from the state before the press to the state after it. The model passed in must
// be the one before the action, since the new rows are worked out from its chain. The leading ::
// picks the free function, which this member's name hides.
void Session::predictPress(Control control, const Model &model, Snapshot &expected)
{
    LogState<char16_t> log = logState(expected);
    // Undo reaches no further back than the rows written.
    if (!::predictPress(control, model.chain, log).empty())
        undo.written(log.text);
    expected = snapshot(log);
}

// Returns false when the caret cannot be foretold; perform() then checks the text against the undo
// history instead of the prediction.
bool Session::predictEdit(const Action &action, const Snapshot &before, Snapshot &expected)
{
    LogState<char16_t> log = logState(expected);
    const bool caretKnown = ::predictEdit(action.kind, action.key, action.text.toStdU16String(), logState(before), log);
    expected = snapshot(log);
    return caretKnown;
}

// Reads the state, sends real input, predicts the outcome, lets the events run and compares. The
// model is the state before the action and is left unchanged: the caller applies the action to its
// own copy afterwards.
void Session::perform(const Action &action, const Model &model)
{
    const std::string what = describe(action);
    guard.start(what);
    // The state after the action, needed only for the final check. The predictions below work from
    // model, the state before.
    Model next = model;
    apply(action, next);
    const Snapshot before = read();
    Snapshot expected = before;
    bool caretKnown = true;

    switch (action.kind) {
    case ActionKind::Click:
        // Without a position, Qt Test clicks the middle of the widget.
        QTest::mouseClick(widget(action.control), Qt::LeftButton);
        predictPress(action.control, model, expected);
        break;
    case ActionKind::Press:
        if (action.key == Key::Tab || action.key == Key::ShiftTab) {
            // Shift+Tab is sent as the Tab key with the Shift modifier and goes to the control
            // that the model says has the focus.
            QTest::keyClick(widget(model.focus), Qt::Key_Tab,
                            action.key == Key::Tab ? Qt::NoModifier : Qt::ShiftModifier);
        } else if (model.focus != Control::meReportData) {
            press(model.focus, action.key);
            predictPress(model.focus, model, expected);
        } else {
            switch (action.key) {
            case Key::Return: QTest::keyClick(memo, Qt::Key_Return); break;
            case Key::Space: QTest::keyClick(memo, Qt::Key_Space, Qt::NoModifier); break;
            case Key::Backspace: QTest::keyClick(memo, Qt::Key_Backspace); break;
            case Key::Delete: QTest::keyClick(memo, Qt::Key_Delete); break;
            case Key::Left: QTest::keyClick(memo, Qt::Key_Left); break;
            case Key::Right: QTest::keyClick(memo, Qt::Key_Right); break;
            case Key::ShiftLeft: QTest::keyClick(memo, Qt::Key_Left, Qt::ShiftModifier); break;
            case Key::ShiftRight: QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier); break;
            case Key::CtrlHome: QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier); break;
            case Key::CtrlEnd: QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier); break;
            case Key::ShiftCtrlHome:
                QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
                break;
            case Key::ShiftCtrlEnd:
                QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
                break;
            case Key::SelectAll: QTest::keySequence(memo, QKeySequence::SelectAll); break;
            case Key::Cut: QTest::keySequence(memo, QKeySequence::Cut); break;
            case Key::Copy: QTest::keySequence(memo, QKeySequence::Copy); break;
            case Key::Paste: QTest::keySequence(memo, QKeySequence::Paste); break;
            case Key::Undo: QTest::keySequence(memo, QKeySequence::Undo); break;
            case Key::Redo: QTest::keySequence(memo, QKeySequence::Redo); break;
            case Key::Tab:
            case Key::ShiftTab: break;
            }
            // Predicted after the key was sent, but from the snapshot taken before it, so the
            // program's answer has no influence on the prediction.
            caretKnown = predictEdit(action, before, expected);
        }
        break;
    case ActionKind::Type:
        QTest::keyClicks(memo, action.text);
        caretKnown = predictEdit(action, before, expected);
        break;
    case ActionKind::PasteText:
        // As another program puts it there.
        QGuiApplication::clipboard()->setText(action.text);
        QTest::keySequence(memo, QKeySequence::Paste);
        caretKnown = predictEdit(action, before, expected);
        break;
    case ActionKind::ClickLog: {
        // The fractions are spread over the area less a margin of one pixel on each side. In an
        // area 300 wide, 0 gives x = 1 and 0.99 gives 1 + int(295.02) = 296.
        const QRect area = memo->viewport()->rect();
        // Never (0, 0), which Qt Test takes for the middle of the widget.
        const QPoint at(1 + int(action.at.x() * (area.width() - 2)), 1 + int(action.at.y() * (area.height() - 2)));
        // Must be worked out before the click, while the lines are drawn where the click will meet
        // them. A plain click drops the selection, so the anchor follows the caret.
        expected.anchor = expected.position = clickedPosition(at);
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        break;
    }
    case ActionKind::Resize:
        window->resize(action.width, action.height);
        QCoreApplication::processEvents();
        break;
    case ActionKind::Minimise:
        window->showMinimized();
        QCoreApplication::processEvents();
        break;
    case ActionKind::Restore:
        window->showNormal();
        window->activateWindow();
        // Waiting here keeps the next action's keys from being sent before the window can take
        // them.
        RC_ASSERT(QTest::qWaitForWindowActive(window.get()));
        break;
    case ActionKind::Away:
        other.show();
        other.activateWindow();
        RC_ASSERT(QTest::qWaitForWindowActive(&other));
        break;
    case ActionKind::Back:
        other.hide();
        window->activateWindow();
        RC_ASSERT(QTest::qWaitForWindowActive(window.get()));
        break;
    }
    // Lets posted events, such as layout and focus changes, take effect before anything is
    // compared.
    QCoreApplication::processEvents();

    // Judged by the focus before the action. A press on a button is no edit, and its text has
    // already been entered in the history by predictPress().
    const bool inLog = model.focus == Control::meReportData;
    const bool edit = inLog && (action.kind == ActionKind::Type || action.kind == ActionKind::PasteText
                                || (action.kind == ActionKind::Press && action.key != Key::Tab
                                    && action.key != Key::ShiftTab));
    // The history decides whether the text is an acceptable one. After that the text read becomes
    // the expected one, so verify() can still check the clipboard, focus and layout in the usual
    // way.
    if (edit && !caretKnown) {
        verifyUndo(action.key == Key::Undo, memo->toPlainText(), what);
        expected.text = memo->toPlainText();
    } else if (edit && expected.text != before.text) {
        // Only edits that changed the text are recorded. Caret moves and copying leave it as it
        // was and must add no step to the history.
        undo.edited(expected.text.toStdU16String());
    }
    verify(expected, caretKnown, next, what);
    ++actionsRun;
    guard.done();
}

void Session::verifyUndo(bool undoing, const QString &text, const std::string &action)
{
    if (!undo.cameTo(undoing, text.toStdU16String()))
        expectSame(text, QString::fromStdU16String(undo.current()),
                   "after " + action + ", the log (none of the texts the user's edits made)");
}

void Session::verify(const Snapshot &expected, bool caretKnown, const Model &model, const std::string &action)
{
    // Read afresh after all events have run. The order of the checks puts the text first, since a
    // wrong text usually explains a wrong caret.
    const Snapshot now = read();
    expectSame(now.text, expected.text, "after " + action + ", the log");
    if (caretKnown) {
        expectEqual(now.anchor, expected.anchor, "after " + action + ", the selection's anchor");
        expectEqual(now.position, expected.position, "after " + action + ", the caret");
    }
    expectSame(now.clipboard, expected.clipboard, "after " + action + ", the clipboard");
    // Asks the window, not the application: a window remembers its focused child while another one
    // is active, so this check holds after Away too.
    const QWidget *focus = window->focusWidget();
    if (!focus || focus->objectName() != name(model.focus))
        RC_FAIL("after " + action + ", the focus is on " + (focus ? focus->objectName().toStdString() : "nothing")
                + ", not " + name(model.focus));
    // Qt counts a minimised window as visible, so this holds after Minimise as well.
    RC_ASSERT(window->isVisible());
    verifyLayout(model, action);
}

void Session::verifyLayout(const Model &model, const std::string &action)
{
    const QSize size(model.width, model.height);
    if (window->size() != size)
        RC_FAIL("after " + action + ", the window is " + std::to_string(window->width()) + "x"
                + std::to_string(window->height()));
    // How far the window is from its designed size of 573 by 302; negative when it is smaller. At
    // 673 by 352 it is 100 by 50: the log grows by both, buQuit moves 100 to the right, and
    // buDoYear and buRestartSim move 50 down. The other controls stay in place.
    const QSize grown = size - QSize(573, 302);
    for (const auto &[control, place] : designed) {
        // The log's size stops at zero: in a window of 0 by 0 the difference is -573 by -302,
        // which would otherwise give a negative size. Comparing as string_view compares the
        // characters, not the pointers.
        QRect wanted = place;
        if (control == std::string_view("meReportData"))
            wanted.setSize((place.size() + grown).expandedTo(QSize(0, 0)));
        else if (control == std::string_view("buQuit"))
            wanted.translate(grown.width(), 0);
        else if (control == std::string_view("buDoYear") || control == std::string_view("buRestartSim"))
            wanted.translate(0, grown.height());
        const QRect actual = widget(control)->geometry();
        if (actual != wanted)
            RC_FAIL("after " + action + ", " + control + " is at " + std::to_string(actual.x()) + ","
                    + std::to_string(actual.y()) + " " + std::to_string(actual.width()) + "x"
                    + std::to_string(actual.height()) + ", not at " + std::to_string(wanted.x()) + ","
                    + std::to_string(wanted.y()) + " " + std::to_string(wanted.width()) + "x"
                    + std::to_string(wanted.height()));
    }
}

// The window closes as the program's end: the event loop that the program
// runs returns 0.
void Session::end(Ending ending, Model model)
{
    guard.start(endingNames[std::size_t(ending)]);
    // Neither a second window in front nor a minimised one may stand in the way of the closing
    // input, whatever state the session stopped in.
    other.hide();
    if (model.minimised) {
        window->showNormal();
        model.minimised = false;
    }
    const Action tab{ActionKind::Press, Control::buQuit, Key::Tab};
    // A key press closes the window only from buQuit, so Tab is pressed until the model's focus is
    // there. Each of these steps is checked like any other action, and the model must be advanced
    // after it or the loop would not end.
    while ((ending == Ending::QuitReturn || ending == Ending::QuitSpace) && model.focus != Control::buQuit) {
        perform(tab, model);
        apply(tab, model);
    }
    const QString log = memo->toPlainText();
    // Queued, so that it runs inside the event loop started below: a request to quit made before
    // exec() would have nothing to end. The captured locals stay alive, because exec() returns
    // before this method does.
    QTimer::singleShot(0, window.get(), [&] {
        switch (ending) {
        case Ending::QuitClick: QTest::mouseClick(widget(Control::buQuit), Qt::LeftButton); break;
        case Ending::QuitReturn: QTest::keyClick(widget(Control::buQuit), Qt::Key_Return); break;
        case Ending::QuitSpace: QTest::keyClick(widget(Control::buQuit), Qt::Key_Space); break;
        case Ending::CloseBox: window->close(); break;
        }
    });
    // If the closing input does not end the loop, this ends it after 10 seconds with status 3, and
    // the check for 0 fails instead of the test waiting on.
    QTimer hang;
    QObject::connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    hang.start(10000);
    const int status = QApplication::exec();
    guard.done();
    expectEqual(status, 0, "after " + endingNames[std::size_t(ending)] + ", the exit status");
    RC_ASSERT(!window->isVisible());
    // The session still owns the window, so the closed log can be read; closing must not have
    // altered it.
    expectSame(memo->toPlainText(), log, "after " + endingNames[std::size_t(ending)] + ", the log");
    ++actionsRun;
}

// RapidCheck's view of one action: its preconditions, its effect on the model,
// and the run that performs it and checks it.
struct Step : rc::state::Command<Model, Session>
{
    explicit Step(Action action) : action(std::move(action)) {}
    // RC_PRE rejects the action for this state. It matters for shrinking too: with an earlier step
    // removed, a later one may no longer be possible, such as a Restore without its Minimise.
    void checkPreconditions(const Model &model) const override { RC_PRE(valid(action, model)); }
    void apply(Model &model) const override { ::apply(action, model); }
    // RapidCheck passes the state before this command, which is what perform() expects.
    void run(const Model &model, Session &session) const override { session.perform(action, model); }
    void show(std::ostream &out) const override { out << describe(action); }
    Action action;
};

// Sessions that found a fault, shrunk: they run before the random ones, every
// time, whatever the generator draws.
struct KeptSession
{
    // Becomes the name of the test's data row, so it should say what went wrong in the session.
    const char *name;
    std::vector<Action> actions;
    Ending ending;
};

std::vector<KeptSession> keptSessionTable()
{
    // buQuit only fills the place before the key: a Press goes to the control that has the focus,
    // and the control field is not read.
    const auto key = [](Key which) { return Action{ActionKind::Press, Control::buQuit, which}; };
    const Action restart{ActionKind::Click, Control::buRestartSim};
    const Action pasteLarge{ActionKind::PasteText, Control::buQuit, Key::Return, largeText(500)};
    Action intoLog{ActionKind::ClickLog};
    // 61 hundredths down the left edge, written as genAction() writes it, so that the same pixel
    // is reached as in a generated session.
    intoLog.at = QPointF(0, 61 / 100.0);
    return {
        {"a click on a pixel between two lines, scrolled to the end after an undone paste",
         {restart, key(Key::Tab), key(Key::Tab), key(Key::Tab), pasteLarge, pasteLarge, key(Key::Undo), intoLog},
         Ending::QuitSpace},
    };
}

} // namespace

class tst_RandomSessions : public QObject
{
    Q_OBJECT

private slots:
    void keptSessions_data();
    void keptSessions();
    void randomSessions();
    void cleanupTestCase();
};

void tst_RandomSessions::keptSessions_data()
{
    QTest::addColumn<int>("index");
    const auto table = keptSessionTable();
    // Each row holds just an index, a type Qt Test can store as it is; keptSessions() builds the
    // table again and takes its entry from there.
    for (std::size_t index = 0; index < table.size(); ++index)
        QTest::newRow(table[index].name) << int(index);
}

void tst_RandomSessions::keptSessions()
{
    QFETCH(int, index);
    const KeptSession kept = keptSessionTable().at(std::size_t(index));
    // Outside rc::check() nothing catches the exception that RC_FAIL and RC_ASSERT throw, so it is
    // turned into an ordinary Qt Test failure here.
    try {
        Session session;
        Model model;
        for (const Action &action : kept.actions) {
            // Generated steps are filtered by their precondition, but these are written by hand.
            // Should the rules change, the step that no longer fits is named instead of being run.
            QVERIFY2(valid(action, model), describe(action).c_str());
            session.perform(action, model);
            // After perform(), never before it: perform() needs the state that the action meets.
            apply(action, model);
        }
        session.end(kept.ending, model);
    } catch (const rc::detail::CaseResult &result) {
        QFAIL(result.description.c_str());
    }
}

void tst_RandomSessions::randomSessions()
{
    QVERIFY(rc::check("a random session does what each action must", [] {
        // Each action is generated for the model as the actions before it leave it, starting from
        // a fresh Model.
        const auto steps = *rc::state::gen::commands(Model(), [](const Model &model) {
            return rc::gen::map(genAction(model), [](Action action) {
                return std::shared_ptr<const rc::state::Command<Model, Session>>(
                    std::make_shared<Step>(std::move(action)));
            });
        });
        // Drawn by name, which the counterexample shows.
        const std::string last = *rc::gen::elementOf(endingNames);
        const auto ending = Ending(std::find(endingNames.begin(), endingNames.end(), last) - endingNames.begin());
        // Every case gets a new window, shrinking attempts included, so none inherits anything
        // from a failed one.
        Session session;
        Model model;
        // runAll() performs and checks the steps but leaves this model as it was. The loop after
        // it replays their effects, so that end() knows the final focus and whether the window is
        // minimised.
        rc::state::runAll(steps, model, session);
        for (const auto &step : steps)
            step->apply(model);
        session.end(ending, model);
    }));
}

void tst_RandomSessions::cleanupTestCase()
{
    qInfo("%ld sessions, %ld actions", sessionsRun.load(), actionsRun.load());
}

QTEST_MAIN(tst_RandomSessions)
#include "tst_randomsessions.moc"
