/*
 * Drives the Qt main window the way a user or a screen reader would, finding its controls by
 * object name and reading the result from the report log, the widget geometry or the clipboard.
 * Each test builds its own window, so log, focus and layout start afresh, and most build it
 * through a helper that shows it and waits for activation. The log has its newest line at the top:
 * start-up leaves four lines, a year adds one and a restart adds six, and the line counts in the
 * tests rest on these figures.
 */
#include "memolines.h"
#include "zelk4u1.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// Waits are qWaitFor with a condition, not QTRY_*: Qt 6.8's macros give a
// chrono count as int, which -Wconversion warns of.

// A shown, activated main window, as the program has it after start-up.
class StartedWindow
{
public:
    // The wait runs the event loop, so activation and the start-up it triggers can take place
    // before a test looks at the window. The outcome is stored instead of verified here because
    // QVERIFY fails by returning, which would leave only this constructor and let the test run on.
    StartedWindow()
    {
        window.show();
        window.activateWindow();
        started = QTest::qWaitForWindowActive(&window);
    }

    // Gives null when no child has both this name and type T.
    template <typename T> T *control(const char *name) const
    {
        return window.findChild<T *>(QLatin1String(name));
    }

    Tzelk4f1 window;
    // Stays false if the window has not become active before the wait times out; tests that depend
    // on focus or the log verify it first.
    bool started = false;
};

// Keeps a window from hearing of its activation, as on a desktop that shows a
// new window without activating it.
class ActivationHidden : public QObject
{
protected:
    // Returning true stops the event before the window sees it. Only WindowActivate is swallowed;
    // showing, painting and timers go through as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == QEvent::WindowActivate;
    }
};

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it fills the table from which the test of the same name runs once per row.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void captionAndPlace();
    void controls_data();
    void controls();
    void controlTextsFit();
    void reportFontsAreFixedPitch();
    void startUpWritesLogOnce();
    void startUpWithoutActivation();
    void focusStartsOnQuitAndTabCycles();
    void keysPressFocusedButton_data();
    void keysPressFocusedButton();
    void returnOnQuitCloses();
    void escapeDoesNothing();
    void anchoring_data();
    void anchoring();
    void memoKeepsWhatUserTypes();
    void copyPutsAddressOnClipboard_data();
    void copyPutsAddressOnClipboard();
    void addressIsTheOneShown();
    void accessibleTree();
    void logReadThroughAccessibleText();
};

// Runs once before the first test, so the font applies to every window built later; the checks
// that texts fit their controls depend on its size.
void tst_MainWindow::initTestCase()
{
    // Qt 5's offscreen platform picks a 12-point default font; a desktop's
    // is nearer 9 points, the size Qt's own default has on X11.
    QFont desktopFont = QApplication::font();
    desktopFont.setPointSize(9);
    QApplication::setFont(desktopFont);
}

void tst_MainWindow::captionAndPlace()
{
    // Never shown, so whatever is compared here has to be in place when the constructor returns.
    const Tzelk4f1 window;
    QCOMPARE(window.windowTitle(),
             "zelk4- framework for population dynamics model, and similar. Vers 30 Jan 16");
    QCOMPARE(window.pos(), QPoint(11, 74));
    QCOMPARE(window.size(), QSize(573, 302));
    QCOMPARE(QGuiApplication::applicationName(), "zelk4");
    // The lists are compared element by element, so the order of the sizes counts as well as their
    // presence.
    const QList<QSize> iconSizes = {{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    QCOMPARE(window.windowIcon().availableSizes(), iconSizes);
}

void tst_MainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("buQuit") << "buQuit" << QRect(488, 50, 75, 25) << "Quit";
    // The memo and Quit share a right edge: 10 + 553 and 488 + 75 both give 563, which is 10
    // pixels inside the 573-pixel form. The empty text is not compared, since the test reads texts
    // from buttons and labels only.
    QTest::newRow("meReportData") << "meReportData" << QRect(10, 93, 553, 149) << "";
    QTest::newRow("buDoYear") << "buDoYear" << QRect(10, 258, 155, 33) << "Go forward one year";
    QTest::newRow("laMemoColHeadings") << "laMemoColHeadings" << QRect(10, 57, -1, -1)
                                       << " Year   Grass BM   Rabbit BM   Fox BM";
    QTest::newRow("laBM_def") << "laBM_def" << QRect(10, 40, -1, -1) << "\"BM\": Biomass";
    QTest::newRow("buRestartSim") << "buRestartSim" << QRect(184, 258, 155, 33)
                                  << "Restart Simulation";
    QTest::newRow("laLinkToTutTxt")
        << "laLinkToTutTxt" << QRect(8, 0, -1, -1)
        << "See http://PopDyn.example.org/lut/lt3Ng-1.htm for sourcecode and tutorial";
    QTest::newRow("laClickToCopy") << "laClickToCopy" << QRect(10, 16, -1, -1)
                                   << "(Click this to copy URL to your clipboard)";
    QTest::newRow("buCopyURL") << "buCopyURL" << QRect(274, 21, 230, 19)
                               << "(Click this to copy URL to your clipboard)";
}

// Places and texts after start-up; a size of -1 is a label sized to its text,
// and a button is at least wide enough for its text.
void tst_MainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    StartedWindow started;
    QVERIFY(started.started);
    const QWidget *control = started.window.findChild<QWidget *>(name);
    QVERIFY(control);
    if (name == "buCopyURL") // it may have made room for the label beside it
        QCOMPARE(control->y(), geometry.y());
    else
        QCOMPARE(control->pos(), geometry.topLeft());
    // The table's size is a minimum for buttons, because a wide font may make them grow.
    if (qobject_cast<const QPushButton *>(control)) {
        QVERIFY(control->width() >= geometry.width());
        QVERIFY(control->height() >= geometry.height());
    } else if (geometry.width() >= 0) {
        // Only the memo gets here: it is no button, and the labels' rows carry -1.
        QCOMPARE(control->size(), geometry.size());
    } else {
        QCOMPARE(control->size(), control->sizeHint());
    }
    if (const auto *button = qobject_cast<const QPushButton *>(control))
        QCOMPARE(button->text(), text);
    if (const auto *label = qobject_cast<const QLabel *>(control))
        QCOMPARE(label->text(), text);
}

void tst_MainWindow::controlTextsFit()
{
    StartedWindow started;
    for (const QPushButton *button : started.window.findChildren<QPushButton *>()) {
        // Measured in the button's own font; the 4 is the least room that must remain beside the
        // text.
        const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
        QVERIFY2(textWidth + 4 <= button->contentsRect().width(), qPrintable(button->objectName()));
        QVERIFY2(button->fontMetrics().height() <= button->height(), qPrintable(button->objectName()));
    }
    // The labels are sized to their texts; none may run under a button or the
    // memo. (Stacked labels' boxes may share their line spacing.)
    const QList<QWidget *> controls = started.window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QLabel *label : started.window.findChildren<QLabel *>()) {
        // The list holds direct children only, so both rectangles are in the window's coordinates.
        // The memo's inner viewport and scroll bars are placed relative to the memo and would give
        // false overlaps.
        for (const QWidget *other : controls) {
            if (!qobject_cast<const QLabel *>(other) && other->isVisible())
                QVERIFY2(!label->geometry().intersects(other->geometry()),
                         qPrintable(label->objectName() + " overlaps " + other->objectName()));
        }
    }
}

void tst_MainWindow::reportFontsAreFixedPitch()
{
    const Tzelk4f1 window;
    for (const char *name : {"meReportData", "laMemoColHeadings", "laBM_def"}) {
        const QWidget *control = window.findChild<QWidget *>(name);
        // QFontInfo describes the font the system really matched, while font() only repeats what
        // was asked for.
        const QFontInfo info(control->font());
        QVERIFY2(info.fixedPitch(), qPrintable(info.family()));
        // pixelSize() is -1 for a font set in points, so this also requires the size to be given
        // in pixels.
        QCOMPARE(control->font().pixelSize(), 13);
        const QFontMetrics metrics(control->font());
        // The narrowest and widest letters must advance equally, as the log's columns are lined up
        // with spaces alone.
        QCOMPARE(metrics.horizontalAdvance("i"), metrics.horizontalAdvance("W"));
    }
}

void tst_MainWindow::startUpWritesLogOnce()
{
    StartedWindow started;
    QVERIFY(started.started);
    // Read from the bottom up, this is the order of writing: the welcome first, the row for year 0
    // last. The second entry is a line holding one space, not an empty line.
    const QStringList startUp = {"   0    1000000      20000       200", " ",
                                 "Version: 30 Jan 16", "Welcome to zelk4"};
    QCOMPARE(memoLines(started.window), startUp);

    // The extra row makes the log differ from a fresh one, so a repeated start-up could not pass
    // unnoticed.
    started.control<QPushButton>("buDoYear")->click();
    const QStringList afterYear = memoLines(started.window);

    // Another window takes the focus and gives it back, as if the user had
    // switched away and back.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    started.window.showMinimized();
    started.window.showNormal();
    started.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&started.window));

    QCOMPARE(memoLines(started.window), afterYear);
}

void tst_MainWindow::startUpWithoutActivation()
{
    // Built by hand because the filter has to be installed before the window is shown.
    Tzelk4f1 window;
    ActivationHidden hidden;
    window.installEventFilter(&hidden);
    window.show();
    // Waits for exposure, not activation, which the window will not hear of.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList startUp = {"   0    1000000      20000       200", " ",
                                 "Version: 30 Jan 16", "Welcome to zelk4"};
    // Polled, since the log may be filled some time after the window is exposed.
    QVERIFY(QTest::qWaitFor([&] { return memoLines(window) == startUp; }));
    QCOMPARE(window.findChild<QLabel *>("laMemoColHeadings")->text(),
             " Year   Grass BM   Rabbit BM   Fox BM");

    // The activation that comes at last does not start it all again.
    window.findChild<QPushButton *>("buDoYear")->click();
    const QStringList afterYear = memoLines(window);
    // The filter must go before the window is activated again, or that activation would be
    // swallowed too.
    window.removeEventFilter(&hidden);
    // The platform may already count the first window as active, in which case activating it would
    // send nothing. Letting another window take over first makes the next activation a real
    // change.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(memoLines(window), afterYear);
}

void tst_MainWindow::focusStartsOnQuitAndTabCycles()
{
    StartedWindow started;
    QVERIFY(started.started);
    QCOMPARE(QApplication::focusWidget(), started.control<QWidget>("buQuit"));

    // The order after Quit, where focus starts, so five Tabs come full circle. The memo is in the
    // list, so Tab has to leave it and not type a tab character.
    const QStringList order = {"meReportData", "buDoYear", "buRestartSim", "buCopyURL", "buQuit"};
    for (const QString &name : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
    }
    // Focus is on buQuit, the last entry, so the way back starts one before it, at buCopyURL, and
    // ends on meReportData after four steps.
    for (auto it = order.crbegin() + 1; it != order.crend(); ++it) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), *it);
    }
}

void tst_MainWindow::keysPressFocusedButton_data()
{
    QTest::addColumn<int>("key");
    // Stored as int to match the column's type, and cast back to Qt::Key when used. Return is the
    // main key, Enter the one on the keypad.
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void tst_MainWindow::keysPressFocusedButton()
{
    QFETCH(int, key);

    StartedWindow started;
    QVERIFY(started.started);
    auto *doYear = started.control<QPushButton>("buDoYear");
    auto *restart = started.control<QPushButton>("buRestartSim");

    doYear->setFocus();
    QTest::keyClick(doYear, Qt::Key(key));
    // Four start-up lines and one year's row.
    QCOMPARE(memoLines(started.window).size(), 5);
    // The year is right-aligned in four characters, so year 1 shows as three spaces and a 1.
    QCOMPARE(memoLines(started.window).first().left(4), "   1");

    restart->setFocus();
    QTest::keyClick(restart, Qt::Key(key));
    // A restart adds its six lines above the five already there; the old log is kept.
    QCOMPARE(memoLines(started.window).size(), 11);
}

void tst_MainWindow::returnOnQuitCloses()
{
    StartedWindow started;
    QVERIFY(started.started);
    // Sent to whatever has the focus at start, so this also relies on Quit having it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!started.window.isVisible());
}

void tst_MainWindow::escapeDoesNothing()
{
    StartedWindow started;
    QVERIFY(started.started);
    for (const char *name : {"buQuit", "meReportData", "buDoYear"}) {
        QWidget *control = started.control<QWidget>(name);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Escape);
        QVERIFY(started.window.isVisible());
        // Still the four start-up lines: Escape neither pressed a button nor typed into the memo.
        QCOMPARE(memoLines(started.window).size(), 4);
    }
}

void tst_MainWindow::anchoring_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("designed") << QSize(573, 302);
    QTest::newRow("wider") << QSize(900, 302);
    QTest::newRow("taller") << QSize(573, 700);
    QTest::newRow("larger") << QSize(1200, 800);
    // From here to the 0 by 0 row the window is smaller than designed, so the growth is negative
    // and the memo's size has to stop at zero.
    QTest::newRow("smaller") << QSize(400, 200);
    QTest::newRow("tiny") << QSize(5, 5);
    QTest::newRow("one pixel") << QSize(1, 1);
    QTest::newRow("nothing") << QSize(0, 0);
    QTest::newRow("huge") << QSize(5000, 4000);
}

void tst_MainWindow::anchoring()
{
    QFETCH(QSize, size);

    StartedWindow started;
    QVERIFY(started.started);
    // Taken from the running window and not from the table, since buttons may have been widened to
    // fit their texts.
    QHash<QString, QRect> designed;
    for (const QWidget *control : started.window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        designed.insert(control->objectName(), control->geometry());

    started.window.resize(size);
    // A resize may reach the window only after a round trip through the platform, hence the wait.
    QVERIFY(QTest::qWaitFor([&] { return started.window.size() == size; }));

    const QSize grown = size - QSize(573, 302);
    const auto geometry = [&](const char *name) { return started.control<QWidget>(name)->geometry(); };
    // At 400 by 200 the growth is -173 by -102, so the memo becomes 380 by 47. At 5 by 5 it would
    // be -15 by -148, and both are held at 0.
    QCOMPARE(geometry("meReportData"), QRect(10, 93, qMax(0, 553 + grown.width()), qMax(0, 149 + grown.height())));
    QCOMPARE(geometry("buQuit"), designed["buQuit"].translated(grown.width(), 0));
    // QRect::right() is left + width - 1, hence the extra 1: at the designed size, 573 - 562 - 1 =
    // 10. The same holds for bottom() below: 302 - 290 - 1 = 11.
    QCOMPARE(started.window.width() - geometry("buQuit").right() - 1, 10);
    QCOMPARE(geometry("buDoYear"), designed["buDoYear"].translated(0, grown.height()));
    QCOMPARE(geometry("buRestartSim"), designed["buRestartSim"].translated(0, grown.height()));
    QCOMPARE(started.window.height() - geometry("buRestartSim").bottom() - 1, 11);
    for (const char *name : {"buCopyURL", "laLinkToTutTxt", "laClickToCopy", "laMemoColHeadings", "laBM_def"})
        QCOMPARE(geometry(name), designed[name]);

    // And back: nothing is lost by having been small.
    started.window.resize(573, 302);
    QVERIFY(QTest::qWaitFor([&] { return started.window.size() == QSize(573, 302); }));
    for (auto it = designed.cbegin(); it != designed.cend(); ++it)
        QCOMPARE(started.control<QWidget>(qPrintable(it.key()))->geometry(), it.value());
}

void tst_MainWindow::memoKeepsWhatUserTypes()
{
    StartedWindow started;
    QVERIFY(started.started);
    QPlainTextEdit *memo = reportMemo(started.window);
    memo->setFocus();
    // Moves below the last line, so that Return opens a new line for the note and splits none of
    // the existing ones.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "my note");

    started.control<QPushButton>("buDoYear")->click();

    const QStringList lines = memoLines(started.window);
    // Four start-up lines, the typed note and the new year's row, which goes on top and leaves the
    // note last.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.first().left(4), "   1");
    QCOMPARE(lines.last(), "my note");
}

void tst_MainWindow::copyPutsAddressOnClipboard_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("button") << "buCopyURL";
    QTest::newRow("label") << "laClickToCopy";
}

void tst_MainWindow::copyPutsAddressOnClipboard()
{
    QFETCH(QString, control);

    StartedWindow started;
    QVERIFY(started.started);
    // The clipboard takes ownership in setMimeData, so this is not deleted here. Its HTML and
    // private format show whether copying replaces the whole contents or only the text.
    auto *earlier = new QMimeData;
    earlier->setHtml("<b>earlier</b>");
    earlier->setData("application/x-other", "other");
    QGuiApplication::clipboard()->setMimeData(earlier);
    const QStringList logBefore = memoLines(started.window);

    // A simulated mouse click serves both rows, as a QLabel has no click() to call.
    QTest::mouseClick(started.window.findChild<QWidget *>(control), Qt::LeftButton);

    const QMimeData *now = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(now->text(), "http://popdyn.example.org/lut/lt3Ng-1.htm");
    QVERIFY(!now->hasHtml());
    QVERIFY(!now->hasFormat("application/x-other"));
    QCOMPARE(memoLines(started.window), logBefore);
}

void tst_MainWindow::addressIsTheOneShown()
{
    StartedWindow started;
    started.control<QPushButton>("buCopyURL")->click();
    const QString shown = started.control<QLabel>("laLinkToTutTxt")->text();
    const QString copied = QGuiApplication::clipboard()->text();
    // Compared without regard to case, because the label writes PopDyn in mixed case while the
    // copied address is all lower case.
    QCOMPARE(shown.toLower(), ("See " + copied + " for sourcecode and tutorial").toLower());
    // Case-sensitive, so it pins the spelling on screen that the comparison above lets pass.
    QVERIFY(shown.contains("PopDyn"));
}

// What a screen reader finds: a window, and each control by a name that says
// what it is.
void tst_MainWindow::accessibleTree()
{
    StartedWindow started;
    QVERIFY(started.started);
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&started.window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), started.window.windowTitle());
    int shown = 0;
    for (int i = 0; i < window->childCount(); ++i) {
        const QAccessibleInterface *control = window->child(i);
        if (control->state().invisible) {
            // Before Qt 6.8, what a screen reader is to speak after a step: never on the screen.
            QCOMPARE(control->role(), QAccessible::Notification);
            continue;
        }
        ++shown;
        const QString what = control->object()->objectName();
        // The role follows from the widget's class; what is neither button nor label is taken to
        // be the memo.
        const QAccessible::Role role = qobject_cast<const QPushButton *>(control->object()) ? QAccessible::Button
            : qobject_cast<const QLabel *>(control->object())                            ? QAccessible::StaticText
                                                                                           : QAccessible::EditableText;
        QCOMPARE(control->role(), role);
        QVERIFY2(!control->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(what));
    }
    // The same nine controls as the rows of controls_data.
    QCOMPARE(shown, 9);
    const QAccessibleInterface *memo = QAccessible::queryAccessibleInterface(reportMemo(started.window));
    QCOMPARE(memo->text(QAccessible::Name), "Report log");
    // A listener is told what the heading shows a reader: the columns.
    const QString description = memo->text(QAccessible::Description).toLower();
    for (const char *column : {"year", "grass", "rabbits", "foxes"})
        QVERIFY2(description.contains(column), qPrintable(description));
}

void tst_MainWindow::logReadThroughAccessibleText()
{
    StartedWindow started;
    QVERIFY(started.started);
    for (int year = 0; year < 3; ++year)
        started.control<QPushButton>("buDoYear")->click();
    started.control<QPushButton>("buRestartSim")->click();

    QAccessibleTextInterface *text =
        QAccessible::queryAccessibleInterface(reportMemo(started.window))->textInterface();
    QVERIFY(text);
    // Line by line, as a screen reader reads it; a line ends before its break.
    QStringList lines;
    // No step in the loop header: the offset moves on by the line boundaries that the interface
    // reports.
    for (int offset = 0; offset < text->characterCount();) {
        int start = 0;
        int end = 0;
        lines << text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
        // Without progress the loop would never end, so an empty step fails the test at once.
        QVERIFY(end > offset);
        // Steps over the line break, which belongs to neither line: a line covering 0 to 2 is
        // followed by one starting at 3. The last line has no break, so the offset lands on the
        // character count and the loop stops.
        offset = text->text(end, end + 1) == "\n" ? end + 1 : end;
    }
    QCOMPARE(lines, memoLines(started.window));
    // Start-up, three years and one restart: 13 lines.
    QCOMPARE(lines.size(), 4 + 3 + 6);
}

// Supplies main() with a QApplication. The moc output is included after it because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
